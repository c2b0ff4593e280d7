#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "camera/camera.h"
#include "camera/pathmot.h"
#include "core/file.h"
#include "core/pause.h"
#include "core/system.h"
#include "core/task.h"
#include "fixtures/bytes.h"
#include "fixtures/base_drive.h"
#include "fixtures/pmd_builder.h"
#include "mode/game.h"
#include "render/filter.h"
#include "core/screen.h"
#include "stage/scene.h"
#include "stage/scnenv.h"
#include "stage/sky.h"

namespace {

// The scene task on a scheduler of its own; no models are present, so every
// object set fails to load at once and every field counts as prepared.
class SceneTask : public ::testing::Test {
 protected:
  void SetUp() override {
    set_screen_size(1280, 720);
    init_camera();
    init_system_work();
    init_pause();
    init_task(nullptr, nullptr);
    set_base_frame(BaseFrame{});
  }
  // The stage the tests chose goes with them.
  void TearDown() override {
    dest_task();
    init_game_mode_work();
  }
  static void start(int stage) {
    get_game_mode_work()->stage_id = stage;
    entry_task_scene(0);
    ASSERT_NE(get_scene_work(), nullptr);
  }
  static void frames(int n) {
    for (int i = 0; i < n; ++i) ctrl_task();
  }
  static Scene* s() { return get_scene_work(); }
};

TEST_F(SceneTask, WithoutTheTaskQueriesAnswerTheirDefaults) {
  EXPECT_EQ(get_scene_stage_id(), -1);
  EXPECT_FALSE(is_scene_prepared());
  EXPECT_FALSE(is_scene_connect_stable());
  EXPECT_EQ(get_stage_height(), 0.0f);
  EXPECT_EQ(get_field_speed_ratio_dw(), 1.0f);
  Vector3f p;
  EXPECT_EQ(get_scene_baseline_position(Vector3f(0, 0, 0), -1, &p), -1);
  EXPECT_NE(get_filter_param_dw(), nullptr);
  // The scene calls of a cut-scene hook do nothing without the task: no
  // task opens and the queries keep their defaults.
  const int tasks = get_task_count();
  push_scene(3);
  pop_scene();
  skip_scene();
  EXPECT_EQ(get_task_count(), tasks);
  EXPECT_EQ(get_scene_work(), nullptr);
  EXPECT_EQ(get_scene_stage_id(), -1);
  EXPECT_FALSE(is_scene_prepared());
}

TEST_F(SceneTask, OpensTheStageAndItsSky) {
  start(8);
  EXPECT_EQ(get_scene_stage_id(), 8);
  EXPECT_TRUE(s()->field.flag & SCN_FLD_READY);
  EXPECT_TRUE(s()->field.flag & SCN_FLD_CTRL);
  EXPECT_EQ(s()->sky_objid, sky_objid("dst01"));
  ASSERT_NE(get_sky_entry(s()->sky_objid), nullptr);
  EXPECT_EQ(get_sky_entry(s()->sky_objid)->color_scale.a, 1.0f);
}

TEST_F(SceneTask, BaseSpeedMovesTheFieldAndCanBeHeldForOnePass) {
  start(0);
  BaseFrame b{};
  b.speed = Vector3f(0, 0, -100);
  set_base_frame(b);
  frames(1);
  EXPECT_FLOAT_EQ(s()->field.trip.z, -300);  // speed ratio 3
  disable_scene_basespeed();
  frames(1);
  EXPECT_FLOAT_EQ(s()->field.trip.z, -300);
  frames(1);
  EXPECT_FLOAT_EQ(s()->field.trip.z, -600);
}

// The whole road of a stage change, with the state of every pass.
TEST_F(SceneTask, StageChangeWalksItsStates) {
  start(0);
  const OBJID sea_sky = s()->sky_objid;
  request_scene_connect(true, false);
  frames(1);
  EXPECT_EQ(s()->conn_stat, 1);
  EXPECT_TRUE(s()->field_connect.flag & SCN_FLD_USE);
  EXPECT_TRUE(s()->connect_absolute);  // no fuel supply: the small valley field
  EXPECT_EQ(s()->field_connect.stage_id, -1);
  EXPECT_TRUE(s()->field_connect.flag & SCN_FLD_CONNECT_VALLEY);
  int closing = 0;
  while (s()->conn_stat == 2 || s()->conn_req == 2) {
    frames(1);
    ++closing;
    ASSERT_LT(closing, 200);
  }
  EXPECT_NEAR(closing, 121, 1);  // 120 passes of 1/120, then the pass that enters state 3
  EXPECT_EQ(s()->conn_stat, 3);
  EXPECT_TRUE(is_scene_connect_stable());
  EXPECT_FALSE(s()->field.flag & SCN_FLD_USE);  // the old stage is gone behind the clouds
  EXPECT_TRUE(s()->field_connect.flag & SCN_FLD_DRAW);
  EXPECT_EQ(get_scene_stage_id(), 0);           // the game's stage meanwhile
  frames(3);
  EXPECT_EQ(s()->conn_stat, 3);                 // waits for the next stage
  request_scene(8, 1);
  frames(1);
  EXPECT_EQ(s()->conn_stat, 3);
  EXPECT_TRUE(s()->field_next.flag & SCN_FLD_USE);
  EXPECT_EQ(s()->sky_objid_next, sky_objid("dst01"));
  ASSERT_NE(get_sky_entry(s()->sky_objid_next), nullptr);
  EXPECT_EQ(get_sky_entry(s()->sky_objid_next)->color_scale.a, 0.0f);
  frames(1);
  EXPECT_EQ(s()->conn_stat, 4);
  EXPECT_TRUE(is_scene_prepared());
  frames(2);
  EXPECT_EQ(s()->conn_stat, 4);  // the director still holds the connection
  request_scene_connect(false, false);
  frames(1);
  EXPECT_EQ(s()->conn_stat, 5);  // swapped in the same pass
  EXPECT_EQ(s()->field.stage_id, 8);
  EXPECT_EQ(get_scene_stage_id(), 8);
  EXPECT_FALSE(s()->field_next.flag & SCN_FLD_USE);
  EXPECT_EQ(get_sky_entry(sea_sky), nullptr);  // the old sky is released
  EXPECT_EQ(get_sky_entry(s()->sky_objid)->color_scale.a, 1.0f);
  int opening = 0;
  while (s()->conn_stat != 0) {
    frames(1);
    ++opening;
    ASSERT_LT(opening, 100);
  }
  EXPECT_NEAR(opening, 30, 1);
  EXPECT_FALSE(s()->field_connect.flag & SCN_FLD_USE);
  EXPECT_TRUE(is_scene_prepared());
}

TEST_F(SceneTask, ImmediateConnectionSkipsTheFadeOut) {
  start(0);
  request_scene_connect(true, false);
  request_scene(13, 1);  // waits until the clouds are closed
  frames(125);
  EXPECT_GE(s()->conn_stat, 4);
  request_scene_connect(false, true);
  frames(2);  // swap with the clouds gone at once, then the state-6 pass that ends it
  EXPECT_EQ(s()->conn_stat, 6);
  EXPECT_EQ(s()->conn_req, 0);
  EXPECT_FALSE(s()->field_connect.flag & SCN_FLD_USE);
  EXPECT_EQ(get_scene_stage_id(), 13);
}

TEST_F(SceneTask, StageIdsOutsideTheTableAreRefused) {
  start(0);
  for (int bad : {-1, 38, 1000, -7}) {
    request_scene(bad, 0);
    EXPECT_EQ(s()->stage_id_next, -1) << bad;
    push_scene(bad);
    EXPECT_FALSE(s()->field_stack.flag & SCN_FLD_USE) << bad;
  }
  dest_task();
  init_task(nullptr, nullptr);
  get_game_mode_work()->stage_id = 40;
  entry_task_scene(0);
  EXPECT_FALSE(get_scene_work()->field.flag & SCN_FLD_USE);
  frames(2);
}

TEST_F(SceneTask, PushAndPopRestoreTheField) {
  start(6);
  BaseFrame b{};
  b.speed = Vector3f(0, 0, -50);
  set_base_frame(b);
  frames(10);
  const Vector3f trip = s()->field.trip;
  const OBJID sky = s()->sky_objid;
  push_scene(21);
  EXPECT_EQ(s()->field.stage_id, 21);
  EXPECT_EQ(s()->field_stack.stage_id, 6);
  push_scene(3);  // a second push does nothing
  EXPECT_EQ(s()->field.stage_id, 21);
  frames(5);
  EXPECT_FLOAT_EQ(s()->field_stack.trip.z, trip.z);  // the pushed stage does not move
  pop_scene();
  EXPECT_EQ(s()->field.stage_id, 6);
  EXPECT_FLOAT_EQ(s()->field.trip.z, trip.z);
  EXPECT_FALSE(s()->field_stack.flag & SCN_FLD_USE);
  EXPECT_NE(get_sky_entry(sky), nullptr);
  pop_scene();  // nothing pushed
  EXPECT_EQ(s()->field.stage_id, 6);
}

TEST_F(SceneTask, SkipOverAZeroSizeStageSettles) {
  start(24);
  frames(1);
  skip_scene();  // the player's trip is zero and the units have no size: returns at once
  EXPECT_EQ(s()->field.area_z, 0);
}

// The screen filter row follows the environment id; a KALDER frame counts only in that mode.
TEST_F(SceneTask, FilterRowsByEnvironment) {
  start(0);
  frames(1);
  EXPECT_EQ(get_filter_param_dw(), get_scn_flt_dat(0));
  EXPECT_STREQ(get_scn_flt_dat(2)->name, "flt_req_vly01");
  EXPECT_STREQ(get_scn_flt_dat(26)->name, "flt_req_stg23");
  EXPECT_FLOAT_EQ(get_scn_flt_dat(10)->glow.offset, 0.1f);
  EXPECT_EQ(get_scn_flt_dat(-1), nullptr);
  EXPECT_EQ(get_scn_flt_dat(29), nullptr);
  EXPECT_EQ(s()->kalder_sent, nullptr);
  EXPECT_EQ(s()->kalder_frame, 0.0f);
}

// The row's glow goes to the screen filters on every pass; KALDER only in that mode.
TEST_F(SceneTask, TheRowsGlowIsRequestedEveryPass) {
  // The filter task's work, without its drawing: requests queue into it.
  ASSERT_NE(open_task(TID_FILTER, int(sizeof(Filter)), TASK_PRIO_06), nullptr);
  const ScnEnv env = get_scnenv_default();
  set_scnenv_param(&env, 2);
  start(2);
  frames(1);
  const Filter* f = get_filter_work();
  ASSERT_NE(f, nullptr);
  const ScnFltDat* row = get_filter_param_dw();
  ASSERT_NE(row, nullptr);
  int glow = 0, kalder = 0;
  for (int i = 0; i < f->request_count; ++i) {
    if (f->request[i].type == FILTER_TYPE_GLOW) {
      ++glow;
      EXPECT_FLOAT_EQ(f->request[i].param.glow.threshold, row->glow.threshold);
      EXPECT_EQ(f->request[i].param.glow.times, row->glow.times);
    }
    kalder += f->request[i].type == FILTER_TYPE_KALDER;
  }
  EXPECT_EQ(glow, 1);
  EXPECT_EQ(kalder, 0);
  EXPECT_STREQ(row->name, "flt_req_vly01");
  set_scnenv_param(nullptr);
}

class SceneBaseLine : public SceneTask {
 protected:
  void SetUp() override {
    SceneTask::SetUp();
    ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
    const std::string dir = fixtures::make_temp_dir("scene_bl");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    ::mkdir("rom", 0755);
    ASSERT_TRUE(fixtures::write_file("rom/pmd.bin", fixtures::build_pmd(fixtures::placeholder_paths())));
    init_file_manager();
    ASSERT_TRUE(load_path_motion());
  }
  void TearDown() override {
    free_path_motion();
    SceneTask::TearDown();
    ASSERT_EQ(chdir(old_), 0);
  }
  char old_[4096];
};

TEST_F(SceneBaseLine, PathStagesAnswerTheNearestLine) {
  start(6);  // valley: lines 92 and 93
  frames(1);
  Vector3f p;
  const int n = get_scene_baseline_position(Vector3f(0, 0, -10000), -1, &p);
  ASSERT_GE(n, 0);
  const SceneField& f = s()->field;
  const float gz = -f.unit_size_z * float(f.base_z - f.bl_ofs_unit_z) + f.start.z;
  // The line's point lies at the queried depth, relative to the field's present place.
  EXPECT_NEAR(p.z + gz + f.trip.z, -10000.0f, 0.5f);
  EXPECT_EQ(get_scene_baseline_position(Vector3f(0, 0, -10000), 1, &p), 1);
  EXPECT_EQ(get_scene_baseline_position(Vector3f(0, 0, 5000), -1, &p), -1);  // behind every line
}

TEST_F(SceneBaseLine, OpenStagesHaveNone) {
  start(0);
  frames(1);
  Vector3f p;
  EXPECT_EQ(get_scene_baseline_position(Vector3f(0, 0, -1000), -1, &p), -1);
}

}  // namespace
