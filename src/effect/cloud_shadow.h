// The cloud shadow: task 'SDCL' projects a tiling cloud texture onto the
// terrain from a direction, scrolled by the flight and a wind; the render
// passes bind it on texture unit 8 (program matrix 3) around the terrain.
// The task's entry and the bind calls are declared in effect/effect.h.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"
#include "render/objset.h"
#include "stage/scnenv_data.h"

constexpr u32 EFC_CLOUD_SHADOW_UID = fourcc("SDCL");

struct tag_CloudShadowWork {
  ProjShadowData param;
  Vector3f texture_trans;  // accumulated scroll
  Matrix4f texture_mat;    // world to texture coordinates, row-major
  u32 current_texture;     // GL name, 0 none
  i64 taken_tex;           // the tex the current texture was taken for, -1 none
};

struct tag_CloudTexTbl {
  OBJID obj;
  i32 order;
};

// Each row's texture: the GL name of the order-th used texture reference of
// the row's model (0 when the set has none).
void make_shadow_texture_list(const tag_CloudTexTbl* tbl, unsigned* lst, int n);
// S(0.5) x orthographic(-scale..scale) x look-at(eye dir, origin, up -z) x T(trans).
Matrix4f calc_cloud_shadow_matrix(float scale, const Vector3f& dir, const Vector3f& trans);
// The running task's work (null while it is off).
const tag_CloudShadowWork* get_cloud_shadow_work();
