#include "mode/information.h"

#include <algorithm>

#include "core/task.h"
#include "mode/game.h"

void entry_task_information() { open_task(TID_INFORMATION, 132, TASK_PRIO_07); }

// The overlay's lamp player is not built: the request is kept for it.
void set_illumi_action(int action, int frames) {
  GameModeWork* w = get_game_mode_work();
  w->illumi_action = std::clamp(action, 0, 10);
  w->illumi_frames = frames;
}

// The colour goes with the overlay's lamp player; the action is kept like any other.
void set_illumi_color(int action, int, int frames) { set_illumi_action(action, frames); }

// The request is taken; the lamp follows with the overlay.
void disable_startlamp(int) {}
