// The test screens' work records and the opening of a screen (inside the
// test menu's files and their tests only).
#pragma once
#include "cabinet/test.h"
#include "core/config.h"
#include "core/task.h"
#include "io/backup.h"
#include "sound/sound.h"

struct TestModeWork {
  i32 mode;
};

struct TestMenu {
  i32 mode;
  i32 menu_id;
  i32 select_button_count;
  bool game_info_flag;
  TMInfo menu_info[9];
};

struct TestInputWork {
  i32 menu_id;
};

struct TestOutputWork {
  i32 menu_id;
  TMInfo menu_info[14];
  u32 output;
  float gradient;
  u32 switch_state;
  SEHD sehd;
  i32 cabinet_status;
  bool cabinet_lock;
  i32 wait;
  i32 counter;
  i32 cabinet_release_wait;
  bool waiting_cabinet;
};

struct TestGameAsgWork {
  i32 menu_id;
  GameConfig prev;
  TMInfo menu_info[10];
  i32 select_button_count;
};

struct TestNetwork {
  i32 menu_id;
  NetworkConfig prev;
  TMInfo menu_info[4];
};

struct TestCalibration {
  i32 menu_id;
  TMInfo menu_info[4];
  CalibrateConfig prev;
  bool adjust_flag;
  i32 cabinet_status;
  i32 mode;
  i32 step;
  u8 volx_ctr, voly_ctr, volt_ctr;
};

struct TestBackupClearWork {
  i32 menu_id;
  i32 mode;
  i32 wait;
  bool clear;
  i32 clear_menu_id;
};

struct TestGameInformation {
  i32 menu_id;
};

struct TestBookkeepWork {
  i32 page;
  i32 page_last;
  i32 page_max;
  Bookkeep bookkeep;
};

// The four functions of a screen's task.
struct TestScreenFuncs {
  TaskFunc init, ctrl, dest, disp;
};

// Opens a screen's user task (tag, work zeroed, priority 6), lets it sleep its
// first frame and puts the opening task (the menu) to sleep until the screen's
// destroy function wakes it.
THD open_test_screen(const char (&tag)[5], int work_size, const TestScreenFuncs& f);
// Every screen's destroy function calls this: the menu comes back.
void wake_test_menu();
// The title, a table's visible items and (cursor 0 or more) its cursor; the
// record is kept for the values' positions.
TMParam disp_test_list(const char* title, const TMMenu* menu, TMBase base, const TMInfo* info, int cursor);
// A value at item id's position plus column cells (nothing for a hidden item).
void disp_test_value(TMParam* prm, int id, int column, const char* text);
// The cell size of font 1 in pixels, for the line gaps of the input test.
float test_font_height();

// The output test's speakers: the test sound's code.
constexpr int TEST_SOUND_SPEAKER = 300;
// The game code that GAME INFORMATION shows.
extern const char* const test_game_id;
