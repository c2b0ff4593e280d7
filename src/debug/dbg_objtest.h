// The object test ("OBJ TEST"): picks one of the 49 object sets by name,
// loads it, lists its objects by name and shows one at the world origin
// under the debug camera, with the drawing counts of the previous frame.
#pragma once
#include "core/prjutil.h"
#include "core/types.h"
#include "core/vecmath.h"
#include "render/objset.h"

enum tag_ObjTestMode : i32 {
  OBJ_TEST_MODE_INIT = 0,
  OBJ_TEST_MODE_SEL_OBJSET = 1,
  OBJ_TEST_MODE_REQ_OBJSET = 2,
  OBJ_TEST_MODE_WAIT_OBJSET = 3,
  OBJ_TEST_MODE_INIT_OBJDATA = 4,
  OBJ_TEST_MODE_SEL_OBJDATA = 5,
  OBJ_TEST_MODE_DISP_OBJDATA = 6,
  OBJ_TEST_MODE_QUIT = 7,
};

enum : int { OBJTEST_OBJ_MAX = 1000, OBJTEST_PAGE = 25 };

struct tag_ObjTest {
  tag_ObjTestMode mode;
  bool skip_sel_flag;
  Vector3f cam_pos, cam_ang;
  i32 objset_index;       // the set shown, -1 none
  i32 objset_next_index;  // the set to load
  i32 objset_sel_index;   // cursor in the set list
  i32 objset_index_list[OBJSET_MAX];
  u32 objdata_index;  // the object shown
  i32 objdata_sel_index;
  u32 objdata_index_list[OBJTEST_OBJ_MAX];
  i32 objdata_list_num;
  u32 objdata_start_index;
  i32 objdata_num;
  bool disp_grid_flag;
  bool disp_immediate_flag;
  i32 backcolor_id;
  ColorV backcolor_backup;
  bool loaded[OBJSET_MAX];  // sets this test loaded
};
typedef tag_ObjTest ObjTest;

void start_objtest();

// The list steps: the set cursor moves only when it stays within the list;
// the object cursor is held within it.
int objtest_step_set_cursor(int cursor, int d);
int objtest_step_obj_cursor(int cursor, int d, int num);
// The first entry of the page of 25 that holds the cursor.
int objtest_page_first(int cursor);
// The object d objects after `id` in its set of `num` objects, wrapping.
u32 objtest_step_object(u32 id, int d, int num);
