// The emitter pool, the particle rings and the public smoke calls.
#include "effect/smoke.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "camera/camera.h"
#include "core/angle.h"
#include "core/matrix.h"
#include "core/memheap.h"
#include "core/pause.h"
#include "core/random.h"
#include "effect/smoke_int.h"
#include "mode/game.h"

EfcSmokeGlbInfo* msmk_stack = nullptr;
EfcSmokeTable efms_mslNo_tbl[EFC_SMOKE_SLOT_MAX];
u32 efc_smoke_ctrl_frame = 0;
float efc_smoke_current_gtr = 1.0f;
float efc_smoke_cam_rot_z = 0.0f;

namespace {

int g_requests[EFC_SMOKE_TYPE_MAX];
bool g_fail_alloc = false;
// A slot is cleared and its ring linked the first time it is taken, so the
// start-up touches none of the 100 MB it reserves.
bool g_slot_ready[EFC_SMOKE_SLOT_MAX];

void connect_stack(EfcSmokeInfo* s, int num) {
  for (int i = 0; i < num; ++i) {
    EfcSmokeDispInfo& d = s->disp[i];
    std::memset(static_cast<void*>(&d), 0, sizeof d);
    d.prev = i16((i + num - 1) % num);
    d.next = i16((i + 1) % num);
  }
  s->atr = 0;
  s->etr = num - 1;
  s->cnt = 0;
}

void reset_slot(EfcSmokeGlbInfo* g) {
  EfcSmokeInfo& s = g->smk;
  s.frame = 0, s.dist = 0, s.cnt = 0;
  s.type = EFC_SMOKE_TYPE_TEST;
  s.index = -1;
  s.inertia.set(0, 0, 0);
  s.base_speed = false;
  s.matrix.setIdentity();
  s.alpha = 1.0f;
  s.del_cb_func = nullptr;
  s.del_cb_func_args = nullptr;
  s.ctrl_func = s.disp_func = nullptr;
  s.ptcl_func = SMOKE_BUILD_BBD;
  s.ptcl_nml = false;
  g->set = 0;
  g->sw = g->pre_sw = g->del_req = false;
}

void ready_slot(int n) {
  if (g_slot_ready[n]) return;
  reset_slot(&msmk_stack[n]);
  connect_stack(&msmk_stack[n].smk, EFC_SMOKE_PTCL_MAX);
  g_slot_ready[n] = true;
}

EfcSmokeBlock* block(Effect* e) { return e && e->kind == 7 ? &e->param.smoke : nullptr; }

// The slot an emitter holds, or -1.
int held_slot(EfHd h) {
  Effect* e = efc_get_effect(h);
  EfcSmokeBlock* b = block(e);
  if (!b || !msmk_stack || b->smk_no < 0 || b->smk_no >= EFC_SMOKE_SLOT_MAX) return -1;
  const EfcSmokeTable& t = efms_mslNo_tbl[b->smk_no];
  return t.flag && t.efc == h ? b->smk_no : -1;
}

void set_sw(EfcSmokeGlbInfo* g, bool sw) {
  g->pre_sw = g->sw;
  g->sw = sw;
}

// Emission velocity: the given one turned by the type's perturbation.
Vector3f perturbed(const Vector3f& vel, const EfcSmokeCommonProp* c) {
  if (vel.x == 0.0f && vel.y == 0.0f && vel.z == 0.0f) return Vector3f();
  float a[2] = {0, 0};
  prj_calc_vector_angle(vel, a);
  a[0] += (prj_randf() - 0.5f) * 2.0f * c->pertur[0];
  a[1] += (prj_randf() - 0.5f) * 2.0f * c->pertur[1];
  Matrix4f m;
  m.setIdentity();
  m.mul_rotate_y(a[1]);
  m.mul_rotate_x(a[0]);
  Vector3f out;
  m.transform(Vector3f(0, 0, -1), &out);
  out.scale(vel.length());
  return out;
}

void copy_param(EfcSmokeBlock* b, const EfcSmokeParam* p) {
  if (p->pos) b->pos = *p->pos;
  if (p->vel) b->vel = *p->vel;
  if (p->alpha) b->alpha = *p->alpha;
  if (p->mat) b->mat = *p->mat;
  if (p->scl) b->scl[0] = p->scl->x, b->scl[1] = p->scl->y;
  b->flag = p->flag.w;
}

void smoke_common_ctrl(Effect* e) {
  EfcSmokeBlock* b = block(e);
  efc_smoke_current_gtr = (b->flag & EFC_SMOKE_NO_KALDER) ? 1.0f : get_global_time_ratio();
  if (!msmk_stack || b->smk_no < 0 || !efms_mslNo_tbl[b->smk_no].flag) return;
  EfcSmokeGlbInfo& g = msmk_stack[b->smk_no];
  const i32 live = g.smk.ctrl_func ? g.smk.ctrl_func(b->smk_no) : 0;
  // At most one whole emitter frame a pass, and emission only at whole frames.
  const float before = g.smk.frame, after = before + efc_smoke_current_gtr;
  g.smk.frame = std::floor(after) > std::floor(before) ? std::floor(before) + 1.0f : after;
  if (live == 0 && !(e->flag & EFC_FLAG_FINISHED)) {
    e->flag |= EFC_FLAG_FINISHED;
    if (g.smk.del_cb_func) g.smk.del_cb_func(g.smk.del_cb_func_args);
  }
}

void smoke_common_disp(Effect* e) {
  EfcSmokeBlock* b = block(e);
  if ((b->flag & EFC_SMOKE_NO_DISP) || !msmk_stack || b->smk_no < 0 || !efms_mslNo_tbl[b->smk_no].flag) return;
  EfcSmokeInfo& s = msmk_stack[b->smk_no].smk;
  // A full store refuses every further quad this frame: no walk for nothing.
  if (s.cnt > 0 && s.disp_func && particle_get_buffer(nullptr, 0) <= PTCL_VTX_MAX - 5) s.disp_func(b->smk_no);
}

void smoke_common_dest(Effect* e) {
  EfcSmokeBlock* b = block(e);
  if (!msmk_stack || b->smk_no < 0 || b->smk_no >= EFC_SMOKE_SLOT_MAX) return;
  EfcSmokeTable& t = efms_mslNo_tbl[b->smk_no];
  if (!t.flag || t.efc != efc_get_handle(e)) return;
  EfcSmokeGlbInfo& g = msmk_stack[b->smk_no];
  for (EfcSmokeDispInfo& d : g.smk.disp) {
    efc_smoke_delete_one(&g.smk, &d);
    d.frame = 0, d.stat = 0;
  }
  reset_slot(&g);
  t.flag = false;
  t.efc = nullptr;
}

}  // namespace

// ---- Common operations.

EfcSmokeGlbInfo* smoke_slot(int smk_no) {
  return msmk_stack && smk_no >= 0 && smk_no < EFC_SMOKE_SLOT_MAX ? &msmk_stack[smk_no] : nullptr;
}

Effect* smoke_slot_effect(int smk_no) {
  return smk_no >= 0 && smk_no < EFC_SMOKE_SLOT_MAX ? efc_get_effect(efms_mslNo_tbl[smk_no].efc) : nullptr;
}

int efc_smoke_get_no(const Effect* e) {
  if (!msmk_stack) return -1;
  const EfHd h = efc_get_handle(e);
  // A record holds one slot at most, and it names it: no scan for the
  // emitters that emit every frame.
  const i32 own = e->kind == 7 ? e->param.smoke.smk_no : -1;
  if (h && own >= 0 && own < EFC_SMOKE_SLOT_MAX && efms_mslNo_tbl[own].flag && efms_mslNo_tbl[own].efc == h)
    return own;
  for (int i = EFC_SMOKE_SLOT_MAX - 1; i >= 0; --i)
    if (!efms_mslNo_tbl[i].flag) return i;
  return -1;
}

EfcSmokeDispInfo* efc_smoke_add_one(int smk_no, EfcSmokeType type, const Vector3f& point, const Vector3f& vel,
                                    const Vector2f& mul_scale) {
  EfcSmokeGlbInfo* g = smoke_slot(smk_no);
  if (!g || type < 0 || type >= EFC_SMOKE_TYPE_MAX) return nullptr;
  EfcSmokeInfo& s = g->smk;
  if (s.cnt == 0) s.type = type;
  // One free record left, or a full ring: the oldest live one is overwritten.
  if (s.atr == s.etr) s.etr = s.disp[s.etr].next;
  EfcSmokeDispInfo* d = &s.disp[s.atr];
  const i16 prev = d->prev, next = d->next;
  std::memset(static_cast<void*>(d), 0, sizeof *d);
  d->prev = prev, d->next = next;
  d->mul_scale = mul_scale;
  efms_init_param_func[type](d, point, vel, s.alpha, smoke_prop_tbl[type]);
  s.atr = d->next;
  if (s.cnt < EFC_SMOKE_PTCL_MAX) ++s.cnt;
  return d;
}

namespace {
void unlink(EfcSmokeInfo* s, int i) {
  EfcSmokeDispInfo& d = s->disp[i];
  s->disp[d.prev].next = d.next;
  s->disp[d.next].prev = d.prev;
}
// Puts record i between a and its successor.
void link_after(EfcSmokeInfo* s, int a, int i) {
  const int b = s->disp[a].next;
  s->disp[i].prev = i16(a);
  s->disp[i].next = i16(b);
  s->disp[a].next = i16(i);
  s->disp[b].prev = i16(i);
}
}  // namespace

bool efc_smoke_delete_one(EfcSmokeInfo* s, EfcSmokeDispInfo* d) {
  if (!s || !d || !(d->stat & EFC_SMOKE_STAT_DISP)) return false;
  const int i = smoke_index(s, d);
  if (s->cnt >= EFC_SMOKE_PTCL_MAX) {
    // Full ring: atr and etr both name the oldest particle. The freed record
    // becomes the one free record, just before the oldest.
    const int oldest = s->atr;
    if (i != oldest && s->disp[oldest].prev != i) {
      unlink(s, i);
      link_after(s, s->disp[oldest].prev, i);
    }
    s->atr = s->etr = i;
  } else {
    if (i != s->etr && s->disp[s->etr].next != i) {
      unlink(s, i);
      link_after(s, s->etr, i);
    }
    s->etr = i;
  }
  d->stat = 0;
  d->frame = 0;
  --s->cnt;
  return true;
}

bool smoke_common_init(Effect* e) {
  EfcSmokeBlock* b = block(e);
  const int n = efc_smoke_get_no(e);
  if (!b || n < 0) return false;
  ready_slot(n);
  b->smk_no = n;
  EfcSmokeGlbInfo& g = msmk_stack[n];
  EfcSmokeInfo& s = g.smk;
  s.matrix = b->mat;
  const float f = s.frame - std::trunc(s.frame);
  if (f < -0.0005f || f > 0.0005f) return false;
  if (g.del_req) return true;
  set_sw(&g, true);
  const EfcSmokeType type = EfcSmokeType(b->type);
  const EfcSmokeCommonProp* c = smoke_cmn(type);
  if (!g.pre_sw) {
    s.frame = 0;
    const SmokeFuncTbl& row = smoke_func_tbl[type];
    s.ctrl_func = row.ctrl;
    s.disp_func = c->flag.b.ptcl_sort ? row.disp : row.disp_unsort;
    const SmokeBehaviour bh = smoke_behaviour(type);
    s.ptcl_func = bh == SMOKE_BHV_STRIP                        ? SMOKE_BUILD_STRIP
                  : bh == SMOKE_BHV_SPARK && !c->flag.b.blur ? SMOKE_BUILD_LINE
                                                             : i32(c->flag.b.bbd);
    s.ptcl_nml = (c->ptcl_flag & PTCL_FLAG_NORMALMAP) != 0;
  }
  Vector3f vel = perturbed(b->vel, c);
  Vector3f point = b->pos;
  s.index = b->rel_mat;
  if (!(b->flag & EFC_SMOKE_REL2BASE) && b->rel_mat >= 0 && b->rel_mat < EFC_RELMAT_MAX) {
    if (const EfcRelMat* r = efc_get_relative_matrix(b->rel_mat)) {
      Point3f p(point);
      r->inv_mat.transform(p, &p);
      point = Vector3f(p);
      r->inv_mat.transform(vel, &vel);
    }
  }
  s.alpha = b->alpha;
  efc_smoke_add_one(n, type, point, vel, Vector2f(b->scl[0], b->scl[1]));
  EfcSmokeTable& t = efms_mslNo_tbl[n];
  t.flag = true;
  t.efc = efc_get_handle(e);
  t.fire_off = false;
  return true;
}

SmokeCarry smoke_carry(const EfcSmokeInfo* s, bool missile) {
  const float gtr = efc_smoke_current_gtr;
  SmokeCarry c{Vector3f(s->inertia.x * gtr, s->inertia.y * gtr, s->inertia.z * gtr), false};
  if (s->base_speed) {
    Vector3f v;
    get_base_speed(&v);
    if (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f) {
      Vector3f n = v;
      n.normalize();
      const float k = efc_get_base_speed() * gtr;
      c.drift += missile ? Vector3f(-n.x * k, -n.y * k, -n.z * k) : Vector3f(-n.x * k, v.y * k, -n.z * k);
    }
  }
  c.any = c.drift.x != 0.0f || c.drift.y != 0.0f || c.drift.z != 0.0f;
  return c;
}

Matrix4f smoke_disp_matrix(const EfcSmokeInfo* s, bool view_coord) {
  Matrix4f m;
  m.setIdentity();
  if (!view_coord) get_camera_matrix(&m);
  m.mul(s->matrix);
  if (s->index >= 0 && s->index < EFC_RELMAT_MAX)
    if (const EfcRelMat* r = efc_get_relative_matrix(s->index)) m.mul(r->mat);
  return m;
}

// ---- Manager hooks.

void efc_smoke_init() {
  efc_smoke_ctrl_frame = 0;
  for (EfcSmokeTable& t : efms_mslNo_tbl) t = EfcSmokeTable{false, nullptr, true};
  for (bool& r : g_slot_ready) r = false;
  if (!msmk_stack && !g_fail_alloc)
    msmk_stack = static_cast<EfcSmokeGlbInfo*>(mh_malloc(sizeof(EfcSmokeGlbInfo) * EFC_SMOKE_SLOT_MAX));
  g_fail_alloc = false;
  if (!msmk_stack) {
    std::fprintf(stderr, "smoke: no memory for the emitter pool; smoke is off\n");
    return;
  }
  smoke_build_type_contexts();
}

void efc_smoke_ctrl() {
  if (!is_pause()) ++efc_smoke_ctrl_frame;
  Vector3f r;
  efc_smoke_cam_rot_z = get_camera_rotation(&r) ? r.z : 0.0f;
}

void efc_smoke_disp() {}

void efc_smoke_dest() {
  mh_free(msmk_stack);
  msmk_stack = nullptr;
  for (EfcSmokeTable& t : efms_mslNo_tbl) t = EfcSmokeTable{false, nullptr, true};
}

// ---- Public calls.

EfHd efc_smoke_create(EfcSmokeType type, EfcRelMatIndex rel_mat, const EfcSmokeParam* param) {
  if (type >= 0 && type < EFC_SMOKE_TYPE_MAX) ++g_requests[type];
  if (!param || type < 0 || type >= EFC_SMOKE_TYPE_MAX || rel_mat < -1 || rel_mat >= EFC_RELMAT_MAX || is_pause() ||
      !msmk_stack)
    return nullptr;
  Effect* e = efc_alloc_effect_buffer();
  if (!e) return nullptr;
  e->kind = 7;
  EfcSmokeBlock& b = e->param.smoke;
  b.smk_no = -1;
  b.rel_mat = rel_mat;
  b.type = type;
  b.pos.set(0, 0, 0);
  b.vel.set(0, 0, 0);
  b.alpha = 1.0f;
  b.mat.setIdentity();
  b.scl[0] = b.scl[1] = 1.0f;
  copy_param(&b, param);
  if (!smoke_func_tbl[type].init(e)) {
    efc_release_effect_buffer(e);
    return nullptr;
  }
  e->type = 0;
  e->ctrl = smoke_common_ctrl;
  e->disp = smoke_common_disp;
  e->dest = smoke_common_dest;
  return efc_get_handle(e);
}

EfHd efc_smoke_create(EfcSmokeType type, EfcRelMatIndex rel_mat, const EfcSmokeParam* param, int num) {
  const EfHd h = efc_smoke_create(type, rel_mat, param);
  Effect* e = efc_get_effect(h);
  if (!e) return nullptr;
  for (int i = 1; i < num; ++i) {
    copy_param(&e->param.smoke, &param[i]);
    smoke_func_tbl[type].init(e);
  }
  return h;
}

bool efc_smoke_update(EfHd h, const EfcSmokeParam* param) {
  Effect* e = efc_get_effect(h);
  EfcSmokeBlock* b = block(e);
  if (!b || !param || is_pause()) return false;
  copy_param(b, param);
  if (EfcSmokeGlbInfo* g = smoke_slot(held_slot(h))) {
    if (param->mat) g->smk.matrix = *param->mat;
    if (param->alpha) g->smk.alpha = *param->alpha;
  }
  smoke_func_tbl[b->type].update(e);
  return true;
}

bool efc_smoke_update(EfHd h, const EfcSmokeParam* param, int num) {
  bool ok = true;
  for (int i = 0; i < num; ++i) ok = efc_smoke_update(h, param + i) && ok;
  return ok;
}

bool efc_smoke_delete(EfHd h, bool b_imm) {
  if (!h) return false;
  if (b_imm) {
    EfHd copy = h;
    efc_close(copy);
    return true;
  }
  EfcSmokeGlbInfo* g = smoke_slot(held_slot(h));
  if (!g) return false;
  g->del_req = true;
  set_sw(g, false);
  efc_get_effect(h)->flag |= EFC_FLAG_SUICIDE;
  return true;
}

void efc_smoke_delete_all() {
  for (EfcSmokeTable& t : efms_mslNo_tbl) {
    if (!t.flag) continue;
    EfHd copy = t.efc;  // the entry goes when the record is destroyed
    efc_close(copy);
  }
}

bool efc_smoke_set_sw(EfHd h, bool sw) {
  EfcSmokeGlbInfo* g = smoke_slot(held_slot(h));
  if (!g) return false;
  set_sw(g, sw);
  return true;
}

bool efc_smoke_set_inertia(EfHd h, const Vector3f* inertia) {
  EfcSmokeGlbInfo* g = smoke_slot(held_slot(h));
  if (!g || !inertia) return false;
  g->smk.inertia = *inertia;
  return true;
}

bool efc_smoke_base_speed_enable(EfHd h, bool sw) {
  EfcSmokeGlbInfo* g = smoke_slot(held_slot(h));
  if (!g) return false;
  g->smk.base_speed = sw;
  return true;
}

void efc_smoke_set_delete_callback(EfHd h, void (*func)(void*), void* args) {
  if (EfcSmokeGlbInfo* g = smoke_slot(held_slot(h))) {
    g->smk.del_cb_func = func;
    g->smk.del_cb_func_args = args;
  }
}

void efc_smoke_set_alpha(EfHd h, float alpha) {
  if (EfcSmokeGlbInfo* g = smoke_slot(held_slot(h))) g->smk.alpha = alpha;
}

void efc_smoke_fail_next_alloc(bool fail) { g_fail_alloc = fail; }
bool efc_smoke_is_on() { return msmk_stack != nullptr; }

int efc_request_count_smoke(EfcSmokeType type) {
  return type >= 0 && type < EFC_SMOKE_TYPE_MAX ? g_requests[type] : 0;
}
void efc_clear_request_count_smoke() {
  for (int& n : g_requests) n = 0;
}
