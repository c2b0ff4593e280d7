// The debug camera: a free camera on camera slot 2, which becomes the view
// while it is active; the game's camera keeps running and is drawn as a
// wire frustum. Flown with port 0's stick and buttons (free flight or orbit
// about an interest point), opened on demand and closed again.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

enum : u32 {
  DBGCAM_ACTIVE = 0x1,
  DBGCAM_DISP_INFO = 0x2,
  DBGCAM_FRUSTUM = 0x4,
  DBGCAM_DISP_FRUSTUM = 0x8,
  DBGCAM_SET_PARAM = 0x10,
};
enum : u32 { DBGCAM_ATTR_SHORT = 0x1, DBGCAM_ATTR_INTEREST = 0x2 };

struct DebugCamera {
  u32 flags;
  i32 cam_id;
  i32 mode;  // 0 free flight "DEF", 1 orbit "INT"
  i32 disp_level;
  Vector3f pos, rot, intr;
  float dist;
  float fovy;
  float near_clip, far_clip;
  float speed;
  i32 speed_index;
  i32 intr_center_count;
};

bool switch_debug_camera(int sw);  // > 0 open, 0 close, < 0 toggle; true when open after
bool check_debug_camera(bool enable);
bool start_debug_camera(const Vector3f* pos, const Vector3f* rot, float dist, u32 attr);
void set_debug_camera_speed(int index);
void close_debug_camera();
bool is_debug_camera_active();
DebugCamera* get_debug_camera();  // the task's work, null while closed
