// The operator test menu: the hand-over of a game process, the test-mode
// and menu tasks, the input and drawing functions every test screen uses,
// and the screens' entry functions.
#pragma once
#include "core/types.h"

// --- hand-over and the test-mode task -----------------------------------------

bool is_test_button_pressed();
void enter_test_mode(int mode);
void start_test_mode(int mode);
bool is_test_mode_active();

// SERVICE presses while TEST (or the gun trigger) stays held that reveal GAME
// INFORMATION: one more than this shows it.
constexpr int TEST_MENU_GAME_INFO_PRESSES = 5;

// --- item tables and drawing ----------------------------------------------------

typedef struct tag_TMMenu {
  i16 x, y;  // step from this item's position to the next one's
  const char* str;  // null ends a table
} TMMenu;

typedef struct tag_TMPOS {
  i16 x, y;
} TMPOS, TMPos, TMBASE, TMBase;

typedef struct tag_TMINFO {
  i32 off;  // non-zero hides the item
} TMINFO, TMInfo;

typedef struct tag_TMPARAM {
  const TMMenu* menu;
  TMPOS base;
  TMPOS offset;
  TMPOS locate;
  const TMInfo* info;
} TMPARAM, TMParam;

// The default mask of the input functions: gun trigger, up, down, MOTION STOP.
constexpr int TEST_BUTTON_MASK = 0x1CF;

int test_chkbtn_select(int mask = TEST_BUTTON_MASK);
int test_chkbtn_decide(int mask = TEST_BUTTON_MASK);
int test_chkbtn_pushsw(int mask = TEST_BUTTON_MASK);
bool test_chkbtn_service_and_test();
int select_test_menu(int index, int select, int max, const TMInfo* info);

void init_test_menu_param(TMParam* p);
void disp_test_menu_param(const TMParam* p);
void disp_test_menu_cursor(const TMParam* p, i32 id);
void calc_test_menu_locate(TMParam* p, i32 id);

void set_test_mode_font();
void disp_test_mode_title(const char* str);
void disp_select_button_message();
void disp_press_test_exit_message();
void disp_press_test_continue_message();
const char* test_str_onoff(int value);

// Every text of the test screens goes through these: a cell position
// (anchored values kept as they are) and the text. A hook, when installed,
// sees each text with the cell position it is printed from (tests).
void test_locate(float x, float y);
void test_print(const char* text);
void test_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
using TestPrintHook = void (*)(float x, float y, const char* text);
void set_test_print_hook(TestPrintHook hook);

// --- screens -------------------------------------------------------------------

void entry_task_test_input();
void entry_task_test_output();
void entry_task_test_game_assignment();
void entry_task_test_network();
void entry_task_test_calibration();
void entry_task_test_game_information();
void entry_task_test_bookkeep();
void entry_task_test_backup_clear();

// --- the seat as the screens use it --------------------------------------------

// The motion seat's calls, one table so that tests can put a fake seat in.
struct TestSeatEnv {
  bool (*is_initialized)();
  bool (*is_error)();
  bool (*is_available)();
  void (*start)();
  void (*set_testmode)(bool on);
  void (*set_release)(bool on);
  void (*set_test_action)(int action);
};
// Null puts the default table back.
void set_test_seat_env(const TestSeatEnv* env);
const TestSeatEnv& test_seat();
