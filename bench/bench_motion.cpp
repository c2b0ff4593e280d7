// Character motion of one busy frame: 16 motion handles on the placeholder
// figure, each walking with a blend running every 30 frames, advanced and
// evaluated (curves, node tree, smoothing). Prints the median frame's CPU
// microseconds. The character queueing and props are not part of it yet.
// Target: under 0.5 ms of CPU per frame.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "camera/motion_handle.h"
#include "core/file.h"
#include "core/matrix.h"
#include "core/memheap.h"
#include "core/pause.h"
#include "fixtures/bytes.h"
#include "fixtures/motion_builder.h"
#include "fixtures/namedb_builder.h"

namespace {

constexpr double kTargetUs = 500;
constexpr int kCharacters = 16;

double cpu_now_us() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return 1e6 * double(ts.tv_sec) + 1e-3 * double(ts.tv_nsec);
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
  const std::string root = fixtures::make_temp_dir("bench_motion");
  if (root.empty() || std::system(("mkdir -p " + root + "/rom").c_str()) != 0) return 2;
  const auto motions = fixtures::mot_man_motions();
  if (!fixtures::write_file(root + "/rom/mot_man.bin", fixtures::build_motion_set(motions)) ||
      !fixtures::write_file(root + "/rom/mot_bone.bin",
                            fixtures::build_bone_file({fixtures::mot_man_skeleton()})) ||
      !fixtures::write_namedb(root + "/rom/motdb.bin", {}, fixtures::DbForm::kDictionary))
    return 2;
  if (chdir(root.c_str()) != 0) return 2;
  if (!mh_is_active()) init_heap_manager();
  init_file_manager();
  init_motion();
  prj_init_matrix();
  init_global_time();
  set_global_time_ratio(1.0f);
  mot_init_motion(kCharacters);
  int h[kCharacters];
  for (int i = 0; i < kCharacters; ++i) {
    h[i] = mot_open();
    mot_req_mot_change(h[i], get_motion(0, i % 3));
    mot_set_loop(h[i], 1);
  }

  std::vector<double> cpu;
  for (int f = 0; f < frames; ++f) {
    const double t0 = cpu_now_us();
    for (int i = 0; i < kCharacters; ++i) {
      if ((f + i) % 30 == 0) {
        mot_req_mot_change(h[i], get_motion(0, (f / 30 + i) % 3));
        mot_set_loop(h[i], 1);
        mot_set_smth(h[i], 10.0f);
      }
      ctrl_motion(h[i]);
    }
    cpu.push_back(cpu_now_us() - t0);
  }
  mot_dest_motion();
  dest_motion();
  (void)std::system(("rm -rf " + root).c_str());

  std::nth_element(cpu.begin(), cpu.begin() + std::ptrdiff_t(cpu.size() / 2), cpu.end());
  const double med = cpu[cpu.size() / 2];
  std::printf("bench_motion: %d characters, %d frames, median %.1f us CPU per frame (target under %.0f us)\n",
              kCharacters, frames, med, kTargetUs);
  return med < kTargetUs ? 0 : 1;
}
