// Starting a cut-scene of about 1 MB: the file read, its check, the track
// set-up and the first frame step, as the player's state 3 does them in one
// control pass. Prints the median start's CPU microseconds.
// Target: under 2 ms of CPU (12 % of a frame).
// Then the control of a heavy scene (40 object tracks of 20 animated nodes,
// 8 characters, 64 effects): the median frame step's CPU microseconds.
// Target: under 0.4 ms of CPU (2.4 % of a frame).
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/matrix.h"
#include "core/memheap.h"
#include "core/pause.h"
#include "fixtures/as_builder.h"
#include "fixtures/bytes.h"
#include "scene/autoscene.h"

namespace {

constexpr double kTargetUs = 2000;
constexpr double kControlTargetUs = 400;

// Reads the calling thread's own CPU clock, so time spent blocked is left out of a sample, and so
// is work done on another thread.
double cpu_now_us() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return 1e6 * double(ts.tv_sec) + 1e-3 * double(ts.tv_nsec);
}

// Object trees with animated nodes and long command lists: about 1 MB.
fixtures::AsSceneSpec big_scene() {
  fixtures::AsSceneSpec s = fixtures::as_every_kind_scene();
  s.end = 600;
  for (int t = 0; t < 24; ++t) {
    fixtures::AsTrackSpec obj;
    obj.kind = 1;
    obj.name = "as_model";
    obj.has_object = true;
    obj.root.name = "root";
    for (int n = 0; n < 40; ++n) {
      fixtures::AsObjNode node;
      node.id = uint32_t(n + 1);
      node.name = "node";
      // All eleven curves start alike, then the first is replaced by one of 20 keys at times 0,
      // 0.5 and so on up to 9.5. The node is copied into the tree, so it must be complete before
      // the push_back.
      node.anime = std::vector<fixtures::AsCurve>(11, fixtures::as_line(0, 0, 10, 1));
      node.anime[0] = fixtures::AsCurve(20, {0, 0, 0, 0});
      for (int k = 0; k < 20; ++k) node.anime[0][size_t(k)].time = float(k) * 0.5f;
      obj.root.children.push_back(node);
    }
    // The commands sit at 0, 3, 6 up to 597, all below the scene's end of 600.
    for (int c = 0; c < 200; ++c) obj.seq.push_back(fixtures::as_cmd(c * 3, 3, {1, 2, 3, 4}));
    s.tracks.push_back(obj);
  }
  return s;
}

fixtures::AsSceneSpec heavy_scene() {
  fixtures::AsSceneSpec s;
  s.end = 1200;
  for (int t = 0; t < 40; ++t) {
    fixtures::AsTrackSpec obj;
    obj.kind = ASD_TRK_OBJECT;
    obj.name = "as_model";
    obj.has_object = true;
    obj.root.name = "root";
    fixtures::AsObjNode* parent = &obj.root;
    for (int n = 0; n < 19; ++n) {
      fixtures::AsObjNode node;
      node.id = uint32_t(n + 1);
      node.name = "node";
      // Each track has its own block of 20 matrix numbers: the children of track 0 take 0 to 18,
      // those of track 1 take 20 to 38.
      node.matrix = t * 20 + n;
      node.anime = std::vector<fixtures::AsCurve>(11);
      for (int c = 0; c < 9; ++c) node.anime[size_t(c)] = fixtures::as_line(0, 0, 20, float(c + 1));
      parent->children.push_back(node);
      // Children 0 to 3 hang under the root, 4 to 7 under child 3, 8 to 11 under child 7 and so
      // on. The pointer is taken after the push_back, and the list it points into does not grow
      // again, so it stays valid.
      if (n % 4 == 3) parent = &parent->children.back();  // a few levels deep
    }
    // The animated root brings the 19 children up to 20 animated nodes a track.
    obj.root.anime = std::vector<fixtures::AsCurve>(11, fixtures::as_line(0, 0, 20, 1));
    s.tracks.push_back(obj);
  }
  for (int c = 0; c < 8; ++c) {
    fixtures::AsTrackSpec ch;
    ch.kind = ASD_TRK_CHARA;
    ch.chara_name = "DECKCREW_01";
    ch.chain = {fixtures::AsChainNode{}, fixtures::AsChainNode{}};
    ch.chain[1].anime = std::vector<fixtures::AsCurve>(11, fixtures::as_line(0, 0, 20, 1));
    s.tracks.push_back(ch);
  }
  fixtures::AsTrackSpec fx;
  fx.kind = ASD_TRK_NULL;
  for (int e = 0; e < 64; ++e) fx.seq.push_back(fixtures::as_cmd(1, ASD_SEQ_EFFECT, {33, 0}, 5000));
  s.tracks.push_back(fx);
  s.points = {fixtures::AsPointSpec{}};
  return s;
}

// Median CPU of a frame step of the heavy scene; false when it did not play.
bool heavy_control(double* med) {
  // The path below is relative, so main must have changed into the temporary root first. The write
  // also replaces the big scene's file, which is why this runs after the start timings.
  const std::vector<uint8_t> image = fixtures::build_autoscene(heavy_scene());
  if (!fixtures::write_file("rom/as/as_test.bin", image)) return false;
  AUTOSCN rec;
  as_open_record(&rec, nullptr);
  as_start(&rec, ASID_TEST);
  ctrl_autoscene(&rec);  // loads and starts
  ctrl_autoscene(&rec);
  int effects = 0;
  for (const AS_EFFECT& e : rec.effect) effects += e.flag;
  // The counts must match what heavy_scene built: 40 object tracks, 8 characters and 64 effect
  // commands. Without this test a scene that failed to load would give a fast, meaningless median.
  const bool ok = rec.stat == AS_STAT_PLAY && rec.objects.size() == 40 && rec.charas.size() == 8 && effects == 64;
  std::vector<double> cpu;
  for (int i = 0; i < 600; ++i) {
    const double t0 = cpu_now_us();
    ctrl_autoscene(&rec);
    cpu.push_back(cpu_now_us() - t0);
  }
  as_finish(&rec);
  as_close_record(&rec);
  // nth_element puts only the middle sample in its place, which is enough here: index 300 of the
  // 600.
  std::nth_element(cpu.begin(), cpu.begin() + std::ptrdiff_t(cpu.size() / 2), cpu.end());
  *med = cpu[cpu.size() / 2];
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // At least 5 runs are made; an argument that is not a number reads as 0 and so gives 5.
  const int runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 100;
  const std::string root = fixtures::make_temp_dir("bench_autoscene");
  if (root.empty()) return 2;
  ::mkdir((root + "/rom").c_str(), 0755);
  ::mkdir((root + "/rom/as").c_str(), 0755);
  const std::vector<uint8_t> image = fixtures::build_autoscene(big_scene());
  if (!fixtures::write_file(root + "/rom/as/as_test.bin", image) || chdir(root.c_str()) != 0) return 2;
  if (!mh_is_active()) init_heap_manager();
  init_file_manager();
  prj_init_matrix();
  init_global_time();
  AUTOSCN rec;
  as_open_record(&rec, nullptr);
  std::vector<double> cpu;
  bool ok = true;
  for (int i = 0; i < runs; ++i) {
    // The start request stays outside the timed part; the one control pass after it is the sample.
    // The state is tested before as_finish, which ends the scene so that the next round starts
    // anew.
    as_start(&rec, ASID_TEST);
    const double t0 = cpu_now_us();
    ctrl_autoscene(&rec);
    cpu.push_back(cpu_now_us() - t0);
    ok = ok && rec.stat == AS_STAT_PLAY && rec.data.valid();
    as_finish(&rec);
  }
  as_close_record(&rec);
  std::vector<double> check;
  for (int i = 0; i < runs; ++i) {
    const double t0 = cpu_now_us();
    ok = ok && check_autoscene_image(image.data(), image.size());
    check.push_back(cpu_now_us() - t0);
  }
  std::nth_element(check.begin(), check.begin() + std::ptrdiff_t(check.size() / 2), check.end());
  std::printf("bench_autoscene: the check alone, median %.1f us CPU\n", check[check.size() / 2]);
  double ctrl_med = 0;
  const bool ctrl_ok = heavy_control(&ctrl_med);
  std::printf("bench_autoscene: heavy scene control, median %.1f us CPU per frame step (target under %.0f us)%s\n",
              ctrl_med, kControlTargetUs, ctrl_ok ? "" : ", SCENE NOT AS BUILT");
  (void)std::system(("rm -rf " + root).c_str());
  std::nth_element(cpu.begin(), cpu.begin() + std::ptrdiff_t(cpu.size() / 2), cpu.end());
  const double med = cpu[cpu.size() / 2];
  std::printf("bench_autoscene: %zu-byte scene, %d starts, median %.1f us CPU (target under %.0f us)%s\n",
              image.size(), runs, med, kTargetUs, ok ? "" : ", SCENE NOT STARTED");
  // Both medians must beat their targets and both scenes must have played. The median of the check
  // alone is printed but not judged. A failed set-up has already left with 2.
  return ok && med < kTargetUs && ctrl_ok && ctrl_med < kControlTargetUs ? 0 : 1;
}
