// Enemy damage, kill and lock-on: lock slots by vital, hits of locked
// missiles, friends and posts, shock waves of either seat, the lock-on
// circle, contact and the ellipse test, the explosion by kind, the kill's
// score, and the lock-on list the weapons read.
#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>

#include "effect/explosion.h"
#include "effect/shockwave.h"
#include "enemy/bullet.h"
#include "enemy/enemy_damage.h"
#include "enemy/enemy_move.h"
#include "enemy_env.h"
#include "bullet_env.h"
#include "camera/coord.h"
#include "fixtures/aet_builder.h"
#include "fixtures/field_builder.h"
#include "player/player_query.h"
#include "render/aetctrl.h"
#include "render/sprite.h"
#include "stage/field.h"

namespace {

class EnemyDamage : public EnemyEnv {
 protected:
  void SetUp() override {
    EnemyEnv::SetUp();
    camera_at_origin();
    set_bullet_difficulty(2);
    entry_task_bullet(0);
    entry_task_shockwave(0);
    ctrl_task();
    ecw_.list = &list_;
    ecw_.map = &map_;
    ecw_.ply2d = Vector3f(0, 0, 0);
    Player* p = get_player(0);
    p->stat = 2;  // flying: the aim point counts
    p->aimx = p->aimy = 0;
    dat_.pmd_id = -1;
  }
  // An activated enemy of a kind at a position, in the test's own list.
  Enemy* make(int kind, Vector3f pos = {0, 0, -100}, i32 flag = 0) {
    list_.push_back(active_enemy(kind, &dat_));
    Enemy* e = &list_.back();
    e->id = 0x1000 + int(list_.size());
    e->data_flag = flag;
    e->pos = pos;
    e->mat.setTranslation(pos);
    e->flag.matrix = 1;
    e->coli_size = 4;
    e->cb = e->info->cb;
    e->scale = 1;
    if (flag & ENE_ATTR_FRIEND) e->flag.lockon_disable = 1;
    e->hosei = calc_coord_world2screen(e->pos, &e->pos2d);
    return e;
  }
  // A player bullet flying through the enemy this frame.
  BLTH shoot(const Enemy* e, BltKind kind, i32 lockid = -1, int pid = 0) {
    BltArgs a = bullet_args(kind, (pid ? BLT_MASK_PLY1 : BLT_MASK_PLY0) |
                                      (kind < BLT_KIND_MISSILE ? BLT_MASK_GUN : BLT_MASK_MISSILE),
                            Vector3f(e->pos.x, e->pos.y, e->pos.z + 1), Vector3f(0, 0, -1));
    a.attr.b.obj_hit = 1;
    a.lockid = lockid;
    a.lockon_rate = 1;
    a.pid = pid;
    const BLTH h = shot_bullet(&a);
    update_bullets();
    return h;
  }
  void linked_hit(const Enemy* e, i8 factor, int damage) {
    ecw_.req_hit_enemy[ecw_.req_hit_count] = e->id;
    ecw_.req_hit_factor[ecw_.req_hit_count] = factor;
    ecw_.req_hit_damage[ecw_.req_hit_count] = i8(damage);
    ++ecw_.req_hit_count;
  }
  EneDat dat_{};
  std::list<Enemy> list_;
  EnemyMap map_;
  EnemyCtrl ecw_{};
};

TEST_F(EnemyDamage, LockSlotsFollowTheVitalUpToThree) {
  Enemy* f15 = make(ENE_ID_F15E);
  EXPECT_EQ(check_enemy_lockon(&ecw_, f15), 0);
  EXPECT_EQ(f15->nb_lockon, 2);
  EXPECT_EQ(f15->lockon_timer, 360);
  Enemy* xb70 = make(ENE_ID_XB70);
  EXPECT_EQ(check_enemy_lockon(&ecw_, xb70), 0);
  EXPECT_EQ(xb70->nb_lockon, 3) << "6 by vital, capped at 3";
  linked_hit(xb70, ENE_HIT_GUN, 15);
  check_enemy_damage(&ecw_, xb70);
  EXPECT_EQ(xb70->vital, 45);
  EXPECT_EQ(xb70->nb_lockon, 3);
  ecw_.req_hit_count = 0;
  linked_hit(xb70, ENE_HIT_GUN, 30);
  check_enemy_damage(&ecw_, xb70);
  EXPECT_EQ(xb70->vital, 15);
  EXPECT_EQ(xb70->nb_lockon, 2) << "after 45 in all";
}

struct HitCase {
  const char* what;
  int kind;
  i32 flag;
  BltKind bullet;
  int damage;
};

class EnemyHits : public EnemyDamage, public ::testing::WithParamInterface<HitCase> {};

TEST_P(EnemyHits, DealTheirDamage) {
  const HitCase& c = GetParam();
  Enemy* e = make(c.kind, {0, 0, -100}, c.flag);
  // Loaded from a record as the task loads it, so the kind and record flags
  // are the loader's own.
  EneDat rec = dat_;
  rec.ene_id = u8(c.kind);
  rec.flag = c.flag;
  rec.z = -100;
  load_enemy(&ecw_, e, &rec);
  const int before = e->vital;
  shoot(e, c.bullet);
  check_enemy_damage(&ecw_, e);
  EXPECT_EQ(before - e->vital, c.damage) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, EnemyHits,
    ::testing::Values(HitCase{"a missile on a fighter", ENE_ID_F15E, 0, BLT_KIND_MISSILE, 10},
                      HitCase{"a gun bullet on a fighter", ENE_ID_F15E, 0, BLT_KIND_VULCAN_UMI, 2},
                      HitCase{"a missile on a friend", ENE_ID_F15E, ENE_ATTR_FRIEND, BLT_KIND_MISSILE, 2},
                      HitCase{"a laser post is never hit", ENE_ID_LASER, 0, BLT_KIND_MISSILE, 0},
                      HitCase{"a decoy ignores the gun", ENE_ID_DECOY, 0, BLT_KIND_VULCAN_UMI, 0}));

// Bullets meet a ball of one and a half times the enemy's size round it:
// a gun shell (radius 1.5) passing beside an enemy of size 10 hits within
// 16.5 of its centre and misses beyond.
TEST_F(EnemyDamage, BulletsMeetABallOfOneAndAHalfTimesTheEnemysSize) {
  const struct {
    float beside;
    bool hit;
  } cases[] = {{0, true}, {14.5f, true}, {16, true}, {17, false}, {20, false}};
  float x = 0;
  for (const auto& c : cases) {
    Enemy* e = make(ENE_ID_XB70, {x += 100, 0, -100});  // apart: a missile that missed passes no other
    e->coli_size = 10;
    // One update (15 at the shell's speed) brings it level with the enemy.
    BltArgs a = bullet_args(BLT_KIND_VULCAN_UMI, kPlyGun, Vector3f(e->pos.x + c.beside, e->pos.y, e->pos.z + 15));
    a.attr.b.obj_hit = 1;
    const BLTH h = shot_bullet(&a);
    ASSERT_NE(h, 0u);
    update_bullets();
    const int before = e->vital;
    check_enemy_damage(&ecw_, e);
    EXPECT_EQ(bool(e->flag.hit_bullet), c.hit) << c.beside;
    EXPECT_EQ(before - e->vital, c.hit ? 2 : 0) << c.beside;
  }
}

// Damage feeds the combo by the missile's power: one missile on a large
// enemy that survives it counts a combo hit at once, a gun bullet's 2 not yet.
TEST_F(EnemyDamage, OneMissilesHitOnALargeEnemyThatSurvivesCountsACombo) {
  const struct {
    BltKind bullet;
    int combo, damage_combo;
  } cases[] = {{BLT_KIND_MISSILE, 1, 0}, {BLT_KIND_VULCAN_UMI, 0, 2}};
  float x = 0;
  for (const auto& c : cases) {
    Enemy* e = make(ENE_ID_XB70, {x += 100, 0, -100});  // vital 60
    const int combo = get_score_combo(0);
    shoot(e, c.bullet);
    check_enemy_damage(&ecw_, e);
    EXPECT_GT(e->vital, 0) << "it survives";
    EXPECT_EQ(get_score_combo(0) - combo, c.combo) << c.bullet;
    EXPECT_EQ(e->damage_combo, c.damage_combo) << c.bullet;
  }
}

// The other seat's score is that cabinet's own: here nothing is added, and
// neither a hit record nor a downed entry goes back.
TEST_F(EnemyDamage, AShockWaveKillOfTheOtherSeatScoresThereAndIsNotSentBack) {
  Enemy* e = make(ENE_ID_F15E);
  e->watch = 7;
  ASSERT_EQ(get_current_player(), 0);
  set_shockwave(e->pos, 7, true, 1, 1);
  ctrl_task();  // the wave opens out
  const int hits0 = get_score_hits(0), points0 = get_score(0);
  check_enemy_damage(&ecw_, e);
  EXPECT_LE(e->vital, 0);
  EXPECT_TRUE(e->flag.hit_shockwave);
  EXPECT_EQ(e->hit_pid, 1);
  EXPECT_EQ(ecw_.hit_count, 0) << "not sent back";
  EXPECT_EQ(ecw_.down_count, 0);
  dest_enemy(&ecw_, e);
  EXPECT_EQ(get_score_hits(0), hits0);
  EXPECT_EQ(get_score(0), points0);
  EXPECT_TRUE(map_.at(e->id).vanished);
}

// A wave set off by this seat's kill destroys the records that watch it,
// and each of those kills scores for this seat as a bullet's kill would.
TEST_F(EnemyDamage, AShockWaveKillOfThisSeatScoresTheKindsPointsAndAHit) {
  Enemy* e = make(ENE_ID_F5E);
  e->watch = 5;
  set_shockwave(e->pos, 5, true, 1, 0);
  ctrl_task();
  const int hits = get_score_hits(0), points = get_score(0);
  check_enemy_damage(&ecw_, e);
  ASSERT_LE(e->vital, 0);
  EXPECT_TRUE(e->flag.hit_shockwave);
  EXPECT_FALSE(e->flag.hit_bullet);
  EXPECT_EQ(e->hit_pid, 0);
  EXPECT_EQ(ecw_.down_count, 1);
  dest_enemy(&ecw_, e);
  ASSERT_GT(e->info->score, 0);
  EXPECT_EQ(get_score(0), points + e->info->score) << "the kind's own points";
  EXPECT_EQ(get_score_hits(0), hits + 1);
}

TEST_F(EnemyDamage, AShockWaveHitRecordCarriesAtMost127) {
  Enemy* e = make(ENE_ID_F15E);
  e->watch = 3;
  e->vital = 300;
  set_shockwave(e->pos, 3, true, 1, 0);
  ctrl_task();
  check_enemy_damage(&ecw_, e);
  ASSERT_EQ(ecw_.hit_count, 1);
  EXPECT_EQ(ecw_.hit_factor[0], ENE_HIT_SHOCKWAVE);
  EXPECT_EQ(ecw_.hit_damage[0], 127);
  EXPECT_LE(e->vital, 0) << "killed all the same";
}

TEST_F(EnemyDamage, ADestroyedRecordWithAnIdSetsOffItsWave) {
  Enemy* e = make(ENE_ID_F15E);
  e->idno = 4;
  const int waves = get_shockwave_count();
  linked_hit(e, ENE_HIT_GUN, 25);
  check_enemy_damage(&ecw_, e);
  EXPECT_EQ(get_shockwave_count(), waves + 1);
}

struct MarginCase {
  float outside;  // pixels beyond the ball's screen radius
  bool caught;
};
class EnemyLockMargin : public EnemyDamage, public ::testing::WithParamInterface<MarginCase> {};

TEST_P(EnemyLockMargin, TheCircleHasEightPixelsToSpare) {
  Enemy* e = make(ENE_ID_F15E, {0, 0, -200});
  Vector3f q;
  const float k = calc_coord_world2screen(e->pos, &q);
  const float r = k * e->cb[0].r;
  get_player(0)->aimx = q.x + r + GetParam().outside;
  EXPECT_EQ(check_enemy_lockon(&ecw_, e) == 0, GetParam().caught) << GetParam().outside;
}

INSTANTIATE_TEST_SUITE_P(Table, EnemyLockMargin,
                         ::testing::Values(MarginCase{0, true}, MarginCase{7.9f, true}, MarginCase{8.1f, false}));

TEST_F(EnemyDamage, NoLockBehindTheCameraOrWithAFiredLock) {
  Enemy* e = make(ENE_ID_F15E, {0, 0, 50});
  EXPECT_EQ(check_enemy_lockon(&ecw_, e), -1);
  Enemy* f = make(ENE_ID_F15E);
  f->nb_locked = 1;
  EXPECT_EQ(check_enemy_lockon(&ecw_, f), -1);
  get_player(0)->stat = 3;
  Enemy* g = make(ENE_ID_F15E);
  EXPECT_EQ(check_enemy_lockon(&ecw_, g), -1) << "no aim point";
}

TEST_F(EnemyDamage, TheEllipseTestCountsCoincidentCentresAsAHit) {
  ColiBall a{Vector3f(1, 2, 3), 1}, b{Vector3f(1, 2, 3), 1};
  Vector3f n(0, 0, -1);
  EXPECT_TRUE(is_hit_ellipse_coliball(&a, 0, &n, &b, 0, &n));
  // Along the axis each reaches its half-length: 1 + 1 > 1.5.
  b.p = Vector3f(1, 2, 4.5f);
  EXPECT_TRUE(is_hit_ellipse_coliball(&a, 1, &n, &b, 1, &n));
  EXPECT_FALSE(is_hit_ellipse_coliball(&a, 0.5f, &n, &b, 0.5f, &n));
  // Sideways each reaches its radius: 1 + 1 < 2.5, but > 1.5.
  b.p = Vector3f(3.5f, 2, 3);
  EXPECT_FALSE(is_hit_ellipse_coliball(&a, 1, &n, &b, 1, &n));
  b.p = Vector3f(2.5f, 2, 3);
  EXPECT_TRUE(is_hit_ellipse_coliball(&a, 1, &n, &b, 1, &n));
}

struct ExplosionCase {
  int kind;
  EfcExplosionType type;
};
class EnemyExplosion : public EnemyDamage, public ::testing::WithParamInterface<ExplosionCase> {};

TEST_P(EnemyExplosion, ByKind) {
  Enemy* e = make(GetParam().kind);
  efc_clear_request_count_explosion();
  bool big = false;
  set_enemy_explosion(e, &big);
  EXPECT_EQ(efc_request_count_explosion(GetParam().type), 1) << GetParam().kind;
}

// Without ground below the probe the ground kinds explode in the air.
INSTANTIATE_TEST_SUITE_P(
    Table, EnemyExplosion,
    ::testing::Values(ExplosionCase{ENE_ID_XB70, EFC_EXPLOSION_TYPE_EXP_GLITZ00},
                      ExplosionCase{ENE_ID_F15E, EFC_EXPLOSION_TYPE_EXP_AC},
                      ExplosionCase{ENE_ID_AH64D, EFC_EXPLOSION_TYPE_EXP_AC},
                      ExplosionCase{ENE_ID_DECOY, EFC_EXPLOSION_TYPE_EXP_AC},
                      ExplosionCase{ENE_ID_DDG, EFC_EXPLOSION_TYPE_EXP_WATER01},
                      ExplosionCase{ENE_ID_NUCLEAR, EFC_EXPLOSION_TYPE_EXP_AC2},
                      ExplosionCase{ENE_ID_AAA, EFC_EXPLOSION_TYPE_EXP_AC}));

// The ground kinds probe the field below them: water, sand or, with the
// ground far below, an air burst.
struct ProbeCase {
  int16_t attr;
  float floor_y;
  int kind;
  EfcExplosionType type;
};
class EnemyGroundProbe : public EnemyDamage, public ::testing::WithParamInterface<ProbeCase> {
 protected:
  void SetUp() override {
    EnemyDamage::SetUp();
    fixtures::FldFieldDesc f;
    fld_add_floor(&f, -500, -500, 500, 500, 0, true, GetParam().attr);
    ASSERT_TRUE(fixtures::write_file("rom/fld_test.bin", fixtures::build_field_set({f})));
    ASSERT_TRUE(fixtures::write_file("rom/fld_pln.bin", fixtures::build_field_set(fixtures::fld_plane_hulls())));
    ASSERT_TRUE(fixtures::write_file("rom/fld_sea.bin", fixtures::build_field_set(fixtures::fld_sea_plane())));
    ASSERT_EQ(fldInit(), 1);
    ASSERT_EQ(fldLoadSet(1), 1);
    const int id = fldEntry(64, 0, 1);
    ASSERT_NE(id, 0);
    Matrix4f m;
    m.setIdentity();
    m.m13 = GetParam().floor_y;
    fldSetMatrix(id, &m);
  }
  void TearDown() override {
    fld_stage_delete_all();
    for (int s = 1; s <= 9; ++s)
      while (fldGetNbDataInSet(s) >= 0) fldFreeSet(s);
    EnemyDamage::TearDown();
  }
};

TEST_P(EnemyGroundProbe, PicksWaterSandOrAnAirBurst) {
  Enemy* e = make(GetParam().kind, {0, 5, -100});
  efc_clear_request_count_explosion();
  set_enemy_explosion(e, nullptr);
  EXPECT_EQ(efc_request_count_explosion(GetParam().type), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EnemyGroundProbe,
    ::testing::Values(ProbeCase{1 | 0x20, 0, ENE_ID_AAA, EFC_EXPLOSION_TYPE_EXP_WATER00},
                      ProbeCase{1 | 0x8, 0, ENE_ID_AAA, EFC_EXPLOSION_TYPE_EXP_SAND00},
                      ProbeCase{1 | 0x20, 0, ENE_ID_QSAMRAD, EFC_EXPLOSION_TYPE_EXP_WATER01},
                      ProbeCase{1 | 0x8, 0, ENE_ID_QSAMRAD, EFC_EXPLOSION_TYPE_EXP_SAND01},
                      ProbeCase{1, 0, ENE_ID_AAA, EFC_EXPLOSION_TYPE_EXP_GRD2},
                      ProbeCase{1, 0, ENE_ID_QSAMRAD, EFC_EXPLOSION_TYPE_EXP_GRD},
                      ProbeCase{1 | 0x20, -100, ENE_ID_AAA, EFC_EXPLOSION_TYPE_EXP_AC}));

TEST_F(EnemyDamage, AKillScoresPointsHitsAndTheCounts) {
  Enemy* e = make(ENE_ID_F5E);  // vital 10: one missile
  const int points = get_score(0), hits = get_score_hits(0), total = get_score_total_hits(0);
  shoot(e, BLT_KIND_MISSILE);
  check_enemy_damage(&ecw_, e);
  ASSERT_LE(e->vital, 0);
  EXPECT_EQ(ecw_.down_count, 1);
  EXPECT_EQ(ecw_.down_enemy[0], e->id);
  ASSERT_EQ(map_.count(e->id), 1u);
  EXPECT_TRUE(map_.at(e->id).vanished) << "the map records the kill";
  dest_enemy(&ecw_, e);
  ASSERT_GT(e->info->score, 0);
  EXPECT_EQ(get_score(0), points + e->info->score) << "the kind's own points";
  EXPECT_EQ(get_score_hits(0), hits + 1);
  EXPECT_EQ(get_score_total_hits(0), total + 1);
}

// This seat's missile kills a main target in the frame a gun hit of the
// other seat comes in: the kill is scored here, so the partner is told of it
// (else it would keep the enemy and score it again) and this seat's mission
// counts it.
TEST_F(EnemyDamage, AKillByThisSeatsBulletIsToldThoughTheOtherSeatsHitCameInItsFrame) {
  Enemy* e = make(ENE_ID_F5E, {0, 0, -100}, ENE_ATTR_MAINTARGET);
  shoot(e, BLT_KIND_MISSILE);
  linked_hit(e, ENE_HIT_GUN, 2);
  check_enemy_damage(&ecw_, e);
  ASSERT_LE(e->vital, 0);
  ASSERT_EQ(e->hit_pid, 1) << "the other seat's hit came last";
  EXPECT_EQ(ecw_.down_count, 1);
  EXPECT_EQ(ecw_.down_enemy[0], e->id);
  const int points = get_score(0);
  dest_enemy(&ecw_, e);
  EXPECT_EQ(get_score(0), points + e->info->score);
  EXPECT_EQ(ecw_.nb_maintarget_kill, 1);
}

TEST_F(EnemyDamage, AVanishedEnemyDiesAtOnce) {
  Enemy* e = make(ENE_ID_XB70);
  map_[e->id] = EnemyStat{e->id, true, -1};
  check_enemy_damage(&ecw_, e);
  EXPECT_LE(e->vital, 0);
  EXPECT_EQ(e->hit_pid, 1);
}

// ---- Through the enemy task: the list the weapons read, and contact.

class EnemyLockList : public EnemyDamage {
 protected:
  void SetUp() override {
    EnemyDamage::SetUp();
    entry_task_enemy(0);
    ctrl_task();
    ASSERT_NE(get_enemy_ctrl(), nullptr);
  }
  Enemy* target(int slots, int timer) {
    EnemyCtrl* ecw = get_enemy_ctrl();
    ecw->list->emplace_back();
    Enemy& e = ecw->list->back();
    e.id = 0x2000 + int(ecw->list->size());
    e.flag.lockon = 1;
    e.nb_lockon = slots;
    e.lockon_timer = timer;
    check_enemy(ecw);
    return &e;
  }
};

TEST_F(EnemyLockList, TheSmallestTimerFirstAndOnATieTheLaterEntry) {
  EXPECT_EQ(get_lockon_enemy(), -1);
  Enemy* a = target(2, 100);
  Enemy* b = target(2, 50);
  Enemy* c = target(2, 50);
  EXPECT_EQ(get_lockon_enemy(), c->id);
  set_enemy_locked(c->id, true);
  set_enemy_locked(c->id, true);
  EXPECT_TRUE(c->flag.locked);
  EXPECT_EQ(get_lockon_enemy(), b->id);
  set_enemy_locked(b->id, true);
  EXPECT_EQ(cancel_lockon_enemy(), 2) << "a and b, c is locked";
  EXPECT_EQ(b->nb_lockon, 1);
  EXPECT_EQ(a->nb_lockon, 0);
  EXPECT_EQ(get_lockon_enemy(), -1);
  set_enemy_locked(c->id, false);
  EXPECT_EQ(c->nb_lockon, 1);
  EXPECT_EQ(c->nb_locked, 1);
  EXPECT_TRUE(c->flag.locked) << "still equal";
}

// The missiles find their target through the enemy task, so this one is in its list.
TEST_F(EnemyLockList, EachHitOfALockedMissileRemovesASlotAndAFiredLock) {
  EnemyCtrl* ecw = get_enemy_ctrl();
  Enemy* e = make(ENE_ID_XB70);
  ecw->list->splice(ecw->list->end(), list_, std::prev(list_.end()));
  check_enemy_lockon(ecw, e);
  e->nb_locked = 2;
  shoot(e, BLT_KIND_MISSILE, e->id);
  check_enemy_damage(ecw, e);
  EXPECT_EQ(e->vital, 50);
  EXPECT_EQ(e->nb_lockon, 2);
  EXPECT_EQ(e->nb_locked, 1);
  shoot(e, BLT_KIND_MISSILE, e->id);
  check_enemy_damage(ecw, e);
  EXPECT_EQ(e->nb_lockon, 1);
  EXPECT_EQ(e->nb_locked, 0);
  EXPECT_EQ(ecw->hit_count, 2);
  EXPECT_EQ(ecw->hit_factor[0], ENE_HIT_MISSILE);
  EXPECT_EQ(ecw->hit_damage[0], 10);
}

TEST_F(EnemyLockList, AContactWithAnOrdinaryEnemyCountsNothingButMarksIt) {
  EnemyCtrl* ecw = get_enemy_ctrl();
  ecw->list->push_back(active_enemy(ENE_ID_F15E, &dat_));
  Enemy& e = ecw->list->back();
  e.pos = Vector3f(0, 0, -20);
  e.coli_size = 4;
  ColiBall cb{Vector3f(0, 0, -22), 2};
  Vector3f where;
  EXPECT_FLOAT_EQ(check_contact_enemy(&cb, 2, nullptr, &where), 0.0f);
  EXPECT_TRUE(e.flag.hit_player);
  EXPECT_FLOAT_EQ(where.z, -20);
}

TEST_F(EnemyLockList, ALaserBeamCostsATenth) {
  EnemyCtrl* ecw = get_enemy_ctrl();
  ecw->list->push_back(active_enemy(ENE_ID_LASER, &dat_));
  Enemy& e = ecw->list->back();
  e.idno = 2;
  e.flag.shot_vulcan = 1;
  e.pos = Vector3f(0, 0, -20);
  e.tgt_p = Vector3f(0, 0, -100);
  ColiBall cb{Vector3f(0, 0.5f, -60), 1};
  EXPECT_FLOAT_EQ(check_contact_enemy(&cb, 1, nullptr, nullptr), 0.1f);
}

// The markers over an enemy, on the common layouts.
class EnemyMarks : public EnemyDamage {
 protected:
  void SetUp() override {
    EnemyDamage::SetUp();
    ASSERT_TRUE(fixtures::write_file(dir_ + "/rom/" + fixtures::kAetSetFiles[2], fixtures::build_aet_set(scenes())));
    ASSERT_GE(load_aetset(2), 0);
    get_player(0)->flag.kalder = 1;
  }
  void TearDown() override {
    for (Enemy& e : list_)
      for (AetHandle* h : {&e.info_aeth, &e.info_font_aeth, &e.kdx_aeth, &e.pur_f_aeth, &e.pur_a_aeth}) h->dest();
    get_player(0)->flag.kalder = 0;
    while (get_aetset_reference(2) > 0) free_aetset(2);
    EnemyDamage::TearDown();
  }
  // Every scene holds each marker layer, drawn with its own sprite.
  static std::vector<fixtures::AetSceneSpec> scenes() {
    fixtures::AetSceneSpec sc;
    sc.end = 100;
    sc.common_markers = {{0, "sta_s"}, {40, "sta_e"}, {40, "neu_s"}, {90, "neu_e"}};
    fixtures::AetCompSpec root;
    for (size_t i = 0; i < std::size(kLayers); ++i) {
      sc.videos.push_back(fixtures::AetVideoSpec{16, 16, 1, {{"", kSprite + i32(i)}}});
      fixtures::AetLayerSpec l;
      l.name = kLayers[i];
      l.item = int(i);
      l.common_markers = true;
      root.layers.push_back(l);
    }
    sc.comps = {root};
    return std::vector<fixtures::AetSceneSpec>(0x1B, sc);
  }
  // The sprite of a marker layer.
  static u32 sprite(const char* layer) {
    for (size_t i = 0; i < std::size(kLayers); ++i)
      if (std::string(kLayers[i]) == layer) return u32(kSprite + i32(i));
    return 0;
  }
  static constexpr const char* kLayers[] = {"kldr_mark", "yaji_01", "yaji_02", "friend", "target", "chase", "missile", "enemy"};
  static constexpr i32 kSprite = 0x7000;
  Enemy* marked(int kind) {
    Enemy* e = make(kind);
    e->culling.r = 5;
    return e;
  }
  // The marker layers the enemy's display queues.
  std::set<u32> shown(Enemy* e) {
    reset_sprite();
    disp_enemy(&ecw_, e);
    std::set<u32> ids;
    for (int p = 0; p < SPR_PRIO_MAX; ++p)
      for (int i = 0; i < get_sprite_queue_size(p); ++i) ids.insert(get_sprite_queue_entry(p, i)->args.id);
    return ids;
  }
};

TEST_F(EnemyMarks, TheKaldersMarkWaitsForTheChaseArrow) {
  Enemy* e = marked(ENE_ID_F15E);
  ctrl_enemy_information(&ecw_, e);
  EXPECT_TRUE(e->kdx_aeth.is_active());
  EXPECT_TRUE(e->flag.kdx_lockon_avail);
  Enemy* c = marked(ENE_ID_F15E);
  init_enemy_pursuit_2d(c);
  ASSERT_TRUE(c->pur_a_aeth.is_active());
  ctrl_enemy_information(&ecw_, c);
  EXPECT_FALSE(c->kdx_aeth.is_active());
}

TEST_F(EnemyMarks, NoMarkersOverTheContinueAndGameOverScreensNorTheKaldersOverALockOn) {
  Enemy* e = marked(ENE_ID_F15E);
  ctrl_enemy_information(&ecw_, e);
  ASSERT_TRUE(e->kdx_aeth.is_active());
  const std::set<u32> mark = {sprite("kldr_mark")};
  EXPECT_EQ(shown(e), mark);
  e->flag.lockon = 1;
  EXPECT_TRUE(shown(e).empty());
  e->flag.lockon = 0;
  init_enemy_pursuit_2d(e);
  for (AetHandle* h : {&e->pur_f_aeth, &e->pur_a_aeth}) {
    h->set_opacity(1);
    h->ctrl();
  }
  const std::set<u32> all = {sprite("kldr_mark"), sprite("enemy"), sprite("yaji_01")};
  EXPECT_EQ(shown(e), all);
  for (int bit : {int(GAME_DISABLE_CONTINUE), int(GAME_DISABLE_GAMEOVER)}) {
    init_game_mode_work();
    set_game_disable_mask(bit);
    EXPECT_TRUE(shown(e).empty()) << bit;
  }
  init_game_mode_work();
  EXPECT_EQ(shown(e), all);
}

// The marks' bounds are the 640 x 480 raster's at every screen size: at
// 1920 x 1080 an enemy near the screen's right or bottom edge has its KALDER
// mark where it flies and counts for lock-on in KALDER mode.
TEST_F(EnemyMarks, AtTheLayoutBaseAnEnemyNearTheScreensEdgeHasItsKalderMark) {
  set_screen_size(1920, 1080);
  fixtures::setup_camera_at_origin(0.5f, 5000.0f);
  Vector3f unit;  // the screen's pixels a world unit across at depth 100
  calc_coord_world2screen(Vector3f(1, 1, -100), &unit);
  const struct {
    float x, y;  // screen pixels from the centre, y up
  } kCases[] = {{840, 0}, {0, -500}, {-900, 480}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "at (" << c.x << ", " << c.y << ") from the centre");
    Enemy* e = marked(ENE_ID_F15E);
    e->pos = Vector3f(c.x / unit.x, c.y / unit.y, -100);
    e->mat.setTranslation(e->pos);
    e->hosei = calc_coord_world2screen(e->pos, &e->pos2d);
    ctrl_enemy_information(&ecw_, e);
    ASSERT_TRUE(e->kdx_aeth.is_active());
    EXPECT_TRUE(e->flag.kdx_lockon_avail) << "counts for lock-on";
    AETPARAM prm;
    ASSERT_TRUE(e->kdx_aeth.get_param(&prm));
    EXPECT_NEAR(prm.args.trans.x, 960 + c.x, 1) << "the mark over the enemy";
    EXPECT_NEAR(prm.args.trans.y, 540 - c.y - 10 * 1080 / 480.0f, 1) << "10 raster rows above it";
    EXPECT_EQ(shown(e), std::set<u32>{sprite("kldr_mark")});
  }
}

// The chaser's label: 30 raster rows above a near chaser inside the raster's
// box, at every screen size (at 1920 x 1080 one at the screen's right too).
TEST_F(EnemyMarks, AtTheLayoutBaseTheChasersLabelStandsAboveItNearTheScreensRight) {
  set_screen_size(1920, 1080);
  fixtures::setup_camera_at_origin(0.5f, 5000.0f);
  Enemy* e = marked(ENE_ID_F15E);
  Vector3f unit;
  calc_coord_world2screen(Vector3f(1, 1, -10), &unit);
  e->pos = Vector3f(740 / unit.x, 0, -10);  // screen x 1700, raster x 567
  init_enemy_pursuit_2d(e);
  ctrl_enemy_pursuit_2d(e);
  AETPARAM prm;
  ASSERT_TRUE(e->pur_f_aeth.get_param(&prm));
  EXPECT_NEAR(prm.args.trans.x, 1700, 1);
  EXPECT_NEAR(prm.args.trans.y, (240 - 30) * 1080 / 480.0f, 1);
  ASSERT_TRUE(e->pur_a_aeth.get_param(&prm));
  EXPECT_NEAR(prm.args.rot.z, 0, 1e-5) << "no arrow off the box";
}

}  // namespace
