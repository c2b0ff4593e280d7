// Bookkeeping statistics: play times, game counts, the play-time histogram,
// clears, cabinet safety events and per-stage figures.
#pragma once
#include "core/types.h"

// The game sequence's "game aborted" query: an aborted game books nothing
// (installed at start-up; none: nothing is aborted).
void set_bookkeep_game_aborted_query(bool (*fn)());
void update_backup_power_on_timer();
void init_bookkeep_work();
void update_player_bookkeep(int player, u32 play_time, bool continued);
void record_bookkeep();
void update_bookkeep();
void countup_bookkeep_clear();
void countup_bookkeep_emergency();
void countup_bookkeep_sensor_stop();
void countup_bookkeep_sensor_respond();
void countup_bookkeep_rolling();
void countup_bookkeep_kalder();
void countup_bookkeep_combo(int combo);
void countup_bookkeep_vital33percent(int stage);
void countup_bookkeep_giveup(int stage);
void set_bookkeep_team_play();
void set_bookkeep_join_play();
void set_bookkeep_continue_stage(int stage);
void countup_bookkeep_continue(int stage);
void countup_bookkeep_stage_score(u32 points, u32 defeated, int stage, int level, int aircraft);
// Histogram bucket of a player game of play_time frames.
int bookkeep_histogram_bucket(u32 play_time);
