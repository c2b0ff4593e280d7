#include "mode/game.h"

namespace {
GameModeWork game_mode_work;
struct ObsStageChange {
  bool changing;
  float ratio;
};
ObsStageChange obs_stage_change{false, 0.0f};
}  // namespace

void init_game_mode_work() {
  game_mode_work = GameModeWork{};
  game_mode_work.mode = -1;
  game_mode_work.mode_req = -1;
  game_mode_work.entry_count = 1;
  game_mode_work.stage = 0;
  game_mode_work.stage_id = 0;
  game_mode_work.stage_id_next = 0;
}

GameModeWork* get_game_mode_work() { return &game_mode_work; }
int get_stage_id() { return game_mode_work.stage_id; }
int get_stage_id_next() { return game_mode_work.stage_id_next; }
void set_stage_id_next(int id) { game_mode_work.stage_id_next = id; }

bool is_obs_stage_changing() { return obs_stage_change.changing; }
float get_obs_stage_change_ratio() { return obs_stage_change.ratio; }
void set_obs_stage_change(bool changing, float ratio) { obs_stage_change = {changing, ratio}; }
bool is_game_aborted() { return game_mode_work.flag & GMW_FLAG_ABORTED; }
bool is_game_clear_all() { return game_mode_work.flag & GMW_FLAG_CLEAR_ALL; }
