#!/usr/bin/env bash
# The real GTK message box and save dialog under Xvfb with a window manager: the page asks
# through the bridge, the test presses the dialog's keys as a user would, and the page must get
# the button or the chosen path (or null); the chosen path can then be written. Then a print
# window prints to a PDF through the GTK print dialog. Last, the page ends the process with an
# exit code of its own.
#   dialogs_smoke.sh <test shell with the dialogs page>
set -uo pipefail

if [[ ${SMOKE_INNER:-} != 1 ]]; then
  export SMOKE_INNER=1
  exec timeout -k 5 110 "$(dirname "$0")/../with_xvfb.sh" dbus-run-session -- "$0" "$@"
fi

shell=$1
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; for f in "$work"/*.out "$work"/*.err; do [[ -s $f ]] && { echo "--- $f"; tail -n 40 "$f"; }; done >&2; exit 1; }
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do ((SECONDS < deadline)) || return 1; sleep 0.2; done
}

export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CACHE_HOME=$work/home/cache
export XDG_CONFIG_HOME=$work/home/config NO_AT_BRIDGE=1 GTK_USE_PORTAL=0
export RUVEDORO_TEST_CONTROL=$work/control
unset RUVEDORO_TEST_SAVE_DIR RUVEDORO_TEST_MESSAGE_ANSWER
mkdir -p "$HOME" "$work/out"
mkfifo "$RUVEDORO_TEST_CONTROL"

openbox --sm-disable > /dev/null 2>&1 &
pids+=($!)
wait_for 10 xprop -root _NET_SUPPORTING_WM_CHECK > /dev/null 2>&1 || fail "no window manager"

# Print to File writes into the working folder.
cd "$work" || fail "no work folder"
"$shell" > "$work/shell.out" 2> "$work/shell.err" &
shell_pid=$!
pids+=("$shell_pid")
main_window() { xdotool search --onlyvisible --name '^VendaloV2\.0$' 2>/dev/null | head -1; }
has_main_window() { [[ -n $(main_window) ]]; }
wait_for 30 has_main_window || fail "no main window"
main=$(main_window)

send() { timeout 5 bash -c 'echo "$1" > "$2"' _ "$1" "$RUVEDORO_TEST_CONTROL" || fail "cannot send $1"; }
# eval <script>: runs it in the page and waits for its printed result.
lines=0
grown() { (($(wc -l < "$work/shell.out") > lines)); }
evaluate() {
  lines=$(wc -l < "$work/shell.out")
  send "eval $1"
  wait_for 10 grown || fail "no answer to: $1"
  tail -n +$((lines + 1)) "$work/shell.out" | grep -m1 '^eval' | sed 's/^eval: //'
}
page_ready() { [[ $(evaluate "typeof window.ask") == function ]]; }
wait_for 30 page_ready || fail "the page did not load"

# A window of the shell other than the main one is the dialog; it gets the keys.
dialog() { xdotool search --onlyvisible --pid "$shell_pid" 2>/dev/null | grep -vx "$main" | tail -1; }
has_dialog() { [[ -n $(dialog) ]]; }
no_dialog() { ! has_dialog; }
press() {
  wait_for 20 has_dialog || fail "no dialog for $2"
  sleep 0.5  # the dialog takes its keys once it is mapped and focused
  xdotool windowactivate --sync "$(dialog)" key --clearmodifiers "$1" 2>/dev/null
  wait_for 10 no_dialog || fail "the dialog stayed after $1 ($2)"
}
answered() { [[ $(evaluate "window.answer") != pending ]]; }
expect_answer() {
  wait_for 10 answered || fail "no answer for $1"
  local got
  got=$(evaluate "window.answer")
  [[ $got == "$2" ]] || fail "$1: the page got '$got', not '$2'"
}

# Message boxes: Return takes the default button, Escape cancels.
cases=(
  "Return|{message: '已保存'}|ok:\"Ok\""
  "Return|{message: '继续吗？', buttons: 'OkCancel'}|ok:\"Ok\""
  "Escape|{message: '继续吗？', buttons: 'OkCancel'}|ok:\"Cancel\""
)
for row in "${cases[@]}"; do
  IFS='|' read -r key args expected <<< "$row"
  [[ $(evaluate "window.ask('plugin:dialog|message', $args)") == asked ]] || fail "cannot ask $args"
  press "$key" "message $args"
  expect_answer "message $args with $key" "$expected"
done

# The save dialog offers the suggested name in the suggested folder: Return saves there,
# Escape cancels. The chosen path may then be written once.
target=$work/out/报表.xlsx
evaluate "window.ask('plugin:dialog|save', {options: {defaultPath: '$target', filters: [{name: 'All Files', extensions: ['xlsx', 'csv']}]}})" > /dev/null
press Return "save"
expect_answer "save with Return" "ok:\"$target\""
evaluate "window.ask('plugin:fs|write_file', {path: '$target', data: btoa('saved bytes')})" > /dev/null
expect_answer "writing the chosen path" "ok:null"
[[ $(cat "$target" 2>/dev/null) == "saved bytes" ]] || fail "the chosen file was not written"

evaluate "window.ask('plugin:dialog|save', {options: {defaultPath: '$work/out/other.xlsx'}})" > /dev/null
press Escape "save"
expect_answer "save with Escape" "ok:null"
[[ ! -e $work/out/other.xlsx ]] || fail "a cancelled save left a file"

# Browser printing: a print window ("打印窗口") on a blob page the main page made prints itself through
# WebKitGTK's print operation; the GTK dialog's "Print to File" writes a PDF (into the shell's
# working folder) that holds the page's text.
print_page="<html><body><p>PRINT-OK 打印测试</p><script>addEventListener('load', () => setTimeout(() => print(), 300))</script></body></html>"
evaluate "window.ask('plugin:webview|create_webview_window', {options: {label: 'printWindow', url: URL.createObjectURL(new Blob([\"$print_page\"], {type: 'text/html'})), title: '打印窗口', width: 800, height: 600, visible: true, decorations: true, alwaysOnTop: true}})" > /dev/null
expect_answer "the print window" "ok:null"
print_dialog() { xdotool search --onlyvisible --name '^Print$' 2>/dev/null | head -1; }
has_print_dialog() { [[ -n $(print_dialog) ]]; }
wait_for 20 has_print_dialog || fail "the print window opened no print dialog"
sleep 0.5
xdotool windowactivate --sync "$(print_dialog)" 2>/dev/null
eval "$(xdotool getwindowgeometry --shell "$(print_dialog)")"
# The printer list's first row is "Print to File" (no CUPS printer here); choosing it enables Print.
xdotool mousemove $((X + 110)) $((Y + 105)) click 1
sleep 0.5
xdotool key --clearmodifiers Return
printed() { [[ -s $work/output.pdf ]]; }
wait_for 20 printed || fail "Print to File wrote no PDF"
pdftotext "$work/output.pdf" - | grep -q PRINT-OK || fail "the printed PDF lacks the page's text"

# The page ends the process with its own code.
send "eval window.shellBridge.invoke('plugin:process|exit', {code: 7}), 'exiting'"
timeout 15 tail --pid="$shell_pid" -f /dev/null || fail "process|exit did not end the process"
wait "$shell_pid"; code=$?
[[ $code -eq 7 ]] || fail "process|exit gave exit code $code, not 7"
echo "dialogs smoke: ok"
