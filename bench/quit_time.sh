#!/usr/bin/env bash
# The time from "終了" to the process's exit after a large search:
#   bench/quit_time.sh BUILD [files] [paragraphs per file]
# The exit is taken when the program returns to this script, its parent. A
# program started in the background whose parent has gone (a desktop's
# launcher, a shell that exited) stays in the process table as a zombie until
# init reaps it, which may take seconds: that is not the program's time.
set -euo pipefail
build=${1:?build folder}
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
out=$("$build/bench/quit_time" "$scratch" "$@" 2>&1 >/dev/null | grep -v -e XDG_RUNTIME_DIR -e propagateSizeHints)
exited=$(date +%s%3N)
echo "$out"
clicked=$(sed -n 's/^clicked at \([0-9]*\) ms.*/\1/p' <<<"$out")
echo "click to the process's exit: $((exited - clicked)) ms"
