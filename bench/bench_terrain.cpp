// The terrain ring's cost per frame on every stage: the scene task's control
// pass (ring shift, matrices, visibility, fades, unit effects, collision
// window) and its display pass (queueing the units), in CPU microseconds of
// the median frame, and the frames per second of the whole frame at 1280 x 720
// (Mesa's software renderer under Xvfb). Target: control and queueing of the
// ring under 1 ms of CPU per frame on every stage; exits 1 on a miss.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_clock.h"
#include "core/task.h"
#include "fixtures/stage_world.h"
#include "render/object.h"
#include "stage/scene.h"
#include "stage/stgtbl.h"

namespace {


constexpr double kTargetUs = 1000.0;

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!fixtures::stage_world_ready()) {
    std::fprintf(stderr, "bench_terrain: no display\n");
    return 1;
  }
  bool miss = false;
  std::printf("stage  control_us  queue_us  total_us  target_us  fps\n");
  for (int id = 0; id < 38; ++id) {
    if (!fixtures::stage_world_open(id)) {
      std::printf("%5d  refused\n", id);
      miss = true;
      continue;
    }
    // Stages of large tiles, which reach behind the eye, take the software
    // renderer minutes per frame: the frame rate is measured on the trough
    // stages of small tiles only.
    const OBJSET_INDEX set = get_stage_data(id)->objset[0];
    const bool draw = set == OBJSET_VLY01 || set == OBJSET_MCH01 || set == OBJSET_PRL01 || set == OBJSET_CYN01;
    for (int i = 0; i < 2; ++i) {
      fixtures::stage_world_control();
      if (draw) fixtures::stage_world_draw();
    }
    std::vector<double> ctrl, queue;
    const int frames = 120, drawn = 3;
    for (int i = 0; i < frames; ++i) {
      const double t0 = thread_us();
      fixtures::stage_world_control();
      ctrl.push_back(thread_us() - t0);
      // The display pass of the scene alone: the fields' units into the queue.
      refresh_object();
      const double t1 = thread_us();
      get_scene_work() ? disp_task() : void();
      queue.push_back(thread_us() - t1);
      refresh_object();
    }
    const double w0 = wall_us();
    for (int i = 0; i < drawn && draw; ++i) {
      fixtures::stage_world_control();
      fixtures::stage_world_draw();
    }
    const double fps = draw ? drawn * 1e6 / (wall_us() - w0) : 0.0;
    const double c = median(ctrl), q = median(queue);
    const bool ok = c + q < kTargetUs;
    miss = miss || !ok;
    std::printf("%5d  %10.1f  %8.1f  %8.1f  %9.0f  %5.1f%s%s\n", id, c, q, c + q, kTargetUs, fps,
                draw ? "" : " (not drawn)", ok ? "" : "  MISS");
    fixtures::stage_world_close();
  }
  return miss ? 1 : 0;
}
