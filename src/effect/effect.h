// Effect services the renderer calls. The effects are not built yet: the
// cloud shadow is never active and the particle hook draws nothing.
#pragma once
#include "core/types.h"

// Binds the projected cloud shadow (texture unit 8, program matrix 3) when active.
void bind_cloud_shadow();
void unbind_cloud_shadow();
// The per-frame particle hook of the particle pass.
void particle_exec();
// True for the object sets whose objects receive the cloud shadow.
bool check_objset_cloud_shadow(int set);

// ---- Least of the effect services the aircraft model calls; the effect
// manager and the particle builders fill them.
#include "core/prjutil.h"
#include "core/vecmath.h"
#include "render/object.h"

// Effect handle: slot + generation, 0 none.
typedef u32 EfHd;

enum EfcPtclType : i32 {
  EFC_PTCL_TYPE_LASER = 0,
  EFC_PTCL_TYPE_LASER_GLOW = 1,
};
// A camera-facing line from st to en of half-width size (view space).
void efc_put_billboard_line(EfcPtclType t, Vector2f** uv, Vector3f* st, Vector3f* en, COLORV* col, float size,
                            ObjPriority prio);
