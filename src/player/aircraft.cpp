/*
 * Creates, drives, draws and frees the machine objects, which owners reach only through
 * slot-plus-generation handles. Creation takes the lowest free slot, and setup_type ties the
 * object to its type's tables. Each frame ctrl_aircraft turns the owner's AcState into part angles
 * and effects, after which disp_aircraft chooses a detail level and draws. Calls taking a handle
 * resolve it through get_aircraft and do nothing or return a neutral value when it is stale. Calls
 * taking an ACID work on the type tables, which all objects of that type share.
 */
#include "player/aircraft.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "camera/camera.h"
#include "core/handle.h"
#include "core/matrix.h"
#include "core/memheap.h"
#include "core/prjutil.h"
#include "player/aircraft_data.h"
#include "player/aircraft_effect.h"
#include "player/aircraft_parts.h"
#include "stage/field.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// gen outlives the object: destroying clears only ac, so the slot's next object can be given a
// different generation.
struct Slot {
  AirCraft* ac;
  u16 gen;
};
Slot slots[AC_OBJECT_MAX];
int live_count = 0;

struct AcLodData {
  bool edit;
  float ms, lm;
};
AcLodData aclod_data = {false, 15, 30};
float ac_scl_min = 1.0f;

// Accepts 1 to 42; ACID_NON is refused.
bool valid_acid(int acid) { return acid >= 1 && acid < ACID_NUM; }

// Every effect of the object closed, its handles cleared with the levels they carried.
void close_all_effects(AirCraft* ac) {
  // Taking the array by reference keeps its length, so one lambda serves arrays of 3, 6, 10 and 12
  // handles and efc_close gets the object's own handles rather than copies.
  const auto close = [](auto& hs) {
    for (EfHd& h : hs) efc_close(h);
  };
  close(ac->efhd_boost);
  efc_close(ac->efhd_sp);
  ac->boost_ratio = 0;
  // A vapour trail fading out would call back into this object after it is gone.
  for (EfHd h : ac->efhd_vapor) efc_smoke_set_delete_callback(h, nullptr, nullptr);
  close(ac->efhd_vapor);
  close(ac->efhd_shim);
  close(ac->efhd_bsmk);
  close(ac->efhd_light);
  close(ac->efhd_light_blur);
  efc_close(ac->efhd_gun_smoke);
  close(ac->efhd_dmg);
  for (int i = 0; i < AC_DMG_PNT_MAX; ++i) ac->dmg_alpha[i] = 0;
  efc_close(ac->efhd_fire);
  efc_close(ac->efhd_smk);
  efc_close(ac->efhd_smk2);
}

// Steps 3 and 4 of creation, shared with change_aircraft.
void setup_type(AirCraft* ac) {
  ac->wing_ang = -1;
  // info is used below without a null test, so acid must have passed valid_acid and acptn must
  // already be in range; create_aircraft and change_aircraft see to both.
  const AcInfo* info = get_ac_info(ac->acid);
  ac->info = info;
  // Any colour is forced into rows 0 to 3, so 7 selects row 3. A type with a ptn table therefore
  // needs at least four rows.
  const int row = std::min(3, std::max(0, ac->accolor));
  ac->mdl = info->ptn ? info->ptn[row].ptn[ac->acptn] : info->lod;
  ac->efc = get_ac_efc(ac->acid, ac->acptn);
  ac->lod = ACLOD_NONE;
  ac->trnsl = 1;
  ac->cur_tz = 0;
  ac->light_alpha_inc = 0.05f;
  // 0 means no collision field, and destroy_aircraft, change_aircraft and ctrl_aircraft test for
  // it before touching the field.
  ac->fldid = info->coli_id ? fldEntry(info->coli_id, 0, 2) : 0;
}

// Draws nothing for a missing model or an alpha of 0 or less, and caps alpha at 1. With turn set
// the model is rotated half a turn about its Y axis; the alarm uses this to draw its cone a second
// time, facing the other way.
void put_effect_model(AcEffectModel model, const float* mat, float alpha, bool turn) {
  const OBJID id = get_ac_effect_objid(model);
  if (id == OBJ_NULL || alpha <= 0) return;
  Matrix4f m(mat);
  if (turn) m.mul_rotate_y(kPi);
  prj_apply_matrix_to_gl(m);
  get_ac_draw_hook()->trnsl(id, std::min(alpha, 1.0f), m);
}

// The camera-facing far level: keep translation and scale, face the camera
// about Y then X, then the object's roll.
void push_billboard(const AirCraft* ac) {
  // The matrix stays pushed on return, and disp_aircraft pops it after drawing.
  prj_push_matrix();
  Vector3f eye;
  get_camera_position(&eye);
  prj_calc_billboard(eye);
  prj_rotate_z(ac->rot.z);
}

// Types whose generic drawing takes the part overrides. draw_by_type also asks for
// ACATTR_ACT_DIRECT; with either missing, the parts are drawn without overrides.
bool type_uses_direct_overrides(ACID a) {
  switch (a) {
    case ACID_B52G:
    case ACID_KC10A:
    case ACID_B2A_AU:
    case ACID_AAA:
    case ACID_NSAM:
    case ACID_SHIP_L:
    case ACID_SHIP_S:
    case ACID_ASAM:
    case ACID_SL:
    case ACID_QSAMRAD:
    case ACID_QSAMLAN:
    case ACID_LASER:
    case ACID_DDG:
    case ACID_AAA2:
    case ACID_AAA3:
    case ACID_CM:
    case ACID_CM_AU:
      return true;
    default:
      return false;
  }
}

void draw_by_type(AirCraft* ac, ACLOD lod) {
  // A model without LOD attributes has its parts in the L list alone, so that list is used
  // whatever level was asked for.
  const AcParts* list = ac->mdl ? ac->mdl->parts[ac->mdl->attr == ACLOD_ATTR_LOD ? lod : ACLOD_L] : nullptr;
  switch (ac->acid) {
    case ACID_F14D:
    case ACID_F14D_LV:
      ac_disp_f14(ac, lod);
      return;
    case ACID_F15E:
    case ACID_F15E_LV:
      ac_disp_f15(ac, lod);
      return;
    case ACID_FA18E:
    case ACID_FA18E_LV:
      ac_disp_fa18_common(ac, ac->info);
      ac_disp_one(list, ac->act_prts, ac->trnsl);
      return;
    case ACID_AH64D:
    case ACID_CH47D:
    case ACID_XB70:
    case ACID_F14D_E:
      ac_set_parts_other(ac);
      ac_disp_one(list, ac->act_prts, ac->trnsl);
      return;
    // The searchlight, laser and alarm add their effect models and then break, not return, so
    // their own part list is still drawn by the common call at the end.
    case ACID_SL:
      put_effect_model(AC_EFMDL_SEARCHLIGHT_CONE, ac->efcprm.sl.mat_bbz, ac->efcprm.sl.cone_alpha, false);
      put_effect_model(AC_EFMDL_SEARCHLIGHT_PLANE, ac->efcprm.sl.mat, ac->efcprm.sl.plane_alpha, false);
      break;
    case ACID_LASER:
      disp_effect_laser(ac);
      break;
    case ACID_ALARM:
      if (ac->efcprm.alarm.alpha != 0) {
        const AcAlarmParam& a = ac->efcprm.alarm;
        put_effect_model(AC_EFMDL_ALERT_CONE, a.mat_bbz, a.alpha, false);
        put_effect_model(AC_EFMDL_ALERT_CONE, a.mat_bbz, a.alpha, true);
        put_effect_model(AC_EFMDL_ALERT_BASE, a.mat, a.alpha, false);
        put_effect_model(AC_EFMDL_ALERT_CAP, a.mat, a.alpha, false);
        put_effect_model(AC_EFMDL_ALERT_FLARE, a.mat_bbd, a.alpha, false);
      }
      break;
    default:
      break;
  }
  const bool direct = (ac->attr & ACATTR_ACT_DIRECT) != 0;
  ac_disp_one(list, direct && type_uses_direct_overrides(ac->acid) ? ac->act_prts : nullptr, ac->trnsl);
}

}  // namespace

AcState::AcState() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
// The clearing runs after the members' own constructors and covers the union too, so handles start
// null and matrices start all zero, not as identity.
AirCraft::AirCraft() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

AirCraft* get_aircraft(AcHd h) {
  if (h == ACHD_NULL) return nullptr;
  const u32 s = prj::SlotHandle::slot(h);
  // A handle fails when its slot is out of range, empty, or holds another generation. If slot 5 is
  // freed and filled again, the old handle still names slot 5 but its generation no longer
  // matches.
  if (s >= u32(AC_OBJECT_MAX) || !slots[s].ac || slots[s].gen != prj::SlotHandle::gen(h)) return nullptr;
  return slots[s].ac;
}

int get_aircraft_count() { return live_count; }

AcHd create_aircraft(ACID acid, i32 accol, ACPTN acptn, u32 attr, i32 id) {
  if (!valid_acid(acid)) return ACHD_NULL;
  int s = 0;
  while (s < AC_OBJECT_MAX && slots[s].ac) ++s;
  if (s == AC_OBJECT_MAX) return ACHD_NULL;
  void* mem = mhCalloc(1, sizeof(AirCraft), fourcc("AIRC"), MH_GRP_DEFAULT);
  if (!mem) return ACHD_NULL;
  AirCraft* ac = new (mem) AirCraft();
  ac->acptn = acptn >= ACPTN_FLIGHT && acptn < ACPTN_NUM ? acptn : ACPTN_FLIGHT;
  ac->acid = acid;
  ac->accolor = accol;
  // The player role wins when both bits are given. Both defaults switch on the boost, vapour,
  // shimmer, damage and gun effects; the player's adds the lights, the enemy's the billboard.
  if (attr & ACATTR_PLAYER)
    attr |= ACATTR_PLAYER_DEFAULT;
  else if (attr & ACATTR_ENEMY)
    attr |= ACATTR_ENEMY_DEFAULT;
  ac->attr = attr;
  ac->id = id;
  setup_type(ac);
  slots[s].ac = ac;
  // The generation moves on at creation, not at destruction, and the handle is made from the new
  // value, so this line must come before the return.
  slots[s].gen = prj::SlotHandle::next_gen(slots[s].gen);
  ++live_count;
  return prj::SlotHandle::make(u32(s), slots[s].gen);
}

void destroy_aircraft(AcHd h) {
  AirCraft* ac = get_aircraft(h);
  if (!ac) return;
  // Effects go first, while the object's memory still exists, because a fading vapour trail holds
  // a callback into it.
  close_all_effects(ac);
  if (ac->fldid) fldDelete(ac->fldid);
  slots[prj::SlotHandle::slot(h)].ac = nullptr;
  --live_count;
  ac->~AirCraft();
  mhFree(ac);
}

void change_aircraft(AcHd h, ACID acid, i32 col, ACPTN acptn) {
  AirCraft* ac = get_aircraft(h);
  if (!ac || !valid_acid(acid)) return;
  close_all_effects(ac);
  if (ac->fldid) fldDelete(ac->fldid);
  // id and attr are saved because rebuilding the object in place zeroes it. Slot and generation
  // are untouched, so the owner's handle stays valid, while pose, opacity and damage points start
  // afresh.
  const i32 id = ac->id;
  const u32 attr = ac->attr;
  new (ac) AirCraft();
  ac->id = id;
  ac->attr = attr;
  ac->acid = acid;
  ac->accolor = col;
  ac->acptn = acptn >= ACPTN_FLIGHT && acptn < ACPTN_NUM ? acptn : ACPTN_FLIGHT;
  setup_type(ac);
}

void ctrl_aircraft(AcHd h, const AcState* stat) {
  AirCraft* ac = get_aircraft(h);
  if (!ac || !stat) return;
  ac->pos = stat->pos;
  ac->rot = stat->rot;
  // Order matters when several bits are set: direct angles win over the default motion, and
  // ACATTR_ACT_NON counts only when neither of them is present.
  if (ac->attr & ACATTR_ACT_DIRECT)
    set_ac_parts_ang(ac, stat);
  else if (ac->attr & ACATTR_ACT_DEFAULT)
    calc_ac_parts_ang_default(ac);
  else if (!(ac->attr & ACATTR_ACT_NON))
    calc_ac_parts_ang(ac, stat);
  ctrl_effect(ac, stat);
  if (ac->fldid) fldSetMatrix(ac->fldid, &stat->mat);
  // Stored last, so during ctrl_effect the field still holds the phase of the previous call and a
  // change can be noticed.
  ac->fire_phase_pre = ac->fire_phase;
}

void disp_aircraft(AcHd h, ACLOD aclod) {
  AirCraft* ac = get_aircraft(h);
  if (!ac || ac->trnsl <= 0) return;
  // AUTO measures the projected size; NONE takes the stored level, or L if none was stored.
  // Anything still outside L to Z becomes L, since the level indexes the parts array.
  ACLOD lod = aclod;
  if (lod == ACLOD_AUTO)
    calc_ac_lod_level(ac->acid, ac->pos, 1.0f, &lod);
  else if (lod == ACLOD_NONE)
    lod = ac->lod == ACLOD_NONE ? ACLOD_L : ac->lod;
  if (lod < ACLOD_L || lod >= ACLOD_MAX) lod = ACLOD_L;
  bool billboard = false;
  if (lod == ACLOD_Z) {
    // Level Z is drawn only as a billboard. Without the attribute or a Z list it falls back to S,
    // and no matrix is pushed.
    if ((ac->attr & ACATTR_USE_BILLBOARD) && ac->mdl && ac->mdl->parts[ACLOD_Z]) {
      push_billboard(ac);
      billboard = true;
    } else {
      lod = ACLOD_S;
    }
  }
  // Without the direct attribute the overrides are wiped before every draw, so values given
  // through set_ac_parts last only on objects that have it. The nozzle weight is written
  // afterwards in both cases.
  if (!(ac->attr & ACATTR_ACT_DIRECT))
    for (AcActPrts& o : ac->act_prts) o = AcActPrts{};
  ac->act_prts[ACPRTS_NOZZLE].id = ACPRTS_NOZZLE;
  ac->act_prts[ACPRTS_NOZZLE].attr |= ACPRTS_ATTR_WEIGHT;
  ac->act_prts[ACPRTS_NOZZLE].weight = ac->nzl_rate;
  draw_by_type(ac, lod);
  if (billboard) prj_pop_matrix();
}

// Each entry replaces the whole override stored under its own id, so the last of several with the
// same id wins.
void set_ac_parts(AcHd h, const AcActPrts* prts, i32 n) {
  AirCraft* ac = get_aircraft(h);
  if (!ac || !prts || n < 1) return;
  for (i32 i = 0; i < n; ++i)
    if (prts[i].id >= 0 && prts[i].id < ACPRTS_NUM) ac->act_prts[prts[i].id] = prts[i];
}

ACID get_acid(AcHd h) {
  const AirCraft* ac = get_aircraft(h);
  return ac ? ac->acid : ACID_NON;
}

i32 get_ac_fldid(AcHd h) {
  const AirCraft* ac = get_aircraft(h);
  return ac ? ac->fldid : 0;
}

bool get_aircraft_culling(ACID acid, ColiBall* ball) {
  const AcInfo* info = get_ac_info(acid);
  BSphere bs;
  if (!info || !get_ac_bounddary_sphere(info, &bs)) return false;
  // ball may be null when the caller only wants to know whether the type has a bounding sphere.
  if (ball) ball->p = bs.center, ball->r = bs.r;
  return true;
}

bool get_aircraft_culling(AcHd h, ColiBall* ball) {
  const AirCraft* ac = get_aircraft(h);
  return ac && get_aircraft_culling(ac->acid, ball);
}

void set_aircraft_aclod(AcHd h, ACLOD lod) {
  if (AirCraft* ac = get_aircraft(h)) ac->lod = lod;
}
void set_aircraft_attr(AcHd h, u32 attr) {
  // Bits are only added; the role defaults that create_aircraft brings in with the player or enemy
  // bit are not added here.
  if (AirCraft* ac = get_aircraft(h)) ac->attr |= attr;
}
void clr_aircraft_attr(AcHd h, u32 attr) {
  if (AirCraft* ac = get_aircraft(h)) ac->attr &= ~attr;
}
u32 get_aircraft_attr(AcHd h) {
  const AirCraft* ac = get_aircraft(h);
  return ac ? ac->attr : 0;
}
void set_aircraft_fire_phase(AcHd h, i32 phase) {
  if (AirCraft* ac = get_aircraft(h)) ac->fire_phase = phase;
}

AcPrm* get_ac_prm(ACID acid, AcPrm* out) {
  AcInfo* info = ac_info_row(acid);
  if (!info || !info->prm) return nullptr;
  if (out) *out = *info->prm;
  // This points at the table row itself, not at the copy in out, so writing through it changes
  // every object of the type.
  return info->prm;
}

AcPrm* set_ac_prm(ACID acid, const AcPrm* prm) {
  AcInfo* info = ac_info_row(acid);
  if (!info || !info->prm || !prm) return nullptr;
  *info->prm = *prm;
  return info->prm;
}

// With ms 15 and lm 30, sizes below 10 give Z, below 15 S, below 30 M, and the rest L. The tests
// must run from small to large.
ACLOD calc_ac_lod_level_sub(const AcLod* lod, float size) {
  if (!lod || lod->attr != ACLOD_ATTR_LOD) return ACLOD_L;
  if (size < lod->ms / 1.5f) return ACLOD_Z;
  if (size < lod->ms) return ACLOD_S;
  if (size < lod->lm) return ACLOD_M;
  return ACLOD_L;
}

// Returns -1 when the type has no sphere or the point is not in front of the camera; the level is
// preset to L, so it is usable even then.
float calc_ac_lod_level(ACID acid, const Vector3f& pos, float scl, ACLOD* d_lod) {
  if (d_lod) *d_lod = ACLOD_L;
  const AcInfo* info = get_ac_info(acid);
  BSphere bs;
  if (!info || !get_ac_bounddary_sphere(info, &bs)) return -1;
  CoordCamera cam{};
  get_camera_matrix(&cam.mat);
  Vector3f p(pos.x, pos.y, pos.z - bs.r), view;
  calc_coord_world2view(cam, p, &view);
  // Behind the camera there is no projected size: keep level L.
  if (-view.z <= 0) return -1;
  // Radius scaled by focus over depth: focus 500, depth 1000, radius 20 and scl 1 give a size of
  // 10.
  const float size = get_camera_focus() / -view.z * bs.r * scl;
  if (d_lod) *d_lod = calc_ac_lod_level_sub(info->lod, size);
  return size;
}

ACLOD calc_ac_disp_modificator(ACID acid, const Vector3f& pos, float o_scl, float* scl) {
  ACLOD lod = ACLOD_L;
  const float size = calc_ac_lod_level(acid, pos, o_scl, &lod);
  // Enlarges what would appear too small: with o_scl 1, a minimum of 1 and a size of 0.25, the
  // scale becomes 4. When no size could be found scl is not written, so the caller must give it a
  // value first.
  if (size >= 0 && scl) *scl = size > 0 && size < ac_scl_min ? ac_scl_min / size : o_scl;
  return lod;
}

const AcWpn* get_ac_wpn_pos(ACID acid) {
  const AcInfo* info = ac_info_row(acid);
  return info ? info->wpn : nullptr;
}

const AcEfc* get_ac_efc(ACID acid, ACPTN acptn) {
  const AcInfo* info = ac_info_row(acid);
  if (!info || !info->efc) return nullptr;
  // Only these two types have a second element; stepping to it for another type would read past
  // its data.
  if ((acid == ACID_FA18E || acid == ACID_FA18E_LV) && acptn == ACPTN_GEAR) return info->efc + 1;
  return info->efc;
}
const AcEfc* get_ac_efc_pos(ACID acid, ACPTN acptn) { return get_ac_efc(acid, acptn); }

float set_ac_trnsl(AcHd h, float trnsl) {
  AirCraft* ac = get_aircraft(h);
  if (!ac) return -1;
  // Stored values lie between 0 and 1, so the -1 given for a dead handle cannot be mistaken for
  // one.
  ac->trnsl = std::min(1.0f, std::max(0.0f, trnsl));
  return ac->trnsl;
}

float get_ac_trnsl(AcHd h) {
  const AirCraft* ac = get_aircraft(h);
  return ac ? ac->trnsl : -1;
}

bool get_ac_parts_ofst(ACID acid, ACPTN acptn, ACPRTS_ID pid, Vector3f* trns, Vector3f* rot) {
  const AcInfo* info = ac_info_row(acid);
  if (!info || acptn < ACPTN_FLIGHT || acptn >= ACPTN_NUM) return false;
  // Part offsets are read from the first colour row and from level L only, whatever an object of
  // the type is showing. The list ends at a null name.
  const AcLod* lod = info->ptn ? info->ptn[0].ptn[acptn] : info->lod;
  for (const AcParts* p = lod ? lod->parts[ACLOD_L] : nullptr; p && p->name; ++p) {
    if (p->pid != pid) continue;
    if (trns) trns->set(p->p[0], p->p[1], p->p[2]);
    if (rot) rot->set(p->r[0], p->r[1], p->r[2]);
    return true;
  }
  return false;
}

i32 get_ac_dmg_pnt(AcHd h, Vector3f* pos, i32 nb_pos) {
  const AirCraft* ac = get_aircraft(h);
  if (!ac || !pos || nb_pos < 1) return 0;
  const i32 n = std::min(nb_pos, ac->nb_dmg_pnt);
  for (i32 i = 0; i < n; ++i) pos[i] = ac->dmg_pnt[i];
  return n;
}

// Points are appended to those from earlier calls, up to 12, and the extra ones are dropped. With
// 10 held and 5 given, 2 are stored and the result is 12, the total held rather than the number
// added.
i32 set_ac_dmg_pnt(AcHd h, const Vector3f* pos, i32 nb_pos) {
  AirCraft* ac = get_aircraft(h);
  if (!ac) return 0;
  for (i32 i = 0; pos && i < nb_pos && ac->nb_set_dmg_pnt < AC_DMG_PNT_MAX; ++i)
    ac->set_dmg_pnt[ac->nb_set_dmg_pnt++] = pos[i];
  if (ac->nb_set_dmg_pnt > 0)
    for (int i = 0; i < AC_DMG_PNT_MAX; ++i) efc_close(ac->efhd_dmg[i]), ac->dmg_alpha[i] = 0;
  return ac->nb_set_dmg_pnt;
}

void dest_aircraft_effect(AcHd h) {
  if (AirCraft* ac = get_aircraft(h)) close_all_effects(ac);
}

float set_aircraft_min_size(const float* sz) {
  // A null pointer or a size of 0 or less restores 1, which keeps the minimum positive for the
  // division in calc_ac_disp_modificator.
  ac_scl_min = sz && *sz > 0 ? *sz : 1.0f;
  return ac_scl_min;
}

float get_aircraft_min_size(float* sz) {
  if (sz) *sz = ac_scl_min;
  return ac_scl_min;
}

void set_aircraft_lod(float lm, float ms) {
  // edit latches: once a differing pair has been set it stays true, even if the old values return.
  // It has to be worked out before lm and ms are overwritten.
  aclod_data.edit = aclod_data.edit || lm != aclod_data.lm || ms != aclod_data.ms;
  aclod_data.lm = lm;
  aclod_data.ms = ms;
}

void get_aircraft_lod(float* lm, float* ms) {
  if (lm) *lm = aclod_data.lm;
  if (ms) *ms = aclod_data.ms;
}

// ACPRTS_NON matches the first part in the list. The first match is returned even when its id is
// OBJ_NULL, so later parts with the same pid are not tried.
OBJID get_objid_with_pid(const AcInfo* info, ACPRTS_ID pid, ACLOD lod) {
  if (!info || !info->lod || lod < ACLOD_L || lod >= ACLOD_MAX) return OBJ_NULL;
  for (const AcParts* p = info->lod->parts[lod]; p && p->name; ++p)
    if (pid == ACPRTS_NON || p->pid == pid) return p->id;
  return OBJ_NULL;
}

bool get_ac_bounddary_sphere(const AcInfo* info, BSphere* bs) {
  if (!info) return false;
  // Tries L, then M, then S, taking the body part or else the first part of each list, and stops
  // at the first model that has a sphere. Level Z is left out.
  for (int l = ACLOD_L; l <= ACLOD_S; ++l) {
    OBJID id = get_objid_with_pid(info, ACPRTS_BODY, ACLOD(l));
    if (id == OBJ_NULL) id = get_objid_with_pid(info, ACPRTS_NON, ACLOD(l));
    if (id != OBJ_NULL && get_object_boundary_sphere(id, bs)) return true;
  }
  return false;
}
