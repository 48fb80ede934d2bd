#!/usr/bin/env bash
# Smoke test of the page<->shell bridge in the real shell under Xvfb with a window manager. The
# shell embeds page/index.html, which drives the native operations and saves a report; this
# script checks the report and the files the operations produced. The shell runs twice from a
# copy of the program: first an update whose package was tampered with must be refused with the
# program untouched, then the genuine one must replace the program file.
#   bridge_smoke.sh <test shell> <release server> <vectors folder>
set -uo pipefail

if [[ ${SMOKE_INNER:-} != 1 ]]; then
  export SMOKE_INNER=1
  exec timeout -k 5 280 "$(dirname "$0")/../with_xvfb.sh" "$0" "$@"
fi

shell=$1 server=$2 vectors=$3
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$work" /tmp/ruvedoro-never.bin /tmp/ruvedoro-remote.bin
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; for f in "$work"/*.txt "$work"/*.err; do [[ -s $f ]] && { echo "--- $f"; cat "$f"; }; done >&2; exit 1; }
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do ((SECONDS < deadline)) || return 1; sleep 0.2; done
}

openbox --sm-disable > /dev/null 2>&1 &
pids+=($!)

export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CACHE_HOME=$work/home/cache
export XDG_CONFIG_HOME=$work/home/config NO_AT_BRIDGE=1
export RUVEDORO_TEST_SAVE_DIR=$work/saved RUVEDORO_TEST_MESSAGE_ANSWER=Ok
export RUVEDORO_TEST_UPDATER_CONFIG=$work/updater.json
mkdir -p "$HOME" "$RUVEDORO_TEST_SAVE_DIR" "$work/serve" "$work/bin"

"$server" "$work/serve" "$work/port" 2> "$work/server.err" &
pids+=($!)
wait_for 10 test -s "$work/port" || fail "the release server did not start"
base="http://127.0.0.1:$(cat "$work/port")"

# The manifest offers 2.0.50 for this platform, signed with the test key.
signature=$(sed ':a;N;$!ba;s/\n/\\n/g' "$vectors/package.bin.minisig")
cat > "$work/serve/latest.json" <<JSON
{"version": "2.0.50", "notes": "test", "pub_date": "2026-12-01T08:00:00Z",
 "platforms": {"linux-x86_64": {"url": "$base/ruvedoro-next", "signature": "$signature"}}}
JSON
pubkey=$(sed ':a;N;$!ba;s/\n/\\n/g' "$vectors/test.pub")
echo "{\"endpoints\": [\"$base/missing.json\", \"$base/latest.json\"], \"pubkey\": \"$pubkey\"}" \
  > "$RUVEDORO_TEST_UPDATER_CONFIG"

# Stand-in handlers for the addresses the shell opens: they note what they were given.
mkdir -p "$XDG_DATA_HOME/applications" "$XDG_CONFIG_HOME"
cat > "$XDG_DATA_HOME/applications/recorder.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=recorder
Exec=sh -c 'echo "\$1" >> $work/opened' recorder %u
MimeType=x-scheme-handler/qvtprint;x-scheme-handler/https;
DESKTOP
printf '[Default Applications]\nx-scheme-handler/qvtprint=recorder.desktop\nx-scheme-handler/https=recorder.desktop\n' \
  > "$XDG_CONFIG_HOME/mimeapps.list"

program=$work/bin/ruvedoro
cp "$shell" "$program"

main_window() { xdotool search --onlyvisible --name '^VendaloV2\.0$' 2>/dev/null | head -1; }
has_main_window() { [[ -n $(main_window) ]]; }
position() { xdotool getwindowgeometry "$1" 2>/dev/null | sed -n 's/.*Position: \([0-9]*,[0-9]*\).*/\1/p'; }

# Presses the left button on the page's drag region and moves the pointer: the window follows.
# Tried again while the page may still be loading.
drag_window() {
  local window before="" X Y
  wait_for 30 has_main_window || fail "no main window to drag"
  for _ in $(seq 10); do
    sleep 1
    window=$(main_window)
    X="" Y=""
    eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)"
    [[ -n $X && -n $Y ]] || continue
    [[ -n $before ]] || before="$X,$Y"
    xdotool mousemove $((X + 300)) $((Y + 20)) mousedown 1 sleep 0.3 \
      mousemove $((X + 340)) $((Y + 60)) sleep 0.3 mousemove $((X + 400)) $((Y + 120)) sleep 0.3 mouseup 1
    sleep 0.5
    [[ $(position "$(main_window)") != "$before" ]] && return 0
  done
  fail "the window did not move with the drag"
}

width() { xdotool getwindowgeometry "$1" 2>/dev/null | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p'; }

# A double press on the drag region maximises the window.
double_press() {
  local window before X="" Y=""
  window=$(main_window)
  before=$(width "$window")
  eval "$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)"
  [[ -n $X && -n $Y ]] || fail "the main window is gone"
  xdotool mousemove $((X + 300)) $((Y + 20)) click --repeat 2 --delay 100 1
  wait_for 10 test "$(width "$window")" -gt "$before" 2>/dev/null || true
}

has_print_dialog() { xdotool search --onlyvisible --name '^Print$' > /dev/null 2>&1; }

# The print window's page asks to print: the print dialog shows; cancelling it ends printing.
cancel_print() {
  wait_for 90 has_print_dialog || fail "no print dialog"
  xdotool search --onlyvisible --name '^Print$' | head -1 | xargs -I{} xdotool windowactivate --sync {} key Escape
}

# run <name>: one run of the shell until the page has closed it; the report is left in <name>.txt
run() {
  rm -f "$RUVEDORO_TEST_SAVE_DIR"/*
  timeout 120 "$program" > /dev/null 2> "$work/$1.err" &
  local shell_pid=$!
  pids+=("$shell_pid")
  drag_window
  double_press
  cancel_print
  wait "$shell_pid" || fail "$1: the shell did not end cleanly"
  [[ -s $RUVEDORO_TEST_SAVE_DIR/report.txt ]] || fail "$1: no report"
  cp "$RUVEDORO_TEST_SAVE_DIR/report.txt" "$work/$1.txt"
}
expect() { grep -qxF "$2" "$work/$1.txt" || fail "$1: expected the line '$2'"; }

# First run: the package does not match its signature.
head -c -1 "$vectors/package.bin" > "$work/serve/ruvedoro-next"
printf 'X' >> "$work/serve/ruvedoro-next"
run tampered
expect tampered "update=2.0.50"
grep -q '^install=refused:.*signature' "$work/tampered.txt" || fail "tampered: the install was not refused"
cmp -s "$program" "$shell" || fail "tampered: the program file was changed"

# Second run: the genuine package.
cp "$vectors/package.bin" "$work/serve/ruvedoro-next"
run genuine
expect genuine "install=ok"
expect genuine "events=Started,Progress,Finished"
cmp -s "$program" "$vectors/package.bin" || fail "genuine: the program was not replaced by the package"
[[ $(stat -c %a "$program") == $(stat -c %a "$shell") ]] || fail "genuine: the program lost its mode"
cmp -s "$RUVEDORO_TEST_SAVE_DIR/fetched.bin" "$vectors/package.bin" || fail "genuine: fetched bytes differ"
expect genuine "fetch_status=200"
grep -q '^fetch_file=refused:' "$work/genuine.txt" || fail "genuine: a file: URL was fetched"
expect genuine "gbk_header=true"
expect genuine "cancel_body=ok"
grep -q '^read_cancelled=refused:' "$work/genuine.txt" || fail "genuine: a cancelled body was read"
expect genuine "stalled=refused:the request was cancelled"

# Both runs: windows, files and the remote page.
for name in tampered genuine; do
  expect $name "dragged=true"
  expect $name "double_press_maximized=true"
  expect $name "minimized=true"
  expect $name "label=main"
  expect $name "windows=main"
  expect $name "maximized=true"
  expect $name "restored=true"
  grep -q '^set_size=refused:' "$work/$name.txt" || fail "$name: set_size was not refused"
  expect $name "export=$RUVEDORO_TEST_SAVE_DIR/export.bin"
  grep -q '^rewrite=refused:' "$work/$name.txt" || fail "$name: a chosen path was written twice"
  expect $name "cancelled=null"
  grep -q '^outside=refused:' "$work/$name.txt" || fail "$name: a path outside the folders was written"
  expect $name "confirm=true"
  expect $name "open_print_client=ok"
  expect $name "open_web=ok"
  grep -q '^open_file=refused:' "$work/$name.txt" || fail "$name: a file: address was opened"
  grep -q '^frame=refused:' "$work/$name.txt" || fail "$name: a foreign frame's call was not refused"
  expect $name "malformed_app=ok"
  expect $name "answers_after_malformed=main"
  expect $name "malformed_frame=ok"
  expect $name "remote_closed_itself=true"
  expect $name "print_closed_itself=true"
  expect $name "windows_after_remote=main"
  expect $name "main_refocused=true"
  ! grep -q '_failed=' "$work/$name.txt" || fail "$name: a part of the page failed"
done
# the export written in the last run: bytes (i * 7) % 256 for i < 1024
for ((i = 0; i < 1024; i++)); do printf "\\$(printf %03o $(((i * 7) % 256)))"; done > "$work/expected.bin"
cmp -s "$RUVEDORO_TEST_SAVE_DIR/export.bin" "$work/expected.bin" || fail "the exported bytes differ"
[[ ! -e /tmp/ruvedoro-never.bin && ! -e /tmp/ruvedoro-remote.bin ]] || fail "a refused write left a file"
wait_for 5 grep -qxF 'qvtprint://run?port=8000' "$work/opened" || fail "the print client was not started"
grep -qxF 'https://www.example.com/agreement' "$work/opened" || fail "the web address was not opened"
grep -qxF 'https://www.example.com/link' "$work/opened" || fail "a link for a new tab was not opened"
grep -q '^file:' "$work/opened" && fail "a file: address reached the handler"
echo "bridge smoke: ok"
