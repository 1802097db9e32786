#!/usr/bin/env bash
# Same stamps on both systems: lumerith-stamp of the Linux build and
# lumerith-stamp.exe under Wine stamp the same PDF (under a Japanese name)
# with the same settings and the same font file, each finding the font in
# its fonts folder (%WINDIR%\Fonts; on Linux the folder WINDIR names); the
# copies' pages, rendered by MuPDF, must agree within a small tolerance
# (test_overlay --compare-pages), and differ from the unstamped page.
#
# stamp_compare.sh LINUX_STAMP WINDOWS_STAMP_EXE LINUX_TEST_OVERLAY
set -euo pipefail
linux_stamp=$1 windows_stamp=$2 compare=$3
cd "$(dirname "$0")/../.."
source tests/windows/wine_prefix.sh
font=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
[ -f "$font" ] || { echo "stamp_compare: $font is missing (fonts-noto-cjk)" >&2; exit 1; }

work=$(mktemp -d /tmp/lumerith-stamp.XXXXXX)
trap 'rm -rf "$work"; rm -f "$WINEPREFIX/drive_c/windows/Fonts/NotoSansCJK-Regular.ttc"; wine_prefix_cleanup' EXIT
mkdir -p "$work/linux/押印 比較" "$work/windows/押印 比較" "$work/windir/Fonts" "$work/home"
cp "$font" "$work/windir/Fonts/"
cp "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
source_pdf=samples/資料/見積書.pdf
for side in linux windows; do
  cp "$source_pdf" "$work/$side/押印 比較/見積書 第2版.pdf"
  cp "$source_pdf" "$work/$side/押印 比較/ひな形.pdf"
done

failed=0
# name | options ("_" stands for a space inside one argument)
cases=(
  "watermark|--watermark --text 社外秘 --font NotoSansCJK --size 48 --x 50 --y 40"
  "corner|--watermark --text 確認済_2027/01/01 --font NotoSansCJK --size 20 --x 90 --y 95"
  "both|--both --text 複製禁止 --font NotoSansCJK --size 0 --x 20 --y 20 --template-pdf TEMPLATE --dx 30 --dy -15"
)
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  read -r -a words <<<"${entry#*|}"
  linux_args=() windows_args=()
  for w in "${words[@]}"; do
    w=${w//_/ }
    if [ "$w" = TEMPLATE ]; then
      linux_args+=("$work/linux/押印 比較/ひな形.pdf")
      windows_args+=("$(win_path "$work/windows/押印 比較/ひな形.pdf")")
    else
      linux_args+=("$w") windows_args+=("$w")
    fi
  done
  rm -f "$work"/{linux,windows}/"押印 比較"/*_wm*.pdf "$work"/{linux,windows}/"押印 比較"/*_tpl.pdf
  HOME=$work/home XDG_CONFIG_HOME=$work/home/.config WINDIR=$work/windir \
    "$linux_stamp" "${linux_args[@]}" "$work/linux/押印 比較/見積書 第2版.pdf" >"$work/linux.out"
  "$WINE" "$windows_stamp" "${windows_args[@]}" "$(win_path "$work/windows/押印 比較/見積書 第2版.pdf")" \
    >"$work/windows.out" </dev/null
  linux_copy=$(tr -d '\r' <"$work/linux.out")
  windows_copy=$(find "$work/windows/押印 比較" -name '見積書 第2版_*.pdf')
  if [ ! -f "$linux_copy" ] || [ -z "$windows_copy" ]; then
    echo "stamp_compare $name: a copy is missing (Linux: $linux_copy, Windows: $(tr -d '\r' <"$work/windows.out"))" >&2
    failed=1
    continue
  fi
  if [ "$(basename "$linux_copy")" != "$(basename "$windows_copy")" ]; then
    echo "stamp_compare $name: the copies are named differently: $linux_copy, $windows_copy" >&2
    failed=1
  fi
  echo "stamp_compare $name:"
  if ! QT_QPA_PLATFORM=offscreen "$compare" --compare-pages "$linux_copy" "$windows_copy"; then
    echo "stamp_compare $name: the Linux and the Windows stamp differ" >&2
    failed=1
  fi
  # A stamp that drew nothing on either side would agree too.
  if QT_QPA_PLATFORM=offscreen "$compare" --compare-pages "$source_pdf" "$linux_copy" >/dev/null; then
    echo "stamp_compare $name: the stamped page looks like the unstamped one" >&2
    failed=1
  fi
done
exit "$failed"
