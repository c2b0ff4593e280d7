// The two seats' player records.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

typedef struct tag_Player {
  i32 id;       // seat 0 or 1
  u32 seat;     // seat bit: 1 or 2
  bool current;  // this cabinet's seat
  Vector3f pos;  // aircraft position in world space
  u32 game;      // game status: 0x01 in a game, 0x20 started this frame, 0x40 attract play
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
// START on this cabinet's seat while a game may start and a credit is there:
// the seat's status becomes 0x21; returns the seat mask, else 0.
u32 check_player_game_start(Player* p);
// Ends the game for both records.
void exit_player_for_game();
