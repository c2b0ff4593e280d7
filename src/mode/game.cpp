#include "mode/game.h"

#include "core/task.h"
#include "player/player.h"

namespace {
GameModeWork game_mode_work;
}

void init_game_mode_work() {
  game_mode_work = GameModeWork{};
  game_mode_work.mode = -1;
  game_mode_work.mode_req = -1;
  game_mode_work.entry_count = 1;
  game_mode_work.stage = 0;
  game_mode_work.stage_id = 0;
}

GameModeWork* get_game_mode_work() { return &game_mode_work; }
int get_stage_id() { return game_mode_work.stage_id; }
bool is_game_aborted() { return game_mode_work.flag & GMW_FLAG_ABORTED; }
bool is_game_clear_all() { return game_mode_work.flag & GMW_FLAG_CLEAR_ALL; }

// Until the game sequence exists its task ends in the frame it starts.
void entry_task_game_mode() {
  close_task(open_task(TID_GAME_MODE, 0, TASK_PRIO_01));
  exit_player_for_game();
}
bool is_game_mode_active() { return is_task_active_tid(TID_GAME_MODE); }
void abort_game_mode() { game_mode_work.flag |= GMW_FLAG_ABORTED; }
