// Every stage of the placeholder chain (each stage id the route table
// reaches) flown through the play harness with the chase camera, by a pilot
// who neither steers nor fires and cannot be downed: each ground, ship and
// air record activates ahead of the player within its band and stays in
// view long enough to be met, and every stage's enemy scene ends by itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "core/screen.h"
#include "core/task.h"
#include "enemy/bullet.h"
#include "enemy/enemy.h"
#include "enemy/enemy_query.h"
#include "fixtures/bytes.h"
#include "fixtures/enedat_builder.h"
#include "fixtures/play_harness.h"
#include "mode/game.h"
#include "player/camera_chase.h"
#include "player/player.h"
#include "player/player_query.h"
#include "player/player_state.h"
#include "player/score.h"
#include "scene/event.h"

namespace {

using fixtures::PlayHarness;
using fixtures::ReplayBuilder;

void put_placeholder(const std::string& rom) {
  ::mkdir(rom.c_str(), 0755);
  const std::vector<uint8_t> b = fixtures::build_enedat(fixtures::enedat_placeholder());
  bool written = false;
  ASSERT_TRUE(fixtures::write_file_if_changed(rom + "/enedat.bin", b.data(), b.size(), &written));
}

// A game on the stage with the chase camera, as the game's start step opens them.
void begin_stage(int stage) {
  init_game_mode_work();
  PlayHarness::begin_game(stage, 2);
  entry_task_game_camera(0);
}

// What the stage director does each frame for play to run; the seat cannot be downed.
void let_play() {
  ObsState& obs = get_game_mode_work()->obs;
  obs.game_stop = false;
  obs.playable = true;
  get_player(-1)->muteki_timer = 60;
}

struct Met {
  int kind = 0;
  u32 flag = 0;
  float depth = 0, dy = 0;  // view depth and height above the player at activation
  int in_view = 0;          // frames ahead of the camera and on the screen
};

struct StageRun {
  std::set<int> bullets;    // kinds of the enemy shots seen
  bool found = false;       // a searchlight found the player
  bool laser = false;       // a laser beam touched the player
  std::set<i32> worded;     // enemies whose missiles name a difficulty
  int worded_missiles = 0;  // the missiles they fired
  std::map<i32, Met> met;
  std::map<i32, int> loaded;  // every drawn record that loaded, by id: its kind
  int frames = 0;
  bool clear = false;
};

// The stages whose mission needs more than three missions won before it:
// the trail says nine stages passed, four of them won.
bool needs_won_missions(int stage) { return stage == 10 || stage == 13 || stage == 14; }

// Between the player's damage step (priority 6) and the enemies' (10),
// while the contacts of this frame are marked on the enemies.
StageRun* observed = nullptr;
void observe(void*) {
  if (!observed) return;
  observed->found |= is_player_find();
  if (EnemyCtrl* ecw = get_enemy_ctrl())
    for (const Enemy& e : *ecw->list) {
      observed->laser |= e.flag.hit_player && is_eneinfo_attr(e.ene_id, ENE_INFO_PAIRED);
      // The first action a missile for the normal difficulty and up (the
      // next one is for hard and up).
      const EneAct* a = e.data ? ecw->enescn.act(e.data) : nullptr;
      if (!a || a->command != 0 || a->param != 0x40000 || !e.flag.action) continue;
      observed->worded.insert(e.id);
      observed->worded_missiles += e.flag.is_shot_bullet && e.shot_bullet_kind == BLT_KIND_MISSILE_EMY_UMI;
    }
  BLTH h = 0;
  for (get_bullet_list(&h, BLT_MASK_ENEMY); h; h = get_bullet_next(h, BLT_MASK_ENEMY))
    observed->bullets.insert(get_bullet_kind(h));
}

StageRun fly(int stage, int limit) {
  StageRun out;
  observed = &out;
  begin_stage(stage);
  if (needs_won_missions(stage)) {
    TrailInfo& t = get_game_mode_work()->obs.trail;  // as the stage director publishes it
    t.past = 9;
    for (int i = 0; i < 4; ++i) t.stage[i].stat |= 0x20;
  }
  set_player_find(false);  // the seat keeps it from the stage before
  entry_task_event(0);
  THD watcher = open_user_task(fourcc("OBSV"), 0, TASK_PRIO_08);
  set_task_func(watcher, nullptr, observe, nullptr, nullptr);
  const float w = 0.5f * get_screen_width(), h = 0.5f * get_screen_height();
  for (int f = 0; f < limit && !out.clear; ++f) {
    PlayHarness::run(1);
    Player* p = get_player(-1);
    p->muteki_timer = 60;  // the pilot flies on through every cut
    EnemyCtrl* ecw = get_enemy_ctrl();
    if (!ecw) break;
    for (const Enemy& e : *ecw->list) {
      if (!e.flag.disp || e.ene_id == ENE_ID_DECOY) continue;
      out.loaded.emplace(e.id, e.ene_id);
      if (!e.flag.action || e.flag.close) continue;
      auto [it, fresh] = out.met.try_emplace(e.id);
      Met& m = it->second;
      if (fresh) m = Met{e.ene_id, u32(e.data_flag), e.pos2d.z, e.pos.y - p->pos.y, 0};
      if (e.pos2d.z < 0 && std::fabs(e.pos2d.x) < w && std::fabs(e.pos2d.y) < h) ++m.in_view;
    }
    out.frames = f + 1;
    out.clear = is_enemy_scn_clear();
  }
  close_task(watcher);
  observed = nullptr;
  close_task(find_task_uid(GAME_CAMERA_UID));
  close_task(find_task_tid(TID_EVENT));
  PlayHarness::end_game();
  return out;
}

struct Shows {
  int stage;
  std::vector<int> shots;
  bool found, laser;
  size_t worded = 0;
};
const Shows kShows[] = {
    {0,
     {BLT_KIND_VULCAN_EMY, BLT_KIND_VULCAN_B52_EMY, BLT_KIND_MISSILE_EMY_UMI, BLT_KIND_VULCAN_LAND_EMY},
     false,
     false},
    {13, {BLT_KIND_VULCAN_LAND_EMY, BLT_KIND_MISSILE_EMY_SHIP_UMI}, false, false},
    {2, {BLT_KIND_VULCAN_LAND_EMY, BLT_KIND_MISSILE_EMY_SHIP_KEI}, true, true},
    {7, {BLT_KIND_VULCAN_LAND_EMY, BLT_KIND_MISSILE_EMY_KEI, BLT_KIND_MISSILE_EMY_SHIP_KEI}, true, true},
    {3, {BLT_KIND_BURST_MISSILE_EMY, BLT_KIND_HM_BURST_MISSILE_EMY}, false, false},
    {4, {BLT_KIND_CARPET_BOMB_EMY}, false, false},
    {9, {BLT_KIND_VULCAN_LAND_EMY, BLT_KIND_MISSILE_EMY_SHIP_KEI}, true, true},
    {10, {BLT_KIND_MISSILE_EMY_UMI}, false, false, 1},
    {12, {BLT_KIND_VULCAN_LAND_EMY}, true, true},
    {17, {BLT_KIND_VULCAN_LAND_EMY}, true, false},  // its posts are of the kind whose beam does not hurt
    {21, {BLT_KIND_MISSILE_EMY_UMI}, false, false, 1},
};

TEST(StageChain, EveryRecordOfEveryStageActivatesAheadWithinItsBandAndEveryStageClears) {
  if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR)) GTEST_SKIP() << "needs a display (xvfb-run)";
  put_placeholder(PlayHarness::dir() + "/rom");
  for (int stage : {0, 1, 2, 3, 4, 5, 7, 6, 8, 10, 12, 9, 11, 13, 14, 17, 15, 19, 16, 21, 22}) {
    const StageRun r = fly(stage, 9000);
    int air = 0, surface = 0;
    EXPECT_TRUE(r.clear) << "stage " << stage << " ends its enemy scene by itself";
    for (const auto& [id, kind] : r.loaded)
      EXPECT_TRUE(r.met.count(id)) << "stage " << stage << ": record " << std::hex << id << std::dec
                                   << " of kind " << kind << " never activated";
    for (const auto& [id, m] : r.met) {
      const std::string what = "stage " + std::to_string(stage) + " record " + std::to_string(id & 0xFFFF) +
                               " kind " + std::to_string(m.kind);
      // The chasers start behind the player by design; their fight is tested on its own.
      if (m.flag & ENE_ATTR_PURSUIT) continue;
      EXPECT_LT(m.depth, 0.0f) << what << " activates ahead of the player";
      if (is_eneinfo_attr(m.kind, ENE_INFO_AIR)) {
        ++air;
        EXPECT_GT(m.depth, -1500.0f) << what;
        EXPECT_LT(std::fabs(m.dy), 150.0f) << what << " in the player's height band";
        EXPECT_GE(m.in_view, 60) << what << " stays in view a second";
      } else if (is_eneinfo_attr(m.kind, ENE_INFO_PAIRED)) {
        // Laser posts stand in the band: their beam crosses the player's way.
        ++surface;
        EXPECT_GT(m.depth, -2600.0f) << what;
        EXPECT_LT(std::fabs(m.dy), 20.0f) << what << " beam in the player's height band";
        EXPECT_GE(m.in_view, 45) << what << " stays in view";
      } else {
        ++surface;
        EXPECT_GT(m.depth, -2600.0f) << what;
        EXPECT_LT(m.dy, 0.0f) << what << " below the player";
        EXPECT_GE(m.in_view, 45) << what << " stays in view";
      }
    }
    EXPECT_GT(air, 0) << "stage " << stage;
    // What the stage shows (docs/placeholder-stages.md): its enemies' shots
    // by kind, the searchlight finding the player, a laser beam touching it.
    for (const Shows& w : kShows) {
      if (w.stage != stage) continue;
      for (int k : w.shots)
        EXPECT_TRUE(r.bullets.count(k)) << "stage " << stage << " shows shots of kind " << k;
      EXPECT_EQ(r.found, w.found) << "stage " << stage << ": the searchlight";
      EXPECT_EQ(r.laser, w.laser) << "stage " << stage << ": the laser beam";
      // At the configured difficulty 2, of the two words only the normal one fires.
      EXPECT_EQ(r.worded.size(), w.worded) << "stage " << stage;
      EXPECT_EQ(r.worded_missiles, int(w.worded)) << "stage " << stage;
    }
    std::printf("stage %2d: %4d frames, %2d aircraft and %2d surface records met, shots", stage, r.frames,
                air, surface);
    for (int k : r.bullets) std::printf(" %d", k);
    std::printf("%s%s\n", r.found ? ", found" : "", r.laser ? ", laser" : "");
  }
}

// Stage 0's chaser, in its cut of its own: it sits behind the player and
// fires its gun in bursts; a pilot who brakes hard in a roll makes it
// overshoot into view, and downs it there (again as often as it comes back).
constexpr u32 kRawGun = 0x200, kRawMissile = 0x400;  // the raw bits of SW_GUN and SW_MISSILE
bool chaser_ahead = false;
void aim_at_chaser(void*) {
  chaser_ahead = PlayHarness::aim_at_nearest_enemy(
      [](const Enemy& e) { return (u32(e.data_flag) & ENE_ATTR_PURSUIT) != 0 && e.pos2d.z < 0; });
}

// Brakes fully, rolls (right then left, the stick's double flick), brakes
// on; the gun and a missile fire throughout.
ReplayBuilder brake_and_roll() {
  ReplayBuilder b;
  auto fire = [](int f) { return (f % 60 < 50 ? kRawGun : 0) | (f % 10 < 2 ? kRawMissile : 0); };
  int f = 0;
  for (int i = 0; i < 60; ++i, ++f) b.frame(fire(f), 0.0f, 0.0f, 1.0f);
  for (int i = 0; i < 15; ++i, ++f) b.frame(fire(f), 1.0f, 0.0f, 1.0f);
  for (int i = 0; i < 2; ++i, ++f) b.frame(fire(f), 0.0f, 0.0f, 1.0f);
  for (int i = 0; i < 5; ++i, ++f) b.frame(fire(f), -1.0f, 0.0f, 1.0f);
  for (int i = 0; i < 400; ++i, ++f) b.frame(fire(f), 0.0f, 0.0f, 1.0f);
  return b;
}

TEST(StageChain, Stage0sChaserFightsAndIsDownedByAPilotWhoTurnsAndBrakes) {
  if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR)) GTEST_SKIP() << "needs a display (xvfb-run)";
  put_placeholder(PlayHarness::dir() + "/rom");
  begin_stage(0);
  entry_task_event(0);
  THD t = open_user_task(fourcc("PILT"), 0, TASK_PRIO_07);
  set_task_func(t, nullptr, aim_at_chaser, nullptr, nullptr);
  i32 id = 0;
  int chase = 0, burst_frames = 0, run = 0, longest_burst = 0, shells = 0, overshoots = 0, in_view = 0,
      rolls = 0, replays = 0;
  bool marker = false, downed = false, was_over = false;
  for (int f = 0; f < 12000 && !downed; ++f) {
    let_play();
    PlayHarness::run(1);
    EnemyCtrl* ecw = get_enemy_ctrl();
    const Enemy* c = ecw ? ecw->pursuit : nullptr;
    if (c && !id) id = c->id;
    if (id && !c && !find_enemy(ecw, id)) {
      // Gone: downed (the map marks it destroyed) or left for good.
      const auto it = ecw->map->find(id);
      downed = it != ecw->map->end() && it->second.vanished;
      break;
    }
    if (!c) continue;
    const bool chasing = (c->pursuit.flag & PUR_OPEN) && !(c->pursuit.flag & (PUR_OVERSHOOT | PUR_REENT));
    chase += chasing;
    marker |= c->pur_f_aeth.is_active() && c->pur_a_aeth.is_active();
    burst_frames += c->flag.shot_vulcan;
    run = c->flag.shot_vulcan ? run + 1 : 0;
    longest_burst = std::max(longest_burst, run);
    shells += c->flag.is_shot_bullet;
    rolls += get_player(-1)->mnv == PLY_MNV_ROLLING;
    const bool over = (c->pursuit.flag & PUR_OVERSHOOT) != 0;
    overshoots += over && !was_over;
    was_over = over;
    in_view += chaser_ahead;
    // Three seconds into each chase (its greeting over and a burst fired)
    // the pilot brakes and rolls.
    if (chasing && chase % 300 == 180) {
      ASSERT_TRUE(PlayHarness::replay(brake_and_roll()));
      ++replays;
    }
  }
  EXPECT_NE(id, 0) << "the chaser arrives";
  EXPECT_TRUE(marker) << "its marker shows while it chases";
  EXPECT_GE(longest_burst, 29) << "it fires its gun in bursts of half a second";
  EXPECT_GT(shells, 0);
  EXPECT_GT(rolls, 0);
  EXPECT_GE(overshoots, 1) << "braking in a roll makes it overshoot";
  EXPECT_GT(in_view, 0) << "into the pilot's view";
  EXPECT_TRUE(downed) << "and the pilot downs it (" << replays << " brakes)";
  std::printf("chaser: %d frames chasing, %d firing, %d overshoots, %d frames ahead, downed %d\n", chase,
              burst_frames, overshoots, in_view, downed);
  close_task(t);
  close_task(find_task_uid(GAME_CAMERA_UID));
  close_task(find_task_tid(TID_EVENT));
  PlayHarness::end_game();
}

// Stage 1's formation: a leader and three wingmen linked to it (watch =
// its idno). Missiles locked on the leader down it, and its shock wave
// downs the wingmen in the frames after, credited to the pilot.
bool is_leader(const Enemy& e) { return e.idno == 9 && e.watch == 0 && e.flag.action; }
void aim_at_leader(void*) { PlayHarness::aim_at_nearest_enemy(is_leader); }

TEST(StageChain, AFormationLeadersKillDownsItsWingmenWithItsShockWave) {
  if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR)) GTEST_SKIP() << "needs a display (xvfb-run)";
  put_placeholder(PlayHarness::dir() + "/rom");
  begin_stage(1);
  ReplayBuilder b;
  for (int f = 0; f < 3000; ++f)
    b.frame(f % 10 < 2 ? kRawMissile : 0, 0, 0, 0);  // missiles only: no stray shells
  ASSERT_TRUE(PlayHarness::replay(b));
  THD t = open_user_task(fourcc("PILT"), 0, TASK_PRIO_07);
  set_task_func(t, nullptr, aim_at_leader, nullptr, nullptr);
  i32 leader = 0;
  std::set<i32> wingmen;
  std::map<i32, int> gone_at;  // frame each was destroyed in
  const int score = get_score(0);
  for (int f = 0; f < 3000; ++f) {
    let_play();
    PlayHarness::run(1);
    EnemyCtrl* ecw = get_enemy_ctrl();
    for (const Enemy& e : *ecw->list) {
      if (is_leader(e)) leader = e.id;
      if (e.watch == 9 && e.flag.action) wingmen.insert(e.id);
    }
    for (const auto& [id, st] : *ecw->map)
      if (st.vanished && (id == leader || wingmen.count(id))) gone_at.try_emplace(id, f);
    if (leader && gone_at.size() == wingmen.size() + 1 && !wingmen.empty()) break;
  }
  ASSERT_NE(leader, 0);
  ASSERT_EQ(wingmen.size(), 3u);
  ASSERT_TRUE(gone_at.count(leader)) << "the missiles down the leader";
  for (i32 w : wingmen) {
    ASSERT_TRUE(gone_at.count(w)) << std::hex << w << " downed by the wave";
    EXPECT_GE(gone_at[w], gone_at[leader]);
    EXPECT_LE(gone_at[w], gone_at[leader] + 45) << "while the wave grows";
  }
  EXPECT_GE(get_score(0), score + 800 + 3 * 500) << "the wingmen score for the pilot";
  close_task(t);
  close_task(find_task_uid(GAME_CAMERA_UID));
  PlayHarness::end_game();
}

}  // namespace
