// One-frame billboards under load: N camera-facing quads built straight into
// the particle store and queued, then the frame's one upload (the first batch
// drawn). Prints the median frame's CPU time per quad beside the target and
// exits non-zero on a miss. Run under Xvfb.
// Target: at most 60 ns of CPU a quad (the full store, 31,999 quads, under 2 ms).
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/pause.h"
#include "core/task.h"
#include "effect/effect.h"
#include "effect/particle.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "render/object.h"

namespace {

constexpr double kTargetNs = 60.0;
double g_build_ns = 0, g_upload_ns = 0;

double thread_ns() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// CPU nanoseconds a quad for one frame of n quads.
double frame_ns(int n) {
  ctrl_task();  // the renderer's frame start
  refresh_object();
  const COLORV col{1, 0.8f, 0.6f, 1};
  const Vector2f size(0.5f, 0.5f);
  const double t0 = thread_ns();
  for (int i = 0; i < n; ++i) {
    const Vector3f at(float(i % 200) * 0.1f - 10, float(i / 200) * 0.1f - 8, -20.0f - float(i % 7));
    efc_put_billboard_particle(EfcPtclType(i & 7), &at, &col, &size, float(i) * 0.01f, OBJ_PRIO_DEFAULT);
  }
  const double t1 = thread_ns();
  // The first batch drawn uploads the frame's store.
  for (int p = 0; p < OBJ_PRIO_MAX; ++p) {
    const ObjectList& l = object.obj_list[OBJPUT_NORMAL][p];
    if (!l.empty()) {
      put_particle_exec(&l[0]->args.ptcl, nullptr, nullptr);
      break;
    }
  }
  const double t2 = thread_ns();
  g_build_ns = (t1 - t0) / double(n);
  g_upload_ns = (t2 - t1) / double(n);
  return (t2 - t0) / double(n);
}

}  // namespace

int main() {
  if (!fixtures::ensure_graphics()) {
    std::printf("bench_effects: no display\n");
    return 0;
  }
  if (chdir(fixtures::make_temp_dir("bench_effects").c_str()) != 0) return 1;
  init_pause();
  init_task(nullptr, nullptr);
  init_object();
  entry_task_particle(0);
  entry_task_effect(0);
  bool ok = true;
  for (int n : {1000, 8000, 31999}) {
    std::vector<double> v, build, upload;
    for (int f = 0; f < 30; ++f) {
      v.push_back(frame_ns(n));
      build.push_back(g_build_ns);
      upload.push_back(g_upload_ns);
    }
    const double ns = median(v);
    const bool hit = ns <= kTargetNs;
    ok = ok && hit;
    std::printf(
        "billboards N=%d: %.1f ns CPU a quad (build and queue %.1f, upload %.1f), %.3f ms a frame "
        "(target <= %.0f ns a quad) %s\n",
        n, ns, median(build), median(upload), ns * n * 1e-6, kTargetNs, hit ? "ok" : "MISSED");
  }
  dest_task();
  return ok ? 0 : 1;
}
