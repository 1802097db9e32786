#!/usr/bin/env bash
# Runs every benchmark that the build produced.
set -euo pipefail
build=${1:-build}
for b in "$build"/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  QT_QPA_PLATFORM=offscreen "$b" --benchmark_counters_tabular=true
done
# The time from "終了" to the end of the process after a large search.
if [ -x "$build/bench/quit_time" ]; then
  echo "== quit_time"
  QT_QPA_PLATFORM=offscreen bash "$(dirname "$0")/../bench/quit_time.sh" "$build"
fi
