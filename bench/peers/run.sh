#!/usr/bin/env bash
# make bench-peers: Lumerith beside the tools people use for the same job, on
# one generated corpus, in one run. hyperfine times each command (with one
# warm-up, so every tool reads from the page cache); GNU time takes each one's
# peak memory; report.py turns both into docs/benchmarks.md and its chart.
#
#   bash bench/peers/run.sh BUILD_DIR
# Environment: BENCH_SEED (corpus seed, 12), BENCH_SCALE (1.0), BENCH_RUNS (5),
# LUMERITH_SEARCH_OPTS (options added to every lumerith-search command;
# --no-cache unless set, so that documents are read each time: the text
# cache has its own rows, from bench/cache/run.sh).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seed=${BENCH_SEED:-12}
scale=${BENCH_SCALE:-1.0}
runs=${BENCH_RUNS:-5}
corpus=$build/bench-corpus
out=$build/bench-peers
py=/usr/bin/python3   # Debian's, with the peers' modules
lumerith=$build/tools/lumerith-search
opts=${LUMERITH_SEARCH_OPTS---no-cache}

if [ "$(cat "$corpus/.made-with" 2>/dev/null)" != "seed $seed scale $scale" ]; then
  echo "== writing the corpus (seed $seed, scale $scale)"
  rm -rf "$corpus"
  "$build/bench/make_corpus" "$corpus" --seed "$seed" --scale "$scale"
  echo "seed $seed scale $scale" > "$corpus/.made-with"
fi
# One text file with a hit on most of its 400,000 lines: the rows of one file,
# however many, must not pile up in memory.
rows=$build/bench-rows
if [ "$(cat "$rows/.made-with" 2>/dev/null)" != "lines 400000" ]; then
  rm -rf "$rows"
  mkdir -p "$rows"
  "$py" - "$rows/行.txt" <<'PY'
import sys
words = ["社外秘", "検索", "invoice"]
with open(sys.argv[1], "w", encoding="utf-8") as f:
    for i in range(400000):
        ks = [w for b, w in enumerate(words) if (i >> b) & 1] if i % 8 else []
        f.write(f"{i:06d} 第{i % 97}章 " + " の ".join(ks) + f" について記録した行です、番号 {i}。\n")
PY
  echo "lines 400000" > "$rows/.made-with"
fi
# One text file of about 200 MB, a hit of 社外秘, 検索 or invoice on about
# one line in five: the rows of one large file, beside rg -n at one thread and at all.
big=$build/bench-big
if [ "$(cat "$big/.made-with" 2>/dev/null)" != "big 200" ]; then
  rm -rf "$big"
  mkdir -p "$big"
  "$py" - "$big/大きい記録.txt" <<'PY'
import random, sys
rnd = random.Random(35)
ja = ["報告", "会議", "資料", "予算", "顧客", "契約", "確認", "担当", "部門", "計画", "売上", "在庫", "発注", "納期", "品質"]
en = ["report", "meeting", "budget", "customer", "contract", "review", "order", "delivery", "quality", "plan", "stock"]
keys = ["社外秘", "検索", "invoice"]
target, size, i, buf = 200 * 1024 * 1024, 0, 0, []
with open(sys.argv[1], "w", encoding="utf-8", newline="\n") as out:
    while size < target:
        i += 1
        words = [rnd.choice(ja) if rnd.random() < 0.6 else rnd.choice(en) for _ in range(rnd.randint(3, 14))]
        r = rnd.random()
        if r < 0.19:
            for _ in range(1 + (r < 0.03)):
                words.insert(rnd.randint(0, len(words)), rnd.choice(keys))
        line = f"{i:07d}\t" + ("  " if rnd.random() < 0.1 else " ").join(words) + "\n"
        buf.append(line)
        size += len(line.encode())
        if len(buf) >= 10000:
            out.write("".join(buf))
            buf = []
    out.write("".join(buf))
PY
  echo "big 200" > "$big/.made-with"
fi
# The Excel 97-2003 group, written by xlwt (make_corpus writes the newer formats).
xls=$corpus/xls
if [ "$(cat "$xls/.made-with" 2>/dev/null)" != "xls 120 $seed" ]; then
  rm -rf "$xls"
  mkdir -p "$xls"
  "$py" "$here/make_xls.py" "$xls" 120 "$seed"
  echo "xls 120 $seed" > "$xls/.made-with"
fi
# The Word documents of the corpus saved as Word 97-2003 (.doc) by an office
# suite, once per corpus: the same text, for the .doc reader beside antiword.
docs=$build/bench-doc
if [ "$(cat "$docs/.made-with" 2>/dev/null)" != "seed $seed scale $scale" ]; then
  echo "== saving the Word documents as .doc"
  rm -rf "$docs"
  mkdir -p "$docs"
  lo=(soffice --headless "-env:UserInstallation=file://$build/bench-lo-profile" --convert-to "doc:MS Word 97" --outdir "$docs")
  # One run of the suite stops after a few hundred files: the rest go again,
  # as long as each run saves some.
  while :; do
    missing=()
    for f in "$corpus"/docx/*.docx; do
      [ -f "$docs/$(basename "$f" .docx).doc" ] || missing+=("$f")
    done
    [ ${#missing[@]} -gt 0 ] || break
    before=$(find "$docs" -name '*.doc' | wc -l)
    "${lo[@]}" "${missing[@]}" >/dev/null 2>&1 || true
    [ "$(find "$docs" -name '*.doc' | wc -l)" -gt "$before" ] || break
  done
  echo "seed $seed scale $scale" > "$docs/.made-with"
fi
rm -rf "$out"
mkdir -p "$out"
{
  echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "cpu: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(nproc) hardware threads"
  echo "cores: $(nproc) (lumerith-search's default --jobs; rg's default threads)"
  echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  for d in pdf xlsx xls docx pptx text; do
    echo "corpus $d: $(find "$corpus/$d" -type f | wc -l) files, $(du -sm "$corpus/$d" | cut -f1) MB"
  done
  echo "corpus doc: $(find "$docs" -name '*.doc' | wc -l) files, $(du -sm "$docs" | cut -f1) MB"
  echo "many rows: $(du -sm "$rows" | cut -f1) MB, one file of 400,000 lines"
  echo "big file: $(du -sm "$big" | cut -f1) MB, one file of $(wc -l < "$big/大きい記録.txt") lines"
  echo "seed: $seed, scale: $scale, runs: $runs"
  echo "lumerith-search options: ${opts:-(none)}"
} > "$out/machine.txt"
cat "$out/machine.txt"

K1="見積"
K3="見積 invoice 請求"
# Three keywords with many hits in the text group, beside rg -n with the same patterns.
R3="社外秘 検索 invoice"
lum() {  # lumerith-search KEYWORDS JOBS FOLDER [MORE OPTIONS]
  local jobs=""
  [ "$2" = default ] || jobs="--jobs $2"
  echo "$lumerith${opts:+ $opts}${4:+ $4} --keywords '$1' --mode OR $jobs --output /dev/null $3"
}

# name|command, per format
declare -A sets
sets[pdf]="lumerith|$(lum "$K1" default "$corpus/pdf")
lumerith --jobs 1|$(lum "$K1" 1 "$corpus/pdf")
lumerith --jobs 2|$(lum "$K1" 2 "$corpus/pdf")
lumerith, 3 keywords|$(lum "$K3" default "$corpus/pdf")
PyMuPDF get_text loop|$py $here/pymupdf_loop.py $corpus/pdf $K1
pdfgrep|pdfgrep -r -c $K1 $corpus/pdf"
sets[xlsx]="lumerith|$(lum "$K1" default "$corpus/xlsx")
lumerith --jobs 1|$(lum "$K1" 1 "$corpus/xlsx")
lumerith, 3 keywords|$(lum "$K3" default "$corpus/xlsx")
lumerith, 3 keywords, --jobs 1|$(lum "$K3" 1 "$corpus/xlsx")
openpyxl read-only|$py $here/openpyxl_loop.py $corpus/xlsx $K1"
sets[xls]="lumerith|$(lum "$K1" default "$xls")
lumerith --jobs 1|$(lum "$K1" 1 "$xls")
xls2csv loop|sh $here/xls2csv_loop.sh $xls"
sets[docx]="lumerith|$(lum "$K1" default "$corpus/docx")
lumerith --jobs 1|$(lum "$K1" 1 "$corpus/docx")
lumerith, 3 keywords|$(lum "$K3" default "$corpus/docx")
python-docx|$py $here/docx_loop.py $corpus/docx $K1"
sets[doc]="lumerith|$(lum "$K1" default "$docs")
lumerith --jobs 1|$(lum "$K1" 1 "$docs")
lumerith, 3 keywords|$(lum "$K3" default "$docs")
antiword|antiword $docs/*.doc"
sets[text]="lumerith|$(lum "$K1" default "$corpus/text")
lumerith --jobs 1|$(lum "$K1" 1 "$corpus/text")
lumerith, 3 keywords|$(lum "$K3" default "$corpus/text")
lumerith, 3 keywords, --jobs 1|$(lum "$K3" 1 "$corpus/text")
rg -c|rg -c $K1 $corpus/text
rg -c, 3 keywords|rg -c -e 見積 -e invoice -e 請求 $corpus/text
lumerith, 社外秘 検索 invoice|$(lum "$R3" default "$corpus/text")
rg -n, 社外秘 検索 invoice|rg -n -e 社外秘 -e 検索 -e invoice $corpus/text"
sets[rows]="lumerith, 社外秘 検索 invoice|$(lum "$R3" default "$rows")
rg -n, 社外秘 検索 invoice|rg -n -e 社外秘 -e 検索 -e invoice $rows"
sets[big]="lumerith, 社外秘 検索 invoice|$(lum "$R3" default "$big")
lumerith, 社外秘 検索 invoice, --jobs 1|$(lum "$R3" 1 "$big")
lumerith, 社外秘|$(lum 社外秘 default "$big")
lumerith, 社外秘, --jobs 1|$(lum 社外秘 1 "$big")
rg -n, 社外秘 検索 invoice|rg -n -e 社外秘 -e 検索 -e invoice $big
rg -j1 -n, 社外秘 検索 invoice|rg -j1 -n -e 社外秘 -e 検索 -e invoice $big"
sets[all]="lumerith|$(lum "$K1" default "$corpus")
lumerith --jobs 1|$(lum "$K1" 1 "$corpus")
lumerith, 3 keywords|$(lum "$K3" default "$corpus")
lumerith, 3 keywords, -i --ignore-width --ignore-kana|$(lum "$K3" default "$corpus" "-i --ignore-width --ignore-kana")"

for set in pdf xlsx xls docx doc text rows big all; do
  echo "== $set"
  args=()
  : > "$out/$set.rss"
  while IFS='|' read -r name cmd; do
    args+=(-n "$name" "$cmd")
    # Peak memory of one run (kB), read with GNU time.
    rss=$( { eval "/usr/bin/time -f %M $cmd" >/dev/null 2>"$out/time.err"; } 2>&1; tail -1 "$out/time.err")
    printf '%s\t%s\n' "$name" "$rss" >> "$out/$set.rss"
  done <<< "${sets[$set]}"
  hyperfine --ignore-failure --warmup 1 --runs "$runs" --style basic \
    --export-json "$out/$set.json" "${args[@]}"
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >> "$out/machine.txt"
"$py" "$here/report.py" "$out" "$root/docs"
bash "$root/bench/cache/run.sh" "$build" "$corpus"  # the text cache: a section of its own
bash "$root/bench/ocr/run.sh" "$build"  # OCR of scanned pages: a section of its own
