// Mission events: the task (id TID_EVENT) with eight event slots, the call
// the enemy scripts open an event with, the result window, the score bonus
// and trail marks of a result, the voice-message player and the mission
// status word the link sends to the partner cabinet every frame.
#pragma once
#include "core/types.h"
#include "render/aet.h"

enum EVT_TYPE : i32 {
  EVT_TYPE_NON = 0,
  EVT_TYPE_PURSUIT_AND_KILL = 1,
  EVT_TYPE_PURSUIT_EMY = 2,
  EVT_TYPE_FLY_XB70_KILL = 3,
  EVT_TYPE_MISSILE_KILL = 4,
  EVT_TYPE_LAND_XB70_KILL = 5,
  EVT_TYPE_LAND_EMY_KILL = 6,
  EVT_TYPE_SEARCH_LIGHT = 7,
  EVT_TYPE_COVERING = 8,
  EVT_TYPE_NUM = 9,
};

#define EVT_ID_ROW(NAME, KIND)                                                           \
  EVT_ID_DMY_EVT_TYPE_##NAME = ((KIND) << 16) - 1, EVT_ID_##NAME = (KIND) << 16,         \
  EVT_ID_##NAME##_TOP = (KIND) << 16, EVT_ID_##NAME##_END = ((KIND) << 16) + 1,          \
  EVT_ID_##NAME##_MAX = 1
enum EVT_ID : i32 {
  EVT_ID_NONE = -1,
  EVT_ID_ROW(PURSUIT_AND_KILL, 1),
  EVT_ID_ROW(PURSUIT_EMY, 2),
  EVT_ID_ROW(FLY_XB70_KILL, 3),
  EVT_ID_ROW(MISSILE_KILL, 4),
  EVT_ID_ROW(LAND_XB70_KILL, 5),
  EVT_ID_ROW(LAND_EMY_KILL, 6),
  EVT_ID_ROW(SEARCH_LIGHT, 7),
  EVT_ID_ROW(COVERING, 8),
};
#undef EVT_ID_ROW

typedef i32 EvtHd;
enum { EVT_SLOT_MAX = 8 };

enum EVT_STAT : i32 { EVT_STAT_READY = 0, EVT_STAT_INIT = 1, EVT_STAT_CTRL = 2, EVT_STAT_EXIT = 3 };

enum EVT_STEP : i32 {
  EVT_STEP_READY = 0,
  EVT_STEP_START = 10,
  EVT_STEP_CTRL = 20,
  EVT_STEP_END = 30,
  EVT_STEP_TIMEUP = 40,
  EVT_STEP_RESULT = 50,
  EVT_STEP_EXIT = -1,
};

enum EVT_RESULT : i32 { EVT_RESULT_SUSPEND = -1, EVT_RESULT_FAILED = 0, EVT_RESULT_SUCCESS = 1 };

enum EVT_RESULT_ESTIMATE : i32 {
  EVT_RESULT_ESTIMATE_NONE = 0,
  EVT_RESULT_ESTIMATE_FAILED = 1,
  EVT_RESULT_ESTIMATE_OK = 2,
  EVT_RESULT_ESTIMATE_EXCELENT = 3,
  EVT_RE_NONE = 0,
  EVT_RE_FAILED = 1,
  EVT_RE_OK = 2,
  EVT_RE_EXCELENT = 3,
};

// Bits of the mission status word.
enum : i32 {
  EVT_MS_OPEN = 0x1,
  EVT_MS_STARTED = 0x2,
  EVT_MS_OK = 0x4,
  EVT_MS_FAILED = 0x8,
  EVT_MS_EXCELENT = 0x10,
  EVT_MS_LOSE = 0x20,
  EVT_MS_FIND = 0x40,
};
// The kind's bit of the status word (0 outside kinds 1..8).
inline i32 evt_kind_bit(int kind) { return kind >= 1 && kind <= 8 ? 0x100 << (kind - 1) : 0; }

struct Evt;
struct EventCtrl;
typedef void (*EvtFunc)(Evt* evt);

typedef struct tag_EvtMsgList {
  i32 attr;  // -1 ends the list
  i32 msg;   // caption code
} EvtMsgList;

typedef struct tag_EvtMsgPut {
  i32 active_msg;         // -1: none
  const EvtMsgList* msg;  // current entry, null when no list runs
} EvtMsgPut;

typedef struct tag_EvtMissionInfo {
  i32 status;
  i32 elapsed;
} EvtMissionInfo;

struct EvtFlags {
  u32 open : 1, initialized : 1, endup : 1, skip : 1, quit : 1, finished : 1, nwin : 1, icon : 1,
      icon_last : 1, match : 1;
};

struct Evt {
  EvtFlags flags;
  i32 hindex;
  EventCtrl* parent;
  EVT_RESULT result;
  bool gun_available;
  i32 id, idx, type;
  EvtFunc init, ctrl, dest, disp;
  i32 stat;
  float start_count;
  float time, time_passage;
  i32 frame, frame_past;
  i32 achive;
  i32 runtime;
  i32 skip_wait;
  i32 step;
  AetBlock win_aetblk;
  bool result_flag;
  EVT_RESULT_ESTIMATE result_estim;
  i32 timer, timer_last, timer_stat;
  EvtMsgPut msg;
  void* work;
};

struct EventCtrl {
  bool open;
  bool necess;
  i32 evt_num;
  Evt evt[EVT_SLOT_MAX];
  bool event_clear;
  i32 skip_wait;
  EvtMissionInfo mission_info;
  EvtMissionInfo comm_mission_info;
};

// Task.
void entry_task_event(u32 attr);
EventCtrl* get_event_ctrl();
// Tests: the work every call uses instead of the task's (null: the task's),
// so two cabinets can run in one process.
void set_event_ctrl_override(EventCtrl* w);
// The task's steps on a work record (the task's own work goes through these).
void init_event(EventCtrl* w);
void ctrl_event(EventCtrl* w);
void dest_event(EventCtrl* w);
void disp_event(EventCtrl* w);

// Events.
EvtHd set_evt(int id, float start_count);
EvtHd set_evt(int id);
EvtHd find_EvtHd(int type);
EvtHd find_EvtHd_from_id(EVT_ID id);
Evt* get_evt(int h);
void entry_evt_func(int h, EvtFunc init, EvtFunc ctrl, EvtFunc dest, EvtFunc disp);
void set_evt_stat(int h, int stat);
void set_evt_result(int h, EVT_RESULT result, EVT_RESULT_ESTIMATE estim);
void start_evt_result_message(int h);
bool is_evt_result_message_finished(int h);
bool is_evt_skip_progress(int h);
bool is_evt_quit(int h);
void set_evt_timer(int h, int time);
void close_evt_timer(int h);
void start_evt(int h);
void endup_evt(int h);
bool is_evt_finished(int h);
bool is_evt_start();
EVT_RESULT get_evt_result(int h);
EVT_RESULT_ESTIMATE get_evt_estimate(int h);
bool is_evt_gun_available();
bool evt_necess_param(bool* p);
bool is_evt_necess();

// Voice-message lists.
bool set_msgput(Evt* evt, const EvtMsgList* list);
bool is_msg_active(const Evt* evt);

// The mission status words (this cabinet's, the partner's).
bool get_evt_mission_info(EvtMissionInfo* out);
bool get_evt_comm_mission_info(EvtMissionInfo* out);
bool set_evt_comm_mission_info(const EvtMissionInfo* in);

// Whether the result window has played out (window step 4 or no window).
bool is_evt_window_finished(const Evt* evt);

// The last request the enemy scripts made and how many were made (a trace
// for tests of the scripts, kept whether or not the task runs).
int get_evt_last_request(float* start_count, int* requests);
