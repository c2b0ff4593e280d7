// The object queue under load: N objects of the placeholder set queued,
// culled and sorted, then drawn by the 3D passes in a 1280 x 720 window (run
// under Xvfb). Prints the median frame's CPU microseconds of the queue phase
// (loading each placement and putting it, culling; sorting) and of the draw
// phase, and frames per second. The placements are built beforehand: that is
// the callers' scene work, not the queue's.
// A second case queues 10,000 entries of mixed objects and lights of a set
// whose instance maximum is 4, so that instance collection runs over them.
// A third draws some 10,000 textured triangles through the queue and, in the
// same run, through a plain GL program (buffer objects, one draw per object,
// fixed-function texturing) from the same placements and projection.
// Targets: the queue phase under 1 ms of CPU for 10,000 objects, with or
// without instance collection; the queue's draw at most twice the plain
// program's CPU time (the process's, so the renderer's threads count; the
// calling thread's share is printed beside it).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include "bench_clock.h"
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_target.h"
#include "camera/camera.h"
#include "core/file.h"
#include "core/matrix.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/objset_builder.h"
#include "fixtures/shader_builder.h"
#include "render/graphics.h"
#include "render/light.h"
#include "render/ogl_util.h"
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
  const std::vector<fixtures::PlaceholderObjset> sets = fixtures::placeholder_objsets();
  for (const fixtures::PlaceholderObjset& s : sets)
    if (!fixtures::write_objset(root, s.name, s.set, s.model, s.textures)) return false;
  // The aircraft again as the enemy set, whose instance maximum is 4.
  const fixtures::PlaceholderObjset& ac = sets[0];
  if (!fixtures::write_objset(root, "enm", OBJSET_ENM, ac.model, ac.textures, false)) return false;
  if (chdir(root.c_str()) != 0) return false;
  fixtures::ensure_graphics();
  init_file_manager();
  init_objset();
  if (!load_objset(OBJSET_AC) || !load_objset(OBJSET_ENM)) return false;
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

// Mixed objects and lights of the enemy set: many kinds, each gathering.
void queue_mixed(const std::vector<Matrix4f>& at) {
  refresh_object();
  begin_instance_object();
  for (size_t i = 0; i < at.size(); ++i) {
    prj_apply_matrix_to_gl(at[i]);
    set_light(LightID((i / 3) % 16));
    add_light(LightID((i / 48) % 16));
    put_obj(make_objid(OBJSET_ENM, int(i % 3)));
  }
  set_light(LIGHT_ID_DEFAULT);
  end_instance_object();
}

void BM_InstanceCollection(benchmark::State& state) {
  if (!set_up()) {
    state.SkipWithError("no display or no placeholder set");
    return;
  }
  const std::vector<Matrix4f> at = placements(int(state.range(0)));
  std::vector<double> cpu;
  int entries = 0, instances = 0;
  for (auto _ : state) {
    const double t0 = thread_us();
    queue_mixed(at);
    cpu.push_back(thread_us() - t0);
    entries = 0;
    instances = 0;
    for (const ObjectData* e : object.obj_list[OBJPUT_NORMAL][OBJ_PRIO_DEFAULT]) {
      ++entries;
      instances += e->instance;
    }
  }
  refresh_object();
  state.counters["queue_phase_us"] = median(cpu);
  state.counters["entries"] = entries;
  state.counters["objects"] = instances;
  std::printf("N=%d mixed, instance maximum 4: queue phase %.1f us, %d objects in %d entries\n",
              int(state.range(0)), median(cpu), instances, entries);
}

// The plain program's copy of the aircraft: buffer objects and a texture.
struct PlainModel {
  GLuint vb = 0, ib = 0, tex = 0;
  GLsizei indices = 0;
};

std::vector<PlainModel> plain_models() {
  std::vector<PlainModel> out;
  const std::vector<fixtures::PlaceholderObjset> sets = fixtures::placeholder_objsets();
  const fixtures::PlaceholderObjset& ac = sets[0];
  const uint32_t colours[3] = {0xFF8C7B6B, 0xFF4F6F4F, 0xFF505A78};
  for (size_t k = 0; k < ac.model.objects.size() && k < 3; ++k) {
    const fixtures::MeshSpec& m = ac.model.objects[k].meshes[0];
    std::vector<float> v;  // position, normal, uv
    for (uint32_t i = 0; i < m.num_vertex; ++i) {
      for (int c = 0; c < 3; ++c) v.push_back(m.streams[0][3 * i + c]);
      for (int c = 0; c < 3; ++c) v.push_back(m.streams[1].empty() ? 0.0f : m.streams[1][3 * i + c]);
      for (int c = 0; c < 2; ++c) v.push_back(m.streams[4].empty() ? 0.0f : m.streams[4][2 * i + c]);
    }
    std::vector<uint32_t> idx;
    for (const fixtures::SubMeshSpec& sm : m.submeshes) idx.insert(idx.end(), sm.indices.begin(), sm.indices.end());
    PlainModel p;
    p.indices = GLsizei(idx.size());
    glGenBuffers(1, &p.vb);
    glBindBuffer(GL_ARRAY_BUFFER, p.vb);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * 4), v.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &p.ib);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, p.ib);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
    std::vector<uint32_t> texels(16 * 16, colours[k]);
    glGenTextures(1, &p.tex);
    glBindTexture(GL_TEXTURE_2D, p.tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    out.push_back(p);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  return out;
}

// The same placements drawn by a plain program with the queue's projection.
void plain_draw(const std::vector<PlainModel>& models, const std::vector<Matrix4f>& at, const float* projection) {
  glUseProgramObjectARB(0);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glDisable(GL_VERTEX_PROGRAM_ARB);
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  glDisable(GL_BLEND);
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixf(projection);
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_TEXTURE_2D);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  for (size_t i = 0; i < at.size(); ++i) {
    const PlainModel& p = models[i % models.size()];
    glBindTexture(GL_TEXTURE_2D, p.tex);
    glBindBuffer(GL_ARRAY_BUFFER, p.vb);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, p.ib);
    glVertexPointer(3, GL_FLOAT, 32, reinterpret_cast<const void*>(0));
    glNormalPointer(GL_FLOAT, 32, reinterpret_cast<const void*>(12));
    glTexCoordPointer(2, GL_FLOAT, 32, reinterpret_cast<const void*>(24));
    glLoadTransposeMatrixf(&at[i].m00);
    glDrawElements(GL_TRIANGLES, p.indices, GL_UNSIGNED_INT, nullptr);
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  glFinish();
}

// What each path hands the renderer, from the pipeline statistics: the two
// submit the same vertices and triangles, so a gap in time is the cost per
// vertex or fragment of the programs and state, not of the geometry.
void print_pipeline_statistics(const char* what, void (*run)()) {
  if (!ogl_has_extension("GL_ARB_pipeline_statistics_query")) return;
  const GLenum kinds[3] = {GL_VERTEX_SHADER_INVOCATIONS_ARB, GL_PRIMITIVES_SUBMITTED_ARB,
                           GL_FRAGMENT_SHADER_INVOCATIONS_ARB};
  GLuint q[3];
  glGenQueries(3, q);
  for (int k = 0; k < 3; ++k) glBeginQuery(kinds[k], q[k]);
  run();
  for (int k = 0; k < 3; ++k) glEndQuery(kinds[k]);
  GLuint64 r[3];
  for (int k = 0; k < 3; ++k) glGetQueryObjectui64v(q[k], GL_QUERY_RESULT, &r[k]);
  glDeleteQueries(3, q);
  std::printf("%s: %llu vertex shader runs, %llu triangles, %llu fragment shader runs\n", what,
              static_cast<unsigned long long>(r[0]), static_cast<unsigned long long>(r[1]),
              static_cast<unsigned long long>(r[2]));
}

// About 10,000 triangles of aircraft, through the queue and the plain program
// alternately, so both see the same machine.
void BM_DrawAgainstPlainGL(benchmark::State& state) {
  if (!set_up()) {
    state.SkipWithError("no display or no placeholder set");
    return;
  }
  static const std::vector<PlainModel> models = plain_models();
  int triangles_per_three = 0;
  for (const PlainModel& p : models) triangles_per_three += p.indices / 3;
  const int n = 3 * ((10000 + triangles_per_three - 1) / triangles_per_three);
  const std::vector<Matrix4f> at = placements(n);
  queue(at);
  draw();
  float projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  plain_draw(models, at, projection);
  static const std::vector<Matrix4f>* shown;
  static const float* shown_projection;
  shown = &at;
  shown_projection = projection;
  print_pipeline_statistics("queue", [] {
    queue(*shown);
    draw();
  });
  print_pipeline_statistics("plain GL", [] { plain_draw(models, *shown, shown_projection); });
  std::vector<double> ours, plain, ours_main, plain_main;
  for (auto _ : state) {
    const double t0 = process_us(), m0 = thread_us();
    queue(at);
    draw();
    const double t1 = process_us(), m1 = thread_us();
    plain_draw(models, at, projection);
    const double t2 = process_us(), m2 = thread_us();
    ours.push_back(t1 - t0);
    plain.push_back(t2 - t1);
    ours_main.push_back(m1 - m0);
    plain_main.push_back(m2 - m1);
  }
  const double q = median(ours), p = median(plain);
  // With the renderer's threads on, the share of the calling thread alone.
  const double qm = median(ours_main), pm = median(plain_main);
  state.counters["main_thread_ratio"] = pm > 0 ? qm / pm : 0;
  state.counters["queue_draw_us"] = q;
  state.counters["plain_draw_us"] = p;
  state.counters["ratio"] = p > 0 ? q / p : 0;
  state.counters["triangles"] = n / 3 * triangles_per_three;
  std::printf(
      "%d triangles (%d objects): queue and draw %.1f us, plain GL %.1f us CPU, ratio %.2f (calling thread "
      "%.1f us against %.1f us)\n",
      n / 3 * triangles_per_three, n, q, p, p > 0 ? q / p : 0, qm, pm);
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
BENCHMARK(BM_InstanceCollection)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawAgainstPlainGL)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  return bench::run_with_targets(argc, argv,
                                 {{"BM_ObjectQueue/10000/min_time:3.000", 1000, "us", "queue_phase_us"},
                                  {"BM_InstanceCollection/10000", 1000, "us", "queue_phase_us"},
                                  {"BM_DrawAgainstPlainGL/min_time:3.000", 2.0, "ratio", "ratio"}});
}
