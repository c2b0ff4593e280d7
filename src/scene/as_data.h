// The cut-scene table, the depth-of-field windows of each scene and the
// small lookup tables the commands read.
#pragma once
#include "core/types.h"

enum AutoSceneID : int {
  ASID_NULL = 0,
  ASID_TEST,
  ASID_P010P010, ASID_P010P020, ASID_P010P030, ASID_P010P040,
  ASID_E010A010, ASID_E010A020, ASID_E010A030,
  ASID_A000A010, ASID_A000A020, ASID_A000A030, ASID_A000A040, ASID_A000A050, ASID_A000A060, ASID_A000A070,
  ASID_A000A080, ASID_A000A090, ASID_A000A100, ASID_A000A110, ASID_A000A120, ASID_A000A130, ASID_A000A140,
  ASID_A000A150,
  ASID_A010A010, ASID_A010A020, ASID_A010A030, ASID_A010A040,
  ASID_H010A010, ASID_H010A020, ASID_H010A030,
  ASID_S010A010, ASID_S010A020, ASID_S010A030,
  ASID_S020A010, ASID_S020A020, ASID_S020A030,
  ASID_M010A010, ASID_M010A020, ASID_M010A030,
  ASID_Z010A010, ASID_Z010A020, ASID_Z010A030, ASID_Z010A040, ASID_Z010A050, ASID_Z010A060,
  ASID_Z020A010, ASID_Z020A020, ASID_Z020A030, ASID_Z020A040, ASID_Z020A050, ASID_Z020A060,
  ASID_Z030A010, ASID_Z030A020, ASID_Z030A030, ASID_Z030A040, ASID_Z030A050, ASID_Z030A060,
  ASID_R010A010, ASID_R020A010,
  ASID_MAX
};
static_assert(ASID_H010A010 == 28 && ASID_M010A010 == 37 && ASID_R020A010 == 59, "scene ids");

inline bool is_valid_asid(int id) { return id > ASID_NULL && id < ASID_MAX; }

enum : i16 { ASDTBL_MEMORY = 0, ASDTBL_FILE = 1, ASDTBL_REFERENCE = 2 };

enum : i16 {
  ASD_ATTR_SKIP = 0x1,
  ASD_ATTR_NORMAL = 0x2,
  ASD_ATTR_SKIP_LAST = 0x4,
  ASD_ATTR_CAMERA0 = 0x40,
  ASD_ATTR_GROUP = 0x80,
};

// A scene image already in memory (table rows of type 0).
struct AsdMemImage {
  const void* image;
  size_t size;
};

struct ASD_REFOFS {
  i32 asid;
  float px, py, pz, ry;
};

// A program track: a track added after the file's tracks; it carries no data.
struct ASD_PROGRAM_TRACK {
  i32 kind;  // -1 ends a list
};

struct ASDTBL {
  i16 type;
  i16 attr;
  const void* data;  // by type: AsdMemImage, file name, ASD_REFOFS
  const ASD_PROGRAM_TRACK* program_track;
  i32 next;
};

// Rows 0..59; row 0 is empty. Writable so that a test can place an in-memory
// scene in a row.
extern ASDTBL autoscene_data_table[ASID_MAX];

// A copy of row asid; row 0 for an id outside the table.
ASDTBL get_autoscene_data(int asid);
// The file name of a scene id ("as_test.bin"), or null.
const char* get_autoscene_file_name(int asid);

struct AsFltDofData {
  float start, end;
  bool sw;
  u32 f_dof_max, b_dof_max;
};

struct AsFltDofDataTbl {
  i32 num;
  const AsFltDofData* data;
};
extern const AsFltDofDataTbl as_flt_dof_data_tbl[ASID_MAX];

// The first window of scene asid covering frame; false when none does.
bool get_as_flt_dof_data_by_frame(int asid, float frame, AsFltDofData* data);

// Accessors of the command tables; indexes are clamped into each table.
i32 asd_get_face_look(int look);
i32 asd_get_face_mouth(int mouth);
i32 asd_get_weapon(int wid);
i32 asd_get_property(int id);
i32 asd_get_arms_hand(int hid);
i32 asd_get_hand_kind(int form);
