// The seats' score records. Points, combos and rankings are counted by the
// score task, which is not built yet: the record holds what the seats set.
#pragma once
#include "core/types.h"

typedef struct tag_Score {
  u32 points;
  i32 continue_num;
} Score;

// Clears the seat's score record (seat -1: the current seat).
void init_score(int pid);
void add_score_continue_num(int pid);
