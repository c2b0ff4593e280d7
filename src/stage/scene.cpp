/*
 * Runs the stage scenery as one task: it scrolls the fields, carries out the change from one stage
 * to the next behind a connecting field, sends the screen filters and draws the result. Each pass
 * first advances the stage change, then places the fields, so a field swapped in is placed in the
 * same pass. Public calls mostly set flags or requests in the shared Scene, which the next pass
 * acts on; without an active task they do nothing or return a default. Object sets preloaded for
 * the starting stage are tracked apart from the task, because they are requested before it opens.
 */
#include "stage/scene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "camera/pathmot.h"
#include "core/debug.h"
#include "core/matrix.h"
#include "core/system.h"
#include "core/task.h"
#include "effect/effect.h"
#include "effect/lensflare.h"
#include "mode/game.h"
#include "render/filter.h"
#include "player/kalder.h"
#include "player/player_query.h"
#include "render/graphics.h"
#include "render/light.h"
#include "render/object.h"
#include "stage/field.h"
#include "stage/scnenv.h"
#include "stage/sky.h"

namespace {

// The stage whose object sets were preloaded, or -1 for none. While it is set, this code owes one
// free_sets for that stage.
i32 st_starting_stage_id = -1;
// Tuning values: slot 0 switches feedback on when it is not 0, and slots 1 to 18 hold six x, y, z
// triples in the order used by update_dw_param.
float dw_param[19];

Scene* work() { return static_cast<Scene*>(get_task_work(int(TID_SCENE))); }
bool in_use(const SceneField& f) { return f.flag & SCN_FLD_USE; }
bool valid_stage(int s) { return s >= 0 && s < STAGE_ID_MAX; }

// An id outside the table is ignored, so callers may pass -1.
void free_sets(int stage) {
  if (const StageData* sd = valid_stage(stage) ? get_stage_data(stage) : nullptr)
    for (OBJSET_INDEX s : sd->objset)
      if (s != OBJSET_NULL) free_objset(s);
}

void show_sky(OBJID sky, const Vector3f* scl) {
  set_sky_object(sky);
  set_sky_scale(sky, scl);
}

// ---- Screen filter rows by scene environment.

constexpr ScnFltKalder kKalder{0, {0, 0}, 0.4f, 20, 20, 40, 1, {1, 1, 1, 1}, 0, 10, 1};
constexpr float kGlowDefaultThreshold = 2.0000002f;  // bits 0x40000001
// Rows are found by position through kFltRow, so a row inserted in the middle would shift the
// filters of later environments. For example, environment 6 maps to row 5, flt_req_ice01.
const ScnFltDat kFlt[] = {
    {"flt_req_default", {kGlowDefaultThreshold, {1, 1, 1, 0.35f}, 10, 1.5f}, kKalder},
    {"flt_req_vly01", {0.8f, {0.85f, 0.9f, 0.95f, 1.5f}, 5, 1}, kKalder},
    {"flt_req_vly02", {0.7f, {0.6f, 0.5f, 0.4f, 0.5f}, 5, 0.330001f}, kKalder},
    {"flt_req_cld01", {0.6f, {0.8f, 0.6f, 0.4f, 0.5f}, 5, 0.7f}, kKalder},
    {"flt_req_mts01", {1, {0.6f, 0.5f, 0.4f, 0.4f}, 5, 0.5f}, kKalder},
    {"flt_req_ice01", {0.5f, {0.4f, 0.5f, 0.6f, 0.5f}, 5, 0.5f}, kKalder},
    {"flt_req_dst01", {0.5f, {0.8f, 0.8f, 1, 0.7f}, 8, 0.8f}, kKalder},
    {"flt_req_cyn01", {1.2f, {0.4f, 0.5f, 0.6f, 0.6f}, 8, 0.8f}, kKalder},
    {"flt_req_cyn02", {0.6f, {0.6f, 0.4f, 0.2f, 0.8f}, 8, 0.8f}, kKalder},
    {"flt_req_ice02", {0.6f, {0.3f, 0.35f, 0.8f, 0.8f}, 5, 0.1f}, kKalder},
    {"flt_req_ind01", {0.6f, {0.8f, 1, 0.8f, 0.8f}, 8, 0.8f}, kKalder},
    {"flt_req_vlc01", {0.4f, {0.2f, 0.6f, 0.8f, 1}, 5, 0.4f}, kKalder},
    {"flt_req_cty01", {0.6f, {0.75f, 0.9f, 1, 1}, 5, 0.5f}, kKalder},
    {"flt_req_eur01", {0.5f, {1, 1, 0.8f, 0.7f}, 8, 0.8f}, kKalder},
    {"flt_req_cld02", {0.6f, {0.4f, 0.8f, 0.8f, 0.5f}, 5, 0.7f}, kKalder},
    {"flt_req_mch01", {0.4f, {1, 0.7f, 0.75f, 0.8f}, 8, 0.8f}, kKalder},
    {"flt_req_bse01", {0.5f, {0.6f, 0.7f, 0.8f, 0.5f}, 5, 0.5f}, kKalder},
    {"flt_req_bse02", {0.5f, {0.2f, 0.5f, 0.6f, 0.7f}, 5, 0.5f}, kKalder},
    {"flt_req_bse03", {0.5f, {0.5f, 0.6f, 0.7f, 0.5f}, 5, 0.5f}, kKalder},
    {"flt_req_kub03", {0.5f, {0.4f, 0.5f, 0.6f, 0.5f}, 5, 0.5f}, kKalder},
    {"flt_req_stg23", {0.5f, {0, 0.2f, 0.6f, 0.25f}, 5, 0.5f}, kKalder},
    {"flt_req_ranking", {0.5f, {0.4f, 0.5f, 0.6f, 0.5f}, 5, 0.5f}, kKalder},
};
// Environment id -> row of kFlt.
const u8 kFltRow[SCNENV_ID_MAX] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,
                                   0, 15, 0, 0, 16, 17, 18, 19, 0, 20, 20, 21, 0};

// ---- Field steps.

void field_steps(SceneField* f, bool collision) {
  // The field's own control runs first so that the matrix, clipping and effects below see its
  // changes. Collision is entered last, and only for a field that is being drawn.
  if (f->ctrl && (f->flag & SCN_FLD_CTRL)) f->ctrl(f);
  if (f->flag & SCN_FLD_READY) set_sky_scale(f->sky_objid, &f->sky_scl);
  make_field_matrix(f);
  clip_field(f);
  ctrl_popup(f);
  ctrl_unit_effect(f);
  if (collision && (f->flag & SCN_FLD_DRAW)) entry_field_collision(f);
}

void ctrl_scene_field(Scene* s) {
  // Stage collision is rebuilt each pass: the old entries go here and field_steps enters the
  // current field again at its new place.
  fld_stage_delete_all();
  prj_push_unit_matrix();
  // Unless the scene is independent, the fields hang on the base's position, yaw and offset. The
  // base height is left out, as y is passed as 0.
  if (!(s->flag & SCN_FLAG_INDEPEND)) {
    Vector3f B, R, O;
    get_base_position(&B);
    get_base_rotation(&R);
    get_base_offset(&O);
    prj_translate(B.x, 0, B.z);
    prj_rotate_y(R.y);
    prj_translate(O);
  }
  prj_translate(s->ofs);
  SceneField& f = s->field;
  if (in_use(f)) {
    // The scene speed is turned by -yrot into the field's own axes, because pos and trip are kept
    // there. With yrot at 90 degrees and ratio 1, a speed of (0, 0, -16) adds 16 to x and nothing
    // to z.
    const float c = std::cos(-f.yrot), sn = std::sin(-f.yrot);
    const float vx = s->spd.x * f.spd_ratio, vz = s->spd.z * f.spd_ratio;
    const float rx = c * vx + sn * vz, rz = -sn * vx + c * vz;
    f.pos.x += rx, f.pos.z += rz;
    f.trip.x += rx, f.trip.z += rz;
    check_area(&f);
    prj_push_matrix();
    prj_rotate_y(f.yrot);
    // Units count up along +x but along -z, hence the opposite signs: with unit size 100, base_x 2
    // and base_z 3 shift the field by (-200, 0, 300). pos then adds the part travelled within the
    // units.
    prj_translate(-f.unit_size_x * float(f.base_x), 0, float(f.base_z) * f.unit_size_z);
    prj_translate(-f.pos.x, 0, -f.pos.z);
    field_steps(&f, true);
    prj_pop_matrix();
  }
  SceneField& n = s->field_next;
  if (in_use(n)) {
    prj_push_matrix();
    // The next field is not scrolled by itself. It is lined up with the current field in x and set
    // unit_disp_z units ahead in -z, and it enters no collision while it waits.
    prj_translate(float(f.base_x) * f.unit_size_x, 0, 0);
    prj_translate(-n.unit_size_x * float(n.base_x), 0, 0);
    prj_translate(0, 0, -f.unit_size_z * float(f.unit_disp_z) * f.scl.z);
    field_steps(&n, false);
    prj_pop_matrix();
  }
  SceneField& c = s->field_connect;
  if (in_use(c)) {
    // The connecting field was already moved in ctrl_scene_field_connect, so only its area is
    // checked here before it is placed.
    check_area(&c);
    prj_push_matrix();
    prj_translate(-c.scl.x * c.unit_size_x * float(c.base_x), 0, c.scl.z * c.unit_size_z * float(c.base_z));
    prj_translate(-c.pos.x, 0, -c.pos.z);
    field_steps(&c, false);
    prj_pop_matrix();
  }
  prj_pop_matrix();
}

// The stage change (see the state table in the header of the task's notes).
void ctrl_scene_field_connect(Scene* s) {
  // conn_stat is the running state and conn_req the one to enter on the next pass. The states are
  // 0 idle, 1 set up the connecting field, 2 fade it in, 3 wait for a stage id, 4 wait for loading
  // and release, 5 swap fields, 6 fade out. A request made outside state 0 does not restart the
  // sequence.
  if (s->request_conn && s->conn_stat == 0) s->conn_req = 1;
  if (s->conn_req != s->conn_stat) s->conn_stat = s->conn_req;
  SceneField& c = s->field_connect;
  if (s->conn_stat != 0) {
    // An absolute connecting field moves 16 units per pass in -z whatever the scene speed and
    // takes 0.08 of the sideways speed; the other kind follows the scene speed.
    const Vector3f step = s->connect_absolute ? Vector3f(0.08f * s->spd.x, 0, -16) : Vector3f(s->spd.x, 0, s->spd.z);
    c.pos.x += step.x, c.pos.z += step.z;
    c.trip.x += step.x, c.trip.z += step.z;
  }
  switch (s->conn_stat) {
    case 1:
      s->connect_absolute = !is_obs_stage_connect_with_fuel_supply();
      init_field(&c, get_stage_data(s->connect_absolute ? STAGE_CONN_VALLEY : STAGE_CONN_CLOUD), false);
      set_field_connect_absolute(&c, s->connect_absolute);
      set_sky_alpha(c.sky_objid, 1);
      // This clears whatever request_scene_connect passed as imm when it opened the change; only a
      // value given after this point can shorten the closing in state 5.
      s->connect_immediate = false;
      s->conn_ratio = 0;
      s->conn_next_prepared = false;
      c.flag = (c.flag & ~SCN_FLD_DRAW) | SCN_FLD_CTRL | SCN_FLD_READY | SCN_FLD_NO_CLIP;
      s->conn_req = 2;
      break;
    case 2:
      // The step is 1/120, so the fade in takes about 120 passes.
      s->conn_ratio += 0.008333334f;
      if (s->conn_ratio >= 1.0f) {
        free_scene_starting_data();
        s->conn_req = 3;
        c.flag |= SCN_FLD_DRAW;
        s->conn_ratio = 1;
        // The background colour is copied while the old field still holds it. By now the
        // connecting field is at full alpha, so the old field can be destroyed behind it.
        c.popup.back_grd_color = s->field.popup.back_grd_color;
        dest_field(&s->field);
      }
      break;
    case 3:
      // A stage id outside the table is refused and the request dropped.
      if (s->stage_id_next != -1 && !valid_stage(s->stage_id_next)) s->stage_id_next = -1;
      // The sequence stays here, with the connecting field shown, until request_scene names a
      // stage.
      if (s->stage_id_next == -1) break;
      init_field(&s->field_next, get_stage_data(s->stage_id_next), s->flag & SCN_FLAG_REQ_SCN_IMM);
      s->sky_objid_next = s->field_next.sky_objid;
      // When both stages share a sky object it is neither shown again nor set to alpha 0, which
      // would hide the sky still in use.
      if (s->sky_objid_next != s->sky_objid) {
        show_sky(s->sky_objid_next, &s->field_next.sky_scl);
        set_sky_alpha(s->sky_objid_next, 0);
      }
      // The immediate flag serves one request, so it is dropped once init_field has received it.
      s->flag &= ~SCN_FLAG_REQ_SCN_IMM;
      s->stage_id_next = -1;
      s->conn_req = 4;
      break;
    case 4:
      if (!is_field_prepared(&s->field_next)) break;
      s->conn_next_prepared = true;
      // Loading alone does not end the wait: the caller must also withdraw the request with
      // request_scene_connect(false, ...). Until then is_scene_prepared reports true and the
      // connecting field stays.
      if (s->request_conn) break;
      // Both values are set so that the swap runs in this same pass and the sky blend for state 4
      // further down is not applied to the finished change.
      s->conn_req = s->conn_stat = 5;
      [[fallthrough]];
    case 5:
      // A shared sky must survive the swap, so the old one is deleted only if the ids differ.
      if (s->sky_objid != s->sky_objid_next) del_sky_object(s->sky_objid);
      s->sky_objid = s->sky_objid_next;
      c.flag &= ~SCN_FLD_DRAW;
      s->field = s->field_next;
      set_sky_alpha(s->field.sky_objid, 1);
      s->field.flag |= SCN_FLD_CTRL | SCN_FLD_READY;
      // The copy above took over what the next field held, so the source is cleared with
      // clear_field; dest_field here would tear down what the current field now uses.
      clear_field(&s->field_next);
      s->conn_req = 6;
      // With the ratio at 0 the next pass finds it at or below 0 after its first subtraction and
      // removes the connecting field at once.
      if (s->connect_immediate) s->conn_ratio = 0;
      break;
    case 6:
      // Half a second of frames; at least one, so the clouds always open.
      s->conn_ratio -= 1.0f / float(std::max(sec2frm(0.5f), 1));
      if (s->conn_ratio <= 0) {
        s->conn_req = 0;
        s->conn_ratio = 0;
        dest_field(&c);
      }
      break;
    default:
      break;
  }
  if (s->conn_stat == 0) return;
  // While the next stage waits, the two skies cross-fade with the player's progress: a ratio of
  // 0.25 leaves the old sky at 0.75 and gives the new one 0.25.
  if (s->conn_stat == 4 && s->sky_objid != s->sky_objid_next) {
    const float r = get_obs_stage_change_ratio();
    set_sky_alpha(s->sky_objid, 1 - r);
    set_sky_alpha(s->sky_objid_next, r);
    const Vector3f p(0, -get_player_altitude_change(), 0);
    set_sky_pos(s->sky_objid_next, &p);
  }
  Vector3f B;
  get_base_position(&B);
  // The connecting field is kept a fixed distance below the base, 128 or 1600 units by kind, and
  // its alpha follows conn_ratio through both fades.
  c.mov.y = s->connect_absolute ? B.y - 128 : B.y - 1600;
  c.alpha = s->conn_ratio;
  s->ofs.y = -0.0f;
  set_sky_pos(s->field.sky_objid, &s->ofs);
}

// Environment ids outside 0..28 send nothing (a negative id would index before the table).
void ctrl_scene_filter(Scene* s) {
  ScnEnvID id = 0;
  get_scnenv_param(&id);
  // Cleared first, so the pointer is set only in a pass that really sent a kalder request.
  s->kalder_sent = nullptr;
  if (id < 0 || id >= SCNENV_ID_MAX) return;
  s->fltdat = &kFlt[kFltRow[id]];
  // The row's requests last one pass: they are sent again every pass.
  FltReq glow{};
  glow.type = FILTER_TYPE_GLOW;
  glow.duration = 1;
  glow.param.glow = s->fltdat->glow;
  set_effect_filter(&glow);
  if (is_player_kalder_mode()) {
    s->kalder_req = s->fltdat->kalder;
    // The row is copied before its frame is set because the table is constant. The counter starts
    // at 0, grows by one each pass of the mode and returns to 0 when the mode ends, so the effect
    // starts over next time.
    s->kalder_req.frame = s->kalder_frame;
    s->kalder_frame += 1;
    s->kalder_sent = &s->kalder_req;
    FltReq kal{};
    kal.type = FILTER_TYPE_KALDER;
    kal.duration = 1;
    kal.param.kalder = s->kalder_req;
    set_effect_filter(&kal);
  } else {
    s->kalder_frame = 0;
  }
}

void ctrl_scene_lensflare(Scene*) {
  if (get_scnenv_param()->lensf.enable) request_scnenv_lensflare(1e8f);
}

void init_scene(void* w) {
  Scene* s = static_cast<Scene*>(w);
  std::memset(static_cast<void*>(s), 0, sizeof *s);
  s->flag = SCN_FLAG_DISPLAY | SCN_FLAG_BASESPEED;
  s->request_conn = false;
  s->stage_id = get_stage_id();
  // These must follow the memset: stage id 0 is valid, so a zeroed stage_id_next would read as a
  // request.
  s->stage_id_next = -1;
  s->sky_objid = s->sky_objid_next = OBJ_NULL;
  // A preload for another stage is given back here. One for this stage is kept until the first
  // stage change has faded in or the task ends.
  if (st_starting_stage_id != -1 && st_starting_stage_id != s->stage_id) {
    free_sets(st_starting_stage_id);
    st_starting_stage_id = -1;
  }
  s->fltdat = &kFlt[0];
  std::memset(dw_param, 0, sizeof dw_param);
  if (!valid_stage(s->stage_id)) {
    prj_tracef("init_scene: stage id %d refused\n", s->stage_id);
    // The task stays open with no field in use, which the per-pass code copes with through in_use.
    return;
  }
  init_field(&s->field, get_stage_data(s->stage_id), true);
  s->sky_objid = s->field.sky_objid;
  show_sky(s->sky_objid, &s->field.sky_scl);
  set_sky_alpha(s->sky_objid, 1);
  s->field.flag |= SCN_FLD_CTRL | SCN_FLD_READY;
}

void ctrl_scene(void* w) {
  Scene* s = static_cast<Scene*>(w);
  // Feedback has to come before the pass and update_dw_param after it, as the update would
  // otherwise overwrite edited values before they reached the field.
  feedback_dw_param(s);
  get_base_speed(&s->spd);
  if (!(s->flag & SCN_FLAG_BASESPEED)) s->spd = Vector3f(0, 0, 0);
  s->stage_id = get_stage_id();
  ctrl_scene_field_connect(s);
  ctrl_scene_field(s);
  ctrl_scene_filter(s);
  ctrl_scene_lensflare(s);
  s->count += 1;
  // The flag is raised again at the end of each pass, so disable_scene_basespeed holds the scene
  // still for one pass and must be repeated to hold it longer.
  s->flag |= SCN_FLAG_BASESPEED;
  update_dw_param(s);
}

void disp_scene(void* w) {
  Scene* s = static_cast<Scene*>(w);
  if (!(s->flag & SCN_FLAG_DISPLAY)) return;
  prj_push_unit_matrix();
  // The connecting field supplies the background colour when the current field has none to set, as
  // during the stretch where the old field is already destroyed.
  if (!set_field_background_color(&s->field)) set_field_background_color(&s->field_connect);
  disp_field(&s->field);
  disp_field(&s->field_next);
  disp_field(&s->field_connect);
  prj_pop_matrix();
  set_obj_state(1u << OBJPUT_NORMAL);
}

void dest_scene(void* w) {
  Scene* s = static_cast<Scene*>(w);
  free_scene_starting_data();
  dest_field(&s->field);
  dest_field(&s->field_next);
  dest_field(&s->field_connect);
  dest_field(&s->field_stack);
  del_all_sky_object();
  set_background_color(is_game_clear_all() ? Color(0) : Color(0x00FBFBFB));
}

void ctrl_scene_basic(void*) {}

// Search along a path for the point whose z is q.z, refining the step tenfold.
bool baseline_point(PathMotHandle& h, float qz, Vector3f* out) {
  Vector3f a, b;
  h.get_edge(&a, &b);
  // A z outside the span of the path's two end points is refused, and this is the only case that
  // returns false.
  if (qz < std::fmin(a.z, b.z) || qz > std::fmax(a.z, b.z)) return false;
  // The first step is a tenth of the path and at least 1. A path of 250 frames is searched with
  // steps 25, 2, 0.2, 0.02 and 0.002, each round starting from the last frame before the crossing.
  float step = std::floor(0.1f * h.max_frame());
  if (step <= 1) step = 1;
  float from = 0;
  for (int guard = 0; guard < 64; ++guard) {
    h.frame(from);
    Vector3f prev, cur;
    h.calc(&prev, nullptr);
    cur = prev;
    // The walk advances while z is above the target, so it finds the crossing on a path whose z
    // falls along its length.
    while (cur.z > qz && !h.is_end()) {
      prev = cur;
      from = h.frame();
      h.ctrl(step);
      h.calc(&cur, nullptr);
    }
    // Within 0.1 of the target either end of the last step is good enough; otherwise the nearer
    // one is kept in out while the step shrinks.
    if (std::fabs(prev.z - qz) <= 0.1f) return *out = prev, true;
    if (std::fabs(cur.z - qz) <= 0.1f) return *out = cur, true;
    *out = std::fabs(prev.z - qz) < std::fabs(cur.z - qz) ? prev : cur;
    step /= 10;
    if (step > 1) step = std::floor(step);
    if (step < 0.001f) return true;
  }
  return true;
}

}  // namespace

const ScnFltDat* get_scn_flt_dat(int env_id) {
  return (env_id >= 0 && env_id < SCNENV_ID_MAX) ? &kFlt[kFltRow[env_id]] : nullptr;
}

// Gives null unless the task is active. The public functions below depend on this for their
// behaviour when no scene is open.
Scene* get_scene_work() { return is_task_active_tid(TID_SCENE) ? work() : nullptr; }

void entry_task_scene(u32 attr) {
  // The sky task is entered before the scene, because init_scene already shows the sky of its
  // stage.
  entry_task_sky(attr);
  THD t = open_task(TID_SCENE, sizeof(Scene), TASK_PRIO_NORMAL);
  if (t) {
    set_task_func(t, init_scene, ctrl_scene, dest_scene, disp_scene);
    set_task_func_basic(t, ctrl_scene_basic);
    set_task_attribute(t, attr);
    exec_task_initialize(t);
  }
  entry_task_cloud_shadow(attr);
}

void request_scene(int stage, int flag) {
  Scene* s = get_scene_work();
  if (!s) return;
  if (!valid_stage(stage)) {
    prj_tracef("request_scene: stage id %d refused\n", stage);
    return;
  }
  // The id is only stored; it is used when the stage change reaches state 3, and a later request
  // before then replaces it.
  s->stage_id_next = stage;
  s->flag = flag ? (s->flag | SCN_FLAG_REQ_SCN_IMM) : (s->flag & ~SCN_FLAG_REQ_SCN_IMM);
}

// True opens a stage change and false lets it finish once the next field is prepared, so a full
// change needs both calls with a request_scene between or before them.
void request_scene_connect(bool flag, bool imm) {
  if (Scene* s = get_scene_work()) {
    s->request_conn = flag;
    s->connect_immediate = imm;
  }
}

bool is_scene_prepared() {
  const Scene* s = get_scene_work();
  // This stays true after the change has ended, until the next one is set up.
  return s && s->conn_next_prepared;
}
bool is_scene_connect_stable() {
  const Scene* s = get_scene_work();
  // True while the connecting field fully covers the scene, from the end of its fade in to the
  // start of its fade out.
  return s && std::fabs(s->conn_ratio - 1.0f) < 1e-5f;
}
int get_scene_stage_id() {
  const Scene* s = get_scene_work();
  if (!s) return -1;
  // During a stage change this is the stage of the field on show; get_stage_id, copied each pass,
  // may already name another.
  return in_use(s->field) ? s->field.stage_id : s->stage_id;
}
bool set_scene_display(bool display) {
  if (Scene* s = get_scene_work()) s->flag = display ? (s->flag | SCN_FLAG_DISPLAY) : (s->flag & ~SCN_FLAG_DISPLAY);
  return false;
}
void set_scene_independ(bool independ) {
  if (Scene* s = get_scene_work()) s->flag = independ ? (s->flag | SCN_FLAG_INDEPEND) : (s->flag & ~SCN_FLAG_INDEPEND);
}
void disable_scene_basespeed() {
  if (Scene* s = get_scene_work()) s->flag &= ~SCN_FLAG_BASESPEED;
}

void push_scene(int stage) {
  Scene* s = get_scene_work();
  // The stack holds a single field, so a second push before pop_scene is ignored.
  if (!s || in_use(s->field_stack)) return;
  if (!valid_stage(stage)) {
    prj_tracef("push_scene: stage id %d refused\n", stage);
    return;
  }
  del_sky_object(s->field.sky_objid);
  if (s->field.efhd_oso) efc_close(s->field.efhd_oso);
  // The effect is closed and its handle zeroed before the copy, so the stacked field does not
  // carry a handle that is no longer open.
  s->field.efhd_oso = 0;
  s->field_stack = s->field;
  init_field(&s->field, get_stage_data(stage), true);
  set_sky_alpha(s->field.sky_objid, 1);
  s->field.flag |= SCN_FLD_CTRL | SCN_FLD_READY;
  show_sky(s->field.sky_objid, &s->field.sky_scl);
  update_dw_param(s);
}

void pop_scene() {
  Scene* s = get_scene_work();
  if (!s || !in_use(s->field_stack)) return;
  del_sky_object(s->field.sky_objid);
  dest_field(&s->field);
  s->field = s->field_stack;
  // The field was moved back by copy, so the stack is only cleared. That also marks it free for
  // the next push_scene.
  clear_field(&s->field_stack);
  if (s->field.sky_objid != OBJ_NULL) show_sky(s->field.sky_objid, &s->field.sky_scl);
  update_dw_param(s);
}

void dest_scene_current() {
  Scene* s = get_scene_work();
  if (!s || !in_use(s->field)) return;
  del_sky_object(s->field.sky_objid);
  dest_field(&s->field);
}

// The shift loop is bounded: a trip of any length settles in at most the
// number of units it spans, and a unit of size 0 never crosses.
void skip_scene() {
  Scene* s = get_scene_work();
  if (!s) return;
  // While a scene is pushed, the stage the player travels through is the stacked one, so the trip
  // is added there.
  SceneField& f = in_use(s->field_stack) ? s->field_stack : s->field;
  if (!in_use(f)) return;
  Vector3f t;
  get_player_trip(&t);
  const float c = std::cos(-f.yrot), sn = std::sin(-f.yrot);
  const float rx = c * t.x + sn * t.z, rz = -sn * t.x + c * t.z;
  f.pos.x += rx, f.pos.z += rz;
  f.trip.x += rx, f.trip.z += rz;
  for (int guard = 0; guard < 1000000; ++guard) {
    // check_area works out the crossing and move_area shifts the units; the pair repeats until no
    // crossing is left in x or z.
    check_area(&f);
    move_area(&f);
    if (f.area_move_x == 0 && f.area_move_z == 0) break;
  }
}

float get_stage_height() {
  const Scene* s = get_scene_work();
  return s ? s->ofs.y : 0.0f;
}

int get_scene_baseline(const Scene* scene, const Vector3f& q, int index, Vector3f* pos) {
  if (!scene || !pos) return -1;
  const int stage = in_use(scene->field) ? scene->field.stage_id : scene->stage_id;
  const StageBaseLine* bl = get_stage_base_line(stage);
  if (!is_stage_absolute(stage) || !bl || bl->num <= 0) return -1;
  int best = -1;
  float best_d = 0;
  for (int i = 0; i < bl->num; ++i) {
    // A negative index searches all the base lines, another value just that one.
    if (index >= 0 && i != index) continue;
    PathMotHandle h;
    if (!h.set(bl->list[i])) continue;
    Vector3f p;
    if (!baseline_point(h, q.z, &p)) continue;
    const float d = (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z);
    // Squared distances suffice for the comparison. With equal distances the later line wins, and
    // pos is written only when a line is taken.
    if (best < 0 || d <= best_d) best = i, best_d = d, *pos = p;
  }
  return best;
}

int get_scene_baseline_position(const Vector3f& trip, int index, Vector3f* pos) {
  const Scene* s = get_scene_work();
  if (!s || !pos || !(s->field.flag & SCN_FLD_CTRL)) return -1;
  const SceneField& f = s->field;
  // G is the stage position of the field's origin: base_x 3, bl_ofs_unit_x 1, unit size 100 and
  // start.x 10 give 210. z is mirrored because units count towards -z.
  const Vector3f G(float(f.base_x - f.bl_ofs_unit_x) * f.unit_size_x + f.start.x, f.start.y,
                   -f.unit_size_z * float(f.base_z - f.bl_ofs_unit_z) + f.start.z);
  const Vector3f Q(G.x + trip.x, G.y + trip.y, G.z + trip.z);
  const int n = get_scene_baseline(s, Q, index, pos);
  // The point goes back to coordinates relative to the travelled field: with G.x 210 and f.trip.x
  // 5, a path point at x 220 becomes 5.
  if (n >= 0) *pos = Vector3f(pos->x - (G.x + f.trip.x), pos->y - (G.y + f.trip.y), pos->z - (G.z + f.trip.z));
  return n;
}

void load_scene_starting_data(bool imm) {
  const int s = get_stage_id();
  if (!valid_stage(s)) return;
  // With imm the sets are loaded on the spot; otherwise they are only requested, and
  // wait_scene_starting_data is polled until it returns false.
  for (OBJSET_INDEX o : get_stage_data(s)->objset)
    if (o != OBJSET_NULL) imm ? (void)load_objset(o) : (void)load_objset_request(o);
  st_starting_stage_id = s;
}

bool wait_scene_starting_data() {
  const int s = st_starting_stage_id, g = get_stage_id();
  if (!valid_stage(s)) return false;  // no preload: nothing to wait for
  OBJSET_INDEX first = OBJSET_NULL;
  for (OBJSET_INDEX o : get_stage_data(s)->objset)
    if (o != OBJSET_NULL && first == OBJSET_NULL) first = o;
  if (first == OBJSET_NULL) return true;
  if (wait_objset(first)) return true;
  if (g == s) return false;
  // The stage was changed while its preload ran. The old sets are freed only after the wait has
  // ended, then the new stage's sets are requested and the caller keeps polling.
  free_sets(s);
  st_starting_stage_id = -1;
  if (valid_stage(g)) {
    for (OBJSET_INDEX o : get_stage_data(g)->objset)
      if (o != OBJSET_NULL) load_objset_request(o);
    st_starting_stage_id = g;
  }
  return true;
}

void free_scene_starting_data() {
  if (st_starting_stage_id == -1) return;
  free_sets(st_starting_stage_id);
  st_starting_stage_id = -1;
}

const ScnFltDat* get_filter_param_dw() {
  const Scene* s = get_scene_work();
  return s ? s->fltdat : &kFlt[0];
}
// Skips the switch in slot 0, so the caller's first three values are the field scale.
float* get_stage_scale_dw() { return &dw_param[1]; }

void update_dw_param(Scene* s) {
  const SceneField& f = s->field;
  const Vector3f* v[6] = {&f.scl, &f.sky_scl, &f.ofs, &f.layer[0].ofs, &f.layer[1].ofs, &f.layer[2].ofs};
  for (int i = 0; i < 6; ++i) {
    // Triple i starts at slot 1 + 3 * i, so f.ofs, the third entry, fills slots 7, 8 and 9.
    dw_param[1 + 3 * i] = v[i]->x;
    dw_param[2 + 3 * i] = v[i]->y;
    dw_param[3 + 3 * i] = v[i]->z;
  }
}

void feedback_dw_param(Scene* s) {
  if (dw_param[0] == 0) return;
  SceneField& f = s->field;
  // The order must match the list in update_dw_param, or values would return to the wrong vectors.
  Vector3f* v[6] = {&f.scl, &f.sky_scl, &f.ofs, &f.layer[0].ofs, &f.layer[1].ofs, &f.layer[2].ofs};
  for (int i = 0; i < 6; ++i) *v[i] = Vector3f(dw_param[1 + 3 * i], dw_param[2 + 3 * i], dw_param[3 + 3 * i]);
}

float get_field_speed_ratio_dw() {
  const Scene* s = get_scene_work();
  return s ? s->field.spd_ratio : 1.0f;
}
void set_field_speed_ratio_dw(float r) {
  if (Scene* s = get_scene_work()) s->field.spd_ratio = r;
}

namespace {
void alpha_popup_error() {
  // "No stage is open." in EUC-JP.
  std::fprintf(stderr, "alpha_popup : Error. \xa5\xb9\xa5\xc6\xa1\xbc\xa5\xb8\xa4\xac\xb3\xab\xa4\xab\xa4\xec\xa4\xc6\xa4\xa4\xa4\xde\xa4\xbb\xa4\xf3\xa1\xa3\n");
}
// The stage's tuning file inside the debug directory (entered here, left by
// the caller after fclose); null, with the directory left, when it cannot be opened.
FILE* open_popup_file(const char* mode, char* name, size_t n) {
  std::snprintf(name, n, "popup_param_id%02d.txt", get_stage_id());
  push_debug_dir();
  FILE* fp = open_debug_file(name, mode);
  if (!fp) {
    std::fprintf(stderr, "Error can't open file %s\n", name);
    pop_debug_dir();
  }
  return fp;
}
}  // namespace

AlphaPopup* get_alpha_popup_dw() {
  static AlphaPopup zero;
  Scene* s = get_scene_work();
  if (s) return &s->field.popup;
  alpha_popup_error();
  zero = AlphaPopup{};
  return &zero;
}

void save_popup_param_dw() {
  Scene* s = get_scene_work();
  if (!s) return alpha_popup_error();
  char name[64];
  FILE* fp = open_popup_file("w", name, sizeof name);
  if (!fp) return;
  const AlphaPopup& p = s->field.popup;
  std::fprintf(fp, "VER.%d\n", 0);
  std::fprintf(fp, "\t\t{\n");
  std::fprintf(fp, "\t\t\tmPOPUP(\t%d,\t", 0);
  // The literal f after each number and the tabs must agree with the pattern in
  // load_popup_param_dw. Clip values are rounded to two decimals, and a colour with its top bit
  // set is written as a negative number.
  std::fprintf(fp, "%1.2ff,%1.2ff,%d,\t", double(p.near_alpha_clip), double(p.far_alpha_clip), int(p.back_grd_color));
  std::fprintf(fp, "),\n");
  std::fprintf(fp, "\t\t\tmPOPUPEND\n");
  std::fprintf(fp, "\t\t},\n");
  std::fclose(fp);
  pop_debug_dir();
  std::printf("Save scene env parameter ( %s )\n", name);
}

void load_popup_param_dw() {
  Scene* s = get_scene_work();
  if (!s) return alpha_popup_error();
  char name[64];
  FILE* fp = open_popup_file("r", name, sizeof name);
  if (!fp) return;
  char line[257];
  int ver = -1;
  if (std::fgets(line, sizeof line, fp) && std::sscanf(line, "VER.%d", &ver) == 1 && ver == 0) {
    while (std::fgets(line, sizeof line, fp)) {
      // The first nine characters also match the closing mPOPUPEND line, so that one is excluded
      // by its longer prefix.
      if (std::strncmp(line, "\t\t\tmPOPUP", 9) != 0 || std::strncmp(line, "\t\t\tmPOPUPEND", 12) == 0) continue;
      int id = 0, col = 0;
      float n = 0, f = 0;
      // Values are taken over only when all four numbers were read, and of several matching lines
      // the last one stays. The first number is read but not used.
      if (std::sscanf(line, "\t\t\tmPOPUP(\t%d,\t%ff,%ff,%d,\t),\n", &id, &n, &f, &col) == 4) {
        s->field.popup.near_alpha_clip = n;
        s->field.popup.far_alpha_clip = f;
        // The cast restores a colour saved as a negative number: -1 becomes 0xFFFFFFFF again.
        s->field.popup.back_grd_color = u32(col);
      }
    }
  }
  std::fclose(fp);
  pop_debug_dir();
  std::printf("Load popup parameter ( %s )\n", name);
}
