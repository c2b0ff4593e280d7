// The scene environment record the renderer draws with: lights, fog,
// scattering, exposure, shadow, lens flare, cloud shadow and rendering
// switches. The stage's scene environment task owns the records and the
// current one; the renderer reads it through its game environment.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"
#include "render/light.h"

constexpr int SCNENV_LIGHT_MAX = 29;

struct FogData {
  i32 enable;
  i32 mode;  // a GL fog-mode enum
  float color[4];  // r, g, b, a
  float start, end, density;
};

struct ScatData {
  i32 enable;
  float mie_scat, mie_dir, ray_scat, inscat;
};

struct GainCtrlSun {
  i32 ctrl_sw;
  float ang_inner, ang_outer;  // view angles to the sun, degrees
  float scale_max, scale_min, time_const;
};
struct GainCtrlExp {
  i32 ctrl_sw, pixel_max, pixel_min;
  float scale_max, scale_min, time_adapt, time_fade, time_total, time_const;
};
struct GainCtrlKalder {
  float scale_min;  // the gain while the KALDER mode runs
};
struct GainCtrlData {
  i32 auto_ctrl_flag;
  float target, average, gain_min, gain_max, manual_ctrl;
  float i_base, i_lambert, i_specular, i_scattering, i_sky, i_sea;
  GainCtrlSun sun;
  GainCtrlExp oso, efc;  // exposure driven by stage objects and by effects
  GainCtrlKalder kdx;
};

struct ShadowData {
  LightID sel_light;  // the light that casts the shadow
  float darkness, limit, darkness2;
  i32 blurring_times;
  float blurring_offset;
};

struct LensfData {
  i32 enable;
  i32 use_stg_lgt;  // nonzero: the flare follows the stage light, not dir
  float scale, alpha;
  Vector3f dir;
};

struct ProjShadowData {
  u32 tex;  // texture id of the projected cloud shadow
  float scale;
  Vector3f dir;    // projection direction
  Vector3f speed;  // scroll speed
};

struct ScnEnvEtcData {
  i32 water_rendering_flag;  // the water surface pass runs
  u32 fresnel_dataset;       // Fresnel factor set 0..4 given to the shaders
  float msl_fire_alpha;      // alpha of missile exhaust fire
};

typedef struct tag_ScnEnv {
  LightData lit[SCNENV_LIGHT_MAX];  // used entries first, ended by id LIGHT_ID_NON
  FogData fog;
  ScatData scat;
  GainCtrlData gain;
  ShadowData shadow;
  LensfData lensf;
  ProjShadowData cloud;
  ScnEnvEtcData etc;
} ScnEnv;
