/*
 * Drives the main mode state machine one frame at a time against fake screens and services, and
 * checks the order and length of the modes it passes through. The fixture installs kFakeEnv, whose
 * functions read and write the one global fk, so a test steers the machine by changing fk between
 * frames. Timed fakes compare fk.frame with the frame they were started in, which is why tests
 * advance only through the fixture's frame(). The country, the test flag and, where used, the link
 * fields are set before start(), which opens the machine and empties the record.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/main.h"
#include "core/pause.h"
#include "core/task.h"
#include "fixtures/bytes.h"
#include "io/io.h"
#include "mode/mode.h"
#include "mode/mode_env.h"

namespace {

// The stub screens and services the machine sees; each counts in frames.
struct Fakes {
  int frame = 0;
  int startup_frames = 3;
  int rating_frames = 5;
  int connection_frames = 3;
  int title_frames = 4, title_start = 0;
  int adv_frames = 6, adv_start = 0;
  int game_frames = 20, game_start = 0;
  bool game_aborted = false;
  int aborts = 0, finish_calls = 0, finish_frames = 0, markers = 0;
  bool test_active_once = true;
  // entering reports a start for as long as it is set; entering_with_title reports one only once
  // title_finished() holds, so the start and the title's end fall in the same frame.
  bool entering = false, entering_with_title = false;
  bool credit = false, gun = false;
  bool net_enable = false, link = false;
  int comm_mode = 0, comm_adv = 0;
  u32 comm_sync = 0;
  bool comm_enable = false;
  bool (*marker)() = nullptr;
};
Fakes fk;

struct ScreenWork {
  int left;  // frames; negative lives until closed
};
// Only a positive count runs down: 3 closes the task on its third call, while 0 or a negative
// count never closes it.
void screen_ctrl(void* p) {
  auto* w = static_cast<ScreenWork*>(p);
  if (w->left > 0 && --w->left == 0) close_task_myself();
}
void open_screen(u32 tag, int frames) {
  THD t = open_user_task(tag, int(sizeof(ScreenWork)), TASK_PRIO_06);
  static_cast<ScreenWork*>(get_task_work(t))->left = frames;
  set_task_func(t, nullptr, screen_ctrl, nullptr, nullptr);
}

bool title_finished() { return fk.frame - fk.title_start >= fk.title_frames; }
// A game started at frame 100 with game_frames 20 is active through frame 119 and over at 120, or
// at once when aborted.
bool game_active() { return !fk.game_aborted && fk.frame - fk.game_start < fk.game_frames; }
bool marker() {
  ++fk.markers;
  return fk.marker ? fk.marker() : true;
}

// The entries are matched to the members of MainModeEnv by position alone, so their order must
// follow that struct. The lambdas capture nothing and reach their state through the global fk.
const MainModeEnv kFakeEnv = {
    [] { open_screen(fourcc("SUPT"), fk.startup_frames); },
    [] { open_screen(fourcc("MMSW"), -1); },
    [] { open_screen(fourcc("MMRT"), fk.rating_frames); },
    [] { open_screen(fourcc("MMCN"), fk.connection_frames); },
    [] { open_screen(fourcc("MMIE"), -1); },
    [](int, int) { fk.title_start = fk.frame; },
    title_finished,
    [](int) { fk.adv_start = fk.frame; },
    [](int frames) {
      // Only records the call. The fake attract keeps running for adv_frames, so a mode change
      // after this comes from the machine's own count, not from the fake ending.
      ++fk.finish_calls;
      fk.finish_frames = frames;
    },
    [] { return fk.frame - fk.adv_start < fk.adv_frames; },
    [] { return 4; },
    [] {
      fk.game_start = fk.frame;
      fk.game_aborted = false;
    },
    game_active,
    [] {
      ++fk.aborts;
      fk.game_aborted = true;
    },
    [](int) {},
    [] {
      // True on the first poll and false afterwards, so the test menu looks open once and then
      // ended.
      bool a = fk.test_active_once;
      fk.test_active_once = false;
      return a;
    },
    [] {},
    [] { return false; },
    [] {},
    [] { return fk.entering || (fk.entering_with_title && title_finished()); },
    [](int) { return fk.credit; },
    [] { return fk.gun; },
    [] { return fk.net_enable; },
    [] { return fk.link; },
    [] { return fk.comm_mode; },
    [] { return fk.comm_adv; },
    [](u32 bits) { return (fk.comm_sync & bits) != 0; },  // any of the bits, as the link answers
    [] { return fk.comm_enable; },
    marker,
};

class MainMode : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before anything below touches the record, so TearDown can put back what the previous
    // test left.
    saved_ = *get_main_mode_work();
    init_application(0, nullptr);
    init_pause();
    init_task(nullptr, nullptr);
    set_io_error(0);
    fk = Fakes{};
    set_main_mode_env(&kFakeEnv);
  }
  void TearDown() override {
    dest_task();
    set_main_mode_env(nullptr);
    set_io_error(0);
    set_error(0);
    // Closing the machine keeps its last mode (an error, the game...), which
    // the lamps, the scene and the enemies read: the next test finds the
    // record as this one did.
    *get_main_mode_work() = saved_;
  }
  void start() {
    entry_task_main_mode();
    modes.clear();
    frames_in.clear();
  }
  // One frame; the mode sequence records each change.
  void frame() {
    // Advanced before the tasks run, so a fake started in this pass stores the same frame number
    // that later checks subtract.
    ++fk.frame;
    ctrl_task();
    int m = get_main_mode();
    // modes and frames_in grow together: passes ending in modes 0, 0, 1 give modes {0, 1} and
    // frames_in {2, 1}. A mode entered and left within one pass is not seen.
    if (modes.empty() || modes.back() != m) {
      modes.push_back(m);
      frames_in.push_back(0);
    }
    ++frames_in.back();
  }
  // Runs until pred holds; false when the frame limit came first.
  template <class P>
  bool run_until(P pred, int limit) {
    // A frame runs before pred is first asked, so a condition that already holds still costs one
    // frame.
    for (int i = 0; i < limit; ++i) {
      frame();
      if (pred()) return true;
    }
    return false;
  }
  bool run_to_mode(int mode, int limit = 2000) {
    return run_until([&] { return get_main_mode() == mode; }, limit);
  }
  std::vector<int> modes, frames_in;
  MainModeWork saved_{};
};

TEST_F(MainMode, JapanUnlinkedCycle) {
  set_country(0);
  start();
  ASSERT_TRUE(run_until([&] { return modes.size() >= 13; }, 5000));
  // Start-up 0, warning 1, logo 3, then title 5 and attract 4 four times over before the logo
  // returns. The run stops as the 13th mode is recorded, so the whole list can be compared.
  EXPECT_EQ(modes, (std::vector<int>{0, 1, 3, 5, 4, 5, 4, 5, 4, 5, 4, 3, 5}));
  EXPECT_EQ(frames_in[1], 600) << "the warning runs ten seconds";
  EXPECT_EQ(fk.markers, 1);
  EXPECT_TRUE(get_main_mode_work()->warning_showed);
}

TEST_F(MainMode, UsaTitleLeadsToRatingThenAttract) {
  set_country(1);
  start();
  ASSERT_TRUE(run_until([&] { return modes.size() >= 6; }, 5000));
  EXPECT_EQ(modes, (std::vector<int>{0, 3, 5, 2, 4, 5}));
  EXPECT_EQ(fk.markers, 0) << "no warning outside Japan";
}

TEST_F(MainMode, CoinOnRatingEndsItAtOnce) {
  set_country(1);
  // Far longer than the test runs, so only the coin can end the rating screen.
  fk.rating_frames = 1000;
  start();
  ASSERT_TRUE(run_to_mode(MM_RATING));
  frame();
  EXPECT_EQ(get_main_mode(), MM_RATING);
  fk.credit = true;
  frame();  // the request is raised in this frame
  frame();
  EXPECT_EQ(get_main_mode(), MM_ADVERTISE);
}

TEST_F(MainMode, StartDuringTheFadeIsNoSecondRequest) {
  set_country(1);
  fk.adv_frames = 1000;
  start();
  ASSERT_TRUE(run_to_mode(MM_ADVERTISE));
  frame();
  EXPECT_TRUE(is_game_startable());
  fk.entering = true;
  frame();
  EXPECT_EQ(fk.finish_calls, 1);
  EXPECT_EQ(fk.finish_frames, 15);
  EXPECT_FALSE(is_game_startable());
  int fade = 0;
  while (get_main_mode() == MM_ADVERTISE && fade < 100) {
    frame();
    ++fade;
    // The frame that enters the game is left out; the check covers the fade only, during which
    // entering stays set and must not raise a second request.
    if (get_main_mode() == MM_ADVERTISE) {
      EXPECT_FALSE(is_game_startable());
    }
  }
  EXPECT_EQ(get_main_mode(), MM_GAME);
  EXPECT_EQ(fade, 15) << "the game starts after the fade-out";
  EXPECT_EQ(fk.finish_calls, 1);
}

// A machine closed in the attract takes no start; one opened after it
// reports its own start-up at once, not the mode the one before ended in.
TEST_F(MainMode, AClosedMachineTakesNoStartAndANewOneBeginsAtItsStartUp) {
  set_country(1);
  fk.adv_frames = 1000;
  start();
  ASSERT_TRUE(run_to_mode(MM_ADVERTISE));
  frame();
  ASSERT_TRUE(is_game_startable());
  close_task(find_task_tid(TID_MAINMODE));
  frame();  // closes run at the end of a pass
  ASSERT_FALSE(is_task_active_tid(TID_MAINMODE));
  EXPECT_FALSE(is_game_startable());
  entry_task_main_mode();
  // No frame has run since the entry, so the entry itself must have replaced MM_ADVERTISE.
  EXPECT_EQ(get_main_mode(), MM_STARTUP);
  EXPECT_FALSE(is_game_startable());
}

TEST_F(MainMode, StartInTheFrameTheTitleEndsReachesTheGame) {
  set_country(1);
  start();
  ASSERT_TRUE(run_to_mode(MM_TITLE));
  fk.entering_with_title = true;
  ASSERT_TRUE(run_until([&] { return get_main_mode() != MM_TITLE; }, 100));
  EXPECT_EQ(get_main_mode(), MM_GAME);
}

TEST_F(MainMode, EveryFourthAttractAndTheWrapReturnToTheLogo) {
  set_country(1);
  fk.title_frames = fk.adv_frames = 1;
  fk.rating_frames = 1;
  start();
  int checked = 0, wraps = 0;
  for (int i = 0; i < 20000 && checked < 300; ++i) {
    int before = get_main_mode();
    frame();
    if (before == MM_ADVERTISE && get_main_mode() != MM_ADVERTISE) {
      // Read after the frame, when the count has already moved on: the fourth attract gives 4 and
      // leads to the logo, the fifth gives 5 and leads to the title. After 255 comes 0, also a
      // multiple of four.
      int count = get_adv_count();
      EXPECT_EQ(get_main_mode(), count % 4 == 0 ? MM_ORVALOGO : MM_TITLE) << "adv_count " << count;
      if (count == 0) ++wraps;
      ++checked;
    }
  }
  EXPECT_EQ(checked, 300);
  EXPECT_EQ(wraps, 1) << "adv_count wraps to 0 after 256 cycles";
}

TEST_F(MainMode, GeneralIoFaultAbortsTheGameThenShowsError1) {
  set_country(0);
  fk.adv_frames = 1000;
  start();
  ASSERT_TRUE(run_to_mode(MM_ADVERTISE));
  fk.entering = true;
  ASSERT_TRUE(run_to_mode(MM_GAME, 100));
  // Dropped once the game is reached, so that no new start is reported after the abort.
  fk.entering = false;
  frame();
  set_io_error(-101);
  ASSERT_TRUE(run_until([&] { return get_main_mode() == MM_ERROR; }, 100));
  EXPECT_EQ(fk.aborts >= 1, true);
  std::vector<int> tail(modes.end() - 3, modes.end());
  EXPECT_EQ(tail, (std::vector<int>{MM_GAME, MM_ORVALOGO, MM_ERROR}));
  EXPECT_EQ(get_error(), 1);
}

TEST_F(MainMode, SeatFaultsLetTheGameRunThenShowTheirError) {
  struct Case {
    int io, code;
  };
  for (Case c : {Case{-104, 3}, Case{-106, 4}}) {
    SCOPED_TRACE(c.io);
    // Each case needs the clean tasks, errors and fakes that SetUp gives only once per test.
    dest_task();
    init_task(nullptr, nullptr);
    set_io_error(0);
    set_error(0);
    fk = Fakes{};
    fk.game_frames = 30;
    set_country(0);
    start();
    ASSERT_TRUE(run_to_mode(MM_TITLE));
    fk.entering = true;
    ASSERT_TRUE(run_to_mode(MM_GAME, 100));
    fk.entering = false;
    set_io_error(c.io);
    int in_game = 0;
    while (get_main_mode() == MM_GAME && in_game < 100) {
      frame();
      ++in_game;
    }
    EXPECT_EQ(fk.aborts, 0);
    // The game lasts 30 frames; the lower bound leaves slack for the frames around its start and
    // end.
    EXPECT_GE(in_game, 25) << "the game ran on";
    ASSERT_TRUE(run_to_mode(MM_ERROR, 10));
    EXPECT_EQ(get_error(), c.code);
  }
}

TEST_F(MainMode, LostLinkCutsTheWarningShortAndItShowsAgain) {
  set_country(0);
  fk.net_enable = true;
  fk.link = true;
  start();
  ASSERT_TRUE(run_to_mode(MM_WARNING));
  for (int i = 0; i < 100; ++i) frame();
  fk.link = false;
  fk.comm_mode = 4;  // the partner was seen past its start-up
  ASSERT_TRUE(run_to_mode(MM_CONNECTION, 10));
  EXPECT_FALSE(get_main_mode_work()->warning_showed);
  EXPECT_EQ(fk.markers, 0);
  fk.link = true;
  ASSERT_TRUE(run_to_mode(MM_WARNING, 100)) << "the warning shows again";
  // The limit has room for a full 600-frame warning, since the 100 frames shown before the cut do
  // not count.
  ASSERT_TRUE(run_to_mode(MM_ORVALOGO, 700));
  EXPECT_TRUE(get_main_mode_work()->warning_showed);
  EXPECT_EQ(fk.markers, 1);
}

TEST_F(MainMode, PartnerAtTheLogoCopiesItsAttractCount) {
  set_country(1);
  fk.adv_frames = 1000;
  fk.link = true;
  start();
  ASSERT_TRUE(run_to_mode(MM_ADVERTISE));
  fk.comm_mode = MM_ORVALOGO;
  fk.comm_adv = 0x129;
  fk.comm_sync = 0x4;  // the partner's title in step: not its logo
  const int count = get_adv_count();
  frame();
  EXPECT_EQ(get_adv_count(), count);
  EXPECT_EQ(fk.finish_calls, 0);
  fk.comm_sync = 0x8 | 0x4;  // its logo among other bits
  frame();
  // The low byte of 0x129 is kept. 0x29 is 41, and neither it nor 42 is a multiple of four, so the
  // logo reached below comes from following the partner.
  EXPECT_EQ(get_adv_count(), 0x29);
  EXPECT_EQ(fk.finish_calls, 1);
  ASSERT_TRUE(run_to_mode(MM_ORVALOGO, 20));
}

TEST_F(MainMode, TestProcessStartsInTheTestMenu) {
  // Set before start() so the machine finds it on its first frame.
  set_test_flag(1);
  start();
  frame();
  EXPECT_EQ(get_main_mode(), MM_TESTMODE);
  ASSERT_TRUE(run_to_mode(MM_WARNING, 10)) << "the test menu's end leads to the warning";
  set_test_flag(0);
}

TEST_F(MainMode, ConfiguredLinkGoesFromStartupToTheConnectionCheck) {
  fk.comm_enable = true;
  start();
  ASSERT_TRUE(run_until([&] { return modes.size() >= 3; }, 100));
  EXPECT_EQ(modes, (std::vector<int>{0, 8, 1}));
}

TEST_F(MainMode, WarningMarkerUnderTheSystemRoot) {
  const fixtures::TempSystemRoot sysroot;
  // The counting fake now forwards to the real function, which writes below the temporary root
  // held by sysroot until the test ends.
  fk.marker = main_mode_default_env().create_warning_marker;
  set_country(0);
  start();
  ASSERT_TRUE(run_to_mode(MM_ORVALOGO, 1000));
  std::string path = sysroot.root + "/var/tmp/warning";
  struct stat st {};
  // lstat does not follow links, so a symbolic link at this path would fail the regular-file
  // check.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace
