#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build/fuzz, writes their seed
# corpora from the fixture builders and runs each for a short bounded time.
#   scripts/fuzz.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
secs="${1:-20}"
out=build/fuzz
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKZR_FUZZ=ON -DKZR_SANITIZE=ON -DKZR_TESTS=OFF -DKZR_BENCH=OFF >/dev/null
ninja -C "$out" -j "${KZR_FUZZ_JOBS:-3}" fuzz_jvs_frame fuzz_backup_image fuzz_jvs_script fuzz_seeds
rm -rf "$out/corpus"
mkdir -p "$out/corpus/jvs_frame" "$out/corpus/backup_image" "$out/corpus/jvs_script" "$out/work"
printf "10 sw 1 80 00\n20 coin 1 2\n30 analog 3 8000\n40 system 80\n50 noanswer\n" >"$out/corpus/jvs_script/seed"
"$out/fuzzbin/fuzz_seeds" "$out/corpus/jvs_frame" "$out/corpus/backup_image"
export ASAN_OPTIONS="detect_leaks=0:${ASAN_OPTIONS:-}"
cd "$out/work"  # the targets' development files stay inside the build tree
rc=0
for t in jvs_frame backup_image jvs_script; do
  max_len=256
  [ "$t" = backup_image ] && max_len=65700
  ../fuzzbin/fuzz_"$t" -max_total_time="$secs" -max_len="$max_len" -print_final_stats=1 \
    ../corpus/"$t" 2>&1 | tail -n 12 || rc=1
done
exit $rc
