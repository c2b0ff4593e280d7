// Action scripts and weapons: the commands as a table, difficulty words,
// shots into the pool, launcher cycles, barrel turn rate, gun intervals and
// range, ship launches, carpet-bomb spread and the tail gun's cone.
#include <cmath>
#include <vector>

#include "camera/camera.h"
#include "core/config.h"
#include "core/system.h"
#include "enemy/enemy_move.h"
#include "enemy_env.h"
#include "core/screen.h"
#include "player/aircraft_effect.h"
#include "player/player_query.h"
#include "scene/event.h"

namespace {

// Runs hand-made enemies through their action scripts and weapon code and reads the results back
// from the bullet pool. The fixture sets the difficulty and starts the bullet task before each
// test body, because the shots need that pool. A test then builds an enemy with a short script,
// sets its frame or the player's position, and steps check_enemy_action, ctrl_enemy_kind or a
// shooting function directly instead of running the game loop. Effects show up in the enemy's own
// fields, in the pool's newest entry, or in event and player state. Bullets pile up within a test,
// so repeated cases compare counts taken before and after.
constexpr float kPi = 3.14159265f;

// A script action carries a single 32-bit word, so float arguments travel as their raw bits.
// Copying with memcpy keeps the pattern exact, where a cast would convert 300.0 to the integer
// 300.
u32 fbits(float f) {
  u32 u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

class EnemyAction : public EnemyEnv {
 protected:
  void SetUp() override {
    // The base environment comes first, then the task entry, then one ctrl_task step. The
    // assertion stops a test before its body if no bullet work exists by then.
    EnemyEnv::SetUp();
    camera_at_origin();
    set_difficulty(2);
    entry_task_bullet(0);
    ctrl_task();
    ASSERT_NE(get_bullet_work(), nullptr);
  }
  static void set_difficulty(int d) {
    // Reads the whole configuration and writes it back, so only the difficulty changes. The
    // expected results in the missile word table hold for the value 2 set in SetUp.
    GameConfig g;
    get_game_config(&g);
    g.difficulty = i8(d);
    set_game_config(&g);
  }
  // An activated enemy of a kind at the origin facing -z, running acts.
  Enemy make(int kind, std::vector<EneAct> acts = {}) {
    // The enemy keeps a bare pointer into acts_, so the fixture must own the script. The next
    // make() replaces that storage: an enemy built earlier must not run its script after that.
    acts_ = std::move(acts);
    // The -1 entry closes the script, so a call without actions still gives the enemy a valid,
    // empty one.
    acts_.push_back({-1, 0, 0});
    Enemy e = active_enemy(kind, &dat_);
    e.id = make_enemy_id(0, 0, 1, 0);
    e.eneact = acts_.data();
    e.passage = 1;
    return e;
  }
  // Walks the pool by handle until it gets 0, which also covers an empty pool as h starts at 0.
  // The newest shot comes first, which is why the tests read element 0 right after firing.
  static std::vector<Bullet*> bullets() {
    std::vector<Bullet*> v;
    BLTH h = 0;
    get_bullet_list(&h, ~0u);
    for (; h; h = get_bullet_next(h, ~0u)) v.push_back(get_bullet_record(h));
    return v;
  }
  static int nb_bullets() { return int(bullets().size()); }

  EnemyCtrl ecw_{};
  EneDat dat_{};
  std::vector<EneAct> acts_;
};

// Giving the gun's current type again is the off switch. With type 6 on, word 6 turns it off and
// leaves the type at 6, while word 7 keeps it on and changes the type to 7.
TEST_F(EnemyAction, TheGunSwitchComparesTheWholeWord) {
  const struct {
    bool on;
    i32 gun_type;
    u32 word;
    bool on_after;
    i32 type_after;
  } cases[] = {
      {false, 0, 6, true, 6},
      {true, 6, 6, false, 6},
      {true, 6, 7, true, 7},
      // Difficulty bits never match the 16-bit type: the gun stays on.
      {true, 6, 6 | EA_LV_NM, true, 6},
  };
  for (auto c : cases) {
    Enemy e = make(ENE_ID_F5E, {{ENEACT_CMD_SHOT_VULCAN, 0, c.word}});
    e.flag.shot_vulcan = c.on;
    e.gun_type = c.gun_type;
    check_enemy_action(&ecw_, &e);
    EXPECT_EQ(bool(e.flag.shot_vulcan), c.on_after) << c.word;
    EXPECT_EQ(e.gun_type, c.type_after) << c.word;
  }
}

// The guns on the ground, at sea and on the posts are on from the load,
// with the gun type; aircraft and the alarm start with theirs off.
TEST_F(EnemyAction, GroundKindsStartWithTheirGunOn) {
  const struct {
    int kind;
    bool on;
  } cases[] = {{ENE_ID_AAA, true},  {ENE_ID_NSAM, true},  {ENE_ID_QSAMLAN, true}, {ENE_ID_SL, true},
               {ENE_ID_SHIP_L, true}, {ENE_ID_DDG, true}, {ENE_ID_F15E, false},   {ENE_ID_ALARM, false}};
  for (const auto& c : cases) {
    EneDat d{};
    d.ene_id = u8(c.kind);
    d.pmd_id = -1;
    Enemy e;
    load_enemy(&ecw_, &e, &d);
    EXPECT_EQ(bool(e.flag.shot_vulcan), c.on) << c.kind;
    // The type is checked only for guns that are on; for the others the test makes no claim about
    // it.
    if (c.on) {
      EXPECT_EQ(e.gun_type, ENEWP_TP_GUN) << c.kind;
    }
  }
}

// Whatever the placeholder placement holds: no ground record's script
// switches off the gun it starts with.
TEST_F(EnemyAction, ThePlaceholderGroundScriptsKeepTheirGunsOn) {
  write(fixtures::enedat_placeholder());
  load_enedat();
  int guns = 0;
  for (int stage = 0; stage < ENE_STAGE_NUM; ++stage) {
    const EneScnView scn = get_ene_scn(stage);
    if (!scn) continue;
    // The controller must point at the stage's scene before load_enemy reads a record from it.
    ecw_.enescn = scn;
    for (int k = 0; k < scn.cut_count(); ++k) {
      const EneCut* cut = scn.cut(k);
      for (int j = 0; j < scn.dat_count(cut); ++j) {
        const EneDat* d = scn.dat(cut, j);
        if (is_eneinfo_attr(d->ene_id, ENE_INFO_AIR)) continue;
        Enemy e;
        load_enemy(&ecw_, &e, d);
        // A record that starts with its gun off, or has no script, cannot show a script switching
        // the gun off, so it is left out of the count.
        if (!e.flag.shot_vulcan || !e.eneact) continue;
        ++guns;
        // An action runs once the enemy's frame reaches its time, so a huge frame makes the
        // complete script due in a single check.
        e.frame = 1e6f;  // the whole script
        check_enemy_action(&ecw_, &e);
        EXPECT_TRUE(e.flag.shot_vulcan) << "stage " << stage << " cut " << k << " record " << j << " kind "
                                        << int(d->ene_id);
      }
    }
  }
  // Without this the test would pass on a placement where each record was skipped.
  EXPECT_GT(guns, 0) << "the placement has ground guns with scripts";
}

TEST_F(EnemyAction, MissileWordsFireByDifficultyAndEachActionRunsOnce) {
  const struct {
    u32 word;
    bool fires;
  } cases[] = {{ENEWP_TP_MSL_C, true},
               {ENEWP_TP_MSL_C | EA_LV_NM, true},
               {ENEWP_TP_MSL_C | EA_LV_ES, true},
               {ENEWP_TP_MSL_C | EA_LV_HD, false},
               {ENEWP_TP_MSL_C | EA_LV_ES | EA_LV_NM, false}};
  for (auto c : cases) {
    reset_bullet_count(0);
    // The pool still holds missiles from earlier rows, so each row is judged by the difference.
    const int before = nb_bullets();
    Enemy e = make(ENE_ID_F5E, {{ENEACT_CMD_SHOT_MISSILE_NML, 5, c.word}});
    // The action is due at frame 5. Frame 4 must fire nothing, and of the two checks at frame 5
    // only the first may fire, so the count rises by one and not two.
    e.frame = 4;
    check_enemy_action(&ecw_, &e);
    EXPECT_EQ(nb_bullets(), before);
    e.frame = 5;
    check_enemy_action(&ecw_, &e);
    check_enemy_action(&ecw_, &e);
    EXPECT_EQ(nb_bullets(), before + (c.fires ? 1 : 0)) << std::hex << c.word;
    if (c.fires) {
      const Bullet* b = bullets().front();
      EXPECT_EQ(b->args.kind, BLT_KIND_MISSILE_EMY_UMI);
      EXPECT_EQ(b->args.mask, 0x14u);
      EXPECT_EQ(b->args.lockid, -2);
      EXPECT_EQ(b->args.base_coord, 4);
      EXPECT_FLOAT_EQ(b->args.lockon_rate, 0.6f);
      EXPECT_EQ(b->args.eid, e.id);
    }
  }
}

TEST_F(EnemyAction, BurstValuesApplyToOneMissileAndADisabledShotStillClearsThem) {
  Enemy e = make(ENE_ID_F5E, {{ENEACT_CMD_BSTMSL_DIST, 0, fbits(300)},
                              {ENEACT_CMD_BSTMSL_SIZE, 0, fbits(20)},
                              {ENEACT_CMD_SHOT_MISSILE_BS, 0, ENEWP_TP_MSL_A},
                              {ENEACT_CMD_SHOT_MISSILE_BS, 1, ENEWP_TP_MSL_A}});
  // The distance and size commands only store values on the enemy; the next burst missile takes
  // them along and clears them. The missile at frame 0 therefore carries 300 and 20, and the one
  // at frame 1, with no new values before it, carries 0 and 0.
  check_enemy_action(&ecw_, &e);
  ASSERT_EQ(nb_bullets(), 1);
  EXPECT_EQ(bullets()[0]->args.kind, BLT_KIND_BURST_MISSILE_EMY);
  EXPECT_FLOAT_EQ(bullets()[0]->args.burst_dist, 300);
  EXPECT_FLOAT_EQ(bullets()[0]->args.burst_size, 20);
  EXPECT_EQ(bullets()[0]->args.type, BLT_STR_TYPE_STRONG);
  e.frame = 1;
  check_enemy_action(&ecw_, &e);
  ASSERT_EQ(nb_bullets(), 2);
  EXPECT_FLOAT_EQ(bullets()[0]->args.burst_dist, 0);
  EXPECT_FLOAT_EQ(bullets()[0]->args.burst_size, 0);

  Enemy d = make(ENE_ID_F5E, {{ENEACT_CMD_BSTMSL_DIST, 0, fbits(300)},
                              {ENEACT_CMD_BSTMSL_SIZE, 0, fbits(20)},
                              {ENEACT_CMD_SHOT_MISSILE_BS, 0, ENEWP_TP_MSL_A}});
  // With shots disabled no missile enters the pool, so the count stays at 2, yet the stored values
  // must still be used up. Otherwise they would leak into a later missile.
  d.flag.disable_shot = 1;
  check_enemy_action(&ecw_, &d);
  EXPECT_EQ(nb_bullets(), 2);
  EXPECT_EQ(d.bst_dist, 0);
  EXPECT_EQ(d.bst_size, 0);
}

TEST_F(EnemyAction, TheLastEventOfAFrameStartsOnce) {
  int before = 0;
  // The request counter may already have a value, so the test takes it as a base.
  get_evt_last_request(nullptr, &before);
  Enemy e = make(ENE_ID_F5E, {{ENEACT_CMD_SET_EVT_ID, 0, 0x10003},
                              {ENEACT_CMD_SET_EVT_ID, 0, 0x20005},
                              {ENEACT_CMD_SET_EVT_CNT, 0, 30},
                              {ENEACT_CMD_PLAYER_DIST, 0, fbits(400)},
                              {ENEACT_CMD_BARREL_ANG_X, 0, fbits(90)},
                              {ENEACT_CMD_SET_EVT_ID, 2, 0x30001}});
  // Two event ids fall due in the same frame. Only the later, 0x20005, is requested, with the
  // count 30 from the command after it, and the counter goes up by one instead of two.
  check_enemy_action(&ecw_, &e);
  int n = 0;
  float cnt = 0;
  EXPECT_EQ(get_evt_last_request(&cnt, &n), 0x20005);
  EXPECT_EQ(n, before + 1);
  EXPECT_EQ(cnt, 30);
  EXPECT_EQ(e.sht_dist, 400);
  EXPECT_NEAR(e.l_ang.x, kPi / 2, 1e-5f);
  e.frame = 2;
  check_enemy_action(&ecw_, &e);
  EXPECT_EQ(get_evt_last_request(&cnt, &n), 0x30001);
  // The count of 30 belonged to the earlier request. An event without its own count command gets
  // -1.
  EXPECT_EQ(cnt, -1);
}

TEST_F(EnemyAction, GroundGunsFireEveryFiveFramesOnlyWithinRange) {
  Enemy e = make(ENE_ID_AAA);
  e.flag.shot_vulcan = 1;
  e.gun_type = ENEWP_TP_GUN;
  // The range is 500: at 600 the player is out of reach and 20 steps give no shot, at 400 the same
  // gun fires.
  e.sht_dist = 500;
  e.pldist = 600;
  for (int i = 0; i < 20; ++i) {
    e.frame += 1;
    ctrl_enemy_kind(&ecw_, &e);
  }
  EXPECT_EQ(nb_bullets(), 0);
  EXPECT_FLOAT_EQ(e.frame_ofst, e.frame + e.passage);  // the script sees time 0
  e.pldist = 400;
  std::vector<int> fired;
  for (int i = 0; i < 20; ++i) {
    const int before = nb_bullets();
    // This loop steps only ctrl_enemy_kind, so the mark left by a shot is cleared by hand before
    // each step.
    e.flag.is_shot_bullet = 0;
    ctrl_enemy_kind(&ecw_, &e);
    if (nb_bullets() > before) fired.push_back(i);
  }
  // Twenty steps at one shot in five give four shots, wherever in the interval the first one
  // falls.
  ASSERT_EQ(fired.size(), 4u);
  for (size_t k = 1; k < fired.size(); ++k) EXPECT_EQ(fired[k] - fired[k - 1], 5);
  EXPECT_EQ(bullets()[0]->args.kind, BLT_KIND_VULCAN_LAND_EMY);
  EXPECT_EQ(bullets()[0]->args.mask, 0x18u);
  EXPECT_TRUE(bullets()[0]->args.attr.b.nchk_fld);
}

TEST_F(EnemyAction, TheBarrelTurnsAtMostAQuarterTurnASecond) {
  Enemy e = make(ENE_ID_AAA);
  const Vector3f side(1000, 0, 0);  // a quarter turn to the right
  // The largest turn allowed in one frame, from a rate of a quarter turn a second.
  const float step = frmdt(kPi / 2);
  float last = 0;
  for (int i = 0; i < 30; ++i) {
    ctrl_gs_weapon_direction(&e, 8, &side, nullptr, nullptr);
    EXPECT_LE(std::fabs(e.l_ang.y - last), step + 1e-6f) << i;
    last = e.l_ang.y;
  }
  // Far from the target each frame uses the full step, so 30 frames add up to 30 steps. The loop's
  // upper bound alone would also pass for a barrel that never moved.
  EXPECT_NEAR(std::fabs(last), 30 * step, 1e-4f);
  // Close to the target it moves 40 % of the way.
  e.l_ang.y = -kPi / 2 + 0.01f;
  ctrl_gs_weapon_direction(&e, 8, &side, nullptr, nullptr);
  // The barrel starts 0.01 short of the target; 40 % of that is 0.004, which leaves 0.006. The
  // tolerance of 0.002 still excludes both no movement (0.01) and a jump onto the target (0).
  EXPECT_NEAR(e.l_ang.y, -kPi / 2 + 0.006f, 2e-3f);
}

TEST_F(EnemyAction, LaunchersAlternateFromTheSecondAndShipsLaunchStraightUp) {
  Enemy e = make(ENE_ID_F5E);
  shot_missile(&ecw_, &e, BLT_KIND_MISSILE_EMY_UMI, ENEWP_TP_MSL_C, 0, 0);
  // The index starts at 0 and has already moved to 1 after the first shot, then goes back and
  // forth.
  EXPECT_EQ(e.shot_lau_idx, 1);
  shot_missile(&ecw_, &e, BLT_KIND_MISSILE_EMY_UMI, ENEWP_TP_MSL_C, 0, 0);
  EXPECT_EQ(e.shot_lau_idx, 0);
  shot_missile(&ecw_, &e, BLT_KIND_MISSILE_EMY_UMI, ENEWP_TP_MSL_C, 0, 0);
  EXPECT_EQ(e.shot_lau_idx, 1);
  EXPECT_TRUE(e.flag.is_shot_bullet);

  Enemy s = make(ENE_ID_SHIP_L);
  // The barrel is deliberately off centre: if its angles were applied, the launch direction would
  // tilt away from (0, 1, 0).
  s.l_ang = Vector2f(0.5f, 0.5f);  // no barrel turn for a vertical launch
  shot_missile(&ecw_, &s, BLT_KIND_MISSILE_EMY_UMI, ENEWP_TP_MSL_C, 0, 0);
  const Bullet* b = bullets()[0];
  // The caller asks for the ordinary missile kind; for a ship it is swapped for a ship kind chosen
  // by the stage.
  EXPECT_EQ(b->args.kind,
            is_stage_absolute(-1) ? BLT_KIND_MISSILE_EMY_SHIP_KEI : BLT_KIND_MISSILE_EMY_SHIP_UMI);
  EXPECT_NEAR(b->args.dir.x, 0, 1e-5f);
  EXPECT_NEAR(b->args.dir.y, 1, 1e-5f);
  EXPECT_NEAR(b->args.dir.z, 0, 1e-5f);
}

TEST_F(EnemyAction, CarpetBombsSpreadWithinSixtyDegrees) {
  Enemy e = make(ENE_ID_B52G);
  float lo = 0, hi = 0;
  for (int i = 0; i < 64; ++i) {
    shot_missile(&ecw_, &e, BLT_KIND_CARPET_BOMB_EMY, ENEWP_TP_BOMB, 0, 0);
    const Bullet* b = bullets()[0];
    ASSERT_EQ(b->args.kind, BLT_KIND_CARPET_BOMB_EMY);
    EXPECT_FALSE(b->args.attr.b.obj_hit);
    // Measured from straight ahead: a direction of (0, 0, -1) gives 0, and the sign tells the
    // side. The limit 1.0472 is 60 degrees in radians.
    const float a = std::atan2(-b->args.dir.x, -b->args.dir.z);
    EXPECT_LE(std::fabs(a), 1.0472f);
    lo = std::min(lo, a), hi = std::max(hi, a);
  }
  // Staying under the limit is not enough, since bombs falling dead ahead would do that too. Over
  // 64 drops both sides must be reached by more than 0.3 radians.
  EXPECT_LT(lo, -0.3f);
  EXPECT_GT(hi, 0.3f);
}

TEST_F(EnemyAction, TheTailGunFiresOnlyInsideItsRearCone) {
  const struct {
    Vector3f player;
    bool fires;
  } cases[] = {{Vector3f(0, 0, 300), true}, {Vector3f(0, 0, -300), false}, {Vector3f(300, 0, 10), false}};
  for (auto c : cases) {
    Enemy e = make(ENE_ID_B52G);
    e.flag.shot_vulcan = 1;
    e.gun_type = ENEWP_TP_GUN_B;
    ecw_.ply3d = c.player;
    const int before = nb_bullets();
    // Several steps, so that a pause between shots is not mistaken for a gun that holds its fire.
    for (int i = 0; i < 10; ++i) ctrl_enemy_kind(&ecw_, &e);
    EXPECT_EQ(nb_bullets() > before, c.fires) << c.player.x << " " << c.player.z;
    if (c.fires) {
      EXPECT_EQ(bullets()[0]->args.kind, BLT_KIND_VULCAN_B52_EMY);
    }
  }
}

// The beam runs 320 units from the muzzle with radius 10; the radar does not
// aim, so only a player at its origin meets its beam.
TEST_F(EnemyAction, SearchlightBeamsFindThePlayer) {
  Vector3f muzzle, dir;
  {
    // A probe with no target gives the muzzle and direction of an unturned light, so the player
    // positions below are laid out along the real beam.
    Enemy probe = make(ENE_ID_SL);
    ASSERT_TRUE(ctrl_gs_weapon_direction(&probe, 8, nullptr, &muzzle, &dir));
  }
  // A point d units down the beam, then moved sideways along x; a negative d lies behind the
  // muzzle.
  auto along = [&](float d, float side) {
    Vector3f p;
    p.scaleAdd(d, dir, muzzle);
    p.x += side;
    return p;
  };
  const struct {
    int kind;
    Vector3f player;
    bool found;
  } cases[] = {{ENE_ID_SL, along(200, 0), true},       {ENE_ID_SL, along(200, 12), true},
               {ENE_ID_SL, along(200, 60), false},     {ENE_ID_SL, along(400, 0), false},
               {ENE_ID_SL, along(-100, 0), false},     {ENE_ID_QSAMRAD, along(200, 0), false},
               {ENE_ID_QSAMRAD, Vector3f(0, 0, 0), true}};
  // The player's own size counts towards the hit: 10 for the beam plus 3 gives 13, so 12 to the
  // side is still found and 60 is not.
  get_player(-1)->prm.coli_size = 3;
  for (auto c : cases) {
    // A find is never taken back by the light itself, so each row has to start from not found.
    set_player_find(false);
    Enemy e = make(c.kind);
    // The position is held both in the player and in the controller, and the two must agree.
    get_player(-1)->pos = ecw_.ply3d = c.player;
    ctrl_enemy_kind(&ecw_, &e);
    EXPECT_EQ(is_player_find(), c.found) << c.kind << " " << c.player.x << " " << c.player.z;
  }
  // A found player stays found; nothing is looked for on the continue screen.
  set_player_find(true);
  Enemy e = make(ENE_ID_SL);
  get_player(-1)->pos = ecw_.ply3d = along(200, 60);
  ctrl_enemy_kind(&ecw_, &e);
  EXPECT_TRUE(is_player_find());
  set_player_find(false);
  set_game_disable_mask(GAME_DISABLE_CONTINUE);
  // The same spot that was found in the first row of the table, so only the continue screen can
  // explain the player staying unseen.
  get_player(-1)->pos = ecw_.ply3d = along(200, 0);
  ctrl_enemy_kind(&ecw_, &e);
  EXPECT_FALSE(is_player_find());
}

// The damage smokes the model asks for, counted without an effect task.
int dmg_smokes = 0;
// Takes the place of the smoke-creating hook and counts damage smoke only; other smoke types pass
// uncounted.
EfHd count_dmg_smoke(EfcSmokeType type, EfcRelMatIndex, const EfcSmokeParam*) {
  if (type == EFC_SMOKE_TYPE_DMGSMK) ++dmg_smokes;
  return EfHd();
}

TEST_F(EnemyAction, AReenteringChaserHandsItsModelNoDamage) {
  // Starts from the current hooks and replaces one, leaving the rest as they were.
  AcEfcEnv env = get_ac_efc_env();
  env.smoke_create = count_dmg_smoke;
  set_ac_efc_env(&env);
  for (bool reent : {false, true}) {
    dmg_smokes = 0;
    Enemy e = make(ENE_ID_F4E);
    // Half the vitality is enough damage for the model to smoke. The first pass proves that, which
    // gives the silence of the second pass, with the flag set, its meaning.
    e.vital = e.info->vital / 2;
    e.achd = create_aircraft(e.info->plane_id, 0, ACPTN_FLIGHT, ACATTR_ENEMY, e.id);
    ASSERT_TRUE(e.achd);
    if (reent) e.pursuit.flag |= PUR_REENT_NODMG;
    ctrl_enemy_effect(&ecw_, &e);
    EXPECT_EQ(dmg_smokes > 0, !reent);
    destroy_aircraft(e.achd);
  }
  set_ac_efc_env(nullptr);
}

TEST_F(EnemyAction, NoShotWhileStagesConnect) {
  get_game_mode_work()->obs.stage_connect = 1;
  EXPECT_FALSE(shot_enemy_bullet(BLT_KIND_VULCAN_EMY, ENEWP_TP_GUN, 1, Vector3f(0, 0, 0), Vector3f(0, 0, -1),
                                 0, 0, false));
  get_game_mode_work()->obs.stage_connect = 0;
  // The stages no longer connect here, yet this kind is still refused.
  EXPECT_FALSE(shot_enemy_bullet(BLT_KIND_VULCAN_AUTH, ENEWP_TP_GUN, 1, Vector3f(0, 0, 0), Vector3f(0, 0, -1),
                                 0, 0, false));
  EXPECT_TRUE(shot_enemy_bullet(BLT_KIND_VULCAN_EMY, ENEWP_TP_GUN, 1, Vector3f(0, 0, 0), Vector3f(0, 0, -1),
                                0, 0, true));
  EXPECT_EQ(bullets()[0]->args.base_coord, 5);
  // One bullet after three calls: the two refused shots left nothing in the pool.
  EXPECT_EQ(nb_bullets(), 1);
}

}  // namespace
