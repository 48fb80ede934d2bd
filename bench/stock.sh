#!/usr/bin/env bash
# Stock engine benchmark on SQLite against the demo company:
#  1. one client posting stock-outs of 350 lines (different goods; negative stock allowed, the
#     default), each booking its movements, costs and ledger rows: p50/p99;
#  2. 64 clients posting one-line stock-outs of the same goods for 30 s with negative stock
#     forbidden, starting from 2,000 units (sold out within the run): throughput, the answers (only "库存不足" may be
#     refused), and the final stock, which must be ≥ 0 and equal to the sum of its ledger.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
exe="$BUILD_DIR/cloud/pelor-cloud"
[[ -x $exe ]] || { echo "build first: $exe is missing" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }

work=$(mktemp -d)
server=""
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source bench/lib.sh

start_server "$work/data"
token=$(curl -s "$url/obj/uni-id-co/login" \
  -d '{"params":[{"username":"demo","password":"vendalo2026"}],"clientInfo":{"deviceId":"bench"}}' |
  field token)
company=$(curl -s "$url/fn/pelor-app" -H "token: $token" \
  -d '{"action":"user/getUserLoginInfo","data":{}}' |
  sed -n 's/.*"companyInfo":{"_id":"\([^"]*\)".*/\1/p')
[[ -n $token && -n $company ]] || { echo "demo sign-in failed" >&2; exit 1; }
call() {
  curl -s "$url/fn/pelor-app" -H "token: $token" \
    -d "{\"action\":\"$1\",\"data\":$2,\"companyId\":\"$company\"}"
}
"$BUILD_DIR/cloud/pelor-bench-seed" --data "$work/data" --count 400 >/dev/null
warehouse=$(call stock/warehouse/list '{"pageNo":1,"pageSize":1}' | field _id)
db="$work/data/vendalo.db"
mapfile -t goods < <(sqlite3 "$db" "SELECT _id || ' ' || unit FROM goods WHERE company_id = '$company' AND deleted = 0 AND trace_type = 0 LIMIT 350")
(( ${#goods[@]} == 350 )) || { echo "the seed made too few goods" >&2; exit 1; }

lines=""
for g in "${goods[@]}"; do
  lines+="${lines:+,}{\"goods_id\":\"${g%% *}\",\"goods_unit\":\"${g#* }\",\"goods_cnt\":1,\"goods_price\":0}"
done
body() {  # body TYPE LINES
  echo "{\"action\":\"stock/orders/$([[ $1 -ge 0 ]] && echo intoOrders || echo outOrders)\",\
\"data\":{\"data\":{\"stk_type\":$1,\"warehouse_id\":\"$warehouse\",\"remark\":\"{seq}\",\
\"orders_goods\":[$2]}},\"companyId\":\"$company\"}"
}
measure() {  # measure NAME CLIENTS DURATION BODY
  BENCH_BODY=$4 BENCH_TOKEN=$token wrk -t"$(( $2 < 4 ? $2 : 4 ))" -c"$2" -d"$3" --latency -s bench/stock_out.lua \
    "$url/fn/pelor-app" | awk -v name="$1" '
      function ms(v) {
        if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000
      }
      $1 == "50%" { p50 = ms($2) } $1 == "99%" { p99 = ms($2) }
      /Requests\/sec/ { rps = $2 } /^answers/ { answers = $2 " " $3 " " $4 }
      END { printf "%-40s %8.0f req/s  p50 %8.3f ms  p99 %8.3f ms  %s\n", name, rps, p50, p99, answers }'
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores (other work on the machine counts)"
measure "stock-out of 350 lines (1 client, 20s)" 1 20s "$(body -9 "$lines")"

first=${goods[0]%% *}
unit=${goods[0]#* }
call system/setting/saveSettingData '{"name":"stock","data":{"disableZeroStockOut":true}}' >/dev/null
call stock/orders/intoOrders "{\"data\":{\"stk_type\":9,\"warehouse_id\":\"$warehouse\",\"orders_goods\":[{\"goods_id\":\"$first\",\"goods_unit\":\"$unit\",\"goods_cnt\":2000,\"goods_price\":100}]}}" |
  grep -q '"code":0' || { echo "the stock-in was refused" >&2; exit 1; }
one="{\"goods_id\":\"$first\",\"goods_unit\":\"$unit\",\"goods_cnt\":1,\"goods_price\":0}"
measure "one-line stock-out, one goods (64 clients, 30s)" 64 30s "$(body -9 "$one")"
stop_server
read -r remain ledger < <(sqlite3 -separator ' ' "$db" "SELECT s.remain_count, (SELECT SUM(qty) FROM stock_flow f WHERE f.company_id = s.company_id AND f.stock_id = s._id) FROM stock s WHERE s.company_id = '$company' AND s.goods_id = '$first' AND s.warehouse_id = '$warehouse'")
echo "final stock of the raced goods: $((remain / 1000)) (ledger sum $((ledger / 1000)))"
(( remain >= 0 && remain == ledger )) || { echo "stock below zero or off its ledger" >&2; exit 1; }
