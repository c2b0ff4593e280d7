// The lens flares: up to four chains of 19 translucent element models laid
// along the line from a light's screen position through the screen centre.
// A flare shows only in the frames its owner requested it in.
#pragma once
#include "core/prjutil.h"
#include "core/types.h"
#include "core/vecmath.h"

// One frame's request for a flare.
struct LfReq {
  Vector3f pos;  // the light, world space
  Vector3f dir;  // its emission direction, zero for none
  float alpha;
  float scale;
  i32 visi_obj, flare_obj;  // -1 none
  Matrix4f visi_mat, flare_mat;
  float filter_scl2d;
};

enum : u32 { LF_FLAG_OPEN = 1u << 0, LF_FLAG_REQ = 1u << 1 };
typedef u32 LfFlag;

enum { EFC_LENSFLARE_MAX = 4, EFC_LENSFLARE_ELEMENTS = 19 };

// The colour multiplier of one element and the colour operation saved around it.
struct LfShaderParam {
  COLORV mul;
  COLORV saved;
};

struct Lensflare {
  i32 id;
  LfFlag flag;
  LfReq req;
  float alpha;  // the computed strength
  float sun, glow, flare_scl;
  float visi_ratio, visi_ratio_update;
  Vector3f screen;  // the light on screen, centred, pixels
  VEC3 vec;         // from the light's screen position to the centre
  i32 draw_cnt;
  LfShaderParam shader_param[EFC_LENSFLARE_ELEMENTS];
};

struct LensflareWork {
  i32 init;
  Lensflare lfw[EFC_LENSFLARE_MAX];
};

// The element models of set 21 and their offsets along the flare line
// (0 the light, 1 the screen centre, 2 the light mirrored through it).
extern const int lensflare_model[EFC_LENSFLARE_ELEMENTS];
extern const float lensflare_offset[EFC_LENSFLARE_ELEMENTS];

void efc_lensflare_init();
void efc_lensflare_ctrl();
void efc_lensflare_disp();
void efc_lensflare_dest();
void efc_lensflare_init_request(LfReq* r);
void efc_lensflare_calc_request(LfReq* r, const Vector3f* pos, const Vector3f* rot, float scl2d, float filter_scl3d,
                                float alpha, float scale);
// 1 when flare id (0..3) took the request.
int efc_lensflare_set(int id, const LfReq* r);
// A flare's record (null outside 0..3 or while the flares are off).
const Lensflare* efc_lensflare_get(int id);
