// The scene environment task and record: lighting, fog, scattering, gain,
// shadow and water settings of the current stage. The environment tables are
// filled in by the stage world; until then one neutral environment is current.
#pragma once
#include "core/types.h"
#include "render/light.h"

typedef int ScnEnvID;
constexpr int SCNENV_ID_MAX = 29;
constexpr int SCNENV_LIGHT_MAX = 29;

struct FogData {
  int enable;
  int mode;  // a GL fog-mode enum
  float color[4];
  float start, end, density;
};

struct ScatData {
  int enable;
  float mie_scat, mie_dir, ray_scat, inscat;
};

struct GainCtrlSun {
  i32 ctrl_sw;
  float ang_inner, ang_outer, scale_max, scale_min, time_const;
};
struct GainCtrlExp {
  i32 ctrl_sw, pixel_max, pixel_min;
  float scale_max, scale_min, time_adapt, time_fade, time_total, time_const;
};
struct GainCtrlKalder {
  float scale_min;
};
struct GainCtrlData {
  i32 auto_ctrl_flag;
  float target, average, gain_min, gain_max, manual_ctrl;
  float i_base, i_lambert, i_specular, i_scattering, i_sky, i_sea;
  GainCtrlSun sun;
  GainCtrlExp oso, efc;
  GainCtrlKalder kdx;
};

struct ShadowData {
  int sel_light;
  float darkness, limit, darkness2;
  i32 blurring_times;
  float blurring_offset;
};

struct LensFlareData {
  int enable, use_stg_lgt;
  float scale, alpha;
  float dir[3];
};

struct EtcData {
  int water_rendering_flag;
  u32 fresnel_dataset;
};

struct ScnEnv {
  LightData lit[SCNENV_LIGHT_MAX];  // used entries first, ended by id LIGHT_ID_END
  FogData fog;
  ScatData scat;
  GainCtrlData gain;
  ShadowData shadow;
  LensFlareData lensf;
  EtcData etc;
};
typedef ScnEnv tag_ScnEnv;

void init_scnenv();
void entry_task_scnenv();
void ctrl_scnenv(void* work = nullptr);
// The current environment (never null); its id through id when given.
ScnEnv* get_scnenv_param(ScnEnvID* id = nullptr);
// Makes env the current environment (until the environment tables exist, the
// only way to choose one); a null env restores the neutral one.
void set_scnenv_param(const ScnEnv* env, ScnEnvID id = 0);
// The neutral environment: no fog, no scattering, unit intensities.
ScnEnv get_scnenv_default();
