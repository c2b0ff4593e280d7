// The two seats' player records.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

typedef struct tag_Player {
  i32 id;       // seat 0 or 1
  u32 seat;     // seat bit: 1 or 2
  bool current;  // this cabinet's seat
  Vector3f pos;  // aircraft position in world space
} Player;

int init_player(int id);
void entry_task_player();
void entry_task_sync_ranking();
void update_base_information();
// The record of seat 0 or 1; -1 means this cabinet's seat.
Player* get_player(int pid);
void get_player_position(Vector3f* pos);
// Some seat accepted START and is entering the game.
bool is_player_entering_gamemode();
