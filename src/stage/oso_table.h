// The stage object behaviour table: strength, hardness, callbacks, collision,
// effects and sounds of a stage object kind, by its set and index.
#pragma once
#include "core/types.h"
#include "stage/oso_arrange.h"

constexpr int OSOVAR_SIZE = 128;
typedef struct tag_OsoVar {
  u8 w[OSOVAR_SIZE];
} OsoVar;

typedef void (*OsoCallback)(int id, OsoVar* var);
typedef struct tag_OsoFunc {
  OsoCallback init, ctrl, disp, exit;
} OsoFunc;

enum : i32 {
  OSO_COLI_NONE = 0,  // ends a collision list
  OSO_COLI_CULLING = 1,
  OSO_COLI_BALL = 2,
  OSO_COLI_PLANE = 3,
  OSO_COLI_FIELD = 4,
};
// One collision entry, as stored in a set file. For a FIELD entry data is the
// collision field name and bit 0 of nb_data keeps the field while the object
// animates; for the other kinds data is an offset into the file that nothing
// reads. mdl bits 0..7 select the node (0 the root, n node n).
typedef struct tag_OsoColi {
  i32 type;
  i32 nb_data;
  u32 data;
  u32 mdl;
} OsoColi;

typedef struct tag_OsoMisc {
  i32 item_ofs;
  i32 score;
} OsoMisc;

typedef struct tag_OsoEff {
  float shockwave_r;
  i32 impact_type;
  float impact_scl;
  i32 exp_type;
  float exp_scl;
  i32 fire_type;
  float fire_scl;
} OsoEff;

typedef struct tag_OsoSe {
  i32 hit_se, break_se;
} OsoSe;

// Pointer members may be null.
typedef struct tag_OsoTbl {
  i32 strength, hardness;  // copied into the object when it is created
  i32 projtex;
  const OsoFunc* func;
  const OsoColi* coli;  // replaces the data file's collision list
  const OsoMisc* misc;
  const OsoEff* eff;
  const OsoSe* se;
} OsoTbl;
typedef OsoTbl OSOTBL;

// The behaviour row of a kind, or null: only sets 1 (view) and 2 (common)
// have row tables.
const OsoTbl* osotGetTable(OSONAME name);
