#!/usr/bin/env bash
# Smoke test of the real shell: under Xvfb with a window manager, on a private session bus with a
# fake notification server and a fake tray host, ruvedoro must open its centred 1280x800 window
# "VendaloV2.0" that keeps its 700x500 minimum and shows the embedded page (the loading bars' or
# the page's #165dff blue) without loading a GL driver, send the start-up notice, show its tray
# icon with the three items, bring the minimised window back from the icon's click and the
# "dashboard" item, relaunch into exactly one new instance that still has the page's local
# storage, start without a notification server, and exit 0 on the tray's quit.
#   shell_smoke.sh <ruvedoro> <fake_notifyd> <fake_tray_host>
set -uo pipefail

if [[ ${SMOKE_INNER:-} != 1 ]]; then
  export SMOKE_INNER=1
  exec timeout -k 5 240 "$(dirname "$0")/../with_xvfb.sh" dbus-run-session -- "$0" "$@"
fi

ruvedoro=$1 notifyd=$2 tray_host=$3
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; for f in "$work"/*.out "$work"/*.err; do [[ -s $f ]] && { echo "--- $f"; cat "$f"; }; done >&2; exit 1; }
# wait_for <seconds> <command...>: polls until the command succeeds.
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do ((SECONDS < deadline)) || return 1; sleep 0.2; done
}

export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CACHE_HOME=$work/home/cache
export XDG_CONFIG_HOME=$work/home/config RUVEDORO_TEST_CONTROL=$work/control NO_AT_BRIDGE=1
mkdir -p "$HOME"
mkfifo "$RUVEDORO_TEST_CONTROL"
send() { timeout 5 bash -c 'echo "$1" > "$2"' _ "$1" "$RUVEDORO_TEST_CONTROL" || fail "cannot send $1"; }

"$notifyd" "$work/notices" > "$work/notifyd.out" 2> "$work/notifyd.err" &
notifyd_pid=$!
pids+=("$notifyd_pid")
wait_for 30 grep -q ready "$work/notifyd.out" || fail "the fake notification server did not start"
"$tray_host" "$work/tray" > "$work/tray_host.out" 2> "$work/tray_host.err" &
pids+=($!)
wait_for 30 grep -q ready "$work/tray_host.out" || fail "the fake tray host did not start"

openbox --sm-disable > "$work/openbox.out" 2> "$work/openbox.err" &
pids+=($!)
wait_for 30 xprop -root _NET_SUPPORTING_WM_CHECK > /dev/null 2>&1 || fail "no window manager"

main_windows() { xdotool search --onlyvisible --name '^VendaloV2\.0$' 2>/dev/null; }
one_window() { [[ $(main_windows | wc -l) -eq 1 ]]; }

# start_shell <n>: starts an instance and reads its tray icon's bus name, object path and menu.
start_shell() {
  : > "$work/tray"
  "$ruvedoro" > "$work/shell$1.out" 2> "$work/shell$1.err" &
  shell_pid=$!
  pids+=("$shell_pid")
  wait_for 30 one_window || fail "no window titled VendaloV2.0 (start $1)"
  wait_for 30 grep -q "^entry .* 退出$" "$work/tray" || fail "no tray icon with a menu (start $1)"
  read -r _ tray_bus tray_path < <(grep "^item " "$work/tray")
  read -r _ tray_menu < <(grep "^menu " "$work/tray")
}
# Tray gestures as a desktop's tray host sends them.
tray_click() {
  dbus-send --session --type=method_call --dest="$tray_bus" "$tray_path" \
    org.kde.StatusNotifierItem.SecondaryActivate int32:0 int32:0
}
tray_choose() {
  local id
  id=$(awk -v text="$1" '$1 == "entry" && $3 == text {print $2}' "$work/tray")
  dbus-send --session --type=method_call --dest="$tray_bus" "$tray_menu" \
    com.canonical.dbusmenu.Event int32:"$id" string:clicked variant:int32:0 uint32:0
}

# Counts the pixels of the window that are the #165dff blue (within a small tolerance).
blue_pixels() {
  import -window "$1" "$work/shot.png" 2>/dev/null || { echo 0; return; }
  convert "$work/shot.png" -alpha off -fuzz 4% -fill black +opaque '#165dff' -fill white \
    -opaque '#165dff' -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0
}
shows_page() { (($(blue_pixels "$1") >= 40)); }

# First start: window, page, notice, click.
start_shell 1
window=$(main_windows)
# The window manager places and frames the window after it is mapped: on a loaded machine the
# first reading may come before that.
read_geometry() {
  local geometry
  geometry=$(xwininfo -id "$window")
  width=$(awk '/Width:/ {print $2}' <<< "$geometry")
  height=$(awk '/Height:/ {print $2}' <<< "$geometry")
  x=$(awk '/Absolute upper-left X:/ {print $4}' <<< "$geometry")
  y=$(awk '/Absolute upper-left Y:/ {print $4}' <<< "$geometry")
}
sized() { read_geometry; [[ $width == 1280 && $height == 800 ]]; }
centred() { read_geometry; ((x >= 318 && x <= 322 && y >= 138 && y <= 142)); }
wait_for 30 sized || fail "window is ${width}x${height}, not 1280x800"
wait_for 30 centred || fail "window at $x,$y is not centred"
wait_for 30 shows_page "$window" || fail "the window does not show the embedded page"
# The page paints on the CPU: neither the GL driver nor LLVM belongs in the shell process.
gl=$(grep -oE '[^/ ]*(_dri\.so|libLLVM)[^ ]*$' "/proc/$shell_pid/maps" | sort -u | tr '\n' ' ')
[[ -z $gl ]] || fail "the shell process loaded $gl"

expected=$'Vendalo\tVendalo已开始在后台运行，可以在系统托盘上找到。'
wait_for 30 grep -qxF "$expected" "$work/notices" || fail "no start-up notice reached the server"
menu=$(awk '$1 == "entry" {printf "%s ", $3}' "$work/tray")
[[ $menu == "回到面板 重启应用 退出 " ]] || fail "tray menu is: $menu"
# The tray shows the application's icon, which is also every window's icon.
read -r _ tray_icon < <(grep "^icon " "$work/tray")
cmp -s "$tray_icon" "$(dirname "$0")/../../icons/icon.png" || fail "tray icon is not the app icon"
has_icon() { xprop -id "$window" _NET_WM_ICON | grep -q "Icon (128 x 128)"; }
wait_for 30 has_icon || fail "window has no application icon"

xdotool windowsize "$window" 600 400
too_small() { xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {exit !(w < 700 || h < 500)}'; }
sleep 0.5
too_small && fail "the window shrank below 700x500"

is_viewable() { xwininfo -id "$window" | grep -q "Map State: IsViewable"; }
is_hidden() { ! is_viewable; }
restores_on() {
  xdotool windowminimize "$window"
  wait_for 30 is_hidden || fail "the window manager did not minimise the window"
  "$@"
  wait_for 30 is_viewable || fail "\"$*\" did not bring the minimised window back"
}
restores_on tray_choose 回到面板
grep -q "left click" "$work/shell1.out" && fail "dashboard wrote the click line"
restores_on tray_click
wait_for 30 grep -qx "left click pressed and released" "$work/shell1.out" || fail "click line missing"

# page_answers <script> <result>: runs the script in the page until it gives the result (each
# instance writes to shell1.out). The window shows the loading screen from the start: until the
# page has loaded, scripts run in the blank document before it, which has no storage.
page_answers() {
  send "eval $1"
  wait_for 1 grep -qxF "eval: $2" "$work/shell1.out"
}
wait_for 30 page_answers "localStorage.setItem('smoke', 'kept'), 'stored'" stored ||
  fail "the page cannot store locally"

# Relaunch: this instance ends with 0 and exactly one new one is left.
first_pid=$shell_pid
send relaunch
timeout 15 tail --pid="$first_pid" -f /dev/null || fail "relaunch did not end the first instance"
wait "$first_pid"; [[ $? -eq 0 ]] || fail "the relaunched instance did not exit with 0"
wait_for 30 one_window || fail "relaunch left $(main_windows | wc -l) windows"
second_pid=$(xdotool getwindowpid "$(main_windows)")
[[ -n $second_pid && $second_pid != "$first_pid" ]] || fail "no new instance after relaunch"
pids+=("$second_pid")
# The new instance inherited the first one's standard output.
wait_for 30 page_answers "localStorage.getItem('smoke')" kept ||
  fail "the page's local storage did not survive the relaunch"
send quit
timeout 15 tail --pid="$second_pid" -f /dev/null || fail "quit did not end the relaunched instance"

# Without a notification server the notice is reported and start-up goes on; the tray's quit
# then ends the process with exit code 0.
kill "$notifyd_pid"; wait "$notifyd_pid" 2>/dev/null
start_shell 3
wait_for 30 grep -q "^failed to show the start-up notice" "$work/shell3.err" ||
  fail "no notice failure line"
tray_choose 退出
timeout 15 tail --pid="$shell_pid" -f /dev/null || fail "quit did not end the process"
wait "$shell_pid"; code=$?
[[ $code -eq 0 ]] || fail "quit gave exit code $code"
echo "shell smoke test passed"
