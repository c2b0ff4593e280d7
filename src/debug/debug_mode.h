// The debug menu main mode: fourteen test screens and EXIT, each test run as
// the menu's child while the menu sleeps; the colour test of its own; and
// the exit gesture every test screen ends itself on. Debug text only.
#pragma once
#include "core/prjutil.h"
#include "core/task.h"
#include "core/types.h"

enum : int { DEBUG_MODE_ITEMS = 15, DEBUG_MODE_COLTEST = 9, DEBUG_MODE_EXIT = 14 };

typedef struct tag_DebugMode {
  i32 mode;  // the cursor
} DebugMode;

struct ColTest {
  ColorV color;
  ColorV color_org;
};

void entry_task_debug_mode();
bool is_debug_mode_active();
// START newly pressed on port 0's live view while its bit 0x8 or port 1's
// START is held.
bool check_input_debug_mode();
// A test screen's start: the task opens as the menu's child and the menu
// sleeps until the test's end wakes it (end_debug_test from its destroy);
// the test itself sleeps its first `first_sleep` frames.
void start_debug_test(THD test, int first_sleep = 1);
void end_debug_test();

// The menu's item texts.
const char* debug_mode_item(int n);
