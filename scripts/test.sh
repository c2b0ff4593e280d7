#!/usr/bin/env bash
# Sets up, builds (with AddressSanitizer and UndefinedBehaviorSanitizer),
# writes the placeholder data and runs the whole test suite under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
start=$(date +%s)
jobs=$(nproc)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKZR_SANITIZE=ON -DKZR_BENCH=ON >/dev/null
cmake --build build/test -j "$jobs"
mkdir -p build/test/game
build/test/tools/mkrom/mkrom build/test/game
built=$(date +%s)
export ASAN_OPTIONS="detect_leaks=1"
export KZR_SYSTEM_ROOT="$PWD/build/test/sysroot"
# Mesa's software renderer draws on the calling thread: no worker threads to
# compete for a small machine's cores or for the leak checker to stop.
export LP_NUM_THREADS=0
# Screen captures read the window's front buffer, which other test windows on
# the same server may cover: those tests run alone after the others.
serial='^Capture(Game)?\.'
# -noreset: the server otherwise resets when its last client leaves and drops
# a test that is connecting at that moment ("failed to open display").
rc=0
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" bash -c "
  ctest --test-dir build/test --output-on-failure -j $jobs --timeout 300 -E '$serial'; r1=\$?
  ctest --test-dir build/test --output-on-failure --timeout 300 -R '$serial'; r2=\$?
  exit \$((r1 | r2))" || rc=$?
# Short bounded runs of the fuzz targets (JVS frames, backup images, loaders).
KZR_FUZZ_JOBS=$jobs bash scripts/fuzz.sh 10 || rc=1
end=$(date +%s)
echo "test.sh: build $((built - start)) s, tests $((end - built)) s" >&2
exit $rc
