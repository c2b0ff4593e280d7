#include "cabinet/test.h"

#include "core/main.h"
#include "io/switch.h"

bool is_test_button_pressed() { return get_switch_org(0)->trg & 0x4; }

void enter_test_mode(int) { set_exit_flag(); }
