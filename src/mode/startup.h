// The start-up task (resident data and the moving seat's check) and the
// screens of the main modes that have no module of their own: warning,
// rating, connection check, error and entry wait.
#pragma once
#include "core/types.h"
#include "render/aet.h"

typedef struct tag_Startup {
  i32 proc;  // state
  i32 step;  // reset whenever proc changes
  i32 wait;
  i32 counter;  // frames since start
  i32 sensor_timer;
  bool cabinet_initialized;
  bool obj_disp;  // draw the warm-up this frame
  bool error_set;
} Startup;

typedef struct tag_MMSB_Connecting {
  i32 mode;
  i32 wait;
  i32 timeout;
  i32 timer;  // frames shown
  i32 error;  // first link error seen
} MMSB_Connecting;

typedef struct tag_MMSB_Error {
  i32 error;
  i32 factor;
  i32 counter;
} MMSB_Error;

void entry_task_startup();
void entry_task_show_warning();
void entry_task_show_rating();
void entry_task_connection();
void entry_task_show_error();
void entry_task_show_entry();
bool is_show_entry_active();
// Frees the path table and the resident object sets, the last loaded first.
void free_startup_data();

// The connection check's step and the start-up's step on their records,
// for the tests that run two link ends or a seat fake frame by frame.
void ctrl_connection_work(MMSB_Connecting* w);
void init_connection_work(MMSB_Connecting* w);
void init_startup_work(Startup* w);
void ctrl_startup_work(Startup* w);
// The connection check has closed (partner past its start-up, or the handshake ended).
constexpr i32 MMCN_DONE = 6;
// The start-up's state after it closed.
constexpr i32 STARTUP_DONE = 7;

// The error screen's lines for an application error and its detail.
struct ErrorText {
  const char* title;
  const char* message;
};
ErrorText get_error_text(int error, int factor);

// The load order of the resident object sets.
int get_startup_objset_count();
int get_startup_objset(int i);

// The seat, link and loading calls of these tasks, as a table the tests fake.
struct ScreenEnv {
  bool (*load_objset)(int set);
  bool (*is_config_cabinet_moving)();
  bool (*is_cabinet_sensor_respond)(bool now);
  void (*start_cabinet)();
  void (*abort_cabinet)();
  bool (*is_cabinet_error)();
  bool (*is_cabinet_initialized)();
  int (*connect_network)();
  void (*enable_network_communication)(bool on);
  void (*disable_network)(bool on);
  int (*get_network_error)();
  bool (*is_link_available)();
  int (*get_comm_main_mode)();
  void (*set_comm_sync_stat)(u32 bits);
  void (*clr_comm_sync_stat)(u32 bits);
  bool (*is_comm_sync_stat_others)(u32 bits);
  bool (*set_comm_timing2)(int frames);
  i32 (*get_comm_timing2)();
  bool (*is_comm_stat_others)(u32 bits);
  bool (*is_comm_game_acceptable)();
};
void set_screen_env(const ScreenEnv* env);  // null restores the real calls
const ScreenEnv* screen_env();
const ScreenEnv& screen_default_env();
