// Screen filter costs under Mesa at 1280 x 720 and 1920 x 1080: frames per
// second of the post-process step with every drawing filter on, the time of
// each filter alone, and the step with no filter against one full-screen copy.
// Target: with no filter the step costs at most one full-screen copy (within
// 25 % and 0.2 ms of measuring noise). Exits 1 on a miss.
#include <GL/freeglut.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "camera/camera.h"
#include "core/matrix.h"
#include "core/memheap.h"
#include "core/task.h"
#include "fixtures/game_window.h"
#include "render/filter.h"
#include "render/ogl_util.h"
#include "render/rndpass.h"
#include "core/screen.h"

namespace {

struct Named {
  int type;
  const char* name;
};
const Named kFilters[] = {
    {FILTER_TYPE_MONOCHROME, "monochrome"},
    {FILTER_TYPE_DEPTHOFFIELD, "depth_of_field"},
    {FILTER_TYPE_CONCENTRATION, "concentration"},
    {FILTER_TYPE_GLOW, "glow"},
    {FILTER_TYPE_FSAA, "fsaa"},
    {FILTER_TYPE_ADJUST, "adjust"},
    {FILTER_TYPE_KALDER, "kalder"},
};

double now_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void request(int type) {
  FltReq r;
  std::memset(&r, 0, sizeof r);
  init_effect_filter_request(type, &r);
  if (type == FILTER_TYPE_KALDER) r.param.kalder.frame = 30;
  set_effect_filter(&r);
}

// Milliseconds of one post-process step (median of n) with the given filters.
double time_step(const int* types, int count, int n) {
  std::vector<double> t;
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < count; ++k) request(types[k]);
    ctrl_task();
    glFinish();
    double s = now_ms();
    rndpass_render_single_pass(RP_PASSID_POSTPROCESS);
    glFinish();
    t.push_back(now_ms() - s);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

double time_copy(int n) {
  std::vector<double> t;
  RenderTextureP src = ogl_get_static_render_texture(STREND_TEXTURE_SCREEN);
  RenderTextureP dst = ogl_get_static_render_texture(STREND_TEXTURE_ACCUM_640X480);
  for (int i = 0; i < n; ++i) {
    glFinish();
    double s = now_ms();
    ogl_util_copy_texture(dst, src);
    glFinish();
    t.push_back(now_ms() - s);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

bool run_size(int w, int h) {
  init_task(nullptr, nullptr);
  entry_task_effect_filter(0);
  ctrl_task();
  ogl_init_static_render_texture();
  const int n = 9;
  std::printf("screen %dx%d\n", w, h);
  int all[16], count = 0;
  for (const Named& f : kFilters) all[count++] = f.type;
  double all_ms = time_step(all, count, n);
  std::printf("  all filters: %.2f ms per frame, %.1f frames per second\n", all_ms, 1000.0 / all_ms);
  for (const Named& f : kFilters) std::printf("  %-15s %.2f ms\n", f.name, time_step(&f.type, 1, n));
  double none = time_step(nullptr, 0, n), copy = time_copy(n);
  bool ok = none <= copy * 1.25 + 0.2;
  std::printf("  no filter: %.2f ms; one full-screen copy: %.2f ms; target (no more than one copy) %s\n",
              none, copy, ok ? "met" : "missed");
  dest_task();
  return ok;
}

}  // namespace

// One window size per process (the fixed targets follow the screen mode):
// without an argument both modes run as child processes.
int main(int argc, char** argv) {
  if (argc < 2) {
    bool ok = true;
    for (const char* mode : {"12", "1"}) {
      pid_t pid = fork();
      if (pid == 0) {
        char self[] = "/proc/self/exe";
        char* args[] = {self, const_cast<char*>(mode), nullptr};
        execv(self, args);
        _exit(127);
      }
      int status = 0;
      ok = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
    }
    return ok ? 0 : 1;
  }
  const int mode = std::atoi(argv[1]);
  if (!fixtures::ensure_game_window(mode)) {
    std::fprintf(stderr, "bench_filter: needs a display\n");
    return 1;
  }
  if (!mh_is_active()) init_heap_manager();
  fixtures::ensure_graphics();
  init_camera();
  prj_init_matrix();
  const ScreenData& d = get_screen_data(mode);
  return run_size(int(d.width), int(d.height)) ? 0 : 1;
}
