// Test-menu services the core runtime calls.
#pragma once
#include "core/types.h"

bool is_test_button_pressed();
void enter_test_mode(int mode);
