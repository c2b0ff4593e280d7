// Drawing helpers shared by the smoke behaviours: reservations, texture
// coordinates, queueing and the slot's screen-facing builders.
#include <cstdlib>

#include "core/pause.h"
#include "core/prjutil.h"
#include "effect/smoke_int.h"
#include "render/object.h"
#include "render/sprite.h"

namespace {
int g_refusals = 0;  // reservations the full store refused since the last reset
}  // namespace

bool smoke_reserve(PtclBuffer* b, int n, int* start) {
  *start = particle_get_buffer(b, n);
  if (*start >= 0) return true;
  ++g_refusals;
  return false;
}

int efc_smoke_refusals() { return g_refusals; }
void efc_smoke_reset_refusals() { g_refusals = 0; }

void smoke_copy_uv(PtclBuffer* b, const UvTbl& uv, int n) {
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < n; ++i) b->uv[k][i] = uv.uv[k][i];
}

void smoke_put(const PtclArgs& base, const PtclContext* c, int start, int num, float view_z, ObjPriority prio,
               u32* index) {
  PtclArgs a = base;
  if (c) a.ctxt = c;
  if (!a.ctxt) return;
  if (!a.vs && !a.fs) particle_make_args(&a, static_cast<const PtclContext*>(a.ctxt));
  a.index = index;
  a.start_idx = start;
  a.view_z = view_z;
  a.num_vtx = num;
  put_particle(&a, u8(prio));
}

void smoke_build_bbd(const EfcSmokeInfo* s, PtclBuffer* b, const Vector3f& c, const COLORV& col, float w,
                     float h, float rot) {
  if (s->ptcl_nml)
    efc_make_billboard_particle_nml(b, &c, &col, w, h, rot, nullptr);
  else
    efc_make_billboard_particle(b, &c, &col, w, h, rot, nullptr);
}

void smoke_texture_rect(i32 sprite, float* su, float* sv, float* eu, float* ev) {
  const SprInfo* in = sprite >= 0 ? get_sprite_sprinfo(sprite) : nullptr;
  *su = in ? in->su : 0.0f, *sv = in ? in->sv : 0.0f;
  *eu = in ? in->eu : 1.0f, *ev = in ? in->ev : 1.0f;
}

// While paused the same frame is drawn again and again: the same seed keeps
// the random distortion from flickering.
void smoke_reseed_if_paused() {
  if (is_pause()) std::srand(efc_smoke_ctrl_frame);
}

void make_strip_uv(Vector2f* uv, float tv, bool reverse, i32 tex) {
  smoke_reseed_if_paused();
  float su, sv, eu, ev;
  smoke_texture_rect(tex, &su, &sv, &eu, &ev);
  const float v0 = 1.0f - ev, v1 = (1.0f - sv) + (sv - ev) * tv;
  const float v = v0 > v1 ? v0 : v1;
  uv[0].set(reverse ? su : eu, v);
  uv[1].set(reverse ? eu : su, v);
}
