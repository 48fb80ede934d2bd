#!/usr/bin/env bash
# with_xvfb.sh <command...>: runs the command on a private Xvfb server. The server picks a free
# display itself (-displayfd), so tests running in parallel never race for a display number.
# -noreset: by default the server resets when its last client leaves and refuses connections
# meanwhile, so a program started right after another one quit could find no display.
set -uo pipefail
dir=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3> "$dir/display" 2> "$dir/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
# The number arrives as one whole line once the server is ready.
display=""
for _ in $(seq 100); do
  read -r display < "$dir/display" && break
  sleep 0.1
done
[[ -n $display ]] || { echo "Xvfb did not start:" >&2; cat "$dir/xvfb.log" >&2; exit 1; }
DISPLAY=:$display "$@"
