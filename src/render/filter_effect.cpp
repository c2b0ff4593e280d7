/*
 * Holds the fragment program bodies and the draw and control functions that turn the screen
 * texture into a filtered picture. Control functions run first and leave values for the drawing,
 * such as the fade colour, the history slot and the line vertices. Draw functions read f->screen,
 * work through shared off-screen textures and usually finish in the window, setting
 * FILTER_FLAG_DRAWN so the screen is not copied over the result. A glow is normally left pending
 * and added when the screen is next read or copied. Constants and texture units are matched by
 * number, so a program and its draw function must change together.
 */
#include "render/filter_effect.h"

#include <GL/freeglut.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/camera.h"
#include "camera/coord.h"
#include "core/random.h"
#include "core/task.h"
#include "core/screen.h"
#include "render/sprite.h"

// Program bodies; the header line is added where programs are made. Plain ARB
// fragment programs: branches are CMP selections.
const char* const kMonochromeFp =
    "TEMP c, l;\n"
    "TEX c, fragment.texcoord[0], texture[0], RECT;\n"
    "DP3 l, c, {0.299, 0.587, 0.114, 0.0};\n"
    "SUB l, l, program.local[0];\n"
    "MUL l, l, program.local[1];\n"
    "ADD l, l, l;\n"
    "ADD l, l, program.local[2];\n"
    "MOV l.w, c.w;\n"
    "MOV result.color, l;\n"
    "END\n";

// Texture 3 is the table from make_dof_table, looked up with depths 0.99 to 1 stretched over 0 to
// 1. Its alpha a sets the mix of the two blurs and the opacity: 1.5a below 0.5, then from 0.75 up
// to 0.9. At a = 0 the result is transparent and the sharp screen beneath stays.
const char* const kDofFp =
    "TEMP n, f, d, a, m, t, lo, hi, s;\n"
    "TEX n, fragment.texcoord[0], texture[0], RECT;\n"
    "TEX f, fragment.texcoord[1], texture[1], RECT;\n"
    "TEX d, fragment.position, texture[2], RECT;\n"
    "MAD d.x, d.x, 100.0, -99.0;\n"
    "MOV d.y, 0.5;\n"
    "TEX a, d, texture[3], 2D;\n"
    "MAD m.x, a.w, 2.0, -1.0;\n"
    "MUL hi.x, m.x, 0.15;\n"
    "ADD hi.x, hi.x, 0.75;\n"
    "MUL lo.x, a.w, 1.5;\n"
    "MUL m.x, m.x, 0.75;\n"
    "SUB t, f, n;\n"
    "MAD t, m.x, t, n;\n"
    "SUB s.x, a.w, 0.5;\n"
    "CMP t.w, s.x, lo.x, hi.x;\n"
    "MOV result.color, t;\n"
    "END\n";

// Computes c + k(b - c), where b is the sum of four history images times local 1 y and k is the
// mask times local 1 x. With y = 0.25, b is their average; where the mask is 0 the screen stays
// sharp.
const char* const kRadialFp =
    "TEMP c, b, h, k;\n"
    "TEX c, fragment.texcoord[0], texture[0], RECT;\n"
    "TEX b, fragment.texcoord[1], texture[1], RECT;\n"
    "TEX h, fragment.texcoord[2], texture[2], RECT;\n"
    "ADD b, b, h;\n"
    "TEX h, fragment.texcoord[3], texture[3], RECT;\n"
    "ADD b, b, h;\n"
    "TEX h, fragment.texcoord[4], texture[4], RECT;\n"
    "ADD b, b, h;\n"
    "MUL b, b, program.local[1].y;\n"
    "TEX k, fragment.texcoord[5], texture[5], 2D;\n"
    "MUL k, k, program.local[1].x;\n"
    "SUB b, b, c;\n"
    "MAD c, k, b, c;\n"
    "MOV c.w, 1.0;\n"
    "MOV result.color, c;\n"
    "END\n";

// The screen's alpha sets how strongly a pixel glows, and 0.125 * 8 leaves its colour unscaled.
// With threshold 0 and gain 1, a grey of 0.5 with that alpha gives 0.5 times its luminance 0.5, so
// 0.25.
const char* const kGlowExtractFp =
    "TEMP c, l, t;\n"
    "TEX c, fragment.texcoord[0], texture[0], RECT;\n"
    "DP3 l, c, {0.299, 0.587, 0.114, 0.0};\n"
    "MUL t, c, c.w;\n"
    "MUL t, t, 8.0;\n"
    "SUB t, t, program.local[1];\n"
    "MUL t, t, l;\n"
    "MUL t, t, program.local[1].w;\n"
    "MOV t.w, 1.0;\n"
    "MOV result.color, t;\n"
    "END\n";

// Unit 4 holds the base layer. Taking the maximum with it after averaging four taps keeps bright
// cores while the passes spread light around them.
const char* const kGlowBlurFp =
    "TEMP a, b;\n"
    "TEX a, fragment.texcoord[0], texture[0], RECT;\n"
    "TEX b, fragment.texcoord[1], texture[1], RECT;\n"
    "ADD a, a, b;\n"
    "TEX b, fragment.texcoord[2], texture[2], RECT;\n"
    "ADD a, a, b;\n"
    "TEX b, fragment.texcoord[3], texture[3], RECT;\n"
    "ADD a, a, b;\n"
    "MUL a, a, 0.25;\n"
    "TEX b, fragment.texcoord[4], texture[4], RECT;\n"
    "MAX a, a, b;\n"
    "MOV a.w, 0.5;\n"
    "MOV result.color, a;\n"
    "END\n";

// The screen with the glow added in screen blend, as add_glow draws it.
const char* const kGlowAddFp =
    "TEMP s, g, t;\n"
    "TEX s, fragment.texcoord[0], texture[0], RECT;\n"
    "TEX g, fragment.texcoord[1], texture[1], RECT;\n"
    "SUB t, 1.0, s;\n"
    "MAD t, g, t, s;\n"
    "MOV t.w, s.w;\n"
    "MOV result.color, t;\n"
    "END\n";

// Alpha comes from local 1, so the same average serves the final picture with 1 and
// make_accum_texture with 0.5.
const char* const kFsaaFp =
    "TEMP a, b;\n"
    "TEX a, fragment.texcoord[0], texture[0], RECT;\n"
    "TEX b, fragment.texcoord[1], texture[1], RECT;\n"
    "ADD a, a, b;\n"
    "TEX b, fragment.texcoord[2], texture[2], RECT;\n"
    "ADD a, a, b;\n"
    "TEX b, fragment.texcoord[3], texture[3], RECT;\n"
    "ADD a, a, b;\n"
    "MUL a, a, 0.25;\n"
    "MOV a.w, program.local[1].w;\n"
    "MOV result.color, a;\n"
    "END\n";

// Computes 2 * (c * local 0 + 2 * local 1 - 1), then mixes the channels with locals 2 to 4 and
// tints with 5 to 7, the order in which adjust_constants fills them.
const char* const kAdjustFp =
    "TEMP c, o, x, t, r;\n"
    "TEX c, fragment.texcoord[0], texture[0], RECT;\n"
    "MAD o, program.local[1], 2.0, -1.0;\n"
    "MAD x, c, program.local[0], o;\n"
    "ADD x, x, x;\n"
    "DP3 t.x, x, program.local[2];\n"
    "DP3 t.y, x, program.local[3];\n"
    "DP3 t.z, x, program.local[4];\n"
    "MUL r, t.x, program.local[5];\n"
    "MAD r, t.y, program.local[6], r;\n"
    "MAD r, t.z, program.local[7], r;\n"
    "MOV r.w, c.w;\n"
    "MOV result.color, r;\n"
    "END\n";

// The image is read at the pixel's own window position, so the mask alone follows the sprite as it
// grows. Alpha is 1 minus the mask: the image shows where the mask is dark.
const char* const kKalderFp =
    "TEMP m, c;\n"
    "TEX m, fragment.texcoord[0], texture[0], 2D;\n"
    "TEX c, fragment.position, texture[1], RECT;\n"
    "SUB c.w, 1.0, m.x;\n"
    "MOV result.color, c;\n"
    "END\n";

namespace {

RenderTextureP rt(int type) { return ogl_get_static_render_texture(type); }

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Runs one composition pass. The order of layers must match the texture units of the program, and
// prm has to end with CMP_PRM_END. Null offsets keep what ogl_init_cmpargs set; fs 0 asks for no
// fragment program.
void composite(RenderTextureP dst, RenderTextureP const* layers, const Vector2f* offsets, int n, u32 fs,
               const CmpPrm* prm, u32 flags) {
  CmpArgs a;
  ogl_init_cmpargs(&a);
  a.n = n;
  for (int i = 0; i < n; ++i) {
    a.param[i].texture = layers[i];
    if (offsets) a.param[i].offset = offsets[i];
  }
  a.fs = fs;
  a.fs_prm = prm;
  a.flags = flags;
  ogl_composite_texture(dst, &a);
  // The composition leaves its programs enabled.
  if (fs) glDisable(GL_FRAGMENT_PROGRAM_ARB);
}

struct AdjustConst {
  FltColorV v[8];
};

AdjustConst adjust_constants(float brightness, float contrast, float chroma, const FltColorV& colv) {
  AdjustConst c;
  calc_coloradjust_constant(brightness, contrast, chroma, &colv, &c.v[0], &c.v[1], &c.v[2], &c.v[3], &c.v[4],
                            &c.v[5], &c.v[6], &c.v[7]);
  return c;
}

void composite_adjust(RenderTextureP dst, RenderTextureP src, u32 fs, const AdjustConst& c) {
  CmpPrm prm[9];
  for (u32 i = 0; i < 8; ++i) prm[i] = CmpPrm{i, &c.v[i].r};
  prm[8] = CmpPrm{CMP_PRM_END, nullptr};
  composite(dst, &src, nullptr, 1, fs, prm, CMP_FLAG_NO_BLEND);
}

// The final drawing of the post-process step, for filters that blend over it.
void draw_screen_first(Filter* f) {
  // The window already holds the picture that f->screen was read back from.
  if (f->flag & FILTER_FLAG_DRAWN) return;
  RenderTextureP s = f->screen;
  composite(nullptr, &s, nullptr, 1, 0, nullptr, CMP_FLAG_NO_BLEND);
}

TEXTURE* mask_texture() { return get_filter_texture(get_filter_mask_index()); }

// The low two bits of the count pick one of four history textures, so count 5 gives BLUR0 + 1.
int ring_slot(Fltw* w) { return STREND_TEXTURE_BLUR0 + (w->ctrl->blur.count & 3); }

// The quad of the radial blur over (0, 0)..(W, H): y = 0 samples the top of
// every image. Without the mask texture the blur weight is the same everywhere.
void draw_radial_quad(Filter* f, u32 fs, const float* local1, float W, float H) {
  RenderTextureP s = f->screen;
  TEXTURE* mask = mask_texture();
  glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
  glDisable(GL_BLEND);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, s->tex.glid);
  for (int i = 0; i < 4; ++i) {
    glActiveTexture(GLenum(GL_TEXTURE1 + i));
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, rt(STREND_TEXTURE_BLUR0 + i)->tex.glid);
  }
  glActiveTexture(GL_TEXTURE5);
  GLuint white = 0;
  if (mask) {
    glBindTexture(GL_TEXTURE_2D, mask->glid);
  } else {
    static const u8 px[4] = {255, 255, 255, 255};
    glGenTextures(1, &white);
    glBindTexture(GL_TEXTURE_2D, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  }
  glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, fs);
  glEnable(GL_FRAGMENT_PROGRAM_ARB);
  glProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, 1, local1);
  const float sw = float(s->tex.width), sh = float(s->tex.height);
  const float rw = float(rt(STREND_TEXTURE_BLUR0)->tex.width), rh = float(rt(STREND_TEXTURE_BLUR0)->tex.height);
  const float xs[4] = {0, W, W, 0}, ys[4] = {0, 0, H, H};
  const float us[4] = {0, 1, 1, 0}, vs[4] = {1, 1, 0, 0};  // 1 = top
  glBegin(GL_QUADS);
  for (int k = 0; k < 4; ++k) {
    // Rectangle textures take coordinates in texels, so a 640 x 480 screen gives (0, 480) at the
    // first corner; the 2D mask on unit 5 takes 0 to 1. Coordinates must be set before glVertex2f,
    // which issues the corner with the current values.
    glMultiTexCoord2f(GL_TEXTURE0, us[k] * sw, vs[k] * sh);
    for (int i = 0; i < 4; ++i) glMultiTexCoord2f(GLenum(GL_TEXTURE1 + i), us[k] * rw, vs[k] * rh);
    glMultiTexCoord2f(GL_TEXTURE5, us[k], vs[k]);
    glVertex2f(xs[k], ys[k]);
  }
  glEnd();
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  for (int i = 5; i >= 0; --i) {
    glActiveTexture(GLenum(GL_TEXTURE0 + i));
    glBindTexture(i == 5 ? GL_TEXTURE_2D : GL_TEXTURE_RECTANGLE_ARB, 0);
  }
  if (white) glDeleteTextures(1, &white);
  glPopAttrib();
}

void target_size(float* W, float* H) {
  RenderTextureP t = ogl_get_render_target();
  if (t) {
    *W = float(t->accume.width);
    *H = float(t->accume.height);
  } else {
    *W = float(glutGet(GLUT_WINDOW_WIDTH));
    *H = float(glutGet(GLUT_WINDOW_HEIGHT));
  }
}

}  // namespace

void calc_coloradjust_constant(float brightness, float contrast, float chroma, const FltColorV* colv,
                               FltColorV* v_gradient, FltColorV* v_offset, FltColorV* v_chroma_r,
                               FltColorV* v_chroma_g, FltColorV* v_chroma_b, FltColorV* colv0, FltColorV* colv1,
                               FltColorV* colv2) {
  // The gain is 1 at contrast 0 and 2 at 64. Contrast must stay below 128, where the divisor
  // reaches 0.
  float g = 256.0f / ((128.0f - contrast) * 2.0f);
  // The gain pivots on the middle value 128. Brightness 0 and contrast 64 give -128 * 2 + 128 =
  // -128, so a channel of 0.5 becomes 0.5 * 2 - 128 / 255, about 0.498.
  float b = clampf((brightness - 128.0f) * g + 128.0f, -255.0f, 255.0f);
  *v_gradient = {g / 2, g / 2, g / 2, 0};
  // Packs the offset into 0.25 to 0.75. kAdjustFp unpacks it, as 2 * (2o - 1) equals b / 255; the
  // gradient above is halved because of the same doubling.
  float o = b / 255.0f * 0.25f + 0.5f;
  *v_offset = {o, o, o, 0};
  // Chroma 1 keeps each channel, 1/3 gives grey and 0 replaces a channel by the mean of the other
  // two. Each row sums to 1, so greys keep their level.
  float k = chroma, h = (1.0f - chroma) / 2;
  *v_chroma_r = {k, h, h, 0};
  *v_chroma_g = {h, k, h, 0};
  *v_chroma_b = {h, h, k, 0};
  *colv0 = {colv->r, 0, 0, 0};
  *colv1 = {0, colv->g, 0, 0};
  *colv2 = {0, 0, colv->b, 0};
}

// The result is (luminance - center) * contrast + center + brightness. Contrast is halved into
// 0..1 here and doubled again in the program. With the defaults, contrast 2, center 0.1 and
// brightness -0.059, a luminance of 0.5 gives 0.4 * 2 + 0.041 = 0.841.
void disp_filter_monochrome(Filter* f, Fltw* w) {
  const FltParam::monochrome_t& p = w->param.monochrome;
  FltColorV center{clampf(p.center.r, 0, 1), clampf(p.center.g, 0, 1), clampf(p.center.b, 0, 1),
                   clampf(p.center.a, 0, 1)};
  FltColorV contrast{clampf(p.contrast.r, 0, 2) / 2, clampf(p.contrast.g, 0, 2) / 2, clampf(p.contrast.b, 0, 2) / 2,
                     clampf(p.contrast.a, 0, 2) / 2};
  FltColorV bright{clampf(clampf(p.brightness.r, -1, 1) + center.r, 0, 1),
                   clampf(clampf(p.brightness.g, -1, 1) + center.g, 0, 1),
                   clampf(clampf(p.brightness.b, -1, 1) + center.b, 0, 1),
                   clampf(clampf(p.brightness.a, -1, 1) + center.a, 0, 1)};
  const CmpPrm prm[] = {{0, &center.r}, {1, &contrast.r}, {2, &bright.r}, {CMP_PRM_END, nullptr}};
  RenderTextureP s = f->screen;
  composite(nullptr, &s, nullptr, 1, w->ps[0], prm, CMP_FLAG_NO_BLEND);
  f->flag |= FILTER_FLAG_DRAWN;
}

void disp_filter_fsaa(Filter* f, Fltw* w) {
  float r = w->param.fsaa.rate;
  RenderTextureP s = f->screen;
  RenderTextureP layers[4] = {s, s, s, s};
  // The centre and three points 120 degrees apart on a circle of radius 0.5r. A rate of 0 puts all
  // four taps on one spot and leaves the colours unchanged.
  const Vector2f ofs[4] = {Vector2f(0, 0), Vector2f(0, 0.5f * r), Vector2f(0.433f * r, -0.25f * r),
                           Vector2f(-0.433f * r, -0.25f * r)};
  static const float one[4] = {1, 1, 1, 1};
  const CmpPrm prm[] = {{1, one}, {CMP_PRM_END, nullptr}};
  composite(nullptr, layers, ofs, 4, w->ps[0], prm, CMP_FLAG_NO_BLEND);
  f->flag |= FILTER_FLAG_DRAWN;
}

void disp_filter_coloradjust(Filter* f, Fltw* w) {
  const FltParam::adjust_t& p = w->param.adjust;
  composite_adjust(nullptr, f->screen, w->ps[0], adjust_constants(p.brightness, p.contrast, p.chroma, p.color));
  f->flag |= FILTER_FLAG_DRAWN;
}

// Repeated four-tap passes between tex0 and tex1 with an optional base layer.
static RenderTextureP four_tap_passes(RenderTextureP base, RenderTextureP tex0, RenderTextureP tex1, int times,
                                      float ofs, u32 fs, const CmpPrm* prm) {
  if (times <= 0) return tex0;
  float step = ofs / float(times);
  RenderTextureP src = tex0, dst = tex1;
  // Pass k shifts its taps by k / times of ofs: 4 passes over 0.5 use 0.125, 0.25, 0.375 and 0.5.
  // Source and target swap between passes, so an odd count ends in tex1 and an even one in tex0.
  // From the second pass on tex0 is overwritten too, so base must be a third texture.
  for (int k = 1; k <= times; ++k) {
    float d = float(k) * step;
    RenderTextureP layers[5] = {src, src, src, src, base};
    const Vector2f o[5] = {Vector2f(d, d), Vector2f(-d, d), Vector2f(-d, -d), Vector2f(d, -d), Vector2f(0, 0)};
    composite(dst, layers, o, base ? 5 : 4, fs, prm, CMP_FLAG_NO_BLEND | CMP_FLAG_KEEP_DST);
    if (k < times) std::swap(src, dst);
  }
  return dst;
}

RenderTextureP make_glow_bloom(RenderTextureP base, RenderTextureP tex0, RenderTextureP tex1, int times, float ofs) {
  Filter* f = get_filter_work();
  if (!f) return tex0;
  return four_tap_passes(base, tex0, tex1, times, ofs, f->ps[FILTER_TYPE_GLOW][1], nullptr);
}

RenderTextureP make_accum_texture(RenderTextureP* tex, int times, float ofs) {
  Filter* f = get_filter_work();
  if (!f || !tex) return nullptr;
  static const float half[4] = {1, 1, 1, 0.5f};
  const CmpPrm prm[] = {{1, half}, {CMP_PRM_END, nullptr}};
  return four_tap_passes(nullptr, tex[0], tex[1], times, ofs, f->ps[FILTER_TYPE_FSAA][0], prm);
}

void disp_filter_glow(Filter* f, Fltw* w) {
  const FltParam::glow_t& p = w->param.glow;
  // The colour scales the threshold, while its alpha is the gain of the extract program.
  FltColorV th{p.color.r * p.threshold, p.color.g * p.threshold, p.color.b * p.threshold, p.color.a};
  int n = p.times < 0 ? 0 : (p.times > 20 ? 20 : p.times);
  const CmpPrm prm[] = {{1, &th.r}, {CMP_PRM_END, nullptr}};
  RenderTextureP small = rt(STREND_TEXTURE_ACCUM_160X120), mid = rt(STREND_TEXTURE_ACCUM_320X240);
  RenderTextureP s = f->screen;
  composite(small, &s, nullptr, 1, w->ps[0], prm, CMP_FLAG_NO_BLEND);
  composite(mid, &s, nullptr, 1, w->ps[0], prm, CMP_FLAG_NO_BLEND);
  // With offset 0 the four taps coincide, so this pass takes the larger of the two extracts. Its
  // result lands in the GLOW_EXTRACT texture and can serve as base below, where small is
  // overwritten.
  RenderTextureP first = make_glow_bloom(small, mid, rt(STREND_TEXTURE_GLOW_EXTRACT), 1, 0);
  if (n <= 0) return;  // nothing is added
  RenderTextureP glow = make_glow_bloom(first, small, rt(STREND_TEXTURE_ACCUM_160X120_1), n, p.offset);
  if (w->debug == 0) {
    // Added on the screen's way to the window (or before the next filter
    // reads the screen): one full-screen pass fewer.
    f->glow_pending = glow;
    return;
  }
  add_glow(nullptr, glow);
  f->flag |= FILTER_FLAG_DRAWN;
}

// The glow over dst (null: the current target, the window) as a full-screen
// sprite in screen blend: 1 - (1 - screen)(1 - glow); alpha stays.
void add_glow(RenderTextureP dst, RenderTextureP glow) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  if (dst) {
    // The matrices are saved before the target changes and restored after it is popped; keep this
    // nesting.
    ogl_push_render_target(dst);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, dst->tex.width, dst->tex.height, 0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  GLint src_factor = GL_ONE, dst_factor = GL_ZERO;
  glGetIntegerv(GL_BLEND_SRC, &src_factor);
  glGetIntegerv(GL_BLEND_DST, &dst_factor);
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_ALPHA_TEST);
  glEnable(GL_BLEND);
  TEXTURE tex = sprite_texture_of(glow);
  SprArgs a;
  set_sprargs_texture(&a, &tex);
  a.attr |= i32(M_SPR_ATTR_SCALESIZE);
  a.scale = Vector3f(get_screen_width(), get_screen_height(), 0);
  a.blend = 6;
  draw_sprite(&a);
  glPopAttrib();
  glBlendFunc(GLenum(src_factor), GLenum(dst_factor));
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_TEXTURE_RECTANGLE_ARB);
  glDisable(GL_TEXTURE_2D);
  if (dst) ogl_pop_render_target();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// Blends a waiting glow into f->screen and forgets it, so it is not added twice.
void add_pending_glow(Filter* f) {
  if (!f->glow_pending) return;
  add_glow(f->screen, f->glow_pending);
  f->glow_pending = nullptr;
}

// Copies the screen and adds the glow in one pass. Without a glow, its program or a screen that
// fits the window it returns false and leaves the glow pending, and exec_filter blends and copies
// in two steps.
bool draw_screen_with_glow_to_window(Filter* f) {
  RenderTextureP s = f->screen, g = f->glow_pending;
  const u32 fs = f->ps[FILTER_TYPE_GLOW][2];
  // The screen maps onto the window texel for texel, as the plain copy does.
  if (!g || !fs || !ogl_util_covers_whole_window(s)) return false;
  f->glow_pending = nullptr;
  CmpArgs a;
  ogl_init_cmpargs(&a);
  a.n = 2;
  a.param[0].texture = s;
  a.param[0].filter = GL_NEAREST;
  a.param[1].texture = g;
  a.fs = fs;
  a.flags = CMP_FLAG_NO_BLEND;
  ogl_composite_texture(nullptr, &a);
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  return true;
}

// Fills the table that maps stretched depth to blur, with a clear band around the camera's point
// of interest. Without such a point it returns false and leaves the table untouched.
bool make_dof_table(const FltParam& param, u32 (&table)[256]) {
  Vector3f intr;
  // Each path has to reach pop_camera, so the missing point is tested after it.
  push_camera(8);
  bool has = get_camera_interest(&intr) != nullptr;
  float n = 0, fa = 0;
  get_camera_clip_plane(&n, &fa);
  Vector3f scr(0, 0, 0);
  if (has) calc_coord_world2screen(intr, &scr);
  const float z = scr.z;
  pop_camera();
  if (!has) return false;
  // The clear band widens with distance: at 100 units c is 0.2 and w is 51 entries. From 500 units
  // on, the whole table is 0 and nothing is blurred.
  float c = -z / 500.0f;
  int w = int(c * 255.0f);
  // The window depth of the point under a perspective projection, stretched so that 0.99 becomes
  // 0, to match the lookup in kDofFp. The test below also turns a result that is not a number into
  // 0.
  double q = (((fa + n) / (fa - n) + (-2.0 * fa * n) / ((fa - n) * -z) + 1) * 0.5 - 0.99) / 0.00999999;
  if (!(q > 0)) q = 0;
  int e = int(q * 255.0);
  int lo = e < w / 2 ? 0 : e - w / 2;
  int hi = e + w / 2;
  if (hi > 254) hi = 255;
  u32 fmax = param.dof.f_dof_max ? param.dof.f_dof_max : 1, bmax = param.dof.b_dof_max ? param.dof.b_dof_max : 1;
  // The rise per entry outside the band. A maximum of 255 raises the alpha byte by about 1 an
  // entry; a maximum of 1, which also replaces 0, saturates it after one entry.
  u32 near_ramp = 0xFFFFFFFFu / fmax, far_ramp = 0xFFFFFFFFu / bmax;
  for (int i = 0; i < 256; ++i) {
    float v = 0;
    if (c >= 1.0f)
      v = 0;
    else if (i < lo)
      v = float(near_ramp) * float(lo - i);
    else if (i >= hi)
      v = float(far_ramp) * float(i - hi);
    // Converting a float of 2^32 or more to u32 is undefined, hence the saturation.
    table[i] = v >= 4294967296.0f ? 0xFFFFFFFFu : u32(v);
  }
  return true;
}

void disp_filter_dof_sub(Filter* f, Fltw* w) {
  // The blur is laid over the window by alpha, so the sharp screen has to be there first.
  draw_screen_first(f);
  RenderTextureP mid = rt(STREND_TEXTURE_ACCUM_320X240), small = rt(STREND_TEXTURE_ACCUM_160X120);
  ogl_util_copy_texture(mid, f->screen);
  ogl_util_copy_texture(small, f->screen);
  RenderTextureP near_pair[2] = {mid, rt(STREND_TEXTURE_SCREEN_320X240)};
  RenderTextureP far_pair[2] = {small, rt(STREND_TEXTURE_ACCUM_160X120_1)};
  // Four passes are an even count, so each result ends in the first texture of its pair.
  RenderTextureP near_blur = make_accum_texture(near_pair, 4, 0.5f);
  RenderTextureP far_blur = make_accum_texture(far_pair, 4, 0.5f);
  // Must name the texture that disp_filter_dof has just filled, so both use the same parity of the
  // loop count.
  int tbl = (get_task_loop_count() & 1) ? STREND_TEXTURE_DOF_TBL_256X1_1 : STREND_TEXTURE_DOF_TBL_256X1;
  CmpArgs a;
  ogl_init_cmpargs(&a);
  a.n = 4;
  a.param[0].texture = near_blur;
  a.param[1].texture = far_blur;
  a.param[2].texture = rt(STREND_TEXTURE_DEPTHSTENCIL);
  a.param[3].texture = rt(tbl);
  // The depth is read at each pixel's own centre, where a linear filter
  // gives that one texel: nearest reads one texel instead of four.
  a.param[2].filter = GL_NEAREST;
  a.fs = w->ps[0];
  a.flags = CMP_FLAG_ALPHA_BLEND;
  ogl_composite_texture(nullptr, &a);
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  f->flag |= FILTER_FLAG_DRAWN;
}

void disp_filter_dof(Filter* f, Fltw* w) {
  u32 table[256];
  // Without a focus point DRAWN stays clear, so exec_filter still brings the unblurred screen to
  // the window.
  if (!make_dof_table(w->param, table)) return;
  int tbl = (get_task_loop_count() & 1) ? STREND_TEXTURE_DOF_TBL_256X1_1 : STREND_TEXTURE_DOF_TBL_256X1;
  RenderTextureP t = rt(tbl);
  if (!t) return;
  glBindTexture(GL_TEXTURE_2D, t->tex.glid);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 1, GL_RGBA, GL_UNSIGNED_BYTE, table);
  glBindTexture(GL_TEXTURE_2D, 0);
  disp_filter_dof_sub(f, w);
}

void disp_filter_concentration(Filter* f, Fltw* w) {
  float W, H;
  target_size(&W, &H);
  // Stores the current screen in one slot and moves on, so the ring keeps the last four frames
  // drawn by this filter.
  ogl_util_copy_texture(rt(ring_slot(w)), f->screen);
  ++w->ctrl->blur.count;
  // The program's x and y are the adjacent fields weight and intensity, so their order in the
  // struct matters.
  const float* local1 = &w->param.concentration.weight;
  draw_radial_quad(f, w->ps[0], local1, W, H);
  f->flag |= FILTER_FLAG_DRAWN;
}

// Expects two vertices per line, in pixels of the current target with y upwards, and colours as
// 0xAARRGGBB. A null texture draws plain coloured lines.
void draw_effect_lines(RenderTextureP tex, TexLine2DVtx* points, int line_num) {
  if (!points || line_num <= 0) return;
  float W, H;
  target_size(&W, &H);
  GLint src_factor = GL_ONE, dst_factor = GL_ZERO;
  glGetIntegerv(GL_BLEND_SRC, &src_factor);
  glGetIntegerv(GL_BLEND_DST, &dst_factor);
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
  if (tex) {
    glEnable(GLenum(tex->tex.target));
    glBindTexture(GLenum(tex->tex.target), tex->tex.glid);
  } else {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
  }
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  gluOrtho2D(0, W, 0, H);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glBegin(GL_LINES);
  for (int i = 0; i < line_num * 2; ++i) {
    const TexLine2DVtx& v = points[i];
    glColor4ub(GLubyte(v.color >> 16), GLubyte(v.color >> 8), GLubyte(v.color), GLubyte(v.color >> 24));
    glTexCoord2f(v.tu, v.tv);
    glVertex2f(v.x, v.y);
  }
  glEnd();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  if (tex) {
    glBindTexture(GLenum(tex->tex.target), 0);
    glDisable(GLenum(tex->tex.target));
  }
  glPopAttrib();
  glBlendFunc(GLenum(src_factor), GLenum(dst_factor));
}

void calc_kalder_mask(float frame, Vector3f* trans, Vector3f* size) {
  // The mask grows in the 640 x 480 raster; the screen frame scales it the
  // way the cockpit scales itself, so it stays round the aircraft.
  const float W = get_screen_width(), H = get_screen_height();
  const float kx = W / 640.0f, ky = H / 480.0f;
  if (trans) *trans = Vector3f(W / 2, H / 2, 0);
  // In the raster, frame 40 gives 640 x 480, and from frame 80 on the size stays at 1280 x 960. On
  // a 1280 x 720 screen frame 40 scales to 1280 x 720.
  if (size) *size = Vector3f(std::min(16.0f * frame, 1280.0f) * kx, std::min(12.0f * frame, 960.0f) * ky, 0);
}

void disp_filter_kalder(Filter* f, Fltw* w) {
  const FltParam::kalder_t& p = w->param.kalder;
  Vector3f trans, size;
  calc_kalder_mask(p.frame, &trans, &size);
  draw_screen_first(f);
  // The control step moves the slot every third time, so the frames between overwrite the same
  // texture.
  ogl_util_copy_texture(rt(ring_slot(w)), f->screen);
  RenderTextureP comp = rt(STREND_TEXTURE_COMP_SPRITE0);
  ogl_push_render_target(comp);
  // Full mask weight and a quarter of the sum, which makes the history a plain average.
  static const float local1[4] = {1, 0.25f, 0, 0};
  draw_radial_quad(f, f->ps[FILTER_TYPE_CONCENTRATION][0], local1, float(comp->accume.width),
                   float(comp->accume.height));
  ogl_pop_render_target();
  RenderTextureP accum = rt(STREND_TEXTURE_ACCUM_640X480);
  composite_adjust(accum, comp, f->ps[FILTER_TYPE_ADJUST][0], adjust_constants(p.bright, p.contra, p.chroma, p.color));
  TEXTURE* mask = mask_texture();
  if (mask) {
    TEXTURE image = sprite_texture_of(accum);
    SprArgs a, b;
    set_sprargs_texture(&a, mask);
    set_sprargs_texture(&b, &image);
    // The mask comes first and the image is chained behind it, matching units 0 and 1 in
    // kKalderFp. Both b and image must live until draw_sprite returns.
    a.attr |= i32(M_SPR_ATTR_SCALESIZE | M_SPR_ATTR_CTR_CC | M_SPR_ATTR_MULTI);
    a.trans = trans;
    a.scale = size;
    a.color = 0xFFFFFFFFu;
    a.blend = 0;
    a.next = &b;
    glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, w->ps[0]);
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
    draw_sprite(&a);
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
  } else {
    // Without the mask the blurred image covers the whole frame.
    composite(nullptr, &accum, nullptr, 1, 0, nullptr, CMP_FLAG_NO_BLEND);
  }
  f->flag |= FILTER_FLAG_DRAWN;
  draw_effect_lines(nullptr, f->points, f->line_num);
}

// Writes 512 lines around a full circle, using 1024 of the 1920 vertices; the angle step is 2 pi /
// 512. Outer ends lie on the circle through the screen corners: half sizes 320 and 240 give D =
// 400. Concentration and kalder share the buffer, so when both are active kalder, with its later
// stage, leaves its lines there.
void make_speed_lines(Filter* f, float hx, float hy, const FltVec2& interest, float alpha, float radius) {
  const float D = std::sqrt(hx * hx + hy * hy);
  for (int k = 0; k < 512; ++k) {
    float th = float(k) * 0.01227184630308513f;
    float r1 = prj_randf(), r2 = prj_randf(), r3 = prj_randf();
    float c = std::cos(th), s = std::sin(th);
    TexLine2DVtx& in = f->points[k * 2];
    TexLine2DVtx& out = f->points[k * 2 + 1];
    float rho = radius + (r2 + 1.0f) * 100.0f;
    in = TexLine2DVtx{hx + interest.x + rho * c, hy - interest.y + rho * s, 0, 1, 0x00FFFFFFu, 0, 0};
    in.tu = in.x;
    in.tv = in.y;
    // With alpha 1 and r3 from 0 to 1 this runs from 127 to 191. Just the low byte is kept, so an
    // alpha well above 1 would wrap. The inner end has alpha 0, so each line fades in outwards.
    u32 a = u32(int((r3 * 0.25f + 0.5f) * alpha * 255.0f)) & 0xFF;
    float D2 = D * (1.0f - r1 * 0.25f);
    out = TexLine2DVtx{hx + D * c, hy + D * s, 0, 1, (a << 24) | 0xFFFFFFu, hx + D2 * c, hy + D2 * s};
  }
  f->line_num = 512;
}

// The rate is 0 in the step that adds the entry. With duration 4 the steps see 0, 0.25, 0.5 and
// 0.75, and the entry expires before the rate reaches 1.
void ctrl_filter_fade(Filter*, Fltw* w) {
  Color c = 0;
  float rate = float(w->duration - w->time) / float(w->duration);
  calc_linear_color(&c, w->param.fade.sta_color, w->param.fade.end_color, rate);
  w->ctrl->fade.color = c;
}

void ctrl_filter_concentration(Filter* f, Fltw* w) {
  const FltParam::concentration_t& p = w->param.concentration;
  make_speed_lines(f, get_screen_width() / 2, get_screen_height() / 2, p.interest, p.alpha, p.radius);
}

void ctrl_filter_kalder(Filter* f, Fltw* w) {
  // The interval runs 2, 1, 0 and restarts, so the history slot advances once in three steps and
  // the four slots span about 12.
  if (--w->ctrl->blur.interval < 0) {
    w->ctrl->blur.interval = 2;
    ++w->ctrl->blur.count;
  }
  int sw = 0, sh = 0;
  // The lines are drawn in target pixels, so they are centred on the size exec_filter last
  // recorded.
  get_filter_screen_size(&sw, &sh);
  const FltParam::kalder_t& p = w->param.kalder;
  make_speed_lines(f, float(sw) / 2, float(sh) / 2, p.interest, p.alpha, p.radius);
}
