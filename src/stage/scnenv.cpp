#include "stage/scnenv.h"

#include "core/task.h"

namespace {
ScnEnv make_default() {
  ScnEnv e{};
  for (auto& l : e.lit) l.id = LIGHT_ID_END;
  e.fog.enable = 0;
  e.fog.mode = 0x2601;  // GL_LINEAR
  e.fog.color[0] = e.fog.color[1] = e.fog.color[2] = e.fog.color[3] = 1.0f;
  e.fog.start = 0.0f;
  e.fog.end = 1.0f;
  e.fog.density = 1.0f;
  e.gain.i_base = 0.0f;
  e.gain.i_lambert = 1.0f;
  e.gain.i_specular = 1.0f;
  e.gain.i_scattering = 0.0f;
  e.gain.i_sky = 1.0f;
  e.gain.i_sea = 1.0f;
  e.gain.gain_min = e.gain.gain_max = e.gain.manual_ctrl = 1.0f;
  e.shadow.sel_light = 0;
  e.shadow.darkness = 0.5f;
  e.shadow.limit = 0.0f;
  e.shadow.darkness2 = 0.5f;
  return e;
}

struct ScnEnvWork {
  ScnEnvID id;
  ScnEnv env;
};
ScnEnvWork work{-1, make_default()};
}  // namespace

ScnEnv get_scnenv_default() { return make_default(); }

void init_scnenv() {
  work.id = -1;
  work.env = make_default();
  ctrl_scnenv();
}

void ctrl_scnenv(void*) {
  if (work.id < 0) work.id = 0;
}

void entry_task_scnenv() { set_task_func_ctrl(open_task(TID_SCNENV, 0, TASK_PRIO_07), ctrl_scnenv); }

ScnEnv* get_scnenv_param(ScnEnvID* id) {
  if (id) *id = work.id < 0 ? 0 : work.id;
  return &work.env;
}

void set_scnenv_param(const ScnEnv* env, ScnEnvID id) {
  work.env = env ? *env : make_default();
  work.id = (id >= 0 && id < SCNENV_ID_MAX) ? id : 0;
}
