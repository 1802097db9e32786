#!/usr/bin/env bash
# make check-windows: cross-compiles every library that needs no Qt,
# lumerith-search.exe and their tests with mingw-w64 (preset windows-cross,
# against ../shared/winsdk/mingw64) and runs, in a throw-away Wine prefix with
# no display: every test under CTest, the same searches as the Linux build
# (same_answers.sh) and the zip a user gets (zip_test.sh). Anything that goes
# wrong, Wine not starting included, fails the run.
#
# BUILD (default build) is the Linux build whose lumerith-search the answers
# are compared with.
set -euo pipefail
cd "$(dirname "$0")/../.."

WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
for tool in "$WINE" "$WINESERVER"; do
  [ -x "$tool" ] || { echo "check-windows: $tool is missing (scripts/install-deps.sh installs wine64)" >&2; exit 1; }
done

prefix=$(mktemp -d /tmp/lumerith-wine.XXXXXX)
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko install prompts; no display.
export WINEDLLOVERRIDES="mscoree,mshtml="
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

# One server for the whole run, not one per program started; the prefix's
# services start once, with the boot, and stay.
"$WINESERVER" -p
# Creating the prefix takes a while: let it run while the compiler works.
"$WINE" wineboot --init >"$boot_log" 2>&1 &
boot_pid=$!

cmake --preset windows-cross >/dev/null
cmake --build --preset windows-cross
cmake --build --preset windows-cross --target windows_zip
linux_build=${BUILD:-build}
[ -f "$linux_build/build.ninja" ] || { echo "check-windows: no Linux build in $linux_build (make configure)" >&2; exit 1; }
cmake --build "$linux_build" --target lumerith-search -j 2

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

ctest --preset windows-cross
export WINE
bash tests/windows/wine_parts.sh build-windows "$linux_build"
bash tests/windows/same_answers.sh "$(cd "$linux_build" && pwd)/tools/lumerith-search" "$PWD/build-windows/bin/lumerith-search.exe"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
bash tests/windows/zip_test.sh "$PWD/build-windows/lumerith-search-$version-windows-x64.zip"
