// Characters (ROB): the animated human figures of the scripted scenes. A
// resident task holds 24 slots; each control pass evaluates a character's
// two-layer motion at its motion position, carries the hip's travel into its
// position, tests whether it is on screen and runs its props; each display
// pass queues its part models with up to four blended part matrices, its
// hands in their current poses, a flat shadow and its props.
#pragma once
#include <vector>

#include "chara/rob_motion.h"
#include "chara/rob_props.h"
#include "core/types.h"
#include "core/vecmath.h"
#include "render/objset.h"

enum : int { ROB_MAX = 24, ROB_PROPS_MAX = 3, ROB_CHARA_MAX = 6, ROB_OBJSET = 33 };
// An object of the character set.
constexpr OBJID rob_objid(int index) { return OBJID((u32(ROB_OBJSET) << 16) | u32(index)); }

enum rob_parts_id_mask : u32 {
  M_PID_KAO = 1u << PID_KAO,
  M_PID_TE_L = 1u << PID_TE_L,
  M_PID_TE_R = 1u << PID_TE_R,
  M_PID_TOE_R = 1u << PID_TOE_R,
};

enum rob_ctrl_flags : u32 {
  M_ROB_HIT = 1u << 0,
  M_ROB_SCREEN_IN = 1u << 1,
  M_ROB_SCREEN_CLIP = 1u << 2,
  M_ROB_MOT_CHANGE = 1u << 3,
  M_ROB_MOT_LOOP = 1u << 4,
  M_ROB_TAKE_HARA = 1u << 5,
  M_ROB_TAKE_HARA_YPOS = 1u << 6,
  M_ROB_TURN_ME = 1u << 7,
  M_ROB_FIX_HARA = 1u << 8,
  M_ROB_CHK_BLT = 1u << 9,
  M_ROB_CHK_SHK = 1u << 10,
  M_ROB_CHK_FLD = 1u << 11,
  M_ROB_CHK_WPN = 1u << 12,
  M_ROB_DISP = 1u << 13,
  M_ROB_PAUSE = 1u << 14,
  M_ROB_CHK_DRIVE = 1u << 15,
  M_ROB_CHK_UNDULATION = 1u << 16,
  M_ROB_SPLASH = 1u << 17,
  M_ROB_SPLASH_SE = 1u << 18,
  M_ROB_CHK_AIM = 1u << 19,
  M_ROB_TRANS_CANCEL = 1u << 20,
  M_ROB_ENABLE_LUMINOUS = 1u << 21,
  M_ROB_SET_LUMINOUS = 1u << 22,
  M_ROB_LUMINOUS = 1u << 23,
  M_ROB_LUMINOUS_RED = 1u << 24,
  M_ROB_REQ_DISP = 1u << 25,
  M_ROB_DISP_MOT_POS = 1u << 26,
  M_ROB_DISP_HARA_POS = 1u << 27,
  M_ROB_DISP_CULLING = 1u << 28,
  M_ROB_DISP_COLI = 1u << 29,
  M_ROB_REQ_CTRL = 1u << 30,
  M_ROB_REQ_MODE = 1u << 31,
};

enum rob_sex_id : int { RS_MALE = 0, RS_FEMALE = 1 };
enum ROB_SHADOW_TYPE : int { RST_NONE = 0, RST_CIRCLE = 1, RST_MODEL = 2, RST_VOLUME = 3 };
enum rob_hand_kind : int {
  HAND_DUMMY = -1,
  HAND_DEFAULT = 0,
  HAND_FLAT,
  HAND_KEIREI,
  HAND_PUNCH,
  HAND_PUNCH2,
  HAND_POINT,
  HAND_POINT2,
  HAND_THUMBSUP,
  HAND_KIND_MAX
};
enum : int { HAND_L = 0, HAND_R = 1 };
enum rob_chara_id : int {
  RD_DECKCREW01 = 0,
  RD_DECKCREW02,
  RD_DECKCREW03,
  RD_GCREW01,
  RD_GCREW02,
  RD_PILOT01,
};

// One model piece: the part it belongs to (for hiding) and the parts whose
// matrices skin it (env_id[0] is its own part). A list ends with obj_id -2.
struct RobCharaData {
  i32 parts_id;
  const char* obj_name;
  OBJID obj_id;
  i32 env_num;
  i32 env_id[4];
};
constexpr OBJID ROB_PIECE_END = OBJID(-2);

// A hand pose model; a list ends with kind -1.
struct RobHandData {
  i16 hand, kind;
  RobCharaData data;
};

struct RobColi {
  i32 pid;
  Vector3f p;
  float r;
};
struct RobColiData {
  const RobColi* culling;
  const RobColi* fit;
};
struct ROB_SHADOW_DATA {
  i32 model_obj, volume_obj, pid;
};
struct ROB_EYE_DATA {
  Vector3f pos_r, ang_r, pos_l, ang_l;
  OBJID obj;
};

struct RobData {
  i32 xmtset;
  i32 sex;
  i32 bone;
  const RobCharaData* chara_data;
  const RobHandData* hand_data;
  const RobColiData* coli_data;
  const ROB_SHADOW_DATA* shadow_data;
  const void* voice_data;
  float scale;
  const char* name;
};

struct ROB_HIT_INFO {
  i32 kind;
  Vector3f pos;
};

struct ROB {
  u32 flag, last_flag;
  u8 id, open, chara_id, sex, kind, sklt, clip_Lv;
  float alpha;
  u32 hide_mask;
  ROB_HIT_INFO hit_info, hit_buff[8];
  i32 hit_count;
  ROB_HIT_INFO aimed_info;
  Vector3f g_pos, g_spd, g_acc, g_rot, g_mot_pos, g_mot_rot;
  Vector3f g_hara_pos, g_hara_rot, g_hara_old, g_hara_spd, g_hara_vec, g_hara_mov;
  float scale, coli_scale;
  Vector3f mot_scale;
  Vector3f pos, spd, acc, rot;
  Vector3f hara_pos, hara_ang, hara_spd;
  Vector3f mot_pos, mot_rot;
  Vector3f eye_rang, eye_lang;
  const Vector3f* eye_target;
  i32 eye_duration;
  Matrix4f base_mat;
  Matrix4f rob_mat, upper_mat;
  const RobData* rob_data;
  const RobColiData* coli_data;
  const ROB_SHADOW_DATA* shadow_tbl;
  const void* damage_tbl;
  const ROB_EYE_DATA* eye_tbl;
  const void* mothead;
  i32 motd_prog, mot_kind, mot_flag, mot_voice;
  float move_bias_yang;
  u8 shadow;
  i8 hand_kind[2];
  float water_height;
  i32 water_counter;
  Vector3f water_vector;
  i32 kindof_handle[4], effect_handle[4];
  i32 nProp;
  i32 hProp[ROB_PROPS_MAX];
  i32 hRMot;
  i32 viewport, oso_mid;
};

// Where the queued models go: the object queue (the placement handed to
// OpenGL first) unless a test puts a recorder; null restores the queue.
struct RobDrawHook {
  void (*put)(OBJID id, const Matrix4f& m);
  void (*trnsl)(OBJID id, float alpha, bool zwrite, const Matrix4f& m);
  void (*blend)(OBJID id, const Matrix4f* mtx, int num);
};
void set_rob_draw_hook(const RobDrawHook* hook);
void rob_draw_put(OBJID id, const Matrix4f& m);
void rob_draw_trnsl(OBJID id, float alpha, bool zwrite, const Matrix4f& m);
void rob_draw_blend(OBJID id, const Matrix4f* mtx, int num);

// The character table and the part placement matrices of skeleton 0.
extern const RobData rob_data[ROB_CHARA_MAX];
const Matrix4f* get_rob_trans_matrix(int bone);

void entry_task_rob();
void init_rob_task(void* work);
void ctrl_rob_task(void* work);
void disp_rob_task(void* work);
void dest_rob_task(void* work);
void rob_init();
// The slot of an index, null when the task is closed or the index is out of range.
ROB* get_rob(int id);

ROB* rob_open();
bool rob_close(ROB* rob);
bool rob_set_chara(ROB* rob, int id);
const RobData* get_rob_data(int id);
int get_chara_xmtset_id(int id);
int get_chara_bone_id(int id);
int get_rob_chara_id_from_name(const char* name);
const char* get_rob_parts_name(int pid);
// "rom/rob_data.bin", read once; a file whose offsets, names or part ids do
// not hold is refused with a trace. The piece list (names pointing into the
// loaded file, ended by obj_id -2) and the 23 placement matrices, null until loaded.
bool rob_load_bin();
void rob_free_bin();
const RobCharaData* get_rob_bin_chara_data();
const Matrix4f* get_rob_bin_trans_matrix();
bool check_rob_data_image(const void* data, size_t size, std::vector<RobCharaData>* pieces, Matrix4f* trans,
                          const char** why);

void rob_ctrl(ROB* rob);
void rob_disp(ROB* rob);
void rob_disp_chara(ROB* rob);
void rob_disp_sdv(ROB* rob);

void rob_set_pos(ROB* rob, const Vector3f& v);
void rob_set_rot(ROB* rob, const Vector3f& r);
void rob_set_mot_pos(ROB* rob, const Vector3f& v);
void rob_set_mot_rot(ROB* rob, const Vector3f& r);
Vector3f* rob_get_pos(ROB* rob, Vector3f* out);
Vector3f* rob_get_rot(ROB* rob, Vector3f* out);
void rob_set_base_matrix(ROB* rob, const Matrix4f* mat);
Matrix4f* rob_get_base_matrix(ROB* rob, Matrix4f* out);
void rob_set_motion(ROB* rob, int mot);
void rob_set_motion_upper(ROB* rob, int mot);
void rob_set_motion_lower(ROB* rob, int mot);
void rob_change_motion(ROB* rob, int mot);
void rob_set_motion_mirror(ROB* rob, bool m);
void rob_set_motion_speed(ROB* rob, float v);
void rob_set_motion_loop(ROB* rob, int flag);
void rob_set_motion_frame(ROB* rob, float v);
void rob_set_motion_frame_upper(ROB* rob, float v);
void rob_set_motion_frame_lower(ROB* rob, float v);
void rob_set_motion_frame_limit(ROB* rob, float v);
void rob_set_motion_trans_cancel(ROB* rob, bool on);
void rob_set_motion_smth(ROB* rob, float leng);
void rob_set_motion_smth_upper(ROB* rob, float leng);
void rob_set_motion_smth_lower(ROB* rob, float leng);
void rob_set_motion_smth_yrot(ROB* rob, float yrot);
void rob_set_motion_leaf_pos(ROB* rob, int pid, const Vector3f& pos);
void rob_set_motion_leaf_ofs(ROB* rob, int pid, const Vector3f& ofs);
void rob_set_motion_leaf(ROB* rob, int leaf_id, const Vector3f& pos);
void rob_set_upper_targ(ROB* rob, const Vector3f& targ, float time);
void rob_set_upper_vect(ROB* rob, const Vector3f& vect, float time);
void rob_set_upper_rot(ROB* rob, const Vector3f& rot, float time);
void rob_req_mot_endup(ROB* rob);
void rob_set_motion_scale(ROB* rob, float s);
void rob_set_motion_scale_XYZ(ROB* rob, float x, float y, float z);
int rob_get_motion_no(ROB* rob);
int rob_get_motion_no_lower(ROB* rob);
int rob_get_motion_no_upper(ROB* rob);
float rob_get_motion_frame(ROB* rob);
float rob_get_motion_frame_lower(ROB* rob);
float rob_get_motion_frame_upper(ROB* rob);
bool is_rob_mot_end(ROB* rob);
bool is_rob_mot_end_lower(ROB* rob);
bool is_rob_mot_end_upper(ROB* rob);
bool is_rob_mot_mirror(ROB* rob);
bool is_rob_mot_calced(ROB* rob);
int is_rob_mot_end_frame();
bool is_rob_trans_cancel(ROB* rob);
u32 rob_chk_motd_flag(ROB* rob);
u32 rob_get_motd_stat(ROB* rob);
u32 rob_chk_motd_kind(ROB* rob);
int rob_get_motd_kamae(ROB* rob);
float rob_get_motd_revise(ROB* rob);
int rob_get_motd_se(ROB* rob);
void rob_revise_motion(ROB* rob);
const Matrix4f* rob_get_g_mot_mat(ROB* rob, int pid);
const Matrix4f* rob_get_g_hara_mat(ROB* rob);
Vector3f* rob_get_g_hara_pos(ROB* rob, Vector3f* out);
Vector3f* rob_get_g_hara_rot(ROB* rob, Vector3f* out);
Vector3f* rob_get_mot_move_vec(ROB* rob, int id, Vector3f* v);
void rob_set_voice_cnt(ROB* rob, int n);

u32 rob_get_flag(ROB* rob);
void rob_set_flag(ROB* rob, u32 bits);
void rob_clr_flag(ROB* rob, u32 bits);
ROB* rob_set_request_mode(ROB* rob, bool on);
ROB* rob_req_ctrl(ROB* rob, bool on);
ROB* rob_req_disp(ROB* rob, bool on);
void rob_set_screen_clip(ROB* rob, bool on);
void rob_set_turn_me(ROB* rob, bool on);
bool is_rob_in_screen(ROB* rob);
int rob_set_sleep(ROB* rob, bool sw);
void rob_set_field_drive(ROB* rob, bool on);
void rob_chk_undulation(ROB* rob, bool on);
void rob_set_splash(ROB* rob, float height, bool flag, bool se, const Vector3f* vec);
void rob_set_alpha(ROB* rob, float a);
float rob_get_alpha(ROB* rob);
void rob_set_shadow_type(ROB* rob, int type);
void rob_set_clip_Lv(ROB* rob, int lv);
void rob_change_hand(ROB* rob, int hand, int kind);
void rob_flip_hands(ROB* rob);
u32 rob_get_hide_mask(ROB* rob);
void rob_set_hide_mask(ROB* rob, u32 mask);
void rob_set_parts_display(ROB* rob, int pid, int flag);
void rob_set_eye_target(ROB* rob, const Vector3f* tgt);
void rob_set_eye_target_linear(ROB* rob, const Vector3f* tgt, int frames);

bool rob_set_props(ROB* rob, int id);
bool rob_off_props(ROB* rob, int id);
bool rob_off_props_joint(ROB* rob, int joint);
void rob_flip_props(ROB* rob);
void rob_set_props_alpha(ROB* rob, int id, float a);
