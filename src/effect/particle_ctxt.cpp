// Particle contexts: interned draw states (a context's address is what the
// renderer compares), sprite texture coordinates and the built-in types.
#include <deque>

#include "effect/effect.h"
#include "effect/particle.h"
#include "render/sprite.h"

namespace {

// Packs SPR_EFFECT into the upper 16 bits and the entry into the lower 16, so an entry must stay
// within 0 to 65535.
constexpr int spr7(int entry) { return (SPR_EFFECT << 16) | entry; }
constexpr PtclFlag kAdd = PTCL_FLAG_ZSORT | PTCL_FLAG_ADDITIVE;
constexpr PtclFlag kAlpha = PTCL_FLAG_ZSORT | PTCL_FLAG_ALPHA_BLEND;

// A deque: contexts keep their address while the registry grows.
std::deque<PtclContext>& registry() {
  static std::deque<PtclContext> r;
  return r;
}

}  // namespace

// The -1 in second place leaves that texture null in efc_make_ptcl_context and that coordinate set
// untouched in efc_make_ptcl_texcoord.
const EfcPtclData efc_ptcl_data_tbl[8] = {
    {kAdd, {spr7(209), -1}}, {kAdd, {spr7(210), -1}}, {kAdd, {spr7(2), -1}},   {kAdd, {spr7(1), -1}},
    {kAdd, {spr7(3), -1}},   {kAdd, {spr7(208), -1}}, {kAdd, {spr7(206), -1}}, {kAlpha, {spr7(207), -1}},
};

// Searches linearly for an entry with the same flag and texture pointers, so equal requests share
// one address. Without the effect work, *out keeps its old value.
void efc_make_ptcl_context(PtclContext** out, PtclFlag flag, const int* tex) {
  if (!out || !efc_get_work()) return;
  PtclContext c{flag, {nullptr, nullptr}};
  for (int i = 0; i < 2; ++i)
    if (tex && tex[i] >= 0) c.tex[i] = get_sprite_texture(u32(tex[i]));
  for (PtclContext& r : registry()) {
    if (r.flag == c.flag && r.tex[0] == c.tex[0] && r.tex[1] == c.tex[1]) {
      *out = &r;
      return;
    }
  }
  registry().push_back(c);
  *out = &registry().back();
}

int efc_get_ptcl_context_count() { return int(registry().size()); }

// Invalidates every context pointer handed out so far.
void efc_clear_ptcl_contexts() { registry().clear(); }

void efc_make_ptcl_texcoord(Vector2f** uv, const int* tex) {
  if (!uv || !tex) return;
  for (int i = 0; i < 2; ++i) {
    if (tex[i] == -1 || !uv[i]) continue;
    const SprInfo* in = get_sprite_sprinfo(tex[i]);
    if (!in) continue;
    // V is flipped: an sv of 0.25 is stored as 0.75. Corners run su/sv, eu/sv, eu/ev, su/ev.
    uv[i][0].set(in->su, 1.0f - in->sv);
    uv[i][1].set(in->eu, 1.0f - in->sv);
    uv[i][2].set(in->eu, 1.0f - in->ev);
    uv[i][3].set(in->su, 1.0f - in->ev);
  }
}
