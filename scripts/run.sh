#!/usr/bin/env bash
# Sets up, builds, writes the placeholder data and runs the game.
# Arguments are passed to the game (see README for the options).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DKZR_TESTS=OFF >/dev/null
cmake --build build/run
mkdir -p build/run/game
build/run/tools/mkrom/mkrom build/run/game
cd build/run/game
if [ -n "${DISPLAY:-}" ] && xset q >/dev/null 2>&1; then
  exec ../kzr "$@"
fi
echo "run: no display, running under Xvfb" >&2
exec xvfb-run -a -s "-screen 0 1920x1080x24" ../kzr "$@"
