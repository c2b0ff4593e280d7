// The clouds: clusters of up to 32 lit, normal-mapped billboards scattered by
// a random walk around a centre. Each cloud is an effect record of kind 9
// bound to one of 800 cloud slots.
#pragma once
#include "core/vecmath.h"
#include "effect/effect.h"
#include "effect/particle.h"

enum EfcCloudType {
  EFC_CLOUD_TYPE_TEST = 0,
  EFC_CLOUD_TYPE_NORMAL00 = 1,
  EFC_CLOUD_TYPE_STG_CLOUD = 2,
  EFC_CLOUD_TYPE_STG_MOUNT = 3,
  EFC_CLOUD_TYPE_CNCT_CLOUD = 4,
  EFC_CLOUD_TYPE_CNCT_VALLEY = 5,
  EFC_CLOUD_TYPE_STG_CLD02A = 6,
  EFC_CLOUD_TYPE_STG_CLD02B = 7,
  EFC_CLOUD_TYPE_MAX = 8,
};

enum { EFC_CLOUD_SLOT_MAX = 800, EFC_CLOUD_PTCL_MAX = 32, EFC_CLOUD_TEX_MAX = 5 };

// One type's properties. alpha is on a 0..255 scale; cam_alpha_dist is the
// view depth below which a billboard fades out.
struct EfcCloudCommonProp {
  float density;  // step of the random walk
  float size_max[2], size_min[2];
  float h_limit[2];  // lowest and highest centre height
  float alpha;
  float cam_alpha_dist;
  i32 num_max;
  bool b_rand;  // seed from the clock, else from seed
  float seed;
  PtclFlag ptcl_flag;
  i32 num_tex;
  float anim_speed;
  u32 anim_flag;
  const int* tex[2];                      // sprite ids of texture 0 and 1, one per variant
  Vector2f tex_uv[EFC_CLOUD_TEX_MAX][2][4];  // the corners of texture 0, then of texture 1
  PtclContext* ctxt[EFC_CLOUD_TEX_MAX];
};
struct EfcCloudDefaultProp {
  EfcCloudCommonProp cmn_prop;
};

struct EfcCloudOneDispInfo {
  Vector4f point;  // in the cloud's frame, w = 1
  Vector4f vel;
  bool stat;
  float rotate;
  Vector2f scale;  // width and height
  float alpha;
  i32 tex;
};

struct EfcCloudInfo {
  EfcCloudOneDispInfo disp[EFC_CLOUD_PTCL_MAX];
  i32 cnt;
  i32 frame;
  i32 type;
  i32 index;  // EfcRelMatIndex
  Vector3f inertia;
  void* ctxt;
  float base_alpha;
  Matrix4f matrix;  // between the view and the frame
};

struct EfcCloudGlbInfo {
  EfcCloudInfo cloud;
  bool sw, pre_sw;
  bool flag;  // in use
  EfHd efhd;
};

// Creation and update arguments, both optional.
struct EfcCloudParam {
  const Vector3f* pos;
  const float* base_alpha;
};

extern EfcCloudDefaultProp cloud_prop_tbl[EFC_CLOUD_TYPE_MAX];

void efc_cloud_init();
void efc_cloud_ctrl();
void efc_cloud_disp();
void efc_cloud_dest();
EfHd efc_cloud_create(EfcCloudType t, EfcRelMatIndex rel, const EfcCloudParam* p);
int efc_cloud_update(EfHd h, const EfcCloudParam* p);
// Frees the slot and closes the record; the caller clears its own handle.
int efc_cloud_delete(EfHd h);
void efc_cloud_delete_all();
int efc_cloud_set_sw(EfHd h, bool sw);
int efc_cloud_set_inertia(EfHd h, const Vector3f* v);
int efc_cloud_set_matrix(EfHd h, const Matrix4f* m);
// The slot a record holds, else the highest free one, else -1.
int efc_cloud_get_id(EfHd h);

// A random walk of n points from centre, steps of density, heights held in
// h_limit.
void make_cloud_point(Vector3f* points, const Vector3f& centre, const float* h_limit, float density, int n);
// The slot a live cloud holds (null for others), and the slots in use.
const EfcCloudGlbInfo* efc_cloud_slot(EfHd h);
int efc_cloud_slots_in_use();
