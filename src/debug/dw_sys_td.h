// The debug window system: a stub in this build; nothing calls it.
#pragma once

bool dw_is_wins_ctrl_ok();
bool dw_is_wins_disp_ok();
