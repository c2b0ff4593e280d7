// Stand-ins for the GL features the cabinet's driver offers and Mesa lacks.
//
// - NV fences: the pass timer sets and waits on fences by name. Where
//   GL_NV_fence is missing, ARB sync objects stand behind the same calls.
// - The shadow pixel buffer: a GLX pbuffer with its own context on the
//   cabinet; elsewhere (Mesa rejects the config the pbuffer needs) a frame
//   buffer object that takes the same begin/end calls.
// - Program texts: every program is plain ARB_vertex_program /
//   ARB_fragment_program; the header (and any option line a driver would
//   want) is chosen here only.
#pragma once
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace platform {

// Fences (names as glGenFencesNV hands them out).
void gl_gen_fences(int n, GLuint* fences);
void gl_delete_fences(int n, const GLuint* fences);
// Sets the fence at the current point of the command stream (GL_ALL_COMPLETED_NV).
void gl_set_fence(GLuint fence);
// True once the fence was set at least once.
bool gl_is_fence(GLuint fence);
// Waits until the commands before the fence's set point have completed.
void gl_finish_fence(GLuint fence);
// True when the driver's own NV fences are in use.
bool gl_has_nv_fence();

enum ProgramKind { PROGRAM_VERTEX, PROGRAM_FRAGMENT };
// The first line(s) of every program text of that kind.
const char* program_header(ProgramKind kind);

// True when the shadow pixel buffer may be a GLX pbuffer (the cabinet's driver).
bool use_glx_pbuffer();

// The maximum anisotropy to give a texture that asks for `asked`: the asked
// value on a GPU; 1.0 on Mesa's software renderers, whose anisotropic
// filter samples per pixel in a loop (a textured object drew 7x slower than
// the same object with plain linear filtering).
float texture_anisotropy(float asked);

// An off-screen surface behind the pixel-buffer interface: colour RGBA8 and a
// depth buffer in one frame buffer object.
struct FboSurface {
  GLuint fb = 0, color_rb = 0, depth_rb = 0;
  int width = 0, height = 0;
  GLint saved_fb = 0;
  GLint saved_vp[4] = {0, 0, 0, 0};
  bool bound = false;

  bool create(int w, int h, int depth_bits, int stencil_bits);
  void destroy();
  bool valid() const { return fb != 0; }
  void begin();
  void end();
};

}  // namespace platform
