// The debug menu and the colour test under the scheduler, with port 0's
// views written by the test.
#include <gtest/gtest.h>

#include "core/memheap.h"
#include "core/system.h"
#include "core/task.h"
#include "debug/debug_mode.h"
#include "io/io.h"
#include "io/switch.h"
#include "render/graphics.h"

namespace {

class DebugMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mh_is_active()) init_heap_manager();
    init_system_work();
    init_task(nullptr, nullptr);
    set_background_color(Color(0x00102030));
    entry_task_debug_mode();
    frame();
  }
  void TearDown() override { dest_task(); }
  // One frame with these bits: held (now), newly pressed (trg) and pulsing (repeat).
  void frame(u32 now = 0, u32 trg = 0, u32 repeat = 0) {
    tag_SwData* s = get_switch(0);
    s->now = now | trg, s->trg = trg, s->repeat = repeat;
    *get_switch_org(0) = *s;
    ctrl_task();
    s->now = s->trg = s->repeat = 0;
    *get_switch_org(0) = *s;
  }
  int cursor() { return static_cast<DebugMode*>(get_task_work(TID_DEBUG_MODE))->mode; }
  ColorV background() {
    ColorV c{};
    get_background_color(&c);
    return c;
  }
};

TEST_F(DebugMenu, CursorStopsAtBothEnds) {
  EXPECT_EQ(cursor(), 0);
  frame(0, 0, SW_UP);
  EXPECT_EQ(cursor(), 0) << "up on OBJ TEST stays";
  for (int i = 0; i < 20; ++i) frame(0, 0, SW_DOWN);
  EXPECT_EQ(cursor(), DEBUG_MODE_EXIT) << "down on EXIT stays";
  EXPECT_STREQ(debug_mode_item(cursor()), "EXIT");
  frame(0, SW_GUN);
  EXPECT_FALSE(is_debug_mode_active());
}

TEST_F(DebugMenu, ExitGestureClosesTheMenuFromAnyItem) {
  EXPECT_TRUE(get_io_keys_owner() & IO_KEYS_DEBUG_MENU) << "the open menu has the keyboard";
  frame(0, 0, SW_DOWN);
  frame(0, 0, SW_DOWN);
  frame(0, SW_START);  // START alone is no gesture
  EXPECT_TRUE(is_debug_mode_active());
  frame(SW_DEV_F2, SW_START);
  EXPECT_FALSE(is_debug_mode_active());
  frame();  // the closed task goes at the next pass
  EXPECT_FALSE(get_io_keys_owner() & IO_KEYS_DEBUG_MENU) << "and gives it back";
}

TEST_F(DebugMenu, GestureWithPort1StartCounts) {
  get_switch(1)->now = SW_START;
  frame(0, SW_START);
  get_switch(1)->now = 0;
  EXPECT_FALSE(is_debug_mode_active());
}

TEST_F(DebugMenu, ColourTestStepsRedAndRestoresTheColourOnLeaving) {
  const ColorV before = background();  // the menu's grey
  for (int i = 0; i < DEBUG_MODE_COLTEST; ++i) frame(0, 0, SW_DOWN);
  frame(0, SW_GUN);
  const THD col = find_task_uid(fourcc("COLT"));
  ASSERT_TRUE(is_task_active(col));
  frame();  // the test sleeps its first frame
  const float r0 = background().r;
  frame(SW_MISSILE, 0, SW_UP);
  EXPECT_NEAR(background().r, r0 + 1.0f / 255, 1e-6f);
  frame(SW_MISSILE | SW_PUSH8 | SW_PUSH6, 0, SW_UP);
  EXPECT_NEAR(background().r, r0 + 5.0f / 255, 1e-6f);
  for (int i = 0; i < 80; ++i) frame(SW_MISSILE | SW_PUSH8 | SW_PUSH6, 0, SW_UP);
  EXPECT_EQ(background().r, 1.0f);
  frame(SW_MISSILE, 0, SW_UP);
  EXPECT_EQ(background().r, 1.0f) << "red at 1.000 stays";
  EXPECT_EQ(background().g, before.g) << "only the held channel";
  // The gesture ends the test only; the menu wakes where it was.
  frame(SW_DEV_F2, SW_START);
  EXPECT_FALSE(is_task_active(col));
  EXPECT_TRUE(is_debug_mode_active());
  frame();
  EXPECT_EQ(background().r, before.r);
  EXPECT_EQ(cursor(), DEBUG_MODE_COLTEST);
  frame(0, 0, SW_DOWN);
  EXPECT_EQ(cursor(), DEBUG_MODE_COLTEST + 1) << "the menu runs again";
}

}  // namespace
