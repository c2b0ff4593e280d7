// The game sequence's screens against a fake cabinet, without layouts (every
// animation ends at once): the seat warning's times, the entry wait, the
// hangar's soundtrack chord and KALDER preview, the continue prompt, the game
// over's wait for the simulator and the password countdown; the continue's
// count on the placeholder layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/main.h"
#include "core/matrix.h"
#include "core/screen.h"
#include "core/system.h"
#include "fixtures/aet_builder.h"
#include "fixtures/sprite_builder.h"
#include "mode/game.h"
#include "mode/game_screen.h"
#include "render/aet.h"
#include "render/sprite.h"
#include "render/test_sprite_env.h"
#include "screen_fake.h"

namespace {

// Each test calls a screen's init, ctrl and dest functions directly, one ctrl call standing for
// one frame. Inputs are written into the shared fake_cab between calls, and the result is read
// back from it (reported steps, sounds, voices) or from the screen's own work struct. Because init
// already reads some of those inputs, a test that depends on them sets them before init. The
// hangar and continue fixtures own their work and destroy it in TearDown, while the other screens
// keep it local to the test. The count tests add real sprite and layout sets, so that the drawn
// digit can be read.
class Screens : public FakeScreenTest {};

// Frames until the screen reported, or -1 past the limit.
template <class W, class Ctrl>
int frames_to_report(W* w, Ctrl ctrl, int limit) {
  // Counting starts at 1, so the result is the number of ctrl calls including the reporting one.
  // The progress list must be empty on entry, or the first call already returns 1.
  for (int f = 1; f <= limit; ++f) {
    ctrl(w);
    if (!fake_cab.progress.empty()) return f;
  }
  return -1;
}

TEST_F(Screens, SeatWarningEndsAfterThreeSecondsOrLastsFifteenWithTheBeltOpen) {
  struct Case {
    bool belt, sensor;
    // Bounds are in frames at 60 a second: 3 s is 180 and 15 s is 900, with a few frames of slack
    // for the steps around the wait.
    int min, max;
  } cases[] = {{true, false, 181, 185}, {false, false, 900, 904}, {true, true, 900, 904}};
  for (const Case& c : cases) {
    // A report left over from the previous case would end the next count on its first frame.
    fake_cab = FakeScreenCab{};
    fake_cab.belt = c.belt;
    fake_cab.sensor = c.sensor;
    GMSB_Warning w{};
    init_game_warning_work(&w);
    const int f = frames_to_report(&w, ctrl_game_warning_work, 1200);
    EXPECT_GE(f, c.min) << c.belt << c.sensor;
    EXPECT_LE(f, c.max) << c.belt << c.sensor;
    EXPECT_EQ(fake_cab.progress, (std::vector<int>{GAME_MODE_WARNING}));
    dest_game_warning_work(&w);
  }
}

TEST_F(Screens, SeatWarningShowsTheBeltLayerOnlyWhileOpenAndChecking) {
  fake_cab.belt = false;
  GMSB_Warning w{};
  init_game_warning_work(&w);
  ctrl_game_warning_work(&w);
  ctrl_game_warning_work(&w);
  EXPECT_TRUE(w.check_flag) << "checks start with the loop";
  EXPECT_TRUE(w.seatbelt);
  fake_cab.belt = true;
  ctrl_game_warning_work(&w);
  EXPECT_FALSE(w.seatbelt);
  dest_game_warning_work(&w);
}

TEST_F(Screens, EntryWaitEndsAtOnceWhenThePartnerDecidesItsPlayMode) {
  GMSB_EntryWait w{};
  init_entry_wait_work(&w);
  // 100 frames is far short of the 900-frame timeout, so the change of mode below can only come
  // from the partner.
  for (int i = 0; i < 100; ++i) ctrl_entry_wait_work(&w);
  EXPECT_EQ(w.mode, 2) << "counting down";
  // From here the wait takes three calls to leave: mode 2 to 3, 3 to 10, then the report.
  fake_cab.partner = 0x10;
  ctrl_entry_wait_work(&w);
  EXPECT_EQ(w.mode, 3);
  ctrl_entry_wait_work(&w);
  EXPECT_EQ(w.mode, 10);
  EXPECT_EQ(fake_cab.count_sound(65539), 1);
  ctrl_entry_wait_work(&w);
  EXPECT_EQ(fake_cab.progress, (std::vector<int>{GAME_MODE_ENTRY_WAIT}));
  dest_entry_wait_work(&w);
}

TEST_F(Screens, EntryWaitCountsFifteenSecondsWithTicks) {
  GMSB_EntryWait w{};
  init_entry_wait_work(&w);
  const int f = frames_to_report(&w, ctrl_entry_wait_work, 1200);
  EXPECT_GE(f, 900);
  EXPECT_LE(f, 905);
  EXPECT_EQ(fake_cab.count_sound(65551), 3) << "2, 1 and 0 seconds";
  dest_entry_wait_work(&w);
}

TEST_F(Screens, EntryWaitForAPartnerAlreadyInItsSelectLastsOneSecond) {
  // The partner's state has to be in place before init, which picks mode 4 here instead of the
  // countdown's mode 2.
  fake_cab.partner = 0x8010;
  fake_cab.acceptable = true;
  GMSB_EntryWait w{};
  init_entry_wait_work(&w);
  EXPECT_EQ(w.mode, 4);
  EXPECT_EQ(w.text, 2) << "wait_txt_team";
  const int f = frames_to_report(&w, ctrl_entry_wait_work, 200);
  EXPECT_GE(f, 60);
  EXPECT_LE(f, 62);
  dest_entry_wait_work(&w);
}

// The work lives on the heap so a test can destroy it early to see what dest does. Such a test
// must set w to null, or TearDown destroys it a second time.
class Hangar : public Screens {
 protected:
  void SetUp() override {
    Screens::SetUp();
    w = new GMSB_GameWaiting{};
    init_game_waiting_work(w);
  }
  void TearDown() override {
    if (w) dest_game_waiting_work(w);
    delete w;
    Screens::TearDown();
  }
  // The trigger bits last for this one ctrl call, while fake_cab.now, the held state, stays as the
  // test left it.
  void frame(u32 trg = 0) {
    fake_cab.trg = trg;
    ctrl_game_waiting_work(w);
    fake_cab.trg = 0;
  }
  GMSB_GameWaiting* w;
};

TEST_F(Hangar, TheChordOnTheFirstFrameIsIgnoredLaterPressesToggle) {
  // The chord is one input held in now while the other arrives as a trigger. Over the four frames
  // bgm_idx goes 0, 1, 0, 1, which makes the three toggles whose sounds are counted below.
  fake_cab.now = 0x100000;
  frame(0x200);
  EXPECT_EQ(w->bgm_idx, 0) << "the first frame does not read the chord";
  frame(0x200);
  EXPECT_EQ(w->bgm_idx, 1);
  fake_cab.now = 0x200;
  frame(0x100000);
  EXPECT_EQ(w->bgm_idx, 0) << "reaching the throttle's top while the missile is held";
  frame(0x100000);
  EXPECT_EQ(w->bgm_idx, 1);
  EXPECT_EQ(fake_cab.count_sound(65770), 3);
  EXPECT_FALSE(fake_cab.classic) << "marked only at destroy";
  dest_game_waiting_work(w);
  delete w;
  w = nullptr;
  EXPECT_TRUE(fake_cab.classic);
}

TEST_F(Hangar, TheStandardSoundtrackIsNotMarked) {
  frame();
  // Nothing is held in now, so this trigger does not complete the chord.
  frame(0x200);  // the missile alone
  EXPECT_EQ(w->bgm_idx, 0);
  dest_game_waiting_work(w);
  delete w;
  w = nullptr;
  EXPECT_FALSE(fake_cab.classic);
}

TEST_F(Hangar, AKalderPreviewHeldHalfASecondStaysOnUntilOneSecond) {
  fake_cab.kalder = true;
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_TRUE(w->aw[0].flag & ACW_FLAG_KALDER);
  fake_cab.kalder = false;
  int off_at = -1;
  // i carries on from the 30 preview frames, so off_at is measured from the start of the preview,
  // not from its release; 59 to 61 is one second in all. If the flag never drops, off_at stays -1
  // and fails the lower bound.
  for (int i = 30; i < 120 && off_at < 0; ++i) {
    frame();
    if (!(w->aw[0].flag & ACW_FLAG_KALDER)) off_at = i;
  }
  EXPECT_GE(off_at, 59);
  EXPECT_LE(off_at, 61);
  EXPECT_EQ(w->aw[0].kalder_efct_dist, 0.0f) << "the distance is reset";
}

TEST_F(Hangar, PlacementRowsAndVoices) {
  EXPECT_EQ(w->aw[0].form, &aircraft_from_tbl[0]) << "single play";
  frame();
  EXPECT_EQ(fake_cab.voices.size(), 1u) << "the machine's name";
  for (int i = 0; i < 40; ++i) frame();
  EXPECT_EQ(fake_cab.voices.size(), 2u) << "then U01C067";
}

TEST_F(Hangar, ThePartnersAircraftComesAndGoes) {
  // The placement rows are chosen in init, so the single-play work from SetUp is dropped and a new
  // one made after the link fields are set. The base SetUp is called, not Hangar's, which would
  // run init too early.
  TearDown();
  Screens::SetUp();
  fake_cab.link_mode = true;
  fake_cab.seat = 1;
  w = new GMSB_GameWaiting{};
  init_game_waiting_work(w);
  EXPECT_EQ(w->aw[0].form, &aircraft_from_tbl[3]);
  EXPECT_EQ(w->aw[1].form, &aircraft_from_tbl[2]);
  EXPECT_TRUE(w->aetblk[8].flag) << "the partner's entry-waiting layer";
  fake_cab.partner = 0x88;
  fake_cab.acceptable = true;
  fake_cab.partner_machine = 2;
  frame();
  EXPECT_TRUE(w->aw[1].open);
  EXPECT_TRUE(w->aetblk[5].flag && w->aetblk[7].flag);
  EXPECT_FALSE(w->aetblk[8].flag);
  // The partner word is still 0x88, so losing acceptable alone is enough to close the aircraft and
  // bring the waiting layer back.
  fake_cab.acceptable = false;
  frame();
  EXPECT_FALSE(w->aw[1].open);
  EXPECT_FALSE(w->aetblk[5].flag || w->aetblk[7].flag);
  EXPECT_TRUE(w->aetblk[8].flag);
}

// TearDown destroys w unconditionally, so every test has to call start() first.
class Continue : public Screens {
 protected:
  void start() {
    w = GMSB_Continue{};
    init_show_continue_work(&w);
  }
  void TearDown() override {
    dest_show_continue_work(&w);
    Screens::TearDown();
  }
  GMSB_Continue w;
};

TEST_F(Continue, ACreditDuringTheCountdownSwitchesToTheActiveCursor) {
  start();
  EXPECT_FALSE(w.index);
  EXPECT_TRUE(w.aetblk[3].flag) << "the grey cursor";
  EXPECT_FALSE(w.aetblk[2].flag);
  EXPECT_TRUE(fake_cab.suspended) << "suspended while it comes in";
  ctrl_show_continue_work(&w);
  EXPECT_EQ(w.stat, 1);
  EXPECT_FALSE(fake_cab.suspended);
  EXPECT_TRUE(w.aetblk[7].flag) << "the count shows with the choosing";
  fake_cab.cont_timer -= 100;
  ctrl_show_continue_work(&w);
  // The credit and the refilled timer are set together, before one ctrl call. The active cursor
  // and white text appear in that call, the grey cursor goes in the next.
  fake_cab.credit = true;
  fake_cab.cont_timer = 1200;
  ctrl_show_continue_work(&w);
  EXPECT_TRUE(w.index);
  EXPECT_TRUE(w.aetblk[2].flag) << "the active cursor";
  EXPECT_TRUE(w.aetblk[5].flag) << "the white text";
  ctrl_show_continue_work(&w);
  EXPECT_FALSE(w.aetblk[3].flag) << "the grey cursor went";
  fake_cab.cont_result = 1;
  ctrl_show_continue_work(&w);
  EXPECT_EQ(w.stat, 2);
  EXPECT_FALSE(w.aetblk[6].flag) << "the grey text is removed at once on a continue";
}

TEST_F(Continue, AGiveUpEndsEveryBlock) {
  start();
  ctrl_show_continue_work(&w);
  fake_cab.cont_result = -1;
  ctrl_show_continue_work(&w);
  EXPECT_EQ(w.stat, 2);
  for (int i = 0; i < 3; ++i) ctrl_show_continue_work(&w);
  for (int k : {0, 1, 3, 4, 6, 9}) EXPECT_FALSE(w.aetblk[k].flag) << k;
  EXPECT_FALSE(fake_cab.suspended);
}

// The prompt on the placeholder layouts, the player's countdown run by hand:
// the figure its count shows is the digit sprite the count layer queues.
class ContinueCount : public FakeScreenTestOn<sprtest::RomDir> {
 protected:
  // The common set's names and layouts, built once.
  static void SetUpTestSuite() {
    // The names serve twice: SetUp writes them out as the sprite database and looks up the digit
    // sprites' ids in them.
    names_ = fixtures::sprite_set_names(fixtures::placeholder_sprite_set(SPR_COMMON), SPR_COMMON);
    layouts_ = fixtures::build_aet_set(fixtures::placeholder_aet_set(2));
  }
  void SetUp() override {
    FakeScreenTestOn::SetUp();
    // The database and layout files must be written before they are loaded, and the prompt is
    // opened last, once its layouts are in place.
    write_sprdb(names_);
    ASSERT_TRUE(set_sprite_database("rom/sprdb.bin"));
    write_rom(fixtures::kAetSetFiles[2], layouts_);
    init_screen(1);
    prj_init_matrix();
    load_aetset(2);
    // The sprite named common_num_7 gives digit_[7], which figure() compares with the queued ids.
    for (const fixtures::DbEntry& e : names_)
      for (int d = 0; d < 10; ++d)
        if (e.name == "common_num_" + std::to_string(d)) digit_[d] = u32(e.value);
    init_show_continue_work(&w);
  }
  void TearDown() override {
    // The prompt goes before the layouts its layers were made from, and the base fixture is torn
    // down last.
    dest_show_continue_work(&w);
    free_aetset(2);
    set_sprite_database(nullptr);
    reset_sprite();
    FakeScreenTestOn::TearDown();
  }
  // One frame: the player counts down once the prompt is in, then the prompt.
  void frame() {
    // The timer moves before ctrl, so the prompt sees the new value in the same frame. It stops at
    // 0 and never goes negative.
    if (w.stat == 1 && fake_cab.cont_timer > 0) --fake_cab.cont_timer;
    ctrl_show_continue_work(&w);
  }
  // The digit the count shows, -1 when it shows none.
  int figure() {
    // Emptying the queue first leaves only what the count layer draws, so no other layer's digits
    // can be mistaken for it.
    reset_sprite();
    AetBlock& count = w.aetblk[7];
    if (!count.flag || count.aeth.get_opacity() <= 0) return -1;
    count.aeth.disp();
    int shown = -1;
    for (const SpriteBuffer& e : sprtest::queued())
      for (int d = 0; d < 10; ++d)
        if (e.args.id == digit_[d]) shown = d;
    return shown;
  }
  GMSB_Continue w{};
  u32 digit_[10] = {};
  static inline std::vector<fixtures::DbEntry> names_;
  static inline std::vector<uint8_t> layouts_;
};

// Through the countdown, the decision when it runs out and the fade: 9 down
// to 0 once, 0 held to the end.
TEST_F(ContinueCount, TheFigureCountsDownOnceAndStaysAtZero) {
  std::vector<int> shown;
  for (int f = 0; f < 1400; ++f) {
    // The timer is tested before the frame runs, so the prompt gets one frame at 0 without a
    // decision and the give-up arrives on the next.
    if (fake_cab.cont_timer == 0) fake_cab.cont_result = -1;
    frame();
    if (const int d = figure(); d >= 0) shown.push_back(d);
  }
  ASSERT_GT(shown.size(), 1200u) << "the count shows through the countdown";
  EXPECT_EQ(shown.front(), 9);
  EXPECT_EQ(shown.back(), 0);
  for (size_t i = 1; i < shown.size(); ++i)
    ASSERT_LE(shown[i], shown[i - 1]) << "frame " << i << ": the figure went back up";
  // With the check above that the figure never rises, finding every digit proves a single pass
  // from 9 to 0 that skips none.
  for (int d = 0; d < 10; ++d) EXPECT_NE(std::count(shown.begin(), shown.end(), d), 0) << d;
}

// A coin puts the player's countdown back to 20 s: the figure goes back to 9
// with it.
TEST_F(ContinueCount, ACoinTakesTheFigureBackToNine) {
  for (int f = 0; f < 400; ++f) frame();
  ASSERT_EQ(w.stat, 1);
  const int before = figure();
  ASSERT_LT(before, 8) << "the count ran down";
  fake_cab.cont_timer = sec2frm(20.0f);
  frame();
  EXPECT_EQ(figure(), 9);
  // The same 400 frames from a full timer must give the same digit, so the figure follows the
  // timer and not the prompt's age.
  for (int f = 0; f < 400; ++f) frame();
  EXPECT_EQ(figure(), before) << "and runs down as before";
}

TEST_F(Screens, GameOverWaitsForTheSimulatorsExit) {
  fake_cab.smcp_exit_wait = true;
  GMSB_GameOver w{};
  init_show_gameover_work(&w);
  // Thirty frames without a report, then one on the first call after the flag clears, show that
  // the simulator's exit was what held it back.
  for (int i = 0; i < 30; ++i) ctrl_show_gameover_work(&w);
  EXPECT_TRUE(fake_cab.progress.empty());
  fake_cab.smcp_exit_wait = false;
  ctrl_show_gameover_work(&w);
  EXPECT_EQ(fake_cab.progress, (std::vector<int>{GAME_MODE_OVER}));
  w.aeth.dest();
}

TEST_F(Screens, PasswordReportsAfterFiveSeconds) {
  GMSB_ShowPassword w{};
  init_show_password_work(&w);
  // 5 s at 60 frames is 300, and the report must come on exactly that call.
  EXPECT_EQ(frames_to_report(&w, ctrl_show_password_work, 400), 300);
  // One more call after the report must not add a second one.
  ctrl_show_password_work(&w);
  EXPECT_EQ(fake_cab.progress.size(), 1u) << "once";
}

TEST_F(Screens, TheGameStartBannerIsFinishedWhenItsTaskIsGone) {
  // No banner was opened in this test, so there is no task to find, and that has to count as
  // finished.
  EXPECT_TRUE(is_show_gamestart_finished());
}

}  // namespace
