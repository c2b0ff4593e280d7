// The engine linked alone, with no game library: the renderer answers as an
// empty scene until a table is installed, and the scheduler, the camera
// service and the renderer's game table work without the game.
#include <gtest/gtest.h>

#include "camera/camera.h"
#include "core/task.h"
#include "render/render_env.h"

namespace {

TEST(EngineAlone, TheRendererSeesAnEmptySceneUntilATableIsInstalled) {
  const RenderEnv& e = render_env();
  ASSERT_NE(e.scene_env(), nullptr);
  EXPECT_EQ(e.scene_env()->lit[0].id, LIGHT_ID_NON) << "no lights";
  EXPECT_EQ(e.scene_env()->fog.enable, 0);
  EXPECT_EQ(e.stage_id(), 0);
  EXPECT_FALSE(e.kalder_mode());
  Vector3f p(1, 2, 3);
  e.player_position(&p);
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_FALSE(e.scene_dof_clamp());
}

TEST(EngineAlone, AnInstalledTableIsWhatTheRendererReadsAndNullPutsTheEmptySceneBack) {
  static ScnEnv fogged{};
  fogged.lit[0].id = LIGHT_ID_NON;
  fogged.fog.enable = 1;
  RenderEnv t = render_env();
  t.scene_env = [] { return static_cast<const ScnEnv*>(&fogged); };
  t.stage_id = [] { return 7; };
  set_render_env(&t);
  EXPECT_EQ(render_env().scene_env()->fog.enable, 1);
  EXPECT_EQ(render_env().stage_id(), 7);
  set_render_env(nullptr);
  EXPECT_EQ(render_env().scene_env()->fog.enable, 0);
  EXPECT_EQ(render_env().stage_id(), 0);
}

int runs = 0;
TEST(EngineAlone, TheSchedulerRunsATaskAndTheCameraServiceIsThere) {
  runs = 0;  // a repeated run counts its own passes
  init_task(nullptr, nullptr);
  THD t = open_user_task(0x54534554u, 0, TASK_PRIO_05);
  ASSERT_NE(t, nullptr);
  set_task_func_ctrl(t, [](void*) { ++runs; });
  ctrl_task();
  ctrl_task();
  EXPECT_EQ(runs, 2);
  init_camera();
  EXPECT_GE(get_camera(), 0);
  dest_task();
}

}  // namespace
