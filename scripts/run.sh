#!/usr/bin/env bash
# Sets up, builds, writes the placeholder data and runs the game.
# Arguments are passed to the game (see README for the options).
# It stands in for the cabinet's boot system too: a game that ends leaving
# the test marker (the TEST switch) is started again with "-t", and once the
# test menu is left, again as it was first started; until the game ends
# without the marker, or Ctrl+C.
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
# The game's system files under a root of this checkout's runs, unless the
# caller names one: the test marker that a run leaves is this run's own, and
# no other user's or checkout's run can leave it for this one. The machine's
# /proc is read through it as before.
if [ -z "${KZR_SYSTEM_ROOT:-}" ]; then
  export KZR_SYSTEM_ROOT="$PWD/build/run/sysroot"
  mkdir -p "$KZR_SYSTEM_ROOT"
  ln -sfn /proc "$KZR_SYSTEM_ROOT/proc"
fi
cd build/run/game
marker="$KZR_SYSTEM_ROOT/tmp/orvaboot/test"
if [ -z "${DISPLAY:-}" ] || ! xset q >/dev/null 2>&1; then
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
  export DISPLAY=":$display"
fi
# Ctrl+C reaches the game, which ends cleanly; the loop then ends too,
# whatever the game's exit status, and starts no game after it.
interrupted=0
trap 'interrupted=1' INT
# The options without the test option, which only a test run gets.
test_run=0
args=()
for a in "$@"; do
  case "$a" in
    -t | -test) test_run=1 ;;
    *) args+=("$a") ;;
  esac
done
rc=0
while [ $interrupted = 0 ]; do
  rm -f "$marker"
  rc=0
  if [ $test_run = 1 ]; then
    ../kzr ${args[@]+"${args[@]}"} -t || rc=$?
  else
    ../kzr ${args[@]+"${args[@]}"} || rc=$?
  fi
  [ $interrupted = 0 ] && [ $rc = 0 ] || break
  if [ $test_run = 1 ]; then
    # The test menu was left (a test run leaves the marker at every exit).
    test_run=0
  elif [ -e "$marker" ]; then
    echo "run: the test marker is left: starting the test menu (-t)" >&2
    test_run=1
  else
    break
  fi
done
exit $rc
