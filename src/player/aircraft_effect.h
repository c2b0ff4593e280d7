// The aircraft model's own effects: boost flames, splash, vapour, heat
// shimmer and exhaust smoke, lights and glows, damage, missile exhaust fire,
// gun flashes and smoke, and the searchlight and alarm lamp placements.
// Nothing here draws: every effect is made through the effect service, by
// way of one table of calls that tests replace with a recorder.
#pragma once
#include "effect/explosion.h"
#include "effect/smoke.h"
#include "enemy/bullet.h"
#include "player/aircraft.h"
#include "player/relmove.h"
#include "render/object.h"
#include "stage/scnenv_data.h"

// Places of a light (AcEfcPntCol::flag).
enum : i32 {
  ACEFCLGT_WL = 0,
  ACEFCLGT_WR = 1,
  ACEFCLGT_BODY_UL = 2,
  ACEFCLGT_BODY_UR = 3,
  ACEFCLGT_BODY_DL = 4,
  ACEFCLGT_BODY_DR = 5,
  ACEFCLGT_NOSE = 6,
  ACEFCLGT_FIN_L = 7,
  ACEFCLGT_FIN_R = 8,
  ACEFCLGT_TAIL = 9,
  ACEFCLGT_SKIP = 10,
};
enum : i32 { ACEFCLGTCOL_RED = 0, ACEFCLGTCOL_GREEN = 1, ACEFCLGTCOL_WHITE = 2 };
enum : i32 { ACEFCLGTACT_NONE = 0, ACEFCLGTACT_BLINK = 1 };
enum : i32 { ACEFCBOOST_FLAME = 1, ACEFCBOOST_SHIM = 2, ACEFCBOOST_SMK = 4 };
enum : i32 { ACEFCDMG_FLAG_COLI = 1 };
enum : i32 {
  ACEFCDMG_SPARK = 0,
  ACEFCDMG_FIRE = 1,
  ACEFCDMG_SMOKE = 2,
  ACEFCDMG_FLD_F = 3,
  ACEFCDMG_FLD_L = 4,
  ACEFCDMG_FLD_R = 5,
  ACEFCDMG_HITSMK = 6,
  ACEFCDMG_HITFIRE = 7,
};

// The impact each bullet kind shows on a player aircraft and on an enemy.
struct BltKindEfcInfo {
  AcEfcDamEfc de_ply[BLT_KIND_MAX];
  AcEfcDamEfc de_ene[BLT_KIND_MAX];
};
extern const BltKindEfcInfo damefc_default_tbl;
// The impact of a bullet kind in a table of 15; a kind outside 0..14 (or a
// null table) has none: type -1.
AcEfcDamEfc get_damefc(const AcEfcDamEfc* tbl, i32 kind);

// Everything the effects reach outside this module. The real table calls the
// effect service, the camera, the scene environment and the bullet table.
struct AcEfcEnv {
  EfHd (*smoke_create)(EfcSmokeType type, EfcRelMatIndex rel, const EfcSmokeParam* p);
  bool (*smoke_update)(EfHd h, const EfcSmokeParam* p);
  bool (*smoke_delete)(EfHd h, bool imm);
  void (*smoke_set_delete_callback)(EfHd h, void (*func)(void*), void* args);
  void (*smoke_set_alpha)(EfHd h, float alpha);
  bool (*smoke_set_inertia)(EfHd h, const Vector3f* inertia);
  EfHd (*oso_boost)(const Matrix4f& mat, float ratio, const float* ofs, const float* scl);
  EfHd (*oso_emy_boost)(const Matrix4f& mat, const float* ofs, const float* scl);
  EfHd (*oso_splash)(const Matrix4f& mat, float ratio, bool is_game_mode);
  EfHd (*oso_mat)(OSONAME oso, const Matrix4f* mat, const EfcOsoFlag* flag, ObjPriority prio);
  EfHd (*oso_msl_fire)(OSONAME oso, OSONAME oso_alpha, const Vector3f& pos, const Vector3f& rot,
                       const Vector3f& scl, float alpha);
  EfHd (*oso_muzzle)(const Matrix4f* mat, const Vector3f* ofs, float scl);
  void (*update_param)(EfHd h, int* ip, float* fp, Matrix4f* mp);
  void (*close)(EfHd& h);
  void (*impact)(EfcImpactType type, const EfcImpactParam& param, EfHd* hd);
  EfHd (*explosion)(EfcExplosionType type, Vector3f* pos, Vector3f* spd, Matrix4f* mat,
                    BaseRelmoveStage stage);
  void (*light_point)(int type, const Point3f* pos);
  bool (*push_camera)(int id);
  bool (*pop_camera)();
  Matrix4f* (*camera_matrix)(Matrix4f* out);
  Vector3f* (*camera_position)(Vector3f* out);
  bool (*cutscene)();
  ScnEnvTimezone (*timezone)();
  float (*msl_fire_alpha)();
  bool (*hd_screen)();  // screen mode 12
  ACLOD (*lod)(ACID acid, const Vector3f& pos);
  void (*relmove_speed)(BaseRelmoveKind kind, Vector3f* spd);
  int (*bullet_attr)(int kind);
  float (*time_ratio)();
};
// Null restores the real table.
void set_ac_efc_env(const AcEfcEnv* env);
const AcEfcEnv& get_ac_efc_env();

// The per-frame dispatcher (called by ctrl_aircraft).
void ctrl_effect(AirCraft* ac, const AcState* st);

// Family steps.
void ctrl_effect_boost(AirCraft* ac, const AcEfc* efc, const AcState* st);
void ctrl_effect_vapor_player(AirCraft* ac, const AcEfc* efc, const AcState* st);
void ctrl_effect_vapor_enemy(AirCraft* ac, const AcEfc* efc, const AcState* st);
void ctrl_effect_shimmer(AirCraft* ac, const AcEfc* efc, const AcState* st);
void ctrl_effect_light(AirCraft* ac, const AcEfc* efc, const AcState* st);
void ctrl_effect_damage(AirCraft* ac, const AcEfc* efc, const AcState* st);
void ctrl_effect_damage_enemy(AirCraft* ac, const AcEfcPntDmg* dmg, const AcState* st,
                              const AcEfcDamEfc* damefc);
void ctrl_effect_damage_player(AirCraft* ac, const AcEfcPntDmg* dmg, const AcState* st, const AcEfcPnt* wp,
                               const AcEfcDamEfc* damefc);
void ctrl_effect_fire(AirCraft* ac, const AcEfc* efc, const AcState* st);
void ctrl_effect_gun_smoke(AirCraft* ac, const AcWpn* wpn, const AcState* st);
void ctrl_effect_sl(AirCraft* ac, const AcState* st);
void ctrl_effect_alarm(AirCraft* ac, const AcState* st);

// Closes the exhaust fire and its two smokes.
void dest_effect_fire(AirCraft* ac);
// The vapour smoke's deletion callback: slot is the object's handle.
void delete_vapor_callback(void* slot);
// Smoke type of a light by colour and time zone.
EfcSmokeType get_light_color(i32 col, ScnEnvTimezone tz);
