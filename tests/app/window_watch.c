/* Preloaded into the game by the window's end runs: says on standard error
   what the end of a window must never do, which crashes the game only now
   and then, as the GL driver's state and timing happen to fall:
   - "drew after a failed size ask": the software driver asks the server for
     the window's size at the first use of its buffers after a swap; with the
     window gone the ask fails, the driver takes what the failed ask left for
     the size of the buffers it makes anew, and what the frame then draws
     lands outside them.
   - "torn down under the driver": the GL context or the display went while
     work handed to the driver (glFlush) was neither finished (glFinish) nor
     swapped, which waits for it: the driver's threads then draw on memory
     that is gone.
   Plain C without the sanitizers: a preloaded library must not bring their
   runtime. The game's thread alone calls GL and X, so plain flags do. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <stdio.h>

/* The next definition of the function being defined (libGL's, libX11's). */
#define REAL(name)               \
  static __typeof__(name)* real; \
  if (!real) real = (__typeof__(name)*)dlsym(RTLD_NEXT, #name)

static int ask_failed; /* an ask for the size of the current drawable failed */
static int pending;    /* work handed to the driver since it was last waited for */
static int said_drawn, said_torn;

static void* current_context(void) {
  static void* (*get)(void);
  if (!get) get = (void* (*)(void))dlsym(RTLD_DEFAULT, "glXGetCurrentContext");
  return get ? get() : NULL;
}

static unsigned long current_drawable(void) {
  static unsigned long (*get)(void);
  if (!get) get = (unsigned long (*)(void))dlsym(RTLD_DEFAULT, "glXGetCurrentDrawable");
  return get ? get() : 0;
}

static void torn_down(void) {
  if (!pending || said_torn) return;
  said_torn = 1;
  fprintf(stderr, "window watch: torn down under the driver\n");
}

Status XGetGeometry(Display* d, Drawable w, Window* root, int* x, int* y, unsigned* width, unsigned* height,
                    unsigned* border, unsigned* depth) {
  REAL(XGetGeometry);
  const Status s = real(d, w, root, x, y, width, height, border, depth);
  if (!s && w != 0 && w == current_drawable()) ask_failed = 1;
  return s;
}

void glFlush(void) {
  REAL(glFlush);
  if (ask_failed && !said_drawn && current_context()) {
    said_drawn = 1;
    fprintf(stderr, "window watch: drew after a failed size ask\n");
  }
  real();
  pending = current_context() != NULL;
}

void glFinish(void) {
  REAL(glFinish);
  real();
  pending = 0;
}

void glXSwapBuffers(Display* d, unsigned long drawable) {
  REAL(glXSwapBuffers);
  real(d, drawable);
  pending = 0;
}

void glXDestroyContext(Display* d, void* context) {
  REAL(glXDestroyContext);
  torn_down();
  real(d, context);
}

int XCloseDisplay(Display* d) {
  REAL(XCloseDisplay);
  torn_down();
  return real(d);
}
