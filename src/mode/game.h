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
  u32 flag;
} GameModeWork;

void init_game_mode_work();
GameModeWork* get_game_mode_work();
int get_stage_id();
bool is_game_aborted();
bool is_game_clear_all();

// The game sequence task (main mode 7).
void entry_task_game_mode();
bool is_game_mode_active();
void abort_game_mode();
