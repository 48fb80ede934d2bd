#!/usr/bin/env bash
# Clerks of the demo companies at once, on SQLite and on PostgreSQL (a throwaway cluster),
# measured side by side in one run: CLIENTS clients (default 48) for SECONDS (default 60) mixing
# sales (saved, approved, taken out of stock), delivery orders made from them, purchases (saved,
# approved, taken into stock) with their payments, receipts, refunds from sales and voids of
# receipts, over 200 goods and 50 customers in each company (bench/business_load.cpp). Parts:
#   sqlite-1, sqlite-2, postgresql-1, postgresql-2
#                       the mix of one company, and of the two, on one server of each store: on
#                       a database just created and seeded ("new", no VACUUM ANALYZE before it),
#                       then on the same database in its steady state ("steady": after that
#                       minute of postings, vacuumed and analysed), the two companies' mix twice;
#   two-servers         the mix on two servers sharing the PostgreSQL database;
#   one-company         CLIENTS clients all in the first company, on one server (PostgreSQL);
#   one-company-two-servers  the same on two servers sharing the database: what one server
#                       leaves unused of the machine for one company;
#   isolation           4 clients of the second company list its orders, first alone, then while
#                       CLIENTS clients of the first company post (PostgreSQL);
#   isolation-apart     the same with the listers on a second server sharing the database: what
#                       sharing the machine and the database alone costs the list, the floor for
#                       isolation within one server;
#   isolation-exports   4 clients of the second company list its orders, first alone, then while
#                       CLIENTS clients of the first export its whole list of sales orders (the
#                       company given BENCH_EXPORT_ORDERS, default 8000, more first), with the
#                       server's resident memory before and at its peak (PostgreSQL).
# The isolation parts also print the server's resident memory.
# BENCH_BUSINESS_ONLY, a regular expression, runs only the parts it matches. Prints per company
# and call how many answered "server-busy" (none expected), p50/p99, how far apart the postings'
# p50s are, the ledger invariants broken afterwards (none expected), calls a second of each run
# with PostgreSQL's over SQLite's, and the machine's load average before and after.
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
# What PostgreSQL's log holds of transactions cancelled as serialization failures.
serialization_failures() {
  [[ $1 == *--database* && -f $work/pg-cluster ]] || return 0
  grep -c "could not serialize" "$(dirname "$(cat "$work/pg-cluster")")/server.log" || true
}
# run NAME ARGS...: the business clients as run NAME.
run() {
  local name=$1; shift
  echo "== $name (load average $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores)"
  local before
  before=$(serialization_failures "$*")
  "$business" --clients "$CLIENTS" --seconds "$SECONDS_RUN" "$@" | tee "$work/$name.txt" || status=1
  [[ -n $before ]] &&
    echo "serialization failures in PostgreSQL's log: $(($(serialization_failures "$*") - before))"
  return 0
}
# part NAME ARGS...: runs the business clients as part NAME, when BENCH_BUSINESS_ONLY matches it.
part() {
  [[ $1 =~ $ONLY ]] || return 0
  run "$@"
}

# fresh STORE: a server of STORE (sqlite or postgresql) on a database just created and seeded;
# sets $target to the business clients' arguments for it.
fresh() {
  if [[ $1 == sqlite ]]; then
    rm -rf "$work/sqlite"
    start_server "$work/sqlite"
    seed "$work/sqlite"
    target=(--ports "$port" --data "$work/sqlite")
  else
    cloud/tests/pg_cluster.sh start "$work/pg-cluster"
    database="postgresql://postgres@/postgres?host=$(cat "$work/pg-cluster")"
    rm -rf "$work/pg"
    start_server "$work/pg" --database "$database"
    seed "$work/pg" --database "$database"
    target=(--ports "$port" --database "$database")
  fi
}

# mixes STORE COMPANIES: the mix of COMPANIES companies on a new database of STORE, then in its
# steady state (twice with two companies); the server stays up for the parts that follow.
mixes() {
  local store=$1 companies=$2
  fresh "$store"
  run "$store-$companies-new" "${target[@]}" --companies "$companies"
  run "$store-$companies-steady" "${target[@]}" --companies "$companies" --vacuum 1
  if ((companies == 2)); then
    run "$store-$companies-steady-again" "${target[@]}" --companies "$companies"
  fi
}

for store in sqlite postgresql; do
  for companies in 1 2; do
    [[ $store-$companies =~ $ONLY ]] || continue
    mixes "$store" "$companies"
    [[ $store == postgresql && $companies == 2 ]] || stop_server
  done
done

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

if [[ two-servers =~ $ONLY || one-company-two-servers =~ $ONLY || isolation =~ $ONLY ||
  isolation-apart =~ $ONLY || isolation-exports =~ $ONLY ]]; then
  # On the two companies' PostgreSQL database when the mixes ran; else on a new one, where the
  # isolation parts post for a minute first to measure the steady state.
  warmUp=0
  if [[ -z $server ]]; then
    fresh postgresql
    warmUp=60
  fi
  beside_second_server two-servers
  # One company's mix through two servers, against postgresql-1-steady through one.
  beside_second_server one-company-two-servers --companies 1
  part isolation --ports "$port" --database "$database" --listers 4 --warm-up "$warmUp" \
    --server-pid "$server"
  [[ isolation =~ $ONLY ]] && warmUp=0
  beside_second_server isolation-apart --listers 4 --warm-up "$warmUp"
  # Last, since its orders are seeded beside the counters the mixes check. Exports are stored
  # like uploads: a quota large enough that the run measures them, not their refusal.
  if [[ isolation-exports =~ $ONLY ]]; then
    stop_server
    "$BUILD_DIR/cloud/pelor-bench-seed" --data "$work/pg" --database "$database" --count 150 \
      --company 演示公司 >/dev/null
    "$BUILD_DIR/cloud/pelor-bench-seed-orders" --data "$work/pg" --database "$database" \
      --count "${BENCH_EXPORT_ORDERS:-8000}" --save-body "$work/save.json" \
      --list-body "$work/list.json" --get-body "$work/get.json" --filter-body "$work/filter.json"
    start_server "$work/pg-exports" --database "$database" --storage-quota-mb 1000000
    part isolation-exports --ports "$port" --database "$database" --listers 4 --beside exports \
      --server-pid "$server"
  fi
fi
[[ -n $server ]] && stop_server
[[ -n ${database:-} ]] && durability_note
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
rate() { sed -n 's/^all calls: [0-9]*, \([0-9]*\) calls\/s.*/\1/p' "$work/$1.txt" 2>/dev/null || true; }
busy() { sed -n 's/^all calls: .* calls\/s, \([0-9]*\) busy.*/\1/p' "$work/$1.txt" 2>/dev/null || true; }
echo "calls a second (busy answers), PostgreSQL over SQLite:"
for companies in 1 2; do
  for state in new steady steady-again; do
    lite=$(rate "sqlite-$companies-$state") pg=$(rate "postgresql-$companies-$state")
    [[ -n $lite || -n $pg ]] || continue
    ratio=""
    [[ -n $lite && -n $pg && $lite -gt 0 ]] && ratio=$(awk -v a="$pg" -v b="$lite" 'BEGIN { printf "%.2f×", a / b }')
    printf "  %s %-12s sqlite %5s (%s busy)  postgresql %5s (%s busy)  %s\n" \
      "$([[ $companies == 1 ]] && echo "one company, " || echo "two companies,")" "$state" \
      "${lite:--}" "$(busy "sqlite-$companies-$state")" "${pg:--}" \
      "$(busy "postgresql-$companies-$state")" "$ratio"
  done
done
[[ -f $work/two-servers.txt ]] && echo "  two servers on PostgreSQL: $(rate two-servers)"
[[ -f $work/one-company-two-servers.txt ]] &&
  echo "  one company on two servers on PostgreSQL: $(rate one-company-two-servers)"
exit $status
