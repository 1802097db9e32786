#!/usr/bin/env bash
# The installer a Windows user gets, on a machine of its own (own_machine.sh:
# a fresh prefix on a display of its own). It asks for no administrator rights,
# and started as a user starts it, its first page has the Japanese title. Run
# silently (/S) it puts the three programs, their DLLs, Qt's plugins and texts,
# the OCR language data (tessdata\) and the icon into
# %LOCALAPPDATA%\Programs\Lumerith, a Start menu entry with
# the icon and an uninstall entry under the current user. The installed
# lumerith-search.exe searches samples/ (filling the text cache, as a user's
# search does). The uninstaller, run silently, removes the program, the entry
# and the shortcut, and leaves the user's data alone: config.json, the history
# and the print log in %APPDATA%\Corvanta\FileSearchTool, the text cache in
# %LOCALAPPDATA%\Lumerith\cache.
#
# Usage (from tests/windows/check.sh): installer_test.sh SETUP_EXE TEST_WINDOWS_EXE
# WINE must name wine64.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
setup=${1:?usage: $0 SETUP_EXE TEST_WINDOWS_EXE}
test_windows=${2:?usage: $0 SETUP_EXE TEST_WINDOWS_EXE}
: "${WINE:?WINE must name wine64}"
fail() { echo "installer test: $*" >&2; exit 1; }
source "$(dirname "$0")/own_machine.sh"

# Asks for no rights: its manifest requests the caller's own level.
grep -q 'level="asInvoker"' "$setup" || fail "$(basename "$setup") does not run as the invoking user (no asInvoker)"

# Where this prefix's user folders are, as Windows names them.
winvar() { "$WINE" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }
unix_of() { "$WINE" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
localappdata=$(unix_of "$(winvar LOCALAPPDATA)")
appdata=$(unix_of "$(winvar APPDATA)")
[ -d "$localappdata" ] && [ -d "$appdata" ] || fail "no %LOCALAPPDATA% or %APPDATA% in the prefix ($localappdata, $appdata)"
install_dir="$localappdata/Programs/Lumerith"
shortcut="$appdata/Microsoft/Windows/Start Menu/Programs/Lumerith（ルメリス検索）.lnk"
data_dir="$appdata/Corvanta/FileSearchTool"
cache_dir="$localappdata/Lumerith/cache"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumerith'

# The user's data from an earlier use of the program.
mkdir -p "$data_dir"
printf '{"folders":[],"keywords":["見積"]}\n' >"$data_dir/config.json"
printf '{"version":1,"entries":[]}\n' >"$data_dir/history.json"
printf '"2027-01-01 09:00:00","見積書.pdf","1"\n' >"$data_dir/print_history.csv"

win_setup="Z:${setup//\//\\}"
# The first page, in Japanese; closed, it installs nothing.
"$WINE" "$win_setup" </dev/null >/dev/null 2>&1 &
shown_setup=$!
title='Lumerith（ルメリス検索） セットアップ'
shown=$("$WINE" "$test_windows" --close-window "$title" 60 | tr -d '\r') || {
  kill "$shown_setup" 2>/dev/null || true
  fail "the installer showed no window titled $title: $shown"
}
for _ in $(seq 1 300); do kill -0 "$shown_setup" 2>/dev/null || break; sleep 0.1; done
kill -0 "$shown_setup" 2>/dev/null && fail "the installer did not end when its first page was closed"
[ ! -e "$install_dir" ] || fail "the closed installer left $install_dir"

"$WINE" "$win_setup" /S </dev/null >/dev/null 2>&1 || fail "the silent install failed (status $?)"

for f in lumerith.exe lumerith-search.exe lumerith-stamp.exe uninstall.exe search_text_icon.ico README.txt \
         Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll icuuc72.dll icudt72.dll libpq.dll libstdc++-6.dll \
         platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qico.dll translations/qtbase_ja.qm \
         tessdata/jpn.traineddata tessdata/jpn_vert.traineddata tessdata/eng.traineddata; do
  [ -s "$install_dir/$f" ] || fail "the install lacks $f"
done
[ -f "$shortcut" ] || fail "no Start menu entry ($(ls "$appdata/Microsoft/Windows/Start Menu/Programs" 2>&1))"
python3 - "$shortcut" <<'PY' || exit 1
import sys
lnk = open(sys.argv[1], 'rb').read()
def has(text):
    return text.encode('utf-16-le') in lnk or text.encode('ascii') in lnk
for needed in ['lumerith.exe', 'search_text_icon.ico']:
    if not has(needed):
        sys.exit(f'installer test: the Start menu entry does not name {needed}')
PY
# Exported as a file (UTF-16): reg's console output loses the Japanese name.
exported="$WINEPREFIX/drive_c/uninstall-entry.reg"
"$WINE" reg export "$uninstall_key" 'C:\uninstall-entry.reg' /y >/dev/null 2>&1 || fail "no uninstall entry $uninstall_key"
entry=$(iconv -f UTF-16 -t UTF-8 "$exported" | tr -d '\r')
rm -f "$exported"
for needed in 'DisplayName' 'ルメリス検索' 'UninstallString' 'uninstall.exe' 'DisplayIcon' 'DisplayVersion'; do
  printf '%s' "$entry" | grep -qF "$needed" || fail "the uninstall entry lacks $needed: $entry"
done

# The installed program searches, as a user runs it.
win_install=$("$WINE" winepath -w "$install_dir" 2>/dev/null | tr -d '\r')
out=$("$WINE" "$win_install\\lumerith-search.exe" --keywords 見積 --format csv "Z:${root//\//\\}\\samples") ||
  fail "the installed lumerith-search.exe failed (status $?)"
rows=$(printf '%s' "$out" | grep -c '^"[0-9]' || true)
[ "$rows" -ge 5 ] && printf '%s' "$out" | grep -q '見積書.pdf' || fail "expected rows for 見積 in samples, got: $out"
[ -d "$cache_dir" ] || fail "the search left no text cache in $cache_dir"

# The uninstaller copies itself away and runs from there: wait for its end.
"$WINE" "$win_install\\uninstall.exe" /S </dev/null >/dev/null 2>&1 || fail "the silent uninstall failed (status $?)"
for _ in $(seq 1 600); do
  [ -e "$install_dir" ] || break
  sleep 0.1
done
[ ! -e "$install_dir" ] || fail "the uninstall left $(cd "$install_dir" && find . -mindepth 1 | head | tr "\n" " ")"
[ ! -e "$shortcut" ] || fail "the uninstall left the Start menu entry"
if "$WINE" reg query "$uninstall_key" >/dev/null 2>&1; then fail "the uninstall left $uninstall_key"; fi
for f in "$data_dir/config.json" "$data_dir/history.json" "$data_dir/print_history.csv"; do
  [ -s "$f" ] || fail "the uninstall removed the user's $f"
done
[ -d "$cache_dir" ] || fail "the uninstall removed the text cache"
grep -q 見積 "$data_dir/config.json" || fail "the uninstall changed config.json"
echo "installer test: $(basename "$setup") ($(stat -c %s "$setup") bytes): first page \"$title\", installed, searched ($rows rows), uninstalled; data folder and cache kept"
