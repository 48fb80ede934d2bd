#!/usr/bin/env bash
# Runs the end-to-end flows, FILES_AT_ONCE files side by side. A file with a failed flow runs once
# more on its own: on a loaded machine a click can land while a dialog is still opening, and one
# such miss should not fail the run; a flow that fails twice does. Every failure's report goes to
# REPORT, since CI keeps only the end of its log.
# usage: scripts/e2e.sh FILES_AT_ONCE REPORT
set -uo pipefail
files_at_once=$1
report=$(realpath -m "$2")
cd "$(dirname "$0")/../web"
rm -f "$report"

# run_flows TAP FILES_AT_ONCE FILE...: node's test runner, TAP both on screen and into TAP.
run_flows() {
  local tap=$1 at_once=$2; shift 2
  node --test --test-concurrency="$at_once" \
    --test-reporter=tap --test-reporter-destination=stdout \
    --test-reporter=tap --test-reporter-destination="$tap" "$@"
}

# failures TAP: each failed test's TAP block, at most 24 lines of it.
failures() {
  awk '/^ *not ok / { block = 1; lines = 0 }
       block && lines++ < 24 { print }
       block && /^ *\.\.\.$/ { block = 0 }' "$1"
}

# failed_files TAP: the flow files the failures were reported in.
failed_files() {
  failures "$1" | sed -nE "s|^ *location: '(.*/e2e/[^/]*\.test\.js):[0-9]+:[0-9]+'$|\1|p" | sort -u
}

first=$(mktemp) again=$(mktemp)
trap 'rm -f "$first" "$again"' EXIT
run_flows "$first" "$files_at_once" e2e/*.test.js && exit 0

mapfile -t files < <(failed_files "$first")
{ echo "end-to-end failures:"; failures "$first"; } >> "$report"
if ((${#files[@]} == 0)); then
  echo "no flow file named in the failures: nothing to run again" >> "$report"
  exit 1
fi
echo "=== running again on their own: ${files[*]}"
if run_flows "$again" 1 "${files[@]}"; then
  echo "passed when run again on their own: ${files[*]}" | tee -a "$report"
  exit 0
fi
{ echo "failed again on their own:"; failures "$again"; } >> "$report"
exit 1
