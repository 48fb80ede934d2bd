#!/usr/bin/env bash
# Runs every suite, even after one fails, and fails when any did.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
failed=()

run_suite() {
  local name=$1; shift
  echo "=== $name"
  "$@" || failed+=("$name")
}

run_suite "C++ (CTest)" ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
run_suite "front end (Vitest)" bash -c 'cd web && npx vitest run'
run_suite "end to end (Playwright)" bash -c 'cd web && node --test --test-concurrency=1 e2e/*.test.js'

if ((${#failed[@]})); then
  # CI keeps only the end of the log: repeat which C++ tests failed here.
  failed_log="$BUILD_DIR/Testing/Temporary/LastTestsFailed.log"
  [[ " ${failed[*]} " == *" C++ "* && -s $failed_log ]] && { echo "failed C++ tests:"; cat "$failed_log"; }
  echo "failed suites: ${failed[*]}"
  exit 1
fi
echo "all suites passed"
