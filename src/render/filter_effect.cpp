#include "render/filter_effect.h"

const char* const kMonochromeFp = nullptr;
const char* const kDofFp = nullptr;
const char* const kRadialFp = nullptr;
const char* const kGlowExtractFp = nullptr;
const char* const kGlowBlurFp = nullptr;
const char* const kFsaaFp = nullptr;
const char* const kAdjustFp = nullptr;
const char* const kKalderFp = nullptr;

void disp_filter_monochrome(Filter*, Fltw*) {}
void disp_filter_dof(Filter*, Fltw*) {}
void disp_filter_concentration(Filter*, Fltw*) {}
void disp_filter_glow(Filter*, Fltw*) {}
void disp_filter_fsaa(Filter*, Fltw*) {}
void disp_filter_coloradjust(Filter*, Fltw*) {}
void disp_filter_kalder(Filter*, Fltw*) {}

void ctrl_filter_fade(Filter*, Fltw* w) {
  Color c = 0;
  float rate = float(w->duration - w->time) / float(w->duration);
  calc_linear_color(&c, w->param.fade.sta_color, w->param.fade.end_color, rate);
  w->ctrl->fade.color = c;
}
void ctrl_filter_concentration(Filter*, Fltw*) {}
void ctrl_filter_kalder(Filter*, Fltw*) {}
