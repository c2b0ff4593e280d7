/*
 * Makes an off-screen surface to draw on, either through GLX or, when platform::use_glx_pbuffer()
 * says no, through the FboSurface member. PBuffer::init() has to run first with the window's
 * context current, since the display, drawable and context it saves serve all surfaces. After
 * create() succeeds, begin_render() and end_render() bracket the drawing and pick the path by
 * fbo.valid(). destroy() ends an open bracket before it releases anything.
 */
#include "render/pbuffer.h"

#include <GL/glx.h>

#include "render/graphics.h"

namespace {
Display* display = nullptr;
GLXDrawable fbuffer = 0;
GLXContext fb_context = nullptr;
const char* kFile = "src/pbuffer";
}  // namespace

int pbuffer_config_attributes(int* out, int max, int r, int g, int b, int a, int depth, int stencil,
                              int samples) {
  int list[32];
  int n = 0;
  list[n++] = GLX_DRAWABLE_TYPE;
  list[n++] = GLX_PBUFFER_BIT;
  list[n++] = GLX_RENDER_TYPE;
  list[n++] = GLX_RGBA_BIT;
  list[n++] = GLX_RED_SIZE;
  list[n++] = r;
  list[n++] = GLX_GREEN_SIZE;
  list[n++] = g;
  list[n++] = GLX_BLUE_SIZE;
  list[n++] = b;
  list[n++] = GLX_ALPHA_SIZE;
  list[n++] = a;
  list[n++] = GLX_DEPTH_SIZE;
  list[n++] = depth;
  list[n++] = GLX_STENCIL_SIZE;
  list[n++] = stencil;
  // Samples of 0 or 1 leave the two multisample pairs out. The list is then 17 entries long, and
  // 21 with samples at 4, so the 32 entries create() offers hold either.
  if (samples >= 2) {
    list[n++] = GLX_SAMPLE_BUFFERS;
    list[n++] = 1;
    list[n++] = GLX_SAMPLES;
    list[n++] = samples;
  }
  list[n++] = None;
  // Nothing is written unless the whole list fits, its None included.
  if (!out || max < n) return -1;
  for (int i = 0; i < n; ++i) out[i] = list[i];
  return n;
}

PBuffer::PBuffer()
    : pbuffer(0),
      pb_context(nullptr),
      width(0),
      height(0),
      r_size(0),
      g_size(0),
      b_size(0),
      a_size(0),
      depth_size(0),
      stencil_size(0),
      multi_samples(0) {}

PBuffer::~PBuffer() { destroy(); }

void PBuffer::init() {
  display = glXGetCurrentDisplay();
  fbuffer = glXGetCurrentDrawable();
  fb_context = glXGetCurrentContext();
}

int PBuffer::create(int w, int h, int r, int g, int b, int a, int depth, int stencil, int samples) {
  if (!display) return -1;
  if (!platform::use_glx_pbuffer()) {
    if (!fbo.create(w, h, depth, stencil)) return -1;
  } else {
    int attrs[32];
    pbuffer_config_attributes(attrs, 32, r, g, b, a, depth, stencil, samples);
    const int pb_attrs[] = {GLX_PBUFFER_WIDTH,
                            w,
                            GLX_PBUFFER_HEIGHT,
                            h,
                            GLX_PRESERVED_CONTENTS,
                            False,
                            GLX_LARGEST_PBUFFER,
                            True,
                            None};
    int count = 0;
    // The configurations come best match first, hence configs[0] below; the array is ours and goes
    // back through XFree.
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attrs, &count);
    if (!configs || count <= 0) {
      if (configs) XFree(configs);
      return -1;
    }
    pbuffer = glXCreatePbuffer(display, configs[0], pb_attrs);
    pb_context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, fb_context, True);
    XFree(configs);
    // Whichever of the two was made stays in its member for destroy() to release.
    if (!pbuffer || !pb_context) return -1;
  }
  width = w;
  height = h;
  r_size = r;
  g_size = g;
  b_size = b;
  a_size = a;
  depth_size = depth;
  stencil_size = stencil;
  multi_samples = samples;
  return 0;
}

void PBuffer::destroy() {
  // GLX puts off destroying a context that is still current, so the window's is made current
  // first.
  if (in_render) end_render();
  fbo.destroy();
  if (display && pbuffer) glXDestroyPbuffer(display, pbuffer);
  if (display && pb_context) glXDestroyContext(display, pb_context);
  pbuffer = 0;
  pb_context = nullptr;
}

int PBuffer::begin_render() {
  if (!display) return -1;
  if (fbo.valid()) {
    fbo.begin();
  } else {
    if (!pbuffer || !pb_context) return -1;
    glXMakeCurrent(display, pbuffer, pb_context);
  }
  in_render = true;
  ogl_error_trace(kFile, 183);
  return 0;
}

void PBuffer::end_render() {
  if (!display) return;
  if (fbo.valid()) {
    ogl_error_trace(kFile, 208);
    fbo.end();
  } else {
    if (!pbuffer || !pb_context) return;
    ogl_error_trace(kFile, 208);
    // Goes back to what init() saved, not to whatever was current at begin_render().
    glXMakeCurrent(display, fbuffer, fb_context);
  }
  in_render = false;
}
