#!/usr/bin/env bash
# Load test of the back end, once on SQLite and once on PostgreSQL (a throwaway cluster):
# 32 concurrent clients call user/getUserLoginInfo, user/getUserRoutes, a goods keyword search
# over a catalogue of 100,000 goods, the same search as the line picker sends it (30 rows with the
# customer's prices and the warehouse's stock) and a customer keyword search over 100,000 customers against
# the demo company, 4 clients save a goods of 3 units and 20 SKUs, 32 clients list sales orders of
# one customer over 30 days among 100,000 orders and 4 clients save a new sales order of 350 lines,
# read a stored one of 350 lines and list the orders as the full query form filters them,
# beside a no-op call (usage statistics, accepted and dropped) measured
# in the same run. Every call that runs with 32 clients is measured a second time with 4 clients:
# 32 busy clients saturate the machine and measure throughput (their latency is mostly the wait for
# a core), 4 measure the latency of a call on a busy but unsaturated server. Prints requests/s and
# p50/p99 latency of both stores side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
DURATION=${BENCH_DURATION:-10s}
CLIENTS=${BENCH_CLIENTS:-32}
LIGHT_CLIENTS=${BENCH_LIGHT_CLIENTS:-4}
WARMUP=${BENCH_WARMUP:-2s}
THREADS=${BENCH_THREADS:-4}
exe="$BUILD_DIR/cloud/pelor-cloud"
[[ -x $exe ]] || { echo "build first: $exe is missing" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }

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

# A goods of 3 units and 20 SKUs (5 colours × 4 sizes), saved as a new goods on every call
# (under a name of its own, so it is never taken for a repeat of the call before).
colours=(红 橙 黄 绿 蓝) sizes=(S M L XL) rows=""
for c in "${colours[@]}"; do for z in "${sizes[@]}"; do
  rows+="${rows:+,}{\"skus\":[\"$c\",\"$z\"],\"unit\":\"个\",\"price\":1250,\"bid_price\":800}"
done; done
goods="{\"name\":\"压测商品{seq}\",\"unit\":\"个\",\"unit_list\":[{\"unit\":\"个\",\"scale\":1},\
{\"unit\":\"盒\",\"scale\":10},{\"unit\":\"箱\",\"scale\":100}],\"sku_diff_price\":true,\
\"spec_list\":[{\"name\":\"颜色\",\"values\":[\"红\",\"橙\",\"黄\",\"绿\",\"蓝\"]},\
{\"name\":\"尺码\",\"values\":[\"S\",\"M\",\"L\",\"XL\"]}],\"sku_datas\":[$rows]}"

# wrk_call PATH BODY CLIENTS → "rps p50 p99 non-2xx" (latencies in ms)
wrk_call() {
  BENCH_BODY=$2 BENCH_TOKEN=$token wrk -t"$THREADS" -c"$3" -d"$DURATION" --latency \
    -s bench/call.lua "$url$1" | awk '
      function ms(v) {
        if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000
      }
      $1 == "50%" { p50 = ms($2) } $1 == "99%" { p99 = ms($2) }
      /Requests\/sec/ { rps = $2 } /Non-2xx/ { bad = $NF }
      END { printf "%.0f %.3f %.3f %d\n", rps, p50, p99, bad }'
}

# run NAME PATH BODY [CLIENTS] → "NAME rps p50 p99 non-2xx light-p50 light-p99". Without CLIENTS
# the call runs with $CLIENTS and again with $LIGHT_CLIENTS; with CLIENTS, once (both columns
# show that run). BENCH_ONLY, a regular expression, measures only the calls whose name it matches
# (the no-op always runs).
run() {
  [[ -z ${BENCH_ONLY:-} || $1 == no-op* || $1 =~ $BENCH_ONLY ]] || return 0
  curl -s "$url$2" -H "token: $token" -d "$3" | grep -q -E '"(code|errCode)":0[,}]' ||
    { echo "$1 is refused; not measured" >&2; exit 1; }
  local heavy light
  # Unmeasured first: one-time work (a table built on first use, the seed's log checkpoint) is
  # start-up, not the latency of a call.
  [[ $WARMUP == 0 ]] || DURATION=$WARMUP wrk_call "$2" "$3" "${4:-$CLIENTS}" >/dev/null
  heavy=$(wrk_call "$2" "$3" "${4:-$CLIENTS}")
  if [[ -n ${4:-} ]]; then light=$heavy; else light=$(wrk_call "$2" "$3" "$LIGHT_CLIENTS"); fi
  read -r _ lp50 lp99 lbad <<<"$light"
  read -r rps p50 p99 bad <<<"$heavy"
  echo "$1 $rps $p50 $p99 $((bad + lbad)) $lp50 $lp99"
}

# measure STORE DATA_DIR [FLAGS...] → the three calls' lines, each prefixed with STORE
measure() {
  local store=$1 data=$2; shift 2
  mkdir -p "$data"
  start_server "$data" "$@"
  token=$(curl -s "$url/obj/uni-id-co/login" \
    -d '{"params":[{"username":"demo","password":"vendalo2026"}],"clientInfo":{"deviceId":"bench"}}' |
    field token)
  company=$(curl -s "$url/fn/pelor-app" -H "token: $token" \
    -d '{"action":"user/getUserLoginInfo","data":{}}' |
    sed -n 's/.*"companyInfo":{"_id":"\([^"]*\)".*/\1/p')
  [[ -n $token && -n $company ]] || { echo "demo sign-in failed; see $data/server.log" >&2; exit 1; }
  "$BUILD_DIR/cloud/pelor-bench-seed" --data "$data" "$@" --count "${BENCH_GOODS:-100000}"
  "$BUILD_DIR/cloud/pelor-bench-seed-customers" --data "$data" "$@" --count "${BENCH_CUSTOMERS:-100000}"
  "$BUILD_DIR/cloud/pelor-bench-seed-orders" --data "$data" "$@" --count "${BENCH_ORDERS:-100000}" \
    --save-body "$work/save-order.json" --list-body "$work/list-orders.json" \
    --get-body "$work/get-order.json" --filter-body "$work/filter-orders.json"
  # The picker's context: a seeded customer and the default warehouse.
  picker_store=$(curl -s "$url/fn/pelor-app" -H "token: $token" \
    -d "{\"action\":\"store/index/listStore\",\"data\":{\"keyword\":\"王记超市\",\"pageNo\":1,\"pageSize\":1},\"companyId\":\"$company\"}" |
    field _id)
  picker_warehouse=$(curl -s "$url/fn/pelor-app" -H "token: $token" \
    -d "{\"action\":\"stock/warehouse/list\",\"data\":{\"pageNo\":1,\"pageSize\":1},\"companyId\":\"$company\"}" |
    field _id)
  {
    run "no-op(uni-stat-receiver)" /obj/uni-stat-receiver/report '{"params":[{}]}'
    run "user/getUserLoginInfo" /fn/pelor-app \
      "{\"action\":\"user/getUserLoginInfo\",\"data\":{},\"companyId\":\"$company\"}"
    run "user/getUserRoutes" /fn/pelor-app \
      "{\"action\":\"user/getUserRoutes\",\"data\":{},\"companyId\":\"$company\"}"
    run "goods/index/listGoods(keyword)" /fn/pelor-app \
      "{\"action\":\"goods/index/listGoods\",\"data\":{\"keyword\":\"康师傅方便面\",\"pageNo\":1,\"pageSize\":20},\"companyId\":\"$company\"}"
    run "goods/index/listGoods(picker)" /fn/pelor-app \
      "{\"action\":\"goods/index/listGoods\",\"data\":{\"keyword\":\"康师傅方便面\",\"pageSize\":30,\"simple\":true,\"storeId\":\"$picker_store\",\"warehouseId\":\"$picker_warehouse\",\"showStock\":true},\"companyId\":\"$company\"}"
    run "store/index/listStore(keyword)" /fn/pelor-app \
      "{\"action\":\"store/index/listStore\",\"data\":{\"keyword\":\"王记超市\",\"pageNo\":1,\"pageSize\":20,\"hasAccount\":true},\"companyId\":\"$company\"}"
    run "goods/index/saveGoods(4clients)" /fn/pelor-app \
      "{\"action\":\"goods/index/saveGoods\",\"data\":{\"goodsId\":\"\",\"data\":$goods},\"companyId\":\"$company\"}" 4
    run "sales/orders/listOrders(day+customer)" /fn/pelor-app \
      "{\"action\":\"sales/orders/listOrders\",\"data\":$(cat "$work/list-orders.json"),\"companyId\":\"$company\"}"
    run "sales/orders/saveOrders(350lines,4clients)" /fn/pelor-app \
      "{\"action\":\"sales/orders/saveOrders\",\"data\":$(cat "$work/save-order.json"),\"companyId\":\"$company\"}" 4
    run "sales/orders/getOrders(350lines,4clients)" /fn/pelor-app \
      "{\"action\":\"sales/orders/getOrders\",\"data\":$(cat "$work/get-order.json"),\"companyId\":\"$company\"}" 4
    run "sales/orders/listOrders(filters,4clients)" /fn/pelor-app \
      "{\"action\":\"sales/orders/listOrders\",\"data\":$(cat "$work/filter-orders.json"),\"companyId\":\"$company\"}" 4
  } >"$work/$store.txt"
  sed "s/^/$store /" "$work/$store.txt" >>"$work/results"
  stop_server
}

# BENCH_STORES=sqlite or postgresql measures one store only.
stores=${BENCH_STORES:-sqlite postgresql}
if [[ $stores == *sqlite* ]]; then measure sqlite "$work/sqlite"; fi
if [[ $stores == *postgresql* ]]; then
  cloud/tests/pg_cluster.sh start "$work/pg-cluster"
  measure postgresql "$work/pg" --database "postgresql://postgres@/postgres?host=$(cat "$work/pg-cluster")"
fi
[[ $stores == *postgresql* ]] && durability_note
awk -v clients="$CLIENTS" -v light="$LIGHT_CLIENTS" -v duration="$DURATION" '
  { key = $2; if (!(key in seen)) { seen[key] = 1; order[++n] = key }
    rps[$1, key] = $3; p50[$1, key] = $4; p99[$1, key] = $5; bad[$1, key] = $6
    lp50[$1, key] = $7; lp99[$1, key] = $8 }
  END {
    printf "%s clients (the saves: as named), %s per call; latencies in ms;\n", clients, duration
    printf "the last two columns of each store: the same call with %s clients\n", light
    printf "%-40s | %7s %7s %7s %7s %7s | %7s %7s %7s %7s %7s | %7s\n", "", "SQLite", "", "", \
           "", "", "PG", "", "", "", "", ""
    printf "%-40s | %7s %7s %7s %7s %7s | %7s %7s %7s %7s %7s | %7s\n", "call", "req/s", "p50", \
           "p99", "p50@" light, "p99@" light, "req/s", "p50", "p99", "p50@" light, "p99@" light, "non-2xx"
    for (i = 1; i <= n; ++i) {
      k = order[i]
      printf "%-40s | %7d %7.3f %7.3f %7.3f %7.3f | %7d %7.3f %7.3f %7.3f %7.3f | %7d\n", k, \
             rps["sqlite", k], p50["sqlite", k], p99["sqlite", k], lp50["sqlite", k], \
             lp99["sqlite", k], rps["postgresql", k], p50["postgresql", k], p99["postgresql", k], \
             lp50["postgresql", k], lp99["postgresql", k], bad["sqlite", k] + bad["postgresql", k]
    }
  }' "$work/results"
