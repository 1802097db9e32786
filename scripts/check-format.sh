#!/usr/bin/env bash
# Every tracked C++ file of src/, tests/, tools/, bench/ and fuzz/ as
# .clang-format lays it out. Lists the files that differ and exits 1 on any;
# with --fix (make format) rewrites them in place instead.
# Usage: check-format.sh [--fix]. CLANG_FORMAT names another clang-format
# (Debian 12's, version 14, is the one the tree is formatted with: other
# versions may lay some lines out otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
fix=
if [ "${1:-}" = "--fix" ]; then fix=1; fi

clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null; then
  echo "format: $clang_format is not installed (scripts/install-deps.sh installs clang-format)" >&2
  exit 1
fi

# The files git tracks; a tree without git (an unpacked archive) is walked.
files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  while IFS= read -r -d '' f; do files+=("$f"); done < <(
    git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' \
      'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h')
else
  while IFS= read -r -d '' f; do files+=("$f"); done < <(
    find src tests tools bench fuzz -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
fi
# A file deleted but not yet committed is no longer there to format.
present=()
for f in "${files[@]}"; do [ -f "$f" ] && present+=("$f"); done
[ ${#present[@]} -gt 0 ] || { echo "format: no C++ files found" >&2; exit 1; }

if [ -n "$fix" ]; then
  printf '%s\0' "${present[@]}" | xargs -0 -n 32 -P "$(nproc 2>/dev/null || echo 2)" "$clang_format" -i
  echo "format: ${#present[@]} files laid out by $("$clang_format" --version)"
  exit 0
fi

# The names of the files that differ, each printed whole by its own check.
differ=$(printf '%s\0' "${present[@]}" |
  xargs -0 -P "$(nproc 2>/dev/null || echo 2)" -I{} \
    sh -c '"$0" --dry-run -Werror --ferror-limit=1 "$1" >/dev/null 2>&1 || printf "%s\n" "$1"' "$clang_format" {} |
  sort)
if [ -n "$differ" ]; then
  count=$(wc -l <<<"$differ")
  echo "format: $count of ${#present[@]} files differ from .clang-format (make format lays them out):"
  sed 's/^/  /' <<<"$differ"
  exit 1
fi
echo "format: all ${#present[@]} files as .clang-format lays them out"
