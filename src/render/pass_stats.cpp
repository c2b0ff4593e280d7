/*
 * Measures each render pass and writes one text line per drawn frame. The first pass to begin
 * opens the output and looks up the optional sources, which needs a current GL context. Beginning
 * a pass records the clock and the call totals and starts the queries; ending it stores the
 * differences in that pass's slot of the shared state. The slots wait until the swap hook prints
 * and releases them. The hooks keep this state without locking, so they belong on the one thread
 * that draws.
 */
#include "render/pass_stats.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/main.h"
#include "render/rndpass.h"

// Read once during static initialisation; afterwards set_up may turn it off but nothing here turns
// it on.
bool pass_stats_on = std::getenv("KZR_PASS_STATS") != nullptr;

namespace {

// The preloaded counter's running totals (bench/gl_count.c): draw calls,
// framebuffer binds, read-backs (pixel reads and copies from the frame buffer).
struct GlCalls {
  // Read directly from the preloaded library's memory, so the field order and types must match its
  // definition.
  uint64_t draws, binds, reads;
};

constexpr int kStats = 3;
// The order fixes the output columns: vertices, primitives, fragments.
const GLenum kStatKinds[kStats] = {GL_VERTICES_SUBMITTED_ARB, GL_PRIMITIVES_SUBMITTED_ARB,
                                   GL_FRAGMENT_SHADER_INVOCATIONS_ARB};

struct PassCounts {
  // Draws, binds and reads of the pass, or -1 each without the counter.
  int64_t calls[3];
  int64_t begin_ns, wall_ns;
  GLuint query[kStats];
  bool ran;
};

struct State {
  bool ready = false, queries = false, drawn = false;
  // KZR_PASS_STATS_SYNC=1: the renderer finishes before and after each pass,
  // so a pass's wall time is all it costs (the frame loses its overlap).
  bool sync = false;
  int64_t swap_begin_ns = 0;
  FILE* out = nullptr;
  const GlCalls* gl = nullptr;
  GlCalls at_begin{};
  PassCounts pass[RP_PASSID_NUM]{};
} st;

void set_up() {
  // Set before anything can fail, so set-up is tried only once.
  st.ready = true;
  st.out = std::fopen(std::getenv("KZR_PASS_STATS"), "w");
  if (!st.out) {
    std::fprintf(stderr, "pass stats: cannot write %s\n", std::getenv("KZR_PASS_STATS"));
    pass_stats_on = false;
    return;
  }
  const char* sync = std::getenv("KZR_PASS_STATS_SYNC");
  st.sync = sync && std::strcmp(sync, "1") == 0;
  // Searches every globally visible library, including a preloaded one; null means no counter is
  // present.
  st.gl = static_cast<const GlCalls*>(dlsym(RTLD_DEFAULT, "kzr_gl_calls"));
  const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  st.queries = ext && std::strstr(ext, "GL_ARB_pipeline_statistics_query");
  if (st.queries)
    for (PassCounts& p : st.pass) glGenQueries(kStats, p.query);
  std::fprintf(st.out, "# swap_ns main_timer game_cpu_ns swap_us then per pass 0..9: draws binds reads vertices primitives fragments wall_us%s\n",
               st.sync ? " (synchronised)" : "");
}

int64_t now_ns(clockid_t c) {
  timespec ts;
  clock_gettime(c, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

void pass_stats_begin_pass_on(int id) {
  if (!st.ready) set_up();
  if (!pass_stats_on || id < 0 || id >= RP_PASSID_NUM) return;
  // Copies the totals, because the counter keeps running; a later 1250 draws against 1200 here
  // gives 50 for the pass.
  if (st.gl) st.at_begin = *st.gl;
  if (st.sync) glFinish();
  st.pass[id].begin_ns = now_ns(CLOCK_MONOTONIC);
  if (st.queries)
    for (int k = 0; k < kStats; ++k) glBeginQuery(kStatKinds[k], st.pass[id].query[k]);
}

void pass_stats_end_pass_on(int id) {
  if (!pass_stats_on || !st.ready || id < 0 || id >= RP_PASSID_NUM) return;
  PassCounts& p = st.pass[id];
  if (st.queries)
    for (int k = 0; k < kStats; ++k) glEndQuery(kStatKinds[k]);
  // Has to come before the clock is read, or the pass's unfinished GPU work would be left out.
  if (st.sync) glFinish();
  p.wall_ns = now_ns(CLOCK_MONOTONIC) - p.begin_ns;
  if (st.gl) {
    p.calls[0] = int64_t(st.gl->draws - st.at_begin.draws);
    p.calls[1] = int64_t(st.gl->binds - st.at_begin.binds);
    p.calls[2] = int64_t(st.gl->reads - st.at_begin.reads);
  } else {
    p.calls[0] = p.calls[1] = p.calls[2] = -1;
  }
  p.ran = true;
  st.drawn = true;
}

void pass_stats_before_swap_on() {
  if (!st.ready || !st.out) return;
  if (st.sync) glFinish();
  st.swap_begin_ns = now_ns(CLOCK_MONOTONIC);
}

// The frame drawn since the last swap has now been swapped: its queries are done.
void pass_stats_swap_on() {
  // Without a pass since the last line there is nothing to report, so a repeated swap writes no
  // line.
  if (!st.ready || !st.out || !st.drawn) return;
  st.drawn = false;
  const int64_t swapped = now_ns(CLOCK_MONOTONIC);
  std::fprintf(st.out, "%lld %u %lld %lld", static_cast<long long>(swapped), get_main_timer(),
               static_cast<long long>(now_ns(CLOCK_THREAD_CPUTIME_ID)),
               static_cast<long long>((swapped - st.swap_begin_ns) / 1000));
  for (PassCounts& p : st.pass) {
    if (!p.ran) {
      // Seven zeros, for three call counts, three statistics and the wall time, keep later passes
      // in their columns.
      std::fprintf(st.out, "  0 0 0 0 0 0 0");
      continue;
    }
    p.ran = false;
    GLuint64 r[kStats] = {};
    // Fetching a result waits until it is available; the swap time was taken earlier, so it
    // excludes such a wait.
    for (int k = 0; k < kStats; ++k)
      if (st.queries) glGetQueryObjectui64v(p.query[k], GL_QUERY_RESULT, &r[k]);
    std::fprintf(st.out, "  %lld %lld %lld", static_cast<long long>(p.calls[0]), static_cast<long long>(p.calls[1]),
                 static_cast<long long>(p.calls[2]));
    for (int k = 0; k < kStats; ++k)
      std::fprintf(st.out, " %lld", st.queries ? static_cast<long long>(r[k]) : -1LL);
    std::fprintf(st.out, " %lld", static_cast<long long>(p.wall_ns / 1000));
  }
  std::fputc('\n', st.out);
  // Flushed per frame, so finished lines survive if the game is killed.
  std::fflush(st.out);
}
