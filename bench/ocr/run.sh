#!/usr/bin/env bash
# The OCR benchmark (run by `make bench-peers` after the text cache's): on the
# scanned pages of bench/make_scans.cpp (image-only PDFs of known Japanese and
# English text, clean and worn, 300 dpi), lumerith-search --ocr without the
# text cache (pages per second per core), then served from the cache it
# filled, and what share of the pages' characters it recognised. Writes the
# "OCR" section of docs/benchmarks.md.
#
#   bash bench/ocr/run.sh BUILD_DIR
# Environment: BENCH_RUNS (5: warm runs), BENCH_OCR_RUNS (1: cold runs, each
# reads every page), BENCH_OCR_PAGES (6 per group).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
pages=${BENCH_OCR_PAGES:-6}
scans=$build/bench-scans
lumerith=$build/tools/lumerith-search

if ! "$lumerith" --help 2>&1 | grep -q -- '--ocr'; then
  echo "== OCR: this lumerith-search has no --ocr; the OCR section is left as it was"
  exit 0
fi
if [ "$(cat "$scans/.made-with" 2>/dev/null)" != "pages $pages per-file 3 seed 36" ]; then
  echo "== writing the scanned pages ($pages per group)"
  rm -rf "$scans"
  "$build/bench/make_scans" "$scans" --pages "$pages" --per-file 3 --seed 36
  echo "pages $pages per-file 3 seed 36" > "$scans/.made-with"
fi
# A cache of the run's own, gone afterwards.
work=$(mktemp -d "${TMPDIR:-/tmp}/lumerith-ocr-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "== OCR"
/usr/bin/python3 "$here/measure.py" "$lumerith" "$scans" "$work/home" "${BENCH_RUNS:-5}" "${BENCH_OCR_RUNS:-1}" \
  "$root/docs/benchmarks.md"
