#!/usr/bin/env bash
# The text cache's benchmark: on the corpus of bench/peers (written there if
# missing), searches without the cache, filling it and served from it, per
# format and for the whole corpus; then a warm search over a generated cache
# of BENCH_CACHE_FILES documents (100000, about 1 GB of text; 0 leaves it out).
# Writes the "Text cache" section of docs/benchmarks.md.
#
#   bash bench/cache/run.sh BUILD_DIR [CORPUS]
# Environment: BENCH_RUNS (5), BENCH_CACHE_FILES (100000).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
corpus=${2:-$build/bench-corpus}
runs=${BENCH_RUNS:-5}
files=${BENCH_CACHE_FILES:-100000}

if [ ! -d "$corpus/pdf" ]; then
  echo "== writing the corpus"
  "$build/bench/make_corpus" "$corpus" --seed "${BENCH_SEED:-12}" --scale "${BENCH_SCALE:-1.0}"
fi
# Caches of the run's own, gone afterwards.
work=$(mktemp -d "${TMPDIR:-/tmp}/lumerith-cache-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
scale_args=()
if [ "$files" -gt 0 ]; then
  echo "== a cache of $files documents"
  "$build/bench/make_cached_corpus" "$work/scale-docs" "$work/scale-home/lumerith" --files "$files"
  scale_args=("$work/scale-docs" "$work/scale-home")
fi
echo "== the text cache"
/usr/bin/python3 "$here/measure.py" "$build/tools/lumerith-search" "$corpus" "$work/home" "$runs" \
  "$root/docs/benchmarks.md" "${scale_args[@]}"
