// The weapons task (id 4): each seat's cannon and lock-on missiles, the
// shot pacing, the missile magazine and its refill, the KALDER volley, the
// magazine display, and the missiles fired each frame that go to and come
// from the linked cabinet.
#pragma once
#include "core/types.h"
#include "enemy/bullet.h"
#include "render/aet.h"
#include "sound/sound.h"

enum : int { ARMS_TYPE_GUN = 0, ARMS_TYPE_MISSILE = 1, ARMS_TYPE_MAX = 2 };
enum : int { ARMS_KIND_NULL = 0, ARMS_KIND_VULCAN = 1, ARMS_KIND_MISSILE = 2, ARMS_KIND_MAX = 3 };
enum : int { ARMS_CTRL_NON = 0, ARMS_CTRL_VULCAN = 1, ARMS_CTRL_MISSILE = 2 };
enum : int { ARMS_STOCK_MAX = 4, ARMS_SHOT_MISSILE_MAX = 8, ARMS_SHOT_MISSILE_SENT = 7, ARMS_REQ_MISSILE_MAX = 16 };
// A magazine or reserve of this size is never used up.
enum : i32 { ARMS_UNLIMITED = 1000, ARMS_REFILL_FRAMES = 24 };

typedef struct ArmsTbl {
  i32 bullet, rest, reload, change;
  float intvl;  // seconds
  float vib;
  i32 ctrl;
  BltKind blt_kind;
} ARMSTBL;

typedef struct ArmsTblExtension {
  const char* name;
  i32 enable_reload;
  i32 se_shot, se_reload;
} ARMSTE;

typedef struct MagaTbl {
  float width_s, width_l;
  float pos[2];
  i32 blt_s_pic, blt_l_pic;
  i32 blt_aet;
} MAGATBL;

extern const ArmsTbl st_armstbl[ARMS_KIND_MAX];
extern const ArmsTblExtension st_armste[ARMS_KIND_MAX];
extern const MagaTbl st_magatbl[ARMS_KIND_MAX];

typedef struct ArmsBit {
  u32 disable_bullet : 1;
  u32 auto_disable_bullet : 1;
} ArmsBit;

enum : u32 { MAGA_REQ_RELOAD = 0x1, MAGA_REQ_CHANGE = 0x2, MAGA_RELOAD = 0x4, MAGA_CHANGE = 0x8 };

typedef struct MagaWork {
  u32 stat;
  const MagaTbl* pre_tbl;
  const MagaTbl* tbl;
  AetHandle mis_aeth;
  AetHandle inf_aeth;
} MAGAWRK;

typedef struct ArmsDetail {
  const ArmsTbl* tbl;
  const ArmsTblExtension* tble;
  i32 kind, bullet, rest, repeat, ctrl, missile_lr;
} ARMSDET;

typedef struct ArmsWork {
  i32 pid, type, fire;
  float intvl;
  ArmsBit stat;
  i32 nb_arms, idx;
  ArmsDetail* current;
  ArmsDetail stock[ARMS_STOCK_MAX];
  ArmsDetail pre;
  i32 change, reload, auto_reload;
  MagaWork maga;
  i32 lock_eneid;
  BLTH blth;
  i32 shot_all;
  i32 snd_req;
  SEHD se_loop;  // the cannon's loop while snd_req is set
  i32 voice_intvl;
  i32 nb_shot_missile, shot_missile[ARMS_SHOT_MISSILE_MAX];
  i32 nb_req_missile, req_missile[ARMS_REQ_MISSILE_MAX], nb_req_msl_top;
} ARMSWRK;

typedef struct ArmsEventWork {
  i32 open;
  i32 event[ARMS_TYPE_MAX];
  i32 event_backup_ctrl[ARMS_TYPE_MAX];
  i32 backup_ctrl;
  ArmsWork work[ARMS_TYPE_MAX];
} ARMSEW;

// The task: two ArmsEventWork records, index = seat.
void entry_task_arms(u32 attr);
ArmsEventWork* get_arms_work(int pid);  // null without the task or for a bad seat

// Seat and weapon operations; an invalid seat or type, or a closed seat, gives 0.
int armsOpen(int pid);
int armsClose(int pid);
int armsSuspend(int pid, int type);
int armsRestart(int pid, int type);
int armsGetKind(int pid, int type);
int armsGetBullet(int pid, int type, int kind);
int armsGetRest(int pid, int type, int kind);
int armsSetBullet(int pid, int type, int kind, int bullet);
int armsGetNbArms(int pid, int type);
int armsAdd(int pid, int type, int kind);
int armsSetEvent(int pid, int type, int kind);
int armsEnableBullet(int pid, u32 mask, int flag);
int armsCheckShotEnable(int pid, int type);
// mask: 1 << type (1 the gun, 2 the missile).
int armsIsFire(int pid, u32 mask);
int set_arms_shotall(int pid);
int set_arms_reload(int pid, int add);
int armsGetShotMissile(int pid, i32* ids, int size);
int armsSetShotMissile(int pid, const i32* ids, int size);
