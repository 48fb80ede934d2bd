#!/usr/bin/env bash
# The back end under hostile and busy clients, on SQLite at the default password-hash cost:
#  1. the no-op call (usage statistics), the sign-in page's call (the QR code's poll, anonymous)
#     and sign-in info with wrk from 127.0.0.1, alone and again while 256 connections from
#     another address (127.0.0.3) trickle request headers they never finish: requests/s and
#     p50/p99 both ways;
#  2. the same calls while five other networks (127.0.1.2 … 127.0.5.2) hold 260 keep-alive
#     connections each that call every 3 s, and again 260 each that send a whole header
#     announcing a 1,000-byte body and then no byte of it (each dropped one opened again at
#     once), anonymous and then with one account's token: requests/s beside them against the
#     run alone (within 20 % expected), and what they held;
#  3. the no-op call again while 1,100 keep-alive connections from another address (127.0.9.2)
#     make one call each and then wait: requests/s beside them against the run alone (within
#     20 % expected), and how many of them the server held;
#  4. 25 uploads of 20 MB by a newly registered company, at the default quota and upload rate
#     and again under a 200 MB quota: how many are stored and refused, and what the disk grew;
#  5. 200 clients reading a 20 MB file at 4 KB/s for 30 s: the server's resident memory (under
#     300 MB expected);
#  6. 64 keep-alive clients of mixed load (sign-in, registration, sign-in info, routes, SMS) for
#     30 s: per call HTTP 5xx, other failures, p50/p99, the server's peak RSS, and the machine's
#     load average before and after (other work on the machine shows in the latencies).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
DURATION=${BENCH_DURATION:-10}
MIXED_SECONDS=${BENCH_MIXED_SECONDS:-30}
exe="$BUILD_DIR/cloud/pelor-cloud"
load="$BUILD_DIR/cloud/pelor-bench-load"
[[ -x $exe && -x $load ]] || { echo "build first: $exe or $load is missing" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }
sms_code=480297

work=$(mktemp -d)
server=""
cleanup() {
  [[ -n $server ]] && kill "$server" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source bench/lib.sh

# The server's processor time so far, in clock ticks (user + system).
server_ticks() { awk '{ print $14 + $15 }' "/proc/$server/stat"; }

# wrk_line NAME PATH BODY [TOKEN] → "NAME rps p50 p99 non-2xx cpu" (latencies in ms; cpu: the
# server's processor time per request in µs, which a busy machine changes less than requests/s).
# The call carries the demo token unless TOKEN is given ("" for none).
wrk_line() {
  local before out
  before=$(server_ticks)
  out=$(BENCH_BODY=$3 BENCH_TOKEN=${4-$token} wrk -t4 -c32 -d"${DURATION}s" --latency \
    -s bench/call.lua "$url$2")
  awk -v name="$1" -v ticks=$(($(server_ticks) - before)) -v hz="$(getconf CLK_TCK)" \
    -v seconds="$DURATION" '
      function ms(v) {
        if (v ~ /us$/) return v / 1000; if (v ~ /ms$/) return v + 0; if (v ~ /s$/) return v * 1000
      }
      $1 == "50%" { p50 = ms($2) } $1 == "99%" { p99 = ms($2) }
      /Requests\/sec/ { rps = $2 } /Non-2xx/ { bad = $NF }
      END { printf "%s %.0f %.3f %.3f %d %.1f\n", name, rps, p50, p99, bad,
                   rps ? 1e6 * ticks / hz / (rps * seconds) : 0 }' <<<"$out"
}

start_server "$work/data" --sms-test-code "$sms_code"
token=$(curl -s "$url/obj/uni-id-co/login" \
  -d '{"params":[{"username":"demo","password":"vendalo2026"}],"clientInfo":{"deviceId":"bench"}}' |
  field token)
[[ -n $token ]] || { echo "demo sign-in failed; see $work/data/server.log" >&2; exit 1; }
# The sign-in page polls its QR code's scene until the phone confirms it.
scene=$(curl -s "$url/fn/pelor-app" -d '{"action":"login/createWxAppLoginQrCode","data":{}}' |
  field sceneId)
calls() {
  wrk_line no-op /obj/uni-stat-receiver/report '{"params":[{}]}'
  wrk_line sign-in-page /fn/pelor-app \
    '{"action":"login/checkScanWxAppQrCode","data":{"scene":"pclogin","sceneId":"'"$scene"'"}}' ""
  wrk_line sign-in-info /fn/pelor-app '{"action":"user/getUserLoginInfo","data":{}}'
}

# side_by_side LABEL FILE: the calls of FILE beside those alone. The ratio is of answered
# calls: a 503 counts for wrk's requests/s but served nobody.
side_by_side() {
  echo "32 clients from 127.0.0.1, ${DURATION} s per call; latencies in ms; cpu: the server's" \
    "processor time per request (µs); load average $(cut -d' ' -f1-3 /proc/loadavg)"
  paste -d' ' "$work/alone" "$2" | awk -v label="$1" -v seconds="$DURATION" '
    BEGIN { printf "%-14s | %8s %7s %7s %6s | %-31s | %7s %7s\n", "", "alone", "", "", "",
            label, "2xx/s", "non-2xx";
            printf "%-14s | %8s %7s %7s %6s | %8s %7s %7s %6s | %7s %7s\n", "call", "req/s",
            "p50", "p99", "cpu", "req/s", "p50", "p99", "cpu", "ratio", "" }
    { alone = $2 - $5 / seconds; beside = $8 - $11 / seconds
      printf "%-14s | %8d %7.3f %7.3f %6.1f | %8d %7.3f %7.3f %6.1f | %6.0f%% %7d\n", $1, $2,
             $3, $4, $6, $8, $9, $10, $12, 100 * beside / (alone > 0 ? alone : 1), $5 + $11 }'
}

calls >"$work/alone"
"$load" slow-headers --port "$port" --from 127.0.0.3 --clients 256 \
  --seconds $((3 * DURATION + 6)) >"$work/slow" &
slow=$!
sleep 2
calls >"$work/beside"
wait "$slow"
side_by_side "+256 slow headers" "$work/beside"
cat "$work/slow"

# Five networks of 260 connections each, beside the same calls: keep-alive ones that call every
# 3 s, then ones that send a header and never its body.
ulimit -n 8192 2>/dev/null || true
# crowded MODE TOKEN OUT
crowded() {
  local n crowd=() flags=()
  [[ $1 == idle ]] && flags=(--every 3)
  for n in 1 2 3 4 5; do
    "$load" "$1" --port "$port" --from "127.0.$n.2" --clients 260 "${flags[@]}" --token "$2" \
      --seconds $((3 * DURATION + 10)) >"$work/crowd-$n" &
    crowd+=($!)
  done
  sleep 4
  calls >"$3"
  wait "${crowd[@]}"
}
for mode in idle slow-bodies; do
  for who in anonymous token; do
    crowded "$mode" "$([[ $who == token ]] && echo "$token")" "$work/beside-$mode-$who"
    echo
    side_by_side "+5 x 260 ${mode/-/ }, $who" "$work/beside-$mode-$who"
    awk -v what="$([[ $mode == idle ]] && echo calls || echo "whole headers")" '
      { held += $7; opened += $13; calls += $15; closed += $17; busy += $22 }
      END { printf "their connections: %d held at the end, %d opened, %d %s, %d closed by the " \
            "server, %d answered 503\n", held, opened, calls, what, closed, busy }' "$work"/crowd-*
  done
done

# Idle connections from another address: the no-op call beside them, against the run above.
"$load" idle --port "$port" --from 127.0.9.2 --clients 1100 --seconds $((DURATION + 4)) \
  >"$work/idle" &
idle=$!
sleep 2
wrk_line no-op /obj/uni-stat-receiver/report '{"params":[{}]}' >"$work/beside-idle"
wait "$idle"
echo
echo "no-op beside 1,100 idle connections from 127.0.9.2 (load average $(cut -d' ' -f1 /proc/loadavg))"
paste -d' ' <(head -1 "$work/alone") "$work/beside-idle" | awk '
  { printf "alone %d req/s (p99 %.3f ms), beside them %d req/s (p99 %.3f ms): %.0f%%, non-2xx %d\n",
           $2, $4, $8, $10, 100 * $8 / ($2 ? $2 : 1), $11 }'
cat "$work/idle"
stop_server

# uploads NAME [FLAGS...]: 25 uploads of 20 MB by a new company on a fresh server.
uploads() {
  local name=$1 before
  shift
  start_server "$work/$name" --sms-test-code "$sms_code" "$@"
  before=$(du -sb "$work/$name/files" | cut -f1)
  "$load" uploads --port "$port" --clients 25 --mb 20 --sms-code "$sms_code"
  echo "  files folder grew $(( ($(du -sb "$work/$name/files" | cut -f1) - before) / 1048576 )) MB" \
    "(load average $(cut -d' ' -f1 /proc/loadavg))"
  stop_server
}
echo
echo "at the default quota (1024 MB) and upload rate (100 MB a minute):"
uploads uploads-default
echo "under a 200 MB quota, at 1024 MB a minute:"
uploads uploads-quota --storage-quota-mb 200 --upload-mb-per-minute 1024

echo
start_server "$work/files"
mkdir -p "$work/files/files/bench"
head -c $((20 * 1024 * 1024)) /dev/urandom >"$work/files/files/bench/big.bin"
echo "server resident memory before the readers: $(awk '/VmRSS/ { printf "%.0f MB", $2 / 1024 }' "/proc/$server/status")"
"$load" slow-readers --port "$port" --path /file/bench/big.bin --clients 200 --seconds 30 \
  --pid "$server"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
stop_server

echo
start_server "$work/mixed" --sms-test-code "$sms_code"
echo "load average before the mixed load: $(cut -d' ' -f1-3 /proc/loadavg)"
"$load" mixed --port "$port" --pid "$server" --clients 64 --seconds "$MIXED_SECONDS" \
  --sms-code "$sms_code"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
stop_server
