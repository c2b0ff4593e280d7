// Off-screen render targets, the current target, texture composition, the
// once-per-frame frame-buffer copy and programs compiled from text in memory.
#pragma once
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "core/types.h"
#include "core/vecmath.h"
#include "render/fbuffer.h"
#include "render/texture.h"

struct RenderTexture {
  TEXTURE tex;
  FBuffer accume;
  TEXTURE depth_tex;
  int target;
};
typedef RenderTexture* RenderTextureP;

// width/height of 0 or below: the screen size halved -value times.
struct RenderTextureParam {
  int width, height;
  int format;
  int depth, stencil, samples;
  int target;
};

enum StaticRenderTextureType {
  STREND_TEXTURE_SCREEN = 0,
  STREND_TEXTURE_DEPTHSTENCIL,
  STREND_TEXTURE_ACCUM_640X480,
  STREND_TEXTURE_ACCUM_320X240,
  STREND_TEXTURE_ACCUM_160X120,
  STREND_TEXTURE_ACCUM_160X120_1,
  STREND_TEXTURE_ACCUM_80X60,
  STREND_TEXTURE_ACCUM_80X60_1,
  STREND_TEXTURE_ACCUM_40X30,
  STREND_TEXTURE_SCREEN_320X240,
  STREND_TEXTURE_SCREEN_160X120,
  STREND_TEXTURE_BLUR0,
  STREND_TEXTURE_BLUR1,
  STREND_TEXTURE_BLUR2,
  STREND_TEXTURE_BLUR3,
  STREND_TEXTURE_BLUR_SMALL0,
  STREND_TEXTURE_BLUR_SMALL1,
  STREND_TEXTURE_BLUR_SMALL2,
  STREND_TEXTURE_BLUR_SMALL3,
  STREND_TEXTURE_WATER_SURFACE,
  STREND_TEXTURE_COMP_SPRITE0,
  STREND_TEXTURE_COMP_SPRITE1,
  STREND_TEXTURE_GAIN_BASE,
  STREND_TEXTURE_GLOW_EXTRACT,
  STREND_TEXTURE_DOF_TBL_256X1,
  STREND_TEXTURE_DOF_TBL_256X1_1,
  STREND_TEXTURE_MAX,
};

struct CmpTex {
  RenderTextureP texture;
  Vector2f scale;
  Vector2f offset;
  Vector2f center;
  u32 color;
  u32 filter;
  int texcoord;
  u32 address;
  int crop;
  Rect rect;
};

enum CmpFlag : u32 {
  CMP_FLAG_KEEP_DST = 1u << 0,
  CMP_FLAG_NO_BLEND = 1u << 1,
  CMP_FLAG_ALPHA_BLEND = 1u << 2,
  CMP_FLAG_ADD_BLEND = 1u << 3,
  CMP_FLAG_CONST_ALPHA = 1u << 4,
};

constexpr int CMP_LAYER_MAX = 16;

struct CmpArgs {
  int n;
  CmpTex param[CMP_LAYER_MAX];
  u32 color;
  u32 flags;
  int operation;
  u32 vs, fs;
  // (index, four floats) lists ended by the index CMP_PRM_END; null = none.
  const struct CmpPrm* vs_prm;
  const struct CmpPrm* fs_prm;
  float blend_alpha;
};

// One program local parameter of a composition: an index and a pointer to
// four floats (a typed pair, since a pointer does not fit a 32-bit word).
struct CmpPrm {
  u32 index;
  const float* value;
};
constexpr u32 CMP_PRM_END = 0xFFFFFFFFu;

// Fixed targets.
void ogl_init_static_render_texture();
void ogl_dest_static_render_texture();
RenderTextureP ogl_get_static_render_texture(int type);
void ogl_get_frame_buffer_memory_info(i32* now_size);
// The size a target of the table gets on a screen of w x h.
void ogl_get_static_render_texture_size(int type, int screen_w, int screen_h, int* w, int* h);
const RenderTextureParam* ogl_get_static_render_texture_param(int type);

// Current target (null = the window).
bool ogl_set_render_target(RenderTextureP t);
RenderTextureP ogl_get_render_target();
bool ogl_push_render_target(RenderTextureP t);
bool ogl_pop_render_target();
RenderTextureP ogl_get_pushed_render_target();
bool ogl_clear_render_texture(RenderTextureP t, float r, float g, float b, float a);
void ogl_write_back_texture(RenderTextureP t);
void ogl_update_static_depth_buffer();
void ogl_push_viewport(i32* vp);
void ogl_push_viewport_param(int x, int y, int w, int h);
void ogl_pop_viewport();

// Frame-buffer copy.
void ogl_make_framebuffer_texture();
RenderTextureP ogl_get_framebuffer_texture();
void ogl_clear_framebuffer_texture();
bool ogl_is_framebuffer_texture_made();

// Composition.
void ogl_init_cmpargs(CmpArgs* args);
void ogl_composite_texture(RenderTextureP dst, CmpArgs* args);
RenderTextureP ogl_util_copy_texture(RenderTextureP dst, RenderTextureP src);
RenderTextureP ogl_util_copy_texture_shader(RenderTextureP dst, RenderTextureP src, u32 vs, u32 fs,
                                            const CmpPrm* vs_prm, const CmpPrm* fs_prm);
RenderTextureP ogl_util_overwrite_texture(RenderTextureP dst, RenderTextureP src);
void ogl_util_copy_texture_to_depth_buffer(RenderTextureP src, RenderTextureP frm);
void ogl_util_composite_texture_simple(RenderTextureP src);
// src has the window's size and drawing now reaches the whole window (no
// render target, the viewport the whole window, no scissor box): a full
// draw of src maps it onto the window texel for texel.
bool ogl_util_covers_whole_window(RenderTextureP src);
// Copies a render texture of the window's size into the window's back buffer
// by a frame-buffer blit, the same pixels a full-window draw of it gives;
// false (nothing done) when the sizes differ, a target is bound, or the
// viewport or the scissor box is not the whole window.
bool ogl_util_blit_texture_to_window(RenderTextureP src);

// Programs from text in memory. A program the driver refuses is reported on
// standard error and leaves *shader 0 (false): no id of a refused program
// is ever handed out.
bool ogl_create_shader(const char* code, u32* shader, int target);
void ogl_delete_shader(u32 shader);

// The OpenGL state dump on standard output (ogl_util_dump.cpp): reads state
// only, switching the active texture units and restoring them.
struct GlNameStr {
  u32 value;
  const char* str;  // null ends a table
};
extern const GlNameStr gl_texture_unit_str[], gl_test_func_str[], gl_blend_func_str[],
    gl_blend_equation_str[], gl_type_str[], gl_face_str[], gl_material_str[], gl_buffer_str[],
    gl_feedback_type_str[], gl_fog_source_str[], gl_hint_str[], gl_fog_mode_str[], gl_front_face_str[],
    gl_color_control_str[], gl_logic_op_mode_str[], gl_matrix_str[], gl_poly_mode_str[], gl_render_mode_str[],
    gl_shade_str[], gl_stencil_op_str[];
// The name of value in table, "Unknown" when it holds none.
const char* get_gl_name_str(const GlNameStr* table, u32 value);
const char* gl_bool_str(u32 value);  // "GL_FALSE" for 0, else "GL_TRUE"
void print_ogl_matrices();
void print_gl_state();
void print_gl_texture_unit_state(int unit);
void print_gl_texture_state();  // units 0 to 15
