#!/usr/bin/env bash
# Starts the back end on ./data, then the desktop window; without a display it serves the page.
# The window calls the back end at the address chosen here (VENDALO_LISTEN), and runs on a
# private session bus when there is none, so no bus daemon outlives it.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
LISTEN=${VENDALO_LISTEN:-127.0.0.1:5180}

mkdir -p data
"$BUILD_DIR/cloud/pelor-cloud" --data data --listen "$LISTEN" --web web/dist --demo &
cloud_pid=$!
trap 'kill "$cloud_pid" 2>/dev/null; wait "$cloud_pid" 2>/dev/null' EXIT INT TERM

# The window opens only on a back end that answers; one that exits (its reason, such as an
# address already in use, is on standard error above) stops the run here.
for _ in $(seq 300); do
  curl -s -o /dev/null "http://$LISTEN/" && break
  if ! kill -0 "$cloud_pid" 2>/dev/null; then
    wait "$cloud_pid" && status=0 || status=$?
    echo "make run: the back end did not start on $LISTEN (exit status $status); the window is not opened." >&2
    exit 1
  fi
  sleep 0.1
done

if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  export VENDALO_CLOUD_URL="http://$LISTEN"
  if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} ]]; then
    dbus-run-session -- "$BUILD_DIR/shell/ruvedoro"
  else
    "$BUILD_DIR/shell/ruvedoro"
  fi
else
  echo "No display: open http://$LISTEN/ in a browser (Ctrl+C stops the server)."
  wait "$cloud_pid"
fi
