// The whole cabinet cycle in one process on the placeholder data: start-up,
// warning, maker logo, title, each attract step, START in free play, the
// game through its steps to the ranking and back to the maker logo. Every
// wait has its frame limit; a picture of each screen is kept under
// build/shots/cycle/ and the wall time is printed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fixtures/bytes.h"
#include "fixtures/play_harness.h"
#include "fixtures/play_script.h"
#include "fixtures/process.h"
#include "mode/adv.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "mode/mode_env.h"
#include "mode/title.h"
#include "player/score.h"
#include "sound/movie.h"

namespace {

using fixtures::PlayHarness;
using fixtures::PlayScript;

std::string shot_dir() { return std::string(KZR_BUILD_DIR) + "/shots/cycle"; }
std::string shot(int n, const char* name) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "/%02d-", n);
  return shot_dir() + buf + name + ".bmp";
}

// The attract step running now.
int attract_mode() {
  const AdvWork* w = get_advertise_work();
  return w ? w->mode : 0;
}

TEST(CabinetCycle, AttractStepsThenAFreePlayGameBackToTheMakerLogo) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
  const std::string dir = fixtures::make_temp_dir("cycle");
  ASSERT_EQ(fixtures::put_data_set(KZR_BUILD_DIR, dir), "");
  ASSERT_TRUE(PlayHarness::start(dir));
  set_main_mode_env(nullptr);
  ::mkdir((std::string(KZR_BUILD_DIR) + "/shots").c_str(), 0755);
  ::mkdir(shot_dir().c_str(), 0755);
  PlayHarness::set_freeplay(true);
  const auto t0 = std::chrono::steady_clock::now();

  int steps_seen[5] = {};
  const auto note_step = [&] { ++steps_seen[attract_mode() % 5]; };
  PlayScript s;
  s.frames(2)
      .screenshot(shot(1, "startup"))
      .until_main_mode(MM_WARNING, 1200)
      .frames(30)
      .screenshot(shot(2, "warning"))
      .until_main_mode(MM_ORVALOGO, 700)
      .frames(60)
      .screenshot(shot(3, "logo-movie"))
      .while_movie_plays()
      .until_main_mode(MM_TITLE, 400)
      .frames(200)
      .screenshot(shot(4, "title"))
      // Counter 0: the advertise movie.
      .until_main_mode(MM_ADVERTISE, 700)
      .frames(20)
      .call(note_step)
      .screenshot(shot(5, "attract-movie"))
      .while_movie_plays()
      .until_main_mode(MM_TITLE, 400)
      // Counter 1: the ranking board.
      .until_main_mode(MM_ADVERTISE, 700)
      .frames(200)
      .call(note_step)
      .screenshot(shot(6, "attract-ranking"))
      .until_main_mode(MM_TITLE, 2900)
      // Counter 2: how to play.
      .until_main_mode(MM_ADVERTISE, 700)
      .frames(1300)
      .call(note_step)
      .screenshot(shot(7, "attract-howto"))
      .until_main_mode(MM_TITLE, 2100)
      // Counter 3: a demo flight on its recorded input.
      .until_main_mode(MM_ADVERTISE, 700)
      .frames(600)
      .call(note_step)
      .screenshot(shot(8, "attract-demo"))
      // Four cycles: the maker logo again.
      .until_main_mode(MM_ORVALOGO, 1300)
      .frames(2)
      .while_movie_plays()
      .until_main_mode(MM_TITLE, 400)
      .frames(60)
      .jvs_switch(0, 0x80, 0)  // START of player 1
      .frames(3)
      .jvs_switch(0, 0, 0)
      .until_main_mode(MM_GAME, 60)
      .until_game_step(GAME_MODE_SELECT, 600)
      .frames(30)
      .screenshot(shot(9, "select"))
      .until_game_step(GAME_MODE_LOOP, 2400)
      .frames(120)
      .screenshot(shot(10, "stage"))
      // The director's landing clears the game and reports the ending.
      .call([] {
        add_score_points(-1, 4321000);  // a score that enters the ranking
        set_game_clear_all(0);
      })
      .until_game_step(GAME_MODE_CLEAR, 10)
      .call([] { progress_game_sequence(GAME_MODE_CLEAR); })
      .until_game_step(GAME_MODE_ENDING, 10)
      .call([] { progress_game_sequence(GAME_MODE_ENDING); })
      .until_game_step(GAME_MODE_NAME_ENTRY, 3000)
      .frames(60)
      .screenshot(shot(11, "name-entry"))
      .until_game_step(GAME_MODE_RANKING, 1800)
      .frames(120)
      .screenshot(shot(12, "ranking"))
      .until_main_mode(MM_ORVALOGO, 2400)
      .frames(30)
      .screenshot(shot(13, "logo-after-game"));
  std::string failure;
  const bool ok = s.run(&failure);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("cabinet cycle: %llu frames, wall time %.1f s\n",
              static_cast<unsigned long long>(PlayHarness::frames_run()), wall);
  ASSERT_TRUE(ok) << failure;
  EXPECT_EQ(steps_seen[ADV_MODE_MOVIE], 1);
  EXPECT_EQ(steps_seen[ADV_MODE_RANKING], 1);
  EXPECT_EQ(steps_seen[ADV_MODE_HOWTO], 1);
  EXPECT_EQ(steps_seen[ADV_MODE_DEMO], 1);
}

}  // namespace
