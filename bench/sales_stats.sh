#!/usr/bin/env bash
# Sales statistics benchmark, once on SQLite and once on PostgreSQL (a throwaway cluster):
# 100,000 approved sales orders and refunds of 10 lines each (1,000,000 lines) over 365 days,
# 10,000 customers, 2,000 goods in 20 categories and 10 brands, 4 salespeople. Every statistics
# action of the sales report and the home page is driven by 4 clients for a while (wrk) over the
# whole year (the home chart over its two months); prints p50/p99 in ms per store with the load
# average of the machine. Aims: p99 under 200 ms, the home figures under 50 ms.
# BENCH_STATS_KEEP=DIR keeps the seeded stores (and the PostgreSQL cluster running) in DIR and
# reuses them on the next run with the same DIR, since seeding takes minutes.
# BENCH_STATS_STORES="sqlite postgresql" names the stores to run, BENCH_STATS_CALLS a regular
# expression of the call names to time (e.g. 'report\(store\)|detail\(brand').
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
DURATION=${BENCH_DURATION:-10s}
WARMUP=${BENCH_WARMUP:-2s}
CLIENTS=${BENCH_STATS_CLIENTS:-4}
ORDERS=${BENCH_STATS_ORDERS:-100000}
STORES=${BENCH_STATS_STORES:-sqlite postgresql}
CALLS=${BENCH_STATS_CALLS:-.}
exe="$BUILD_DIR/cloud/pelor-cloud"
[[ -x $exe ]] || { echo "build first: $exe is missing" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }

keep=${BENCH_STATS_KEEP:-}
work=${keep:-$(mktemp -d)}
mkdir -p "$work"
rm -f "$work/results"
server=""
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null
  wait 2>/dev/null
  [[ -n $keep ]] && return
  cloud/tests/pg_cluster.sh stop "$work/pg-cluster" || true
  rm -rf "$work"
}
trap cleanup EXIT

source bench/lib.sh

# settle WRK_OUTPUT: wrk ends by dropping the calls it has under way, which the server still
# answers. Waits as long as the slowest call of that run took, so they are over before the next
# run: else they hold database connections at its start, and its first calls open new ones,
# whose server processes have not yet mapped the shared buffers they read.
settle() {
  sleep "$(awk '$1 == "Latency" {
      v = $4; if (v ~ /us$/) v /= 1e6; else if (v ~ /ms$/) v /= 1e3; else if (v ~ /m$/) v *= 60
      else v += 0 }
    END { printf "%.3f", v }' <<<"$1")"
}

# timed NAME ACTION DATA → "NAME p50 p99 non-2xx timeouts" over $DURATION with $CLIENTS
# clients. wrk leaves answers slower than its timeout out of the latencies: they are counted
# apart, so a call that always times out does not read as 0 ms.
timed() {
  [[ $1 =~ $CALLS ]] || return 0
  local body="{\"action\":\"$2\",\"data\":$3,\"companyId\":\"$company\"}"
  curl -s "$url/fn/pelor-app" -H "token: $token" -d "$body" | grep -q -E '"code":0[,}]' ||
    { echo "$1 is refused: $(curl -s "$url/fn/pelor-app" -H "token: $token" -d "$body" | head -c 300)" >&2; exit 1; }
  [[ $WARMUP == 0 ]] || settle "$(BENCH_BODY=$body BENCH_TOKEN=$token wrk -t"$CLIENTS" \
    -c"$CLIENTS" -d"$WARMUP" -s bench/call.lua "$url/fn/pelor-app")"
  BENCH_BODY=$body BENCH_TOKEN=$token wrk -t"$CLIENTS" -c"$CLIENTS" -d"$DURATION" --latency \
    --timeout 30s -s bench/call.lua "$url/fn/pelor-app" | awk -v name="$1" '
      function ms(v) {
        if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000
      }
      $1 == "50%" { p50 = ms($2) } $1 == "99%" { p99 = ms($2) } /Non-2xx/ { bad = $NF }
      /Socket errors/ { late = $NF }
      END { printf "%s %.3f %.3f %d %d\n", name, p50, p99, bad, late }'
}

measure() {
  local store=$1 data=$2; shift 2
  start_server "$data" "$@"
  token=$(curl -s "$url/obj/uni-id-co/login" \
    -d '{"params":[{"username":"demo","password":"vendalo2026"}],"clientInfo":{"deviceId":"bench"}}' |
    field token)
  [[ -n $token ]] || { echo "demo sign-in failed; see $data/server.log" >&2; exit 1; }
  local seeded targets=$work/$store.targets
  if [[ -s $work/$store.company ]]; then
    company=$(cat "$work/$store.company")
  else
    seeded=$(date +%s)
    company=$("$BUILD_DIR/cloud/pelor-bench-seed-sales-stats" --data "$data" "$@" \
      --orders "$ORDERS" --targets "$targets")
    echo "$store: seeded in $(( $(date +%s) - seeded )) s" >&2
    [[ -z $keep ]] || echo "$company" >"$work/$store.company"
  fi
  declare -A target
  while read -r kind id; do target[$kind]=$id; done <"$targets"
  local year chart
  year="\"startDay\":\"$(date -d '364 days ago' +%F)\",\"endDay\":\"$(date +%F)\""
  chart="\"startDay\":$(( ($(date -d "$(date -d '31 days ago' +%F)" +%s)) * 1000 )),\"endDay\":$(( $(date -d "$(date -d "$(date +%Y-%m-01) +1 month" +%F)" +%s) * 1000 - 1 ))"
  report() { echo "{$year,\"version\":2,\"pageNo\":1,\"pageSize\":10,$1}"; }
  {
    for type in store goods category brand member; do
      timed "report($type)" sales/report/getSalesStatsData "$(report "\"type\":\"$type\"")"
    done
    for type in store goods category brand member; do
      local t=${target[$type]}
      timed "drill($type)" sales/report/getSalesStatsData \
        "$(report "\"type\":\"$type\",\"targetId\":\"$t\"")"
      case $type in
        store) groups="goods date" ;;
        member) groups="store goods date" ;;
        *) groups="store date" ;;
      esac
      for group in $groups; do
        timed "detail($type,$group)" sales/report/listSalesStatsDetail \
          "$(report "\"type\":\"$type\",\"targetId\":\"$t\",\"groupBy\":\"$group\"")"
      done
    done
    timed "groupSalesStatsByDate" sales/report/groupSalesStatsByDate "{$chart,\"dateType\":\"day\"}"
    timed "getHomeStatsData" dashboard/getHomeStatsData "{}"
  } | sed "s/^/$store /" >>"$work/results"
  stop_server
}

touch "$work/results"
[[ " $STORES " != *" sqlite "* ]] || measure sqlite "$work/sqlite"
if [[ " $STORES " == *" postgresql "* ]]; then
  if [[ -z $keep || ! -s $work/pg-cluster || ! -S $(cat "$work/pg-cluster")/.s.PGSQL.5432 ]]; then
    rm -f "$work/postgresql.company"
    cloud/tests/pg_cluster.sh start "$work/pg-cluster"
  fi
  measure postgresql "$work/pg" --database "postgresql://postgres@/postgres?host=$(cat "$work/pg-cluster")"
fi
echo "sales statistics over $ORDERS orders, $CLIENTS clients, $DURATION per call; latencies in ms" \
  "(load: $(cut -d' ' -f1-3 /proc/loadavg))"
[[ " $STORES " != *" postgresql "* ]] || durability_note
awk '{ printf "%-11s %-32s p50 %9.3f  p99 %9.3f  non-2xx %d  timeouts %d\n", $1, $2, $3, $4, $5, $6 }' \
  "$work/results"
