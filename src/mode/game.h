// The game sequence record.
#pragma once
#include "core/types.h"

enum : u32 {
  GMW_FLAG_ABORTED = 0x1,  // the game in progress has been aborted
  GMW_FLAG_CLEAR_ALL = 0x2,  // the whole game has been cleared
};

typedef struct tag_GameModeWork {
  i32 mode;
  i32 mode_req;
  i32 submode;
  i32 level;
  i32 entry_count;
  i32 stage;     // position in the stage order, 0 first
  i32 stage_id;  // 0..37 while a stage is chosen
  i32 stage_id_next;  // the stage chosen to follow (-1 none)
  u32 flag;
} GameModeWork;

void init_game_mode_work();
GameModeWork* get_game_mode_work();
int get_stage_id();
int get_stage_id_next();
void set_stage_id_next(int id);

// Stage observer: the stage change in progress. Until the observer runs, the
// state is set by set_obs_stage_change (tests and tools).
bool is_obs_stage_changing();
float get_obs_stage_change_ratio();  // 0..1
void set_obs_stage_change(bool changing, float ratio);
bool is_game_aborted();
bool is_game_clear_all();
