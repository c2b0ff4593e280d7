// Mission events in the running application on the placeholder data: the
// first stage's marker opens land emy kill, its window and counter show, and
// at the stage change the result plays and the trail entry is marked.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/task.h"
#include "enemy/bullet.h"
#include "enemy/enemy.h"
#include "enemy/enemy_data.h"
#include "enemy/enemy_query.h"
#include "fixtures/bytes.h"
#include "fixtures/enedat_builder.h"
#include "fixtures/game_window.h"
#include "fixtures/play_harness.h"
#include "mode/game.h"
#include "mode/observer.h"
#include "player/player.h"
#include "player/player_query.h"
#include "core/screen.h"
#include "scene/event.h"
#include "scene/event_sub.h"

namespace {

using fixtures::PlayHarness;

void keep_screenshot(const char* name) {
  PlayHarness::run(1, {}, true);
  const int w = int(get_screen_width()), h = int(get_screen_height());
  EXPECT_TRUE(fixtures::write_bmp(std::string(KZR_BUILD_DIR) + "/" + name, fixtures::read_pixels(0, 0, w, h), w, h));
}

// Between the stage director and the events: reports the stage changing.
bool force_changing = false;
void changing(void*) {
  if (force_changing) get_game_mode_work()->obs.stage_changing = true;
}

const Evt* land_emy_kill() {
  const EvtHd h = find_EvtHd(EVT_TYPE_LAND_EMY_KILL);
  return h >= 0 ? get_evt(h) : nullptr;
}

TEST(EventPlay, TheFirstStageMeetsItsEventAndRatesItAtTheStageChange) {
  if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR)) GTEST_SKIP() << "needs a display (xvfb-run)";
  const std::string rom = PlayHarness::dir() + "/rom";
  ::mkdir(rom.c_str(), 0755);
  const std::vector<uint8_t> b = fixtures::build_enedat(fixtures::enedat_placeholder());
  bool written = false;
  ASSERT_TRUE(fixtures::write_file_if_changed(rom + "/enedat.bin", b.data(), b.size(), &written));
  init_game_mode_work();
  PlayHarness::begin_game(0, 0);
  // The harness opens the stage's own tasks; the game sequence would open this one too.
  entry_task_event(0);
  THD t = open_user_task(fourcc("EVCH"), 0, TASK_PRIO_09);
  set_task_func(t, nullptr, changing, nullptr, nullptr);
  ASSERT_TRUE(is_task_active_tid(TID_EVENT));

  int frames = 0;
  while (frames < 3600 && !(land_emy_kill() && land_emy_kill()->step == EVT_STEP_CTRL)) {
    PlayHarness::run(1);
    ++frames;
  }
  int requests = 0;
  const int last = get_evt_last_request(nullptr, &requests);
  ASSERT_LT(frames, 3600) << "the stage's marker opens its event: requests " << requests << " last " << last
                          << " progress " << get_player_proceed() << " event " << find_EvtHd(EVT_TYPE_LAND_EMY_KILL);
  const Evt* e = land_emy_kill();
  PlayHarness::run(30, {}, true);
  EXPECT_EQ(e->win_aetblk.step, 1) << "the icon window loops";
  EXPECT_TRUE(e->win_aetblk.aeth.is_active());
  EXPECT_TRUE(is_evt_start());
  // The stage director's own trail (the harness runs no director to publish it).
  const TrailInfo& trail = get_observer()->trail;
  EXPECT_TRUE(trail.stage[0].stat & 0x10) << "the mission opened on the trail";
  keep_screenshot("mission_play.bmp");

  force_changing = true;
  PlayHarness::run(2, {}, true);
  force_changing = false;
  EXPECT_EQ(get_evt_estimate(e->hindex), EVT_RE_FAILED) << "no ground target was downed";
  EXPECT_GE(e->win_aetblk.step, 2);
  keep_screenshot("mission_play_result.bmp");
  int left = 600;
  while (left-- > 0 && find_EvtHd(EVT_TYPE_LAND_EMY_KILL) >= 0) PlayHarness::run(1, {}, true);
  EXPECT_EQ(find_EvtHd(EVT_TYPE_LAND_EMY_KILL), -1) << "the window played out and the event ended";
  EXPECT_TRUE(trail.stage[0].stat & 0x80) << "the mission finished on the trail";
  close_task(t);
  close_task(find_task_tid(TID_EVENT));
  PlayHarness::end_game();
  EXPECT_FALSE(is_task_active_tid(TID_EVENT));
}

// A placement of our own for stage 0: its first cut holds the marker that
// opens land emy kill and three main targets standing ahead of the player.
fixtures::EneFileDesc mission_placement() {
  fixtures::EneFileDesc f;
  f.acts.push_back({{11, 0, 0x43C80000u}, {14, 0, 6u << 16}});  // player distance 400, the event
  f.acts.push_back({});                                           // the targets: no script
  fixtures::EneDatDesc marker;
  marker.ene_id = ENE_ID_EVENT;
  marker.acts = 0;
  std::vector<fixtures::EneDatDesc> recs = {marker};
  for (int j = 0; j < 3; ++j) {
    fixtures::EneDatDesc t;
    t.ene_id = ENE_ID_F15E;
    t.flag = ENE_ATTR_LOC | ENE_ATTR_MAINTARGET;
    t.x = float(60 * (j - 1));
    t.y = 20;
    t.z = -600;
    t.idno = uint8_t(40 + j);
    t.acts = 1;
    recs.push_back(t);
  }
  f.dats.push_back(recs);
  f.cuts.push_back({{ENE_CUT_ABS, 0, 0}});
  f.scenes.assign(38, 0);
  return f;
}

// In play, a main target the player downs moves the mission's counter by
// one, and only by one.
TEST(EventPlay, AMainTargetDownedInPlayMovesTheMissionCounter) {
  if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR)) GTEST_SKIP() << "needs a display (xvfb-run)";
  ASSERT_TRUE(PlayHarness::put_rom_file("enedat.bin", fixtures::build_enedat(mission_placement())));
  init_game_mode_work();
  PlayHarness::begin_game(0, 0);
  entry_task_event(0);
  int frames = 0;
  while (frames < 900 && !(land_emy_kill() && land_emy_kill()->step == EVT_STEP_CTRL)) {
    PlayHarness::run(1);
    ++frames;
  }
  ASSERT_LT(frames, 900) << "the marker opens the event";
  const EvtLEK* w = static_cast<const EvtLEK*>(land_emy_kill()->work);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->kill, 0);
  // The event lets its targets in.
  Enemy* target = nullptr;
  int targets = 0;
  for (int f = 0; f < 60 && targets < 3; ++f) {
    PlayHarness::run(1);
    target = nullptr;
    targets = 0;
    for (Enemy& x : *get_enemy_ctrl()->list)
      if (x.flag.action && (x.data_flag & ENE_ATTR_MAINTARGET)) target = target ? target : &x, ++targets;
  }
  ASSERT_EQ(targets, 3);
  EXPECT_EQ(w->kill, 0);
  const i32 id = target->id;
  target->vital = 1;  // one hit downs it
  Vector3f p;
  get_player_position(-1, &p);
  BltArgs a;
  init_bullet_args(&a);
  a.kind = BLT_KIND_MISSILE;
  a.mask = BLT_MASK_PLY0 | BLT_MASK_MISSILE;
  a.pid = 0;
  a.pos = p;
  a.dir.set(0, 0, -1);
  a.lockid = id;
  a.lockon_rate = 1.0f;
  a.attr.b.obj_hit = 1;
  ASSERT_NE(shot_bullet(&a), 0u);
  for (int f = 0; f < 300 && find_enemy(get_enemy_ctrl(), id); ++f) {
    get_player(-1)->muteki_timer = 60;
    PlayHarness::run(1);
  }
  EXPECT_EQ(find_enemy(get_enemy_ctrl(), id), nullptr) << "downed";
  PlayHarness::run(30);
  EXPECT_EQ(w->kill, 1) << "one of the quota " << w->norma;
  close_task(find_task_tid(TID_EVENT));
  PlayHarness::end_game();
}

}  // namespace
