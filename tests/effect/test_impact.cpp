// Terrain impacts and anti-air burst fields.
#include <cmath>

#include "explosion_env.h"

namespace {

using exptest::ExplosionEnv;
using exptest::SmokeCall;

using Impacts = ExplosionEnv;
using Antiair = ExplosionEnv;

// Holds the pointers it is given, so the vectors and the matrix must outlive the use of the
// result; hence the named locals in the cases.
EfcImpactParam param(Vector3f* pos, Vector3f* dir, Matrix4f* mat = nullptr, u32 flag = 0) {
  return EfcImpactParam{pos, dir, mat, flag};
}

// Each row says which of the impact's child handles must be filled: splash, column, back-hit and
// spark. Rows without a splash carry EFC_SMOKE_TYPE_MAX, which is never looked up.
TEST_F(Impacts, WhichEmittersEachRowMakes) {
  const struct {
    EfcImpactType type;
    bool spl, clmn, bh, spk;
    EfcSmokeType spl_type;
  } rows[] = {
      {EFC_IMPACT_TYPE_SAND00, true, false, false, false, EFC_SMOKE_TYPE_SAND_SPLASH},
      {EFC_IMPACT_TYPE_SAND01, true, false, false, false, EFC_SMOKE_TYPE_SAND_SPLASH},
      {EFC_IMPACT_TYPE_WATER00, true, true, true, false, EFC_SMOKE_TYPE_WATER_SPLASH},
      {EFC_IMPACT_TYPE_WATER01, true, true, true, false, EFC_SMOKE_TYPE_WATER_SPLASH},
      {EFC_IMPACT_TYPE_SPARK00, true, false, false, false, EFC_SMOKE_TYPE_SPARK},
      {EFC_IMPACT_TYPE_SPARK01, false, false, false, true, EFC_SMOKE_TYPE_MAX},
      {EFC_IMPACT_TYPE_SPARK02, false, false, false, true, EFC_SMOKE_TYPE_MAX},
      {EFC_IMPACT_TYPE_SPARK03, false, false, false, true, EFC_SMOKE_TYPE_MAX},
      {EFC_IMPACT_TYPE_SPARK04, false, false, false, true, EFC_SMOKE_TYPE_MAX},
      {EFC_IMPACT_TYPE_ROCK00, true, false, false, false, EFC_SMOKE_TYPE_ROCK_SPLASH},
      {EFC_IMPACT_TYPE_DIRT00, true, true, true, false, EFC_SMOKE_TYPE_DIRT_SPLASH},
      {EFC_IMPACT_TYPE_DIRT01, true, false, false, false, EFC_SMOKE_TYPE_DIRT_SPLASH},
      {EFC_IMPACT_TYPE_ICE00, true, false, false, false, EFC_SMOKE_TYPE_ICE_SPLASH},
      {EFC_IMPACT_TYPE_ICE01, true, false, false, false, EFC_SMOKE_TYPE_ICE_SPLASH},
      {EFC_IMPACT_TYPE_CONC00, true, true, true, false, EFC_SMOKE_TYPE_CONC_SPLASH},
      {EFC_IMPACT_TYPE_CONC01, true, false, false, false, EFC_SMOKE_TYPE_CONC_SPLASH},
  };
  Vector3f pos(0, 0, -50), dir(0, 1, 0);
  for (const auto& r : rows) {
    // The recorder gathers calls across rows, so it is emptied for the count of one create call
    // below to hold.
    smoke().calls.clear();
    const EfHd h = efc_set_impact(r.type, param(&pos, &dir));
    ASSERT_TRUE(h) << r.type;
    const EfcImpactBlock& p = rec(h)->param.impact;
    EXPECT_EQ(rec(h)->kind, 16);
    EXPECT_EQ(bool(p.efhd_spl), r.spl) << r.type;
    EXPECT_EQ(bool(p.efhd_clmn), r.clmn) << r.type;
    EXPECT_EQ(bool(p.efhd_bh), r.bh) << r.type;
    EXPECT_EQ(bool(p.efhd_spk), r.spk) << r.type;
    // Spark and blur come as a pair, so both handles are compared with the same column.
    EXPECT_EQ(bool(p.efhd_spk_blur), r.spk) << r.type;
    if (r.spl) {
      // 'c' selects the recorded create calls of one smoke type; one call must carry all 12 pieces
      // of the splash.
      ASSERT_EQ(smoke().of('c', r.spl_type).size(), 1u);
      EXPECT_EQ(smoke().of('c', r.spl_type)[0].sets.size(), 12u);
    }
  }
  EXPECT_FALSE(efc_set_impact(EFC_IMPACT_TYPE_NULL, param(&pos, &dir)));
  EXPECT_FALSE(efc_set_impact(EFC_IMPACT_TYPE_MAX, param(&pos, &dir)));
}

TEST_F(Impacts, AZeroDirectionGivesStillSplashesAndABackHitAtThePoint) {
  Vector3f pos(3, 4, -50);
  ASSERT_TRUE(efc_set_impact(EFC_IMPACT_TYPE_WATER00, param(&pos, nullptr)));
  const auto splash = smoke().of('c', EFC_SMOKE_TYPE_WATER_SPLASH);
  ASSERT_EQ(splash.size(), 1u);
  // With no direction there is nothing to throw the pieces along, so their velocity is exactly
  // zero and not a small rest.
  for (const auto& s : splash[0].sets) EXPECT_EQ(s.vel.lengthSquared(), 0.0f);
  const auto bh = smoke().of('c', EFC_SMOKE_TYPE_WATER_BH);
  ASSERT_EQ(bh.size(), 1u);
  // Compared without tolerance: with no direction the back-hit is not moved off the impact point.
  EXPECT_EQ(bh[0].sets[0].pos.x, 3);
  EXPECT_EQ(bh[0].sets[0].pos.y, 4);
  const auto col = smoke().of('c', EFC_SMOKE_TYPE_WATER_COLUMN);
  ASSERT_EQ(col.size(), 1u);
  EXPECT_EQ(col[0].sets[0].pos.y, 4 - 5) << "the column stands below the back-hit";
  // A spray with no direction still has a direction: angles 0.
  smoke().calls.clear();
  ASSERT_TRUE(efc_set_impact(EFC_IMPACT_TYPE_SPARK01, param(&pos, nullptr)));
  const auto spray = smoke().of('c', EFC_SMOKE_TYPE_SPARK_PTCL);
  ASSERT_EQ(spray.size(), 1u);
  for (const auto& s : spray[0].sets) {
    // Normalising a zero vector would give NaN here, so the velocity must be both finite and
    // longer than zero.
    EXPECT_TRUE(std::isfinite(s.vel.x) && std::isfinite(s.vel.z));
    EXPECT_GT(s.vel.lengthSquared(), 0.0f);
  }
}

TEST_F(Impacts, DistanceScaleGrowsLinearlyFromTwentyToTwoHundred) {
  const struct {
    float dist, factor;
  } cases[] = {{10, 1}, {20, 1}, {110, 2}, {200, 3}, {500, 3}};
  // The factor is 1 + 2 * (dist - 20) / 180 with the distance held between 20 and 200. For 110
  // that is 1 + 2 * 90 / 180 = 2.
  Vector3f dir(0, 0, 1);
  for (const auto& c : cases) {
    smoke().calls.clear();
    // The view looks down negative z, so the distance goes in with a minus sign.
    Vector3f pos(0, 0, -c.dist);
    ASSERT_TRUE(efc_set_impact(EFC_IMPACT_TYPE_SPARK02, param(&pos, &dir, nullptr, EFC_IMPACT_DISTSCL)));
    const auto sp = smoke().of('c', EFC_SMOKE_TYPE_SPARK_PTCL);
    ASSERT_EQ(sp.size(), 1u);
    ASSERT_EQ(sp[0].sets.size(), 5u);
    // The unscaled size is 2, so a factor of 2 gives 4 and the largest factor of 3 gives 6; the
    // number of pieces stays 5.
    EXPECT_NEAR(sp[0].sets[0].scl.x, 2 * c.factor, 1e-4f) << c.dist;
    EXPECT_EQ(smoke().of('c', EFC_SMOKE_TYPE_SPARK_BLUR)[0].sets.size(), 5u);
  }
  smoke().calls.clear();
  Vector3f far(0, 0, -500);
  ASSERT_TRUE(efc_set_impact(EFC_IMPACT_TYPE_SPARK02, param(&far, &dir)));
  EXPECT_NEAR(smoke().of('c', EFC_SMOKE_TYPE_SPARK_PTCL)[0].sets[0].scl.x, 2, 1e-5f) << "without the flag";
}

TEST_F(Impacts, BehindTheCameraEndsOnTheFirstPass) {
  // The two impacts differ only in the sign of z, so the side of the camera alone decides which
  // one survives the pass.
  Vector3f behind(0, 0, 50), front(0, 0, -50), dir(0, 1, 0);
  const EfHd a = efc_set_impact(EFC_IMPACT_TYPE_SAND00, param(&behind, &dir));
  const EfHd b = efc_set_impact(EFC_IMPACT_TYPE_SAND00, param(&front, &dir));
  passes(1);
  EXPECT_FALSE(rec(a));
  EXPECT_TRUE(rec(b));
}

TEST_F(Impacts, WithoutAMatrixItDriftsInXAndZOnly) {
  set_base_speed(Vector3f(1, 5, -2));
  Vector3f pos(0, 10, -50), dir(0, 1, 0);
  const EfHd h = efc_set_impact(EFC_IMPACT_TYPE_SAND00, param(&pos, &dir));
  // Three passes against a base speed of (1, 5, -2) move x by -3 and z by +6, from -50 to -44. The
  // y speed of 5 must leave the height at 10.
  passes(3);
  const EfcImpactBlock& p = rec(h)->param.impact;
  EXPECT_FLOAT_EQ(p.pos.x, -3);
  EXPECT_FLOAT_EQ(p.pos.y, 10);
  EXPECT_FLOAT_EQ(p.pos.z, -50 + 6);
  const auto in = smoke().of('i', EFC_SMOKE_TYPE_SAND_SPLASH);
  ASSERT_FALSE(in.empty());
  // The calls recorded as 'i' must carry the same drift of -1 a pass in x and none in y, or the
  // splash would part from its impact.
  EXPECT_FLOAT_EQ(in.back().v.x, -1);
  EXPECT_FLOAT_EQ(in.back().v.y, 0);
}

TEST_F(Impacts, WithAMatrixItSpraysEveryFrameUnlessNoGen) {
  Matrix4f m;
  m.setIdentity();
  m.setTranslation(Vector3f(0, 0, -80));
  Vector3f pos(0, 0, 0), dir(1, 0, 0);
  const EfHd h = efc_set_impact(EFC_IMPACT_TYPE_SPARK01, param(&pos, &dir, &m));
  ASSERT_TRUE(h);
  EXPECT_EQ(rec(h)->param.impact.flag & EFC_IMPACT_MATRIX, EFC_IMPACT_MATRIX);
  // The local point is the origin and the matrix moves it to z = -80; the tolerance leaves room
  // for the scatter of the pieces.
  EXPECT_NEAR(smoke().of('c', EFC_SMOKE_TYPE_SPARK_PTCL)[0].sets[0].pos.z, -80, 2.5f) << "sprayed at the matrix point";
  passes(3);
  auto up = smoke().of('u', EFC_SMOKE_TYPE_SPARK_PTCL);
  // One update of the spray for each of the three passes, without a new create call.
  ASSERT_EQ(up.size(), 3u);
  for (const auto& u : up) {
    EXPECT_EQ(u.sets.size(), 15u);
    EXPECT_EQ(u.sets[0].flag & EFC_SMOKE_NO_GEN, 0u);
  }
  EXPECT_EQ(smoke().count('u', EFC_SMOKE_TYPE_SPARK_BLUR), 3);
  // The matrix bit is passed again along with the new one, so that the impact goes on following
  // its matrix.
  int flag = EFC_IMPACT_MATRIX | EFC_IMPACT_NO_GEN;
  efc_update_param(h, &flag, nullptr, nullptr);
  passes(1);
  up = smoke().of('u', EFC_SMOKE_TYPE_SPARK_PTCL);
  // The update still arrives on the fourth pass, and its pieces are marked not to generate.
  ASSERT_EQ(up.size(), 4u);
  EXPECT_EQ(up.back().sets[0].flag & EFC_SMOKE_NO_GEN, u32(EFC_SMOKE_NO_GEN));
}

TEST_F(Impacts, TheHandleFormClearsTheOwnerOnlyWhenTheImpactEndedItself) {
  Vector3f pos(0, 0, -50), dir(0, 1, 0);
  EfHd mine;
  efc_set_impact(EFC_IMPACT_TYPE_SAND00, param(&pos, &dir), &mine);
  ASSERT_TRUE(mine);
  // The record keeps the address of the owner's handle, so that handle has to stay in place while
  // the impact lives.
  EXPECT_EQ(rec(mine)->param.impact.efhd_ptr, &mine);
  set_base_speed(Vector3f(0, 0, -200));  // it drifts behind the camera and ends
  // One pass of drift takes z from -50 to 150, well behind the camera, and the second leaves time
  // for the impact to end.
  passes(2);
  EXPECT_FALSE(mine);

  // The drift has to stop first, or the next impact would also end by itself and hide the
  // difference being tested.
  set_base_speed(Vector3f(0, 0, 0));
  EfHd held;
  efc_set_impact(EFC_IMPACT_TYPE_SAND00, param(&pos, &dir), &held);
  const EfHd kept = held;
  // Closing through a copy leaves held untouched by the call itself; kept is the value it is
  // compared with.
  EfHd copy = held;
  efc_close(copy);
  passes(1);
  // The handle keeps its value but is stale: looking it up finds no record.
  EXPECT_EQ(held, kept) << "a close is not an end of its own";
  EXPECT_FALSE(rec(held));
  // A null owner is accepted here; the case asks no more than that the call returns.
  efc_set_impact(EFC_IMPACT_TYPE_SAND00, param(&pos, &dir), nullptr);
}

TEST_F(Antiair, FirstBurstAtOnceThenEveryOneToSevenFrames) {
  const EfHd h = efc_set_antiair(EFC_ANTIAIR_TYPE_EXP00);
  ASSERT_TRUE(h);
  EXPECT_EQ(rec(h)->kind, 17);
  const auto made = smoke().of('c', EFC_SMOKE_TYPE_ANTIAIR);
  ASSERT_EQ(made.size(), 1u);
  // The burst is scattered in x by up to 50 to either side, while its depth stays at the field's
  // own 0.
  EXPECT_LE(std::fabs(made[0].sets[0].pos.x), 50);
  EXPECT_EQ(made[0].sets[0].pos.z, 0);
  std::vector<int> at;
  for (int f = 1; f <= 200; ++f) {
    const int before = smoke().count('u', EFC_SMOKE_TYPE_ANTIAIR);
    passes(1);
    // A pass whose update count rose had a burst, so at collects the pass numbers of the bursts.
    if (smoke().count('u', EFC_SMOKE_TYPE_ANTIAIR) > before) at.push_back(f);
  }
  // With a gap of at most 7, 200 passes hold at least 200 / 7 = 28 bursts.
  ASSERT_GE(at.size(), 200u / 7);
  // Starting from 0 measures the first gap from the burst made at creation.
  int last = 0;
  for (int f : at) {
    EXPECT_GE(f - last, 1);
    EXPECT_LE(f - last, 7);
    last = f;
  }
  EXPECT_FALSE(efc_is_finished(h)) << "it never ends by itself";
  EXPECT_FALSE(efc_set_antiair(EFC_ANTIAIR_TYPE_MAX));
  EXPECT_FALSE(efc_set_antiair(-1));
}

// Whole frames jumped over the due one still bring the burst.
TEST_F(Antiair, BurstsGoOnAtATimeRatioOfTwoAndAStoppedClockIsHarmless) {
  // The clock now advances two frames a pass, so it can step over the frame on which a burst is
  // due; testing for that exact frame would lose it.
  set_ratio(2);
  const EfHd h = efc_set_antiair(EFC_ANTIAIR_TYPE_FIRE00);
  passes(200);
  // 200 passes cover 400 frames, and a gap of at most 7 gives at least 57 bursts.
  EXPECT_GE(smoke().count('u', EFC_SMOKE_TYPE_ANTIAIR), 200 * 2 / 7);
  // The second field is made with the clock already stopped, so its frame must still be 0 after 20
  // passes.
  set_ratio(0);
  const EfHd still = efc_set_antiair(EFC_ANTIAIR_TYPE_SPARK00);
  passes(20);
  EXPECT_TRUE(std::isfinite(rec(still)->param.antiair.frame));
  EXPECT_EQ(rec(still)->param.antiair.frame, 0.0f);
  EfHd a = h, b = still;
  efc_close(a);
  efc_close(b);
  passes(1);
  // Both fields must have deleted their smoke, which gives one recorded 'd' call each.
  EXPECT_EQ(smoke().count('d', EFC_SMOKE_TYPE_ANTIAIR), 2);
}

}  // namespace
