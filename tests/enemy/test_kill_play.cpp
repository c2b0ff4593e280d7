// The kill road in the running application: a flight over stage 0 and over
// valley stage 6 of the placeholder data by a test pilot who can be hit and
// flies with its own stick and buttons: it turns its nose after the enemy
// nearest the aim cursor, guns while the cursor is on it and fires a missile
// at each lock. The enemies arrive cut by cut, the cannon and the locked
// missiles (and a volley now and then) destroy them, the score rises and
// every cut loads and clears within the flight; two runs from one seed end
// with the same score.
// Pictures with the lock-on markers are kept under build/.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "player/camera_chase.h"
#include "core/task.h"
#include "enemy/bullet.h"
#include "enemy/enemy.h"
#include "enemy/enemy_query.h"
#include "fixtures/bytes.h"
#include "fixtures/enedat_builder.h"
#include "fixtures/game_window.h"
#include "fixtures/pilot.h"
#include "fixtures/play_harness.h"
#include "mode/game.h"
#include "mode/mode_env.h"
#include "player/arms.h"
#include "player/player.h"
#include "player/score.h"
#include "player/sight.h"
#include "core/screen.h"

namespace {

using fixtures::PlayHarness;

constexpr int kFrames = 3600;

struct Flown {
  int cuts_loaded = 0, cuts_cleared = 0, first_cut = -1, last_cut = -1;
  bool cuts_in_turn = true;
  std::set<i32> arrived;
  int kills = 0;
  int markers = 0;  // frames with a lock-on marker
  int pictures = 0, cursor_seen = 0, marker_seen = 0;  // in the pictures: the aim cursor, the first marker
  int gun_frames = 0, missile_frames = 0;       // frames a weapon fired
  int gun_held = 0, missiles_pressed = 0;        // the pilot's button: frames held while the gun can fire, presses
  int score_start = 0, score_end = 0;
};

bool put_placeholder_enedat(const std::string& rom) {
  const std::vector<uint8_t> b = fixtures::build_enedat(fixtures::enedat_placeholder());
  bool written = false;
  return fixtures::write_file_if_changed(rom + "/enedat.bin", b.data(), b.size(), &written);
}

std::vector<unsigned char> keep_picture(const std::string& name) {
  const int w = int(get_screen_width()), h = int(get_screen_height());
  std::vector<unsigned char> px = fixtures::read_pixels(0, 0, w, h);
  EXPECT_TRUE(fixtures::write_bmp(std::string(KZR_BUILD_DIR) + "/" + name, px, w, h));
  return px;
}

// True when the placeholder layouts' disc (orange) shows within r pixels of
// the screen point (x, y) (from the top left) in a picture read bottom up.
bool disc_near(const std::vector<unsigned char>& px, float x, float y, int r) {
  const int W = int(get_screen_width()), H = int(get_screen_height());
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int sx = int(x) + dx, sy = int(y) + dy;
      if (sx < 0 || sy < 0 || sx >= W || sy >= H) continue;
      const unsigned char* c = &px[(size_t(H - 1 - sy) * size_t(W) + size_t(sx)) * 4];
      if (c[0] > 230 && std::abs(int(c[1]) - 192) < 24 && c[2] < 100) return true;
    }
  return false;
}

Flown fly(int stage, const std::string& picture) {
  Flown out;
  PlayHarness::begin_game(stage, 0, 1234);
  entry_task_game_camera(0);  // the chase camera, as the game's start step opens it
  fixtures::Pilot pilot(fixtures::kFiringPilot);
  pilot.take_controls();
  out.score_start = get_score(0);
  int last_cleared = -1, pictures = 0, gun_seen = 0;
  PlayHarness::run(kFrames, [&](int f) {
    ObsState& obs = get_game_mode_work()->obs;
    obs.game_stop = false;
    obs.playable = true;
    int no = 0;
    get_enecut(&no);
    if (out.first_cut < 0) out.first_cut = no;
    if (no != out.last_cut) {
      if (out.last_cut >= 0 && no != out.last_cut + 1) out.cuts_in_turn = false;
      if (out.last_cut >= 0) ++out.cuts_loaded;
      out.last_cut = no;
    }
    if (is_enemy_cut_clear() && last_cleared != no) {
      last_cleared = no;
      ++out.cuts_cleared;
    }
    if (EnemyCtrl* ecw = get_enemy_ctrl()) {
      out.kills += ecw->down_count;
      for (const Enemy& e : *ecw->list)
        if (e.flag.action) out.arrived.insert(e.id);
    }
    if (get_sight_count() > 0) ++out.markers;
    out.gun_frames += armsIsFire(0, 1);
    // The button held while the gun can fire (not while the seat is out of
    // play or the gun reloads).
    const int held = pilot.gun_frames();
    if (held > gun_seen && armsCheckShotEnable(0, ARMS_TYPE_GUN)) ++out.gun_held;
    gun_seen = held;
    out.missile_frames += armsIsFire(0, 2);
    if (f % 300 == 150) set_arms_shotall(0);  // the volley KALDER mode ends with
    // A picture while a marker shows (at most three a flight).
    if (get_sight_count() > 0 && pictures < 3 && f > 300 * (pictures + 1)) {
      PlayHarness::run(1, {}, true);
      const std::vector<unsigned char> px = keep_picture(picture + "_" + std::to_string(pictures++) + ".bmp");
      ++out.pictures;
      const Player* p = get_player(-1);
      out.cursor_seen += disc_near(px, p->sight_pos.x, p->sight_pos.y, 12);
      const Sight* s = get_sight_count() > 0 ? get_sight_at(0) : nullptr;
      out.marker_seen += s && disc_near(px, s->pos2d.x, s->pos2d.y, 16);
    }
  });
  out.score_end = get_score(0);
  out.missiles_pressed = pilot.missiles_fired();
  pilot.let_go();
  std::printf("stage %d: %d shell frames for %d held, %d missile frames for %d pressed, %d kills\n", stage,
              out.gun_frames, out.gun_held, out.missile_frames, out.missiles_pressed, out.kills);
  close_task(find_task_uid(GAME_CAMERA_UID));
  PlayHarness::end_game();
  return out;
}

class KillPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR)) GTEST_SKIP() << "needs a display (xvfb-run)";
    const std::string rom = PlayHarness::dir() + "/rom";
    ::mkdir(rom.c_str(), 0755);
    ASSERT_TRUE(put_placeholder_enedat(rom));
    init_game_mode_work();  // begin_game gives the mode machine its stand-in game step
    PlayHarness::set_freeplay(true);
  }
  void TearDown() override { set_main_mode_env(nullptr); }

  static void expect_a_kill_road(const Flown& f, int stage, int min_kills) {
    EXPECT_TRUE(f.cuts_in_turn) << stage;
    EXPECT_GE(f.cuts_loaded, 2) << "cut by cut, stage " << stage;
    EXPECT_GE(f.cuts_cleared, 2) << stage;
    EXPECT_GE(f.arrived.size(), 4u) << stage;
    EXPECT_GE(f.kills, min_kills) << stage;
    EXPECT_GT(f.score_end, f.score_start) << stage;
    EXPECT_GT(f.markers, 0) << stage;
    // Drawn where the player looks: the cursor at its point in every picture,
    // a marker on its enemy in most.
    EXPECT_EQ(f.cursor_seen, f.pictures) << stage;
    EXPECT_GE(2 * f.marker_seen, f.pictures) << stage;
    // The gun fires 15 shells a second while held; a missile leaves at
    // most of the pilot's presses at a lock.
    EXPECT_GT(f.gun_frames, 0) << stage;
    EXPECT_GE(4 * f.gun_frames, f.gun_held) << stage;
    EXPECT_GT(f.missile_frames, 0) << stage;
    EXPECT_GE(2 * f.missile_frames, f.missiles_pressed) << stage;
  }
};

TEST_F(KillPlay, OverStage0TheWeaponsDestroyTheCutsAndTheScoreRises) {
  const Flown f = fly(0, "kill_stage0");
  expect_a_kill_road(f, 0, 3);
  EXPECT_GT(f.pictures, 0);
}

TEST_F(KillPlay, OverValleyStage6TheSameAndTwoRunsOfOneSeedScoreAlike) {
  const Flown a = fly(6, "kill_stage6");
  // The valley's ground targets pass below quickly: fewer stay long enough.
  expect_a_kill_road(a, 6, 1);
  init_game_mode_work();
  const Flown b = fly(6, "kill_stage6_again");
  EXPECT_EQ(b.score_end - b.score_start, a.score_end - a.score_start);
  EXPECT_EQ(b.kills, a.kills);
}

}  // namespace
