# Shell functions the benchmark scripts share; sourced after `cd` to the repo root.
# They use the caller's $exe and set $server, $port and $url.

# start_server DATA_DIR [FLAGS...]: on a random free port, retried while the port is taken.
start_server() {
  local data=$1; shift
  mkdir -p "$data"
  for _ in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 20000))
    url="http://127.0.0.1:$port"
    "$exe" --data "$data" --listen "127.0.0.1:$port" --demo "$@" >"$data/server.log" 2>&1 &
    server=$!
    # A loaded machine takes a while to migrate the schema and seed the demonstration, and the
    # server listens only then: wait for its answer, not for a fixed time.
    for _ in $(seq 600); do
      curl -s -o /dev/null "$url/" && return
      kill -0 "$server" 2>/dev/null || break
      sleep 0.1
    done
    kill "$server" 2>/dev/null
  done
  echo "the server did not start; see $data/server.log" >&2
  exit 1
}

stop_server() {
  kill "$server"
  wait "$server" 2>/dev/null || true
  server=""
}

field() { sed -n "s/.*\"$1\":\"\([^\"]*\)\".*/\1/p"; }

# The benches' stores hold a company of a million order lines: its PostgreSQL server gets a
# buffer cache sized for it, as any server of that company would be, not the 128 MB default,
# and the serializable read locks the README asks for.
export PELOR_PG_SETTINGS=${PELOR_PG_SETTINGS:--c shared_buffers=1GB \
  -c max_pred_locks_per_transaction=1024 -c max_pred_locks_per_page=8}

# The settings the figures were taken with: the PostgreSQL cluster is a throwaway one
# (cloud/tests/pg_cluster.sh) that trades durability for speed.
durability_note() {
  echo "PostgreSQL: throwaway cluster, fsync, synchronous_commit and full_page_writes off" \
    "(bench only), $PELOR_PG_SETTINGS; SQLite: WAL, synchronous=NORMAL"
}
