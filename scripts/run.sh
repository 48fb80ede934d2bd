#!/usr/bin/env bash
# Starts the back end on ./data, then the desktop window; without a display it serves the page.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
LISTEN=${VENDALO_LISTEN:-127.0.0.1:5180}

mkdir -p data
"$BUILD_DIR/cloud/pelor-cloud" --data data --listen "$LISTEN" --web web/dist --demo &
cloud_pid=$!
trap 'kill "$cloud_pid" 2>/dev/null; wait "$cloud_pid" 2>/dev/null' EXIT INT TERM

if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  "$BUILD_DIR/shell/ruvedoro"
else
  echo "No display: open http://$LISTEN/ in a browser (Ctrl+C stops the server)."
  wait "$cloud_pid"
fi
