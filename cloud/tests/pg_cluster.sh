#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the test suites, reachable only through a Unix socket in
# its own temporary folder (no port to collide on).
#   pg_cluster.sh start STATE_FILE   writes the socket folder to STATE_FILE
#   pg_cluster.sh stop STATE_FILE    stops the cluster and removes its folder
# PELOR_PG_SETTINGS adds server settings ("-c name=value ..."), e.g. the benches' buffer size.
# PostgreSQL refuses to run as root; then it runs as `nobody`.
set -euo pipefail
action=$1 state=$2
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[[ -x $bin/pg_ctl ]] || { echo "PostgreSQL server is not installed (apt-get install postgresql)" >&2; exit 1; }
as_owner() { if [[ $(id -u) -eq 0 ]]; then runuser -u nobody -- "$@"; else "$@"; fi; }

stop() {
  [[ -f $state ]] || return 0
  local dir
  dir=$(dirname "$(cat "$state")")
  as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir" "$state"
}

case $action in
  start)
    stop
    dir=$(mktemp -d /tmp/pelor-pg-XXXXXX)
    mkdir -p "$dir/socket"
    [[ $(id -u) -eq 0 ]] && chown -R nobody "$dir"
    as_owner "$bin/initdb" -D "$dir/data" -U postgres --auth=trust --no-sync -E UTF8 \
      --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    # Speed over durability: the cluster lives for one test run.
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start -o \
      "-c listen_addresses='' -c unix_socket_directories='$dir/socket' -c fsync=off \
       -c synchronous_commit=off -c full_page_writes=off -c max_connections=500 \
       ${PELOR_PG_SETTINGS:-}" >/dev/null ||
      { cat "$dir/server.log" >&2; exit 1; }
    mkdir -p "$(dirname "$state")"
    echo "$dir/socket" >"$state"
    ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop STATE_FILE" >&2; exit 2 ;;
esac
