/*
 * Plays keyframed skeletal motion: node curves are unfolded from a packed 16-bit stream, sampled
 * at a frame, and turned into node matrices by a recursive walk on the prj matrix stack.
 * KV7M_InitMotionWorkEx builds the nodes, KV7M_InitMotionData attaches a motion, and
 * KV7M_CalcMotion can then run for each frame. One- and two-bone chains are solved towards a goal
 * at their root, ahead of the walk reaching their members. Smoothing and leaf overrides are
 * file-wide state, so they act on whichever work is evaluated next, not on one chosen work.
 */
#include "camera/kv7m.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/angle.h"
#include "core/matrix.h"
#include "core/prjutil.h"

namespace {

i32 mot_smth_flag = 0;
float mot_smth_rate = 0.0f;
float mot_smth_yrot = 0.0f;
// Height shift found while blending the mot_hara_tnid node and added to saved chain goals later in
// the same walk, so that node has to come before the chains.
float mot_smth_yofs = 0.0f;
i32 mot_hara_tnid = -1, mot_hara_rnid = -1;
float mot_hara_move[3] = {0, 0, 0};
LeafCtrl leaf_ctrl[LEAF_MAX];
bool ikinf_reported = false;

// Indexed like KINCHN::fcv: translation, rotation, scale, each x, y, z. Flags 0x21 select channels
// 0 and 5, and their curves lie in the stream in that order.
constexpr u16 kChannelBit[KV7M_CHANNELS] = {0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0x100, 0x80, 0x40};

u16 low14(u16 h) { return u16(h & 0x3FFF); }
int kind_of(u16 h) { return h >> 14; }

// A key is a header word plus as many half floats as its top two bits say: none, value, value and
// shared slope, or value and both slopes. Header 0xC00A is kind 3 at time 10, so three words
// follow. p is left on the next key.
void decode_key(const u16*& p, KV7M_FcvKey* k) {
  u16 h = *p++;
  k->time = float(h & 0x1FFF);
  k->value = k->left_slope = k->right_slope = 0.0f;
  int kind = kind_of(h);
  if (kind >= 1) k->value = KV7M_ConvFW2FL(*p++);
  if (kind >= 2) k->left_slope = k->right_slope = KV7M_ConvFW2FL(*p++);
  if (kind >= 3) k->right_slope = KV7M_ConvFW2FL(*p++);
}

// Unfolds one curve from the value stream [*cur, end); a stream cut short
// ends the curve where it stops.
void unfold_fcv(KV7M_Fcv* f, bool flagged, const u16** cur, const u16* end) {
  // The rest value must outlive the clear, because KV7M_GetValue falls back on it when the curve
  // has no keys.
  float rest = f->static_data;
  std::memset(f, 0, sizeof *f);
  f->static_data = rest;
  if (!flagged || !*cur) return;
  const u16* p = *cur;
  f->value16 = p;
  int n = 0;
  while (p < end) {
    u16 h = *p;
    // Only a curve's first key may have time 0, so a later zero time marks the start of the next
    // curve. The 0x2001 marker is not consumed: later flagged curves stop on it at once and keep
    // their rest values.
    if (low14(h) == 0x2001 || (n > 0 && (h & 0x1FFF) == 0)) break;
    // A constant curve is this marker and one value, two words in all, and yields that value at
    // any time.
    if (low14(h) == 0x2000) {
      if (p + 2 > end) break;
      f->key0.value = KV7M_ConvFW2FL(p[1]);
      f->constant = true;
      p += 2;
      n = 1;
      break;
    }
    int words = 1 + kind_of(h);
    // A key that would run past the end is dropped whole.
    if (p + words > end) break;
    p += words;
    ++n;
  }
  *cur = p;
  f->nbkeys = u16(n);
  if (n >= 2)
    KV7M_InitFcurve(f);
  else if (n == 1 && !f->constant)
    KV7M_InitFcurveOneKey(f);
}

// Copies the last evaluated pose (orig_*) into the pose to blend from (smth_*). It has to run
// before blend_value, which overwrites orig_*. While M_SMTH_SAVE stays set, each evaluation saves
// again, so holding one fixed pose takes another KV7M_SetSmooth without it.
void save_pose(KINCHN* n, int type) {
  if (!(mot_smth_flag & M_SMTH_SAVE) || (mot_smth_flag & M_SMTH_SAVE_PASS)) return;
  switch (type) {
    case SMTH_TRANS:
      std::memcpy(n->smth_trans, n->orig_trans, sizeof n->smth_trans);
      if (n->nid == mot_hara_tnid) {
        // The horizontal position is taken out of the saved pose and remembered, so the saved
        // chain goals can be shifted by the same amount; height stays.
        mot_hara_move[0] = n->orig_trans[0], mot_hara_move[2] = n->orig_trans[2];
        n->smth_trans[0] = n->smth_trans[2] = 0.0f;
      }
      break;
    case SMTH_ROT:
      std::memcpy(n->smth_rot, n->orig_rot, sizeof n->smth_rot);
      if ((mot_smth_flag & M_SMTH_YROT) && n->nid == mot_hara_rnid)
        n->smth_rot[1] = prj_normalize_radian(mot_smth_yrot + n->orig_rot[1]);
      break;
    case SMTH_SCALE:
      std::memcpy(n->smth_scale, n->orig_scale, sizeof n->smth_scale);
      break;
    case SMTH_GTRANS: {
      // Goals are not relative to the moved node, so they get its shift removed and the same turn
      // about y that the mot_hara_rnid node receives.
      Vector3f g(n->orig_gTrans[0] - mot_hara_move[0], n->orig_gTrans[1],
                 n->orig_gTrans[2] - mot_hara_move[2]);
      if (mot_smth_flag & M_SMTH_YROT) {
        Matrix4f m;
        m.setIdentity();
        m.mul_rotate_y(mot_smth_yrot);
        Point3f in(g.x, g.y, g.z), out;
        m.transform(in, &out);
        g = Vector3f(out.x, out.y, out.z);
      }
      n->smth_gTrans[0] = g.x, n->smth_gTrans[1] = g.y, n->smth_gTrans[2] = g.z;
      break;
    }
  }
}

// r is the weight of the new value already in v: from 2, v 10 and r 0.25 give 4.
void lerp3(float* v, const float* from, float r) {
  for (int i = 0; i < 3; ++i) v[i] = from[i] + (v[i] - from[i]) * r;
}

Matrix4f rot_matrix(const float* r) {
  prj_push_unit_matrix();
  prj_rotate_zyx(r[0], r[1], r[2]);
  Matrix4f m;
  prj_get_matrix(&m);
  prj_pop_matrix();
  return m;
}

// Blends the first two rows, a weighted by r, then rebuilds the others with cross products so the
// rows are perpendicular again. Opposed rotations can cancel to nearly zero; the length tests
// avoid dividing by that, and a degenerate second or third row keeps what out already held, which
// is why the caller fills it beforehand.
void rot_smth_mat(Matrix4f* out, const Matrix4f& a, const Matrix4f& b, float r) {
  Vector3f x(r * a.m00 + (1 - r) * b.m00, r * a.m01 + (1 - r) * b.m01, r * a.m02 + (1 - r) * b.m02);
  Vector3f y(r * a.m10 + (1 - r) * b.m10, r * a.m11 + (1 - r) * b.m11, r * a.m12 + (1 - r) * b.m12);
  if (x.length() > 0.01f) x.normalize();
  Vector3f z, yy;
  z.cross(x, y);
  yy.cross(z, x);
  out->m00 = x.x, out->m01 = x.y, out->m02 = x.z;
  if (yy.length() > 0.01f) yy.normalize(), out->m10 = yy.x, out->m11 = yy.y, out->m12 = yy.z;
  if (z.length() > 0.01f) z.normalize(), out->m20 = z.x, out->m21 = z.y, out->m22 = z.z;
}

void blend_value(KINCHN* n, int type) {
  float* v = type == SMTH_TRANS   ? n->trans
             : type == SMTH_ROT   ? n->rot
             : type == SMTH_SCALE ? n->scale
                                  : n->gTrans;
  float* orig = type == SMTH_TRANS   ? n->orig_trans
                : type == SMTH_ROT   ? n->orig_rot
                : type == SMTH_SCALE ? n->orig_scale
                                     : n->orig_gTrans;
  // Recorded here for the early return; the copy at the end replaces it with the blended value, so
  // a later save continues from the pose actually shown.
  std::memcpy(orig, v, 3 * sizeof(float));
  if (!(mot_smth_flag & M_SMTH_ON) || (mot_smth_flag & M_SMTH_VALUE_PASS)) return;
  const float r = mot_smth_rate;
  const bool keep_y = (mot_smth_flag & 0x44) == 0x44;
  switch (type) {
    case SMTH_TRANS:
      if (keep_y && n->nid == mot_hara_tnid) {
        // Height follows the motion unblended, and the saved height moves along with it. With
        // saved y 90 and motion y 100 the offset is 10; if the next frame has 103, it is 3, and
        // the saved goals have risen by 13 in total.
        mot_smth_yofs = n->trans[1] - n->smth_trans[1];
        n->smth_trans[1] = n->trans[1];
      }
      lerp3(n->trans, n->smth_trans, r);
      break;
    case SMTH_SCALE:
      lerp3(n->scale, n->smth_scale, r);
      break;
    case SMTH_GTRANS:
      if (keep_y) n->smth_gTrans[1] += mot_smth_yofs;
      lerp3(n->gTrans, n->smth_gTrans, r);
      break;
    case SMTH_ROT: {
      // Angles are blended as matrices, so a pair on either side of the pi wrap does not swing the
      // long way round.
      Matrix4f m3 = rot_matrix(n->rot);
      rot_smth_mat(&m3, rot_matrix(n->rot), rot_matrix(n->smth_rot), r);
      Vector3f out;
      prj_solve_matrix_rotation_zyx(&m3, &out);
      n->rot[0] = out.x, n->rot[1] = out.y, n->rot[2] = out.z;
      break;
    }
  }
  std::memcpy(orig, v, 3 * sizeof(float));
}

void apply_scale(const float* s) {
  // Scales within 0.01 of 1 on all three axes are skipped, so 1.005 has no effect on the matrix.
  if (std::fabs(s[0] - 1) > 0.01f || std::fabs(s[1] - 1) > 0.01f || std::fabs(s[2] - 1) > 0.01f)
    prj_scale(s[0], s[1], s[2]);
}

void scale_step(KINCHN* n, float frame) {
  save_pose(n, SMTH_SCALE);
  KV7M_GetValue(&n->fcv[6], n->scale, frame);
  blend_value(n, SMTH_SCALE);
  apply_scale(n->scale);
}

void calc_matrix(KINCHN* n, float frame) {
  // The saves come first because each blend_value below overwrites the orig_* values they copy.
  save_pose(n, SMTH_TRANS);
  save_pose(n, SMTH_ROT);
  save_pose(n, SMTH_SCALE);
  KV7M_GetValue(&n->fcv[0], n->trans, frame);
  KV7M_GetValue(&n->fcv[3], n->rot, frame);
  KV7M_GetValue(&n->fcv[6], n->scale, frame);
  blend_value(n, SMTH_TRANS);
  blend_value(n, SMTH_ROT);
  blend_value(n, SMTH_SCALE);
  prj_translate(n->trans[0], n->trans[1], n->trans[2]);
  // Done after the translation, so the node's offset is still laid out in its parent's frame.
  if (n->ter) prj_unit_rotation();
  prj_rotate_zyx(n->rot[0], n->rot[1], n->rot[2]);
  apply_scale(n->scale);
}

bool has_trans_keys(const KINCHN* n) { return n->fcv[0].nbkeys || n->fcv[1].nbkeys || n->fcv[2].nbkeys; }

void leaf_value(KINCHN* e) {
  for (LeafCtrl& l : leaf_ctrl) {
    if (l.nid != e->nid) continue;
    // The goal before the override is kept for KV7M_GetLeaf. A direct position wins over an
    // offset, and clearing the flag makes the override last for one use.
    std::memcpy(l.orig_trans, e->gTrans, sizeof l.orig_trans);
    if (l.flag & M_LEAF_TRANS_DIRECT)
      std::memcpy(e->gTrans, l.trans, sizeof e->gTrans);
    else if (l.flag & M_LEAF_TRANS_OFFSET)
      for (int i = 0; i < 3; ++i) e->gTrans[i] += l.trans[i];
    l.flag = 0;
  }
}

// The chain end's goal in the current (chain root) space.
Vector3f local_goal(KINCHN* e, float frame, u16 motflag, bool leaf) {
  save_pose(e, SMTH_GTRANS);
  float g[3];
  KV7M_GetValue(&e->fcv[0], g, frame);
  // With bit 0 set, the keys are relative to the chain root and are brought into motion space by
  // the current matrix; leaf overrides are not applied then. Blending thus happens in motion space
  // in both cases, and the result is taken back into the root's frame below.
  if (motflag & 1) {
    Vector3f p;
    prj_calc_point(&p, Vector3f(g[0], g[1], g[2]));
    e->gTrans[0] = p.x, e->gTrans[1] = p.y, e->gTrans[2] = p.z;
  } else {
    std::memcpy(e->gTrans, g, sizeof g);
    if (leaf) leaf_value(e);
  }
  blend_value(e, SMTH_GTRANS);
  prj_push_matrix();
  prj_invert_matrix();
  Vector3f out;
  prj_calc_point(&out, Vector3f(e->gTrans[0], e->gTrans[1], e->gTrans[2]));
  prj_pop_matrix();
  return out;
}

void store_matrix(KINCHN* n) { prj_get_matrix(&n->matrix); }

// Chains: the members are checked to exist before the solver runs; an
// incomplete chain is left to the ordinary walk.
void calc_chain(KINCHN* nodes, KINCHN* root, float frame, u16 motflag) {
  if (root->nbChildren == 0) return;
  KINCHN* j = &nodes[root->children[0]];
  if (root->ikinf == 1) {
    KINCHN* e = j->nbChildren ? &nodes[j->children[0]] : nullptr;
    if (e && has_trans_keys(e)) {
      // One bone: the joint sits on the chain root and its x axis is aimed at the goal. The z turn
      // must come first, since it folds y into x and the y turn works on that remainder.
      j->trans[0] = j->trans[1] = j->trans[2] = 0;
      Vector3f g = local_goal(e, frame, motflag, false);
      float v[3] = {g.x, g.y, g.z};
      j->rot[2] = KV7M_AdjustXaxisRotZ(v);
      j->rot[1] = KV7M_AdjustXaxisRotY(v);
      j->rot[0] = 0;
      scale_step(j, frame);
    } else {
      calc_matrix(j, frame);
    }
    store_matrix(j);
    return;
  }
  // Two-bone limb: U, L, E.
  KINCHN* u = j;
  KINCHN* l = u->nbChildren ? &nodes[u->children[0]] : nullptr;
  KINCHN* e = (l && l->nbChildren) ? &nodes[l->children[0]] : nullptr;
  if (!l) {
    calc_matrix(u, frame);
    store_matrix(u);
    return;
  }
  if (!e || !has_trans_keys(e)) {
    calc_matrix(u, frame);
    store_matrix(u);
    calc_matrix(l, frame);
    store_matrix(l);
    return;
  }
  u->trans[0] = u->trans[1] = u->trans[2] = 0;
  Vector3f g = local_goal(e, frame, motflag, true);
  float v[3] = {g.x, g.y, g.z};
  // The two turns point the x axis at the goal and leave its distance in v[0]; U and L then bend
  // away from that line.
  KV7M_AdjustXaxisRotZ(v);
  KV7M_AdjustXaxisRotY(v);
  float a = l->rest_x, c = e->rest_x, b = v[0];
  float s1 = 0, c1 = 1, s2 = 0, c2 = -1;  // a zero-length side: the limb stays straight
  const bool sides = a > 0.0f && b > 0.0f && c > 0.0f;
  // Angle at U between the upper bone a and the goal line b, opposite the lower bone c. Lengths a
  // 3, c 4 and distance b 5 give cosine 0.6 and sine 0.8, negative when ikinf is 0.
  if (sides) KV7M_CalcCosineTheoremfSC(a, b, c, l->ikinf, &s1, &c1);
  prj_rotate_zsc(s1, c1);
  scale_step(u, frame);
  store_matrix(u);
  prj_translate(a, 0, 0);
  l->trans[0] = a, l->trans[1] = l->trans[2] = 0;
  // The interior angle at L bends the other way, hence 1 - ikinf. The turn is its supplement, so
  // only the cosine changes sign: for 3, 4, 5 the cosine is 0 and L turns a right angle, ending on
  // the goal. A goal beyond a + c gives -1, a straight limb that falls short.
  if (sides) KV7M_CalcCosineTheoremfSC(a, c, b, 1 - l->ikinf, &s2, &c2);
  prj_rotate_zsc(s2, -c2);
  l->rot[0] = l->rot[1] = 0, l->rot[2] = prj_atan2(s2, -c2);
  scale_step(l, frame);
  store_matrix(l);
}

void calc_aux(KINCHN* nodes, KINCHN* n, float frame, u16 motflag, Terminator term) {
  // The top bit enables the stop and the rest is a node id: 0x80000005 skips node 5 and its whole
  // subtree, whose matrices keep their earlier contents.
  if ((term & 0x80000000u) && i32(term & 0x7FFFFFFFu) == n->nid) return;
  prj_push_matrix();
  switch (n->type) {
    case 0:
    case 1:
      calc_matrix(n, frame);
      break;
    case 2:
      calc_matrix(n, frame);
      if (n->ikinf == 1 || n->ikinf == 2) {
        // The chain works on a copy of the root's matrix, so the root's own matrix is current
        // again when it is stored below.
        prj_push_matrix();
        calc_chain(nodes, n, frame, motflag);
        prj_pop_matrix();
      } else if (!ikinf_reported) {
        ikinf_reported = true;
        prj_tracef("kv7m: node %d: chain kind %d unknown, evaluated as an ordinary node\n", n->nid, n->ikinf);
      }
      break;
    case 3:
      // calc_chain at the type 2 node above has already stored the solved matrix, so it replaces
      // the one inherited through the stack.
      prj_load_matrix(n->matrix);
      break;
    case 4:
      n->trans[0] = n->rest_x, n->trans[1] = n->trans[2] = 0;
      prj_translate(n->trans[0], 0, 0);
      if (n->ter) prj_unit_rotation();
      n->rot[0] = n->rot[1] = n->rot[2] = 0;
      scale_step(n, frame);
      break;
    default:
      break;
  }
  store_matrix(n);
  // Each child starts from this node's matrix, since every call restores the stack before
  // returning.
  for (int c = 0; c < n->nbChildren; ++c) calc_aux(nodes, &nodes[n->children[c]], frame, motflag, term);
  prj_pop_matrix();
}

}  // namespace

// Widens a half float by moving the sign and rebiasing the exponent: 0x3C00 becomes 0x3F800000,
// which is 1.0. Zero is handled apart because the rebias would turn it into 2^-15.
KV7M_Float KV7M_ConvFW2FL(u16 w) {
  if (w == 0) return 0.0f;
  u32 b = (u32(w & 0x8000) << 16) | ((u32(w & 0x7FFF) << 13) + 0x38000000u);
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}

// Rewinds the curve to its first two keys, so it needs nbkeys of at least 2. n_nbkeys counts the
// keys not yet decoded and n_value16 points at the next.
void KV7M_InitFcurve(KV7M_Fcv* f) {
  const u16* p = f->value16;
  decode_key(p, &f->key0);
  decode_key(p, &f->key1);
  f->n_nbkeys = u16(f->nbkeys - 2);
  f->n_value16 = p;
}

void KV7M_InitFcurveOneKey(KV7M_Fcv* f) {
  const u16* p = f->value16;
  decode_key(p, &f->key0);
  f->n_nbkeys = 0;
  f->n_value16 = p;
}

// Samples through a window of two decoded keys that only moves forward, so steady playback is
// cheap and stepping back before the window rewinds to the start. Times outside the keys hold the
// first or last value.
KV7M_Float KV7M_CalcFcurve(KV7M_Fcv* f, KV7M_Float t) {
  if (f->nbkeys <= 1 || f->constant) return f->key0.value;
  if (t < f->key0.time) {
    if (f->n_nbkeys == f->nbkeys - 2) return f->key0.value;
    KV7M_InitFcurve(f);
    if (t < f->key0.time) return f->key0.value;
  }
  if (std::fabs(t - f->key0.time) < 0.0001f) return f->key0.value;
  while (t >= f->key1.time || std::fabs(t - f->key1.time) < 0.0001f) {
    if (std::fabs(t - f->key1.time) < 0.0001f || f->n_nbkeys == 0) return f->key1.value;
    f->key0 = f->key1;
    decode_key(f->n_value16, &f->key1);
    --f->n_nbkeys;
  }
  float t0 = f->key0.time, d = f->key1.time - t0;
  // Keys whose times do not increase would divide by zero or run backwards.
  if (d <= 0.0f) return f->key1.value;
  // Cubic Hermite; slopes are per frame, hence the factor d. From 0 at frame 0 to 10 at frame 10
  // with flat slopes, frame 2.5 gives 1.5625.
  float s = (t - t0) / d, s2 = s * s, s3 = s2 * s;
  return (2 * s3 - 3 * s2 + 1) * f->key0.value + (3 * s2 - 2 * s3) * f->key1.value +
         (s3 - 2 * s2 + s) * d * f->key0.right_slope + (s3 - s2) * d * f->key1.left_slope;
}

void KV7M_GetValue(KV7M_Fcv* three, KV7M_Float* out, KV7M_Float frame) {
  for (int i = 0; i < 3; ++i)
    out[i] = three[i].nbkeys ? KV7M_CalcFcurve(&three[i], frame) : three[i].static_data;
}

// Returns null for a missing or empty skeleton or when memory runs out. The caller owns the result
// and releases it with KV7M_FreeMotionWork.
KV7MWORK* KV7M_InitMotionWorkEx(int bone_id, const BoneData* bone) {
  if (!bone || bone->modelnum <= 0) return nullptr;
  KV7MWORK* w = new (std::nothrow) KV7MWORK();
  if (!w) return nullptr;
  w->kinchn = new (std::nothrow) KINCHN[size_t(bone->modelnum)]();
  if (!w->kinchn) {
    delete w;
    return nullptr;
  }
  w->bone_id = bone_id;
  w->boneflag = u16(bone->boneflag);
  w->modelnum = u16(bone->modelnum);
  w->frame_rate = 60;
  w->step = 1.0f;
  w->scaleLate = 0.1f;
  for (int i = 0; i < bone->modelnum; ++i) {
    KINCHN& n = w->kinchn[i];
    const KFORMAT* k = get_bone_node(bone_id, i);
    n.nid = i;
    if (!k) continue;
    n.name = get_bone_node_name(bone_id, i);
    n.type = u8(k->type), n.ikinf = k->ikinf, n.ter = k->ter;
    // The bone length for the chain solver, kept apart because trans is rewritten on evaluation.
    n.rest_x = k->strans[0];
    for (int c = 0; c < 3; ++c) {
      n.fcv[c].static_data = k->strans[c];
      n.fcv[3 + c].static_data = k->srot[c];
      n.fcv[6 + c].static_data = k->sscale[c];
      n.trans[c] = n.orig_trans[c] = n.smth_trans[c] = k->strans[c];
      n.rot[c] = n.orig_rot[c] = n.smth_rot[c] = k->srot[c];
      n.scale[c] = n.orig_scale[c] = n.smth_scale[c] = k->sscale[c];
    }
    const u16* ch = get_bone_node_children(bone_id, i);
    n.nbChildren = ch ? u8(k->nbChildren) : 0;
    for (int c = 0; c < n.nbChildren; ++c) n.children[c] = ch[c];
    n.matrix.setIdentity();
  }
  return w;
}

int KV7M_FreeMotionWork(KV7MWORK* w) {
  if (!w) return 0;
  delete[] w->kinchn;
  delete w;
  return 1;
}

// The curves keep pointers into s.value, so that stream must stay alive for as long as this motion
// is evaluated.
int KV7M_InitMotionData(KV7MWORK* w, const MotionData* md, const MotionStreams& s) {
  if (!w || !md) return 0;
  w->start = 0;
  w->scaleLate = 0.1f;
  w->motflag = md->motflag;
  w->motleng = md->motleng;
  w->frame_rate = 60;
  w->end = float(md->motleng);
  w->step = 1.0f;
  const bool wide = (md->motflag & 2) != 0;
  const u16* cur = s.value;
  const u16* end = s.value ? s.value + s.value_num : nullptr;
  u32 entry = 0;
  for (int i = 0; i < w->modelnum; ++i) {
    u16 flags = 0;
    if (entry < s.curve_num) {
      u16 nid, fl;
      if (wide) {
        std::memcpy(&nid, s.curve + 4 * entry, 2);
        std::memcpy(&fl, s.curve + 4 * entry + 2, 2);
      } else {
        nid = s.curve[2 * entry], fl = s.curve[2 * entry + 1];
      }
      // Entries must be in ascending node order. With entries for 0 and 2, node 1 gets no flags
      // and rests; an entry whose id has been passed would hold back all that follow.
      if (nid == i) flags = fl, ++entry;
    }
    // Unflagged channels are unfolded too, which clears keys left by the previous motion. cur runs
    // on through channels and nodes, so the order of both loops is part of the format.
    for (int c = 0; c < KV7M_CHANNELS; ++c)
      unfold_fcv(&w->kinchn[i].fcv[c], (flags & kChannelBit[c]) != 0, &cur, end);
  }
  return 1;
}

void KV7M_CalcMotion(KV7MWORK* w, KV7M_Float frame) {
  if (!w || !w->kinchn) return;
  // Starting from the unit matrix puts the node matrices in the motion's own space, whatever the
  // caller had on the stack.
  prj_push_unit_matrix();
  calc_aux(w->kinchn, &w->kinchn[0], frame, w->motflag, w->terminator);
  prj_pop_matrix();
}

// Gives the sine and cosine of the angle between sides a and b, opposite c. ikinf picks the bend:
// 0 makes the sine negative. Lengths that cannot close a triangle are clamped to a straight line.
void KV7M_CalcCosineTheoremfSC(float a, float b, float c, int ikinf, float* sv, float* cv) {
  float ab = 2 * a * b;
  // A zero-length side leaves the limb straight.
  float k = ab != 0.0f ? (a * a + b * b - c * c) / ab : 1.0f;
  if (k >= 1.0f || k <= -1.0f) {
    *cv = k >= 1.0f ? 1.0f : -1.0f;
    *sv = 0.0f;
    return;
  }
  *cv = k;
  *sv = std::sqrt(1 - k * k) * (ikinf == 0 ? -1.0f : 1.0f);
}

// Turns the current matrix about z so that v loses its y part, and rewrites v in the turned frame:
// (3, 4, 0) becomes (5, 0, 0). Below length 0.01 in the plane nothing is changed.
float KV7M_AdjustXaxisRotZ(float* v) {
  float l2 = v[0] * v[0] + v[1] * v[1];
  if (l2 <= 0.0001f) return 0.0f;
  float l = std::sqrt(l2);
  float ang = prj_atan2(v[1], v[0]);
  prj_rotate_zsc(v[1] / l, v[0] / l);
  v[0] = l, v[1] = 0;
  return ang;
}

float KV7M_AdjustXaxisRotY(float* v) {
  float l2 = v[0] * v[0] + v[2] * v[2];
  if (l2 <= 0.0001f) return 0.0f;
  float l = std::sqrt(l2);
  float ang = prj_atan2(v[2], v[0]);
  prj_rotate_ysc(-v[2] / l, v[0] / l);
  v[0] = l, v[2] = 0;
  return ang;
}

void KV7M_SetSmooth(i32 flag, float rate, float yrot, i32 hara_tnid, i32 hara_rnid) {
  mot_smth_flag = flag & ~(M_SMTH_SAVE_PASS | M_SMTH_VALUE_PASS);
  mot_smth_rate = rate;
  // Offsets gathered under the previous smoothing are dropped so they cannot shift the new one's
  // goals.
  mot_smth_yofs = 0.0f;
  mot_hara_move[0] = mot_hara_move[1] = mot_hara_move[2] = 0.0f;
  mot_smth_yrot = yrot;
  mot_hara_tnid = hara_tnid;
  mot_hara_rnid = hara_rnid;
}

// Stores a copy for one evaluation; the override must be set again for each frame that needs it.
void KV7M_SetLeaf(i32 leaf_id, const LeafCtrl* leaf) {
  if (leaf_id >= 0 && leaf_id < LEAF_MAX && leaf) leaf_ctrl[leaf_id] = *leaf;
}

// Read after KV7M_CalcMotion, orig_trans holds the goal as it was before the override.
void KV7M_GetLeaf(i32 leaf_id, LeafCtrl* leaf) {
  if (leaf_id >= 0 && leaf_id < LEAF_MAX && leaf) *leaf = leaf_ctrl[leaf_id];
}
