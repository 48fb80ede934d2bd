#!/usr/bin/env bash
# Clerks of one company at once, on PostgreSQL (a throwaway cluster): CLIENTS clients (default 48)
# for SECONDS (default 60) mixing sales (saved, approved, taken out of stock), cancels of their
# stock step, stock-ins and receipts (made and approved) over 200 goods and 50 customers. Prints
# per call how many answered "server-busy" (under 0.5 % expected) and the ledger invariants
# broken afterwards (none expected), with the machine's load average before and after.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
CLIENTS=${BENCH_BUSINESS_CLIENTS:-48}
SECONDS_RUN=${BENCH_BUSINESS_SECONDS:-60}
exe="$BUILD_DIR/cloud/pelor-cloud"
business="$BUILD_DIR/cloud/pelor-bench-business"
for tool in "$exe" "$business" "$BUILD_DIR/cloud/pelor-bench-seed" \
  "$BUILD_DIR/cloud/pelor-bench-seed-customers"; do
  [[ -x $tool ]] || { echo "build first: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
server=""
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null
  wait 2>/dev/null
  cloud/tests/pg_cluster.sh stop "$work/pg-cluster" || true
  rm -rf "$work"
}
trap cleanup EXIT
source bench/lib.sh

cloud/tests/pg_cluster.sh start "$work/pg-cluster"
database="postgresql://postgres@/postgres?host=$(cat "$work/pg-cluster")"
start_server "$work/data" --database "$database"
"$BUILD_DIR/cloud/pelor-bench-seed" --data "$work/data" --database "$database" --count 200 >/dev/null
"$BUILD_DIR/cloud/pelor-bench-seed-customers" --data "$work/data" --database "$database" \
  --count 50 >/dev/null
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
status=0
"$business" --port "$port" --database "$database" --clients "$CLIENTS" \
  --seconds "$SECONDS_RUN" || status=$?
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
stop_server
exit $status
