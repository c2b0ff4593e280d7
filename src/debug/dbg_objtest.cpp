/*
 * Lets the user pick an object set, then an object in it, and draws that object. Control is a
 * state machine that handles one mode per pass: choose a set, request it, wait for it, build its
 * object list, choose an object, show it. Leaving the display rebuilds the list, and leaving the
 * object list returns to the sets. The lists are sorted by name, so a cursor is a list position
 * and must be mapped through the list to get an id. The loaded flags record which sets have to be
 * freed at the end.
 */
#include "debug/dbg_objtest.h"

#include <algorithm>
#include <cstring>

#include "core/debug.h"
#include "core/matrix.h"
#include "core/task.h"
#include "debug/dbg_camera.h"
#include "debug/dbg_test.h"
#include "debug/debug_mode.h"
#include "io/switch.h"
#include "render/object.h"
#include "render/rndpass.h"

namespace {

const char* name_or_empty(const char* s) { return s ? s : ""; }

// The mode is set as well, so if control runs again before the task closes, it only repeats the
// close request.
void quit(ObjTest* w) {
  w->mode = OBJ_TEST_MODE_QUIT;
  close_task_myself();
}

bool chosen() { return dbg_trg(SW_GUN | SW_START | SW_PUSH4); }

// Needs objset_index to name a set whose loading has finished. The list holds at most 1000
// objects, but objdata_num keeps the full count, so stepping in the display mode also reaches
// objects beyond the list.
void build_object_list(ObjTest* w) {
  const OBJSET_INDEX set = OBJSET_INDEX(w->objset_index);
  const u32 num = std::min<u32>(get_object_num_binary(set), OBJTEST_OBJ_MAX);
  w->objdata_num = int(get_object_num_binary(set));
  w->objdata_start_index = make_objid(set, 0);
  w->objdata_list_num = int(num);
  for (u32 i = 0; i < num; ++i) w->objdata_index_list[i] = make_objid(set, int(i));
  // Missing names compare as empty strings, since strcmp can't take null, and so come first. The
  // stable sort keeps equal names in id order.
  std::stable_sort(w->objdata_index_list, w->objdata_index_list + num, [](u32 a, u32 b) {
    return std::strcmp(name_or_empty(get_object_name_binary(a)), name_or_empty(get_object_name_binary(b))) <
           0;
  });
  w->objdata_sel_index = 0;
  w->objdata_index = w->objdata_start_index;
}

// Gives the position in the sorted list, or 0 when the id isn't listed, as for an object beyond
// the 1000.
int list_position(const ObjTest* w, u32 id) {
  for (int i = 0; i < w->objdata_list_num; ++i)
    if (w->objdata_index_list[i] == id) return i;
  return 0;
}

void ctrl_sel_objset(ObjTest* w) {
  if (check_input_debug_mode()) return quit(w);
  int c = w->objset_sel_index;
  if (dbg_rep(SW_DOWN)) c = objtest_step_set_cursor(c, 1);
  if (dbg_rep(SW_UP)) c = objtest_step_set_cursor(c, -1);
  if (dbg_trg(SW_RIGHT)) c = objtest_step_set_cursor(c, OBJTEST_PAGE);
  if (dbg_trg(SW_LEFT)) c = objtest_step_set_cursor(c, -OBJTEST_PAGE);
  w->objset_sel_index = c;
  if (chosen()) {
    // The cursor counts in name order, so the list turns it into the real set index.
    w->objset_next_index = w->objset_index_list[c];
    w->mode = OBJ_TEST_MODE_REQ_OBJSET;
  } else if (dbg_trg(SW_MISSILE | SW_KALDER)) {
    quit(w);
  }
}

void ctrl_req_objset(ObjTest* w) {
  // The previous set goes before the next one is loaded, so this test holds at most one at a time.
  // The check for 0 or above is needed on the first request, when objset_index is still -1 and
  // can't index loaded.
  if (w->objset_index >= 0 && w->loaded[w->objset_index]) {
    free_objset(OBJSET_INDEX(w->objset_index));
    w->loaded[w->objset_index] = false;
  }
  w->objset_index = w->objset_next_index;
  // Only a load that reports success is marked, so dest_objtest frees just what this test took.
  if (load_objset(OBJSET_INDEX(w->objset_index))) w->loaded[w->objset_index] = true;
  w->mode = OBJ_TEST_MODE_WAIT_OBJSET;
}

void ctrl_sel_objdata(ObjTest* w) {
  if (check_input_debug_mode() || dbg_trg(SW_MISSILE | SW_KALDER)) {
    // The set stays loaded on the way back to the set list; it is freed by the next request or
    // when the test closes.
    w->mode = OBJ_TEST_MODE_SEL_OBJSET;
    return;
  }
  int c = w->objdata_sel_index;
  const int n = w->objdata_list_num;
  if (dbg_rep(SW_DOWN)) c = objtest_step_obj_cursor(c, 1, n);
  if (dbg_rep(SW_UP)) c = objtest_step_obj_cursor(c, -1, n);
  if (dbg_trg(SW_RIGHT)) c = objtest_step_obj_cursor(c, 5, n);
  if (dbg_trg(SW_LEFT)) c = objtest_step_obj_cursor(c, -5, n);
  w->objdata_sel_index = c;
  // An empty set has no object to show, so it can't enter the display mode.
  if (chosen() && n > 0) {
    w->objdata_index = w->objdata_index_list[c];
    open_dbg_test_camera(w->cam_pos, w->cam_ang);
    w->mode = OBJ_TEST_MODE_DISP_OBJDATA;
  }
}

void ctrl_disp_objdata(ObjTest* w) {
  if (check_input_debug_mode() || dbg_trg(SW_KALDER)) {
    // With the flag left on, the selection mode would go straight back to the display. Passing
    // through INIT_OBJDATA also puts the list cursor back to 0.
    w->skip_sel_flag = false;
    w->mode = OBJ_TEST_MODE_INIT_OBJDATA;
    return;
  }
  // Steps in id order within the set, not in the name order of the list.
  if (dbg_trg(SW_GUN)) w->objdata_index = objtest_step_object(w->objdata_index, 1, w->objdata_num);
  if (dbg_trg(SW_MISSILE)) w->objdata_index = objtest_step_object(w->objdata_index, -1, w->objdata_num);
  if (dbg_trg(SW_START)) open_dbg_test_camera(w->cam_pos, w->cam_ang);
  if (dbg_trg(SW_DEV_F2) && !dbg_now(0xF000)) w->disp_grid_flag = !w->disp_grid_flag;
  if (dbg_trg(DBGSW_THUMB_L) && dbg_now(SW_PUSH5) && dbg_now(SW_PUSH7))
    cycle_dbg_test_backcolor(&w->backcolor_id);
  if (is_keyboard_clicked('i')) w->disp_immediate_flag = !w->disp_immediate_flag;
}

void init_objtest(void* p) {
  ObjTest* w = static_cast<ObjTest*>(p);
  *w = ObjTest{};
  // Saved before the display mode can cycle the background colour, so dest_objtest can put it
  // back.
  keep_dbg_test_backcolor(&w->backcolor_backup);
  w->mode = OBJ_TEST_MODE_INIT;
  w->objset_index = -1;
  w->cam_pos = dbg_test_cam_pos;
  w->cam_ang = dbg_test_cam_rot;
  open_dbg_test_camera(w->cam_pos, w->cam_ang);
  // Starts with each set at its own index, then sorts by name; the contents stay the same for the
  // life of the test.
  for (int i = 0; i < OBJSET_MAX; ++i) w->objset_index_list[i] = i;
  std::stable_sort(w->objset_index_list, w->objset_index_list + OBJSET_MAX, [](i32 a, i32 b) {
    return std::strcmp(name_or_empty(get_objset_name(OBJSET_INDEX(a))),
                       name_or_empty(get_objset_name(OBJSET_INDEX(b)))) < 0;
  });
}

void ctrl_objtest(void* p) {
  ObjTest* w = static_cast<ObjTest*>(p);
  if (dbg_trg(SW_TEST)) return quit(w);
  switch (w->mode) {
    case OBJ_TEST_MODE_INIT:
      w->mode = OBJ_TEST_MODE_SEL_OBJSET;
      break;
    case OBJ_TEST_MODE_SEL_OBJSET:
      if (w->skip_sel_flag)
        w->mode = OBJ_TEST_MODE_REQ_OBJSET;
      else
        ctrl_sel_objset(w);
      break;
    case OBJ_TEST_MODE_REQ_OBJSET:
      ctrl_req_objset(w);
      break;
    case OBJ_TEST_MODE_WAIT_OBJSET:
      // A nonzero result means the set isn't ready, so the mode stays here and asks again on the
      // next pass.
      if (!wait_objset(OBJSET_INDEX(w->objset_index))) w->mode = OBJ_TEST_MODE_INIT_OBJDATA;
      break;
    case OBJ_TEST_MODE_INIT_OBJDATA:
      build_object_list(w);
      w->mode = OBJ_TEST_MODE_SEL_OBJDATA;
      break;
    case OBJ_TEST_MODE_SEL_OBJDATA:
      if (w->skip_sel_flag)
        w->mode = OBJ_TEST_MODE_DISP_OBJDATA;
      else
        ctrl_sel_objdata(w);
      break;
    case OBJ_TEST_MODE_DISP_OBJDATA:
      ctrl_disp_objdata(w);
      break;
    case OBJ_TEST_MODE_QUIT:
      close_task_myself();
      break;
  }
}

void dest_objtest(void* p) {
  ObjTest* w = static_cast<ObjTest*>(p);
  for (int i = 0; i < OBJSET_MAX; ++i)
    if (w->loaded[i]) free_objset(OBJSET_INDEX(i));
  close_debug_camera();
  restore_dbg_test_backcolor(w->backcolor_backup);
  end_dbg_test();
}

void disp_title() {
  db_locate(30, 1);
  db_printf("OBJECT TEST");
}

void disp_object(const ObjTest* w) {
  // The unit matrix places the object at the world origin. The pop must follow the draw, so that
  // the grid and later drawing get the previous matrix back.
  prj_push_unit_matrix();
  prj_apply_matrix_to_gl();
  if (w->disp_immediate_flag)
    put_obj_debug(w->objdata_index);
  else
    put_obj(w->objdata_index);
  prj_pop_matrix();
  if (w->disp_grid_flag) put_dbg_test_grid();
  disp_title();
  db_locate(10, 2);
  db_printf("SET   : %s\n", name_or_empty(get_objset_name(OBJSET_INDEX(w->objset_index))));
  db_printf("DATA  : %s (%3d)\n", name_or_empty(get_object_name_binary(w->objdata_index)),
            list_position(w, w->objdata_index));
  disp_dbg_test_counts(2, 5, 14, false);
  u32 cpu = 0, gpu = 0;
  rndpass_get_pass_time(4, &cpu, &gpu);
  db_locate(30, 5);
  db_printf("CPU TIME : %4d\n", int(cpu));
  db_printf("GPU TIME : %4d\n", int(gpu));
  db_locate(40, 39);
  db_printf(w->disp_immediate_flag ? "IMMEDIATE\n" : "DISPLAY LIST\n");
}

void disp_objtest(void* p) {
  const ObjTest* w = static_cast<const ObjTest*>(p);
  switch (w->mode) {
    case OBJ_TEST_MODE_SEL_OBJSET:
      disp_title();
      db_locate(5, 3);
      db_printf("OBJECT SET LIST");
      // Columns of 25 names, 10 text units apart: entry 30 goes to column 20, row 10.
      for (int i = 0; i < OBJSET_MAX; ++i)
        disp_dbg_test_line(float(10 + 10 * (i / OBJTEST_PAGE)), float(5 + i % OBJTEST_PAGE),
                           i == w->objset_sel_index, "%s",
                           name_or_empty(get_objset_name(OBJSET_INDEX(w->objset_index_list[i]))));
      break;
    case OBJ_TEST_MODE_SEL_OBJDATA: {
      disp_title();
      db_locate(5, 3);
      db_printf("OBJECT DATA LIST");
      // Only the cursor's page is drawn: with the cursor at 30 the page starts at 25, so entry 30
      // lands on row 10.
      const int first = objtest_page_first(w->objdata_sel_index);
      for (int i = first; i < w->objdata_list_num && i < first + OBJTEST_PAGE; ++i)
        disp_dbg_test_line(10, float(5 + i - first), i == w->objdata_sel_index, "%.3d %s", i,
                           name_or_empty(get_object_name_binary(w->objdata_index_list[i])));
      break;
    }
    case OBJ_TEST_MODE_DISP_OBJDATA:
      disp_object(w);
      break;
    default:
      break;
  }
}

}  // namespace

void start_objtest() {
  start_dbg_test<ObjTest>(fourcc("OBJT"), TASK_PRIO_06, DBGTEST_SINGLE, init_objtest, ctrl_objtest,
                          dest_objtest, disp_objtest);
}

// A step that would leave the list is dropped, not shortened: with 49 sets, a page step from 30
// would reach 55, so the cursor stays at 30.
int objtest_step_set_cursor(int cursor, int d) { return dbg_step_within(cursor, d, 0, OBJSET_MAX - 1); }

// Unlike the set cursor, a step too far stops at the end: with 28 objects, 5 on from 25 gives 27.
// An empty list gives 0.
int objtest_step_obj_cursor(int cursor, int d, int num) {
  return num <= 0 ? 0 : dbg_step_clamp(cursor, d, 0, num - 1);
}

int objtest_page_first(int cursor) { return cursor / OBJTEST_PAGE * OBJTEST_PAGE; }

// The high 16 bits hold the set and stay fixed, while the low 16 bits wrap: in a set of 5, one
// back from 0x00030000 gives 0x00030004.
u32 objtest_step_object(u32 id, int d, int num) {
  return (id & 0xFFFF0000u) | u32(dbg_step_wrap(int(id & 0xFFFF), d, num));
}
