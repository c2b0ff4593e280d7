// The current seat's damage: terrain by angle, stage connection, the stock
// threshold and its invincibility, the hit reaction and the crash, the
// one-third count, the stick vibration, the rival, the bullet test, and the
// chasing-enemy throttle rule.
#include <gtest/gtest.h>

#include "core/config.h"
#include "enemy/enemy_pursuit.h"
#include "io/backup.h"
#include "io/bookkeep.h"
#include "io/io.h"
#include "player/arms_env.h"
#include "player/flight.h"
#include "player/player_damage.h"
#include "player/player_state.h"

namespace {

// Puts seat 0 in plain flight as the current seat with a vital of 100, so each expected vital is
// simply 100 minus the damage. The aircraft's matrix carries only its position, and the nose
// points along negative z.
class Damage : public ArmsEnv {
 protected:
  void SetUp() override {
    ArmsEnv::SetUp();
    init_bookkeep_work();  // the per-game counts, as a game's start clears them
    set_current_player(0);
    p = get_player(0);
    p->flag.current = 1;
    p->game = PLY_GAME_IN;
    p->remains = 3;
    init_player_flight_param(p);
    // Cleared after the flight parameters are set, so whatever they leave here, the first hit of a
    // test meets no invincibility.
    p->muteki_timer = 0;
    p->vital = p->vital_max = 100;
    // State and last state are equal, so no state change is pending when the first damage frame
    // runs.
    p->stat = p->stat_last = PLY_STAT_INPUT;
    p->flag.playable = 1;
    p->mat.setIdentity();
    p->mat.setTranslation(p->pos);
  }
  // Terrain contact this frame from direction d (relative to the aircraft).
  void touch_terrain(const Vector3f& d) {
    // Both flags go up: the first reports the contact, the second says that its direction is
    // valid. A test that raises only the first gets the fallback without an angle.
    p->flag.hit_field = 1;
    p->flag.hit_fld_dir = 1;
    p->hit_fld_dir = d;
    p->hit_fld_pos = p->pos;
    p->hit_fld_pos += d;
  }
  // One frame in game order: the check finds the damage, then the control step applies its
  // reaction. The damage is zeroed first, so what is read afterwards belongs to this frame, and
  // the contact flags drop at the end so that one touch counts once.
  void damage_frame() {
    p->flag.damaged = 0;
    p->damage = 0;
    check_player_damage(p);
    ctrl_player_damage(p);
    p->flag.hit_field = p->flag.hit_fld_dir = 0;
  }
  Player* p = nullptr;
};

struct TerrainCase {
  Vector3f dir;
  int damage;
};
class DamageTerrain : public Damage, public ::testing::WithParamInterface<TerrainCase> {};

TEST_P(DamageTerrain, TakesByTheAngleToTheNose) {
  touch_terrain(GetParam().dir);
  damage_frame();
  EXPECT_EQ(p->damage, GetParam().damage);
  EXPECT_EQ(p->vital, 100 - GetParam().damage);
  // A hit of 100 empties the vital and turns the state to the crash; hits of 50 and 5 leave the
  // seat under the player's control, with no hit state.
  EXPECT_EQ(p->stat, GetParam().damage == 100 ? PLY_STAT_CRASH : PLY_STAT_INPUT);
  EXPECT_EQ(p->muteki_timer, 0) << "terrain never grants invincibility";
  EXPECT_EQ(p->blink_timer, 0);
}

// The angle is measured from the nose: (0, -0.2, -1) is about 11 degrees off and costs the whole
// vital, (1, 0, -0.2) is about 79 degrees off and costs 5, the same as ground straight below at
// 90.
INSTANTIATE_TEST_SUITE_P(Table, DamageTerrain,
                         ::testing::Values(TerrainCase{{0.0f, -0.2f, -1.0f}, 100},   // nose first, 11 degrees
                                           TerrainCase{{0.0f, -1.0f, -1.0f}, 50},    // 45 degrees
                                           TerrainCase{{1.0f, 0.0f, -0.2f}, 5},      // glancing
                                           TerrainCase{{0.0f, -1.0f, 0.0f}, 5}));   // straight down

// The terrain overlay sits at the screen's edges in every screen mode, scaled
// like the cockpit's 640 x 480 raster.
TEST_F(Damage, TheTerrainOverlayFollowsTheScreenSize) {
  // The horizontal scale takes the height ratio and the vertical scale the width ratio. At 1920 x
  // 1080 that is 1080 / 480 = 2.25 on x and 1920 / 640 = 3 on y. The left side is anchored at (0,
  // height), the right side at (width, 0).
  const struct {
    float w, h;
    int dir;
    Vector3f trans, scale;
  } cases[] = {
      {640, 480, PLY_DMG_DIR_LEFT, {0, 480, 0}, {0.75f, 1.3333334f, 1}},
      {1920, 1080, PLY_DMG_DIR_LEFT, {0, 1080, 0}, {0.75f * 2.25f, 1.3333334f * 3, 1}},
      {1280, 720, PLY_DMG_DIR_RIGHT, {1280, 0, 0}, {0.75f * 1.5f, 1.3333334f * 2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    set_screen_size(c.w, c.h);
    p->damage_dir = c.dir;
    p->damage_alpha = 1.0f;
    // Emptied for each case, so that the search below cannot pick up the overlay of the screen
    // size before.
    reset_sprite();
    disp_player_damage(p);
    const SpriteBuffer* e = nullptr;
    for (int i = 0; i < get_sprite_queue_size(3); ++i)
      if (get_sprite_queue_entry(3, i)->args.id == SPR_PLY_DAMAGE) e = get_sprite_queue_entry(3, i);
    ASSERT_NE(e, nullptr);
    EXPECT_FLOAT_EQ(e->args.trans.x, c.trans.x);
    EXPECT_FLOAT_EQ(e->args.trans.y, c.trans.y);
    EXPECT_FLOAT_EQ(e->args.scale.x, c.scale.x);
    EXPECT_FLOAT_EQ(e->args.scale.y, c.scale.y);
  }
  // The screen size is global, so it goes back to 640 x 480 for the tests that follow.
  set_screen_size(640, 480);
  reset_sprite();
}

// With no valid direction there is no angle to judge, so the smallest damage applies. The side of
// the overlay may be either one, and the test accepts both.
TEST_F(Damage, AGlancingContactWithoutADirectionTakesFive) {
  p->flag.hit_field = 1;
  damage_frame();
  EXPECT_EQ(p->vital, 95);
  EXPECT_EQ(p->damage_stat, PLY_DMG_FIELD);
  EXPECT_TRUE(p->damage_dir == PLY_DMG_DIR_LEFT || p->damage_dir == PLY_DMG_DIR_RIGHT);
}

// The contact is head on, which would cost the whole vital in ordinary flight, so an untouched
// vital can only come from the stage connection.
TEST_F(Damage, NothingWhileStagesConnect) {
  get_game_mode_work()->obs.stage_connect = true;
  touch_terrain(Vector3f(0.0f, 0.0f, -1.0f));
  damage_frame();
  EXPECT_EQ(p->vital, 100);
  EXPECT_EQ(p->stat, PLY_STAT_INPUT);
}

TEST_F(Damage, NothingOutsideFlightOrInTheContinue) {
  p->stat = p->stat_last = PLY_STAT_ENTRY;
  touch_terrain(Vector3f(0.0f, 0.0f, -1.0f));
  damage_frame();
  EXPECT_EQ(p->vital, 100);
  // Back in the flight state, so in this half only the continue bit can hold the damage off.
  p->stat = PLY_STAT_INPUT;
  p->game |= PLY_GAME_CONTINUE;
  touch_terrain(Vector3f(0.0f, 0.0f, -1.0f));
  damage_frame();
  EXPECT_EQ(p->vital, 100);
}

TEST_F(Damage, TheRivalRecordNeverLosesVitalHere) {
  // Dropping this flag makes the same seat record the rival's on this cabinet; its vital is left
  // alone even for a head-on contact.
  p->flag.current = 0;
  touch_terrain(Vector3f(0.0f, 0.0f, -1.0f));
  damage_frame();
  EXPECT_EQ(p->vital, 100);
}

struct StockCase {
  float ratio;  // the difficulty's invincibility ratio
  int source;
  int hits;     // hits in a row, inside the window
  bool reach;   // together they reach the threshold
  int muteki;   // invincibility granted, frames
};
class DamageStock : public Damage, public ::testing::WithParamInterface<StockCase> {};

TEST_P(DamageStock, ReachingTheThresholdWithinTwoSecondsGivesBlinkingInvincibility) {
  const StockCase& c = GetParam();
  p->muteki_timer_ratio = c.ratio;
  const int threshold = get_player_damage_threshold();
  ASSERT_GT(threshold, 0);
  // Rounds up to reach the threshold and down to stay under it. With a threshold of 30, four hits
  // of (30 + 3) / 4 = 8 make 32, while three hits of 29 / 3 = 9 make 27.
  const int each = c.reach ? (threshold + c.hits - 1) / c.hits : (threshold - 1) / c.hits;
  bool stocked = false;
  for (int i = 0; i < c.hits; ++i) {
    // Lowered before each hit and gathered afterwards, so the test notices the flag whichever hit
    // of the row raises it.
    p->flag.damage_stocked = 0;
    add_player_damage(p, each, c.source);
    stocked = stocked || p->flag.damage_stocked;
  }
  // The full grant is 180 frames, 3 seconds, times the difficulty's ratio: 180 * 0.7 = 126. The
  // blink stays at 60 frames whatever the ratio is, and terrain hits reach the threshold without
  // granting either.
  EXPECT_EQ(p->muteki_timer, c.muteki);
  EXPECT_EQ(stocked, c.muteki > 0);
  EXPECT_EQ(p->blink_timer, c.muteki > 0 ? 60 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, DamageStock,
                         ::testing::Values(StockCase{1.0f, PLY_DMG_BULLET, 4, true, 180},
                                           StockCase{0.7f, PLY_DMG_BULLET, 4, true, 126},  // hard: 2.1 s
                                           StockCase{1.0f, PLY_DMG_ENEMY, 1, true, 180},
                                           StockCase{1.0f, PLY_DMG_FIELD, 4, true, 0},
                                           StockCase{1.0f, PLY_DMG_BULLET, 3, false, 0}));

TEST_F(Damage, TheStockEmptiesWhenItsTwoSecondWindowEnds) {
  add_player_damage(p, 5, PLY_DMG_BULLET);
  EXPECT_EQ(p->damage_stock_intvl, 120);
  // The check itself counts the window down, so 120 calls are the two seconds, and the stocked 5
  // points are gone at the last one.
  for (int f = 0; f < 120; ++f) check_player_damage(p);
  EXPECT_EQ(p->damage_stock, 0);
}

TEST_F(Damage, BlinkThreeOnThreeOffThenShown) {
  p->blink_timer = 60;
  std::string seen;
  for (int f = 0; f < 62; ++f) {
    ctrl_player_damage(p);
    seen += p->flag.display ? '#' : '.';
  }
  EXPECT_EQ(seen.substr(0, 12), "###...###...");
  // Index 56 is the last frame of a shown group. Its dark group would cover 57 to 59, but the
  // timer runs out in the 60th call, so index 59 is already shown.
  EXPECT_EQ(seen.substr(56), "#..###") << "shown again when the timer ends";
}

TEST_F(Damage, StickVibrationFollowsTheDamageTimer) {
  p->flag.stickvibration = 1;
  p->flag.damaged = 1;
  p->damage_stat = PLY_DMG_BULLET;
  ctrl_player_damage(p);
  EXPECT_TRUE(io_get_output() & PLY_OUT_STICK_VIBRATION);
  p->flag.damaged = 0;
  // With the damage flag down the time runs out: the vibration is still on after 59 further calls
  // and goes off at the 60th, which also clears the damage source.
  for (int f = 0; f < 59; ++f) ctrl_player_damage(p);
  EXPECT_TRUE(io_get_output() & PLY_OUT_STICK_VIBRATION);
  ctrl_player_damage(p);
  EXPECT_FALSE(io_get_output() & PLY_OUT_STICK_VIBRATION);
  EXPECT_EQ(p->damage_stat, PLY_DMG_NONE);
}

TEST_F(Damage, TheOneThirdCountHappensOnlyInTheFrameTheVitalCrossesIt) {
  set_stage_id(2);
  BackupWork* b = get_backup_work();
  // The backup record may already hold a count, so the test compares against the value found here.
  const u32 before = b->data_sram.bookkeep.StageScore[2].Vital13Count;
  p->vital = 40;
  p->flag.hit_field = 1;
  damage_frame();  // 40 -> 35
  EXPECT_EQ(b->data_sram.bookkeep.StageScore[2].Vital13Count, before);
  p->vital = 36;
  p->flag.hit_field = 1;
  damage_frame();  // 36 -> 31: crosses 33
  EXPECT_EQ(b->data_sram.bookkeep.StageScore[2].Vital13Count, before + 1);
  // Lowered by hand, so the last hit shows that a vital already under a third adds nothing even
  // with this flag down.
  b->bookkeep_work.vital33percent = false;
  p->flag.hit_field = 1;
  damage_frame();  // 31 -> 26: already below
  EXPECT_EQ(b->data_sram.bookkeep.StageScore[2].Vital13Count, before + 1);
}

struct BulletCase {
  int seat;
  bool current;
};
class DamageBullet : public Damage, public ::testing::WithParamInterface<BulletCase> {};

// The hit bullet ends on the cabinet whose own seat it hit, whichever seat
// that is; a bullet hitting the rival's record is left to the rival's cabinet.
TEST_P(DamageBullet, AnEnemyBulletHitsAndEndsOnlyOnItsOwnCabinet) {
  const BulletCase& c = GetParam();
  init_player(c.seat);
  Player* q = get_player(c.seat);
  q->flag.current = c.current;
  init_player_flight_param(q);
  q->pos = Vector3f(0.0f, 100.0f, 0.0f);
  q->vital_max = 100;
  BltArgs a;
  init_bullet_args(&a);
  a.kind = BLT_KIND_VULCAN_EMY;
  a.mask = BLT_MASK_ENEMY | BLT_MASK_GUN;
  a.attr.b.obj_hit = 1;
  a.pos = q->pos;
  // The bullet starts 2 units ahead of the nose and flies along positive z, straight into the
  // aircraft.
  a.pos.z -= 2.0f;
  a.dir = Vector3f(0.0f, 0.0f, 1.0f);
  const BLTH h = shot_bullet(&a);
  ASSERT_NE(h, 0u);
  int dmg = check_player_hit_bullet(q);
  // The bullet may need some frames to arrive. The loop stops at the first damage, and the limit
  // of six makes a miss fail instead of running on.
  for (int f = 0; f < 6 && dmg == 0; ++f) {
    frame();
    dmg = check_player_hit_bullet(q);
  }
  ASSERT_GT(dmg, 0);
  // The bullet's power is a percentage of the full vital, rounded to the nearest point; with a
  // full vital of 100, a power of 25 takes 25.
  EXPECT_EQ(dmg, int(100.0f * float(get_bullet_power(h)) * 0.01f + 0.5f));
  EXPECT_EQ(q->hit_blth, h);
  const Bullet* b = get_bullet_record(h);
  ASSERT_NE(b, nullptr);
  // The rival's record still gets the damage and the bullet's handle; only the mark that ends the
  // bullet is withheld.
  EXPECT_EQ((b->hit_kind & BLT_HIT_PLAYER) != 0, c.current);
}

INSTANTIATE_TEST_SUITE_P(Table, DamageBullet,
                         ::testing::Values(BulletCase{0, true}, BulletCase{1, true}, BulletCase{1, false}));

}  // namespace
