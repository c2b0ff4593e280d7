// Automatic exposure: one colour scale per frame from a gain that steers the
// measured screen luminance toward the scene's target, times a momentary
// factor (sun glare, flashes of destroyed stage objects and of explosions).
#pragma once
#include "core/types.h"
#include "core/vecmath.h"
#include "render/scnenv_record.h"

enum ExpLitSeq { SEQ_LIT_WAIT = 0, SEQ_LIT_FLASH = 1, SEQ_LIT_FADE = 2 };
enum ExpDrkSeq { SEQ_DRK_WAIT = 0, SEQ_DRK_STANDBY = 1, SEQ_DRK_ADAPT = 2 };

struct GCSunWork {
  float glare;
  float aperture_time, aperture_d_time;
};

struct GCOsoWork {
  u32 id[4];
  u32 cur_id;
  float area, time;
  ExpLitSeq lit_seq;
  ExpDrkSeq drk_seq;
  float gain_scale;
};

struct GCEfcEntry {
  float life, time;
  Vector3f pos;
  float radius;
  bool used;
};

struct GCEfcWork {
  GCEfcEntry entry[16];
  int current;
  float time, area;
  ExpLitSeq lit_seq;
  ExpDrkSeq drk_seq;
  float gain_scale;
};

struct GainCtrlWork {
  float gain_ctrl;
  float luminance;
  i8 image_idx;
  u32 pbo_image_buffer[3];
  GCSunWork sun;
  GCOsoWork oso;
  GCEfcWork efc;
};
typedef GainCtrlWork tag_GainCtrlWork;

void entry_task_gainctrl();
// Measures the picture's luminance for automatic exposure (end of the 3D picture).
void ctrl_gain();
void entry_gainctrl_oso_exp(u32 id);
void entry_gainctrl_efc_exp(float life, Vector3f* pos, float radius);

// The exposure state (for tests and the debug display).
GainCtrlWork* get_gainctrl_work();
void init_gainctrl(void* work = nullptr);
void exec_gainctrl(void* work = nullptr);
void dest_gainctrl(void* work = nullptr);
// One gain step toward target from a measured luminance (limited to +-0.025).
float calc_gain_step(float gain, float target, float luminance);
float purposive_gainctrl_sun(GainCtrlWork* w, const GainCtrlSun& p, const Vector3f& view, const Vector3f& light);
float purposive_gainctrl_efc_exp(GainCtrlWork* w, const GainCtrlExp& p);
float purposive_gainctrl_oso_exp(GainCtrlWork* w, const GainCtrlExp& p);
// The luminance of 16 x 16 BGRA pixels as the measurement reduces them.
float calc_luminance(const u8* bgra, float average);
float get_screen_luminance(GainCtrlWork* w, float average);
