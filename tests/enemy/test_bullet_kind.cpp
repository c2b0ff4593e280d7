// The bullet kinds and the missile guidance, with one enemy on stage 1 as the
// locked target.
#include <cmath>
#include <cstdint>

#include "bullet_env.h"
#include "core/angle.h"
#include "core/handle.h"
#include "effect/explosion.h"
#include "effect/smoke.h"
#include "enemy/bullet_kind.h"
#include "enemy/enemy_query.h"
#include "enemy_env.h"
#include "player/player.h"
#include "player/player_query.h"

namespace {

// Tolerance for positions and angles that went through a few float operations.
constexpr float kEps = 1e-4f;

// Takes the directory, the player and the enemy task from EnemyEnv and opens the bullet world on
// top, so guidance can follow a real enemy by its id.
class BulletKind : public EnemyEnv {
 protected:
  void SetUp() override {
    EnemyEnv::SetUp();
    // The target stands at a fixed place, (0, 100, -1500), far ahead of the missiles fired at it.
    fixtures::EneDatDesc r = rec(ENE_ID_F15E, ENE_ATTR_ABS);
    r.y = 100;
    r.z = -1500;
    write(one_scene({{{ENE_CUT_ABS, 0, 0}, {r}}, {{ENE_CUT_OFS, 40, 0}, {rec(ENE_ID_F5E)}}}));
    // At progress 0 the first cut is open; the second is placed 40 further on.
    start(1, 0, 0);
    ASSERT_NE(enemy(), nullptr);
    open_bullet_world();
    ASSERT_NE(get_bullet_work(), nullptr);
    // The request counters are global, so they start from zero for each test.
    efc_clear_request_count_smoke();
    efc_clear_request_count_explosion();
  }
  static i32 target_id() { return make_enemy_id(0, 1, 1, 0); }
  // Looks the enemy up afresh at each call, so no pointer is kept across frames.
  static Enemy* enemy() { return find_enemy(get_enemy_ctrl(), target_id()); }
  static Bullet* fire(const BltArgs& a) { return get_bullet_record(shot_bullet(&a)); }
  // A player missile locked on the enemy.
  static BltArgs locked(int coord, float rate = 1.0f, Vector3f pos = {0, 20, -200}) {
    // By default it starts at (0, 20, -200), below the target and well short of it, so the missile
    // has to turn upwards to home.
    BltArgs a = bullet_args(BLT_KIND_MISSILE, kPlyMsl, pos);
    a.base_coord = coord;
    a.lockid = target_id();
    a.lockon_rate = rate;
    a.attr.b.obj_hit = 1;
    return a;
  }
  // Gives the pitch and yaw from one point to another, to compare with the angles the steering
  // leaves in the bullet.
  static Vector3f angles_to(const Vector3f& from, const Vector3f& to) {
    Vector3f d, a(0, 0, 0);
    d.sub(to, from);
    prj_calc_vector_angle(d, &a);
    return a;
  }
};

// ---- Kinds.

TEST_F(BulletKind, ShellsOfOneFrameAreStaggeredAndStretchedAlongTheirFlight) {
  Bullet* s[2] = {fire(bullet_args(BLT_KIND_VULCAN_UMI, kPlyGun)),
                  fire(bullet_args(BLT_KIND_VULCAN_UMI, kPlyGun))};
  ASSERT_TRUE(s[0] && s[1]);
  for (Bullet* b : s) {
    // The offset lies within half of ten units either side of the shell, with -5 included and 5
    // not.
    EXPECT_GE(b->disp_ofs, -5.0f);
    EXPECT_LT(b->disp_ofs, 5.0f);
  }
  EXPECT_NE(s[0]->disp_ofs, s[1]->disp_ofs);
  update_bullets();
  for (Bullet* b : s) {
    Matrix4f m;
    calc_bullet_vulcan_matrix(b, &m);
    // The centre sits disp_ofs along the own z axis (the nose looks along -z).
    EXPECT_NEAR(m.m03, b->gpos.x, kEps);
    EXPECT_NEAR(m.m23, b->gpos.z + b->disp_ofs, kEps);
    // The linear part L has L·Lt·gdir = scl z² · gdir: the streak's length
    // runs along the flight whatever way it is turned to the camera.
    const float l[3][3] = {{m.m00, m.m01, m.m02}, {m.m10, m.m11, m.m12}, {m.m20, m.m21, m.m22}};
    const float g[3] = {b->gdir.x, b->gdir.y, b->gdir.z};
    // With L = R · S, a turn times a scale, L·Lt is R · S² · Rt. A roll about the flight direction
    // drops out, and only the squared z scale is left along gdir.
    const float z2 = b->info->scl[2] * b->info->scl[2];
    for (int r = 0; r < 3; ++r) {
      float v = 0;
      for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) v += l[r][k] * l[c][k] * g[c];
      EXPECT_NEAR(v, z2 * g[r], 1e-2f) << r;
    }
  }
  EXPECT_NE(s[0]->gpos.z + s[0]->disp_ofs, s[1]->gpos.z + s[1]->disp_ofs);
}

TEST_F(BulletKind, ScriptedShellEndsAtItsTargetDistance) {
  BltArgs a = bullet_args(BLT_KIND_VULCAN_AUTH, 0);
  // For this kind burst_dist is the distance flown before it ends. At 20 an update, 40 is still
  // short of 50 and 60 is not.
  a.burst_dist = 50;
  BLTH h = shot_bullet(&a);
  int n = 0;
  while (get_bullet_record(h) && n < 10) update_bullets(), ++n;
  EXPECT_EQ(n, 3);  // 20, 40, 60
}

TEST_F(BulletKind, BurstMissileWithDistanceZeroBurstsInItsFirstUpdate) {
  BltArgs a = bullet_args(BLT_KIND_BURST_MISSILE_EMY, kEneMsl, Vector3f(0, 100, -200));
  Bullet* b = fire(a);
  // The distance is left at its default of zero, so it is reached before the missile has flown any
  // way.
  update_bullets();
  EXPECT_TRUE(b->flag.b.burst);
  EXPECT_EQ(b->speed, 0.0f);
  EXPECT_EQ(efc_request_count_explosion(EFC_EXPLOSION_TYPE_EXP_BURST00), 1);
  const Vector3f at = b->gpos;
  update_bullets();
  EXPECT_NEAR(b->gpos.z, at.z, kEps);  // it stays where it burst
}

// The radius grows evenly from 1 to burst_size over 60 frames: after 30 frames it is 1 + 0.5 · 24
// = 13, after 60 it is 25.
TEST_F(BulletKind, BurstGrowsToItsSizeInSixtyFramesAndClosesAt438) {
  BltArgs a = bullet_args(BLT_KIND_BURST_MISSILE_EMY, kEneMsl, Vector3f(0, 100, -200));
  a.burst_size = 25;
  a.burst_dist = 0;
  a.attr.b.obj_hit = 1;
  BLTH h = shot_bullet(&a);
  Bullet* b = get_bullet_record(h);
  update_bullets();  // bursts
  Matrix4f m;
  calc_bullet_burst_matrix(b, &m);
  EXPECT_NEAR(m.m00, 2.0f, kEps);
  EXPECT_NEAR(m.m22, 2.0f, kEps);
  EXPECT_NEAR(m.m23, b->gpos.z, kEps);
  for (int i = 0; i < 30; ++i) update_bullets();
  EXPECT_NEAR(b->coli_r, 1.0f + 0.5f * 24.0f, kEps);
  for (int i = 0; i < 30; ++i) update_bullets();
  EXPECT_NEAR(b->coli_r, 25.0f, kEps);
  const Vector3f c = b->gpos;
  // Balls of radius zero act as points just inside and just outside the radius of 25.
  ColiBall in{Vector3f(c.x + 24.9f, c.y, c.z), 0.0f}, out{Vector3f(c.x + 25.2f, c.y, c.z), 0.0f};
  EXPECT_TRUE(check_bullet_coliball(h, &in));
  EXPECT_FALSE(check_bullet_coliball(h, &out));
  // 60 burst frames passed; it closes in the update that reaches 438.
  int n = 0;
  while (get_bullet_record(h) && n < 500) update_bullets(), ++n;
  // The burst ends after 438 frames; 60 are gone, so 378 updates are left.
  EXPECT_EQ(n, 438 - 60);
}

TEST_F(BulletKind, HumVolumeByDistance) {
  // The volume is full up to the near distance and then falls in a straight line over the fade
  // distance: at 65 with 60 and 10 it is 1 - 5 / 10 = 0.5, at 400 with 300 and 200 it is 1 - 100 /
  // 200 = 0.5.
  const struct {
    float d, near, fade, volume;
  } cases[] = {
      {50, 60, 10, 1.0f},     {60, 60, 10, 1.0f},    {65, 60, 10, 0.5f},
      {69.9f, 60, 10, 0.01f}, {200, 300, 200, 1.0f}, {400, 300, 200, 0.5f},
  };
  for (auto c : cases) EXPECT_NEAR(calc_bullet_hum_volume(c.d, c.near, c.fade), c.volume, 1e-3f) << c.d;
}

TEST_F(BulletKind, HomingBurstBurstsOnReachingThePlayerOrAtOnceWithoutASize) {
  Vector3f p;
  get_player_position(-1, &p);
  BltArgs a =
      bullet_args(BLT_KIND_HM_BURST_MISSILE_EMY, kEneMsl, Vector3f(p.x, p.y, p.z - 100), Vector3f(0, 0, 1));
  a.attr.b.obj_hit = 1;
  a.burst_size = 25;
  a.burst_dist = 40;
  Bullet* b = fire(a);
  update_bullets();
  EXPECT_FALSE(b->flag.b.burst);
  // The missile is put at 41.5 with a burst distance of 40, so the next step takes it inside.
  b->pos.z = p.z - 41.5f;  // one step from the ball around the player
  update_bullets();
  EXPECT_TRUE(b->flag.b.burst);
  EXPECT_EQ(b->speed, 0.0f);
  // A size of 0 bursts the missile at once, here 300 away from the player, well outside the
  // distance of 40.
  a.burst_size = 0;
  a.pos.z = p.z - 300;
  b = fire(a);
  update_bullets();
  EXPECT_TRUE(b->flag.b.burst);
  // One explosion for each of the two missiles; a burst asks for its explosion once.
  EXPECT_EQ(efc_request_count_explosion(EFC_EXPLOSION_TYPE_EXP_BURST00), 2);
}

TEST_F(BulletKind, HomingBurstStopsHurtingAt400AndClosesAt438) {
  BltArgs a = bullet_args(BLT_KIND_HM_BURST_MISSILE_EMY, kEneMsl, Vector3f(0, 100, -300), Vector3f(0, 0, 1));
  a.attr.b.obj_hit = 1;
  a.burst_size = 10;
  // The distance is far larger than the gap to the player, so the missile bursts in its first
  // update and the timer can be counted from there.
  a.burst_dist = 10000;  // inside the ball at once
  BLTH h = shot_bullet(&a);
  Bullet* b = get_bullet_record(h);
  // The first update bursts, the burst steps follow.
  for (int i = 0; i < 400; ++i) update_bullets();
  // Of the 400 updates the first one bursts and 399 advance the timer.
  EXPECT_NEAR(b->burst_timer, 399.0f, kEps);
  EXPECT_GT(b->coli_r, 0.0f);
  update_bullets();
  // At 400 the radius drops to 0, so the burst can no longer touch anything while it is still in
  // the list. It stays for 438 - 400 = 38 more updates.
  EXPECT_EQ(b->coli_r, 0.0f);
  int n = 0;
  while (get_bullet_record(h) && n < 100) update_bullets(), ++n;
  EXPECT_EQ(n, 38);
}

TEST_F(BulletKind, BombFallsFasterWithItsOwnTimeAndTipsNoseDown) {
  BltArgs a = bullet_args(BLT_KIND_CARPET_BOMB_EMY, kEneMsl, Vector3f(0, 300, -400));
  Bullet* b = fire(a);
  // A bomb carries the burst flag from the shot on.
  EXPECT_TRUE(b->flag.b.burst);
  for (int t = 0; t < 90; ++t) {
    update_bullets();
    // The fall speed comes from the bomb's own time, which is 0 in the first update, so it does
    // not fall yet; in the ninetieth it is 89 · 0.01362, about 1.21 downwards.
    EXPECT_NEAR(b->vel.y, -0.013620349f * float(t), 1e-5f) << t;
  }
  // The forward speed stays at 0.4 an update, 36 units in ninety updates.
  EXPECT_NEAR(b->pos.z, -400 - 0.4f * 90, 1e-2f);
  Matrix4f m;
  calc_bullet_bomb_matrix(b, &m);
  Vector3f nose;
  // Sends the model's nose direction through the matrix. It comes out pointing straight down with
  // the length of the z scale.
  m.transform(Vector3f(0, 0, -1), &nose);
  EXPECT_NEAR(nose.y, -b->info->scl[2], 1e-3f);  // fully tipped after a second
  EXPECT_NEAR(nose.z, 0.0f, 1e-3f);
}

TEST_F(BulletKind, FreeMissileClosesAtItsPointOrOffScreen) {
  BltArgs a = bullet_args(BLT_KIND_MISSILE, kPlyMsl, Vector3f(0, 0, -100));
  a.attr.b.obj_hit = 1;
  BLTH h = shot_bullet(&a);
  Bullet* b = get_bullet_record(h);
  update_bullets();
  ASSERT_NE(get_bullet_record(h), nullptr);
  // A free missile ends when it comes near its point trg, so moving the point close ahead closes
  // it in the next update.
  b->trg = Vector3f(0, 0, -110);  // within 20 of its next step
  update_bullets();
  EXPECT_EQ(get_bullet_record(h), nullptr);
  // Without a reachable point it flies out of the picture and ends there.
  h = shot_bullet(&a);
  b = get_bullet_record(h);
  int n = 0;
  // The limit of 400 only keeps the loop finite; the missile has to end on its own before it, but
  // not right after the launch.
  while (get_bullet_record(h) && n < 400) {
    update_bullets(), ++n;
  }
  EXPECT_LT(n, 400);
  EXPECT_GT(n, 5);
}

TEST_F(BulletKind, MissileTrailIsAskedForByFrameAndSide) {
  // The valley trail needs both the valley frame and the player's side: an enemy missile in frame
  // 5 still asks for the normal one.
  const struct {
    u32 mask;
    BltKind kind;
    int coord;
    EfcSmokeType type;
  } cases[] = {
      {kPlyMsl, BLT_KIND_MISSILE, 0, EFC_SMOKE_TYPE_MSL},
      {kPlyMsl, BLT_KIND_MISSILE, 5, EFC_SMOKE_TYPE_MSL_VLY},
      {kEneMsl, BLT_KIND_MISSILE_EMY_UMI, 5, EFC_SMOKE_TYPE_MSL},
  };
  for (auto c : cases) {
    efc_clear_request_count_smoke();
    BltArgs a = bullet_args(c.kind, c.mask, Vector3f(0, 100, -800));
    a.base_coord = c.coord;
    ASSERT_NE(fire(a), nullptr);
    // The request is counted even though no smoke system runs here to grant it.
    EXPECT_EQ(efc_request_count_smoke(c.type), 1) << c.coord;
  }
  // Shells and bursts leave no trail.
  efc_clear_request_count_smoke();
  fire(bullet_args(BLT_KIND_BURST_MISSILE_EMY, kEneMsl));
  fire(bullet_args(BLT_KIND_VULCAN_UMI, kPlyGun));
  EXPECT_EQ(efc_request_count_smoke(EFC_SMOKE_TYPE_MSL), 0);
}

TEST_F(BulletKind, MissileWithoutATrailFreesItsSlotWhenDeleted) {
  const BltArgs a = bullet_args(BLT_KIND_MISSILE, kPlyMsl);
  BLTH h = shot_bullet(&a);
  Bullet* b = get_bullet_record(h);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->efhd_smk, EfHd());  // no smoke system: no trail
  EXPECT_FALSE(b->flag.b.del_cb);
  b->flag.b.close = 1;
  update_bullets();
  // With no trail to wait for, the slot is given back in the same update that closes the missile,
  // and the next shot gets it.
  EXPECT_FALSE(b->flag.b.open);
  const BltArgs g = bullet_args(BLT_KIND_VULCAN_UMI, kPlyGun);
  EXPECT_EQ(prj::SlotHandle::slot(shot_bullet(&g)), prj::SlotHandle::slot(h));
}

TEST_F(BulletKind, ExhaustFlameGrowsWithTheDistanceInFront) {
  Bullet* p = fire(bullet_args(BLT_KIND_MISSILE, kPlyMsl, Vector3f(0, 0, -100)));
  Bullet* e = fire(bullet_args(BLT_KIND_MISSILE_EMY_UMI, kEneMsl, Vector3f(0, 0, -100)));
  // The flame is 0 at and behind the viewer and rises towards 5 in front. The values fit 5 · (1 -
  // 1 / (1 + d / 20)) for a distance d: 20 gives 2.5, 100 gives 5 · (1 - 1 / 6), and a huge
  // distance gives nearly 5.
  const struct {
    float z, scale;
  } cases[] = {{10, 0}, {0, 0}, {-20, 2.5f}, {-100, 5.0f * (1 - 1 / 6.0f)}, {-1e6f, 5.0f}};
  for (auto c : cases) {
    EXPECT_NEAR(calc_bullet_fire_scale(p, c.z), c.scale, 1e-3f) << c.z;
    EXPECT_NEAR(calc_bullet_fire_scale(e, c.z), c.scale, 1e-3f) << c.z;
  }
}

TEST_F(BulletKind, DeferredMissileOnlyFollowsItsFrame) {
  BltArgs a = bullet_args(BLT_KIND_MISSILE, kPlyMsl, Vector3f(0, 0, -100));
  a.base_coord = 3;  // pushed back by the base speed
  BLTH h = shot_bullet(&a);
  Bullet* b = get_bullet_record(h);
  update_bullets();
  b->flag.b.del_cb = 1;  // as if a trail held it
  b->efhd_smk = EfHd(77);
  b->flag.b.close = 1;
  update_bullets();
  ASSERT_TRUE(b->flag.b.del_req);
  const Vector3f own = b->pos, world = b->gpos;
  const float trip = b->trip;
  // The base speed changes only after the missile is deferred, so whatever moves it now comes from
  // the frame.
  set_base_speed(Vector3f(0, 0, -10));
  update_bullets();
  EXPECT_EQ(b->pos.z, own.z);  // no flight, no steering
  EXPECT_EQ(b->trip, trip);
  EXPECT_NEAR(b->gpos.z, world.z + 10, 1e-3f);  // the frame still carries it
  // The made-up trail handle is taken away before the task is closed.
  b->efhd_smk = EfHd();
}

// ---- Guidance.

TEST_F(BulletKind, SureHitMissileRampsItsTurnThenHomesFully) {
  // Frames 0 and 4 share the slow start; the valley frame has its own test below.
  for (int coord : {0, 4}) {
    Bullet* b = fire(locked(coord));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->dhm_ftime, 30.0f);
    EXPECT_EQ(b->rfree_ftime, 10.0f);
    EXPECT_NEAR(b->homing_ratio, 0.03f, kEps);
    Vector3f before = b->ang;
    // At own time 0 the ratio is worked out as 0, so the 0.03 from the shot is replaced and the
    // missile keeps its angles.
    update_bullets();  // own time 0
    EXPECT_EQ(b->homing_ratio, 0.0f);
    EXPECT_EQ(b->ang.x, before.x) << coord;
    EXPECT_EQ(b->ang.y, before.y) << coord;
    before = b->ang;
    update_bullets();  // own time 1
    EXPECT_NEAR(b->homing_ratio, 0.005f, 1e-6f);
    // The difference is taken as a wrapped angle, so passing from one end of the range to the
    // other does not look like a full turn. The bound of 0.0087267 is half a degree an update.
    const float turn = std::max(std::fabs(prj_diff_radian(before.x, b->ang.x)),
                                std::fabs(prj_diff_radian(before.y, b->ang.y)));
    EXPECT_GT(turn, 0.0f) << coord;
    EXPECT_LE(turn, 0.0087267f + 1e-6f) << coord;
    for (int t = 2; t <= 11; ++t) update_bullets();
    // Once the own time has passed rfree_ftime, 10, the ratio is 1 and the missile points straight
    // at its target.
    EXPECT_EQ(b->homing_ratio, 1.0f) << coord;
    // Steering comes before the step, so the wanted angle is measured from pos_last and not from
    // the position after the move.
    const Vector3f want = angles_to(b->pos_last, b->homing_target);
    EXPECT_NEAR(b->ang.x, want.x, 1e-4f) << coord;
    EXPECT_NEAR(b->ang.y, want.y, 1e-4f) << coord;
  }
}

TEST_F(BulletKind, ValleyFrameMissileHomesWithRatioOneFromItsFirstUpdate) {
  Bullet* b = fire(locked(5));
  // A valley shot has no slow start: dhm_ftime is 0 and the ratio is already 1 in the first
  // update.
  EXPECT_EQ(b->dhm_ftime, 0.0f);
  update_bullets();
  EXPECT_EQ(b->homing_ratio, 1.0f);
  const Vector3f want = angles_to(b->pos_last, b->homing_target);
  EXPECT_NEAR(b->ang.x, want.x, 1e-4f);
  EXPECT_NEAR(b->ang.y, want.y, 1e-4f);
}

TEST_F(BulletKind, UnsureMissileKeepsItsRatioAndStopsSteeringAtTheOvershoot) {
  Bullet* b = fire(locked(0, 0.9f));
  for (int i = 0; i < 20; ++i) {
    update_bullets();
    // The ratio is the base value 0.03 times the lock rate 0.9, and it does not ramp.
    EXPECT_NEAR(b->homing_ratio, 0.027f, 1e-6f) << i;
  }
  // Fired past its target: steering stops, it does not jump onto it.
  enemy()->pos = Vector3f(0, 100, -500);
  b = fire(locked(0, 0.9f, Vector3f(0, 100, -600)));
  update_bullets();
  EXPECT_EQ(b->homing_ratio, 0.0f);
  EXPECT_LT(b->pos.z, -600.0f);
  update_bullets();
  EXPECT_EQ(b->homing_ratio, 0.0f);
  // Only the steering stops; the lock on the target is kept.
  EXPECT_EQ(b->args.lockid, target_id());
}

TEST_F(BulletKind, NearTargetTurnedAwayAndLeavingGivesAnUnsureLock) {
  Enemy* e = enemy();
  e->pos = Vector3f(0, 100, -40);
  // The two shots differ only in the sign of the target's z speed. Both ask for a rate of 1, but
  // with the target moving along +z it is cut to 0.9, and with -z it stays 1.
  e->rot = Vector3f(0, 3.0f, 0);
  e->vel = Vector3f(0, 0, 2);
  e->flag.pmh = 1;
  EXPECT_NEAR(fire(locked(0))->args.lockon_rate, 0.9f, 1e-6f);
  e->vel = Vector3f(0, 0, -2);
  EXPECT_EQ(fire(locked(0))->args.lockon_rate, 1.0f);
}

TEST_F(BulletKind, LostOrDecoyedTargetTurnsTheMissileFree) {
  Bullet* b = fire(locked(0));
  // Five updates bring the own time to 5, the base for the new limits checked below.
  for (int i = 0; i < 5; ++i) update_bullets();
  close_all_enemies();
  ctrl_task();  // the enemy task lets it go, then the bullets update
  ASSERT_FALSE(get_enemy_position(target_id(), nullptr));
  EXPECT_EQ(b->args.lockid, -1);
  EXPECT_EQ(b->args.lockon_rate, 1.0f);
  // A missile that loses its target starts its time limits over from the present own time: 5 + 60
  // and 5 + 10.
  EXPECT_EQ(b->dhm_ftime, 5.0f + 60.0f);
  EXPECT_EQ(b->rfree_ftime, 5.0f + 10.0f);
  EXPECT_LT(b->trg.z, b->pos.z);  // far ahead
}

TEST_F(BulletKind, DecoyHitDropsTheTarget) {
  Bullet* b = fire(locked(0));
  update_bullets();
  set_bullet_hitflag(get_bullet_handle(b), BLT_HIT_DECOY, nullptr);
  update_bullets();
  // The decoy hit is taken up in the next update, which drops the lock and lets the missile fly
  // on.
  EXPECT_EQ(b->args.lockid, -1);
  EXPECT_NE(get_bullet_record(get_bullet_handle(b)), nullptr);  // a decoy does not end it
}

TEST_F(BulletKind, EnemyMissileWayPointAndRamp) {
  Vector3f p;
  get_player_position(-1, &p);
  // From 300 ahead: no way-point, the ratio ramps over ten frames.
  Bullet* b =
      fire(bullet_args(BLT_KIND_MISSILE_EMY_UMI, kEneMsl, Vector3f(p.x, p.y, -300), Vector3f(0, 0, 1)));
  EXPECT_EQ(b->dhm_ftime, 0.0f);
  for (int t = 0; t < 14; ++t) {
    update_bullets();
    // The ratio rises by 0.001 for each frame of own time and stops at 0.01: 0.003 at t = 3, 0.01
    // from t = 10 on.
    EXPECT_NEAR(b->homing_ratio, 0.001f * float(std::min(t, 10)), 1e-6f) << t;
  }
  // From farther: a way-point at depth -400 on the side it came from.
  b = fire(bullet_args(BLT_KIND_MISSILE_EMY_UMI, kEneMsl, Vector3f(50, 10, -900), Vector3f(0, 0, 1)));
  EXPECT_EQ(b->dhm_ftime, 60.0f);
  EXPECT_EQ(b->dmy.z, -400.0f);
  // The missile starts at x = 50, y = 10, so the way-point lies on the positive side and higher
  // than the launch.
  EXPECT_GT(b->dmy.x, 0.0f);
  EXPECT_GT(b->dmy.y, 10.0f);
}

TEST_F(BulletKind, KalderModeStopsAnEnemyMissileInsideZMinus20) {
  Vector3f p;
  get_player_position(-1, &p);
  // Both missiles are fired on the player's line; only the depth differs, -300 against -19, just
  // inside the limit of -20.
  Bullet* far =
      fire(bullet_args(BLT_KIND_MISSILE_EMY_UMI, kEneMsl, Vector3f(p.x, p.y, -300), Vector3f(0, 0, 1)));
  Bullet* near =
      fire(bullet_args(BLT_KIND_MISSILE_EMY_UMI, kEneMsl, Vector3f(p.x, p.y, -19), Vector3f(0, 0, 1)));
  get_player(-1)->flag.kalder = 1;
  for (int i = 0; i < 12; ++i) update_bullets();
  get_player(-1)->flag.kalder = 0;
  EXPECT_NEAR(far->passage, 0.52f, 1e-6f);  // enemy shots slowed: still ramping
  // With 0.52 of own time an update the twelfth one works at 11 · 0.52 = 5.72, so the ratio is
  // about 0.0057 and has not reached its end value of 0.01.
  EXPECT_NEAR(far->homing_ratio, 0.001f * (far->ftime - far->passage), 1e-6f);
  EXPECT_GT(far->homing_ratio, 0.0f);
  EXPECT_EQ(near->homing_ratio, 0.0f);
}

TEST_F(BulletKind, EnemySteeringLimits) {
  // Yaw 0 looks along -z and 180 degrees along +z. An enemy missile is held to at most 60 degrees
  // of pitch and at least 120 degrees of yaw either way, so a target along -z turns it only to 120
  // degrees and its z direction stays positive.
  const struct {
    const char* what;
    Vector3f to;
    float pitch, yaw;  // after one step at ratio 1 (|yaw| expected)
  } cases[] = {
      {"straight up", Vector3f(0, 1000, 0), 1.0471976f, 2.0943952f},
      {"ahead of the player", Vector3f(0, 0, -1000), 0.0f, 2.0943952f},
      {"at the player", Vector3f(0, 0, 1000), 0.0f, 3.14159265f},
  };
  for (auto c : cases) {
    Bullet* b = fire(bullet_args(BLT_KIND_MISSILE_EMY_UMI, kEneMsl, Vector3f(0, 0, -300), Vector3f(0, 0, 1)));
    // At ratio 1 a single step would reach the wanted angle, so what is left short comes from the
    // limits.
    b->homing_ratio = 1.0f;
    b->homing_target.add(b->pos, c.to);
    steer_homing_bullet(b);
    EXPECT_NEAR(b->ang.x, c.pitch, 1e-4f) << c.what;
    // The sign is dropped because +180 and -180 degrees are the same heading.
    EXPECT_NEAR(std::fabs(b->ang.y), c.yaw, 1e-4f) << c.what;
    EXPECT_GT(b->dir.z, 0.0f) << c.what;
  }
}

TEST_F(BulletKind, SteeringNeverReversesTheForwardSense) {
  Bullet* b = fire(bullet_args(BLT_KIND_MISSILE, kPlyMsl));
  b->homing_ratio = 1.0f;
  // The missile flies along -z and the target lies 1000 behind it. Even at full ratio it must not
  // turn round, so yaw and dir.z stay as they were.
  b->homing_target = Vector3f(0, 100, 1000);  // behind
  const Vector3f d = b->dir;
  steer_homing_bullet(b);
  EXPECT_EQ(b->dir.z, d.z);
  EXPECT_EQ(b->ang.y, 0.0f);
}

TEST_F(BulletKind, ApproachShapingSkipsWhenTheBaseSpeedCancelsTheMissile) {
  Vector3f p;
  get_player_position(-1, &p);
  // In the valley frame the base speed counts against the missile: 3 - 3 leaves a closing speed of
  // 0, and a time to reach the player worked out by dividing by it would not be finite.
  set_base_speed(Vector3f(0, 0, 3));  // b = -3 against a top speed of 3
  BltArgs a =
      bullet_args(BLT_KIND_MISSILE_EMY_UMI, kEneMsl, Vector3f(p.x + 50, p.y, p.z - 200), Vector3f(0, 0, 1));
  a.base_coord = 5;
  Bullet* b = fire(a);
  // The case depends on a top speed of exactly 3; with another one the sum would not be 0 and the
  // test would prove nothing.
  ASSERT_FLOAT_EQ(b->max_spd, 3.0f);
  update_bullets();
  EXPECT_TRUE(std::isfinite(b->trg.z));
  EXPECT_TRUE(std::isfinite(b->homing_target.z));
  EXPECT_TRUE(std::isfinite(b->dir.z));
}

}  // namespace
