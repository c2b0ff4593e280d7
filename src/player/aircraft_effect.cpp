#include "player/aircraft_effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "camera/camera.h"
#include "core/angle.h"
#include "core/pause.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "render/light.h"
#include "core/screen.h"
#include "scene/autoscene.h"
#include "stage/scnenv.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDeg = kPi / 180.0f;
constexpr float kEps = 1e-4f;
constexpr int kBoostMax = 6;
constexpr int kLightMax = 10;
constexpr int kVaporPlayer = 2;
constexpr int kVaporEnemy = 3;

// ---- The real services.

EfHd real_oso_mat(OSONAME oso, const Matrix4f* mat, const EfcOsoFlag* flag, ObjPriority prio) {
  return efc_set_oso_mat(oso, mat, flag, prio);
}
EfHd real_oso_msl_fire(OSONAME oso, OSONAME oso_alpha, const Vector3f& pos, const Vector3f& rot,
                       const Vector3f& scl, float alpha) {
  return efc_set_oso_msl_fire(oso, oso_alpha, pos, rot, scl, alpha);
}
EfHd real_oso_muzzle(const Matrix4f* mat, const Vector3f* ofs, float scl) {
  return efc_set_oso_muzzle(mat, ofs, scl);
}
void real_update_param(EfHd h, int* ip, float* fp, Matrix4f* mp) { efc_update_param(h, ip, fp, mp); }
void real_impact(EfcImpactType type, const EfcImpactParam& param, EfHd* hd) {
  efc_set_impact(type, param, hd);
}
EfHd real_explosion(EfcExplosionType type, Vector3f* pos, Vector3f* spd, Matrix4f* mat,
                    BaseRelmoveStage stage) {
  return efc_set_explosion(type, pos, spd, mat, stage);
}
EfHd real_smoke_create(EfcSmokeType type, EfcRelMatIndex rel, const EfcSmokeParam* p) {
  return efc_smoke_create(type, rel, p);
}
bool real_smoke_update(EfHd h, const EfcSmokeParam* p) { return efc_smoke_update(h, p); }
ScnEnvTimezone real_timezone() { return get_scnenv_timezone(get_main_mode(), get_stage_id()); }
float real_msl_fire_alpha() {
  const ScnEnv* env = get_scnenv_param();
  return env ? env->etc.msl_fire_alpha : 1.0f;
}
bool real_hd_screen() { return get_screen_mode() == SCREEN_MODE_HD; }
ACLOD real_lod(ACID acid, const Vector3f& pos) {
  ACLOD lod = ACLOD_L;
  calc_ac_lod_level(acid, pos, 1.0f, &lod);
  return lod;
}
void real_relmove_speed(BaseRelmoveKind kind, Vector3f* spd) { get_base_relmove_speed(kind, spd); }

const AcEfcEnv kRealEnv = {
    real_smoke_create,
    real_smoke_update,
    efc_smoke_delete,
    efc_smoke_set_delete_callback,
    efc_smoke_set_alpha,
    efc_smoke_set_inertia,
    efc_set_oso_boost,
    efc_set_oso_emy_boost,
    efc_set_oso_splash,
    real_oso_mat,
    real_oso_msl_fire,
    real_oso_muzzle,
    real_update_param,
    efc_close,
    real_impact,
    real_explosion,
    set_light_effect_point,
    push_camera,
    pop_camera,
    get_camera_matrix,
    get_camera_position,
    is_autoscene_active,
    real_timezone,
    real_msl_fire_alpha,
    real_hd_screen,
    real_lod,
    real_relmove_speed,
    get_bullet_attribute,
    get_global_time_ratio,
};
const AcEfcEnv* g_env = &kRealEnv;
const AcEfcEnv& E() { return *g_env; }

// ---- Small helpers.

Vector3f v3(const float* p) { return Vector3f(p[0], p[1], p[2]); }

Vector3f apply_point(const Matrix4f& m, const Vector3f& p) {
  Point3f q(p);
  m.transform(q, &q);
  Vector3f v;
  v.set(q);
  return v;
}
Vector3f apply_dir(const Matrix4f& m, const Vector3f& d) {
  Vector3f v;
  m.transform(d, &v);
  return v;
}
Vector3f normalized(Vector3f v) {
  if (v.length() > 0) v.normalize();
  return v;
}
Matrix4f rotation_of(const Matrix4f& m) {
  Matrix4f r = m;
  r.m03 = r.m13 = r.m23 = 0;
  return r;
}
Matrix4f translation(const Vector3f& p) {
  Matrix4f m;
  m.setIdentity();
  m.setTranslation(p);
  return m;
}
Matrix4f inverse(const Matrix4f& m) {
  Matrix4f inv = m;
  inv.invert();
  return inv;
}

// Camera 8's matrix and position; every push is popped here, so one call a
// light or lamp never fills the camera stack (a refused push takes an entry too).
void switching_view(Matrix4f* mat, Vector3f* pos) {
  if (mat) mat->setIdentity();
  if (pos) pos->set(0, 0, 0);
  if (E().push_camera(CAMERA_ID_SWITCHING)) {
    if (mat) E().camera_matrix(mat);
    if (pos) E().camera_position(pos);
  }
  E().pop_camera();
}

EfcSmokeParamFlag smoke_flags(const AcState* st, bool no_kalder) {
  EfcSmokeParamFlag f{};
  f.b.no_disp = (st->flag & ACST_DISPLAY) ? 0 : 1;
  f.b.no_kalder = no_kalder ? 1 : 0;
  return f;
}

// Keeps one emitter: made on first need, updated afterwards.
void keep_smoke(EfHd& h, EfcSmokeType type, const EfcSmokeParam& p) {
  if (h)
    E().smoke_update(h, &p);
  else
    h = E().smoke_create(type, EFC_RELMAT_NONE, &p);
}
void delete_smoke(EfHd& h, bool imm) {
  if (h) E().smoke_delete(h, imm);
  h = nullptr;
}
void delete_smokes(EfHd* hs, int n, bool imm) {
  for (int i = 0; i < n; ++i) delete_smoke(hs[i], imm);
}
void close_all(EfHd* hs, int n) {
  for (int i = 0; i < n; ++i) E().close(hs[i]);
}

bool is_enemy(const AirCraft* ac) { return (ac->attr & ACATTR_ENEMY) != 0; }
bool is_player(const AirCraft* ac) { return (ac->attr & ACATTR_PLAYER) != 0; }

// A point on a wing carried by the wing's sweep (or droop) and the wing
// part's own rotation; side 0 is the left wing, 1 the right.
Vector3f carry_by_wing(const AirCraft* ac, const AcEfcPnt* wp, int side, const Vector3f& p) {
  if (!wp || wp[0].flag == -1 || wp[1].flag == -1) return p;
  const AcEfcPnt& w = wp[side];
  const Vector3f pivot(w.x, w.y, w.z);
  const float ang = (side == 0 ? 1.0f : -1.0f) * ac->wing_ang * kDeg;
  Matrix4f m;
  m.setIdentity();
  m.mul_translate(pivot);
  if (w.flag & 2) m.mul_rotate_x(ang);
  if (w.flag & 4) m.mul_rotate_y(ang);
  if (w.flag & 8) m.mul_rotate_z(ang);
  Vector3f t, r;
  if (get_ac_parts_ofst(ac->acid, ac->acptn, side == 0 ? ACPRTS_WL : ACPRTS_WR, &t, &r)) {
    m.mul_rotate_z(r.z * kDeg);
    m.mul_rotate_y(r.y * kDeg);
    m.mul_rotate_x(r.x * kDeg);
  }
  m.mul_translate(-pivot.x, -pivot.y, -pivot.z);
  return apply_point(m, p);
}

// The BARREL part's offset and rotation from the L list, then its override
// from the state's list (when given); false for a type without one.
bool barrel_matrix(const AirCraft* ac, const AcState* st, bool with_override, Matrix4f* out) {
  Vector3f t, r;
  if (!get_ac_parts_ofst(ac->acid, ac->acptn, ACPRTS_BARREL, &t, &r)) return false;
  Matrix4f m = st->mat;
  m.mul_translate(t);
  m.mul_rotate_z(r.z * kDeg);
  m.mul_rotate_y(r.y * kDeg);
  m.mul_rotate_x(r.x * kDeg);
  for (const AcActPrts* o = with_override ? st->act_prts : nullptr; o && o->id != -1; ++o) {
    if (o->id != ACPRTS_BARREL) continue;
    if (o->attr & ACPRTS_ATTR_TRNS) m.mul_translate(o->move);
    if (o->attr & ACPRTS_ATTR_ROTZ) m.mul_rotate_z(o->rotate.z * kDeg);
    if (o->attr & ACPRTS_ATTR_ROTY) m.mul_rotate_y(o->rotate.y * kDeg);
    if (o->attr & ACPRTS_ATTR_ROTX) m.mul_rotate_x(o->rotate.x * kDeg);
    break;
  }
  *out = m;
  return true;
}

bool has_gun_part(ACID a) {
  switch (a) {
    case ACID_B52G:
    case ACID_AAA:
    case ACID_NSAM:
    case ACID_SHIP_L:
    case ACID_SHIP_S:
    case ACID_ASAM:
    case ACID_SL:
    case ACID_QSAMRAD:
    case ACID_QSAMLAN:
    case ACID_DDG:
    case ACID_AAA2:
    case ACID_AAA3:
      return true;
    default:
      return false;
  }
}

// The built-in damage points of a type without its own.
const AcEfcPntDmg kDefaultDmg[] = {
    {0, ACEFCDMG_SMOKE, {0, 1, 0}, {0, 0.2f, 1}},
    {0, ACEFCDMG_FIRE, {0, 1, 0}, {0, 0.2f, 1}},
    {0, ACEFCDMG_SPARK, {0, 1, 0}, {0, 1, 0}},
    {-1, 0, {0, 0, 0}, {0, 0, 0}},
};

// Red, green, white: the order of the glow and point types.
int colour_row(i32 col) { return col == ACEFCLGTCOL_GREEN ? 1 : col == ACEFCLGTCOL_WHITE ? 2 : 0; }

void copy16(float* dst, const Matrix4f& m) { std::memcpy(dst, &m, sizeof(float) * 16); }

// Rotation about Z that turns a cone about its axis toward c (in its own space).
Matrix4f face_about_z(const Matrix4f& m, const Vector3f& c) {
  Matrix4f r = m;
  r.mul_rotate_z(prj_atan2(-c.x, c.y));
  return r;
}

}  // namespace

// ---- Tables.

namespace {
constexpr AcEfcDamEfc kNone = {EFC_IMPACT_TYPE_NULL, 0};
constexpr AcEfcDamEfc kSpark01 = {EFC_IMPACT_TYPE_SPARK01, 0};
constexpr AcEfcDamEfc kSpark01F = {EFC_IMPACT_TYPE_SPARK01, 1};
constexpr AcEfcDamEfc kSpark02 = {EFC_IMPACT_TYPE_SPARK02, 0};
constexpr AcEfcDamEfc kSand00 = {EFC_IMPACT_TYPE_SAND00, 0};
}  // namespace

// By bullet kind: the player's two vulcans and missile, the enemy guns
// (3..5), the enemy missiles (6..9), bursts (10, 11) and bombs (12), the two
// scripted vulcans (13, 14).
const BltKindEfcInfo damefc_default_tbl = {
    {kNone, kNone, kNone, kSpark01, kSpark01, kSpark01, kSpark01F, kSpark01F, kSpark01F, kSpark01F, kSpark01F,
     kSpark01F, kSpark01F, kSand00, kSand00},
    {kSpark02, kSpark02, kSpark02, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
     kSand00, kSand00},
};

AcEfcDamEfc get_damefc(const AcEfcDamEfc* tbl, i32 kind) {
  if (!tbl || kind < 0 || kind >= BLT_KIND_MAX) return kNone;
  return tbl[kind];
}

EfcSmokeType get_light_color(i32 col, ScnEnvTimezone tz) {
  const int base = tz == SCN_ENV_TIMEZONE_NIGHT ? EFC_SMOKE_TYPE_POINT_RED : EFC_SMOKE_TYPE_POINT_RED_D;
  return EfcSmokeType(base + colour_row(col));
}

void set_ac_efc_env(const AcEfcEnv* env) { g_env = env ? env : &kRealEnv; }
const AcEfcEnv& get_ac_efc_env() { return *g_env; }

void delete_vapor_callback(void* slot) {
  // The emitter has ended: its record goes too, and the slot is free for the next trail.
  if (EfHd* h = static_cast<EfHd*>(slot)) E().close(*h);
}

// ---- Boost flames.

void ctrl_effect_boost(AirCraft* ac, const AcEfc* efc, const AcState* st) {
  const bool enemy = is_enemy(ac);
  if (!enemy) {
    if (st->flag & ACST_BOOST) {
      ac->boost_ratio += 0.1f;
      if (ac->boost_ratio > 1 - kEps) ac->boost_ratio = 1;
    } else {
      ac->boost_ratio -= 0.01f;
      if (ac->boost_ratio < kEps) ac->boost_ratio = 0;
    }
  }
  const bool direct = (ac->attr & ACATTR_EFCT_BOOST_DIRECT) != 0;
  Matrix4f mat = st->mat;
  int i = 0;
  for (const AcEfcPntScl* p = efc->boost; p->flag != -1 && i < kBoostMax; ++p, ++i) {
    if (!(p->flag & ACEFCBOOST_FLAME)) continue;
    EfHd& h = ac->efhd_boost[i];
    if (enemy) {
      if (!h) h = E().oso_emy_boost(mat, p->pos, p->scl);
      if (h) E().update_param(h, nullptr, nullptr, &mat);
      continue;
    }
    const float s = st->speed_ratio;
    const float scale = direct ? st->boost_scl : 1.0f;
    const float level = direct ? s : s > 0 ? s * 0.2f + 0.8f * ac->boost_ratio : s;
    if (!h) h = E().oso_boost(mat, s, p->pos, p->scl);
    if (!h) continue;
    int disp = (st->flag & ACST_DISPLAY) ? 1 : 0;
    float fp[3] = {s, scale, level};
    E().update_param(h, &disp, fp, &mat);
  }
}

// ---- Vapour.

void ctrl_effect_vapor_player(AirCraft* ac, const AcEfc* efc, const AcState* st) {
  const Matrix4f rot = rotation_of(st->mat);
  const Vector3f vel = apply_dir(rot, Vector3f(0, 0, E().cutscene() ? 3.0f : 2.0f));
  const Matrix4f mat = translation(st->pos);
  const bool bent = std::fabs(st->rot.z) >= 0.1f || std::fabs(st->rot.x) >= 0.1f;
  for (int i = 0; i < kVaporPlayer && efc->vapor[i].flag != -1; ++i) {
    const AcEfcPnt& v = efc->vapor[i];
    const Vector3f pos = apply_point(rot, carry_by_wing(ac, efc->wp, i, Vector3f(v.x, v.y, v.z)));
    EfcSmokeParam p{&pos, &vel, nullptr, &mat, nullptr, smoke_flags(st, true)};
    EfHd& h = ac->efhd_vapor[i];
    if (!bent) {
      // Soft: the trail dies out and the callback frees the slot.
      if (h) E().smoke_delete(h, false);
    } else if (h) {
      E().smoke_update(h, &p);
    } else if ((h = E().smoke_create(EFC_SMOKE_TYPE_VAPOR2, EFC_RELMAT_NONE, &p))) {
      E().smoke_set_delete_callback(h, delete_vapor_callback, &h);
    }
  }
}

void ctrl_effect_vapor_enemy(AirCraft* ac, const AcEfc* efc, const AcState* st) {
  const Matrix4f mat = translation(st->base_pos);
  const Vector3f nose = normalized(apply_dir(st->mat, Vector3f(0, 0, -1)));
  const Vector3f dir = normalized(st->vel);
  // A machine with no velocity has no direction to agree with: no trail.
  const bool along = dir.length() > 0 && nose.dot(dir) >= 0.5f;
  for (int i = 0; i < kVaporEnemy && efc->vapor[i].flag != -1; ++i) {
    EfHd& h = ac->efhd_vapor[i];
    if (!along) {
      delete_smoke(h, false);
      continue;
    }
    const AcEfcPnt& v = efc->vapor[i];
    Vector3f pos = apply_point(st->mat, Vector3f(v.x, v.y, v.z));
    pos.sub(st->base_pos);
    EfcSmokeParam p{&pos, nullptr, nullptr, &mat, nullptr, smoke_flags(st, false)};
    keep_smoke(h, EFC_SMOKE_TYPE_VAPOR_ENMY, p);
  }
}

void remove_vapor(AirCraft* ac) {
  for (int i = 0; i < kVaporPlayer; ++i) {
    if (ac->efhd_vapor[i]) E().smoke_set_delete_callback(ac->efhd_vapor[i], nullptr, nullptr);
    delete_smoke(ac->efhd_vapor[i], true);
  }
  E().close(ac->efhd_vapor[2]);
}

// ---- Heat shimmer and exhaust smoke.

void ctrl_effect_shimmer(AirCraft* ac, const AcEfc* efc, const AcState* st) {
  const Vector3f vel(0, 0, 1);
  const EfcSmokeType shim = E().hd_screen() ? EFC_SMOKE_TYPE_SHIM_BOOST_HD : EFC_SMOKE_TYPE_SHIM_BOOST;
  int i = 0;
  for (const AcEfcPntScl* b = efc->boost; b->flag != -1 && i < kBoostMax; ++b, ++i) {
    const Vector3f pos = v3(b->pos);
    EfcSmokeParam p{&pos, &vel, nullptr, &st->mat, nullptr, smoke_flags(st, false)};
    if (b->flag & ACEFCBOOST_SHIM) keep_smoke(ac->efhd_shim[i], shim, p);
    if (b->flag & ACEFCBOOST_SMK) keep_smoke(ac->efhd_bsmk[i], EFC_SMOKE_TYPE_JETSMK, p);
  }
}

// ---- Lights and glows.

void ctrl_effect_light(AirCraft* ac, const AcEfc* efc, const AcState* st) {
  const ScnEnvTimezone tz = E().timezone();
  const EfcSmokeParamFlag flags = smoke_flags(st, !is_enemy(ac));
  Matrix4f view;
  Vector3f eye;
  switching_view(&view, &eye);
  const bool glow = (ac->attr & ACATTR_EFCT_LIGHT_B) && tz == SCN_ENV_TIMEZONE_NIGHT;
  const bool tz_changed = tz != ac->cur_tz;
  const Matrix4f ident = translation(Vector3f(0, 0, 0));
  int i = 0;
  for (const AcEfcPntCol* l = efc->light; l->flag != -1 && i < kLightMax; ++l, ++i) {
    if (l->flag == ACEFCLGT_SKIP) continue;
    Vector3f pos(l->x, l->y, l->z);
    if (l->flag == ACEFCLGT_WL || l->flag == ACEFCLGT_WR) pos = carry_by_wing(ac, efc->wp, l->flag, pos);
    const Vector3f world = apply_point(st->mat, pos);
    const bool blink = l->act == ACEFCLGTACT_BLINK;
    if (glow) {
      const Vector3f vpos = apply_point(view, world);
      const float a = blink ? ac->light_alpha : 1.0f;
      const EfcSmokeType t = EfcSmokeType(EFC_SMOKE_TYPE_BLUR_RED + colour_row(l->col));
      EfcSmokeParam p{&vpos, nullptr, &a, &ident, nullptr, flags};
      keep_smoke(ac->efhd_light_blur[i], t, p);
    } else {
      delete_smoke(ac->efhd_light_blur[i], true);
    }
    float alpha = 1;
    if (l->type != 0) {
      const Vector3f n = normalized(apply_dir(st->mat, v3(l->nml)));
      Vector3f to_eye = eye;
      to_eye.sub(world);
      alpha *= std::min(1.0f, std::max(0.0f, 4.0f * n.dot(normalized(to_eye))));
    }
    if (blink) alpha *= ac->light_alpha;
    if (tz_changed) delete_smoke(ac->efhd_light[i], true);
    EfcSmokeParam p{&pos, nullptr, &alpha, &st->mat, nullptr, flags};
    keep_smoke(ac->efhd_light[i], get_light_color(l->col, tz), p);
  }
  ac->light_alpha += ac->light_alpha_inc;
  if (ac->light_alpha >= 1 - kEps) {
    ac->light_alpha = 1;
    ac->light_alpha_inc = -std::fabs(ac->light_alpha_inc);
  } else if (ac->light_alpha <= kEps) {
    ac->light_alpha = 0;
    ac->light_alpha_inc = std::fabs(ac->light_alpha_inc);
  }
  ac->cur_tz = tz;
}

// ---- Damage.

void ctrl_effect_damage(AirCraft* ac, const AcEfc* efc, const AcState* st) {
  const AcEfcPntDmg* dmg = efc->dmg && efc->dmg[0].flag != -1 ? efc->dmg : kDefaultDmg;
  if (ac->id < 0) return;
  if (is_enemy(ac))
    ctrl_effect_damage_enemy(ac, dmg, st, efc->damefc ? efc->damefc : damefc_default_tbl.de_ene);
  else if (is_player(ac))
    ctrl_effect_damage_player(ac, dmg, st, efc->wp, damefc_default_tbl.de_ply);
}

namespace {

// Places or follows one impact of a damage point; the model-space position
// rides on the state's matrix.
void keep_impact(EfHd& h, EfcImpactType type, Vector3f pos, Vector3f dir, const AcState* st, int mode) {
  Matrix4f mat = st->mat;
  if (h) {
    float fp[6] = {pos.x, pos.y, pos.z, dir.x, dir.y, dir.z};
    E().update_param(h, &mode, fp, &mat);
  } else if (type != EFC_IMPACT_TYPE_NULL) {
    const EfcImpactParam prm{&pos, &dir, &mat, EfcImpactParamFlag(mode)};
    E().impact(type, prm, &h);
  }
}

// An open spark between hits follows the machine: it keeps emitting while its
// keep count runs (mode 1), then only lets its particles die (mode 3).
void follow_impact(AirCraft* ac, int i, const AcState* st) {
  int mode = ac->dmg_keep[i] > 0 ? EFC_IMPACT_MATRIX : EFC_IMPACT_MATRIX | EFC_IMPACT_NO_GEN;
  Matrix4f mat = st->mat;
  E().update_param(ac->efhd_dmg[i], &mode, nullptr, &mat);
  if (ac->dmg_keep[i] > 0) --ac->dmg_keep[i];
}

// How many fire or smoke points a vital ratio shows.
int damage_limit(float v, int all) {
  if (v > 0.75f) return 1;
  if (v > 0.5f) return 2;
  if (v > 0.25f) return 3;
  if (v > 0) return 4;
  return all;
}

}  // namespace

void ctrl_effect_damage_enemy(AirCraft* ac, const AcEfcPntDmg* dmg, const AcState* st,
                              const AcEfcDamEfc* damefc) {
  float v = st->vital_ratio;
  Vector3f eye;
  switching_view(nullptr, &eye);
  const Matrix4f inv = inverse(st->mat);
  Vector3f d = eye;
  d.sub(st->hit_bullet_gpos);
  d = apply_dir(inv, normalized(d));
  d.scale(0.5f);
  Vector3f h(0, 0, 0);
  if (st->flag & ACST_IS_HIT_BULLET) {
    h = apply_point(inv, st->hit_bullet_gpos);
    const EfcImpactType type = EfcImpactType(get_damefc(damefc, st->hit_bullet_kind).type);
    for (int i = 0; i < AC_DMG_PNT_MAX && dmg[i].flag != -1; ++i) {
      if (dmg[i].type != ACEFCDMG_SPARK) continue;
      const Vector3f at = (dmg[i].flag & ACEFCDMG_FLAG_COLI) ? h : v3(dmg[i].pos);
      keep_impact(ac->efhd_dmg[i], type, at, d, st, EFC_IMPACT_MATRIX);
    }
  } else {
    if (ac->nb_set_dmg_pnt > 0) {
      h = ac->set_dmg_pnt[--ac->nb_set_dmg_pnt];
      v = std::min(1.0f, std::max(0.0f, float(4 - ac->nb_dmg_pnt) * 0.25f - 0.02f));
    }
    Matrix4f mat = st->mat;
    for (int i = 0; i < AC_DMG_PNT_MAX && dmg[i].flag != -1; ++i)
      if (dmg[i].type == ACEFCDMG_SPARK && ac->efhd_dmg[i])
        E().update_param(ac->efhd_dmg[i], nullptr, nullptr, &mat);
  }
  if (!(v < 0.99f)) return;
  const bool disable = (st->flag & ACST_DMGSMK_DISABLE) != 0;
  int all = 0;
  for (int i = 0; i < AC_DMG_PNT_MAX && dmg[i].flag != -1; ++i) ++all;
  const int limit = damage_limit(v, all);
  int fires = 0, smokes = 0;
  for (int i = 0; i < AC_DMG_PNT_MAX && dmg[i].flag != -1; ++i) {
    const AcEfcPntDmg& p = dmg[i];
    const bool fire = p.type == ACEFCDMG_FIRE;
    if (!fire && p.type != ACEFCDMG_SMOKE) continue;
    EfHd& hd = ac->efhd_dmg[i];
    if (disable) {
      delete_smoke(hd, false);
      continue;
    }
    if ((fire ? fires++ : smokes++) >= limit) continue;
    const Vector3f pos = (p.flag & ACEFCDMG_FLAG_COLI) ? h : v3(p.pos);
    Vector3f dir = v3(p.nml);
    float alpha;
    if (fire) {
      dir = normalized(dir);
      dir.scale(0.5f);
      alpha = ac->trnsl * ((st->flag & ACST_SP_EFCT) ? 0.3f : 1.0f);
    } else {
      alpha = (1 - v) * 0.5f * ac->trnsl;
    }
    EfcSmokeParam prm{&pos, &dir, &alpha, &st->mat, nullptr, smoke_flags(st, false)};
    const bool fresh = !hd;
    keep_smoke(hd, fire ? EFC_SMOKE_TYPE_DMGFIRE : EFC_SMOKE_TYPE_DMGSMK, prm);
    if (fresh && hd && !fire && ac->nb_dmg_pnt < AC_DMG_PNT_MAX) ac->dmg_pnt[ac->nb_dmg_pnt++] = h;
  }
}

void ctrl_effect_damage_player(AirCraft* ac, const AcEfcPntDmg* dmg, const AcState* st, const AcEfcPnt* wp,
                               const AcEfcDamEfc* damefc) {
  const Matrix4f inv = inverse(st->mat);
  Vector3f d = st->pos;
  d.sub(st->hit_bullet_gpos);
  d = apply_dir(inv, normalized(d));
  d.scale(0.5f);
  const EfcSmokeParamFlag flags = smoke_flags(st, false);
  if (st->flag & ACST_IS_HIT_BULLET) {
    const AcEfcDamEfc k = get_damefc(damefc, st->hit_bullet_kind);
    const EfcImpactType type = EfcImpactType(k.type);
    const bool heavy = k.flag != 0 && (st->flag & ACST_HITSMK);
    bool exploded = false;
    for (int i = 0; i < AC_DMG_PNT_MAX && dmg[i].flag != -1; ++i) {
      const AcEfcPntDmg& p = dmg[i];
      EfHd& hd = ac->efhd_dmg[i];
      const Vector3f pos = v3(p.pos);
      if (p.type == ACEFCDMG_SPARK) {
        keep_impact(hd, type, pos, d, st, EFC_IMPACT_MATRIX);
        ac->dmg_keep[i] = 5;
        if (k.flag && !exploded) {
          Vector3f at = st->pos, spd(0, 0, 0);
          E().explosion(EFC_EXPLOSION_TYPE_EXP4, &at, &spd, nullptr, BaseRelmoveStage(-1));
          exploded = true;
        }
      } else if (heavy && (p.type == ACEFCDMG_HITSMK || p.type == ACEFCDMG_HITFIRE)) {
        const bool fire = p.type == ACEFCDMG_HITFIRE;
        Vector3f dir = v3(p.nml);
        if (fire) dir = normalized(dir), dir.scale(0.5f);
        const float alpha = 0.5f;
        const Vector2f scl(0.5f, 0.5f);
        EfcSmokeParam prm{&pos, &dir, fire ? nullptr : &alpha, &st->mat, fire ? &scl : nullptr, flags};
        const bool fresh = !hd;
        keep_smoke(hd, fire ? EFC_SMOKE_TYPE_DMGFIRE : EFC_SMOKE_TYPE_DMGSMK, prm);
        if (fresh && hd) (fire ? ac->hitfire_cnt : ac->hitsmk_cnt) = fire ? 30.0f : 20.0f;
      }
    }
  } else {
    const float g = E().time_ratio();
    for (int i = 0; i < AC_DMG_PNT_MAX && dmg[i].flag != -1; ++i) {
      const AcEfcPntDmg& p = dmg[i];
      EfHd& hd = ac->efhd_dmg[i];
      if (!hd) continue;
      if (p.type == ACEFCDMG_HITSMK || p.type == ACEFCDMG_HITFIRE) {
        float& cnt = p.type == ACEFCDMG_HITFIRE ? ac->hitfire_cnt : ac->hitsmk_cnt;
        const Vector3f pos = v3(p.pos);
        EfcSmokeParam prm{&pos, nullptr, nullptr, &st->mat, nullptr, flags};
        E().smoke_update(hd, &prm);
        cnt = std::max(0.0f, cnt - g);
        if (cnt <= 0) delete_smoke(hd, false);
      } else if (p.type == ACEFCDMG_SPARK) {
        follow_impact(ac, i, st);
      }
    }
  }
  // Field hits: front, left and right, the side points carried by their wings.
  const bool field = (st->flag & ACST_IS_HIT_FIELD) != 0;
  for (int i = 0; i < AC_DMG_PNT_MAX && dmg[i].flag != -1; ++i) {
    const AcEfcPntDmg& p = dmg[i];
    if (p.type < ACEFCDMG_FLD_F || p.type > ACEFCDMG_FLD_R) continue;
    Vector3f pos = v3(p.pos);
    if (p.type != ACEFCDMG_FLD_F) pos = carry_by_wing(ac, wp, p.type == ACEFCDMG_FLD_L ? 0 : 1, pos);
    EfHd& hd = ac->efhd_dmg[i];
    if (field && p.type == st->hit_field_dir) {
      keep_impact(hd, EFC_IMPACT_TYPE_SPARK01, pos, Vector3f(0, 0, 1), st, EFC_IMPACT_MATRIX);
      ac->dmg_keep[i] = 5;
    } else if (!field && hd) {
      follow_impact(ac, i, st);
    }
  }
  if (!(st->vital_ratio > 0)) return;
  Vector3f drift;
  E().relmove_speed(BASE_RELMOVE_KIND_EFFECT, &drift);
  for (int i = 0; i < AC_DMG_PNT_MAX && dmg[i].flag != -1; ++i) {
    const AcEfcPntDmg& p = dmg[i];
    EfHd& hd = ac->efhd_dmg[i];
    if ((p.type != ACEFCDMG_FIRE && p.type != ACEFCDMG_SMOKE) || !hd) continue;
    // A damage smoke still burning as the vital comes back fades out over ten frames.
    if (ac->dmg_alpha[i] <= 0) ac->dmg_alpha[i] = 1;
    ac->dmg_alpha[i] -= 0.1f;
    if (ac->dmg_alpha[i] <= kEps) {
      ac->dmg_alpha[i] = 0;
      delete_smoke(hd, true);
      continue;
    }
    E().smoke_set_alpha(hd, ac->dmg_alpha[i]);
    E().smoke_set_inertia(hd, &drift);
  }
}

// ---- Exhaust fire.

void dest_effect_fire(AirCraft* ac) {
  if (!ac) return;
  E().close(ac->efhd_fire);
  E().close(ac->efhd_smk);
  E().close(ac->efhd_smk2);
}

void ctrl_effect_fire(AirCraft* ac, const AcEfc* efc, const AcState* st) {
  if (!efc->boost || efc->boost[0].flag == -1) return;
  const Vector3f p0 = v3(efc->boost[0].pos), s0 = v3(efc->boost[0].scl);
  const bool cm = ac->acid == ACID_CM || ac->acid == ACID_CM_AU;
  Vector3f pos;
  if (cm) {
    Matrix4f m = st->mat;
    m.mul_translate(p0.x, p0.y, p0.z + (ac->fire_phase != 0 ? -0.607f : 0.0f));
    m.mul_scale(s0);
    if (ac->fire_phase != ac->fire_phase_pre) {
      E().close(ac->efhd_fire);
      // The smoke's kind follows the phase: a new phase starts a new trail.
      E().close(ac->efhd_smk);
    }
    static const u32 kModel[3] = {0x28, 0x29, 0x27};
    if (ac->fire_phase >= 0 && ac->fire_phase < 3) {
      if (!ac->efhd_fire) {
        const EfcOsoFlag flag = 0;
        ac->efhd_fire = E().oso_mat(efc_oso_name(kModel[ac->fire_phase]), &m, &flag, ObjPriority(21));
      }
      float alpha = ac->trnsl;
      if (ac->efhd_fire) E().update_param(ac->efhd_fire, nullptr, &alpha, &m);
    }
    if (ac->fire_phase == 1) {
      E().close(ac->efhd_smk);
      E().close(ac->efhd_smk2);
      return;
    }
    pos = Vector3f(m.m03, m.m13, m.m23);
  } else {
    Matrix4f m = st->mat;
    m.mul_scale(s0);
    pos = apply_point(m, p0);
    const float alpha = E().msl_fire_alpha();
    if (!ac->efhd_fire)
      ac->efhd_fire =
          E().oso_msl_fire(efc_oso_name(7), efc_oso_name(7, 3), Vector3f(0, 0, 0), st->rot, s0, alpha);
    if (ac->efhd_fire) {
      float fp[10] = {pos.x, pos.y, pos.z, st->rot.x, st->rot.y, st->rot.z, s0.x, s0.y, s0.z, alpha};
      E().update_param(ac->efhd_fire, nullptr, fp, nullptr);
    }
  }
  const Point3f lp(pos);
  E().light_point(LETYPE_MISSILE, &lp);
  Vector3f drift;
  E().relmove_speed(BASE_RELMOVE_KIND_ENEMY, &drift);
  const EfcSmokeParamFlag flags = smoke_flags(st, false);
  if (!cm) {
    const Vector3f vel(0, 0, 1);
    EfcSmokeParam p{&pos, &vel, nullptr, nullptr, nullptr, flags};
    keep_smoke(ac->efhd_smk, EFC_SMOKE_TYPE_MSL, p);
    if (ac->efhd_smk) E().smoke_set_inertia(ac->efhd_smk, &drift);
    return;
  }
  const bool late = ac->fire_phase == 2;
  const Vector3f vel(0, 0, late ? 6.0f : 4.0f);
  const float a1 = st->vital_ratio * ac->trnsl, a2 = (1 - st->vital_ratio) * ac->trnsl;
  EfcSmokeParam p1{&pos, &vel, &a1, nullptr, nullptr, flags};
  keep_smoke(ac->efhd_smk, late ? EFC_SMOKE_TYPE_MSL_CM2 : EFC_SMOKE_TYPE_MSL_CM, p1);
  EfcSmokeParam p2{&pos, &vel, &a2, nullptr, nullptr, flags};
  keep_smoke(ac->efhd_smk2, EFC_SMOKE_TYPE_MSL_CM3, p2);
  if (ac->efhd_smk) E().smoke_set_inertia(ac->efhd_smk, &drift);
  if (ac->efhd_smk2) E().smoke_set_inertia(ac->efhd_smk2, &drift);
}

// ---- Gun.

void ctrl_effect_gun_smoke(AirCraft* ac, const AcWpn* wpn, const AcState* st) {
  if (!wpn || !wpn->gun) return;
  const int kind = st->shot_bullet_kind;
  const int attr = kind >= 0 && kind < BLT_KIND_MAX ? E().bullet_attr(kind) : 0;
  const bool player = is_player(ac);
  for (int i = 0; wpn->gun[i].flag != -1; ++i) {
    const AcWpnPnt& g = wpn->gun[i];
    const Vector3f mount(g.x, g.y, g.z);
    if (i == st->shot_lau_idx && (st->flag & ACST_IS_SHOT_BULLET)) {
      ac->gun_intr = 5;
      Matrix4f m = st->mat;
      if (has_gun_part(ac->acid)) barrel_matrix(ac, st, true, &m);
      if (attr & BLT_TBL_GUN) E().oso_muzzle(&m, &mount, g.scl);
      Vector3f at = apply_point(m, mount);
      if (attr & BLT_TBL_BURST) {
        Vector3f spd = normalized(apply_dir(m, Vector3f(0, 0, -1)));
        spd.scale(10);
        E().explosion(EFC_EXPLOSION_TYPE_EXP_BATFIRE, &at, &spd, nullptr, BASE_RELMOVE_STAGE_VLY);
      }
      if (player) {
        const Point3f lp(at);
        E().light_point(LETYPE_VULCAN, &lp);
      }
    }
    if (!player) continue;
    if (ac->gun_intr != 0) {
      const Vector3f vel(0, 0.2f, 0.3f);
      EfcSmokeParam p{&mount, &vel, nullptr, &st->mat, nullptr, smoke_flags(st, false)};
      keep_smoke(ac->efhd_gun_smoke, EFC_SMOKE_TYPE_GUN, p);
      ac->gun_intr = std::max(0.0f, ac->gun_intr - 1);
    } else {
      delete_smoke(ac->efhd_gun_smoke, false);
    }
    break;
  }
}

// ---- Searchlight, laser and alarm lamp.

void ctrl_effect_sl(AirCraft* ac, const AcState* st) {
  AcSlParam& sl = ac->efcprm.sl;
  Matrix4f light;
  if (!barrel_matrix(ac, st, (ac->attr & ACATTR_ACT_DIRECT) != 0, &light)) {
    copy16(sl.mat, st->mat);
    copy16(sl.mat_bbz, st->mat);
    sl.cone_alpha = sl.plane_alpha = 1;
    return;
  }
  Vector3f eye;
  switching_view(nullptr, &eye);
  const Vector3f c = apply_point(inverse(light), eye);
  copy16(sl.mat, light);
  copy16(sl.mat_bbz, face_about_z(light, c));
  sl.cone_alpha = 1;
  sl.plane_alpha = std::max(0.0f, normalized(c).dot(Vector3f(0, 0, -1)));
}

void ctrl_effect_alarm(AirCraft* ac, const AcState* st) {
  AcAlarmParam& a = ac->efcprm.alarm;
  a.rot_y += 0.1f;
  if (a.rot_y > 2 * kPi) a.rot_y = 0;
  Matrix4f lamp = st->mat;
  lamp.mul_translate(0, 5.5f, 0);
  lamp.mul_rotate_y(a.rot_y);
  Vector3f eye;
  switching_view(nullptr, &eye);
  copy16(a.mat, lamp);
  copy16(a.mat_bbz, face_about_z(lamp, apply_point(inverse(lamp), eye)));
  const Vector3f at(lamp.m03, lamp.m13, lamp.m23);
  Vector3f dir = at;
  dir.sub(eye);
  float ang[2] = {0, 0};
  prj_calc_vector_angle(dir, ang);
  Matrix4f bbd = translation(at);
  bbd.mul_rotate_y(ang[1]);
  bbd.mul_rotate_x(ang[0]);
  copy16(a.mat_bbd, bbd);
  a.alpha = (st->flag & ACST_SP_EFCT) ? 1.0f : 0.0f;
}

namespace {

void ctrl_effect_laser(AirCraft* ac, const AcState* st) {
  AcLaserParam& lz = ac->efcprm.laser;
  lz.flag = ((st->flag & ACST_PARENT) ? 1u : 0u) | ((st->flag & ACST_SP_LASER) ? 2u : 0u);
  if (!(lz.flag & 1)) return;
  copy16(lz.mat, st->mat);
  lz.child_pos[0] = st->child_pos.x, lz.child_pos[1] = st->child_pos.y, lz.child_pos[2] = st->child_pos.z;
  lz.alpha[0] = lz.alpha[1] = 1;
  lz.size[0] = 1, lz.size[1] = 7;
}

// Distant enemies lose the costly families for this frame only.
void thin_by_distance(AirCraft* ac, const AcState* st) {
  if (!is_enemy(ac) || E().cutscene()) return;
  const ACLOD lod = E().lod(ac->acid, st->pos);
  if (lod == ACLOD_M) ac->attr &= ~ACATTR_EFCT_SHIM;
  if (lod == ACLOD_S || lod == ACLOD_Z) ac->attr &= ~(ACATTR_EFCT_SHIM | ACATTR_EFCT_VP | ACATTR_EFCT_BOOST);
}

void run_point_families(AirCraft* ac, const AcEfc* efc, const AcState* st) {
  const u32 attr = ac->attr;
  if ((attr & ACATTR_EFCT_BOOST) && efc->boost) {
    ctrl_effect_boost(ac, efc, st);
  } else {
    close_all(ac->efhd_boost, kBoostMax);
    ac->boost_ratio = 0;
  }
  if (attr & ACATTR_EFCT_SP) {
    Matrix4f mat = st->mat;
    if (!ac->efhd_sp) ac->efhd_sp = E().oso_splash(mat, st->splash_ratio, true);
    float ratio = st->splash_ratio;
    if (ac->efhd_sp) E().update_param(ac->efhd_sp, nullptr, &ratio, &mat);
  } else {
    E().close(ac->efhd_sp);
  }
  if ((attr & ACATTR_EFCT_VP) && efc->vapor) {
    if (is_enemy(ac) && !E().cutscene())
      ctrl_effect_vapor_enemy(ac, efc, st);
    else
      ctrl_effect_vapor_player(ac, efc, st);
  } else {
    remove_vapor(ac);
  }
  if ((attr & ACATTR_EFCT_SHIM) && efc->boost) {
    ctrl_effect_shimmer(ac, efc, st);
  } else {
    delete_smokes(ac->efhd_shim, kBoostMax, true);
    delete_smokes(ac->efhd_bsmk, kBoostMax, true);
  }
  if ((attr & (ACATTR_EFCT_LIGHT | ACATTR_EFCT_LIGHT_B)) && efc->light) {
    ctrl_effect_light(ac, efc, st);
  } else {
    delete_smokes(ac->efhd_light, kLightMax, true);
    delete_smokes(ac->efhd_light_blur, kLightMax, true);
  }
  // A chaser coming back shows no damage until it is hit again.
  if ((attr & ACATTR_EFCT_DAMAGE) && !(st->flag & ACST_REENT_NODMG)) {
    ctrl_effect_damage(ac, efc, st);
  } else {
    close_all(ac->efhd_dmg, AC_DMG_PNT_MAX);
    for (float& a : ac->dmg_alpha) a = 0;
  }
  if (attr & ACATTR_EFCT_FIRE)
    ctrl_effect_fire(ac, efc, st);
  else
    dest_effect_fire(ac);
}

}  // namespace

void ctrl_effect(AirCraft* ac, const AcState* st) {
  if (!ac || !st) return;
  const u32 saved = ac->attr;
  thin_by_distance(ac, st);
  if (ac->efc) run_point_families(ac, ac->efc, st);
  if (ac->attr & ACATTR_EFCT_GUN)
    ctrl_effect_gun_smoke(ac, get_ac_wpn_pos(ac->acid), st);
  else
    E().close(ac->efhd_gun_smoke);
  switch (ac->acid) {
    case ACID_SL:
      ctrl_effect_sl(ac, st);
      break;
    case ACID_LASER:
      ctrl_effect_laser(ac, st);
      break;
    case ACID_ALARM:
      ctrl_effect_alarm(ac, st);
      break;
    default:
      break;
  }
  ac->attr = saved;
}
