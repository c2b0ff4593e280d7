/*
 * Drives the bullet pool through its public functions: taking and freeing slots, handles, the
 * list, shot set-up, flight, terrain and ball queries, and the trail that can hold a slot. A shot
 * returns a handle, get_bullet_record turns it into the pool record, and one call of update()
 * moves the bullets a frame, so most expected values are counts of updates or distances per
 * update. Flags such as close or a recorded hit are requests that a later update carries out. The
 * player, the tasks and the bullet work are global, so the fixture sets them up before each test.
 * The last test checks the model table without the fixture.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "bullet_env.h"
#include "camera/camera.h"
#include "core/config.h"
#include "core/handle.h"
#include "core/memheap.h"
#include "core/task.h"
#include "enemy/bullet.h"
#include "fixtures/aircraft_models.h"
#include "fixtures/relmove_reset.h"
#include "mode/game.h"
#include "player/player.h"
#include "player/player_query.h"
#include "player/relmove.h"
#include "render/objset.h"
#include "core/screen.h"
#include "stage/field_env.h"

namespace {

// Builds on FieldEnv because the terrain tests write field files and enter scenes; the other tests
// use only the bullet world. The helpers are static wrappers, since the pool itself is global.
class BulletPool : public FieldEnv {
 protected:
  // The order matters: the heap, game mode, player and task system have to exist before
  // open_bullet_world opens the bullet task on top of them. The heap manager outlives a single
  // test, so it is started only when none is active.
  void SetUp() override {
    FieldEnv::SetUp();
    if (!mh_is_active()) init_heap_manager();
    init_game_mode_work();
    init_player(0);
    init_task(nullptr, nullptr);
    fixtures::clear_base_relmove();
    open_bullet_world();
    // The tests dereference the work without asking again, so a world that failed to open has to
    // stop the test here.
    ASSERT_NE(get_bullet_work(), nullptr);
  }
  // Tasks end first, while the field data set up by the base class still exists.
  void TearDown() override {
    dest_task();
    FieldEnv::TearDown();
  }
  static void set_difficulty(int d) { set_bullet_difficulty(d); }
  // The defaults put a shot 100 above the origin flying along -z, so a test names only what it
  // cares about.
  static BltArgs args(BltKind kind, u32 mask, Vector3f pos = {0, 100, 0}, Vector3f dir = {0, 0, -1}) {
    return bullet_args(kind, mask, pos, dir);
  }
  static BLTH shot(BltKind kind, u32 mask, Vector3f pos = {0, 100, 0}, Vector3f dir = {0, 0, -1}) {
    BltArgs a = args(kind, mask, pos, dir);
    return shot_bullet(&a);
  }
  static BltCtrl* work() { return get_bullet_work(); }
  static void update() { update_bullets(); }
  // Updates until the bullet leaves the list; the number of updates, or -1.
  static int updates_until_gone(BLTH h, int max) {
    // Counting starts at 1 and the removing update is included: a bullet that goes in the very
    // next update gives 1, not 0.
    for (int n = 1; n <= max; ++n) {
      update();
      if (!get_bullet_record(h)) return n;
    }
    return -1;
  }
  // Walks the list itself instead of asking for the record, because a missile waiting for its
  // trail has left the list while its slot is still open.
  static bool listed(BLTH h) {
    BLTH b = 0;
    get_bullet_list(&b, ~0u);
    for (; b; b = get_bullet_next(b, ~0u))
      if (b == h) return true;
    return false;
  }
};

// ---- Pool.

TEST_F(BulletPool, FullPoolRefusesTheNextShotAndKeepsTheLive) {
  // Each shot gets its own x, so the loop at the end can show that the refused shot overwrote no
  // live record.
  BLTH h[BLT_POOL_MAX];
  for (int i = 0; i < BLT_POOL_MAX; ++i) {
    h[i] = shot(BLT_KIND_VULCAN_UMI, kPlyGun, Vector3f(float(i), 100, 0));
    ASSERT_NE(h[i], 0u) << i;
  }
  // Handle 0 means no bullet; a full pool refuses and does not drop its oldest shot.
  EXPECT_EQ(shot(BLT_KIND_VULCAN_UMI, kPlyGun), 0u);
  BLTH first = 0;
  EXPECT_EQ(get_bullet_list(&first, ~0u), BLT_POOL_MAX);
  EXPECT_EQ(first, h[BLT_POOL_MAX - 1]);  // newest first
  for (int i = 0; i < BLT_POOL_MAX; ++i) {
    Vector3f p;
    ASSERT_EQ(get_bullet_gpos(h[i], &p), 1);
    EXPECT_FLOAT_EQ(p.x, float(i));
  }
}

TEST_F(BulletPool, FreedSlotIsReusedFirstAndTheOldHandleGoesStale) {
  BLTH a = shot(BLT_KIND_VULCAN_UMI, kPlyGun);
  BLTH b = shot(BLT_KIND_MISSILE, kPlyMsl, Vector3f(0, 0, -100));  // on screen: flies on
  BLTH c = shot(BLT_KIND_VULCAN_EMY, kEneGun);
  ASSERT_TRUE(a && b && c);
  // The first shot into an empty pool sits in slot 0. Setting close is only a request: the slot is
  // given back in the next update.
  work()->bullets[0].flag.b.close = 1;
  update();
  EXPECT_EQ(get_bullet_record(a), nullptr);
  BltArgs d = args(BLT_KIND_MISSILE_EMY_UMI, kEneMsl);
  d.pid = 1;
  d.lockid = 7;
  d.lockon_rate = 0.5f;
  BLTH n = shot_bullet(&d);
  // The slot number is the same as before but the whole handle differs, which is how an old handle
  // is told from the new bullet in the same place.
  EXPECT_EQ(prj::SlotHandle::slot(n), 0u);
  EXPECT_NE(n, a);
  BLTH first = 0;
  // The missile, the enemy shell and the new shot are left, and the new one stands first although
  // its slot number is the lowest.
  EXPECT_EQ(get_bullet_list(&first, ~0u), 3);
  EXPECT_EQ(first, n);
  EXPECT_EQ(get_bullet_pid(n), 1);
  EXPECT_EQ(get_bullet_lockid(n), 7);
  EXPECT_FLOAT_EQ(get_bullet_lockon_rate(n), 0.5f);
  EXPECT_EQ(get_bullet_kind(n), BLT_KIND_MISSILE_EMY_UMI);
  // The stale handle names slot 0 again but answers as none.
  for (BLTH h : {BLTH(0), a}) {
    EXPECT_EQ(get_bullet_pid(h), -1);
    EXPECT_EQ(get_bullet_lockid(h), -1);
    EXPECT_EQ(get_bullet_lockon_rate(h), 0.0f);
    // The answer for no bullet is a real kind, so the kind alone cannot tell a stale handle from a
    // live shell.
    EXPECT_EQ(get_bullet_kind(h), BLT_KIND_VULCAN_UMI);
    EXPECT_EQ(get_bullet_power(h), 0);
    EXPECT_EQ(get_bullet_energy(h), 0);
    // The setters are called through the stale handle on purpose: slot 0 now belongs to n, and a
    // write that got through would show in the two checks after the loop.
    set_bullet_energy(h, 99);
    int tag = 0;
    EXPECT_EQ(set_bullet_hitentry(h, &tag), nullptr);
    EXPECT_EQ(get_bullet_hitentry(h), nullptr);
    set_bullet_hitflag(h, BLT_HIT_ENEMY, nullptr);
    Vector3f p(5, 5, 5);
    // A failed query returns 0 and leaves the caller's point as it was, here 5.
    EXPECT_EQ(get_bullet_gpos(h, &p), 0);
    EXPECT_EQ(get_bullet_gpos_last(h, &p), 0);
    EXPECT_FLOAT_EQ(p.x, 5);
    EXPECT_FALSE(is_bullet_in_kalder(h) || is_bullet_in_all(h) || is_bullet_in_roll(h));
    EXPECT_EQ(get_bullet_next(h, ~0u), 0u);
    ColiBall ball{Vector3f(0, 100, 0), 100};
    EXPECT_FALSE(check_bullet_coliball(h, &ball));
    EXPECT_FALSE(check_bullet_field_select(h, 0));
    EXPECT_EQ(check_bullet_field(h, &p), 0);
    EXPECT_EQ(check_bullet_field_id(h, 0, &p), 0);
  }
  // Neither the energy 99 nor the enemy hit sent through the stale handles has reached the new
  // bullet.
  EXPECT_EQ(get_bullet_energy(n), 1);
  EXPECT_EQ(work()->bullets[0].hit_kind_all, 0u);
}

// The returned count is that of the whole list; the mask only chooses which handle is stored. With
// three bullets and no match the answer is 3 together with handle 0.
TEST_F(BulletPool, ListCountsTheWholeListAndStoresZeroWithoutAMatch) {
  shot(BLT_KIND_VULCAN_UMI, kPlyGun);
  BLTH m = shot(BLT_KIND_MISSILE_EMY_KEI, kEneMsl);
  shot(BLT_KIND_VULCAN_AUTH, 0);
  // A non-zero start value makes the stored 0 visible.
  BLTH h = 123;
  EXPECT_EQ(get_bullet_list(&h, BLT_MASK_PLY1), 3);
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(get_bullet_list(&h, BLT_MASK_MISSILE), 3);
  EXPECT_EQ(h, m);
  // The list runs from the newest to the oldest, so after m comes only the player shell fired
  // first: no match for a missile mask, a match for a gun mask.
  EXPECT_EQ(get_bullet_next(h, BLT_MASK_MISSILE), 0u);
  EXPECT_NE(get_bullet_next(h, BLT_MASK_GUN), 0u);
  // Without a place to store the handle the call gives 0, even though three bullets are listed.
  EXPECT_EQ(get_bullet_list(nullptr, ~0u), 0);
}

TEST_F(BulletPool, AccessorsAndSettersOnALiveBullet) {
  BltArgs a = args(BLT_KIND_VULCAN_UMI, kPlyGun);
  a.attr.b.kalder = 1;
  a.attr.b.roll = 1;
  BLTH h = shot_bullet(&a);
  set_bullet_energy(h, 5);
  EXPECT_EQ(get_bullet_energy(h), 5);
  int tag = 0;
  // The setter hands back the stored entry, so a null result means that the handle was not live.
  EXPECT_EQ(set_bullet_hitentry(h, &tag), &tag);
  EXPECT_EQ(get_bullet_hitentry(h), &tag);
  set_bullet_hitflag(h, BLT_HIT_DECOY, nullptr);
  EXPECT_EQ(work()->bullets[0].hit_kind_all, BLT_HIT_DECOY);
  EXPECT_TRUE(is_bullet_in_kalder(h));
  EXPECT_FALSE(is_bullet_in_all(h));
  EXPECT_TRUE(is_bullet_in_roll(h));
  // A null point is allowed and turns the query into a plain test for a live bullet.
  EXPECT_EQ(get_bullet_gpos(h, nullptr), 1);
  // The decoy hit recorded above does not end the shell, so it can still be read after this
  // update.
  update();
  EXPECT_EQ(get_bullet_hitentry(h), nullptr);  // cleared each frame
  Vector3f p, q;
  get_bullet_gpos(h, &p);
  get_bullet_gpos_last(h, &q);
  // One update carries this shell 15 along -z: from z = 0 to z = -15, a difference of 15.
  EXPECT_FLOAT_EQ(q.z - p.z, 15.0f);
}

// ---- Shot set-up.

TEST_F(BulletPool, DifficultyScalesEnemyShots) {
  // Difficulties outside the range fall back instead of failing: -1 gives the values of 4 and 7
  // gives those of 2. Missile speed is raised only in the rows for 4 and -1, while both powers
  // change with the level.
  const struct {
    int difficulty;
    float speed;
    int missile_power, gun_power;
  } cases[] = {{4, 1.5f, 105, 4}, {0, 1.0f, 40, 1}, {2, 1.0f, 70, 3}, {-1, 1.5f, 105, 4}, {7, 1.0f, 70, 3}};
  for (auto c : cases) {
    // The difficulty is set before the bullet task is entered again, so the new task starts with
    // it; ctrl_task then runs that start before the first shot.
    set_difficulty(c.difficulty);
    entry_task_bullet(0);
    ctrl_task();
    BLTH m = shot(BLT_KIND_MISSILE_EMY_UMI, kEneMsl);
    BLTH g = shot(BLT_KIND_VULCAN_EMY, kEneGun);
    BLTH p = shot(BLT_KIND_MISSILE, kPlyMsl);
    EXPECT_FLOAT_EQ(get_bullet_record(m)->speed, c.speed) << c.difficulty;
    EXPECT_EQ(get_bullet_power(m), c.missile_power) << c.difficulty;
    EXPECT_EQ(get_bullet_power(g), c.gun_power) << c.difficulty;
    // Enemy shells gain power with the difficulty but keep their speed, and player missiles keep
    // their power of 10.
    EXPECT_FLOAT_EQ(get_bullet_record(g)->speed, 10.0f) << c.difficulty;
    EXPECT_EQ(get_bullet_power(p), 10) << c.difficulty;
  }
}

TEST_F(BulletPool, PlayerMissileInTheValleyFrameAddsTheMaximumSpeed) {
  get_player(-1)->prm.speed_max = 4;
  BltArgs a = args(BLT_KIND_MISSILE, kPlyMsl, Vector3f(0, 0, -100));
  // Frame 5 is the valley frame. With a player maximum of 4 the top speed is 7 + 4 = 11, and the
  // range grows by the same proportion: 2000 · 11 / 7 is about 3143, so the time to cross it at
  // top speed stays 2000 / 7 updates.
  a.base_coord = 5;
  BLTH h = shot_bullet(&a);
  Bullet* b = get_bullet_record(h);
  ASSERT_NE(b, nullptr);
  EXPECT_FLOAT_EQ(b->speed, 5.0f);
  EXPECT_FLOAT_EQ(b->max_spd, 11.0f);
  EXPECT_FLOAT_EQ(b->length, 2000.0f + 4.0f * 2000.0f / 7.0f);
  // Twenty updates are enough to climb from the launch speed 5 to 11, where the speed stops
  // rising.
  for (int i = 0; i < 20; ++i) update();
  ASSERT_NE(get_bullet_record(h), nullptr);
  EXPECT_FLOAT_EQ(b->speed, 11.0f);
  // Neither side: no speed and no range.
  a.mask = BLT_MASK_MISSILE;
  // A mask with the missile bit alone names neither the player's side nor the enemy's, so no speed
  // row applies; the shot is still accepted.
  b = get_bullet_record(shot_bullet(&a));
  EXPECT_EQ(b->speed, 0.0f);
  EXPECT_EQ(b->length, 0.0f);
}

TEST_F(BulletPool, TinyScatterChangesNothing) {
  Vector3f d(0.6f, 0, -0.8f);
  // Zero, a tiny value and a negative one all count as no scatter. The comparison is exact, so the
  // direction must not even be normalised again on this path.
  for (float vib : {0.0f, 0.00001f, -1.0f}) {
    BltArgs a = args(BLT_KIND_VULCAN_UMI, kPlyGun, Vector3f(0, 100, 0), d);
    a.vib = vib;
    Bullet* b = get_bullet_record(shot_bullet(&a));
    EXPECT_EQ(b->dir.x, d.x) << vib;
    EXPECT_EQ(b->dir.z, d.z) << vib;
  }
  BltArgs a = args(BLT_KIND_VULCAN_UMI, kPlyGun, Vector3f(0, 100, 0), d);
  a.vib = 0.5f;
  Bullet* b = get_bullet_record(shot_bullet(&a));
  // A scattered direction has to stay a unit vector, otherwise the scatter would change the
  // distance flown per update.
  EXPECT_NEAR(b->dir.length(), 1.0f, 1e-5f);
}

TEST_F(BulletPool, KindLookupsClampAndShotsRefuseBadKinds) {
  // Lookups clamp a kind that is too large to the last one, so 20 reads the row of
  // BLT_KIND_VULCAN_KUB_AUTH. Shots are stricter and refuse a bad kind.
  EXPECT_EQ(get_bullet_attribute(20), get_bullet_attribute(BLT_KIND_VULCAN_KUB_AUTH));
  EXPECT_EQ(get_bullet_attribute(-3), 0x09);
  EXPECT_EQ(get_bullet_default_power(2), 10);
  EXPECT_EQ(get_bullet_default_power(99), 0);
  // The kinds run from 0 to 14, so -1 and 15 are the nearest bad values on either side; the
  // strength types below are tested the same way around 0 to 2.
  for (int k : {-1, 15}) {
    BltArgs a = args(k, kPlyGun);
    EXPECT_EQ(shot_bullet(&a), 0u) << k;
  }
  for (int t : {-1, 3}) {
    BltArgs a = args(BLT_KIND_VULCAN_UMI, kPlyGun);
    a.type = BltStrType(t);
    EXPECT_EQ(shot_bullet(&a), 0u) << t;
  }
  EXPECT_EQ(shot_bullet(nullptr), 0u);
  BLTH h = 0;
  // A refused shot must not take a slot, so the list is still empty after all the attempts.
  EXPECT_EQ(get_bullet_list(&h, ~0u), 0);
}

// The first index is the strength type and the second the kind. Values are picked from different
// rows and columns, so a shifted row or column would show.
TEST_F(BulletPool, AppearanceRowsByStrength) {
  EXPECT_EQ(st_bltinfo[0][BLT_KIND_VULCAN_UMI].objid_lod[1], OBJ_NULL);
  EXPECT_FLOAT_EQ(st_bltinfo[2][BLT_KIND_VULCAN_UMI].scl[2], 20.0f);
  EXPECT_EQ(st_bltinfo[0][BLT_KIND_MISSILE_EMY_KEI].oso, 0x21A0000u);
  EXPECT_EQ(st_bltinfo[1][BLT_KIND_MISSILE_EMY_KEI].oso_alpha, 0x21B0003u);
  EXPECT_EQ(st_bltinfo[2][BLT_KIND_MISSILE_EMY_SHIP_UMI].oso, 0x22B0000u);
  EXPECT_EQ(st_bltinfo[2][BLT_KIND_MISSILE_EMY_SHIP_UMI].oso_alpha, 0u);
  EXPECT_EQ(st_bltinfo[2][BLT_KIND_MISSILE].oso, 0x2070000u);
  EXPECT_FLOAT_EQ(st_bltinfo[1][BLT_KIND_MISSILE_EMY_SHIP_KEI].ofst_z, 2.935f);
}

TEST_F(BulletPool, ClosedTaskRefusesEverything) {
  BLTH h = shot(BLT_KIND_VULCAN_UMI, kPlyGun);
  close_task(find_task_tid(TID_BULLET));
  // close_task only asks; the task ends in this control pass, and after it the work pointer is
  // null.
  ctrl_task();
  EXPECT_EQ(get_bullet_work(), nullptr);
  EXPECT_EQ(shot(BLT_KIND_VULCAN_UMI, kPlyGun), 0u);
  BLTH f = 9;
  EXPECT_EQ(get_bullet_list(&f, ~0u), 0);
  EXPECT_EQ(f, 0u);
  EXPECT_EQ(get_bullet_pid(h), -1);
  const float r = 3;
  // With no work there is nowhere to keep a ratio, so the neutral 1 comes back and not the 3
  // passed in.
  EXPECT_EQ(bullet_param_pmis_time_ratio(&r), 1.0f);
  EXPECT_EQ(bullet_param_emis_time_ratio(nullptr), 1.0f);
  EXPECT_EQ(bullet_emis_dam_param(&r), 1.0f);
  EXPECT_EQ(set_bullet_base_coord(2), 0);
  EXPECT_EQ(reset_bullet_count(0), 0);
  EXPECT_EQ(get_bullet_count(0), 0);
}

TEST_F(BulletPool, PoolSettings) {
  // A null pointer only reads the setting, while a pointer stores the new value and returns it.
  EXPECT_FLOAT_EQ(bullet_param_pmis_time_ratio(nullptr), 0.6f);
  EXPECT_FLOAT_EQ(bullet_param_emis_time_ratio(nullptr), 0.52f);
  const float r = 0.4f;
  EXPECT_FLOAT_EQ(bullet_param_pmis_time_ratio(&r), 0.4f);
  EXPECT_FLOAT_EQ(bullet_emis_avo_param(nullptr), 1.0f);
  EXPECT_FLOAT_EQ(bullet_emis_spd_param(&r), 0.4f);
  EXPECT_EQ(reset_bullet_count(1), 1);
  EXPECT_EQ(get_bullet_count(1), 0);
  // Counter 2 does not exist, so the reset answers 0, where an accepted reset answers 1.
  EXPECT_EQ(reset_bullet_count(2), 0);
  // The override frame places new shots, after the speed set-up.
  get_player(-1)->prm.speed_max = 4;
  EXPECT_EQ(set_bullet_base_coord(3), 1);
  BltArgs a = args(BLT_KIND_MISSILE, kPlyMsl);
  a.base_coord = 5;
  Bullet* b = get_bullet_record(shot_bullet(&a));
  EXPECT_EQ(b->coord, 3);
  // The speed 5 is the one a valley shot gets with a player maximum of 4, so it was worked out
  // from the frame asked for, 5, although the bullet ends up in frame 3.
  EXPECT_FLOAT_EQ(b->speed, 5.0f);
}

// ---- Motion.

TEST_F(BulletPool, EndTests) {
  // A limit of 30 lasts thirty full updates and ends the bomb in the 31st, while 0 means no limit.
  // The player shell flies 15 an update and the enemy shell 10, so 12 and 18 updates both stand
  // for 180 units.
  struct Case {
    const char* what;
    BltKind kind;
    u32 mask;
    float frame;
    int expect;  // updates until gone, -1 still flying after 100
  } cases[] = {
      {"limit 30", BLT_KIND_CARPET_BOMB_EMY, kEneMsl, 30, 31},
      {"limit 0", BLT_KIND_CARPET_BOMB_EMY, kEneMsl, 0, -1},
      {"kind-0 range", BLT_KIND_VULCAN_UMI, kPlyGun, 0, 12},
      {"kind-3 range", BLT_KIND_VULCAN_EMY, kEneGun, 0, 18},
  };
  for (const Case& c : cases) {
    BltArgs a = args(c.kind, c.mask);
    a.frame = c.frame;
    BLTH h = shot_bullet(&a);
    EXPECT_EQ(updates_until_gone(h, 100), c.expect) << c.what;
  }
  BLTH e = shot(BLT_KIND_VULCAN_UMI, kPlyGun);
  set_bullet_energy(e, 0);
  EXPECT_EQ(updates_until_gone(e, 5), 1) << "energy";
  // A decoy hit and a player hit are tried on the same shell: the first is only recorded, the
  // second ends it in the following update.
  BLTH d = shot(BLT_KIND_VULCAN_UMI, kPlyGun);
  update();
  set_bullet_hitflag(d, BLT_HIT_DECOY, nullptr);
  update();
  EXPECT_NE(get_bullet_record(d), nullptr) << "a decoy does not end it";
  set_bullet_hitflag(d, BLT_HIT_PLAYER, nullptr);
  EXPECT_EQ(updates_until_gone(d, 5), 1) << "hit";
}

TEST_F(BulletPool, ShellCrossingTheFloorGetsTheTerrainBitAndEndsNextUpdate) {
  fixtures::FldFieldDesc f;
  fixtures::fld_add_floor(&f, -100, -100, 100, 100, 0, true, fixtures::FLD_FACE_ON | fixtures::FLD_FACE_DIRT);
  f.fit_grid(0.1f);
  write("fld_test.bin", fixtures::build_field_set({f}));
  ASSERT_NE(enter_scene(0), 0);
  BltArgs a = args(BLT_KIND_VULCAN_UMI, kPlyGun, Vector3f(0, 40, 0), Vector3f(0, -1, 0));
  // Terrain is looked at only for shots with this bit; without it the shell would fall through the
  // floor.
  a.attr.b.fld_hit = 1;
  BLTH h = shot_bullet(&a);
  Bullet* b = get_bullet_record(h);
  int n = 0;
  while (!(b->hit_kind & BLT_HIT_FIELD) && n < 10) update(), ++n;
  EXPECT_EQ(n, 3);  // 40 -> 25 -> 10 -> -5
  EXPECT_NE(b->field_id, 0);
  EXPECT_NEAR(b->field_pos.y, 0.0f, 1e-4f);
  EXPECT_EQ(b->hit_kind_all, BLT_HIT_FIELD);
  EXPECT_EQ(fldGetFaceAttribute(b->field_id) & fixtures::FLD_FACE_DIRT, fixtures::FLD_FACE_DIRT);
  // The hit is recorded in the update that crosses the floor, but the bullet is ended by the next
  // one, which also reads the face for the impact.
  update();
  // The handle is dead now, yet b still points into the pool, whose slot keeps its values until it
  // is used again. That is why the normal can be read below.
  EXPECT_EQ(get_bullet_record(h), nullptr);
  EXPECT_EQ(b->field_nml.y, 1.0f);  // the impact read the face
}

TEST_F(BulletPool, ImpactTableByFaceAttribute) {
  // Attribute 0x018 carries both the 0x008 and the 0x010 bit and gives dirt, so dirt is asked
  // before concrete. An attribute with none of the listed surface bits, 0x001, falls back to the
  // small sand puff without a gun sound.
  const struct {
    i16 attr;
    EfcImpactType gun, missile;
    int sound;
  } cases[] = {
      {0x008, EFC_IMPACT_TYPE_DIRT00, EFC_IMPACT_TYPE_DIRT01, 0x10062},
      {0x018, EFC_IMPACT_TYPE_DIRT00, EFC_IMPACT_TYPE_DIRT01, 0x10062},
      {0x010, EFC_IMPACT_TYPE_CONC00, EFC_IMPACT_TYPE_CONC01, 0x100C6},
      {0x020, EFC_IMPACT_TYPE_WATER00, EFC_IMPACT_TYPE_WATER01, 0x1005B},
      {0x040, EFC_IMPACT_TYPE_SAND00, EFC_IMPACT_TYPE_SAND01, 0x10062},
      {0x080, EFC_IMPACT_TYPE_SPARK00, EFC_IMPACT_TYPE_SPARK00, 0x10060},
      {0x100, EFC_IMPACT_TYPE_ICE00, EFC_IMPACT_TYPE_ICE01, 0x1005D},
      {0x001, EFC_IMPACT_TYPE_SAND00, EFC_IMPACT_TYPE_SAND00, -1},
  };
  for (auto c : cases) {
    EfcImpactType t;
    int s;
    get_bullet_impact(c.attr, false, &t, &s);
    EXPECT_EQ(t, c.gun) << c.attr;
    EXPECT_EQ(s, c.sound) << c.attr;
    // The missile column shares one sound whatever the surface, even for the attribute that gives
    // a gun no sound.
    get_bullet_impact(c.attr, true, &t, &s);
    EXPECT_EQ(t, c.missile) << c.attr;
    EXPECT_EQ(s, 0x10014) << c.attr;
  }
}

TEST_F(BulletPool, RecordedTerrainHitReplacesTheRangeTest) {
  ASSERT_NE(enter_scene(fixtures::kFldFloor), 0);
  BltArgs a = args(BLT_KIND_VULCAN_KEI, kPlyGun, Vector3f(0, 90, 0), Vector3f(0, -1, 0));
  a.attr.b.fld_hit = 1;
  // With this bit the terrain ahead is looked up once at the shot: the hit face is stored and the
  // range becomes the distance to it, here from y = 90 down to the floor at 0.
  a.attr.b.nchk_fld = 1;
  BLTH h = shot_bullet(&a);
  Bullet* b = get_bullet_record(h);
  ASSERT_NE(b->field_id, 0);
  EXPECT_NEAR(b->length, 90.0f, 1e-3f);
  // The upper 16 bits of a face id name its field. Asking for that field gives the stored id and
  // the point; asking for the next number gives 0.
  const int id = b->field_id;
  Vector3f p;
  EXPECT_EQ(check_bullet_field_id(h, int(u32(id) >> 16), &p), id);
  EXPECT_NEAR(p.y, 0.0f, 1e-4f);
  EXPECT_EQ(check_bullet_field_id(h, int(u32(id) >> 16) + 1, &p), 0);
  // Five updates reach the range; the bit set then ends it one update later.
  for (int i = 0; i < 5; ++i) update();
  ASSERT_NE(get_bullet_record(h), nullptr);
  EXPECT_TRUE(b->hit_kind & BLT_HIT_FIELD);
  update();
  EXPECT_EQ(get_bullet_record(h), nullptr);
}

TEST_F(BulletPool, EnemyShotBehindTheCameraEndsAPlayerShotFliesOn) {
  // The first two shots start at the same point and fly the same way, so only the side decides:
  // the enemy shell ends, the player shell flies on with lod -1.
  BLTH e = shot(BLT_KIND_VULCAN_EMY, kEneGun, Vector3f(0, 0, 100), Vector3f(0, 0, 1));
  BLTH p = shot(BLT_KIND_VULCAN_UMI, kPlyGun, Vector3f(0, 0, 100), Vector3f(0, 0, 1));
  BLTH f = shot(BLT_KIND_VULCAN_EMY, kEneGun, Vector3f(0, 0, -100), Vector3f(0, 0, -1));
  update();
  EXPECT_EQ(get_bullet_record(e), nullptr);
  ASSERT_NE(get_bullet_record(p), nullptr);
  EXPECT_EQ(get_bullet_record(p)->lod, -1);
  ASSERT_NE(get_bullet_record(f), nullptr);
  EXPECT_EQ(get_bullet_record(f)->lod, 0);
}

TEST_F(BulletPool, HomingBurstThatHitGoesOnButAnswersNoQuery) {
  BltArgs a = args(BLT_KIND_HM_BURST_MISSILE_EMY, kEneMsl, Vector3f(0, 100, -50));
  // Both hit bits are set so that the refusals further down can only come from the recorded hit.
  a.attr.b.obj_hit = 1;
  a.attr.b.fld_hit = 1;
  a.burst_size = 25;  // flies until it reaches the player
  BLTH h = shot_bullet(&a);
  update();
  ColiBall ball{get_bullet_record(h)->gpos, 5};
  EXPECT_TRUE(check_bullet_coliball(h, &ball));
  set_bullet_hitflag(h, BLT_HIT_PLAYER, nullptr);
  update();
  // The same hit would end a plain shell in this update; a homing burst goes on.
  ASSERT_NE(get_bullet_record(h), nullptr);
  // The ball moves along with the bullet, so the refusal is not just a miss.
  ball.p = get_bullet_record(h)->gpos;
  EXPECT_FALSE(check_bullet_coliball(h, &ball));
  EXPECT_FALSE(check_bullet_field_select(h, 0));
  Vector3f p;
  EXPECT_EQ(check_bullet_field(h, &p), 0);
}

TEST_F(BulletPool, BallOrCapsule) {
  BltArgs a = args(BLT_KIND_VULCAN_UMI, kPlyGun, Vector3f(0, 100, 0), Vector3f(0, 0, -1));
  a.attr.b.obj_hit = 1;
  BLTH fast = shot_bullet(&a);
  update();
  // Segment from z = 0 to z = -15: a ball of 10 beside its middle, 11 off.
  ColiBall side{Vector3f(11, 100, -7.5f), 10};
  EXPECT_TRUE(check_bullet_coliball(fast, &side));
  ColiBall far{Vector3f(12, 100, -7.5f), 10};
  EXPECT_FALSE(check_bullet_coliball(fast, &far));
  // A slow bomb is a ball at its position only.
  BltArgs s = args(BLT_KIND_CARPET_BOMB_EMY, kEneMsl, Vector3f(0, 100, 0), Vector3f(0, 0, -1));
  s.attr.b.obj_hit = 1;
  BLTH slow = shot_bullet(&s);
  update();
  ColiBall near{get_bullet_record(slow)->gpos, 1};
  // The ball of radius 1 hits at 2.4 and misses at 2.6, which puts the bomb's own radius between
  // 1.4 and 1.6.
  near.p.x += 2.4f;
  EXPECT_TRUE(check_bullet_coliball(slow, &near));
  near.p.x += 0.2f;
  EXPECT_FALSE(check_bullet_coliball(slow, &near));
  // Without obj_hit nothing is hit.
  BLTH blind = shot(BLT_KIND_VULCAN_UMI, kPlyGun);
  ColiBall big{Vector3f(0, 100, 0), 50};
  EXPECT_FALSE(check_bullet_coliball(blind, &big));
}

TEST_F(BulletPool, FramesFollowLagOrDrift) {
  init_game_mode_work();
  // Base position and speed are set before the relative-move task is entered, so its first step
  // already works with them.
  set_base_position(Vector3f(100, 0, 0));
  set_base_speed(Vector3f(0, 0, -10));
  entry_task_base_relmove(0);
  ctrl_task();
  const Vector3f still(0, 0, 0);
  // The direction is zero, so across the ground a bomb moves only as its frame carries it; its
  // fall changes y, which is not checked.
  auto fire = [&](int coord) {
    BltArgs a = args(BLT_KIND_CARPET_BOMB_EMY, kEneMsl, Vector3f(100, 50, -500), still);
    a.base_coord = coord;
    return shot_bullet(&a);
  };
  BLTH h[6];
  for (int c = 0; c < 6; ++c) h[c] = fire(c);
  for (int c = 0; c < 6; ++c) {
    Vector3f p;
    get_bullet_gpos(h[c], &p);
    // The shot position is given in world space, so it must come back unchanged in whichever frame
    // the bomb is placed.
    EXPECT_NEAR(p.x, 100, 1e-3f) << "at the shot, frame " << c;
  }
  update();  // the shot's own frame keeps the matrix
  set_base_position(Vector3f(130, 0, 0));
  ctrl_task();  // the relative move, then the bullets
  auto at = [&](int c) {
    Vector3f p;
    get_bullet_gpos(h[c], &p);
    return p;
  };
  EXPECT_NEAR(at(0).x, 100, 1e-3f);
  EXPECT_NEAR(at(2).x, 130, 1e-3f);  // follows the base
  EXPECT_NEAR(at(3).x, 100, 1e-3f);
  EXPECT_NEAR(at(3).z, -490, 1e-3f);  // pushed back by the base speed
  Vector3f v;
  get_base_relmove_speed(BASE_RELMOVE_KIND_MSLENM, BASE_RELMOVE_STAGE_VLY, &v);
  // The relative speed is the base speed turned round: a base moving at -10 along z pushes the
  // shots by +10, which takes frame 3 from -500 to -490.
  EXPECT_NEAR(v.z, 10, 1e-3f);
  // Bombs drift as bursts.
  get_base_relmove_speed(BASE_RELMOVE_KIND_BURST, BASE_RELMOVE_STAGE_VLY, &v);
  EXPECT_NEAR(at(5).z, -500 + v.z, 1e-3f);  // drifts with the valley rule
  get_base_relmove_speed(BASE_RELMOVE_KIND_BURST,
                         is_stage_absolute(-1) ? BASE_RELMOVE_STAGE_LAST : BASE_RELMOVE_STAGE_SEA, &v);
  EXPECT_NEAR(at(4).z, -500 + v.z, 1e-3f);
  EXPECT_NEAR(at(4).x, 100, 1e-3f);
}

TEST_F(BulletPool, FieldSelectAsksOnlyTheNamedField) {
  const int floor = enter_scene(fixtures::kFldFloor);
  const int wall = enter_scene(fixtures::kFldWall);
  ASSERT_TRUE(floor && wall);
  // Flying along -x through the wall x = 0, high above the floor.
  BltArgs a = args(BLT_KIND_VULCAN_UMI, kPlyGun, Vector3f(10, 50, 0), Vector3f(-1, 0, 0));
  a.attr.b.obj_hit = 1;
  BLTH h = shot_bullet(&a);
  update();
  EXPECT_TRUE(check_bullet_field_select(h, wall));
  EXPECT_FALSE(check_bullet_field_select(h, floor));
  // Terrain queries need fld_hit.
  Vector3f p;
  EXPECT_EQ(check_bullet_field(h, &p), 0);
}

TEST_F(BulletPool, MissilePastItsTargetJumpsOrStopsSteering) {
  for (float rate : {1.0f, 0.5f}) {
    BltArgs a = args(BLT_KIND_MISSILE, kPlyMsl, Vector3f(0, 100, 0), Vector3f(0, 0, -1));
    a.lockon_rate = rate;
    Bullet* b = get_bullet_record(shot_bullet(&a));
    // The ratio is forced to 1 so that a drop to 0 below can only come from check_over_bullet.
    b->homing_ratio = 1.0f;
    b->trg = Vector3f(0, 100, -50);
    check_over_bullet(b);
    EXPECT_FLOAT_EQ(b->pos.z, 0.0f) << "not yet past, rate " << rate;
    // The missile flies along -z from z = 0, so a target at z = 20 lies behind it. A sure lock of
    // 1 puts the missile onto the target; a lower rate leaves it in place and ends the steering.
    b->trg = Vector3f(3, 100, 20);
    check_over_bullet(b);
    if (rate >= 1.0f) {
      EXPECT_FLOAT_EQ(b->pos.x, 3.0f);
      EXPECT_FLOAT_EQ(b->gpos.z, 20.0f);
    } else {
      EXPECT_FLOAT_EQ(b->pos.x, 0.0f);
      EXPECT_EQ(b->homing_ratio, 0.0f);
    }
  }
  // An enemy missile near the player warns once and stops steering once past.
  Vector3f ply;
  get_player_position(-1, &ply);
  // This one flies along +z and starts 20 beyond the player, so it is past him from the beginning.
  BltArgs e = args(BLT_KIND_MISSILE_EMY_UMI, kEneMsl, Vector3f(ply.x, ply.y, ply.z + 20), Vector3f(0, 0, 1));
  Bullet* b = get_bullet_record(shot_bullet(&e));
  b->homing_ratio = 1.0f;
  check_over_bullet(b);
  EXPECT_TRUE(b->flag.b.snd_req);
  EXPECT_EQ(b->homing_ratio, 0.0f);
}

// ---- Trails.

TEST_F(BulletPool, MissileWithATrailLeavesTheListAndKeepsItsSlot) {
  BltArgs a = args(BLT_KIND_MISSILE, kPlyMsl);
  a.attr.b.obj_hit = 1;
  BLTH m = shot_bullet(&a);
  Bullet* b = get_bullet_record(m);
  // A made-up handle stands in for a smoke trail; del_cb tells the pool that a callback will come
  // when the trail has run out.
  b->flag.b.del_cb = 1;
  b->efhd_smk = EfHd(77);
  // The callback gets the bullet's handle as its user pointer and not the record's address, so a
  // late call can be checked against the slot's present owner.
  void* cb = reinterpret_cast<void*>(uintptr_t(m));
  // A trail running empty while the missile flies only forgets the trail.
  delete_bullet_callback(cb);
  EXPECT_TRUE(listed(m));
  EXPECT_EQ(b->efhd_smk, EfHd());
  // The trail handle is empty by now, so del_cb alone is what makes the deletion wait.
  b->flag.b.del_cb = 1;
  b->flag.b.close = 1;
  update();
  EXPECT_FALSE(listed(m));
  // The missile is off the list but its slot stays open until the callback comes, so the next shot
  // has to take slot 1.
  EXPECT_TRUE(b->flag.b.open && b->flag.b.del_req);
  ColiBall ball{b->gpos, 50};
  EXPECT_FALSE(check_bullet_coliball(m, &ball));
  EXPECT_EQ(delete_bullet(work(), b), false);  // a second request is ignored
  BLTH n = shot(BLT_KIND_VULCAN_UMI, kPlyGun);
  EXPECT_EQ(prj::SlotHandle::slot(n), 1u);
  update();
  delete_bullet_callback(cb);
  // The callback at last gives the slot back, and the next shot takes slot 0 again. The list then
  // holds only the two shells.
  EXPECT_FALSE(b->flag.b.open);
  EXPECT_EQ(prj::SlotHandle::slot(shot(BLT_KIND_VULCAN_UMI, kPlyGun)), 0u);
  BLTH c = 0;
  EXPECT_EQ(get_bullet_list(&c, ~0u), 2);
}

TEST_F(BulletPool, ClosingTheTaskEndsTheTrails) {
  BLTH m = shot(BLT_KIND_MISSILE, kPlyMsl);
  Bullet* b = get_bullet_record(m);
  b->flag.b.del_cb = 1;
  b->efhd_smk = EfHd(77);
  entry_task_bullet(0);  // closes the open task first
  ctrl_task();
  // Closing the work lets go of the trail handles its bullets still hold.
  EXPECT_EQ(b->efhd_smk, EfHd());
  BLTH n = shot(BLT_KIND_VULCAN_UMI, kPlyGun);
  ASSERT_EQ(prj::SlotHandle::slot(n), 0u);
  // A late callback of the old trail cannot free the new bullet.
  delete_bullet_callback(reinterpret_cast<void*>(uintptr_t(m)));
  EXPECT_NE(get_bullet_record(n), nullptr);
  EXPECT_TRUE(listed(n));
}

}  // namespace

namespace {

// The placeholder data set names every model of the appearance table.
TEST(BulletModels, EveryTableModelIsInTheDataSet) {
  const std::string root = fixtures::make_temp_dir("bullet_models");
  ASSERT_FALSE(root.empty());
  ASSERT_EQ(std::system(("mkdir -p '" + root + "/rom'").c_str()), 0);
  ASSERT_TRUE(fixtures::write_aircraft_objsets(root));
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The generated rom directory is found through the working directory, so the change has to come
  // before the object sets are set up.
  ASSERT_EQ(chdir(root.c_str()), 0);
  if (!mh_is_active()) init_heap_manager();
  init_file_manager();
  init_objset();
  init_bullet_info();
  int named = 0;
  for (int s = 0; s < BLT_STR_TYPE_MAX; ++s) {
    for (int k = 0; k < BLT_KIND_MAX; ++k) {
      const BltInfo& i = st_bltinfo[s][k];
      EXPECT_NE(i.objid_lod[0], OBJ_NULL) << s << " " << k;
      // The upper 16 bits of a model id are the number of its object set.
      const u32 set = i.objid_lod[0] >> 16;
      EXPECT_TRUE(set == OBJSET_WP || set == OBJSET_EF) << k;
      for (OBJID id : i.objid_lod) named += id != OBJ_NULL;
    }
  }
  // Three strengths, each with six kinds of three levels and nine kinds of one, give 3 · 27 = 81
  // models.
  EXPECT_EQ(named, 3 * (6 * 3 + 9));  // kinds 2, 6, 7, 10, 11, 12 with three levels
  // The old directory is restored before the temporary one is removed.
  EXPECT_EQ(chdir(cwd), 0);
  (void)std::system(("rm -rf '" + root + "'").c_str());
}

}  // namespace
