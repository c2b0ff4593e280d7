// The stage world's static tables: stage rows, field sizes, unit tables, unit
// effect tables, the effect functions by kind, the base lines, and the
// catalogue of terrain model names that gives every OBJID of the tables.
//
// The unit tables follow rules (block k of a stage, the k-th record); they are
// filled from those rules once, on first use, in a fixed order, so the model
// catalogue (and with it every OBJID) is the same in the game and in mkrom.
#pragma once
#include <string>
#include <vector>

#include "core/types.h"
#include "core/vecmath.h"
#include "mode/game.h"
#include "render/objset.h"

struct tag_SceneField;
typedef tag_SceneField SceneField;

// Stage ids 0..STAGE_ID_MAX-1 (mode/game.h); -1 and -2 are the connect fields.
constexpr int STAGE_CONN_CLOUD = -1;
constexpr int STAGE_CONN_VALLEY = -2;

// ---- Unit records. objid pairs are full detail, then reduced detail.
struct UnitDataRand {
  int prob;
  OBJID objid[2];
  OBJID objid_env;
  int colifld;
};
struct UnitDataVallay {
  OBJID objid[2];
  OBJID objid_env, objid_trees, objid_godray;
  int colifld;
};
struct UnitDataBase {
  OBJID objid[2];
  OBJID objid_env, objid_inside;
  int colifld;
};
struct UnitDataMts {
  OBJID objid, objid_env, objid_cloud;
  int colifld;
};
struct UnitDataFix {
  OBJID objid[2];
  OBJID objid_env;
  int colifld;
};
struct UnitDataCloud {
  OBJID objid, objid_unkai;
  int colifld;
};
struct UnitDataMch {
  OBJID objid[2];
  OBJID objid_env, objid_cloud;
  int colifld;
};

// ---- Unit effects.
enum UnitEffectType {
  UNIT_EFFECT_TYPE_LIGHT = 0,
  UNIT_EFFECT_TYPE_ERUPT = 1,
  UNIT_EFFECT_TYPE_ERUPT_OSO = 2,
  UNIT_EFFECT_TYPE_FIRE = 3,
  UNIT_EFFECT_TYPE_CHIMNEY = 4,
  UNIT_EFFECT_TYPE_OSO = 5,
  UNIT_EFFECT_TYPE_UNDERCLOUD = 6,
  UNIT_EFFECT_TYPE_MAX = 7,
};
enum UnitEffectLightType {
  UNIT_EFFECT_LIGHT_TYPE_RED = 0,
  UNIT_EFFECT_LIGHT_TYPE_GREEN = 1,
  UNIT_EFFECT_LIGHT_TYPE_WHITE = 2,
  UNIT_EFFECT_LIGHT_TYPE_FLASH = 3,
};
enum UnitEffectBlinkType {
  UNIT_EFFECT_BLINK_TYPE_NONE = 0,
  UNIT_EFFECT_BLINK_TYPE_LINEAR = 1,
  UNIT_EFFECT_BLINK_TYPE_FLASH = 2,
};
struct UnitEffectLight {
  UnitEffectLightType type;
  UnitEffectBlinkType blink;
  Vector3f pos;
  Vector2f scl;
  float col[4];
  float delay;
};
struct UnitEffectSmoke {
  Vector3f pos, vel, inr;
};
struct UnitEffectOso {
  u32 oso;
  Vector3f pos;
};
struct UnitEffectOne {
  UnitEffectType type;
  i32 num;
  const void* param;
};
struct UnitEffect {
  i32 num;
  const UnitEffectOne* ueo;
};
constexpr int UNIT_EFFECT_MAX = 32;  // entries per unit

// ---- Stage and field rows.
typedef void (*FieldInitFunc)(SceneField*);

struct StageData {
  i32 stage;
  const void* unit_data;
  i32 num;
  OBJSET_INDEX objset[3];
  FieldInitFunc init_func;
};

struct AlphaPopup {
  float near_alpha_clip, far_alpha_clip;  // distances, stored negative
  u32 back_grd_color;                     // 0xAARRGGBB; 0x00FFFFFF: from the fog
  bool enable;
};

struct FieldDataTbl {
  float unit_size_x, unit_size_z;
  i32 unit_num_x, unit_num_z;
  i32 unit_disp_x, unit_disp_z;
  i32 unit_disp_func_x, unit_disp_func_z;
  i32 unit_coli_x, unit_coli_z;
  i32 base_x, base_z;
  float spd_ratio;
  float yrot;  // degrees
  AlphaPopup popup, popup_disp_func;
  float cld_hgt, cld_randhgt;
};

struct StageBaseLine {
  i32 num;
  const i32* list;
};

// The stage row of id 0..37, the connect rows of -1 and -2; null otherwise.
const StageData* get_stage_data(int stage);
// The field row of a stage row's id (0..37, -1, -2); null otherwise.
const FieldDataTbl* get_field_data(int stage);
const StageBaseLine* get_stage_base_line(int stage);

// The unit tables by name, for the controllers and the ring shift.
struct UnitTables {
  UnitDataRand sea01[11], sea02[11], desert[9], eur01[8];
  UnitDataVallay vallay[11], vallay2[11];
  UnitDataCloud cloud[25];
  UnitDataMts mountain[68];
  UnitDataBase ice01[8], bse02[13];
  UnitDataMch mch01[10];
  UnitDataFix cyn01[9], ice02[10], ind01[4], vlc01[73], cty01[18], prl01[12], kub02[1], kub03[1], bse01[6],
      snw01[24], connect[1];
};
const UnitTables& unit_tables();

// Effect lists by unit record (null for a table without effects).
struct UnitEffectTables {
  const UnitEffect* cty01;    // 18 rows
  const UnitEffect* ice02;    // 10
  const UnitEffect* vlc01;    // 73
  const UnitEffect* dst01;    // 9
  const UnitEffect* ind01;    // 4
  const UnitEffect* connect;  // 1
};
const UnitEffectTables& unit_effect_tables();

// Model catalogue: the terrain and sky models of a set in index order, as the
// placeholder data writes them; model names are the lower-case OBJID names.
const std::vector<std::string>& stage_model_names(OBJSET_INDEX set);
// The OBJID of a catalogued model, OBJ_NULL when the set does not hold it.
OBJID stage_objid(OBJSET_INDEX set, const char* name);
// The terrain unit size (x, z) of the stages that show a model (0, 0 unknown).
Vector2f stage_model_unit_size(OBJID id);

// Sky models of the sky set (set 24), by name.
OBJID sky_objid(const char* name);

// Field initialisers (the stage controllers).
void init_field_sea01(SceneField*);
void init_field_sea02(SceneField*);
void init_field_mountain(SceneField*);
void init_field_cyn01(SceneField*);
void init_field_cyn02(SceneField*);
void init_field_ice01(SceneField*);
void init_field_ice02(SceneField*);
void init_field_vlc01(SceneField*);
void init_field_ind01(SceneField*);
void init_field_vallay(SceneField*);
void init_field_vallay02(SceneField*);
void init_field_desert(SceneField*);
void init_field_eur01(SceneField*);
void init_field_cloud(SceneField*);
void init_field_cloud02(SceneField*);
void init_field_mch01(SceneField*);
void init_field_cty01(SceneField*);
void init_field_bse01(SceneField*);
void init_field_bse02(SceneField*);
void init_field_bse03(SceneField*);
void init_field_prl01(SceneField*);
void init_field_snw01(SceneField*);
void init_field_snw02(SceneField*);
void init_field_kub02(SceneField*);
void init_field_kub03(SceneField*);
void init_field_cloud_conn(SceneField*);
