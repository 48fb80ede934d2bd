#!/usr/bin/env bash
# The shipped ruvedoro has no test seam. The names of the seams' environment variables appear in
# the test shell but nowhere in the shipped binary, and the shipped program, started with all of
# them set, never opens the control FIFO (a writer finds no reader) while the test shell does.
#   release_binary.sh <ruvedoro> <test shell>
set -uo pipefail

if [[ ${SMOKE_INNER:-} != 1 ]]; then
  export SMOKE_INNER=1
  exec timeout -k 5 200 "$(dirname "$0")/../with_xvfb.sh" dbus-run-session -- "$0" "$@"
fi

release=$1 test_shell=$2
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; for f in "$work"/*.err; do [[ -s $f ]] && { echo "--- $f"; tail -n 20 "$f"; }; done >&2; exit 1; }
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do ((SECONDS < deadline)) || return 1; sleep 0.2; done
}

seams=(RUVEDORO_TEST_CONTROL RUVEDORO_TEST_SAVE_DIR RUVEDORO_TEST_MESSAGE_ANSWER
  RUVEDORO_TEST_UPDATER_CONFIG)
for name in "${seams[@]}"; do
  grep -aq "$name" "$test_shell" || fail "the test shell lacks $name: this check would prove nothing"
  ! grep -aq "$name" "$release" || fail "the shipped program contains $name"
done

export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CACHE_HOME=$work/home/cache
export XDG_CONFIG_HOME=$work/home/config NO_AT_BRIDGE=1
export RUVEDORO_TEST_CONTROL=$work/control RUVEDORO_TEST_SAVE_DIR=$work/saved
export RUVEDORO_TEST_MESSAGE_ANSWER=Ok RUVEDORO_TEST_UPDATER_CONFIG=$work/updater.json
mkdir -p "$HOME" "$RUVEDORO_TEST_SAVE_DIR"
echo '{"endpoints": ["http://127.0.0.1:9/latest.json"], "pubkey": "x"}' > "$RUVEDORO_TEST_UPDATER_CONFIG"
mkfifo "$RUVEDORO_TEST_CONTROL"

has_window() { xdotool search --onlyvisible --pid "$1" > /dev/null 2>&1; }
# takes_commands <program>: whether a running instance reads the FIFO ("quit" ends it then).
takes_commands() {
  "$1" > /dev/null 2> "$work/$(basename "$1").err" &
  local pid=$!
  pids+=("$pid")
  wait_for 30 has_window "$pid" || fail "$1 showed no window"
  sleep 1
  if timeout 3 bash -c 'echo quit > "$1"' _ "$RUVEDORO_TEST_CONTROL"; then
    timeout 10 tail --pid="$pid" -f /dev/null || fail "$1 read quit but did not end"
    return 0
  fi
  kill -0 "$pid" 2>/dev/null || fail "$1 ended by itself"
  kill "$pid"
  return 1
}
takes_commands "$test_shell" || fail "the test shell did not read its control FIFO"
! takes_commands "$release" || fail "the shipped program obeyed the control FIFO"
echo "release binary: no test seams"
