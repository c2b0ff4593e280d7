// The placeholder chain's enemies met by pilots of the play harness who fly
// with their own controls (fixtures/pilot) and can be hit and downed.
// Every stage the route table reaches, flown by a pilot who neither steers
// nor fires: each ground, ship and air record activates ahead of the player
// within its band and stays in view long enough to be met, the stage's
// enemies fire their kinds of shots at him, and every stage's enemy scene
// ends by itself. Then single cuts of a stage, each met by the pilot its
// rule needs: the burst missiles, the bombing run, the chasing missile, the
// lasers, the chasing fighter and the formation's shock wave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "camera/coord.h"
#include "core/screen.h"
#include "core/task.h"
#include "enemy/bullet.h"
#include "enemy/enemy.h"
#include "enemy/enemy_pursuit.h"
#include "enemy/enemy_query.h"
#include "fixtures/enedat_builder.h"
#include "fixtures/pilot.h"
#include "fixtures/play_harness.h"
#include "mode/game.h"
#include "player/camera_chase.h"
#include "player/player.h"
#include "player/player_damage.h"
#include "player/player_query.h"
#include "player/player_state.h"
#include "player/score.h"
#include "scene/event.h"

namespace {

using fixtures::PlayHarness;

bool put_enedat(const fixtures::EneFileDesc& f) {
  return PlayHarness::put_rom_file("enedat.bin", fixtures::build_enedat(f));
}

// The placeholder's stage cut down to its marker and its cut k; with
// `only` (kind class bits) that cut keeps only the records of such kinds.
bool put_cut(int stage, int k, u32 only = 0) {
  fixtures::EneFileDesc f = fixtures::enedat_placeholder_cut(stage, k);
  if (only) {
    std::vector<fixtures::EneDatDesc>& recs = f.dats.at(size_t(f.cuts.at(size_t(f.scenes.at(size_t(stage))))[1].dats));
    recs.erase(std::remove_if(recs.begin(), recs.end(),
                              [&](const fixtures::EneDatDesc& d) { return !is_eneinfo_attr(d.ene_id, only); }),
               recs.end());
  }
  return put_enedat(f);
}

int last_cut(int stage) {
  const fixtures::EneFileDesc f = fixtures::enedat_placeholder();
  return int(f.cuts.at(size_t(f.scenes.at(size_t(stage)))).size()) - 1;
}

// A game on the stage with the chase camera, as the game's start step opens them.
void begin_stage(int stage) {
  init_game_mode_work();
  PlayHarness::begin_game(stage, 2);
  entry_task_game_camera(0);
}

void end_stage() {
  close_task(find_task_uid(GAME_CAMERA_UID));
  if (THD t = find_task_tid(TID_EVENT)) close_task(t);
  PlayHarness::end_game();
}

// What the stage director does each frame for play to run.
void keep_playing() {
  ObsState& obs = get_game_mode_work()->obs;
  obs.game_stop = false;
  obs.playable = true;
}

// Counts the pilot's crashes, one per fall.
struct Downs {
  int count = 0;
  bool crashed = false;
  void see(const Player* p) {
    count += p->stat == PLY_STAT_CRASH && !crashed;
    crashed = p->stat == PLY_STAT_CRASH;
  }
};

// ---- The chain.

struct Met {
  int kind = 0;
  u32 flag = 0;
  float depth = 0, dy = 0;  // view depth and height above the player at activation
  int in_view = 0;          // frames ahead of the camera and on the screen
};

struct StageRun {
  std::set<int> bullets;    // kinds of the enemy shots seen
  bool found = false;       // a searchlight found the player
  std::set<i32> worded;     // enemies whose missiles name a difficulty
  int worded_missiles = 0;  // the missiles they fired
  std::map<i32, Met> met;
  std::map<i32, int> loaded;  // every drawn record that loaded, by id: its kind
  int frames = 0;
  Downs downs;
  bool clear = false;
};

// The stages whose mission needs more than three missions won before it:
// the trail says nine stages passed, four of them won.
bool needs_won_missions(int stage) { return stage == 10 || stage == 13 || stage == 14; }

StageRun* observed = nullptr;
void observe(void*) {
  if (!observed) return;
  observed->found |= is_player_find();
  if (EnemyCtrl* ecw = get_enemy_ctrl())
    for (const Enemy& e : *ecw->list) {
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

void meet(StageRun* out, const Player* p) {
  const float w = 0.5f * get_screen_width(), h = 0.5f * get_screen_height();
  for (const Enemy& e : *get_enemy_ctrl()->list) {
    if (!e.flag.disp || e.ene_id == ENE_ID_DECOY) continue;
    out->loaded.emplace(e.id, e.ene_id);
    if (!e.flag.action || e.flag.close) continue;
    auto [it, fresh] = out->met.try_emplace(e.id);
    Met& m = it->second;
    if (fresh) m = Met{e.ene_id, u32(e.data_flag), e.pos2d.z, e.pos.y - p->pos.y, 0};
    if (e.pos2d.z < 0 && std::fabs(e.pos2d.x) < w && std::fabs(e.pos2d.y) < h) ++m.in_view;
  }
}

StageRun fly_stage(int stage, int limit) {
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
  fixtures::Pilot pilot(fixtures::kPassivePilot);
  pilot.take_controls();
  THD watcher = open_user_task(fourcc("OBSV"), 0, TASK_PRIO_08);
  set_task_func(watcher, nullptr, observe, nullptr, nullptr);
  for (int f = 0; f < limit && !out.clear; ++f) {
    keep_playing();
    PlayHarness::run(1);
    if (!get_enemy_ctrl()) break;
    out.downs.see(get_player(-1));
    meet(&out, get_player(-1));
    out.frames = f + 1;
    out.clear = is_enemy_scn_clear();
  }
  close_task(watcher);
  observed = nullptr;
  pilot.let_go();
  end_stage();
  return out;
}

struct Shows {
  int stage;
  std::vector<int> shots;
  bool found;
  size_t worded = 0;
};
const Shows kShows[] = {
    {0, {BLT_KIND_VULCAN_EMY, BLT_KIND_VULCAN_B52_EMY, BLT_KIND_MISSILE_EMY_UMI, BLT_KIND_VULCAN_LAND_EMY}, false},
    {13, {BLT_KIND_VULCAN_LAND_EMY, BLT_KIND_MISSILE_EMY_SHIP_UMI}, false},
    {2, {BLT_KIND_VULCAN_LAND_EMY, BLT_KIND_MISSILE_EMY_SHIP_KEI}, true},
    {7, {BLT_KIND_VULCAN_LAND_EMY, BLT_KIND_MISSILE_EMY_KEI, BLT_KIND_MISSILE_EMY_SHIP_KEI}, true},
    {3, {BLT_KIND_BURST_MISSILE_EMY, BLT_KIND_HM_BURST_MISSILE_EMY}, false},
    {11, {BLT_KIND_BURST_MISSILE_EMY, BLT_KIND_HM_BURST_MISSILE_EMY}, false},
    {4, {BLT_KIND_CARPET_BOMB_EMY, BLT_KIND_BURST_MISSILE_EMY}, false},
    {15, {BLT_KIND_CARPET_BOMB_EMY, BLT_KIND_BURST_MISSILE_EMY}, false},
    {9, {BLT_KIND_VULCAN_LAND_EMY, BLT_KIND_MISSILE_EMY_SHIP_KEI}, true},
    {10, {BLT_KIND_MISSILE_EMY_UMI}, false, 1},
    {12, {BLT_KIND_VULCAN_LAND_EMY}, true},
    {17, {BLT_KIND_VULCAN_LAND_EMY}, true},
    {21, {BLT_KIND_MISSILE_EMY_UMI}, false, 1},
};

TEST(StageChainRun, EveryRecordOfEveryStageActivatesAheadWithinItsBandAndEveryStageClears) {
  if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR)) GTEST_SKIP() << "needs a display (xvfb-run)";
  ASSERT_TRUE(put_enedat(fixtures::enedat_placeholder()));
  int downs = 0;
  for (int stage : {0, 1, 2, 3, 4, 5, 7, 6, 8, 10, 12, 9, 11, 13, 14, 17, 15, 19, 16, 21, 22}) {
    const StageRun r = fly_stage(stage, 9000);
    downs += r.downs.count;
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
    // by kind, the searchlight finding the player.
    for (const Shows& w : kShows) {
      if (w.stage != stage) continue;
      for (int k : w.shots)
        EXPECT_TRUE(r.bullets.count(k)) << "stage " << stage << " shows shots of kind " << k;
      EXPECT_EQ(r.found, w.found) << "stage " << stage << ": the searchlight";
      // At the configured difficulty 2, of the two words only the normal one fires.
      EXPECT_EQ(r.worded.size(), w.worded) << "stage " << stage;
      EXPECT_EQ(r.worded_missiles, int(w.worded)) << "stage " << stage;
    }
    std::printf("stage %2d: %4d frames, %d downs, %2d aircraft and %2d surface records met, shots", stage,
                r.frames, r.downs.count, air, surface);
    for (int k : r.bullets) std::printf(" %d", k);
    std::printf("%s\n", r.found ? ", found" : "");
  }
  EXPECT_GT(downs, 0) << "the enemies down a pilot who holds fire";
}

// ---- Single cuts, each met by the pilot its rule needs.

struct CutRun {
  std::set<int> fired;        // kinds of the enemy shots seen
  std::map<int, int> reached;  // bullets that hit the pilot, by kind
  std::map<int, int> hurt;     // damage they did, by kind
  int contact = 0, contact_frames = 0, contact_max = 0;  // damage by touching an enemy
  int downed = 0;             // enemies the pilot downed
  bool chaser = false, chaser_close_to = false, chaser_overshot = false;
  int frames = 0;
};

CutRun fly_cut(int stage, int cut, u32 only, fixtures::PilotStyle style) {
  CutRun out;
  if (!put_cut(stage, cut, only)) return out;
  begin_stage(stage);
  fixtures::Pilot pilot(style);
  pilot.take_controls();
  BLTH last = 0;
  int cleared = -1;
  for (int f = 0; f < 3000 && (cleared < 0 || f < cleared + 150); ++f) {
    keep_playing();
    PlayHarness::run(1);
    const Player* p = get_player(-1);
    EnemyCtrl* ecw = get_enemy_ctrl();
    BLTH h = 0;
    for (get_bullet_list(&h, BLT_MASK_ENEMY); h; h = get_bullet_next(h, BLT_MASK_ENEMY))
      out.fired.insert(get_bullet_kind(h));
    if (p->hit_blth && p->hit_blth != last) ++out.reached[p->hit_bullet_kind];
    last = p->hit_blth;
    if (p->damage > 0 && p->damage_stat == PLY_DMG_BULLET) out.hurt[p->hit_bullet_kind] += p->damage;
    if (p->damage > 0 && p->damage_stat == PLY_DMG_ENEMY) {
      out.contact += p->damage;
      ++out.contact_frames;
      out.contact_max = std::max(out.contact_max, p->damage);
    }
    out.downed += ecw->down_count;
    if (const Enemy* c = ecw->pursuit) {
      out.chaser = true;
      out.chaser_close_to |= (c->pursuit.flag & PUR_CLOSE_TO) != 0;
      out.chaser_overshot |= (c->pursuit.flag & PUR_OVERSHOOT) != 0;
    }
    if (cleared < 0 && is_enemy_scn_clear()) cleared = f;
    out.frames = f + 1;
  }
  pilot.let_go();
  end_stage();
  return out;
}

// What touching an enemy of the cut does to the pilot.
enum class Touch {
  kAny,            // not asked
  kNone,           // nothing
  kMissile,        // the chasing missile's one touch: 0.7 of the vital, and it is gone
  kMissilePasses,  // the chasing missile closes in to overshoot and turns past him
  kBeam,           // `damage` a frame for each beam of a laser pair crossing him
};

struct CutCase {
  const char* what;
  int stage, cut;  // cut -1: the stage's last
  u32 only;        // kind class bits of the cut's records kept, 0 all
  fixtures::PilotStyle pilot;
  std::vector<int> fired;  // kinds of bullets fired at the pilot
  std::vector<int> reach;  // of them, the kinds that hit him
  int hurt_kind;           // a kind whose hits hurt him, -1 none asked
  Touch touch;
  int damage;   // for kBeam
  bool downs;   // he downs enemies
};

const std::vector<int> kBursts = {BLT_KIND_BURST_MISSILE_EMY, BLT_KIND_HM_BURST_MISSILE_EMY};
const std::vector<int> kBombingRun = {BLT_KIND_CARPET_BOMB_EMY, BLT_KIND_BURST_MISSILE_EMY};
const std::vector<int> kBurst = {BLT_KIND_BURST_MISSILE_EMY};
constexpr int kBurstKind = BLT_KIND_BURST_MISSILE_EMY;
using fixtures::kBrakingPilot, fixtures::kEvadingPilot, fixtures::kFiringPilot, fixtures::kPassivePilot;

const CutCase kCutCases[] = {
    {"the burst and homing burst missiles reach a pilot who fights", 3, 3, 0, kFiringPilot, kBursts, kBursts,
     kBurstKind, Touch::kAny, 0, true},
    {"and one who holds fire", 3, 3, 0, kPassivePilot, kBursts, kBursts, kBurstKind, Touch::kAny, 0, false},
    {"the bombing run: carpet bombs, and bursts that hurt", 4, 2, 0, kPassivePilot, kBombingRun, kBurst, kBurstKind,
     Touch::kAny, 0, false},
    {"the chasing missile hurts a pilot who lets it catch up", 4, -1, 0, kBrakingPilot, {}, {}, -1, Touch::kMissile,
     0, false},
    {"and passes one who brakes in a roll", 4, -1, 0, kEvadingPilot, {}, {}, -1, Touch::kMissilePasses, 0, false},
    {"a laser pair's beam hurts as it crosses the way", 2, 2, ENE_INFO_PAIRED, kPassivePilot, {}, {}, -1,
     Touch::kBeam, 10, false},
    {"the strong laser's three times as much", 12, 2, ENE_INFO_PAIRED, kPassivePilot, {}, {}, -1, Touch::kBeam, 30,
     false},
    {"the laser kind whose beam does not hurt", 17, 2, ENE_INFO_PAIRED, kPassivePilot, {}, {}, -1, Touch::kNone, 0,
     false},
};

void expect_touch(const CutCase& c, const CutRun& r) {
  switch (c.touch) {
    case Touch::kAny:
      break;
    case Touch::kNone:
    case Touch::kMissilePasses:
      EXPECT_EQ(r.contact, 0);
      break;
    case Touch::kMissile:
      EXPECT_EQ(r.contact, get_bullet_default_power(BLT_KIND_MISSILE_EMY_UMI));
      EXPECT_EQ(r.contact_frames, 1);
      break;
    case Touch::kBeam:
      // Each post of the pair casts a beam to the other.
      EXPECT_GT(r.contact_frames, 0);
      EXPECT_TRUE(r.contact_max == c.damage || r.contact_max == 2 * c.damage) << r.contact_max;
      break;
  }
  // Braking in a roll turns a chasing missile past the aircraft; braking
  // alone lets it catch up.
  if (c.touch == Touch::kMissile || c.touch == Touch::kMissilePasses) {
    EXPECT_TRUE(r.chaser);
    EXPECT_EQ(r.chaser_close_to, c.touch == Touch::kMissilePasses);
    EXPECT_EQ(r.chaser_overshot, c.touch == Touch::kMissilePasses);
  }
}

TEST(StageChain, EachCutsWeaponsMeetAPilotWhoCanBeHitAsTheRulesSay) {
  if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR)) GTEST_SKIP() << "needs a display (xvfb-run)";
  for (const CutCase& c : kCutCases) {
    const int cut = c.cut < 0 ? last_cut(c.stage) : c.cut;
    CutRun r = fly_cut(c.stage, cut, c.only, c.pilot);
    SCOPED_TRACE(std::string(c.what) + " (stage " + std::to_string(c.stage) + " cut " + std::to_string(cut) + ")");
    for (int k : c.fired) EXPECT_TRUE(r.fired.count(k)) << "fired: kind " << k;
    for (int k : c.reach) EXPECT_GT(r.reached[k], 0) << "reached: kind " << k;
    // Each hit takes the shot's power (its kind's at difficulty 2).
    if (c.hurt_kind >= 0) {
      EXPECT_GT(r.hurt[c.hurt_kind], 0);
      EXPECT_EQ(r.hurt[c.hurt_kind] % get_bullet_default_power(c.hurt_kind), 0) << r.hurt[c.hurt_kind];
    }
    expect_touch(c, r);
    EXPECT_EQ(r.downed > 0, c.downs) << r.downed;
    std::printf("%s: %d frames, fired", c.what, r.frames);
    for (int k : r.fired) std::printf(" %d", k);
    std::printf(", reached");
    for (const auto& [k, n] : r.reached) std::printf(" %d x%d", k, n);
    std::printf(", hurt");
    for (const auto& [k, d] : r.hurt) std::printf(" %d: %d", k, d);
    std::printf(", contact %d (%d frames, at most %d), downed %d\n", r.contact, r.contact_frames, r.contact_max,
                r.downed);
  }
}

// ---- The chasing fighter and the formation.

bool is_chaser(const Enemy& e) { return (u32(e.data_flag) & ENE_ATTR_PURSUIT) != 0; }

// In front of the aircraft and on the screen: where the pilot can turn after it.
bool ahead_of_the_aircraft(const Enemy& e) {
  Vector3f me, s;
  get_player_airplane_position(&me);
  calc_coord_world2screen(me, &s);
  return e.pos2d.z < s.z && std::fabs(e.pos2d.x) < 0.5f * get_screen_width() &&
         std::fabs(e.pos2d.y) < 0.5f * get_screen_height();
}

// Stage 0's chaser, in its cut of its own: it sits behind the pilot and
// fires its gun in bursts; a pilot who brakes hard in a roll makes it
// overshoot into view, turns after it and downs it there.
TEST(StageChain, Stage0sChaserFightsAndIsDownedByAPilotWhoBrakesInARollAndTurnsAfterIt) {
  if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR)) GTEST_SKIP() << "needs a display (xvfb-run)";
  ASSERT_TRUE(put_cut(0, last_cut(0)));
  begin_stage(0);
  entry_task_event(0);
  fixtures::Pilot pilot(fixtures::kDogfightPilot, is_chaser);
  pilot.take_controls();
  i32 id = 0;
  int chase = 0, burst_frames = 0, run = 0, longest_burst = 0, shells = 0, overshoots = 0, ahead = 0;
  bool marker = false, downed = false, was_over = false;
  for (int f = 0; f < 3000 && !downed; ++f) {
    keep_playing();
    PlayHarness::run(1);
    EnemyCtrl* ecw = get_enemy_ctrl();
    const Enemy* c = ecw->pursuit;
    if (c && !id) id = c->id;
    if (id && !c && !find_enemy(ecw, id)) {
      // Gone: downed (the map marks it destroyed) or left for good.
      const auto it = ecw->map->find(id);
      downed = it != ecw->map->end() && it->second.vanished;
      break;
    }
    if (!c) continue;
    chase += (c->pursuit.flag & PUR_OPEN) && !(c->pursuit.flag & (PUR_OVERSHOOT | PUR_REENT));
    marker |= c->pur_f_aeth.is_active() && c->pur_a_aeth.is_active();
    burst_frames += c->flag.shot_vulcan;
    run = c->flag.shot_vulcan ? run + 1 : 0;
    longest_burst = std::max(longest_burst, run);
    shells += c->flag.is_shot_bullet;
    const bool over = (c->pursuit.flag & PUR_OVERSHOOT) != 0;
    overshoots += over && !was_over;
    was_over = over;
    ahead += ahead_of_the_aircraft(*c);
  }
  EXPECT_NE(id, 0) << "the chaser arrives";
  EXPECT_TRUE(marker) << "its marker shows while it chases";
  EXPECT_GE(longest_burst, 29) << "it fires its gun in bursts of half a second";
  EXPECT_GT(shells, 0);
  EXPECT_GT(pilot.brake_frames(), 0);
  EXPECT_GT(pilot.rolls_flicked(), 0);
  EXPECT_GE(overshoots, 1) << "braking in a roll makes it overshoot";
  EXPECT_GT(ahead, 0) << "into the pilot's view";
  EXPECT_GT(pilot.frames_on_target(), 0) << "he turns after it";
  EXPECT_TRUE(downed) << "and downs it";
  std::printf("chaser: %d frames chasing, %d firing, %d overshoots, %d frames ahead, %d on target, downed %d\n",
              chase, burst_frames, overshoots, ahead, pilot.frames_on_target(), downed);
  pilot.let_go();
  end_stage();
}

// Stage 1's formation: a leader and three wingmen linked to it (watch =
// its idno). A pilot who turns after the leader and fires downs it, and
// its shock wave downs the wingmen in the frames after, credited to him.
bool is_leader(const Enemy& e) { return e.idno == 9 && e.watch == 0 && e.flag.action; }

TEST(StageChain, AFormationLeadersKillDownsItsWingmenWithItsShockWave) {
  if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR)) GTEST_SKIP() << "needs a display (xvfb-run)";
  ASSERT_TRUE(put_cut(1, 2));
  begin_stage(1);
  fixtures::Pilot pilot(fixtures::kFiringPilot, is_leader);
  pilot.take_controls();
  i32 leader = 0;
  std::set<i32> wingmen;
  std::map<i32, int> gone_at;  // frame each was destroyed in
  const int score = get_score(0);
  for (int f = 0; f < 3000; ++f) {
    keep_playing();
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
  ASSERT_TRUE(gone_at.count(leader)) << "the pilot downs the leader";
  for (i32 w : wingmen) {
    ASSERT_TRUE(gone_at.count(w)) << std::hex << w << " downed by the wave";
    EXPECT_GE(gone_at[w], gone_at[leader]);
    EXPECT_LE(gone_at[w], gone_at[leader] + 45) << "while the wave grows";
  }
  EXPECT_GE(get_score(0), score + 800 + 3 * 500) << "the wingmen score for the pilot";
  pilot.let_go();
  end_stage();
}

}  // namespace
