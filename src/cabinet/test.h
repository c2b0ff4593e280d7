// Test-menu services the core runtime calls.
#pragma once
#include "core/types.h"

bool is_test_button_pressed();
void enter_test_mode(int mode);
// The operator test menu (main mode 9).
void start_test_mode(int mode);
bool is_test_mode_active();
