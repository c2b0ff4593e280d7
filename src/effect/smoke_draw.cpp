// Drawing helpers shared by the smoke behaviours: the refusal count, sprite
// rectangles, the reseed while paused and the strip coordinates.
#include <cstdlib>

#include "core/pause.h"
#include "core/prjutil.h"
#include "effect/smoke_int.h"
#include "render/object.h"
#include "render/sprite.h"

namespace {
int g_refusals = 0;  // reservations the full store refused since the last reset
}  // namespace

void smoke_count_refusal() { ++g_refusals; }

int efc_smoke_refusals() { return g_refusals; }
void efc_smoke_reset_refusals() { g_refusals = 0; }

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
