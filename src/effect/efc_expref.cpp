// Refraction shells. Each shell is a kind-13 record bound to one slot; the
// record's destroy function frees the slot and clears the owner's handle, so
// a close, a delete and the shell's own end all leave the same state.
#include "effect/efc_expref.h"

#include <cmath>
#include <memory>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include "camera/camera.h"
#include "core/matrix.h"
#include "core/pause.h"
#include "mode/game.h"
#include "player/player_query.h"
#include "render/objset.h"
#include "render/ogl_util.h"

namespace {

// One shell type's constants. life is in frames at time ratio 1, while add_scale and add_rot are
// applied whole at each control call. obj_id_etc is a second model drawn along with the shell, or
// OBJ_NULL.
struct EfcExprefCommonProp {
  float life;
  float init_scale[3], add_scale[3];
  float intensity;
  bool b_suicide;
  OBJID obj_id;
  float init_rot[3], add_rot[3];
  OBJID obj_id_etc;
};

const EfcExprefCommonProp expref_prop_default = {
    15, {0, 0, 0}, {2, 2, 2}, 10, true, make_objid(OBJSET_EF, 18), {0, 0, 0}, {0, 0, 0}, OBJ_NULL};
const EfcExprefCommonProp expref_prop_explode = {40,        {1, 1, 1},     {0, 0, 0},
                                                 40,        true,          make_objid(OBJSET_EF, 23),
                                                 {0, 0, 0}, {0, 0.15f, 0}, make_objid(OBJSET_EF, 22)};
const EfcExprefCommonProp* const expref_prop_tbl[EFC_EXPREF_TYPE_MAX] = {&expref_prop_default,
                                                                         &expref_prop_explode};

struct EfcExprefOneDispInfo {
  Vector4f point;
  bool stat;
  Vector3f rotate, scale;
  EfcExprefCallbackArgs args;
};
// frame is a float because it advances by the time ratio. index is the relative frame, -1 for
// none, and base_speed is an on/off switch, not a speed.
struct EfcExprefInfo {
  EfcExprefOneDispInfo disp;
  float frame;
  int type;
  int index;
  Vector3f inertia;
  Matrix4f matrix;
  i32 base_speed;
  Vector3f scale;
  float life;
};
struct EfcExprefGlbInfo {
  EfcExprefInfo expref;
  bool sw, flag;
  EfHd efhd;
};

std::unique_ptr<EfcExprefGlbInfo[]> g_slots;

Matrix4f identity() {
  Matrix4f m;
  m.setIdentity();
  return m;
}

// Zeroing alone would not do: index 0 is a real relative frame and an all-zero matrix would
// flatten the model, so both get neutral values.
void clear_slot(EfcExprefGlbInfo& s) {
  s = EfcExprefGlbInfo{};
  s.expref.index = -1;
  s.expref.matrix = identity();
}

// The slot bound to the record, or the highest free one; -1 when none.
int get_id(EfHd h) {
  if (!g_slots) return -1;
  int free_slot = -1;
  for (int i = 0; i < EFC_EXPREF_SLOT_MAX; ++i) {
    if (g_slots[i].flag && g_slots[i].efhd == h) return i;
    // Overwritten at each free slot, so the highest wins: an empty table gives slot 31 first. The
    // scan goes on because a bound slot may still follow.
    if (!g_slots[i].flag) free_slot = i;
  }
  return free_slot;
}

// Both sides of the binding must agree: the record names the slot and the slot holds the record's
// handle. A freed or reused slot therefore yields null.
EfcExprefGlbInfo* slot_of(EfHd h) {
  const Effect* e = efc_get_effect(h);
  if (!e || e->kind != 13 || !g_slots) return nullptr;
  const int id = e->param.expref.id;
  if (id < 0 || id >= EFC_EXPREF_SLOT_MAX || !g_slots[id].flag || g_slots[id].efhd != h) return nullptr;
  return &g_slots[id];
}

// Frees the slot and the owner's handle; safe to run twice.
void release(Effect* e) {
  EfcExprefBlock& p = e->param.expref;
  const EfHd h = efc_get_handle(e);
  if (g_slots && p.id >= 0 && p.id < EFC_EXPREF_SLOT_MAX && g_slots[p.id].flag && g_slots[p.id].efhd == h)
    clear_slot(g_slots[p.id]);
  p.id = -1;
  // Cleared only while it still names this shell, so a variable the owner has since reused for
  // another handle is left alone.
  if (p.efhd_ptr && *p.efhd_ptr == h) *p.efhd_ptr = nullptr;
  p.efhd_ptr = nullptr;
}

bool common_init(Effect* e) {
  EfcExprefBlock& p = e->param.expref;
  const EfHd h = efc_get_handle(e);
  const int id = get_id(h);
  if (id < 0) return false;
  const EfcExprefCommonProp& prop = *expref_prop_tbl[p.type];
  EfcExprefGlbInfo& s = g_slots[id];
  clear_slot(s);
  p.id = id;
  s.sw = true;
  EfcExprefInfo& x = s.expref;
  x.type = p.type;
  x.index = p.rel_mat;
  x.matrix = p.mat;
  x.scale = p.scl;
  // The record starts zeroed, so a caller that gives no life, or one not above 0, gets the type's
  // own: 15 or 40.
  x.life = p.life > 0 ? p.life : prop.life;
  Vector3f pt = p.pos;
  // The position is carried into the relative frame by its inverse; with rel -1 there is no frame
  // and it is kept as given.
  if (const EfcRelMat* r = efc_get_relative_matrix(p.rel_mat)) PrjMatrix(r->inv_mat).calc_point(p.pos, &pt);
  x.disp.point.set(pt.x, pt.y, pt.z, 1.0f);
  x.disp.scale.set(prop.init_scale[0], prop.init_scale[1], prop.init_scale[2]);
  x.disp.rotate.set(prop.init_rot[0], prop.init_rot[1], prop.init_rot[2]);
  x.disp.args = EfcExprefCallbackArgs{prop.obj_id, 1.0f, prop.intensity, 0};
  s.flag = true;
  s.efhd = h;
  return true;
}

// The first call only advances frame, so the initial state lasts one pass. For the default type at
// ratio 1, calls 2 to 15 each add 2 to the scale and take 1/15 off blend; call 15 leaves scale 28,
// blend 1/15 and frame 15, which common_ctrl takes as the end.
void type_ctrl(EfcExprefInfo& x) {
  const EfcExprefCommonProp& prop = *expref_prop_tbl[x.type];
  const float g = get_global_time_ratio();
  if (x.frame > 0) {
    x.disp.scale += Vector3f(prop.add_scale[0], prop.add_scale[1], prop.add_scale[2]);
    x.disp.rotate += Vector3f(prop.add_rot[0], prop.add_rot[1], prop.add_rot[2]);
    x.disp.point.x += x.inertia.x, x.disp.point.y += x.inertia.y, x.disp.point.z += x.inertia.z;
    if (x.base_speed) {
      // Left behind by the base frame, as the explosion's smoke is.
      Vector3f b(0, 0, 0), ply(0, 0, 0);
      get_base_speed(&b);
      get_player_speed(&ply);
      Vector3f d(b.x, ply.y, b.z);
      if (d.lengthSquared() > 0) d.normalize();
      // With base speed 1, ratio 1 and d = (0, 0, -1), k is -1 and the point gains 1 on z. A zero
      // d leaves the point where it is.
      const float k = -efc_get_base_speed() * g;
      x.disp.point.x += d.x * k, x.disp.point.y += d.y * k, x.disp.point.z += d.z * k;
    }
    // efc_expref_update can set a life of 0 or less; this test keeps it out of the division, and
    // common_ctrl then ends the shell.
    if (x.life > 0) x.disp.args.blend = std::fmax(x.disp.args.blend - g / x.life, 0.0f);
  }
  x.frame += g;
}

void common_ctrl(Effect* e) {
  EfcExprefGlbInfo* s = slot_of(efc_get_handle(e));
  if (!s || !s->sw) return;
  type_ctrl(s->expref);
  if (s->expref.frame >= s->expref.life && expref_prop_tbl[s->expref.type]->b_suicide) {
    e->flag |= EFC_FLAG_FINISHED;
    // Frees the slot at once, so s must not be used after this. The record itself stays in the
    // list, closed, until the manager's sweep.
    efc_expref_delete(efc_get_handle(e));
  }
}

void common_disp(Effect* e) {
  EfcExprefGlbInfo* s = slot_of(efc_get_handle(e));
  if (!s || !s->sw) return;
  EfcExprefInfo& x = s->expref;
  if (x.disp.args.blend <= 0) return;
  Matrix4f view = identity();
  get_camera_matrix(&view);
  PrjMatrix m;
  m.mul(view, x.matrix);
  if (const EfcRelMat* r = efc_get_relative_matrix(x.index)) m.mul(r->mat);
  Point3f c;
  m.calc_point(Point3f(x.disp.point.x, x.disp.point.y, x.disp.point.z), &c);
  const Vector3f scl(x.scale.x * x.disp.scale.x, x.scale.y * x.disp.scale.y, x.scale.z * x.disp.scale.z);
  if (!check_screen_pos_r(&c, x.scale.length() * x.disp.scale.length() / 2)) return;
  prj_push_unit_matrix();
  prj_translate(x.disp.point.x, x.disp.point.y, x.disp.point.z);
  prj_multi_matrix(x.matrix);
  prj_rotate_zyx(x.disp.rotate);
  prj_scale(scl);
  prj_apply_matrix_to_gl();
  FuncObjArgs f{efc_expref_draw_callback, &x.disp.args, 1, c.z};
  // This priority covers the refraction draw alone; the extra model below is queued at the default
  // one, with blend passed along so that both fade together.
  set_obj_priority(OBJ_PRIO_31);
  put_obj_func(&f);
  set_obj_priority(OBJ_PRIO_DEFAULT);
  const OBJID etc = expref_prop_tbl[x.type]->obj_id_etc;
  if (etc != OBJ_NULL) put_obj_trnsl(etc, x.disp.args.blend, false);
  prj_pop_matrix();
}

}  // namespace

void efc_expref_init() {
  g_slots.reset(new EfcExprefGlbInfo[EFC_EXPREF_SLOT_MAX]);
  for (int i = 0; i < EFC_EXPREF_SLOT_MAX; ++i) clear_slot(g_slots[i]);
}
void efc_expref_ctrl() {}
void efc_expref_disp() {}
void efc_expref_dest() { g_slots.reset(); }

// Returns null for bad arguments, during a pause, or when no record or slot is free. rel may be
// -1. Members of p left null keep the defaults: zero position, identity matrix, unit scale and the
// type's life.
EfHd efc_expref_create(int t, int rel, const EfcExprefParam* p) {
  if (!p || t < 0 || t >= EFC_EXPREF_TYPE_MAX || rel < -1 || rel >= EFC_RELMAT_MAX || is_pause() || !g_slots)
    return nullptr;
  Effect* e = efc_alloc_effect_buffer();
  if (!e) return nullptr;
  EfcExprefBlock& b = e->param.expref;
  b.type = t, b.rel_mat = rel, b.id = -1;
  b.scl.set(1, 1, 1);
  b.mat = identity();
  if (p->pos) b.pos = *p->pos;
  if (p->mat) b.mat = *p->mat;
  if (p->scl) b.scl = *p->scl;
  if (p->life) b.life = *p->life;
  e->kind = 13;
  e->type = 0;
  e->ctrl = common_ctrl;
  e->disp = common_disp;
  e->dest = release;
  // dest is already set, so the sweep still runs release on a rejected record; with id -1 and no
  // owner pointer it changes nothing.
  if (!common_init(e)) {
    efc_release_effect_buffer(e);
    return nullptr;
  }
  return efc_get_handle(e);
}

// The shell keeps the address of the owner's variable, so that variable must outlive it or be
// dropped with efc_expref_detach_owner. On failure *hd is null and no address is kept.
EfHd efc_expref_create(int t, int rel, const EfcExprefParam* p, EfHd* hd) {
  if (!hd) return nullptr;
  *hd = efc_expref_create(t, rel, p);
  if (Effect* e = efc_get_effect(*hd)) e->param.expref.efhd_ptr = hd;
  return *hd;
}

int efc_expref_update(EfHd h, const EfcExprefParam* p) {
  Effect* e = efc_get_effect(h);
  if (!e || !p || e->kind != 13) return 0;
  if (p->pos) e->param.expref.pos = *p->pos;
  // Control and drawing read these from the slot. frame is not reset, so a life below the frames
  // already run ends the shell at its next control call.
  if (EfcExprefGlbInfo* s = slot_of(h)) {
    if (p->mat) s->expref.matrix = *p->mat;
    if (p->scl) s->expref.scale = *p->scl;
    if (p->life) s->expref.life = *p->life;
  }
  return 1;
}

int efc_expref_delete(EfHd h) {
  Effect* e = efc_get_effect(h);
  if (!e || e->kind != 13) return 0;
  // Released before the close so that the slot is reusable at once. The sweep later calls release
  // again, which finds id -1 and does nothing.
  release(e);
  EfHd copy = h;
  efc_close(copy);
  return 1;
}

void efc_expref_delete_all() {
  if (!g_slots) return;
  // The handle goes by value, which matters because the delete wipes the slot it was read from.
  for (int i = 0; i < EFC_EXPREF_SLOT_MAX; ++i)
    if (g_slots[i].flag) efc_expref_delete(g_slots[i].efhd);
}

int efc_expref_detach_owner(EfHd h) {
  Effect* e = efc_get_effect(h);
  if (!e || e->kind != 13) return 0;
  e->param.expref.efhd_ptr = nullptr;
  return 1;
}

// Off stops control as well as drawing, so the shell's frame and fade stand still until it is
// switched on again.
int efc_expref_set_sw(EfHd h, bool sw) {
  EfcExprefGlbInfo* s = slot_of(h);
  if (!s) return 0;
  s->sw = sw;
  return 1;
}

int efc_expref_set_inertia(EfHd h, const Vector3f* v) {
  EfcExprefGlbInfo* s = slot_of(h);
  if (!s || !v) return 0;
  s->expref.inertia = *v;
  return 1;
}

int efc_expref_base_speed_enable(EfHd h, bool sw) {
  EfcExprefGlbInfo* s = slot_of(h);
  if (!s) return 0;
  s->expref.base_speed = sw ? 1 : 0;
  return 1;
}

int efc_expref_get_slot(EfHd h) {
  const EfcExprefGlbInfo* s = slot_of(h);
  return s ? int(s - g_slots.get()) : -1;
}

bool efc_expref_get_point(EfHd h, Vector3f* out) {
  const EfcExprefGlbInfo* s = slot_of(h);
  if (!s || !out) return false;
  out->set(s->expref.disp.point.x, s->expref.disp.point.y, s->expref.disp.point.z);
  return true;
}

int efc_expref_count() {
  int n = 0;
  for (int i = 0; g_slots && i < EFC_EXPREF_SLOT_MAX; ++i) n += g_slots[i].flag ? 1 : 0;
  return n;
}

void efc_expref_draw_callback(void* p) {
  const EfcExprefCallbackArgs* a = static_cast<const EfcExprefCallbackArgs*>(p);
  if (!a) return;
  DisplayListUnit dl{};
  if (!get_display_list(a->obj_id, &dl) || !dl.refrac) return;
  glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, 23, a->scale, a->scale, a->scale, a->scale);
  glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 10, 0, 0, 0, a->blend);
  ogl_make_framebuffer_texture();
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_LIGHTING);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  const RenderTextureP fb = ogl_get_framebuffer_texture();
  const GLenum target = GLenum(fb->target);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(target, fb->tex.glid);
  // A bent lookup past the screen edge repeats the edge pixel instead of wrapping to the far side.
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (a->flag & EFC_EXPREF_FLAG_CW) glFrontFace(GL_CW);
  glCallList(dl.refrac);
  // The pushed attributes cover the enables only, so winding, texture binding and active unit are
  // put back by hand.
  glFrontFace(GL_CCW);
  glBindTexture(target, 0);
  glActiveTexture(GL_TEXTURE0);
  glPopAttrib();
}
