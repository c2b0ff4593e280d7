/*
 * Owns a fixed set of offscreen render targets, tracks which one is being drawn to, and draws
 * textured quads that fill a target or the window. ogl_init_static_render_texture has to run
 * first, with a GL context and the screen size ready: it creates the targets and the small
 * built-in programs that the depth copy and the simple composite bind. One current target and one
 * pushed target are shared state, and a draw without a destination takes its size from the current
 * target or else the window. The copy helpers only fill a CmpArgs and leave the drawing to
 * ogl_composite_texture.
 */
#include "render/ogl_util.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstring>

#include "platform/glext.h"
#include "render/graphics.h"
#include "core/screen.h"

namespace {
const char* kFile = "src/ogl_util";
constexpr int RECT = GL_TEXTURE_RECTANGLE_NV;
constexpr int TEX2D = GL_TEXTURE_2D;

// Indexed by target type, so the rows must stay in the order of the STREND_TEXTURE values. A
// positive size is in pixels; zero or a negative size is the screen size halved that many times.
// RECT targets are sampled with texel coordinates, TEX2D ones with 0 to 1.
const RenderTextureParam g_strend_param[STREND_TEXTURE_MAX] = {
    {0, 0, GL_RGBA8, 24, 8, 1, RECT},             // SCREEN
    {0, 0, GL_DEPTH_COMPONENT24, 0, 0, 1, RECT},  // DEPTHSTENCIL (target 0's depth)
    {0, 0, GL_RGBA8, 0, 0, 1, RECT},              // ACCUM_640X480
    {-1, -1, GL_RGBA8, 0, 0, 1, RECT},            // ACCUM_320X240
    {-2, -2, GL_RGBA8, 0, 0, 1, RECT},            // ACCUM_160X120
    {-2, -2, GL_RGBA8, 0, 0, 1, RECT},            // ACCUM_160X120_1
    {-3, -3, GL_RGBA8, 0, 0, 1, RECT},            // ACCUM_80X60
    {-3, -3, GL_RGBA8, 0, 0, 1, RECT},            // ACCUM_80X60_1
    {-4, -4, GL_RGBA8, 0, 0, 1, RECT},            // ACCUM_40X30
    {-1, -1, GL_RGBA8, 24, 8, 1, RECT},           // SCREEN_320X240
    {-2, -2, GL_RGBA8, 24, 8, 1, RECT},           // SCREEN_160X120
    {256, 256, GL_RGBA8, 0, 0, 1, RECT},          // BLUR0
    {256, 256, GL_RGBA8, 0, 0, 1, RECT},          // BLUR1
    {256, 256, GL_RGBA8, 0, 0, 1, RECT},          // BLUR2
    {256, 256, GL_RGBA8, 0, 0, 1, RECT},          // BLUR3
    {128, 128, GL_RGBA8, 0, 0, 1, RECT},          // BLUR_SMALL0
    {128, 128, GL_RGBA8, 0, 0, 1, RECT},          // BLUR_SMALL1
    {128, 128, GL_RGBA8, 0, 0, 1, RECT},          // BLUR_SMALL2
    {128, 128, GL_RGBA8, 0, 0, 1, RECT},          // BLUR_SMALL3
    {256, 256, GL_RGBA8, 24, 8, 1, TEX2D},        // WATER_SURFACE
    {0, 0, GL_RGBA8, 24, 8, 1, RECT},             // COMP_SPRITE0
    {0, 0, GL_RGBA8, 24, 8, 1, RECT},             // COMP_SPRITE1
    {16, 16, GL_RGBA8, 0, 0, 1, RECT},            // GAIN_BASE
    {-2, -2, GL_RGBA8, 0, 0, 1, RECT},            // GLOW_EXTRACT
    {256, 1, GL_ALPHA8, 0, 0, 1, TEX2D},          // DOF_TBL_256X1
    {256, 1, GL_ALPHA8, 0, 0, 1, TEX2D},          // DOF_TBL_256X1_1
};

RenderTexture g_strend_tex[STREND_TEXTURE_MAX];
// The target chosen by ogl_set_render_target. It keeps its value while another target is pushed,
// which is how the pop knows what to resume.
RenderTextureP g_p_rt_current = nullptr;
// A single slot, not a real stack: non-null means a target is pushed, and a second push is
// refused.
RenderTextureP g_p_rt_stack = nullptr;
i32 g_viewport_stack[4] = {0, 0, 0, 0};
int g_fbuffer_memsize = 0;
// Set once the framebuffer has been copied, so further requests cost nothing until
// ogl_clear_framebuffer_texture resets it.
bool g_b_make_fbtex = false;

GLuint fs_tex2depth_2d, fs_tex2depth_rect, fs_tex2depthfrm_2d, fs_tex2depthfrm_rect, vs_tex2depth,
    fs_comp_rect;

// The depth programs write the texture's first channel as the fragment's depth. The Frm variants
// also take colour from texture unit 1, at the same coordinates as unit 0, and write alpha as 0.
const char* const kFsTex2Depth2d =
    "!!ARBfp1.0\nTEMP t;\nTEX t, fragment.texcoord[0], texture[0], 2D;\nMOV result.depth.z, t.x;\nEND\n";
const char* const kFsTex2DepthRect =
    "!!ARBfp1.0\nTEMP t;\nTEX t, fragment.texcoord[0], texture[0], RECT;\nMOV result.depth.z, t.x;\nEND\n";
const char* const kFsTex2DepthFrm2d =
    "!!ARBfp1.0\nTEMP t, c;\nTEX t, fragment.texcoord[0], texture[0], 2D;\n"
    "TEX c, fragment.texcoord[0], texture[1], 2D;\nMOV result.depth.z, t.x;\n"
    "MOV result.color.xyz, c;\nMOV result.color.w, 0.0;\nEND\n";
const char* const kFsTex2DepthFrmRect =
    "!!ARBfp1.0\nTEMP t, c;\nTEX t, fragment.texcoord[0], texture[0], RECT;\n"
    "TEX c, fragment.texcoord[0], texture[1], RECT;\nMOV result.depth.z, t.x;\n"
    "MOV result.color.xyz, c;\nMOV result.color.w, 0.0;\nEND\n";
const char* const kVsTex2Depth =
    "!!ARBvp1.0\nPARAM mvp[4] = { state.matrix.mvp };\n"
    "DP4 result.position.x, mvp[0], vertex.position;\nDP4 result.position.y, mvp[1], vertex.position;\n"
    "DP4 result.position.z, mvp[2], vertex.position;\nDP4 result.position.w, mvp[3], vertex.position;\n"
    "MOV result.texcoord[0], vertex.texcoord[0];\nMOV result.color, vertex.color;\nEND\n";
// Colour passes through and alpha is multiplied by ten: 0.05 becomes 0.5, and from 0.1 upwards a
// fixed-point target sees full opacity.
const char* const kFsCompRect =
    "!!ARBfp1.0\nTEMP t;\nTEX t, fragment.texcoord[0], texture[0], RECT;\n"
    "MUL result.color, t, {1.0, 1.0, 1.0, 10.0};\nEND\n";

// Rounds down at each step, so 683 halved once is 341. Zero times returns v unchanged, which is
// how a table size of 0 comes to mean the full screen.
int halve(int v, int times) {
  for (int i = 0; i < times; ++i) v /= 2;
  return v;
}

void begin_target(RenderTextureP t) {
  if (t) t->accume.begin_render();
}
void end_target(RenderTextureP t) {
  if (t) t->accume.end_render();
}

// A program that fails to compile leaves *id at 0, which the teardown skips. After a success the
// new program is still bound, so it is unbound here.
void load_builtin(GLenum target, GLuint* id, const char* text) {
  u32 made = 0;
  ogl_create_shader(text, &made, int(target));
  *id = made;
  glBindProgramARB(target, 0);
}

// Sets the fixed-function combiner of the active texture unit, so the caller must have made unit i
// active first. A fragment program bypasses this state, which is why the composite calls it only
// when none is given. An unknown operation leaves the unit's environment as it was.
void set_layer_env(int i, int operation) {
  GLenum own = GLenum(GL_TEXTURE0 + i);
  switch (operation) {
    case 0:
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      // The first layer is tinted by the vertex colour, but its alpha comes from the texture
      // alone. With texture alpha 0.5 and vertex alpha 0.5 the result is 0.5, where operation 1
      // multiplies the two and gives 0.25.
      if (i == 0) {
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE0);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE0);
      } else {
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_ADD);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE0);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_ADD);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE0);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PRIMARY_COLOR);
      }
      break;
    case 1:
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      if (i == 0) {
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE0);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE0);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PRIMARY_COLOR);
      } else {
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, own);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_ONE_MINUS_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_INTERPOLATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, own);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PRIMARY_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      }
      break;
    case 2:
      if (i == 0) {
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, own);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PRIMARY_COLOR);
        break;
      }
      [[fallthrough]];
    case 3:
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_ADD);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, own);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_PRIMARY_COLOR);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PRIMARY_COLOR);
      break;
    default:
      break;
  }
}

// Local parameters belong to the program bound to target, so the bind must come before this call.
// The list has to end with an entry whose index is CMP_PRM_END; an entry with a null value is
// skipped and that parameter keeps what it had.
void load_params(GLenum target, const CmpPrm* list) {
  if (!list) return;
  for (; list->index != CMP_PRM_END; ++list)
    if (list->value) glProgramLocalParameter4fvARB(target, list->index, list->value);
}
}  // namespace

const RenderTextureParam* ogl_get_static_render_texture_param(int type) {
  return (type >= 0 && type < STREND_TEXTURE_MAX) ? &g_strend_param[type] : nullptr;
}

// On a 640 by 480 screen a row of -3, -3 gives 80 by 60 (640, 320, 160, 80), while 256, 256 stays
// as it is on every screen. An unknown type yields 0 by 0, and either output pointer may be null.
void ogl_get_static_render_texture_size(int type, int screen_w, int screen_h, int* w, int* h) {
  const RenderTextureParam* p = ogl_get_static_render_texture_param(type);
  int rw = 0, rh = 0;
  if (p) {
    rw = p->width > 0 ? p->width : halve(screen_w, -p->width);
    rh = p->height > 0 ? p->height : halve(screen_h, -p->height);
  }
  if (w) *w = rw;
  if (h) *h = rh;
}

void ogl_init_static_render_texture() {
  g_fbuffer_memsize = 0;
  int sw = int(get_screen_width());
  int sh = int(get_screen_height());
  bool color_float = ogl_has_extension("GL_ARB_color_buffer_float");
  for (int id = 0; id < STREND_TEXTURE_MAX; ++id) {
    const RenderTextureParam& p = g_strend_param[id];
    RenderTexture& rt = g_strend_tex[id];
    rt = RenderTexture{};
    int w = 0, h = 0;
    ogl_get_static_render_texture_size(id, sw, sh, &w, &h);
    // This entry owns no storage: it borrows the depth texture of the SCREEN target so that
    // shaders can sample it. SCREEN must therefore be created earlier in this loop.
    if (id == STREND_TEXTURE_DEPTHSTENCIL) {
      const RenderTexture& scr = g_strend_tex[STREND_TEXTURE_SCREEN];
      rt.tex.glid = scr.accume.depth_tex;
      rt.tex.width = scr.tex.width;
      rt.tex.height = scr.tex.height;
    } else {
      rt.tex.glid = rt.accume.create(w, h, p.format, p.depth, p.stencil, p.samples, p.target);
      // Sizes are kept in 16 bits, so a target side must not exceed 32767.
      rt.tex.width = i16(w);
      rt.tex.height = i16(h);
    }
    rt.tex.target = p.target;
    rt.target = p.target;
    // Lets vertex colours outside 0 to 1 reach the shaders unclamped. The entry point belongs to
    // the extension, hence the check before the loop.
    if (color_float) glClampColorARB(GL_CLAMP_VERTEX_COLOR_ARB, GL_FALSE);
    // An estimate of the texture bytes: one per texel for GL_ALPHA8, four for other formats. A 640
    // by 480 RGBA8 target counts 1228800. Depth storage attached to a colour target is not added,
    // apart from the DEPTHSTENCIL entry's own count.
    g_fbuffer_memsize += int(rt.tex.width) * int(rt.tex.height) * (p.format == GL_ALPHA8 ? 1 : 4);
  }
  ogl_error_trace(kFile, 120);
  load_builtin(GL_FRAGMENT_PROGRAM_ARB, &fs_tex2depth_2d, kFsTex2Depth2d);
  load_builtin(GL_FRAGMENT_PROGRAM_ARB, &fs_tex2depth_rect, kFsTex2DepthRect);
  load_builtin(GL_FRAGMENT_PROGRAM_ARB, &fs_tex2depthfrm_2d, kFsTex2DepthFrm2d);
  load_builtin(GL_FRAGMENT_PROGRAM_ARB, &fs_tex2depthfrm_rect, kFsTex2DepthFrmRect);
  load_builtin(GL_VERTEX_PROGRAM_ARB, &vs_tex2depth, kVsTex2Depth);
  load_builtin(GL_FRAGMENT_PROGRAM_ARB, &fs_comp_rect, kFsCompRect);
}

void ogl_dest_static_render_texture() {
  // The order matters: the pop resumes the current target, and setting null then ends that one
  // too, so no target is in use when its storage is destroyed.
  if (g_p_rt_stack) ogl_pop_render_target();
  ogl_set_render_target(nullptr);
  for (int id = 0; id < STREND_TEXTURE_MAX; ++id) {
    // The depth texture here is SCREEN's and goes with it; destroying it through this entry as
    // well would release it twice.
    if (id != STREND_TEXTURE_DEPTHSTENCIL) g_strend_tex[id].accume.destroy();
  }
  for (auto& t : g_strend_tex) t = RenderTexture{};
  GLuint ids[] = {fs_tex2depth_2d,      fs_tex2depth_rect, fs_tex2depthfrm_2d,
                  fs_tex2depthfrm_rect, vs_tex2depth,      fs_comp_rect};
  for (GLuint id : ids)
    if (id) glDeleteProgramsARB(1, &id);
  fs_tex2depth_2d = fs_tex2depth_rect = fs_tex2depthfrm_2d = fs_tex2depthfrm_rect = vs_tex2depth =
      fs_comp_rect = 0;
  g_fbuffer_memsize = 0;
}

RenderTextureP ogl_get_static_render_texture(int type) {
  if (type < 0 || type >= STREND_TEXTURE_MAX) return nullptr;
  return &g_strend_tex[type];
}

void ogl_get_frame_buffer_memory_info(i32* now_size) {
  if (now_size) *now_size = g_fbuffer_memsize;
}

// Ends the old target before beginning the new one; null means no offscreen target. Setting the
// current target again does nothing. Use it with nothing pushed, because a push has already ended
// the current target and this function does not look at the pushed one.
bool ogl_set_render_target(RenderTextureP t) {
  if (t == g_p_rt_current) return true;
  end_target(g_p_rt_current);
  begin_target(t);
  g_p_rt_current = t;
  return true;
}

RenderTextureP ogl_get_render_target() { return g_p_rt_current; }
RenderTextureP ogl_get_pushed_render_target() { return g_p_rt_stack; }

// Suspends the current target without forgetting it and starts t in its place. t should not be
// null, since a null slot is what marks nothing as pushed. Every successful push needs a pop
// before the next one.
bool ogl_push_render_target(RenderTextureP t) {
  if (g_p_rt_stack) {
    std::fprintf(stderr, "ERROR: Render Target is already pushed.\n");
    return false;
  }
  end_target(g_p_rt_current);
  begin_target(t);
  g_p_rt_stack = t;
  return true;
}

bool ogl_pop_render_target() {
  if (!g_p_rt_stack) {
    std::fprintf(stderr, "ERROR: Render Target is not pushed.\n");
    return false;
  }
  end_target(g_p_rt_stack);
  g_p_rt_stack = nullptr;
  // The slot is emptied and the suspended target begun again; if there was no current target,
  // begin_target does nothing.
  begin_target(g_p_rt_current);
  return true;
}

// Clears colour only, so an attached depth buffer keeps its contents. The clear colour stays set
// in the context afterwards.
bool ogl_clear_render_texture(RenderTextureP t, float r, float g, float b, float a) {
  if (!t) return false;
  t->accume.begin_render();
  glClearColor(r, g, b, a);
  glClear(GL_COLOR_BUFFER_BIT);
  t->accume.end_render();
  return true;
}

void ogl_write_back_texture(RenderTextureP) {}
void ogl_update_static_depth_buffer() {}

// Saves the viewport in one slot shared with ogl_push_viewport_param, so nested pushes overwrite
// each other. A null vp saves without changing anything.
void ogl_push_viewport(i32* vp) {
  glGetIntegerv(GL_VIEWPORT, g_viewport_stack);
  if (vp) glViewport(vp[0], vp[1], vp[2], vp[3]);
}

void ogl_push_viewport_param(int x, int y, int w, int h) {
  glGetIntegerv(GL_VIEWPORT, g_viewport_stack);
  glViewport(x, y, w, h);
}

void ogl_pop_viewport() {
  glViewport(g_viewport_stack[0], g_viewport_stack[1], g_viewport_stack[2], g_viewport_stack[3]);
}

// Copies the lower left of the current read framebuffer into the ACCUM_640X480 texture, at most
// once until the flag is cleared. Call it while the image wanted is still the one being read;
// later calls keep the first copy.
void ogl_make_framebuffer_texture() {
  if (g_b_make_fbtex) return;
  RenderTexture& t = g_strend_tex[STREND_TEXTURE_ACCUM_640X480];
  if (t.tex.glid) {
    glBindTexture(GLenum(t.target), t.tex.glid);
    glCopyTexSubImage2D(GLenum(t.target), 0, 0, 0, 0, 0, t.accume.width, t.accume.height);
    glBindTexture(GLenum(t.target), 0);
  }
  g_b_make_fbtex = true;
}

RenderTextureP ogl_get_framebuffer_texture() { return &g_strend_tex[STREND_TEXTURE_ACCUM_640X480]; }
void ogl_clear_framebuffer_texture() { g_b_make_fbtex = false; }
bool ogl_is_framebuffer_texture_made() { return g_b_make_fbtex; }

// Must run before any field is filled in, as it wipes the whole struct. The zeroing leaves no
// textures, crop, flags or programs, and the values set afterwards make each layer neutral: white,
// unscaled and centred. Scale has to be 1 rather than 0 because the composite divides by it.
void ogl_init_cmpargs(CmpArgs* args) {
  if (!args) return;
  std::memset(static_cast<void*>(args), 0, sizeof *args);
  args->color = 0xFFFFFFFFu;
  args->operation = 0;
  for (CmpTex& p : args->param) {
    p.color = 0xFFFFFFFFu;
    p.scale = Vector2f(1, 1);
    p.center = Vector2f(0.5f, 0.5f);
    p.filter = GL_LINEAR;
    p.texcoord = 0;
    p.address = GL_CLAMP;
  }
}

// Draws up to CMP_LAYER_MAX textures as one quad over the whole destination. With a dst, the
// function begins and ends rendering on it itself and first clears it to transparent black, unless
// CMP_FLAG_KEEP_DST is given. With a null dst it draws over whatever is bound, sized from the
// current target or else the window, and clears nothing.
void ogl_composite_texture(RenderTextureP dst, CmpArgs* args) {
  if (!args) return;
  float W, H;
  if (dst) {
    W = float(dst->accume.width);
    H = float(dst->accume.height);
    dst->accume.begin_render();
    if (!(args->flags & CMP_FLAG_KEEP_DST)) {
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
    }
  } else if (g_p_rt_current) {
    W = float(g_p_rt_current->accume.width);
    H = float(g_p_rt_current->accume.height);
  } else {
    W = float(glutGet(GLUT_WINDOW_WIDTH));
    H = float(glutGet(GLUT_WINDOW_HEIGHT));
  }
  // The switches turned off below (lighting, depth, alpha and face tests,
  // fog, blending, programs) are the caller's again afterwards.
  glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT);
  // Corners run lower left, lower right, upper right, upper left. The texture coordinates of each
  // layer are stored in the same order, so one index picks a matching pair.
  const float cx[4] = {0, W, W, 0};
  const float cy[4] = {0, 0, H, H};
  float tu[CMP_LAYER_MAX][4], tv[CMP_LAYER_MAX][4];
  int n = args->n < 0 ? 0 : (args->n > CMP_LAYER_MAX ? CMP_LAYER_MAX : args->n);
  for (int i = 0; i < n; ++i) {
    const CmpTex& L = args->param[i];
    glActiveTexture(GLenum(GL_TEXTURE0 + i));
    glClientActiveTexture(GLenum(GL_TEXTURE0 + i));
    GLenum target = L.texture ? GLenum(L.texture->tex.target) : GLenum(GL_TEXTURE_2D);
    // Only the first four units get fixed-function enables and environments. Layers beyond them
    // are bound and given coordinates, but need a fragment program to be sampled.
    if (i <= 3) glEnable(target);
    glBindTexture(target, L.texture ? L.texture->tex.glid : 0);
    GLint iw = 0, ih = 0;
    // The size is asked of GL for the texture just bound. A layer without a texture binds name 0,
    // and a size of 0 is possible, which the division further down guards against.
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_WIDTH, &iw);
    glGetTexLevelParameteriv(target, 0, GL_TEXTURE_HEIGHT, &ih);
    float Wt = float(iw), Ht = float(ih);
    float Lf = 0, T = 0, R = Wt, B = Ht;
    if (L.crop) {
      Lf = float(L.rect.left);
      T = float(L.rect.top);
      R = float(L.rect.right);
      B = float(L.rect.bottom);
    }
    const Vector2f& s = L.scale;
    const Vector2f& o = L.offset;
    const Vector2f& c = L.center;
    float ua, ub, va, vb;
    if (L.texcoord == 0) {
      // Scaling narrows the sampled range around the centre. For a 640-wide texture, scale 2 and
      // centre 0.5, kx is 320, so the range runs from 160 to 480 and the middle half fills the
      // quad. Scale 1 makes kx 0 and samples everything. The offset moves the range the other way,
      // so the image itself shifts by +offset. Scale must not be 0.
      float kx = ((s.x - 1) / s.x) * R;
      float ky = ((s.y - 1) / s.y) * B;
      ua = (Lf - o.x) + kx * c.x;
      ub = (R - o.x) - kx * (1 - c.x);
      va = (T - o.y) + ky * c.y;
      vb = (B - o.y) - ky * (1 - c.y);
    } else {
      // Here the range depends on the screen, not on the texture's size: it spans screen width
      // divided by scale. With a 256-wide texture, a 640-wide screen, centre 0.5 and scale 1, u
      // runs from 128 to 768, one texel per screen pixel, and what lies outside the texture
      // follows the address mode. v runs downwards as y goes up.
      float SW = get_screen_width(), SH = get_screen_height();
      ua = c.x * Wt - o.x / s.x;
      ub = (SW - ((Wt - c.x * Wt) * s.x + o.x)) / s.x + Wt;
      va = Ht - (c.y * Ht - o.y / s.y);
      vb = Ht - ((SH - ((Ht - c.y * Ht) * s.y + o.y)) / s.y + Ht);
    }
    // Up to here the coordinates are in texels, as rectangle textures want them. A 2D texture
    // needs fractions, so 128 of 256 becomes 0.5.
    if (target == GL_TEXTURE_2D && Wt > 0 && Ht > 0) {
      ua /= Wt;
      ub /= Wt;
      va /= Ht;
      vb /= Ht;
    }
    tu[i][0] = ua, tv[i][0] = va;
    tu[i][1] = ub, tv[i][1] = va;
    tu[i][2] = ub, tv[i][2] = vb;
    tu[i][3] = ua, tv[i][3] = vb;
    if (i <= 3 && args->fs == 0) set_layer_env(i, args->operation);
    // Wrap and filter are stored in the texture object, not in the unit, so each draw sets them
    // again. If two layers share a texture, the later layer's settings hold for both.
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GLint(L.address));
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GLint(L.address));
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(L.filter));
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(L.filter));
  }
  GLint src_factor = GL_SRC_ALPHA, dst_factor = GL_ONE_MINUS_SRC_ALPHA;
  // The attribute push above does not cover the blend factors, only the blend switch, so they are
  // read here and put back by hand after the draw.
  glGetIntegerv(GL_BLEND_SRC, &src_factor);
  glGetIntegerv(GL_BLEND_DST, &dst_factor);
  // The flags are tested in this order and the first match wins, so NO_BLEND overrides the rest.
  // With no blend flag at all, the source times its alpha is added to the destination.
  if (args->flags & CMP_FLAG_NO_BLEND) {
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glEnable(GL_BLEND);
    if (args->flags & CMP_FLAG_ALPHA_BLEND) {
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else if (args->flags & CMP_FLAG_ADD_BLEND) {
      glBlendFunc(GL_ONE, GL_ONE);
    } else if (args->flags & CMP_FLAG_CONST_ALPHA) {
      glBlendColor(0, 0, 0, args->blend_alpha);
      // Colour is mixed by blend_alpha instead of the texture's alpha: 0.25 gives a quarter source
      // and three quarters destination. The destination's alpha is replaced by the source's.
      glBlendFuncSeparate(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA, GL_ONE, GL_ZERO);
    } else {
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    }
  }
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_FOG);
  if (args->vs) {
    glBindProgramARB(GL_VERTEX_PROGRAM_ARB, args->vs);
    glEnable(GL_VERTEX_PROGRAM_ARB);
    load_params(GL_VERTEX_PROGRAM_ARB, args->vs_prm);
  }
  if (args->fs) {
    glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, args->fs);
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
    load_params(GL_FRAGMENT_PROGRAM_ARB, args->fs_prm);
  }
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // One unit equals one pixel of the destination, with the origin at the lower left, which lets
  // the corners be given as W and H.
  gluOrtho2D(0, W, 0, H);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  u32 col = args->color;
  // The colour is packed as alpha, red, green, blue from the top byte down: 0x80FF0000 is red at
  // about half alpha. Each cast keeps only the low byte.
  glColor4ub(GLubyte(col >> 16), GLubyte(col >> 8), GLubyte(col), GLubyte(col >> 24));
  static const int order[4] = {0, 3, 2, 1};
  glBegin(GL_POLYGON);
  for (int k : order) {
    // All coordinates of a corner must be set before glVertex2f, which emits the vertex with the
    // values current at that moment.
    for (int i = 0; i < n; ++i) glMultiTexCoord2f(GLenum(GL_TEXTURE0 + i), tu[i][k], tv[i][k]);
    glVertex2f(cx[k], cy[k]);
  }
  glEnd();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glBlendFunc(GLenum(src_factor), GLenum(dst_factor));
  for (int i = 0; i < n; ++i) {
    const CmpTex& L = args->param[i];
    GLenum target = L.texture ? GLenum(L.texture->tex.target) : GLenum(GL_TEXTURE_2D);
    glActiveTexture(GLenum(GL_TEXTURE0 + i));
    // Returns every unit used to plain modulation with nothing bound, so that a texture of this
    // draw is not left attached when it is next rendered into.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    if (i <= 3) glDisable(target);
    glBindTexture(target, 0);
  }
  glActiveTexture(GL_TEXTURE0);
  glClientActiveTexture(GL_TEXTURE0);
  glPopAttrib();
  if (dst) dst->accume.end_render();
  ogl_error_trace(kFile, 586);
}

RenderTextureP ogl_util_copy_texture(RenderTextureP dst, RenderTextureP src) {
  return ogl_util_copy_texture_shader(dst, src, 0, 0, nullptr, nullptr);
}

// With both programs 0 this is an opaque fixed-function copy, stretched to fill dst. NO_BLEND
// makes the source's alpha land in dst as data rather than act as a weight. A null dst draws into
// the current target or the window, and null is then also returned.
RenderTextureP ogl_util_copy_texture_shader(RenderTextureP dst, RenderTextureP src, u32 vs, u32 fs,
                                            const CmpPrm* vs_prm, const CmpPrm* fs_prm) {
  CmpArgs args;
  ogl_init_cmpargs(&args);
  args.n = 1;
  args.param[0].texture = src;
  args.flags = CMP_FLAG_NO_BLEND;
  args.vs = vs;
  args.fs = fs;
  args.vs_prm = vs_prm;
  args.fs_prm = fs_prm;
  ogl_composite_texture(dst, &args);
  return dst;
}

// KEEP_DST is the only flag, so the composite neither clears dst nor takes a named blend: it adds
// the source, weighted by its alpha, to what dst already holds.
RenderTextureP ogl_util_overwrite_texture(RenderTextureP dst, RenderTextureP src) {
  CmpArgs args;
  ogl_init_cmpargs(&args);
  args.n = 1;
  args.param[0].texture = src;
  args.flags = CMP_FLAG_KEEP_DST;
  ogl_composite_texture(dst, &args);
  return dst;
}

namespace {
void current_size(float* w, float* h) {
  if (g_p_rt_current) {
    *w = float(g_p_rt_current->accume.width);
    *h = float(g_p_rt_current->accume.height);
  } else {
    *w = float(glutGet(GLUT_WINDOW_WIDTH));
    *h = float(glutGet(GLUT_WINDOW_HEIGHT));
  }
}

// The arrays are client memory on this stack frame. No array buffer may be bound, or GL would read
// the pointers as offsets, and the client attribute pop keeps GL from holding on to them after the
// return. The caller picks tw and th to suit the texture: its size in texels for rectangle
// textures, 1 for 2D ones.
void draw_full_quad(float w, float h, float tw, float th) {
  const GLfloat pos[] = {0, 0, w, 0, w, h, 0, h};
  const GLfloat uv[] = {0, 0, tw, 0, tw, th, 0, th};
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluOrtho2D(0, w, 0, h);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, pos);
  glClientActiveTexture(GL_TEXTURE0);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, 0, uv);
  glDrawArrays(GL_QUADS, 0, 4);
  glPopClientAttrib();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}
}  // namespace

// Replaces the depth of the whole current target with src's first channel and, if frm is given,
// the colour with frm's. The program is picked from src alone and samples both textures with one
// set of coordinates, so frm must have the same texture target as src and, for rectangles, the
// same size.
void ogl_util_copy_texture_to_depth_buffer(RenderTextureP src, RenderTextureP frm) {
  if (!src) return;
  float w, h;
  current_size(&w, &h);
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_TEXTURE_BIT);
  // GL writes depth only while the depth test is enabled, so the test stays on and GL_ALWAYS lets
  // each fragment through.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glDepthMask(GL_TRUE);
  glDisable(GL_LIGHTING);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  bool rect = src->tex.target == GL_TEXTURE_RECTANGLE_NV;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GLenum(src->tex.target), src->tex.glid);
  if (frm) {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GLenum(frm->tex.target), frm->tex.glid);
    glActiveTexture(GL_TEXTURE0);
  }
  GLuint fs =
      frm ? (rect ? fs_tex2depthfrm_rect : fs_tex2depthfrm_2d) : (rect ? fs_tex2depth_rect : fs_tex2depth_2d);
  glBindProgramARB(GL_VERTEX_PROGRAM_ARB, vs_tex2depth);
  glEnable(GL_VERTEX_PROGRAM_ARB);
  glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, fs);
  glEnable(GL_FRAGMENT_PROGRAM_ARB);
  float tw = rect ? float(src->tex.width) : 1.0f;
  float th = rect ? float(src->tex.height) : 1.0f;
  draw_full_quad(w, h, tw, th);
  glDepthFunc(GL_LESS);
  glDisable(GL_VERTEX_PROGRAM_ARB);
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  glBindProgramARB(GL_VERTEX_PROGRAM_ARB, 0);
  glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 0);
  if (frm) {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GLenum(frm->tex.target), 0);
    glActiveTexture(GL_TEXTURE0);
  }
  glBindTexture(GLenum(src->tex.target), 0);
  glPopAttrib();
}

// True only when drawing goes straight to the window, src has exactly its size, and neither
// viewport nor scissor narrows the output. The cheap checks come first, so the GL state is queried
// only when they pass.
bool ogl_util_covers_whole_window(RenderTextureP src) {
  if (!src || g_p_rt_current || g_p_rt_stack) return false;
  const int W = glutGet(GLUT_WINDOW_WIDTH), H = glutGet(GLUT_WINDOW_HEIGHT);
  if (src->accume.width != W || src->accume.height != H) return false;
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  return vp[0] == 0 && vp[1] == 0 && vp[2] == W && vp[3] == H && !glIsEnabled(GL_SCISSOR_TEST);
}

// The software renderer copies rows for a blit where it would shade a
// full-window quad: half the time of a draw, and no program or texture state.
bool ogl_util_blit_texture_to_window(RenderTextureP src) {
  // A draw fills the viewport and keeps to the scissor box; a blit heeds
  // neither, so it stands in only where both are the whole window.
  if (!src || !src->accume.fb || !ogl_util_covers_whole_window(src)) return false;
  // Equal source and destination sizes mean pixels are copied one to one. The copy ignores
  // blending, so it can replace only an opaque draw; on false nothing has been drawn and the
  // caller has to do so itself.
  const int W = src->accume.width, H = src->accume.height;
  glBindFramebufferEXT(GL_READ_FRAMEBUFFER_EXT, src->accume.fb);
  glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, 0);
  glBlitFramebufferEXT(0, 0, W, H, 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // Binds the window for both reading and drawing, undoing the split made above.
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  ogl_error_trace(kFile, __LINE__);
  return true;
}

// Alpha-blends src over the whole current target or window, with its alpha boosted by
// fs_comp_rect. That program samples a rectangle texture, so src must be one, and the coordinates
// are passed in texels.
void ogl_util_composite_texture_simple(RenderTextureP src) {
  if (!src) return;
  float w, h;
  current_size(&w, &h);
  // The colour buffer group holds the blend factors, so unlike in ogl_composite_texture the pop
  // brings them back.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_FOG);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(1, 1, 1, 1);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GLenum(src->tex.target), src->tex.glid);
  glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, fs_comp_rect);
  glEnable(GL_FRAGMENT_PROGRAM_ARB);
  draw_full_quad(w, h, float(src->tex.width), float(src->tex.height));
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 0);
  glBindTexture(GLenum(src->tex.target), 0);
  glPopAttrib();
}

// On success the new program stays bound to target, and the caller unbinds it if needed. On a
// compile failure *shader becomes 0; with a null argument nothing is written.
bool ogl_create_shader(const char* code, u32* shader, int target) {
  ogl_error_trace(kFile, 640);
  if (!code || !shader) return false;
  GLuint id = 0;
  glGenProgramsARB(1, &id);
  glBindProgramARB(GLenum(target), id);
  glProgramStringARB(GLenum(target), GL_PROGRAM_FORMAT_ASCII_ARB, GLsizei(std::strlen(code)), code);
  GLint pos = -1;
  glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &pos);
  // An error position of -1 means the text was accepted. glGetError reads a flag of the whole
  // context, so an error still pending from earlier work would reject a valid program too.
  if (glGetError() != GL_NO_ERROR || pos != -1) {
    // Said here, once: the id goes, so its users take their way without it
    // instead of drawing with a program the driver refused.
    std::fprintf(stderr, "shader compile error.\n%s\n",
                 reinterpret_cast<const char*>(glGetString(GL_PROGRAM_ERROR_STRING_ARB)));
    glBindProgramARB(GLenum(target), 0);
    glDeleteProgramsARB(1, &id);
    *shader = 0;
    return false;
  }
  *shader = id;
  return true;
}

// GL ignores the name 0, so the result of a failed ogl_create_shader may be passed in.
void ogl_delete_shader(u32 shader) {
  GLuint id = shader;
  glDeleteProgramsARB(1, &id);
}
