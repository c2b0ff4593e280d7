/*
 * Runs effect records from allocation to removal and hands out the handles that name them. A
 * caller allocates a zeroed, open record and fills in its kind, type and functions; each
 * effect-task pass then controls the open records, and a sweep runs dest on the closed ones and
 * erases them. Closing a record therefore only changes its flags, and its handle resolves until
 * the sweep. Type 1 records get their control call from a second task but are drawn and swept with
 * the rest. Everything goes through g_work, so handles read null while no manager runs.
 */
#include "effect/effect.h"

#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "core/handle.h"
#include "core/task.h"
#include "effect/cloud.h"
#include "effect/efc_expref.h"
#include "effect/lensflare.h"
#include "effect/particle.h"
#include "effect/smoke.h"
#include "render/sprite.h"

// Records live in a pool of slots that never move (a deque grows without
// relocating), linked in append order. A handle names a slot and its
// generation; erasing a record bumps the generation, so old handles read null.
struct EffectRecords {
  static constexpr i32 kNone = -1;
  static constexpr u32 kSlotMax = 0xFFFF;
  struct Node {
    Effect e;
    u32 slot;
    u16 gen;
    bool used;
    i32 prev, next;
  };
  std::deque<Node> nodes;
  std::vector<u32> free_slots;
  i32 head = kNone, tail = kNone;

  Effect* append() {
    u32 slot;
    if (!free_slots.empty()) {
      slot = free_slots.back();
      free_slots.pop_back();
    } else {
      if (nodes.size() >= kSlotMax) return nullptr;
      slot = u32(nodes.size());
      nodes.emplace_back();
      nodes.back().gen = 0;
    }
    Node& n = nodes[slot];
    // Only the record is wiped; gen lies outside it and must survive, since it tells the new
    // record from the slot's last one.
    std::memset(static_cast<void*>(&n.e), 0, sizeof n.e);
    n.slot = slot;
    n.gen = prj::SlotHandle::next_gen(n.gen);
    n.used = true;
    n.prev = tail;
    n.next = kNone;
    if (tail != kNone)
      nodes[size_t(tail)].next = i32(slot);
    else
      head = i32(slot);
    tail = i32(slot);
    return &n.e;
  }
  // Unlinks only: running dest and lowering list_count are left to the caller. The slot must be in
  // use, or it would enter free_slots twice.
  void erase(u32 slot) {
    Node& n = nodes[slot];
    if (n.prev != kNone)
      nodes[size_t(n.prev)].next = n.next;
    else
      head = n.next;
    if (n.next != kNone)
      nodes[size_t(n.next)].prev = n.prev;
    else
      tail = n.prev;
    n.used = false;
    n.gen = prj::SlotHandle::next_gen(n.gen);  // every handle of the old record goes stale
    free_slots.push_back(slot);
  }
  // e must point at a record of this pool, since the cast reads slot from the node around it. This
  // works only while e is the first member of Node.
  Node* node_of(const Effect* e) {
    // The node starts with its record; the slot it names must hold it.
    const Node* n = reinterpret_cast<const Node*>(e);
    if (!e || n->slot >= nodes.size() || &nodes[n->slot].e != e || !nodes[n->slot].used) return nullptr;
    return &nodes[n->slot];
  }
  // The open flag is not tested, so a closed record still resolves until it is erased.
  Effect* lookup(EfHd h) {
    if (!h) return nullptr;
    const u32 slot = prj::SlotHandle::slot(h.id);
    if (slot >= nodes.size()) return nullptr;
    Node& n = nodes[slot];
    return n.used && n.gen == prj::SlotHandle::gen(h.id) ? &n.e : nullptr;
  }
  Effect* at(i32 slot) { return slot == kNone ? nullptr : &nodes[size_t(slot)].e; }
  i32 next_of(i32 slot) const { return nodes[size_t(slot)].next; }
};

namespace {

EffectWork* g_work = nullptr;

// One control step. Type 1 records, and suspended ones when honour_suspend is set, skip the call
// but still count. FINISHED alone leaves the record open for its owner to see; together with
// SUICIDE it closes the record for the sweep.
void call_ctrl_step(Effect* e, bool honour_suspend) {
  if (e->type == 0 && e->ctrl && !(honour_suspend && (e->flag & EFC_FLAG_SUSPEND))) e->ctrl(e);
  if ((e->flag & (EFC_FLAG_FINISHED | EFC_FLAG_SUICIDE)) == (EFC_FLAG_FINISHED | EFC_FLAG_SUICIDE))
    e->flag &= ~EFC_FLAG_OPEN;
  ++e->count;
}

void init_builtin_particles(EffectWork* w) {
  for (int i = 0; i < EFC_PTCL_TYPE_MAX; ++i) {
    const EfcPtclData& d = efc_ptcl_data_tbl[i];
    efc_make_ptcl_context(&w->ctxt[i], d.flag, d.tex);
    w->uv[i][0] = w->uv_data[i][0];
    w->uv[i][1] = w->uv_data[i][1];
    efc_make_ptcl_texcoord(w->uv[i], d.tex);
  }
}

void init_effect(void* p) {
  EffectWork* w = new (p) EffectWork();
  w->list = new EffectRecords();
  g_work = w;
  load_sprset(SPR_EFFECT);
  for (EfcRelMat& r : w->rel_mat) {
    r.mat.setIdentity();
    r.inv_mat.setIdentity();
  }
  w->base_speed = 1.0f;
  efc_smoke_init();
  efc_cloud_init();
  efc_lensflare_init();
  efc_expref_init();
  init_builtin_particles(w);
}

void ctrl_effect(void* p) {
  EffectWork* w = static_cast<EffectWork*>(p);
  EffectRecords* l = w->list;
  // Records appended by a control function are reached in the same pass.
  for (i32 s = l->head; s != EffectRecords::kNone; s = l->next_of(s)) {
    Effect* e = l->at(s);
    // Nothing is erased in this loop, so a control function may close a record, its own included,
    // without breaking the links being followed.
    if (e->flag & EFC_FLAG_OPEN) call_ctrl_step(e, true);
  }
  // A record closed during the loop above goes in this same pass; one closed after the sweep has
  // gone by waits for the next.
  for (i32 s = l->head; s != EffectRecords::kNone;) {
    Effect* e = l->at(s);
    if (e->flag & EFC_FLAG_OPEN) {
      s = l->next_of(s);
      continue;
    }
    if (e->dest) e->dest(e);
    const i32 next = l->next_of(s);  // read after dest: it may have appended
    l->erase(u32(s));
    --w->list_count;
    s = next;
  }
  efc_smoke_ctrl();
  efc_cloud_ctrl();
  efc_lensflare_ctrl();
  efc_expref_ctrl();
  ++w->count;
}

void disp_effect(void* p) {
  EffectRecords* l = static_cast<EffectWork*>(p)->list;
  for (i32 s = l->head; s != EffectRecords::kNone; s = l->next_of(s)) {
    Effect* e = l->at(s);
    if ((e->flag & EFC_FLAG_OPEN) && e->disp && !(e->flag & EFC_FLAG_SUSPEND)) e->disp(e);
  }
  efc_smoke_disp();
  efc_cloud_disp();
  efc_lensflare_disp();
  efc_expref_disp();
}

void dest_effect(void* p) {
  EffectWork* w = static_cast<EffectWork*>(p);
  efc_smoke_dest();
  efc_cloud_dest();
  efc_lensflare_dest();
  efc_expref_dest();
  free_sprset(SPR_EFFECT);
  delete w->list;  // records go without their dest
  w->list = nullptr;
  w->list_count = 0;
  if (g_work == w) g_work = nullptr;
  close_task(find_task_uid(EFC_OSO_TASK_UID));
}

// Reads the manager through the global: the shared work is gone once the
// effect task closed, even if this task runs one more pass.
void ctrl_oso_effect(void*) {
  if (!g_work) return;
  EffectRecords* l = g_work->list;
  for (i32 s = l->head; s != EffectRecords::kNone; s = l->next_of(s)) {
    Effect* e = l->at(s);
    if ((e->flag & EFC_FLAG_OPEN) && e->type == 1 && e->ctrl) e->ctrl(e);
  }
}

void nothing(void*) {}

Effect* live(EfHd h) { return g_work ? g_work->list->lookup(h) : nullptr; }

void copy3(Vector3f* dst, const float* src) { dst->set(src[0], src[1], src[2]); }

}  // namespace

// ---- Tasks.

THD entry_task_effect(u32 attr) {
  THD t = open_task(TID_EFFECT, int(sizeof(EffectWork)), TASK_PRIO_FOLLOW);
  if (!t) return nullptr;
  set_task_func(t, init_effect, ctrl_effect, dest_effect, disp_effect);
  set_task_attribute(t, attr);
  // Initialised at once because entry_task_oso_effect gives up while g_work is null.
  exec_task_initialize(t);
  entry_task_oso_effect(attr);
  return t;
}

THD entry_task_oso_effect(u32 attr) {
  if (!g_work) return nullptr;
  THD t = open_user_task(EFC_OSO_TASK_UID, 0, TASK_PRIO_11);
  if (!t) return nullptr;
  set_task_func(t, nothing, ctrl_oso_effect, nothing, nothing);
  set_task_work(t, g_work);
  set_task_attribute(t, attr);
  return t;
}

EffectWork* efc_get_work() { return g_work; }

// ---- Records and handles.

Effect* efc_alloc_effect_buffer() {
  if (!g_work) return nullptr;
  Effect* e = g_work->list->append();
  if (!e) return nullptr;
  e->flag = EFC_FLAG_OPEN;
  ++g_work->list_count;
  return e;
}

// Drops the open flag and no more: the next sweep runs dest, if set, and frees the slot.
void efc_release_effect_buffer(Effect* e) {
  if (e) e->flag &= ~EFC_FLAG_OPEN;
}

EfHd efc_get_handle(const Effect* e) {
  if (!g_work) return nullptr;
  const EffectRecords::Node* n = g_work->list->node_of(e);
  return n ? EfHd(prj::SlotHandle::make(n->slot, n->gen)) : nullptr;
}

Effect* efc_get_effect(EfHd h) { return live(h); }

// The caller's variable is cleared even when the handle was already stale. dest runs in the sweep,
// not here, so other copies of the handle still reach the record until then.
void efc_close(EfHd& h) {
  if (Effect* e = live(h)) {
    e->flag &= ~EFC_FLAG_OPEN;
    e->flag |= EFC_FLAG_CLOSE;
  }
  h = nullptr;
}

// A stale or null handle counts as finished, so waiting on an effect ends even after its record
// was erased.
bool efc_is_finished(EfHd h) {
  const Effect* e = live(h);
  return !e || (e->flag & EFC_FLAG_FINISHED);
}

void efc_set_suspend(EfHd h, bool sw) {
  if (Effect* e = live(h)) {
    if (sw)
      e->flag |= EFC_FLAG_SUSPEND;
    else
      e->flag &= ~EFC_FLAG_SUSPEND;
  }
}

bool efc_is_suspend(EfHd h) {
  const Effect* e = live(h);
  return e && (e->flag & EFC_FLAG_SUSPEND);
}

// An extra step outside the pass, made even when the record is suspended. It adds to count, and
// calls ctrl for type 0 only.
void efc_exec_ctrl_effect(EfHd h) {
  Effect* e = live(h);
  if (e && (e->flag & EFC_FLAG_OPEN)) call_ctrl_step(e, false);
}

// What fp holds depends on kind, and the caller must supply as many floats as that kind reads: ten
// for 4, six for 16 and 23, three for 5. A null pointer leaves its part unchanged, and kinds
// without a case, such as the shells' 13, ignore the call.
void efc_update_param(EfHd h, int* ip, float* fp, Matrix4f* mp) {
  Effect* e = live(h);
  if (!e) return;
  EffectParam& p = e->param;
  switch (e->kind) {
    case 0:
    case 1:
    case 2:
      if (fp) copy3(&p.exp_common.pos, fp);
      break;
    case 4:
      if (fp) {
        // Position is in fp[0] to fp[2], rotation in 3 to 5, scale in 6 to 8 and alpha in 9.
        copy3(&p.oso_msl_fire.pos, fp);
        copy3(&p.oso_msl_fire.rot, fp + 3);
        copy3(&p.oso_msl_fire.scl, fp + 6);
        p.oso_msl_fire.alpha = fp[9];
      }
      break;
    case 5:
      if (ip) p.oso_boost.display = *ip != 0;
      if (fp) p.oso_boost.ratio = fp[0], p.oso_boost.scale = fp[1], p.oso_boost.boost_ratio = fp[2];
      if (mp) p.oso_boost.mat = *mp;
      break;
    case 6:
      if (mp) p.oso_sw.mat = *mp;
      break;
    case 10:
      if (mp) p.oso_muzzle.mat = *mp;
      break;
    case 8:
      if (mp) p.oso_emy_boost.mat = *mp;
      break;
    case 11:
      if (fp) p.oso_sp.ratio = fp[0];
      if (mp) p.oso_sp.mat = *mp;
      break;
    case 12:
      if (fp) p.oso_airstorm.ratio = fp[0];
      break;
    case 14:
    case 15:
    case 19:
      // The three share one layout.
      if (fp) copy3(&p.oso_aurora.pos, fp);
      break;
    case 16:
      if (ip) p.impact.flag = u32(*ip);
      if (fp) copy3(&p.impact.pos, fp), copy3(&p.impact.dir, fp + 3);
      if (mp) p.impact.mat = *mp;
      break;
    case 20:
      if (mp) p.oso_cv_backrush.mat = *mp;
      break;
    case 21:
      if (ip) p.oso_mat.flag = u32(*ip);
      if (fp) p.oso_mat.alpha = fp[0];
      if (mp) p.oso_mat.mat = *mp;
      break;
    case 22:
      if (ip) p.oso_pos.flag = u32(*ip);
      if (fp) copy3(&p.oso_pos.pos, fp);
      break;
    case 23:
      if (ip) p.exp_burst.is_hit = *ip != 0;
      if (fp) copy3(&p.exp_burst.pos, fp), copy3(&p.exp_burst.spd, fp + 3);
      if (mp) p.exp_burst.mat = *mp, p.exp_burst.stat |= EFC_EXP_STAT_MATRIX;
      break;
    default:
      break;
  }
}

// Takes an array of four pointers, one per value, in an order set by kind. Unlike the other form
// it also reaches speed for kinds 21 and 22.
void efc_update_param(EfHd h, void* const* p) {
  Effect* e = live(h);
  if (!e || !p) return;
  EffectParam& q = e->param;
  const auto f = [p](int i) { return static_cast<const float*>(p[i]); };
  switch (e->kind) {
    case 4:
      // All four or nothing: a single null leaves the record untouched, whereas kinds 21 and 22
      // test each entry by itself.
      if (!p[0] || !p[1] || !p[2] || !p[3]) return;
      copy3(&q.oso_msl_fire.pos, f(0));
      copy3(&q.oso_msl_fire.rot, f(1));
      copy3(&q.oso_msl_fire.scl, f(2));
      q.oso_msl_fire.alpha = *f(3);
      break;
    case 21:
      if (p[0]) q.oso_mat.mat = *static_cast<const Matrix4f*>(p[0]);
      if (p[1]) q.oso_mat.flag = *static_cast<const u32*>(p[1]);
      if (p[2]) q.oso_mat.alpha = *f(2);
      if (p[3]) q.oso_mat.speed = *f(3);
      break;
    case 22:
      if (p[0]) copy3(&q.oso_pos.pos, f(0));
      if (p[1]) q.oso_pos.flag = *static_cast<const u32*>(p[1]);
      if (p[2]) q.oso_pos.alpha = *f(2);
      if (p[3]) q.oso_pos.speed = *f(3);
      break;
    default:
      break;
  }
}

// ---- Relative frames and speed.

int efc_set_relative_matrix(int i, const Matrix4f* m) {
  if (!g_work || i < 0 || i >= EFC_RELMAT_MAX || !m) return 0;
  g_work->rel_mat[i].mat = *m;
  // The inverse is kept in step with the matrix for callers such as the shells, which carry
  // positions into the frame, so m must be invertible.
  g_work->rel_mat[i].inv_mat.invert(*m);
  return 1;
}

// Null for an index out of range, -1 included, which is how callers without a relative frame skip
// the transform.
EfcRelMat* efc_get_relative_matrix(int i) {
  if (!g_work || i < 0 || i >= EFC_RELMAT_MAX) return nullptr;
  return &g_work->rel_mat[i];
}

void efc_set_base_speed(float s) {
  if (g_work) g_work->base_speed = s;
}

float efc_get_base_speed() { return g_work ? g_work->base_speed : 0.0f; }

// Only the smoke is deleted here; the argument is ignored and the result is always 0.
int delete_all_effect(int) {
  efc_smoke_delete_all();
  return 0;
}
