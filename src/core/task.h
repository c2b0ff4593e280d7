// Cooperative task scheduler: 128 entries in one priority-ordered list.
#pragma once
#include "core/types.h"

// A task handle is an opaque token (entry slot and generation), not an
// address: a handle kept after its task was freed is refused by every call.
typedef void* THD;
typedef void (*TaskFunc)(void* work);
typedef void (*EvPauseFunc)(void* work, int mode);
typedef u32 EVUID;

enum TaskPrio {
  TASK_PRIO_00 = 0, TASK_PRIO_01, TASK_PRIO_02, TASK_PRIO_03, TASK_PRIO_04, TASK_PRIO_05,
  TASK_PRIO_06, TASK_PRIO_07, TASK_PRIO_08, TASK_PRIO_09, TASK_PRIO_10, TASK_PRIO_11,
  TASK_PRIO_12, TASK_PRIO_13, TASK_PRIO_14, TASK_PRIO_15, TASK_PRIO_MAX,
  TASK_PRIO_ROOT = 0, TASK_PRIO_SYSTEM = 1, TASK_PRIO_NORMAL = 6, TASK_PRIO_DISP = 10,
  TASK_PRIO_FOLLOW = 12, TASK_PRIO_LAST = 15,
};

enum Tid {
  TID_ROOT = 0, TID_MAINMODE, TID_STARTUP, TID_GUN, TID_ARMS, TID_CAMERA, TID_PLAYER,
  TID_ENEMY, TID_EVENT, TID_SIGHT, TID_SELECT, TID_SCENE, TID_SKY, TID_EFFECT, TID_OSO,
  TID_TITLE, TID_ADVERTISE, TID_CREDIT, TID_SOUND, TID_COLI, TID_HITPRIO, TID_FILE,
  TID_BULLET, TID_ITEM, TID_VIEWPORT, TID_VISICALC, TID_FILTER, TID_MOVIE, TID_PAUSE,
  TID_USERPAUSE, TID_SHADOW, TID_NETWORK, TID_CARD, TID_REPLAY, TID_ERROR, TID_SCREENSAVER,
  TID_SCREENCAPTURE, TID_GAME_MODE, TID_TIMECTRL, TID_AUTOSCENE, TID_AETCTRL, TID_PARTICLE,
  TID_SCORE, TID_DEMO, TID_LIGHT, TID_ROB, TID_OBSERVER, TID_RESULT, TID_ENDING,
  TID_NAME_ENTRY, TID_RANKING, TID_GAINCTRL, TID_CABINET, TID_INFORMATION, TID_CAPTION,
  TID_SCNENV, TID_TESTMODE, TID_USER, TID_DEBUG, TID_DEBUG_MODE, TID_DEBUG_CAMERA,
  TID_DEBUG_OSOTEST, TID_DEBUG_MOT, TID_MAX,
  TID_CURRENT = -1, TID_MYSELF = -1, TID_ALL = -2,
};
typedef Tid TID;

// Entry flag bits.
enum : u32 {
  TASK_FLAG_ALIVE = 0x1,
  TASK_FLAG_INIT_PENDING = 0x2,
  TASK_FLAG_CLOSE = 0x4,
  TASK_FLAG_PAUSED = 0x8,
  TASK_FLAG_IGNORE_PAUSE = 0x10,
  TASK_FLAG_PAUSE_CHANGED = 0x20,
  TASK_FLAG_SLEEP = 0x40,
  TASK_FLAG_USER = 0x200,
  TASK_FLAG_HOLD = 0x400,
  TASK_FLAG_ATTR1 = 0x10000,
};

enum { TASK_MAX = 128 };

typedef struct task_t {
  i32 id;
  u32 uid;
  u32 flag;
  i32 priority;
  void* work;
  i32 worksize;
  u32 vpflag;
  u32 sleep;
  TaskFunc init, ctrl, dest, disp, basic;
  EvPauseFunc pause;
  task_t *prev, *next;
  task_t *parent, *child, *lastchild, *sibling, *before;
  float exec_time, disp_time;
} Task;

// Life cycle. init_task over open tasks closes them first (as dest_task).
void init_task(TaskFunc ctrl, TaskFunc disp);
void ctrl_task();
void disp_task();
void display_task();
void dest_task();

// Opening and closing.
THD open_task(int id, int size, int prio);
THD open_task(int id, u32 uid, int size, int prio);
THD open_user_task(EVUID uid, int size, int prio);
int set_task_func(THD thd, TaskFunc init, TaskFunc ctrl, TaskFunc dest, TaskFunc disp);
TaskFunc set_task_func_init(THD thd, TaskFunc fn);
TaskFunc set_task_func_ctrl(THD thd, TaskFunc fn);
TaskFunc set_task_func_dest(THD thd, TaskFunc fn);
TaskFunc set_task_func_disp(THD thd, TaskFunc fn);
TaskFunc set_task_func_basic(THD thd, TaskFunc fn);
void set_task_attribute(THD thd, u32 attr);
void clr_task_attribute(THD thd, u32 attr);
void exec_task_initialize(THD thd);
int close_task(THD thd);
int close_task_myself();
int close_task_child(THD thd);
int access_task_child(THD thd, void (*fn)(THD));

// Queries.
THD get_task_tid(int tid);
THD get_task_uid(u32 uid);
THD find_task_tid(int tid);
THD find_task_uid(u32 uid);
void* get_task_work(THD thd);
// A read-only view of the entry for debug views and tests; null when dead.
const task_t* get_task_entry(THD thd);
void* get_task_work(int tid);
int set_task_work(THD thd, void* work);
bool is_task_active(THD thd);
bool is_task_active_tid(int tid);
bool is_task_active_uid(u32 uid);
bool is_child_task_active(THD thd);
THD get_task_current();
THD get_task_parent(THD thd);
bool is_task_executed();
bool is_task_init_completed();
int get_task_loop_count();
// Control passes that follow the running one in this frame (catch-up passes
// after a slow frame run back to back); 0 outside ctrl_task.
int get_task_passes_left();
int get_task_count();
void wait_task(bool on);
int sleep_task(THD thd, int frames);
int awake_task(THD thd);
THD ignore_task_pause(THD thd, bool on);
int pause_task(THD thd, int mode);
int thd_pause_on(THD thd);
