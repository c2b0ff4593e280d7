// The information overlay: the start lamp's blink (at the continue only
// with YES selected), the illumination slots' priorities and durations, no
// output in test mode, and the press-start sign and credit line in coin
// play, free play and under "-free".
#include <gtest/gtest.h>

#include <set>

#include "core/debug.h"
#include "core/main.h"
#include "core/memheap.h"
#include "core/system.h"
#include "core/task.h"
#include "io/credit.h"
#include "kxlib/kx_credit.h"
#include "mode/game.h"
#include "mode/information.h"
#include "mode/mode.h"
#include "player/player.h"
#include "render/sprite.h"

namespace {

class Information : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mh_is_active()) init_heap_manager();
    init_system_work();
    init_task(nullptr, nullptr);
    KX_CREDIT_CONFIG c = {};
    c.MaxCredit = 9;
    c.MaxService = 9;
    c.Players = 1;
    c.ServiceType = 1;
    c.CoinRate[0] = c.CoinRate[1] = 1;
    c.CreditRate = 2;
    for (u8& v : c.Cost) v = 1;
    ASSERT_EQ(kxCreditInit(&c, nullptr, nullptr), 0);
    init_credit();
    clr_debug_flag(DBGF_FREEPLAY);
    set_test_flag(0);
    // A game run before may have left the main mode at the game.
    get_main_mode_work()->mode = 0;
    get_game_mode_work()->mode = -1;
    entry_task_information();
    ctrl_task();
  }
  void TearDown() override {
    reset_sprite();
    get_player(-1)->game = 0;
    get_player(-1)->continue_stat = 0;
    get_player(-1)->continue_select = 0;
    get_main_mode_work()->mode = 0;
    get_game_mode_work()->mode = -1;
    dest_task();
    kxCreditExit();
    set_test_flag(0);
  }
  // This seat at the continue's countdown, in the game's continue step.
  static void at_the_continue(i32 stat, int select) {
    Player* p = get_player(-1);
    p->game = PLY_GAME_IN | PLY_GAME_CONTINUE;
    p->continue_stat = stat;
    p->continue_select = select;
    get_main_mode_work()->mode = MAIN_MODE_GAME;
    get_game_mode_work()->mode = GAME_MODE_CONTINUE;
  }
  static u32 frame() {
    ctrl_credit();
    ctrl_task();
    return get_information_work()->output;
  }
  static int lamp_frames(int n) {
    int on = 0;
    for (int i = 0; i < n; ++i) on += (frame() & INFO_OUT_START_LAMP) ? 1 : 0;
    return on;
  }
};

TEST_F(Information, TheStartLampBlinks15Of45FramesWhileAStartIsAffordable) {
  EXPECT_EQ(lamp_frames(90), 0) << "no credit";
  kxCreditAddCoin(0, 2);
  EXPECT_EQ(lamp_frames(90), 30);
  for (int i = 0; i < 45; ++i) {
    disable_startlamp(1);
    EXPECT_EQ(frame() & INFO_OUT_START_LAMP, 0u);
  }
  set_test_flag(1);
  set_illumi_action(0, 100);
  for (int i = 0; i < 45; ++i) EXPECT_EQ(frame(), 0u) << "test mode";
}

TEST_F(Information, AHigherSlotHidesASteadyColourWhileItRuns) {
  set_illumi_action(0, 5);  // slot 0, 0x10
  u32 seen[8];
  for (u32& o : seen) {
    set_illumi_color(3, 1);  // slot 2, repeated every frame
    o = frame() & INFO_OUT_ILLUMI_MASK;
  }
  const u32 want[8] = {0x10, 0x10, 0x10, 0x10, 0x10, 0x0C, 0x0C, 0x0C};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(seen[i], want[i]) << i;
  frame();
  EXPECT_EQ(frame() & INFO_OUT_ILLUMI_MASK, 0u) << "the colour lapses once it is not repeated";
}

TEST_F(Information, ActionsPlayTheirRhythmsAndARunningSlotIsExtended) {
  const struct { int action; u32 first[4]; int every; } cases[] = {
      {1, {0x10, 0x10, 0x10, 0x10}, 20},  // on beats of rhythm 1, 0 by 20 frames
      {4, {0x08, 0x08, 0x08, 0x08}, 15},  // the KALDER rhythm 0, 1, 2
      {14, {0x18, 0x18, 0x18, 0x18}, 0},  // clamped to 10
  };
  for (const auto& c : cases) {
    set_illumi_action(c.action, 60);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(frame() & INFO_OUT_ILLUMI_MASK, c.first[i]) << c.action;
    if (c.every) {
      for (int i = 4; i < c.every; ++i) frame();
      EXPECT_EQ(frame() & INFO_OUT_ILLUMI_MASK, c.action == 1 ? 0u : 0x04u) << c.action << " second beat";
    }
    set_illumi_action(c.action, 0);
    frame();
  }
  set_illumi_action(9, 10);
  for (int i = 0; i < 4; ++i) frame();
  EXPECT_EQ(set_illumi_internal(-1, 9, -1, 3, 10), 10);
  int lit = 0;
  while ((frame() & INFO_OUT_ILLUMI_MASK) == 0x08 && lit < 100) ++lit;
  EXPECT_EQ(lit, 10) << "ten more frames, not restarted";
}

// At the continue the lamp asks for START only while YES is under the
// cursor, no answer is in and a credit is there for it.
TEST_F(Information, AtTheContinueTheStartLampBlinksOnlyWithYesSelected) {
  const struct {
    const char* what;
    i32 stat;
    int select, credits, lamp;  // lamp: frames lit of 90
  } cases[] = {
      {"yes, a credit", PLY_CONTINUE_COUNT, 0, 1, 30},  {"no, a credit", PLY_CONTINUE_COUNT, 1, 1, 0},
      {"yes, no credit", PLY_CONTINUE_COUNT, 0, 0, 0},  {"yes, answered", PLY_CONTINUE_ACCEPTED, 0, 1, 0},
      {"no, given up", PLY_CONTINUE_DECLINED, 1, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KX_CREDIT_CONFIG k;
    kxCreditLoadConfig(&k);
    kxCreditInit(&k, nullptr, nullptr);
    if (c.credits) kxCreditAddCoin(0, 2 * c.credits);
    at_the_continue(c.stat, c.select);
    EXPECT_EQ(lamp_frames(90), c.lamp);
  }
}

// The sign and the credit line of the title and of the continue prompt, and
// the lamp: a start or a continue that "-free" lets through shows as free
// play shows it.
TEST_F(Information, UnderFreeThePressStartSignAndTheCreditLineShowFreePlay) {
  constexpr u32 kInsertCoin = 0x20138, kPressStart = 0x2013A, kCreditLabel = 0x20057, kFreeLabel = 0x20058;
  const struct {
    const char* what;
    bool free, freeplay, continue_prompt;
    int credits;
    u32 sign, label;  // the sign's sprite (0 none) and the line's label
    int lamp;         // frames lit of 90
  } cases[] = {
      {"coin play, no credit", false, false, false, 0, kInsertCoin, kCreditLabel, 0},
      {"coin play, a credit", false, false, false, 1, kPressStart, kCreditLabel, 30},
      {"free play", false, true, false, 0, kPressStart, kFreeLabel, 30},
      {"-free, no credit", true, false, false, 0, kPressStart, kFreeLabel, 30},
      {"coin play, the continue without a credit", false, false, true, 0, kInsertCoin, kCreditLabel, 0},
      {"coin play, the continue with a credit", false, false, true, 1, 0, kCreditLabel, 30},
      {"free play, the continue", false, true, true, 0, 0, kFreeLabel, 30},
      {"-free, the continue without a credit", true, false, true, 0, 0, kFreeLabel, 30},
      {"-free, the continue with a credit", true, false, true, 1, 0, kFreeLabel, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KX_CREDIT_CONFIG k;
    kxCreditLoadConfig(&k);
    k.Operation = c.freeplay ? 1 : 0;
    kxCreditInit(&k, nullptr, nullptr);
    if (c.credits) kxCreditAddCoin(0, 2 * c.credits);
    if (c.free)
      set_debug_flag(DBGF_FREEPLAY);
    else
      clr_debug_flag(DBGF_FREEPLAY);
    if (c.continue_prompt) {
      at_the_continue(PLY_CONTINUE_COUNT, 0);
    } else {
      get_player(-1)->game = 0;
      get_main_mode_work()->mode = MM_TITLE;
      get_game_mode_work()->mode = -1;
    }
    EXPECT_EQ(lamp_frames(90), c.lamp);
    reset_sprite();
    disp_task();
    std::set<u32> ids;
    for (int i = 0; i < get_sprite_queue_size(12); ++i) ids.insert(get_sprite_queue_entry(12, i)->args.id);
    for (u32 sign : {kInsertCoin, kPressStart})
      EXPECT_EQ(ids.count(sign), sign == c.sign ? 1u : 0u) << std::hex << sign;
    for (u32 label : {kCreditLabel, kFreeLabel})
      EXPECT_EQ(ids.count(label), label == c.label ? 1u : 0u) << std::hex << label;
  }
}

}  // namespace
