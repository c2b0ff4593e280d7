// Cost of one input pass (the merge of the four ports and the rebuild of every
// switch view) with keys held, and of recording a frame while it runs. The
// pass runs up to five times a frame; it must stay far below a millisecond
// and allocate nothing. Target: 50 us of CPU per pass, recording or not.
#include <benchmark/benchmark.h>

#include "bench_target.h"
#include "core/memheap.h"
#include "core/system.h"
#include "io/io.h"
#include "io/switch.h"

namespace {

void setup() {
  if (!mh_is_active()) init_heap_manager();
  init_system_work();
  init_io();
  init_switch();
  glut_keyboard_callback('z', 0, 0);
  glut_keyboard_callback('x', 0, 0);
  glut_mouse_callback(0, 0, 10, 10);
}

void BM_InputPass(benchmark::State& state) {
  setup();
  for (auto _ : state) {
    ctrl_io();
    ctrl_switch();
    benchmark::DoNotOptimize(get_switch(0)->repeat);
  }
  dest_io();
}
BENCHMARK(BM_InputPass);

void BM_InputPassRecording(benchmark::State& state) {
  setup();
  start_switch_sampling();
  for (auto _ : state) {
    ctrl_io();
    ctrl_switch();
  }
  state.counters["recorded"] = double(get_switch_manager()->sampling.frame);
  // Drop the recording without writing it out.
  init_switch();
  dest_io();
}
// A recording holds 36,000 frames: stay inside it.
BENCHMARK(BM_InputPassRecording)->Iterations(30000);

}  // namespace

int main(int argc, char** argv) {
  return bench::run_with_targets(
      argc, argv, {{"BM_InputPass", 50000, "ns"}, {"BM_InputPassRecording/iterations:30000", 50000, "ns"}});
}
