/* Preloaded into the game by bench_game: counts the GL calls that the
   software renderer pays for per call, and exports the running totals as
   kzr_gl_calls, which the game's pass counts (KZR_PASS_STATS) read around
   each render pass: draw calls (arrays, elements, immediate-mode blocks,
   display lists called), framebuffer binds and read-backs (pixel reads and
   copies out of the frame buffer, each of which makes the renderer finish
   its queued work). The game's thread alone calls GL, so plain counters do. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>

struct GlCalls {
  uint64_t draws, binds, reads;
};
struct GlCalls kzr_gl_calls;

typedef unsigned int E; /* GLenum, GLuint, GLbitfield */
typedef int I;          /* GLint, GLsizei */

/* The next definition of the function being defined (libGL's). */
#define REAL(name)                    \
  static __typeof__(name)* real;      \
  if (!real) real = (__typeof__(name)*)dlsym(RTLD_NEXT, #name)

void glDrawArrays(E mode, I first, I count) {
  REAL(glDrawArrays);
  ++kzr_gl_calls.draws;
  real(mode, first, count);
}
void glDrawElements(E mode, I count, E type, const void* idx) {
  REAL(glDrawElements);
  ++kzr_gl_calls.draws;
  real(mode, count, type, idx);
}
void glDrawRangeElements(E mode, E start, E end, I count, E type, const void* idx) {
  REAL(glDrawRangeElements);
  ++kzr_gl_calls.draws;
  real(mode, start, end, count, type, idx);
}
void glMultiDrawArrays(E mode, const I* first, const I* count, I n) {
  REAL(glMultiDrawArrays);
  kzr_gl_calls.draws += n > 0 ? (uint64_t)n : 0;
  real(mode, first, count, n);
}
void glMultiDrawElements(E mode, const I* count, E type, const void* const* idx, I n) {
  REAL(glMultiDrawElements);
  kzr_gl_calls.draws += n > 0 ? (uint64_t)n : 0;
  real(mode, count, type, idx, n);
}
void glBegin(E mode) {
  REAL(glBegin);
  ++kzr_gl_calls.draws;
  real(mode);
}
void glCallList(E list) {
  REAL(glCallList);
  ++kzr_gl_calls.draws;
  real(list);
}
void glCallLists(I n, E type, const void* lists) {
  REAL(glCallLists);
  kzr_gl_calls.draws += n > 0 ? (uint64_t)n : 0;
  real(n, type, lists);
}
void glBindFramebuffer(E target, E fb) {
  REAL(glBindFramebuffer);
  ++kzr_gl_calls.binds;
  real(target, fb);
}
void glBindFramebufferEXT(E target, E fb) {
  REAL(glBindFramebufferEXT);
  ++kzr_gl_calls.binds;
  real(target, fb);
}
void glReadPixels(I x, I y, I w, I h, E format, E type, void* data) {
  REAL(glReadPixels);
  ++kzr_gl_calls.reads;
  real(x, y, w, h, format, type, data);
}
void glCopyTexSubImage2D(E target, I level, I xo, I yo, I x, I y, I w, I h) {
  REAL(glCopyTexSubImage2D);
  ++kzr_gl_calls.reads;
  real(target, level, xo, yo, x, y, w, h);
}
void glCopyTexImage2D(E target, I level, E format, I x, I y, I w, I h, I border) {
  REAL(glCopyTexImage2D);
  ++kzr_gl_calls.reads;
  real(target, level, format, x, y, w, h, border);
}
void glBlitFramebuffer(I x0, I y0, I x1, I y1, I dx0, I dy0, I dx1, I dy1, E mask, E filter) {
  REAL(glBlitFramebuffer);
  ++kzr_gl_calls.reads;
  real(x0, y0, x1, y1, dx0, dy0, dx1, dy1, mask, filter);
}
void glBlitFramebufferEXT(I x0, I y0, I x1, I y1, I dx0, I dy0, I dx1, I dy1, E mask, E filter) {
  REAL(glBlitFramebufferEXT);
  ++kzr_gl_calls.reads;
  real(x0, y0, x1, y1, dx0, dy0, dx1, dy1, mask, filter);
}
