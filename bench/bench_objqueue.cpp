// The object queue under load: N objects of the placeholder set queued,
// culled and sorted, then drawn by the 3D passes in a 1280 x 720 window (run
// under Xvfb). Prints the median frame's CPU microseconds of the queue phase
// (loading each placement and putting it, culling; sorting) and of the draw
// phase, and frames per second. The placements are built beforehand: that is
// the callers' scene work, not the queue's.
// Target: the queue phase under 1 ms of CPU for 10,000 objects.
#include <benchmark/benchmark.h>

#include "bench_clock.h"
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "core/file.h"
#include "core/matrix.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/objset_builder.h"
#include "fixtures/shader_builder.h"
#include "render/graphics.h"
#include "render/object.h"
#include "render/objset.h"
#include "render/rndpass.h"

namespace {

bool ready = false;


bool set_up() {
  if (ready) return true;
  if (!fixtures::ensure_game_window(12)) return false;  // 1280 x 720
  const std::string root = fixtures::make_temp_dir("bench_objqueue");
  if (std::system(("mkdir -p " + root + "/rom " + root + "/shader/asm").c_str()) != 0) return false;
  if (!fixtures::write_shader_files(root + "/shader/asm")) return false;
  for (const fixtures::PlaceholderObjset& s : fixtures::placeholder_objsets())
    if (!fixtures::write_objset(root, s.name, s.set, s.model, s.textures)) return false;
  if (chdir(root.c_str()) != 0) return false;
  fixtures::ensure_graphics();
  init_file_manager();
  init_objset();
  if (!load_objset(OBJSET_AC)) return false;
  init_camera();
  open_camera(0);
  set_camera(0);
  Vector3f eye(0, 0, 0), rot(0, 0, 0);
  set_camera_normal(&eye, &rot);
  set_camera_clip_plane(1.0f, 5000.0f);
  enable_switching_camera(0);
  ctrl_camera();
  set_camera(0);
  get_camera_matrix(get_disp_camera_matrix(nullptr));
  get_camera_inverse_matrix(get_disp_camera_inverse_matrix(nullptr));
  ready = true;
  return true;
}

// Placements of n aircraft on a grid that fills the view. Building them is
// the callers' scene work, done before the queue phase is timed.
std::vector<Matrix4f> placements(int n) {
  std::vector<Matrix4f> out(static_cast<size_t>(n));
  int side = 1;
  while (side * side < n) ++side;
  const float dist = 100.0f + 2.0f * float(side);
  for (int i = 0; i < n; ++i) {
    const float gx = side > 1 ? float(i % side) / float(side - 1) - 0.5f : 0.0f;
    const float gy = side > 1 ? float(i / side) / float(side - 1) - 0.5f : 0.0f;
    const float z = -dist - float(i % 9) * 4.0f;
    Matrix4f& m = out[size_t(i)];
    m.setIdentity();
    m.mul_translate(gx * 0.7f * -z, gy * 0.4f * -z, z);
    m.mul_rotate_y(float(i) * 0.37f);
  }
  return out;
}

// Queues the aircraft as display functions do: load the placement, put.
void queue(const std::vector<Matrix4f>& at) {
  refresh_object();
  begin_instance_object();
  for (size_t i = 0; i < at.size(); ++i) {
    prj_apply_matrix_to_gl(at[i]);
    put_obj(make_objid(OBJSET_AC, int(i % 3)));
  }
  end_instance_object();
}

// The depth sort the drawing does first, on a copy of each list.
void sort_lists() {
  static ObjectList copy;
  for (int p = 0; p < OBJ_PRIO_MAX; ++p) {
    const ObjectList& l = object.obj_list[OBJPUT_NORMAL][p];
    if (l.empty()) continue;
    copy.assign(l.begin(), l.end());
    sort_object_list(&copy, true);
    benchmark::DoNotOptimize(copy.data());
  }
}

void draw() {
  rndpass_render_single_pass(RP_PASSID_BGN_SCREEN);
  rndpass_render_single_pass(RP_PASSID_ALL_3D);
  glFinish();
}

void BM_ObjectQueue(benchmark::State& state) {
  if (!set_up()) {
    state.SkipWithError("no display or no placeholder set");
    return;
  }
  const int n = int(state.range(0));
  const std::vector<Matrix4f> at = placements(n);
  // Programs load and the driver warms up on the first frames.
  for (int i = 0; i < 2; ++i) {
    queue(at);
    draw();
  }
  // Per-frame medians: a stall of a shared machine moves one frame, not the figure.
  std::vector<double> queue_cpu, sort_cpu, draw_cpu;
  double frame_wall = 0;
  int entries = 0;
  for (auto _ : state) {
    const double w0 = wall_us();
    const double t0 = thread_us();
    queue(at);
    const double t1 = thread_us();
    entries = int(object.obj_list[OBJPUT_NORMAL][OBJ_PRIO_DEFAULT].size());
    sort_lists();
    const double t2 = thread_us();
    draw();
    const double t3 = thread_us();
    frame_wall += wall_us() - w0;
    queue_cpu.push_back(t1 - t0);
    sort_cpu.push_back(t2 - t1);
    draw_cpu.push_back(t3 - t2);
  }
  std::vector<double> phase(queue_cpu.size());
  for (size_t i = 0; i < phase.size(); ++i) phase[i] = queue_cpu[i] + sort_cpu[i];
  const double q = median(queue_cpu), s = median(sort_cpu), p = median(phase), d = median(draw_cpu);
  const double fps = double(state.iterations()) * 1e6 / frame_wall;
  state.counters["queue_cull_us"] = q;
  state.counters["sort_us"] = s;
  state.counters["queue_phase_us"] = p;
  state.counters["draw_cpu_us"] = d;
  state.counters["fps"] = fps;
  state.counters["entries"] = entries;
  state.counters["us_per_object"] = p / double(n);
  std::printf(
      "N=%d queue+cull %.1f us, sort %.1f us, queue phase %.1f us, draw %.1f us CPU, %.1f fps, %d entries\n",
      n, q, s, p, d, fps, entries);
}

// The GL part of each put: loading the placement and reading it back.
void BM_PlacementRoundTrip(benchmark::State& state) {
  if (!set_up()) {
    state.SkipWithError("no display");
    return;
  }
  Matrix4f m, out;
  m.setIdentity();
  for (auto _ : state) {
    m.m03 += 1.0f;
    prj_apply_matrix_to_gl(m);
    glGetFloatv(GL_TRANSPOSE_MODELVIEW_MATRIX, &out.m00);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_PlacementRoundTrip);

BENCHMARK(BM_ObjectQueue)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
