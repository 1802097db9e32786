#!/usr/bin/env bash
# The layering check finds what it is there to find: a copy of the tree with
# one fault of each kind planted gives exactly those faults, and the tree as
# it is gives none. Usage: check_layers_test.sh SRC_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
check="$here/../../scripts/check-layers.sh"
src=$(cd "${1:?usage: $0 SRC_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$src" "$work/src"
cd "$work/src"
# Texts in comments, ASCII literals and the row's location words are fine.
cat >>search/session.cpp <<'CPP'
// 検索中 in a comment
/* 検索 in a block
   comment 完了 */
static const char* const fine = "http://x";  // "コメント"
static const char* const planted1 = "ok" "検索中...";
CPP
printf '%s\n' 'inline constexpr const char* MSG_PLANTED = "x";' >>cache/text_cache.cpp
printf '%s\n' 'static const char* const planted3 = "ページ";' 'static const char* const fine2 = "行";' >>formats/text_reader.cpp
printf '%s\n' 'std::string planted4() { return done_status_text({}); }' >>search/worker.cpp
printf '%s\n' '#include "results/columns.h"' >>cache/encoding.h
printf '%s\n' '#include "formats/formats.h"' >>ocr/ocr.h
out=$(bash "$check" "$work/src" || true)
expected=(
  "src/search/session.cpp:.* \"検索中...\""
  "src/cache/text_cache.cpp words a search below results/: .*MSG_PLANTED"
  "src/formats/text_reader.cpp:.* \"ページ\""
  "src/search/worker.cpp words a search below results/: .*done_status_text"
  "src/cache/encoding.h includes results/"
  "src/ocr/ocr.h includes formats/"
  "^6 layering fault"
)
status=0
for e in "${expected[@]}"; do
  grep -qE "$e" <<<"$out" || { echo "not found: $e"; status=1; }
done
[ "$(grep -c '^layering:' <<<"$out")" = 6 ] || { echo "more faults than planted:"; echo "$out"; status=1; }
bash "$check" "$src" >/dev/null || { echo "the tree itself has faults"; status=1; }
[ "$status" = 0 ] && echo "check-layers finds each planted fault and nothing else"
exit "$status"
