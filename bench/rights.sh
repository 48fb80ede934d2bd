#!/usr/bin/env bash
# The permission check of a member with 20 roles: what the company context adds to a no-op call
# (bench/member_rights.cpp), once on SQLite and once on PostgreSQL (a throwaway cluster), with
# the machine's load average beside it (the figures are the server's only on an idle machine).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
CALLS=${BENCH_RIGHTS_CALLS:-20000}
exe="$BUILD_DIR/cloud/pelor-bench-rights"
[[ -x $exe ]] || { echo "build first: $exe is missing" >&2; exit 1; }

work=$(mktemp -d)
cleanup() {
  cloud/tests/pg_cluster.sh stop "$work/pg-cluster" || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== member with 20 roles, SQLite ($(uptime | sed 's/.*load/load/'))"
"$exe" --data "$work/sqlite" --calls "$CALLS"
cloud/tests/pg_cluster.sh start "$work/pg-cluster"
socket=$(cat "$work/pg-cluster")
psql -h "$socket" -U postgres -d postgres -qAtc "CREATE DATABASE bench_rights"
echo "== member with 20 roles, PostgreSQL ($(uptime | sed 's/.*load/load/'))"
"$exe" --data "$work/pg" --database "postgresql://postgres@/bench_rights?host=$socket" --calls "$CALLS"
