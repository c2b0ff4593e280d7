/*
 * Answers false to both window checks, whatever the caller's state.
 */
#include "debug/dw_sys_td.h"

bool dw_is_wins_ctrl_ok() { return false; }
bool dw_is_wins_disp_ok() { return false; }
