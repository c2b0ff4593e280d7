// The drawing and control steps of the screen filters that act, and their
// fragment programs. Draw steps read f->screen and either leave their result
// in the screen texture or draw it into the window and set FILTER_FLAG_DRAWN.
#pragma once
#include "render/filter.h"

typedef void (*FilterDraw)(Filter* f, Fltw* w);
typedef void (*FilterCtrlFn)(Filter* f, Fltw* w);

void disp_filter_monochrome(Filter* f, Fltw* w);
void disp_filter_dof(Filter* f, Fltw* w);
void disp_filter_concentration(Filter* f, Fltw* w);
void disp_filter_glow(Filter* f, Fltw* w);
void disp_filter_fsaa(Filter* f, Fltw* w);
void disp_filter_coloradjust(Filter* f, Fltw* w);
void disp_filter_kalder(Filter* f, Fltw* w);

void ctrl_filter_fade(Filter* f, Fltw* w);
void ctrl_filter_concentration(Filter* f, Fltw* w);
void ctrl_filter_kalder(Filter* f, Fltw* w);

extern const char* const kMonochromeFp;
extern const char* const kDofFp;
extern const char* const kRadialFp;
extern const char* const kGlowExtractFp;
extern const char* const kGlowBlurFp;
extern const char* const kGlowAddFp;
extern const char* const kFsaaFp;
extern const char* const kAdjustFp;
extern const char* const kKalderFp;

void disp_filter_dof_sub(Filter* f, Fltw* w);
// The focus table of the depth of field for camera 8; false when the camera
// has no interest point (nothing is drawn then).
bool make_dof_table(const FltParam& param, u32 (&table)[256]);
RenderTextureP make_glow_bloom(RenderTextureP base, RenderTextureP tex0, RenderTextureP tex1, int times, float ofs);
// The glow over dst (null: the current target) in screen blend.
void add_glow(RenderTextureP dst, RenderTextureP glow);
// A glow the glow filter left for the screen's way to the window, added into
// the screen texture now (before another filter reads it).
void add_pending_glow(Filter* f);
// The screen with the pending glow into the window in one pass; false (and
// nothing drawn) where that pass cannot stand in for the two.
bool draw_screen_with_glow_to_window(Filter* f);
RenderTextureP make_accum_texture(RenderTextureP* tex, int times, float ofs);
void calc_coloradjust_constant(float brightness, float contrast, float chroma, const FltColorV* colv,
                               FltColorV* v_gradient, FltColorV* v_offset, FltColorV* v_chroma_r,
                               FltColorV* v_chroma_g, FltColorV* v_chroma_b, FltColorV* colv0, FltColorV* colv1,
                               FltColorV* colv2);
void draw_effect_lines(RenderTextureP tex, TexLine2DVtx* points, int line_num);
// The KALDER mask at frame F: centred on the screen, (16F, 12F) of the
// 640 x 480 raster scaled to the screen, at most twice the screen.
void calc_kalder_mask(float frame, Vector3f* trans, Vector3f* size);
// The 512 speed lines around the centre (hx, hy) into the work's line list.
void make_speed_lines(Filter* f, float hx, float hy, const FltVec2& interest, float alpha, float radius);
