#!/usr/bin/env bash
# The text cache's benchmark: on the corpus of bench/peers (written there if
# missing), searches without the cache, filling it and served from it, per
# format and for the whole corpus; then a warm search over a generated cache
# of BENCH_CACHE_FILES documents (100000, about 1 GB of text; 0 leaves it out);
# then the whole corpus warm through a shared index on a private PostgreSQL
# server against the local cache (when no server starts, the page says why
# and the rest stands). Every search is held to BENCH_CACHE_CORES with as
# many reading threads, the server to BENCH_SERVER_CORES beside them.
# Writes the "Text cache" section of docs/benchmarks.md and its Goals rows.
#
#   bash bench/cache/run.sh BUILD_DIR [CORPUS]
# Environment: BENCH_RUNS (5), BENCH_CACHE_FILES (100000), BENCH_CACHE_CORES
# (0,1; empty: not held, default --jobs), BENCH_SERVER_CORES (2,3; empty: not held).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
corpus=${2:-$build/bench-corpus}
runs=${BENCH_RUNS:-5}
files=${BENCH_CACHE_FILES:-100000}
# Two cores for the client, as the goals say, and the two after them for the
# server, where the machine has them.
ncpu=$(nproc)
if [ "$ncpu" -ge 4 ]; then client_default=0,1 server_default=2,3
elif [ "$ncpu" -ge 2 ]; then client_default=0,1 server_default=
else client_default=0 server_default=
fi
export BENCH_CACHE_CORES=${BENCH_CACHE_CORES-$client_default}
export BENCH_SERVER_CORES=${BENCH_SERVER_CORES-$server_default}

if [ ! -d "$corpus/pdf" ]; then
  echo "== writing the corpus"
  "$build/bench/make_corpus" "$corpus" --seed "${BENCH_SEED:-12}" --scale "${BENCH_SCALE:-1.0}"
fi
# Caches and the server of the run's own, gone afterwards.
work=$(mktemp -d "${TMPDIR:-/tmp}/lumerith-cache-bench.XXXXXX")
server=$work/pg
cleanup() {
  if [ -f "$server/data/postmaster.pid" ]; then bash "$root/scripts/pg-private.sh" stop "$server" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
# The server runs as an unprivileged user when this runs as root: it must
# pass through the folder to its own.
chmod 755 "$work"
scale_args=()
if [ "$files" -gt 0 ]; then
  echo "== a cache of $files documents"
  "$build/bench/make_cached_corpus" "$work/scale-docs" "$work/scale-home/lumerith" --files "$files"
  scale_args=("$work/scale-docs" "$work/scale-home")
fi
echo "== a private PostgreSQL server for the shared index"
pin_server=()
[ -z "$BENCH_SERVER_CORES" ] || pin_server=(taskset -c "$BENCH_SERVER_CORES")
unset BENCH_INDEX_URL BENCH_INDEX_NONE
if url=$("${pin_server[@]}" bash "$root/scripts/pg-private.sh" start "$server" 2>"$work/pg-start.err"); then
  export BENCH_INDEX_URL=$url
else
  BENCH_INDEX_NONE="PostgreSQL did not start ($(grep -v "^[[:space:]]*$" "$work/pg-start.err" | tail -n1))"
  export BENCH_INDEX_NONE
  echo "$BENCH_INDEX_NONE: the shared index is left out"
fi
echo "== the text cache (searches held to cores ${BENCH_CACHE_CORES:-any}, the server to ${BENCH_SERVER_CORES:-any})"
/usr/bin/python3 "$here/measure.py" "$build/tools/lumerith-search" "$corpus" "$work/home" "$runs" \
  "$root/docs/benchmarks.md" "${scale_args[@]}"
