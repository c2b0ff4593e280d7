/*
 * Checks the oso effects at their edges: creators that can get no model or have no manager, the
 * time factor, and the boost pose. The creator tests go through the public calls and look at the
 * returned handle, once also at the manager's record count. The last two call their calculating
 * functions directly with small tables of cases. The time factor hangs on the global clock, which
 * is shared state and has to be put back afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "core/pause.h"
#include "core/task.h"
#include "effect/effect.h"
#include "effect/effect_env.h"
#include "fixtures/bytes.h"

namespace {

using OsoEffects = efctest::EffectEnv;

// Without stage objects no model can be made: every creator answers null and
// leaves no record behind.
TEST_F(OsoEffects, AFailedCreatorLeavesNothing) {
  Matrix4f m;
  m.setIdentity();
  const Vector3f v(1, 2, 3);
  const EfcOsoFlag flag = EFC_OSO_SUICIDE;
  const std::function<EfHd()> creators[] = {
      [&] { return efc_set_oso_msl_fire(v, v, v, 1.0f); },
      [&] { return efc_set_oso_boost(m, 0.5f, nullptr, nullptr); },
      [&] { return efc_set_oso_sw(m); },
      [&] { return efc_set_oso_emy_boost(m, nullptr, nullptr); },
      [&] { return efc_set_oso_muzzle(&m, &v, 1.0f); },
      [&] { return efc_set_oso_muzzle(&v, 1.0f); },
      [&] { return efc_set_oso_splash(m, 0.5f, true); },
      [&] { return efc_set_oso_airstorm(0.5f); },
      [&] { return efc_set_oso_aurora(&v); },
      [&] { return efc_set_oso_mat(efc_oso_name(0x1E), &m, &flag); },
      [&] { return efc_set_oso_mat(efc_oso_name(0x1E), nullptr, nullptr, 1, OBJ_PRIO_00); },
      [&] { return efc_set_oso_pos(efc_oso_name(0x21), &v, &flag); },
      [&] { return efc_set_oso_pos(efc_oso_name(0x21), nullptr, nullptr, OBJ_PRIO_00); },
  };
  for (const auto& make : creators) EXPECT_FALSE(make());
  // The count is read after a control pass, so what must be empty is the list as the manager
  // leaves it, not only the returned handles.
  ctrl_task();
  EXPECT_EQ(efc_get_work()->list_count, 0);
}

TEST(OsoEffectsOff, NullWithoutTheManager) {
  init_pause();
  // The task system runs but no effect task is entered, so the creators find no manager.
  init_task(nullptr, nullptr);
  EXPECT_FALSE(efc_set_oso_sw(Matrix4f()));
  EXPECT_FALSE(efc_set_oso_pos(efc_oso_name(1), nullptr, nullptr));
  dest_task();
}

TEST(OsoEffectsTime, NoKalderKeepsTheNormalPace) {
  init_pause();
  const struct {
    float ratio;
    EfcOsoFlag flag;
    bool divided;
    float g;
  } cases[] = {{0.25f, EFC_OSO_NO_KALDER, true, 4.0f},
               {0.25f, 0, true, 1.0f},
               {1.0f, EFC_OSO_NO_KALDER, true, 1.0f},
               {0.0f, EFC_OSO_NO_KALDER, false, 1.0f}};  // a stopped clock keeps the speed
  for (const auto& c : cases) {
    set_global_time_ratio(c.ratio);
    ctrl_global_time(nullptr);  // the request takes effect on the clock's pass
    // Starts at a value no case expects, so an output left unwritten shows. With the flag, ratio
    // 0.25 gives 1 / 0.25 = 4.
    float g = -1;
    EXPECT_EQ(efc_oso_time_factor(c.flag, &g), c.divided) << c.ratio;
    EXPECT_FLOAT_EQ(g, c.g) << c.ratio;
  }
  set_global_time_ratio(1.0f);
  ctrl_global_time(nullptr);
}

TEST(OsoEffectsBoost, PoseFollowsTheRatios) {
  EfcOsoBoost p{};
  // With an identity matrix and unit scl, m00 and m22 of the results can be compared directly with
  // the expected factors.
  p.mat.setIdentity();
  p.scl.set(1, 1, 1);
  const struct {
    float ratio, boost, scale;
    float len, glow, main, core;
  } cases[] = {
      {0.0f, 0.0f, 2.0f, 1.0f, 0.4f, 0.0f, 0.69f},    // boost 0: length 0.5 s, glow 0.2 s, main 0
      {1.0f, 1.0f, 1.0f, 1.2f, 1.0f, 1.0f, 1.23f},    // length clamped to 1.2
      {-1.0f, -1.0f, 1.0f, 0.0f, 0.2f, 0.0f, 1.23f},  // length clamped to 0
  };
  for (const auto& c : cases) {
    p.ratio = c.ratio, p.boost_ratio = c.boost, p.scale = c.scale;
    EfcBoostPose pose;
    efc_calc_oso_boost(p, &pose);
    EXPECT_FLOAT_EQ(pose.len, c.len);
    EXPECT_FLOAT_EQ(pose.alpha[1], c.glow);
    EXPECT_FLOAT_EQ(pose.alpha[3], c.glow);
    EXPECT_FLOAT_EQ(pose.alpha[2], c.main);
    EXPECT_FLOAT_EQ(pose.alpha[0], 1.0f);
    EXPECT_NEAR(pose.mat[0].m00, c.core, 1e-5);
    EXPECT_NEAR(pose.mat[0].m22, c.len, 1e-5);
    EXPECT_NEAR(pose.mat[3].m22, c.len, 1e-5);
    EXPECT_NEAR(pose.mat[2].m23, 0.65f, 1e-5);
  }
}

}  // namespace
