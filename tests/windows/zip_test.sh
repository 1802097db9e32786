#!/usr/bin/env bash
# The zip a Windows user gets: unpacked into a folder with a Japanese name on
# the Wine prefix's C: drive, away from the build folder and its DLLs, it holds
# the program, its DLLs and the README, and the program searches samples/ from
# there: rows found (status 0), a Japanese keyword and file names intact.
#
# Usage (from tests/windows/check.sh, which sets up Wine): zip_test.sh ZIP
# WINE must name wine64; WINEPREFIX must be a booted prefix.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
zip=${1:?usage: $0 ZIP}
: "${WINE:?WINE must name wine64}" "${WINEPREFIX:?}"
name=$(basename "$zip" .zip)
unpacked="$WINEPREFIX/drive_c/ルメリス 検索"
rm -rf "$unpacked"
mkdir -p "$unpacked"
trap 'rm -rf "$unpacked"' EXIT
python3 - "$zip" "$unpacked" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    names = sorted(n for n in z.namelist() if not n.endswith('/'))
    want = sorted(f'{sys.argv[1].rsplit("/", 1)[-1][:-4]}/{n}' for n in
                  ['lumerith-search.exe', 'icuuc72.dll', 'icuin72.dll', 'icudt72.dll',
                   'libwinpthread-1.dll', 'README.txt'])
    if names != want:
        sys.exit(f'zip holds {names}, not {want}')
    readme = z.read(want[0].split('/')[0] + '/README.txt').decode('utf-8-sig')
    for needed in ['lumerith-search.exe --keywords', '終了ステータス', '0  一件以上', '1  一件も', '2  引数']:
        if needed not in readme:
            sys.exit(f'README.txt lacks {needed!r}')
    z.extractall(sys.argv[2])
PY

out=$("$WINE" "C:\\ルメリス 検索\\$name\\lumerith-search.exe" --keywords 見積 --format csv \
    "Z:${root//\//\\}\\samples") || { echo "zip test: the unpacked program failed (status $?)" >&2; exit 1; }
rows=$(printf '%s' "$out" | grep -c '^"[0-9]' || true)
if [ "$rows" -lt 5 ] || ! printf '%s' "$out" | grep -q '見積書.pdf'; then
    echo "zip test: expected rows for 見積 in samples, got:" >&2
    printf '%s\n' "$out" >&2
    exit 1
fi
size=$(stat -c %s "$zip")
echo "zip test: $name.zip ($size bytes) unpacked to C:\\ルメリス 検索 found $rows rows"
