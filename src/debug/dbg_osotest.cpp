/*
 * Creates one object at a time from the chosen set and plays, pauses, breaks or recreates it.
 * Control handles pause and the display switches first, then goes either to the camera keys or to
 * the set keys, because the two modes share buttons. Changing the set replaces the loaded data and
 * creates the first object; changing the index only recreates the object. The id in OsoTest links
 * the steps and is 0 when there is no object.
 */
#include "debug/dbg_osotest.h"

#include "core/debug.h"
#include "core/task.h"
#include "debug/dbg_camera.h"
#include "debug/dbg_test.h"
#include "debug/debug_mode.h"
#include "io/switch.h"
#include "render/objset.h"

namespace {

// Indexed by set number. OBJSET_MAX marks a set without an object set, as for set 0, which is
// current until a set key is pressed.
const int st_data[3] = {OBJSET_MAX, OBJSET_OSOVIEW, OBJSET_OSO};

void release_set(int set) {
  const int objset = osotest_objset(set);
  if (objset != OBJSET_MAX) free_objset(OBJSET_INDEX(objset));
}

void clear_all() {
  osoDeleteAll();
  osoFreeSetAll();
}

// Replaces the current object, so it also serves as a reset. The name packs the set into the top
// byte and the index into the next: set 1, index 2 gives 0x01020000. An index above 255 would
// spill into the set's byte.
void create(OsoTest* w) {
  if (w->id) osoDelete(w->id);
  OsoArng a;
  osoInitArrange(&a);
  a.name = (u32(w->set) << 24) | (u32(w->idx) << 16);
  a.own = 1;
  a.pos = Vector3f(0, 0, 0);
  a.rot = Vector3f(0, 0, 0);
  w->id = osoCreateByArrange(&a);
}

void change_set(OsoTest* w, int set) {
  // Objects and set data go before the object set is released. The id is then cleared so that
  // create doesn't delete an object that is already gone.
  clear_all();
  w->id = 0;
  release_set(w->set);
  w->set = set;
  const int objset = osotest_objset(set);
  if (objset != OBJSET_MAX) load_objset(OBJSET_INDEX(objset));
  // The count comes from loading the set, so it is valid only from here on, and the index restarts
  // at 0.
  w->max_idx = osoLoadSet(set);
  w->idx = 0;
  create(w);
}

void ctrl_set_mode(OsoTest* w) {
  int set = w->set;
  // From the initial set 0 either key leads to set 1, as the result is held within 1..2. A step
  // that changes nothing doesn't reload the set.
  if (dbg_rep(SW_GUN)) set = osotest_step_set(set, 1);
  if (dbg_rep(SW_PUSH4)) set = osotest_step_set(set, -1);
  if (set != w->set) change_set(w, set);
  int idx = w->idx;
  if (dbg_rep(SW_MISSILE)) ++idx;
  if (dbg_rep(SW_KALDER)) --idx;
  // A step of 0 is used just to hold the index within the set; an empty or unloaded set gives 0.
  idx = w->max_idx > 0 ? dbg_step_clamp(idx, 0, 0, w->max_idx - 1) : 0;
  if (idx != w->idx) {
    w->idx = idx;
    create(w);
  }
  // Read again on every pass, after any recreation above, so the display shows the current object.
  w->name = osoGetNameString(w->id);
  w->sec = osoGetDynamicsSec(w->id);
  w->end = osoGetDynamicsEnd(w->id);
  const float a1 = dbg_analog(1);
  // The speed keys work only while the stick is near its centre. A new speed is used the next time
  // the dynamics are started.
  if (a1 > -0.5f && a1 < 0.5f) {
    if (dbg_rep(SW_UP)) w->spd += 0.1f;
    if (dbg_rep(SW_DOWN)) w->spd -= 0.1f;
  }
  if (dbg_trg(SW_PUSH7)) osoStartDynamics(w->id, -1, w->spd);
  if (dbg_trg(SW_PUSH8)) {
    osoBreak(w->id);
    osoSetHit(w->id, 1);
  }
  if (dbg_trg(SW_PUSH6)) create(w);
}

void init_dbg_osotest(void* p) {
  OsoTest* w = static_cast<OsoTest*>(p);
  *w = OsoTest{};
  w->spd = 1;
  w->cam_pos = dbg_test_cam_pos;
  w->cam_ang = dbg_test_cam_rot;
  open_dbg_test_camera(w->cam_pos, w->cam_ang);
  clear_all();
  // The set is 0 here, which has no object set, so nothing is freed.
  release_set(w->set);
  entry_task_oso_debug(0);
}

void ctrl_dbg_osotest(void* p) {
  OsoTest* w = static_cast<OsoTest*>(p);
  // START alone toggles the pause; together with SW_DEV_F2, or when the debug mode input is on, it
  // closes the test.
  if (dbg_trg(SW_START)) {
    if (dbg_now(SW_DEV_F2) || check_input_debug_mode()) {
      close_task_myself();
      return;
    }
    w->pause = !w->pause;
  }
  // While paused a select pulse lets the dynamics run for one frame.
  osoPauseDynamics(w->id, w->pause && !dbg_rep(SW_DEV_F2));
  if (dbg_trg(DBGSW_THUMB_R)) w->help_disp = !w->help_disp;
  if (dbg_trg(DBGSW_THUMB_L)) w->camera_flag = !w->camera_flag;
  if (dbg_trg(SW_PUSH5)) w->sys_flag = !w->sys_flag;
  // Returning here keeps shared buttons apart: SW_PUSH6 reopens the camera in this mode but
  // recreates the object in the other.
  if (w->camera_flag) {
    if (dbg_trg(SW_PUSH6)) open_dbg_test_camera(w->cam_pos, w->cam_ang);
    if (dbg_trg(SW_PUSH5)) w->marker_disp = !w->marker_disp;
    return;
  }
  ctrl_set_mode(w);
}

void dest_dbg_osotest(void* p) {
  OsoTest* w = static_cast<OsoTest*>(p);
  clear_all();
  release_set(w->set);
  close_task(get_task_tid(TID_OSO));
  close_debug_camera();
  end_dbg_test();
}

// Each line carries its own newline, so one db_locate is enough for the whole block.
void disp_help(float col, const char* const* lines, int n) {
  db_locate(col, 15);
  for (int i = 0; i < n; ++i) db_printf("%s", lines[i]);
}

const char* const camera_help[] = {
    "    [STKR_THUMB]: THIS HELP \n",
    "    [STKL_THUMB]: CAMERA CTRL \n",
    "[START / SELECT]: PAUSE / COMA \n",
    "            [L2]: DISP MARKER \n",
};
const char* const set_help[] = {
    "        [STKR_THUMB]: THIS HELP \n",      "        [STKL_THUMB]: CAMERA CTRL \n",
    "    [START / SELECT]: PAUSE / COMA \n",   "           [SANKAKU]: SET+ \n",
    "           [SHIKAKU]: SET- \n",           "              [MARU]: OSO+ \n",
    "              [BATU]: OSO- \n",           "         [UP / DOWN]: DYNAMICS SPEED \n",
    "                [L2]: PLAY DYNAMICS \n",  "              [TRGR]: BREAK \n",
    "                [R2]: RESET DYNAMICS \n", "      [BLACK DCLICK]: DISP COLI \n",
};

void disp_dbg_osotest(void* p) {
  const OsoTest* w = static_cast<const OsoTest*>(p);
  if (w->sys_flag) put_dbg_test_grid();
  if (w->pause) {
    db_locate(22, 3);
    db_printf("[P A U S E]\n");
  }
  db_locate(17, 36);
  db_printf("[STKR_THUMB]: HELP \n");
  if (w->camera_flag) {
    db_locate(5, 4);
    db_printf("[CAMERA]\n");
    if (w->help_disp) disp_help(10, camera_help, int(sizeof camera_help / sizeof *camera_help));
    return;
  }
  db_locate(5, 4);
  db_printf("[SET]\n");
  db_locate(5, 5);
  db_printf("set:    %d/  \n", w->set);
  db_printf("idx:    %d/%d\n", w->idx, w->max_idx);
  db_printf("name:   %s\n", w->name ? w->name : "");
  const char* src = osoGetSrcNameDebug(w->id);
  db_printf("src:    %s\n", src ? src : "");
  db_printf("spd:    %3.1f \n", double(w->spd));
  db_printf("sec:    %3.3f/%3.3f \n", double(w->sec), double(w->end));
  // Seconds are shown as frames at 60 per second: 0.5 s reads as frame 30.
  db_printf("frame:  %3.3f/%3.3f \n", double(w->sec * 60), double(w->end * 60));
  if (w->help_disp) disp_help(10, set_help, int(sizeof set_help / sizeof *set_help));
}

}  // namespace

void start_osotest() {
  start_dbg_test<OsoTest>(TID_DEBUG_OSOTEST, TASK_PRIO_04, DBGTEST_SINGLE, init_dbg_osotest, ctrl_dbg_osotest,
                          dest_dbg_osotest, disp_dbg_osotest);
}

int osotest_step_set(int set, int d) { return dbg_step_clamp(set, d, 1, 2); }

// A set number outside the table gives OBJSET_MAX too, so callers need only one test for having no
// object set.
int osotest_objset(int set) { return set >= 0 && set < 3 ? st_data[set] : OBJSET_MAX; }
