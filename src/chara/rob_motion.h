// Two-layer character motion: a lower-body and an upper-body motion handle
// on one skeleton, the upper body re-attached at the lower body's hip, the
// hip's horizontal travel optionally cancelled (handed to the character),
// the upper body eased toward a target and the pose mirrored left-right.
// The result is the 23 part matrices in the caller's and in world space.
//
// Character motion handles are checked like motion handles (slot and
// generation); a closed or foreign one is refused by every call.
#pragma once
#include "camera/motion_handle.h"
#include "core/types.h"
#include "core/vecmath.h"

enum rob_parts_id : int {
  PID_DUMMY = -1,
  PID_NO_PARTS = -1,
  PID_KAO = 0,
  PID_KUBI,
  PID_MUNE_A,
  PID_MUNE_B,
  PID_BUS_L,
  PID_BUS_R,
  PID_WAKI_L,
  PID_WAKI_R,
  PID_KATA_L,
  PID_KATA_R,
  PID_UDE_L,
  PID_UDE_R,
  PID_TE_L,
  PID_TE_R,
  PID_KOSI,
  PID_MOMO_L,
  PID_MOMO_R,
  PID_SUNE_L,
  PID_SUNE_R,
  PID_ASI_L,
  PID_ASI_R,
  PID_TOE_L,
  PID_TOE_R,
  PID_MAX = 23,
  PARTS_ID_MAX = 23,
};
static_assert(PID_TE_R == 13 && PID_KOSI == 14 && PID_ASI_L == 19 && PID_TOE_R == 22, "part ids");
enum mirror_type : int { MIR_XY = 0, MIR_YZ = 1, MIR_ZX = 2 };

struct RobMotionFlag {
  u32 open : 1, turn_upper : 1, turn_upper_req : 1, turn_head : 1, trans_cancel : 1, set_upper_targ : 1,
      set_upper_vect : 1, set_head_targ : 1, set_head_vect : 1, mirror : 1;
};

struct RobMotion {
  i32 handle;
  RobMotionFlag flag;
  i32 hMot[2];  // lower, upper
  float turn_upper_step, turn_upper_time;
  float upper_targ[3], head_targ[3];
  Matrix4f base_mat;
  Matrix4f l_mot_mat[PID_MAX], g_mot_mat[PID_MAX];
  Matrix4f l_hara_mat, g_hara_mat;
  Vector3f m_hara_pos, l_hara_pos, g_hara_pos;
  Vector3f l_hara_spd, g_hara_spd;
  Vector3f l_hara_rot, g_hara_rot;
  Vector3f turn_upper_rot, turn_upper_start;
  u32 generation;
};

// Reflects a part matrix in x and flips its local axis by the mirror type.
void reflect_matrix(Matrix4f* m, int type);

void rob_init_motion(int max);
void rob_dest_motion();
int rob_mot_open();
void rob_mot_close(int handle);
RobMotion* rob_mot_get(int handle);
// Evaluates with the character's placement on the matrix stack.
void rob_ctrl_motion(int handle);

void rob_mot_req_mot_change_l(int h, int mot);
void rob_mot_req_mot_change_u(int h, int mot);
void rob_mot_req_mot_change_w(int h, int lower_mot, int upper_mot);
void rob_mot_req_mot_change(int h, int mot);
void rob_mot_req_mot_force_l(int h, int mot);
void rob_mot_req_mot_force_u(int h, int mot);
void rob_mot_req_mot_force_w(int h, int lower_mot, int upper_mot);
void rob_mot_req_mot_force(int h, int mot);
void rob_mot_set_speed(int h, float v);
void rob_mot_set_base_speed(int h, float v);
void rob_mot_set_frame(int h, float v);
void rob_mot_set_frame_limit(int h, float v);
void rob_mot_set_loop(int h, int flag);
void rob_mot_set_frame_l(int h, float v);
void rob_mot_set_frame_u(int h, float v);
void rob_mot_set_smth_l(int h, float leng);
void rob_mot_set_smth_u(int h, float leng);
void rob_mot_set_smth(int h, float leng);
void rob_mot_set_smth_yrot(int h, float yrot);
void rob_mot_set_trans_cancel(int h, bool on);
void rob_mot_set_mirror(int h, bool on);
void rob_mot_req_mot_endup(int h);

int rob_mot_get_mot_no_l(int h);
int rob_mot_get_mot_no_u(int h);
float rob_mot_get_frame_l(int h);
float rob_mot_get_frame_u(int h);
float rob_mot_get_speed_l(int h);
float rob_mot_get_speed_u(int h);
float rob_mot_get_leng_l(int h);
float rob_mot_get_leng_u(int h);
float rob_mot_get_base_speed(int h);
bool rob_mot_chk_mot_end_l(int h);
bool rob_mot_chk_mot_end_u(int h);
bool rob_mot_chk_mot_end(int h);
bool rob_mot_chk_mot_end_w(int h);
bool rob_mot_chk_mot_start(int h);
bool rob_mot_chk_mot_req(int h);
bool rob_mot_chk_mot_calced(int h);
bool rob_mot_chk_trans_cancel(int h);
bool rob_mot_chk_mirror(int h);
int rob_mot_chk_motd_se_l(int h);
int rob_mot_chk_motd_se_u(int h);
u32 rob_mot_chk_motd_flag(int h);
u32 rob_mot_chk_motd_stat(int h);
u32 rob_mot_chk_motd_kind(int h);
int rob_mot_get_motd_kamae(int h);
float rob_mot_get_motd_revise(int h);

const Matrix4f* rob_mot_get_g_mot_mat(int h, int pid);
const Matrix4f* rob_mot_get_g_hara_mat(int h);
const Vector3f* rob_mot_get_g_hara_pos(int h, Vector3f* out);
const Vector3f* rob_mot_get_g_hara_spd(int h, Vector3f* out);
const Vector3f* rob_mot_get_g_hara_rot(int h, Vector3f* out);
const Vector3f* rob_mot_get_l_hara_pos(int h, Vector3f* out);
const Vector3f* rob_mot_get_l_hara_spd(int h, Vector3f* out);
void rob_mot_set_base_mat(int h, const Matrix4f* mat);

void rob_mot_set_upper_targ(int h, const Vector3f& targ, float time);
void rob_mot_set_upper_vect(int h, const Vector3f& vect, float time);
void rob_mot_set_upper_rot(int h, const Vector3f& rot, float time);
void rob_mot_set_head_targ(int h, const Vector3f& targ);
void rob_mot_set_head_vect(int h, const Vector3f& vect);
void rob_mot_set_head_rot(int h, const Vector3f& rot);

void rob_mot_set_leaf(int h, int flag, int pid, const Vector3f& trans);
void rob_mot_set_leaf_pos(int h, int pid, const Vector3f& pos);
void rob_mot_set_leaf_ofs(int h, int pid, const Vector3f& ofs);
bool rob_mot_get_leaf(int h, int pid, Vector3f* out);
