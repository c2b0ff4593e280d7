/*
 * Flies a separate debug camera as a task of its own, next to the camera the game uses. Opening it
 * copies the secondary camera's view; from then on each control pass normally reads the debug
 * camera's view back, applies the sticks either to the eye (mode 0) or to a point being circled
 * (mode 1), and writes the result out. The camera calls act on the currently selected camera, so
 * the steps that select another one save the old selection and restore it. The display step draws
 * the secondary camera's view as lines and prints the debug camera's values.
 */
#include "debug/dbg_camera.h"

#include <cmath>

#include "camera/camera.h"
#include "camera/coord.h"
#include "core/debug.h"
#include "core/matrix.h"
#include "core/pause.h"
#include "core/task.h"
#include "debug/dbg_test.h"
#include "io/io.h"
#include "io/switch.h"
#include "mode/game.h"
#include "render/objput.h"
#include "render/object.h"
#include "core/screen.h"
#include "scene/autoscene.h"

namespace {

const float speed_table[8] = {1, 2, 5, 10, 100, 1000, 0.1f, 0.5f};
const char* const dbg_cam_mode[2] = {"DEF", "INT"};
const float dist_table[4] = {1000, 100, 20, 5000};

constexpr float kStep = 0.0349066f;  // 2 degrees
constexpr float kDeg = 0.0174533f;
// 0.01 and 179 degrees in radians, keeping the angle strictly between 0 and pi.
constexpr float kFovyMin = 0.000174533f, kFovyMax = 3.1241393f;
constexpr u32 kChordA = 0x10000, kChordB = 0x20000;

const tag_SwData& sw() { return *get_switch(0); }
bool now(u32 b) { return (sw().now & b) != 0; }
bool trg(u32 b) { return (sw().trg & b) != 0; }

// Yaw, then pitch, then roll.
Matrix4f rotation(const Vector3f& rot) {
  // Each turn is appended, so a vector meets the roll first and the yaw last.
  Matrix4f m;
  m.setIdentity();
  m.mul_rotate_y(rot.y);
  m.mul_rotate_x(rot.x);
  m.mul_rotate_z(rot.z);
  return m;
}
Vector3f turned(const Vector3f& rot, const Vector3f& v) {
  Vector3f out;
  rotation(rot).transform(v, &out);
  return out;
}
// A yaw leaves y alone, so a level move stays level however far the camera is pitched.
Vector3f yawed(float yaw, const Vector3f& v) {
  Matrix4f m;
  m.setIdentity();
  m.mul_rotate_y(yaw);
  Vector3f out;
  m.transform(v, &out);
  return out;
}
// The point dist ahead of the eye, forward being -z: pos (1, 2, 3), no rotation and dist 20 give
// (1, 2, -17).
Vector3f interest_of(const DebugCamera* w) {
  Vector3f v = turned(w->rot, Vector3f(0, 0, -w->dist));
  v += w->pos;
  return v;
}

void init_debug_camera_param(DebugCamera* w) {
  const int prev = get_camera();
  set_camera(get_secondary_camera());
  Matrix4f inv;
  // Taken while the secondary camera is still selected; once CAMERA_ID_DEBUG is selected below,
  // the getters answer for the debug camera.
  get_camera_inverse_matrix(&inv);
  copy_camera(CAMERA_ID_DEBUG);
  set_camera(CAMERA_ID_DEBUG);
  set_camera_priority(2);
  switch_camera(true);
  get_camera_position(&w->pos);
  get_camera_rotation(&w->rot);
  get_camera_clip_plane(&w->near_clip, &w->far_clip);
  w->fovy = get_camera_fovy();
  w->speed = speed_table[w->speed_index];
  Vector3f intr;
  if (get_camera_interest(&intr)) {
    w->intr = intr;
    Vector3f d = intr;
    d -= w->pos;
    w->dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  } else {
    w->dist = 20;
    inv.transform(Vector3f(0, 0, 20), &w->intr);
  }
  set_camera(prev);
}

void init_debug_camera(void* p) {
  DebugCamera* w = static_cast<DebugCamera*>(p);
  *w = DebugCamera{};
  w->flags = DBGCAM_ACTIVE | DBGCAM_DISP_INFO | DBGCAM_DISP_FRUSTUM;
  w->cam_id = CAMERA_ID_DEBUG;
  w->speed = 1;
  init_debug_camera_param(w);
}

struct Sticks {
  float a[4];
  float m, s;
};
Sticks sticks(const DebugCamera* w) {
  Sticks k;
  for (int i = 0; i < 4; ++i) k.a[i] = io_adjust_analog_margin(sw().analog[i], 0.1f);
  k.m = 1;
  if (now(SW_PUSH6)) k.m *= 2;
  if (now(SW_PUSH5)) k.m *= 2;
  // Base speed times the held multipliers: speed 10 with both buttons gives m = 4 and s = 40.
  k.s = w->speed * k.m;
  return k;
}
bool adjust_mode() { return now(SW_PUSH5) && now(SW_PUSH7); }
void adjust(DebugCamera* w, const Sticks& k) {
  w->fovy -= k.a[3] * kDeg;
  w->fovy = w->fovy < kFovyMin ? kFovyMin : w->fovy > kFovyMax ? kFovyMax : w->fovy;
  const u32 r = sw().repeat;
  // adjust_mode needs SW_PUSH5, which also doubles m, so at speed 1 a step is at least 2 for the
  // far plane and 0.2 for the near one.
  if (r & SW_UP) w->near_clip += k.s * 0.1f;
  if (r & SW_DOWN) w->near_clip -= k.s * 0.1f;
  if (r & SW_RIGHT) w->far_clip += k.s;
  if (r & SW_LEFT) w->far_clip -= k.s;
}
void set_view(const DebugCamera* w) {
  set_camera_fovy(w->fovy);
  set_camera_clip_plane(w->near_clip, w->far_clip);
}

void ctrl_debug_camera_halo(DebugCamera* w) {
  const Sticks k = sticks(w);
  if (adjust_mode()) {
    adjust(w, k);
  } else {
    Vector3f local, world;
    // SW_PUSH8 slides sideways along the view and up or down in the world, SW_PUSH7 moves level
    // along the heading, and with neither the move follows the pitched view.
    if (now(SW_PUSH8)) {
      local = Vector3f(k.a[0] * k.s, 0, 0);
      world = Vector3f(0, -k.a[1] * k.s, 0);
    } else if (now(SW_PUSH7)) {
      world = Vector3f(k.a[0] * k.s, 0, k.a[1] * k.s);
    } else {
      local = Vector3f(k.a[0] * k.s, 0, k.a[1] * k.s);
    }
    w->rot.x -= k.a[3] * kStep;
    w->rot.y -= k.a[2] * kStep;
    w->pos += turned(w->rot, local);
    w->pos += yawed(w->rot.y, world);
  }
  // Keep pace with a playing cut-scene's moving base.
  if (is_autoscene_active() && !is_pause()) {
    Vector3f v;
    get_base_speed(&v);
    w->pos += v;
  }
  set_camera_normal(&w->pos, &w->rot);
  set_view(w);
}

bool deflected(float v) { return std::fabs(v) >= 0.00001f; }

void ctrl_debug_camera_intr(DebugCamera* w) {
  const Sticks k = sticks(w);
  const float* a = k.a;
  if (adjust_mode()) adjust(w, k);
  if (now(SW_PUSH8)) {
    w->rot.y += a[2] * kStep;
    w->intr += turned(w->rot, Vector3f(a[0] * k.s, -a[3] * k.s, a[1] * k.s));
  } else if (now(SW_PUSH7)) {
    if (deflected(a[0]) || deflected(a[1])) {
      w->rot.y += a[0] * kStep;
      // The floor of 0.01 keeps the eye from reaching or passing the point. The step uses m, not
      // s, so the selected speed does not affect it.
      w->dist = std::fmax(0.01f, w->dist + 2 * a[1] * k.m);
    } else if (deflected(a[2]) || deflected(a[3])) {
      w->rot.y -= a[2] * kStep;
      w->dist = std::fmax(0.01f, w->dist + 2 * a[3] * k.m);
      // The point is recomputed from the stored eye position, so the right stick looks around from
      // the eye while the left one circles the point.
      w->intr = interest_of(w);
    }
  } else {
    if (deflected(a[0]) || deflected(a[1])) {
      w->rot.y += a[0] * kStep;
      w->rot.x += a[1] * kStep;
    } else if (deflected(a[2]) || deflected(a[3])) {
      w->rot.y -= a[2] * kStep;
      w->rot.x -= a[3] * kStep;
      w->intr = interest_of(w);
    }
  }
  if ((sw().dclick & kChordB) && !trg(kChordA)) {
    w->intr = Vector3f(0, 0, 0);
    w->dist = dist_table[w->intr_center_count % 4];
    ++w->intr_center_count;
  }
  set_camera_interest(&w->intr, &w->rot, w->dist);
  set_view(w);
}

void ctrl_debug_camera(void* p) {
  DebugCamera* w = static_cast<DebugCamera*>(p);
  if (is_keyboard_clicked('y') || (trg(kChordB) && now(kChordA))) w->flags ^= DBGCAM_ACTIVE;
  if (trg(kChordB) && !trg(kChordA)) init_debug_camera_param(w);
  if (trg(kChordA) && now(SW_PUSH5)) w->flags ^= DBGCAM_DISP_INFO;
  const bool active = (w->flags & DBGCAM_ACTIVE) != 0;
  if (active) enable_switching_camera(CAMERA_ID_DEBUG);
  else disable_switching_camera(CAMERA_ID_DEBUG);
  w->flags = active ? w->flags | DBGCAM_FRUSTUM : w->flags & ~DBGCAM_FRUSTUM;
  if (trg(kChordA) && now(SW_PUSH8) && now(SW_PUSH6)) w->mode ^= 1;
  if ((sw().dclick & SW_PUSH5) && now(SW_PUSH6)) set_debug_camera_speed(w->speed_index + 1);
  const int prev = get_camera();
  set_camera(CAMERA_ID_DEBUG);
  // The camera itself holds the current view, so it is read back here. start_debug_camera raises
  // the flag to skip this for one pass; otherwise the values it stored would be overwritten before
  // being used.
  if (!(w->flags & DBGCAM_SET_PARAM)) {
    get_camera_position(&w->pos);
    get_camera_rotation(&w->rot);
    w->intr = interest_of(w);
  }
  w->flags &= ~DBGCAM_SET_PARAM;
  if (active) {
    if (w->mode == 0) ctrl_debug_camera_halo(w);
    else ctrl_debug_camera_intr(w);
  }
  set_camera(prev);
}

void dest_debug_camera(void*) { disable_switching_camera(CAMERA_ID_DEBUG); }

void disp_debug_camera(void* p) {
  DebugCamera* w = static_cast<DebugCamera*>(p);
  // Queued objects take GL's model-view as their placement.
  prj_push_unit_matrix();
  prj_apply_matrix_to_gl();
  if ((w->flags & DBGCAM_DISP_FRUSTUM) && (w->flags & DBGCAM_FRUSTUM)) {
    const int prev = get_camera();
    set_camera(get_secondary_camera());
    // Screen corners relative to the centre: a 640 x 480 screen gives -320..320 and -240..240.
    // They are converted while the secondary camera is selected, since the lines show its view.
    const float hw = get_screen_width() * 0.5f, hh = get_screen_height() * 0.5f;
    const Vector3f corners[4] = {{-hw, -hh, -1}, {hw, -hh, -1}, {hw, hh, -1}, {-hw, hh, -1}};
    Vector3f eye, c[4];
    get_camera_position(&eye);
    for (int i = 0; i < 4; ++i) calc_coord_screen2world(corners[i], &c[i]);
    set_camera(prev);
    for (int i = 0; i < 4; ++i) put_dbg_test_line(eye, c[i]);
    for (int i = 0; i < 4; ++i) put_dbg_test_line(c[i], c[(i + 1) % 4]);
  }
  if (w->mode == 1) {
    prj_translate(w->intr);
    prj_apply_matrix_to_gl();
    EtcObjArgs x(ETC_OBJ_CROSS);
    x.color = 0xFFFFFFFF;
    x.lighting = false;
    x.data.cross.r = 2;
    put_obj_etc(&x);
  }
  prj_pop_matrix();
  if (!(w->flags & DBGCAM_DISP_INFO)) return;
  const int prev = get_camera();
  set_camera(CAMERA_ID_DEBUG);
  Vector3f pos, rot;
  get_camera_position(&pos);
  get_camera_rotation(&rot);
  const float fovy = get_camera_fovy(), fovx = get_camera_fovx();
  set_camera(prev);
  const char* on = (w->flags & DBGCAM_ACTIVE) ? "ON" : "OFF";
  if (w->disp_level == 0) {
    db_locate(1, 15);
    db_printf("DEBUG CAMERA [%s]\n", on);
    db_printf("CPOS: %6.2f %6.2f %6.2f\n", double(pos.x), double(pos.y), double(pos.z));
    db_printf("CROT: %6.2f %6.2f %6.2f\n", double(rot.x), double(rot.y), double(rot.z));
    db_printf("      %6.2f %6.2f %6.2f\n", rot.x * 57.2958, rot.y * 57.2958, rot.z * 57.2958);
    db_printf("DIST: %6.2f\n", double(w->dist));
    db_printf("FOVY: %6.2f (%6.2f)\n", double(fovy), fovy * 57.2958);
    db_printf("FOVX: %6.2f (%6.2f)\n", double(fovx), fovx * 57.2958);
    db_printf("CLIP: %.2f %.2f\n", double(w->near_clip), double(w->far_clip));
    db_printf("\n");
    db_printf("CURR: %d\n", get_secondary_camera());
    db_printf("  SW: %d\n", get_switching_camera());
    db_printf("\n");
  } else {
    float fw = 0, fh = 0;
    db_get_font_size(&fw, &fh);
    // The short form sits near the bottom: a frame 480 high with a font 16 high has 30 rows, and
    // the text starts at row 26. 30 rows are assumed when the font height is 0.
    const int rows = fh > 0 ? int(get_2d_frame_height() / fh) : 30;
    db_locate(1, float(rows - 1 - 3));
    db_printf("DEBUG CAMERA [%s]\n", on);
  }
  db_printf("MODE: %s\n", dbg_cam_mode[w->mode & 1]);
  db_printf(" SPD: X %.1f\n", double(w->speed));
}

DebugCamera* work() { return static_cast<DebugCamera*>(get_task_work(TID_DEBUG_CAMERA)); }

}  // namespace

DebugCamera* get_debug_camera() { return is_debug_camera_active() ? work() : nullptr; }
bool is_debug_camera_active() { return is_task_active_tid(TID_DEBUG_CAMERA); }

// Positive opens, 0 closes, negative toggles; asking for the present state changes nothing.
// Returns whether the camera is open afterwards.
bool switch_debug_camera(int sw) {
  const bool open = is_debug_camera_active();
  const bool want = sw > 0 ? true : sw == 0 ? false : !open;
  if (want && !open) {
    THD t = open_task(TID_DEBUG_CAMERA, int(sizeof(DebugCamera)), TASK_PRIO_06);
    set_task_func(t, init_debug_camera, ctrl_debug_camera, dest_debug_camera, disp_debug_camera);
    ignore_task_pause(t, true);
    // Initialized at once, because init_debug_camera clears the work and would otherwise wipe what
    // start_debug_camera writes right after this returns.
    exec_task_initialize(t);
  } else if (!want && open) {
    close_task(get_task_tid(TID_DEBUG_CAMERA));
  }
  return is_debug_camera_active();
}

// True means the toggle was requested in this pass, not that the camera is open.
bool check_debug_camera(bool enable) {
  if (!enable) return false;
  const bool due = is_keyboard_clicked('k') || (trg(kChordB) && now(SW_PUSH8) && now(SW_PUSH6));
  if (due) switch_debug_camera(-1);
  return due;
}

bool start_debug_camera(const Vector3f* pos, const Vector3f* rot, float dist, u32 attr) {
  switch_debug_camera(1);
  DebugCamera* w = get_debug_camera();
  if (!w) return false;
  if (attr & DBGCAM_ATTR_INTEREST) {
    // A null pos or rot keeps the value the camera already has, which for a newly opened one comes
    // from the secondary camera.
    if (pos) w->intr = *pos;
    if (rot) w->rot = *rot;
    w->dist = dist;
    w->mode = 1;
  } else {
    if (pos) w->pos = *pos;
    if (rot) w->rot = *rot;
  }
  w->flags |= DBGCAM_SET_PARAM;
  if (attr & DBGCAM_ATTR_SHORT) {
    w->disp_level = 1;
    w->flags &= ~DBGCAM_DISP_FRUSTUM;
  }
  return true;
}

// Any index, negative ones too, lands in the table.
void set_debug_camera_speed(int index) {
  DebugCamera* w = get_debug_camera();
  if (!w) return;
  // The remainder of a negative number is negative or 0 in C++, hence the added 8: -1 gives 7
  // (speed 0.5), 8 gives 0 (speed 1).
  w->speed_index = ((index % 8) + 8) % 8;
  w->speed = speed_table[w->speed_index];
}

void close_debug_camera() { switch_debug_camera(0); }
