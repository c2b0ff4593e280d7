// Props a character holds (the deck crew's signal flag): a pool of 24 slots,
// each attached to a character and one of its body parts, placed every
// control pass at an offset from that part's world matrix and drawn with the
// character's transparency.
//
// A prop handle is its slot index; handles outside the pool or of a closed
// slot are refused by every call.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"
#include "render/objset.h"

struct ROB;

enum rob_props_id : int { PROPS_NONE = -1, PROPS_FLAG = 0, PROPS_ID_MAX = 1 };
enum : int { PROPS_KIND_ITEM = 100, PROPS_KIND = PROPS_KIND_ITEM };
enum rob_props_type : int { PROPS_TYPE_ITEM = 0 };
enum : int { ROB_PROPS_POOL = 24 };

struct ROB_PROPS_FLAG {
  u32 open : 1, ctrl : 1, disp : 1, flip : 1;
};

struct ROB_PROPS;
typedef void (*RobPropsFunc)(ROB_PROPS* p);

struct ROB_PROPS {
  ROB_PROPS_FLAG flag;
  i32 handle;
  i32 prop_id;
  OBJID model;
  i32 kind, type;
  i32 joint;
  i32 rotation_order;  // 0 z-y-x, 1 x-y-z, 2 y-x-z
  i32 timer;
  float alpha;
  Vector3f trans, rotate;
  Vector3f pos, oldpos, rot, rotspd;
  Matrix4f base_mat, disp_mat;
  RobPropsFunc exec, disp, sub_func;
  ROB* rob;
};

struct ROB_PROPS_DATA {
  OBJID model;
  i32 kind, type, joint;
  Vector3f trans, rotate;
};
extern ROB_PROPS_DATA rob_props_data[PROPS_ID_MAX];

void init_rob_props();
void dest_rob_props();
// The slot, null for a handle out of range or a closed slot.
ROB_PROPS* get_rob_props(int h);
int open_rob_props(ROB* rob);
void close_rob_props(int h);
void set_rob_props(int h, int id);
bool ctrl_rob_props(int h);
bool disp_rob_props(int h);
int get_rob_props_id(int h);
int get_rob_props_type(int h);
int get_rob_props_kind(int h);
int get_rob_props_joint(int h);
bool get_rob_props_flip(int h);
int get_rob_props_type_from_id(int id);
int get_rob_props_kind_from_id(int id);
int chk_rob_props_kind(int id);
ROB* get_rob_props_rob(const ROB_PROPS* p);
void flip_rob_props(int h);
void set_rob_props_flag_disp(int h, int on);
void set_rob_props_alpha(int h, float a);
void ctrl_default(ROB_PROPS* p);
void disp_default(ROB_PROPS* p);
