#!/usr/bin/env bash
# Starts the window; without a display, runs the same search from the command
# line over the bundled samples instead.
set -euo pipefail
build=${1:-build}
if [ -x "$build/src/lumerith" ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  exec "$build/src/lumerith"
fi
if [ -x "$build/src/lumerith" ]; then
  echo "The window needs a display; searching samples/ from the command line instead."
fi
exec "$build/tools/lumerith-search" --format table --keywords "見積 invoice" --mode OR samples
