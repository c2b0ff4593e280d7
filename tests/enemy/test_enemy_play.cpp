// The enemies in the running application on stage 0, through the play
// harness: the first cut loads at its count, its enemies appear after their
// interval, and once they are closed the next cut loads at its count.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "core/task.h"
#include "enemy/bullet.h"
#include "enemy/enemy.h"
#include "enemy/enemy_query.h"
#include "camera/coord.h"
#include "fixtures/bytes.h"
#include "fixtures/enedat_builder.h"
#include "fixtures/game_window.h"
#include "fixtures/pilot.h"
#include "fixtures/play_harness.h"
#include "mode/game.h"
#include "player/aircraft.h"
#include "player/camera_chase.h"
#include "player/player.h"
#include "core/screen.h"

namespace {

using fixtures::PlayHarness;

// Holds the player's progress at v for n frames the way the game moves it:
// the flight step adds this frame's counter speed to the counter and reports
// that as the progress, so the counter is set one frame's speed behind.
void hold_progress(Player* p, float v, int n) {
  for (int i = 0; i < n; ++i) {
    float speed = 0.0f;
    if (is_enemy_cut_clear() && !is_enemy_scn_clear()) {
      const float s = p->speed_ratio < 0.0f ? 0.5f * p->speed_ratio : p->speed_ratio;
      speed = p->flag.kalder ? p->prm.kldr_counter : 1.0f + s;
    }
    p->counter = v - speed;
    PlayHarness::run(1);
  }
}

// The placeholder placement file, written only when it differs: harness tests
// in other processes read the same directory at the same time.
bool put_placeholder_enedat(const std::string& rom) {
  const std::vector<uint8_t> b = fixtures::build_enedat(fixtures::enedat_placeholder());
  bool written = false;
  return fixtures::write_file_if_changed(rom + "/enedat.bin", b.data(), b.size(), &written);
}

int cut_no() {
  int no = 0;
  get_enecut(&no);
  return no;
}

TEST(EnemyPlay, TheFirstCutsArriveOnStage0) {
  if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR)) GTEST_SKIP() << "needs a display (xvfb-run)";
  const std::string rom = PlayHarness::dir() + "/rom";
  ::mkdir(rom.c_str(), 0755);
  ASSERT_TRUE(put_placeholder_enedat(rom));
  init_game_mode_work();
  Player* p = get_player(-1);
  PlayHarness::begin_game(0, 0);
  hold_progress(p, 0.0f, 2);
  ASSERT_TRUE(is_task_active_tid(TID_ENEMY));
  const EneScnView scn = get_enescene();
  ASSERT_TRUE(scn);
  const int c0 = scn.cut(0)->count, c1 = c0 + scn.cut(1)->count;
  ASSERT_EQ(scn.cut(1)->flag, ENE_CUT_OFS);

  hold_progress(p, float(c0 - 1), 3);
  EXPECT_EQ(cut_no(), 0);
  hold_progress(p, float(c0), 1);
  ASSERT_EQ(cut_no(), 1);
  // Record 1 (after the event marker) waits its interval from the frame it loaded in.
  const EneDat* d = scn.dat(scn.cut(0), 1);
  const i32 id = make_enemy_id(0, 0, 1, 1);
  Enemy* e = find_enemy(get_enemy_ctrl(), id);
  ASSERT_NE(e, nullptr);
  PlayHarness::run(d->intvl - 1);
  EXPECT_FALSE(e->flag.action);
  PlayHarness::run(1, {}, true);
  EXPECT_TRUE(e->flag.action);
  EXPECT_NE(get_enemy_achd(id), ACHD_NULL);
  PlayHarness::run(60, {}, true);
  const int w = int(get_screen_width()), h = int(get_screen_height());
  EXPECT_TRUE(fixtures::write_bmp(std::string(KZR_BUILD_DIR) + "/enemy_stage0.bmp",
                                  fixtures::read_pixels(0, 0, w, h), w, h));

  EXPECT_FALSE(is_enemy_cut_clear());
  close_all_enemies();
  PlayHarness::run(2);
  EXPECT_TRUE(is_enemy_cut_clear());
  hold_progress(p, float(c1 - 1), 2);
  EXPECT_EQ(cut_no(), 1);
  hold_progress(p, float(c1), 1);
  EXPECT_EQ(cut_no(), 2);
  PlayHarness::end_game();
  EXPECT_FALSE(is_task_active_tid(TID_ENEMY));
}

struct FlightLog {
  int first_cut = -1, last_cut = -1;
  bool cuts_in_turn = true;
  int enemy_shots = 0;  // frames with enemy bullets in the pool
  std::set<i32> seen, removed;
};

void watch(FlightLog* log) {
  int no = 0;
  get_enecut(&no);
  if (log->first_cut < 0) log->first_cut = no;
  if (log->last_cut >= 0 && no != log->last_cut && no != log->last_cut + 1) log->cuts_in_turn = false;
  log->last_cut = no;
  BLTH h = 0;
  get_bullet_list(&h, BLT_MASK_ENEMY);
  if (h) ++log->enemy_shots;
  EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw) return;
  for (const Enemy& e : *ecw->list)
    if (e.flag.action && !e.flag.close) log->seen.insert(e.id);
  for (i32 id : log->seen)
    if (!find_enemy(ecw, id)) log->removed.insert(id);
}

void fly_60_seconds(int stage) {
  if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR)) GTEST_SKIP() << "needs a display (xvfb-run)";
  const std::string rom = PlayHarness::dir() + "/rom";
  ::mkdir(rom.c_str(), 0755);
  ASSERT_TRUE(put_placeholder_enedat(rom));
  init_game_mode_work();
  PlayHarness::begin_game(stage, 0);
  FlightLog log;
  const int w = int(get_screen_width()), h = int(get_screen_height());
  for (int part = 0; part < 3; ++part) {
    PlayHarness::run(1199, [&](int) { watch(&log); });
    PlayHarness::run(1, {}, true);
    watch(&log);
    EXPECT_TRUE(fixtures::write_bmp(std::string(KZR_BUILD_DIR) + "/enemy_flight_" + std::to_string(stage) +
                                        "_" + std::to_string(part) + ".bmp",
                                    fixtures::read_pixels(0, 0, w, h), w, h));
  }
  PlayHarness::end_game();
  EXPECT_TRUE(log.cuts_in_turn);
  EXPECT_GE(log.last_cut - log.first_cut, 1) << "stage " << stage;
  EXPECT_GT(log.enemy_shots, 0) << "stage " << stage;
  EXPECT_GE(log.seen.size(), 2u) << "stage " << stage;
  EXPECT_GE(log.removed.size(), 2u) << "stage " << stage;
}

TEST(EnemyFlight, OverAValleyCutsFollowEachOtherAndTheirEnemiesFireAndGo) { fly_60_seconds(2); }

// The chase camera keeps its view of the aircraft: through stage 0's cuts,
// flown by a pilot who holds fire and can be hit, no enemy (but the chaser,
// whose place is behind the aircraft) covers the aircraft from the camera
// for more than half a second. Covering: the enemy's bounding ball reaches
// nearer the camera than the aircraft's centre, and the two balls overlap on
// the screen.
TEST(EnemyFlight, NoEnemyStaysBetweenTheChaseCameraAndTheAircraft) {
  if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR)) GTEST_SKIP() << "needs a display (xvfb-run)";
  const std::string rom = PlayHarness::dir() + "/rom";
  ::mkdir(rom.c_str(), 0755);
  ASSERT_TRUE(put_placeholder_enedat(rom));
  init_game_mode_work();
  PlayHarness::begin_game(0, 0);
  entry_task_game_camera(0);
  fixtures::Pilot pilot(fixtures::kPassivePilot);
  pilot.take_controls();
  std::map<i32, int> covering, longest;
  int seen = 0;
  PlayHarness::run(2700, [&](int) {
    const Player* p = get_player(-1);
    EnemyCtrl* ecw = get_enemy_ctrl();
    ColiBall me{};
    if (!ecw || !get_aircraft_culling(AcHd(p->achd), &me)) return;
    Vector3f pv, ps;
    calc_coord_world2view(p->airplane_pos, &pv);
    const float pk = calc_coord_world2screen(p->airplane_pos, &ps);
    for (const Enemy& e : *ecw->list) {
      ColiBall b{};
      if (!e.flag.disp || e.flag.close || (u32(e.data_flag) & ENE_ATTR_PURSUIT) || !get_aircraft_culling(e.achd, &b))
        continue;
      ++seen;
      const float r = b.r * e.scale;
      Vector3f ev, es;
      calc_coord_world2view(e.pos, &ev);
      const float ek = calc_coord_world2screen(e.pos, &es);
      const float dx = es.x - ps.x, dy = es.y - ps.y, reach = ek * r + pk * me.r;
      const bool covers = ev.z - r < 0 && ev.z + r > pv.z && dx * dx + dy * dy < reach * reach;
      int& n = covering[e.id];
      n = covers ? n + 1 : 0;
      longest[e.id] = std::max(longest[e.id], n);
    }
  });
  pilot.let_go();
  close_task(find_task_uid(GAME_CAMERA_UID));
  PlayHarness::end_game();
  EXPECT_GT(seen, 0);
  for (const auto& [id, frames] : longest) EXPECT_LE(frames, 30) << std::hex << id;
}
TEST(EnemyFlight, OverASeaStageCutsFollowEachOtherAndTheirEnemiesFireAndGo) { fly_60_seconds(0); }

}  // namespace
