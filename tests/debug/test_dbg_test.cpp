// The frame of the debug test screens: opening under the menu, the options,
// the background colours, the steps and the list marker.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/camera.h"
#include "core/debug.h"
#include "core/memheap.h"
#include "core/system.h"
#include "core/task.h"
#include "debug/dbg_camera.h"
#include "debug/dbg_test.h"
#include "debug/debug_mode.h"
#include "io/switch.h"
#include "render/graphics.h"
#include "core/screen.h"

namespace {

// Checks the shared frame that debug test screens are built on, using a screen whose callbacks do
// almost nothing. Opening it puts the debug menu to sleep, and its destroy callback wakes the menu
// again. This counter, raised by the control callback and reset before each frame test, shows in
// which pass the screen first ran. The remaining tests cover the start pose of the camera, the
// background colours, the step helpers and the drawing of a marked list line.
int ctrl_runs = 0;
// Gives start_dbg_test() a work type; none of the callbacks here reads it.
struct Work {
  int n;
};
void t_init(void*) {}
void t_ctrl(void*) { ++ctrl_runs; }
// The call to end_dbg_test() is what the wake-up of the menu depends on; a screen that leaves it
// out of its destroy would keep the menu asleep.
void t_dest(void*) { end_dbg_test(); }
void t_disp(void*) {}

// The user id is the same on each call, so a second start() always meets the copy opened before.
// The tests of single and replaced screens rely on that.
THD start(u32 opts) {
  return start_dbg_test<Work>(fourcc("TSTS"), TASK_PRIO_06, opts, t_init, t_ctrl, t_dest, t_disp);
}

// Sets up the scheduler and the debug menu but no screen size or camera, so a test that needs a
// camera has to prepare both itself.
class DbgTestFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mh_is_active()) init_heap_manager();
    init_system_work();
    init_task(nullptr, nullptr);
    ctrl_runs = 0;
    entry_task_debug_mode();
    ctrl_task();
  }
  void TearDown() override { dest_task(); }
  // Also returns false when the menu has no task entry, so a true result proves both that it
  // exists and that it sleeps.
  bool menu_asleep() {
    const task_t* e = get_task_entry(get_task_tid(TID_DEBUG_MODE));
    return e && (e->flag & TASK_FLAG_SLEEP);
  }
};

TEST_F(DbgTestFrame, OpensUnderItsIdAndPriorityAndTheMenuSleepsUntilTheEnd) {
  const THD t = start(0);
  ASSERT_TRUE(t);
  const task_t* e = get_task_entry(t);
  EXPECT_EQ(e->uid, fourcc("TSTS"));
  EXPECT_EQ(e->priority, TASK_PRIO_06);
  EXPECT_TRUE(menu_asleep());
  ctrl_task();
  EXPECT_EQ(ctrl_runs, 1) << "without the option the first pass runs at once";
  close_task(t);
  // The close is only a request until the next pass, which runs the destroy callback and with it
  // wakes the menu.
  ctrl_task();
  EXPECT_FALSE(is_task_active(t));
  EXPECT_FALSE(menu_asleep()) << "the destroy woke the menu";
}

TEST_F(DbgTestFrame, SleepFirstDelaysTheFirstControlPassByOneFrame) {
  start(DBGTEST_SLEEP_FIRST);
  ctrl_task();
  EXPECT_EQ(ctrl_runs, 0);
  ctrl_task();
  EXPECT_EQ(ctrl_runs, 1);
}

TEST_F(DbgTestFrame, SingleRefusesASecondCopyOthersReplaceTheOld) {
  const THD a = start(DBGTEST_SINGLE);
  ASSERT_TRUE(a);
  // A refused start returns null and leaves the first copy running.
  EXPECT_EQ(start(DBGTEST_SINGLE), nullptr);
  EXPECT_TRUE(is_task_active(a)) << "the open copy stays";
  // Without the option the new task is opened at once, while the old one with the same id is gone
  // only after the next pass.
  const THD b = start(0);
  ASSERT_TRUE(b);
  ctrl_task();
  EXPECT_FALSE(is_task_active(a)) << "opening the same user id closes the old task";
  EXPECT_TRUE(is_task_active(b));
}

TEST_F(DbgTestFrame, TheCameraOpensAtTheTestPoseShortAndWithoutFrustum) {
  set_screen_size(640, 480);
  init_camera();
  ASSERT_TRUE(open_dbg_test_camera());
  ASSERT_TRUE(is_debug_camera_active());
  const DebugCamera* c = get_debug_camera();
  EXPECT_EQ(c->pos.x, 0.0f);
  EXPECT_EQ(c->pos.y, 0.0f);
  EXPECT_EQ(c->pos.z, 16.0f);
  EXPECT_EQ(c->rot.y, 0.0f);
  EXPECT_EQ(c->mode, 0) << "free flight";
  EXPECT_EQ(c->disp_level, 1);
  EXPECT_FALSE(c->flags & DBGCAM_DISP_FRUSTUM);
  close_debug_camera();
  EXPECT_FALSE(is_debug_camera_active());
}

TEST(DbgTestBackColor, CyclesThroughTheTableAndWrapsKeepAndRestore) {
  set_background_color(Color(0x00123456));
  ColorV kept{};
  // Keeping does two things: it stores the current colour for the later restore and sets the grey
  // that screens start with.
  keep_dbg_test_backcolor(&kept);
  EXPECT_EQ(get_background_color() & 0xFFFFFF, 0x7F7F7Fu) << "screens start grey";
  // The walk begins at id 0, the grey, and each call steps before it sets, so white comes first
  // and the seventh call is back at grey. The masks drop the top byte, which is not part of the
  // comparison.
  const u32 want[] = {0xFFFFFF, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x7F7F7F};
  i32 id = 0;
  for (u32 c : want) {
    cycle_dbg_test_backcolor(&id);
    EXPECT_EQ(get_background_color() & 0xFFFFFF, c) << "id " << id;
  }
  EXPECT_EQ(id, 0) << "the last wraps to the first";
  restore_dbg_test_backcolor(kept);
  EXPECT_EQ(get_background_color() & 0xFFFFFF, 0x123456u);
}

TEST(DbgTestSteps, WithinClampAndWrap) {
  struct Case {
    int v, d, lo, hi, within, clamp;
  } cases[] = {
      {30, 25, 0, 48, 30, 48},  // right at 30 stays in a list that must not be left
      {23, 25, 0, 48, 48, 48}, {0, -1, 0, 48, 0, 0}, {10, -25, 0, 48, 10, 0}, {5, 1, 0, 48, 6, 6},
  };
  // Both helpers get the same input to show the difference: for 30 + 25 = 55 in 0 to 48, the first
  // refuses the move and keeps 30, the second goes to the edge at 48.
  for (const Case& c : cases) {
    EXPECT_EQ(dbg_step_within(c.v, c.d, c.lo, c.hi), c.within) << c.v << "+" << c.d;
    EXPECT_EQ(dbg_step_clamp(c.v, c.d, c.lo, c.hi), c.clamp) << c.v << "+" << c.d;
  }
  EXPECT_EQ(dbg_step_wrap(0, -1, 7), 6);
  EXPECT_EQ(dbg_step_wrap(6, 1, 7), 0);
  // A step of more than one full round wraps too: 3 - 15 = -12, and -12 + 14 = 2. The plain C++
  // remainder would be -5, outside the list.
  EXPECT_EQ(dbg_step_wrap(3, -15, 7), 2);
  // A count of 0 must give 0 without dividing by it.
  EXPECT_EQ(dbg_step_wrap(3, 1, 0), 0);
  EXPECT_FLOAT_EQ(dbg_step_clamp(0.995f, 0.01f, 0.0f, 1.0f), 1.0f);
  EXPECT_FLOAT_EQ(dbg_step_clamp(0.005f, -0.01f, 0.0f, 1.0f), 0.0f);
}

// One text as it reached the print hook. The string is a copy, so it can be checked after the
// print buffer has been flushed and reset.
struct Drawn {
  float x, y;
  u32 color;
  std::string text;
};
// Kept at namespace scope so that the hooks below can fill it without a capture.
std::vector<Drawn> drawn;
const DbPrintHooks kHooks = {
    []() { return 1.0f; },
    [](const DBPRINT_BUFF& r, float x, const char* t) {
      drawn.push_back({x, r.locate[1], r.color, t});
    },
    []() {},
    [](float, float, int, int, int, u32) {},
};

TEST(DbgTestMark, YellowTwoColumnsLeftThenWhite) {
  init_debug();
  set_dbprint_hooks(&kHooks);
  drawn.clear();
  get_debug_flag()->b.display = 1;
  float fw = 0, fh = 0;
  db_get_font_size(&fw, &fh);
  disp_dbg_test_line(10, 7, true, "%s", "NAME");
  disp_dbg_test_line(10, 8, false, "%s", "OTHER");
  flush_dbprint_buffer();
  // The hooks are taken out before the checks, so a failed assertion cannot leave them in place
  // for later tests.
  set_dbprint_hooks(nullptr);
  init_debug();
  // Two lines give three texts, because only the selected one has a mark in front of it.
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].text, ">");
  EXPECT_EQ(drawn[0].color, 0xFFFFFF00u);
  // The mark stands two columns left of its entry, 10 - 2 = 8, so the entries themselves stay
  // aligned whether selected or not.
  EXPECT_EQ(drawn[0].x, 8 * fw);
  EXPECT_EQ(drawn[0].y, 7 * fh);
  EXPECT_EQ(drawn[1].text, "NAME");
  EXPECT_EQ(drawn[1].x, 10 * fw);
  EXPECT_EQ(drawn[1].color, 0xFFFFFFFFu) << "the entry itself is white";
  EXPECT_EQ(drawn[2].text, "OTHER");
  EXPECT_EQ(drawn[2].y, 8 * fh);
}

}  // namespace
