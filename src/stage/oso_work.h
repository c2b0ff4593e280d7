// The stage object task's work, shared by the run-time (oso.cpp) and the
// display (oso_disp.cpp). Nodes link by pool index (-1 none); a node's model
// is the file offset of its record in the object's set.
#pragma once
#include "core/prjutil.h"
#include "core/vecmath.h"
#include "stage/oso.h"
#include "stage/oso_data.h"

constexpr int OSO_MAX = 256;
constexpr int OSO_SHADER_PARAM_MAX = 256;

// Bits of a node's flag; on the root the object-level bits apply.
enum : u32 {
  OSOB_NODISP = 1u << 0,
  OSOB_DYN = 1u << 1,
  OSOB_DYN_PAUSE = 1u << 2,
  OSOB_DETAIL = 1u << 3,
  OSOB_MOVED = 1u << 4,
  OSOB_INVISIBLE = 1u << 5,
  OSOB_HIT = 1u << 6,
  OSOB_IS_BREAK = 1u << 7,
  OSOB_IS_BROKEN = 1u << 8,
  OSOB_LOOP = 1u << 9,
  OSOB_LOOP_BEFORE = 1u << 10,
  OSOB_LOOP_AFTER = 1u << 11,
  OSOB_SCL_DYN = 1u << 12,
  OSOB_ZDISABLE = 1u << 13,
  OSOB_ALPHA_FC = 1u << 14,
  OSOB_COLOR = 1u << 15,
  OSOB_BLEND_FC = 1u << 16,
  OSOB_REQ_GPOS = 1u << 17,
  OSOB_REQ_GROT = 1u << 18,
  OSOB_BBP = 1u << 19,
  OSOB_BBC = 1u << 20,
  OSOB_BBY = 1u << 21,
  OSOB_BBZ = 1u << 22,
  OSOB_PRE_CALC = 1u << 23,
  OSOB_DISABLE_COLI = 1u << 24,
  OSOB_PROJTEX = 1u << 25,
  OSOB_ONCE_BREAK = 1u << 26,
  OSOB_REQ_MAT = 1u << 27,
  OSOB_LUM = 1u << 28,
  OSOB_DAMAGE_LUM = 1u << 29,
  OSOB_RED = 1u << 30,
  OSOB_CHG_TEX_NO = 1u << 31,
};

// The five node drawers.
enum OsoPut : u8 { OSO_PUT_STANDARD = 0, OSO_PUT_UVFLOW, OSO_PUT_TEXCHANGE, OSO_PUT_MORPHING, OSO_PUT_MORPHING_UVFLOW };

struct OsoHit {
  float total_damage, damage;
  i32 pid, fld_face_id;
};

struct OsoNode {
  i16 child, sibling;
  i32 use;
  u32 flag;
  u32 flag2;  // bits 0..1 zdir_alpha
  u32 mdl;    // 0 for the root
  OsoPut put;
  float alpha;
  Vector3f pos, rot, scl, gpos, grot, gvel, ppos;
  Matrix4f mat;
  float tu[4], tv[4], tr[4];
  float alpha_fc;
  Color color;
  float blend;
  i32 fld_id;
  OsoHit hitw;
  i32 chg_tex_no;
};

struct Oso {
  i16 prev, next;
  i32 use;
  OSOID id;
  i32 set, rec;  // the record
  OsoArng arrange;
  i32 strength, hardness;
  OsoCallback init, ctrl, disp, exit;
  const OsoColi* coli;
  float dyn_sec, dyn_spd;
  Vector3f dyn_scl;
  OsoNode root;
  i32 nodetop, nb_node, tmp;
  i16 nodebuf[OSO_SRC_MAX];
  i32 src_idx;
  i32 lum_count, red_count;
  OsoVar var;
  float alpha;
  u32 obj_state;
  bool culling_center;
  ObjPriority obj_prio;
};

struct OsoShaderParam {
  Vector2f uv_ofs[4];
  ColorV color_scale, color_backup;
};

struct OsoWork {
  i16 root, tail;
  i32 nb_oso, nb_node;
  Oso* oso;       // OSO_MAX
  OsoNode* node;  // OSO_NODE_MAX
  OsoSet ososet[OSO_SET_MAX];
  const OsoArng* arrange;
  Matrix4f projtex_mat[4];
  OsoShaderParam param[OSO_SHADER_PARAM_MAX];
  i32 param_index;
};

// The running task's work, or null.
OsoWork* oso_work();
const OsoSet* oso_set_of(const Oso& o);
const OsoData* oso_data_of(const Oso& o);
const OsoMdl* oso_node_mdl(const Oso& o, const OsoNode& n);

// The display pass (oso_disp.cpp).
void disp_oso_task(void* work);
void set_oso_shader_param(UD32 param);
void bak_oso_shader_param(UD32 param);

// Shared by the run-time files.
Oso* oso_find(OSOID id);
// Node 0 the root, 1..nb_node the object's nodes; null otherwise.
OsoNode* oso_node(Oso& o, i32 mdl);
OsoNode* oso_pool(i16 index);
void oso_adopt_src(Oso& o, int src);
void oso_start_dynamics(Oso& o, float sec, float spd);
float oso_calc_transform(Oso& o, float passage);
void oso_entry_fields(Oso& o);
void oso_delete_fields(Oso& o);
void ctrl_oso_task(void* work);
