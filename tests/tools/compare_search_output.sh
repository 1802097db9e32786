#!/usr/bin/env bash
# Compares two builds of lumerith-search byte for byte: standard output,
# standard error and exit status, over samples/, tests/data and a folder of
# damaged, encrypted and unsupported files written here, for several keyword
# and mode combinations, both output formats, one job and the default number.
# The CSV's time of export is the only part masked.
#
# Each build keeps its own text cache, so that both read every file on the
# first run of a folder and take it from their own cache on the later ones.
#
# Usage: tests/tools/compare_search_output.sh BEFORE_BINARY [AFTER_BINARY] [--corpus DIR]...
# (AFTER_BINARY defaults to build/tools/lumerith-search). Each --corpus folder
# (a large one, such as the benchmarks' corpus) is searched too, with fewer
# combinations, in CSV, and without the cache. Prints one line per
# difference and a summary; exits 1 when anything differs.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
usage="usage: $0 BEFORE_BINARY [AFTER_BINARY] [--corpus DIR]..."
before=${1:?$usage}
shift
after=$root/build/tools/lumerith-search
if [ $# -gt 0 ] && [ "$1" != --corpus ]; then after=$1; shift; fi
corpora=()
while [ $# -gt 0 ]; do
    [ "$1" = --corpus ] && [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
    corpora+=("$(cd "$2" && pwd)")
    shift 2
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Files that cannot be searched, each for its own reason, beside good ones.
python3 - "$work/damaged" "$root/tests/data" <<'PY'
import os, sys, zipfile
out, data = sys.argv[1], sys.argv[2]
os.makedirs(out)
def put(name, b):
    with open(os.path.join(out, name), 'wb') as f: f.write(b)
real = {n: open(os.path.join(data, n), 'rb').read() for n in os.listdir(data) if os.path.isfile(os.path.join(data, n))}
put('text.docx', b'key, but no package')
put('cut.docx', real['real_ja.docx'][: len(real['real_ja.docx']) // 2])
put('cut.xlsx', real['real_ja.xlsx'][: len(real['real_ja.xlsx']) // 2])
put('cut.pptx', real['real_ja.pptx'][: len(real['real_ja.pptx']) // 3])
put('cut.pdf', real['real_ja.pdf'][: len(real['real_ja.pdf']) // 2])
put('empty.pdf', b'')
put('text.pdf', b'key, but no PDF\n')
ole = b'\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1' + bytes(504)
put('locked.docx', ole + 'EncryptionInfo'.encode('utf-16-le') + bytes(64))
put('old.xlsx', ole + bytes(64))
with zipfile.ZipFile(os.path.join(out, 'no-main.pptx'), 'w') as z:
    z.writestr('[Content_Types].xml', '<Types/>')
with zipfile.ZipFile(os.path.join(out, 'bomb.xlsx'), 'w', zipfile.ZIP_DEFLATED) as z:
    with zipfile.ZipFile(os.path.join(data, 'real_ja.xlsx')) as src:
        for i in src.infolist():
            body = src.read(i.filename)
            if i.filename == 'xl/sharedStrings.xml':
                body = body.replace(b'</sst>', b'<si><t>' + b'k' * (4 << 20) + b'</t></si></sst>')
            z.writestr(i.filename, body)
put('line\nbreak.pdf', b'not a pdf')
put('good a e.txt', 'a e 見積 invoice\n'.encode())
put('sjis.txt', '見積 a e\n'.encode('cp932'))
for n, b in real.items(): put('copy_' + n, b)
PY

folders=("$root/samples" "$root/tests/data" "$work/damaged")
as_user=()
runs=0
diffs=0
err_lines=0
rows=0
compare() {  # compare LABEL ARGS...
    local label=$1; shift
    local b="$work/b" a="$work/a" rb=0 ra=0
    "${as_user[@]}" env XDG_CACHE_HOME="$work/cache-before" "$before" "$@" >"$b.out" 2>"$b.err" || rb=$?
    "${as_user[@]}" env XDG_CACHE_HOME="$work/cache-after" "$after" "$@" >"$a.out" 2>"$a.err" || ra=$?
    sed -i 's/"出力日時：[^"]*"/"出力日時：-"/' "$b.out" "$a.out"
    runs=$((runs + 1))
    err_lines=$((err_lines + $(wc -l <"$b.err")))
    rows=$((rows + $(wc -l <"$b.out")))
    if [ "$rb" != "$ra" ]; then echo "DIFF exit $rb/$ra: $label"; diffs=$((diffs + 1)); return; fi
    if ! cmp -s "$b.out" "$a.out"; then echo "DIFF stdout: $label"; diffs=$((diffs + 1)); return; fi
    if ! cmp -s "$b.err" "$a.err"; then
        # With several jobs the old build wrote a failure when a thread met it;
        # the lines then match as a set, not in order.
        if [[ " $* " == *" --jobs 1 "* ]] || ! cmp -s <(sort "$b.err") <(sort "$a.err"); then
            echo "DIFF stderr: $label"; diffs=$((diffs + 1)); return
        fi
    fi
}

for keywords in "見積" "見積 invoice" "a e" "社外秘 見積" "zzz-nothing"; do
    for mode in AND OR; do
        for format in csv table; do
            for jobs in "--jobs 1" ""; do
                for target in samples data damaged all; do
                    case $target in
                        samples) dirs=("${folders[0]}") ;;
                        data) dirs=("${folders[1]}") ;;
                        damaged) dirs=("${folders[2]}") ;;
                        all) dirs=("${folders[@]}" "$work/missing-folder") ;;
                    esac
                    # shellcheck disable=SC2086
                    compare "$keywords/$mode/$format/${jobs:-default jobs}/$target" \
                        --keywords "$keywords" --mode "$mode" --format "$format" $jobs "${dirs[@]}"
                done
            done
        done
    done
done
# A text file that cannot be opened: a quiet failure, which the command line
# still names. As root every file opens, so this runs as another user.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
    locked="$work/locked"
    mkdir "$locked" && echo "key a e" >"$locked/a.txt" && echo "key" >"$locked/b.txt"
    chmod 000 "$locked/a.txt"
    chmod 755 "$work" "$locked"
    mkdir -p "$work/cache-before" "$work/cache-after"
    chown -R nobody "$work/cache-before" "$work/cache-after"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    for jobs in "--jobs 1" ""; do
        # shellcheck disable=SC2086
        compare "unreadable text file/${jobs:-default jobs}" --keywords key $jobs "$locked"
    done
    as_user=()
fi

for corpus in "${corpora[@]}"; do
    for keywords in "見積" "社外秘 検索 invoice" "a e"; do
        for mode in AND OR; do
            for jobs in "--jobs 1" ""; do
                # shellcheck disable=SC2086
                compare "$corpus: $keywords/$mode/${jobs:-default jobs}" \
                    --keywords "$keywords" --mode "$mode" --no-cache $jobs "$corpus"
            done
        done
    done
done

echo "$runs runs ($rows lines of output, $err_lines lines on the error stream), $diffs differing"
[ "$diffs" -eq 0 ]
