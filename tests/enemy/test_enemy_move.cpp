// One enemy's motion: the time factor, the placement methods over a test
// camera, path ends, the relative-move adjustment, the display scale, the
// grow-in, the avoidance push and the fly-by sound.
#include <cmath>

#include "camera/camera.h"
#include "core/pause.h"
#include "enemy/enemy_move.h"
#include "enemy/enemy_query.h"
#include "enemy_env.h"
#include "fixtures/field_builder.h"
#include "fixtures/pmd_builder.h"
#include "core/screen.h"
#include "sound/sound_env.h"
#include "stage/field.h"

namespace {

class EnemyMove : public EnemyEnv {
 protected:
  void SetUp() override {
    EnemyEnv::SetUp();
    camera_at_origin();
    init_global_time(nullptr);
    Player* p = get_player(-1);
    p->speed_ratio = 0;
    p->axisx = 0;
    p->spd = Vector3f(0, 0, 0);
  }
  // pmd.bin with path 0: 10 frames from (0, 0, 0) to (0, 0, -5).
  void write_paths() {
    const float a[3] = {0, 0, 0}, b[3] = {0, 0, -5};
    ASSERT_TRUE(fixtures::write_file(dir_ + "/rom/pmd.bin",
                                     fixtures::build_pmd({fixtures::path_line("p", a, b, 10)})));
  }
};

TEST_F(EnemyMove, TheClockRunsWithThePlayersSpeed) {
  const struct { float ratio, factor; } cases[] = {{0, 1}, {-1, 0.8f}, {1, 1.4f}, {0.5f, 1.2f}, {-10, 0.1f}};
  for (auto c : cases) {
    get_player(-1)->speed_ratio = c.ratio;
    EXPECT_NEAR(get_ene_plyspd_psgrt(), c.factor, 1e-6f) << c.ratio;
  }
  // In the task: a normal record takes the factor, a record that ignores the
  // player's speed runs on the global time.
  write(one_scene(
      {{{ENE_CUT_ABS, 0, 0}, {rec(ENE_ID_F5E, ENE_ATTR_INDEPEND), rec(ENE_ID_F5E, ENE_ATTR_PURSUIT_EMY)}}}));
  get_player(-1)->speed_ratio = 1;
  start(0, 0, 0);
  frame(0);
  ASSERT_EQ(get_global_time_passage(), 1.0f);
  EXPECT_NEAR(get_enemy_passage(make_enemy_id(0, 0, 1, 0)), 1.4f, 1e-6f);
  EXPECT_NEAR(get_enemy_passage(make_enemy_id(0, 0, 1, 1)), 1.0f, 1e-6f);
}

TEST_F(EnemyMove, EachPositioningMethodPlacesTheRecord) {
  Player* p = get_player(-1);
  p->trip = Vector3f(10, 7, -50);
  p->pos = Vector3f(3, 4, 5);
  Vector2f vp;
  get_camera_vpoint_offset(&vp);
  const float f = get_camera_focus(), k = 100 / f;
  const struct {
    u32 attr;
    Vector3f want;
  } cases[] = {
      {ENE_ATTR_SCR, Vector3f((20 - vp.x) * k, (-30 - vp.y) * k, -100)},
      {ENE_ATTR_GLO, Vector3f(20 - 10, -30, -100 + 50)},
      {ENE_ATTR_ABS, Vector3f(20 - 10, -30, -100 + 50)},
      {ENE_ATTR_LOC, Vector3f(20 + 3, -30 + 4, -100 + 5)},
      {0, Vector3f(20, -30, -100)},
  };
  for (auto c : cases) {
    fixtures::EneDatDesc r = rec(ENE_ID_F5E, i32(c.attr | ENE_ATTR_INDEPEND));
    r.x = 20, r.y = -30, r.z = -100;
    write(one_scene({{{ENE_CUT_ABS, 0, 0}, {r}}}));
    start(0, 0, 0);
    frame(0);
    Vector3f pos;
    ASSERT_TRUE(get_enemy_position(make_enemy_id(0, 0, 1, 0), &pos)) << c.attr;
    EXPECT_NEAR(pos.x, c.want.x, 1e-3f) << c.attr;
    EXPECT_NEAR(pos.y, c.want.y, 1e-3f) << c.attr;
    EXPECT_NEAR(pos.z, c.want.z, 1e-3f) << c.attr;
    EXPECT_EQ(get_enemy_flag_world(make_enemy_id(0, 0, 1, 0)), (c.attr & (ENE_ATTR_ABS | ENE_ATTR_GLO)) != 0);
    dest_task();
    init_task(nullptr, nullptr);
  }
  // The SCR formula serves any screen position while the task runs.
  Vector3f w;
  EXPECT_FALSE(calc_enepos_screen2world_ext(Vector3f(20, -30, -100), &w));
}

TEST_F(EnemyMove, ALoopPathRestartsAndAnEndedPathClosesTheEnemy) {
  write_paths();
  fixtures::EneDatDesc once = rec(ENE_ID_F5E, ENE_ATTR_INDEPEND | ENE_ATTR_ORIGINAL);
  once.z = -100;
  once.pmd_id = 0;
  fixtures::EneDatDesc loop = once;
  loop.flag |= ENE_ATTR_LOOP;
  write(one_scene({{{ENE_CUT_ABS, 0, 0}, {once, loop}}}));
  EnemyCtrl* ecw = start(0, 0, 0);
  ASSERT_NE(ecw, nullptr);
  const i32 a = make_enemy_id(0, 0, 1, 0), b = make_enemy_id(0, 0, 1, 1);
  bool reached = false, restarted = false;
  int a_gone = -1;
  for (int i = 0; i < 30; ++i) {
    frame(0);
    if (a_gone < 0 && !find_enemy(ecw, a)) a_gone = i;
    const float f = get_enemy_pmh_frame(b);
    Vector3f pos;
    ASSERT_TRUE(get_enemy_position(b, &pos)) << i;
    EXPECT_NEAR(pos.z, -100 - f / 2, 1e-3f) << i;
    if (f == 10) reached = true;
    if (reached && f < 10) restarted = true;
  }
  // The path without LOOP ends after its 10 frames and its enemy is closed
  // with its vital (no kill); the LOOP path starts again.
  EXPECT_GE(a_gone, 9);
  EXPECT_LE(a_gone, 12);
  EXPECT_TRUE(reached);
  EXPECT_TRUE(restarted);
  int v = 0;
  ASSERT_TRUE(get_enemy_vital(b, &v));
  EXPECT_GT(v, 0);
  EXPECT_TRUE(wind_enemy_pathmotion(b, 4));
  EXPECT_FLOAT_EQ(get_enemy_pmh_frame(b), 4);
  EXPECT_FALSE(wind_enemy_pathmotion(-1, 4));
  EXPECT_FALSE(wind_enemy_pathmotion(a, 4));
  Vector3f w;
  ASSERT_TRUE(calc_enepos_screen2world_ext(Vector3f(0, 0, -50), &w));
  EXPECT_NEAR(w.z, -50, 1e-4f);
  change_enemy_positioning_method(b, ENE_ATTR_GLO);
  EXPECT_TRUE(get_enemy_flag_world(b));
  change_enemy_positioning_method(b, ENE_ATTR_LOC);
  EXPECT_FALSE(get_enemy_flag_world(b));
}

TEST_F(EnemyMove, HoldingTheStickFadesTheSidewaysMotionAndLettingGoReversesIt) {
  EnemyCtrl ecw{};
  ecw.axisx_ratio = 1;
  Player* p = get_player(-1);
  p->axisx = 1;
  p->spd = Vector3f(1, 0, 0);
  for (int i = 0; i < 300; ++i) treat_enemy_first(&ecw);
  EXPECT_FLOAT_EQ(ecw.axisx_ratio, 0.5f);
  p->axisx = 0;  // let go while still drifting right
  for (int i = 0; i < 250; ++i) {
    treat_enemy_first(&ecw);
    ASSERT_NEAR(ecw.axisx_ratio, -float(i) / 120, 1e-5f) << i;
  }
  for (int i = 0; i < 60; ++i) treat_enemy_first(&ecw);
  EXPECT_FLOAT_EQ(ecw.axisx_repeat_r, 0);
  EXPECT_FLOAT_EQ(ecw.axisx_ratio, 1);
  EXPECT_FALSE(ecw.b_axisx);
}

TEST_F(EnemyMove, TheValleyCurveScalesByDistanceAndTheRecordGrowsIn) {
  EnemyCtrl ecw{};
  EneDat dat{};
  dat.wait_time = 60;
  Enemy e;
  e.data = &dat;
  e.ene_id = ENE_ID_F5E;
  e.info = get_ene_info(ENE_ID_F5E);
  e.pos = Vector3f(0, 0, -700);
  e.pos2d = Vector3f(0, 0, -1);
  e.flag.dist_scale = 1;
  get_game_mode_work()->stage_id = 2;  // a valley
  float want = 3.05f;
  calc_ac_disp_modificator(e.info->plane_id, e.pos, 3.05f, &want);
  make_enemy_matrix(&ecw, &e);
  EXPECT_NEAR(e.scale, want, 1e-4f);
  // Behind the camera the curve does not apply.
  e.pos2d.z = 1;
  float plain = 1;
  calc_ac_disp_modificator(e.info->plane_id, e.pos, 1, &plain);
  make_enemy_matrix(&ecw, &e);
  EXPECT_NEAR(e.scale, plain, 1e-4f);
  // Grow-in outside the absolute stages: 0 at the full wait, half way at 30.
  get_game_mode_work()->stage_id = 0;
  ASSERT_FALSE(is_stage_absolute(-1));
  e.flag.dist_scale = 0;
  const struct { float wait, part; } cases[] = {{60, 0}, {30, 0.5f}, {15, 0.75f}, {0, 1}};
  for (auto c : cases) {
    e.wait = c.wait;
    make_enemy_matrix(&ecw, &e);
    EXPECT_NEAR(e.scale, plain * c.part, 1e-4f) << c.wait;
  }
  EXPECT_EQ(calc_delay_limit(0, 1, 0.4f, -1, 0.1f), 0.1f);
  EXPECT_EQ(calc_delay_limit(0, -1, 0.4f, -1, 0.1f), -0.1f);
  EXPECT_NEAR(calc_delay_limit(0, 1, 0.4f, -1, 0), 0.4f, 1e-6f);
}

TEST_F(EnemyMove, AZeroLengthPathIsNotStretched) {
  EnemyCtrl ecw{};
  const float a[3] = {0, 0, 0};
  ASSERT_TRUE(
      fixtures::write_file(dir_ + "/rom/pmd.bin", fixtures::build_pmd({fixtures::path_line("p", a, a, 10)})));
  ASSERT_TRUE(load_path_motion());
  EneDat dat{};
  dat.pmd_id = 0;
  dat.pmd_spd = 1;
  Enemy e;
  e.data = &dat;
  e.info = get_ene_info(ENE_ID_F5E);
  e.pos = Vector3f(0, 0, -100);
  init_enemy_path_motion(&ecw, &e);
  EXPECT_TRUE(e.flag.pmh);
  EXPECT_EQ(e.pmh_scl, 1.0f);
  free_path_motion();
}

TEST_F(EnemyMove, AnEnemyWithItsOwnFieldIsPushedOutOfThePlayersWay) {
  ASSERT_TRUE(
      fixtures::write_file("rom/fld_pln.bin", fixtures::build_field_set(fixtures::fld_plane_hulls())));
  ASSERT_EQ(fldInit(), 1);
  EnemyCtrl ecw{};
  ecw.axisx_ratio = 1;
  EneDat dat{};
  dat.pmd_id = -1;
  Enemy e = active_enemy(ENE_ID_XB70, &dat);
  e.pos = Vector3f(0, 0, -40);
  e.achd = create_aircraft(e.info->plane_id, 0, ACPTN_FLIGHT, ACATTR_ENEMY, 1);
  ASSERT_NE(get_ac_fldid(e.achd), 0);
  e.culling.r = 30;  // the hull's reach (no model set is loaded here)
  Player* p = get_player(-1);
  p->prm.coli_size = 4;
  const float r = 4;
  // The player's half ball a quarter of its radius above the hull's top face.
  p->airplane_pos = Vector3f(0, 4.5f + 0.25f * r, -40);
  e.pos2d.z = -1;
  make_enemy_matrix(&ecw, &e);
  ASSERT_TRUE(check_enemy_avoid_player(&ecw, &e));
  EXPECT_TRUE(e.flag.hit_player);
  EXPECT_NEAR(e.avoid_ofst.y, -0.25f * r, 1e-3f);
  EXPECT_NEAR(e.pos.y, -0.25f * r, 1e-3f);
  EXPECT_NEAR(e.mat.m13, e.pos.y, 1e-4f);
  // Once clear of the player the push decays a hundredth a frame.
  p->airplane_pos = Vector3f(0, 500, -40);
  const float pushed = e.avoid_ofst.y;
  ctrl_enemy(&ecw, &e);
  EXPECT_FALSE(e.flag.hit_player);
  ctrl_enemy(&ecw, &e);
  EXPECT_NEAR(e.avoid_ofst.y, pushed * 0.99f, 1e-5f);
  ctrl_enemy(&ecw, &e);
  EXPECT_NEAR(e.avoid_ofst.y, pushed * 0.99f * 0.99f, 1e-5f);
  // A model without a field is not tested.
  Enemy f = e;
  f.achd = ACHD_NULL;
  EXPECT_FALSE(check_enemy_avoid_player(&ecw, &f));
  destroy_aircraft(e.achd);
  fldFreeSet(7);
}

}  // namespace

namespace {

// The sounds of flying past, on the sound module's capture sink.
class EnemyFlyBy : public sndtest::SoundEnv {
 protected:
  void SetUp() override {
    sndtest::SoundEnv::SetUp();
    init_game_mode_work();
    init_player(0);
    init_global_time(nullptr);
    camera_at_origin();
  }
  static bool requested(int code) {
    const SoundWork* w = get_sound_work();
    for (int i = 0; i < w->se_req_count; ++i)
      if (w->se_req_buf[i].code == code && !w->se_req_buf[i].cancel) return true;
    return false;
  }
};

TEST_F(EnemyFlyBy, CrossingTheDepthOfTenRequestsTheFlyBy) {
  EnemyCtrl ecw{};
  EneDat dat{};
  dat.pmd_id = -1;
  Enemy e = active_enemy(ENE_ID_F5E, &dat);
  e.vel = Vector3f(0, 0, -1);  // flying towards the camera's back
  e.pos = Vector3f(0, 0, -20);
  e.pos2d = Vector3f(0, 0, -30);  // last frame's depth
  ctrl_enemy(&ecw, &e);
  ASSERT_NEAR(e.pos2d.z, -20, 1e-3f);
  EXPECT_FALSE(requested(0x10066));
  e.pos = Vector3f(0, 0, -5);
  ctrl_enemy(&ecw, &e);
  ASSERT_NEAR(e.pos2d.z, -5, 1e-3f);
  EXPECT_TRUE(requested(0x10066));
  EXPECT_TRUE(requested(0x10004));
  EXPECT_FALSE(requested(0x10026));
}

}  // namespace
