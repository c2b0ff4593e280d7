// The frame every debug test screen runs in: the test's task opened as the
// debug menu's child while the menu sleeps, the debug camera's pose, the
// background colours a screen cycles through, the list marker and the
// reading of port 0.
#pragma once
#include "core/prjutil.h"
#include "core/task.h"
#include "core/types.h"
#include "core/vecmath.h"
#include "debug/debug_mode.h"  // check_input_debug_mode, the exit gesture

// Port 0 bits of the development joystick that the screens read: its two
// stick buttons and the four directions of its second stick.
enum : u32 {
  DBGSW_THUMB_L = 0x10000,
  DBGSW_THUMB_R = 0x20000,
  DBGSW_R_DOWN = 0x1000000,
  DBGSW_R_UP = 0x2000000,
  DBGSW_R_RIGHT = 0x4000000,
  DBGSW_R_LEFT = 0x8000000,
};

// Options of start_dbg_test.
enum : u32 {
  DBGTEST_SINGLE = 0x1,       // nothing happens while a task with the same user id is open
  DBGTEST_SLEEP_FIRST = 0x2,  // the test's first control pass comes one frame later
};

// Opens the test under its user id and priority with its four functions as
// the calling task's (the menu's) child and puts the menu to sleep until the
// test's destroy calls end_dbg_test. Returns the test, or null when refused.
THD start_dbg_test(u32 uid, int work_size, int prio, u32 opts, TaskFunc init, TaskFunc ctrl, TaskFunc dest,
                   TaskFunc disp);
template <class Work>
THD start_dbg_test(u32 uid, int prio, u32 opts, TaskFunc init, TaskFunc ctrl, TaskFunc dest, TaskFunc disp) {
  return start_dbg_test(uid, int(sizeof(Work)), prio, opts, init, ctrl, dest, disp);
}
// From the test's destroy: wakes the menu.
void end_dbg_test();
// The debug menu's exit gesture, from the test's control: closes the calling
// test (and the tasks it opened as its children, which would otherwise run
// on) and returns true.
bool check_dbg_test_exit(bool with_children = false);

// The debug camera's pose of a test: eye (0, 0, 16), no rotation.
extern const Vector3f dbg_test_cam_pos;
extern const Vector3f dbg_test_cam_rot;
// Opens the debug camera (when needed) at a pose in free flight with the short
// readout and no frustum; the same call puts it back to that pose. Closed
// with close_debug_camera.
bool open_dbg_test_camera(const Vector3f& pos = dbg_test_cam_pos, const Vector3f& rot = dbg_test_cam_rot);

// The background colours (0xRRGGBB) a screen cycles through; the first,
// grey, is the one the screens start with.
enum { DBGTEST_BACKCOLOR_NUM = 7 };
extern const u32 st_backcolor[DBGTEST_BACKCOLOR_NUM];
// Keeps the present background colour in *keep and sets grey.
void keep_dbg_test_backcolor(ColorV* keep);
void restore_dbg_test_backcolor(const ColorV& keep);
// Sets colour *id of the table (taken modulo its size).
void set_dbg_test_backcolor(i32 id);
// Moves *id to the next colour, wrapping from the last to the first, and sets it.
void cycle_dbg_test_backcolor(i32* id);

// Port 0's logical switches: held, newly pressed, auto-repeat pulse,
// double-click pulse; all false while the port has no view.
bool dbg_now(u32 bits);
bool dbg_trg(u32 bits);
bool dbg_rep(u32 bits);
bool dbg_dclick(u32 bits);
// Analog channel 0..3 with the dead zone of 0.1.
float dbg_analog(int ch);

// Steps of list cursors and values.
// v + d when that stays within lo..hi, otherwise v unchanged.
int dbg_step_within(int v, int d, int lo, int hi);
// v + d held within lo..hi.
int dbg_step_clamp(int v, int d, int lo, int hi);
float dbg_step_clamp(float v, float d, float lo, float hi);
// v + d modulo n (0..n-1); 0 when n is not positive.
int dbg_step_wrap(int v, int d, int n);

// The ">" of a list's selected entry in yellow two columns left of cell
// (x, y); the print colour is white again after it.
void disp_dbg_test_mark(float x, float y);
// One list entry printed at cell (x, y), with the marker when selected.
void disp_dbg_test_line(float x, float y, bool selected, const char* fmt, ...)
    __attribute__((format(printf, 4, 5)));
// The previous frame's drawing counts from cell (x, y), one a line, the
// labels padded to width; the mesh count first when asked.
void disp_dbg_test_counts(float x, float y, int width, bool with_mesh);
// A grid of size x size units in 40 x 40 divisions at the world origin;
// the screens' own is black and 40 units wide.
void put_dbg_test_grid(u32 color = 0xFF000000, int size = 40);
// An unlit white line between two points of the present placement.
void put_dbg_test_line(const Vector3f& a, const Vector3f& b);
// An unlit solid sphere of radius r at a world point.
void put_dbg_test_sphere(const Vector3f& at, float r, u32 color);
