#!/usr/bin/env bash
# Sets up, builds and starts the program in its own folder, where cars.mdb lives.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found. To run the program without one, start it under Xvfb:" >&2
  echo "  xvfb-run -a -s '-screen 0 1600x1000x24' ./run.sh" >&2
  exit 1
fi
cd build/bin
exec ./vizuvu
