// The aircraft model: one data-driven object for every aircraft, ground
// unit, ship and missile drawn as a machine. A type id selects a row of the
// kind table; an object is created for a type, driven once a frame with an
// AcState its owner fills and drawn in the owner's display pass. Owners hold
// a checked handle (slot + generation): a destroyed object's handle is
// refused like a null one.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"
#include "effect/effect.h"
#include "render/objset.h"

struct ColiBall;

enum ACID : i32 {
  ACID_NON = 0,
  ACID_F14D,
  ACID_F15E,
  ACID_FA18E,
  ACID_F4E,
  ACID_F5E,
  ACID_F15E_E,
  ACID_FA18E_E,
  ACID_A10A,
  ACID_B2A,
  ACID_B52G,
  ACID_KC10A,
  ACID_AH64D,
  ACID_AV8B,
  ACID_CH47D,
  ACID_XB70,
  ACID_F14D_E,
  ACID_B2A_AU,
  ACID_F4EY,
  ACID_AAA,
  ACID_NSAM,
  ACID_SHIP_L,
  ACID_SHIP_S,
  ACID_ASAM,
  ACID_SL,
  ACID_QSAMRAD,
  ACID_QSAMLAN,
  ACID_LASER,
  ACID_DDG,
  ACID_AAA2,
  ACID_AAA3,
  ACID_NUCLEAR,
  ACID_SS,
  ACID_ALARM,
  ACID_AIM9,
  ACID_AIMX,
  ACID_SAM,
  ACID_CM,
  ACID_CM_AU,
  ACID_CM_HDGP,
  ACID_F14D_LV,
  ACID_F15E_LV,
  ACID_FA18E_LV,
  ACID_NUM,  // 43
};

enum ACPTN : i32 { ACPTN_FLIGHT = 0, ACPTN_REFUEL = 1, ACPTN_GEAR = 2, ACPTN_NUM = 3 };

enum ACLOD : i32 {
  ACLOD_L = 0,
  ACLOD_M = 1,
  ACLOD_S = 2,
  ACLOD_Z = 3,
  ACLOD_MAX = 4,
  ACLOD_AUTO = 5,  // by projected size
  ACLOD_NONE = 6,  // the stored level
};

enum ACLOD_ATTR : i32 { ACLOD_ATTR_NON = 0, ACLOD_ATTR_LOD = 1 };
enum ACMNV : i32 { ACMNV_NON = 0, ACMNV_ROLLING = 1 };

enum ACPRTS_ID : i32 {
  ACPRTS_NON,
  ACPRTS_BODY,
  ACPRTS_NOZZLE,
  ACPRTS_WL,
  ACPRTS_WR,
  ACPRTS_EL,
  ACPRTS_ER,
  ACPRTS_ABU,
  ACPRTS_ABD,
  ACPRTS_RL,
  ACPRTS_RR,
  ACPRTS_FL1L,
  ACPRTS_FL2L,
  ACPRTS_FL3L,
  ACPRTS_FL1R,
  ACPRTS_FL2R,
  ACPRTS_FL3R,
  ACPRTS_ARL,
  ACPRTS_ARR,
  ACPRTS_SLL,
  ACPRTS_SL1L,
  ACPRTS_SL2L,
  ACPRTS_SLR,
  ACPRTS_SL1R,
  ACPRTS_SL2R,
  ACPRTS_SPL,
  ACPRTS_SPR,
  ACPRTS_AIL,
  ACPRTS_AIR,
  ACPRTS_MR,
  ACPRTS_TR,
  ACPRTS_STER_F,
  ACPRTS_DUMP_RUL,
  ACPRTS_SUS_RL,
  ACPRTS_DUMP_RUR,
  ACPRTS_SUS_RR,
  ACPRTS_SUS_F,
  ACPRTS_TIRE_RL,
  ACPRTS_DUMP_RDL,
  ACPRTS_TIRE_RR,
  ACPRTS_DUMP_RDR,
  ACPRTS_DUMP_FD,
  ACPRTS_TIRE_F,
  ACPRTS_DUMP_FU,
  ACPRTS_LAUNCHBAR,
  ACPRTS_GEAR_F,
  ACPRTS_GEAR_RL,
  ACPRTS_GEAR_RR,
  ACPRTS_HEAD,
  ACPRTS_BARREL,
  ACPRTS_BOOM,
  ACPRTS_DROGUE,
  ACPRTS_FUN_B,
  ACPRTS_FUN_L,
  ACPRTS_FUN_R,
  ACPRTS_PIPE,
  ACPRTS_WBAY_LL,
  ACPRTS_WBAY_LR,
  ACPRTS_WBAY_RL,
  ACPRTS_WBAY_RR,
  ACPRTS_CANO,
  ACPRTS_HOOK,
  ACPRTS_BOOST,
  ACPRTS_PILOT1,
  ACPRTS_PILOT2,
  ACPRTS_NUM,  // 65
};
// The part id's name as written after "ACPRTS_" ("BODY"); null outside 0..64.
const char* get_ac_parts_name(int pid);

enum AC_PRTS_ATTR : u32 {
  ACPRTS_ATTR_TRNS = 1,
  ACPRTS_ATTR_ROTX = 2,
  ACPRTS_ATTR_ROTY = 4,
  ACPRTS_ATTR_ROTZ = 8,
  ACPRTS_ATTR_WEIGHT = 16,
  ACPRTS_ATTR_NOVISIBLE = 32,
};

enum ACATTR : u32 {
  ACATTR_PLAYER = 1,
  ACATTR_ENEMY = 2,
  ACATTR_EFCT_BOOST = 4,
  ACATTR_EFCT_VP = 8,
  ACATTR_EFCT_SP = 64,
  ACATTR_EFCT_SHIM = 128,
  ACATTR_EFCT_LIGHT = 256,
  ACATTR_EFCT_LIGHT_B = 512,
  ACATTR_EFCT_DAMAGE = 1024,
  ACATTR_EFCT_FIRE = 2048,
  ACATTR_ACT_NON = 4096,
  ACATTR_ACT_DIRECT = 8192,
  ACATTR_EFCT_BOOST_DIRECT = 16384,
  ACATTR_USE_BILLBOARD = 32768,
  ACATTR_EFCT_GUN = 65536,
  ACATTR_MATRIX_COMPUTED = 131072,
  ACATTR_ACT_DEFAULT = 262144,
};
constexpr u32 ACATTR_PLAYER_DEFAULT = 0x1058C;
constexpr u32 ACATTR_ENEMY_DEFAULT = 0x1848C;

// ---- Constant per-type tables.

struct AcPrm {
  float wng_open_cf, wng_close_cf, wng_action_cf, wng_ang_min, wng_ang_max, wng_ang_kalder, wng_ang_def;
  float rud_ang, elv_ang_roll, elv_ang_pitch, sb_u_ang, sb_d_ang, sl_ang, fp_ang, sp_ang, arl_ang;
};

// Morph targets of one part (names resolved to ids once).
struct AcMphParts {
  i32 id_num;
  const char* const* name;
  OBJID* id;
};

// One part of a display list, written depth first. A part with pop_rounds 0
// stays open and the parts after it are its children. A list ends with a
// null name; a name missing from the object database resolves to OBJ_NULL
// and that part draws nothing.
struct AcParts {
  const char* name;
  OBJID id;
  ACPRTS_ID pid;
  i32 pop_rounds;
  float p[3];
  float r[3];  // degrees, applied Z, then Y, then X
  const AcMphParts* mph;
};

struct AcLod {
  ACLOD_ATTR attr;
  AcParts* parts[5];  // by ACLOD; the fifth is never used
  float ms, lm;
};

struct AcPtn {
  i32 flg;  // -1 ends the array
  AcLod* ptn[ACPTN_NUM];
};

struct AcWpnPnt {
  i32 flag;  // -1 ends
  float x, y, z, scl;
};
struct AcWpn {
  const AcWpnPnt *gun, *msl, *bomb;
};

struct AcEfcPnt {
  i32 flag;  // -1 ends
  float x, y, z;
};
struct AcEfcPntScl {
  i32 flag;
  float pos[3], scl[3];
};
struct AcEfcPntCol {
  i32 flag, type;
  float x, y, z, nml[3];
  i32 col, act;
};
struct AcEfcPntDmg {
  i32 flag, type;
  float pos[3], nml[3];
};
struct AcEfcDamEfc {
  i32 type, flag;
};
struct AcEfc {
  const AcEfcPnt *wp, *vapor;
  const AcEfcPntScl* boost;
  const AcEfcPntCol* light;
  const AcEfcPntDmg* dmg;
  const AcEfcDamEfc* damefc;
};

struct AcInfo {
  AcPrm* prm;
  AcLod* lod;
  const AcPtn* ptn;
  const AcWpn* wpn;
  const AcEfc* efc;  // FA18E and FA18E_LV: two elements, the second for the gear pose
  i32 coli_id;       // collision field name, 0 none
};

// ---- Objects.

struct AcActPrts {
  i32 id;
  u32 attr;  // AC_PRTS_ATTR
  float weight;
  Vector3f move;
  Vector3f rotate;  // degrees
};

// State bits of AcState::flag.
enum : u32 {
  ACST_DISPLAY = 1u << 0,
  ACST_PARENT = 1u << 1,
  ACST_IS_HIT_BULLET = 1u << 2,
  ACST_IS_SHOT_BULLET = 1u << 3,
  ACST_IS_HIT_FIELD = 1u << 4,
  ACST_BOOST = 1u << 5,
  ACST_DMGSMK_DISABLE = 1u << 6,
  ACST_HITSMK = 1u << 7,
  ACST_SP_EFCT = 1u << 8,
  ACST_SP_LASER = 1u << 9,
  ACST_REENT_NODMG = 1u << 10,
};

struct AcState {
  float axis_x, axis_y;
  u32 flag;
  ACMNV mnv;
  float mnv_cnt, mnv_rate;
  float speed_ratio;
  float power;
  float wing_cnt;
  Matrix4f mat;
  Vector3f pos, rot;
  Vector3f vel;
  Vector3f ply_pos;
  float splash_ratio;
  float boost_scl;
  const AcActPrts* act_prts;  // ended by id -1
  i32 hit_bullet_kind;
  Vector3f hit_bullet_gpos;
  float vital_ratio;
  i32 shot_bullet_kind;
  i32 shot_lau_idx;
  i32 hit_field_attr;
  i32 hit_field_dir;
  Vector3f child_pos;
  Matrix4f base_mat;
  Vector3f base_pos;
  AcState();
};

struct AcSlParam {
  float mat[16], mat_bbz[16];
  float cone_alpha, plane_alpha;
};
struct AcLaserParam {
  u32 flag;  // bit 0 parent, bit 1 sp_laser
  float mat[16];
  float child_pos[3];
  float alpha[2];
  float size[2];
};
struct AcAlarmParam {
  float mat[16], mat_bbz[16], mat_bbd[16];
  float alpha, rot_y;
};

constexpr int AC_DMG_PNT_MAX = 12;

struct AirCraft {
  bool used;
  ACID acid;
  ACPTN acptn;
  i32 accolor;
  u32 attr;
  float pitch, rud, yaw, spoiler, flap, slat;
  float spd_cf;
  float sp_rt, sb_rt;
  float wing_ang;
  float rot_ang;
  float nzl_rate;
  u32 ef_attr;
  EfHd efhd_boost[6];
  EfHd efhd_sp;
  EfHd efhd_shim[6], efhd_bsmk[6];  // smoke handles
  EfHd efhd_vapor[3];
  EfHd efhd_light_blur[10], efhd_light[10];
  EfHd efhd_dmg[AC_DMG_PNT_MAX];
  EfHd efhd_fire, efhd_smk, efhd_smk2;
  i32 fire_phase, fire_phase_pre;
  float light_alpha, light_alpha_inc;
  EfHd efhd_gun_smoke;
  float gun_intr;
  i32 id;
  i32 cur_tz;  // scene environment time zone
  i32 dmg_keep[AC_DMG_PNT_MAX];
  float dmg_alpha[AC_DMG_PNT_MAX];
  float boost_ratio;
  float hitsmk_cnt, hitfire_cnt;
  union {
    AcSlParam sl;
    AcLaserParam laser;
    AcAlarmParam alarm;
  } efcprm;
  i32 nb_dmg_pnt;
  Vector3f dmg_pnt[AC_DMG_PNT_MAX];
  i32 nb_set_dmg_pnt;
  Vector3f set_dmg_pnt[AC_DMG_PNT_MAX];
  const AcInfo* info;
  const AcLod* mdl;
  const AcEfc* efc;
  ACLOD lod;
  Vector3f pos, rot;
  Matrix4f mat;
  float trnsl;
  AcActPrts act_prts[ACPRTS_NUM];
  i32 fldid;
  AirCraft();
};

// Slot + generation; 0 is the null handle.
typedef u32 AcHd;
constexpr AcHd ACHD_NULL = 0;
constexpr int AC_OBJECT_MAX = 512;

// ---- Interface.

AcHd create_aircraft(ACID acid, i32 accol, ACPTN acptn, u32 attr, i32 id);
void destroy_aircraft(AcHd h);
void change_aircraft(AcHd h, ACID acid, i32 col, ACPTN acptn);
void ctrl_aircraft(AcHd h, const AcState* stat);
void disp_aircraft(AcHd h, ACLOD aclod);
// Overrides outside part ids 0..64 are skipped.
void set_ac_parts(AcHd h, const AcActPrts* prts, i32 n);
ACID get_acid(AcHd h);
i32 get_ac_fldid(AcHd h);
bool get_aircraft_culling(AcHd h, ColiBall* ball);
bool get_aircraft_culling(ACID acid, ColiBall* ball);
void set_aircraft_aclod(AcHd h, ACLOD lod);
void set_aircraft_attr(AcHd h, u32 attr);
void clr_aircraft_attr(AcHd h, u32 attr);
u32 get_aircraft_attr(AcHd h);
void set_aircraft_fire_phase(AcHd h, i32 phase);
AcPrm* get_ac_prm(ACID acid, AcPrm* out);
AcPrm* set_ac_prm(ACID acid, const AcPrm* prm);
float calc_ac_lod_level(ACID acid, const Vector3f& pos, float scl, ACLOD* d_lod = nullptr);
// The level of a level set at a projected size.
ACLOD calc_ac_lod_level_sub(const AcLod* lod, float size);
ACLOD calc_ac_disp_modificator(ACID acid, const Vector3f& pos, float o_scl, float* scl);
const AcWpn* get_ac_wpn_pos(ACID acid);
const AcEfc* get_ac_efc(ACID acid, ACPTN acptn);
const AcEfc* get_ac_efc_pos(ACID acid, ACPTN acptn);
float set_ac_trnsl(AcHd h, float trnsl);
float get_ac_trnsl(AcHd h);
bool get_ac_parts_ofst(ACID acid, ACPTN acptn, ACPRTS_ID pid, Vector3f* trns, Vector3f* rot);
i32 get_ac_dmg_pnt(AcHd h, Vector3f* pos, i32 nb_pos);
i32 set_ac_dmg_pnt(AcHd h, const Vector3f* pos, i32 nb_pos);
void dest_aircraft_effect(AcHd h);
float set_aircraft_min_size(const float* sz);
float get_aircraft_min_size(float* sz);
void set_aircraft_lod(float lm, float ms);
void get_aircraft_lod(float* lm, float* ms);
bool get_ac_bounddary_sphere(const AcInfo* info, BSphere* bs);
OBJID get_objid_with_pid(const AcInfo* info, ACPRTS_ID pid, ACLOD lod);

// The object behind a live handle, null for a null or stale one (this
// module and its tests only; owners go through the functions above).
AirCraft* get_aircraft(AcHd h);
// Live objects (tests and the debug views).
int get_aircraft_count();
