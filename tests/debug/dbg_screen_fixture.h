// The test screens under the scheduler with the camera service and the debug
// menu, port 0's view written by the test.
#pragma once
#include <gtest/gtest.h>

#include "camera/camera.h"
#include "core/memheap.h"
#include "core/system.h"
#include "core/task.h"
#include "debug/debug_mode.h"
#include "io/switch.h"
#include "core/screen.h"

// The scheduler, a 640 x 480 screen and the camera service.
inline void init_dbg_scheduler() {
  if (!mh_is_active()) init_heap_manager();
  init_system_work();
  init_task(nullptr, nullptr);
  set_screen_size(640, 480);
  init_camera();
}

class Screens : public ::testing::Test {
 protected:
  void SetUp() override {
    init_dbg_scheduler();
    entry_task_debug_mode();
    frame();
  }
  void TearDown() override { dest_task(); }
  // Port 0 with these bits held (now), newly pressed (trg) and pulsing
  // (repeat) and the stick's channels 0 and 1; release() clears it again.
  static void press(u32 now, u32 trg, u32 repeat, float a0 = 0, float a1 = 0) {
    tag_SwData* s = get_switch(0);
    s->now = now | trg, s->trg = trg, s->repeat = repeat;
    s->analog[0] = a0, s->analog[1] = a1;
    *get_switch_org(0) = *s;
  }
  static void release() { press(0, 0, 0); }
  // One control pass with these bits.
  static void frame(u32 now = 0, u32 trg = 0, u32 repeat = 0) {
    press(now, trg, repeat);
    ctrl_task();
    release();
  }
  template <class W>
  static W* work(u32 uid) {
    return static_cast<W*>(get_task_work(find_task_uid(uid)));
  }
};
