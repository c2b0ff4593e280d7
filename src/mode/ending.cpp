#include "mode/ending.h"

#include "core/task.h"
#include "scene/autoscene.h"

namespace {

constexpr int kFps = 60;

void init_ending(void* p) {
  auto* w = static_cast<EndingWork*>(p);
  *w = EndingWork{};
  w->timer = 5 * kFps;
}

void ctrl_ending(void* p) { ctrl_ending_work(static_cast<EndingWork*>(p), check_autoscene() != 0); }
void dest_ending(void*) {}
void disp_ending(void*) {}

}  // namespace

// Even steps wait for a scene to play, odd steps for it to end; a step that
// passes tests the next one in the same frame.
void ctrl_ending_work(EndingWork* w, bool scene_playing) {
  while (w->step < 4 && scene_playing == (w->step % 2 == 0)) ++w->step;
}

void entry_task_ending() {
  THD t = open_task(TID_ENDING, int(sizeof(EndingWork)), TASK_PRIO_06);
  if (t) set_task_func(t, init_ending, ctrl_ending, dest_ending, disp_ending);
}
void start_ending() { entry_task_ending(); }
void endup_ending() { close_task(find_task_tid(TID_ENDING)); }
const EndingWork* get_ending_work() { return static_cast<EndingWork*>(get_task_work(find_task_tid(TID_ENDING))); }
