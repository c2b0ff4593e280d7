// Runs the input front end and the switch manager the way the frame does: a
// root task that merges the ports and rebuilds the views, driven by the
// scheduler on an injected clock so that frames can overrun and bring
// catch-up passes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/memheap.h"
#include "core/pause.h"
#include "core/system.h"
#include "core/task.h"
#include "io/io.h"
#include "io/switch.h"
#include "fixtures/fake_clock.h"
#include "platform/clock.h"

namespace input_test {

using fixtures::fake_clock;
using fixtures::fake_now;

inline int& modifier_state() {
  static int m = 0;
  return m;
}
inline int fake_modifiers() { return modifier_state(); }

inline int& passes() {
  static int n = 0;
  return n;
}

// Port 0's merged raw bits after each pass of the last frame.
inline std::vector<uint32_t>& pass_stats() {
  static std::vector<uint32_t> v;
  return v;
}

// The public view of port 0 after each pass of the last frame.
inline std::vector<tag_SwData>& pass_views() {
  static std::vector<tag_SwData> v;
  return v;
}

inline void root_ctrl(void*) {
  ctrl_io();
  ctrl_switch();
  ++passes();
  pass_stats().push_back(get_input_switch(0)->stat);
  pass_views().push_back(*get_switch(0));
}

constexpr uint32_t kFrameUs = 16667;

class InputPasses : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_now() = 5000000;
    modifier_state() = 0;
    platform::set_clock(fake_clock);
    if (!mh_is_active()) init_heap_manager();
    init_system_work();
    init_pause();
    io_set_modifier_source(fake_modifiers);
    init_io();
    init_switch();
    init_task(root_ctrl, nullptr);
    start_frame_process();  // the first frame keeps no overrun books
  }
  void TearDown() override {
    dest_task();
    finish_switch_override();
    dest_io();
    io_set_modifier_source(nullptr);
    platform::set_clock(nullptr);
  }

  // One frame whose predecessor overran by `catch_up` whole frames: the
  // scheduler runs `catch_up` extra passes before the regular one.
  int frame(int catch_up = 0) {
    fake_now() += kFrameUs * uint64_t(1 + catch_up);
    start_frame_process();
    passes() = 0;
    pass_stats().clear();
    pass_views().clear();
    ctrl_task();
    return passes();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }

  static void key_down(unsigned char k) { glut_keyboard_callback(k, 0, 0); }
  static void key_up(unsigned char k) { glut_keyboard_up_callback(k, 0, 0); }
  static void special_down(int k) { glut_special_callback(k, 0, 0); }
  static void special_up(int k) { glut_special_up_callback(k, 0, 0); }
};

}  // namespace input_test
