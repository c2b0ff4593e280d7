// The main mode machine: the cabinet's top-level flow from power-on through
// the attract cycle, the game and back.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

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

// The names the other subsystems use.
enum : i32 {
  MAIN_MODE_STARTUP = MM_STARTUP,
  MAIN_MODE_ADVERTISE = MM_ADVERTISE,
  MAIN_MODE_GAME = MM_GAME,
  MAIN_MODE_TEST = MM_TESTMODE,
  MAIN_MODE_DEMO = MM_DEMO,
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
// The machine's record; tests of other subsystems set its mode and startable.
typedef MODE_W MainModeWork;
MODE_W* get_main_mode_work();

void entry_task_screensaver();
struct SSModule {
  Vector2f pos, spd;
};
// The work a screensaver task would have.
struct ScreenSaver {
  u32 flags;
  u32 timer;
  i32 stat;
  float ratio;
  SSModule module;
};
bool is_screensaver_active();
