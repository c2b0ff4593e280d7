#!/usr/bin/env bash
# Sets up, builds, writes the placeholder data and runs the game.
# Arguments are passed to the game (see README for the options).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# Configured once; the build re-runs CMake itself when a CMake file changes,
# so a second run compiles nothing that is unchanged.
[ -f build/run/build.ninja ] ||
  cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=Release -DKZR_TESTS=OFF >/dev/null
cmake --build build/run
mkdir -p build/run/game
build/run/tools/mkrom/mkrom build/run/game
cd build/run/game
if [ -n "${DISPLAY:-}" ] && xset q >/dev/null 2>&1; then
  exec ../kzr "$@"
fi
echo "run: no display, running under Xvfb" >&2
# The server is started in a session of its own so that Ctrl+C reaches only
# the game, which then shuts down in order before the server is stopped.
fifo=$(mktemp -u)
mkfifo "$fifo"
setsid Xvfb -displayfd 3 -nolisten tcp -screen 0 1920x1080x24 3>"$fifo" >/dev/null 2>&1 &
xvfb=$!
read -r display <"$fifo"
rm -f "$fifo"
trap 'kill "$xvfb" 2>/dev/null' EXIT
trap 'true' INT
rc=0
DISPLAY=":$display" ../kzr "$@" || rc=$?
exit $rc
