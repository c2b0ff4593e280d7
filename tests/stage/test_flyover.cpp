#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "fixtures/stage_world.h"
#include "stage/scene.h"

namespace {

// Ten seconds of flight over a stage of each kind: the ring streams units in
// and out, every unit in view is drawn, and a picture of the stage is kept
// under build/ (the control pass's time is bench_terrain's).
TEST(Flyover, StagesStreamWithoutGaps) {
  if (!fixtures::stage_world_ready()) GTEST_SKIP() << "no display";
  const std::string shots = std::string(KZR_BUILD_DIR) + "/stage_shots";
  ::mkdir(shots.c_str(), 0755);
  struct Case {
    int stage;
    const char* kind;
    float speed, height;
  } cases[] = {{0, "sea", 250, 2500},    {8, "desert", 200, 2500}, {6, "valley", 30, 600},
               {11, "clouds", 200, 3000}, {15, "city", 150, 2500}, {21, "snow", 250, 3000},
               {12, "machine", 30, 600},  {19, "prl", 30, 600}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    fixtures::StageFlight f;
    f.speed = c.speed;
    f.height = c.height;
    ASSERT_TRUE(fixtures::stage_world_open(c.stage, f));
    int missing = 0;
    const int area0 = get_scene_work()->field.area_z;
    for (int frame = 0; frame < 600; ++frame) {
      fixtures::stage_world_control();
      if (frame % 150 == 0) {
        fixtures::stage_world_draw();
        missing += fixtures::stage_world_missing_units();
      }
    }
    fixtures::stage_world_draw();
    EXPECT_TRUE(fixtures::stage_world_capture(shots + "/stage" + std::to_string(c.stage) + "_" + c.kind + ".bmp"));
    EXPECT_GT(get_scene_work()->field.area_z, area0) << "the ring never moved";
    EXPECT_EQ(missing, 0);
    fixtures::stage_world_close();
  }
}

// A stage whose models are missing still builds: empty units, no stall.
TEST(Flyover, EveryStageBuildsAndStreams) {
  if (!fixtures::stage_world_ready()) GTEST_SKIP() << "no display";
  for (int id = 0; id < 38; ++id) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(fixtures::stage_world_open(id));
    for (int frame = 0; frame < 20; ++frame) fixtures::stage_world_control();
    fixtures::stage_world_close();
  }
}

}  // namespace
