/*
 * Holds the working environment in scnenv_work and updates it in ctrl_scnenv. In the game mode a
 * stage change blends two table records into it and the fog pull is applied after that; a chosen
 * record whose id differs from the current one is then copied over the whole. current_backup holds
 * the fog as it was before the pull, which is what the pull starts from. Until the first choice,
 * readers get the neutral environment.
 */
#include "stage/scnenv.h"

#include <cmath>

#include "core/prjutil.h"
#include "core/task.h"
#include "effect/lensflare.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "stage/scene.h"

namespace {

constexpr int MMODE_GAME = 7;
constexpr float FOG_FIT_MIN = 1e-5f;
constexpr float FOG_FIT_END = 1000.0f;

ScnEnv make_neutral() {
  ScnEnv e{};
  for (auto& l : e.lit) l.id = LIGHT_ID_END;
  e.fog.enable = 0;
  e.fog.mode = 0x2601;  // GL_LINEAR
  e.fog.color[0] = e.fog.color[1] = e.fog.color[2] = e.fog.color[3] = 1.0f;
  e.fog.start = 0.0f;
  e.fog.end = 1.0f;
  e.fog.density = 1.0f;
  // Unit gain and intensities, no base light or scattering.
  e.gain = GainCtrlData{0, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, {}, {}, {}, {}};
  e.shadow.sel_light = 0;
  e.shadow.darkness = 0.5f;
  e.shadow.limit = 0.0f;
  e.shadow.darkness2 = 0.5f;
  e.etc.msl_fire_alpha = 0.5f;
  return e;
}

// Id -1 matches no table record, so the first ctrl_scnenv is bound to copy one.
ScnEnvWork scnenv_work{{-1, nullptr, make_neutral()}, {-1, nullptr, make_neutral()}, 0.0f, false, 0.0f};

float lerp(float a, float b, float r) { return a + (b - a) * r; }

// The stage the environment follows: the scene's, else the game's.
int current_stage() {
  const int scene = get_scene_stage_id();
  return scene != -1 ? scene : get_stage_id();
}

// Equal ids mean both stages share a record, or one is forced through set_scnenv_data, so there is
// nothing to blend. Only the lights, the fog colour and distances, and msl_fire_alpha move
// gradually; the rest, such as the fog mode and the gain, changes at once when ctrl_scnenv copies
// the new record.
void blend_stage_change(int stage) {
  ScnEnvID prev_id, next_id;
  const ScnEnv* prev = get_scnenv_data(MMODE_GAME, stage, &prev_id);
  const ScnEnv* next = get_scnenv_data(MMODE_GAME, get_stage_id_next(), &next_id);
  if (prev_id == next_id) return;
  const float r = get_obs_stage_change_ratio();
  ScnEnv& d = scnenv_work.current.data;
  interpolate_scnenv_light(&d, prev, next, r);
  for (int i = 0; i < 4; ++i) d.fog.color[i] = lerp(prev->fog.color[i], next->fog.color[i], r);
  d.fog.start = lerp(prev->fog.start, next->fog.start, r);
  d.fog.end = lerp(prev->fog.end, next->fog.end, r);
  d.fog.density = lerp(prev->fog.density, next->fog.density, r);
  d.etc.msl_fire_alpha = lerp(prev->etc.msl_fire_alpha, next->etc.msl_fire_alpha, r);
  // The backup must be taken here, before fit_fog runs, so that it holds the blended fog without
  // the pull.
  scnenv_work.current_backup = scnenv_work.current;
}

// Reads the backup, not its own last result, or the pull would add up from pass to pass. With a
// start of 100, an end of 500 and a ratio of 0.25, the fog runs from 75 to 625 however often this
// is called.
void fit_fog() {
  const FogData& b = scnenv_work.current_backup.data.fog;
  FogData& f = scnenv_work.current.data.fog;
  const float r = scnenv_work.fog_fit_ratio;
  f.start = b.start + (0.0f - b.start) * r;
  f.end = b.end + r * (FOG_FIT_END - b.end);
}

}  // namespace

ScnEnv get_scnenv_default() { return make_neutral(); }

void entry_task_scnenv() { set_task_func_ctrl(open_task(TID_SCNENV, 0, TASK_PRIO_07), ctrl_scnenv); }

void init_scnenv() {
  scnenv_work = ScnEnvWork{};
  // The cleared work has id 0, which is a valid record id; without -1 here, a first choice of
  // record 0 would look already loaded and its data would not be copied.
  scnenv_work.current.id = -1;
  init_scnenv_data();
  ctrl_scnenv();
}

void ctrl_scnenv(void*) {
  const int mode = get_main_mode();
  const int stage = current_stage();
  if (mode == MMODE_GAME) {
    if (is_obs_stage_changing()) blend_stage_change(stage);
    if (scnenv_work.fog_fit_flag) fit_fog();
  }
  ScnEnvID id;
  const ScnEnv* env = get_scnenv_data(mode, stage, &id);
  CurScnEnv& c = scnenv_work.current;
  // While the id stays the same the working copy is left alone, which is what lets blended and
  // pulled values last between passes.
  if (id != c.id) {
    c.id = id;
    c.adr = env;
    c.data = *env;
    scnenv_work.current_backup = c;
  }
}

ScnEnv* get_scnenv_param(ScnEnvID* id) {
  if (id) *id = scnenv_work.current.id;
  return &scnenv_work.current.data;
}

void set_scnenv_fog_fit(float ratio) {
  scnenv_work.fog_fit_ratio = ratio;
  // The size of the ratio decides, so a negative one switches the pull on as well. The fog itself
  // moves only at the next ctrl_scnenv.
  scnenv_work.fog_fit_flag = std::fabs(ratio) >= FOG_FIT_MIN;
}

void set_scnenv_param(const ScnEnv* env, ScnEnvID id) {
  CurScnEnv& c = scnenv_work.current;
  // An id outside the table becomes 0. The next ctrl_scnenv keeps the installed data only if it
  // chooses this same id.
  c.id = (id >= 0 && id < SCNENV_ID_MAX) ? id : 0;
  c.adr = &scnenv_data_id_table[c.id].param;
  c.data = env ? *env : make_neutral();
  scnenv_work.current_backup = c;
}

namespace {

const ColorV kBlack{0, 0, 0, 0};

ColorV lerp_color(const ColorV& a, const ColorV& b, float r) {
  ColorV out;
  calc_linear_color(&out, &a, &b, r);
  return out;
}

// Writes only the id, direction and colours; the slot keeps its type, position,
// falloff and range, except that a slot with no type takes the source light's.
void put_light(LightData* slot, LightID id, const LightParam& type_from, const Vector3f& dir,
               const ColorV (&c)[4]) {
  slot->id = id;
  if (slot->param.type == 0) slot->param.type = type_from.type;
  slot->param.direction = dir;
  slot->param.diffuse = c[0];
  slot->param.specular = c[1];
  slot->param.sky_color = c[2];
  slot->param.ground_color = c[3];
}

// The order of the four colours must match the indices put_light reads.
void blend_colors(ColorV (&out)[4], const LightParam& a, const LightParam& b, float r) {
  out[0] = lerp_color(a.diffuse, b.diffuse, r);
  out[1] = lerp_color(a.specular, b.specular, r);
  out[2] = lerp_color(a.sky_color, b.sky_color, r);
  out[3] = lerp_color(a.ground_color, b.ground_color, r);
}

// Stands in for the light missing from one of the two lists, so that a light fades to or from
// black and keeps its direction.
LightParam black_like(const LightParam& p) {
  LightParam z = p;
  z.diffuse = z.specular = z.sky_color = z.ground_color = kBlack;
  return z;
}

// Slots after the end mark are not looked at; among duplicates the first wins.
const LightData* find_light(const ScnEnv* e, LightID id) {
  for (const LightData& l : e->lit) {
    if (l.id == LIGHT_ID_NON) break;
    if (l.id == id) return &l;
  }
  return nullptr;
}

}  // namespace

// The union of both lists fits the 29 slots: each fixed id once, the shadow
// light once, and the end mark. Lists read from elsewhere are cut to fit.
void interpolate_scnenv_light(ScnEnv* curr, const ScnEnv* prev, const ScnEnv* next, float ratio) {
  if (!curr || !prev || !next) return;
  // One slot is held back for the end mark written last.
  constexpr int kMaxLights = SCNENV_LIGHT_MAX - 1;
  bool done[LIGHT_ID_MAX] = {};
  const LightParam* prev_shadow = nullptr;
  const LightParam* next_shadow = nullptr;
  int n = 0;
  ColorV c[4];
  for (const LightData& l : prev->lit) {
    if (l.id == LIGHT_ID_NON) break;
    // Tested before the skip below, so the selected light is found even when it is not copied as a
    // fixed light.
    if (l.id == prev->shadow.sel_light) prev_shadow = &l.param;
    // The range tests must come before done[l.id], which the id indexes.
    if (l.id == LIGHT_ID_SHADOW || l.id < 0 || l.id >= LIGHT_ID_MAX || done[l.id] || n >= kMaxLights)
      continue;
    done[l.id] = true;
    const LightData* m = find_light(next, l.id);
    Vector3f dir = l.param.direction;
    if (m) calc_linear_vector(&dir, l.param.direction, m->param.direction, ratio);
    blend_colors(c, l.param, m ? m->param : black_like(l.param), ratio);
    put_light(&curr->lit[n++], l.id, l.param, dir, c);
  }
  for (const LightData& l : next->lit) {
    if (l.id == LIGHT_ID_NON) break;
    if (l.id == next->shadow.sel_light) next_shadow = &l.param;
    if (l.id == LIGHT_ID_SHADOW || l.id < 0 || l.id >= LIGHT_ID_MAX || done[l.id] || n >= kMaxLights)
      continue;
    done[l.id] = true;
    blend_colors(c, black_like(l.param), l.param, ratio);
    put_light(&curr->lit[n++], l.id, l.param, l.param.direction, c);
  }
  // If only one side has a shadow light, it is blended with itself and so keeps its full colours
  // throughout. If neither has one, no shadow light is added and sel_light stays as it was.
  if (!prev_shadow) prev_shadow = next_shadow;
  if (!next_shadow) next_shadow = prev_shadow;
  if (prev_shadow && n < kMaxLights) {
    Vector3f dir;
    calc_linear_vector(&dir, prev_shadow->direction, next_shadow->direction, ratio);
    blend_colors(c, *prev_shadow, *next_shadow, ratio);
    put_light(&curr->lit[n++], LIGHT_ID_SHADOW, *prev_shadow, dir, c);
    curr->shadow.sel_light = LIGHT_ID_SHADOW;
  }
  curr->lit[n].id = LIGHT_ID_NON;
}

void request_scnenv_lensflare(float dist) {
  const LensfData& lf = get_scnenv_param()->lensf;
  Vector3f d = lf.dir;
  if (lf.use_stg_lgt) {
    LightParam lp;
    if (get_light_param(LIGHT_ID_DEFAULT, &lp)) d = lp.direction;
  }
  const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // A zero direction is left as it is, which puts the source at the origin. Otherwise (0, 3, 4)
  // with a dist of 100 gives (0, 60, 80).
  if (len != 0) d = Vector3f(d.x / len, d.y / len, d.z / len);
  const Vector3f pos(d.x * dist, d.y * dist, d.z * dist);
  LfReq req;
  efc_lensflare_init_request(&req);
  efc_lensflare_calc_request(&req, &pos, nullptr, 0, 0, lf.alpha, lf.scale);
  efc_lensflare_set(0, &req);
}
