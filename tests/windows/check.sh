#!/usr/bin/env bash
# make check-windows: cross-compiles every library, lumerith.exe,
# lumerith-search.exe, lumerith-stamp.exe and every test with mingw-w64
# (preset windows-cross, against ../shared/winsdk/mingw64 with its Qt and
# libpq) and runs, in a throw-away Wine prefix with no display: every test
# under CTest (the window's offscreen, with Noto Sans CJK as its fonts) and
# the same searches as the Linux build (same_answers.sh); then the zip a user
# gets (zip_test.sh) and the installer (installer_test.sh), each on a
# throw-away machine of its own with a display (own_machine.sh). Anything that
# goes wrong, Wine not starting included, fails the run.
#
# BUILD (default build) is the Linux build whose lumerith-search the answers
# are compared with, and whose lumerith-make-icon draws the icon.
set -euo pipefail
cd "$(dirname "$0")/../.."

WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
for tool in "$WINE" "$WINESERVER"; do
  [ -x "$tool" ] || { echo "check-windows: $tool is missing (scripts/install-deps.sh installs wine64)" >&2; exit 1; }
done

prefix=$(mktemp -d /tmp/lumerith-wine.XXXXXX)
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko install prompts; no display; no menu entries of the host
# made from the Start menu shortcuts the installer test creates.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
boot_pid=
boot_log=$prefix-boot.log
cleanup() {
  if [ -n "$boot_pid" ]; then kill "$boot_pid" 2>/dev/null || true; fi
  "$WINESERVER" -k 2>/dev/null || true
  "$WINESERVER" -w 2>/dev/null || true
  rm -rf "$prefix" "$boot_log"
}
trap cleanup EXIT

# How long each phase takes, said at the end (docs/windows.md quotes it).
phases=() phase_name= phase_start=$SECONDS
phase() {
  [ -z "$phase_name" ] || phases+=("$(printf '%-26s %4d s' "$phase_name" $((SECONDS - phase_start)))")
  phase_name=$1 phase_start=$SECONDS
}

# One server for the whole run, not one per program started; the prefix's
# services start once, with the boot, and stay.
"$WINESERVER" -p
# Creating the prefix takes a while: let it run while the compiler works.
"$WINE" wineboot --init >"$boot_log" 2>&1 &
boot_pid=$!

phase "build"
linux_build=${BUILD:-build}
[ -f "$linux_build/build.ninja" ] || { echo "check-windows: no Linux build in $linux_build (make configure)" >&2; exit 1; }
linux_build=$(cd "$linux_build" && pwd)
cmake --build "$linux_build" --target lumerith-search lumerith-make-icon make_scans -j "${JOBS:-2}"
cmake --preset windows-cross -DLUMERITH_HOST_MAKE_ICON="$linux_build/tools/lumerith-make-icon" \
  -DLUMERITH_WERROR="${WERROR:-OFF}" >/dev/null
cmake --build --preset windows-cross -j "${JOBS:-2}"
cmake --build --preset windows-cross --target windows_zip windows_installer

phase "Wine's boot and setup"
if ! wait "$boot_pid"; then
  boot_pid=
  echo "check-windows: Wine could not create its prefix:" >&2
  cat "$boot_log" >&2
  exit 1
fi
boot_pid=
# A program must run and say so, or nothing below means anything.
if [ "$("$WINE" cmd /c echo wine-runs 2>&1 | tr -d '\r')" != "wine-runs" ]; then
  echo "check-windows: Wine does not run programs" >&2
  exit 1
fi

# Fonts. The offscreen platform draws only with the files of QT_QPA_FONTDIR
# (Wine hands QT_* variables on only as WINEQT_*): Noto Sans CJK for Japanese,
# DejaVu Sans as the Latin face a Windows system has. The prefix's fonts
# folder, where the watermark looks, gets the same faces, Noto Sans CJK also
# as msgothic.ttc in the place of the MS ゴシック that every Japanese Windows
# has and Wine does not.
noto=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
dejavu=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
for f in "$noto" "$dejavu"; do
  [ -f "$f" ] || { echo "check-windows: $f is missing (scripts/install-deps.sh installs fonts-noto-cjk)" >&2; exit 1; }
done
mkdir -p "$prefix/qt-fonts"
ln -s "$noto" "$dejavu" "$prefix/qt-fonts/"
winfonts="$prefix/drive_c/windows/Fonts"
mkdir -p "$winfonts"
ln -sf "$noto" "$winfonts/msgothic.ttc"
ln -sf "$noto" "$winfonts/NotoSansCJKjp-Regular.ttc"
ln -sf "$dejavu" "$winfonts/DejaVuSans.ttf"
export WINEQT_QPA_PLATFORM=offscreen
export WINEQT_QPA_FONTDIR="Z:${prefix//\//\\}\\qt-fonts"

# A UNC share and a drive letter of the tests' own (see data_folder_test.cpp).
mkdir -p "$prefix/lumerith-share" "$prefix/lumerith-drive" "$prefix/dosdevices/unc/lumerith"
ln -s "$prefix/lumerith-share" "$prefix/dosdevices/unc/lumerith/share"
ln -s "$prefix/lumerith-drive" "$prefix/dosdevices/l:"
export LUMERITH_TEST_UNC='\\lumerith\share' LUMERITH_TEST_DRIVE='L:'

# The shell's calls need the prefix's desktop process, which the first program
# that asks for it starts and which then outlives that program. Started by a
# test, it would hold CTest's output pipe open until the time-out although the
# test had passed; started here, its output goes nowhere.
"$WINE" build-windows/bin/test_windows.exe --gtest_filter='WindowsShell.*' </dev/null >/dev/null 2>&1 || true

phase "tests under Wine (CTest)"
# Now and then Wine ends a program at its start, before it prints anything
# (exit status 1 in no time); such a test runs once more. A test that fails
# in its own right fails twice.
ctest --preset windows-cross --repeat until-pass:2 ${CHECK_WINDOWS_JOBS:+-j "$CHECK_WINDOWS_JOBS"}
export WINE
phase "Windows parts under Wine"
bash tests/windows/wine_parts.sh build-windows "$linux_build"
phase "same answers as Linux"
bash tests/windows/same_answers.sh "$linux_build/tools/lumerith-search" "$PWD/build-windows/bin/lumerith-search.exe"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
# Two scanned pages (image-only PDFs, each headed "…のご案内") for the
# packages' own OCR searches.
"$linux_build/bench/make_scans" "$prefix/scans" --pages 2 --per-file 1 >/dev/null
phase "zip test"
bash tests/windows/zip_test.sh "$PWD/build-windows/lumerith-$version-windows-x64.zip" "$PWD/build-windows/bin/test_windows.exe" \
  "$prefix/scans/pdf/clean"
phase "installer test"
bash tests/windows/installer_test.sh "$PWD/build-windows/lumerith-$version-setup.exe" "$PWD/build-windows/bin/test_windows.exe"
phase ""
echo "check-windows: time of each phase"
printf '  %s\n' "${phases[@]}"
