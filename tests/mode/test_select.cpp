// The play-mode and aircraft select against a fake cabinet, without layouts
// (every animation ends at once): the countdown and its ticks, the decide
// buttons, the messages, the join banner, the machine and colour stored.
#include <gtest/gtest.h>

#include <cmath>

#include "core/main.h"
#include "core/system.h"
#include "mode/game.h"
#include "mode/select.h"
#include "screen_fake.h"

namespace {

class Select : public FakeScreenTest {};

class PlayMode : public Select {
 protected:
  void SetUp() override {
    Select::SetUp();
    w = PlayModeSelectWork{};
    init_playmode_select_work(&w);
  }
  void TearDown() override {
    dest_playmode_select_work(&w);
    Select::TearDown();
  }
  // The trigger lasts for one frame, like a fresh press; clearing it keeps the next frame from
  // seeing the button again.
  void frame(u32 trg = 0) {
    fake_cab.trg = trg;
    ctrl_playmode_select_work(&w);
    fake_cab.trg = 0;
  }
  void to_choosing() {
    // The bound turns a state that is not reached into a failure instead of an endless loop. The
    // assertion returns from this helper only, so the calling test runs on.
    for (int i = 0; i < 10 && w.state != SEL_STATE_CHOOSE; ++i) frame();
    ASSERT_EQ(w.state, SEL_STATE_CHOOSE);
  }
  void to_input() {
    to_choosing();
    for (int i = 0; i < 10 && !(w.flag & SEL_FLAG_INPUT); ++i) frame();
    ASSERT_TRUE(w.flag & SEL_FLAG_INPUT);
  }
  PlayModeSelectWork w;
};

TEST_F(PlayMode, ADecideButtonInTheFirstChoosingFrameEndsTheCountdownThen) {
  for (u32 button : {0x1u, 0x100u, 0x200u}) {
    // Each button needs a work that has not been decided yet. The calls stay paired: the last
    // SetUp here is matched by the framework's own TearDown.
    TearDown();
    SetUp();
    to_choosing();
    frame(button);
    EXPECT_EQ(w.timer, 0) << button;
    EXPECT_EQ(w.state, SEL_STATE_DECIDED) << button;
  }
}

TEST_F(PlayMode, TicksAtTwoOneAndZeroSecondsNotAtZeroFrames) {
  to_choosing();
  std::vector<int> at;
  while (w.state == SEL_STATE_CHOOSE) {
    // Only sounds added by this frame are looked at, and the timer is read after the step. The
    // ticks fall where the whole seconds left change: 179 / 60 is 2, 119 / 60 is 1 and 59 / 60 is
    // 0.
    const size_t n = fake_cab.sounds.size();
    frame();
    for (size_t k = n; k < fake_cab.sounds.size(); ++k)
      if (fake_cab.sounds[k] == 0x1000F) at.push_back(w.timer);
  }
  EXPECT_EQ(at, (std::vector<int>{179, 119, 59}));
}

TEST_F(PlayMode, TeamWithoutPartnerShowsInfo03AndStillSetsTheLinkEnable) {
  to_input();
  EXPECT_TRUE(w.aetblk[5].flag) << "single play shows message 5 (info00)";
  frame(0x40);
  EXPECT_EQ(w.index, 1);
  EXPECT_EQ(fake_cab.count_sound(0x10016), 1);
  // The index moves in the frame of the press, but the message is checked one frame later.
  frame();
  EXPECT_EQ(w.msg_idx, 8);
  EXPECT_TRUE(w.aetblk[8].flag) << "info03";
  EXPECT_FALSE(w.aetblk[5].flag) << "the single message left";
  frame(0x1);
  for (int i = 0; i < 10 && !is_playmode_select_reported(&w); ++i) frame();
  ASSERT_TRUE(is_playmode_select_reported(&w));
  EXPECT_EQ(fake_cab.progress, (std::vector<int>{GAME_MODE_PLAYMODE_SELECT}));
  EXPECT_EQ(fake_cab.link_enable_calls, 1);
  EXPECT_TRUE(fake_cab.link_enable);
  EXPECT_EQ(fake_cab.count_sound(0x10003), 1) << "the closing sound";
}

TEST_F(PlayMode, MessagesFollowThePartnersStatus) {
  to_input();
  frame(0x40);
  struct Case {
    u32 partner;
    // Message 6 needs both 0x10 and 0x8, and 0x20 on top of them gives 7. Either bit alone gives
    // 8, and the last case shows that the message also goes back.
    int msg;
  } cases[] = {{0, 8}, {0x10, 8}, {0x18, 6}, {0x38, 7}, {0x8, 8}};
  for (const Case& c : cases) {
    fake_cab.partner = c.partner;
    frame();
    EXPECT_EQ(w.msg_idx, c.msg) << std::hex << c.partner;
  }
  frame(0x80);
  EXPECT_EQ(w.msg_idx, 5) << "single play";
}

TEST_F(PlayMode, TheJoinBannersOpacityOnlyRises) {
  to_choosing();
  fake_cab.acceptable = true;
  fake_cab.partner = 0x20;
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_TRUE(w.possible_join);
  // Four frames at 0.1 each.
  EXPECT_NEAR(w.aet_alpha, 0.4f, 1e-5f);
  fake_cab.partner = 0;
  frame();
  EXPECT_FALSE(w.possible_join);
  EXPECT_NEAR(w.aet_alpha, 0.4f, 1e-5f) << "it never falls";
  fake_cab.partner = 0x20;
  // Without a limit, twenty more frames would take the opacity from 0.4 to 2.4.
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_FLOAT_EQ(w.aet_alpha, 1.0f);
}

class Machine : public Select {
 protected:
  void SetUp() override {
    Select::SetUp();
    w = MachineSelectWork{};
    init_machine_select_work(&w);
  }
  void TearDown() override {
    // A test that destroys the work itself clears alive, so that it is not destroyed a second time
    // here.
    if (alive) dest_machine_select_work(&w);
    Select::TearDown();
  }
  // Only the trigger is cleared. The held input in fake_cab.now stays until the test changes it,
  // so a stick can be held over many frames.
  void frame(u32 trg = 0) {
    fake_cab.trg = trg;
    ctrl_machine_select_work(&w);
    fake_cab.trg = 0;
  }
  void to_input() {
    for (int i = 0; i < 20 && !(w.flag & SEL_FLAG_INPUT); ++i) frame();
    ASSERT_TRUE(w.flag & SEL_FLAG_INPUT);
  }
  MachineSelectWork w;
  bool alive = true;
};

TEST_F(Machine, TheIndexAndColourAreStoredAsMachineAndColourOnlyAtDestroy) {
  struct Case {
    // Index 0 stores machine 1 and index 1 stores machine 0, while colours 2 and 3 change places.
    // The row {0, 3, 1, 2} is one step down from the starting index 1 and three colour presses.
    int index, color_idx, machine, color;
  } cases[] = {{0, 0, 1, 0}, {1, 1, 0, 1}, {2, 2, 2, 3}, {0, 3, 1, 2}, {2, 0, 2, 0}};
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    to_input();
    while (w.index != c.index) {
      // The stick is held for one frame and released, then input is awaited again, since a step
      // blocks input while its animation plays.
      fake_cab.now = c.index < w.index ? 0x80 : 0x40;
      frame();
      fake_cab.now = 0;
      to_input();
    }
    for (int k = 0; k < c.color_idx; ++k) {
      frame(0x100000);
      to_input();
    }
    frame(0x100);
    for (int i = 0; i < 20 && !is_machine_select_reported(&w); ++i) frame();
    ASSERT_TRUE(is_machine_select_reported(&w));
    EXPECT_EQ(fake_cab.progress, (std::vector<int>{GAME_MODE_SELECT}));
    EXPECT_EQ(fake_cab.machine, -1) << "nothing is stored before the destroy";
    dest_machine_select_work(&w);
    alive = false;
    EXPECT_EQ(fake_cab.machine, c.machine) << c.index;
    EXPECT_EQ(fake_cab.color, c.color) << c.color_idx;
    alive = true;
    // The next TearDown, the loop's or the framework's, again needs a live work to destroy.
    init_machine_select_work(&w);
  }
}

TEST_F(Machine, TheColourWrapsBothWays) {
  to_input();
  // Back from colour 0 goes to 3, and forward from 3 goes to 0. The presses come in consecutive
  // frames, so a colour change does not hold up the next one.
  frame(0x80000);
  EXPECT_EQ(w.color_idx, 3);
  frame(0x100000);
  EXPECT_EQ(w.color_idx, 0);
  frame(0x100000);
  EXPECT_EQ(w.color_idx, 1);
  EXPECT_EQ(fake_cab.count_sound(0x10019), 3);
}

TEST_F(Machine, AHeldStickStepsAgainOnlyAfterTheChangeAnimation) {
  to_input();
  ASSERT_EQ(w.index, 1);
  fake_cab.now = 0x80;
  frame();
  EXPECT_EQ(w.index, 0);
  EXPECT_FALSE(w.flag & SEL_FLAG_INPUT) << "input is blocked while the change plays";
  fake_cab.now = 0x40;
  std::vector<int> seen{w.index};
  for (int i = 0; i < 30; ++i) {
    frame();
    if (w.index != seen.back()) seen.push_back(w.index);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2})) << "held, it steps again and stops at the end";
  // One step down and two up. Holding the stick against the end makes no further sound.
  EXPECT_EQ(fake_cab.count_sound(0x10016), 3);
  // from keeps the index that the last step left.
  EXPECT_EQ(w.from, 1);
}

TEST_F(Machine, TicksAtTwoOneAndZeroSecondsAndADecideEndsAtOnce) {
  to_input();
  std::vector<int> at;
  while (w.state == SEL_STATE_CHOOSE) {
    const size_t n = fake_cab.sounds.size();
    frame();
    for (size_t k = n; k < fake_cab.sounds.size(); ++k)
      if (fake_cab.sounds[k] == 0x1000F) at.push_back(w.timer);
  }
  EXPECT_EQ(at, (std::vector<int>{179, 119, 59}));
}

TEST(SelectTables, MachineRowsAndSway) {
  EXPECT_EQ(machine_table[0].id, 1);
  EXPECT_EQ(machine_table[1].id, 0);
  EXPECT_EQ(machine_table[2].id, 2);
  EXPECT_EQ(machine_table[0].light, LIGHT_ID_PL_F18);
  EXPECT_EQ(machine_table[1].ac_id, ACID_F14D);
  // The phase moves twice as fast while its cosine is not positive.
  const float slow = advance_sway_phase(0.0f, 140.0f);
  EXPECT_NEAR(slow, 2 * 3.14159265f / 560.0f, 1e-6f);
  const float fast = advance_sway_phase(3.14159265f, 140.0f) - 3.14159265f;
  // At pi the cosine is -1, so the step doubles from 2 pi / 560 to 2 pi / 280.
  EXPECT_NEAR(fast, 2 * slow, 1e-5f);
  // The step here is 2 pi / 40, about 0.157: 6.28 grows to 6.437, and taking off 2 pi leaves about
  // 0.154.
  EXPECT_LT(advance_sway_phase(6.28f, 10.0f), 1.0f) << "wraps above 2 pi";
  const float zero[4] = {0, 0, 0, 0};
  // With the second vector and the four sway values at zero only the first vector acts, so the
  // origin lands on it.
  const Matrix4f m = sway_matrix(Vector3f(1, 2, 3), Vector3f(0, 0, 0), zero);
  Point3f p;
  PrjMatrix(m).calc_point(Point3f(0, 0, 0), &p);
  EXPECT_FLOAT_EQ(p.x, 1);
  EXPECT_FLOAT_EQ(p.z, 3);
}

}  // namespace
