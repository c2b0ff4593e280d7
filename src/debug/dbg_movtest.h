// The movie test ("MOV TEST"): starts, pauses and stops the three movies
// through a movie task of its own.
#pragma once
#include "core/types.h"

enum : int { MOVTEST_MOVIES = 3 };

struct MovieTest {
  i32 index;
  i32 req;  // the movie last started
  bool disp_info;
};

void start_movtest();
int movtest_step_index(int index, int d);
