// The rival: the seat record that mirrors the linked cabinet's player. Its
// state over the link, the join and leave rules, its status for the cockpit
// and its motion by dead reckoning from the link's time stamps.
#pragma once
#include "player/player.h"

// Rival status values (rival_stat).
enum : i32 {
  RIVAL_STAT_ABSENT = -2,
  RIVAL_STAT_FLYING = -1,
  RIVAL_STAT_KALDER = 0,
  RIVAL_STAT_CRASH = 1,
  RIVAL_STAT_GAMEOVER = 2,
};

// Link status bits of the other cabinet that the rival reads.
enum : u32 {
  RIVAL_LINK_GAME = 0x8,
  RIVAL_LINK_GAMEOVER = 0x100,
  RIVAL_LINK_REFUSED = 0x100000,
  RIVAL_LINK_KALDER = 0x200000,
  RIVAL_LINK_CRASH = 0x800000,
  RIVAL_LINK_JOINABLE = 0x1000000,
};

enum { PLY_COMM_RING = 64 };

// The own seat's words for the link (the first seven; the rest are left).
bool get_player_comm_state(int pid, PlyCommState* out);
// One received state for seat pid: the latest, and appended to the ring
// (the oldest goes once it holds 64).
bool set_player_comm_state(int pid, const PlyCommState* in);

// Join, leave and status of the record that is not current.
void check_player_rival_condition(Player* p);
// Machine states 7 and 2 of the rival record.
void ctrl_player_machine_rival(Player* p);
