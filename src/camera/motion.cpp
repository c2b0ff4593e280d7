/*
 * Loads the motion set, the skeletons and the motion name database, and answers queries on them. A
 * file is checked in full before its buffer is stored in a global slot, so a non-null data pointer
 * means that the header and tables can be indexed without testing them again. The queries follow
 * the file's own offsets on each call. The stream pointers they hand out lead into the buffer and
 * end with its release, be it through the reference count or through dest_motion.
 */
#include "camera/motion.h"

#include <cstdio>
#include <vector>

#include "core/dataimage.h"
#include "core/file.h"
#include "core/prjutil.h"

namespace {

struct XmbInfo {
  const char* name;
  const char* file;
};
const XmbInfo xmbinfo[XMBSET_MAX] = {{"MAN", "mot_man.bin"}};
constexpr const char* kBoneFile = "rom/mot_bone.bin";
constexpr const char* kMotionDbFile = "rom/motdb.bin";

// A loaded file: the image as read, never written.
struct LoadedFile {
  u8* data = nullptr;
  size_t size = 0;
  // load_motion raises it and free_motion lowers it; the buffer is freed when it reaches zero. The
  // skeleton file gets a 1 here that nothing counts further.
  int reference = 0;
  prj::DataImage img() const { return prj::DataImage(data, size); }
};

LoadedFile motion_data[XMBSET_MAX];
LoadedFile bone_data;
DBPTR motion_database = nullptr;

int clamp_set(int xmb) { return xmb < 0 ? 0 : (xmb >= XMBSET_MAX ? XMBSET_MAX - 1 : xmb); }

// Offsets table of num 32-bit entries; null when it does not fit.
const u32* table(const prj::DataImage& img, u32 off, u32 num) { return img.array<u32>(off, num); }

bool fail(const char** why, const char* what) {
  if (why) *why = what;
  return false;
}

// Both files: the count at 4, the record and name tables at 8 and 12.
struct FileTables {
  u32 num = 0;
  const u32* data = nullptr;
  const u32* names = nullptr;
};

bool read_tables(const prj::DataImage& img, FileTables* t, const char** why) {
  // The motion set is read through this struct too: both headers are 16 bytes with the same three
  // fields from byte 4 on, and the word before them is not looked at.
  const BoneFileHeader* h = img.at<BoneFileHeader>(0);
  if (!h) return fail(why, "header cut");
  t->num = h->num;
  t->data = table(img, h->data_table, h->num);
  t->names = table(img, h->name_table, h->num);
  if (!t->data || !t->names) return fail(why, "table past the end");
  return true;
}

// Record i with its name; null (and the fault) when either lies outside.
template <class Rec>
const Rec* named_record(const prj::DataImage& img, const FileTables& t, u32 i, const char** why,
                        const char* kind) {
  const Rec* r = img.at<Rec>(t.data[i]);
  if (!r) return fail(why, kind), nullptr;
  if (!img.cstr(t.names[i])) return fail(why, "name past the end"), nullptr;
  return r;
}

bool check_set_image(const prj::DataImage& img, const char** why) {
  FileTables t;
  if (!read_tables(img, &t, why)) return false;
  for (u32 i = 0; i < t.num; ++i) {
    const MotionData* m = named_record<MotionData>(img, t, i, why, "motion record past the end");
    if (!m) return false;
    // Bit 1 of motflag doubles the entry size, so 10 entries take 40 bytes instead of 20.
    u32 entry = (m->motflag & 2) ? 4 : 2;
    if (!img.check(m->curve, m->curve_param_num, entry, 1)) return fail(why, "channel flags past the end");
    if (!img.array<u16>(m->value, m->value_param_num)) return fail(why, "values past the end");
  }
  return true;
}

// The nodes must form one tree from node 0: every link in range and no node
// reached twice (a cycle or a shared child).
bool check_tree(const prj::DataImage& img, const KFORMAT* kf, int n, const char** why) {
  // A node is marked when it is pushed, not when it is popped, so it enters the stack at most once
  // and the walk ends even on cyclic links. Node 0 is marked up front, which turns a link back to
  // the root into a fault. The caller must have refused n below 1.
  std::vector<u8> seen(size_t(n), 0);
  std::vector<int> stack{0};
  seen[0] = 1;
  while (!stack.empty()) {
    int nid = stack.back();
    stack.pop_back();
    const KFORMAT& k = kf[nid];
    if (k.nbChildren < 0 || k.nbChildren > KFORMAT_CHILDREN_MAX) return fail(why, "too many children");
    if (k.nbChildren == 0) continue;
    const u16* ch = img.array<u16>(k.children, u32(k.nbChildren));
    if (!ch) return fail(why, "children past the end");
    for (int c = 0; c < k.nbChildren; ++c) {
      if (ch[c] >= n) return fail(why, "child index out of range");
      if (seen[ch[c]]) return fail(why, "cycle in the node links");
      seen[ch[c]] = 1;
      stack.push_back(ch[c]);
    }
  }
  return true;
}

bool check_bone_image_(const prj::DataImage& img, const char** why) {
  FileTables t;
  if (!read_tables(img, &t, why)) return false;
  for (u32 i = 0; i < t.num; ++i) {
    const BoneData* b = named_record<BoneData>(img, t, i, why, "skeleton record past the end");
    if (!b) return false;
    if (b->modelnum <= 0) return fail(why, "skeleton without nodes");
    if (b->hara_node < 0 || b->hara_node >= b->modelnum) return fail(why, "hip node out of range");
    const KFORMAT* kf = img.array<KFORMAT>(b->kformat, u32(b->modelnum));
    if (!kf) return fail(why, "nodes past the end");
    for (int n = 0; n < b->modelnum; ++n) {
      if (!img.cstr(kf[n].name)) return fail(why, "node name past the end");
      // The tree walk below sees just the nodes reachable from node 0; this loop covers the others
      // as well.
      if (kf[n].nbChildren < 0 || kf[n].nbChildren > KFORMAT_CHILDREN_MAX)
        return fail(why, "too many children");
    }
    if (!check_tree(img, kf, b->modelnum, why)) return false;
  }
  return true;
}

// Reads and checks a file; false (and a trace) for a missing or bad one.
bool load_checked(const char* path, bool (*check)(const prj::DataImage&, const char**), LoadedFile* out) {
  u8* data = static_cast<u8*>(read_file(path));
  if (!data) {
    prj_tracef("motion: cannot read %s\n", path);
    return false;
  }
  // The size belongs to the latest read, so no other file may be read between the two calls.
  size_t size = get_last_file_size();
  const char* why = "";
  if (!check(prj::DataImage(data, size), &why)) {
    prj_tracef("motion: %s refused: %s\n", path, why);
    free_file(data);
    return false;
  }
  // Ownership of the buffer passes to out here. On the failing paths above, out is left as it was.
  out->data = data;
  out->size = size;
  out->reference = 1;
  return true;
}

// Resetting the whole record makes a second release do nothing and lets the queries see the file
// as not loaded.
void release(LoadedFile* f) {
  if (f->data) free_file(f->data);
  *f = LoadedFile();
}

const LoadedFile* set_of(int mot_no) {
  const LoadedFile& f = motion_data[clamp_set(get_motion_xmb(mot_no))];
  return f.data ? &f : nullptr;
}

// The clamped index of a motion in its loaded set, -1 when the set is empty.
int index_of(const LoadedFile& f, int mot_no) {
  const MotionSetHeader* h = f.img().at<MotionSetHeader>(0);
  if (h->num == 0) return -1;
  // The low 16 bits are never negative, so only the upper end needs clamping. In a set of 100
  // motions, id -1 has index 65535 and yields 99.
  int idx = get_motion_index(mot_no);
  return idx >= int(h->num) ? int(h->num) - 1 : idx;
}

const BoneFileHeader* bone_header() {
  return bone_data.data ? bone_data.img().at<BoneFileHeader>(0) : nullptr;
}

}  // namespace

bool check_motion_set_image(const void* data, size_t size, const char** why) {
  return check_set_image(prj::DataImage(data, size), why);
}

bool check_bone_image(const void* data, size_t size, const char** why) {
  return check_bone_image_(prj::DataImage(data, size), why);
}

DBPTR init_motion() {
  // Starting from nothing keeps a repeated init from adding references. Only the database is
  // returned: a motion set or skeleton file that failed to load shows up later as null or zero
  // from the queries.
  dest_motion();
  load_motion(XMB_MAN);
  if (!bone_data.data) load_checked(kBoneFile, check_bone_image_, &bone_data);
  return init_motion_database();
}

void dest_motion() {
  // Releases without regard to the reference count, so callers that still hold a load lose the
  // file too.
  for (LoadedFile& f : motion_data) release(&f);
  release(&bone_data);
  dest_motion_database();
}

bool load_motion(int set) {
  LoadedFile& f = motion_data[clamp_set(set)];
  // A set already in memory is only counted, so each successful load needs its own free_motion.
  if (f.data) {
    ++f.reference;
    return true;
  }
  char path[64];
  std::snprintf(path, sizeof path, "rom/%s", xmbinfo[clamp_set(set)].file);
  return load_checked(path, check_set_image, &f);
}

bool load_motion_request(int set) {
  // True only when this very call loaded the file; a set already present gives false and gains no
  // reference.
  if (motion_data[clamp_set(set)].data) return false;
  return load_motion(set);
}

bool load_motion_all() { return load_motion(XMB_MAN); }

bool free_motion(int set) {
  LoadedFile& f = motion_data[clamp_set(set)];
  // After two loads the first free takes the count from 2 to 1 and the second releases the file.
  // Freeing an unloaded set changes nothing and still returns true.
  if (f.data && --f.reference <= 0) release(&f);
  return true;
}

bool free_motion_all() { return free_motion(XMB_MAN); }

DBPTR init_motion_database() {
  dest_motion_database();
  motion_database = prj_init_database(kMotionDbFile);
  return motion_database;
}

void dest_motion_database() {
  if (motion_database) prj_dest_database(motion_database);
  motion_database = nullptr;
}

int get_motid(const char* name) {
  // Test for -1 before using the result as a motion id: the motion queries clamp instead of
  // refusing, and would take -1 as the last motion of the set.
  if (!motion_database || !name) return -1;
  return prj_get_db_value_from_name(motion_database, name, -1);
}

int get_motion_num(int xmb) {
  const LoadedFile& f = motion_data[clamp_set(xmb)];
  return f.data ? int(f.img().at<MotionSetHeader>(0)->num) : 0;
}

const MotionData* get_motion_data(int mot_no) {
  const LoadedFile* f = set_of(mot_no);
  int idx = f ? index_of(*f, mot_no) : -1;
  if (idx < 0) return nullptr;
  prj::DataImage img = f->img();
  const MotionSetHeader* h = img.at<MotionSetHeader>(0);
  return img.at<MotionData>(img.array<u32>(h->data_table, h->num)[idx]);
}

const char* get_motion_name(int mot_no) {
  const LoadedFile* f = set_of(mot_no);
  int idx = f ? index_of(*f, mot_no) : -1;
  if (idx < 0) return nullptr;
  prj::DataImage img = f->img();
  const MotionSetHeader* h = img.at<MotionSetHeader>(0);
  return img.cstr(img.array<u32>(h->name_table, h->num)[idx]);
}

float get_motion_length(int mot_no) {
  const MotionData* m = get_motion_data(mot_no);
  return m ? float(m->motleng) : 0.0f;
}

bool get_motion_streams(int mot_no, MotionStreams* out) {
  const MotionData* m = get_motion_data(mot_no);
  if (!m || !out) return false;
  // set_of cannot be null here, since get_motion_data found the record through it. On failure out
  // stays unwritten.
  prj::DataImage img = set_of(mot_no)->img();
  out->curve = img.base() + m->curve;
  out->curve_num = m->curve_param_num;
  out->value = img.array<u16>(m->value, m->value_param_num);
  out->value_num = m->value_param_num;
  return true;
}

const char* get_xmb_name(int xmb) { return xmbinfo[clamp_set(xmb)].name; }

int get_bone_num() {
  const BoneFileHeader* h = bone_header();
  return h ? int(h->num) : 0;
}

const BoneData* get_bone_data(int bone) {
  const BoneFileHeader* h = bone_header();
  // Skeleton numbers out of range are refused, not clamped as motion ids are.
  if (!h || bone < 0 || u32(bone) >= h->num) return nullptr;
  prj::DataImage img = bone_data.img();
  return img.at<BoneData>(img.array<u32>(h->data_table, h->num)[bone]);
}

const char* get_bone_name(int bone) {
  if (!get_bone_data(bone)) return nullptr;
  const BoneFileHeader* h = bone_header();
  prj::DataImage img = bone_data.img();
  return img.cstr(img.array<u32>(h->name_table, h->num)[bone]);
}

const KFORMAT* get_bone_node(int bone, int nid) {
  const BoneData* b = get_bone_data(bone);
  if (!b || nid < 0 || nid >= b->modelnum) return nullptr;
  return &bone_data.img().array<KFORMAT>(b->kformat, u32(b->modelnum))[nid];
}

const char* get_bone_node_name(int bone, int nid) {
  const KFORMAT* k = get_bone_node(bone, nid);
  return k ? bone_data.img().cstr(k->name) : nullptr;
}

const u16* get_bone_node_children(int bone, int nid) {
  const KFORMAT* k = get_bone_node(bone, nid);
  if (!k || k->nbChildren <= 0) return nullptr;
  return bone_data.img().array<u16>(k->children, u32(k->nbChildren));
}
