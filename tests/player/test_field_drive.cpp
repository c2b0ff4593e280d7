#include <gtest/gtest.h>

#include "core/system.h"
#include "mode/game.h"
#include "player/flight.h"
#include "player/player.h"
#include "player/player_state.h"
#include "stage/field_env.h"

namespace {

class FieldDrive : public FieldEnv {
 protected:
  void SetUp() override {
    FieldEnv::SetUp();
    init_system_work();
    init_game_mode_work();
    init_player(0);
    p = get_player(0);
    p->prm.coli_size = 10.0f;
    p->prm.coli_size_s = 3.0f;
    p->plane_id = 0;
  }
  Player* p = nullptr;
};

TEST_F(FieldDrive, AMoveIntoTheWallIsPushedOutAndScaled) {
  ASSERT_NE(enter_scene(fixtures::kFldWall), 0);
  Vector3f pos(12.0f, 50.0f, 0.0f);
  Vector3f move(-5.0f, 0.0f, -1.0f);
  const Vector3f given = move;
  ASSERT_TRUE(check_player_field_drive(p, pos, &move, nullptr, 1.0f));
  // Pushed back to the radius off the wall, then scaled by 0.3.
  EXPECT_NEAR(move.x, 0.3f * (10.0f - 12.0f), 1e-3f);
  EXPECT_NEAR(move.z, 0.3f * -1.0f, 1e-3f);
  EXPECT_TRUE(p->flag.hit_field);
  EXPECT_NEAR(p->fld_drv.x, move.x - given.x, 1e-5f);
  EXPECT_GT(p->hit_fld_nml.x, 0.9f);
  // The ratio scales the scrape further.
  move = given;
  ASSERT_TRUE(check_player_field_drive(p, pos, &move, nullptr, 0.5f));
  EXPECT_NEAR(move.x, 0.15f * (10.0f - 12.0f), 1e-3f);
}

// Scraping the wall in the flying step: the terrain pushes the aircraft back
// out to +x, but the nose keeps turning the way it was moving (-x).
TEST_F(FieldDrive, TheFlyingStepsContactSteersByTheMoveBeforeTheTerrain) {
  ASSERT_NE(enter_scene(fixtures::kFldWall), 0);
  init_player_param(p);
  p->prm.coli_size = 10.0f;
  p->prm.coli_size_s = 3.0f;
  p->prm.speed_min = p->prm.speed_nrm = p->prm.speed_max = 2.0f;  // a short step along the wall
  p->prm.alt_min = 0.0f;
  p->prm.alt_max = 100.0f;
  p->stat = p->stat_last = PLY_STAT_INPUT;
  p->passage = 1.0f;
  p->pos = Vector3f(8.0f, 50.0f, 0.0f);
  p->axisx = p->axis_x = p->yaw = p->head = -0.5f;
  p->axisy = 0.0f;
  ctrl_player_machine_input(p);
  ASSERT_TRUE(p->flag.hit_field);
  EXPECT_GT(p->spd.x, 0.0f) << "pushed back out of the wall";
  EXPECT_LT(p->head, -0.5f);
  EXPECT_LT(p->yaw, -0.5f);
}

TEST_F(FieldDrive, AMoveClearOfTheWallIsLeftAlone) {
  ASSERT_NE(enter_scene(fixtures::kFldWall), 0);
  Vector3f pos(40.0f, 50.0f, 0.0f);
  Vector3f move(-5.0f, 1.0f, -3.0f);
  EXPECT_FALSE(check_player_field_drive(p, pos, &move, nullptr, 1.0f));
  EXPECT_EQ(move.x, -5.0f);
  EXPECT_EQ(move.y, 1.0f);
  EXPECT_FALSE(p->flag.hit_field);
}

TEST_F(FieldDrive, AMoveThroughTheWallEndsOnItsFront) {
  ASSERT_NE(enter_scene(fixtures::kFldWall), 0);
  Vector3f pos(12.0f, 50.0f, 0.0f);
  Vector3f move(-30.0f, 0.0f, 0.0f);
  ASSERT_TRUE(check_player_field_drive(p, pos, &move, nullptr, 1.0f));
  Vector3f end = pos;
  end += move;
  EXPECT_GT(end.x, 0.0f);
}

}  // namespace
