// Collision field sets, the entry table and the query selection.
//
// Sets are reference counted; a set whose file could not be read keeps its
// count (frees stay paired with loads) but counts as unloaded, so the next
// load tries the read again. Entries fill positions 0..nb_field-1 in entry
// order; slot numbers (part of the id) are handed out smallest first.
#include "stage/field.h"

#include "core/file.h"
#include "core/prjutil.h"
#include "stage/field_data.h"

// Owns the module state and carries collision fields from set files into the entry table. A set is
// read and checked first; entering a field then points a table entry at one of that set's checked
// views, and later calls reach the entry through its id. A set must therefore be loaded before its
// fields are entered, and dropping it leaves those entries without data. Face switches are written
// into the loaded set image, so entries of the same field share them until that image is dropped.
FldWork fld_work;

namespace {

const char* const st_filename[FLD_SET_MAX] = {
    "",
    "rom/fld_test.bin",
    "rom/fld_sea.bin",
    "rom/fld_vly.bin",
    "rom/fld_prl01.bin",
    "rom/fld_mch01.bin",
    "rom/fld_cyn01.bin",
    "rom/fld_pln.bin",
    "rom/fld_ice01.bin",
    "rom/fld_bse02.bin",
};

// The sets each stage loads, zero-terminated.
const u8 st_loadset[FLD_STAGE_MAX][2] = {
    {0}, {0}, {6, 0}, {0}, {0}, {0}, {3, 0}, {3, 0}, {0}, {8, 0},  // 0..9
    {0}, {0}, {5, 0}, {0}, {0}, {0}, {9, 0}, {6, 0}, {0}, {4, 0},  // 10..19
    {0}, {0}, {0},    {0}, {0}, {0}, {0},    {0},                  // 20..27
};

// No stage list names this set, so the reference taken in fldInit is untouched by stage loads and
// frees.
constexpr int kResidentSet = 7;

// Set 0 is refused because 0 ends the lists in st_loadset.
bool set_ok(int set) { return set >= 1 && set < FLD_SET_MAX; }
int clamp_stage(int id) { return id < 0 ? 0 : id >= FLD_STAGE_MAX ? FLD_STAGE_MAX - 1 : id; }

// Entries point into s.fields, whose views point into the image, so both must be cut loose here.
// Loading the set again does not reconnect them; the fields have to be entered anew.
void drop_file(int set) {
  FldSet& s = fld_work.set[set];
  free_file(s.data);
  s.data = nullptr;
  s.size = 0;
  s.nb_data = 0;
  // Entries made from the set stay in the table but lose their data.
  for (int i = 0; i < fld_work.nb_field; ++i)
    if (fld_work.field[i].set == set) {
      fld_work.field[i].field_data = nullptr;
      fld_work.field[i].cflag = 0;
    }
}

bool read_set(int set) {
  FldSet& s = fld_work.set[set];
  u8* data = static_cast<u8*>(read_file(st_filename[set]));
  if (!data) {
    prj_tracef("fldLoadSet: cannot read %s\n", st_filename[set]);
    return false;
  }
  const size_t size = get_last_file_size();
  const char* why = nullptr;
  const int n = fld_check_set(data, size, s.fields, &why);
  if (n < 0) {
    prj_tracef("fldLoadSet: %s refused: %s\n", st_filename[set], why);
    free_file(data);
    return false;
  }
  // The record is marked loaded only after the check passes, so a refused image leaves data null
  // and entry_field_data turns the set away.
  s.data = data;
  s.size = size;
  s.nb_data = n;
  return true;
}

// Closes the gap so live entries stay contiguous and in order. Ids move with their entries, but a
// FIELD pointer at or beyond i now refers to a different entry.
void remove_at(int i) {
  for (int k = i; k < FLD_ENTRY_MAX - 1; ++k) fld_work.field[k] = fld_work.field[k + 1];
  fld_work.field[FLD_ENTRY_MAX - 1] = FIELD();
  --fld_work.nb_field;
}

// One bit per slot, which fits 64 entries exactly. With slots 0, 1 and 3 taken the mask is 1011 in
// binary and slot 2 is returned.
int free_slot() {
  u64 used = 0;
  for (int i = 0; i < fld_work.nb_field; ++i) used |= u64(1) << fld_work.field[i].entry;
  for (int slot = 0; slot < FLD_ENTRY_MAX; ++slot)
    if (!(used & (u64(1) << slot))) return slot;
  return -1;
}

int entry_field_data(int fldname, int attr, int stage) {
  if (fldname < 0 || fldname > 1023) return 0;
  // Name 197 splits into set 3 and index 5; in slot 2 its id becomes 197 + 2048 = 2245. Since the
  // set is at least 1, a valid id is never 0, which leaves 0 free to mean failure.
  const int set = (fldname >> 6) & 15, index = fldname & 63;
  if (!set_ok(set)) return 0;
  const FldSet& s = fld_work.set[set];
  if (s.reference == 0 || !s.data || index >= s.nb_data) return 0;
  if (fld_work.nb_field >= FLD_ENTRY_MAX) return 0;
  const int slot = free_slot();
  if (slot < 0) return 0;
  FIELD& f = fld_work.field[fld_work.nb_field];
  const i32 tflag = f.tflag;
  f = FIELD();
  f.id = fldname | slot << 10;
  f.field_data = &s.fields[index];
  f.entry = slot;
  f.version = s.fields[index].version;
  f.attr = attr;
  // Only entries with attribute bit 0 start out examined; attr 2 stays off until fldSwitchData or
  // fldSetCheckFlag turns it on.
  f.cflag = attr & 1;
  f.is_stage = stage;
  f.set = set;
  f.mat.setIdentity();
  f.imat.setIdentity();
  f.tflag = tflag;
  ++fld_work.nb_field;
  return f.id;
}

}  // namespace

FIELD* fld_find(i32 field_id) {
  if (field_id == 0) return nullptr;
  for (int i = 0; i < fld_work.nb_field; ++i)
    if (fld_work.field[i].id == field_id) return &fld_work.field[i];
  return nullptr;
}

FIELD* fld_find_face(i32 face_id, i32* index) {
  // The shift is unsigned because slots 32 and up set the top bit of a face id, and a signed shift
  // would smear it into the field id.
  FIELD* f = fld_find(i32(u32(face_id) >> 16));
  const i32 i = face_id & 0xFFFF;
  if (!f || !f->field_data || i >= f->field_data->face_num) return nullptr;
  *index = i;
  return f;
}

void fld_make_face(const FieldData& fd, i32 index, Face* out) {
  const FldFaceRec& r = fd.face[index];
  const Vec3& n = fd.normal[u16(r.normal)];
  out->l = n.x, out->m = n.y, out->n = n.z;
  out->p = fd.position[u16(r.position)];
  for (int k = 0; k < 4; ++k) out->v[k] = r.vertex[k];
}

int fldInit() {
  // Images are released first, since resetting the record would lose their pointers.
  for (int s = 1; s < FLD_SET_MAX; ++s)
    if (fld_work.set[s].data) free_file(fld_work.set[s].data);
  fld_work = FldWork();
  fldLoadSet(kResidentSet);
  return 1;
}

int fldLoadSet(int set) {
  if (!set_ok(set)) return 0;
  FldSet& s = fld_work.set[set];
  ++s.reference;
  if (s.data) return 1;
  return read_set(set) ? 1 : 0;
}

int fldFreeSet(int set) {
  if (!set_ok(set)) return 0;
  FldSet& s = fld_work.set[set];
  if (--s.reference > 0) return 1;
  // A surplus free would otherwise leave -1, and the next load would bring the count to 0, which
  // entry_field_data treats as not loaded.
  s.reference = 0;
  if (!s.data) return 0;
  drop_file(set);
  return 1;
}

int fldLoadData(int stage_id) {
  for (const u8* p = st_loadset[clamp_stage(stage_id)]; *p; ++p)
    if (!fldLoadSet(*p)) return 0;
  return 1;
}

int fldFreeData(int stage_id) {
  for (const u8* p = st_loadset[clamp_stage(stage_id)]; *p; ++p) fldFreeSet(*p);
  return 1;
}

int fldGetNbDataInSet(int setnum) {
  // -1 means nobody holds the set; a held set whose read failed gives 0.
  if (setnum < 0 || setnum >= FLD_SET_MAX || fld_work.set[setnum].reference <= 0) return -1;
  return fld_work.set[setnum].nb_data;
}

int fldEntry(int fldname, int stage, int attr) { return entry_field_data(fldname, attr, stage); }

int fldDelete(int field_id) {
  FIELD* f = fld_find(field_id);
  if (!f) return 0;
  remove_at(int(f - fld_work.field));
  return 1;
}

void fld_stage_delete_all() {
  for (int i = 0; i < fld_work.nb_field;) {
    // After a removal the next entry has slid into i, so i must not advance.
    if (fld_work.field[i].is_stage)
      remove_at(i);
    else
      ++i;
  }
}

int fldSetTransform(int field_id, const Pos3* pos, const Rot3* rot) {
  FIELD* f = fld_find(field_id);
  if (!f || !pos || !rot) return 0;
  PrjMatrix m;
  m.init();
  m.translate(*pos);
  m.rotate_zyx(*rot);
  f->mat = m;
  f->imat.invert(m);
  f->tflag = 1;
  return 1;
}

int fldSetMatrix(int field_id, const Matrix4f* mat) {
  FIELD* f = fld_find(field_id);
  if (!f || !mat) return 0;
  f->mat = *mat;
  f->imat.invert(*mat);
  f->tflag = 1;
  return 1;
}

int fldSetCheckFlag(int field_id, int flag) {
  FIELD* f = fld_find(field_id);
  if (!f) return 0;
  f->cflag = flag;
  return 1;
}

int fldSwitchData(int attr) {
  // Overwrites flags set by fldSetCheckFlag: attr 2 turns on entries with attr 2 or 3 and turns
  // off those with attr 1.
  for (int i = 0; i < fld_work.nb_field; ++i) fld_work.field[i].cflag = (attr & fld_work.field[i].attr) ? 1 : 0;
  return 1;
}

void fldSelectId(int fldid) { fld_work.chk_fldid = fldid; }
// Bits accumulate over calls, on top of the initial mask of 1, whereas fldSelectId replaces its
// value.
void fldSetAttrMask(i16 attr) { fld_work.attr_mask = i16(fld_work.attr_mask | attr); }
void fldSetAttrDisable(i16 attr) { fld_work.attr_disable = i16(fld_work.attr_disable | attr); }

int fldSetStageFlag(int field_id, int flag) {
  FIELD* f = fld_find(field_id);
  if (!f) return 0;
  f->is_stage = flag;
  return 1;
}

int fldIsStage(int face_id) {
  const FIELD* f = fld_find(i32(u32(face_id) >> 16));
  return f ? f->is_stage : 0;
}

FIELD* fldGetFieldWork() { return fld_work.field; }
int fldGetNbField() { return fld_work.nb_field; }

int fldSetFaceEnable(int id, int flag) {
  i32 i;
  FIELD* f = fld_find_face(id, &i);
  if (!f) return 0;
  FldFaceRec& r = f->field_data->face[i];
  r.attribute = i16(flag ? (r.attribute | 1) : (r.attribute & ~1));
  return 1;
}

int fldSetFaceGroupEnable(int id, int type, int param, int flag) {
  const FIELD* f = fld_find(id);
  if (!f || !f->field_data) return 0;
  int hits = 0;
  const FieldData& fd = *f->field_data;
  for (i32 i = 0; i < fd.face_num; ++i) {
    FldFaceRec& r = fd.face[i];
    const u16 p = u16(r.param);
    // The top four bits hold the type and the low twelve the parameter: 0x2005 matches type 2,
    // param 5. Reading it as unsigned keeps types 8 to 15 from being sign-extended.
    if ((p >> 12) != u32(type) || (p & 0xFFF) != u32(param)) continue;
    r.attribute = i16(flag ? (r.attribute | 1) : (r.attribute & ~1));
    ++hits;
  }
  return hits ? 1 : 0;
}
