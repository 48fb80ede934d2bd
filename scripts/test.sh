#!/usr/bin/env bash
# Runs every suite, even after one fails, and fails when any did.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
# What failed, with the end of each failed C++ test's output: CI keeps only the end of its log,
# so .ci/run prints this file again after the sanitizer half.
summary="$BUILD_DIR/test-failures.log"
rm -f "$summary"
failed=()

run_suite() {
  local name=$1; shift
  echo "=== $name"
  "$@" || failed+=("$name")
}

# failed_test_output <name>: the last lines of one test's output in CTest's log.
failed_test_output() {
  awk -v name="$1" '
    $0 ~ "^[0-9]+/[0-9]+ Test: " && $3 == name { on = 1 }
    on { print }
    on && /^Test (Failed|Passed)|^"[^"]*" end time/ { exit }' \
    "$BUILD_DIR/Testing/Temporary/LastTest.log" | tail -n 80
}

run_suite "C++ (CTest)" ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
run_suite "front end (Vitest)" bash -c 'cd web && npx vitest run'
# Flows that must hold on both stores also run on a throwaway PostgreSQL cluster.
e2e_pg_state="$BUILD_DIR/e2e-pg-cluster"
if cloud/tests/pg_cluster.sh start "$e2e_pg_state"; then
  export VENDALO_E2E_PG=$(realpath "$e2e_pg_state")
else
  failed+=("PostgreSQL for end to end")
fi
# Each file has its own back end, database and browser, so files run side by side: a flow spends
# most of its time waiting on the page, and one file at a time left the cores idle.
e2e_files_at_once=$(( $(nproc) < 4 ? $(nproc) : 4 ))
e2e_report="$BUILD_DIR/e2e-failures.log"
run_suite "end to end (Playwright)" scripts/e2e.sh "$e2e_files_at_once" "$e2e_report"
cloud/tests/pg_cluster.sh stop "$e2e_pg_state"

if ((${#failed[@]})); then
  failed_log="$BUILD_DIR/Testing/Temporary/LastTestsFailed.log"
  {
    if [[ " ${failed[*]} " == *" C++ "* && -s $failed_log ]]; then
      echo "failed C++ tests:"
      cat "$failed_log"
      while IFS=: read -r _ name; do
        echo "--- end of $name"
        failed_test_output "$name"
      done < "$failed_log"
    fi
    [[ " ${failed[*]} " == *" end to end "* && -s $e2e_report ]] && cat "$e2e_report"
    echo "failed suites: ${failed[*]}"
  } | tee "$summary"
  exit 1
fi
echo "all suites passed"
