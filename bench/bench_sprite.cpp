// Costs of the 2D queue: queueing sprites, printing text and displaying a
// placeholder layout scene of some 330 layers.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/matrix.h"
#include "core/memheap.h"
#include "core/printer.h"
#include "fixtures/aet_builder.h"
#include "fixtures/bytes.h"
#include "render/aet.h"
#include "render/screen.h"
#include "render/sprite.h"

namespace {

void BM_QueueSprites(benchmark::State& state) {
  SprArgs a;
  a.id = 0x20001;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      a.trans.x = float(i);
      put_sprite(&a, float(i & 15));
    }
    benchmark::DoNotOptimize(get_sprite_count());
    reset_sprite();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_QueueSprites);

void BM_PrintLine(benchmark::State& state) {
  prj_init_print();
  std::string line(64, 'A');
  for (auto _ : state) {
    prj_locate_p(0, 0);
    prj_set_print_alignment(1);
    prj_print(line.c_str());
    reset_sprite();
  }
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_PrintLine);

void BM_LayoutDisplay(benchmark::State& state) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return;
  std::string dir = fixtures::make_temp_dir("bench_aet");
  if (chdir(dir.c_str()) != 0) return;
  ::mkdir("rom", 0755);
  if (!mh_is_active()) init_heap_manager();
  prj_init_matrix();
  fixtures::write_file("rom/aet_title.bin", fixtures::build_aet_set(fixtures::placeholder_aet_set(3)));
  load_aetset(3);
  AetHandle h;
  h.set(0x30000, nullptr, "sta_s", "sta_e", 3.0f);
  h.set_loop(true);
  for (auto _ : state) {
    h.ctrl();
    h.disp();
    reset_sprite();
  }
  h.dest();
  free_aetset(3);
  if (chdir(cwd) != 0) return;
}
BENCHMARK(BM_LayoutDisplay);

}  // namespace

BENCHMARK_MAIN();
