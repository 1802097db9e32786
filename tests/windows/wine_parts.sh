#!/usr/bin/env bash
# The Windows parts that need the Linux side too, run by check.sh after the
# CTest tests: test_pg.exe against servers the Linux side starts
# (pg_wine_test.sh), the same stamps on both systems (stamp_compare.sh) and
# the window driven as a user drives it (window_test.sh, in a prefix of its
# own with a display).
#
# wine_parts.sh WINDOWS_BUILD LINUX_BUILD
set -euo pipefail
windows_build=$(realpath "$1") linux_build=$(realpath "$2")
cd "$(dirname "$0")/../.."
cmake --build "$linux_build" --target lumerith-search lumerith-stamp test_overlay -j 2 >/dev/null
bash tests/windows/pg_wine_test.sh "$windows_build/bin/test_pg.exe"
bash tests/windows/stamp_compare.sh "$linux_build/tools/lumerith-stamp" "$windows_build/bin/lumerith-stamp.exe" \
  "$linux_build/tests/test_overlay"
bash tests/windows/window_test.sh "$windows_build/bin/lumerith.exe" "$linux_build/tools/lumerith-search"
