#include "mode/game_screen.h"

#include "core/system.h"
#include "core/task.h"
#include "mode/game.h"

namespace {

constexpr int kGameOverFrames = 120;

struct StandIn {
  int step;
  int left;  // frames before the report
};

void ctrl_stand_in(void* p) {
  auto* w = static_cast<StandIn*>(p);
  if (--w->left > 0) return;
  progress_game_sequence(w->step);
  close_task_myself();
}

void open_stand_in(int step, int frames) {
  THD t = open_user_task(fourcc("GSCR"), int(sizeof(StandIn)), TASK_PRIO_06);
  if (!t) return;
  *static_cast<StandIn*>(get_task_work(t)) = StandIn{step, frames};
  set_task_func(t, nullptr, ctrl_stand_in, nullptr, nullptr);
  ignore_task_pause(t, true);
}

}  // namespace

void start_game_warning() { open_stand_in(GAME_MODE_WARNING, 1); }
void start_entry_wait() { open_stand_in(GAME_MODE_ENTRY_WAIT, 1); }
void entry_task_playmode_select() {
  set_game_link_enable(false);
  open_stand_in(GAME_MODE_PLAYMODE_SELECT, 1);
}
void entry_task_machine_select() { open_stand_in(GAME_MODE_SELECT, 1); }
void start_show_game_loading() {}
void endup_show_game_loading() {}
void start_show_game_waiting() {}
void endup_show_game_waiting() {}
bool is_show_game_waiting() { return false; }
// The player's continue logic decides; the screen only shows it.
void start_show_continue() {}
void endup_show_continue() {}
void start_show_gameover() { open_stand_in(GAME_MODE_OVER, kGameOverFrames); }
void endup_show_gameover() {}
void start_show_password() { open_stand_in(GAME_MODE_PASSWORD, 1); }
