#include "mode/game.h"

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
