#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz, writes their seed
# corpora from the fixture builders and runs each for a short bounded time.
#   scripts/fuzz.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
secs="${1:-20}"
out=build/fuzz
# Configured once, as the other builds (the build re-runs CMake when needed).
[ -f "$out/build.ninja" ] || cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKZR_FUZZ=ON -DKZR_SANITIZE=ON -DKZR_TESTS=OFF -DKZR_BENCH=OFF >/dev/null
ninja -C "$out" -j "${KZR_FUZZ_JOBS:-3}" fuzz_all
# Every fuzz_<name> binary but the seed writer is a target.
targets=()
for f in "$out"/fuzzbin/fuzz_*; do
  t="${f##*/fuzz_}"
  [ "$t" = seeds ] || targets+=("$t")
done
rm -rf "$out/corpus"
mkdir -p "$out/corpus" "$out/work"
"$out/fuzzbin/fuzz_seeds" "$out/corpus"
for t in "${targets[@]}"; do mkdir -p "$out/corpus/$t"; done
export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
# The targets' system files and board devices under a root of this build's
# own unless the caller names one, so that no run opens the machine's devices.
if [ -z "${KZR_SYSTEM_ROOT:-}" ]; then
  export KZR_SYSTEM_ROOT="$PWD/$out/sysroot"
  mkdir -p "$KZR_SYSTEM_ROOT"
fi
cd "$out/work"  # the targets' development files stay inside the build tree
rc=0
passed=0
failed=0
for t in "${targets[@]}"; do
  case "$t" in
    jvs_frame | config | replay | jvs_script) max_len=256 ;;
    backup_image) max_len=65700 ;;
    field_set | enedat) max_len=65536 ;;
    *) max_len=16384 ;;
  esac
  if ../fuzzbin/fuzz_"$t" -max_total_time="$secs" -max_len="$max_len" -print_final_stats=1 \
    ../corpus/"$t" 2>&1 | tail -n 12; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    rc=1
  fi
done
# The targets' count, for the test command's total.
echo "fuzz.sh: $passed passed, $failed failed"
exit $rc
