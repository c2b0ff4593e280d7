/*
 * Common helpers for the debug test screens. start_dbg_test opens a screen's task and puts the
 * menu to sleep, so the screen's destroy function has to call end_dbg_test to wake it again;
 * check_dbg_test_exit closes the task from its control function. The rest reads port 0, steps
 * cursors and values, sets background colours and draws text and simple shapes. No state is kept
 * here between calls: cursors, kept colours and positions stay with the caller.
 */
#include "debug/dbg_test.h"

#include <cstdarg>

#include "core/debug.h"
#include "core/matrix.h"
#include "debug/dbg_camera.h"
#include "debug/debug_mode.h"
#include "io/io.h"
#include "io/switch.h"
#include "render/graphics.h"
#include "render/object.h"
#include "render/objput.h"

const Vector3f dbg_test_cam_pos(0, 0, 16);
const Vector3f dbg_test_cam_rot(0, 0, 0);

const u32 st_backcolor[DBGTEST_BACKCOLOR_NUM] = {
    0x7F7F7F, 0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
};

// Both refusals return before start_debug_test, so the menu stays awake when no test opens. The
// sleep count is passed even when it is 0, because start_debug_test would otherwise default to 1.
THD start_dbg_test(u32 uid, int work_size, int prio, u32 opts, TaskFunc init, TaskFunc ctrl, TaskFunc dest,
                   TaskFunc disp) {
  if ((opts & DBGTEST_SINGLE) && is_task_active_uid(uid)) return nullptr;
  THD t = open_user_task(uid, work_size, prio);
  if (!t) return nullptr;
  set_task_func(t, init, ctrl, dest, disp);
  start_debug_test(t, (opts & DBGTEST_SLEEP_FIRST) ? 1 : 0);
  return t;
}

void end_dbg_test() { end_debug_test(); }

bool check_dbg_test_exit(bool with_children) {
  if (!check_input_debug_mode()) return false;
  if (with_children) close_task_child(get_task_current());
  close_task_myself();
  return true;
}

bool open_dbg_test_camera(const Vector3f& pos, const Vector3f& rot) {
  return start_debug_camera(&pos, &rot, 0, DBGCAM_ATTR_SHORT);
}

void keep_dbg_test_backcolor(ColorV* keep) {
  // The old colour has to be read before grey replaces it, or the later restore would bring back
  // grey.
  get_background_color(keep);
  set_dbg_test_backcolor(0);
}

void restore_dbg_test_backcolor(const ColorV& keep) { set_background_color(&keep); }

void set_dbg_test_backcolor(i32 id) {
  set_background_color(Color(st_backcolor[dbg_step_wrap(id, 0, DBGTEST_BACKCOLOR_NUM)]));
}

void cycle_dbg_test_backcolor(i32* id) {
  *id = dbg_step_wrap(*id, 1, DBGTEST_BACKCOLOR_NUM);
  set_dbg_test_backcolor(*id);
}

namespace {
const tag_SwData* port0() { return get_switch(0); }
}  // namespace

bool dbg_now(u32 bits) { return port0() && (port0()->now & bits); }
bool dbg_trg(u32 bits) { return port0() && (port0()->trg & bits); }
bool dbg_rep(u32 bits) { return port0() && (port0()->repeat & bits); }
bool dbg_dclick(u32 bits) { return port0() && (port0()->dclick & bits); }

float dbg_analog(int ch) {
  if (!port0() || ch < 0 || ch > 3) return 0;
  return io_adjust_analog_margin(port0()->analog[ch], 0.1f);
}

// A step that would leave the range is dropped whole: 8 + 5 in 0..9 stays 8, where dbg_step_clamp
// gives 9.
int dbg_step_within(int v, int d, int lo, int hi) {
  const int n = v + d;
  return n < lo || n > hi ? v : n;
}

int dbg_step_clamp(int v, int d, int lo, int hi) {
  const int n = v + d;
  return n < lo ? lo : n > hi ? hi : n;
}

float dbg_step_clamp(float v, float d, float lo, float hi) {
  const float n = v + d;
  return n < lo ? lo : n > hi ? hi : n;
}

int dbg_step_wrap(int v, int d, int n) {
  if (n <= 0) return 0;
  // The remainder of a negative number is negative in C++, so 0 - 1 with n = 7 gives -1 and needs
  // the added 7 to become 6.
  const int r = (v + d) % n;
  return r < 0 ? r + n : r;
}

void disp_dbg_test_mark(float x, float y) {
  db_locate(x - 2, y);
  db_print_color(0xFFFFFF00);
  db_printf(">");
  db_print_color(0xFFFFFFFF);
}

void disp_dbg_test_line(float x, float y, bool selected, const char* fmt, ...) {
  // The marker goes first because it moves the print position, which db_locate then sets to the
  // entry's own cell.
  if (selected) disp_dbg_test_mark(x, y);
  db_locate(x, y);
  va_list ap;
  va_start(ap, fmt);
  db_vprintf(fmt, ap);
  va_end(ap);
}

void disp_dbg_test_counts(float x, float y, int width, bool with_mesh) {
  ObjCount c{};
  get_object_prev_count(&c);
  const struct {
    const char* label;
    i32 value;
  } rows[] = {{"Mesh", c.mesh},     {"SubMesh", c.submesh},     {"Material", c.material},
              {"Vertex", c.vertex}, {"Vertex(Index)", c.index}, {"Primitive", c.triangle}};
  db_locate(x, y);
  for (size_t i = with_mesh ? 0 : 1; i < sizeof rows / sizeof *rows; ++i)
    db_printf("%-*s: %d\n", width, rows[i].label, int(rows[i].value));
}

void put_dbg_test_grid(u32 color, int size) {
  EtcObjArgs g(ETC_OBJ_GRID);
  g.color = color;
  g.lighting = false;
  g.data.grid = {size, size, 40, 40};
  // The unit matrix replaces the current placement so that the grid lies at the world origin; the
  // pop gives the caller's matrix back.
  prj_push_unit_matrix();
  prj_apply_matrix_to_gl();
  put_obj_etc(&g);
  prj_pop_matrix();
}

void put_dbg_test_line(const Vector3f& a, const Vector3f& b) {
  EtcObjArgs l(ETC_OBJ_LINE);
  l.color = 0xFFFFFFFF;
  l.lighting = false;
  l.data.line = {a.x, a.y, a.z, b.x, b.y, b.z, false};
  put_obj_etc(&l);
}

void put_dbg_test_sphere(const Vector3f& at, float r, u32 color) {
  EtcObjArgs b(ETC_OBJ_SPHERE);
  b.color = color;
  b.lighting = false;
  b.data.sphere.radius = r;
  prj_push_unit_matrix();
  prj_translate(at);
  prj_apply_matrix_to_gl();
  put_obj_etc(&b);
  prj_pop_matrix();
}
