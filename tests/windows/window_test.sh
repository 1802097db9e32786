#!/usr/bin/env bash
# The window as a Windows user sees and uses it: lumerith.exe under Wine with
# the `windows` platform plugin, on a 1366x768 Xvfb display with a window
# manager (openbox), under the Japanese locale, in a prefix of its own (booted
# with the display, or its windows never reach the X server). Hands and eyes
# are x_drive (XTEST input, screen grabs); the program is unchanged.
#
#  1. It opens maximised and searches a copy of samples/ in a folder with a
#     Japanese name for 見積 (picked from the keyword history, as a user picks
#     a past keyword); the screen is saved as SCREENSHOT.png when given.
#  2. Started again on a tree whose folders each hold one file and one
#     subfolder (so the rows come in the same order on both systems), it
#     searches, exports the CSV (the system's save box) and prints the listed
#     rows: the CSV's bytes equal lumerith-search's of the Linux build on the
#     same folder, once the time is masked and the paths' root and separators
#     are made alike; the print log has one record per listed file.
#  3. Opening a row goes through ShellExecuteW: a .txt file (associated with
#     Notepad, as Windows has it) starts Notepad on that file; a
#     type with no program refuses, and the error box comes up.
#
# window_test.sh LUMERITH_EXE LINUX_LUMERITH_SEARCH [SCREENSHOT.png]
set -euo pipefail
exe=$(realpath "$1") linux_search=$(realpath "$2") screenshot=${3:-}
[ -n "$screenshot" ] && screenshot=$(realpath -m "$screenshot")
cd "$(dirname "$0")/../.."
root=$PWD
for tool in /usr/bin/Xvfb /usr/bin/openbox /usr/bin/xwininfo gcc; do
  command -v "$tool" >/dev/null || { echo "window_test: $tool is missing" >&2; exit 1; }
done
work=$(mktemp -d /tmp/lumerith-window.XXXXXX)
gcc -O1 -o "$work/x_drive" tests/windows/x_drive.c -lX11 /usr/lib/x86_64-linux-gnu/libXtst.so.6 -lz
drive() { "$work/x_drive" "$@"; }

# A display number nobody uses.
for n in $(seq 71 99); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=:$n; break; }
done
xvfb_pid= openbox_pid= app_pid=
cleanup() {
  local rc=$?
  set +e
  if [ "$rc" != 0 ] && [ -n "${DISPLAY:-}" ]; then
    drive shot "$work/failed.png" 2>/dev/null && cp "$work/failed.png" /tmp/lumerith-window-failed.png &&
      echo "window_test: the screen when it failed: /tmp/lumerith-window-failed.png" >&2
  fi
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  wine_prefix_cleanup
  [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
  return "$rc"
}
trap cleanup EXIT
Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 100); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
openbox --sm-disable >"$work/openbox.log" 2>&1 &
openbox_pid=$!
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 LANGUAGE=
unset WINEPREFIX
source tests/windows/wine_prefix.sh
drive_c=$WINEPREFIX/drive_c
appdata_win=$("$WINE" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
data=$("$WINE" winepath -u "$appdata_win\\Corvanta\\FileSearchTool" 2>/dev/null | tr -d '\r')
documents=$("$WINE" winepath -u "$("$WINE" cmd /c echo %USERPROFILE% 2>/dev/null | tr -d '\r')\\Documents" 2>/dev/null | tr -d '\r')
mkdir -p "$data" "$documents"

# Waits for a window whose name is $1 (up to $2 seconds, 30 by default).
window_named() { xwininfo -root -tree 2>/dev/null | grep -F "\"$1\": (\"lumerith.exe\"" || true; }
wait_window() {
  local end=$((SECONDS + ${2:-30}))
  while [ $SECONDS -lt $end ]; do
    # Found; a moment more until it has the focus.
    [ -n "$(window_named "$1")" ] && { sleep 0.7; return 0; }
    sleep 0.2
  done
  echo "window_test: no window \"$1\" came up" >&2
  return 1
}
wait_gone() {
  local end=$((SECONDS + 20))
  while [ $SECONDS -lt $end ]; do
    [ -z "$(window_named "$1")" ] && return 0
    sleep 0.2
  done
  echo "window_test: the window \"$1\" stayed" >&2
  return 1
}
# Starts the window over the folders of config.json from the program's own
# folder, as the Start menu starts it (the icon lies there), and waits until
# it stands maximised.
start_window() {
  printf '["見積 社外秘", "見積"]\n' >"$data/history.json"
  (cd "$(dirname "$exe")" && WINEQT_QPA_PLATFORM=windows exec "$WINE" "$exe" >>"$work/app.log" 2>&1) &
  app_pid=$!
  wait_window Lumerith 60
  local end=$((SECONDS + 20)) geometry=
  while [ $SECONDS -lt $end ]; do
    geometry=$(window_named Lumerith | grep -o '[0-9]*x[0-9]*+[0-9-]*+[0-9-]*' | head -1)
    [[ "$geometry" =~ ^1366x7[0-9][0-9]\+0\+ ]] && { sleep 1; return 0; }
    sleep 0.2
  done
  echo "window_test: the window is not maximised: $geometry" >&2
  return 1
}
quit_window() {
  drive click 305 749  # 終了
  wait "$app_pid" || true
  app_pid=
}
# Where the layout at 1366x768 puts the controls.
search_with_history_keyword() {
  drive click 740 238 sleep 800 click 740 264 sleep 400  # 履歴, its second entry: 見積
  drive click 458 238                                      # 検索開始
  wait_window 検索完了 120
  drive key Return
  wait_gone 検索完了
}

# 1. samples/ in a folder with a Japanese name, and the picture.
mkdir -p "$drive_c/共有資料"
cp -r samples "$drive_c/共有資料/サンプル"
printf '{"folders": ["C:\\\\共有資料\\\\サンプル"], "display_text": "Lumerith 文書検索\\n見積書・請求書・議事録をまとめて探せます"}\n' \
  >"$data/config.json"
start_window
search_with_history_keyword
drive sleep 500 shot "$work/screen.png"
if [ -n "$screenshot" ]; then
  cp "$work/screen.png" "$screenshot"
  echo "window_test: $screenshot"
fi
quit_window

# 2. The tree with one file and one subfolder per folder.
tree=$drive_c/検証/案件
folder=$tree
level=0
for file in legacy_sjis_見積依頼.txt 資料/四半期報告.pptx 資料/見積書.pdf 資料/見積依頼メモ.docx 経理/見積書_2025年4月.txt \
            notes/meeting-2025-04-08.md 経理/invoices.csv; do
  mkdir -p "$folder"
  cp "samples/$file" "$folder/"
  level=$((level + 1))
  folder=$folder/第${level}階層
done
printf '{"folders": ["C:\\\\検証\\\\案件"]}\n' >"$data/config.json"
rm -f "$data/print_history.csv"
start_window
search_with_history_keyword
drive click 134 749  # CSV出力
wait_window CSV出力先を指定
drive sleep 500 type 'C:\lumerith-export.csv' key Return
wait_window 完了
drive key Return
wait_gone 完了
(cd "$work" && HOME=$work XDG_CACHE_HOME=$work/cache "$linux_search" --keywords 見積 --no-cache --output linux.csv "$tree") || true
normalise() {  # the time masked; the root and "\" of the path column alike
  sed -e '1s/出力日時：[^"]*/出力日時：(時刻)/' -e 's#C:\\検証\\案件#(根)#' -e "s#$tree#(根)#" -e '/(根)/s#\\#/#g' "$1"
}
normalise "$drive_c/lumerith-export.csv" >"$work/windows.n"
normalise "$work/linux.csv" >"$work/linux.n"
if ! cmp -s "$work/windows.n" "$work/linux.n"; then
  echo "window_test: the window's CSV differs from the Linux program's:" >&2
  diff "$work/windows.n" "$work/linux.n" >&2 || true
  exit 1
fi
rows=$(($(wc -l <"$work/linux.n") - 2))
[ "$rows" -gt 10 ] || { echo "window_test: only $rows rows" >&2; exit 1; }
echo "window_test: the window's CSV ($rows rows) has the Linux program's bytes"

drive click 242 357  # 一覧のファイルを一括印刷
wait_window 印刷確認
drive key Return
# Wine has no program that prints these types: each is refused, and named.
wait_window 印刷 60
drive key Return
wait_gone 印刷
# One record per listed file, in the order of the list.
tail -n +3 "$drive_c/lumerith-export.csv" | awk -F'","' '{sub(/"\r?$/, "", $7); print $7}' | uniq >"$work/listed"
tail -n +2 "$data/print_history.csv" | tr -d '\r' | awk -F, '{print $NF}' >"$work/printed"
if ! cmp -s "$work/listed" "$work/printed" || [ ! -s "$work/printed" ]; then
  echo "window_test: the print log's records are not the listed files:" >&2
  diff "$work/listed" "$work/printed" >&2 || true
  exit 1
fi
tail -n +2 "$data/print_history.csv" | grep -v '^[0-9-]* [0-9:]*,一括印刷,見積,' >&2 &&
  { echo "window_test: print log records without their time, mode or keyword" >&2; exit 1; }
echo "window_test: the print log has a record for each of the $(wc -l <"$work/printed") listed files"

# 3. Opening rows: the .txt with its program, a type with none refused.
# Windows has .txt with Notepad from the start; this Wine has the program
# (txtfile) but not the extension's entry. (Wine does not read the user's
# own HKCU\Software\Classes for it.)
"$WINE" reg add 'HKCR\.txt' /ve /d txtfile /f >/dev/null 2>&1
row_of() {  # the first row whose path ends with $1 (1 = the first)
  tail -n +3 "$work/linux.csv" | awk -F'","' -v want="$1" '{sub(/"\r?$/, "", $7)} index($7, want) == length($7) - length(want) + 1 {print NR; exit}'
}
y_of_row() { echo $((506 + 21 * ($1 - 1))); }
txt_row=$(row_of legacy_sjis_見積依頼.txt)
pptx_row=$(row_of 四半期報告.pptx)
[ -n "$txt_row" ] && [ "$txt_row" -le 10 ] && [ -n "$pptx_row" ] && [ "$pptx_row" -le 10 ] ||
  { echo "window_test: the rows to open are not on the first screen ($txt_row, $pptx_row)" >&2; exit 1; }
y=$(y_of_row "$txt_row")
drive click 160 "$y" click 160 "$y"
end=$((SECONDS + 30))
# Notepad's window is named after the file it holds.
notepad_up() { grep -q '"legacy_sjis_見積依頼.txt - [^"]*": ("notepad.exe"' <<<"$(xwininfo -root -tree)"; }
until notepad_up; do
  [ $SECONDS -lt $end ] || { echo "window_test: opening the .txt row started no Notepad on it" >&2; exit 1; }
  sleep 0.3
done
echo "window_test: opening the .txt row started Notepad on it"
# Closed as a user closes it (it has focus).
drive sleep 500 key alt+F4
end=$((SECONDS + 20))
while notepad_up; do
  [ $SECONDS -lt $end ] || { echo "window_test: Notepad did not close" >&2; exit 1; }
  sleep 0.3
done
y=$(y_of_row "$pptx_row")
drive sleep 800 click 160 "$y" click 160 "$y"
wait_window エラー
echo "window_test: opening a type without a program brings up the error box"
drive key Return
wait_gone エラー
quit_window
