#!/usr/bin/env bash
# Starts the window; without a display (or when the display cannot be
# reached), runs the same search from the command line over samples/ instead.
set -uo pipefail
build=${1:-build}
cli() {
  exec "$build/tools/lumerith-search" --format table --keywords "見積 invoice" --mode OR samples
}
if [ ! -x "$build/src/app/lumerith" ]; then
  cli
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "The window needs a display (DISPLAY or WAYLAND_DISPLAY); searching samples/ from the command line instead."
  cli
fi
"$build/src/app/lumerith"
rc=$?
# The toolkit aborts (status 134) when it cannot open the display at all.
if [ "$rc" -eq 134 ]; then
  echo "The window could not open on this display; searching samples/ from the command line instead."
  cli
fi
exit "$rc"
