// The motion test ("MOT TEST"): plays the skeletal motions on one animated
// character, with speed, mirror, translation cancel, frame stepping,
// character and prop choice on an eight-line menu, under a camera of its own
// (the camera selected at the time, set by interest point, angles and
// distance).
#pragma once
#include "chara/rob.h"
#include "core/types.h"
#include "core/vecmath.h"

enum tag_menu_mode : i32 {
  MENU_CHANGE_XMBSET = 0,
  MENU_SELECT_MOTION = 1,
  MENU_CHANGE_SPEED = 2,
  MENU_SELECT_MIRROR = 3,
  MENU_CANCEL_TRANS = 4,
  MENU_KOMAOKURI = 5,  // frame stepping
  MENU_CHANGE_CHARA = 6,
  MENU_CHANGE_WEAPON = 7,
  MENU_MAX = 8,
};

enum : int { MOTTEST_LOADBIN_HOLD = 40, MOTTEST_BIG_STEP = 100 };

struct MOTTEST {
  ROB* rob;
  tag_menu_mode menu_mode;
  i32 motion_no;  // (bank << 16) + index
  i32 xmbset;
  i32 motion_idx;
  i32 motion_max;
  i32 motion_spd;  // percent
  float koma_frame;
  i32 chara_id;  // 0..5
  i32 objset;
  bool loadbin;
  i32 loadbin_timer;
  Vector3f cam_pos, cam_int, cam_rot;
  float cam_dist;
  i32 weapon_id;
  i32 bg_disp;  // 0 nothing, 1 grid and text, 2 grid only
};

void start_mottest();

// The motion keys: by 1 wrapping over the list, by 100 (big) held within it.
int mottest_step_motion(int idx, int d, int num, bool big);
// The frame-stepping keys: past the length comes 0, below 0 the length.
float mottest_step_frame(float frame, int d, float length);
