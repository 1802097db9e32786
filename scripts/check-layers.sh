#!/usr/bin/env bash
# Keeps the structure: one folder is one library, and includes only point
# downwards:
#   text <- platform <- mupdf <- ocr <- formats <- cache <- search <- results <- ui <- app
# with storage and printing above platform, and overlay above mupdf (cache is
# the place kept for a store of text units between the readers and the search).
# Also: logic folders include no Qt Widgets header (the overlay's watermark
# image may use Qt Gui), window commands (*_commands.cpp) live in app/, the
# engine (mupdf, ocr, formats, cache, search) writes nothing on the error stream,
# and no user-facing text is built below results/: text, platform and the
# engine hold no Japanese string, no table of texts (MSG_..., STATUS_...,
# *_texts) and none of the functions that word a search. They hand failures,
# progress and troubles up as data; results/, ui/ and the tools word them.
# Usage: check-layers.sh [SRC_DIR]; prints each fault and exits 1 on any.
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}
cd "$src"

# The folders each folder may include from, itself included.
declare -A allowed=(
  [text]="text"
  [platform]="text platform"
  [mupdf]="text platform mupdf"
  [ocr]="text platform mupdf ocr"
  [formats]="text platform mupdf ocr formats"
  [cache]="text platform mupdf ocr formats cache"
  [search]="text platform mupdf ocr formats cache search"
  [results]="text platform mupdf ocr formats cache search results"
  [storage]="text platform storage"
  [printing]="text platform printing"
  [overlay]="text platform mupdf overlay"
  [ui]="text platform mupdf ocr formats cache search results storage printing overlay ui"
  [app]="text platform mupdf ocr formats cache search results storage printing overlay ui app"
)
logic="text platform mupdf ocr formats cache search results storage printing overlay"
engine="mupdf ocr formats cache search"
widgets='Q(tWidgets|Widget|MainWindow|Dialog|PushButton|Label|LineEdit|MessageBox|FileDialog|Application|ComboBox|CheckBox|RadioButton|TableView|HeaderView|GroupBox|Frame|Layout|HBoxLayout|VBoxLayout|GridLayout|TextEdit|PlainTextEdit|SpinBox|ScrollArea|Menu|Action|StyleOption|Style)\b'

speechless="text platform mupdf ocr formats cache search"
# The words of the location column that the readers put into each row (and
# the cache keeps with each unit): data of the rows, not texts of the tool.
location_words='"行"|"コメント"|" コメント"|"スライド"|" ノート"|"（OCR）"'
texts_names='\b((MSG|TITLE|STATUS|ASK|BUTTON)_[A-Z0-9_]+|[a-z_]*_texts(::|\.h))|\b(refusal_text|done_status_text|done_box_title|done_box_text|progress_status_text|progress_line_text|store_trouble_line)[[:space:]]*\('

# The string and character literals of a C++ file that hold a byte above
# ASCII, one "line: literal" each; comments left out.
read -r -d '' wide_literals_perl <<'PERL' || true
my $code = $_;
if ($in) { if ($code =~ s{^.*?\*/}{}) { $in = 0 } else { next } }
$code =~ s{/\*.*?\*/}{}g;
if ($code =~ s{/\*.*$}{}) { $in = 1 }
while ($code =~ /\G(?:("(?:[^"\\]|\\.)*")|('(?:[^'\\]|\\.)*')|(\/\/.*)|(.))/gs) {
  last if defined $3;
  my $lit = defined $1 ? $1 : $2;
  print "$.: $lit\n" if defined $lit && $lit =~ /[^\x00-\x7f]/;
}
PERL
wide_literals() { perl -ne "$wide_literals_perl" "$1"; }

faults=0
fault() { echo "layering: $*"; faults=$((faults + 1)); }

for dir in */; do
  folder=${dir%/}
  if [ -z "${allowed[$folder]+x}" ]; then
    fault "src/$folder is no known layer (add it to scripts/check-layers.sh)"
    continue
  fi
  while IFS= read -r -d '' file; do
    while IFS= read -r line; do
      target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([^/">]+)\/.*/\1/' <<<"$line")
      [ -n "${allowed[$target]+x}" ] || continue  # not one of ours
      case " ${allowed[$folder]} " in
        *" $target "*) ;;
        *) fault "src/$file includes $target/ from $folder/: $line" ;;
      esac
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][a-z_]+/' "$file" || true)
    case " $logic " in
      *" $folder "*)
        if grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($widgets)" "$file" >/dev/null; then
          fault "src/$file is logic but includes Qt Widgets: $(grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($widgets)" "$file" | head -1)"
        fi ;;
    esac
    case "$file" in
      *_commands.cpp) [ "$folder" = app ] || fault "src/$file: window commands belong in src/app/" ;;
    esac
    case " $engine " in
      *" $folder "*)
        if grep -nE 'platform/report\.h|\bstderr\b|std::(cerr|clog)|\bf?printf\(' "$file" >/dev/null; then
          fault "src/$file is the engine but writes on the error stream: $(grep -nE 'platform/report\.h|\bstderr\b|std::(cerr|clog)|\bf?printf\(' "$file" | head -1)"
        fi ;;
    esac
    case " $speechless " in
      *" $folder "*)
        while IFS= read -r hit; do
          [ -n "$hit" ] || continue
          literal=${hit#*: }
          if [ "$folder" = formats ] && grep -qxE "$location_words" <<<"$literal"; then continue; fi
          fault "src/$file:${hit%%: *} builds a user-facing text below results/: $literal"
        done < <(wide_literals "$file")
        if grep -nE "$texts_names" "$file" | grep -vE '^[0-9]+:[[:space:]]*//' >/dev/null; then
          fault "src/$file words a search below results/: $(grep -nE "$texts_names" "$file" | grep -vE '^[0-9]+:[[:space:]]*//' | head -1)"
        fi ;;
    esac
  done < <(find "$folder" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)
done

# The readers' internals (formats/detail/) are for the readers themselves, and
# for the tests and fuzzers that hold them to their rules: no other folder of
# src/ includes them.
while IFS= read -r file; do
  fault "src/$file includes formats/detail/, the readers' internals: $(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]formats/detail/' "$file" | head -1)"
done < <(grep -rlE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]formats/detail/' --include='*.h' --include='*.cpp' -- */ | grep -v '^formats/' || true)

if [ "$faults" -gt 0 ]; then
  echo "$faults layering fault(s)"
  exit 1
fi
echo "layers: every include points downwards"
