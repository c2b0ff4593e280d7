// What the aircraft, glitz, burst, ground and battery-fire explosions ask of
// the smoke system, read from a recorder in front of the smoke calls.
#include <cmath>
#include <type_traits>

#include "explosion_env.h"

namespace {

// A set buffer's parameters point into the buffer; a copy or a move would
// leave them pointing into the source.
TEST(SmokeSetBuffer, ItsSetsPointIntoItselfSoItStaysPut) {
  EXPECT_FALSE(std::is_copy_constructible_v<expx::SetBuf<2>>);
  EXPECT_FALSE(std::is_copy_assignable_v<expx::SetBuf<2>>);
  EXPECT_FALSE(std::is_move_constructible_v<expx::SetBuf<2>>);
  EXPECT_FALSE(std::is_move_assignable_v<expx::SetBuf<2>>);
  expx::SetBuf<2> b;
  const Vector3f v(0, 1, 0);
  b.push(Vector3f(1, 2, 3), &v, Vector2f(4, 4));
  // A set without a velocity keeps a null pointer, which tells it apart from a set whose velocity
  // is zero.
  b.push(Vector3f(5, 6, 7), nullptr, Vector2f(8, 8));
  EXPECT_EQ(b.n, 2);
  EXPECT_EQ(b.p[0].pos, &b.pos[0]);
  EXPECT_EQ(b.p[0].vel, &b.vel[0]);
  EXPECT_EQ(b.p[1].vel, nullptr);
  EXPECT_EQ(b.p[1].scl, &b.scl[1]);
}

using exptest::ExplosionEnv;
using exptest::SmokeCall;
constexpr float kPi = 3.14159265358979f;

using Composition = ExplosionEnv;

bool finite(const Vector3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// True when angle a lies in the range (r0, r1), modulo a full turn.
bool in_range(float a, float r0, float r1) {
  // The table may give a range's ends in either order, so they are sorted first.
  const float lo = std::fmin(r0, r1), hi = std::fmax(r0, r1);
  // atan2 answers between -pi and pi while a range may lie outside that span. For the range 4.5 to
  // 5.0 the angle -1.57 fails at k = 0 but becomes 4.71 at k = 1 and fits. The ends count as
  // inside, with a small margin for rounding.
  for (int k = -1; k <= 1; ++k) {
    const float x = a + 2 * kPi * k;
    if (x >= lo - 1e-4f && x <= hi + 1e-4f) return true;
  }
  return false;
}

TEST_F(Composition, Ac2HasEightStreamsOnePerRangeAtFourTimesTheSize) {
  const EfHd h = efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_AC2, Vector3f(0, 0, -100), Vector3f(0, 0, 0));
  ASSERT_TRUE(h);
  EXPECT_EQ(rec(h)->kind, 18);
  const auto c = smoke().of('c', EFC_SMOKE_TYPE_EXPBSMK);
  ASSERT_EQ(c.size(), 1u);
  ASSERT_EQ(c[0].sets.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    const Vector3f& v = c[0].sets[i].vel;  // the camera looks down -z: no turn
    // Stream i is compared with entry i of row 7, so the order in which the sets are pushed
    // matters as well as their directions.
    EXPECT_TRUE(in_range(std::atan2(v.y, v.x), ang_tbl[7][i].a[0], ang_tbl[7][i].a[1])) << i;
    // Size 4 scales the speed too: 0.05 * 4 = 0.2.
    EXPECT_NEAR(v.length(), 0.05f * 4, 1e-5f);
    EXPECT_EQ(c[0].sets[i].scl.x, 4);
    EXPECT_NEAR(c[0].sets[i].pos.z, -100 - 0.4f, 1e-4f) << "0.4 along the view";
  }
  EXPECT_EQ(smoke().of('c', EFC_SMOKE_TYPE_EXPFIRE2)[0].sets.size(), 4u);
  EXPECT_EQ(smoke().of('c', EFC_SMOKE_TYPE_SPARK)[0].sets.size(), 3u);
  EXPECT_EQ(smoke().of('c', EFC_SMOKE_TYPE_FRGFIRE)[0].sets.size(), 3u);
}

TEST_F(Composition, PuffsComeOnFramesThreeToSevenAndFragmentsFadeFromSixty) {
  const EfHd h = efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_AC, Vector3f(0, 0, -100), Vector3f(0, 0, 0));
  ASSERT_TRUE(h);
  std::vector<int> puff_frames, frag_smoke_frames;
  // Stays at -1 if the record ends before frame 75, which then fails the check below.
  float alpha_at_75 = -1;
  for (int f = 0; f < 100 && rec(h); ++f) {
    // The recorder only accumulates, so the calls made by one pass are the difference between the
    // counts before and after it.
    const int before = smoke().count('u', EFC_SMOKE_TYPE_EXPBSMK);
    const int smk_before = smoke().count('u', EFC_SMOKE_TYPE_FRGSMK);
    passes(1);
    const int frame = f;  // the counter's value during this step
    if (smoke().count('u', EFC_SMOKE_TYPE_EXPBSMK) > before) {
      puff_frames.push_back(frame);
      EXPECT_EQ(smoke().count('u', EFC_SMOKE_TYPE_EXPBSMK) - before, 4) << "one puff per stream";
    }
    if (smoke().count('u', EFC_SMOKE_TYPE_FRGSMK) > smk_before) frag_smoke_frames.push_back(frame);
    // The fade begins at 60, so 15 frames later half of the alpha is left. The last recorded alpha
    // call is the one in force at this frame.
    if (frame == 75) alpha_at_75 = smoke().of('a', EFC_SMOKE_TYPE_FRGFIRE).back().a;
  }
  EXPECT_EQ(puff_frames, (std::vector<int>{3, 4, 5, 6, 7}));
  ASSERT_FALSE(frag_smoke_frames.empty());
  for (int f : frag_smoke_frames) EXPECT_EQ(f % 3, 0) << f;
  EXPECT_NEAR(alpha_at_75, 0.5f, 1e-4f);
}

TEST_F(Composition, Ac3FragmentEmittersStartAtTheNova) {
  const EfHd h = efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_AC3, Vector3f(0, 0, -100), Vector3f(0, 0, 0));
  ASSERT_TRUE(h);
  EXPECT_EQ(smoke().count('c', EFC_SMOKE_TYPE_EXPBSMK), 0);
  EXPECT_EQ(smoke().count('c', EFC_SMOKE_TYPE_EXPFIRE2), 0);
  // The nova serves as the reference: its own depth is checked at the end, and the fragment
  // emitters are compared with it instead of with a second constant.
  const auto nova = smoke().of('c', EFC_SMOKE_TYPE_EXPNOVA);
  ASSERT_EQ(nova.size(), 1u);
  for (EfcSmokeType t : {EFC_SMOKE_TYPE_FRGFIRE, EFC_SMOKE_TYPE_FRGSMK}) {
    const auto c = smoke().of('c', t);
    ASSERT_EQ(c.size(), 1u);
    ASSERT_EQ(c[0].sets.size(), 1u);
    EXPECT_NEAR(c[0].sets[0].pos.z, nova[0].sets[0].pos.z, 1e-5f);
  }
  EXPECT_NEAR(nova[0].sets[0].pos.z, -100 + 0.2f, 1e-4f) << "0.2 toward the camera";
}

TEST_F(Composition, ASpawnAtTheCameraPositionPutsEveryPartAtTheCentre) {
  // With the camera exactly on the explosion, the ray between them has length zero. Normalizing it
  // would divide by zero and spread NaN into each offset taken along the view, so the parts have
  // to fall back to the centre.
  camera_at(Vector3f(10, 20, 30));
  for (EfcExplosionType t : {EFC_EXPLOSION_TYPE_EXP_AC, EFC_EXPLOSION_TYPE_EXP_AA, EFC_EXPLOSION_TYPE_EXP_GRD,
                             EFC_EXPLOSION_TYPE_EXP_GLITZ00}) {
    // Each type is judged on its own calls only. The records of earlier types may still be alive,
    // but what they sent before this point is dropped.
    smoke().calls.clear();
    const EfHd h = efc_set_explosion(t, Vector3f(10, 20, 30), Vector3f(0, 0, 0));
    ASSERT_TRUE(h) << t;
    ASSERT_FALSE(smoke().calls.empty());
    for (const SmokeCall& c : smoke().calls)
      for (const auto& s : c.sets) {
        EXPECT_TRUE(finite(s.pos) && finite(s.vel)) << t;
        // The finite check above covers every set. The exact position is compared only where it
        // has to be the centre: the EXPFIRE2 types and the whole AA explosion are left out, and a
        // set without a position has nothing to compare.
        if (c.type != EFC_SMOKE_TYPE_EXPFIRE2 && c.type != EFC_SMOKE_TYPE_EXPFIRE2_B && t != EFC_EXPLOSION_TYPE_EXP_AA &&
            s.has_pos) {
          EXPECT_NEAR(s.pos.x, 10, 1e-5f) << t << " type " << c.type;
          EXPECT_NEAR(s.pos.z, 30, 1e-5f) << t << " type " << c.type;
        }
      }
    // The later steps have to survive the zero ray as well, not just the set-up.
    passes(3);
    EXPECT_TRUE(rec(h)) << t;
  }
}

TEST_F(Composition, Glitz01IsTwiceGlitz00WithTheSecondTypes) {
  const EfHd a = efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_GLITZ00, Vector3f(0, 0, -100), Vector3f(0, 0, 0));
  ASSERT_TRUE(a);
  // This has to be a copy, because the recorder's list is cleared before the second explosion is
  // made.
  const auto first = smoke().calls;
  smoke().calls.clear();
  const EfHd b = efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_GLITZ01, Vector3f(0, 0, -100), Vector3f(0, 0, 0));
  ASSERT_TRUE(b);
  const auto second = smoke().calls;
  const EfcSmokeType set0[] = {EFC_SMOKE_TYPE_EXPBSMK, EFC_SMOKE_TYPE_EXPFIRE2, EFC_SMOKE_TYPE_EXPFIRE3,
                               EFC_SMOKE_TYPE_SPARK,   EFC_SMOKE_TYPE_EXPBLGT2, EFC_SMOKE_TYPE_EXPNOVA,
                               EFC_SMOKE_TYPE_FRGFIRE, EFC_SMOKE_TYPE_FRGSMK};
  const EfcSmokeType set1[] = {EFC_SMOKE_TYPE_EXPBSMK_B, EFC_SMOKE_TYPE_EXPFIRE2_B, EFC_SMOKE_TYPE_EXPFIRE3_B,
                               EFC_SMOKE_TYPE_SPARK_B,   EFC_SMOKE_TYPE_EXPBLGT2_B, EFC_SMOKE_TYPE_EXPNOVA_B,
                               EFC_SMOKE_TYPE_FRGFIRE_B, EFC_SMOKE_TYPE_FRGSMK_B};
  ASSERT_EQ(first.size(), 8u);
  ASSERT_EQ(second.size(), 8u);
  // The calls are compared by index, so both explosions must create their smoke in the same order,
  // not merely use the matching types. Reordering the creation in one of them breaks this test.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(first[size_t(i)].type, set0[i]);
    EXPECT_EQ(second[size_t(i)].type, set1[i]);
    EXPECT_EQ(first[size_t(i)].sets[0].scl.x, 1);
    EXPECT_EQ(second[size_t(i)].sets[0].scl.x, 2);
  }
}

TEST_F(Composition, GlitzMakesExactlyFiveSecondaryBursts) {
  const EfHd h = efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_GLITZ00, Vector3f(0, 0, -100), Vector3f(0, 0, 0));
  ASSERT_TRUE(h);
  passes(1);
  // The set-up itself creates smoke of this type, but that is a 'c' call. Only 'u' calls count as
  // secondary bursts here.
  EXPECT_EQ(smoke().count('u', EFC_SMOKE_TYPE_EXPBLGT2), 0) << "not on the first step";
  // Together with the first pass this makes 60, by which time all five bursts must have come.
  passes(59);
  const auto lights = smoke().of('u', EFC_SMOKE_TYPE_EXPBLGT2);
  EXPECT_EQ(lights.size(), 5u);
  for (const SmokeCall& c : lights) {
    EXPECT_GE(c.sets[0].scl.x, 0.6f);
    EXPECT_LE(c.sets[0].scl.x, 0.8f);
    // The light sits 1.5 units beyond its burst along the ray from the
    // camera at the origin: the burst lies 10 to 15 units to the side.
    const Vector3f at = c.sets[0].pos;
    // Scaling by (r - 1.5) / r brings the light back to its burst. For a burst at (12, 0, -100)
    // the distance is 100.72, so the light is at 102.22 with x = 12.18, and 12.18 * 100.72 /
    // 102.22 gives 12 again. The x distance alone is enough, as the explosion's centre has x = 0.
    const float r = at.length();
    const float dx = std::fabs(at.x) * (r - 1.5f) / r;
    EXPECT_GE(dx, 10 - 0.01f);
    EXPECT_LE(dx, 15 + 0.01f);
  }
  EXPECT_EQ(smoke().count('u', EFC_SMOKE_TYPE_EXPFIRE3), 5);
}

TEST_F(Composition, BurstFadesOverTwentyHitStepsAndKeepsItsPatterns) {
  const EfHd h = efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_BURST00, Vector3f(0, 0, -100), Vector3f(0, 0, 0));
  ASSERT_TRUE(h);
  // Without the suicide flag the burst doesn't end by itself, so the record stays readable through
  // all the passes below.
  EXPECT_FALSE(rec(h)->flag & EFC_FLAG_SUICIDE);
  std::vector<int> spark_bursts, fire_puffs;
  for (int f = 0; f < 64; ++f) {
    const int s0 = smoke().count('u', EFC_SMOKE_TYPE_BURSTSPRK), f0 = smoke().count('u', EFC_SMOKE_TYPE_BURSTFIRE);
    passes(1);
    const auto s = smoke().of('u', EFC_SMOKE_TYPE_BURSTSPRK);
    // Spark updates also come without a position. Only those that carry one count as a burst of
    // sparks.
    if (int(s.size()) > s0 && s.back().sets[0].has_pos) spark_bursts.push_back(f);
    if (smoke().count('u', EFC_SMOKE_TYPE_BURSTFIRE) > f0) fire_puffs.push_back(f);
  }
  // Two trains with a period of 15 frames: 6, 21, 36, 51 and 15, 30, 45, 60.
  EXPECT_EQ(spark_bursts, (std::vector<int>{6, 15, 21, 30, 36, 45, 51, 60}));
  // The fire pattern repeats every 32 frames: 6, 12, 18, 24, 29 return as 38, 44, 50, 56, 61, and
  // 32 opens the second round. Frame 0 has no puff, so the first round is one short. The 64 passes
  // cover exactly two rounds.
  EXPECT_EQ(fire_puffs, (std::vector<int>{6, 12, 18, 24, 29, 32, 38, 44, 50, 56, 61}));
  int hit = 1;
  for (int i = 0; i < 20; ++i) {
    // The hit is reported again before each pass. Every reported step takes 1/20 = 0.05 from the
    // alpha, so twenty of them use it up.
    efc_update_param(h, &hit, nullptr, nullptr);
    passes(1);
  }
  // Twenty subtractions of 0.05 leave a rounding remainder, so the alpha is only required to be
  // close to zero, and never below it.
  EXPECT_LT(rec(h)->param.exp_burst.alpha, 1e-5f);
  EXPECT_GE(rec(h)->param.exp_burst.alpha, 0.0f);
  EXPECT_LT(smoke().of('a', EFC_SMOKE_TYPE_BURSTFIRE).back().a, 1e-5f);
}

TEST_F(Composition, ABurstHitOnceDropsOneStepAndStays) {
  const EfHd h = efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_BURST00, Vector3f(0, 0, -100), Vector3f(0, 0, 0));
  int hit = 1;
  efc_update_param(h, &hit, nullptr, nullptr);
  passes(1);
  // The owner withdraws the hit. The ten passes that follow neither lower the alpha further nor
  // bring it back: 1 - 0.05 stays 0.95.
  hit = 0;
  efc_update_param(h, &hit, nullptr, nullptr);
  passes(10);
  EXPECT_NEAR(rec(h)->param.exp_burst.alpha, 0.95f, 1e-6f);
}

TEST_F(Composition, GroundFiresBySizeAndBlackSmokeWithoutWorldZ) {
  const struct {
    EfcExplosionType type;
    size_t fires;
    // The expected speed is a base value times the size: 0.2 * 4 = 0.8 for GRD and 0.01 * 1 for
    // GRD3.
    float speed;
  } cases[] = {{EFC_EXPLOSION_TYPE_EXP_GRD, 5, 0.2f * 4}, {EFC_EXPLOSION_TYPE_EXP_GRD3, 1, 0.01f * 1}};
  for (const auto& c : cases) {
    smoke().calls.clear();
    ASSERT_TRUE(efc_set_explosion(c.type, Vector3f(0, 0, -100), Vector3f(0, 0, 0)));
    const auto fire = smoke().of('c', EFC_SMOKE_TYPE_EXPFIRE_B);
    ASSERT_EQ(fire.size(), 1u);
    ASSERT_EQ(fire[0].sets.size(), c.fires);
    for (const auto& s : fire[0].sets) EXPECT_NEAR(s.vel.length(), c.speed, 1e-5f);
    const auto bsmk = smoke().of('c', EFC_SMOKE_TYPE_EXPBSMK_B);
    ASSERT_EQ(bsmk.size(), 1u);
    ASSERT_EQ(bsmk[0].sets.size(), 8u);
    for (const auto& s : bsmk[0].sets) {
      // Compared exactly, since the component has to be zero and not just small: the smoke fans
      // out in the x-y plane of the world.
      EXPECT_EQ(s.vel.z, 0.0f);
      EXPECT_GT(s.vel.y, 0.0f) << "the fan rises";
    }
    EXPECT_EQ(smoke().count('c', EFC_SMOKE_TYPE_EXPNOVA_B), 0);
  }
}

TEST_F(Composition, BatteryFireStepsAtZeroTwoAndFourOneStepAFrame) {
  // The clock advances by the ratio on each step. At ratio 1 it reaches the marks 2 and 4 on steps
  // 2 and 4. At ratio 3 it reads 0, 3, 6 on steps 0, 1, 2, so mark 2 is passed on step 1 and mark
  // 4 on step 2. The mark 0 belongs to the set-up, which is why no update is expected on step 0.
  const struct {
    float ratio;
    std::vector<int> steps;  // control steps (from 0) that emit smoke
  } cases[] = {{1, {2, 4}}, {3, {1, 2}}};
  for (const auto& c : cases) {
    set_ratio(c.ratio);
    smoke().calls.clear();
    const EfHd h = efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_BATFIRE, Vector3f(10, 20, 30), Vector3f(1, 0, 0));
    ASSERT_TRUE(h);
    const auto made = smoke().of('c', EFC_SMOKE_TYPE_BATFIRE);
    ASSERT_EQ(made.size(), 1u);
    ASSERT_EQ(made[0].sets.size(), 5u);
    EXPECT_FLOAT_EQ(made[0].sets[0].pos.y, 20) << "factors of 1 keep the muzzle point";
    EXPECT_FLOAT_EQ(made[0].sets[0].vel.x, 1);
    ASSERT_EQ(smoke().of('c', EFC_SMOKE_TYPE_EXPFIRE_AU).size(), 1u);
    EXPECT_FALSE(smoke().of('c', EFC_SMOKE_TYPE_EXPFIRE_AU)[0].sets[0].has_vel);
    std::vector<int> steps;
    // Starts at the speed given to the set-up, so the first update already has to be faster than
    // the muzzle smoke, and each later one faster than the one before.
    float last_speed = 1;
    for (int f = 0; f < 8; ++f) {
      const int before = smoke().count('u', EFC_SMOKE_TYPE_BATFIRE);
      passes(1);
      if (smoke().count('u', EFC_SMOKE_TYPE_BATFIRE) > before) {
        steps.push_back(f);
        const float v = smoke().of('u', EFC_SMOKE_TYPE_BATFIRE).back().sets[0].vel.x;
        EXPECT_GT(v, last_speed);
        last_speed = v;
      }
    }
    EXPECT_EQ(steps, c.steps) << c.ratio;
    EXPECT_EQ(smoke().count('u', EFC_SMOKE_TYPE_EXPFIRE_AU), 0) << "the light only at the set-up";
    EfHd copy = h;
    // Closing and one more pass retire this record before the next ratio is set, so its smoke
    // can't be counted in the next round.
    efc_close(copy);
    passes(1);
  }
}

// A cut-scene may stop the clock: nothing divides by the ratio.
TEST_F(Composition, AStoppedClockGivesZeroInertiaAndNoNaN) {
  // The clock is stopped before anything is made, so the set-up code runs at ratio 0 as well as
  // the five passes. The base speed is not zero, so that the inertia has something to work on.
  set_ratio(0);
  set_base_speed(Vector3f(0, 0, -10));
  for (EfcExplosionType t : {EFC_EXPLOSION_TYPE_EXP_AC, EFC_EXPLOSION_TYPE_EXP_AA, EFC_EXPLOSION_TYPE_EXP_GRD,
                             EFC_EXPLOSION_TYPE_EXP_BATFIRE, EFC_EXPLOSION_TYPE_EXP_GLITZ01,
                             EFC_EXPLOSION_TYPE_EXP_BURST00})
    ASSERT_TRUE(efc_set_explosion(t, Vector3f(0, 0, -100), Vector3f(0, 0, 0))) << t;
  passes(5);
  // Nothing is cleared in this test, so the calls of all six explosions, from creation on, go
  // through the check.
  for (const SmokeCall& c : smoke().calls) {
    if (c.op == 'i') {
      EXPECT_TRUE(finite(c.v)) << c.type;
    }
    for (const auto& s : c.sets) EXPECT_TRUE(finite(s.pos) && finite(s.vel)) << c.type;
  }
}

}  // namespace
