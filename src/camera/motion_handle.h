// Motion handles: each plays one motion on its own evaluation work, advances
// its frame by speed and the global time ratio, loops or stops at a limit,
// blends motion changes and forwards leaf goal requests.
//
// A handle is a checked token: the pool slot in bits 0..7 and the slot's
// generation above; a closed or foreign handle is refused by every call.
#pragma once
#include "camera/kv7m.h"
#include "core/types.h"
#include "core/vecmath.h"

enum : int { MOT_HANDLE_NONE = -1, MOT_POOL_MAX = 256 };

// Skeleton tables (skeleton 0).
extern const int tg_hara_ctg[1];
extern const int kg_hara_y[1];
extern const int hara_node_table[1];
extern const int kao_node_table[1];
extern const int leaf_node_table[1][LEAF_MAX];
extern const int mot_terminat_node[1][2];

struct MotionFlag {
  u32 open : 1, loop : 1, mirror : 1, mirror_req : 1, set : 1, set_req : 1, mot_start : 1, mot_end : 1,
      mot_loop_trg : 1, is_calced : 1, endup_req : 1;
};
struct MotionFrame {
  float crnt, next, end, leng, speed, limit, base_speed, req, req_limit, endup;
};
struct MotionSmooth {
  float rate, leng, yrot;
  i32 flag;
};
struct MotionLeaf {
  LeafCtrl ctrl[LEAF_MAX];
};

struct Motion {
  i32 handle;
  MotionFlag flag;
  i32 req, crnt, last;
  MotionFrame frame;
  MotionSmooth smth;
  MotionLeaf leaf;
  i32 bone;
  const i32* mothead;    // the current motion's head entries, null when it has none
  const i32* motd_prog;  // read position in its command program, null when none
  u32 motd_flag, motd_stat, motd_kind;
  i32 motd_kamae;
  float motd_revise;
  i32 motd_se;
  float motd_height;
  i32 motd_endup;
  KV7MWORK* kv7m;
  u32 generation;
};

void mot_init_motion(int max);
void mot_dest_motion();
int mot_open();
void mot_close(int handle);
// The handle's record, null for a closed or foreign handle.
Motion* mot_get_motion(int handle);

void mot_req_mot_change(int handle, int mot_no);
void mot_req_mot_force(int handle, int mot_no);
void mot_set_speed(int handle, float speed);
void mot_set_base_speed(int handle, float speed);
void mot_set_frame(int handle, float frame);
void mot_set_frame_limit(int handle, float limit);
void mot_set_loop(int handle, int flag);
void mot_req_mot_endup(int handle);
void mot_set_bone(int handle, int bone);
void mot_set_smth(int handle, float leng);
void mot_set_smth_yrot(int handle, float yrot);
// A leaf goal request for the next evaluation; the animated goal comes back in orig_trans.
void mot_set_leaf(int handle, int leaf_id, int flag, const Vector3f& trans);
bool mot_get_leaf_orig(int handle, int leaf_id, Vector3f* out);

float mot_get_speed(int handle);
float mot_get_base_speed(int handle);
float mot_get_frame(int handle);
float mot_get_leng(int handle);
int mot_get_mot_no(int handle);
bool mot_chk_mot_start(int handle);
bool mot_chk_mot_end(int handle);
bool mot_chk_mot_req(int handle);
bool mot_chk_mot_calced(int handle);
int mot_chk_motd_se(int handle);
u32 mot_chk_motd_flag(int handle);
u32 mot_chk_motd_kind(int handle);
u32 mot_chk_motd_stat(int handle);
int mot_get_motd_kamae(int handle);
float mot_get_motd_revise(int handle);
int mot_get_nb_models(int handle);
const Matrix4f* mot_get_matrix(int handle, int nid);
int mot_get_evid();

// The per-frame update and evaluation of one handle.
void ctrl_motion(int handle);

// Motion heads: per-motion entry lists of 32-bit words. Entries before the
// program are a type and one value; the program is a run of commands (type,
// frame, and one value for types 6..10).
enum : i32 {
  MHD_KIND = 0,
  MHD_HEIGHT = 1,
  MHD_KAMAE = 2,
  MHD_REVISE = 3,
  MHD_ENDUP = 4,
  MHD_PROG_START = 5,
  MHD_END = -1,
};
enum : i32 {
  MHPD_EQUIP = 6,
  MHPD_SOUND = 7,
  MHPD_SE = 8,
  MHPD_SET_STAT = 9,
  MHPD_CLR_STAT = 10,
  MHPD_LAST = 12,  // a type above this ends the program
};
struct MotheadPair {
  i32 mot_no;  // -1 ends the table
  const i32* list;
};
// The built-in table holds no motion heads.
extern const MotheadPair mothead_list[];
// Replaces the table (tests and viewers); null puts the built-in one back.
void set_mothead_list(const MotheadPair* list);
const i32* get_mothead(int mot_no);
// The first entry of type before the program or the end; null when none.
const i32* find_mothead_header(const i32* mh, int type);
// Takes the current motion's head (at a start or wrap), then runs the program's due commands.
void set_mothead(Motion* m);
void ctrl_motd_prog(Motion* m);
const char* get_motd_kind_name(int kind);
// The hip node's position at the motion's last frame (its travel); v unchanged when nothing is loaded.
Vector3f* get_motion_move_vec(int mot_no, Vector3f* v);
