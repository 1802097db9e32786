#!/usr/bin/env bash
# Runs every fuzz harness of a build for a set time, one after the other.
#
#   scripts/fuzz.sh BUILD_DIR SECONDS [--smoke]
#
# The seed corpora are written afresh from the tests' fixtures. A normal run
# keeps what it finds in BUILD_DIR/fuzz/corpus/<harness>, so the next run starts
# from there; --smoke (make check) starts from the seeds alone and keeps
# nothing. Any crash, leak, undefined behaviour, hang (FUZZ_TIMEOUT seconds for
# one input), memory use past FUZZ_RSS_MB or broken promise fails the run; the
# input is kept as BUILD_DIR/fuzz/artifacts/<harness>-crash-... to be replayed
# with BUILD_DIR/fuzz/fuzz_<harness> FILE.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:?build folder}
seconds=${2:?seconds per harness}
smoke=${3:-}
timeout=${FUZZ_TIMEOUT:-60}
rss_mb=${FUZZ_RSS_MB:-2560}
harnesses=${FUZZ_HARNESSES:-"zip cfb xml sheet docx doc xlsx xls pptx ppt text pdf config history fold"}

fuzz="$build/fuzz"
seeds="$fuzz/seeds"
rm -rf "$seeds"
"$fuzz/fuzz_make_seeds" "$seeds" tests/data
mkdir -p "$fuzz/artifacts" "$fuzz/logs"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=()
printf '%-8s %10s %8s %8s %8s  %s\n' harness runs cov ft corpus result
for h in $harnesses; do
  if [ "$smoke" = "--smoke" ]; then
    corpus="$scratch/$h"
  else
    corpus="$fuzz/corpus/$h"
  fi
  mkdir -p "$corpus" "$seeds/$h"
  args=(-max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb="$rss_mb"
        -print_final_stats=1 -artifact_prefix="$fuzz/artifacts/$h-")
  case $h in
    docx|xlsx|pptx|sheet) dict=xml ;;
    config|history) dict=json ;;
    *) dict=$h ;;
  esac
  [ -f "fuzz/dicts/$dict.dict" ] && args+=(-dict="fuzz/dicts/$dict.dict")
  log="$fuzz/logs/$h.log"
  result=ok
  if ! "$fuzz/fuzz_$h" "${args[@]}" "$corpus" "$seeds/$h" >"$log" 2>&1; then
    result=FAILED
    failed+=("$h")
  fi
  # The last status line holds the coverage reached; the final statistics the runs.
  status=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$status")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$status")
  units=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$status")
  printf '%-8s %10s %8s %8s %8s  %s\n' "$h" "${runs:-?}" "${cov:-?}" "${ft:-?}" "${units:-?}" "$result"
done

if [ ${#failed[@]} -gt 0 ]; then
  for h in "${failed[@]}"; do
    echo "---- fuzz_$h failed; the end of $fuzz/logs/$h.log:"
    tail -n 60 "$fuzz/logs/$h.log"
  done
  exit 1
fi
