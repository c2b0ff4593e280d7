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
