// The ending task of the game sequence's ENDING step: it follows the two
// ending cut-scenes that the stage director starts.
#pragma once
#include "core/types.h"

struct EndingWork {
  int dummy;
  i32 timer;
  i32 step;  // 0..4: before, in, between, in and after the two scenes
};

void start_ending();
void entry_task_ending();
void endup_ending();
const EndingWork* get_ending_work();
// One control of the task on its record (the tests drive it frame by frame).
void ctrl_ending_work(EndingWork* w, bool scene_playing);  // null while the task is not open
