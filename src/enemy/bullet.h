// The bullet pool: every shot of both sides in 512 slots owned by the bullet
// task, their kind table, the shot entry point, list walks, accessors, motion
// in six coordinate frames, ending, deletion and the hit queries.
#pragma once
#include "core/prjutil.h"
#include "core/types.h"
#include "core/vecmath.h"
#include "effect/effect.h"
#include "effect/explosion.h"
#include "effect/smoke.h"
#include "render/objset.h"

// Slot + generation of one live bullet; 0 none.
typedef u32 BLTH;

// The kinds (a plain 32-bit value, as the seat records hold it).
typedef i32 BltKind;
enum : i32 {
  BLT_KIND_VULCAN_UMI = 0,
  BLT_KIND_VULCAN_KEI = 1,
  BLT_KIND_MISSILE = 2,
  BLT_KIND_VULCAN_EMY = 3,
  BLT_KIND_VULCAN_LAND_EMY = 4,
  BLT_KIND_VULCAN_B52_EMY = 5,
  BLT_KIND_MISSILE_EMY_UMI = 6,
  BLT_KIND_MISSILE_EMY_KEI = 7,
  BLT_KIND_MISSILE_EMY_SHIP_UMI = 8,
  BLT_KIND_MISSILE_EMY_SHIP_KEI = 9,
  BLT_KIND_BURST_MISSILE_EMY = 10,
  BLT_KIND_HM_BURST_MISSILE_EMY = 11,
  BLT_KIND_CARPET_BOMB_EMY = 12,
  BLT_KIND_VULCAN_AUTH = 13,
  BLT_KIND_VULCAN_KUB_AUTH = 14,
  BLT_KIND_MAX = 15,
};

enum BltStrType : i32 {
  BLT_STR_TYPE_NORMAL = 0,
  BLT_STR_TYPE_STRONG = 1,
  BLT_STR_TYPE_STRONGEST = 2,
  BLT_STR_TYPE_MAX = 3,
};

// Group mask bits.
enum : u32 {
  BLT_MASK_PLY0 = 0x01,
  BLT_MASK_PLY1 = 0x02,
  BLT_MASK_MISSILE = 0x04,
  BLT_MASK_GUN = 0x08,
  BLT_MASK_ENEMY = 0x10,
  BLT_MASK_PLAYER = BLT_MASK_PLY0 | BLT_MASK_PLY1,
};

// Hit kind bits.
enum : u32 {
  BLT_HIT_PLAYER = 0x01,
  BLT_HIT_ENEMY = 0x04,
  BLT_HIT_FIELD = 0x08,
  BLT_HIT_DECOY = 0x10,
};

// Kind attribute bits of the table.
enum : i32 {
  BLT_TBL_GUN = 0x01,
  BLT_TBL_MISSILE = 0x02,
  BLT_TBL_BOMB = 0x04,
  BLT_TBL_PLAYER = 0x08,
  BLT_TBL_BURST = 0x20,
  BLT_TBL_HM_BURST = 0x40,
};

enum { BLT_POOL_MAX = 512 };

typedef struct BltABit {
  u32 ply_hit : 1;
  u32 obj_hit : 1;
  u32 fld_hit : 1;
  u32 blt_hit : 1;
  u32 effect : 1;
  u32 kalder : 1;
  u32 all : 1;
  u32 roll : 1;
  u32 nchk_fld : 1;
  u32 sel_fire : 1;
} BltABit;

typedef union BltAttr {
  u32 w;
  BltABit b;
} BltAttr;

typedef struct BltArgs {
  BltAttr attr;
  i32 base_coord;
  i32 pid;
  i32 eid;
  i32 oid;
  BltKind kind;
  u32 mask;
  Vector3f pos;
  Vector3f dir;
  float frame;
  i32 lockid;
  float lockon_rate;
  float lockon_dist;
  float burst_dist;
  float burst_size;
  u32 serial;
  i32 missile_lr;
  BltStrType type;
  float vib;
  float def_rel;
  float kdx_rel;
} BltArgs;

struct tag_Bullet;
struct SoundHandle;
typedef void (*BltFunc)(tag_Bullet* blt);

typedef struct tag_BltTbl {
  i32 power, energy, hardness;
  float coli_r, length, limit, spd, acc, max_spd;
  BltFunc init, ctrl, disp, dest;
  i32 attr;
} BltTbl;

typedef u32 OSONAME;

typedef struct BltInfo {
  OBJID objid_lod[3];
  float scl[3];
  float ofst_z;
  OSONAME oso, oso_alpha;
} BltInfo;

typedef struct EminsDif {
  float spd_rt, avo_rt, dam_rt;
} EmisDif;

extern const BltTbl st_blttbl[BLT_KIND_MAX];
extern BltInfo st_bltinfo[BLT_STR_TYPE_MAX][BLT_KIND_MAX];
extern const EmisDif emisdif_table[5];

typedef struct BltFBit {
  u32 open : 1;
  u32 init : 1;
  u32 slow : 1;
  u32 trj : 1;
  u32 stop : 1;
  u32 close : 1;
  u32 del_cb : 1;
  u32 del_req : 1;
  u32 snd_req : 1;
  u32 burst : 1;
  u32 pass : 1;
} BltFBit;

typedef struct tag_BltFlag {
  union {
    u32 w;
    BltFBit b;
  };
} BltFlag;

// The links, the flags and the shot's mask share the record's first cache
// line, so a list walk or a hit test that skips reads one line per bullet.
typedef struct alignas(64) tag_Bullet {
  tag_Bullet *next, *prev;
  BltFlag flag;
  BltArgs args;
  const BltTbl* tbl;
  const BltInfo* info;
  i32 power, energy;
  float coli_r, length, alpha, limit, accel, speed, trip, max_spd;
  Vector3f pos, pos_last, dir, acc, vel, ang;
  float roll;
  Vector3f trg;
  float shot_zdir;
  Vector3f gpos, gpos_last, fgpos_last, gang, gdir;
  Matrix4f mat, base_mat, base_imat;
  i32 coord;
  Vector3f homing_target;
  float homing_ratio;
  Vector3f dmy;
  float dhm_ftime, rfree_ftime;
  float passage, ftime;
  i32 frame;
  float intvl, elapsed;
  float hm_cnt_timer, burst_timer;
  void* hit_head;
  u32 hit_kind, hit_kind_all;
  i32 field_id;
  Vector3f field_pos, field_nml;
  i32 lod;
  EfHd efhd_smk, efhd_fire, efhd_burst;
  float disp_ofs;
  float av_rate_x, av_rate_y, av_power_x, av_power_y, av_rt;
  SoundHandle* burst_sehd;  // the burst hum, held while it plays
} Bullet;

typedef struct BulletList {
  Bullet* head;
  i32 count;
} BulletList;

enum BulletListGroup { BLT_GROUP_ALL = 0, BLT_GROUP_PLY = 1, BLT_GROUP_ENE = 2, BLT_GROUP_MAX = 3 };

typedef struct tag_BulletCtrl {
  Bullet bullets[BLT_POOL_MAX];
  BulletList list[BLT_GROUP_MAX];
  i32 count[2];
  i32 base_coord;
  u32 total_bullet_count;
  float kldr_pmis_tr, kldr_emis_tr;
  EmisDif emisdif;
} BltCtrl;

// Task and shot.
void entry_task_bullet(u32 attr);
void init_bullet_task(void* work);
void ctrl_bullet_task(void* work);
void dest_bullet_task(void* work);
void disp_bullet_task(void* work);
void init_bullet_args(BltArgs* args);
// 0 when the task is not open, the pool is full or the kind or strength is bad.
BLTH shot_bullet(const BltArgs* args);

// Lists (ALL list, newest first; a bullet matches when masks share a bit).
int get_bullet_list(BLTH* blth, u32 mask);
BLTH get_bullet_next(BLTH blth, u32 mask);

// Accessors; 0 or a stale handle gives the neutral value.
int get_bullet_pid(BLTH h);
int get_bullet_lockid(BLTH h);
float get_bullet_lockon_rate(BLTH h);
BltKind get_bullet_kind(BLTH h);
int get_bullet_power(BLTH h);
int get_bullet_energy(BLTH h);
void set_bullet_energy(BLTH h, int energy);
void* get_bullet_hitentry(BLTH h);
void* set_bullet_hitentry(BLTH h, void* hitentry);
void set_bullet_hitflag(BLTH h, u32 hit_kind, void* object);
int get_bullet_gpos(BLTH h, Vector3f* pos);
int get_bullet_gpos_last(BLTH h, Vector3f* pos);
bool is_bullet_in_kalder(BLTH h);
bool is_bullet_in_all(BLTH h);
bool is_bullet_in_roll(BLTH h);

// Kind table lookups (kind clamped to 0..14).
int get_bullet_default_power(int kind);
int get_bullet_attribute(int kind);

// Pool settings (0, or 1.0 for the ratios, without the task).
int set_bullet_base_coord(int flag);
int reset_bullet_count(int type);
int get_bullet_count(int type);
float bullet_param_pmis_time_ratio(const float* r);
float bullet_param_emis_time_ratio(const float* r);
float bullet_emis_spd_param(const float* r);
float bullet_emis_avo_param(const float* r);
float bullet_emis_dam_param(const float* r);

// Collision queries; false or 0 for 0, stale, deferred or barred bullets.
bool check_bullet_coliball(BLTH h, const ColiBall* ball);
bool check_bullet_field_select(BLTH h, int fldid);
int check_bullet_field(BLTH h, Vector3f* hit);
int check_bullet_field_id(BLTH h, int field_data_id, Vector3f* hit);

// ---- Used by the pool and the kind callbacks.
BltCtrl* get_bullet_work();         // null without the task
Bullet* get_bullet_record(BLTH h);  // null for 0 or stale
BLTH get_bullet_handle(const Bullet* blt);
void ctrl_bullet_internal(BltCtrl* bcw, Bullet* blt);
bool delete_bullet(BltCtrl* bcw, Bullet* blt);
void unlink_bullet(Bullet* blt, BulletList* list);
void init_bullet_base_matrix(Bullet* blt);
void calc_bullet_base_matrix(Bullet* blt);
int calc_bullet_lod(Bullet* blt);
void move_bullet(Bullet* blt);
// T(pos) · RotZYX(ang), then the roll.
void calc_bullet_model_matrix(Bullet* blt);
void refresh_bullet_world(Bullet* blt);
void check_over_bullet(Bullet* blt);
void set_impact_effect_field(Bullet* blt);
// The smoke trail's end callback; its argument is the bullet's handle.
void delete_bullet_callback(void* blth);
int get_bullet_relmove_kind(const Bullet* blt);

// The impact of a face attribute: type and sound code (-1 none).
void get_bullet_impact(i16 face_attr, bool missile, EfcImpactType* type, int* sound);
void init_bullet_info();  // the appearance table (model ids by name)
