// The explosion framework and the model explosions: spawn forms, the model
// waits and offsets, fragments, and a set-up that fails half way.
#include <cmath>
#include <cstdlib>
#include <set>

#include "effect/efc_expref.h"
#include "explosion_env.h"
#include "stage/oso_work.h"

namespace {

using exptest::ExplosionEnv;
constexpr float kPi = 3.14159265358979f;

using Explosions = ExplosionEnv;

TEST_F(Explosions, MatrixFormStoresZerosForNullsAndTheMatrixBit) {
  Matrix4f m;
  m.setIdentity();
  m.setTranslation(Vector3f(1, 2, 3));
  // The null position and speed must be stored as zeros, while the matrix carries the place: m13
  // is its y translation, 2. No stage is passed, which is stored as -1.
  const EfHd a = efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_BURST00, nullptr, nullptr, &m);
  ASSERT_TRUE(a);
  const EfcExpCommon& ca = rec(a)->param.exp_common;
  EXPECT_EQ(ca.stat & EFC_EXP_STAT_MATRIX, EFC_EXP_STAT_MATRIX);
  EXPECT_EQ(ca.pos.x, 0);
  EXPECT_EQ(ca.spd.z, 0);
  EXPECT_EQ(ca.mat.m13, 2);
  EXPECT_EQ(ca.stage, -1);
  EXPECT_EQ(rec(a)->kind, 23);
  Vector3f pos(4, 5, -6);
  // The opposite case: a null matrix leaves the matrix bit clear and stores an identity, so
  // readers of mat find valid values in either form.
  const EfHd b = efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_BURST00, &pos, nullptr, nullptr, BASE_RELMOVE_STAGE_VLY);
  const EfcExpCommon& cb = rec(b)->param.exp_common;
  EXPECT_EQ(cb.stat & EFC_EXP_STAT_MATRIX, 0u);
  EXPECT_EQ(cb.pos.z, -6);
  EXPECT_EQ(cb.mat.m00, 1);
  EXPECT_EQ(cb.mat.m03, 0);
  EXPECT_EQ(cb.stage, BASE_RELMOVE_STAGE_VLY);
}

TEST_F(Explosions, ATypeOutsideTheTableGivesNullAndNoRecord) {
  // Lets the manager settle first, so the count below can only change through the refused calls.
  passes(1);
  const int before = efc_get_work()->list_count;
  const Vector3f p(0, 0, -50);
  // One value below the table, the first one past its end and one far beyond, each through both
  // spawn forms.
  for (int t : {-1, int(EFC_EXPLOSION_TYPE_MAX), 1000}) {
    EXPECT_FALSE(efc_set_explosion(EfcExplosionType(t), p, p)) << t;
    EXPECT_FALSE(efc_set_explosion(EfcExplosionType(t), nullptr, nullptr, nullptr)) << t;
  }
  EXPECT_EQ(efc_get_work()->list_count, before);
  EXPECT_EQ(smoke().calls.size(), 0u);
}

TEST(ExplosionsOff, NullWithoutTheManager) {
  init_pause();
  init_task(nullptr, nullptr);
  // The request counts outlive a test, so they are cleared before one is compared with an exact
  // number.
  efc_clear_request_count_explosion();
  EXPECT_FALSE(efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_AC, Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
  EXPECT_EQ(efc_request_count_explosion(EFC_EXPLOSION_TYPE_EXP_AC), 1) << "the request still counts";
  EXPECT_FALSE(efc_set_antiair(EFC_ANTIAIR_TYPE_EXP00));
  EfHd hd(7u);
  const Vector3f p(0, 0, -10);
  efc_set_impact(EFC_IMPACT_TYPE_SAND00, EfcImpactParam{const_cast<Vector3f*>(&p), nullptr, nullptr, 0}, &hd);
  EXPECT_EQ(hd, EfHd(7u)) << "a refused impact leaves the owner's variable";
  dest_task();
}

// Models shown over a run: b = r mod 10 decides between two and three; EXP4
// halves both waits.
TEST_F(Explosions, TwoModelsForLowDrawsThreeForHighAndExp4HalvesTheWaits) {
  std::set<int> seen_counts;
  for (EfcExplosionType type : {EFC_EXPLOSION_TYPE_EXP, EFC_EXPLOSION_TYPE_EXP4}) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
      // The test draws the number first and then rewinds the generator, so the set-up sees the
      // same r. This holds only while the waits come from the first rand() of the set-up; another
      // draw placed ahead of it would break the test.
      srand(seed);
      const int r = rand();
      const int b = r % 10, c = r % 5;
      srand(seed);
      const EfHd h = efc_set_explosion(type, Vector3f(0, 0, -100), Vector3f(0, 0, 0));
      ASSERT_TRUE(h) << seed;
      EfcExpOso p = rec(h)->param.exp_oso;
      const int half = type == EFC_EXPLOSION_TYPE_EXP4 ? 2 : 1;
      EXPECT_EQ(p.wait[0], 0);
      // Worked for r = 48: b = 8 and c = 3, so the waits are 0, 13 and 16. EXP4 halves them as
      // integers to 6 and 8. Since b is above 7, three models appear.
      EXPECT_EQ(p.wait[1], (b + 5) / half) << seed;
      // For b up to 7 the third wait of 0 goes with a model that is never shown, whereas the first
      // model's 0 means no delay.
      EXPECT_EQ(p.wait[2], b > 7 ? (b + 5 + c) / half : 0) << seed;
      bool shown[3] = {false, false, false};
      // The longest wait is 9 + 5 + 4 = 18, so 30 frames are enough. A model may be hidden again
      // after it has played, so having been shown once is remembered.
      for (int f = 0; f < 30 && rec(h); ++f) {
        for (int i = 0; i < 3; ++i) shown[i] = shown[i] || osoGetDisp(p.oso_id[i], 0) == 1;
        passes(1);
      }
      const int n = shown[0] + shown[1] + shown[2];
      EXPECT_EQ(n, b > 7 ? 3 : 2) << "seed " << seed << " b " << b;
      seen_counts.insert(n);
      EfHd copy = h;
      efc_close(copy);
      passes(1);
    }
  }
  EXPECT_EQ(seen_counts.size(), 2u) << "both cases were met";
}

TEST_F(Explosions, Exp3AndExp4MakeNoFragmentsNorShellAndExpDoes) {
  const struct {
    EfcExplosionType type;
    int kind;
    bool parts;
  } cases[] = {{EFC_EXPLOSION_TYPE_EXP, 0, true},
               {EFC_EXPLOSION_TYPE_EXP2, 1, true},
               {EFC_EXPLOSION_TYPE_EXP3, 2, false},
               {EFC_EXPLOSION_TYPE_EXP4, 3, false}};
  for (const auto& c : cases) {
    smoke().calls.clear();
    // Shells of earlier rounds may still be counted, so only the difference is compared.
    const int shells = efc_expref_count();
    const EfHd h = efc_set_explosion(c.type, Vector3f(0, 0, -100), Vector3f(0, 0, 0));
    ASSERT_TRUE(h);
    const Effect* e = rec(h);
    EXPECT_EQ(e->kind, c.kind);
    EXPECT_EQ(e->type, 1) << "controlled by 'EOSO'";
    EXPECT_EQ(smoke().count('c', EFC_SMOKE_TYPE_NORMAL00), c.parts ? 3 : 0);
    EXPECT_EQ(efc_expref_count() - shells, c.parts ? 1 : 0);
    for (const auto& f : smoke().of('c', EFC_SMOKE_TYPE_NORMAL00))
      EXPECT_EQ(f.sets[0].flag & EFC_SMOKE_NO_KALDER, EFC_SMOKE_NO_KALDER);
    EXPECT_EQ((e->flag & EFC_FLAG_SUICIDE) != 0, c.type != EFC_EXPLOSION_TYPE_EXP2);
  }
}

TEST_F(Explosions, Exp2LivesUntilClosedAndItsFragmentsStayInAHalfTurn) {
  const EfHd h = efc_set_explosion(EFC_EXPLOSION_TYPE_EXP2, Vector3f(0, 0, -100), Vector3f(0, 0, 0));
  ASSERT_TRUE(h);
  // Taken before the first pass, as the starting point for the fall checked below.
  const float y0 = rec(h)->param.exp_oso.smk[0].vec.y;
  for (int f = 0; f < 200; ++f) {
    passes(1);
    ASSERT_TRUE(rec(h)) << "frame " << f;
    // The angles are checked after each pass, not just at the end, because they must be wrapped on
    // the way: 0 is allowed, pi is not.
    for (const EfcExpSmoke& s : rec(h)->param.exp_oso.smk)
      for (float a : {s.rot.x, s.rot.y, s.rot.z}) {
        ASSERT_GE(a, 0.0f);
        ASSERT_LT(a, kPi);
      }
  }
  // Finished and gone are different states here: the models are done, yet the record stays until
  // its owner closes it.
  EXPECT_TRUE(efc_is_finished(h)) << "its models played out";
  // Each pass takes 9.8 / 60 from the vertical speed, about 32.67 over 200 passes. The tolerance
  // allows for the summed rounding.
  EXPECT_NEAR(rec(h)->param.exp_oso.smk[0].vec.y, y0 - 200 * 9.8f / 60, 1e-2f) << "falling under gravity";
  for (const auto& c : smoke().of('i', EFC_SMOKE_TYPE_NORMAL00)) EXPECT_EQ(c.v.lengthSquared(), 0.0f);
  EfHd copy = h;
  efc_close(copy);
  passes(1);
  EXPECT_FALSE(rec(h));
  EXPECT_GE(smoke().count('d', EFC_SMOKE_TYPE_NORMAL00), 3);
  for (const auto& c : smoke().of('d', EFC_SMOKE_TYPE_NORMAL00)) EXPECT_FALSE(c.imm) << "fragments end gently";
}

TEST_F(Explosions, ExpEndsItselfWhenItsModelsAreDone) {
  const int live = oso_work()->nb_oso;
  const EfHd h = efc_set_explosion(EFC_EXPLOSION_TYPE_EXP, Vector3f(0, 0, -100), Vector3f(0, 0, 0));
  ASSERT_TRUE(h);
  // All three models are made at the set-up, even when the draw will show only two.
  EXPECT_EQ(oso_work()->nb_oso, live + 3);
  // The limit of 300 keeps the loop from running forever if the explosion never ends.
  int frames = 0;
  while (rec(h) && frames < 300) passes(1), ++frames;
  EXPECT_FALSE(rec(h));
  EXPECT_LT(frames, 120);
  EXPECT_EQ(oso_work()->nb_oso, live) << "its models are gone";
}

// The pool holds room for one or two models only: the set-up deletes what
// it made and the record goes.
TEST_F(Explosions, AModelThatCannotBeMadeUndoesTheOthers) {
  std::vector<OSOID> fill;
  // Fills the pool until a creation is refused, so the free places can then be set exactly.
  for (;;) {
    const OSOID id = osoCreate(0x02060000, nullptr, nullptr);
    if (!id) break;
    fill.push_back(id);
  }
  ASSERT_GE(fill.size(), 2u);
  for (int room : {1, 2}) {
    // The failed attempt of the first round gave its place back, so one more deletion makes two
    // free. The explosion needs three and fails after one model, then after two.
    osoDelete(fill.back());  // one more free place each round
    fill.pop_back();
    const int live = oso_work()->nb_oso;
    passes(1);
    const int records = efc_get_work()->list_count;
    EXPECT_FALSE(efc_set_explosion(EFC_EXPLOSION_TYPE_EXP, Vector3f(0, 0, -100), Vector3f(0, 0, 0))) << room;
    EXPECT_EQ(oso_work()->nb_oso, live) << room;
    // The record of a failed set-up is counted only after a pass, which gives the manager the
    // chance to drop it.
    passes(1);
    EXPECT_EQ(efc_get_work()->list_count, records) << room;
    EXPECT_EQ(smoke().calls.size(), 0u);
  }
}

TEST_F(Explosions, Exp4StandsAtTheBasePositionAndDriftsAgainstTheBaseSpeed) {
  set_base_position(Vector3f(100, 50, -300));
  set_base_speed(Vector3f(0, 0, -10));
  // Position and speed are given on purpose with values that must not be used: the base position
  // replaces the first and zero the second.
  const EfHd h = efc_set_explosion(EFC_EXPLOSION_TYPE_EXP4, Vector3f(7, 7, 7), Vector3f(1, 1, 1));
  ASSERT_TRUE(h);
  EXPECT_EQ(rec(h)->param.exp_oso.spd.x, 0) << "EXP4 clears its speed";
  // One pass raises the speed from 0 to 0.9 along z, opposite to the base speed of -10, while the
  // model still stands exactly at the base position.
  passes(1);
  Vector3f at;
  osoGetTransform(rec(h)->param.exp_oso.oso_id[0], 0, &at, nullptr, nullptr);
  EXPECT_FLOAT_EQ(at.x, 100);
  EXPECT_FLOAT_EQ(at.z, -300);
  EXPECT_NEAR(rec(h)->param.exp_oso.spd.z, 0.9f, 1e-6f);
}

}  // namespace
