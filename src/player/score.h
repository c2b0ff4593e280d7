// The seats' score records. Points, combos and rankings are counted by the
// score task, which is not built yet: the record holds what the seats set.
#pragma once
#include "core/types.h"

typedef struct tag_Score {
  u32 points;
  i32 continue_num;
  u32 enemies, enemies_total;
} Score;

// Clears the seat's score record (seat -1: the current seat).
void init_score(int pid);
void add_score_continue_num(int pid);

// Enemies counted for the seat in the stage and in the game (the score task
// adds its stage reset when built).
void countup_score_enemies(int pid);
int get_score_enemies(int pid);
int get_score_enemies_total(int pid);
