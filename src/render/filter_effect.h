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
extern const char* const kFsaaFp;
extern const char* const kAdjustFp;
extern const char* const kKalderFp;
