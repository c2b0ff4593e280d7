/*
 * Runs the character slots: a task owns an array of ROB_MAX records, and callers open one, give it
 * data and a motion, and change it through functions that accept a null record. The control pass
 * applies requested modes, evaluates the motion, takes the position from the hips, tests the
 * culling balls against the screen and updates the props. The display pass draws from those
 * results, so a character whose motion has not been calculated is not drawn. Motion calls are
 * forwarded to the handle in hRMot, and drawing goes through draw_hook, which can be replaced.
 */
#include "chara/rob.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "camera/coord.h"
#include "core/angle.h"
#include "core/matrix.h"
#include "core/prjutil.h"
#include "core/task.h"
#include "render/light.h"
#include "render/object.h"
#include "core/screen.h"

namespace {

constexpr OBJID kShadowObj = rob_objid(0);

void queue_put(OBJID id, const Matrix4f& m) {
  prj_apply_matrix_to_gl(m);
  put_obj(id);
}
void queue_trnsl(OBJID id, float alpha, bool zwrite, const Matrix4f& m) {
  prj_apply_matrix_to_gl(m);
  put_obj_trnsl(id, alpha, zwrite);
}
// The default hook; its entries are positional and must stay in the order put, trnsl, blend.
const RobDrawHook kQueue = {queue_put, queue_trnsl, put_obj_blend};
const RobDrawHook* draw_hook = &kQueue;

// Looks the task up on each call, so the result is null whenever the task does not exist.
ROB* rob_work() {
  THD t = find_task_tid(TID_ROB);
  return t ? static_cast<ROB*>(get_task_work(t)) : nullptr;
}

Vector3f placed(const Matrix4f& m, const Vector3f& v) {
  Point3f in(v.x, v.y, v.z), out;
  m.transform(in, &out);
  return Vector3f(out.x, out.y, out.z);
}

// Recomputes M_ROB_SCREEN_IN from the culling balls; one ball touching the screen is enough.
// Without culling data the bit stays clear, and a character with M_ROB_SCREEN_CLIP set is then not
// drawn.
void check_screen_in(ROB* rob) {
  rob->flag &= ~M_ROB_SCREEN_IN;
  const RobColi* c = rob->coli_data ? rob->coli_data->culling : nullptr;
  if (!c) return;
  const float hw = get_screen_width() / 2, hh = get_screen_height() / 2;
  for (; c->pid != -1; ++c) {
    const Matrix4f* m = rob_get_g_mot_mat(rob, c->pid);
    if (!m) continue;
    ColiBall world{placed(*m, c->p), rob->scale * c->r}, screen{};
    calc_coliball_3d2d(&screen, &world);
    // Screen positions are measured from the centre, so the limits are half sizes. With a width of
    // 640, a ball at x = 330 with radius 20 still counts, as 310 < 320. The z test rejects balls
    // that are not in front of the view.
    if (std::fabs(screen.p.x) - screen.r < hw && std::fabs(screen.p.y) - screen.r < hh && screen.p.z < 0) {
      rob->flag |= M_ROB_SCREEN_IN;
      return;
    }
  }
}

bool clipped(const ROB* rob) { return (rob->flag & M_ROB_SCREEN_CLIP) && !(rob->flag & M_ROB_SCREEN_IN); }

// One piece with its blend matrices; the array is shared by every piece.
void put_piece(const ROB* rob, const RobCharaData& d, const Matrix4f* T) {
  static Matrix4f blend[OBJ_MATRIX_MAX];
  // Keeps a bad count in the data from overrunning the static array.
  const int n = std::min(std::max(d.env_num, 0), int(OBJ_MATRIX_MAX));
  for (int i = 0; i < n; ++i) {
    const int pid = d.env_id[i];
    const Matrix4f* g = rob_mot_get_g_mot_mat(rob->hRMot, pid);
    // One missing node drops the whole piece, since a partly filled array would blend with
    // matrices left from another piece.
    if (!g || pid < 0 || pid >= PID_MAX) return;
    blend[i].mul(*g, T[pid]);
  }
  // The hook must use or copy the matrices before it returns, because the next piece overwrites
  // them.
  if (n > 0) draw_hook->blend(d.obj_id, blend, n);
}

// Turns both eyes towards a world position, or back to the table's rest angles when tgt is null.
// The angle is measured once, from the right eye's place on the face, and the eyes differ only by
// their own ang_r and ang_l offsets.
void eye_aim(ROB* rob, const Vector3f* tgt) {
  const ROB_EYE_DATA* e = rob->eye_tbl;
  if (!e) return;
  if (!tgt) {
    rob->eye_rang.z = rob->eye_lang.z = 0;
    rob->eye_rang.y = e->ang_r.y;
    rob->eye_lang.y = e->ang_l.y;
    return;
  }
  const Matrix4f* face = rob_get_g_mot_mat(rob, PID_KAO);
  if (!face) return;
  Matrix4f m = *face;
  m.mul_translate(e->pos_r.x, e->pos_r.y, 0);
  // The inverse takes the world target into the eye's own space, where its direction can be read
  // as angles.
  m.invert();
  Vector3f a;
  prj_calc_vector_angle(placed(m, *tgt), &a);
  const float lim = 0.43633232f;
  // A quarter turn is added so that a.y = -1.5707964 means straight ahead. With no offset, a.y =
  // -1.3 gives about 0.27, while -1.0 gives about 0.57 and is held at lim, 25 degrees.
  rob->eye_rang.y = std::min(std::max(1.5707964f + a.y + e->ang_r.y, -lim), lim);
  rob->eye_lang.y = std::min(std::max(1.5707964f + a.y + e->ang_l.y, -lim), lim);
  // The range is uneven: 20 degrees on the negative side and 25 on the positive.
  rob->eye_rang.z = rob->eye_lang.z = std::min(std::max(a.x, -0.34906584f), lim);
}

}  // namespace

// Only the pointer is kept, so a hook must outlive its use; null restores the queue.
void set_rob_draw_hook(const RobDrawHook* hook) { draw_hook = hook ? hook : &kQueue; }
void rob_draw_put(OBJID id, const Matrix4f& m) { draw_hook->put(id, m); }
void rob_draw_trnsl(OBJID id, float alpha, bool zwrite, const Matrix4f& m) {
  draw_hook->trnsl(id, alpha, zwrite, m);
}
void rob_draw_blend(OBJID id, const Matrix4f* mtx, int num) { draw_hook->blend(id, mtx, num); }

// ---- Task.

void entry_task_rob() {
  // Entering twice is harmless: an active task keeps its records.
  if (is_task_active_tid(TID_ROB)) return;
  THD t = open_task(TID_ROB, int(sizeof(ROB) * ROB_MAX), TASK_PRIO_07);
  if (!t) return;
  set_task_func(t, init_rob_task, ctrl_rob_task, dest_rob_task, disp_rob_task);
  exec_task_initialize(t);
}

void init_rob_task(void* work) {
  ROB* w = static_cast<ROB*>(work);
  // The task work is raw memory, so each record gets its default values here before anything reads
  // open or flag.
  for (int i = 0; i < ROB_MAX; ++i) w[i] = ROB();
  init_rob_props();
  rob_init_motion(ROB_MAX);
}

void ctrl_rob_task(void* work) {
  ROB* w = static_cast<ROB*>(work);
  for (int i = 0; i < ROB_MAX; ++i)
    if (w[i].open) rob_ctrl(&w[i]);
}

void disp_rob_task(void* work) {
  ROB* w = static_cast<ROB*>(work);
  for (int i = 0; i < ROB_MAX; ++i) {
    ROB* r = &w[i];
    if (!r->open || !(r->flag & M_ROB_DISP) || clipped(r)) continue;
    prj_push_matrix();
    rob_disp(r);
    prj_pop_matrix();
  }
}

void dest_rob_task(void* work) {
  ROB* w = static_cast<ROB*>(work);
  for (int i = 0; i < ROB_MAX; ++i) w[i] = ROB();
  dest_rob_props();
  rob_dest_motion();
}

void rob_init() {}

// The slot is returned whether or not it is open, so callers who care must check open themselves.
ROB* get_rob(int id) {
  ROB* w = rob_work();
  return w && id >= 0 && id < ROB_MAX ? &w[id] : nullptr;
}

// ---- Slots and data.

ROB* rob_open() {
  ROB* w = rob_work();
  if (!w) return nullptr;
  for (int i = 0; i < ROB_MAX; ++i) {
    ROB* r = &w[i];
    if (r->open) continue;
    // The motion handle is taken before the record is touched, so a failure leaves the slot closed
    // and unchanged.
    const int h = rob_mot_open();
    if (h < 0) return nullptr;
    *r = ROB();
    r->hRMot = h;
    r->base_mat.setIdentity();
    r->mot_scale = Vector3f(1, 1, 1);
    r->alpha = 1.0f;
    r->id = u8(i);
    // M_ROB_SCREEN_IN is not set here, so a new character stays clipped until a control pass finds
    // it on screen.
    r->flag = M_ROB_DISP | M_ROB_SCREEN_CLIP;
    r->open = 1;
    r->shadow = RST_CIRCLE;
    for (int& p : r->hProp) p = -1;
    return r;
  }
  return nullptr;
}

// Releases the props and the motion handle but leaves the other fields as they were; rob_open
// resets them when the slot is reused.
bool rob_close(ROB* rob) {
  if (!rob) return false;
  for (int i = 0; i < rob->nProp; ++i) close_rob_props(rob->hProp[i]);
  rob->nProp = 0;
  rob_mot_close(rob->hRMot);
  rob->open = 0;
  return true;
}

bool rob_set_chara(ROB* rob, int id) {
  if (!rob) return false;
  const RobData* d = get_rob_data(id);
  // Taken from the record's place in the table, so it names the record actually returned by
  // get_rob_data.
  rob->chara_id = u8(d - rob_data);
  rob->rob_data = d;
  rob->sex = u8(d->sex);
  rob->coli_data = d->coli_data;
  rob->coli_scale = 1.0f;
  rob->scale = d->scale;
  rob->shadow_tbl = d->shadow_data;
  // The first two hand entries supply the starting kinds, left then right; without hand data the
  // old kinds remain.
  if (d->hand_data) {
    rob->hand_kind[0] = i8(d->hand_data[0].kind);
    rob->hand_kind[1] = i8(d->hand_data[1].kind);
  }
  return true;
}

// ---- Control and display.

void rob_ctrl(ROB* rob) {
  if (!rob || !rob->open) return;
  // The request bits are read from this copy because they are cleared at once: in request mode the
  // caller has to renew them before every pass. With M_ROB_REQ_DISP alone the character is shown
  // but paused.
  const u32 f = rob->flag;
  rob->flag &= ~(M_ROB_REQ_DISP | M_ROB_REQ_CTRL);
  if (f & M_ROB_REQ_MODE) {
    rob->flag &= ~(M_ROB_DISP | M_ROB_PAUSE);
    if (f & M_ROB_REQ_DISP) rob->flag |= M_ROB_DISP;
    if (!(f & M_ROB_REQ_CTRL)) rob->flag |= M_ROB_PAUSE;
  }
  // A paused character skips the screen test too, so it is clipped by the result of its last
  // active pass.
  if (rob->flag & M_ROB_PAUSE) return;

  // The motion placement is on the matrix stack only while the motion is evaluated; the pop below
  // must be reached on every path.
  prj_push_unit_matrix();
  prj_translate(rob->mot_pos);
  prj_rotate_zyx(rob->mot_rot);
  rob_ctrl_motion(rob->hRMot);
  // When nothing was evaluated, the hip values and the position keep their last state.
  if (rob_mot_chk_mot_calced(rob->hRMot)) {
    rob_mot_get_l_hara_pos(rob->hRMot, &rob->hara_pos);
    rob_mot_get_g_hara_pos(rob->hRMot, &rob->g_hara_pos);
    rob_mot_get_g_hara_rot(rob->hRMot, &rob->g_hara_rot);
    rob_mot_get_g_hara_spd(rob->hRMot, &rob->g_hara_spd);
    rob_mot_get_l_hara_spd(rob->hRMot, &rob->hara_spd);
    // With the travel cancelled in the motion, the hip's speed moves mot_pos instead, scaled by
    // mot_scale: x = 1.0, speed 0.05 and scale 2 give 1.1. M_ROB_TRANS_CANCEL on the character
    // drops that step as well, so it moves on the spot. The y of pos is left alone in both
    // branches.
    if (rob_mot_chk_trans_cancel(rob->hRMot)) {
      if (!(rob->flag & M_ROB_TRANS_CANCEL)) {
        rob->mot_pos.x += rob->mot_scale.x * rob->hara_spd.x;
        rob->mot_pos.z += rob->mot_scale.z * rob->hara_spd.z;
      }
      rob->hara_pos.x = rob->pos.x = rob->mot_pos.x;
      rob->hara_pos.z = rob->pos.z = rob->mot_pos.z;
    } else {
      rob->pos.x = rob->hara_pos.x;
      rob->pos.z = rob->hara_pos.z;
    }
  }
  prj_pop_matrix();

  check_screen_in(rob);
  for (int i = 0; i < rob->nProp;) {
    const int h = rob->hProp[i];
    // A prop that reports it is finished is removed by its id. If the removal fails the index
    // still advances, so the loop cannot hang.
    if (!ctrl_rob_props(h) && rob_off_props(rob, get_rob_props_id(h)))
      continue;  // the last prop moved into this place
    ++i;
  }
  rob->last_flag = rob->flag;
}

void rob_disp(ROB* rob) {
  // A character without data has nothing to draw, its shadow included.
  if (!rob || !rob->open || !rob->rob_data || !(rob->flag & M_ROB_DISP) || clipped(rob) ||
      !is_rob_mot_calced(rob))
    return;
  prj_push_matrix();
  rob_disp_chara(rob);
  if (rob->shadow == RST_CIRCLE) {
    // The circle lies under the hips in x and z, but its height comes from pos, so it stays down
    // when the hips rise in a jump.
    const float y = placed(rob->base_mat, rob->pos).y;
    // The shadow is already in world coordinates, so the caller's matrix must not be applied to
    // it.
    prj_unit_matrix();
    prj_translate(rob->g_hara_pos.x, y + 0.02f, rob->g_hara_pos.z);
    prj_rotate_y(rob->g_hara_rot.y);
    prj_scale(1, 1, 0.8f);
    Matrix4f m;
    prj_get_matrix(&m);
    draw_hook->put(kShadowObj, m);
  }
  // A model shadow walks the shadow table, which holds no entry.
  for (int i = 0; i < rob->nProp; ++i) disp_rob_props(rob->hProp[i]);
  prj_pop_matrix();
}

void rob_disp_chara(ROB* rob) {
  if (!rob || !rob->rob_data) return;
  const RobData* d = rob->rob_data;
  const Matrix4f* T = get_rob_trans_matrix(d->bone);
  if (!T || !d->chara_data) return;
  push_set_light(LIGHT_ID_CHARACTER);
  for (const RobCharaData* c = d->chara_data; c->obj_id != ROB_PIECE_END; ++c) {
    // Only parts 0 to 31 have a bit in the mask; other ids are always drawn, and the range test
    // also keeps the shift defined.
    const bool hidden = c->parts_id >= 0 && c->parts_id < 32 && (rob->hide_mask & (1u << c->parts_id));
    if (!hidden) put_piece(rob, *c, T);
  }
  // Draws each hand's pieces whose kind matches hand_kind. A kind without an entry leaves that
  // hand undrawn, and hide_mask does not affect hands.
  if (d->hand_data)
    for (int hand = HAND_L; hand <= HAND_R; ++hand)
      for (const RobHandData* h = d->hand_data; h->kind != -1; ++h)
        if (h->hand == hand && h->kind == rob->hand_kind[hand]) put_piece(rob, h->data, T);
  pop_light();
}

void rob_disp_sdv(ROB* rob) {
  if (!rob || !rob->open || !(rob->flag & M_ROB_DISP) || clipped(rob) || rob->shadow != RST_VOLUME) return;
  // The shadow table holds no volume; nothing is drawn.
}

// ---- Placement and motion.

void rob_set_pos(ROB* rob, const Vector3f& v) {
  // Both positions are set, so the change shows at once and the next evaluation starts from it.
  if (rob) rob->pos = rob->mot_pos = v;
}
void rob_set_rot(ROB* rob, const Vector3f& r) {
  if (rob) rob->rot = rob->mot_rot = r;
}
void rob_set_mot_pos(ROB* rob, const Vector3f& v) {
  // Changes only the motion's origin; pos.x and pos.z follow at the next control pass that
  // evaluates the motion.
  if (rob) rob->mot_pos = v;
}
void rob_set_mot_rot(ROB* rob, const Vector3f& r) {
  if (rob) rob->mot_rot = r;
}
// A null out yields a pointer to the live field, through which a caller can change the position;
// otherwise the result is a copy in out.
Vector3f* rob_get_pos(ROB* rob, Vector3f* out) {
  if (!rob) return nullptr;
  if (!out) return &rob->pos;
  *out = rob->pos;
  return out;
}
Vector3f* rob_get_rot(ROB* rob, Vector3f* out) {
  if (!rob) return nullptr;
  if (!out) return &rob->rot;
  *out = rob->rot;
  return out;
}

void rob_set_base_matrix(ROB* rob, const Matrix4f* mat) {
  if (!rob) return;
  // A null mat takes the current top of the matrix stack as the base.
  if (mat)
    rob->base_mat = *mat;
  else
    prj_get_matrix(&rob->base_mat);
  rob_mot_set_base_mat(rob->hRMot, &rob->base_mat);
}
// Returns the character's own matrix even when out is given. Writing through that pointer bypasses
// the rob_mot_set_base_mat call made by rob_set_base_matrix.
Matrix4f* rob_get_base_matrix(ROB* rob, Matrix4f* out) {
  if (!rob) return nullptr;
  if (out) *out = rob->base_mat;
  return &rob->base_mat;
}

void rob_set_motion(ROB* rob, int mot) {
  if (!rob) return;
  rob_mot_req_mot_force(rob->hRMot, mot);
  // Starting a motion resets the travel scale, so rob_set_motion_scale has to be called after it.
  rob->mot_scale = Vector3f(1, 1, 1);
}
void rob_set_motion_upper(ROB* rob, int mot) {
  if (rob) rob_mot_req_mot_force_u(rob->hRMot, mot);
}
void rob_set_motion_lower(ROB* rob, int mot) {
  if (rob) rob_mot_req_mot_force_l(rob->hRMot, mot);
}
void rob_change_motion(ROB* rob, int mot) {
  if (!rob) return;
  rob_mot_req_mot_change(rob->hRMot, mot);
  rob->mot_scale = Vector3f(1, 1, 1);
}

void rob_set_motion_mirror(ROB* rob, bool m) {
  if (!rob) return;
  const bool was = rob_mot_chk_mirror(rob->hRMot);
  rob_mot_set_mirror(rob->hRMot, m);
  // Hands and props are flipped only if the mirror state really changed; otherwise setting the
  // same state twice would swap them back.
  if (rob_mot_chk_mirror(rob->hRMot) != was) {
    rob_flip_hands(rob);
    rob_flip_props(rob);
  }
}

#define ROB_FORWARD(name, call, type) \
  void name(ROB* rob, type v) {       \
    if (rob) call(rob->hRMot, v);     \
  }
// Each line defines a setter that passes its value to the motion handle and ignores a null
// character.
ROB_FORWARD(rob_set_motion_speed, rob_mot_set_speed, float)
ROB_FORWARD(rob_set_motion_loop, rob_mot_set_loop, int)
ROB_FORWARD(rob_set_motion_frame, rob_mot_set_frame, float)
ROB_FORWARD(rob_set_motion_frame_upper, rob_mot_set_frame_u, float)
ROB_FORWARD(rob_set_motion_frame_lower, rob_mot_set_frame_l, float)
ROB_FORWARD(rob_set_motion_frame_limit, rob_mot_set_frame_limit, float)
ROB_FORWARD(rob_set_motion_trans_cancel, rob_mot_set_trans_cancel, bool)
ROB_FORWARD(rob_set_motion_smth, rob_mot_set_smth, float)
ROB_FORWARD(rob_set_motion_smth_upper, rob_mot_set_smth_u, float)
ROB_FORWARD(rob_set_motion_smth_lower, rob_mot_set_smth_l, float)
ROB_FORWARD(rob_set_motion_smth_yrot, rob_mot_set_smth_yrot, float)
#undef ROB_FORWARD

void rob_set_motion_leaf_pos(ROB* rob, int pid, const Vector3f& pos) {
  if (rob) rob_mot_set_leaf_pos(rob->hRMot, pid, pos);
}
void rob_set_motion_leaf_ofs(ROB* rob, int pid, const Vector3f& ofs) {
  if (rob) rob_mot_set_leaf_ofs(rob->hRMot, pid, ofs);
}
void rob_set_motion_leaf(ROB*, int, const Vector3f&) {}
void rob_set_upper_targ(ROB* rob, const Vector3f& targ, float time) {
  if (rob) rob_mot_set_upper_targ(rob->hRMot, targ, time);
}
void rob_set_upper_vect(ROB* rob, const Vector3f& vect, float time) {
  if (rob) rob_mot_set_upper_vect(rob->hRMot, vect, time);
}
void rob_set_upper_rot(ROB* rob, const Vector3f& rot, float time) {
  if (rob) rob_mot_set_upper_rot(rob->hRMot, rot, time);
}
void rob_req_mot_endup(ROB* rob) {
  if (rob) rob_mot_req_mot_endup(rob->hRMot);
}
void rob_set_motion_scale(ROB* rob, float s) { rob_set_motion_scale_XYZ(rob, s, 1, s); }
void rob_set_motion_scale_XYZ(ROB* rob, float x, float y, float z) {
  if (rob) rob->mot_scale = Vector3f(x, y, z);
}

// Calls without a body half in their name read the lower half for the motion number and frame.
int rob_get_motion_no(ROB* rob) { return rob ? rob_mot_get_mot_no_l(rob->hRMot) : -1; }
int rob_get_motion_no_lower(ROB* rob) { return rob_get_motion_no(rob); }
int rob_get_motion_no_upper(ROB* rob) { return rob ? rob_mot_get_mot_no_u(rob->hRMot) : -1; }
float rob_get_motion_frame(ROB* rob) { return rob ? rob_mot_get_frame_l(rob->hRMot) : 0.0f; }
float rob_get_motion_frame_lower(ROB* rob) { return rob_get_motion_frame(rob); }
float rob_get_motion_frame_upper(ROB* rob) { return rob ? rob_mot_get_frame_u(rob->hRMot) : 0.0f; }
bool is_rob_mot_end(ROB* rob) { return rob && rob_mot_chk_mot_end(rob->hRMot); }
bool is_rob_mot_end_lower(ROB* rob) { return rob && rob_mot_chk_mot_end_l(rob->hRMot); }
bool is_rob_mot_end_upper(ROB* rob) { return rob && rob_mot_chk_mot_end_u(rob->hRMot); }
bool is_rob_mot_mirror(ROB* rob) { return rob && rob_mot_chk_mirror(rob->hRMot); }
bool is_rob_mot_calced(ROB* rob) { return rob && rob_mot_chk_mot_calced(rob->hRMot); }
int is_rob_mot_end_frame() { return 0; }
bool is_rob_trans_cancel(ROB* rob) { return rob && (rob->flag & M_ROB_TRANS_CANCEL); }
u32 rob_chk_motd_flag(ROB* rob) { return rob ? rob_mot_chk_motd_flag(rob->hRMot) : 0; }
u32 rob_get_motd_stat(ROB* rob) { return rob ? rob_mot_chk_motd_stat(rob->hRMot) : 0; }
u32 rob_chk_motd_kind(ROB* rob) { return rob ? rob_mot_chk_motd_kind(rob->hRMot) : 0; }
int rob_get_motd_kamae(ROB* rob) { return rob ? rob_mot_get_motd_kamae(rob->hRMot) : -1; }
float rob_get_motd_revise(ROB* rob) { return rob ? rob_mot_get_motd_revise(rob->hRMot) : 0.0f; }
int rob_get_motd_se(ROB* rob) { return rob ? rob_mot_chk_motd_se_l(rob->hRMot) : 0; }

void rob_revise_motion(ROB* rob) {
  if (!rob) return;
  float r = rob_get_motd_revise(rob);
  // Skips a negligible turn, which would otherwise still overwrite mot_rot.y below.
  if (std::fabs(r) < 0.00001f) return;
  // A mirrored motion turns the other way.
  if (is_rob_mot_mirror(rob)) r = -r;
  rob->rot.y += r;
  // Copied from rot, so any separate heading in mot_rot.y is lost when a turn is applied.
  rob->mot_rot.y = rob->rot.y;
}

const Matrix4f* rob_get_g_mot_mat(ROB* rob, int pid) {
  return rob ? rob_mot_get_g_mot_mat(rob->hRMot, pid) : nullptr;
}
const Matrix4f* rob_get_g_hara_mat(ROB* rob) { return rob ? rob_mot_get_g_hara_mat(rob->hRMot) : nullptr; }
Vector3f* rob_get_g_hara_pos(ROB* rob, Vector3f* out) {
  // Unlike rob_get_pos, a null out gives null here rather than the live field.
  if (!rob || !out) return nullptr;
  *out = rob->g_hara_pos;
  return out;
}
Vector3f* rob_get_g_hara_rot(ROB* rob, Vector3f* out) {
  if (!rob || !out) return nullptr;
  *out = rob->g_hara_rot;
  return out;
}
Vector3f* rob_get_mot_move_vec(ROB* rob, int, Vector3f* v) {
  if (rob && v) v->scale(rob->scale);
  return v;
}
void rob_set_voice_cnt(ROB* rob, int n) {
  if (rob) rob->mot_voice = n;
}

// ---- Flags and display settings.

u32 rob_get_flag(ROB* rob) { return rob ? rob->flag : 0; }
void rob_set_flag(ROB* rob, u32 bits) {
  if (rob) rob->flag |= bits;
}
void rob_clr_flag(ROB* rob, u32 bits) {
  if (rob) rob->flag &= ~bits;
}
namespace {
ROB* set_bit(ROB* rob, u32 bit, bool on) {
  // Hands the character back, null included, so request calls can be nested.
  if (rob) rob->flag = on ? rob->flag | bit : rob->flag & ~bit;
  return rob;
}
}  // namespace
ROB* rob_set_request_mode(ROB* rob, bool on) { return set_bit(rob, M_ROB_REQ_MODE, on); }
ROB* rob_req_ctrl(ROB* rob, bool on) { return set_bit(rob, M_ROB_REQ_CTRL, on); }
ROB* rob_req_disp(ROB* rob, bool on) { return set_bit(rob, M_ROB_REQ_DISP, on); }
void rob_set_screen_clip(ROB* rob, bool on) { set_bit(rob, M_ROB_SCREEN_CLIP, on); }
void rob_set_turn_me(ROB* rob, bool on) { set_bit(rob, M_ROB_TURN_ME, on); }
bool is_rob_in_screen(ROB* rob) { return rob && (rob->flag & M_ROB_SCREEN_IN); }

// Sleep hides and pauses together, and waking undoes both. The result is 1 for a null character
// and 0 otherwise.
int rob_set_sleep(ROB* rob, bool sw) {
  if (!rob) return 1;
  rob->flag &= ~(M_ROB_DISP | M_ROB_PAUSE);
  rob->flag |= sw ? M_ROB_PAUSE : M_ROB_DISP;
  return 0;
}

namespace {
// Field drive and undulation both need the field check; it ends with the last of them.
void set_field_check(ROB* rob, bool on, u32 mine, u32 other) {
  if (!rob) return;
  if (on) {
    rob->flag |= mine | M_ROB_CHK_FLD;
    return;
  }
  rob->flag &= ~mine;
  // With both checks on, ending the drive keeps M_ROB_CHK_FLD for the undulation; ending that as
  // well clears it.
  if (!(rob->flag & other)) rob->flag &= ~M_ROB_CHK_FLD;
}
}  // namespace

void rob_set_field_drive(ROB* rob, bool on) {
  set_field_check(rob, on, M_ROB_CHK_DRIVE, M_ROB_CHK_UNDULATION);
}
void rob_chk_undulation(ROB* rob, bool on) {
  set_field_check(rob, on, M_ROB_CHK_UNDULATION, M_ROB_CHK_DRIVE);
}

void rob_set_splash(ROB* rob, float height, bool flag, bool se, const Vector3f* vec) {
  if (!rob) return;
  if (flag) {
    // Height, counter and direction are written only when the splash is switched on; without a
    // vector it points straight up.
    rob->flag |= M_ROB_SPLASH;
    rob->water_height = height;
    rob->water_counter = 0;
    rob->water_vector = vec ? *vec : Vector3f(0, 1, 0);
  } else {
    rob->flag &= ~M_ROB_SPLASH;
  }
  // The sound bit follows se on its own, even when the splash itself is switched off.
  set_bit(rob, M_ROB_SPLASH_SE, se);
}

void rob_set_alpha(ROB* rob, float a) {
  if (rob) rob->alpha = std::min(std::max(a, 0.0f), 1.0f);
}
float rob_get_alpha(ROB* rob) { return rob ? rob->alpha : 0.0f; }
void rob_set_shadow_type(ROB* rob, int type) {
  // A type outside the range is ignored and the present shadow stays.
  if (rob && type >= RST_NONE && type <= RST_VOLUME) rob->shadow = u8(type);
}
void rob_set_clip_Lv(ROB* rob, int lv) {
  if (rob) rob->clip_Lv = u8(lv);
}
void rob_change_hand(ROB* rob, int hand, int kind) {
  if (rob && (hand == HAND_L || hand == HAND_R)) rob->hand_kind[hand] = i8(kind);
}
void rob_flip_hands(ROB* rob) {
  if (rob) std::swap(rob->hand_kind[0], rob->hand_kind[1]);
}
u32 rob_get_hide_mask(ROB* rob) { return rob ? rob->hide_mask : 0; }
void rob_set_hide_mask(ROB* rob, u32 mask) {
  if (rob) rob->hide_mask = mask;
}
void rob_set_parts_display(ROB* rob, int pid, int flag) {
  // The range test comes before the shift, as a negative count would be undefined.
  if (!rob || pid < 0 || pid >= PID_MAX) return;
  rob->hide_mask = flag ? rob->hide_mask | (1u << pid) : rob->hide_mask & ~(1u << pid);
}

void rob_set_eye_target(ROB* rob, const Vector3f* tgt) {
  if (rob) eye_aim(rob, tgt);
}
void rob_set_eye_target_linear(ROB* rob, const Vector3f* tgt, int frames) {
  if (!rob) return;
  // The pointer itself is stored, not the position, so the target must stay alive while eye_target
  // refers to it.
  rob->eye_target = tgt;
  rob->eye_duration = frames;
  // A duration of 0 aims immediately; other values are only recorded here.
  if (frames == 0) eye_aim(rob, tgt);
}

// ---- Props.

bool rob_set_props(ROB* rob, int id) {
  if (!rob || rob->nProp >= ROB_PROPS_MAX || id == PROPS_NONE) return false;
  const int key = chk_rob_props_kind(id);
  for (int i = 0; i < rob->nProp; ++i) {
    const int h = rob->hProp[i];
    const int now = get_rob_props_id(h);
    // The id is limited the same way for the comparison: negative counts as PROPS_NONE, and one
    // past the table as the last id.
    if (now == (id < 0 ? PROPS_NONE : std::min(id, PROPS_ID_MAX - 1))) return true;
    if (chk_rob_props_kind(now) == key) {
      // The flip is read before the prop is replaced and applied again afterwards, so the
      // replacement stays on the same side.
      const bool flipped = get_rob_props_flip(h);
      set_rob_props(h, id);
      if (flipped) flip_rob_props(h);
      return true;
    }
  }
  const int h = open_rob_props(rob);
  if (h < 0) return false;
  set_rob_props(h, id);
  // A prop added during a mirrored motion must start flipped, since rob_set_motion_mirror flips
  // only on a change of state.
  if (is_rob_mot_mirror(rob)) flip_rob_props(h);
  rob->hProp[rob->nProp++] = h;
  return true;
}

namespace {
// Closes the first prop that match accepts and fills its place with the last one, so order is not
// kept: removing a from {a, b, c} leaves {c, b, -1}. A loop that removes while walking must
// therefore look at the same index again.
bool off_prop_where(ROB* rob, bool (*match)(int h, int v), int v) {
  if (!rob) return false;
  for (int i = 0; i < rob->nProp; ++i) {
    if (!match(rob->hProp[i], v)) continue;
    close_rob_props(rob->hProp[i]);
    rob->hProp[i] = rob->hProp[rob->nProp - 1];
    rob->hProp[--rob->nProp] = -1;
    return true;
  }
  return false;
}
}  // namespace

bool rob_off_props(ROB* rob, int id) {
  return off_prop_where(
      rob, [](int h, int v) { return get_rob_props_id(h) == v; }, id);
}
bool rob_off_props_joint(ROB* rob, int joint) {
  return off_prop_where(
      rob, [](int h, int v) { return get_rob_props_joint(h) == v; }, joint);
}
void rob_flip_props(ROB* rob) {
  if (!rob) return;
  // Toggles rather than sets, so two calls cancel out.
  for (int i = 0; i < rob->nProp; ++i) flip_rob_props(rob->hProp[i]);
}
void rob_set_props_alpha(ROB* rob, int id, float a) {
  if (!rob) return;
  for (int i = 0; i < rob->nProp; ++i)
    if (get_rob_props_id(rob->hProp[i]) == id) set_rob_props_alpha(rob->hProp[i], a);
}
