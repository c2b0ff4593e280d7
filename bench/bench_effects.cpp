// One-frame billboards under load: N camera-facing quads built straight into
// the particle store and queued, then the frame's one upload (the first batch
// drawn). Prints the median frame's CPU time per quad beside the target and
// exits non-zero on a miss. Run under Xvfb.
// Target: at most 60 ns of CPU a quad (the full store, 31,999 quads, under 2 ms).
// The explosion cases are in bench_explosion_cases.h.
// Clouds: 200 clouds of 32 billboards in view, display fill under 1.5 ms CPU.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/pause.h"
#include "core/task.h"
#include "effect/cloud.h"
#include "effect/effect.h"
#include "effect/particle.h"
#include "effect/smoke.h"
#include "effect/smoke_int.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/view_setup.h"
#include "render/object.h"

namespace {

constexpr double kTargetNs = 60.0;
// The build and upload shares of the last frame_ns call, whose return value is their sum. The next
// call overwrites them, so main copies them after each frame.
double g_build_ns = 0, g_upload_ns = 0;

double thread_ns() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e9 + double(ts.tv_nsec);
}

// Works on a copy, so the caller's samples keep their order. The list must not be empty; with an
// even count the upper middle is taken, such as index 15 of 30.
double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// CPU nanoseconds a quad for one frame of n quads.
double frame_ns(int n) {
  // Both calls come before the first clock reading, so the frame's preparation is not charged to
  // the quads.
  ctrl_task();  // the renderer's frame start
  refresh_object();
  const COLORV col{1, 0.8f, 0.6f, 1};
  const Vector2f size(0.5f, 0.5f);
  const double t0 = thread_ns();
  for (int i = 0; i < n; ++i) {
    // Rows of 200 quads, 0.1 apart: 31,999 quads fill 160 rows, x from -10 to 9.9 and y from -8 to
    // 7.9, at seven depths from -20 to -26.
    const Vector3f at(float(i % 200) * 0.1f - 10, float(i / 200) * 0.1f - 8, -20.0f - float(i % 7));
    efc_put_billboard_particle(EfcPtclType(i & 7), &at, &col, &size, float(i) * 0.01f, OBJ_PRIO_DEFAULT);
  }
  const double t1 = thread_ns();
  // The first batch drawn uploads the frame's store.
  for (int p = 0; p < OBJ_PRIO_MAX; ++p) {
    // Takes the first queued object of the lowest non-empty priority and stops there, so the
    // upload is timed with one batch and not with the drawing of all of them.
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

// ---- Smoke.

struct SmokeMix {
  int trails, normals, anims, sparks, strips;
};

struct SmokeScene {
  // Handles are kept just for the kinds that update() feeds; the normal smokes and the strips are
  // created and then left alone.
  std::vector<EfHd> trails, anims, sparks;
  int frame = 0;

  explicit SmokeScene(const SmokeMix& m) {
    for (int i = 0; i < m.trails; ++i) trails.push_back(make(EFC_SMOKE_TYPE_MSL, pos_of(i, 0)));
    for (int i = 0; i < m.normals; ++i) make(EFC_SMOKE_TYPE_NORMAL00, grid(i, -300));
    for (int i = 0; i < m.anims; ++i) anims.push_back(make(EFC_SMOKE_TYPE_DMGSMK, grid(i, -400)));
    for (int i = 0; i < m.sparks; ++i) sparks.push_back(make(EFC_SMOKE_TYPE_SPARK_BLUR, grid(i, -150)));
    for (int i = 0; i < m.strips; ++i) make(EFC_SMOKE_TYPE_VAPOR, grid(i, -100));
  }
  static EfHd make(EfcSmokeType t, const Vector3f& p) {
    const Vector3f v(0, 0.3f, 0);
    const EfcSmokeParam sp{&p, &v, nullptr, nullptr, nullptr, {0}};
    return efc_smoke_create(t, EFC_RELMAT_NONE, &sp);
  }
  // Columns 12 apart, centred on x 0 from -114 to 114; 200 emitters make 10 rows, y from -40 to
  // 68.
  static Vector3f grid(int i, float z) { return Vector3f(float(i % 20) * 12 - 114, float(i / 20) * 12 - 40, z); }
  // The trails circle in front of the camera, two units a frame.
  static Vector3f pos_of(int i, int f) {
    // The step is 0.02 radians, so a trail at radius 100 moves 2 units a frame and one at the
    // widest radius, 145, moves 2.9.
    const float a = float(f) * 0.02f + float(i) * 0.4f, r = 100.0f + float(i % 10) * 5;
    return Vector3f(r * std::cos(a), float(i / 10) * 6 - 60, -500 + r * std::sin(a));
  }
  // The callers' part of a frame: trails move and emit, animations emit every fourth frame.
  void update() {
    // Counted up first, because the constructor has already placed the trails at frame 0.
    ++frame;
    for (size_t i = 0; i < trails.size(); ++i) {
      const Vector3f p = pos_of(int(i), frame);
      const EfcSmokeParam sp{&p, nullptr, nullptr, nullptr, nullptr, {0}};
      efc_smoke_update(trails[i], &sp);
    }
    const EfcSmokeParam none{nullptr, nullptr, nullptr, nullptr, nullptr, {0}};
    // Adding the index staggers the emitters: with 200 of them, 50 emit in each frame instead of
    // all 200 in every fourth.
    for (size_t i = 0; i < anims.size(); ++i)
      if ((frame + int(i)) % 4 == 0) efc_smoke_update(anims[i], &none);
    for (size_t i = 0; i < sparks.size(); ++i)
      if ((frame + int(i)) % 8 == 0) efc_smoke_update(sparks[i], &none);
  }
};

struct SmokeFigures {
  // Both times are medians in milliseconds. The vertices and refusals are the worst timed frame's,
  // while the particles are counted once after the last frame.
  double ctrl_ms, disp_ms;
  int vertices, refused, particles;
};

SmokeFigures run_smoke(const SmokeMix& m) {
  // Clears the effects of an earlier mix, which would otherwise add to this one's load. It has to
  // come before the scene creates its own emitters.
  delete_all_effect(0);
  ctrl_task();
  SmokeScene scene(m);
  for (int f = 0; f < 120; ++f) {  // to the steady state
    scene.update();
    ctrl_task();
  }
  std::vector<double> ctrl, disp;
  int vertices = 0, refused = 0;
  for (int f = 0; f < 60; ++f) {
    refresh_object();
    const double t0 = thread_ns();
    scene.update();
    ctrl_task();
    const double t1 = thread_ns();
    // Reset right before the display pass, so the count read after it belongs to this frame's fill
    // alone.
    efc_smoke_reset_refusals();
    disp_task();
    const double t2 = thread_ns();
    ctrl.push_back((t1 - t0) * 1e-6);
    disp.push_back((t2 - t1) * 1e-6);
    // Asks for zero vertices and uses the result as the store's fill level, which report_smoke
    // prints against PTCL_VTX_MAX.
    vertices = std::max(vertices, particle_get_buffer(nullptr, 0));
    refused = std::max(refused, efc_smoke_refusals());
  }
  int particles = 0, by_type[EFC_SMOKE_TYPE_MAX] = {};
  // Only slots with their flag set are counted, since the others hold no live emitter.
  for (int i = 0; i < EFC_SMOKE_SLOT_MAX; ++i)
    if (efms_mslNo_tbl[i].flag) particles += msmk_stack[i].smk.cnt, by_type[msmk_stack[i].smk.type] += msmk_stack[i].smk.cnt;
  for (int t = 0; t < EFC_SMOKE_TYPE_MAX; ++t)
    if (by_type[t]) std::printf("  smoke type %d: %d particles\n", t, by_type[t]);
  return SmokeFigures{median(ctrl), median(disp), vertices, refused, particles};
}

bool report_smoke(const char* name, const SmokeFigures& f, double ctrl_max, double disp_max) {
  // Only the two times decide; refusals and store use are printed for the reader.
  const bool hit = f.ctrl_ms <= ctrl_max && f.disp_ms <= disp_max;
  std::printf(
      "smoke %s: control %.3f ms (target <= %.2f), display fill %.3f ms (target <= %.2f); %d particles, "
      "store %d of %d vertices, %d refused %s\n",
      name, f.ctrl_ms, ctrl_max, f.disp_ms, disp_max, f.particles, f.vertices, int(PTCL_VTX_MAX), f.refused,
      hit ? "ok" : "MISSED");
  return hit;
}

// ---- Clouds: 200 clouds of 32 billboards spread over the view far ahead.
bool run_clouds(double disp_max) {
  ctrl_task();
  std::vector<EfHd> clouds;
  for (int i = 0; i < 200; ++i) {
    // A grid of 20 by 10 clouds centred on the view axis. Its depth of 60,000 relies on the far
    // plane of 100,000 that main sets beforehand.
    const Vector3f at(float(i % 20) * 2400 - 22800, float(i / 20) * 1800 - 8100, -60000);
    const EfcCloudParam p{&at, nullptr};
    clouds.push_back(efc_cloud_create(EFC_CLOUD_TYPE_TEST, EFC_RELMAT_NONE, &p));
  }
  std::vector<double> disp;
  int quads = 0;
  for (int f = 0; f < 60; ++f) {
    refresh_object();
    ctrl_task();
    const double t0 = thread_ns();
    disp_task();
    disp.push_back((thread_ns() - t0) * 1e-6);
    // Read after the display pass has queued the billboards and before the next refresh_object;
    // the last frame's count is the one judged.
    quads = int(object.obj_list[OBJPUT_NORMAL][OBJ_PRIO_DEFAULT].size());
  }
  efc_cloud_delete_all();
  ctrl_task();
  const double ms = median(disp);
  // More than 5,760 of the 6,400 billboards must be queued, so a fill that is fast because clouds
  // are missing does not pass.
  const bool hit = ms <= disp_max && quads > 200 * 32 * 9 / 10;
  std::printf("clouds 200 x 32: display fill %.3f ms (target <= %.2f), %d billboards queued of %d %s\n", ms,
              disp_max, quads, 200 * 32, hit ? "ok" : "MISSED");
  return hit;
}

}  // namespace

#include "bench_explosion_cases.h"

namespace {

// Arguments name the cases to run (billboards, smoke, explosions, clouds); none: all.
bool wanted(int argc, char** argv, const char* name) {
  if (argc < 2) return true;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], name) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (!fixtures::ensure_graphics()) {
    std::printf("bench_effects: no display\n");
    // Without a display nothing is measured, and the exit code is 0 so that this does not count as
    // a missed target.
    return 0;
  }
  if (chdir(fixtures::make_temp_dir("bench_effects").c_str()) != 0) return 1;
  init_pause();
  init_global_time();
  init_task(nullptr, nullptr);
  init_object();
  entry_task_particle(0);
  entry_task_effect(0);
  bool ok = true;
  for (int n : {1000, 8000, 31999}) {
    if (!wanted(argc, argv, "billboards")) break;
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
  fixtures::setup_camera_at_origin(0.1f, 100000.0f);
  if (wanted(argc, argv, "smoke")) {
    // The report stands before "&& ok", so the case still runs and prints after an earlier miss.
    // The mixes add up to 600 and 60 emitters.
    ok = report_smoke("600 emitters", run_smoke(SmokeMix{200, 200, 200, 0, 0}), 1.0, 2.5) && ok;
    ok = report_smoke("busy stage, 60 emitters", run_smoke(SmokeMix{10, 20, 20, 5, 5}), 0.5, 0.5) && ok;
  }
  if (wanted(argc, argv, "explosions")) ok = expbench::run(thread_ns) && ok;
  if (wanted(argc, argv, "clouds")) ok = run_clouds(1.5) && ok;
  dest_task();
  return ok ? 0 : 1;
}
