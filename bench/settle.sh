#!/usr/bin/env bash
# Settlement benchmarks, once on SQLite and once on PostgreSQL (a throwaway cluster): approving
# a receipt that settles 100 orders, and the customer arrears report over 10,000 customers and
# 1,000,000 order rows (plus 50,000 receipts), each call timed one at a time beside the no-op
# call timed the same way. Prints p50/p99 in ms per store.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
CUSTOMERS=${BENCH_SETTLE_CUSTOMERS:-10000}
ORDERS=${BENCH_SETTLE_ORDERS:-1000000}
SAMPLES=${BENCH_SETTLE_SAMPLES:-200}
REPORTS=${BENCH_SETTLE_REPORTS:-50}
exe="$BUILD_DIR/cloud/pelor-cloud"
[[ -x $exe ]] || { echo "build first: $exe is missing" >&2; exit 1; }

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

# timed NAME PATH BODY... → "NAME p50 p99" over one sequential call per BODY (ms).
timed() {
  local name=$1 path=$2; shift 2
  local body
  for body in "$@"; do
    curl -s -o "$work/answer" -w '%{time_total}\n' "$url$path" -H "token: $token" -d "$body"
    grep -q -E '"(code|errCode)":0[,}]' "$work/answer" ||
      { echo "$name is refused: $(head -c 300 "$work/answer")" >&2; exit 1; }
  done | sort -n | awk -v name="$name" '
    { v[NR] = $1 * 1000 }
    END { p50 = v[int((NR + 1) * 0.5)]; p99 = v[int(NR * 0.99) > 0 ? int(NR * 0.99) : 1]
          printf "%s %.3f %.3f %d\n", name, p50, p99, NR }'
}

measure() {
  local store=$1 data=$2; shift 2
  start_server "$data" "$@"
  token=$(curl -s "$url/obj/uni-id-co/login" \
    -d '{"params":[{"username":"demo","password":"vendalo2026"}],"clientInfo":{"deviceId":"bench"}}' |
    field token)
  [[ -n $token ]] || { echo "demo sign-in failed; see $data/server.log" >&2; exit 1; }
  local seeded
  seeded=$(date +%s)
  company=$("$BUILD_DIR/cloud/pelor-bench-seed-settle" --data "$data" "$@" --customers "$CUSTOMERS" \
    --orders "$ORDERS" --receipts "$SAMPLES" --ids "$work/ids")
  echo "$store: seeded in $(( $(date +%s) - seeded )) s" >&2
  local noop=() approve=() report=()
  for _ in $(seq "$SAMPLES"); do noop+=('{"params":[{}]}'); done
  while read -r id; do
    approve+=("{\"action\":\"finance/receipt/approvedOrders\",\"data\":{\"ordersId\":\"$id\"},\"companyId\":\"$company\"}")
  done <"$work/ids"
  for _ in $(seq "$REPORTS"); do
    report+=("{\"action\":\"finance/settle/listStoreSettleStats\",\"data\":{\"startDay\":\"2026-01-01\",\"endDay\":\"2026-12-31\",\"pageNo\":1,\"pageSize\":10,\"type\":\"store\",\"version\":2},\"companyId\":\"$company\"}")
  done
  {
    timed "no-op(uni-stat-receiver)" /obj/uni-stat-receiver/report "${noop[@]}"
    timed "finance/receipt/approvedOrders(100orders)" /fn/pelor-app "${approve[@]}"
    timed "listStoreSettleStats(10k-customers,1M-orders)" /fn/pelor-app "${report[@]}"
  } | sed "s/^/$store /" >>"$work/results"
  stop_server
}

measure sqlite "$work/sqlite"
cloud/tests/pg_cluster.sh start "$work/pg-cluster"
measure postgresql "$work/pg" --database "postgresql://postgres@/postgres?host=$(cat "$work/pg-cluster")"
echo "settlement calls one at a time; latencies in ms (load: $(cut -d' ' -f1-3 /proc/loadavg))"
durability_note
awk '{ printf "%-11s %-48s p50 %9.3f  p99 %9.3f  (%d calls)\n", $1, $2, $3, $4, $5 }' "$work/results"
