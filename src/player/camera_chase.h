// The chase camera: flies the game camera behind and above the player's
// aircraft, follows its roll, swings to a side view during a maneuver, shakes
// on hits and pulses the field of view when the boost starts.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

struct CmrCtrlParam {
  float dist;
  float rotx;
  float fvpy;
  float fvpx;
  float fovy;
  float intr_x_cf;
  float intr_y_cf;
  float intr_x_delay;
  float intr_y_delay;
  float pos_x_delay;
  float pos_y_delay;
  float pos_y_max;
  float spd_x;
  float rotz_delay;
  float rotz_intr_cf;
};

enum CMRC_KIND : int {
  CMRC_KIND_SEA = 0,
  CMRC_KIND_DEFAULT = 0,
  CMRC_KIND_VALLEY = 1,
  CMRC_KIND_NUM = 2,
};

extern const CmrCtrlParam cmrctrl_param[CMRC_KIND_NUM];
// The live values; the task takes them over at the start of every pass.
extern CmrCtrlParam camera_ctrl_edit_param;

typedef struct tag_GameCamera {
  struct {
    u32 init : 1;  // placed behind the player
    u32 mnv : 1;   // following a maneuver
  } flag;
  Vector3f pos;
  Vector3f intr;
  Vector3f rel_intr;
  Vector3f rel_pos;
  Vector3f cmr_rel_pos;
  Vector3f cmr_rel_intr;
  float x_slip, y_slip;
  float rot_z;
  float mnv_rz;
  float mnv_yoin;  // after-maneuver countdown, frames
  Vector2f fvp_ratio;
  CmrCtrlParam prm;
  Vector3f shake;  // x: pitch offset, y: heading offset, z: always 0
  float shake_boost_fovy;
  float shake_boost_change_end;
  float shake_boost_change_start;
  float shake_boost_change_ratio;
} GameCamera;

constexpr u32 GAME_CAMERA_UID = fourcc("GMCM");

void entry_task_game_camera(u32 attr);
void init_game_camera(void* work);
void ctrl_game_camera(void* work);
void dest_game_camera(void* work);
void disp_game_camera(void* work);

// For other components; each does nothing when the task does not run.
void call_ctrl_game_camera();
bool is_ctrl_game_camera_mnv();
void clear_game_camera_init_flag();
bool set_shake_camera(int kind);
void change_camera_ctrl_param(CMRC_KIND last_kind, CMRC_KIND next_kind, float ratio);
void change_camera_ctrl_param(int last_kind, int next_kind, float ratio);

// Development tuning: "camera_param.txt" in the debug directory.
void cmr_ctrl_init_param();
void cmr_ctrl_load_param();
void cmr_ctrl_save_param();
// Each copies the live field into *dst, then sets it from *src (nulls skipped).
void cmrctrl_param_dist(float* src, float* dst);
void cmrctrl_param_rotx(float* src, float* dst);
void cmrctrl_param_fvpy(float* src, float* dst);
void cmrctrl_param_fvpx(float* src, float* dst);
void cmrctrl_param_fovy(float* src, float* dst);
void cmrctrl_param_intr_x_cf(float* src, float* dst);
void cmrctrl_param_intr_x_delay(float* src, float* dst);
void cmrctrl_param_intr_y_cf(float* src, float* dst);
void cmrctrl_param_intr_y_delay(float* src, float* dst);
void cmrctrl_param_rotz_delay(float* src, float* dst);
void cmrctrl_param_rotz_cf(float* src, float* dst);
void cmrctrl_param_spd_x(float* src, float* dst);
void cmrctrl_param_pos_x_delay(float* src, float* dst);
void cmrctrl_param_pos_y_max(float* src, float* dst);
void cmrctrl_param_pos_y_delay(float* src, float* dst);
