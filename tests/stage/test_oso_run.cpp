/*
 * Follows objects through time: the task steps an animation by a sixtieth of a second per run, and
 * an object goes from its BEFORE tree through DYN to AFTER. Damage and osoBreak only leave a
 * request, which the next run carries out, so tests set a state, run, and then look. Other tests
 * cover matrices set from outside, damage colours, pattern changes and the reuse of nodes. Playing
 * times are given in runs, with 60 to the second.
 */
#include <cmath>

#include "core/matrix.h"
#include "oso_env.h"

namespace {

using fixtures::FcKeySpec;
using fixtures::OsoModelSpec;
using fixtures::OsoRecordSpec;
using oso_spec::model;
using oso_spec::record;

using OsoRun = OsoEnv;

FcKeySpec key(float t, float v) { return FcKeySpec{t, v, 0, 0}; }

// Whole: a box with a part; the break (one second) moves the part from x 0 to
// 10; after it a slab.
OsoRecordSpec breakable(uint32_t dyn_flag = 0) {
  OsoModelSpec part = model("part");
  part.curves = {{OSO_FC_TX, {key(0, 0), key(1, 10)}}};
  OsoModelSpec body = model("box", {part});
  body.flag = dyn_flag;
  // The trees are given in the order BEFORE, DYN, AFTER, but src[0] holds the timing of DYN.
  OsoRecordSpec r = record({model("box", {model("part")})}, {body}, {model("slab")});
  r.src[0].end_sec = 1;
  return r;
}

TEST_F(OsoRun, ALoopWrapsAtItsEnd) {
  OsoModelSpec m = model("box");
  m.flag = OSO_MDLF_LOOP;
  m.curves = {{OSO_FC_TX, {key(0, 0), key(1, 10)}}};
  OsoRecordSpec r = record({m});
  r.src[1].end_sec = 1;
  write_common({r});
  open_task();
  const OSOID id = osoCreate(common(0), nullptr, nullptr);
  ASSERT_EQ(osoIsPlayDynamics(id), 1) << "a looping first source starts at creation";
  // 30 runs are half a second, halfway along the curve from 0 to 10, so x is 5.
  run(30);
  EXPECT_NEAR(osoGetDynamicsSec(id), 0.5f, 1e-4f);
  Vector3f pos;
  osoGetTransform(id, 1, &pos, nullptr, nullptr);
  EXPECT_NEAR(pos.x, 5, 1e-3f);
  // 61 runs in all pass the end at one second by one step.
  run(31);
  EXPECT_NEAR(osoGetDynamicsSec(id), 1.0f / 60, 1e-4f) << "wrapped to the start plus one step";
  EXPECT_EQ(osoIsPlayDynamics(id), 1);
  EXPECT_STREQ(osoGetSrcNameDebug(id), "BEFORE");
}

TEST_F(OsoRun, DamageEqualToStrengthBreaksOnTheNextRun) {
  write_common({breakable()});
  open_task();
  const OSOID id = osoCreate(common(0), nullptr, nullptr);
  find(id)->strength = 5;
  osoSetHit(id, 1);
  // 4.9 stays below the strength of 5. The hit must be set again for the second try, because the
  // run clears it.
  osoSetTotalDamage(id, 0, 4.9f);
  run();
  EXPECT_EQ(osoIsBroken(id), 0);
  EXPECT_EQ(osoIsHit(id, 0, nullptr, nullptr, nullptr), 0) << "the hit state is cleared every run";
  osoSetHit(id, 1);
  osoSetTotalDamage(id, 0, 5);
  float total = 0;
  EXPECT_EQ(osoIsHit(id, 0, nullptr, &total, nullptr), 1);
  EXPECT_EQ(total, 5.0f);
  EXPECT_EQ(osoIsBroken(id), 0) << "not before the task runs";
  run();
  EXPECT_EQ(osoIsBroken(id), 1);
  EXPECT_EQ(osoIsPlayDynamics(id), 1);
  EXPECT_STREQ(osoGetSrcNameDebug(id), "DYN");
  // Sixty steps use up the one second of DYN; the object then shows AFTER and stays broken.
  run(60);
  EXPECT_EQ(osoIsPlayDynamics(id), 0);
  EXPECT_STREQ(osoGetSrcNameDebug(id), "AFTER");
  EXPECT_EQ(osoIsBroken(id), 1);
  EXPECT_EQ(osoBreak(id), 1) << "breaking a broken object answers 1";
  EXPECT_EQ(osoIsBreak(id), 0);
}

// The strength is left at zero here, so even 1000 damage has no effect, while osoBreak works
// regardless. osoIsBreak tells of the pending request and osoIsBroken of the break carried out.
TEST_F(OsoRun, StrengthZeroNeverBreaksByDamage) {
  write_common({breakable()});
  open_task();
  const OSOID id = osoCreate(common(0), nullptr, nullptr);
  osoSetHit(id, 1);
  osoSetTotalDamage(id, 0, 1000);
  run();
  EXPECT_EQ(osoIsBroken(id), 0);
  EXPECT_EQ(osoBreak(id), 1);
  EXPECT_EQ(osoIsBreak(id), 1);
  run();
  EXPECT_EQ(osoIsBroken(id), 1);
  EXPECT_STREQ(osoGetSrcNameDebug(id), "DYN");
}

TEST_F(OsoRun, LoopBeforeReturnsWholeAndBreaksAgain) {
  write_common({breakable(OSO_MDLF_LOOP_BEFORE)});
  open_task();
  const OSOID id = osoCreate(common(0), nullptr, nullptr);
  for (int round = 0; round < 2; ++round) {
    osoBreak(id);
    run();
    EXPECT_EQ(osoIsBroken(id), 1) << round;
    // Together with the run that started the break this passes the end of DYN, and the object is
    // whole again. The second round shows that nothing left over prevents another break.
    run(61);
    EXPECT_EQ(osoIsBroken(id), 0) << round;
    EXPECT_STREQ(osoGetSrcNameDebug(id), "BEFORE");
  }
}

TEST_F(OsoRun, BackwardsPlayClearsBrokenAndEndsLikeTheForwardEnd) {
  write_common({breakable(), breakable(OSO_MDLF_LOOP_BEFORE)});
  open_task();
  const char* const want[2] = {"AFTER", "BEFORE"};
  for (int rec = 0; rec < 2; ++rec) {
    const OSOID id = osoCreate(common(rec), nullptr, nullptr);
    osoBreak(id);
    run();
    ASSERT_EQ(osoIsBroken(id), 1);
    // Start -2 with direction -1 plays from the end back to the start, and the broken state goes
    // at once rather than at the next run.
    EXPECT_EQ(osoStartDynamics(id, -2, -1), 1);
    EXPECT_EQ(osoIsBroken(id), 0);
    EXPECT_NEAR(osoGetDynamicsSec(id), 1.0f, 1e-6f) << "starts at the end";
    run(30);
    Vector3f pos;
    osoGetTransform(id, 2, &pos, nullptr, nullptr);  // the part of DYN (nodes 1, 2)
    // Half of the way back is x 5. The tolerance leaves room for one step, which moves the part by
    // 10 / 60, about 0.17.
    EXPECT_NEAR(pos.x, 5, 0.2f);
    // 70 runs in all, more than the 60 that the way back takes.
    run(40);
    EXPECT_EQ(osoIsPlayDynamics(id), 0);
    EXPECT_STREQ(osoGetSrcNameDebug(id), want[rec]);
    EXPECT_EQ(osoIsBroken(id), 0);
  }
}

TEST_F(OsoRun, ANodeIsHeldAtAWorldMatrix) {
  write_common({record({model("box", {model("part")})})});
  open_task();
  const Vector3f at(5, 0, 0), turn(0, 0.5f, 0);
  const OSOID id = osoCreate(common(0), &at, &turn);
  Matrix4f m;
  m.setIdentity();
  m.mul_translate(1, 2, 3);
  m.mul_rotate_x(0.3f);
  m.mul_scale(2, 2, 2);
  // The matrix is in world space: the root's offset and turn must not show in the result after the
  // run.
  ASSERT_EQ(osoSetMatrix(id, 2, &m), 1);
  run();
  Matrix4f got;
  ASSERT_NE(osoGetMatrix(id, 2, &got), nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(got.ref()[i], m.ref()[i]) << i;
  // Later transforms derive it from the local transform taken from that matrix.
  const Vector3f up(5, 10, 0);
  osoSetTransform(id, 0, &up, nullptr, nullptr);
  run();
  osoGetMatrix(id, 2, &got);
  // Raising the root by 10 raises the held node by 10 and leaves its rotation and scale alone.
  EXPECT_NEAR(got.m03, m.m03, 1e-4f);
  EXPECT_NEAR(got.m13, m.m13 + 10, 1e-4f);
  EXPECT_NEAR(got.m23, m.m23, 1e-4f);
  EXPECT_NEAR(got.m11, m.m11, 1e-4f);
  Vector3f vel;
  osoGetVelocityGlobal(id, 2, &vel);
  // Velocity is the distance moved in one run, not per second: one step of 10 reads as 10.
  EXPECT_NEAR(vel.y, 10, 1e-4f);
  EXPECT_EQ(osoSetMatrix(id, 9, &m), 0) << "no node 9";
}

TEST_F(OsoRun, CalcTransformThenTheTaskDoesNotStepTwice) {
  write_common({breakable()});
  open_task();
  const OSOID id = osoCreate(common(0), nullptr, nullptr);
  osoStartDynamics(id, 0, 1);
  // This call already takes the frame's step, so the next run adds none and the time stays at 1 /
  // 60; the run after that steps normally.
  EXPECT_EQ(osoCalcTransform(id, 1), 1.0f);
  run();
  EXPECT_NEAR(osoGetDynamicsSec(id), 1.0f / 60, 1e-6f);
  run();
  EXPECT_NEAR(osoGetDynamicsSec(id), 2.0f / 60, 1e-6f);
}

TEST_F(OsoRun, DamageColours) {
  write_common({record({model("box")})});
  open_task();
  const OSOID id = osoCreate(common(0), nullptr, nullptr);
  Oso* o = find(id);
  osoSetRedDamage(id, 1);
  // -1 can't be a colour value, so the test also fails if the counter never comes to 0 within the
  // 30 runs.
  int peak = 0, at_zero = -1;
  for (int i = 0; i < 30; ++i) {
    run();
    const int red = int((o->root.color >> 16) & 0xFF);
    if (o->red_count == 0) at_zero = red;
    if (o->red_count == 15) peak = red;
  }
  EXPECT_EQ(at_zero, 0);
  EXPECT_GE(peak, 254);
  // Red is switched off first so that the colour read below comes from the white flash alone,
  // which a hit sets off.
  osoSetRedDamage(id, 0);
  osoSetLuminousDamage(id, 1);
  osoSetHit(id, 1);
  run();
  EXPECT_EQ(o->root.color, 0xFFFFFFFFu);
  run(3);
  EXPECT_EQ(o->root.color, 0u) << "the white flash lasts three runs";
}

// Frames per pattern 1 over five declared children of which two exist: the
// walk stays on the actual child chain.
TEST_F(OsoRun, APatternChangeWalksOnlyTheChildChain) {
  OsoModelSpec m = model("box", {model("part"), model("part")});
  // The top byte of the flags holds the frames per pattern.
  m.flag = (1u << 24) | OSO_MDLF_LOOP;
  // Only nodes 2 and 3 are real children. A walk that trusted the count of five would go on into
  // the nodes of the object created next.
  m.nb_child = 5;
  m.curves = {{OSO_FC_TX, {key(0, 0), key(10, 0)}}};
  OsoRecordSpec r = record({m});
  r.src[1].end_sec = 10;
  OsoRecordSpec other = record({model("box"), model("box")});
  write_common({r, other});
  open_task();
  const OSOID id = osoCreate(common(0), nullptr, nullptr);
  const OSOID next = osoCreate(common(1), nullptr, nullptr);
  for (int f = 0; f < 12; ++f) {
    run();
    const int shown = osoGetDisp(id, 2) + osoGetDisp(id, 3);
    EXPECT_LE(shown, 1) << f;
  }
  EXPECT_EQ(osoGetDisp(next, 1), 1) << "the next object's nodes are untouched";
  EXPECT_EQ(osoGetDisp(next, 2), 1);
}

TEST_F(OsoRun, DeletingFreesTheNodeRun) {
  write_common({record({model("box", {model("part")})}), record({model("box")})});
  open_task();
  const OSOID a = osoCreate(common(0), nullptr, nullptr);
  const OSOID b = osoCreate(common(1), nullptr, nullptr);
  // Two nodes for the first object and one for the second: the root is part of the object and
  // takes none from the pool.
  EXPECT_EQ(oso_work()->nb_node, 3);
  EXPECT_EQ(find(b)->nodetop, 2);
  osoDelete(a);
  EXPECT_EQ(oso_work()->nb_node, 1);
  const OSOID c = osoCreate(common(1), nullptr, nullptr);
  // The new object fits into the two nodes that a left free, so it starts at 0 and not behind b.
  EXPECT_EQ(find(c)->nodetop, 0) << "the first free run";
  EXPECT_EQ(osoDeleteAll(), 1);
  EXPECT_EQ(oso_work()->nb_oso, 0);
  // An id whose object is gone answers 0.
  EXPECT_EQ(osoIsBroken(b), 0);
}

TEST_F(OsoRun, TheStageCreatesNoArrangedObjects) {
  write_common({record({model("box")})});
  open_task();
  EXPECT_EQ(oso_work()->nb_oso, 0);
  // The arrangement list is empty, so entering an area adds no object even with a set that could
  // supply one.
  osoCreateArea(2);
  osoCreateArea(0);
  EXPECT_EQ(oso_work()->nb_oso, 0);
}

}  // namespace
