/*
 * Covers driver differences for fences, program headers, anisotropy and off-screen surfaces. Fence
 * calls go to GL_NV_fence when probe() finds all of it, and otherwise to sync objects kept in a
 * map under names made here. Which path is used is settled at the first fence call and kept, so a
 * GL context must be current by then. FboSurface draws into a framebuffer object between begin()
 * and end(), and end() puts back the framebuffer and viewport that begin() saved.
 */
#include "platform/glext.h"

#include <GL/glx.h>

#include <cstring>
#include <map>

namespace platform {
namespace {
typedef void (*GenFencesFn)(GLsizei, GLuint*);
typedef void (*DeleteFencesFn)(GLsizei, const GLuint*);
typedef void (*SetFenceFn)(GLuint, GLenum);
typedef GLboolean (*IsFenceFn)(GLuint);
typedef void (*FinishFenceFn)(GLuint);

// present is set only when the extension is listed and all five entry points were found, so
// callers need no null checks of their own.
struct NvFence {
  bool probed = false;
  bool present = false;
  GenFencesFn gen = nullptr;
  DeleteFencesFn del = nullptr;
  SetFenceFn set = nullptr;
  IsFenceFn is = nullptr;
  FinishFenceFn finish = nullptr;
} nv;

// ARB sync stand-in: fence name -> the sync object of its last set (null = never set).
std::map<GLuint, GLsync> syncs;
GLuint next_name = 1;

// Tries the indexed list first and falls back to the single string for contexts that lack it.
bool has_gl_extension(const char* name) {
  GLint n = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &n);
  // An older context rejects GL_NUM_EXTENSIONS with a GL error. Reading the error here also clears
  // it, so it does not surface in a later check.
  if (glGetError() == GL_NO_ERROR && n > 0) {
    for (GLint i = 0; i < n; ++i) {
      const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
      if (e && std::strcmp(e, name) == 0) return true;
    }
    return false;
  }
  const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!all) return false;
  size_t len = std::strlen(name);
  for (const char* p = std::strstr(all, name); p; p = std::strstr(p + 1, name)) {
    // Only whole words count: a search for GL_NV_fence must not stop at a longer name that merely
    // contains it.
    bool start = p == all || p[-1] == ' ';
    bool end = p[len] == ' ' || p[len] == 0;
    if (start && end) return true;
  }
  return false;
}

template <typename T>
T proc(const char* name) {
  return reinterpret_cast<T>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

void probe() {
  if (nv.probed) return;
  // Set before the search, so a failed probe is not repeated either.
  nv.probed = true;
  if (!has_gl_extension("GL_NV_fence")) return;
  nv.gen = proc<GenFencesFn>("glGenFencesNV");
  nv.del = proc<DeleteFencesFn>("glDeleteFencesNV");
  nv.set = proc<SetFenceFn>("glSetFenceNV");
  nv.is = proc<IsFenceFn>("glIsFenceNV");
  nv.finish = proc<FinishFenceFn>("glFinishFenceNV");
  nv.present = nv.gen && nv.del && nv.set && nv.is && nv.finish;
}
}  // namespace

bool gl_has_nv_fence() {
  probe();
  return nv.present;
}

void gl_gen_fences(int n, GLuint* fences) {
  if (n <= 0 || !fences) return;
  probe();
  if (nv.present) {
    nv.gen(n, fences);
    return;
  }
  // Name 0 is skipped, as are names still in the map, which matters once the counter has wrapped.
  for (int i = 0; i < n; ++i) {
    while (next_name == 0 || syncs.count(next_name)) ++next_name;
    fences[i] = next_name++;
    syncs[fences[i]] = nullptr;
  }
}

void gl_delete_fences(int n, const GLuint* fences) {
  if (n <= 0 || !fences) return;
  probe();
  if (nv.present) {
    nv.del(n, fences);
    return;
  }
  for (int i = 0; i < n; ++i) {
    auto it = syncs.find(fences[i]);
    if (it == syncs.end()) continue;
    if (it->second) glDeleteSync(it->second);
    syncs.erase(it);
  }
}

// Setting a fence again drops its earlier sync object, so the name then stands for the newer point
// in the command stream. A name not in the map is ignored.
void gl_set_fence(GLuint fence) {
  probe();
  if (nv.present) {
    nv.set(fence, GL_ALL_COMPLETED_NV);
    return;
  }
  auto it = syncs.find(fence);
  if (it == syncs.end()) return;
  if (it->second) glDeleteSync(it->second);
  it->second = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

// On the sync path a generated name counts as a fence only after its first set.
bool gl_is_fence(GLuint fence) {
  probe();
  if (nv.present) return nv.is(fence) == GL_TRUE;
  auto it = syncs.find(fence);
  return it != syncs.end() && it->second != nullptr;
}

void gl_finish_fence(GLuint fence) {
  probe();
  if (nv.present) {
    nv.finish(fence);
    return;
  }
  auto it = syncs.find(fence);
  // A fence never set has nothing to wait for. The loop below waits in slices of 1000000000 ns,
  // one second, and ends on any result but a timeout, a failed wait included.
  if (it == syncs.end() || !it->second) return;
  // Flush so the fence is reached; then wait without a deadline in slices.
  while (glClientWaitSync(it->second, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull) == GL_TIMEOUT_EXPIRED) {
  }
}

const char* program_header(ProgramKind kind) {
  return kind == PROGRAM_VERTEX ? "!!ARBvp1.0\n" : "!!ARBfp1.0\n";
}

bool use_glx_pbuffer() {
  const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
  return vendor && std::strstr(vendor, "NVIDIA") != nullptr;
}

// The renderer is looked up once and remembered. The two software renderers get 1, which means no
// anisotropic filtering.
float texture_anisotropy(float asked) {
  static int software = -1;
  if (software < 0) {
    const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!r) return asked;  // no context yet: ask again next time
    software = std::strstr(r, "llvmpipe") || std::strstr(r, "softpipe") ? 1 : 0;
  }
  return software ? 1.0f : asked;
}

// Replaces any earlier surface. The caller's framebuffer binding is restored on success and
// failure alike, while the renderbuffer binding is left at 0.
bool FboSurface::create(int w, int h, int depth_bits, int stencil_bits) {
  destroy();
  if (w <= 0 || h <= 0) return false;
  GLint prev = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &prev);
  glGenFramebuffersEXT(1, &fb);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb);
  glGenRenderbuffersEXT(1, &color_rb);
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, color_rb);
  glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, w, h);
  glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, color_rb);
  // The bit counts only choose a format: 16 depth bits without stencil still give 24, and any
  // stencil request gives the packed 24/8 buffer, attached at both points.
  if (depth_bits > 0 || stencil_bits > 0) {
    glGenRenderbuffersEXT(1, &depth_rb);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depth_rb);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT,
                             stencil_bits > 0 ? GL_DEPTH24_STENCIL8_EXT : GL_DEPTH_COMPONENT24, w, h);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, depth_rb);
    if (stencil_bits > 0)
      glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                   depth_rb);
  }
  GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(prev));
  if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
    destroy();
    return false;
  }
  width = w;
  height = h;
  return true;
}

void FboSurface::destroy() {
  // Leaves the surface first, so the saved framebuffer is bound again before this one is deleted.
  if (bound) end();
  if (depth_rb) glDeleteRenderbuffersEXT(1, &depth_rb);
  if (color_rb) glDeleteRenderbuffersEXT(1, &color_rb);
  if (fb) glDeleteFramebuffersEXT(1, &fb);
  fb = color_rb = depth_rb = 0;
  width = height = 0;
}

void FboSurface::begin() {
  if (!fb) return;
  // A second begin() without end() must not save again, or end() would return to this surface and
  // not to the window. The viewport is saved but not changed, so the caller sets its own.
  if (!bound) {
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &saved_fb);
    glGetIntegerv(GL_VIEWPORT, saved_vp);
  }
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb);
  bound = true;
}

void FboSurface::end() {
  if (!bound) return;
  // A pbuffer has a context of its own: leaving it gives the window back its
  // frame buffer and viewport.
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, GLuint(saved_fb));
  glViewport(saved_vp[0], saved_vp[1], saved_vp[2], saved_vp[3]);
  bound = false;
}

}  // namespace platform
