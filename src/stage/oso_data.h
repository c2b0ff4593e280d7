// Stage object set files ("rom/oso_view.bin", "rom/oso_common.bin"): the
// record formats, the image check and the loaded sets. A loaded image keeps
// its offsets; the loader only writes each model's object id and each
// record's culling ball into it. Records are reached through the accessors,
// which never leave the image.
#pragma once
#include "core/dataimage.h"
#include "core/prjutil.h"
#include "core/spline.h"
#include "core/types.h"
#include "render/object.h"
#include "render/objset.h"
#include "stage/oso_table.h"

enum OSO_SET : i32 { OSO_SET_NULL = 0, OSO_SET_VIEW = 1, OSO_SET_COMMON = 2, OSO_SET_MAX = 3 };
enum : i32 { OSO_SRC_DYN = 0, OSO_SRC_BEFORE = 1, OSO_SRC_AFTER = 2, OSO_SRC_MAX = 3 };

// Option bits of a model's flag; bits 24..31 are the frames per pattern.
enum : u32 {
  OSO_MDLF_BBP = 1u << 0,
  OSO_MDLF_BBC = 1u << 1,
  OSO_MDLF_NO_CLIP = 1u << 2,
  OSO_MDLF_LOOP = 1u << 3,
  OSO_MDLF_SRCCOLOR = 1u << 4,
  OSO_MDLF_BBY = 1u << 5,
  OSO_MDLF_MERGED = 1u << 6,
  OSO_MDLF_BBZ = 1u << 7,
  OSO_MDLF_LOOP_BEFORE = 1u << 8,
  OSO_MDLF_LOOP_AFTER = 1u << 9,
};
inline u32 oso_mdl_ptc(u32 flag) { return flag >> 24; }

enum OsoFcType : i32 {
  OSO_FC_END = -1,
  OSO_FC_TX = 0, OSO_FC_TY, OSO_FC_TZ,
  OSO_FC_RX, OSO_FC_RY, OSO_FC_RZ,
  OSO_FC_SX, OSO_FC_SY, OSO_FC_SZ,
  OSO_FC_VI, OSO_FC_TR,
  OSO_FC_TEXU0, OSO_FC_TEXU1, OSO_FC_TEXU2, OSO_FC_TEXU3,
  OSO_FC_TEXV0, OSO_FC_TEXV1, OSO_FC_TEXV2, OSO_FC_TEXV3,
  OSO_FC_TEXR0, OSO_FC_TEXR1, OSO_FC_TEXR2, OSO_FC_TEXR3,
  OSO_FC_R, OSO_FC_G, OSO_FC_B,
  OSO_FC_GP1,
  OSO_FC_BL0, OSO_FC_BL1, OSO_FC_BL2,
  OSO_FC_MAX,
};

// ---- File records (little-endian, offsets from the file start, 0 none).
struct OsoSrc {
  i32 nb_node;
  u32 mdl;
  float start_sec, end_sec;
};
struct OsoData {
  OsoSrc src[OSO_SRC_MAX];
  u32 coli;
  i32 nb_all_node;
  i32 nb_all_spline;
  ColiBall culling;
  u32 name;
};
struct OsoMdl {
  u32 flag;
  u32 str;
  u32 obj;  // written at load
  float pos[3], rot[3], scl[3];
  i16 nb_spline;
  i16 nb_child;
  u32 child, sibling, dyn;
};
struct OsoDyn {
  i32 type;
  FCDATA_FILE fd;
};
static_assert(sizeof(OsoSrc) == 16 && sizeof(OsoData) == 80 && sizeof(OsoMdl) == 64 && sizeof(OsoDyn) == 12 &&
                  sizeof(OsoColi) == 16,
              "stage object records keep their file sizes");

constexpr int OSO_RECORD_MAX = 256;
constexpr int OSO_NODE_MAX = 4096;
// Child nesting of a model tree; deeper trees (and every cycle) are refused.
constexpr int OSO_TREE_DEPTH_MAX = 32;

// One set: the file image and which records may be created.
struct OsoSet {
  u8* data;  // the file image (read_file), null when not loaded
  size_t size;
  i32 loaded;
  i32 nb_data;
  u8 usable[OSO_RECORD_MAX];  // 0: its trees hold more models than its nb_all_node
};

// Checks a set image: the offset table (at most 256 records), every record,
// model tree (depth and size bounded, so cycles are refused), curve list and
// its keys, name and collision list (types 0..4). Returns the record count,
// or -1 for a bad image. usable (256 entries, may be null) receives per
// record whether its trees fit in its nb_all_node.
int oso_check_image(const void* data, size_t size, u8* usable);

// The services the stage objects take from the object sets and the object
// queue; tests replace them (null restores the real ones).
struct OsoObjEnv {
  OBJID (*objid)(const char* name);
  const BSphere* (*bsphere)(OBJID id, BSphere* out);
  void (*put)(OBJID id);
  void (*put_immediate)(OBJID id);
  void (*put_morphing)(const OBJID* list, int num, float weight);
  void (*pre_process)(ObjProcFunc func, UD32 arg);
  void (*post_process)(ObjProcFunc func, UD32 arg);
  void (*apply_matrix)();  // the current matrix to the GL model-view
};
void oso_set_obj_env(const OsoObjEnv* env);
const OsoObjEnv& oso_obj_env();

// Accessors over a loaded set; null when the offset leaves the image.
const OsoData* oso_record(const OsoSet& s, int index);
const OsoMdl* oso_mdl(const OsoSet& s, u32 off);
const char* oso_str(const OsoSet& s, u32 off);
const OsoDyn* oso_dyn(const OsoSet& s, u32 off);  // the list's first entry
const OsoColi* oso_coli(const OsoSet& s, u32 off);
FCDATA oso_curve(const OsoSet& s, const OsoDyn& d);
inline Vector3f oso_vec(const float* v) { return Vector3f(v[0], v[1], v[2]); }

// Loads a set into s unless it is loaded: the object ids of its models (names
// lower-cased) and the records' culling balls. The record count; 0 when the
// file cannot be read or is refused (the set stays unloaded).
int oso_load_set_into(OsoSet* s, int set);
void oso_free_set(OsoSet* s);
// The file name of a set, or null.
const char* oso_set_file(int set);
// The culling ball over a model tree under the current matrix: the number of
// models counted (the walk stops at a model whose object has no sphere).
int oso_calc_culling(const OsoSet& s, ColiBall* culling, const OsoMdl* mdl);
