// Stage objects each frame: break by damage, animation by function curves,
// source switching at an animation's end, node transforms, collision fields
// kept on their nodes and the damage colour; and the calls that steer them.
#include <cmath>

#include "core/matrix.h"
#include "core/pause.h"
#include "stage/field.h"
#include "stage/oso_work.h"

namespace {

// Tolerance for animation seconds, the -1 and -2 start codes, blend weights and the visibility
// curve, so float rounding does not decide a branch.
constexpr float kEps = 0.00001f;
constexpr float kFrameSec = 0.016666668f;
constexpr float kPi = 3.14159265f;
constexpr int kColiMax = 64;  // entries of a table-supplied collision list read at most

// FIELD entries of the object's collision list with their node.
template <class F>
void each_field_entry(Oso& o, F fn) {
  if (!o.coli) return;
  for (int i = 0; i < kColiMax && o.coli[i].type != OSO_COLI_NONE; ++i)
    if (o.coli[i].type == OSO_COLI_FIELD)
      if (OsoNode* n = oso_node(o, i32(o.coli[i].mdl))) fn(o.coli[i], *n);
}

// Returns false with *out unwritten when the curve has no keys or does not apply at sec; the
// caller then leaves the channel at its last value. Played forward, a curve still applies for one
// frame step past its last key, so that its final value is reached: with the last key at 2.0 and
// speed 1, 2.01 is evaluated and 2.02 is not.
bool calc_fcurve(const Oso& o, const FCDATA& fd, float sec, float* out) {
  if (fd.keynum <= 0 || !fd.fckey) return false;
  const float s = o.dyn_spd;
  const bool applies = s > 0 ? sec <= fd.fckey[fd.keynum - 1].time + s / 60 : sec >= fd.fckey[0].time - s / 60;
  if (!applies) return false;
  *out = calc_fc_spline(&fd, sec);
  return true;
}

// Folds three shape weights into one number whose whole part tells which shapes are mixed. The
// highest weight in use decides: (0.5, 0, 0) gives 0.5, (0.25, 0.75, 0) gives 1.75, (0, 0.5, 0.5)
// gives 2.5. A second or third weight without its predecessor counts down instead: (0, 0.75, 0)
// gives 2.25 and (0, 0, 0.5) gives 3.5.
float blendshape_factor(const float* w) {
  if (w[2] > 0) return w[1] > kEps ? w[2] + 2 : 4 - w[2];
  if (w[1] > 0) return w[0] > kEps ? w[1] + 1 : 3 - w[1];
  return w[0];
}

// This and with_morphing merge the two modes, so a node with both kinds of curve ends in
// OSO_PUT_MORPHING_UVFLOW whichever curve comes first in the table. Other modes are replaced.
OsoPut with_uvflow(OsoPut p) {
  return p == OSO_PUT_MORPHING || p == OSO_PUT_MORPHING_UVFLOW ? OSO_PUT_MORPHING_UVFLOW : OSO_PUT_UVFLOW;
}
OsoPut with_morphing(OsoPut p) {
  return p == OSO_PUT_UVFLOW || p == OSO_PUT_MORPHING_UVFLOW ? OSO_PUT_MORPHING_UVFLOW : OSO_PUT_MORPHING;
}

// Expects v in 0..1, mapped to 0..255 by truncation (0.5 gives 127). The other bytes of the colour
// stay, so curves for single channels can be applied one after another.
void set_channel(OsoNode& n, int shift, float v) {
  n.color = (n.color & ~(0xFFu << shift)) | ((u32(i32(v * 255)) & 0xFF) << shift);
  n.flag |= OSOB_COLOR;
}

// Writes the node's animated channels for time sec; place_node then turns them into a matrix, so
// this must run first. Channels without an applicable curve keep their earlier value.
void calc_dynamics(Oso& o, OsoNode& n, const OsoMdl& m, float sec) {
  const OsoSet& s = *oso_set_of(o);
  float w[3] = {0, 0, 0};
  n.flag &= ~OSOB_BLEND_FC;
  const bool scl_dyn = o.root.flag & OSOB_SCL_DYN;
  // m.dyn is an offset into the set, advanced one record at a time until OSO_FC_END or until
  // oso_dyn finds no record.
  for (u32 at = m.dyn;; at += sizeof(OsoDyn)) {
    const OsoDyn* d = oso_dyn(s, at);
    if (!d || d->type == OSO_FC_END) break;
    float v;
    // Records of unknown type are skipped, not treated as the end. The order of the tests matters:
    // v is only set once calc_fcurve has returned true.
    if (d->type < 0 || d->type >= OSO_FC_MAX || !calc_fcurve(o, oso_curve(s, *d), sec, &v)) continue;
    const int t = d->type;
    // The chain of comparisons relies on the numeric order of the curve types, with x, y, z in
    // sequence inside each group. The translation types index the vectors directly, so they must
    // be 0 to 2. Only translation is multiplied by the scale from osoSetDynamicsScale.
    if (t <= OSO_FC_TZ) {
      const float k = scl_dyn ? (&o.dyn_scl.x)[t] : 1.0f;
      (&n.pos.x)[t] = v * k;
    } else if (t <= OSO_FC_RZ) {
      (&n.rot.x)[t - OSO_FC_RX] = v;
    } else if (t <= OSO_FC_SZ) {
      (&n.scl.x)[t - OSO_FC_SX] = v;
    } else if (t == OSO_FC_VI) {
      if (v < kEps) n.flag |= OSOB_INVISIBLE;
      else n.flag &= ~OSOB_INVISIBLE;
    } else if (t == OSO_FC_TR) {
      n.flag |= OSOB_ALPHA_FC;
      // The curve holds transparency, not opacity: 0.25 gives an alpha of 0.75.
      n.alpha_fc = 1 - v;
    } else if (t <= OSO_FC_TEXR3) {
      // Twelve types cover four layers of u, then v, then r. An offset of 6 gives layer 2, kind 1,
      // that is tv[2].
      const int layer = (t - OSO_FC_TEXU0) % 4, kind = (t - OSO_FC_TEXU0) / 4;
      (kind == 0 ? n.tu : kind == 1 ? n.tv : n.tr)[layer] = v;
      n.put = with_uvflow(n.put);
    } else if (t <= OSO_FC_B) {
      set_channel(n, 16 - 8 * (t - OSO_FC_R), v);
    } else if (t == OSO_FC_GP1) {
      n.flag |= OSOB_CHG_TEX_NO;
      // The curve counts textures from 1, so a value of 0 becomes -1.
      n.chg_tex_no = i32(v) - 1;
      n.put = OSO_PUT_TEXCHANGE;
    } else {
      w[t - OSO_FC_BL0] = v;
      n.flag |= OSOB_BLEND_FC;
      n.put = with_morphing(n.put);
    }
  }
  // Done after the loop because the factor depends on all three weights together, and their curves
  // may come in any order.
  if (n.flag & OSOB_BLEND_FC) n.blend = blendshape_factor(w);
}

// Shows one of the node's pattern children, walking the actual child chain
// (never more nodes than it has).
void calc_patternchange(const Oso& o, OsoNode& n, const OsoMdl& m) {
  // Guards the modulo below. The caller has already checked that oso_mdl_ptc is not 0, which the
  // division needs.
  if (m.nb_child <= 0) return;
  // dyn_sec has already been advanced for this frame, so one frame's step is taken off again. At
  // speed 1 and dyn_sec 0.175 this gives frame 9; with 4 frames per pattern and 3 children, 9 / 4
  // selects child 2, and frame 12 returns to child 0.
  const i32 t = i32((o.dyn_sec - std::fabs(o.dyn_spd) / 60) * 60);
  const u32 pattern = (u32(t) / oso_mdl_ptc(m.flag)) % u32(m.nb_child);
  u32 k = 0;
  for (OsoNode* c = oso_pool(n.child); c && k < u32(m.nb_child); c = oso_pool(c->sibling), ++k) {
    // Rewrites the flag on each pass, so an osoSetDisp on a pattern child lasts only until the
    // next one.
    if (k == pattern) c->flag &= ~OSOB_NODISP;
    else c->flag |= OSOB_NODISP;
  }
}

// Expects the parent's world matrix on top of the matrix stack and leaves the node's own there for
// its children. Pending requests from the global setters are used once and cleared.
void place_node(OsoNode& n) {
  if (n.flag & OSOB_REQ_MAT) {
    Matrix4f inv;
    prj_get_matrix(&inv);
    inv.invert();
    Matrix4f local;
    // A requested world matrix is brought into the parent's space and split into pos, rot and scl,
    // so later passes without a request keep the node at the same place relative to its parent.
    local.mul(inv, n.mat);
    n.pos = Vector3f(local.m03, local.m13, local.m23);
    prj_get_matrix_scale(&local, &n.scl);
    // Scale has to come out before the rotation is solved. A zero axis cannot be divided out, so
    // the matrix is then left as it is.
    if (n.scl.x != 0 && n.scl.y != 0 && n.scl.z != 0) local.mul_scale(1 / n.scl.x, 1 / n.scl.y, 1 / n.scl.z);
    prj_solve_matrix_rotation_zyx(&local, &n.rot);
    // Children are placed relative to the stack, so the requested matrix must replace the parent's
    // there.
    prj_load_matrix(n.mat);
    n.flag &= ~OSOB_REQ_MAT;
    return;
  }
  // gpos replaces the inherited translation for this pass only. n.pos is not changed, so the next
  // pass places the node by n.pos again; the same holds for grot and n.rot below.
  if (n.flag & OSOB_REQ_GPOS) {
    prj_set_translate(n.gpos);
    n.flag &= ~OSOB_REQ_GPOS;
  } else {
    prj_translate(n.pos);
  }
  if (n.flag & OSOB_REQ_GROT) {
    prj_unit_rotation();
    prj_rotate_zyx(n.grot);
    n.flag &= ~OSOB_REQ_GROT;
  } else {
    prj_rotate_zyx(n.rot);
  }
  if (n.scl.x != 1 || n.scl.y != 1 || n.scl.z != 1) prj_scale(n.scl);
  prj_get_matrix(&n.mat);
}

// Walks siblings in a loop and children by recursion, parents first because a child builds on its
// parent's matrix. Push and pop give each sibling the same starting matrix. Nodes below
// OSO_TREE_DEPTH_MAX are not updated.
void calc_node_transform(Oso& o, OsoNode* n, bool dyn, int depth) {
  for (; n && depth <= OSO_TREE_DEPTH_MAX; n = oso_pool(n->sibling)) {
    prj_push_matrix();
    const OsoMdl* m = oso_node_mdl(o, *n);
    if (dyn && m && m->dyn) calc_dynamics(o, *n, *m, o.dyn_sec);
    // Does not depend on dyn: a pass caused by a moved node also refreshes the pattern from the
    // current dyn_sec.
    if (m && oso_mdl_ptc(m->flag) && n->child >= 0) calc_patternchange(o, *n, *m);
    place_node(*n);
    const Vector3f p(n->mat.m03, n->mat.m13, n->mat.m23);
    // The distance moved since the previous pass, not a speed per second: from x 10 to 10.5 gives
    // 0.5.
    n->gvel = Vector3f(p.x - n->ppos.x, p.y - n->ppos.y, p.z - n->ppos.z);
    n->ppos = p;
    if (n->fld_id) fldSetMatrix(n->fld_id, &n->mat);
    calc_node_transform(o, oso_pool(n->child), dyn, depth + 1);
    prj_pop_matrix();
  }
}

// At the end of a non-looping animation (turn 1 forward, 0 backward).
void change_oso_src(Oso& o, int turn) {
  u32& f = o.root.flag;
  // Leaving the animated source ignores turn; the loop flags choose the target. Clearing
  // OSOB_IS_BROKEN lets the object be broken again, since osoBreak and the damage test both refuse
  // a broken one.
  if (o.src_idx == OSO_SRC_DYN) {
    if (f & OSOB_LOOP_BEFORE) {
      f &= ~OSOB_IS_BROKEN;
      oso_adopt_src(o, OSO_SRC_BEFORE);
    } else {
      if (f & OSOB_LOOP_AFTER) f &= ~OSOB_IS_BROKEN;
      oso_adopt_src(o, OSO_SRC_AFTER);
    }
  } else if ((o.src_idx == OSO_SRC_BEFORE && turn) || (o.src_idx == OSO_SRC_AFTER && !turn)) {
    oso_adopt_src(o, OSO_SRC_DYN);
  }
}

// Runs whenever an animation starts and removes the collision fields whose entry has bit 0 of
// nb_data clear. Zeroing fld_id keeps later transforms and oso_delete_fields from using a deleted
// field.
void change_field(Oso& o) {
  each_field_entry(o, [](const OsoColi& c, OsoNode& n) {
    if (n.fld_id && !(c.nb_data & 1)) {
      fldDelete(n.fld_id);
      n.fld_id = 0;
    }
  });
}

// A hit gives white for three calls, this one included, and a new hit restarts the count. White
// wins over the red pulse, which follows half a sine over 30 calls: at red_count 15 the sine is 1
// and the red byte 255.
void ctrl_damage_color(Oso& o) {
  u32& f = o.root.flag;
  if ((f & OSOB_DAMAGE_LUM) && (f & OSOB_HIT)) o.lum_count = 3;
  if (o.lum_count <= 0) {
    f &= ~OSOB_LUM;
  } else {
    f |= OSOB_LUM;
    --o.lum_count;
  }
  if (f & OSOB_RED) o.red_count = (o.red_count + 1) % 30;
  if (f & OSOB_LUM) o.root.color = 0xFFFFFFFFu;
  else if (f & OSOB_RED) o.root.color = (u32(i32(std::sin(float(o.red_count) / 30 * kPi) * 255)) & 0xFF) << 16;
  else o.root.color = 0;
}

// Clears only the damage of this frame. total_damage stays, because ctrl_one compares it with the
// strength.
void reset_hit_flag(Oso& o) {
  o.root.flag &= ~OSOB_HIT;
  o.root.hitw.damage = 0;
  each_field_entry(o, [](const OsoColi&, OsoNode& n) {
    n.flag &= ~OSOB_HIT;
    n.hitw.damage = 0;
  });
}

// The order matters. The break test comes before the control callback, so the callback can see
// OSOB_IS_BREAK in the one frame it is set; the hit flags are cleared last, after the callback and
// the damage colour have read them.
void ctrl_one(Oso& o) {
  u32& f = o.root.flag;
  // Strength -1 or 0 means damage never breaks the object. With strength 30, a total of 30 is
  // enough, but only in a frame where the root is flagged as hit.
  if (o.strength != -1 && o.strength != 0 && !(f & OSOB_IS_BROKEN) && (f & OSOB_HIT) &&
      o.root.hitw.total_damage >= float(o.strength))
    f |= OSOB_IS_BREAK | OSOB_ONCE_BREAK;
  if (o.ctrl) o.ctrl(int(o.id), &o.var);
  if (!o.use) return;  // its control deleted it
  if (f & OSOB_IS_BREAK) {
    f = (f & ~OSOB_IS_BREAK) | OSOB_IS_BROKEN;
    oso_adopt_src(o, OSO_SRC_DYN);
    // -1 at a positive speed means the start of the source, so the source must be adopted first.
    oso_start_dynamics(o, -1, 1);
  }
  oso_calc_transform(o, get_global_time_ratio());
  ctrl_damage_color(o);
  // Bullets reach stage objects only through osoSetHit: no per-kind test hits.
  if (o.strength != -1) reset_hit_flag(o);
}

Oso* live(OSOID id) { return oso_find(id); }
// *out is filled even when the node is not found, so callers test the node; a non-null node
// implies a non-null object.
OsoNode* node_of(OSOID id, i32 mdl, Oso** out = nullptr) {
  Oso* o = oso_find(id);
  if (out) *out = o;
  return o ? oso_node(*o, mdl) : nullptr;
}
const OsoSrc* shown_src(const Oso& o) {
  const OsoData* d = oso_data_of(o);
  return d ? &d->src[o.src_idx] : nullptr;
}

}  // namespace

// Each field starts at its node's current matrix; calc_node_transform moves it from then on. A
// fld_id of 0 means the node has no field.
void oso_entry_fields(Oso& o) {
  each_field_entry(o, [](const OsoColi& c, OsoNode& n) {
    n.fld_id = fldEntry(int(c.data), 0, 1);
    if (n.fld_id) fldSetMatrix(n.fld_id, &n.mat);
  });
}

void oso_delete_fields(Oso& o) {
  each_field_entry(o, [](const OsoColi&, OsoNode& n) {
    if (n.fld_id) fldDelete(n.fld_id);
    n.fld_id = 0;
  });
}

// A sec of -1 means the natural beginning: start_sec at positive speed, otherwise end_sec. -2
// means end_sec in either direction. Other values are taken unclamped. The times come from the
// source shown now, so callers adopt the wanted source beforehand.
void oso_start_dynamics(Oso& o, float sec, float spd) {
  o.root.flag |= OSOB_DYN;
  const OsoSrc* s = shown_src(o);
  const float start = s ? s->start_sec : 0, end = s ? s->end_sec : 0;
  if (std::fabs(sec + 1) < kEps && spd > 0) o.dyn_sec = start;
  else if ((std::fabs(sec + 1) < kEps && spd <= 0) || std::fabs(sec + 2) < kEps) o.dyn_sec = end;
  else o.dyn_sec = sec;
  o.dyn_spd = spd;
  change_field(o);
}

// Needs a unit matrix on the stack, pushed by both ctrl_oso_task and osoCalcTransform. Returns the
// frames of animation advanced, or 0 when none is running.
float oso_calc_transform(Oso& o, float passage) {
  u32& f = o.root.flag;
  // osoCalcTransform has already advanced this object, so one step is skipped to avoid moving it
  // twice.
  if (f & OSOB_PRE_CALC) {
    f &= ~OSOB_PRE_CALC;
    return 0;
  }
  if ((f & OSOB_DYN) && !(f & OSOB_DYN_PAUSE)) {
    f &= ~OSOB_MOVED;
    const float step = passage * o.dyn_spd * kFrameSec;
    o.dyn_sec += step;
    const OsoSrc* s = shown_src(o);
    const float start = s ? s->start_sec : 0, end = s ? s->end_sec : 0;
    // Landing exactly on end is not yet the end, so the last pose gets its frame. With start 0,
    // end 1 and a step of 1/60, a loop passing 1 goes on at 1/60.
    if (o.dyn_spd > 0 && o.dyn_sec >= end + kEps) {
      if (f & OSOB_LOOP) o.dyn_sec = start + step;
      else f &= ~OSOB_DYN, change_oso_src(o, 1);
    } else if (o.dyn_spd <= 0 && o.dyn_sec <= start - step - kEps) {
      if (f & OSOB_LOOP) o.dyn_sec = end;
      else f &= ~OSOB_DYN, change_oso_src(o, 0);
    }
    calc_node_transform(o, &o.root, true, 0);
    return passage * o.dyn_spd;
  }
  // Reached when no animation runs or it is paused: a moved node still gets its matrices rebuilt,
  // without reading the curves.
  if (f & OSOB_MOVED) {
    f &= ~OSOB_MOVED;
    calc_node_transform(o, &o.root, false, 0);
  }
  return 0;
}

void ctrl_oso_task(void*) {
  OsoWork* w = oso_work();
  if (!w) return;
  prj_push_unit_matrix();
  for (i16 i = w->root; i >= 0;) {
    Oso& o = w->oso[i];
    // Saved before ctrl_one because the link of a deleted object can no longer be followed. If the
    // callback deletes both this object and the next, the walk ends for this frame.
    const i16 next = o.next;
    ctrl_one(o);
    // A control callback may delete objects, its own or the next one.
    i = o.use ? o.next : (next >= 0 && w->oso[next].use ? next : -1);
  }
  prj_pop_matrix();
}

// ---- Animation.

i32 osoStartDynamics(OSOID id, float sec, float spd) {
  Oso* o = live(id);
  if (!o) return 0;
  // Playing forward counts as broken from the first moment, so a later osoBreak has no effect;
  // speed 0 or backward makes the object whole again.
  if (spd > 0) o->root.flag |= OSOB_IS_BROKEN;
  else o->root.flag &= ~OSOB_IS_BROKEN;
  oso_adopt_src(*o, OSO_SRC_DYN);
  oso_start_dynamics(*o, sec, spd);
  return 1;
}
i32 osoPauseDynamics(OSOID id, i32 flag) {
  Oso* o = live(id);
  if (!o || !(o->root.flag & OSOB_DYN)) return 0;
  if (flag & 1) o->root.flag |= OSOB_DYN_PAUSE;
  else o->root.flag &= ~OSOB_DYN_PAUSE;
  return 1;
}
// A paused animation still counts as playing, since pausing leaves OSOB_DYN set.
i32 osoIsPlayDynamics(OSOID id) {
  const Oso* o = live(id);
  return o && (o->root.flag & OSOB_DYN) ? 1 : 0;
}
float osoGetDynamicsSec(OSOID id) {
  const Oso* o = live(id);
  return o ? o->dyn_sec : 0;
}
i32 osoSetDynamicsSec(OSOID id, float sec) {
  Oso* o = live(id);
  if (!o) return 0;
  o->dyn_sec = sec;
  return 1;
}
float osoGetDynamicsSpeed(OSOID id) {
  const Oso* o = live(id);
  return o ? o->dyn_spd : 0;
}
i32 osoSetDynamicsSpeed(OSOID id, float spd) {
  Oso* o = live(id);
  if (!o) return 0;
  o->dyn_spd = spd;
  return 1;
}
float osoGetDynamicsEnd(OSOID id) {
  const Oso* o = live(id);
  const OsoSrc* s = o ? shown_src(*o) : nullptr;
  return s ? s->end_sec : 0;
}
i32 osoSetDynamicsScale(OSOID id, const Vector3f* scl) {
  Oso* o = live(id);
  if (!o) return 0;
  if (scl) o->dyn_scl = *scl, o->root.flag |= OSOB_SCL_DYN;
  else o->root.flag &= ~OSOB_SCL_DYN;
  return 1;
}
i32 osoGetDynamicsScale(OSOID id, Vector3f* scl) {
  const Oso* o = live(id);
  if (!o || !(o->root.flag & OSOB_SCL_DYN)) return 0;
  if (scl) *scl = o->dyn_scl;
  return 1;
}
float osoCalcTransform(OSOID id, float passage) {
  Oso* o = live(id);
  if (!o) return 0;
  if (passage < -kEps) passage = get_global_time_ratio();
  // Cleared first so that a second call in the same frame advances again; set afterwards so that
  // the regular frame step is skipped. A negative passage stands for the global time ratio.
  o->root.flag &= ~OSOB_PRE_CALC;
  prj_push_unit_matrix();
  oso_calc_transform(*o, passage);
  prj_pop_matrix();
  o->root.flag |= OSOB_PRE_CALC;
  return passage;
}

// ---- Break and damage.

i32 osoBreak(OSOID id) {
  Oso* o = live(id);
  if (!o) return 0;
  // Only a request: ctrl_one switches the source and starts the animation. An already broken
  // object is left alone, yet the answer is still 1.
  if (!(o->root.flag & OSOB_IS_BROKEN)) o->root.flag |= OSOB_IS_BREAK | OSOB_ONCE_BREAK;
  return 1;
}
i32 osoIsBreak(OSOID id) {
  const Oso* o = live(id);
  return o && (o->root.flag & OSOB_IS_BREAK) ? 1 : 0;
}
i32 osoIsBroken(OSOID id) {
  const Oso* o = live(id);
  return o && (o->root.flag & OSOB_IS_BROKEN) ? 1 : 0;
}
void osoHideBroken() {
  OsoWork* w = oso_work();
  if (!w) return;
  for (i16 i = w->root; i >= 0; i = w->oso[i].next)
    if (w->oso[i].root.flag & OSOB_IS_BROKEN) w->oso[i].root.flag |= OSOB_NODISP;
}

namespace {
i32 set_root_bit(OSOID id, u32 bit, bool on) {
  Oso* o = live(id);
  if (!o) return 0;
  if (on) o->root.flag |= bit;
  else o->root.flag &= ~bit;
  return 1;
}
}  // namespace

// Flags the root only and adds no damage; breaking by damage also needs a sufficient total_damage.
i32 osoSetHit(OSOID id, i32 flag) { return set_root_bit(id, OSOB_HIT, flag & 1); }
i32 osoSetLuminousDamage(OSOID id, i32 flag) { return set_root_bit(id, OSOB_DAMAGE_LUM, flag & 1); }
i32 osoSetRedDamage(OSOID id, i32 flag) { return set_root_bit(id, OSOB_RED, flag & 1); }
// The stored bit means disabled, hence the inversion. Any non-zero flag enables here, while the
// three setters above look at bit 0 only.
i32 osoEnableColi(OSOID id, i32 flag) { return set_root_bit(id, OSOB_DISABLE_COLI, !flag); }

i32 osoIsHit(OSOID id, i32 mdl, i32* pid, float* total_damage, float* damage) {
  const OsoNode* n = node_of(id, mdl);
  // Without a hit the output arguments stay untouched.
  if (!n || !(n->flag & OSOB_HIT)) return 0;
  if (pid) *pid = n->hitw.pid;
  if (total_damage) *total_damage = n->hitw.total_damage;
  if (damage) *damage = n->hitw.damage;
  return 1;
}
float osoGetTotalDamage(OSOID id, i32 mdl) {
  const OsoNode* n = node_of(id, mdl);
  return n ? n->hitw.total_damage : 0;
}
i32 osoSetTotalDamage(OSOID id, i32 mdl, float damage) {
  OsoNode* n = node_of(id, mdl);
  if (!n) return 0;
  n->hitw.total_damage = damage;
  return 1;
}

// ---- Transform.

i32 osoSetTransform(OSOID id, i32 mdl, const Vector3f* pos, const Vector3f* rot, const Vector3f* scl) {
  Oso* o;
  OsoNode* n = node_of(id, mdl, &o);
  if (!n) return 0;
  if (pos) n->pos = *pos;
  if (rot) n->rot = *rot;
  if (scl) n->scl = *scl;
  // Makes the next transform pass rebuild the matrices even without a running animation. While one
  // runs, its curves overwrite the channels they drive.
  o->root.flag |= OSOB_MOVED;
  return 1;
}
i32 osoGetTransform(OSOID id, i32 mdl, Vector3f* pos, Vector3f* rot, Vector3f* scl) {
  const OsoNode* n = node_of(id, mdl);
  if (!n) return 0;
  if (pos) *pos = n->pos;
  if (rot) *rot = n->rot;
  if (scl) *scl = n->scl;
  return 1;
}
// The scale argument is ignored. Position and rotation wait in gpos and grot until place_node uses
// them.
i32 osoSetTransformGlobal(OSOID id, i32 mdl, const Vector3f* pos, const Vector3f* rot, const Vector3f*) {
  Oso* o;
  OsoNode* n = node_of(id, mdl, &o);
  if (!n) return 0;
  if (pos) n->gpos = *pos, n->flag |= OSOB_REQ_GPOS;
  if (rot) n->grot = *rot, n->flag |= OSOB_REQ_GROT;
  o->root.flag |= OSOB_MOVED;
  return 1;
}
i32 osoGetTransformGlobal(OSOID id, i32 mdl, Vector3f* pos, Vector3f* rot, Vector3f* scl) {
  OsoNode* n = node_of(id, mdl);
  if (!n) return 0;
  Matrix4f m = n->mat;
  Vector3f s;
  prj_get_matrix_scale(&m, &s);
  // A pending request is answered as if already applied; otherwise the value comes from the last
  // computed matrix.
  if (pos) *pos = (n->flag & OSOB_REQ_GPOS) ? n->gpos : Vector3f(m.m03, m.m13, m.m23);
  if (rot) {
    if (n->flag & OSOB_REQ_GROT) {
      *rot = n->grot;
    } else {
      if (s.x != 0 && s.y != 0 && s.z != 0) m.mul_scale(1 / s.x, 1 / s.y, 1 / s.z);
      prj_solve_matrix_rotation_zyx(&m, rot);
    }
  }
  if (scl) *scl = s;
  return 1;
}
i32 osoSetMatrix(OSOID id, i32 mdl, const Matrix4f* mat) {
  Oso* o;
  OsoNode* n = node_of(id, mdl, &o);
  if (!n) return 0;
  if (mat) n->mat = *mat, n->flag |= OSOB_REQ_MAT;
  o->root.flag |= OSOB_MOVED;
  return 1;
}
const Matrix4f* osoGetMatrix(OSOID id, i32 mdl, Matrix4f* mat) {
  const OsoNode* n = node_of(id, mdl);
  if (!n) return nullptr;
  if (mat) *mat = n->mat;
  // Points to the node's own matrix, not to the caller's copy, so its contents change with later
  // passes.
  return &n->mat;
}
const Matrix4f* osoGetMatrixMid(OSOMID mid, Matrix4f* mat) { return osoGetMatrix(mid, i32(mid & 0xFF), mat); }
bool osoGetMatrix(OSOID id, Matrix4f* mat) { return osoGetMatrix(id, 0, mat) != nullptr; }
i32 osoGetVelocityGlobal(OSOID id, i32 mdl, Vector3f* vel) {
  const OsoNode* n = node_of(id, mdl);
  if (!n) return 0;
  if (vel) *vel = n->gvel;
  return 1;
}

// ---- Display options.

i32 osoSetDisp(OSOID id, i32 mdl, i32 flag) {
  OsoNode* n = node_of(id, mdl);
  if (!n) return 0;
  if (flag) n->flag &= ~OSOB_NODISP;
  else n->flag |= OSOB_NODISP;
  return 1;
}
i32 osoGetDisp(OSOID id, i32 mdl) {
  const OsoNode* n = node_of(id, mdl);
  return n && !(n->flag & OSOB_NODISP) ? 1 : 0;
}
i32 osoSetAlpha(OSOID id, i32 mdl, float alpha) {
  Oso* o;
  OsoNode* n = node_of(id, mdl, &o);
  if (!n) return 0;
  if ((mdl & 0xFF) == 0) o->alpha = alpha;
  else n->alpha = alpha;
  return 1;
}
float osoGetAlpha(OSOID id, i32 mdl) {
  const OsoNode* n = node_of(id, mdl);
  return n ? n->alpha : 0;
}
float osoGetAlphaFc(OSOID id, i32 mdl) {
  const OsoNode* n = node_of(id, mdl);
  return n ? n->alpha_fc : 0;
}
i32 osoSetBillboard(OSOID id, i32 mdl, i32 kind, i32 flag) {
  static const u32 kBits[4] = {OSOB_BBP, OSOB_BBC, OSOB_BBY, OSOB_BBZ};
  OsoNode* n = node_of(id, mdl);
  if (!n) return 0;
  // An unknown kind changes nothing but still answers 1, as the node exists. Kinds are separate
  // bits: setting one does not clear another.
  if (kind < 0 || kind > 3) return 1;
  if (flag) n->flag |= kBits[kind];
  else n->flag &= ~kBits[kind];
  return 1;
}
i32 osoSetZDirAlpha(OSOID id, i32 mdl, u32 mode) {
  OsoNode* n = node_of(id, mdl);
  if (!n) return 0;
  n->flag2 = (n->flag2 & ~3u) | (mode & 3);
  return 1;
}
i32 osoGetZDirAlpha(OSOID id, i32 mdl) {
  const OsoNode* n = node_of(id, mdl);
  return n ? i32(n->flag2 & 3) : 0;
}
i32 osoSetColor(OSOID id, i32 mdl, Color color) {
  OsoNode* n = node_of(id, mdl);
  if (!n) return 0;
  // Colour 0 turns the override off. On the root, ctrl_damage_color writes the colour again each
  // frame.
  if (color) n->color = color, n->flag |= OSOB_COLOR;
  else n->flag &= ~OSOB_COLOR;
  return 1;
}
i32 osoSetObjState(OSOID id, u32 mask) {
  Oso* o = live(id);
  if (!o) return 0;
  o->obj_state = mask;
  return 1;
}
i32 osoSetObjPriority(OSOID id, ObjPriority prio) {
  Oso* o = live(id);
  if (!o) return 0;
  o->obj_prio = prio;
  return 1;
}
void osoSetCullingCenter(OSOID id, bool sw) {
  if (Oso* o = live(id)) o->culling_center = sw;
}
bool osoGetCullingCenter(OSOID id) {
  const Oso* o = live(id);
  return o && o->culling_center;
}
