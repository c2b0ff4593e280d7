// The sky effects over a real stage: the cloud units' clouds live and die
// with the scene, the sun's flare comes from the scene environment, and the
// valley's terrain carries the scrolling cloud shadow. Pictures under build/.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "camera/camera.h"
#include "core/task.h"
#include "effect/cloud.h"
#include "effect/cloud_shadow.h"
#include "effect/lensflare.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/sprite_builder.h"
#include "fixtures/stage_world.h"
#include "player/player.h"
#include "render/object.h"
#include "render/objset.h"
#include "render/sprite.h"
#include "stage/scene.h"
#include "stage/scnfld.h"
#include "stage/scnenv.h"

namespace {

constexpr int kCloudStage = 11, kValleyStage = 6;

std::string shot(const std::string& name) { return std::string(KZR_BUILD_DIR) + "/" + name; }

// The effect sprites and models the effects draw with.
bool effect_data() {
  ::mkdir("rom", 0755);
  return fixtures::write_file("rom/spr_effect.bin",
                              fixtures::build_sprite_set(fixtures::placeholder_sprite_set(SPR_EFFECT))) &&
         load_objset(OBJSET_EF);
}

bool open_flight(int stage, bool effects, float speed, float height, float pitch, bool oso = false) {
  if (!effect_data()) return false;
  fixtures::StageFlight f;
  f.effects = effects;
  f.oso = oso;
  f.speed = speed;
  f.height = height;
  f.pitch = pitch;
  return fixtures::stage_world_open(stage, f);
}

int queued_clouds() {
  return int(object.obj_list[OBJPUT_NORMAL][OBJ_PRIO_DEFAULT].size());
}

TEST(SkyEffects, ACloudStageKeepsItsCloudsWithItsUnitsAndGivesEverySlotBack) {
  if (!fixtures::stage_world_ready()) GTEST_SKIP() << "no display";
  ASSERT_TRUE(open_flight(kCloudStage, true, 200, 5500, 0.05f));
  const int start = efc_cloud_slots_in_use();
  ASSERT_GT(start, 0);
  int shown = 0;
  for (int frame = 0; frame < 600; ++frame) {
    fixtures::stage_world_control();
    if (frame % 100 == 99) {
      fixtures::stage_world_draw();
      shown += queued_clouds() > 0;
      EXPECT_EQ(efc_cloud_slots_in_use(), start) << frame;  // the ring moves its clouds, it makes no new ones
    }
  }
  EXPECT_GT(shown, 0) << "no cloud in view";
  EXPECT_TRUE(fixtures::stage_world_capture(shot("clouds.bmp")));
  // The scene closes its field: every cloud goes with its unit.
  close_task(find_task_tid(TID_SCENE));
  ctrl_task();
  EXPECT_EQ(efc_cloud_slots_in_use(), 0);
  fixtures::stage_world_close();
}

TEST(SkyEffects, TheCloudStagesAirStormFollowsThePlayersSpeed) {
  if (!fixtures::stage_world_ready()) GTEST_SKIP() << "no display";
  ASSERT_TRUE(open_flight(kCloudStage, true, 200, 5500, 0.05f, true));
  for (float ratio : {0.75f, -0.5f}) {
    get_player(-1)->speed_ratio = ratio;
    fixtures::stage_world_control();
    const Effect* storm = efc_get_effect(get_scene_work()->field.efhd_oso);
    ASSERT_TRUE(storm);
    EXPECT_FLOAT_EQ(storm->param.oso_airstorm.ratio, ratio);
  }
  fixtures::stage_world_close();
}

TEST(SkyEffects, TheSunFlaresFromTheSceneEnvironment) {
  if (!fixtures::stage_world_ready()) GTEST_SKIP() << "no display";
  ASSERT_TRUE(open_flight(0, true, 200, 2500, 0.1f));
  set_camera(0);
  set_camera_clip_plane(1, 50000);  // the game's near plane: the elements lie 1.5 ahead
  ScnEnv env = *get_scnenv_param();
  env.lensf = LensfData{1, 0, 2.0f, 0.9f, Vector3f(0.15f, 0.3f, -1)};
  set_scnenv_param(&env, 0);
  for (int frame = 0; frame < 3; ++frame) fixtures::stage_world_control();
  const Lensflare* fl = efc_lensflare_get(0);
  ASSERT_NE(fl, nullptr);
  EXPECT_TRUE(fl->flag & LF_FLAG_OPEN);
  EXPECT_GT(fl->alpha, 0.0f);
  fixtures::stage_world_draw();
  EXPECT_EQ(fl->draw_cnt, EFC_LENSFLARE_ELEMENTS);
  EXPECT_TRUE(fixtures::stage_world_capture(shot("lensflare.bmp")));
  // Disabled in the environment: no request, no flare the next frame.
  env.lensf.enable = 0;
  set_scnenv_param(&env, 0);
  fixtures::stage_world_control();
  EXPECT_FALSE(fl->flag & LF_FLAG_OPEN);
  fixtures::stage_world_close();
}

TEST(SkyEffects, TheValleyShadowDriftsWithTheWind) {
  if (!fixtures::stage_world_ready()) GTEST_SKIP() << "no display";
  ASSERT_TRUE(open_flight(kValleyStage, false, 0, 2500, -0.7f));  // standing: only the wind moves the shadow
  ScnEnv env = *get_scnenv_param();
  env.cloud = ProjShadowData{0, 1500, Vector3f(0, 1, 0), Vector3f(4, 0, -10)};
  set_scnenv_param(&env, 0);
  std::vector<std::vector<unsigned char>> px;
  for (int k = 0; k < 2; ++k) {
    for (int frame = 0; frame < 40; ++frame) fixtures::stage_world_control();
    fixtures::stage_world_draw();
    const std::string name = shot("cloud_shadow_" + std::to_string(k) + ".bmp");
    EXPECT_TRUE(fixtures::stage_world_capture(name));
    px.push_back(fixtures::read_file(name));
  }
  const tag_CloudShadowWork* w = get_cloud_shadow_work();
  ASSERT_NE(w, nullptr);
  EXPECT_NE(w->current_texture, 0u);
  EXPECT_FLOAT_EQ(w->texture_trans.z, -800.0f);
  ASSERT_EQ(px[0].size(), px[1].size());
  size_t differ = 0;
  for (size_t i = 54; i < px[0].size(); ++i) differ += px[0][i] != px[1][i];
  EXPECT_GT(differ, px[0].size() / 50) << "the shadow did not move";
  // A tex outside the list: nothing bound, the terrain unshadowed and brighter.
  env.cloud.tex = 5;
  set_scnenv_param(&env, 0);
  fixtures::stage_world_control();
  fixtures::stage_world_draw();
  EXPECT_TRUE(fixtures::stage_world_capture(shot("cloud_shadow_none.bmp")));
  const std::vector<unsigned char> none = fixtures::read_file(shot("cloud_shadow_none.bmp"));
  const auto sum = [](const std::vector<unsigned char>& v) {
    double s = 0;
    for (size_t i = 54; i < v.size(); ++i) s += v[i];
    return s;
  };
  EXPECT_GT(sum(none), sum(px[1]) * 1.02);
  fixtures::stage_world_close();
}

}  // namespace
