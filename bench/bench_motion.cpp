// Characters of one busy frame: 16 placeholder characters, each holding a
// flag, walking with an upper-body wave and a blend every 30 frames. The
// character task's control (two-layer motion, root travel, screen test,
// props) and display (the pieces' blend matrices, hands, shadow, props,
// handed to a hook that copies each entry as the object queue does) run every
// frame. Prints the median frame's CPU microseconds.
// Target: under 0.5 ms of CPU per frame.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "chara/rob.h"
#include "core/file.h"
#include "core/matrix.h"
#include "core/memheap.h"
#include "core/pause.h"
#include "core/system.h"
#include "core/task.h"
#include "fixtures/bytes.h"
#include "fixtures/motion_builder.h"
#include "fixtures/namedb_builder.h"
#include "core/screen.h"

namespace {

constexpr double kTargetUs = 500;
constexpr int kCharacters = 16;

// What a queued entry costs the caller: its matrices copied into the pool.
struct Entry {
  OBJID id;
  int num;
  Matrix4f m[4];
};
std::vector<Entry> pool;
void put(OBJID id, const Matrix4f& m) { pool.push_back({id, 1, {m, m, m, m}}); }
void trnsl(OBJID id, float, bool, const Matrix4f& m) { put(id, m); }
void blend(OBJID id, const Matrix4f* mtx, int num) {
  Entry e{id, num, {}};
  for (int i = 0; i < num && i < 4; ++i) e.m[i] = mtx[i];
  pool.push_back(e);
}
const RobDrawHook kQueueCopy = {put, trnsl, blend};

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
  init_system_work();
  set_screen_size(640, 480);
  init_camera();
  open_camera(0);
  set_camera(0);
  Vector3f eye(0, 1, 8), rot(0, 0, 0);
  set_camera_normal(&eye, &rot);
  ctrl_camera();
  init_task(nullptr, nullptr);
  entry_task_rob();
  set_rob_draw_hook(&kQueueCopy);
  pool.reserve(4096);
  ROB* rob[kCharacters];
  for (int i = 0; i < kCharacters; ++i) {
    rob[i] = rob_open();
    if (!rob[i]) return 2;
    rob_set_chara(rob[i], i % ROB_CHARA_MAX);
    rob_set_pos(rob[i], Vector3f(float(i % 4) - 1.5f, 0, -float(i / 4)));
    rob_set_motion_lower(rob[i], get_motion(0, 1));
    rob_set_motion_upper(rob[i], get_motion(0, 2));
    rob_set_motion_loop(rob[i], 1);
    rob_set_flag(rob[i], M_ROB_TRANS_CANCEL);  // walk on the spot, in view
    rob_set_props(rob[i], PROPS_FLAG);
  }
  void* work = get_task_work(find_task_tid(TID_ROB));

  std::vector<double> cpu;
  size_t entries = 0;
  for (int f = 0; f < frames; ++f) {
    pool.clear();
    const double t0 = cpu_now_us();
    for (int i = 0; i < kCharacters; ++i) {
      if ((f + i) % 30 == 0) {
        rob_change_motion(rob[i], get_motion(0, (f / 30 + i) % 3));
        rob_set_motion_loop(rob[i], 1);
        rob_set_motion_smth(rob[i], 10.0f);
      }
    }
    ctrl_rob_task(work);
    disp_rob_task(work);
    cpu.push_back(cpu_now_us() - t0);
    entries = pool.size();
  }
  set_rob_draw_hook(nullptr);
  dest_task();
  dest_motion();
  (void)std::system(("rm -rf " + root).c_str());

  std::nth_element(cpu.begin(), cpu.begin() + std::ptrdiff_t(cpu.size() / 2), cpu.end());
  const double med = cpu[cpu.size() / 2];
  std::printf(
      "bench_motion: %d characters with props, %zu entries queued per frame, %d frames, median %.1f us CPU "
      "per "
      "frame (target under %.0f us)\n",
      kCharacters, entries, frames, med, kTargetUs);
  return med < kTargetUs ? 0 : 1;
}
