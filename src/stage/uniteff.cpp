/*
 * Creates, updates and draws the effects attached to a terrain unit, with one trio of functions
 * per kind reached through a table indexed by type. Create turns the unit's untyped records into
 * an effect handle, update feeds that handle the current matrix and alpha, and display draws what
 * a kind puts on screen itself. Lights differ: their state lives in arrays that create leaves in
 * the unit's UnitEffectParam, so create has to run before update and display. The eruption glow
 * also writes the player's distance into the scene field.
 */
#include "stage/uniteff.h"

#include <cmath>

#include "camera/camera.h"
#include "core/matrix.h"
#include "effect/particle.h"
#include "effect/smoke.h"
#include "player/player.h"
#include "render/object.h"

namespace {
constexpr float kDegToRad = 0.017453292f;
constexpr float kLightStep = 1.0f / 30;  // a 60-frame triangle
constexpr u32 kEruptGlow = 0x02180000u;

// The records arrive untyped, so nothing checks this cast: the function trio picked from the table
// must match the record type that param points to.
const UnitEffectLight* lights(const void* p) { return static_cast<const UnitEffectLight*>(p); }
const UnitEffectSmoke* smokes(const void* p) { return static_cast<const UnitEffectSmoke*>(p); }

// ---- light

EfHd unit_effect_create_light(i32 num, const void* param, const Matrix4f*, float, UnitEffectParam* uep, SceneField*) {
  if (num <= 0) return UNIT_EFFECT_NO_RECORD;
  UnitEffectParamLight& l = uep->light;
  // Three parallel arrays, one slot per item. They stay in uep after the call and, coming from
  // new[], need delete[] when released.
  l.p_alpha = new float[size_t(num)];
  l.p_delay = new float[size_t(num)];
  l.p_alpha_inc = new float[size_t(num)];
  for (i32 i = 0; i < num; ++i) {
    l.p_alpha[i] = 0;
    l.p_delay[i] = lights(param)[i].delay;
    l.p_alpha_inc[i] = kLightStep;
  }
  return UNIT_EFFECT_NO_RECORD;
}

void unit_effect_update_light(EfHd, i32 num, const void* param, const Matrix4f*, float, float frame, UnitEffectParam* uep,
                  SceneField*) {
  UnitEffectParamLight& l = uep->light;
  if (num <= 0 || !l.p_alpha) return;
  const UnitEffectBlinkType blink = lights(param)[0].blink;  // the first item rules the group
  for (i32 i = 0; i < num; ++i) {
    float& a = l.p_alpha[i];
    if (blink == UNIT_EFFECT_BLINK_TYPE_LINEAR) {
      // In the linear mode the delay is used up, one per update: a delay of 3 holds the light dark
      // for three updates, and the fourth gives the first 1/30.
      if (l.p_delay[i] > 0) {
        l.p_delay[i] -= 1;
        a = 0;
        continue;
      }
      a += l.p_alpha_inc[i];
      // The step's sign is set through fabs, not flipped, so touching a limit twice running cannot
      // send the light the wrong way.
      if (a >= 1) a = 1, l.p_alpha_inc[i] = -std::fabs(l.p_alpha_inc[i]);
      if (a <= 0) a = 0, l.p_alpha_inc[i] = std::fabs(l.p_alpha_inc[i]);
    } else if (blink == UNIT_EFFECT_BLINK_TYPE_FLASH) {
      // In the flash mode the delay is a fixed phase within a 60-frame cycle and is not counted
      // down. Frame 45 with delay 20 gives m = 5 and alpha (25/30)^4, about 0.48; from m = 30 on
      // the light is dark.
      const int m = int(frame + l.p_delay[i]) % 60;
      a = m > 30 ? 0.0f : std::pow((30.0f - float(m)) / 30.0f, 4.0f);
    } else {
      a = 1;
    }
  }
}

void unit_effect_disp_light(i32 num, const void* param, const Matrix4f* mat, float alpha, float, UnitEffectParam* uep,
                SceneField*) {
  static const EfcPtclType type[4] = {EFC_PTCL_TYPE_LIGHT_R, EFC_PTCL_TYPE_LIGHT_G, EFC_PTCL_TYPE_LIGHT_W,
                                      EFC_PTCL_TYPE_FLASH};
  const UnitEffectParamLight& l = uep->light;
  if (!l.p_alpha) return;
  Matrix4f cam, m;
  get_camera_matrix(&cam);
  // Camera times unit matrix, built once for the group, takes each item's local position straight
  // to view space.
  m.mul(cam, *mat);
  for (i32 i = 0; i < num; ++i) {
    const UnitEffectLight& it = lights(param)[i];
    Vector3f v;
    PrjMatrix(m).calc_point(it.pos, &v);
    const COLORV col = {1, 1, 1, alpha * l.p_alpha[i]};
    // The mask keeps the index inside the four-entry table, so a type of 4 wraps to entry 0.
    efc_put_billboard_particle(type[int(it.type) & 3], &v, &col, &it.scl, 0, ObjPriority(15));
  }
}

// ---- smoke kinds

EfHd unit_effect_create_chimney(i32 num, const void* param, const Matrix4f* mat, float alpha, UnitEffectParam*, SceneField*) {
  if (num <= 0) return 0;
  EfcSmokeParam p[16];
  // Items past the sixteenth are dropped, here and in the update, to fit the fixed array.
  const int n = num > 16 ? 16 : num;
  for (int i = 0; i < n; ++i) p[i] = EfcSmokeParam{&smokes(param)[i].pos, &smokes(param)[i].vel, &alpha, mat, nullptr, {0}};
  const EfHd h = efc_smoke_create(EFC_SMOKE_TYPE_CHMSMK, EFC_RELMAT_NONE, p, n);
  if (!h) return 0;
  efc_smoke_set_inertia(h, &smokes(param)[0].inr);
  // Runs the smoke 30 frames ahead so that it is already risen when first seen. Inertia is set
  // before this so that these frames use it too.
  for (int f = 1; f <= 30; ++f) {
    efc_exec_ctrl_effect(h);
    if (f % 10 == 0) efc_smoke_update(h, p, n);
  }
  return h;
}

void unit_effect_update_chimney(EfHd h, i32 num, const void* param, const Matrix4f* mat, float alpha, float frame, UnitEffectParam*,
                    SceneField*) {
  const int n = num > 16 ? 16 : num;
  if (n <= 0) return;
  EfcSmokeParam p[16];
  // Generation falls on frames 0, 10, 20 and so on, the spacing of the warm-up in create; the
  // frames between still pass the matrix and alpha.
  const bool gen = int(frame) % 10 == 0;
  for (int i = 0; i < n; ++i) p[i] = EfcSmokeParam{&smokes(param)[i].pos, &smokes(param)[i].vel, &alpha, mat, nullptr, {gen ? 0u : EFC_SMOKE_NO_GEN}};
  efc_smoke_update(h, p, n);
  efc_smoke_set_inertia(h, &smokes(param)[0].inr);
}

EfHd unit_effect_create_fire(i32 num, const void* param, const Matrix4f* mat, float alpha, UnitEffectParam*, SceneField*) {
  EfcSmokeParam p[16];
  const int n = num > 16 ? 16 : num;
  for (int i = 0; i < n; ++i) p[i] = EfcSmokeParam{&smokes(param)[i].pos, &smokes(param)[i].vel, &alpha, mat, nullptr, {EFC_SMOKE_NO_GEN}};
  return n > 0 ? efc_smoke_create(EFC_SMOKE_TYPE_CHMFIRE, EFC_RELMAT_NONE, p, n) : 0;
}

void unit_effect_update_fire(EfHd h, i32, const void*, const Matrix4f* mat, float alpha, float, UnitEffectParam*, SceneField*) {
  const EfcSmokeParam p{nullptr, nullptr, &alpha, mat, nullptr, {EFC_SMOKE_NO_GEN}};
  efc_smoke_update(h, &p);
}

EfHd unit_effect_create_erupt(i32 num, const void* param, const Matrix4f* mat, float alpha, UnitEffectParam*, SceneField*) {
  if (num <= 0) return 0;
  const UnitEffectSmoke& s = smokes(param)[0];
  // The source sits 700 above the recorded position, and only the first record is used.
  const Vector3f pos(s.pos.x, s.pos.y + 700.0f, s.pos.z);
  const EfcSmokeParam p{&pos, &s.vel, &alpha, mat, nullptr, {0}};
  const EfHd h = efc_smoke_create(EFC_SMOKE_TYPE_ERPSMK, EFC_RELMAT_NONE, &p);
  if (!h) return 0;
  efc_smoke_set_inertia(h, &s.inr);
  const EfcSmokeParam none{nullptr, nullptr, nullptr, nullptr, nullptr, {0}};
  // A longer warm-up than the chimney's: 600 frames with an update every 40, so 15 in all, the
  // same spacing that the running update keeps.
  for (int f = 1; f <= 600; ++f) {
    efc_exec_ctrl_effect(h);
    if (f % 40 == 0) efc_smoke_update(h, &none);
  }
  return h;
}

void unit_effect_update_erupt(EfHd h, i32 num, const void* param, const Matrix4f* mat, float alpha, float frame, UnitEffectParam*,
                  SceneField*) {
  const EfcSmokeParam p{nullptr, nullptr, &alpha, mat, nullptr, {int(frame) % 40 != 0 ? EFC_SMOKE_NO_GEN : 0u}};
  efc_smoke_update(h, &p);
  if (num > 0) efc_smoke_set_inertia(h, &smokes(param)[0].inr);
}

// The glow's place; lowers the field's nearest-eruption distance.
Matrix4f glow_matrix(const Matrix4f* mat, const Vector3f& pos, SceneField* fld) {
  Matrix4f g = *mat;
  g.mul_translate(pos.x, pos.y, pos.z);
  Vector3f t, p;
  g.get(&t);
  get_player_position(&p);
  const float d = std::sqrt((t.x - p.x) * (t.x - p.x) + (t.y - p.y) * (t.y - p.y) + (t.z - p.z) * (t.z - p.z));
  // Only ever lowers the value, so with several eruptions the nearest wins: 900, 400, 600 leaves
  // 400. Nothing here raises it again; a fresh minimum needs a reset by the field's owner.
  if (d < fld->stgprm.vlc01.vlc_dist) fld->stgprm.vlc01.vlc_dist = d;
  return g;
}

EfHd unit_effect_create_erupt_oso(i32 num, const void* param, const Matrix4f* mat, float alpha, UnitEffectParam*, SceneField* fld) {
  if (num <= 0) return 0;
  const Matrix4f g = glow_matrix(mat, smokes(param)[0].pos, fld);
  const EfcOsoFlag fl = EFC_OSO_CULL_CENTER;
  const EfHd h = efc_set_oso_mat(kEruptGlow, &g, &fl);
  if (h) efc_update_param(h, nullptr, &alpha, nullptr);
  return h;
}

void unit_effect_update_erupt_oso(EfHd h, i32 num, const void* param, const Matrix4f* mat, float alpha, float, UnitEffectParam*,
                      SceneField* fld) {
  if (num <= 0) return;
  Matrix4f g = glow_matrix(mat, smokes(param)[0].pos, fld);
  efc_update_param(h, nullptr, &alpha, &g);
}

// The glow model over an eruption: it tilts toward the viewer and fades with depth.
void unit_effect_disp_erupt_oso(i32 num, const void* param, const Matrix4f* mat, float, float, UnitEffectParam*, SceneField*) {
  static const float y = 12000, rot_max = 35, f_max = 20000, n_max = 100, cf_max = 55000, cf_min = 50000,
                     af_max = 100, an_max = -4000;
  if (num <= 0) return;
  // Looked up once, at the first display that has an item, and kept from then on, so the name must
  // resolve by that time.
  static const OBJID glow = get_objid("ef_vlc_ref");
  const UnitEffectSmoke& s = smokes(param)[0];
  prj_push_load_matrix(mat);
  // The height is the fixed 12000 in the unit's space; the record gives only x and z.
  prj_translate(s.pos.x, y, s.pos.z);
  Matrix4f cur, cam, v;
  prj_get_matrix(&cur);
  get_camera_matrix(&cam);
  v.mul(cam, cur);
  // Depth is taken before the tilt is applied; it is negative in front of the viewer.
  const float z = v.m23;
  // No tilt beyond 20000, the full 35 degrees from 100 inward, linear between: z = -10050 is
  // halfway and gives 17.5.
  float rot = z < -f_max ? 0 : (z >= -n_max ? rot_max : (1 - (-z - n_max) / (f_max - n_max)) * rot_max);
  float op = 0;
  // Fades in from 55000 to 50000 away (z = -52000 gives 0.6), then holds at 1 up to 100. From
  // there it fades out past the viewer: z = 1950 gives 2050/4100 = 0.5, and from 4000 behind it is
  // 0.
  if (z < -cf_max) op = 0;
  else if (z < -cf_min) op = 1 - (-z - cf_min) / (cf_max - cf_min);
  else if (z < -af_max) op = 1;
  else if (z < -an_max) op = (-z - an_max) / (af_max - an_max);
  prj_rotate_x(rot * kDegToRad);
  // Has to follow the rotation, since it hands the finished matrix to GL for the draw.
  prj_apply_matrix_to_gl();
  if (glow != OBJ_NULL) put_obj_trnsl(glow, op, true);
  prj_pop_matrix();
}

// ---- model effects

EfHd unit_effect_create_oso(i32 num, const void* param, const Matrix4f* mat, float alpha, UnitEffectParam*, SceneField*) {
  if (num <= 0) return 0;
  const UnitEffectOso& o = static_cast<const UnitEffectOso*>(param)[0];
  Matrix4f g = *mat;
  g.mul_translate(o.pos.x, o.pos.y, o.pos.z);
  const EfcOsoFlag fl = EFC_OSO_PAUSE_DYNAMICS;
  const EfHd h = efc_set_oso_mat(o.oso, &g, &fl);
  // The creating call takes no alpha, so it is set at once rather than left until the first
  // update.
  if (h) efc_update_param(h, nullptr, &alpha, nullptr);
  return h;
}

void unit_effect_update_oso(EfHd h, i32 num, const void* param, const Matrix4f* mat, float alpha, float, UnitEffectParam*,
                SceneField*) {
  if (num <= 0) return;
  const UnitEffectOso& o = static_cast<const UnitEffectOso*>(param)[0];
  // Built exactly as in create; a change to one placement must be made in the other, or the model
  // would jump at its first update.
  Matrix4f g = *mat;
  g.mul_translate(o.pos.x, o.pos.y, o.pos.z);
  efc_update_param(h, nullptr, &alpha, &g);
}

// The smoke under the connect clouds appears only once the clouds have closed.
EfHd unit_effect_create_undercloud(i32, const void*, const Matrix4f* mat, float alpha, UnitEffectParam*, SceneField* fld) {
  if (!(fld->flag & SCN_FLD_DRAW)) return 0;
  const EfcSmokeParam p{nullptr, nullptr, &alpha, mat, nullptr, {EFC_SMOKE_NO_GEN}};
  return efc_smoke_create(EFC_SMOKE_TYPE_UNDCLD, EFC_RELMAT_NONE, &p);
}

void unit_effect_update_undercloud(EfHd h, i32, const void*, const Matrix4f* mat, float alpha, float, UnitEffectParam*,
                       SceneField*) {
  const EfcSmokeParam p{nullptr, nullptr, &alpha, mat, nullptr, {EFC_SMOKE_NO_GEN}};
  efc_smoke_update(h, &p);
}

// Fills the display slot of kinds with nothing to draw here, so that slot can be called without a
// null test.
void unit_effect_disp_none(i32, const void*, const Matrix4f*, float, float, UnitEffectParam*, SceneField*) {}

// Rows are picked by position and must follow the order of the effect type enum; a row left out at
// the end would hold null pointers.
const UnitEffectFunc uef_tbl[UNIT_EFFECT_TYPE_MAX] = {
    {unit_effect_create_light, unit_effect_update_light, unit_effect_disp_light},
    {unit_effect_create_erupt, unit_effect_update_erupt, unit_effect_disp_none},
    {unit_effect_create_erupt_oso, unit_effect_update_erupt_oso, unit_effect_disp_erupt_oso},
    {unit_effect_create_fire, unit_effect_update_fire, unit_effect_disp_none},
    {unit_effect_create_chimney, unit_effect_update_chimney, unit_effect_disp_none},
    {unit_effect_create_oso, unit_effect_update_oso, unit_effect_disp_none},
    {unit_effect_create_undercloud, unit_effect_update_undercloud, unit_effect_disp_none},
};
}  // namespace

// The pointer refers to a static table and stays valid for the whole run. Types such as -1 or
// UNIT_EFFECT_TYPE_MAX give null, which the caller must test for.
const UnitEffectFunc* get_unit_effect_func(int type) {
  return (type >= 0 && type < UNIT_EFFECT_TYPE_MAX) ? &uef_tbl[type] : nullptr;
}
