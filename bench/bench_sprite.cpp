// Costs of the 2D queue: queueing sprites, printing text and displaying a
// placeholder layout scene of some 330 layers (run under Xvfb).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "bench_target.h"
#include "core/matrix.h"
#include "core/memheap.h"
#include "render/print.h"
#include "fixtures/aet_builder.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/namedb_builder.h"
#include "fixtures/sprite_builder.h"
#include "render/aet.h"
#include "core/screen.h"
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

// A title scene of the placeholder layouts with its sprite sets loaded (in
// a real window: the sets hold textures), so its layers queue sprites.
void BM_LayoutDisplay(benchmark::State& state) {
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return;
  const std::string dir = fixtures::make_temp_dir("bench_aet");
  if (!fixtures::ensure_game_window(12) || chdir(dir.c_str()) != 0) {
    state.SkipWithError("no display");
    return;
  }
  ::mkdir("rom", 0755);
  if (!mh_is_active()) init_heap_manager();
  prj_init_matrix();
  if (!fixtures::write_namedb("rom/sprdb.bin", {}, fixtures::DbForm::kDictionary) ||
      !fixtures::write_placeholder_sprite_sets(".") ||
      !fixtures::write_file("rom/aet_title.bin", fixtures::build_aet_set(fixtures::placeholder_aet_set(3)))) {
    state.SkipWithError("cannot write the placeholder sets");
    return;
  }
  set_sprite_database("rom/sprdb.bin");
  for (int s = 0; s < 10; ++s) load_sprset(s);
  load_aetset(3);
  AetHandle h;
  h.set(0x30000, nullptr, "sta_s", "sta_e", 3.0f);
  h.set_loop(true);
  int sprites = 0;
  for (auto _ : state) {
    h.ctrl();
    h.disp();
    sprites = get_sprite_count();
    reset_sprite();
  }
  state.counters["sprites"] = sprites;
  if (sprites == 0) state.SkipWithError("the layout queued no sprites");
  h.dest();
  free_aetset(3);
  for (int s = 0; s < 10; ++s) free_sprset(s);
  set_sprite_database(nullptr);
  if (chdir(cwd) != 0) return;
}
BENCHMARK(BM_LayoutDisplay);

}  // namespace

// Targets (CPU time, against the 16.7 ms frame): 1,000 sprites queued within
// 250 us, a 64-character line within 50 us, a title scene within 250 us.
int main(int argc, char** argv) {
  return bench::run_with_targets(argc, argv,
                                 {{"BM_QueueSprites", 250000, "ns"},
                                  {"BM_PrintLine", 50000, "ns"},
                                  {"BM_LayoutDisplay", 250000, "ns"}});
}
