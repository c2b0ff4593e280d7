// The skeletal motion evaluator: half-float key curves with Hermite
// interpolation through a forward-moving cursor, the node tree on the matrix
// stack, one-bone aim and two-bone limb chains, motion smoothing out of the
// previous pose and leaf goal overrides.
#pragma once
#include "camera/motion.h"
#include "core/types.h"
#include "core/vecmath.h"

typedef float KV7M_Float;
typedef Matrix4f KV7M_Matrix;

typedef struct stKV7M_FcvKey {
  KV7M_Float time, left_slope, right_slope, value;
} KV7M_FcvKey;

typedef struct stKV7M_Fcv {
  KV7M_FcvKey key0, key1;
  u16 nbkeys;    // 0: absent, the rest value applies
  u16 n_nbkeys;  // keys still to read after key1
  bool constant;
  const u16* value16;    // the first key in the loaded stream
  const u16* n_value16;  // the key after key1
  KV7M_Float static_data;
} KV7M_Fcv;

enum { KV7M_CHANNELS = 9 };  // tx, ty, tz, rx, ry, rz, sx, sy, sz

typedef struct stKINCHN {
  i32 nid;
  const char* name;
  u8 type, ikinf, ter, nbChildren;
  KV7M_Fcv fcv[KV7M_CHANNELS];
  float gTrans[3];
  float trans[3], rot[3], scale[3];
  float orig_gTrans[3], orig_trans[3], orig_rot[3], orig_scale[3];
  float smth_gTrans[3], smth_trans[3], smth_rot[3], smth_scale[3];
  KV7M_Matrix matrix;
  u16 children[KFORMAT_CHILDREN_MAX];  // node indices
  float rest_x;                        // rest translation x (bone length of chain members)
} KINCHN;

// nid: bits 0..30; terminate: bit 31 (the node and its subtree are skipped).
typedef u32 Terminator;
inline Terminator kv7m_terminator(int nid, bool terminate) {
  return (u32(nid) & 0x7FFFFFFFu) | (terminate ? 0x80000000u : 0u);
}

typedef struct stKV7MWORK {
  float version;
  i32 bone_id;
  u16 modelnum, motleng, boneflag, motflag;
  Terminator terminator;
  KINCHN* kinchn;
  float start, end, step;
  u16 frame_rate;
  float scaleLate;
} KV7MWORK;

enum mot_smooth_flag : i32 {
  M_SMTH_INIT = 1,
  M_SMTH_ON = 2,
  M_SMTH_SAVE = 4,
  M_SMTH_SAVE_PASS = 8,
  M_SMTH_VALUE_PASS = 16,
  M_SMTH_YROT = 32,
  M_SMTH_TAKE_YOFS = 64,
};
enum mot_smooth_value_type { SMTH_TRANS = 0, SMTH_ROT = 1, SMTH_SCALE = 2, SMTH_GTRANS = 3 };
enum mot_leaf_id { LEAF_ASI_L = 0, LEAF_ASI_R = 1, LEAF_TE_L = 2, LEAF_TE_R = 3, LEAF_MAX = 4 };
enum mot_leaf_flag : i32 { M_LEAF_TRANS_DIRECT = 1, M_LEAF_TRANS_OFFSET = 2 };

typedef struct stLeafCtrl {
  i32 flag;
  i32 nid;
  float trans[3];
  float orig_trans[3];
} LeafCtrl;

// Curves.
KV7M_Float KV7M_ConvFW2FL(u16 w);
void KV7M_InitFcurve(KV7M_Fcv* fcv);
void KV7M_InitFcurveOneKey(KV7M_Fcv* fcv);
KV7M_Float KV7M_CalcFcurve(KV7M_Fcv* fcv, KV7M_Float time);
void KV7M_GetValue(KV7M_Fcv* three, KV7M_Float* out, KV7M_Float frame);

// Works.
KV7MWORK* KV7M_InitMotionWorkEx(int bone_id, const BoneData* bone);
int KV7M_FreeMotionWork(KV7MWORK* work);
// Prepares a work for a motion whose streams lie in the loaded set.
int KV7M_InitMotionData(KV7MWORK* work, const MotionData* md, const MotionStreams& streams);

// Evaluation.
void KV7M_CalcMotion(KV7MWORK* work, KV7M_Float frame);
void KV7M_CalcCosineTheoremfSC(float a, float b, float c, int ikinf, float* sv, float* cv);
float KV7M_AdjustXaxisRotZ(float* v);
float KV7M_AdjustXaxisRotY(float* v);

// Smoothing and leaves, set right before each evaluation.
void KV7M_SetSmooth(i32 flag, float rate, float yrot, i32 hara_tnid, i32 hara_rnid);
void KV7M_SetLeaf(i32 leaf_id, const LeafCtrl* leaf);
void KV7M_GetLeaf(i32 leaf_id, LeafCtrl* leaf);
