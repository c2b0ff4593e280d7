/*
 * Drives key presses, board switch bytes and port locks through the input passes and checks the
 * switch and keyboard views that come out. One frame runs a first pass and, on request, extra
 * catch-up passes; the tests pin down which counters move on each pass and which only on a frame's
 * first. Input set by a test shows in the views after the next frame(), so each step sets the
 * input, runs a frame and then reads. Later tests cover the raw-to-logical bit mapping, the lock,
 * the board switch byte and the edge arithmetic on its own.
 */
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "cabinet/test.h"
#include "io/input_passes.h"
#include "io/switch.h"

namespace {

using input_test::InputPasses;
using input_test::pass_views;

constexpr uint32_t kGun = 0x100;  // logical bit of raw 0x200 ('z')
// Index of kGun's bit, 0x100 being 1 << 8, for the per-bit arrays such as hold and repeat_hold.
constexpr int kGunBit = 8;

class Switches : public InputPasses {
 protected:
  // Frames (0 = the press) on which any pass of the frame showed `field` bits of `mask`.
  template <typename F>
  std::vector<int> hold_key(unsigned char key, int frames, const std::set<int>& catch_up_frames, F field,
                            uint32_t mask) {
    // Frame 0 is the first one run after key_down, so a result of 0 means the press itself.
    std::vector<int> seen;
    key_down(key);
    for (int f = 0; f < frames; ++f) {
      // A frame listed in catch_up_frames runs three passes, the others one.
      frame(catch_up_frames.count(f) ? 2 : 0);
      // The passes are ORed together, so a pulse shown on one pass of a frame counts once and is
      // not lost when a later pass clears it.
      bool any = false;
      for (const tag_SwData& v : pass_views()) any |= (field(v) & mask) != 0;
      if (any) seen.push_back(f);
    }
    // The extra frame lets the release be seen before returning, so a second hold_key on the same
    // key starts from a fresh press.
    key_up(key);
    frame();
    return seen;
  }
};

TEST(SwitchBits, RawBitsMapToTheLogicalLayout) {
  struct Case {
    uint32_t raw, logical;
  };
  // Some neighbours trade places: raw 0x2 becomes 0x4 and raw 0x4 becomes 0x2. From raw 0x200 to
  // 0x200000 each bit moves down by one place.
  const Case cases[] = {
      {0x1, 0x1},
      {0x4, 0x2},
      {0x2, 0x4},
      {0x8, 0x8},
      {0x40, 0x10},
      {0x20, 0x20},
      {0x100, 0x40},
      {0x80, 0x80},
      {0x200, 0x100},
      {0x400, 0x200},
      {0x800, 0x400},
      {0x1000, 0x800},
      {0x2000, 0x1000},
      {0x4000, 0x2000},
      {0x8000, 0x4000},
      {0x10000, 0x8000},
      {0x20000, 0x10000},
      {0x40000, 0x20000},
      {0x80000, 0x40000},
      {0x100000, 0x80000},
      {0x200000, 0x100000},
      {0x4000000, 0x1000000},
      {0x2000000, 0x2000000},
      {0x10000000, 0x4000000},
      {0x8000000, 0x8000000},
      // No logical bit.
      {0x10, 0},
      {0x400000, 0},
      {0x800000, 0},
      {0x1000000, 0},
      {0x20000000, 0},
      {0x40000000, 0},
      {0x80000000, 0},
  };
  // The table names each of the 32 raw bits once, so the last check feeds all bits set and expects
  // 0x0F1FFFFF: the bits map independently, and the unmapped ones add nothing.
  uint32_t all_raw = 0, all_logical = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(make_logical_bits(c.raw), c.logical) << std::hex << c.raw;
    all_raw |= c.raw;
    all_logical |= c.logical;
  }
  EXPECT_EQ(make_logical_bits(all_raw), all_logical);
}

TEST_F(Switches, OneFramePressGivesPressThenReleaseAndHoldOne) {
  key_down('z');
  frame();
  // The pointer is fetched once and read after later frames, so the view has to be updated in
  // place.
  const tag_SwData* sw = get_switch(0);
  EXPECT_EQ(sw->now, kGun);
  EXPECT_EQ(sw->trg, kGun);
  EXPECT_EQ(sw->off, 0u);
  EXPECT_EQ(sw->tgl, kGun);
  EXPECT_EQ(sw->hold[kGunBit], 1);
  key_up('z');
  frame();
  EXPECT_EQ(sw->now, 0u);
  EXPECT_EQ(sw->trg, 0u);
  EXPECT_EQ(sw->off, kGun);
  // On the release frame hold still gives the length of the press that just ended; it falls to 0
  // one frame later.
  EXPECT_EQ(sw->hold[kGunBit], 1);
  frame();
  EXPECT_EQ(sw->off, 0u);
  EXPECT_EQ(sw->hold[kGunBit], 0);
  // The toggle flips on presses only.
  EXPECT_EQ(sw->tgl, kGun);
  key_down('z');
  frame();
  EXPECT_EQ(sw->tgl, 0u);
}

TEST_F(Switches, HoldCountsEveryPassButDoubleClickAndRepeatOnlyFirstPasses) {
  key_down('z');
  frame();
  // Three catch-up passes plus the first make four. With the press frame's single pass hold
  // reaches 1 + 4 = 5, while the repeat and double-click counters have moved on only to 1.
  EXPECT_EQ(frame(3), 4);
  EXPECT_EQ(get_switch(0)->hold[kGunBit], 5);
  EXPECT_EQ(get_switch(0)->repeat_hold[kGunBit], 1);
  EXPECT_EQ(get_switch(0)->dclick_count[kGunBit], 1);
  EXPECT_EQ(get_switch_org(0)->hold[kGunBit], 5);
}

TEST_F(Switches, DoubleClickWindowCountsFramesNotPasses) {
  struct Case {
    int gap;                 // frames between the two presses
    std::set<int> catch_up;  // frames (after the first press) that bring two catch-up passes
    bool dclick;
  };
  // A gap of 15 frames is still a double click and 16 is not. Catch-up on frames 2, 7 and 11 adds
  // six passes, so the 15-frame case spans 21 passes and must still count, which it would not if
  // passes were timed.
  const Case cases[] = {
      {2, {}, true},           {15, {}, true},   {16, {}, false}, {15, {2, 7, 11}, true},
      {16, {2, 7, 11}, false}, {15, {14}, true}, {30, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    // Restarts the fixture by hand for each case, so a window armed by the last case cannot pair
    // with this one's first press.
    TearDown();
    SetUp();
    key_down('z');
    frame();
    EXPECT_EQ(get_switch(0)->dclick, 0u);
    key_up('z');
    // The first press was frame 0, so gap - 1 frames go by here and the second press lands on
    // frame number gap.
    for (int f = 1; f < c.gap; ++f) {
      frame(c.catch_up.count(f) ? 2 : 0);
      EXPECT_EQ(get_switch(0)->dclick, 0u);
    }
    key_down('z');
    frame(c.catch_up.count(c.gap) ? 2 : 0);
    uint32_t seen = 0;
    for (const tag_SwData& v : pass_views()) seen |= v.dclick;
    EXPECT_EQ(seen, c.dclick ? kGun : 0u);
    frame();
    EXPECT_EQ(get_switch(0)->dclick, 0u);
    key_up('z');
  }
}

TEST_F(Switches, APressThatExpiresTheWindowDoesNotArmIt) {
  // One press takes two frames, down and up, and gives back the double-click bits of the down
  // frame.
  auto press = [this] {
    key_down('z');
    frame();
    uint32_t d = get_switch(0)->dclick;
    key_up('z');
    frame();
    return d;
  };
  EXPECT_EQ(press(), 0u);
  // The first press used frames 0 and 1 and these are 2 to 15, so the next press falls on frame
  // 16. Had that one armed the window, the third press, two frames later, would already be a
  // double click.
  frames(14);
  EXPECT_EQ(press(), 0u);  // 16 frames after the first: expires
  EXPECT_EQ(press(), 0u);  // arms
  EXPECT_EQ(press(), kGun);
  EXPECT_EQ(press(), 0u);  // a double click leaves the machine idle
  EXPECT_EQ(press(), kGun);
}

std::vector<int> expected_pulses(int frames) {
  // Frame 0 is the press, then 21, 23, 25 and so on below frames; for 25 frames that gives 0, 21,
  // 23.
  std::vector<int> v{0};
  for (int f = 21; f < frames; f += 2) v.push_back(f);
  return v;
}

TEST_F(Switches, RepeatPulsesOnPressAfterTwentyOneFramesThenEveryTwo) {
  const int n = 120;
  auto repeat = [](const tag_SwData& v) { return v.repeat; };
  auto repacc = [](const tag_SwData& v) { return v.repacc; };
  EXPECT_EQ(hold_key('z', n, {}, repeat, kGun), expected_pulses(n));
  // The 31st pulse after the first repeat (frame 81) starts the accelerated state.
  std::vector<int> acc = expected_pulses(82);
  // Up to frame 81 repacc shows the same pulses as repeat, which expected_pulses(82) lists; from
  // 82 on it is set on every frame.
  for (int f = 82; f < n; ++f) acc.push_back(f);
  EXPECT_EQ(hold_key('z', n, {}, repacc, kGun), acc);
}

TEST_F(Switches, RepeatTimingIgnoresCatchUpPasses) {
  const int n = 100;
  // The catch-up frames sit on the points where a miscount would show: the press, the frames
  // around the first repeat at 21, and 81 and 82.
  const std::set<int> catch_up = {0, 3, 20, 21, 22, 50, 81, 82};
  auto repeat = [](const tag_SwData& v) { return v.repeat; };
  EXPECT_EQ(hold_key('z', n, catch_up, repeat, kGun), expected_pulses(n));
  // One pulse per pulsing frame, never one per pass.
  key_down('z');
  // Every frame here has three passes. Counting pulses over the passes gives 6 for 30 frames; a
  // pulse repeated on each pass would give 18.
  int pulses = 0;
  for (int f = 0; f < 30; ++f) {
    frame(2);
    for (const tag_SwData& v : pass_views()) pulses += (v.repeat & kGun) ? 1 : 0;
  }
  EXPECT_EQ(pulses, 1 + 5);  // frames 0, 21, 23, 25, 27, 29
}

TEST_F(Switches, ReleaseResetsTheRepeatMachine) {
  auto repeat = [](const tag_SwData& v) { return v.repeat; };
  // Both holds must give the same list. If the count survived the release, the second hold would
  // pulse earlier than frame 21.
  EXPECT_EQ(hold_key('z', 25, {}, repeat, kGun), (std::vector<int>{0, 21, 23}));
  EXPECT_EQ(hold_key('z', 25, {}, repeat, kGun), (std::vector<int>{0, 21, 23}));
}

TEST_F(Switches, KeyboardViewHasEdgesAndRepeatPerKeyCode) {
  special_down(GLUT_KEY_UP);
  key_down('p');
  frame();
  EXPECT_TRUE(is_keyboard_pressed(IO_KEY_UP));
  EXPECT_TRUE(is_keyboard_clicked(IO_KEY_UP));
  EXPECT_TRUE(is_keyboard_repeated(IO_KEY_UP));
  EXPECT_TRUE(is_keyboard_clicked('p'));
  EXPECT_FALSE(is_keyboard_pressed(IO_KEY_DOWN));
  // Key codes outside the table, below or above, read as not pressed.
  EXPECT_FALSE(is_keyboard_pressed(-1));
  EXPECT_FALSE(is_keyboard_pressed(400));
  // Built after the press frame, snap keeps that frame's edges while the is_keyboard_ functions
  // move on with the passes.
  SwKbd snap;
  EXPECT_TRUE(snap.trg(IO_KEY_UP));
  EXPECT_TRUE(snap.tgl(IO_KEY_UP));
  frame();
  EXPECT_TRUE(is_keyboard_pressed(IO_KEY_UP));
  EXPECT_FALSE(is_keyboard_clicked(IO_KEY_UP));
  EXPECT_TRUE(snap.trg(IO_KEY_UP)) << "a constructed view is a copy";
  std::vector<int> pulses;
  // Frames 0 and 1 have already run, so the loop number is the frame since the press. The key
  // repeats with the same timing as a switch, and the catch-up passes on frame 10 do not shift it.
  for (int f = 2; f < 40; ++f) {
    frame(f == 10 ? 3 : 0);
    if (is_keyboard_repeated(IO_KEY_UP)) pulses.push_back(f);
  }
  EXPECT_EQ(pulses, (std::vector<int>{21, 23, 25, 27, 29, 31, 33, 35, 37, 39}));
  special_up(GLUT_KEY_UP);
  frame();
  EXPECT_FALSE(is_keyboard_pressed(IO_KEY_UP));
  EXPECT_TRUE(get_keyboard()->off(IO_KEY_UP));
  EXPECT_FALSE(is_keyboard_repeated(IO_KEY_UP));
}

TEST_F(Switches, KeyboardModifiersComeFromTheLastCallback) {
  // The modifier state is set before the key event, since the event is what carries it into the
  // view.
  input_test::modifier_state() = GLUT_ACTIVE_CTRL;
  special_down(GLUT_KEY_F8);
  frame();
  EXPECT_TRUE(is_keyboard_modifier(GLUT_ACTIVE_CTRL));
  EXPECT_FALSE(is_keyboard_modifier(GLUT_ACTIVE_SHIFT | GLUT_ACTIVE_ALT));
  // One matching bit is enough: Ctrl alone satisfies the Ctrl and Alt mask.
  EXPECT_TRUE(SwKbd().mod(GLUT_ACTIVE_CTRL | GLUT_ACTIVE_ALT));
  input_test::modifier_state() = 0;
  special_up(GLUT_KEY_F8);
  frame();
  EXPECT_FALSE(is_keyboard_modifier(GLUT_ACTIVE_CTRL));
}

TEST_F(Switches, ALockedPortReadsZeroWhileTheLiveViewsStayLive) {
  key_down('z');
  special_down(GLUT_KEY_F3);  // port 1
  EXPECT_EQ(lock_switch(0), 0);
  frame();
  // Port 0's id is 0, so its locked view can be compared with an all-zero struct. Port 1 keeps its
  // id of 1 when locked, as checked below.
  tag_SwData zero{};
  const tag_SwData* pub = get_switch(0);
  EXPECT_EQ(std::memcmp(pub, &zero, sizeof zero), 0);
  EXPECT_EQ(get_switch_imm(0)->now, kGun);
  EXPECT_EQ(get_switch_imm(0)->hold[kGunBit], 1);
  EXPECT_EQ(get_switch_org(0)->now, kGun);
  EXPECT_EQ(get_switch(1)->now, 0x8u) << "other ports are not locked";
  EXPECT_EQ(get_switch(1)->id, 1);
  // All four, and back.
  EXPECT_EQ(lock_switch(-1), -1);
  frame();
  EXPECT_EQ(get_switch(1)->now, 0u);
  EXPECT_EQ(get_switch(1)->id, 1);
  EXPECT_EQ(get_switch_imm(1)->now, 0x8u);
  EXPECT_EQ(unlock_switch(-1), -1);
  frame();
  EXPECT_EQ(get_switch(0)->now, kGun);
  EXPECT_EQ(get_switch(0)->hold[kGunBit], 3) << "the view kept counting while locked";
  EXPECT_EQ(lock_switch(9), 3);
  EXPECT_EQ(unlock_switch(9), 3);
}

TEST_F(Switches, PublicViewCopyAndIds) {
  key_down('x');
  frame();
  tag_SwData copy;
  EXPECT_FALSE(get_switch(0, nullptr));
  EXPECT_TRUE(get_switch(0, &copy));
  EXPECT_EQ(copy.now, 0x200u);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(get_switch(p)->id, p);
  // Out-of-range ports are clamped to the nearest one, shown by the same pointer coming back.
  EXPECT_EQ(get_switch(-5), get_switch(0));
  EXPECT_EQ(get_switch(7), get_switch(3));
  // The pre-replay views all read port 0 (their ids stay 0).
  for (int p = 0; p < 4; ++p) EXPECT_EQ(get_switch_org(p)->now, 0x200u);
  EXPECT_EQ(get_switch_pad(0)->id, 1);
  EXPECT_EQ(get_switch_jvs(0)->id, 2);
}

TEST_F(Switches, SwitchActions) {
  struct Case {
    unsigned char key;
    int action;
    bool first, held;
  };
  // Even actions fire on the press frame only, odd ones for as long as the key is held: 0 and 1
  // for z, 2 and 3 for x, 4 and 5 for c. The last two rows show that another key's action and
  // action 9 give 0.
  const Case cases[] = {
      {'z', 0, true, false}, {'z', 1, true, true}, {'x', 2, true, false},  {'x', 3, true, true},
      {'c', 4, true, false}, {'c', 5, true, true}, {'z', 2, false, false}, {'z', 9, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    key_down(c.key);
    frame();
    EXPECT_EQ(is_switch_action(0, c.action), c.first ? 1 : 0);
    frame();
    EXPECT_EQ(is_switch_action(0, c.action), c.held ? 1 : 0);
    key_up(c.key);
    frame();
    EXPECT_EQ(is_switch_action(0, c.action), 0);
  }
  EXPECT_EQ(get_switch_analog(0, 6), 0.0f);
  EXPECT_EQ(get_switch_analog(0, 3), 0.0f);
}

TEST_F(Switches, BoardSwitchViewFollowsTheByte) {
  set_board_switch_byte(0x01);
  frame();
  EXPECT_TRUE(get_board_switch()->now(0x1));
  EXPECT_TRUE(get_board_switch()->trg(0x1));
  EXPECT_TRUE(get_board_switch()->tgl(0x1));
  SwFlt snap;
  set_board_switch_byte(0x02);
  frame();
  EXPECT_TRUE(snap.trg(0x1));
  const tag_SwFlt* f = get_board_switch();
  EXPECT_FALSE(f->now(0x1));
  EXPECT_TRUE(f->off(0x1));
  EXPECT_TRUE(f->trg(0x2));
  // Both bits have been switched on once by now, so both toggles are set. The next byte, 0x03,
  // switches 0x1 on again and flips its toggle back, while 0x2 stays on and gives no new edge.
  EXPECT_TRUE(f->tgl(0x3));
  set_board_switch_byte(0x03);
  frame();
  EXPECT_TRUE(f->trg(0x1));
  EXPECT_FALSE(f->trg(0x2));
  EXPECT_FALSE(f->tgl(0x1));
  EXPECT_EQ(f->m_now, 0x03);
  set_board_switch_byte(0);
}

TEST_F(Switches, TestButtonIsTheBoardOrJvsTestSwitchEdge) {
  frame();
  EXPECT_FALSE(is_test_button_pressed());
  special_down(GLUT_KEY_F10);  // the keyboard's TEST bit is not the cabinet's switch
  frame();
  EXPECT_EQ(get_switch(0)->trg, SW_TEST);
  EXPECT_FALSE(is_test_button_pressed());
  set_board_switch_byte(0x02);  // SERVICE
  frame();
  EXPECT_FALSE(is_test_button_pressed());
  // SERVICE was already on, so going from 0x02 to 0x03 makes bit 0x1 the only new edge.
  set_board_switch_byte(0x03);
  frame();
  EXPECT_TRUE(is_test_button_pressed());
  frame();
  EXPECT_FALSE(is_test_button_pressed()) << "an edge, not a level";
  set_board_switch_byte(0);
}

TEST(SwitchFlt, UpdateTable) {
  struct Case {
    uint8_t old_now, bits, trg, off;
  };
  const Case cases[] = {
      {0x00, 0xFF, 0xFF, 0x00}, {0xFF, 0x00, 0x00, 0xFF}, {0x0F, 0x3C, 0x30, 0x03}, {0x81, 0x81, 0x00, 0x00}};
  for (const Case& c : cases) {
    tag_SwFlt f{};
    // The first update only sets the old level. It flips toggles as well, so m_tgl is cleared
    // before the update under test. From 0x0F to 0x3C the bits switched on are 0x30 and those
    // switched off 0x03.
    f.update(c.old_now);
    f.m_tgl = 0;
    f.update(c.bits);
    EXPECT_EQ(f.m_trg, c.trg);
    EXPECT_EQ(f.m_off, c.off);
    EXPECT_EQ(f.m_now, c.bits);
    EXPECT_EQ(f.m_tgl, c.trg);
  }
}

}  // namespace
