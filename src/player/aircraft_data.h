// The aircraft kind table and its per-type tables. Tables name their models
// by object name; the names are resolved to object ids once through the
// object name database, again when the database in use is another one
// (callers that reopen it in place call resolve_ac_objids).
#pragma once
#include <vector>

#include "player/aircraft.h"

// The kind table row of a type with its ids resolved; null outside 1..42.
const AcInfo* get_ac_info(int acid);
// The kind table row without resolving (row 0 is all null).
AcInfo* ac_info_row(int acid);
// Resolves every model name of the tables through get_objid now.
void resolve_ac_objids();
// A part list or level set by its table name ("ac_parts_f14d_l", "ac_lod_b52g");
// null when no table has that name.
const AcParts* find_ac_parts(const char* table);
const AcLod* find_ac_lod(const char* table);

// The searchlight's and the alarm's lamp models, resolved with the tables.
enum AcEffectModel : i32 {
  AC_EFMDL_SEARCHLIGHT_CONE,
  AC_EFMDL_SEARCHLIGHT_PLANE,
  AC_EFMDL_ALERT_CONE,
  AC_EFMDL_ALERT_BASE,
  AC_EFMDL_ALERT_CAP,
  AC_EFMDL_ALERT_FLARE,
  AC_EFMDL_NUM,
};
OBJID get_ac_effect_objid(AcEffectModel m);

// What a generated model of the placeholder data should look like.
enum AcFamily : i32 {
  AC_FAMILY_FIGHTER,
  AC_FAMILY_BOMBER,
  AC_FAMILY_HELICOPTER,
  AC_FAMILY_SHIP,
  AC_FAMILY_GROUND,
  AC_FAMILY_MISSILE,
  AC_FAMILY_EFFECT,
};
struct AcModelName {
  const char* name;
  OBJSET_INDEX set;
  AcFamily family;
  ACPRTS_ID pid;
  float size;   // length of the whole machine in model units
  i32 colour;   // colour row 0..3
  i32 variant;  // nozzle morph target 0 closed, 1 open; 0 otherwise
  bool flat;    // the far billboard level: one quad facing +z
  bool whole;   // the model stands for the whole machine (single-model levels)
};
// Every model name the tables use, once each.
void get_ac_model_names(std::vector<AcModelName>* out);
