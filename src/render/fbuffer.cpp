/*
 * Renders into textures through a frame buffer object. create builds the object and its
 * attachments, begin_render and end_render bracket the drawing that goes into it, and destroy
 * releases the GL names. All of these need a current GL context. Since create overwrites the
 * stored names, an object already in use must be destroyed before it is created again.
 */
#include "render/fbuffer.h"

// Must come before the GL headers, which declare the extension functions only when it is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>

#include "core/prjutil.h"
#include "render/graphics.h"

namespace {
const char* kFile = "src/fbuffer";

const char* status_text(GLenum s) {
  switch (s) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT:
      return "incomplete attachment";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT:
      return "missing attachment";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT:
      return "incomplete dimensions";
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT:
      return "incomplete formats";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT:
      return "incomplete draw buffer";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT:
      return "incomplete read buffer";
    case GL_FRAMEBUFFER_UNSUPPORTED_EXT:
      return "unsupported frame buffer format";
    // Also covers the zero that GL returns when the status query itself fails.
    default:
      return "frame buffer incomplete";
  }
}
}  // namespace

// Tests whichever frame buffer is bound now, so create calls it before unbinding.
bool fbuffer_check_status(const char* file, int line) {
  GLenum s = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  if (s == GL_FRAMEBUFFER_COMPLETE_EXT) return true;
  prj_tracef("** OpenGL ERROR:%s:%d: %sd\n", file, line, status_text(s));
  return false;
}

FBuffer::FBuffer()
    : width(0),
      height(0),
      format(0),
      depth_size(0),
      stencil_size(0),
      multi_samples(0),
      fb(0),
      color_tex(0),
      depth_tex(0),
      stencil_rb(0),
      save_vp{0, 0, 0, 0},
      target(0) {}

FBuffer::~FBuffer() {}

u32 FBuffer::create(int w, int h, int fmt, int depth, int stencil, int samples, int tgt) {
  ogl_error_trace(kFile, 114);
  // Saves the texture bindings and enables, so the changes below end at glPopAttrib.
  glPushAttrib(GL_TEXTURE_BIT);
  glEnable(GLenum(tgt));
  // No pixels are uploaded, yet GL still checks that this pair suits the internal format.
  GLenum data_format = GL_RGBA, data_type = GL_UNSIGNED_BYTE;
  if (fmt == GL_ALPHA8) {
    data_format = GL_ALPHA;
  } else if (fmt == GL_DEPTH_COMPONENT24) {
    data_format = GL_DEPTH_STENCIL_NV;
    data_type = GL_UNSIGNED_INT_24_8_NV;
  }
  GLuint name = 0;
  glGenFramebuffersEXT(1, &name);
  fb = name;
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb);
  ogl_error_trace(kFile, 140);
  glGenTextures(1, &name);
  color_tex = name;
  glBindTexture(GLenum(tgt), color_tex);
  glTexImage2D(GLenum(tgt), 0, fmt, w, h, 0, data_format, data_type, nullptr);
  // Only level 0 exists; a mipmapping filter, the default for 2D textures, would leave the texture
  // incomplete.
  glTexParameteri(GLenum(tgt), GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GLenum(tgt), color_tex, 0);
  ogl_error_trace(kFile, 150);
  if (depth) {
    glGenTextures(1, &name);
    depth_tex = name;
    glBindTexture(GLenum(tgt), depth_tex);
    // Packed depth-stencil data needs a packed internal format under Mesa.
    glTexImage2D(GLenum(tgt), 0, GL_DEPTH24_STENCIL8_EXT, w, h, 0, GL_DEPTH_STENCIL_NV,
                 GL_UNSIGNED_INT_24_8_NV, nullptr);
    glTexParameteri(GLenum(tgt), GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // Sampling the depth texture then returns depth as grey in red, green and blue.
    glTexParameteri(GLenum(tgt), GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GLenum(tgt), depth_tex, 0);
    ogl_error_trace(kFile, 207);
  }
  // An unusable configuration would draw nothing without a word: say so.
  fbuffer_check_status(kFile, 228);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  ogl_error_trace(kFile, 228);
  glBindTexture(GLenum(tgt), 0);
  glPopAttrib();
  width = w;
  height = h;
  format = fmt;
  depth_size = depth;
  stencil_size = stencil;
  multi_samples = samples;
  target = tgt;
  return color_tex;
}

void FBuffer::destroy() {
  if (fb) {
    GLuint n = fb;
    glDeleteFramebuffersEXT(1, &n);
  }
  if (color_tex) {
    GLuint n = color_tex;
    glDeleteTextures(1, &n);
  }
  if (depth_size && depth_tex) {
    GLuint n = depth_tex;
    glDeleteTextures(1, &n);
  }
  if (stencil_size && stencil_rb) {
    GLuint n = stencil_rb;
    glDeleteRenderbuffersEXT(1, &n);
  }
  // Cleared names make a second destroy harmless.
  fb = color_tex = depth_tex = stencil_rb = 0;
}

// The viewport is not part of the frame buffer object, so it is saved here and set to the target's
// size. Calls on one object must not nest: with a 256 x 256 target, a second begin_render would
// save 0, 0, 256, 256 over the outer viewport.
void FBuffer::begin_render() {
  glGetIntegerv(GL_VIEWPORT, save_vp);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb);
  glViewport(0, 0, width, height);
  ogl_error_trace(kFile, 274);
}

void FBuffer::end_render() {
  // Binds the window's buffer, not the one bound before begin_render, so an enclosing target must
  // be bound again.
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glViewport(save_vp[0], save_vp[1], save_vp[2], save_vp[3]);
  ogl_error_trace(kFile, 287);
}
