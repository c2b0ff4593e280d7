// The per-stage field controllers: each stage's initialiser fills the ring
// from its unit table and sets the hooks; the controllers shift the ring each
// frame, refill wrapped units, switch detail and fade overlay layers, and run
// the stage's atmosphere effects.
#include <cmath>
#include <cstring>

#include "camera/camera.h"
#include "effect/cloud.h"
#include "effect/smoke.h"
#include "core/matrix.h"
#include "core/random.h"
#include "mode/mode.h"
#include "mode/game.h"
#include "player/kalder.h"
#include "player/player_query.h"
#include "player/player.h"
#include "render/objset.h"
#include "scene/autoscene.h"
#include "stage/scnfld.h"

namespace {
constexpr float kDegToRad = 0.017453292f;
constexpr int kMainModeGame = 7;
constexpr u32 kOsoMch01 = 0x021C0000u, kOsoHeat = 0x02100000u, kOsoDesert = 0x022A0000u, kOsoCynSun = 0x020D0000u,
              kOsoVolcano = 0x021D0000u, kOsoSnow = 0x021E0000u;

const UnitTables& T() { return unit_tables(); }

// A unit of a record: model, detail pair, environment model and collision field; no layers.
void set_unit(UnitInfo* u, OBJID objid, const OBJID* lod, OBJID env, int coli) {
  u->objid = objid;
  // The pair is kept as a pointer, so it has to lie in a table that outlives the ring.
  u->lod_ptr = lod;
  u->objid_env = env;
  u->colifld = coli;
  // Units are reused when the ring wraps, so old overlays are cleared here. Callers therefore have
  // to assign their layers after this call, not before.
  for (int j = 0; j < 3; ++j) {
    u->layer[j] = OBJ_NULL;
    u->layer_alpha[j] = 1.0f;
  }
}
// With lod false the unit keeps a null lod_ptr and carries only the first model of the pair.
void set_fix(UnitInfo* u, const UnitDataFix& r, bool lod) { set_unit(u, r.objid[0], lod ? r.objid : nullptr, r.objid_env, r.colifld); }
void set_rand(UnitInfo* u, const UnitDataRand& r, bool lod) { set_unit(u, r.objid[0], lod ? r.objid : nullptr, r.objid_env, r.colifld); }

// Visits the whole ring, not just the displayed part, row by row from z = 0. Callbacks that carry
// a flag from unit to unit, such as the island test, depend on a single pass in one thread of
// calls.
template <class F>
void each_unit(SceneField* fld, F f) {
  for (int z = 0; z < fld->unit_num_z; ++z)
    for (int x = 0; x < fld->unit_num_x; ++x) f(&fld->unit[x][z], x, z);
}

// Limits overlay j to the first x columns and z rows; fade_layer sets the alpha to 0 outside that
// window.
void set_layer_window(SceneField* fld, int j, int x, int z) {
  fld->layer[j].unit_disp_x = x;
  fld->layer[j].unit_disp_z = z;
}

// ---- Sea: weighted random units, never two large islands in the ring.

bool is_large(const UnitDataRand* t, const UnitDataRand* r) { return r == &t[9] || r == &t[10]; }

// Draws again on null, or on a large island when one is taken. The loop ends only if the table can
// yield a record other than 9 and 10.
const UnitDataRand* draw_sea(const UnitDataRand* t, bool island_taken) {
  for (;;) {
    const UnitDataRand* r = get_unit_random(t, 11);
    if (r && !(island_taken && is_large(t, r))) return r;
  }
}

// The first large island drawn sets the flag, which bars records 9 and 10 for the rest of the
// pass.
void init_sea(SceneField* fld, const UnitDataRand* t) {
  bool island = false;
  each_unit(fld, [&](UnitInfo* u, int, int) {
    const UnitDataRand* r = draw_sea(t, island);
    island = island || is_large(t, r);
    set_rand(u, *r, true);
  });
}

// Needs two passes: the first looks for a large island among the units that stay, and the second
// draws new records for the wrapped ones. In a single pass a wrapped unit could get an island
// before a kept one further on was seen.
void refill_sea(SceneField* fld, const UnitDataRand* t) {
  bool island = false;
  each_unit(fld, [&](UnitInfo* u, int, int) {
    // Both models of the pair are compared, since a unit may be showing either level of detail.
    // Wrapped units are skipped because their old model is about to be replaced.
    if (!u->is_rotate && (u->objid == t[9].objid[0] || u->objid == t[10].objid[0] || u->objid == t[9].objid[1] ||
                          u->objid == t[10].objid[1]))
      island = true;
  });
  each_unit(fld, [&](UnitInfo* u, int, int) {
    if (!u->is_rotate) return;
    const UnitDataRand* r = draw_sea(t, island);
    island = island || is_large(t, r);
    set_rand(u, *r, true);
  });
}

void ctrl_field_sea01(SceneField* fld) {
  const bool moved = move_area(fld);
  // Outside this mode the ring still moves, but wrapped units keep their models and the detail
  // level is left alone.
  if (get_main_mode() != kMainModeGame) return;
  if (moved) refill_sea(fld, T().sea01);
  set_scene_lod(fld, 4);
}

// Refills without the main mode test that sea01 makes, and does not switch detail.
void ctrl_field_sea02(SceneField* fld) {
  if (move_area(fld)) refill_sea(fld, T().sea02);
}

// ---- Overlay fades by distance ahead of the point of view.

float fade_mapped(float d, float far_d, float near_d, float mod) {
  // Full strength between near_d and far_d, both included; near_d has to be the smaller one.
  if (d >= near_d && d <= far_d) return 1.0f;
  // Falls from 1 to 0.2 over the distance mod and then on to 0 at 1.25 * mod. With far_d 25000 and
  // mod 2000, d = 26000 gives 0.5 * 0.8 + 0.2 = 0.6, d = 27000 gives 0.2 and d = 27500 gives 0.
  const float a = d > far_d ? (1 - (d - far_d) / mod) * 0.8f + 0.2f : (d - (near_d - mod)) / mod * 0.8f + 0.2f;
  return a < 0 ? 0 : a;
}
float fade_plain(float d, float far_d, float near_d, float mod) {
  if (d >= near_d && d <= far_d) return 1.0f;
  // Linear down to 0 over mod on both sides. With 3200, 1600 and 800, d = 3600 and d = 1200 both
  // give 0.5, and 4000 and 800 give 0.
  const float a = d > far_d ? 1 - (d - far_d) / mod : (d - (near_d - mod)) / mod;
  return a < 0 ? 0 : a;
}

// Sets the alpha of overlay j on the displayed units from their distance ahead. The distance comes
// from the matrix current at the call, so the field's matrix has to be in place.
void fade_layer(SceneField* fld, int j, float (*fade)(float, float, float, float), float far_d, float near_d,
                float mod) {
  for (int z = 0; z < fld->unit_disp_z; ++z)
    for (int x = 0; x < fld->unit_disp_x; ++x) {
      UnitInfo& u = fld->unit[x][z];
      if (x >= fld->layer[j].unit_disp_x || z >= fld->layer[j].unit_disp_z) {
        u.layer_alpha[j] = 0;
        continue;
      }
      BSphere bs;
      // A unit without an overlay model or a bounding sphere keeps the alpha it had.
      if (u.layer[j] == OBJ_NULL || !get_object_boundary_sphere(u.layer[j], &bs)) continue;
      prj_push_matrix();
      // Moves to the unit's place in the ring: columns run along +x and rows away along -z. The
      // push and pop keep this from reaching the next unit.
      prj_translate(float(x) * fld->unit_size_x, 0, -fld->unit_size_z * float(z));
      Vector3f t;
      prj_get_translate(&t);
      prj_pop_matrix();
      // The view looks along -z, so the negated z is the distance in front of it.
      u.layer_alpha[j] = fade(-t.z, far_d, near_d, mod);
    }
}

// ---- Atmosphere model effects that follow the player.

struct Atmos {
  // run_atmos passes the addresses of these members to the effect, so the struct has to be filled
  // before that call.
  Matrix4f m;
  float alpha, speed;
};
// Stands at the player's position but turns with the camera, about y alone; camera pitch and roll
// are left out. rx is an extra tilt in radians.
void atmos_matrix(Matrix4f* m, float rx) {
  Vector3f p, r;
  get_player_position(&p);
  get_camera_rotation(&r);
  m->setIdentity();
  m->mul_translate(p.x, p.y, p.z);
  m->mul_rotate_y(r.y);
  if (rx != 0) m->mul_rotate_x(rx);
}
// Creates the effect on first use and updates it on each call. If creation gives 0 the function
// returns, and the next frame tries again.
void run_atmos(EfHd* h, u32 oso, Atmos* a, bool foreground) {
  const EfcOsoFlag fl = EFC_OSO_FOREGROUND;
  const bool created = *h == 0;
  if (created) *h = efc_set_oso_mat(oso, &a->m, foreground ? &fl : nullptr);
  if (!*h) return;
  // The slots are matrix, unused, alpha and speed. On the creating call the matrix slot is null,
  // because efc_set_oso_mat has just received the matrix.
  void* p[4] = {created ? nullptr : &a->m, nullptr, &a->alpha, &a->speed};
  efc_update_param(*h, p);
}
// Zeroing the handle makes a second close harmless and lets run_atmos create the effect anew.
void close_oso(EfHd* h) {
  if (*h) efc_close(*h);
  *h = 0;
}

// ---- Valley

void init_vallay_common(SceneField* fld, const UnitDataVallay* t, bool godray) {
  fld->flag |= SCN_FLD_SKY_LAYER1;
  set_layer_window(fld, 0, 1, 6);
  // Layer 1 holds the light shafts and exists only with godray set, which is why just
  // ctrl_field_vallay fades it.
  if (godray) set_layer_window(fld, 1, 1, 6);
  fld->bl_ofs_unit_z = fld->base_z;
  each_unit(fld, [&](UnitInfo* u, int, int z) {
    // The 11 records repeat along the depth, so row 13 shows record 2; columns make no difference.
    const UnitDataVallay& r = t[z % 11];
    set_unit(u, r.objid[0], r.objid, r.objid_env, r.colifld);
    u->layer[0] = r.objid_trees;
    if (godray) u->layer[1] = r.objid_godray;
  });
}

void ctrl_field_vallay(SceneField* fld) {
  move_area(fld);
  set_scene_lod(fld, 7);
  // Runs after the ring has moved, so the alphas go to the units in their new slots. The shafts
  // are full from 1600 to 3200 and gone at 800 and 4000.
  fade_layer(fld, 1, fade_plain, 3200, 1600, 800);
}
void ctrl_field_vallay02(SceneField* fld) {
  move_area(fld);
  set_scene_lod(fld, 7);
}

// ---- Cloud stages

void cloud_units(SceneField* fld, bool cld02) {
  // Cloud type by column; the B types in columns 2 and 4 also sit 1000 higher, as h02 shows.
  static const EfcCloudType k02[5] = {EFC_CLOUD_TYPE_STG_CLD02A, EFC_CLOUD_TYPE_STG_CLD02A, EFC_CLOUD_TYPE_STG_CLD02B,
                                      EFC_CLOUD_TYPE_STG_CLD02A, EFC_CLOUD_TYPE_STG_CLD02B};
  static const float h02[5] = {0, 0, 1000, 0, 1000};
  // The cloud table has five rows; deeper rows of a larger ring repeat them.
  each_unit(fld, [&](UnitInfo* u, int x, int z) {
    // The table is read as 5 by 5 records: x = 6, z = 7 gives 5 * 2 + 1 = 11.
    const UnitDataCloud& r = T().cloud[5 * (z % 5) + x % 5];
    set_unit(u, r.objid, nullptr, OBJ_NULL, r.colifld);
    u->layer[0] = r.objid_unkai;
    // Ten clouds per unit, in two rows of five: k = 7 is column 2 of the second row, at x 8000 and
    // z -10000.
    for (int k = 0; k < 10; ++k) {
      const int c = k % 5;
      const Vector3f pos(float(c) * 4000.0f, 5800.0f + (cld02 ? h02[c] : 0.0f), k < 5 ? 0.0f : -10000.0f);
      // Leaves out a B cloud when the random number is below 0.4. The handle is set to 0 because
      // the controller, display and dest hooks test it.
      if (cld02 && (c == 2 || c == 4) && prj_randf() < 0.4f) {
        u->efhd[k] = 0;
        continue;
      }
      const EfcCloudParam cp{&pos, nullptr};
      u->efhd[k] = efc_cloud_create(cld02 ? k02[c] : EFC_CLOUD_TYPE_STG_CLOUD, EFC_RELMAT_NONE, &cp);
      // Clouds start hidden; unit_disp_field_cloud turns them on when their unit is displayed.
      if (u->efhd[k]) efc_cloud_set_sw(u->efhd[k], false);
    }
  });
  set_layer_window(fld, 0, 5, 3);
  fld->layer[0].ofs.y = 500;
  float n = 0, f = 0;
  get_camera_clip_plane(&n, &f);
  // Pushes the far plane out and keeps the near one; dest_field_cloud sets it to 50000 again.
  set_camera_clip_plane(n, 100000);
}

void ctrl_field_cloud(SceneField* fld) {
  // Switches the clouds off each frame, and the display hook switches on those of displayed units.
  // Without this, clouds of units that dropped out of view would stay on.
  each_unit(fld, [](UnitInfo* u, int, int) {
    for (EfHd h : u->efhd)
      if (h) efc_cloud_set_sw(h, false);
  });
  move_area(fld);
  float s = get_player_speed_ratio();
  if (!fld->efhd_oso) fld->efhd_oso = efc_set_oso_airstorm(s);
  if (!fld->efhd_oso) return;
  efc_update_param(fld->efhd_oso, nullptr, &s, nullptr);
}

void dest_field_cloud(SceneField* fld) {
  each_unit(fld, [](UnitInfo* u, int, int) {
    for (EfHd& h : u->efhd) {
      if (h) efc_cloud_delete(h);
      // Clears the slot through the reference, so no deleted handle stays in the ring.
      h = 0;
    }
  });
  float n = 0, f = 0;
  get_camera_clip_plane(&n, &f);
  set_camera_clip_plane(n, 50000);
  close_oso(&fld->efhd_oso);
}

// Needs the unit's own matrix to be current, since that is what places its clouds. They are
// switched on only after matrix and alpha are up to date.
void unit_disp_field_cloud(UnitInfo* u) {
  Matrix4f m;
  prj_get_matrix(&m);
  for (EfHd h : u->efhd) {
    if (!h) continue;
    efc_cloud_set_matrix(h, &m);
    const EfcCloudParam p{nullptr, &u->popup_disp_func_alpha};
    efc_cloud_update(h, &p);
    efc_cloud_set_sw(h, true);
  }
}

// ---- Mountain

void ctrl_field_mountain(SceneField* fld) {
  move_area(fld);
  // Fades the cloud overlay, full from 10000 to 25000 and gone at 0 and 35000. The sea in layer 0
  // is not faded.
  fade_layer(fld, 1, fade_plain, 25000, 10000, 10000);
}

// ---- Machine city

void ctrl_field_mch01(SceneField* fld) {
  move_area(fld);
  const float s = get_player_speed_ratio();
  Atmos a;
  // From speed ratio 0 to 1, alpha goes from 0.65 to 0.8, effect speed from 1.25 to 1.5 and the
  // tilt from 37.5 to 30 degrees.
  a.alpha = s * 0.15f + 0.65f;
  a.speed = s * 0.25f + 1.25f;
  atmos_matrix(&a.m, (37.5f - s * 7.5f) * kDegToRad);
  run_atmos(&fld->efhd_oso, kOsoMch01, &a, true);
  fade_layer(fld, 0, fade_mapped, 25000, 2000, 2000);
}
// Serves the stages whose one effect handle is efhd_oso.
void dest_field_oso(SceneField* fld) { close_oso(&fld->efhd_oso); }

// ---- Desert

void set_desert(UnitInfo* u, int rec) {
  // One record number selects both the model and its effects, so the two tables have to stay in
  // the same order.
  set_rand(u, T().desert[rec], false);
  u->ue = &unit_effect_tables().dst01[rec];
}

// Refills wrapped units from the group their old model belonged to, which preserves the bands laid
// out by init_field_desert.
void ctrl_field_desert(SceneField* fld) {
  const UnitDataRand* t = T().desert;
  if (move_area(fld))
    each_unit(fld, [&](UnitInfo* u, int, int) {
      // Records 4 and 5 stand between the bands and are never replaced. Comparing the first model
      // is enough, as desert units have no detail pair.
      if (!u->is_rotate || u->objid == t[4].objid[0] || u->objid == t[5].objid[0]) return;
      bool band_a = false;
      for (int i = 0; i < 4; ++i) band_a = band_a || u->objid == t[i].objid[0];
      const int rec = band_a ? get_unit_number_random_part(t, 0, 3) : get_unit_number_random_part(t, 6, 8);
      // A negative draw leaves the unit with its old model; unlike the initialiser, this does not
      // draw again.
      if (rec >= 0) set_desert(u, rec);
    });
  Matrix4f cur;
  prj_get_matrix(&cur);
  // The height adds m13 of the current matrix to 450, so it is read after move_area and sent to
  // the effect each frame.
  const Vector3f heat(0, 450.0f + cur.m13, 0);
  if (!fld->efhd_oso) fld->efhd_oso = efc_set_oso_pos(kOsoHeat, &heat, nullptr);
  float heat_pos[3] = {heat.x, heat.y, heat.z};
  if (fld->efhd_oso) efc_update_param(fld->efhd_oso, nullptr, heat_pos, nullptr);
  const float s = get_player_speed_ratio();
  Atmos a;
  a.alpha = s * 0.25f + 0.75f;
  a.speed = s * 0.25f + 1.25f;
  atmos_matrix(&a.m, 0);
  // This second effect has its own handle, so the dest hook has to close both.
  run_atmos(&fld->efhd_oso_ex[0], kOsoDesert, &a, true);
}

void dest_field_desert(SceneField* fld) {
  close_oso(&fld->efhd_oso);
  close_oso(&fld->efhd_oso_ex[0]);
}

// ---- Others

void ctrl_field_eur01(SceneField* fld) {
  const UnitDataRand* t = T().eur01;
  if (move_area(fld))
    each_unit(fld, [&](UnitInfo* u, int, int) {
      if (!u->is_rotate) return;
      // Tests both models of the pair, since the detail switch may have put either one in objid.
      auto shows = [&](int i) { return u->objid == t[i].objid[0] || u->objid == t[i].objid[1]; };
      const UnitDataRand* r = nullptr;
      if (shows(0) || shows(1))
        r = get_unit_random_part(t, 0, 1);
      else if (shows(7) || shows(2))
        return;
      else
        r = get_unit_random_part(t, 3, 6);
      // Records 0 and 1 are redrawn from 0 to 1, 3 to 6 from 3 to 6, and 2 and 7 stay as they are.
      // A null draw keeps the old model.
      if (r) set_rand(u, *r, true);
    });
  set_scene_lod(fld, 4);
}

// Keeps one effect at the origin, an aurora or the cyn01 one, and sends its position again each
// frame.
void ctrl_fixed_oso(SceneField* fld, bool aurora) {
  move_area(fld);
  const Vector3f o(0, 0, 0);
  if (!fld->efhd_oso) fld->efhd_oso = aurora ? efc_set_oso_aurora(&o) : efc_set_oso_pos(kOsoCynSun, &o, nullptr);
  float op[3] = {o.x, o.y, o.z};
  if (fld->efhd_oso) efc_update_param(fld->efhd_oso, nullptr, op, nullptr);
}
void ctrl_field_cyn01(SceneField* fld) { ctrl_fixed_oso(fld, false); }
void ctrl_field_ice02(SceneField* fld) { ctrl_fixed_oso(fld, true); }
void ctrl_field_lod3(SceneField* fld) {
  move_area(fld);
  set_scene_lod(fld, 3);
}
void ctrl_field_move_only(SceneField* fld) { move_area(fld); }

void ctrl_field_snw01(SceneField* fld) {
  move_area(fld);
  const float s = get_player_speed_ratio();
  Atmos a;
  a.alpha = s * 0.15f + 0.65f;
  a.speed = s * 0.25f + 1.25f;
  // Uses the same alpha and speed curve as mch01, but with no tilt.
  atmos_matrix(&a.m, 0);
  run_atmos(&fld->efhd_oso, kOsoSnow, &a, true);
}

// ---- Volcano

void ctrl_field_vlc01(SceneField* fld) {
  static const float f_max = 25000;
  static const Vector3f start_pos[2] = {Vector3f(-26000, 5000, -20000), Vector3f(-24500, 5000, -23000)};
  move_area(fld);
  for (int j = 0; j < 2; ++j) {
    // Created on the first frame and tried again while the handle is 0.
    if (fld->efhd_shm[j]) continue;
    Vector3f pos[7];
    EfcSmokeParam p[7];
    for (int k = 0; k < 7; ++k) {
      // Seven sources 8000 apart: the first row runs from x = -26000 to 22000, the second from
      // -24500 to 23500.
      pos[k] = Vector3f(start_pos[j].x + float(k) * 8000.0f, start_pos[j].y, start_pos[j].z);
      p[k] = EfcSmokeParam{&pos[k], nullptr, nullptr, nullptr, nullptr, {0}};
    }
    fld->efhd_shm[j] = efc_smoke_create(EFC_SMOKE_TYPE_SHIM_STG_VLC, EFC_RELMAT_NONE, p, 7);
  }
  Atmos a;
  Vector3f pp;
  get_player_position(&pp);
  a.m.setIdentity();
  a.m.setTranslation(pp);
  const float dist = fld->stgprm.vlc01.vlc_dist;
  // Nearness from 1 at distance 0 down to 0 at 25000 and beyond; 5000 gives 0.8.
  const float e = dist <= f_max ? 1 - dist / f_max : 0;
  // Reset after reading, so a frame in which nothing writes a new distance counts as far away.
  fld->stgprm.vlc01.vlc_dist = 1000000;
  float f = 0;
  const int col = fld->unit_disp_x / 2;
  // Adds up the share of displayed rows in the middle column that have a model: four of five give
  // 0.8.
  for (int z = 0; z < fld->unit_disp_z; ++z)
    if (fld->unit[col][z].objid != OBJ_NULL) f += 1.0f / float(fld->unit_disp_z);
  // Nearness weighs 0.7 and the filled share 0.3, so alpha stays within 0 to 1 for distances that
  // are not negative.
  a.alpha = e * 0.7f + f * 0.3f;
  // Speed ratio 0 gives 2.25 and 1 gives 3.
  a.speed = 1.5f + (1 + get_player_speed_ratio()) * 1.5f * 0.5f;
  run_atmos(&fld->efhd_oso, kOsoVolcano, &a, false);
}

void dest_field_vlc01(SceneField* fld) {
  for (EfHd& h : fld->efhd_shm) {
    if (h) efc_smoke_delete(h, true);
    h = 0;
  }
  close_oso(&fld->efhd_oso);
  float n = 0, f = 0;
  get_camera_clip_plane(&n, &f);
  // Undoes the 65000 set by init_field_vlc01.
  set_camera_clip_plane(n, 50000);
}

// ---- Connect field

Vector3f camera_cloud_pos() {
  Vector3f c;
  get_camera_position(&c);
  // Puts the cloud 10 units along -z from the camera position.
  c.z -= 10;
  return c;
}

// Switches the unit clouds off and refreshes their alpha; the display hook then shows the flagged
// ones. The cloud at the camera is handled apart, as it belongs to no unit.
void ctrl_field_cloud_conn(SceneField* fld) {
  const bool moved = move_area(fld);
  each_unit(fld, [&](UnitInfo* u, int, int) {
    for (int i = 0; i < 3; ++i) {
      if (!u->efhd[i]) continue;
      efc_cloud_set_sw(u->efhd[i], false);
      float a = u->popup_disp_func_alpha;
      if (moved && u->is_rotate) {
        // A unit that has just wrapped starts invisible for this frame. Its clouds are flagged as
        // shown from then on, so the random gaps made by the initialiser disappear as the ring
        // turns.
        a = 0;
        u->conn_cloud_flag[i] = true;
      }
      // Clamps to between 0 and the field's alpha: a unit at 0.9 in a field at 0.5 gets 0.5.
      const float v = std::fmin(std::fmax(a, 0.0f), fld->alpha);
      const EfcCloudParam p{nullptr, &v};
      efc_cloud_update(u->efhd[i], &p);
    }
  });
  if (fld->efhd_cld[0]) {
    const Vector3f c = camera_cloud_pos();
    const EfcCloudParam p{&c, &fld->alpha};
    efc_cloud_update(fld->efhd_cld[0], &p);
    // Hidden while an autoscene is running.
    efc_cloud_set_sw(fld->efhd_cld[0], !is_autoscene_active());
  }
}

void dest_field_cloud_conn(SceneField* fld) {
  each_unit(fld, [](UnitInfo* u, int, int) {
    for (int i = 0; i < 3; ++i) {
      if (u->efhd[i]) efc_cloud_delete(u->efhd[i]);
      u->efhd[i] = 0;
    }
  });
  if (fld->efhd_cld[0]) efc_cloud_delete(fld->efhd_cld[0]);
  fld->efhd_cld[0] = 0;
}

void unit_disp_field_cloud_conn(UnitInfo* u) {
  for (int i = 0; i < 3; ++i) {
    // Unflagged clouds stay off, because the controller has switched them off earlier.
    if (!u->efhd[i] || !u->conn_cloud_flag[i]) continue;
    Matrix4f m;
    prj_get_matrix(&m);
    m.mul_translate(0, u->conn_cloud_height[i], 0);
    efc_cloud_set_sw(u->efhd[i], true);
    efc_cloud_set_matrix(u->efhd[i], &m);
  }
}

// Pattern tables (record numbers by row, or by row and column).
const int map_mch01[12] = {3, 9, 1, 2, 3, 0, 5, 6, 3, 4, 7, 8};
const int map_cyn01[18] = {0, 1, 1, 0, 1, 5, 1, 1, 8, 0, 1, 0, 6, 1, 5, 5, 1, 1};
const int map_cyn02[16] = {6, 1, 5, 8, 5, 1, 4, 0, 7, 6, 1, 2, 8, 2, 1, 1};
const int map_ind01[4] = {2, 0, 3, 1};
// Two 6 by 6 tiles that differ in two places: record 7 becomes 9 in row 2, and record 4 becomes 8
// in row 3.
const int map_ice02[2][6][6] = {
    {{2, 3, 2, 3, 2, 3}, {0, 1, 0, 1, 0, 1}, {2, 3, 6, 7, 2, 3}, {0, 1, 4, 5, 0, 1}, {2, 3, 2, 3, 2, 3}, {0, 1, 0, 1, 0, 1}},
    {{2, 3, 2, 3, 2, 3}, {0, 1, 0, 1, 0, 1}, {2, 3, 6, 9, 2, 3}, {0, 1, 8, 5, 0, 1}, {2, 3, 2, 3, 2, 3}, {0, 1, 0, 1, 0, 1}}};
// Record 72 fills the first two and the last two rows, so the pattern meets itself with the same
// record when it repeats.
const int map_vlc01[19][4] = {{72, 72, 72, 72}, {72, 72, 72, 72}, {44, 45, 46, 47}, {40, 41, 42, 43}, {36, 37, 38, 39},
                              {32, 33, 34, 35}, {52, 53, 30, 31}, {48, 49, 26, 27}, {20, 21, 22, 23}, {16, 17, 18, 19},
                              {28, 29, 30, 31}, {24, 25, 26, 27}, {20, 21, 54, 55}, {16, 17, 50, 51}, {12, 13, 14, 15},
                              {8, 9, 10, 11},   {4, 5, 6, 7},     {72, 72, 72, 72}, {72, 72, 72, 72}};
const int map_cty01[25][5] = {
    {0, 0, 0, 0, 0},      {0, 0, 0, 0, 0},     {8, 7, 8, 9, 9},      {6, 2, 6, 4, 6},      {5, 1, 3, 5, 3},
    {6, 4, 4, 4, 4},      {3, 5, 3, 1, 3},     {4, 6, 4, 6, 4},      {3, 5, 1, 3, 5},      {10, 12, 10, 11, 11},
    {8, 13, 8, 9, 9},     {6, 4, 4, 4, 4},     {3, 5, 3, 1, 3},      {6, 15, 17, 4, 2},    {5, 14, 16, 5, 3},
    {4, 17, 2, 5, 4},     {3, 16, 1, 3, 5},    {15, 4, 17, 4, 4},    {14, 5, 16, 1, 3},    {15, 17, 15, 4, 15},
    {5, 16, 3, 5, 14},    {17, 15, 17, 15, 17}, {16, 14, 16, 14, 16}, {10, 11, 10, 11, 11}, {0, 0, 0, 0, 0}};
const int map_snw01[24][4] = {{22, 23, 6, 7},  {20, 21, 4, 5},   {18, 19, 2, 3},   {16, 17, 0, 1},  {6, 7, 14, 15},
                              {4, 5, 12, 13},  {2, 3, 10, 11},   {0, 1, 8, 9},     {14, 15, 6, 7},  {12, 13, 4, 5},
                              {10, 11, 2, 3},  {8, 9, 0, 1},     {6, 7, 22, 23},   {4, 5, 20, 21},  {2, 3, 18, 19},
                              {0, 1, 16, 17},  {6, 7, 14, 15},   {4, 5, 12, 13},   {2, 3, 10, 11},  {0, 1, 8, 9},
                              {14, 15, 6, 7},  {12, 13, 4, 5},   {10, 11, 2, 3},   {8, 9, 0, 1}};

// A row index into a pattern of n rows (a ring deeper than its pattern repeats it).
int prow(int z, int n) { return z % n; }

// Shared by both snow stages; it sets no hooks, so the callers have to.
void init_snw(SceneField* fld) {
  each_unit(fld, [&](UnitInfo* u, int x, int z) { set_fix(u, T().snw01[map_snw01[prow(z, 24)][x % 4]], false); });
  fld->sky_objid = sky_objid("snw01");
}

// Sets no controller, so fld->ctrl keeps the value it had on entry.
void init_bse01_common(SceneField* fld, const char* sky) {
  each_unit(fld, [&](UnitInfo* u, int, int z) { set_fix(u, T().bse01[z % 6], true); });
  fld->sky_objid = sky_objid(sky);
}
}  // namespace

// ---- Initialisers (the stage rows' init_func).

void init_field_sea01(SceneField* fld) {
  fld->ctrl = ctrl_field_sea01;
  init_sea(fld, T().sea01);
  // The same name heads a row of the sky table, so the model gets that row's scroll vectors when
  // it is passed to set_sky_object.
  fld->sky_objid = sky_objid("sea01");
}
void init_field_sea02(SceneField* fld) {
  fld->ctrl = ctrl_field_sea02;
  init_sea(fld, T().sea02);
  fld->sky_objid = sky_objid("sea02");
}
void init_field_vallay(SceneField* fld) {
  fld->ctrl = ctrl_field_vallay;
  init_vallay_common(fld, T().vallay, true);
  fld->sky_objid = sky_objid("vly01");
}
void init_field_vallay02(SceneField* fld) {
  fld->ctrl = ctrl_field_vallay02;
  init_vallay_common(fld, T().vallay2, false);
  fld->sky_objid = sky_objid("vly02");
}
void init_field_cloud(SceneField* fld) {
  fld->ctrl = ctrl_field_cloud;
  fld->dest = dest_field_cloud;
  fld->unit_disp = unit_disp_field_cloud;
  cloud_units(fld, false);
  fld->sky_objid = sky_objid("cld01");
}
// Shares its hooks with the first cloud stage; the cloud types, their heights and the field's y
// offset differ.
void init_field_cloud02(SceneField* fld) {
  fld->ctrl = ctrl_field_cloud;
  fld->dest = dest_field_cloud;
  fld->unit_disp = unit_disp_field_cloud;
  cloud_units(fld, true);
  fld->ofs.y = -5000;
  fld->sky_objid = sky_objid("cld02");
}
void init_field_mountain(SceneField* fld) {
  fld->ctrl = ctrl_field_mountain;
  const OBJID sea = stage_objid(OBJSET_MTS01, "mts01_blk_sea");
  each_unit(fld, [&](UnitInfo* u, int x, int z) {
    // Rows 0 to 6 share the first four records, then each row moves on by four: x = 5, z = 8 gives
    // 4 * 2 + 1 = 9. From row 23 on the index is held at 67.
    const int r = 4 * (z - 6 > 0 ? z - 6 : 0) + x % 4;
    const UnitDataMts& m = T().mountain[r < 68 ? r : 67];
    set_unit(u, m.objid, nullptr, m.objid_env, m.colifld);
    u->layer[0] = sea;
    u->layer[1] = m.objid_cloud;
  });
  set_layer_window(fld, 0, 5, 7);
  set_layer_window(fld, 1, 5, 7);
  fld->pos.x = 17500;
  fld->sky_objid = sky_objid("mts01");
}
void init_field_mch01(SceneField* fld) {
  fld->ctrl = ctrl_field_mch01;
  fld->dest = dest_field_oso;
  each_unit(fld, [&](UnitInfo* u, int, int z) {
    const UnitDataMch& r = T().mch01[map_mch01[prow(z, 12)]];
    set_unit(u, r.objid[0], r.objid, r.objid_env, r.colifld);
    // Overlay 0 is the cloud model that the controller fades; the window below limits it to one
    // column and nine rows.
    u->layer[0] = r.objid_cloud;
  });
  set_layer_window(fld, 0, 1, 9);
  fld->start = fld->pos = Vector3f(0, 0, -400);
  fld->bl_ofs_unit_z = fld->base_z;
  fld->sky_objid = sky_objid("mch01");
}
void init_field_ice01(SceneField* fld) {
  fld->ctrl = ctrl_field_move_only;
  each_unit(fld, [&](UnitInfo* u, int, int z) {
    const UnitDataBase& r = T().ice01[z % 8];
    set_unit(u, r.objid[0], r.objid, r.objid_env, r.colifld);
    u->layer[0] = r.objid_inside;
  });
  set_layer_window(fld, 0, 1, 3);
  fld->bl_ofs_unit_z = fld->base_z;
  fld->sky_objid = sky_objid("ice01");
}
void init_field_desert(SceneField* fld) {
  fld->ctrl = ctrl_field_desert;
  fld->dest = dest_field_desert;
  const UnitDataRand* t = T().desert;
  each_unit(fld, [&](UnitInfo* u, int, int z) {
    int rec = -1;
    // Row 0 takes record 5, rows 1 to 3 draw from 6 to 8, row 4 takes record 4 and deeper rows
    // draw from 0 to 3. A failed draw is repeated, because set_desert uses the number as an index.
    if (z == 0) rec = 5;
    else if (z <= 3) while (rec < 0) rec = get_unit_number_random_part(t, 6, 8);
    else if (z == 4) rec = 4;
    else while (rec < 0) rec = get_unit_number_random_part(t, 0, 3);
    set_desert(u, rec);
  });
  fld->sky_objid = sky_objid("dst01");
}
void init_field_eur01(SceneField* fld) {
  fld->ctrl = ctrl_field_eur01;
  const UnitDataRand* t = T().eur01;
  each_unit(fld, [&](UnitInfo* u, int, int z) {
    const UnitDataRand* r = nullptr;
    // The fixed rows are tested before the ranges, or row 2 would fall into the 3 to 6 draw. Rows
    // beyond 7 repeat record 7.
    if (z == 2) r = &t[2];
    else if (z == 7) r = &t[7];
    else if (z <= 1) while (!r) r = get_unit_random_part(t, 0, 1);
    else if (z <= 6) while (!r) r = get_unit_random_part(t, 3, 6);
    else r = &t[7];
    set_rand(u, *r, true);
  });
  fld->sky_objid = sky_objid("eur01");
}
void init_field_cyn01(SceneField* fld) {
  fld->ctrl = ctrl_field_cyn01;
  fld->dest = dest_field_oso;
  each_unit(fld, [&](UnitInfo* u, int, int z) {
    const UnitDataFix& r = T().cyn01[map_cyn01[prow(z, 18)]];
    // Calls set_unit directly to leave out the detail pair and environment model that set_fix
    // could pass on.
    set_unit(u, r.objid[0], nullptr, OBJ_NULL, r.colifld);
  });
  fld->bl_ofs_unit_z = fld->base_z;
  fld->sky_objid = sky_objid("cyn01");
}
void init_field_cyn02(SceneField* fld) {
  fld->ctrl = ctrl_field_move_only;
  each_unit(fld, [&](UnitInfo* u, int, int z) {
    // Uses the cyn01 records too; only the row pattern differs.
    const UnitDataFix& r = T().cyn01[map_cyn02[prow(z, 16)]];
    set_unit(u, r.objid[0], nullptr, OBJ_NULL, r.colifld);
  });
  fld->start = fld->pos = Vector3f(-210, 0, -370);
  fld->bl_ofs_unit_z = fld->base_z;
  fld->sky_objid = sky_objid("cyn02");
}
void init_field_ice02(SceneField* fld) {
  fld->ctrl = ctrl_field_ice02;
  fld->dest = dest_field_oso;
  const OBJID sea = stage_objid(OBJSET_ICE02, "ice02_blk_sea");
  each_unit(fld, [&](UnitInfo* u, int x, int z) {
    // Alternates the two tiles like a chessboard: x = 9, z = 2 gives tile 1, row 2, column 3 and
    // so record 9.
    const int rec = map_ice02[(x / 6 + z / 6) % 2][z % 6][x % 6];
    set_fix(u, T().ice02[rec], false);
    u->layer[0] = sea;
    // The effects use the same record number as the model, so the two have to be chosen together.
    u->ue = &unit_effect_tables().ice02[rec];
  });
  set_layer_window(fld, 0, 5, 5);
  fld->sky_objid = sky_objid("ice02");
}
void init_field_ind01(SceneField* fld) {
  fld->ctrl = ctrl_field_lod3;
  fld->flag |= SCN_FLD_NO_HDR;
  const OBJID sea = stage_objid(OBJSET_IND01, "ind01_sea");
  each_unit(fld, [&](UnitInfo* u, int, int z) {
    const int rec = map_ind01[z % 4];
    set_fix(u, T().ind01[rec], true);
    u->layer[0] = sea;
    u->ue = &unit_effect_tables().ind01[rec];
  });
  set_layer_window(fld, 0, 5, 6);
  fld->sky_objid = sky_objid("ind01");
}
void init_field_vlc01(SceneField* fld) {
  fld->ctrl = ctrl_field_vlc01;
  fld->dest = dest_field_vlc01;
  const OBJID sea = stage_objid(OBJSET_VLC01, "vlc01_blk_sea");
  each_unit(fld, [&](UnitInfo* u, int x, int z) {
    // The pattern repeats after 19 rows and 4 columns: x = 5, z = 21 reads row 2, column 1 and
    // gives record 45.
    const int rec = map_vlc01[prow(z, 19)][x % 4];
    set_fix(u, T().vlc01[rec], false);
    u->layer[0] = sea;
    u->ue = &unit_effect_tables().vlc01[rec];
  });
  set_layer_window(fld, 0, 5, 5);
  // The controller creates smoke only where the handle is 0, so both have to be cleared before its
  // first run.
  fld->efhd_shm[0] = fld->efhd_shm[1] = 0;
  // Far beyond the 25000 limit, so nearness is 0 until a real distance arrives.
  fld->stgprm.vlc01.vlc_dist = 1000000;
  float n = 0, f = 0;
  get_camera_clip_plane(&n, &f);
  set_camera_clip_plane(n, 65000);
  fld->sky_objid = sky_objid("vlc01");
}
void init_field_cty01(SceneField* fld) {
  fld->ctrl = ctrl_field_move_only;
  each_unit(fld, [&](UnitInfo* u, int x, int z) {
    const int rec = map_cty01[prow(z, 25)][x % 5];
    set_fix(u, T().cty01[rec], false);
    // Has to follow set_fix, which sets these alphas to 1.
    for (float& a : u->layer_alpha) a = 0;
    u->ue = &unit_effect_tables().cty01[rec];
  });
  fld->sky_objid = sky_objid("cty01");
}
void init_field_prl01(SceneField* fld) {
  fld->ctrl = ctrl_field_lod3;
  each_unit(fld, [&](UnitInfo* u, int, int z) { set_fix(u, T().prl01[z % 12], true); });
  fld->bl_ofs_unit_z = fld->base_z;
  fld->sky_objid = sky_objid("prl01");
}
void init_field_bse02(SceneField* fld) {
  fld->ctrl = ctrl_field_move_only;
  each_unit(fld, [&](UnitInfo* u, int, int z) {
    const UnitDataBase& r = T().bse02[z % 13];
    set_unit(u, r.objid[0], r.objid, r.objid_env, r.colifld);
    u->layer[0] = r.objid_inside;
  });
  set_layer_window(fld, 0, 1, 3);
  fld->start = fld->pos = Vector3f(-50, 0, 1200);
  fld->bl_ofs_unit_z = fld->base_z;
  fld->sky_objid = sky_objid("bse02");
}
void init_field_snw01(SceneField* fld) {
  fld->ctrl = ctrl_field_snw01;
  fld->dest = dest_field_oso;
  init_snw(fld);
}
// The same units as snw01 without the snow effect, so no dest hook is needed.
void init_field_snw02(SceneField* fld) {
  fld->ctrl = ctrl_field_move_only;
  init_snw(fld);
}
void init_field_kub02(SceneField* fld) {
  fld->ctrl = ctrl_field_move_only;
  // The whole ring shows one record, under the sky of the first sea stage.
  each_unit(fld, [&](UnitInfo* u, int, int) { set_fix(u, T().kub02[0], false); });
  fld->sky_objid = sky_objid("sea01");
}
void init_field_kub03(SceneField* fld) {
  fld->ctrl = ctrl_field_move_only;
  each_unit(fld, [&](UnitInfo* u, int, int) { set_fix(u, T().kub03[0], false); });
  fld->sky_objid = sky_objid("sea02");
}
void init_field_bse01(SceneField* fld) { init_bse01_common(fld, "bse01"); }
void init_field_bse03(SceneField* fld) { init_bse01_common(fld, "bse03"); }

void init_field_cloud_conn(SceneField* fld) {
  fld->ctrl = ctrl_field_cloud_conn;
  fld->dest = dest_field_cloud_conn;
  fld->unit_disp = unit_disp_field_cloud_conn;
  const bool valley = fld->flag & SCN_FLD_CONNECT_VALLEY;
  const float e = valley ? 1.0f : 0.4f;
  // Rows beyond the base row, held to at least 1 so that the division below is never by zero.
  const int Z = fld->unit_num_z, depth = Z - fld->base_z > 0 ? Z - fld->base_z : 1;
  each_unit(fld, [&](UnitInfo* u, int, int z) {
    // The chance of a cloud grows with depth. With depth 8, row 4 gives 0.5 in the valley case and
    // 0.2 otherwise.
    const float p = float(z) * e / float(depth);
    set_unit(u, OBJ_NULL, T().connect[0].objid, OBJ_NULL, 0);
    u->ue = &unit_effect_tables().connect[0];
    for (int i = 0; i < 3; ++i) {
      u->conn_cloud_height[i] = i < 2 ? 0.0f : prj_randf() * fld->cld_randhgt;
      // Clouds 0 and 1 stand half a unit apart, shifted by a quarter on odd rows: with a size of
      // 4000, cloud 1 is at 2000 or 3000. Cloud 2 gets a random x as well as a random height.
      float x = i < 2 ? fld->unit_size_x * 0.5f * float(i) + ((z & 1) ? fld->unit_size_x * 0.25f : 0.0f)
                      : prj_randf() * fld->unit_size_x;
      // Spreads the two regular clouds over a much wider span, so 3000 becomes 37500.
      if (i < 2 && valley) x *= 12.5f;
      u->conn_cloud_flag[i] = prj_randf() < p;
      const Vector3f pos(x, 0, 0);
      const EfcCloudParam cp{&pos, &fld->alpha};
      u->efhd[i] = efc_cloud_create(valley ? EFC_CLOUD_TYPE_CNCT_VALLEY : EFC_CLOUD_TYPE_CNCT_CLOUD, EFC_RELMAT_NONE, &cp);
    }
  });
  const Vector3f c = camera_cloud_pos();
  const EfcCloudParam cp{&c, &fld->alpha};
  fld->efhd_cld[0] = efc_cloud_create(EFC_CLOUD_TYPE_CNCT_CLOUD, EFC_RELMAT_NONE, &cp);
  // The connect field names no sky model of its own.
  fld->sky_objid = OBJ_NULL;
}
