// The stage object task: its work and pools, the sets, creation, deletion
// and lookup. Objects live in a pool of 256, their nodes in one consecutive
// run of the 4,096-node pool each; the live objects form a list in creation
// order (pool indexes).
#include "stage/oso.h"

#include <cmath>
#include <cstring>

#include "core/matrix.h"
#include "core/memheap.h"
#include "core/prjutil.h"
#include "core/task.h"
#include "mode/game.h"
#include "stage/oso_work.h"

namespace {

constexpr u32 kTagOso = fourcc("OSO_");
constexpr u32 kTagNode = fourcc("OSON");
constexpr OSONAME kCullingCenterName = 0x02060000u;
constexpr int kStageIdMax = 38;

OsoWork st_work;
// Null before the task is initialised, when its pools could not be allocated, and after it ends;
// the public functions test it first.
OsoWork* work = nullptr;  // published while the task has its pools
bool debug_start = false;

Oso& at(i16 i) { return work->oso[i]; }

void clear_nodes(int top, int n) {
  for (int i = 0; i < n; ++i) work->node[top + i] = OsoNode{};
}
void clear_pools() {
  for (int i = 0; i < OSO_MAX; ++i) work->oso[i] = Oso{};
  clear_nodes(0, OSO_NODE_MAX);
}

// The smallest number that no listed object carries in bits 8 to 15 of its id, so numbers return
// after deletion. The object being created is not listed yet, and osoCreateByArrange admits at
// most 255 others, so one of the 256 is free.
int get_serial() {
  bool used[OSO_MAX] = {};
  for (i16 i = work->root; i >= 0; i = at(i).next) used[(at(i).id >> 8) & 0xFF] = true;
  for (int s = 0; s < OSO_MAX; ++s)
    if (!used[s]) return s;
  return -1;
}

// The first run of n free nodes, or -1.
int find_node_run(int n) {
  int run = 0;
  for (int i = 0; i < OSO_NODE_MAX; ++i) {
    // An object without nodes needs no run; any index would do.
    if (n == 0) return 0;
    run = work->node[i].use ? 0 : run + 1;
    // With n = 3 and nodes 5, 6 and 7 free, the run reaches 3 at i = 7 and the result is 7 - 3 + 1
    // = 5.
    if (run == n) return i - n + 1;
  }
  return -1;
}

void init_node_common(OsoNode& n) {
  n.child = n.sibling = -1;
  n.use = 1;
  n.put = OSO_PUT_STANDARD;
  n.alpha = 1;
  n.alpha_fc = 1;
  n.chg_tex_no = -1;
  // Takes the node's matrix and position from the top of the matrix stack, so the caller must have
  // applied the node's own transform already.
  prj_get_matrix(&n.mat);
  prj_get_translate(&n.ppos);
}

// Builds the model chain at off under the current matrix, depth first; the
// first node's index, or -1.
i16 build_chain(Oso& o, const OsoSet& s, u32 off, int depth) {
  // o.tmp is the cursor through the object's node run and is shared by the recursion and by the
  // trees of all sources. The loop ends when the run is used up, which also bounds a chain of
  // siblings that leads back to itself; the depth limit bounds the nesting.
  i16 first = -1, prev = -1;
  for (u32 a = off; a && depth < OSO_TREE_DEPTH_MAX && o.tmp < o.nodetop + o.nb_node;) {
    const OsoMdl* m = oso_mdl(s, a);
    if (!m) break;
    const i16 idx = i16(o.tmp++);
    OsoNode& n = work->node[idx];
    n = OsoNode{};
    n.mdl = a;
    n.pos = oso_vec(m->pos), n.rot = oso_vec(m->rot), n.scl = oso_vec(m->scl);
    if (m->flag & OSO_MDLF_BBP) n.flag |= OSOB_BBP;
    if (m->flag & OSO_MDLF_BBC) n.flag |= OSOB_BBC;
    if (m->flag & OSO_MDLF_BBY) n.flag |= OSOB_BBY;
    if (m->flag & OSO_MDLF_BBZ) n.flag |= OSOB_BBZ;
    prj_push_matrix();
    prj_translate(n.pos);
    prj_rotate_zyx(n.rot);
    prj_scale(n.scl);
    init_node_common(n);
    // Built before the pop so that children inherit this node's matrix, while siblings start again
    // from the parent's. The whole subtree takes its indexes first: a node at 10 with one child at
    // 11 has its next sibling at 12.
    if (m->child) n.child = build_chain(o, s, m->child, depth + 1);
    prj_pop_matrix();
    if (prev < 0) first = idx;
    else work->node[prev].sibling = idx;
    prev = idx;
    a = m->sibling;
  }
  return first;
}

void init_root(Oso& o) {
  // The root lives in the object and not in the node pool. Its matrix is the arrangement's
  // position and rotation alone, and is the base of each model tree.
  OsoNode& r = o.root;
  r = OsoNode{};
  r.pos = o.arrange.pos, r.rot = o.arrange.rot, r.scl = Vector3f(1, 1, 1);
  prj_push_unit_matrix();
  prj_translate(r.pos);
  prj_rotate_zyx(r.rot);
  init_node_common(r);
  prj_pop_matrix();
}

void init_oso(Oso& o, const OsoArng& row, const OsoSet& s, const OsoData& d) {
  o.use = 1;
  // The serial goes into bits 8 to 15: name 0x02060000 with serial 3 gives 0x02060300. The low
  // byte stays free for a node number, as oso_node uses it.
  o.id = row.name | u32(get_serial()) << 8;
  o.arrange = row;
  o.coli = oso_coli(s, d.coli);
  if (const OsoTbl* t = osotGetTable(row.name)) {
    o.strength = t->strength, o.hardness = t->hardness;
    if (t->func) o.init = t->func->init, o.ctrl = t->func->ctrl, o.disp = t->func->disp, o.exit = t->func->exit;
    // A collision shape from the table replaces the one that came with the set's record.
    if (t->coli) o.coli = t->coli;
  }
  o.obj_state = 1;
  o.dyn_spd = 1;
  o.dyn_scl = Vector3f(1, 1, 1);
  o.obj_prio = OBJ_PRIO_DEFAULT;
  o.alpha = 1;
  o.culling_center = (row.name & 0xFFFF0000u) == kCullingCenterName;
  // Has to precede the trees, which load the root's matrix.
  init_root(o);
  for (int i = 0; i < OSO_SRC_MAX; ++i) {
    // A source without a model keeps -1, so choosing it leaves the root without a child.
    o.nodebuf[i] = -1;
    if (!d.src[i].mdl) continue;
    prj_push_load_matrix(o.root.mat);
    o.nodebuf[i] = build_chain(o, s, d.src[i].mdl, 0);
    prj_pop_matrix();
  }
  // Needs nodebuf filled. It also sets the loop flags of the root, which the dynamics start two
  // lines below depends on.
  oso_adopt_src(o, d.src[OSO_SRC_BEFORE].mdl ? OSO_SRC_BEFORE : OSO_SRC_DYN);
  oso_entry_fields(o);
  if (o.root.flag & OSOB_LOOP) oso_start_dynamics(o, -1, 1);
}

void delete_oso(i16 i) {
  Oso& o = at(i);
  // Runs while the object is still listed and its fields and nodes exist, so the callback can
  // still look the object up by its id.
  if (o.exit) o.exit(int(o.id), &o.var);
  oso_delete_fields(o);
  --work->nb_oso;
  work->nb_node -= o.nb_node;
  // A missing neighbour means the object was first or last in the list, so the root or the tail
  // moves instead.
  if (o.prev >= 0) at(o.prev).next = o.next;
  else work->root = o.next;
  if (o.next >= 0) at(o.next).prev = o.prev;
  else work->tail = o.prev;
  clear_nodes(o.nodetop, o.nb_node);
  o.use = 0;
}

void delete_all() {
  while (work->root >= 0) delete_oso(work->root);
  clear_pools();
  work->root = work->tail = -1;
  work->nb_oso = work->nb_node = 0;
}

// The work pointer is published only when both pools are there. If either allocation fails, both
// are given back and work stays null, which turns the public functions into calls that do nothing.
void init_oso_task(void*) {
  const int stage = get_stage_id();
  st_work = OsoWork{};
  st_work.root = st_work.tail = -1;
  st_work.oso = static_cast<Oso*>(mhMemAlign(16, sizeof(Oso) * OSO_MAX, kTagOso, MH_GRP_DEFAULT));
  st_work.node = static_cast<OsoNode*>(mhMemAlign(16, sizeof(OsoNode) * OSO_NODE_MAX, kTagNode, MH_GRP_DEFAULT));
  if (!st_work.oso || !st_work.node) {
    mhFree(st_work.oso);
    mhFree(st_work.node);
    st_work.oso = nullptr, st_work.node = nullptr;
    return;
  }
  work = &st_work;
  clear_pools();
  if (debug_start) {
    // One-shot: the flag is dropped here so that the next ordinary start loads its set again. A
    // debug start stops with empty pools, no set and no arrangement.
    debug_start = false;
    return;
  }
  if (stage < 0 || stage >= kStageIdMax) return;
  osoLoadSet(OSO_SET_COMMON);  // every stage lists the common set alone
  work->arrange = osoaGetArrange();
  // Area 2 selects the resident rows; objects of the other areas are created by later calls.
  osoCreateArea(2);
}

void dest_oso_task(void*) {
  if (!work) return;
  // Objects go first, since their exit functions may still use the set data, then the sets and the
  // pools. The pointer is cleared last because the deletion works through it.
  delete_all();
  for (OsoSet& s : work->ososet) oso_free_set(&s);
  mhFree(work->oso);
  mhFree(work->node);
  st_work = OsoWork{};
  work = nullptr;
}

void open_oso_task(u32 attr, bool debug) {
  THD t = open_task(TID_OSO, 0, TASK_PRIO_FOLLOW);
  if (!t) return;
  // Set before exec_task_initialize, where init_oso_task reads it.
  debug_start = debug;
  set_task_func(t, init_oso_task, ctrl_oso_task, dest_oso_task, disp_oso_task);
  set_task_work(t, &st_work);
  set_task_attribute(t, attr);
  exec_task_initialize(t);
}

const OsoSet* set_of_name(u32 name) {
  // The top byte is the set number, and only 1 and 2 pass, so the index into ososet needs no
  // further test. 0x02060000 belongs to set 2.
  if (!work || name < 0x01000000u || name > 0x02FFFFFFu) return nullptr;
  const OsoSet& s = work->ososet[name >> 24];
  return s.loaded ? &s : nullptr;
}

// The record of a name and whether it may be created.
const OsoData* get_oso_data(u32 name, bool* usable) {
  const OsoSet* s = set_of_name(name);
  if (!s) return nullptr;
  // Bits 16 to 23 hold the record number: 0x02060000 names record 6. Past the end of the set
  // usable is false.
  const int index = int((name >> 16) & 0xFF);
  if (usable) *usable = index < s->nb_data && s->usable[index];
  return oso_record(*s, index);
}

}  // namespace

OsoWork* oso_work() { return work; }
const OsoSet* oso_set_of(const Oso& o) { return work ? &work->ososet[o.set] : nullptr; }
const OsoData* oso_data_of(const Oso& o) {
  const OsoSet* s = oso_set_of(o);
  return s ? oso_record(*s, o.rec) : nullptr;
}
const OsoMdl* oso_node_mdl(const Oso& o, const OsoNode& n) {
  const OsoSet* s = oso_set_of(o);
  return s && n.mdl ? oso_mdl(*s, n.mdl) : nullptr;
}

Oso* oso_find(OSOID id) {
  if (!work) return nullptr;
  // The low byte is cleared, so an id that carries a node number still finds its object:
  // 0x02060305 leads to 0x02060300.
  id &= ~0xFFu;
  for (i16 i = work->root; i >= 0; i = at(i).next)
    if (at(i).id == id) return &at(i);
  return nullptr;
}

OsoNode* oso_node(Oso& o, i32 mdl) {
  // Zero means the root, and other numbers count from one through the object's run: 5 is the node
  // at nodetop + 4. Numbers beyond the run give null.
  const int m = mdl & 0xFF;
  if (m == 0) return &o.root;
  return m <= o.nb_node ? &work->node[o.nodetop + m - 1] : nullptr;
}

// Also turns the -1 that ends a child or sibling link into null.
OsoNode* oso_pool(i16 index) { return work && index >= 0 && index < OSO_NODE_MAX ? &work->node[index] : nullptr; }

void oso_adopt_src(Oso& o, int src) {
  const OsoData* d = oso_data_of(o);
  o.root.child = o.nodebuf[src];
  o.src_idx = src;
  // The flags of the former source must go before those of the new one are read; a source without
  // a model ends up with none.
  o.root.flag &= ~(OSOB_LOOP | OSOB_LOOP_BEFORE | OSOB_LOOP_AFTER);
  const OsoMdl* top = d ? oso_mdl(*oso_set_of(o), d->src[src].mdl) : nullptr;
  if (!top) return;
  if (top->flag & OSO_MDLF_LOOP) o.root.flag |= OSOB_LOOP;
  if (top->flag & OSO_MDLF_LOOP_BEFORE) o.root.flag |= OSOB_LOOP_BEFORE;
  if (top->flag & OSO_MDLF_LOOP_AFTER) o.root.flag |= OSOB_LOOP_AFTER;
}

void entry_task_oso(u32 attr) { open_oso_task(attr, false); }
void entry_task_oso_debug(u32 attr) { open_oso_task(attr, true); }

int osoLoadSet(int set) {
  if (!work || set <= OSO_SET_NULL || set >= OSO_SET_MAX) return 0;
  return oso_load_set_into(&work->ososet[set], set);
}

int osoFreeSetAll() {
  if (!work) return 0;
  for (OsoSet& s : work->ososet) oso_free_set(&s);
  return 1;
}

const char* osoGetNameString(u32 name) {
  const OsoData* d = get_oso_data(name, nullptr);
  return d ? oso_str(*set_of_name(name), d->name) : nullptr;
}

void osoInitArrange(OsoArng* a) {
  if (!a) return;
  *a = OsoArng{};
  a->item = 10;
  a->index = -1;
}

OSOID osoCreate(OSONAME name, const Vector3f* pos, const Vector3f* rot) {
  OsoArng a;
  osoInitArrange(&a);
  a.name = name;
  if (pos) a.pos = *pos;
  if (rot) a.rot = *rot;
  return osoCreateByArrange(&a);
}

OSOID osoCreateByArrange(const OsoArng* row) {
  if (!work || !row || work->nb_oso > OSO_MAX - 1) return 0;
  i16 slot = -1;
  for (int i = 0; i < OSO_MAX && slot < 0; ++i)
    if (!work->oso[i].use) slot = i16(i);
  bool usable = false;
  const OsoData* d = get_oso_data(row->name, &usable);
  // The slot, the record and the node run are all settled before anything is written, so a refused
  // creation leaves the pools and the list as they were.
  if (slot < 0 || !d || !usable) return 0;
  const int top = find_node_run(d->nb_all_node);
  if (top < 0) return 0;
  Oso& o = at(slot);
  // The slot may hold an earlier object's data, so it is reset before the new run and record are
  // entered.
  o = Oso{};
  o.set = i32(row->name >> 24), o.rec = i32((row->name >> 16) & 0xFF);
  o.nodetop = top, o.nb_node = d->nb_all_node, o.tmp = top;
  clear_nodes(top, o.nb_node);
  // The whole run is the object's, also nodes no tree uses.
  for (int i = 0; i < o.nb_node; ++i) work->node[top + i].use = 1;
  init_oso(o, *row, *set_of_name(row->name), *d);
  // Linked in after init_oso, because get_serial must see only the other objects, and before the
  // init function, which can then find the new object by its id.
  o.prev = work->tail, o.next = -1;
  if (work->tail >= 0) at(work->tail).next = slot;
  else work->root = slot;
  work->tail = slot;
  ++work->nb_oso;
  work->nb_node += o.nb_node;
  if (o.init) o.init(int(o.id), &o.var);
  return o.id;
}

void osoCreateArea(i32 area) {
  if (!work || !work->arrange) return;
  for (int i = 0; work->arrange[i].name; ++i) {
    // A copy, so that the index can be entered without changing the arrangement table. A row with
    // name zero ends the table.
    OsoArng row = work->arrange[i];
    // Area 2 takes the resident rows whatever their own area says; any other value takes the
    // non-resident rows of that area.
    const bool take = area == 2 ? row.resident != 0 : row.resident == 0 && row.area == area;
    if (!take) continue;
    row.index = i;
    const OSOID id = osoCreateByArrange(&row);
    if (id && row.resident == OSOARNG_RESIDENT_HIDDEN) osoSetDisp(id, 0, 0);
  }
}

void osoDeleteArea(i32 area) {
  if (!work || !work->arrange) return;
  for (i16 i = work->root; i >= 0;) {
    // Read before the deletion, after which the slot is no longer part of the list. Resident
    // objects are not touched.
    const i16 next = at(i).next;
    if (at(i).arrange.resident == 0 && at(i).arrange.area == area) delete_oso(i);
    i = next;
  }
}

i32 osoDelete(OSOID id) {
  Oso* o = oso_find(id);
  if (!o) return 0;
  delete_oso(i16(o - work->oso));
  return 1;
}

i32 osoDeleteAll() {
  if (!work) return 0;
  delete_all();
  return 1;
}

OSOID osoGetId(OSOOWN own) {
  if (!work) return 0;
  for (i16 i = work->root; i >= 0; i = at(i).next)
    if (at(i).arrange.own == own) return at(i).id;
  return 0;
}
OSOOWN osoGetOwnId(OSOID id) {
  const Oso* o = oso_find(id);
  return o ? o->arrange.own : 0;
}
i32 osoGetArea(OSOID id) {
  const Oso* o = oso_find(id);
  return o ? o->arrange.area : 0;
}
i32 osoGetArrangeIndexDebug(OSOID id) {
  const Oso* o = oso_find(id);
  return o ? o->arrange.index : 0;
}
OsoVar* osoGetUserWork(OSOID id) {
  Oso* o = oso_find(id);
  return o ? &o->var : nullptr;
}
const OsoColi* osoGetColi(OSOID id) {
  const Oso* o = oso_find(id);
  return o ? o->coli : nullptr;
}
i32 osoSetItem(OSOID id, i32 kind) {
  Oso* o = oso_find(id);
  if (!o) return 0;
  o->arrange.item = kind;
  return 1;
}

const ColiBall* osoGetCulling(OSOID id, ColiBall* cb) {
  const Oso* o = oso_find(id);
  const OsoData* d = o ? oso_data_of(*o) : nullptr;
  if (!d) return nullptr;
  if (cb) *cb = d->culling;
  // The sphere is in the object's own space. The result points at the set's record, while cb
  // receives a copy.
  return &d->culling;
}

const ColiBall* osoGetCullingGlobal(OSOID id, ColiBall* cb) {
  static ColiBall shared;
  const Oso* o = oso_find(id);
  const OsoData* d = o ? oso_data_of(*o) : nullptr;
  if (!d) return nullptr;
  // Without cb the result is in a static buffer that the next such call overwrites.
  ColiBall* out = cb ? cb : &shared;
  Point3f c(d->culling.p.x, d->culling.p.y, d->culling.p.z);
  o->root.mat.transform(c, &c);
  out->p = Vector3f(c.x, c.y, c.z);
  // Only the centre goes through the root's matrix; the radius is copied unscaled, as the root is
  // built with scale 1.
  out->r = d->culling.r;
  return out;
}

bool osoGetCullingGlobal(OSOID id, Vector3f* center, float* radius) {
  ColiBall b;
  if (!osoGetCullingGlobal(id, &b)) return false;
  if (center) *center = b.p;
  if (radius) *radius = b.r;
  return true;
}

void osoSetProjTexMatrix(i32 stage, const Matrix4f* mat) {
  if (work && mat && stage >= 0 && stage < 4) work->projtex_mat[stage] = *mat;
}

OSOID osoGetNextIdDebug(OSOID id, i32 turn) {
  if (!work || work->root < 0) return 0;
  const Oso* o = oso_find(id);
  if (turn) {
    // A nonzero turn steps forward and wraps from the tail to the root, zero steps back and wraps
    // the other way. An unknown id starts at the root or the tail.
    const i16 n = o && o->next >= 0 ? o->next : work->root;
    return at(n).id;
  }
  const i16 p = o && o->prev >= 0 ? o->prev : work->tail;
  return at(p).id;
}

OSONAME osoGetNextNameDebug(OSONAME name, i32 turn) {
  if (!work) return 0;
  OSONAME all[2 * OSO_RECORD_MAX];
  int n = 0;
  for (int set = 1; set < OSO_SET_MAX; ++set)
    for (int i = 0; work->ososet[set].loaded && i < work->ososet[set].nb_data; ++i)
      all[n++] = u32(set) << 24 | u32(i) << 16;
  if (!n) return 0;
  const OSONAME key = name & 0xFFFF0000u;
  for (int i = 0; i < n; ++i)
    if (all[i] == key) return turn ? all[(i + 1) % n] : all[(i + n - 1) % n];
  return turn ? all[0] : all[n - 1];
}

const char* osoGetSrcNameDebug(OSOID id) {
  static const char* const kNames[OSO_SRC_MAX] = {"DYN", "BEFORE", "AFTER"};
  const Oso* o = oso_find(id);
  return o ? kNames[o->src_idx] : "NONE";
}
