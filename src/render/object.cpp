/*
 * Queues the objects of a frame and later plays them back to OpenGL. The put functions cull
 * against the display camera where the object has a bounding sphere, take an entry from a fixed
 * pool, stamp it with the current light, shadow slot and state, and push its address into lists by
 * draw type and priority. disp_object sorts and draws those lists. Between begin_instance_object
 * and end_instance_object, candidates wait in temporary lists where equal ones become instanced
 * entries. The global `object` holds pool, lists and settings; refresh_object rewinds them
 * together for the next frame. put_obj_display_list compiles the lists that compiled entries call.
 */
#include "render/object.h"
#include "render/shadow.h"

// Has to precede the GL headers: glext.h declares prototypes such as glProgramEnvParameter4fARB
// only when this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "camera/camera.h"
#include "core/debug.h"
#include "core/prjutil.h"
#include "render/graphics.h"
#include "render/ogl_util.h"
#include "render/shader.h"

Object object;

namespace {

const char* const kFile = "src/object";
// Starting value of the last bound slot in disp_object_sub, so that the first entry with a real
// slot number triggers rebind_shadow.
constexpr u8 kShadowNone = 255;

ObjParticleService particle_service = {nullptr, nullptr, nullptr, nullptr};

// The shadow map of new entries: the slot selected while queueing.
u8 current_shadow_id() { return get_shadow(); }

// The transposed query delivers the matrix row by row, which is the order m00, m01, m02 and so on
// that the rest of the code reads. The put functions that call this take their placement from GL,
// so the modelview matrix must be set before the put.
void read_modelview(Matrix4f* m) { glGetFloatv(GL_TRANSPOSE_MODELVIEW_MATRIX, &m->m00); }

// Carries a float unchanged through the integer argument of a callback: 1.0f travels as
// 0x3F800000, not as the number 1.
UD32 float_bits(float f) {
  UD32 u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// Callbacks set for an object hold for one put. put_obj and its relatives call this on every way
// out, also after culling or a full pool, or the callbacks would pass to the next object.
// entry_submesh leaves them set, so that all submeshes of one put_obj_each_submesh get them.
void clear_interim() {
  object.interim_pre_proc = ObjProc{nullptr, 0};
  object.interim_post_proc = ObjProc{nullptr, 0};
}

// Sphere through the placement m and the display camera.
bool cull(const BSphere& sp, const Matrix4f& m, float* out) {
  const Matrix4f& k = *get_disp_camera_matrix(nullptr);
  Point3f c(sp.center.x, sp.center.y, sp.center.z);
  m.transform(c, &c);
  k.transform(c, &c);
  // A unit vector along the diagonal measures how much the placement scales: a uniform scale of 2
  // gives it length 2 and doubles the radius. With axis scales 1, 2 and 2 the factor is sqrt((1 +
  // 4 + 4) / 3) = 1.73.
  const float u = 1.0f / 1.7320508f;
  Vector3f d(u, u, u);
  m.transform(d, &d);
  const float rs = sp.r * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // Written before the visibility test, so the caller gets a depth even when the answer is false;
  // put_obj_morphing relies on that.
  if (out) *out = object.is_sorting_center ? c.z : c.z - rs;
  // The request for centre depth holds for one call of this function, whether or not the sphere
  // turns out visible. A caller that tests two spheres for one object has to set it again in
  // between.
  object.is_sorting_center = false;
  return check_screen_pos_r(&c, rs);
}

// The next pool entry with the settings of the moment, or null once the
// pool is full (then every further entry of the frame is refused).
ObjectData* next_entry() {
  // There is no pool until init_object has run; puts are refused until then.
  if (!object.objdata_buf) return nullptr;
  if (object.objdata_num >= OBJDATA_MAX) {
    // One message per frame: the flag stays set until refresh_object clears it.
    if (!object.pool_full)
      prj_tracef("object queue: more than %d entries in this frame; the rest are not drawn\n", OBJDATA_MAX);
    object.pool_full = true;
    return nullptr;
  }
  // The entry still holds what an earlier frame left in it, so the taker must set each field that
  // drawing reads. Addresses rise in queue order, which end_instance_object depends on.
  return &object.objdata_buf[object.objdata_num++];
}

// Fills what the entry types share. The caller still has to set `args` and `attrib`; with the 0
// stored here disp_object_sub would skip the entry. Settings are copied now, so changing the
// priority or state after a put does not touch entries already queued.
ObjectData* take_entry(ObjDataType type, const Matrix4f& m, float view_z, bool callbacks) {
  ObjectData* e = next_entry();
  if (!e) return nullptr;
  e->attrib = 0;
  e->data_type = type;
  e->disp_matrix[0] = m;
  e->num_of_matrix = 1;
  e->view_z = view_z;
  if (callbacks) {
    e->pre_proc = object.interim_pre_proc;
    e->post_proc = object.interim_post_proc;
  } else {
    e->pre_proc = ObjProc{nullptr, 0};
    e->post_proc = ObjProc{nullptr, 0};
  }
  // Holds the selection word alone; disp_object_sub hands it to store_light_param when the entry
  // is drawn.
  e->light_id.w = get_light();
  e->shadow_id = current_shadow_id();
  e->priority = object.priority;
  e->morph_weight = 0.0f;
  e->state = object.state;
  e->instance = 1;
  return e;
}

// Entries with a callback stay single: a gathered entry runs one pair of callbacks, so those of
// the entries it took in would be lost.
bool collectable(const ObjectData* e) {
  return e && (e->data_type == OBJ_DATA_COMPILED || e->data_type == OBJ_DATA_IMMEDIATE) &&
         !e->pre_proc.func && !e->post_proc.func;
}

// A compiled unit can be drawn with as many instances as it has display lists for; an immediate
// object is bounded by the matrices an entry can hold.
int instance_limit(const ObjectData* q) {
  return q->data_type == OBJ_DATA_COMPILED ? q->args.list->instance_max : OBJ_MATRIX_MAX;
}

// `collect` makes the entry a candidate for the temporary lists, which are used only between
// begin_instance_object and end_instance_object. instance_gather records that at least one entry
// there could take in another; without it the gathering pass is skipped.
void entry_objlist(ObjectData* e, bool collect) {
  ObjectList(*lists)[OBJ_PRIO_MAX] = object.obj_list;
  if (collect && object.is_instance_collect) {
    lists = object.tmp_list;
    if (!object.instance_gather && collectable(e) && instance_limit(e) >= 2) object.instance_gather = true;
  }
  // Bit t of the state stands for draw type t. State 5 puts the same entry into the lists of types
  // 0 and 2, and state 0 puts it into none.
  for (int t = 0; t < OBJPUT_MAX; ++t)
    if (e->state & (1u << t)) lists[t][e->priority].push_back(e);
}

// The low 16 bits of the id are the index within its set: 0x00030012 asks for buffer 0x12, the
// 19th. The result is null when the set has no buffers or the index lies beyond them.
const GLuint* set_vb(OBJID id) {
  const ObjsetInfo* s = get_objset_info(OBJSET_INDEX(get_objset_from_objid(id)));
  const u32 i = id & 0xFFFF;
  return s && s->objvb && i < s->objvb_num ? s->objvb[i].vb : nullptr;
}
const GLuint* set_ib(OBJID id) {
  const ObjsetInfo* s = get_objset_info(OBJSET_INDEX(get_objset_from_objid(id)));
  const u32 i = id & 0xFFFF;
  return s && s->objib && i < s->objib_num ? s->objib[i].ib_array : nullptr;
}

// The buffer names are passed as pointers into the tables of the object set, so the set has to
// stay loaded until the entry has been drawn. The replacement texture is the one current at the
// put.
PutObjArgs obj_args(OBJID id, const ObjectHeader2* h) {
  const OBJSET_INDEX set = OBJSET_INDEX(get_objset_from_objid(id));
  PutObjArgs a;
  a.objhead = h;
  a.gentex = get_objset_gen_textures(set);
  a.gentex_num = get_objset_gen_texture_num(set);
  a.ib = set_ib(id);
  a.vb = set_vb(id);
  a.vb2 = nullptr;
  a.chg_tex_no = object.tex_no;
  return a;
}

// kPlain reads its placement from GL and may be gathered, kTrnsl brings its alpha in through
// callbacks, and kBlend takes several matrices from the caller.
enum CompiledKind { kPlain, kTrnsl, kBlend };

void entry_obj_compiled(OBJID id, CompiledKind kind, float alpha, bool zwrite, const Matrix4f* mtx, int num) {
  if (!object.dat_type_sw[OBJ_DATA_COMPILED]) return;
  const ObjectHeader2* h = get_object_header(id);
  if (!h) {
    db_tracef("put_obj: no object 0x%08x\n", unsigned(id));
    return;
  }
  Matrix4f m;
  if (kind == kBlend)
    m = mtx[0];
  else
    read_modelview(&m);
  float z;
  // Culling comes before take_entry, so an invisible object uses up no pool entry.
  if (!cull(h->bsphere, m, &z)) return;
  const DisplayListUnit* u = get_display_list(id, nullptr);
  if (!u) return;
  // Callbacks set by the caller take precedence. If either one is present both alpha callbacks are
  // left out, and alpha is not handed on.
  if (kind == kTrnsl && !object.interim_pre_proc.func && !object.interim_post_proc.func) {
    object.interim_pre_proc = ObjProc{store_alpha_operation, float_bits(alpha)};
    object.interim_post_proc = ObjProc{restore_alpha_operation, float_bits(alpha)};
  }
  ObjectData* e = take_entry(OBJ_DATA_COMPILED, m, z, true);
  if (!e) return;
  // Triangles that would count as opaque get a forced translucent attribute in kTrnsl, with zwrite
  // choosing which of the two. A unit without opaque or translucent triangles ends with attrib 0
  // and is passed over when drawing.
  u32 opaque = OBJ_ATTR_OPAQUE;
  if (kind == kTrnsl) opaque = zwrite ? OBJ_ATTR_FORCE_TRNSL_ZWRITE : OBJ_ATTR_FORCE_TRNSL;
  e->attrib =
      (u->count_opaque.triangle > 0 ? opaque : 0u) | (u->count_trnsl.triangle > 0 ? u32(OBJ_ATTR_TRNSL) : 0u);
  e->args.list = u;
  if (kind == kBlend) {
    // Matrices beyond OBJ_MATRIX_MAX are dropped. take_entry has already stored the first one, so
    // the copy starts at 1.
    e->num_of_matrix = std::min(num, OBJ_MATRIX_MAX);
    for (int i = 1; i < e->num_of_matrix; ++i) e->disp_matrix[i] = mtx[i];
  }
  ++object.count.object;
  entry_objlist(e, kind == kPlain);
}

// Submesh entries of put_obj_each_submesh take the object's placement.
const Matrix4f* submesh_placement = nullptr;

// What entries must share to be drawn as one instanced entry. An entry with
// a morph target never shares.
struct InstanceKind {
  // Compared by address: two entries match only when they use the very same unit or header.
  const void* what;  // display list unit, or object header
  int chg_tex_no;
  u32 data_type, attrib, light, state;
  u8 shadow_id;
  bool operator==(const InstanceKind& o) const {
    return what == o.what && chg_tex_no == o.chg_tex_no && data_type == o.data_type && attrib == o.attrib &&
           light == o.light && state == o.state && shadow_id == o.shadow_id;
  }
};

// False for an entry that never gathers nor is gathered.
bool instance_kind(const ObjectData* e, InstanceKind* k) {
  // An instance count of 0 marks an entry that another one has already taken in.
  if (!collectable(e) || e->instance <= 0) return false;
  if (e->data_type == OBJ_DATA_COMPILED) {
    *k = {e->args.list, 0, u32(e->data_type), e->attrib, e->light_id.w, e->state, e->shadow_id};
  } else {
    if (e->args.obj.vb2) return false;
    *k = {e->args.obj.objhead, e->args.obj.chg_tex_no, u32(e->data_type), e->attrib, e->light_id.w, e->state,
          e->shadow_id};
  }
  return true;
}

// Equal kinds must give equal hashes, so this may use only fields that operator== compares. A
// field added to InstanceKind has to go into operator== and instance_kind; leaving it out here
// would merely cost longer probing.
size_t hash_kind(const InstanceKind& k) {
  u64 h = u64(reinterpret_cast<uintptr_t>(k.what)) * 0x9E3779B97F4A7C15ull;
  for (u32 v : {u32(k.chg_tex_no), k.data_type, k.attrib, k.light, k.state, u32(k.shadow_id)})
    h = (h ^ v) * 0x100000001B3ull;
  // The fields differ in their high bits too (the added lights): mix every
  // bit into the low ones that index the table.
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  return size_t(h);
}

// Per kind, the entry gathering now (null: the next entry of the kind starts).
struct KindSlot {
  InstanceKind kind;
  ObjectData* gatherer;
  // Tells a free slot from a kind that was seen but has no gatherer at the moment. Probing stops
  // at free slots, so the two must not be confused.
  bool used;
};

// Open addressing over the kinds seen, kept at most half full; it grows with
// the number of kinds, not of entries, so that it stays in the cache.
class KindTable {
 public:
  void clear() {
    // A table that grew for an earlier list goes back to 256 slots, which keeps the clearing loop
    // short.
    if (slots_.size() != kFirst) slots_.assign(kFirst, KindSlot{});
    for (KindSlot& s : slots_) s.used = false;
    used_ = 0;
  }
  KindSlot& find(const InstanceKind& k) {
    // Runs before the lookup and allows for one new kind: 128 kinds fit in 256 slots, and the next
    // call after that doubles the table even if its kind is already stored. The returned reference
    // is therefore good only until the next find.
    if (2 * (used_ + 1) > slots_.size()) grow();
    KindSlot& s = probe(slots_, k);
    if (!s.used) {
      s = KindSlot{k, nullptr, true};
      ++used_;
    }
    return s;
  }

 private:
  static constexpr size_t kFirst = 256;
  // Linear probing. The mask replaces a division because the size starts at 256 and doubles, so it
  // stays a power of two. The loop ends because a table at most half full has a free slot.
  static KindSlot& probe(std::vector<KindSlot>& t, const InstanceKind& k) {
    const size_t mask = t.size() - 1;
    size_t at = hash_kind(k) & mask;
    while (t[at].used && !(t[at].kind == k)) at = (at + 1) & mask;
    return t[at];
  }
  // A slot's place depends on the table size, so the kinds are probed again into the new table
  // instead of being copied across.
  void grow() {
    std::vector<KindSlot> bigger(slots_.size() * 2, KindSlot{});
    for (const KindSlot& s : slots_)
      if (s.used) probe(bigger, s.kind) = s;
    slots_.swap(bigger);
  }
  std::vector<KindSlot> slots_ = std::vector<KindSlot>(kFirst, KindSlot{});
  size_t used_ = 0;
};
KindTable kind_table;

// Gathers equal entries of one collecting list into instanced entries, in one
// pass: each kind has at most one entry gathering, the first of the kind not
// yet gathered. It takes the later entries of its kind in queue order while
// it holds at most half its instance limit; an entry whose matrices would not
// fit ends its gathering and starts its own, so that every queued object is
// drawn.
void collect_instance_object(ObjectList& list) {
  const size_t n = list.size();
  kind_table.clear();
  bool gathered = false;
  for (size_t i = 0; i < n; ++i) {
    ObjectData* s = list[i];
    InstanceKind k;
    if (!instance_kind(s, &k)) continue;
    KindSlot& slot = kind_table.find(k);
    ObjectData* q = slot.gatherer;
    // Both counts matter because an entry can arrive with more than one matrix; the sum must fit
    // the fixed matrix array of the gatherer.
    if (q && q->num_of_matrix + s->num_of_matrix <= OBJ_MATRIX_MAX) {
      for (int m = 0; m < s->num_of_matrix; ++m) q->disp_matrix[q->num_of_matrix + m] = s->disp_matrix[m];
      // Both numbers have to grow together: the instance count chooses the display list or is
      // passed to the immediate draw, while the matrix count says how many placements are
      // uploaded.
      q->instance += s->instance;
      q->num_of_matrix += s->num_of_matrix;
      s->instance = 0;
      s->num_of_matrix = 0;
      // The place is only blanked here and closed up once after the loop. Indices stay valid
      // meanwhile, and the survivors keep the queue order that the merge in end_instance_object
      // needs.
      list[i] = nullptr;
      gathered = true;
    } else {
      q = s;
    }
    // With single-matrix entries and a limit of 4, the gatherer goes on at 1 and 2 matrices (2 and
    // 4 are within 4) and stops at 3, so five equal entries become groups of 3 and 2. A limit of 2
    // gives pairs, and a limit of 1 never gathers.
    slot.gatherer = 2 * q->num_of_matrix <= instance_limit(q) ? q : nullptr;
  }
  if (gathered) list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
}

// Kept between calls so that its storage is reused; after a swap it holds stale entries, hence the
// clear before each merge.
ObjectList merge_scratch;

// An unsigned key in the order of the float: -0 sorts with +0 and NaN with
// +infinity, as the depth comparison treats them.
u32 depth_key(float f) {
  if (f != f) f = HUGE_VALF;
  f += 0.0f;
  u32 u;
  std::memcpy(&u, &f, sizeof u);
  // The bits of positive floats already rise with their value, so setting the top bit lifts them
  // above the negatives. Bits of negatives rise as the value falls, so they are inverted. Thus -2
  // gives 0x3FFFFFFF, -1 gives 0x407FFFFF, 0 gives 0x80000000 and 1 gives 0xBF800000.
  return (u & 0x80000000u) ? ~u : u | 0x80000000u;
}

// Sorts keys of (depth << 32 | queue position): equal depths keep queue
// order. Short lists go to std::sort; long ones to a least-significant-digit
// radix sort of the depth in three 11-bit digits, skipping a digit that all
// keys share (depths of one scene mostly share the top bits).
void sort_depth_keys(std::vector<u64>& keys) {
  const size_t n = keys.size();
  // Here the queue position takes part in the comparison as the low half of the key, so equal
  // depths stay in order although std::sort is not stable.
  if (n < 256) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  constexpr int kBits = 11, kBuckets = 1 << kBits;
  // Static storage shared by all calls, so two sorts must not run at the same time.
  static u32 count[3][kBuckets];
  static std::vector<u64> tmp;
  std::memset(count, 0, sizeof count);
  // All three histograms can be taken in one pass, because moving the keys about later does not
  // change how often a digit occurs.
  for (const u64 k : keys) {
    const u32 d = u32(k >> 32);
    ++count[0][d & (kBuckets - 1)];
    ++count[1][(d >> kBits) & (kBuckets - 1)];
    // The top digit has only the remaining 10 bits of the depth, so it needs no mask.
    ++count[2][d >> (2 * kBits)];
  }
  tmp.resize(n);
  for (int digit = 0; digit < 3; ++digit) {
    const int shift = 32 + digit * kBits;
    u32* c = count[digit];
    if (c[(keys[0] >> shift) & (kBuckets - 1)] == n) continue;
    u32 sum = 0;
    // Turns counts into starting positions: counts 3, 0, 2 become 0, 3, 3.
    for (int b = 0; b < kBuckets; ++b) {
      const u32 v = c[b];
      c[b] = sum;
      sum += v;
    }
    // Walking the keys from front to back makes the pass stable, which the following digits build
    // on. The queue position itself is not sorted here, so the keys must come in with rising
    // positions for equal depths to keep their order.
    for (const u64 k : keys) tmp[c[(k >> shift) & (kBuckets - 1)]++] = k;
    keys.swap(tmp);
  }
}

// Leaves the `object` field out: objects are counted when they are queued, while these figures are
// added as they are drawn.
void add_count(ObjCount& to, const ObjCount& c) {
  to.mesh += c.mesh;
  to.material += c.material;
  to.vertex += c.vertex;
  to.submesh += c.submesh;
  to.index += c.index;
  to.triangle += c.triangle;
}

void prog_env_vertex(int i, float x, float y, float z, float w) {
  glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, GLuint(i), x, y, z, w);
}

// A batch without its own indices stands for consecutive vertices: start 100 with 3 vertices
// yields 100, 101, 102. The caller must have checked that the indices fit, and a negative count
// writes nothing.
void append_ptcl_indices(u32* idx, int at, const PtclArgs& p) {
  if (p.index) {
    std::memcpy(idx + at, p.index, sizeof(u32) * size_t(std::max(p.num_vtx, 0)));
    return;
  }
  for (int k = 0; k < p.num_vtx; ++k) idx[at + k] = u32(p.start_idx + k);
}

// Without the service the room is 0, so optimize_object_list leaves batches that have vertices
// unmerged.
int ptcl_index_room() { return particle_service.index_room ? particle_service.index_room() : 0; }

// ---- Instance table: per set a default maximum and per-object values.
struct InstObj {
  std::string name;
  int max;
};
struct InstSet {
  int def;
  std::vector<InstObj> objs;
};

std::vector<InstObj> with_max(int max, std::initializer_list<const char*> names) {
  std::vector<InstObj> v;
  for (const char* n : names) v.push_back({n, max});
  return v;
}
std::vector<InstObj> cat(std::initializer_list<std::vector<InstObj>> parts) {
  std::vector<InstObj> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

// Built on the first call and then kept. The position in the vector is the set number, and each
// record begins with a default maximum of 1 and no objects of its own.
const std::vector<InstSet>& instance_table() {
  static const std::vector<InstSet> t = [] {
    std::vector<InstSet> v(OBJSET_MAX - 1, InstSet{1, {}});  // set 48 has no record
    for (int s : {1, 29, 32, 37, 40, 47}) v[size_t(s)].def = 2;
    v[34].def = 3;
    for (int s : {4, 20, 22, 36}) v[size_t(s)].def = 4;
    for (int s : {1, 47}) {
      // Both sets share the endings of their object names: "sea01_" and "l1_sea_a" make
      // "sea01_l1_sea_a" with a maximum of 4, while the set default is 2.
      const std::string p = s == 1 ? "sea01_" : "sea02_";
      std::vector<InstObj>& objs = v[size_t(s)].objs;
      for (const char* n : {"l1_sea_a", "l1_sea_b"}) objs.push_back({p + n, 4});
      for (const char* n : {"sea_a", "sea_b", "island_a", "island_b", "island_c", "island_d", "island_e",
                            "island_f", "island_g", "island_h", "island_i"})
        objs.push_back({p + n, 1});
    }
    // Lowers these objects to 1 although the default of their set is 4.
    v[4].objs =
        with_max(1, {"ac_e_b2a_au_body", "ac_e_b2a_au_wbay_ll", "ac_e_b2a_au_wbay_lr", "ac_e_b2a_au_wbay_rr",
                     "ac_e_b2a_au_wbay_rl", "ac_e_b2a_l", "ac_e_b2a_m", "ac_e_b2a_s", "ac_e_xb70_l",
                     "ac_e_xb70_l_body", "ac_e_xb70_l_wl", "ac_e_xb70_l_wr", "ac_e_xb70_m",
                     "ac_e_xb70_m_body", "ac_e_xb70_m_wl", "ac_e_xb70_m_wr", "ac_e_xb70_s"});
    // A maximum of 0 passes the clamp in get_object_instance_max unchanged, so callers receive 0
    // for these objects rather than 1.
    v[5].objs = with_max(0, {"ac_p_f14d_l_nozzle_0", "ac_p_f14d_l_nozzle_1", "ac_p2_f14d_l_nozzle_0",
                             "ac_p2_f14d_l_nozzle_1", "ac_p3_f14d_l_nozzle_0", "ac_p3_f14d_l_nozzle_1"});
    v[10].objs = with_max(0, {"ac_p3_f15e_l_nozzle_0"});
    v[11].objs = with_max(0, {"ac_p_f15e_au_l_nozzle_0", "ac_p_f15e_au_l_nozzle_1"});
    v[12].objs = with_max(0, {"ac_p2_f15e_au_l_nozzle_0", "ac_p2_f15e_au_l_nozzle_1"});
    v[15].objs = with_max(0, {"ac_p_fa18e_l_nozzle_0", "ac_p_fa18e_l_nozzle_1"});
    v[21].objs = with_max(
        4, {"ef_bullet", "ef_bullet_aa", "ef_bullet_b52g", "ef_bullet_e", "ef_searchlight_cone",
            "ef_searchlight_plane", "ef_alert_base", "ef_alert_cone", "ef_alert_cap", "ef_alert_flare"});
    v[22].objs = with_max(1, {"oso_airstorm_dyn_airstorm",
                              "oso_kalder_bail_dyn_bail",
                              "oso_kalder_dyn_air",
                              "oso_kalder_dyn_halo",
                              "oso_kalder_dyn_halo1",
                              "oso_kalder_dyn_halo2",
                              "oso_kalder_start_dyn_bbp_uzu",
                              "oso_kalder_start_dyn_bbp_uzu1",
                              "oso_kalder_start_dyn_lightning",
                              "oso_kub_backrush_dyn_backrush",
                              "oso_kub_backrush_dyn_backrush1",
                              "oso_kub_backrush_dyn_boat_splash",
                              "oso_sandstorm_dyn_sandstorm_far",
                              "oso_sandstorm_dyn_sandstorm_near",
                              "oso_sunset_dyn_sun",
                              "oso_rain_dyn_fog",
                              "oso_rain_dyn_rain",
                              "oso_vlcspark_dyn_fog",
                              "oso_vlcspark_dyn_spark",
                              "oso_aurora_dyn_bshape",
                              "oso_aurora_dyn_bshape1",
                              "oso_aurora_dyn_bshape1_0",
                              "oso_aurora_dyn_bshape1_1",
                              "oso_aurora_dyn_bshape1_2",
                              "oso_aurora_dyn_bshape1_3",
                              "oso_aurora_dyn_bshape2",
                              "oso_aurora_dyn_bshape2_0",
                              "oso_aurora_dyn_bshape2_1",
                              "oso_aurora_dyn_bshape2_2",
                              "oso_aurora_dyn_bshape2_3",
                              "oso_aurora_dyn_bshape_0",
                              "oso_aurora_dyn_bshape_1",
                              "oso_aurora_dyn_bshape_2",
                              "oso_aurora_dyn_bshape_3",
                              "oso_snow_dyn_fog",
                              "oso_snow_dyn_snow",
                              "oso_snow_dyn_snow1",
                              "oso_snow_dyn_snow2",
                              "oso_kalder_2p_dyn_air",
                              "oso_kalder_2p_dyn_air1",
                              "oso_kalder_2p_dyn_air2",
                              "oso_kalder_2p_dyn_bail",
                              "oso_kalder_start_2p_dyn_bbp",
                              "oso_kalder_start_2p_dyn_bbp1",
                              "oso_kalder_start_2p_dyn_lightning",
                              "oso_kalder_start_2p_dyn_lightning1",
                              "oso_sandfilter_dyn_airstorm",
                              "oso_kub_backrush_s_dyn_backrush",
                              "oso_kub_backrush_s_dyn_backrush1",
                              "oso_kub_backrush_s_dyn_boat_splash",
                              "oso_msil_fire_e_dyn_bbp",
                              "oso_msil_fire_e_dyn_bbp_back"});
    v[26].objs = with_max(4, {"mts01_blk_sea"});
    v[29].objs = with_max(4, {"dst01_a", "dst01_b", "dst01_f", "dst01_g"});
    v[30].objs = cat({with_max(2, {"cyn01_blk_01"}), with_max(3, {"cyn01_blk_02"}),
                      with_max(2, {"cyn01_blk_03", "cyn01_blk_06"})});
    v[32].objs = with_max(4, {"ice02_blk_sea"});
    v[34].objs = with_max(4, {"ind01_sea", "ind01_l1_a", "ind01_l1_b", "ind01_l1_c", "ind01_l1_d"});
    v[35].objs = with_max(4, {"vlc01_blk_sea"});
    v[37].objs = cat(
        {with_max(4, {"cty01_blk_sea", "cty01_blk03_bld", "cty01_blk04_bld", "cty01_blk05_bld"}),
         with_max(1, {"cty01_blk12_brg", "cty01_blk13_brg", "cty01_env_blk12_brg", "cty01_env_blk13_brg"})});
    v[40].objs = with_max(4, {"eur01_sea_a", "eur01_sea_b", "eur01_sea_c", "eur01_l1_sea_a", "eur01_l1_sea_b",
                              "eur01_l1_sea_c"});
    return v;
  }();
  return t;
}

}  // namespace

// ---------------------------------------------------------------------------
// Queue control

void init_object() {
  // The pool is allocated once and kept, so a second call reuses it and only resets the state.
  if (!object.objdata_buf) object.objdata_buf = new ObjectData[OBJDATA_MAX];
  for (bool& s : object.obj_type_sw) s = true;
  for (bool& s : object.dat_type_sw) s = true;
  object.prev_count = ObjCount{};
  object.count = ObjCount{};
  refresh_object();
  init_objput();
}

// Begins a new frame. The lists hold bare addresses of pool entries, so clearing them and setting
// objdata_num to 0 belong together; a list left over would show the new frame's entries under old
// settings. The type and data switches are not touched.
void refresh_object() {
  object.priority = OBJ_PRIO_DEFAULT;
  object.state = 1u << OBJPUT_NORMAL;
  // Saved before the reset on the next line, so that get_object_prev_count returns the finished
  // frame.
  object.prev_count = object.count;
  object.count = ObjCount{};
  object.tex_no = -1;
  object.is_sorting_center = false;
  object.is_capture_screen = false;
  object.is_instance_collect = false;
  object.is_pointlight_force = false;
  for (auto& per_type : object.obj_list)
    for (ObjectList& l : per_type) l.clear();
  for (auto& per_type : object.tmp_list)
    for (ObjectList& l : per_type) l.clear();
  object.objdata_num = 0;
  object.pool_full = false;
  object.instance_gather = false;
  clear_interim();
}

void begin_instance_object() { object.is_instance_collect = true; }

// Must run before disp_object: entries in the temporary lists are not drawn from there, and the
// merge below expects the main lists still in queue order, which the depth sort destroys.
void end_instance_object() {
  object.is_instance_collect = false;
  for (int t = 0; t < OBJPUT_MAX; ++t) {
    for (int p = 0; p < OBJ_PRIO_MAX; ++p) {
      ObjectList& tmp = object.tmp_list[t][p];
      if (tmp.empty()) continue;
      if (object.instance_gather) collect_instance_object(tmp);
      ObjectList& dst = object.obj_list[t][p];
      if (dst.empty()) {
        // The temporary list receives the empty one in exchange, so nothing is copied.
        dst.swap(tmp);
      } else {
        // Back into queue order: entries are pool elements, which are in queue order.
        merge_scratch.clear();
        // Compares addresses, so both inputs must be in rising pool order. Gathering keeps that
        // order, since the entry that takes others in stays at its own place.
        std::merge(dst.begin(), dst.end(), tmp.begin(), tmp.end(), std::back_inserter(merge_scratch));
        dst.swap(merge_scratch);
      }
      tmp.clear();
    }
  }
  object.instance_gather = false;
}

void debug_object() {}
void request_object_entry_log() {}

// ---------------------------------------------------------------------------
// Settings

void set_obj_state(u32 mask) {
  // Draw types that are switched off are filtered here, when the state is set: a mask of 7 with
  // type 1 off becomes 5. Switching a type later does not change the stored state.
  u32 on = 0;
  for (int t = 0; t < OBJPUT_MAX; ++t)
    if (object.obj_type_sw[t]) on |= 1u << t;
  object.state = mask & on;
}

u32 get_obj_state(u32* out) {
  if (out) *out = object.state;
  return object.state;
}

// The priority indexes the list arrays, so a value outside them is replaced with OBJ_PRIO_31.
void set_obj_priority(u8 prio) { object.priority = prio < OBJ_PRIO_MAX ? prio : u8(OBJ_PRIO_31); }

void set_obj_pre_process(ObjProcFunc func, UD32 arg) { object.interim_pre_proc = ObjProc{func, arg}; }
void set_obj_post_process(ObjProcFunc func, UD32 arg) { object.interim_post_proc = ObjProc{func, arg}; }
void set_chg_tex_no(int no) { object.tex_no = no; }
void set_culling_center(bool sw) { object.is_sorting_center = sw; }
void set_object_capture_mode(bool sw) { object.is_capture_screen = sw; }
void set_object_pointlight_force_enable(bool sw) { object.is_pointlight_force = sw; }
bool get_object_pointlight_force_enable() { return object.is_pointlight_force; }

void set_obj_type_sw(ObjType type, bool sw) {
  if (type >= 0 && type < OBJPUT_MAX) object.obj_type_sw[type] = sw;
}
bool get_obj_type_sw(ObjType type) { return type >= 0 && type < OBJPUT_MAX && object.obj_type_sw[type]; }
void set_obj_data_sw(ObjDataType type, bool sw) {
  if (type >= 0 && type < OBJ_DATA_MAX) object.dat_type_sw[type] = sw;
}
bool get_obj_data_sw(ObjDataType type) {
  return type >= 0 && type < OBJ_DATA_MAX && object.dat_type_sw[type];
}

// ---------------------------------------------------------------------------
// Statistics

void add_object_count(const ObjCount* c) {
  if (c) add_count(object.count, *c);
}
void reset_object_count() { object.count = ObjCount{}; }
ObjCount* get_object_count(ObjCount* out) {
  if (out) *out = object.count;
  return &object.count;
}
ObjCount* get_object_prev_count(ObjCount* out) {
  if (out) *out = object.prev_count;
  return &object.prev_count;
}

// ---------------------------------------------------------------------------
// Put functions

bool check_culling_bsphere(const BSphere* sphere, float* out) {
  // Tests against the current modelview placement and, like a put, uses up the request of
  // set_culling_center.
  if (!sphere) return false;
  Matrix4f m;
  read_modelview(&m);
  return cull(*sphere, m, out);
}

void put_obj(OBJID id) {
  entry_obj_compiled(id, kPlain, 0.0f, false, nullptr, 0);
  clear_interim();
}

void put_obj_debug(OBJID id) { put_obj(id); }

void put_obj_trnsl(OBJID id, float alpha, bool zwrite) {
  entry_obj_compiled(id, kTrnsl, alpha, zwrite, nullptr, 0);
  clear_interim();
}

void put_obj_blend(OBJID id, const Matrix4f* mtx, int num) {
  // Visibility and depth come from the first matrix alone; the modelview matrix is not read.
  if (mtx && num > 0) entry_obj_compiled(id, kBlend, 0.0f, false, mtx, num);
  clear_interim();
}

void put_obj_immediate(OBJID id) {
  const ObjectHeader2* h = object.dat_type_sw[OBJ_DATA_IMMEDIATE] ? get_object_header(id) : nullptr;
  Matrix4f m;
  float z;
  if (h) {
    read_modelview(&m);
    if (cull(h->bsphere, m, &z)) {
      if (ObjectData* e = take_entry(OBJ_DATA_IMMEDIATE, m, z, true)) {
        // There are no triangle counts per attribute to look at here, so the entry takes part in
        // both kinds of sub-pass and passes the matching bits on to put_obj_internal.
        e->attrib = OBJ_ATTR_OPAQUE | OBJ_ATTR_TRNSL;
        e->args.obj = obj_args(id, h);
        ++object.count.object;
        entry_objlist(e, true);
      }
    }
  }
  clear_interim();
}

void put_obj_morphing(const OBJID* list, int num, float weight) {
  if (!list || num <= 0) {
    clear_interim();
    return;
  }
  if (num == 1) {
    put_obj(list[0]);
    return;
  }
  // The whole part of the weight picks the first object and the fraction blends towards the next,
  // wrapping at the end. With 3 objects, 1.25 blends list[1] to list[2] by 0.25, 2.5 blends
  // list[2] to list[0] by 0.5, and 4.5 starts again from list[1]. The sign is ignored.
  const float aw = std::fabs(weight);
  int i = int(aw);
  const float f = aw - float(i);
  if (i >= num) i %= num;
  const OBJID a = list[i], b = list[i + 1 < num ? i + 1 : 0];
  // Without the first object there is nothing to draw the morph with.
  const ObjectHeader2* ha = object.dat_type_sw[OBJ_DATA_IMMEDIATE] ? get_object_header(a) : nullptr;
  if (ha) {
    const ObjectHeader2* hb = get_object_header(b);
    Matrix4f m;
    read_modelview(&m);
    const bool center = object.is_sorting_center;
    float za = 0, zb = 0;
    const bool va = cull(ha->bsphere, m, &za);
    // The first cull has cleared the flag; without this the two depths would be measured
    // differently and then mixed.
    object.is_sorting_center = center;
    const bool vb = hb && cull(hb->bsphere, m, &zb);
    object.is_sorting_center = false;
    // Without a second object the first is drawn unmorphed at its own depth.
    if (!hb) zb = za;
    // One visible end is enough, since the shape in between may reach into view. The depth is
    // blended like the vertices: -10 and -20 at 0.25 give -12.5.
    if (va || vb) {
      if (ObjectData* e = take_entry(OBJ_DATA_IMMEDIATE, m, (1.0f - f) * za + f * zb, true)) {
        e->attrib = OBJ_ATTR_OPAQUE | OBJ_ATTR_TRNSL;
        e->args.obj = obj_args(a, ha);
        e->args.obj.vb2 = hb ? set_vb(b) : nullptr;
        e->morph_weight = f;
        ++object.count.object;
        entry_objlist(e, false);
      }
    }
  }
  clear_interim();
}

void put_obj_each_submesh(OBJID id) {
  const ObjectHeader2* h = object.dat_type_sw[OBJ_DATA_SUBMESH] ? get_object_header(id) : nullptr;
  if (h) {
    Matrix4f m;
    read_modelview(&m);
    if (cull(h->bsphere, m, nullptr)) {
      PutObjArgs a = obj_args(id, h);
      // Points to a local matrix, so it may be set only while put_obj_internal runs and must be
      // null again before this scope ends.
      submesh_placement = &m;
      put_obj_internal(PUTMODE_EACH_SUBMESH, OBJ_ATTR_OPAQUE | OBJ_ATTR_TRNSL, &a, 1);
      submesh_placement = nullptr;
    }
  }
  clear_interim();
}

void entry_submesh(const PutSubMeshArgs* args) {
  if (!args || !args->submesh || !args->matdata) return;
  Matrix4f m;
  if (submesh_placement)
    m = *submesh_placement;
  else
    read_modelview(&m);
  float z;
  // Each submesh is tested with its own sphere, so parts of a visible object can still be left
  // out.
  if (!cull(args->submesh->bsphere, m, &z)) return;
  ObjectData* e = take_entry(OBJ_DATA_SUBMESH, m, z, true);
  if (!e) return;
  e->attrib = is_material_translucent(args->matdata) ? OBJ_ATTR_TRNSL : OBJ_ATTR_OPAQUE;
  e->args.submesh = *args;
  e->instance = args->instance > 0 ? args->instance : 1;
  entry_objlist(e, false);
}

void put_obj_etc(const EtcObjArgs* args) {
  if (args && object.dat_type_sw[OBJ_DATA_ETC]) {
    Matrix4f m;
    read_modelview(&m);
    Point3f o(0, 0, 0);
    // There is no bounding sphere and no culling; the depth is that of the placement's origin in
    // view space.
    m.transform(o, &o);
    get_disp_camera_matrix(nullptr)->transform(o, &o);
    if (ObjectData* e = take_entry(OBJ_DATA_ETC, m, o.z, true)) {
      // The top byte of the colour decides: 0xFF204060 is opaque, 0x80204060 is translucent.
      e->attrib = (args->color >> 24) == 0xFF ? OBJ_ATTR_OPAQUE : OBJ_ATTR_TRNSL;
      e->args.etc = *args;
      ++object.count.object;
      entry_objlist(e, false);
    }
  }
  clear_interim();
}

// Particle vertices are in view space and drawn with the identity, so the
// entry carries no placement: nothing is read back from GL and no matrix is
// written (the fill touches the entry's first two cache lines only).
void put_particle(const PtclArgs* args, u8 prio) {
  if (!args || !object.dat_type_sw[OBJ_DATA_PTCL]) return;
  ObjectData* e = next_entry();
  if (!e) return;
  // Producers queue runs of batches: the entries a few ahead are on their way in.
  constexpr int kAhead = 8;
  // Keeps the address eight entries ahead inside the pool.
  if (object.objdata_num + kAhead < OBJDATA_MAX) {
    const char* ahead = reinterpret_cast<const char*>(e + kAhead);
    __builtin_prefetch(ahead, 1);
    __builtin_prefetch(ahead + 64, 1);
  }
  e->attrib = OBJ_ATTR_PTCL;
  e->data_type = OBJ_DATA_PTCL;
  e->num_of_matrix = 0;
  e->view_z = args->view_z;
  e->light_id.w = get_light();
  e->shadow_id = current_shadow_id();
  e->priority = prio < OBJ_PRIO_MAX ? prio : u8(OBJ_PRIO_31);
  e->morph_weight = 0.0f;
  e->state = object.state;
  e->instance = 1;
  // Cleared by hand because the reused entry may still hold callbacks from an earlier frame.
  // Callbacks waiting for the next object are not used up here.
  e->pre_proc = ObjProc{nullptr, 0};
  e->post_proc = ObjProc{nullptr, 0};
  e->args.ptcl = *args;
  ++object.count.object;
  // Goes straight to the normal draw type whatever the stored state says, and past the temporary
  // lists even while instances are being collected.
  object.obj_list[OBJPUT_NORMAL][e->priority].push_back(e);
}

void put_obj_func(const FuncObjArgs* args) {
  if (!args || !args->func || !object.dat_type_sw[OBJ_DATA_FUNC]) return;
  Matrix4f m;
  read_modelview(&m);
  ObjectData* e = take_entry(OBJ_DATA_FUNC, m, args->view_z, true);
  if (!e) return;
  e->attrib = args->is_trnsl ? OBJ_ATTR_TRNSL : OBJ_ATTR_OPAQUE;
  e->args.func = *args;
  entry_objlist(e, false);
}

int get_object_instance_max(OBJID id) {
  const int set = int(get_objset_from_objid(id));
  const auto& t = instance_table();
  if (set < 0 || set >= int(t.size())) return 1;
  // Starts with the default of the set; a matching name overrides it, as mts01_blk_sea does in set
  // 26 with 4 in place of 1. The limit of 4 agrees with the largest list number disp_object_sub
  // selects.
  int v = t[size_t(set)].def;
  for (const InstObj& o : t[size_t(set)].objs)
    if (get_objid(o.name.c_str()) == id) v = o.max;
  return std::min(std::max(v, 0), 4);
}

// ---------------------------------------------------------------------------
// Drawing

bool object_acending_order_sorting_func(const ObjectData* a, const ObjectData* b) {
  return a->view_z < b->view_z;
}
bool object_decending_order_sorting_func(const ObjectData* a, const ObjectData* b) {
  return a->view_z > b->view_z;
}
bool particle_ctxt_sorting_func(const ObjectData* a, const ObjectData* b) {
  // Puts other entries before the particles and groups particles by context. Two non-particles
  // count as equal, so a stable sort is needed to keep their depth order. std::less orders
  // unrelated pointers reliably where a bare < need not.
  const bool pa = a->data_type == OBJ_DATA_PTCL, pb = b->data_type == OBJ_DATA_PTCL;
  if (pa != pb) return pb;
  if (!pa) return false;
  return std::less<const void*>()(a->args.ptcl.ctxt, b->args.ptcl.ctxt);
}

void sort_object_list(ObjectList* list, bool descending) {
  if (!list || list->size() < 2) return;
  // The keys are sorted apart from the entries, so each entry is read once.
  static std::vector<u64> keys;
  static ObjectList scratch;
  const size_t n = list->size();
  keys.resize(n);
  // Descending order negates the depth instead of reversing the result, so equal depths stay in
  // queue order both ways. A NaN depth gets the highest key in either case and lands at the end.
  for (size_t i = 0; i < n; ++i)
    keys[i] = u64(depth_key(descending ? -(*list)[i]->view_z : (*list)[i]->view_z)) << 32 | i;
  sort_depth_keys(keys);
  scratch.resize(n);
  // The low half of a key is the entry's position in the unsorted list.
  for (size_t i = 0; i < n; ++i) scratch[i] = (*list)[u32(keys[i])];
  list->swap(scratch);
}

void set_object_particle_service(const ObjParticleService* service) {
  // Stored as a copy, so the caller's struct need not outlive the call. Passing null restores the
  // empty service, under which particle entries are neither drawn nor merged.
  particle_service = service ? *service : ObjParticleService{nullptr, nullptr, nullptr, nullptr};
}

void set_object_render_state(ObjType type, u32 mask) {
  // The mask is that of the sub-pass about to be drawn. Bit 1 is tested before bit 8, so a mask
  // with both gets the opaque state; what remains is blended without depth writes.
  bool blend, dtest, dwrite, rgb, alpha;
  float threshold;
  switch (type) {
    case OBJPUT_BACKGROUND:
    case OBJPUT_FOREGROUND:
      if (mask & 1) {
        blend = false, dtest = false, dwrite = false, rgb = true, alpha = true, threshold = 0.5f;
      } else {
        blend = true, dtest = false, dwrite = false, rgb = true, alpha = false, threshold = 0.004f;
      }
      break;
    case OBJPUT_HDR_EXTENSION:
      // Writes the alpha channel alone and leaves colour and depth as they are.
      blend = false, dtest = true, dwrite = false, rgb = false, alpha = true, threshold = 0.004f;
      break;
    case OBJPUT_SHADOWMAP1:
    case OBJPUT_SHADOWMAP2:
    case OBJPUT_SHADOWMAP3:
      blend = false, dtest = true, dwrite = true, rgb = true, alpha = false, threshold = 0.5f;
      break;
    default:
      if (mask & 1) {
        blend = false, dtest = true, dwrite = true, rgb = true, alpha = true, threshold = 0.5f;
      } else if (mask & 8) {
        blend = true, dtest = true, dwrite = true, rgb = true, alpha = false, threshold = 0.5f;
      } else {
        blend = true, dtest = true, dwrite = false, rgb = true, alpha = false, threshold = 0.0004f;
      }
      break;
  }
  if (blend)
    glEnable(GL_BLEND);
  else
    glDisable(GL_BLEND);
  if (dtest)
    glEnable(GL_DEPTH_TEST);
  else
    glDisable(GL_DEPTH_TEST);
  glDepthMask(dwrite ? GL_TRUE : GL_FALSE);
  const GLboolean c = rgb ? GL_TRUE : GL_FALSE;
  glColorMask(c, c, c, alpha ? GL_TRUE : GL_FALSE);
  // Fragment programs find the threshold and the alpha-write flag in environment parameter 3;
  // disp_object turns GL's own alpha test off.
  glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 3, threshold, alpha ? 1.0f : 0.0f, 0.0f, 0.0f);
}

void disp_object_sub(ObjectList* list, ObjType type, u32 mask) {
  if (!list) return;
  const bool shadow_type = type >= OBJPUT_SHADOWMAP1 && type <= OBJPUT_SHADOWMAP3;
  // Needed beside last_light because 0 can be a real selection word and so cannot mean that
  // nothing has been sent.
  bool have_light = false;
  u32 last_light = 0;
  u8 last_shadow = kShadowNone;
  const size_t n = list->size();
  for (size_t i = 0; i < n; ++i) {
    ObjectData* e = (*list)[i];
    if (!e) continue;
    // The attribute bits this sub-pass has to draw; an entry may come up again in a later sub-pass
    // with other bits.
    const u32 valid = e->attrib & mask;
    if (!valid) continue;
    if (e->pre_proc.func) e->pre_proc.func(e->pre_proc.arg1);
    // A receiver of another slot reads that slot's map.
    if (!shadow_type && e->shadow_id != last_shadow) {
      rebind_shadow(e->shadow_id);
      last_shadow = e->shadow_id;
    }
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    if (e->data_type != OBJ_DATA_PTCL) {
      // Lights are sent only when the selection changes from one entry to the next. Particles skip
      // this and the matrices, as they carry no placement.
      if (!have_light || e->light_id.w != last_light) {
        store_light_param(e->light_id.w);
        last_light = e->light_id.w;
        have_light = true;
      }
      for (int k = 0; k < e->num_of_matrix; ++k) {
        const Matrix4f& m = e->disp_matrix[k];
        // Each placement takes three consecutive parameters, one per row, and the fourth row is
        // not sent. Matrix 0 uses 24 to 26 and matrix 3 uses 33 to 35, so 36 is free for the morph
        // weights.
        prog_env_vertex(24 + 3 * k, m.m00, m.m01, m.m02, m.m03);
        prog_env_vertex(25 + 3 * k, m.m10, m.m11, m.m12, m.m13);
        prog_env_vertex(26 + 3 * k, m.m20, m.m21, m.m22, m.m23);
      }
      // Multiplied onto the modelview matrix the caller left; the push and pop around the entry
      // restore it for the next one.
      glMultTransposeMatrixf(&e->disp_matrix[0].m00);
    }
    switch (e->data_type) {
      case OBJ_DATA_COMPILED: {
        const DisplayListUnit* u = e->args.list;
        // Display lists are stored by instance count, so three instances call entry 2 of the
        // array.
        const int c = std::min(std::max(e->instance, 1), 4);
        if (shadow_type) {
          glCallList(u->shadow);
          add_count(object.count, u->count_shadow);
        } else {
          // The forced translucent attributes use the same opaque display list; the blend and
          // depth state set for the sub-pass makes the difference.
          if (valid & (OBJ_ATTR_OPAQUE | OBJ_ATTR_FORCE_TRNSL | OBJ_ATTR_FORCE_TRNSL_ZWRITE)) {
            glCallList(u->opaque[c - 1]);
            add_count(object.count, u->count_opaque);
          }
          if (valid & OBJ_ATTR_TRNSL) {
            glCallList(u->trnsl[c - 1]);
            add_count(object.count, u->count_trnsl);
          }
        }
        break;
      }
      case OBJ_DATA_IMMEDIATE:
        // Weights of the first and second vertex buffer, adding up to 1; a fraction of 0.25 sends
        // 0.75 and 0.25.
        if (e->args.obj.vb2) prog_env_vertex(36, 1.0f - e->morph_weight, e->morph_weight, 0.0f, 0.0f);
        put_obj_internal(PUTMODE_EACH_OBJECT, valid, &e->args.obj, e->instance);
        break;
      case OBJ_DATA_SUBMESH:
        put_submesh(&e->args.submesh);
        break;
      case OBJ_DATA_ETC:
        put_obj_etc_exec(&e->args.etc);
        break;
      case OBJ_DATA_PTCL:
        if (particle_service.exec) {
          // Neighbours are passed in drawing order. At the ends of the list, or next to another
          // type of entry, the service gets null.
          const ObjectData* prev = i > 0 ? (*list)[i - 1] : nullptr;
          const ObjectData* next = i + 1 < n ? (*list)[i + 1] : nullptr;
          particle_service.exec(&e->args.ptcl,
                                prev && prev->data_type == OBJ_DATA_PTCL ? &prev->args.ptcl : nullptr,
                                next && next->data_type == OBJ_DATA_PTCL ? &next->args.ptcl : nullptr);
        }
        break;
      case OBJ_DATA_FUNC:
        e->args.func.func(e->args.func.data);
        break;
      default:
        break;
    }
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    if (e->post_proc.func) e->post_proc.func(e->post_proc.arg1);
  }
  // Collects what the immediate draws counted and resets those counters, so that the next sub-pass
  // does not add them again. Compiled units have added their stored counts above.
  ObjCount c;
  get_objput_count(&c);
  add_object_count(&c);
  reset_objput_count();
  ogl_error_trace(kFile, 1200);
}

int optimize_object_list(ObjectList* list) {
  if (!list) return 0;
  int merges = 0;
  ObjectList out;
  out.reserve(list->size());
  // `head` is the entry whose index list is being written and `idx` its storage; both are null
  // between runs. `total` counts the indices written and `room` is how many fit.
  ObjectData* head = nullptr;
  u32* idx = nullptr;
  int total = 0, room = 0;
  // Ends the open run, if there is one. Only here does the head get the joined indices and the new
  // vertex count.
  auto close = [&] {
    if (head && idx) {
      if (particle_service.end_get_index_buffer) particle_service.end_get_index_buffer(total);
      head->args.ptcl.index = idx;
      head->args.ptcl.num_vtx = total;
    }
    head = nullptr;
    idx = nullptr;
    total = 0;
  };
  for (ObjectData* e : *list) {
    if (!e) continue;
    if (e->data_type == OBJ_DATA_PTCL && !out.empty() && out.back()->data_type == OBJ_DATA_PTCL) {
      // Counts each particle entry that directly follows another, merged or not; disp_object uses
      // the figure to decide whether to group by context.
      ++merges;
      ObjectData* prev = out.back();
      if (prev->args.ptcl.ctxt == e->args.ptcl.ctxt) {
        const int need = std::max(e->args.ptcl.num_vtx, 0);
        if (head != prev && !prev->args.ptcl.index && particle_service.begin_get_index_buffer) {
          close();
          room = ptcl_index_room();
          const int first = std::max(prev->args.ptcl.num_vtx, 0);
          // Storage is requested only if the first two batches fit. A batch of 4 vertices from 0
          // and one of 4 from 8 then become a single draw with the 8 indices 0 to 3 and 8 to 11.
          idx = first + need <= room ? particle_service.begin_get_index_buffer() : nullptr;
          if (idx) {
            head = prev;
            append_ptcl_indices(idx, 0, prev->args.ptcl);
            total = first;
          }
        }
        // A full index store ends the run: the rest is drawn unmerged.
        if (head == prev && total + need <= room) {
          append_ptcl_indices(idx, total, e->args.ptcl);
          total += std::max(e->args.ptcl.num_vtx, 0);
          // The entry is left out of the new list, since its vertices are now drawn by the head.
          continue;
        }
      }
    }
    // The entry does not join the open run, so the run is closed before anything else follows it.
    if (head) close();
    out.push_back(e);
  }
  close();
  list->swap(out);
  return merges;
}

void disp_object(ObjType type) {
  if (type < 0 || type >= OBJPUT_MAX) return;
  ogl_error_trace(kFile, 1000);
  glDisable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0.0f);
  // Lower priorities are drawn first, and depth is sorted only within one priority.
  for (int p = 0; p < OBJ_PRIO_MAX; ++p) {
    ObjectList& list = object.obj_list[type][p];
    if (list.empty()) continue;
    ogl_clear_framebuffer_texture();
    if (type == OBJPUT_HDR_EXTENSION) {
      set_object_render_state(type, 2);
      sort_object_list(&list, false);
      disp_object_sub(&list, type, 2);
    } else if (type >= OBJPUT_SHADOWMAP1) {
      set_object_render_state(type, 31);
      // Shadow maps are drawn in queue order with all five attribute bits in one pass.
      disp_object_sub(&list, type, 31);
    } else {
      set_object_render_state(type, 1);
      // One sort serves three sub-passes: the opaque one runs from high to low view_z, and the
      // reversed list then gives the blended ones rising view_z.
      sort_object_list(&list, true);
      disp_object_sub(&list, type, 1);
      set_object_render_state(type, 8);
      std::reverse(list.begin(), list.end());
      disp_object_sub(&list, type, 8);
      set_object_render_state(type, 2);
      if (type == OBJPUT_NORMAL) {
        // Entries with no bits beyond 1 and 8 are finished: attrib 9 is dropped, while 3 stays for
        // its bit 2. This also brings particles next to each other for merging. The list is
        // changed for good, so drawing this type again before refresh_object would lack them.
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [](const ObjectData* e) { return (e->attrib & ~u32(1 | 8)) == 0; }),
                   list.end());
      }
      // With 70 or more adjacent particle pairs the entries are regrouped by context. Depth order
      // then holds only within a context and among the non-particles, which move to the front.
      if (optimize_object_list(&list) > 69)
        std::stable_sort(list.begin(), list.end(), particle_ctxt_sorting_func);
      disp_object_sub(&list, type, 2 | 4 | 16);
    }
  }
  // The standard state for whatever draws next: the translucent sub-passes
  // leave blending on.
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
}

bool put_obj_display_list(OBJID id, ObjMakeDlFlag flags) {
  const ObjectHeader2* h = get_object_header(id);
  DisplayListUnit* u = get_display_list(id, nullptr);
  if (!h || !u) {
    const char* name = get_object_name_binary(id);
    db_tracef("put_obj_display_list: invalid object(0x%08x:%s).\n", unsigned(id), name ? name : "");
    return false;
  }
  // Each call compiles the lists for one more instance: the first for 1, the second for 2, up to
  // instance_max. The result says whether more remain, so a maximum of 3 returns true, true,
  // false, and the last successful call answers like an error.
  if (u->instance_cnt >= u->instance_max) return false;
  const int n = ++u->instance_cnt;
  PutObjArgs a = obj_args(id, h);
  // Keeps a replacement texture that happens to be set from being compiled into the lists.
  a.chg_tex_no = -1;
  begin_displaylist_shader();
  set_uniform(U_LIT_POINT, ((flags & OBJ_MAKE_DL_POINTLIGHT) || object.is_pointlight_force) ? 1 : 0);
  const bool cloud = flags & OBJ_MAKE_DL_CLOUD_SHADOW;
  if (cloud) lock_uniform(U_TEX_SHADOW, 2);
  // The counters must start from zero, because they become the figures stored for this unit. They
  // are kept from the single-instance build only.
  reset_objput_count();
  glNewList(u->opaque[n - 1], GL_COMPILE);
  put_obj_internal(PUTMODE_MAKE_DISPLAYLIST, OBJ_ATTR_OPAQUE, &a, n);
  glEndList();
  if (n == 1) get_objput_count(&u->count_opaque);
  reset_objput_count();
  glNewList(u->trnsl[n - 1], GL_COMPILE);
  put_obj_internal(PUTMODE_MAKE_DISPLAYLIST, OBJ_ATTR_TRNSL, &a, n);
  glEndList();
  if (n == 1) get_objput_count(&u->count_trnsl);
  if (cloud) unlock_uniform(U_TEX_SHADOW, 0);
  set_uniform(U_LIT_POINT, 0);
  // The shadow and refraction lists exist in one version, so they are built along with the first
  // instance count.
  if (n == 1) {
    // The shadow casters are counted while the list is compiled, so the
    // counting draws nothing into the current frame buffer.
    reset_objput_count();
    glNewList(u->shadow, GL_COMPILE);
    put_obj_internal(PUTMODE_MAKE_SHADOW_OBJECT, 31, &a, 1);
    glEndList();
    get_objput_count(&u->count_shadow);
    // Without any material to cast a shadow the list is compiled again as an empty one, so that
    // calling it draws nothing.
    if (u->count_shadow.material <= 0) {
      glNewList(u->shadow, GL_COMPILE);
      glEndList();
    }
    if (flags & OBJ_MAKE_DL_REFRACTION) {
      reset_objput_count();
      glNewList(u->refrac, GL_COMPILE);
      put_obj_internal(PUTMODE_MAKE_REFRAC_OBJECT, 31, &a, 1);
      glEndList();
      get_objput_count(&u->count_refrac);
    }
  }
  // Drops what compiling has counted; otherwise the next disp_object_sub would add it to the
  // frame's figures.
  reset_objput_count();
  end_displaylist_shader();
  ogl_error_trace(kFile, 1400);
  return n < u->instance_max;
}
