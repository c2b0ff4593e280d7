// The main mode machine: the cabinet's top-level flow from power-on through
// the attract cycle, the game and back.
#pragma once
#include "core/types.h"

enum MainMode : i32 {
  MM_STARTUP = 0,
  MM_WARNING,
  MM_RATING,
  MM_ORVALOGO,
  MM_ADVERTISE,
  MM_TITLE,
  MM_ENTRY,
  MM_GAME,
  MM_CONNECTION,
  MM_TESTMODE,
  MM_ERROR,
  MM_DEBUG,
  MM_DEMO,
  MM_MAX,
};

struct tag_MODE_W;
typedef void (*MDFUNC)(tag_MODE_W* w);

typedef struct tag_MODE_W {
  i32 mode;
  i32 mode_req;      // -1 none
  i32 mode_req_rsv;  // taken as mode_req once mode_req_wait ran out; -1 none
  i32 mode_req_wait;
  i32 timer;  // per-mode countdown in frames
  bool startable;
  u8 adv_count;  // attract cycles since power-on
  bool skipping;
  bool testmode;  // one frame
  bool synchronized;
  bool warning_showed;
  MDFUNC init, ctrl, dest, disp;
} MODE_W;

void entry_task_main_mode();
int get_main_mode();
int get_adv_count();
bool is_game_startable();
bool is_main_mode_skipping();
void set_mode_synchronized(bool on);
bool is_mode_synchronized();
bool set_goto_testmode();
// The machine's record (tests and the debug overlay read it).
const MODE_W* get_mode_work();

void entry_task_screensaver();
