#!/usr/bin/env bash
# Sets up, builds (with AddressSanitizer and UndefinedBehaviorSanitizer),
# writes the placeholder data and runs the whole test suite under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
# The total of the whole run, printed as the last line: every fuzz target,
# and every test of each CTest run below by GoogleTest's own summary (a
# test process that ended without one, a crash or a time-out, counts as one
# failed, and so does one that failed after its summary: a leak report or a
# crash at exit); a run that failed while its count holds no failure (ctest
# or the fuzz run failed beside its tests) counts as one failed, and so does
# a step that stopped the script (the set-up, the build): the line is
# printed on every way out. The re-runs
# that look for state left behind are not counted and change no verdict: a
# binary or suite that fails as one process fails the run, and its failures
# stay in the total, even where its parts then pass alone (the re-runs name
# those). The exit status is 1 exactly when the line counts a failure.
passed=0
failed=0
skipped=0
rc=0
finish() {
  local status=$?
  trap - EXIT
  [ "$status" = 0 ] || rc=1
  # Whatever failed without a count of its own is one failure, and a counted
  # failure fails the run: the line and the exit status always agree.
  if [ $rc != 0 ] && [ $failed = 0 ]; then failed=1; fi
  [ $failed = 0 ] || rc=1
  echo "$passed passed, $failed failed, $skipped skipped"
  exit $rc
}
trap finish EXIT
bash scripts/setup.sh
start=$(date +%s)
jobs=$(nproc)
# Configured once; the build re-runs CMake itself when a CMake file changes,
# so a second run compiles nothing that is unchanged.
[ -f build/test/build.ninja ] ||
  cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKZR_SANITIZE=ON -DKZR_BENCH=ON >/dev/null
cmake --build build/test -j "$jobs"
mkdir -p build/test/game
build/test/tools/mkrom/mkrom build/test/game
built=$(date +%s)
echo "test.sh: build $((built - start)) s" >&2
results="$PWD/build/test/Testing/Temporary"
mkdir -p "$results"
# Only what this run writes is read: a ctest that dies before its report or
# failed list leaves none, not the last run's.
rm -f "$results"/junit_*.xml "$results/LastTestsFailed.log"
runs=0
add() {
  passed=$((passed + $1))
  failed=$((failed + $2))
  skipped=$((skipped + $3))
}
# One run's exit status and counts: a run that failed while its counts hold
# no failure (it failed beside its tests) is one failure.
add_run() {
  local f=$3
  [ "$1" = 0 ] || [ "$f" != 0 ] || f=1
  add "$2" "$f" "$4"
}
# Short bounded runs of the fuzz targets (JVS frames, backup images, loaders), before
# the suite so that its summary is the last thing printed.
fuzz_log="$results/fuzz.log"
fuzz_rc=0
KZR_FUZZ_JOBS=$jobs bash scripts/fuzz.sh 10 | tee "$fuzz_log" || fuzz_rc=1
echo "test.sh: fuzz runs $(($(date +%s) - built)) s" >&2
fuzz_counts=$(sed -n 's/^fuzz.sh: \([0-9]*\) passed, \([0-9]*\) failed$/\1 \2 0/p' "$fuzz_log" | tail -n 1)
# No count: the fuzz build or the seed writer failed.
add_run $fuzz_rc ${fuzz_counts:-0 1 0}
[ $fuzz_rc = 0 ] || rc=1
export ASAN_OPTIONS="detect_leaks=1"
export KZR_SYSTEM_ROOT="$PWD/build/test/sysroot"
# Mesa's software renderer draws on the calling thread: no worker threads to
# compete for a small machine's cores or for the leak checker to stop.
export LP_NUM_THREADS=0
# -noreset: the server otherwise resets when its last client leaves and drops
# a test that is connecting at that moment ("failed to open display").
# The screen capture tests run alone (they are marked RUN_SERIAL).
# The two-cabinet tests (two game processes, or the link's sockets, in two
# network namespaces over a veth pair) run on their own afterwards, and only
# they get KZR_NET_SETUP=1: they set up nothing but the
# namespaces and veth pairs they make and remove. They need root and a kernel
# that allows network namespaces; elsewhere they are skipped and said so.
# Each test binary runs as one process (ctest label "binary"), so state a
# suite leaves behind for another one fails the run; KZR_TEST_SUITE=1 runs
# one process per GoogleTest suite (label "suite") and KZR_TEST_EACH=1 one
# per test (label "each": a process of these sanitizer binaries costs about
# a second to start and end, most of CI's time on two cores).
# KZR_TEST_SHUFFLE=1 runs each binary's or suite's tests in a random order
# (GoogleTest prints the seed; GTEST_RANDOM_SEED=N repeats one).
label=binary
[ "${KZR_TEST_SUITE:-0}" = 1 ] && label=suite
[ "${KZR_TEST_EACH:-0}" = 1 ] && label=each
if [ "${KZR_TEST_SHUFFLE:-1}" = 1 ]; then
  seed=${KZR_TEST_SEED:-$((RANDOM % 99999 + 1))}
  export GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=$seed
  echo "test.sh: shuffle seed $seed (KZR_TEST_SEED=$seed to replay)"
fi
two='(^|:)(LinkPlayRun|Namespaces)(\.|$)'
# The whole-game runs, one process per test, follow the wall clock where a
# movie or a linked partner sets the pace, and a busy machine can push one
# over its bounds: such a test is tried a second time (ctest names both
# tries), and fails the run when it fails twice.
again="--repeat until-pass:2"
run() { xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --test-dir build/test --output-on-failure \
  -j "$jobs" --timeout 300 "$@"; }
# A run whose tests count for the total, named for its time line: what
# each part of the run costs is printed as it ends.
counted() {
  local what=$1 junit="$results/junit_$((runs += 1)).xml" r=0 t0
  shift
  t0=$(date +%s)
  rm -f "$junit" "$failed_log"
  run --output-junit "$junit" --test-output-size-passed 4096 --test-output-truncation head "$@" || r=$?
  echo "test.sh: $what $(($(date +%s) - t0)) s" >&2
  add_run $r $(tally "$junit")
  return $r
}
tally() { bash scripts/tally.sh "$1"; }
failed_log=build/test/Testing/Temporary/LastTestsFailed.log
# Suites whose tests run the game in their own process through the play
# harness (one application per process, started with the test's options)
# keep one process per test, and run first: they are the longest.
skip="$two"
alone=""
if [ $label != each ]; then
  alone=$(grep -rl 'fixtures/play_harness.h' tests --include='*.cpp' | grep -v '^tests/fixtures/' |
    xargs sed -n 's/^TEST\(_F\|_P\)\{0,1\}(\([A-Za-z0-9_]*\),.*/\2/p' | sort -u | paste -sd'|')
  if [ -n "$alone" ]; then
    skip="$two|^test_[a-z]+:($alone)\$"
    counted "play harness (one process a test)" $again -L '^each$' -R "^($alone)\\." -E "$two" || rc=1
  fi
fi
leaky=""
# The failed suites of the last run: their tests again, each in a process of
# its own. Where they all pass, a test of the suite leaves state behind that
# another one trips on: that is named (the suite has failed the run all the
# same).
retry_suites_test_by_test() {
  local list suites s log
  list=$(cat "$failed_log" 2>/dev/null) || true
  suites=$(sed -n 's/^[0-9]*:test_[a-z]*:\(.*\)$/\1/p' <<<"$list" | grep -v '^binary$' | sort -u) || true
  [ -n "$suites" ] || rc=1
  for s in $suites; do
    log="build/test/Testing/Temporary/alone_${s//\//_}.log"
    rm -f "$failed_log"
    if run $again -L '^each$' -R "^$s\\." >"$log" 2>&1; then
      leaky="$leaky $s"
    else
      cat "$log"
      echo "test.sh: suite $s FAILED with each test alone as well" >&2
      rc=1
    fi
    grep 'tests passed' "$log" | sed "s|^|test.sh: $s, each test alone: |" || true
  done
  # A failed line that is no suite (a binary that did not build or list) fails.
  if [ -n "$list" ] && grep -v ':binary$' <<<"$list" | grep -qv '^[0-9]*:test_[a-z]*:'; then rc=1; fi
}
suite_rc=0
if [ $label = binary ]; then
  # The screen capture suites read the window's front buffer: alone (they are
  # marked RUN_SERIAL), before the binaries run without them.
  counted "screen capture suites" -L '^suite$' -R '^test_[a-z]+:(Capture|CaptureGame)$' || rc=1
  nogame="-"
  [ -z "$alone" ] || nogame="-${alone//|/.*:}.*:"
  GTEST_FILTER="${nogame}Capture.*:CaptureGame.*:LinkPlayRun.*:Namespaces.*" counted "binaries whole" -L '^binary$' || suite_rc=1
  # A binary that fails as one process fails the run. As a diagnosis, its
  # suites run again, one process each, and a suite that fails so, its tests
  # one by one: the parts that pass alone are named.
  if [ $suite_rc != 0 ]; then
    rc=1
    bins=$(sed -n 's/^[0-9]*:\(test_[a-z]*\):binary$/\1/p' "$failed_log" 2>/dev/null | sort -u) || true
    for b in $bins; do
      rm -f "$failed_log"
      if run -L '^suite$' -R "^$b:" -E "$skip|:(Capture|CaptureGame)\$" >"build/test/Testing/Temporary/suites_$b.log" 2>&1; then
        leaky="$leaky $b"
      else
        retry_suites_test_by_test
      fi
    done
  fi
else
  counted "tests by $label" -L "^$label\$" -E "$skip" || suite_rc=1
  if [ $suite_rc != 0 ]; then
    rc=1
    [ $label != suite ] || retry_suites_test_by_test
  fi
fi
if [ -n "$leaky" ]; then
  echo "test.sh: binaries or suites that fail as one process while their suites or tests pass alone (state left behind):$leaky" >&2
fi
probe="kzrprobe$$"
if [ "$(id -u)" = 0 ] && [ -x /bin/ip ] && /bin/ip netns add "$probe" 2>/dev/null; then
  /bin/ip netns del "$probe"
  linked=$(date +%s)
  two_rc=0
  # Each linked run is two game processes with their X servers: two at once
  # only where there are cores for them.
  two_jobs=1
  [ "$jobs" -lt 8 ] || two_jobs=2
  junit="$results/junit_two.xml"
  rm -f "$junit"
  KZR_NET_SETUP=1 xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    ctest --test-dir build/test --output-on-failure -j "$two_jobs" $again -L '^each$' -R "$two" \
    --output-junit "$junit" --test-output-size-passed 4096 --test-output-truncation head || two_rc=1
  add_run $two_rc $(tally "$junit")
  [ $two_rc = 0 ] || rc=1
  echo "test.sh: two-cabinet tests ran in $(($(date +%s) - linked)) s: $([ $two_rc = 0 ] && echo passed || echo FAILED)"
else
  echo "test.sh: two-cabinet tests SKIPPED (they need root and network namespaces)"
  # A listing that fails (ctest cannot read its test files) counts nothing
  # skipped and fails the run.
  two_count=$(ctest --test-dir build/test -N -L '^each$' -R "$two") || rc=1
  two_count=$(sed -n 's/^Total Tests: //p' <<<"$two_count")
  add 0 0 "${two_count:-0}"
fi
exit $rc
