/*
 * Evaluates a character's motion as two layers, lower and upper body, and joins them into one
 * matrix per part. rob_init_motion makes the pool of slots, rob_mot_open takes a slot with its two
 * motions, and later calls reach it by handle. Setters store into the slot or pass on to the
 * layers. rob_ctrl_motion does the work of a pass and the getters read what it left. It evaluates
 * the layers, hangs the upper one at the lower one's hip, mirrors, and applies the current and
 * base matrices last, so the base matrix has to be set before it.
 */
#include "chara/rob_motion.h"

#include <cmath>
#include <new>
#include <utility>

#include "camera/slot_handle.h"
#include "core/angle.h"
#include "core/matrix.h"
#include "core/pause.h"
#include "core/prjutil.h"

namespace {

// Ties a node of the motion skeleton to the part it drives. A list ends at node -1, and no part
// appears in both layers' lists, so the order in which the layers write their parts does not
// matter.
struct NodePart {
  int node, part;
};
const NodePart man_lower_table[] = {{52, 14}, {39, 15}, {46, 16}, {40, 17},
                                    {47, 18}, {44, 19}, {51, 20}, {-1, -1}};
const NodePart man_upper_table[] = {{8, 2},   {11, 3},  {15, 0},  {18, 1}, {21, 8}, {29, 9}, {22, 10},
                                    {30, 11}, {25, 12}, {33, 13}, {26, 6}, {34, 7}, {-1, -1}};
const NodePart* const motion_parts_table[1][2] = {{man_lower_table, man_upper_table}};
// The reflection type of each part, by part id. Both parts of a left and right pair have the same
// type, so reflecting before or after the swap gives the same result.
const int mirror_order[PID_MAX] = {MIR_ZX, MIR_XY, MIR_XY, MIR_XY, MIR_XY, MIR_XY, MIR_XY, MIR_XY,
                                   MIR_XY, MIR_XY, MIR_XY, MIR_XY, MIR_XY, MIR_XY, MIR_XY, MIR_XY,
                                   MIR_XY, MIR_XY, MIR_XY, MIR_YZ, MIR_YZ, MIR_YZ, MIR_YZ};
const int swap_order[][2] = {{8, 9},   {10, 11}, {12, 13}, {6, 7},   {4, 5},
                             {15, 16}, {17, 18}, {19, 20}, {21, 22}, {-1, -1}};

RobMotion* rob_motion_work = nullptr;
int rob_motion_ctrl_max = 0;

Matrix4f translation(const Vector3f& v) {
  Matrix4f m;
  m.setIdentity();
  m.setTranslation(v);
  return m;
}

Matrix4f product(const Matrix4f& a, const Matrix4f& b) {
  Matrix4f m;
  m.mul(a, b);
  return m;
}

Vector3f point(const Matrix4f& m, const Vector3f& v) {
  Point3f in(v.x, v.y, v.z), out;
  m.transform(in, &out);
  return Vector3f(out.x, out.y, out.z);
}

// Leaves the translation out, so it suits speeds and aiming vectors; positions go through point().
Vector3f direction(const Matrix4f& m, const Vector3f& v) {
  return Vector3f(m.m00 * v.x + m.m01 * v.y + m.m02 * v.z, m.m10 * v.x + m.m11 * v.y + m.m12 * v.z,
                  m.m20 * v.x + m.m21 * v.y + m.m22 * v.z);
}

Vector3f trans_of(const Matrix4f& m) {
  Vector3f v;
  m.get(&v);
  return v;
}

Vector3f rotation_of(const Matrix4f& m) {
  Matrix4f c = m;
  Vector3f r;
  prj_solve_matrix_rotation_zyx(&c, &r);
  return r;
}

// Ry(y)·Rx(x)·Rz(z).
Matrix4f turn_matrix(const Vector3f& a) {
  Matrix4f m;
  m.setIdentity();
  m.mul_rotate_y(a.y);
  m.mul_rotate_x(a.x);
  m.mul_rotate_z(a.z);
  return m;
}

// Point and direction requests exclude each other, and the later call wins. The request lasts for
// one rob_ctrl_motion, which clears both flags, so a caller holding an aim must repeat it every
// pass.
void upper_request(int h, const Vector3f& v, float time, bool point) {
  RobMotion* r = rob_mot_get(h);
  if (!r) return;
  r->upper_targ[0] = v.x, r->upper_targ[1] = v.y, r->upper_targ[2] = v.z;
  r->flag.set_upper_targ = point;
  r->flag.set_upper_vect = !point;
  // At least one frame, so the division by this time in rob_ctrl_motion stays finite.
  r->turn_upper_time = time >= 1.0f ? time : 1.0f;
}

void head_request(int h, const Vector3f& v, bool point) {
  RobMotion* r = rob_mot_get(h);
  if (!r) return;
  r->head_targ[0] = v.x, r->head_targ[1] = v.y, r->head_targ[2] = v.z;
  r->flag.set_head_targ = point;
  r->flag.set_head_vect = !point;
}

// An unknown handle becomes MOT_HANDLE_NONE, which the forwarding functions below pass on without
// a test of their own.
int lower(int h) {
  const RobMotion* r = rob_mot_get(h);
  return r ? r->hMot[0] : MOT_HANDLE_NONE;
}
int upper(int h) {
  const RobMotion* r = rob_mot_get(h);
  return r ? r->hMot[1] : MOT_HANDLE_NONE;
}

// The parts of one layer: T(pre)·M per node, M with off taken from its translation.
void layer_parts(RobMotion* r, int hmot, const NodePart* list, const Matrix4f& pre, const Vector3f& off) {
  for (const NodePart* p = list; p->node >= 0; ++p) {
    const Matrix4f* m = mot_get_matrix(hmot, p->node);
    if (!m) continue;
    Matrix4f local = *m;
    // Taking off from the translation equals T(-off)·M, so a turn inside pre pivots about that
    // point, the layer's hip, and not about the origin.
    local.m03 -= off.x, local.m13 -= off.y, local.m23 -= off.z;
    r->l_mot_mat[p->part] = product(pre, local);
  }
}

}  // namespace

// Negating the first row mirrors the part across x = 0, translation included: (0.25, 1.25, 0) goes
// to (-0.25, 1.25, 0). That alone would leave a left-handed matrix, so one axis column is negated
// as well to make it a rotation again: z for type 0, x for type 1, y for type 2. Another type gets
// only the row change.
void reflect_matrix(Matrix4f* m, int type) {
  m->m00 = -m->m00, m->m01 = -m->m01, m->m02 = -m->m02, m->m03 = -m->m03;
  float* col[3][3] = {{&m->m02, &m->m12, &m->m22}, {&m->m00, &m->m10, &m->m20}, {&m->m01, &m->m11, &m->m21}};
  if (type < 0 || type > 2) return;
  for (float* e : col[type]) *e = -*e;
}

void rob_init_motion(int max) {
  if (rob_motion_work || max <= 0) return;
  // A slot needs two motions from the motion pool, so no more than half its size can be served; 24
  // slots ask for 48 motions.
  if (max > MOT_POOL_MAX / 2) max = MOT_POOL_MAX / 2;
  rob_motion_work = new (std::nothrow) RobMotion[size_t(max)]();
  if (!rob_motion_work) return;
  rob_motion_ctrl_max = max;
  mot_init_motion(2 * max);
}

void rob_dest_motion() {
  mot_dest_motion();
  delete[] rob_motion_work;
  rob_motion_work = nullptr;
  rob_motion_ctrl_max = 0;
}

RobMotion* rob_mot_get(int handle) { return find_slot_handle(rob_motion_work, rob_motion_ctrl_max, handle); }

int rob_mot_open() {
  for (int i = 0; i < rob_motion_ctrl_max; ++i) {
    RobMotion* r = &rob_motion_work[i];
    if (r->flag.open) continue;
    int lo = mot_open();
    int up = lo >= 0 ? mot_open() : MOT_HANDLE_NONE;
    // A slot is taken with both motions or not at all; when the second cannot be had, the first is
    // given back.
    if (up < 0) {
      mot_close(lo);
      return MOT_HANDLE_NONE;
    }
    // Saved before the reset below wipes the slot, and moved on so that the new handle differs
    // from the one the slot's last user held.
    u32 gen = next_slot_generation(r->generation);
    *r = RobMotion();
    r->generation = gen;
    r->handle = make_slot_handle(i, gen);
    r->hMot[0] = lo, r->hMot[1] = up;
    r->base_mat.setIdentity();
    for (Matrix4f& m : r->l_mot_mat) m.setIdentity();
    for (Matrix4f& m : r->g_mot_mat) m.setIdentity();
    r->l_hara_mat.setIdentity();
    r->g_hara_mat.setIdentity();
    r->flag.open = r->flag.trans_cancel = 1;
    return r->handle;
  }
  return MOT_HANDLE_NONE;
}

// Clearing the flags also clears open, which frees the slot. The generation stays, because the
// next rob_mot_open counts on from it.
void rob_mot_close(int handle) {
  RobMotion* r = rob_mot_get(handle);
  if (!r) return;
  mot_close(r->hMot[0]);
  mot_close(r->hMot[1]);
  r->flag = RobMotionFlag();
}

// Computes the pass's matrices, hip position and hip speed. If a motion or the hip node is missing
// it returns early, and the part matrices of the pass before stay in place.
void rob_ctrl_motion(int handle) {
  RobMotion* r = rob_mot_get(handle);
  if (!r) return;
  Motion* lo = mot_get_motion(r->hMot[0]);
  Motion* up = mot_get_motion(r->hMot[1]);
  if (!lo || !up) return;
  Matrix4f P;
  prj_get_matrix(&P);
  // Each layer has its own terminator node, the second index being 0 for the lower body and 1 for
  // the upper, and it is set before the layer is evaluated.
  if (lo->kv7m) lo->kv7m->terminator = kv7m_terminator(mot_terminat_node[0][0], true);
  ctrl_motion(r->hMot[0]);
  if (up->kv7m) up->kv7m->terminator = kv7m_terminator(mot_terminat_node[0][1], true);
  ctrl_motion(r->hMot[1]);
  const Matrix4f* hip = mot_get_matrix(r->hMot[0], hara_node_table[0]);
  if (!hip) return;

  // The hip, with its horizontal travel taken out when cancelled.
  const Vector3f H = trans_of(*hip);
  // With the hip at (0.3, 0.95, 1.2) and cancelling on, tc moves the lower body by (-0.3, 0, -1.2)
  // and keep is (0, 0.95, 0), so both layers stay over the origin at hip height. With it off, tc
  // does nothing and keep is the hip itself.
  const Vector3f cancel = r->flag.trans_cancel ? Vector3f(H.x, 0, H.z) : Vector3f(0, 0, 0);
  const Vector3f keep = r->flag.trans_cancel ? Vector3f(0, H.y, 0) : H;
  const Matrix4f tc = translation(Vector3f(-cancel.x, -cancel.y, -cancel.z));
  r->l_hara_mat = product(tc, *hip);
  r->l_hara_pos = trans_of(r->l_hara_mat);
  // m_hara_pos holds the hip before cancelling, so the speed below still shows the travel that was
  // taken out of the matrices.
  const Vector3f prev = r->m_hara_pos;
  r->m_hara_pos = H;
  // The first frame of a motion has no earlier sample of its own. If the old motion ended at z 2.0
  // and the new one starts at 0.05, the speed is 0.05 and not a jump of -1.95.
  r->l_hara_spd =
      lo->flag.mot_start ? Vector3f(H.x, 0, H.z) : Vector3f(H.x - prev.x, H.y - prev.y, H.z - prev.z);
  layer_parts(r, r->hMot[0], motion_parts_table[0][0], tc, Vector3f(0, 0, 0));

  // The upper body's turn, eased between the angles it had and the target's.
  const bool req = r->flag.set_upper_targ || r->flag.set_upper_vect;
  // When requests begin or stop, the timer is refilled and the easing starts from the angles
  // reached so far, so the body does not snap.
  if (req != bool(r->flag.turn_upper_req)) {
    r->turn_upper_step = r->turn_upper_time;
    r->turn_upper_start = r->turn_upper_rot;
  }
  r->flag.turn_upper_req = req;
  // After the last request the turn stays active until the timer runs out, easing back to zero
  // angles, since a keeps its zeros without a request.
  r->flag.turn_upper = req || r->turn_upper_step > 0.0f;
  Vector3f ang(0, 0, 0);
  if (r->flag.turn_upper) {
    Vector3f a(0, 0, 0);
    if (req) {
      const Matrix4f* head = mot_get_matrix(r->hMot[1], kao_node_table[0]);
      Vector3f hp = head ? trans_of(product(tc, *head)) : Vector3f(0, 0, 0);
      // The request is in world space. The inverse of base·P brings it into the space of the
      // layers, where the head position hp was taken.
      Matrix4f inv = product(r->base_mat, P);
      inv.invert();
      Vector3f t(r->upper_targ[0], r->upper_targ[1], r->upper_targ[2]);
      t = r->flag.set_upper_targ ? point(inv, t) : direction(inv, t);
      // The layers are computed unmirrored and reflected later, so the target is mirrored here to
      // come out on the right side in the end.
      if (r->flag.mirror) t.x = -t.x;
      if (r->flag.set_upper_targ) t = Vector3f(t.x - hp.x, t.y - hp.y, t.z - hp.z);
      prj_calc_vector_angle(t, &a);
      a.z = 0;
    }
    r->turn_upper_step = std::fmax(r->turn_upper_step - get_global_time_ratio(), 0.0f);
    // Runs from 0 to 1 as the timer empties: with a time of 10 and a time ratio of 1, the first
    // pass gives 1 - 9/10 = 0.1 and the tenth gives 1.
    const float u = r->turn_upper_time > 0.0f ? 1.0f - r->turn_upper_step / r->turn_upper_time : 1.0f;
    ang = Vector3f(calc_non_linear_cosine(r->turn_upper_start.x, a.x, u),
                   calc_non_linear_cosine(r->turn_upper_start.y, a.y, u),
                   calc_non_linear_cosine(r->turn_upper_start.z, a.z, u));
  }
  r->turn_upper_rot = ang;
  r->flag.set_upper_targ = r->flag.set_upper_vect = 0;

  // The upper body hangs at the lower body's hip.
  const Matrix4f* uhip = mot_get_matrix(r->hMot[1], hara_node_table[0]);
  const Vector3f U = uhip ? trans_of(*uhip) : Vector3f(0, 0, 0);
  // The upper layer's own hip is dropped in favour of the lower one's. With the lower hip at y
  // 0.90 and the upper at 0.95, a head at 1.53 lands at 0.90 + (1.53 - 0.95) = 1.48. Without this
  // the two halves would part whenever the layers play different motions.
  Matrix4f pre = translation(keep);
  if (r->flag.turn_upper) pre = product(pre, turn_matrix(ang));
  layer_parts(r, r->hMot[1], motion_parts_table[0][1], pre, U);

  // Done before P and the base matrix are applied, so the figure is mirrored about its own middle
  // plane and not about the world's. A reflected left limb lies on the right, hence the exchange
  // of the paired entries.
  if (r->flag.mirror) {
    for (int i = 0; i < PID_MAX; ++i) reflect_matrix(&r->l_mot_mat[i], mirror_order[i]);
    for (const int* s = swap_order[0]; s[0] >= 0; s += 2) std::swap(r->l_mot_mat[s[0]], r->l_mot_mat[s[1]]);
    reflect_matrix(&r->l_hara_mat, MIR_YZ);
    r->l_hara_pos.x = -r->l_hara_pos.x;
    r->l_hara_spd.x = -r->l_hara_spd.x;
  }

  // From here on the l_ values include the current matrix. The speed is turned but not moved, as
  // it has no position.
  for (Matrix4f& m : r->l_mot_mat) m = product(P, m);
  r->l_hara_mat = product(P, r->l_hara_mat);
  r->l_hara_rot = rotation_of(r->l_hara_mat);
  r->l_hara_pos = point(P, r->l_hara_pos);
  r->l_hara_spd = direction(P, r->l_hara_spd);

  for (int i = 0; i < PID_MAX; ++i) r->g_mot_mat[i] = product(r->base_mat, r->l_mot_mat[i]);
  r->g_hara_mat = product(r->base_mat, r->l_hara_mat);
  r->g_hara_rot = rotation_of(r->g_hara_mat);
  // Kept for the difference below, which is taken between world positions and so also contains any
  // movement of the base matrix.
  const Vector3f gprev = r->g_hara_pos;
  r->g_hara_pos = point(r->base_mat, r->l_hara_pos);
  r->g_hara_spd = up->flag.mot_start ? direction(r->base_mat, r->l_hara_spd)
                                     : Vector3f(r->g_hara_pos.x - gprev.x, r->g_hara_pos.y - gprev.y,
                                                r->g_hara_pos.z - gprev.z);
}

void rob_mot_req_mot_change_l(int h, int mot) { mot_req_mot_change(lower(h), mot); }
void rob_mot_req_mot_change_u(int h, int mot) { mot_req_mot_change(upper(h), mot); }
void rob_mot_req_mot_change_w(int h, int lm, int um) {
  rob_mot_req_mot_change_l(h, lm), rob_mot_req_mot_change_u(h, um);
}
void rob_mot_req_mot_change(int h, int mot) { rob_mot_req_mot_change_w(h, mot, mot); }
void rob_mot_req_mot_force_l(int h, int mot) { mot_req_mot_force(lower(h), mot); }
void rob_mot_req_mot_force_u(int h, int mot) { mot_req_mot_force(upper(h), mot); }
void rob_mot_req_mot_force_w(int h, int lm, int um) {
  rob_mot_req_mot_force_l(h, lm), rob_mot_req_mot_force_u(h, um);
}
void rob_mot_req_mot_force(int h, int mot) { rob_mot_req_mot_force_w(h, mot, mot); }
void rob_mot_set_speed(int h, float v) { mot_set_speed(lower(h), v), mot_set_speed(upper(h), v); }
void rob_mot_set_base_speed(int h, float v) {
  mot_set_base_speed(lower(h), v), mot_set_base_speed(upper(h), v);
}
void rob_mot_set_frame(int h, float v) { mot_set_frame(lower(h), v), mot_set_frame(upper(h), v); }
void rob_mot_set_frame_limit(int h, float v) {
  mot_set_frame_limit(lower(h), v), mot_set_frame_limit(upper(h), v);
}
void rob_mot_set_loop(int h, int flag) { mot_set_loop(lower(h), flag), mot_set_loop(upper(h), flag); }
void rob_mot_set_frame_l(int h, float v) { mot_set_frame(lower(h), v); }
void rob_mot_set_frame_u(int h, float v) { mot_set_frame(upper(h), v); }
void rob_mot_set_smth_l(int h, float leng) { mot_set_smth(lower(h), leng); }
void rob_mot_set_smth_u(int h, float leng) { mot_set_smth(upper(h), leng); }
void rob_mot_set_smth(int h, float leng) { rob_mot_set_smth_l(h, leng), rob_mot_set_smth_u(h, leng); }
// The layers run unmirrored, so the angle is turned round for a mirrored character. The flag is
// read at this moment; set the mirror first.
void rob_mot_set_smth_yrot(int h, float yrot) {
  if (rob_mot_chk_mirror(h)) yrot = -yrot;
  mot_set_smth_yrot(lower(h), yrot);
  mot_set_smth_yrot(upper(h), yrot);
}
void rob_mot_set_trans_cancel(int h, bool on) {
  if (RobMotion* r = rob_mot_get(h)) r->flag.trans_cancel = on;
}
void rob_mot_set_mirror(int h, bool on) {
  if (RobMotion* r = rob_mot_get(h)) r->flag.mirror = on;
}
void rob_mot_req_mot_endup(int h) { mot_req_mot_endup(lower(h)), mot_req_mot_endup(upper(h)); }

int rob_mot_get_mot_no_l(int h) { return mot_get_mot_no(lower(h)); }
int rob_mot_get_mot_no_u(int h) { return mot_get_mot_no(upper(h)); }
float rob_mot_get_frame_l(int h) { return mot_get_frame(lower(h)); }
float rob_mot_get_frame_u(int h) { return mot_get_frame(upper(h)); }
float rob_mot_get_speed_l(int h) { return mot_get_speed(lower(h)); }
float rob_mot_get_speed_u(int h) { return mot_get_speed(upper(h)); }
float rob_mot_get_leng_l(int h) { return mot_get_leng(lower(h)); }
float rob_mot_get_leng_u(int h) { return mot_get_leng(upper(h)); }
float rob_mot_get_base_speed(int h) { return mot_get_base_speed(lower(h)); }
bool rob_mot_chk_mot_end_l(int h) { return mot_chk_mot_end(lower(h)); }
bool rob_mot_chk_mot_end_u(int h) { return mot_chk_mot_end(upper(h)); }
// Asks the lower layer alone. When the layers play different motions, rob_mot_chk_mot_end_w also
// reports the upper one's end.
bool rob_mot_chk_mot_end(int h) { return rob_mot_chk_mot_end_l(h); }
bool rob_mot_chk_mot_end_w(int h) { return rob_mot_chk_mot_end_l(h) || rob_mot_chk_mot_end_u(h); }
bool rob_mot_chk_mot_start(int h) { return mot_chk_mot_start(lower(h)); }
bool rob_mot_chk_mot_req(int h) { return mot_chk_mot_req(lower(h)); }
bool rob_mot_chk_mot_calced(int h) { return mot_chk_mot_calced(lower(h)); }
bool rob_mot_chk_trans_cancel(int h) {
  const RobMotion* r = rob_mot_get(h);
  return r && r->flag.trans_cancel;
}
bool rob_mot_chk_mirror(int h) {
  const RobMotion* r = rob_mot_get(h);
  return r && r->flag.mirror;
}
int rob_mot_chk_motd_se_l(int h) { return mot_chk_motd_se(lower(h)); }
int rob_mot_chk_motd_se_u(int h) { return mot_chk_motd_se(upper(h)); }
u32 rob_mot_chk_motd_flag(int h) { return mot_chk_motd_flag(lower(h)) | mot_chk_motd_flag(upper(h)); }
u32 rob_mot_chk_motd_stat(int h) { return mot_chk_motd_stat(lower(h)) | mot_chk_motd_stat(upper(h)); }
u32 rob_mot_chk_motd_kind(int h) { return mot_chk_motd_kind(lower(h)) | mot_chk_motd_kind(upper(h)); }
int rob_mot_get_motd_kamae(int h) { return mot_get_motd_kamae(lower(h)); }
float rob_mot_get_motd_revise(int h) { return mot_get_motd_revise(lower(h)); }

// The pointer leads into the slot, so what it shows changes with the next rob_ctrl_motion; copy
// the matrix to keep it.
const Matrix4f* rob_mot_get_g_mot_mat(int h, int pid) {
  const RobMotion* r = rob_mot_get(h);
  return r && pid >= 0 && pid < PID_MAX ? &r->g_mot_mat[pid] : nullptr;
}
const Matrix4f* rob_mot_get_g_hara_mat(int h) {
  const RobMotion* r = rob_mot_get(h);
  return r ? &r->g_hara_mat : nullptr;
}

namespace {
// The member pointer selects the field, so the getters below share one handle test. On a bad
// handle the result is null and out is left as it was.
const Vector3f* copy_out(int h, Vector3f RobMotion::*field, Vector3f* out) {
  const RobMotion* r = rob_mot_get(h);
  if (!r) return nullptr;
  if (out) *out = r->*field;
  return &(r->*field);
}
}  // namespace

const Vector3f* rob_mot_get_g_hara_pos(int h, Vector3f* out) {
  return copy_out(h, &RobMotion::g_hara_pos, out);
}
const Vector3f* rob_mot_get_g_hara_spd(int h, Vector3f* out) {
  return copy_out(h, &RobMotion::g_hara_spd, out);
}
const Vector3f* rob_mot_get_g_hara_rot(int h, Vector3f* out) {
  return copy_out(h, &RobMotion::g_hara_rot, out);
}
const Vector3f* rob_mot_get_l_hara_pos(int h, Vector3f* out) {
  return copy_out(h, &RobMotion::l_hara_pos, out);
}
const Vector3f* rob_mot_get_l_hara_spd(int h, Vector3f* out) {
  return copy_out(h, &RobMotion::l_hara_spd, out);
}

// With null the current matrix is captured at this call, so later changes to it do not reach the
// base.
void rob_mot_set_base_mat(int h, const Matrix4f* mat) {
  RobMotion* r = rob_mot_get(h);
  if (!r) return;
  if (mat)
    r->base_mat = *mat;
  else
    prj_get_matrix(&r->base_mat);
}

void rob_mot_set_upper_targ(int h, const Vector3f& targ, float time) { upper_request(h, targ, time, true); }
void rob_mot_set_upper_vect(int h, const Vector3f& vect, float time) { upper_request(h, vect, time, false); }
// Turns the forward direction (0, 0, -1) by the angles and asks for that direction. The z angle
// has no effect, because it is applied first and leaves this vector as it is.
void rob_mot_set_upper_rot(int h, const Vector3f& rot, float time) {
  upper_request(h, direction(turn_matrix(rot), Vector3f(0, 0, -1)), time, false);
}
void rob_mot_set_head_targ(int h, const Vector3f& targ) { head_request(h, targ, true); }
void rob_mot_set_head_vect(int h, const Vector3f& vect) { head_request(h, vect, false); }
void rob_mot_set_head_rot(int h, const Vector3f& rot) {
  head_request(h, direction(turn_matrix(rot), Vector3f(0, 0, -1)), false);
}

namespace {
// The layer (0 lower, 1 upper) and leaf of a limb-end part, false for other parts.
bool leaf_of(int pid, int* layer, int* leaf) {
  switch (pid) {
    case PID_TE_L:
      *layer = 1, *leaf = LEAF_TE_L;
      return true;
    case PID_TE_R:
      *layer = 1, *leaf = LEAF_TE_R;
      return true;
    case PID_ASI_L:
      *layer = 0, *leaf = LEAF_ASI_L;
      return true;
    case PID_ASI_R:
      *layer = 0, *leaf = LEAF_ASI_R;
      return true;
    default:
      return false;
  }
}
}  // namespace

void rob_mot_set_leaf(int h, int flag, int pid, const Vector3f& trans) {
  RobMotion* r = rob_mot_get(h);
  int layer, leaf;
  if (!r || !leaf_of(pid, &layer, &leaf)) return;
  // Works only while the left and right leaf ids of a pair differ in their lowest bit alone.
  if (r->flag.mirror) leaf ^= 1;  // left and right exchange
  Vector3f t = trans;
  // A direct position is given relative to the figure with its travel cancelled, but the motion
  // still contains that travel. With the hip at z 1.2 in the last pass, a target at z 0.3 becomes
  // 1.5.
  if ((flag & M_LEAF_TRANS_DIRECT) && r->flag.trans_cancel) t.x += r->m_hara_pos.x, t.z += r->m_hara_pos.z;
  mot_set_leaf(r->hMot[layer], leaf, flag, t);
}
void rob_mot_set_leaf_pos(int h, int pid, const Vector3f& pos) {
  rob_mot_set_leaf(h, M_LEAF_TRANS_DIRECT, pid, pos);
}
void rob_mot_set_leaf_ofs(int h, int pid, const Vector3f& ofs) {
  rob_mot_set_leaf(h, M_LEAF_TRANS_OFFSET, pid, ofs);
}
// Only hands and feet have a leaf. For another part, or a bad handle, the result is false and out
// is not touched.
bool rob_mot_get_leaf(int h, int pid, Vector3f* out) {
  const RobMotion* r = rob_mot_get(h);
  int layer, leaf;
  if (!r || !leaf_of(pid, &layer, &leaf)) return false;
  return mot_get_leaf_orig(r->hMot[layer], leaf, out);
}
