// Cost of one queued-file step while a kit read is in flight: the step only
// polls the reader, so it must stay far inside the frame.
// Target: under 20 us per step (the frame is 16,667 us).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench_target.h"
#include "core/file.h"
#include "core/system.h"
#include "fixtures/bytes.h"
#include "platform/adxf.h"

static void BM_KitStepInFlight(benchmark::State& state) {
  std::string dir = fixtures::make_temp_dir("bench_file");
  std::string path = dir + "/big.bin";
  fixtures::write_file(path, std::vector<uint8_t>(size_t(4096) * 2048, 0x5A));
  // A reader this slow stays in flight for the whole run.
  platform::adxf_set_pacing(1, 100000);
  init_system_work();
  init_file_manager();
  FileHandle fh;
  fh.load(path.c_str());
  execute_file_process();  // opens
  execute_file_process();  // starts the read
  for (auto _ : state) {
    execute_file_process();
    benchmark::DoNotOptimize(fh.handle->rsize);
  }
  if (fh.handle->stat != FILE_STAT_TRANSFER) state.SkipWithError("the read was not in flight");
  fh.close();
  platform::adxf_set_pacing(0, 0);
  std::string cmd = "rm -rf '" + dir + "'";
  (void)std::system(cmd.c_str());
}
BENCHMARK(BM_KitStepInFlight);

int main(int argc, char** argv) {
  return bench::run_with_targets(argc, argv, {{"BM_KitStepInFlight", 20000, "ns"}});
}
