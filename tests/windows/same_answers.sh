#!/usr/bin/env bash
# Same answers on both systems: lumerith-search on Linux and lumerith-search.exe
# under Wine search the same trees with the same arguments; their CSV output,
# error lines and exit statuses must be equal once the path separators are
# normalised ("\" on Windows, "/" on Linux) and the time of export is masked.
#
# The fixture tree has Japanese folder and file names, a cp932 text file, every
# format and damaged files; each folder holds at most one file and one
# subfolder, so the order of the rows does not depend on the order in which a
# system lists a folder, and the bytes are compared as they are. samples/
# has folders with several files: folders are listed in the order the system
# gives, so there the records are compared as a sorted set, renumbered.
#
# With a text cache, both runs search with it off (--no-cache, when the
# program has it), so that each reads every file itself.
#
# Usage (from tests/windows/check.sh, which sets up Wine):
#   same_answers.sh LINUX_BINARY WINDOWS_EXE
# WINE must name wine64; WINEPREFIX must be a booted prefix.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
linux_bin=${1:?usage: $0 LINUX_BINARY WINDOWS_EXE}
windows_exe=${2:?usage: $0 LINUX_BINARY WINDOWS_EXE}
: "${WINE:?WINE must name wine64}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/案件" "$root/tests/data" <<'PY'
import os, sys, zipfile
top, data = sys.argv[1], sys.argv[2]
real = {n: open(os.path.join(data, n), 'rb').read() for n in os.listdir(data) if os.path.isfile(os.path.join(data, n))}
# One file, and below it one folder, per level.
chain = [
    ('見積書_2025年.pdf', real['real_ja.pdf']),
    ('報告書.docx', real['real_ja.docx']),
    ('売上 集計.xlsx', real['real_ja.xlsx']),
    ('会議資料.pptx', real['real_ja.pptx']),
    ('旧システム_見積.txt', '旧システムの見積 社外秘\r\n見積番号：Q-1 見積\r\nＡＢＣ 見積\r\n'.encode('cp932')),
    ('メモ.md', '# 見積メモ\n- 見積と請求\n社外秘\n'.encode()),
    ('一覧.csv', '品目,金額\r\n見積書,1200\r\n"改行を含む\r\n見積",3\r\n'.encode()),
    ('壊れた見積.xlsx', real['real_ja.xlsx'][: len(real['real_ja.xlsx']) // 2]),
    ('途中まで.pdf', real['real_ja.pdf'][: len(real['real_ja.pdf']) // 2]),
    ('索引.html', '<html><body><p>見積の索引</p></body></html>\n'.encode()),
    ('設定.xml', '<?xml version="1.0"?><a>見積 社外秘</a>\n'.encode()),
    ('空.docx', b''),
    ('sheet.pdf', real['real_ja_sheet.pdf']),
]
folder = top
for i, (name, body) in enumerate(chain):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(body)
    folder = os.path.join(folder, f'第{i + 1}階層')
PY

# CSV records to a comparable form: the time masked, "\" in the path column
# (the last field) made "/", and, with --sorted, the records sorted and
# numbered again. Writing the records back must give the same bytes, or the
# normalising itself would hide a difference.
normalise() {  # normalise FILE [--sorted]
    python3 - "$@" <<'PY'
import csv, io, sys
path, sort = sys.argv[1], len(sys.argv) > 2
raw = open(path, 'rb').read().decode('utf-8')
rows = list(csv.reader(io.StringIO(raw, newline='')))
def emit(rows):
    out = io.StringIO(newline='')
    csv.writer(out, quoting=csv.QUOTE_ALL, lineterminator='\r\n').writerows(rows)
    return out.getvalue()
if emit(rows) != raw:
    sys.exit(f'{path}: the CSV does not read back as written')
head, names, body = rows[0], rows[1], rows[2:]
head[1] = '出力日時：-'
for r in body:
    r[-1] = r[-1].replace('\\', '/')
if sort:
    body.sort(key=lambda r: r[1:])
    for i, r in enumerate(body, 1):
        r[0] = str(i)
sys.stdout.write(emit([head, names] + body))
PY
}

no_cache=()
if "$linux_bin" --help | grep -q -- --no-cache; then no_cache=(--no-cache); fi

runs=0
diffs=0
rows=0
compare() {  # compare LABEL SORTED ARGS...
    local label=$1 sorted=$2; shift 2
    local rl=0 rw=0
    (cd "$work" && "$linux_bin" "${no_cache[@]}" "$@" >linux.out 2>linux.err) || rl=$?
    (cd "$work" && "$WINE" "$windows_exe" "${no_cache[@]}" "$@" >windows.out 2>windows.err) || rw=$?
    runs=$((runs + 1))
    rows=$((rows + $(wc -l <"$work/linux.out")))
    local how=()
    [ "$sorted" = sorted ] && how=(--sorted)
    if [ "$rl" != "$rw" ]; then
        echo "DIFF exit $rl (Linux) / $rw (Windows): $label"; diffs=$((diffs + 1)); return
    fi
    if ! cmp -s <(normalise "$work/linux.out" "${how[@]}") <(normalise "$work/windows.out" "${how[@]}"); then
        echo "DIFF CSV: $label"
        diff <(normalise "$work/linux.out" "${how[@]}") <(normalise "$work/windows.out" "${how[@]}") | head -20
        diffs=$((diffs + 1)); return
    fi
    # Failure lines name the file by its path: separators normalised, and
    # compared as a set (several jobs meet failures in any order).
    if ! cmp -s <(tr '\\' / <"$work/linux.err" | sort) <(tr '\\' / <"$work/windows.err" | sort); then
        echo "DIFF error lines: $label"
        diff <(tr '\\' / <"$work/linux.err" | sort) <(tr '\\' / <"$work/windows.err" | sort) | head -10
        diffs=$((diffs + 1)); return
    fi
}

cp -r "$root/samples" "$work/samples"
for keywords in "見積" "見積 社外秘" "ＡＢＣ" "invoice" "zzz-nothing"; do
    for mode in AND OR; do
        compare "案件/$keywords/$mode" exact --keywords "$keywords" --mode "$mode" 案件
        compare "samples/$keywords/$mode" sorted --keywords "$keywords" --mode "$mode" --jobs 2 samples
    done
done
compare "案件/one job" exact --keywords "見積 請求" --mode OR --jobs 1 案件

echo "same answers: $runs runs ($rows lines of CSV), $diffs differing"
[ "$diffs" -eq 0 ]
