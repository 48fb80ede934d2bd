#!/usr/bin/env bash
# Desktop benchmark: the real shell under Xvfb against a back end, beside the floor: a bare GTK3 +
# WebKitGTK window showing a five-line page (floor_window, built with the shell), started the same
# way in the same run. Prints medians of several runs: start → window mapped, loading screen
# painted and sign-in form painted (cold and warm profile), the processor time all their processes
# used until then, and the shell's share over the floor (the median of each run's difference);
# after idling on the floor's page, the sign-in page and the home page, PSS and RSS of each process
# and the CPU they use; all beside the aims.
#   bench/desktop/run.sh   (BENCH_RUNS=5 BENCH_IDLE_RUNS=3 BENCH_IDLE_SECONDS=30 BENCH_CPU_SECONDS=10)
set -euo pipefail
cd "$(dirname "$0")/../.."
if [[ ${BENCH_DESKTOP_INNER:-} != 1 ]]; then
  export BENCH_DESKTOP_INNER=1
  exec shell/tests/with_xvfb.sh dbus-run-session -- "$0" "$@"
fi

BUILD_DIR=${BUILD_DIR:-build}
SHELL_EXE=${BENCH_SHELL:-$BUILD_DIR/shell/ruvedoro}
CLOUD_EXE=${BENCH_CLOUD:-$BUILD_DIR/cloud/pelor-cloud}
PROBE=${BENCH_PROBE:-$BUILD_DIR/bench/desktop/frame_probe}
FLOOR_EXE=${BENCH_FLOOR:-$BUILD_DIR/bench/desktop/floor_window}
RUNS=${BENCH_RUNS:-5}
IDLE_RUNS=${BENCH_IDLE_RUNS:-3}
IDLE_SECONDS=${BENCH_IDLE_SECONDS:-30}
CPU_SECONDS=${BENCH_CPU_SECONDS:-10}
for exe in "$SHELL_EXE" "$CLOUD_EXE" "$PROBE" "$FLOOR_EXE"; do
  [[ -x $exe ]] || { echo "build first: $exe is missing" >&2; exit 1; }
done

work=$(mktemp -d)
server="" shell_pid=""
stop_shell() {
  [[ -n $shell_pid ]] || return 0
  local pid=$shell_pid
  shell_pid=""
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
}
trap 'stop_shell; [[ -n $server ]] && kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT

# The back end on a free port (BENCH_LISTEN fixes it, for a shell that calls a built-in address).
listen=${BENCH_LISTEN:-}
for _ in 1 2 3 4 5; do
  [[ -n ${BENCH_LISTEN:-} ]] || listen="127.0.0.1:$((20000 + RANDOM % 20000))"
  "$CLOUD_EXE" --data "$work/data" --listen "$listen" --demo >"$work/cloud.log" 2>&1 &
  server=$!
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://$listen/" && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$server" 2>/dev/null && break
done
kill -0 "$server" 2>/dev/null || { echo "the back end did not start" >&2; cat "$work/cloud.log" >&2; exit 1; }
export VENDALO_CLOUD_URL="http://$listen" NO_AT_BRIDGE=1

# start <program> <profile> <out>: starts the shell or the floor on the profile; waits until the
# sign-in form (the floor's button) shows.
start() {
  export HOME=$2 XDG_DATA_HOME=$2/data XDG_CACHE_HOME=$2/cache XDG_CONFIG_HOME=$2/config
  mkdir -p "$2"
  case $1 in
    shell) "$PROBE" VendaloV2.0 60 -- "$SHELL_EXE" >"$3" 2>"$3.err" ;;
    floor) "$PROBE" floor 60 -- "$FLOOR_EXE" floor >"$3" 2>"$3.err" ;;
  esac
  shell_pid=$(awk '$1 == "pid" {print $2}' "$3")
  grep -q '^login ' "$3" || { echo "no sign-in form within 60 s:" >&2; cat "$3" "$3.err" >&2; exit 1; }
}
stage_ms() { awk -v stage="$1" '$1 == stage {print $2}' "$2"; }

median() { sort -n | awk '{v[NR] = $1} END {if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Start-up: each run a fresh profile (cold), then the same profile again (warm); the floor and the
# shell take turns, so both see the same load on the machine.
for run in $(seq "$RUNS"); do
  for program in floor shell; do
    for kind in cold warm; do
      out=$work/$program.$kind$run.out
      start "$program" "$work/$program-profile$run" "$out"
      stop_shell
      for stage in mapped drawn loading login cpu; do
        stage_ms "$stage" "$out" >>"$work/$program.$kind.$stage"
      done
      awk '$1 == "drawn" {print $3}' "$out" >>"$work/$program.$kind.first"
    done
  done
  for kind in cold warm; do
    echo $(( $(stage_ms login "$work/shell.$kind$run.out") - $(stage_ms login "$work/floor.$kind$run.out") )) \
      >>"$work/share.$kind"
  done
done

# processes: the shell (or the floor) and its children (the web and network processes).
processes() { echo "$shell_pid"; pgrep -P "$shell_pid" || true; }
process_name() {
  case $(cat "/proc/$1/comm" 2>/dev/null) in
    ruvedoro | floor_window) echo shell ;; WebKitWebProces*) echo web ;; WebKitNetworkP*) echo network ;; *) echo other ;;
  esac
}
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
# sample <page>: memory of each process, then CPU over CPU_SECONDS, into $work/idle.<page>.
sample() {
  local pid name pss rss
  declare -A before
  for pid in $(processes); do
    name=$(process_name "$pid")
    pss=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup")
    rss=$(awk '/^Rss:/ {print $2}' "/proc/$pid/smaps_rollup")
    echo "$name pss $pss" >>"$work/idle.$1"
    echo "$name rss $rss" >>"$work/idle.$1"
    before[$pid]=$(ticks "$pid")
  done
  sleep "$CPU_SECONDS"
  local hz total=0
  hz=$(getconf CLK_TCK)
  for pid in "${!before[@]}"; do
    name=$(process_name "$pid")
    local used=$(($(ticks "$pid") - before[$pid]))
    echo "$name cpu $(awk -v t="$used" -v hz="$hz" -v s="$CPU_SECONDS" 'BEGIN {printf "%.1f", 100 * t / hz / s}')" >>"$work/idle.$1"
  done
}
# Sums the runs' per-process figures into "all" lines, one per run.
add_totals() {
  awk -v run="$2" '{sum[$2] += $3} END {for (k in sum) print "all", k, sum[k]}' "$1.run$run" >>"$1"
  cat "$1.run$run" >>"$1"
}

# sign_in: types the demonstration account into the form of a 1280 × 800 window. Under load the
# page may take a moment to focus a field, so each click gets one before the typing starts.
sign_in() {
  local window
  window=$(xdotool search --name '^VendaloV2\.0$' | head -1)
  xdotool mousemove --window "$window" 950 330 click 1
  sleep 0.5
  xdotool type --delay 20 demo
  xdotool mousemove --window "$window" 950 385 click 1
  sleep 0.5
  xdotool type --delay 20 vendalo2026
  sleep 0.5
  xdotool key Return
  # The sign-in button's middle is no longer the primary blue once the home page shows.
  on_login_page() { import -window "$window" -crop 1x1+965+478 txt:- 2>/dev/null | grep -qi '#165dff'; }
  for _ in $(seq 40); do sleep 0.5; on_login_page || return 0; done
  echo "sign-in did not leave the login page" >&2
  exit 1
}

for run in $(seq "$IDLE_RUNS"); do
  start floor "$work/floor-profile$run" "$work/idle-floor$run.out"
  sleep "$IDLE_SECONDS"
  : >"$work/idle.floor.run$run"; sample floor.run"$run"
  add_totals "$work/idle.floor" "$run"
  stop_shell
  start shell "$work/shell-profile$run" "$work/idle$run.out"
  sleep "$IDLE_SECONDS"
  : >"$work/idle.login.run$run"; sample login.run"$run"
  sign_in
  sleep "$IDLE_SECONDS"
  : >"$work/idle.home.run$run"; sample home.run"$run"
  add_totals "$work/idle.login" "$run"
  add_totals "$work/idle.home" "$run"
  stop_shell
done

figure() { awk -v n="$2" -v k="$3" '$1 == n && $2 == k {print $3}' "$work/idle.$1" | median; }
mb() { awk -v v="$1" 'BEGIN {if (v == "-") print "-"; else printf "%.1f", v / 1024}'; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN {if (a == "-" || b == "-") print "-"; else print a - b}'; }
stage_median() { median <"$work/$1.$2.$3"; }

printf 'start-up, median of %s runs (ms since start)     floor        shell      shell - floor\n' "$RUNS"
printf '  %-38s %6s %6s %6s %6s %6s %6s\n' "" cold warm cold warm cold warm
for stage in mapped drawn loading login cpu; do
  case $stage in
    mapped) label="window mapped" ;; drawn) label="first frame drawn" ;;
    loading) label="loading screen painted" ;; login) label="sign-in form (floor: its page) painted" ;;
    cpu) label="processor time used by then" ;;
  esac
  printf '  %-38s %6s %6s %6s %6s %6s %6s\n' "$label" \
    "$(stage_median floor cold "$stage")" "$(stage_median floor warm "$stage")" \
    "$(stage_median shell cold "$stage")" "$(stage_median shell warm "$stage")" \
    "$(minus "$(stage_median shell cold "$stage")" "$(stage_median floor cold "$stage")")" \
    "$(minus "$(stage_median shell warm "$stage")" "$(stage_median floor warm "$stage")")"
done
printf '  %-38s %6s %6s %6s %6s %6s %6s\n' "the shell's share, median of each run's" "" "" "" "" \
  "$(median <"$work/share.cold")" "$(median <"$work/share.warm")"
for program in floor shell; do
  printf '  first frame drawn by the %s shows: %s\n' "$program" \
    "$(sort "$work/$program.cold.first" "$work/$program.warm.first" | uniq -c | awk '{printf "%s×%s ", $1, $2}')"
done
printf '\nidle, median of %s runs (%s s idle, CPU over %s s)\n' "$IDLE_RUNS" "$IDLE_SECONDS" "$CPU_SECONDS"
printf '  %-10s %-26s %-26s %-26s\n' "" "floor's page" "sign-in page" "home page"
printf '  %-10s' process
for _ in 1 2 3; do printf ' %8s %8s %8s' "PSS MB" "RSS MB" "CPU %"; done
printf '\n'
for name in shell web network all; do
  printf '  %-10s' "$name"
  for page in floor login home; do
    printf ' %8s %8s %8s' "$(mb "$(figure "$page" "$name" pss)")" "$(mb "$(figure "$page" "$name" rss)")" \
      "$(figure "$page" "$name" cpu)"
  done
  printf '\n'
done
verdict() { awk -v v="$1" -v aim="$2" 'BEGIN {print (v != "-" && v + 0 < aim + 0) ? "met" : "MISSED"}'; }
warm_login=$(stage_median shell warm login) share=$(median <"$work/share.warm")
printf '\naims\n'
printf '  sign-in form painted, warm < 500 ms: %s ms, %s\n' "$warm_login" "$(verdict "$warm_login" 500)"
printf "  the shell's share over the floor, warm < 150 ms: %s ms, %s\n" "$share" "$(verdict "$share" 150)"
for page in login home; do
  cpu=$(figure "$page" all cpu)
  printf '  idle CPU on the %s page < 2 %%: %s %%, %s\n' "$page" "$cpu" "$(verdict "$cpu" 2)"
done
for name in shell all; do
  over=$(mb "$(minus "$(figure login "$name" pss)" "$(figure floor "$name" pss)")")
  aim=10; [[ $name == all ]] && aim=40
  printf '  %s PSS on the sign-in page over the floor < %s MB: %s MB, %s\n' "$name" "$aim" "$over" "$(verdict "$over" "$aim")"
done
shell_pss=$(mb "$(figure home shell pss)") all_pss=$(mb "$(figure home all pss)")
printf '  shell PSS on the home page < 50 MB: %s MB, %s\n' "$shell_pss" "$(verdict "$shell_pss" 50)"
printf '  all PSS on the home page < 200 MB: %s MB, %s\n' "$all_pss" "$(verdict "$all_pss" 200)"
