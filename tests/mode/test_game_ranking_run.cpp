// A cleared game in the running application: the sequence goes through the
// ending into name entry, the entered name goes into the ranking, the 2D
// board shows it, and the backup's SRAM file holds the new row afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/bytes.h"
#include "fixtures/play_harness.h"
#include "fixtures/process.h"
#include "io/backup.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "mode/mode_env.h"
#include "mode/name_entry.h"
#include "mode/rank_sprites.h"
#include "mode/ranking.h"
#include "player/player_query.h"
#include "player/score.h"
#include "scene/autoscene.h"

namespace {

using fixtures::PlayHarness;

// The player's hands: the gun pressed once whenever asked.
bool press_gun = false, press_start = false;
u32 trg() {
  const u32 bits = (press_gun ? 0x100u : 0u) | (press_start ? 0x1u : 0u);
  press_gun = press_start = false;
  return bits;
}
u32 none() { return 0; }

template <class P>
bool run_until(P pred, int limit) {
  for (int i = 0; i < limit; ++i) {
    PlayHarness::run(1);
    if (pred()) return true;
  }
  return false;
}

TEST(GameRankingRun, ClearedGameEntersANameThatTheBackupKeeps) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
  const std::string dir = fixtures::make_temp_dir("rankrun");
  ASSERT_EQ(fixtures::put_data_set(KZR_BUILD_DIR, dir), "");
  if (!PlayHarness::start(dir)) {
    // Skipped (and said why) where this process's application cannot serve.
    ASSERT_TRUE(IsSkipped()) << "the application did not start";
    return;
  }
  set_main_mode_env(nullptr);
  PlayHarness::set_freeplay(true);
  NameEntryEnv hands = name_entry_default_env();
  hands.switch_now = none;
  hands.switch_trg = trg;
  set_name_entry_env(&hands);

  ASSERT_TRUE(run_until([] { return is_game_startable(); }, 3000));
  PlayHarness::hold_start(true);
  ASSERT_TRUE(run_until([] { return get_main_mode() == MAIN_MODE_GAME; }, 30));
  PlayHarness::hold_start(false);
  ASSERT_TRUE(run_until([] { return get_game_mode() == GAME_MODE_LOOP; }, 2400)) << "the aircraft select times out";
  add_score_points(-1, 4321000);
  // The director's landing clears the game and reports the ending.
  set_game_clear_all(0);
  ASSERT_TRUE(run_until([] { return get_game_mode() == GAME_MODE_CLEAR; }, 10));
  progress_game_sequence(GAME_MODE_CLEAR);
  ASSERT_TRUE(run_until([] { return get_game_mode() == GAME_MODE_ENDING; }, 10));
  progress_game_sequence(GAME_MODE_ENDING);
  ASSERT_TRUE(run_until([] { return get_name_entry_work() != nullptr; }, 3000));
  EXPECT_EQ(get_score_ranking_position(-1), 0);

  // "KZR": each letter put under the cursor and taken with the gun.
  const char* want = "KZR";
  ASSERT_TRUE(run_until(
      [&] {
        NameEntryWork* w = get_name_entry_work();
        if (!w) return true;
        if (w->state == NE_STATE_ENTRY && w->index < 3 && w->ring_index == w->ring_index_req) {
          w->ring_index = w->ring_index_req = rank_spr::font_index(want[w->index]);
          press_gun = true;
        } else if (w->state == NE_STATE_ENTRY && w->index == 3) {
          press_start = true;
        }
        return w->state >= NE_STATE_DECIDED;
      },
      2000));
  EXPECT_STREQ(get_player_name(-1), "KZR");
  ASSERT_TRUE(run_until([] { return get_game_mode() == GAME_MODE_RANKING; }, 400));
  ASSERT_TRUE(run_until([] { return is_ranking_active(); }, 10));
  RankingWork* board = get_ranking_work();
  ASSERT_NE(board, nullptr);
  EXPECT_STREQ(board->ranking.score[0].name[0], "KZR");
  EXPECT_TRUE(board->base[0].flags & RANKB_OWN);
  ASSERT_TRUE(run_until([] { return get_main_mode() != MAIN_MODE_GAME; }, 1200));
  PlayHarness::run(30);
  set_name_entry_env(nullptr);

  // The SRAM file holds the row: name, points.
  const std::vector<uint8_t> sram = fixtures::read_file(PlayHarness::dir() + "/debug/lbb_sram.bin");
  ASSERT_FALSE(sram.empty());
  RankingScore row{};
  std::memcpy(row.name[0], "KZR", 3);
  bool found = false;
  for (size_t at = 0; at + sizeof row <= sram.size() && !found; ++at) {
    if (std::memcmp(&sram[at], row.name[0], 8) != 0) continue;
    u32 points;
    std::memcpy(&points, &sram[at + offsetof(RankingScore, points)], 4);
    found = points == 4321000;
  }
  EXPECT_TRUE(found) << "the new first row in the stored ranking";
}

}  // namespace
