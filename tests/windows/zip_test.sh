#!/usr/bin/env bash
# The zip a Windows user gets, on a machine of its own (own_machine.sh: a
# fresh prefix on a display of its own). Unpacked into a folder with a
# Japanese name on its C: drive, away from the build folder and its DLLs, the
# zip holds the three programs, every DLL they import that Windows does not
# bring, Qt's plugins and Japanese texts, the OCR language data in tessdata\,
# the icon and the README; from there
# lumerith-search.exe searches samples/ (rows found, a Japanese keyword and
# file names intact), lumerith-stamp.exe stamps a PDF with a Japanese name, and
# lumerith.exe opens its main window (Qt's windows platform, as a user starts
# it), which closes when asked.
#
# With SCANS (a folder of image-only PDFs whose pages each hold ご案内), the
# unpacked lumerith-search.exe --ocr reads them with the zip's language data;
# with that data moved away it says so in one line and still searches.
#
# Usage (from tests/windows/check.sh): zip_test.sh ZIP TEST_WINDOWS_EXE [SCANS]
# WINE must name wine64.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
zip=${1:?usage: $0 ZIP TEST_WINDOWS_EXE}
test_windows=${2:?usage: $0 ZIP TEST_WINDOWS_EXE}
scans=${3:-}
: "${WINE:?WINE must name wine64}"
fail() { echo "zip test: $*" >&2; exit 1; }
source "$(dirname "$0")/own_machine.sh"

name=$(basename "$zip" .zip)
unpacked="$WINEPREFIX/drive_c/ルメリス 検索"
mkdir -p "$unpacked"
python3 - "$zip" "$unpacked" "$WINEPREFIX/drive_c/windows/system32" <<'PY'
import os, subprocess, sys, zipfile
zip_path, target, system32 = sys.argv[1:4]
top = os.path.basename(zip_path)[:-4]
with zipfile.ZipFile(zip_path) as z:
    names = {n[len(top) + 1:] for n in z.namelist() if not n.endswith('/')}
    want = {'lumerith.exe', 'lumerith-search.exe', 'lumerith-stamp.exe', 'search_text_icon.ico', 'README.txt',
            'translations/qtbase_ja.qm', 'platforms/qwindows.dll', 'styles/qwindowsvistastyle.dll',
            'imageformats/qico.dll'} | {f'tessdata/{lang}.traineddata' for lang in ('jpn', 'jpn_vert', 'eng')}
    if not want <= names:
        sys.exit(f'zip lacks {sorted(want - names)}')
    # The OCR language data, whole: the files of Debian's packages.
    debian = '/usr/share/tesseract-ocr/5/tessdata'
    for lang in ('jpn', 'jpn_vert', 'eng'):
        with open(f'{debian}/{lang}.traineddata', 'rb') as f:
            if z.read(f'{top}/tessdata/{lang}.traineddata') != f.read():
                sys.exit(f'tessdata/{lang}.traineddata in the zip differs from {debian}/{lang}.traineddata')
    readme = z.read(f'{top}/README.txt').decode('utf-8-sig')
    for needed in ['lumerith.exe', 'lumerith-search.exe --keywords', 'lumerith-stamp.exe', '終了ステータス',
                   '0  一件以上', '1  一件も', '2  引数']:
        if needed not in readme:
            sys.exit(f'README.txt lacks {needed!r}')
    z.extractall(target)
# Every DLL that a program or a DLL of the zip imports is in the zip or is the system's.
folder = os.path.join(target, top)
have = {n.lower() for n in os.listdir(folder)}
system = {n.lower() for n in os.listdir(system32)}
for n in sorted(names):
    if not n.endswith(('.exe', '.dll')):
        continue
    dump = subprocess.run(['x86_64-w64-mingw32-objdump', '-p', os.path.join(folder, n)],
                          capture_output=True, text=True, check=True).stdout
    for line in dump.splitlines():
        if 'DLL Name:' in line:
            dll = line.split('DLL Name:')[1].strip().lower()
            if dll not in have and dll not in system and not dll.startswith('api-ms-'):
                sys.exit(f'{n} imports {dll}, which is neither in the zip nor the system\'s')
print(f'zip test: {len(names)} files, every imported DLL present')
PY

win_dir="C:\\ルメリス 検索\\$name"
# As a user starts them: Qt's own choice of platform (windows).
unset WINEQT_QPA_PLATFORM WINEQT_QPA_FONTDIR

out=$("$WINE" "$win_dir\\lumerith-search.exe" --keywords 見積 --format csv \
    "Z:${root//\//\\}\\samples") || { echo "zip test: the unpacked lumerith-search.exe failed (status $?)" >&2; exit 1; }
rows=$(printf '%s' "$out" | grep -c '^"[0-9]' || true)
if [ "$rows" -lt 5 ] || ! printf '%s' "$out" | grep -q '見積書.pdf'; then
    echo "zip test: expected rows for 見積 in samples, got:" >&2
    printf '%s\n' "$out" >&2
    exit 1
fi

ocr_rows=0
if [ -n "$scans" ]; then
    mkdir -p "$unpacked/スキャン"
    cp "$scans"/*.pdf "$unpacked/スキャン/"
    pages=$(ls "$scans"/*.pdf | wc -l)
    # Bounded: a program that crashes under Wine waits for its debugger.
    out=$(timeout 300 "$WINE" "$win_dir\\lumerith-search.exe" --ocr --keywords ご案内 --format csv "C:\\ルメリス 検索\\スキャン" 2>&1) ||
        fail "the unpacked lumerith-search.exe --ocr failed (status $?): $out"
    ocr_rows=$(printf '%s' "$out" | grep -c '（OCR）' || true)
    [ "$ocr_rows" -ge "$pages" ] || fail "expected a row labelled （OCR） on each of $pages scanned pages, got: $out"
    # Without the language data: one line, and the other files are still searched.
    mv "$unpacked/$name/tessdata" "$unpacked/$name/tessdata.away"
    cp "$root/samples/資料/見積書.pdf" "$unpacked/スキャン/"
    set +e
    rows_out=$(timeout 300 "$WINE" "$win_dir\\lumerith-search.exe" --ocr --keywords 見積 --format csv "C:\\ルメリス 検索\\スキャン" 2>"$unpacked/ocr.err")
    set -e
    err=$(tr -d '\r' <"$unpacked/ocr.err")
    [ "$(printf '%s\n' "$err" | grep -c .)" -eq 1 ] || fail "without tessdata expected one line on the error stream, got: $err"
    printf '%s' "$rows_out" | grep -q '見積書.pdf' || fail "without tessdata the search gave no rows of 見積書.pdf: $rows_out"
    mv "$unpacked/$name/tessdata.away" "$unpacked/$name/tessdata"
    rm -f "$unpacked/スキャン/見積書.pdf" "$unpacked/ocr.err"
fi

mkdir -p "$unpacked/書類"
cp "$root/samples/資料/見積書.pdf" "$unpacked/書類/見積書.pdf"
stamped=$("$WINE" "$win_dir\\lumerith-stamp.exe" --watermark --text 社外秘 "C:\\ルメリス 検索\\書類\\見積書.pdf" 2>&1) ||
    { echo "zip test: the unpacked lumerith-stamp.exe failed: $stamped" >&2; exit 1; }
if [ ! -s "$unpacked/書類/見積書_wm.pdf" ] || ! head -c 5 "$unpacked/書類/見積書_wm.pdf" | grep -q '%PDF-'; then
    echo "zip test: lumerith-stamp.exe wrote no 見積書_wm.pdf ($stamped)" >&2
    exit 1
fi

# The window: started from the unpacked folder, it shows its main window,
# which closes when asked.
"$WINE" "$win_dir\\lumerith.exe" </dev/null >/dev/null 2>&1 &
app=$!
shown=$("$WINE" "$test_windows" --close-window Lumerith 90 | tr -d '\r') || {
    kill "$app" 2>/dev/null || true
    echo "zip test: lumerith.exe showed no main window: $shown" >&2
    exit 1
}
for _ in $(seq 1 300); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then
    kill "$app" 2>/dev/null || true
    echo "zip test: lumerith.exe did not end when its window was closed" >&2
    exit 1
fi
size=$(stat -c %s "$zip")
echo "zip test: $name.zip ($size bytes) unpacked to C:\\ルメリス 検索: $rows rows, $ocr_rows rows of scanned pages, 見積書_wm.pdf stamped, main window $shown"
