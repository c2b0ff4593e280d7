// The main mode machine.
#pragma once
#include "core/types.h"

enum : i32 {
  MAIN_MODE_STARTUP = 0,
  MAIN_MODE_ADVERTISE = 4,
  MAIN_MODE_GAME = 7,
  MAIN_MODE_TEST = 9,
  MAIN_MODE_DEMO = 12,
};

// The machine's state; its modes fill it, tests set it.
typedef struct tag_MainModeWork {
  i32 mode;
  bool startable;  // the current mode accepts a start
} MainModeWork;

void entry_task_main_mode();
MainModeWork* get_main_mode_work();
int get_main_mode();
bool is_game_startable();
void entry_task_screensaver();
