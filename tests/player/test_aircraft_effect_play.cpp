// The aircraft effects through the real effect service in the running
// application: a fighter banking with vapour and boost flame and an enemy
// burning at vital 0.4 by day, a searchlight and an alarm lamp with a lit
// fighter at night. The pictures are kept under build/.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "core/matrix.h"
#include "core/task.h"
#include "effect/effect.h"
#include "effect/particle.h"
#include "effect/smoke.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/play_harness.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "mode/mode_env.h"
#include "player/aircraft.h"
#include "player/aircraft_effect.h"
#include "render/light.h"
#include "render/objset.h"
#include "core/screen.h"
#include "stage/oso.h"
#include "stage/scnenv_data.h"

namespace {

using fixtures::PlayHarness;

// One machine placed in front of the switching camera each frame.
struct Shown {
  AcHd h;
  Vector3f at;   // in view space
  Vector3f rot;  // radians, Z then Y then X
  u32 flag;
  float vital;
  Matrix4f mat;
};
std::vector<Shown> shown;

void drive(void*) {
  Matrix4f imat;
  imat.setIdentity();
  if (push_camera(CAMERA_ID_SWITCHING)) get_camera_inverse_matrix(&imat);
  pop_camera();
  for (Shown& s : shown) {
    AcState st;
    st.flag = ACST_DISPLAY | s.flag;
    st.speed_ratio = 0.8f;
    st.vital_ratio = s.vital;
    st.rot = s.rot;
    s.mat = imat;
    s.mat.mul_translate(s.at);
    s.mat.mul_rotate_z(s.rot.z);
    s.mat.mul_rotate_y(s.rot.y);
    s.mat.mul_rotate_x(s.rot.x);
    st.mat = s.mat;
    st.pos.set(s.mat.m03, s.mat.m13, s.mat.m23);
    st.base_pos = st.pos;
    Vector3f nose;
    s.mat.transform(Vector3f(0, 0, -1), &nose);
    st.vel = nose;
    ctrl_aircraft(s.h, &st);
  }
}

void draw(void*) {
  for (const Shown& s : shown) {
    push_set_light(LIGHT_ID_PLAYER);
    prj_push_multi_matrix(s.mat);
    disp_aircraft(s.h, ACLOD_L);
    prj_pop_matrix();
    pop_light();
  }
}

bool live(EfHd h) { return efc_get_effect(h) != nullptr; }

class AircraftEffectPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR))
      GTEST_SKIP() << "needs a display (xvfb-run)";
    init_game_mode_work();
    PlayHarness::use_stand_in_game_sequence();
    PlayHarness::run(1);
  }
  void TearDown() override {
    if (task_) close_task(task_);
    for (Shown& s : shown) destroy_aircraft(s.h);
    shown.clear();
    unset_scnenv_data();
    // The effect tasks the game's start step opens and its end closes.
    if (THD t = find_task_uid(EFC_OSO_TASK_UID)) close_task(t);
    for (int tid : {TID_EFFECT, TID_PARTICLE, TID_OSO})
      if (THD t = find_task_tid(tid)) close_task(t);
    if (PlayHarness::game_tasks_open()) PlayHarness::end_game();
    PlayHarness::run(1);
  }
  void open(int stage) {
    PlayHarness::begin_game(stage, 0);
    entry_task_oso(0);
    entry_task_particle(0);
    entry_task_effect(0);
    // The machines' models: resident sets of the game, kept for the process.
    for (OBJSET_INDEX set : kSets)
      if (!is_objset_available(set)) load_objset(set);
    PlayHarness::run(5);
    task_ = open_user_task(fourcc("ACEF"), 0, TASK_PRIO_08);
    set_task_func(task_, nullptr, drive, nullptr, draw);
  }
  AirCraft* add(ACID acid, u32 attr, Vector3f at, Vector3f rot, u32 flag = 0, float vital = 1) {
    const AcHd h = create_aircraft(acid, 0, ACPTN_FLIGHT, attr, int(shown.size()));
    shown.push_back({h, at, rot, flag, vital, Matrix4f().setIdentity()});
    return get_aircraft(h);
  }
  void keep_picture(const std::string& name) {
    PlayHarness::run(1, {}, true);
    const int w = int(get_screen_width()), h = int(get_screen_height());
    EXPECT_TRUE(fixtures::write_bmp(std::string(KZR_BUILD_DIR) + "/" + name,
                                    fixtures::read_pixels(0, 0, w, h), w, h));
  }
  static constexpr OBJSET_INDEX kSets[] = {OBJSET_ACF14, OBJSET_ACENM, OBJSET_ENM};
  THD task_ = nullptr;
};

TEST_F(AircraftEffectPlay, BankingFighterAndBurningEnemyByDay) {
  open(0);
  set_scnenv_data(SCNENV_ID_SEA01);
  ASSERT_NE(get_scnenv_timezone(get_main_mode(), get_stage_id()), SCN_ENV_TIMEZONE_NIGHT);
  efc_clear_request_count_smoke();
  AirCraft* f = add(ACID_F14D, ACATTR_PLAYER, Vector3f(-6, -3, -40), Vector3f(0.1f, 0, 0.6f), ACST_BOOST);
  AirCraft* e = add(ACID_F4E, ACATTR_ENEMY, Vector3f(9, 2, -55), Vector3f(0, 0.4f, 0), 0, 0.4f);
  ASSERT_TRUE(f && e);
  PlayHarness::run(40, {}, true);
  EXPECT_TRUE(live(f->efhd_vapor[0]) && live(f->efhd_vapor[1]));
  EXPECT_TRUE(live(f->efhd_boost[0]) && live(f->efhd_boost[1]));
  EXPECT_EQ(f->boost_ratio, 1.0f);
  int fires = 0, smokes = 0;
  for (int i = 0; i < AC_DMG_PNT_MAX; ++i) {
    // The enemy's built-in list: smoke, fire, spark.
    if (i == 0) smokes += live(e->efhd_dmg[i]);
    if (i == 1) fires += live(e->efhd_dmg[i]);
  }
  EXPECT_EQ(fires, 1);
  EXPECT_EQ(smokes, 1);
  EXPECT_GT(efc_request_count_smoke(EFC_SMOKE_TYPE_VAPOR2), 0);
  EXPECT_GT(efc_request_count_smoke(EFC_SMOKE_TYPE_DMGFIRE), 0);
  keep_picture("aircraft_effect_day.bmp");
  // Level again: the trails die out and free their slots by themselves.
  shown[0].rot.set(0, 0, 0);
  PlayHarness::run(300);
  EXPECT_FALSE(f->efhd_vapor[0]);
  EXPECT_FALSE(f->efhd_vapor[1]);
}

TEST_F(AircraftEffectPlay, SearchlightAlarmAndLightsAtNight) {
  open(3);
  set_scnenv_data(SCNENV_ID_ICE02);
  ASSERT_EQ(get_scnenv_timezone(get_main_mode(), get_stage_id()), SCN_ENV_TIMEZONE_NIGHT);
  AirCraft* sl = add(ACID_SL, ACATTR_ENEMY, Vector3f(-8, -6, -45), Vector3f(0, 3.14159f - 0.3f, 0));
  AirCraft* al = add(ACID_ALARM, ACATTR_ENEMY, Vector3f(8, -8, -40), Vector3f(0, 0, 0), ACST_SP_EFCT);
  AirCraft* f =
      add(ACID_F14D, ACATTR_PLAYER | ACATTR_EFCT_LIGHT_B, Vector3f(0, 3, -35), Vector3f(0, 0.3f, 0));
  ASSERT_TRUE(sl && al && f);
  PlayHarness::run(30, {}, true);
  EXPECT_GT(sl->efcprm.sl.plane_alpha, 0.0f);
  EXPECT_EQ(sl->efcprm.sl.cone_alpha, 1.0f);
  EXPECT_EQ(al->efcprm.alarm.alpha, 1.0f);
  EXPECT_GT(al->efcprm.alarm.rot_y, 0.0f);
  for (int i = 0; i < 10; ++i) {
    EXPECT_TRUE(live(f->efhd_light[i])) << i;
    EXPECT_TRUE(live(f->efhd_light_blur[i])) << i;
  }
  keep_picture("aircraft_effect_night.bmp");
  // Destroyed with its effects open: every record closes with it.
  const EfHd light = f->efhd_light[0];
  destroy_aircraft(shown[2].h);
  shown.pop_back();
  PlayHarness::run(2);
  EXPECT_FALSE(live(light));
}

}  // namespace
