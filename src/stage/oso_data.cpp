/*
 * Reads a stage object set file, checks that its offsets stay inside the image, and turns the raw
 * bytes into a set that can be walked. Loading keeps a fixed order: read, check, publish the image
 * in the set, resolve object ids, then measure the culling balls, because measuring looks up
 * spheres by those ids. The accessors go through the image bounds again at each call. Object
 * services are reached through the replaceable pointer obj_env.
 */
#include "stage/oso_data.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "core/debug.h"
#include "core/file.h"
#include "core/matrix.h"
#include "render/object.h"

namespace {

const char* const kSetFile[OSO_SET_MAX] = {nullptr, "rom/oso_view.bin", "rom/oso_common.bin"};

void apply_matrix() { prj_apply_matrix_to_gl(); }
const OsoObjEnv kRealEnv = {get_objid,        get_object_boundary_sphere, put_obj,      put_obj_immediate,
                            put_obj_morphing, set_obj_pre_process,        set_obj_post_process, apply_matrix};
const OsoObjEnv* obj_env = &kRealEnv;

// One pass over an image; the first fault ends it.
class Checker {
 public:
  explicit Checker(const prj::DataImage& img) : img_(img) {}

  // Models of one tree, or -1 for a bad tree.
  int tree(u32 off) {
    // The visit budget starts afresh for each tree, so the three trees of a record are bounded one
    // by one here; their sum is compared with nb_all_node in oso_check_image.
    visits_ = 0;
    return off ? walk(off, 0) : 0;
  }
  bool curves(u32 off) {
    // The list stores no length. It runs up to an OSO_FC_END entry, and a list without one fails
    // as soon as no whole entry is left in the image. A curve with keynum 0 or less needs no key
    // array.
    for (u64 at = off;; at += sizeof(OsoDyn)) {
      const OsoDyn* d = img_.at<OsoDyn>(at);
      if (!d) return false;
      if (d->type == OSO_FC_END) return true;
      if (d->fd.keynum > 0 && (!d->fd.fckey || !img_.array<FCKEY>(d->fd.fckey, u64(d->fd.keynum)))) return false;
    }
  }
  bool coli(u32 off) {
    for (u64 at = off;; at += sizeof(OsoColi)) {
      const OsoColi* c = img_.at<OsoColi>(at);
      if (!c || c->type < OSO_COLI_NONE || c->type > OSO_COLI_FIELD) return false;
      if (c->type == OSO_COLI_NONE) return true;
    }
  }
  bool str(u32 off) const { return !off || img_.cstr(off); }

 private:
  // Children nest (bounded depth), siblings loop; the visit budget ends any
  // sibling cycle.
  int walk(u32 off, int depth) {
    // The top level has depth 0, so depths 0 to 31 pass and the recursion stays within 32 levels.
    if (depth >= OSO_TREE_DEPTH_MAX) return -1;
    int n = 0;
    for (u32 at = off; at; ) {
      const OsoMdl* m = img_.at<OsoMdl>(at);
      if (!m || ++visits_ > OSO_NODE_MAX || !str(m->str) || (m->dyn && !curves(m->dyn))) return -1;
      ++n;
      if (m->child) {
        const int c = walk(m->child, depth + 1);
        if (c < 0) return -1;
        n += c;
      }
      at = m->sibling;
    }
    return n;
  }
  const prj::DataImage& img_;
  int visits_ = 0;
};

// Culling box gathered over the top call of oso_calc_culling.
struct Box {
  Vector3f lo, hi;
};

// Returns how many models with an object were added to the box. The matrix is popped before the
// sibling is visited, so siblings start from their parent's matrix while children start from this
// model's.
int culling_walk(const OsoSet& s, Box* box, const OsoMdl* m, int depth) {
  if (!m || depth >= OSO_TREE_DEPTH_MAX) return 0;
  prj_push_matrix();
  prj_translate(oso_vec(m->pos));
  prj_rotate_zyx(oso_vec(m->rot));
  prj_scale(oso_vec(m->scl));
  int n = 0;
  if (m->obj != OBJ_NULL) {
    BSphere b;
    // A missing sphere ends this branch: the model's children and later siblings are not measured,
    // but its ancestors still go on with their own siblings.
    if (!obj_env->bsphere(m->obj, &b)) {
      prj_pop_matrix();
      return 0;
    }
    Vector3f c;
    prj_calc_point(&c, b.center);
    // The sphere is widened axis by axis: radius 2 with scl (1, 3, 1) gives half sizes (2, 6, 2)
    // around the transformed centre.
    const Vector3f r(b.r * m->scl[0], b.r * m->scl[1], b.r * m->scl[2]);
    box->lo = Vector3f(std::min(box->lo.x, c.x - r.x), std::min(box->lo.y, c.y - r.y), std::min(box->lo.z, c.z - r.z));
    box->hi = Vector3f(std::max(box->hi.x, c.x + r.x), std::max(box->hi.y, c.y + r.y), std::max(box->hi.z, c.z + r.z));
    n = 1;
  }
  if (m->child) n += culling_walk(s, box, oso_mdl(s, m->child), depth + 1);
  prj_pop_matrix();
  if (m->sibling) n += culling_walk(s, box, oso_mdl(s, m->sibling), depth);
  return n;
}

// Object ids of a tree's models, names lower-cased.
void resolve_tree(OsoSet* s, u32 off, int depth) {
  // This loop has no visit budget, so it may run only on an image that oso_check_image accepted,
  // where sibling chains are known to end.
  for (u32 at = off; at && depth < OSO_TREE_DEPTH_MAX;) {
    OsoMdl* m = const_cast<OsoMdl*>(oso_mdl(*s, at));
    if (!m) return;
    OBJID id = OBJ_NULL;
    // A model without a name gets OBJ_NULL, which replaces whatever the file held in obj; the
    // culling and display walks then pass over its drawing but still visit its children.
    if (const char* name = m->str ? oso_str(*s, m->str) : nullptr) {
      std::string low(name);
      for (char& c : low) c = char(std::tolower(static_cast<unsigned char>(c)));
      id = obj_env->objid(low.c_str());
    }
    m->obj = id;
    if (m->child) resolve_tree(s, m->child, depth + 1);
    at = m->sibling;
  }
}

}  // namespace

void oso_set_obj_env(const OsoObjEnv* env) { obj_env = env ? env : &kRealEnv; }
const OsoObjEnv& oso_obj_env() { return *obj_env; }

int oso_check_image(const void* data, size_t size, u8* usable) {
  const prj::DataImage img(data, size);
  if (!img.valid()) return -1;
  Checker ck(img);
  int count = 0;
  for (;; ++count) {
    u32 off = 0;
    // The table is a run of u32 offsets closed by a 0. The end test comes before the limit test,
    // so 256 records followed by 0 pass, while a 257th is refused before usable could be written
    // past its end.
    if (!img.read(u64(count) * 4, &off)) return -1;
    if (!off) break;
    if (count >= OSO_RECORD_MAX) return -1;
    const OsoData* d = img.at<OsoData>(off);
    if (!d || !ck.str(d->name) || (d->coli && !ck.coli(d->coli))) return -1;
    int models = 0;
    for (const OsoSrc& src : d->src) {
      const int n = ck.tree(src.mdl);
      if (n < 0) return -1;
      models += n;
    }
    // A misfit here marks one record and leaves the file accepted. Trees of 3, 10 and 2 models
    // need nb_all_node of at least 15; with 14 the entry becomes 0.
    if (usable) usable[count] = d->nb_all_node >= models && d->nb_all_node <= OSO_NODE_MAX;
  }
  return count;
}

const OsoData* oso_record(const OsoSet& s, int index) {
  if (!s.data || index < 0 || index >= s.nb_data) return nullptr;
  const prj::DataImage img(s.data, s.size);
  u32 off = 0;
  return img.read(u64(index) * 4, &off) ? img.at<OsoData>(off) : nullptr;
}
const OsoMdl* oso_mdl(const OsoSet& s, u32 off) { return off ? prj::DataImage(s.data, s.size).at<OsoMdl>(off) : nullptr; }
const char* oso_str(const OsoSet& s, u32 off) { return off ? prj::DataImage(s.data, s.size).cstr(off) : nullptr; }
const OsoDyn* oso_dyn(const OsoSet& s, u32 off) { return off ? prj::DataImage(s.data, s.size).at<OsoDyn>(off) : nullptr; }
const OsoColi* oso_coli(const OsoSet& s, u32 off) {
  return off ? prj::DataImage(s.data, s.size).at<OsoColi>(off) : nullptr;
}
FCDATA oso_curve(const OsoSet& s, const OsoDyn& d) {
  // keynum is filled in only after the key array is found to fit, so a caller gets either the full
  // curve or an empty one with null keys.
  FCDATA fd{0, nullptr};
  if (d.fd.keynum <= 0) return fd;
  fd.fckey = prj::DataImage(s.data, s.size).array<FCKEY>(d.fd.fckey, u64(d.fd.keynum));
  if (fd.fckey) fd.keynum = d.fd.keynum;
  return fd;
}

const char* oso_set_file(int set) { return set > 0 && set < OSO_SET_MAX ? kSetFile[set] : nullptr; }

int oso_calc_culling(const OsoSet& s, ColiBall* culling, const OsoMdl* mdl) {
  constexpr float kBig = 3.4028235e38f;
  // The box starts inside out, so the first sphere replaces both corners through min and max.
  Box box{Vector3f(kBig, kBig, kBig), Vector3f(-kBig, -kBig, -kBig)};
  const int n = culling_walk(s, &box, mdl, 0);
  if (n > 0 && culling) {
    culling->p = Vector3f((box.lo.x + box.hi.x) * 0.5f, (box.lo.y + box.hi.y) * 0.5f, (box.lo.z + box.hi.z) * 0.5f);
    const Vector3f e(box.hi.x - box.lo.x, box.hi.y - box.lo.y, box.hi.z - box.lo.z);
    // The radius is half the longest edge, not half the diagonal: corners (-1, -2, -3) and (3, 2,
    // 5) give centre (1, 0, 1) and radius 4. With no model counted, culling keeps its old value.
    culling->r = std::max(e.x, std::max(e.y, e.z)) * 0.5f;
  }
  return n;
}

int oso_load_set_into(OsoSet* s, int set) {
  if (!s) return 0;
  if (s->loaded) return s->nb_data;
  const char* file = oso_set_file(set);
  if (!file) return 0;
  void* buf = read_file(file);
  if (!buf) return 0;
  const size_t size = get_last_file_size();
  u8 usable[OSO_RECORD_MAX] = {};
  const int count = oso_check_image(buf, size, usable);
  if (count < 0) {
    prj_tracef("oso: %s refused\n", file);
    free_file(buf);
    return 0;
  }
  // From here the set owns the buffer until oso_free_set. nb_data has to be set before the loop
  // below, since oso_record refuses indexes at or above it.
  s->data = static_cast<u8*>(buf);
  s->size = size;
  s->nb_data = count;
  std::memcpy(s->usable, usable, sizeof usable);
  for (int i = 0; i < count; ++i) {
    OsoData* d = const_cast<OsoData*>(oso_record(*s, i));
    for (const OsoSrc& src : d->src) resolve_tree(s, src.mdl, 0);
    const OsoMdl* top = oso_mdl(*s, d->src[OSO_SRC_BEFORE].mdl);
    if (!top) top = oso_mdl(*s, d->src[OSO_SRC_DYN].mdl);
    if (top) {
      // Measuring under a unit matrix gives a ball in the object's own space. The BEFORE tree is
      // preferred and the DYN tree is the fallback; a record with neither keeps the ball from the
      // file.
      prj_push_unit_matrix();
      oso_calc_culling(*s, &d->culling, top);
      prj_pop_matrix();
    }
  }
  s->loaded = 1;
  return count;
}

void oso_free_set(OsoSet* s) {
  if (!s) return;
  if (s->data) free_file(s->data);
  // Clearing the whole set also resets loaded, so a later oso_load_set_into reads the file again.
  std::memset(s, 0, sizeof *s);
}
