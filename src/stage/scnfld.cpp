/*
 * Keeps a wrapping grid of terrain units around the point of view, from loading to drawing and
 * release. init_field sets a SceneField up from the stage tables. When the view moves, check_area
 * turns the distance into whole unit steps, and move_area shifts the units and marks those that
 * wrapped round. make_field_matrix then writes each unit's matrix and display flag, which
 * clipping, unit effects, collision and drawing read, so it has to run before them. dest_field
 * closes the effects and frees the data before it wipes the field.
 */
#include "stage/scnfld.h"

#include <cmath>
#include <cstring>

#include "camera/camera.h"
#include "camera/coord.h"
#include "core/matrix.h"
#include "core/pause.h"
#include "core/prjutil.h"
#include "core/random.h"
#include "render/graphics.h"
#include "render/light.h"
#include "render/object.h"
#include "core/screen.h"
#include "scene/autoscene.h"
#include "stage/field.h"
#include "stage/scnenv.h"
#include "stage/sky.h"
#include "stage/uniteff.h"

namespace {
constexpr float kDegToRad = 0.017453292f;
// The OBJPUT values are bit numbers; these masks are what set_obj_state receives and can be
// combined.
constexpr u32 kStateNormal = 1u << OBJPUT_NORMAL;
constexpr u32 kStateWater = 1u << OBJPUT_WATERSURFACE;
constexpr u32 kStateHdr = 1u << OBJPUT_HDR_EXTENSION;

// Compared by address only, never dereferenced or owned; dest_field resets it when that field goes
// away.
const SceneField* absolute_connect = nullptr;

// Visits the whole ring, including units outside the display window, as moving and clean-up need.
template <class F>
void each_ring(SceneField* fld, F f) {
  for (int x = 0; x < fld->unit_num_x; ++x)
    for (int z = 0; z < fld->unit_num_z; ++z) f(fld->unit[x][z], x, z);
}
// Visits only the displayed units, row by row from index 0. A return inside f skips one unit, not
// the rest of the walk.
template <class F>
void each_window(SceneField* fld, F f) {
  for (int z = 0; z < fld->unit_disp_z; ++z)
    for (int x = 0; x < fld->unit_disp_x; ++x) f(fld->unit[x][z], x, z);
}

// Ring sizes and windows come from tables and initialisers: keep them inside the array.
int clamp_units(int n) { return n < 0 ? 0 : (n > SCN_UNIT_MAX ? SCN_UNIT_MAX : n); }
// Ring sizes are limited first because the windows are then limited to them: with a ring of 9, a
// window of 30 becomes 25 and then 9. Layer windows are held only to the array size.
void clamp_windows(SceneField* f) {
  for (i32* v : {&f->unit_num_x, &f->unit_num_z}) *v = clamp_units(*v);
  for (i32* v : {&f->unit_disp_x, &f->unit_disp_func_x}) *v = clamp_units(*v) > f->unit_num_x ? f->unit_num_x : clamp_units(*v);
  for (i32* v : {&f->unit_disp_z, &f->unit_disp_func_z}) *v = clamp_units(*v) > f->unit_num_z ? f->unit_num_z : clamp_units(*v);
  for (SceneLayer& l : f->layer) {
    l.unit_disp_x = clamp_units(l.unit_disp_x);
    l.unit_disp_z = clamp_units(l.unit_disp_z);
  }
}

// Falls in a straight line from 1 at the near distance to 0 at the far one, using absolute values
// because the clips may be negative. With near -1000 and far -3000, a distance of 2000 gives 0.5.
// Equal distances give 1 instead of a division by zero.
float popup_alpha(const AlphaPopup& p, float d) {
  if (!p.enable) return 1.0f;
  const float n = std::fabs(p.near_alpha_clip), f = std::fabs(p.far_alpha_clip);
  float a = (d < n || std::fabs(n - f) < 1e-5f) ? 1.0f : 1.0f - (d - n) / (f - n);
  return a < 0 ? 0 : (a > 1 ? 1 : a);
}

// Each segment's ends must lie on different sides of the other's line. A product of exactly 0
// counts as crossing, so a touching edge keeps its unit visible in clip_field.
bool segments_cross(float ax, float az, float bx, float bz, float cx, float cz, float dx, float dz) {
  auto orient = [](float px, float pz, float qx, float qz, float rx, float rz) {
    return (qx - px) * (rz - pz) - (qz - pz) * (rx - px);
  };
  const float d1 = orient(ax, az, bx, bz, cx, cz), d2 = orient(ax, az, bx, bz, dx, dz);
  const float d3 = orient(cx, cz, dx, dz, ax, az), d4 = orient(cx, cz, dx, dz, bx, bz);
  return d1 * d2 <= 0 && d3 * d4 <= 0;
}

void load_sets(const StageData* sd, bool imm) {
  for (OBJSET_INDEX s : sd->objset)
    if (s != OBJSET_NULL) imm ? (void)load_objset(s) : (void)load_objset_request(s);
}
}  // namespace

// Passing false clears the setting whichever field is given.
void set_field_connect_absolute(const SceneField* fld, bool absolute) { absolute_connect = absolute ? fld : nullptr; }

void clear_field(SceneField* fld) {
  // Forgets effect handles and light arrays without releasing them, so a field in use has to go
  // through dest_field first.
  std::memset(static_cast<void*>(fld), 0, sizeof *fld);
  for (auto& col : fld->unit)
    for (UnitInfo& u : col) {
      u.objid = OBJ_NULL;
      for (OBJID& l : u.layer) l = OBJ_NULL;
    }
}

void init_field(SceneField* fld, const StageData* sd, bool imm) {
  // Done before the table lookup, so a null sd or a stage without field data leaves flag at 0, and
  // dest_field and disp_field then do nothing.
  clear_field(fld);
  const FieldDataTbl* t = sd ? get_field_data(sd->stage) : nullptr;
  if (!t) return;
  fld->flag = SCN_FLD_USE | SCN_FLD_DRAW;
  // All negative stages, the connections, share the id -1; the valley connection is told apart by
  // its own flag.
  fld->stage_id = sd->stage < 0 ? -1 : sd->stage;
  fld->scl = fld->sky_scl = Vector3f(1, 1, 1);
  fld->sd = sd;
  fld->alpha = 1.0f;
  fld->sky_objid = OBJ_NULL;
  if (sd->stage < 0) fld->flag |= SCN_FLD_CONNECT;
  if (sd->stage == STAGE_CONN_VALLEY) fld->flag |= SCN_FLD_CONNECT_VALLEY;
  fld->unit_size_x = t->unit_size_x;
  fld->unit_size_z = t->unit_size_z;
  fld->unit_num_x = t->unit_num_x;
  fld->unit_num_z = t->unit_num_z;
  fld->unit_disp_x = t->unit_disp_x;
  fld->unit_disp_z = t->unit_disp_z;
  fld->unit_disp_func_x = t->unit_disp_func_x;
  fld->unit_disp_func_z = t->unit_disp_func_z;
  fld->unit_coli_x = t->unit_coli_x;
  fld->unit_coli_z = t->unit_coli_z;
  fld->base_x = t->base_x;
  fld->base_z = t->base_z;
  fld->spd_ratio = t->spd_ratio;
  fld->yrot = t->yrot * kDegToRad;
  fld->popup = t->popup;
  fld->popup_disp_func = t->popup_disp_func;
  fld->cld_hgt = t->cld_hgt;
  fld->cld_randhgt = t->cld_randhgt;
  // Clamped before init_func so that it sees sizes that fit the array, and again afterwards
  // because it may change them.
  clamp_windows(fld);
  if (sd->init_func) sd->init_func(fld);
  clamp_windows(fld);
  load_sets(sd, imm);
  if (sd->stage >= 0) fldLoadData(sd->stage);
  // With imm false the sets are only requested, and disp_field draws nothing until this flag is
  // set.
  if (imm) fld->flag |= SCN_FLD_READY;
  // Derives the far fade distance when the popup is off or gives no negative one. It takes
  // whichever is nearer, the camera's far plane or the window's last row, and adds half a unit.
  // With base_z 1, 10 rows, L 5000 and a far plane of 60000, edge is -45000 and the result -47500.
  if (!fld->popup.enable || fld->popup.far_alpha_clip >= 0) {
    float cn = 0, cf = 0;
    get_camera_clip_plane(&cn, &cf);
    const float L = fld->scl.z * fld->unit_size_z;
    const float edge = float(fld->base_z - fld->unit_disp_z) * L;
    fld->popup.far_alpha_clip = (-cf > edge ? -cf : edge) - L / 2;
  }
}

void dest_field(SceneField* fld) {
  if (!(fld->flag & SCN_FLD_USE)) return;
  // Must come before the memset, which would lose the handles and the light arrays, and while
  // unit_num still gives the ring size.
  each_ring(fld, [](UnitInfo& u, int, int) { dest_unit_effect_sub(&u); });
  if (fld->dest) fld->dest(fld);
  if (fld->sd) {
    for (OBJSET_INDEX s : fld->sd->objset)
      if (s != OBJSET_NULL) free_objset(s);
    // Mirrors init_field, which loads field data only for stages from 0 up.
    if (fld->sd->stage >= 0) {
      fld_stage_delete_all();
      fldFreeData(fld->sd->stage);
    }
  }
  // Otherwise a new field at the same address would be drawn at the small scale.
  if (absolute_connect == fld) absolute_connect = nullptr;
  // Also clears SCN_FLD_USE, so a second call returns at once.
  std::memset(static_cast<void*>(fld), 0, sizeof *fld);
}

// A set whose load failed is not waited for: the stage shows empty units
// rather than keeping the connection closed for good.
bool is_field_prepared(const SceneField* fld) {
  if (!fld->sd) return true;
  for (OBJSET_INDEX s : fld->sd->objset)
    if (s != OBJSET_NULL && wait_objset(s) && is_objset_loading(s)) return false;
  return true;
}

// An axis whose unit size is 0 (the base stages) never crosses: the point of
// view cannot leave a unit of no size, and crossing it would never settle.
void check_area(SceneField* fld) {
  const float W = fld->scl.x * fld->unit_size_x, D = fld->scl.z * fld->unit_size_z;
  const i32 ax = fld->area_x, az = fld->area_z;
  if (D > 0) {
    // Forward is -z: with D 5000, a pos.z of -2600 becomes 2400 and area_z goes up by 1. Each call
    // moves at most one unit per axis, so a larger jump needs several calls.
    if (fld->pos.z < -D / 2) {
      fld->pos.z += D;
      fld->area_z += 1;
    } else if (fld->pos.z > D / 2) {
      fld->pos.z -= D;
      fld->area_z -= 1;
    }
  }
  if (W > 0) {
    if (fld->pos.x < -W / 2) {
      fld->pos.x += W;
      fld->area_x -= 1;
    } else if (fld->pos.x > W / 2) {
      fld->pos.x -= W;
      fld->area_x += 1;
    }
  }
  // Each is -1, 0 or 1 and is overwritten by the next call, so move_area has to use it before
  // then.
  fld->area_move_x = fld->area_x - ax;
  fld->area_move_z = fld->area_z - az;
}

bool move_area(SceneField* fld) {
  int X = fld->unit_num_x, Z = fld->unit_num_z;
  // The is_rotate marks of the last move stay set here, so they mean something new only when the
  // result is true.
  if (fld->area_move_x == 0 && fld->area_move_z == 0) return false;
  // The mountain stage is a fixed sequence of rows: rows past the reduced
  // depth stay. Moving backwards (area_z below 1) reduces nothing.
  if (fld->sd && fld->sd->unit_data == unit_tables().mountain) {
    // At area_z 4 the cut is 3, so a ring of 15 rows wraps within its first 12; the cut stops at
    // 11.
    int cut = fld->area_z - 1;
    cut = cut < 0 ? 0 : (cut > 11 ? 11 : cut);
    Z -= cut;
  }
  if (X <= 0 || Z <= 0) return false;
  const int sx = fld->area_move_x % X, sz = fld->area_move_z % Z;
  for (int x = 0; x < X; ++x)
    for (int z = 0; z < Z; ++z) fld->unit[x][z].is_rotate = false;
  // Static because of its size, so calls must not overlap. The shift reads from this copy, as
  // moving in place would overwrite units still to be read.
  static UnitInfo copy[SCN_UNIT_MAX][SCN_UNIT_MAX];
  if (sx != 0) {
    std::memcpy(static_cast<void*>(copy), fld->unit, sizeof copy);
    for (int x = 0; x < X; ++x) {
      // The second modulo handles negative steps: x 0 with a step of -1 in a ring of 5 takes from
      // 4.
      const int from = ((x + sx) % X + X) % X;
      const bool wrapped = x + sx < 0 || x + sx >= X;
      for (int z = 0; z < Z; ++z) {
        fld->unit[x][z] = copy[from][z];
        if (wrapped) fld->unit[x][z].is_rotate = true;
      }
    }
  }
  if (sz != 0) {
    // Copied again after the x shift, so a diagonal move keeps both shifts and the marks already
    // set.
    std::memcpy(static_cast<void*>(copy), fld->unit, sizeof copy);
    for (int z = 0; z < Z; ++z) {
      const int from = ((z + sz) % Z + Z) % Z;
      const bool wrapped = z + sz < 0 || z + sz >= Z;
      for (int x = 0; x < X; ++x) {
        fld->unit[x][z] = copy[x][from];
        if (wrapped) fld->unit[x][z].is_rotate = true;
      }
    }
  }
  // Effect handles and light arrays moved along with their unit, so a wrapped unit still holds
  // those of its old place; they are closed before new terrain is filled in.
  for (int x = 0; x < X; ++x)
    for (int z = 0; z < Z; ++z)
      if (fld->unit[x][z].is_rotate) dest_unit_effect_sub(&fld->unit[x][z]);
  return true;
}

void set_scene_lod(SceneField* fld, int lod_z) {
  if (lod_z < 0) return;
  // With lod_z 3, rows 0 to 2 get the full model and the rest the reduced one; 0 reduces all rows,
  // and a negative value changes nothing.
  each_ring(fld, [&](UnitInfo& u, int, int z) {
    if (u.lod_ptr) u.objid = u.lod_ptr[z < lod_z ? 0 : 1];
  });
}

void make_field_matrix(SceneField* fld) {
  prj_push_matrix();
  // Offsets come before the scale, so the scale affects the unit spacing but not ofs and mov.
  prj_translate(fld->ofs);
  prj_translate(fld->mov);
  prj_scale(fld->scl);
  const bool small = absolute_connect == fld;
  each_window(fld, [&](UnitInfo& u, int x, int z) {
    u.display = true;
    prj_push_matrix();
    prj_translate(float(x) * fld->unit_size_x, 0, -fld->unit_size_z * float(z));
    // Applied after the unit's translation, so the unit shrinks about its own origin and the
    // spacing stays the same. Height is not scaled.
    if (small) prj_scale(0.08f, 1, 0.08f);
    prj_get_matrix(&u.mat);
    prj_pop_matrix();
  });
  prj_pop_matrix();
}

// A unit stays visible if one of its corners is on screen. Failing that, it stays if one of its
// edges crosses, seen from above, a line from the camera to a far corner of the view, which
// catches units too large to have a corner in view. Needs the matrices of make_field_matrix.
void clip_field(SceneField* fld) {
  if ((fld->flag & SCN_FLD_NO_CLIP) || is_autoscene_active()) return;
  Vector3f P;
  get_camera_position(&P);
  Matrix4f view;
  get_camera_matrix(&view);
  float cn = 0, F = 0;
  get_camera_clip_plane(&cn, &F);
  const float w = get_screen_width(), h = get_screen_height();
  const float sc[4][2] = {{-w / 2, h / 2}, {w / 2, h / 2}, {w / 2, -h / 2}, {-w / 2, -h / 2}};
  Vector3f far[4];
  for (int k = 0; k < 4; ++k) calc_coord_screen2world(Vector3f(sc[k][0], sc[k][1], -F), &far[k]);
  const float hx = fld->unit_size_x / 2, hz = fld->unit_size_z / 2;
  const float lc[4][2] = {{-hx, -hz}, {hx, -hz}, {hx, hz}, {-hx, hz}};
  each_window(fld, [&](UnitInfo& u, int, int) {
    // Set first because the return on the first visible corner leaves the lambda with this value.
    u.display = true;
    Vector3f wc[4];
    for (int k = 0; k < 4; ++k) {
      Point3f p(lc[k][0], 0, lc[k][1]), q;
      u.mat.transform(p, &q);
      wc[k] = Vector3f(q.x, q.y, q.z);
      Point3f v;
      view.transform(q, &v);
      if (check_screen_pos_r_nd(&v, 0)) return;
    }
    u.display = false;
    for (int k = 0; k < 4 && !u.display; ++k) {
      const Vector3f& a = wc[k];
      const Vector3f& b = wc[(k + 1) % 4];
      for (int c = 0; c < 4 && !u.display; ++c)
        if (segments_cross(a.x, a.z, b.x, b.z, P.x, P.z, far[c].x, far[c].z)) u.display = true;
    }
  });
}

void ctrl_popup(SceneField* fld) {
  for (int z = 0; z < fld->unit_disp_z; ++z) {
    // Only the z distance counts, so a whole row shares one fade. With base_z 1, row 4, a unit
    // size of 5000, scale 1 and pos.z 1000, it is 16000.
    const float d = std::fabs(float(fld->base_z - z) * fld->scl.z * fld->unit_size_z - fld->pos.z);
    const float a1 = popup_alpha(fld->popup, d), a2 = popup_alpha(fld->popup_disp_func, d);
    for (int x = 0; x < fld->unit_disp_x; ++x) {
      fld->unit[x][z].popup_alpha = a1;
      fld->unit[x][z].popup_disp_func_alpha = a2;
    }
  }
}

void ctrl_unit_effect(SceneField* fld) {
  // Everything is suspended first and the window pass then resumes its own units, so effects of
  // units that left the window stay suspended.
  each_ring(fld, [](UnitInfo& u, int, int) {
    if (!u.ue) return;
    for (int i = 0; i < u.ue->num && i < UNIT_EFFECT_MAX; ++i)
      if (u.ue_efhd[i] != 0 && u.ue_efhd[i] != UNIT_EFFECT_NO_RECORD) efc_set_suspend(u.ue_efhd[i], true);
  });
  each_window(fld, [&](UnitInfo& u, int, int) { ctrl_unit_effect_sub(&u, fld); });
}

void ctrl_unit_effect_sub(UnitInfo* u, SceneField* fld) {
  if (!u->ue) return;
  const float alpha = fld->popup_disp_func.enable ? u->popup_disp_func_alpha : u->popup_alpha;
  // Advances by the global time ratio, so effects slow down or speed up with the game.
  u->ue_frame += get_global_time_ratio();
  for (int i = 0; i < u->ue->num && i < UNIT_EFFECT_MAX; ++i) {
    const UnitEffectOne& e = u->ue->ueo[i];
    const UnitEffectFunc* fn = get_unit_effect_func(e.type);
    if (!fn) continue;
    // 0 means not created yet. A new effect gets its first update on the next call, and a create
    // that returns 0 is tried again then.
    if (u->ue_efhd[i] == 0) {
      u->ue_efhd[i] = fn->create(e.num, e.param, &u->mat, alpha, &u->ue_param, fld);
    } else {
      fn->update(u->ue_efhd[i], e.num, e.param, &u->mat, alpha, u->ue_frame, &u->ue_param, fld);
      if (u->ue_efhd[i] != UNIT_EFFECT_NO_RECORD) efc_set_suspend(u->ue_efhd[i], false);
    }
  }
}

// Has to run before u->ue is replaced, since the count and the entry types are read from it.
void dest_unit_effect_sub(UnitInfo* u) {
  if (!u->ue) return;
  for (int i = 0; i < u->ue->num && i < UNIT_EFFECT_MAX; ++i) {
    if (u->ue_efhd[i] == 0) continue;
    if (u->ue_efhd[i] != UNIT_EFFECT_NO_RECORD) efc_close(u->ue_efhd[i]);
    // Makes a repeated call harmless and lets ctrl_unit_effect_sub create the effect anew.
    u->ue_efhd[i] = 0;
    if (u->ue->ueo[i].type == UNIT_EFFECT_TYPE_LIGHT) {
      delete[] u->ue_param.light.p_alpha;
      delete[] u->ue_param.light.p_alpha_inc;
      delete[] u->ue_param.light.p_delay;
      // The unit has one ue_param for all its entries, so the pointers are nulled to keep a second
      // light entry from deleting the arrays again.
      u->ue_param.light = UnitEffectParamLight{nullptr, nullptr, nullptr};
    }
  }
}

// The collision window covers the point of view's row and the rows ahead.
void entry_field_collision(SceneField* fld) {
  if (fld->unit_coli_x <= 0 || fld->unit_coli_z <= 0) return;
  // unit_coli_x counts the centre column and one side: 2 covers columns base_x - 1 to base_x + 1.
  // A unit_coli_z of 2 covers rows base_z and base_z + 1.
  const int cx = fld->unit_coli_x - 1 > 0 ? fld->unit_coli_x - 1 : 0;
  const int cz = fld->unit_coli_z - 1 > 0 ? fld->unit_coli_z - 1 : 0;
  for (int z = fld->base_z; z <= fld->base_z + cz; ++z)
    for (int x = fld->base_x - cx; x <= fld->base_x + cx; ++x) {
      // The window can reach past the ring, as neither base nor unit_coli is clamped in
      // init_field.
      if (x < 0 || z < 0 || x >= fld->unit_num_x || z >= fld->unit_num_z) continue;
      UnitInfo& u = fld->unit[x][z];
      if (u.colifld == 0) continue;
      const int id = fldEntry(u.colifld, 1, 1);
      if (id != 0) fldSetMatrix(id, &u.mat);
    }
}

void disp_field(SceneField* fld) {
  if (!(fld->flag & SCN_FLD_USE) || !(fld->flag & SCN_FLD_READY)) return;
  prj_push_matrix();
  each_window(fld, [&](UnitInfo& u, int x, int z) {
    if (!u.display) return;
    // Replaces the current matrix, so no push per unit is needed; the outer push and pop restore
    // the caller's matrix.
    prj_load_matrix(u.mat);
    prj_apply_matrix_to_gl();
    if (fld->flag & SCN_FLD_DRAW) {
      if (u.objid_env != OBJ_NULL) {
        set_obj_state(kStateWater);
        put_obj(u.objid_env);
      }
      // Sets the state again because the water pass above may have changed it.
      set_obj_state((fld->flag & SCN_FLD_NO_HDR) ? kStateNormal : (kStateNormal | kStateHdr));
      if (fld->flag & SCN_FLD_CONNECT) push_set_light(LIGHT_ID_SMOKE);
      // A fade within 1e-5 of 1 takes the plain path rather than the translucent one.
      if (fld->popup.enable && std::fabs(u.popup_alpha - 1.0f) >= 1e-5f)
        put_obj_trnsl(u.objid, u.popup_alpha, true);
      else
        put_obj(u.objid);
      if (fld->flag & SCN_FLD_CONNECT) pop_light();
      for (int j = 0; j < 3; ++j) {
        const OBJID m = u.layer[j];
        const float a = u.layer_alpha[j];
        // Each layer has its own window, which may be smaller than the field's.
        if (m == OBJ_NULL || x >= fld->layer[j].unit_disp_x || z >= fld->layer[j].unit_disp_z) continue;
        prj_push_matrix();
        prj_translate(fld->layer[j].ofs);
        prj_apply_matrix_to_gl();
        set_obj_state(kStateNormal);
        // The three sky layer flags are consecutive bits, so the shift picks 0x40, 0x80 or 0x100
        // for layers 0 to 2.
        if (fld->flag & (SCN_FLD_SKY_LAYER0 << j)) {
          set_sky_object(m);
          put_sky_object(m, a);
        } else if (a >= 0.99f) {
          put_obj(m);
        } else {
          put_obj_trnsl(m, a, true);
        }
        prj_pop_matrix();
      }
    }
    // Outside the SCN_FLD_DRAW test, so the callback still runs for visible units when the models
    // are switched off.
    if (fld->unit_disp && x < fld->unit_disp_func_x && z < fld->unit_disp_func_z) {
      prj_push_matrix();
      prj_translate(0, fld->cld_hgt, 0);
      fld->unit_disp(&u);
      prj_pop_matrix();
    }
  });
  // A second pass, so effects are drawn after the terrain of all units. It does not check
  // u.display.
  each_window(fld, [&](UnitInfo& u, int, int) {
    if (!u.ue) return;
    for (int i = 0; i < u.ue->num && i < UNIT_EFFECT_MAX; ++i) {
      const UnitEffectOne& e = u.ue->ueo[i];
      if (const UnitEffectFunc* fn = get_unit_effect_func(e.type))
        fn->disp(e.num, e.param, &u.mat, u.popup_alpha, u.ue_frame, &u.ue_param, fld);
    }
  });
  prj_pop_matrix();
}

bool set_field_background_color(SceneField* fld) {
  if (!(fld->flag & SCN_FLD_USE)) return false;
  Color c = fld->popup.back_grd_color;
  const ScnEnv* env = get_scnenv_param();
  // This one colour value is replaced by the fog colour when fog is on; any other is used as it
  // stands.
  if (c == 0x00FFFFFFu && env->fog.enable) {
    ColorV s{1, 1, 1, 1};
    get_color_operation(&s);
    const float* fc = env->fog.color;
    const float sc[3] = {s.r, s.g, s.b};
    float out[3];
    for (int k = 0; k < 3; ++k) {
      const float v = fc[3] * sc[k] * fc[k];
      // Maps the scaled fog colour to a curve that stays below 1: 0 gives 0, 0.5 gives 0.5 and 1
      // gives about 0.82.
      out[k] = 1.0f - std::pow(2.0f, -v * (v + 1.5f));
    }
    const ColorV cv{out[0], out[1], out[2], 0.0f};
    colorv2color(&cv, &c);
  }
  set_background_color(c);
  return true;
}

const UnitDataRand* get_unit_random_part(const UnitDataRand* list, int s, int e) {
  const int n = get_unit_number_random_part(list, s, e);
  return n < 0 ? nullptr : &list[n];
}

// A num of 0 gives an empty range and so null.
const UnitDataRand* get_unit_random(const UnitDataRand* list, int num) { return get_unit_random_part(list, 0, num - 1); }

// Adds up prob over s to e, both included, until the sum reaches the random number. With 30, 50
// and 20 and a draw of 45, the sums 30 and 80 pick the second entry. If the probabilities add up
// to less than the draw, or the list is null, the result is -1, so a range should total 100.
int get_unit_number_random_part(const UnitDataRand* list, int s, int e) {
  if (!list) return -1;
  const int r = prj_calib_rand(0, 100);
  int sum = 0;
  for (int i = s; i <= e; ++i) {
    sum += list[i].prob;
    if (sum >= r) return i;
  }
  return -1;
}
