#!/usr/bin/env bash
# Clerks of the two demo companies at once, on SQLite and on PostgreSQL (a throwaway cluster),
# measured side by side in one run: CLIENTS clients (default 48) for SECONDS (default 60) mixing
# sales (saved, approved, taken out of stock), delivery orders made from them, purchases (saved,
# approved, taken into stock) with their payments, receipts, refunds from sales and voids of
# receipts, over 200 goods and 50 customers in each company (bench/business_load.cpp). Parts:
#   sqlite, postgresql  the mix on one server of each store;
#   two-servers         the mix on two servers sharing the PostgreSQL database;
#   isolation           4 clients of the second company list its orders, first alone, then while
#                       CLIENTS clients of the first company post (PostgreSQL);
#   isolation-apart     the same with the listers on a second server sharing the database: what
#                       sharing the machine and the database alone costs the list, the floor for
#                       isolation within one server.
# BENCH_BUSINESS_ONLY, a regular expression, runs only the parts it matches. Prints per company
# and call how many answered "server-busy" (none expected), p50/p99, how far apart the postings'
# p50s are, the ledger invariants broken afterwards (none expected), calls a second of each part,
# and the machine's load average before and after.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
CLIENTS=${BENCH_BUSINESS_CLIENTS:-48}
SECONDS_RUN=${BENCH_BUSINESS_SECONDS:-60}
ONLY=${BENCH_BUSINESS_ONLY:-.}
exe="$BUILD_DIR/cloud/pelor-cloud"
business="$BUILD_DIR/cloud/pelor-bench-business"
for tool in "$exe" "$business" "$BUILD_DIR/cloud/pelor-bench-seed" \
  "$BUILD_DIR/cloud/pelor-bench-seed-customers"; do
  [[ -x $tool ]] || { echo "build first: $tool is missing" >&2; exit 1; }
done

work=$(mktemp -d)
server="" second=""
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null
  [[ -n $second ]] && kill "$second" 2>/dev/null
  wait 2>/dev/null
  cloud/tests/pg_cluster.sh stop "$work/pg-cluster" || true
  rm -rf "$work"
}
trap cleanup EXIT
source bench/lib.sh

# seed DATA_DIR [FLAGS...]: goods and customers in both demo companies.
seed() {
  local data=$1; shift
  for company in 演示公司 演示分公司; do
    "$BUILD_DIR/cloud/pelor-bench-seed" --data "$data" "$@" --count 200 --company "$company" >/dev/null
    "$BUILD_DIR/cloud/pelor-bench-seed-customers" --data "$data" "$@" --count 50 \
      --company "$company" >/dev/null
  done
}

status=0
# part NAME ARGS...: runs the business clients as part NAME, when BENCH_BUSINESS_ONLY matches it.
part() {
  local name=$1; shift
  [[ $name =~ $ONLY ]] || return 0
  echo "== $name (load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores)"
  "$business" --clients "$CLIENTS" --seconds "$SECONDS_RUN" "$@" | tee "$work/$name.txt" || status=1
}

if [[ sqlite =~ $ONLY ]]; then
  start_server "$work/sqlite"
  seed "$work/sqlite"
  part sqlite --ports "$port" --data "$work/sqlite"
  stop_server
fi
# beside_second_server NAME ARGS...: part NAME through the running server and a second one on
# the same database, whose port comes last.
beside_second_server() {
  local name=$1; shift
  [[ $name =~ $ONLY ]] || return 0
  local first=$server firstPort=$port
  start_server "$work/pg-$name" --database "$database"
  second=$server
  part "$name" --ports "$firstPort,$port" --database "$database" "$@"
  stop_server
  second="" server=$first port=$firstPort
}

if [[ postgresql =~ $ONLY || two-servers =~ $ONLY || isolation =~ $ONLY ||
  isolation-apart =~ $ONLY ]]; then
  cloud/tests/pg_cluster.sh start "$work/pg-cluster"
  database="postgresql://postgres@/postgres?host=$(cat "$work/pg-cluster")"
  start_server "$work/pg" --database "$database"
  seed "$work/pg" --database "$database"
  part postgresql --ports "$port" --database "$database"
  beside_second_server two-servers
  # The isolation parts measure the steady state: where no mix has posted in the database yet,
  # the first of them posts for a minute before it measures.
  warmUp=60
  [[ postgresql =~ $ONLY ]] && warmUp=0
  part isolation --ports "$port" --database "$database" --listers 4 --warm-up "$warmUp"
  [[ isolation =~ $ONLY ]] && warmUp=0
  beside_second_server isolation-apart --listers 4 --warm-up "$warmUp"
  stop_server
  durability_note
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "calls a second:"
for name in sqlite postgresql two-servers; do
  [[ -f $work/$name.txt ]] && echo "  $name: $(sed -n 's/^all calls: [0-9]*, \([0-9]*\) calls\/s.*/\1/p' "$work/$name.txt")"
done
exit $status
