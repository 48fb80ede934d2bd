#!/usr/bin/env bash
# Load test of the back end: 32 concurrent clients call user/getUserLoginInfo and
# user/getUserRoutes against the demo company, beside a no-op call (usage statistics,
# accepted and dropped) measured in the same run. Prints requests/s and p50/p99 latency.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
DURATION=${BENCH_DURATION:-10s}
CLIENTS=${BENCH_CLIENTS:-32}
THREADS=${BENCH_THREADS:-4}
exe="$BUILD_DIR/cloud/pelor-cloud"
[[ -x $exe ]] || { echo "build first: $exe is missing" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }

data=$(mktemp -d)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
url="http://127.0.0.1:$port"
"$exe" --data "$data" --listen "127.0.0.1:$port" --demo >"$data/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$data"' EXIT
for _ in $(seq 100); do curl -sf "$url/fn/pelor-app" -o /dev/null -d '{}' 2>/dev/null && break
  curl -s "$url/" -o /dev/null 2>/dev/null && break; sleep 0.1; done

login=$(curl -s "$url/obj/uni-id-co/login" \
  -d '{"params":[{"username":"demo","password":"vendalo2026"}],"clientInfo":{"deviceId":"bench"}}')
token=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["data"]["newToken"]["token"])' "$login")
info=$(curl -s "$url/fn/pelor-app" -H "token: $token" -d '{"action":"user/getUserLoginInfo","data":{}}')
company=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["data"]["data"]["companyInfo"]["_id"])' "$info")

# run NAME PATH BODY → "NAME rps p50 p99 errors" (latencies in ms)
run() {
  local out probe
  probe=$(curl -s "$url$2" -H "token: $token" -d "$3")
  python3 -c 'import json,sys; a=json.loads(sys.argv[1])["data"]; sys.exit(a.get("code", a.get("errCode")) != 0)' \
    "$probe" || { echo "$1 is refused: $probe" >&2; exit 1; }
  out=$(BENCH_BODY=$3 BENCH_TOKEN=$token wrk -t"$THREADS" -c"$CLIENTS" -d"$DURATION" --latency \
        -s bench/call.lua "$url$2")
  python3 - "$1" "$out" <<'PY'
import re, sys
name, out = sys.argv[1], sys.argv[2]
def ms(label):
    m = re.search(r"^\s*%s\s+([\d.]+)(us|ms|s)\s*$" % label, out, re.M)
    v, unit = float(m.group(1)), m.group(2)
    return v / 1000 if unit == "us" else v * 1000 if unit == "s" else v
rps = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
errors = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
print(f"{name} {rps:.0f} {ms('50%'):.3f} {ms('99%'):.3f} {errors.group(1) if errors else 0}")
PY
}

noop=$(run "no-op(uni-stat-receiver)" /obj/uni-stat-receiver/report '{"params":[{}]}')
loginfo=$(run "user/getUserLoginInfo" /fn/pelor-app \
  "{\"action\":\"user/getUserLoginInfo\",\"data\":{},\"companyId\":\"$company\"}")
routes=$(run "user/getUserRoutes" /fn/pelor-app \
  "{\"action\":\"user/getUserRoutes\",\"data\":{},\"companyId\":\"$company\"}")

python3 - "$noop" "$loginfo" "$routes" "$CLIENTS" "$DURATION" <<'PY'
import sys
rows = [line.split() for line in sys.argv[1:4]]
base = float(rows[0][1])
print(f"{sys.argv[4]} clients, {sys.argv[5]} per action")
print(f"{'call':28} {'req/s':>9} {'p50 ms':>8} {'p99 ms':>8} {'of no-op':>9} {'errors':>7}")
for name, rps, p50, p99, errors in rows:
    print(f"{name:28} {float(rps):9.0f} {float(p50):8.3f} {float(p99):8.3f} {float(rps)/base:9.0%} {errors:>7}")
PY
