// What the main mode machine asks of the screens and of other subsystems,
// as one table of calls. The running game uses the real functions; tests
// put fakes in their place to drive the machine frame by frame.
#pragma once
#include "core/types.h"

struct MainModeEnv {
  void (*entry_task_startup)();
  void (*entry_task_show_warning)();
  void (*entry_task_show_rating)();
  void (*entry_task_connection)();
  void (*entry_task_show_error)();
  void (*start_title_task)(int mode, int arg);
  bool (*is_title_finished)();
  void (*start_advertise)(int count);
  void (*finish_advertise)(int frames);
  bool (*is_advertise_active)();
  int (*get_advertise_loop_count)();
  void (*entry_task_game_mode)();
  bool (*is_game_mode_active)();
  void (*abort_game_mode)();
  void (*start_test_mode)(int mode);
  bool (*is_test_mode_active)();
  void (*entry_task_debug_mode)();
  bool (*is_debug_mode_active)();
  void (*entry_task_demo)();
  bool (*is_player_entering_gamemode)();
  bool (*is_credit_deposit)(int player);
  bool (*is_gun_pressed)();  // port 0's live view, before replay
  bool (*is_network_enable)();
  bool (*is_link_available)();
  int (*get_comm_main_mode)();
  int (*get_comm_adv_count)();
  bool (*is_comm_sync_others)(u32 bits);  // the partner shows any of the bits
  bool (*is_config_comm_enable)();
  bool (*create_warning_marker)();
};

// The real calls.
const MainModeEnv& main_mode_default_env();
// Replaces the table (null restores the real calls).
void set_main_mode_env(const MainModeEnv* env);
