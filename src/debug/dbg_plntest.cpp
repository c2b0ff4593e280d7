/*
 * Shows one aircraft model at a time, turning at the origin, while the pad changes the model, its
 * level of detail and its effects. Control has two modes, swapped with SW_DEV_F2: one steps the
 * table row and the detail, the other moves a cursor over the switches. Both keep their results in
 * the PlaneTest work; drive then turns that state into aircraft attributes and an AcState, and the
 * display callback reads the same work for light, shadow and detail. A row change destroys and
 * recreates the aircraft, and drive is skipped for that frame.
 */
#include "debug/dbg_plntest.h"

#include <new>

#include "core/debug.h"
#include "core/matrix.h"
#include "core/task.h"
#include "debug/dbg_camera.h"
#include "debug/dbg_test.h"
#include "effect/effect.h"
#include "effect/particle.h"
#include "io/switch.h"
#include "player/aircraft_parts.h"
#include "render/light.h"
#include "render/object.h"
#include "render/objset.h"
#include "render/shadow.h"
#include "stage/oso.h"

namespace {

constexpr float kYawStep = 0.008726646f;  // half a degree a frame

// Indexed by DBPLN_SW, so the order has to follow the enum. The name at DBPLN_SW_SPD is shown with
// a number, the others with TRUE or FALSE.
const char* const dbpln_slct_name[DBPLN_SW_MAX] = {"ACTION     ", "SELF SHADOW", "BOOST      ",
                                                   "VP         ", "LIGHT      ", "SHIMMER    ",
                                                   "SPEED(0-1) ", "BILLBORAD  "};
const char* const lod_name[DBPLN_LOD_MAX] = {"LARGE", "MEDIUM", "SMALL"};

// One list serves both init_plntest and dest_plntest, so what is loaded and what is freed stay
// matched.
const OBJSET_INDEX kSets[] = {
    OBJSET_ENM,     OBJSET_AC,      OBJSET_ACF14,   OBJSET_ACF14P1, OBJSET_ACF14P2, OBJSET_ACF14P3,
    OBJSET_ACF14P4, OBJSET_ACF15,   OBJSET_ACF15P1, OBJSET_ACF15P2, OBJSET_ACF15P3, OBJSET_ACF15P4,
    OBJSET_ACF18,   OBJSET_ACF18P1, OBJSET_ACF18P2, OBJSET_ACF18P3, OBJSET_ACF18P4, OBJSET_ACENM,
    OBJSET_WP,      OBJSET_OSO,     OBJSET_EF,
};

// The switches and the aircraft attributes they stand for.
const struct {
  // MOVAL, SHADOW and SPD have no entry: drive passes the first and the last on as arguments, and
  // the shadow is chosen at display time.
  DBPLN_SW sw;
  u32 attr;
} kSwAttr[] = {
    {DBPLN_SW_BOOST, ACATTR_EFCT_BOOST},        {DBPLN_SW_VP, ACATTR_EFCT_VP},
    {DBPLN_SW_LIGHT, ACATTR_EFCT_LIGHT},        {DBPLN_SW_SHIM, ACATTR_EFCT_SHIM},
    {DBPLN_SW_BILLBOARD, ACATTR_USE_BILLBOARD},
};

// The three player types in four colours and three patterns, every other
// type once, then the player types' special liveries.
struct Table {
  DbPlnInfo row[DBPLN_IDX_MAX];
  // Pattern varies fastest, then colour, then type: row 17 = 12 + 3 + 2 is the F-15E in colour 1
  // with the refuel pattern. The first loop fills 3 * 4 * 3 = 36 rows and the last 9, which leaves
  // 36 of the 81 for the middle one. Nothing here checks n, so a change to the ACID range must go
  // with a change to DBPLN_IDX_MAX.
  Table() {
    const ACPTN ptn[3] = {ACPTN_FLIGHT, ACPTN_GEAR, ACPTN_REFUEL};
    int n = 0;
    for (ACID t : {ACID_F14D, ACID_F15E, ACID_FA18E})
      for (int col = 0; col < 4; ++col)
        for (ACPTN p : ptn) row[n++] = {t, col, p};
    for (int t = ACID_F4E; t < ACID_F14D_LV; ++t) row[n++] = {ACID(t), 0, ACPTN_FLIGHT};
    for (ACID t : {ACID_F14D_LV, ACID_F15E_LV, ACID_FA18E_LV})
      for (ACPTN p : ptn) row[n++] = {t, 0, p};
  }
};
// Built on the first call and kept until the program ends, so references handed out by plntest_row
// stay valid.
const Table& table() {
  static const Table t;
  return t;
}

void create(PlaneTest* w) {
  const DbPlnInfo& r = plntest_row(w->idx);
  w->achd = create_aircraft(r.type, r.col, r.ptn, ACATTR_PLAYER, -1);
}

// Steps are clamped, so pushing past either end leaves idx as it was and the aircraft is not
// rebuilt.
void ctrl_disp_mode(PlaneTest* w) {
  const int idx = plntest_step_row(w->idx, dbg_rep(SW_PUSH4) ? 1 : dbg_rep(SW_MISSILE) ? -1 : 0);
  w->lod = dbg_step_clamp(w->lod, dbg_rep(SW_GUN) ? 1 : dbg_rep(SW_KALDER) ? -1 : 0, 0, DBPLN_LOD_MAX - 1);
  if (dbg_trg(SW_START)) w->pause = !w->pause;
  // Pause stops only this turn; drive still runs, so the moving parts and effects go on. The turn
  // also rests in select mode, which does not come through here.
  if (!w->pause) w->rot.y += kYawStep;
  if (idx != w->idx) {
    // The old aircraft goes first because create overwrites the handle, after which it could no
    // longer be destroyed.
    destroy_aircraft(w->achd);
    w->idx = idx;
    create(w);
    w->ac_change = true;
  }
}

// The cursor wraps at both ends. On the speed entry left and right step spd_cf by 0.01 with key
// repeat; elsewhere either key flips the switch once per press, so a held key does not make it
// flicker.
void ctrl_select_mode(PlaneTest* w) {
  if (dbg_rep(SW_DOWN)) w->cursor = dbg_step_wrap(w->cursor, 1, DBPLN_SW_MAX);
  if (dbg_rep(SW_UP)) w->cursor = dbg_step_wrap(w->cursor, -1, DBPLN_SW_MAX);
  if (w->cursor == DBPLN_SW_SPD) {
    if (dbg_rep(SW_RIGHT)) w->spd_cf = plntest_step_speed(w->spd_cf, 0.01f);
    if (dbg_rep(SW_LEFT)) w->spd_cf = plntest_step_speed(w->spd_cf, -0.01f);
  } else if (dbg_trg(SW_RIGHT | SW_LEFT)) {
    w->sw[w->cursor] = !w->sw[w->cursor];
  }
}

// Rewrites the attributes from the switches on each call, so a newly created aircraft picks up the
// current settings at its first drive without create knowing about them.
void drive(PlaneTest* w) {
  set_aircraft_attr(w->achd, ACATTR_ACT_NON);
  for (const auto& s : kSwAttr) {
    if (w->sw[s.sw])
      set_aircraft_attr(w->achd, s.attr);
    else
      clr_aircraft_attr(w->achd, s.attr);
  }
  clr_aircraft_attr(w->achd, ACATTR_EFCT_LIGHT_B);
  auto_action_parts(w->achd, w->sw[DBPLN_SW_MOVAL], w->spd_cf);
  AcState st;
  st.mnv = ACMNV_NON;
  st.speed_ratio = st.power = w->spd_cf;
  // The matrix stack is used as a calculator: the yaw matrix is built on a pushed unit matrix,
  // copied to st.mat and popped, which leaves the caller's matrix as it was.
  prj_push_unit_matrix();
  prj_rotate_y(w->rot.y);
  prj_get_matrix(&st.mat);
  prj_pop_matrix();
  w->mat = st.mat;
  st.pos = Vector3f(0, 0, 0);
  st.rot = Vector3f(0, w->rot.y, 0.1f);
  st.splash_ratio = 0;
  ctrl_aircraft(w->achd, &st);
}

void init_plntest(void* p) {
  PlaneTest* w = new (p) PlaneTest{};
  // The work starts zeroed, and zero would mean DBPLN_MODE_SELECT, so the display mode is set
  // explicitly. Row 0 and the LARGE detail come from the zeroing.
  w->mode = DBPLN_MODE_DISP;
  w->enable = true;
  for (OBJSET_INDEX s : kSets) load_objset(s);
  w->spd_cf = 1;
  w->sw[DBPLN_SW_MOVAL] = w->sw[DBPLN_SW_SHADOW] = true;
  // Orbiting the model at the origin.
  const Vector3f origin(0, 0, 0);
  start_debug_camera(&origin, &origin, 10, DBGCAM_ATTR_INTEREST | DBGCAM_ATTR_SHORT);
  create(w);
  entry_task_oso(0);
  entry_task_particle(0);
  entry_task_effect(0);
  keep_dbg_test_backcolor(&w->backcolor_backup);
}

void ctrl_plntest(void* p) {
  PlaneTest* w = static_cast<PlaneTest*>(p);
  if (check_dbg_test_exit(true)) return;
  if (dbg_trg(SW_DEV_F2)) w->mode = w->mode == DBPLN_MODE_DISP ? DBPLN_MODE_SELECT : DBPLN_MODE_DISP;
  w->ac_change = false;
  if (w->mode == DBPLN_MODE_DISP)
    ctrl_disp_mode(w);
  else
    ctrl_select_mode(w);
  // ac_change holds for one frame only, as it is cleared before the mode code runs; the new
  // aircraft is driven from the next frame on.
  if (!w->ac_change) drive(w);
  if (dbg_trg(DBGSW_THUMB_L) && dbg_now(SW_PUSH5) && dbg_now(SW_PUSH7))
    cycle_dbg_test_backcolor(&w->backcolor_id);
}

void dest_plntest(void* p) {
  PlaneTest* w = static_cast<PlaneTest*>(p);
  close_debug_camera();
  for (OBJSET_INDEX s : kSets) free_objset(s);
  destroy_aircraft(w->achd);
  w->achd = ACHD_NULL;
  w->enable = false;
  restore_dbg_test_backcolor(w->backcolor_backup);
  end_dbg_test();
}

// Each push here has its pop: a shadow is pushed in both branches, with SHADOW_ID_NON when
// switched off, so the pops need no condition and run in the reverse order, shadow before light.
void disp_plntest(void* p) {
  const PlaneTest* w = static_cast<const PlaneTest*>(p);
  if (!w->enable) return;
  const ACID type = plntest_row(w->idx).type;
  push_set_light(type >= ACID_F14D && type <= ACID_FA18E ? LIGHT_ID_PLAYER : LIGHT_ID_ENEMY);
  const Point3f at(w->pos.x, w->pos.y, w->pos.z);
  if (w->sw[DBPLN_SW_SHADOW])
    push_set_shadow(SHADOW_ID_MAP1, &at);
  else
    push_set_shadow(SHADOW_ID_NON);
  prj_push_unit_matrix();
  prj_translate(w->pos);
  prj_rotate_y(w->rot.y);
  prj_apply_matrix_to_gl();
  // The billboard stands in for the SMALL detail only; at lod 0 and 1 the switch has no effect on
  // the detail chosen here.
  const bool board = w->lod == 2 && w->sw[DBPLN_SW_BILLBOARD];
  disp_aircraft(w->achd, board ? ACLOD_Z : ACLOD(w->lod));
  prj_pop_matrix();
  set_obj_state(1);
  pop_shadow();
  pop_light();
  db_locate(25, 35);
  db_printf("[ PLANE TEST ]\n");
  db_printf("\n");
  db_printf("Index(SHIKAKU/MARU):%d\n", w->idx);
  db_printf("Lod  (SANKAKU/BATSU):%s\n", lod_name[w->lod]);
  if (w->mode == DBPLN_MODE_SELECT) {
    for (int i = 0; i < DBPLN_SW_MAX; ++i) {
      db_locate(30, float(25 + i));
      if (i == DBPLN_SW_SPD)
        db_printf("%s : %.3f", dbpln_slct_name[i], double(w->spd_cf));
      else
        db_printf("%s : %s", dbpln_slct_name[i], w->sw[i] ? "TRUE" : "FALSE");
    }
    disp_dbg_test_mark(31, float(25 + w->cursor));
  }
  disp_dbg_test_counts(1, 3, 13, true);
}

}  // namespace

void start_plntest() {
  start_dbg_test<PlaneTest>(fourcc("PLNT"), TASK_PRIO_06, DBGTEST_SLEEP_FIRST, init_plntest, ctrl_plntest,
                            dest_plntest, disp_plntest);
}

// An index out of range falls back to row 0 instead of failing, so the result can be used without
// a check.
const DbPlnInfo& plntest_row(int idx) { return table().row[idx >= 0 && idx < DBPLN_IDX_MAX ? idx : 0]; }

int plntest_step_row(int idx, int d) { return dbg_step_clamp(idx, d, 0, DBPLN_IDX_MAX - 1); }

float plntest_step_speed(float spd_cf, float d) { return dbg_step_clamp(spd_cf, d, 0.0f, 1.0f); }
