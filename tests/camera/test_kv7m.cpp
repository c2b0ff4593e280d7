/*
 * Checks KV7M motion playback from single curves up to a posed skeleton. The curve and cosine
 * tests run on hand-made input; the evaluation tests write small bone and motion files, load them
 * into a KV7MWORK and read node matrices after KV7M_CalcMotion. Smoothing and leaf control are set
 * by calls that take no work, so tests that use them have to put them back. Rest values fill in
 * for channels a motion leaves out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "camera/kv7m.h"
#include "camera/motion_env.h"
#include "core/matrix.h"

namespace {

using fixtures::MotBoneDesc;
using fixtures::MotCurveWriter;

constexpr float kPi = 3.14159265f;

// A zero exponent still gets the implied leading 1, so 0x8000 decodes to -1 * 2^-15, about
// -0.0000305, where an IEEE half would be -0. The word 0x0000 does give 0.
TEST(Kv7mHalf, Decoding) {
  struct Case {
    u16 w;
    float v;
  } cases[] = {{0x3C00, 1.0f}, {0xC000, -2.0f}, {0x0000, 0.0f}, {0x8000, -0.000030517578f}, {0x3800, 0.5f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(KV7M_ConvFW2FL(c.w), c.v) << std::hex << c.w;
}

// A curve over a hand-made stream.
struct Curve {
  std::vector<u16> words;
  KV7M_Fcv fcv{};
  void init(int nbkeys) {
    fcv.value16 = words.data();
    fcv.nbkeys = u16(nbkeys);
    if (nbkeys >= 2)
      KV7M_InitFcurve(&fcv);
    else
      KV7M_InitFcurveOneKey(&fcv);
  }
};

TEST(Kv7mCurve, HermiteBetweenKeys) {
  Curve c;
  c.words = {u16(0 | 3 << 14), 0, 0, 0, u16(10 | 3 << 14), 0x3C00, 0, 0};
  // The first word of a key holds its time in the low 14 bits and its form in the top two: 3 has a
  // value and two slopes, 2 a value and one slope, 1 a value alone. With zero slopes the curve is
  // 3t^2 - 2t^3, so time 2.5 of 10 gives 0.1875 - 0.03125 = 0.15625.
  c.init(2);
  EXPECT_FLOAT_EQ(KV7M_CalcFcurve(&c.fcv, 5.0f), 0.5f);
  EXPECT_FLOAT_EQ(KV7M_CalcFcurve(&c.fcv, 2.5f), 0.15625f);
  EXPECT_FLOAT_EQ(KV7M_CalcFcurve(&c.fcv, 10.00005f), 1.0f);  // within 0.0001 of the key
  EXPECT_FLOAT_EQ(KV7M_CalcFcurve(&c.fcv, 25.0f), 1.0f);      // holds after the last key
}

TEST(Kv7mCurve, CursorRewindsWhenTimeGoesBack) {
  Curve c;
  // Keys at 0, 4, 8, 12 with values 0, 1, 0, 1 and slopes.
  c.words = {u16(0 | 2 << 14), 0, 0x3800, u16(4 | 2 << 14),  0x3C00, 0,
             u16(8 | 2 << 14), 0, 0xB800, u16(12 | 1 << 14), 0x3C00};
  c.init(4);
  Curve fresh = c;
  // The copied fcv still points into the words of c, so it is aimed at its own copy before it is
  // set up again.
  fresh.fcv.value16 = fresh.words.data();
  KV7M_InitFcurve(&fresh.fcv);
  KV7M_CalcFcurve(&c.fcv, 9.0f);
  float back = KV7M_CalcFcurve(&c.fcv, 3.0f);
  EXPECT_FLOAT_EQ(back, KV7M_CalcFcurve(&fresh.fcv, 3.0f));
  EXPECT_FLOAT_EQ(KV7M_CalcFcurve(&c.fcv, 8.0f), 0.0f);
  EXPECT_FLOAT_EQ(KV7M_CalcFcurve(&c.fcv, 4.00001f), 1.0f);
}

TEST(Kv7mCurve, OneKeyAndFirstKeyHold) {
  Curve c;
  c.words = {u16(0 | 1 << 14), 0x4000};
  c.init(1);
  EXPECT_FLOAT_EQ(KV7M_CalcFcurve(&c.fcv, 0.0f), 2.0f);
  EXPECT_FLOAT_EQ(KV7M_CalcFcurve(&c.fcv, 50.0f), 2.0f);
}

TEST(Kv7mCosine, TwoBoneCases) {
  struct Case {
    float a, c, goal, upper, middle;  // radians; the middle joint turns the other way
  } cases[] = {
      {1, 1, 2.0f, 0, 0},
      {1, 1, 3.0f, 0, 0},
      {1, 1, 1.0f, kPi / 3, -2 * kPi / 3},
      {1, 0.5f, 0.2f, 0, kPi},
  };
  for (const Case& k : cases) {
    float s1, c1, s2, c2;
    // The first call gives the angle between a and the goal line, the second the one between a and
    // c. For sides 1, 1, 1 both are 60 degrees; the flag 0 makes the second sine negative, and
    // negating its cosine turns the inner angle into a bend of -120 degrees. Goals out of reach
    // clamp to a straight or folded limb.
    KV7M_CalcCosineTheoremfSC(k.a, k.goal, k.c, 1, &s1, &c1);
    KV7M_CalcCosineTheoremfSC(k.a, k.c, k.goal, 0, &s2, &c2);
    EXPECT_NEAR(std::atan2(s1, c1), k.upper, 1e-5f) << k.goal;
    EXPECT_NEAR(std::atan2(s2, -c2), k.middle, 1e-5f) << k.goal;
  }
  float sv = 9, cv = 9;
  KV7M_CalcCosineTheoremfSC(0, 1, 1, 1, &sv, &cv);  // no division by zero
  EXPECT_EQ(sv, 0.0f);
  EXPECT_EQ(cv, 1.0f);
}

// A small skeleton: root(0) -> a(1) -> b(2), root -> c(3).
MotBoneDesc small_bone() {
  MotBoneDesc b;
  b.name = "T";
  b.nodes.resize(4);
  for (int i = 0; i < 4; ++i) b.nodes[i].name = "n";
  b.nodes[0].children = {1, 3};
  b.nodes[1].children = {2};
  b.nodes[1].strans[0] = 1;
  b.nodes[2].strans[1] = 2;
  b.nodes[3].strans[2] = 3;
  b.nodes[3].srot[1] = 0.25f;
  return b;
}

class Kv7mEval : public MotionEnv {
 protected:
  // The files must be written before init_motion reads them, and the work needs its bone before
  // motion data is attached. The last call switches off smoothing left by an earlier test.
  void load(const MotBoneDesc& bone, const std::vector<fixtures::MotMotionDesc>& motions) {
    write("mot_bone.bin", fixtures::build_bone_file({bone}));
    write("mot_man.bin", fixtures::build_motion_set(motions));
    init_motion();
    prj_init_matrix();
    work_ = KV7M_InitMotionWorkEx(0, get_bone_data(0));
    ASSERT_NE(work_, nullptr);
    MotionStreams s;
    ASSERT_TRUE(get_motion_streams(0, &s));
    ASSERT_EQ(KV7M_InitMotionData(work_, get_motion_data(0), s), 1);
    KV7M_SetSmooth(0, 0, 0, -1, -1);
  }
  void TearDown() override {
    // The work goes before MotionEnv releases the motion files; a null work_ is accepted.
    KV7M_FreeMotionWork(work_);
    MotionEnv::TearDown();
  }
  Vector3f pos(int nid) const {
    Vector3f v;
    work_->kinchn[nid].matrix.get(&v);
    return v;
  }
  KV7MWORK* work_ = nullptr;
};

TEST_F(Kv7mEval, FlaggedChannelsOnlyAndConstants) {
  MotCurveWriter c;
  c.node(1, 0x01);  // rz of node 1: a constant
  c.constant(kPi / 2);
  // Mask bits run down from tx at 0x20 to rz at 0x01, so 0x24 is tx plus rx, and the curves must
  // follow in that same order.
  c.node(3, 0x24);  // tx and rx of node 3
  c.key(0, 1, 0.0f), c.key(10, 1, 4.0f);
  c.constant(2.0f);
  c.end();
  load(small_bone(), {c.motion("m", 10)});
  KINCHN* n3 = &work_->kinchn[3];
  EXPECT_EQ(n3->fcv[0].nbkeys, 2);
  EXPECT_EQ(n3->fcv[3].nbkeys, 1);
  for (int ch : {1, 2, 4, 5, 6, 7, 8}) EXPECT_EQ(n3->fcv[ch].nbkeys, 0) << ch;
  KV7M_CalcMotion(work_, 10.0f);
  EXPECT_FLOAT_EQ(n3->trans[0], 4.0f);
  EXPECT_FLOAT_EQ(n3->trans[2], 3.0f);  // rest value
  EXPECT_FLOAT_EQ(n3->rot[0], 2.0f);    // the constant
  EXPECT_FLOAT_EQ(n3->rot[1], 0.25f);   // rest value
  // Node 2 hangs 2 up from node 1, which sits at x 1 turned a quarter about z.
  Vector3f p2 = pos(2);
  // Turned a quarter about z, the offset 0, 2 becomes -2, 0; added to node 1 at x 1 this gives -1,
  // 0.
  EXPECT_NEAR(p2.x, 1.0f - 2.0f, 1e-3f);
  EXPECT_NEAR(p2.y, 0.0f, 1e-3f);
}

TEST_F(Kv7mEval, TerminatorSkipsSubtree) {
  MotCurveWriter c;
  c.node(1, 0x10);
  c.key(0, 1, 0.0f), c.key(10, 1, 5.0f);
  c.end();
  load(small_bone(), {c.motion("m", 10)});
  KV7M_CalcMotion(work_, 0.0f);
  Vector3f before = pos(2);
  // With the stop set on node 1, node 2 keeps its earlier matrix. Once it is cleared, y becomes 5
  // from the curve plus the offset 2.
  work_->terminator = kv7m_terminator(1, true);
  KV7M_CalcMotion(work_, 10.0f);
  EXPECT_FLOAT_EQ(pos(2).y, before.y);  // untouched
  work_->terminator = kv7m_terminator(1, false);
  KV7M_CalcMotion(work_, 10.0f);
  EXPECT_NEAR(pos(2).y, 7.0f, 1e-4f);
}

TEST_F(Kv7mEval, SmoothingAtRatesZeroAndOne) {
  MotCurveWriter c;
  c.node(3, 0x20);
  c.key(0, 1, 0.0f), c.key(10, 1, 10.0f);
  c.end();
  load(small_bone(), {c.motion("m", 10)});
  KV7M_CalcMotion(work_, 2.0f);  // the pose to blend out of: tx 1.04
  float saved = work_->kinchn[3].trans[0];
  // M_SMTH_SAVE takes the present pose as the one to blend out of. The later calls leave it off,
  // so rate 0.5 still mixes with the saved 1.04 and gives 5.52.
  KV7M_SetSmooth(M_SMTH_ON | M_SMTH_SAVE, 0.0f, 0, -1, -1);
  KV7M_CalcMotion(work_, 10.0f);
  EXPECT_FLOAT_EQ(work_->kinchn[3].trans[0], saved);
  KV7M_SetSmooth(M_SMTH_ON, 1.0f, 0, -1, -1);
  KV7M_CalcMotion(work_, 10.0f);
  EXPECT_FLOAT_EQ(work_->kinchn[3].trans[0], 10.0f);
  KV7M_SetSmooth(M_SMTH_ON, 0.5f, 0, -1, -1);
  KV7M_CalcMotion(work_, 10.0f);
  EXPECT_NEAR(work_->kinchn[3].trans[0], (saved + 10.0f) / 2, 1e-4f);
}

// Limb: root(0, chain root kind 2) -> U(1) -> L(2, upper length 1) -> E(3, lower length 1).
MotBoneDesc limb_bone(int ikinf) {
  MotBoneDesc b;
  b.name = "L";
  b.nodes.resize(4);
  for (int i = 0; i < 4; ++i) b.nodes[i].name = "n";
  b.nodes[0].type = 2, b.nodes[0].ikinf = uint8_t(ikinf);
  b.nodes[1].type = 3, b.nodes[2].type = 3, b.nodes[3].type = 4;
  b.nodes[0].children = {1};
  b.nodes[1].children = {2};
  b.nodes[2].children = {3};
  b.nodes[2].strans[0] = 1, b.nodes[3].strans[0] = 1;
  b.nodes[2].ikinf = 1;
  return b;
}

fixtures::MotMotionDesc goal_motion(float x, float y) {
  MotCurveWriter c;
  c.node(3, 0x38);
  c.constant(x), c.constant(y), c.constant(0.0f);
  c.end();
  return c.motion("g", 10);
}

TEST_F(Kv7mEval, TwoBoneLimbReachesGoal) {
  struct Case {
    float x, y;
    bool reach;
  } cases[] = {{1.2f, 0.9f, true}, {0.0f, 1.5f, true}, {3.0f, 0.0f, false}};
  for (const Case& k : cases) {
    load(limb_bone(2), {goal_motion(k.x, k.y)});
    KV7M_CalcMotion(work_, 0.0f);
    Vector3f e = pos(3);
    if (k.reach) {
      EXPECT_NEAR(e.x, k.x, 2e-3f) << k.x << "," << k.y;
      EXPECT_NEAR(e.y, k.y, 2e-3f);
    } else {
      EXPECT_NEAR(e.x, 2.0f, 1e-3f);  // straight toward the goal
    }
    EXPECT_NEAR(pos(2).x * pos(2).x + pos(2).y * pos(2).y, 1.0f, 1e-3f);
    // The next load overwrites work_, so it is freed here and set to null, which also keeps
    // TearDown from freeing it twice.
    KV7M_FreeMotionWork(work_);
    work_ = nullptr;
    dest_motion();
  }
}

TEST_F(Kv7mEval, LeafControlReplacesGoalAndReportsAnimated) {
  load(limb_bone(2), {goal_motion(1.2f, 0.9f)});
  LeafCtrl l{};
  l.flag = M_LEAF_TRANS_DIRECT;
  l.nid = 3;
  l.trans[0] = 0.0f, l.trans[1] = 1.5f;
  KV7M_SetLeaf(LEAF_TE_L, &l);
  KV7M_CalcMotion(work_, 0.0f);
  LeafCtrl out{};
  KV7M_GetLeaf(LEAF_TE_L, &out);
  EXPECT_EQ(out.flag, 0);  // lasts one evaluation
  EXPECT_NEAR(out.orig_trans[0], 1.2f, 2e-3f);
  EXPECT_NEAR(pos(3).y, 1.5f, 2e-3f);
  EXPECT_NEAR(pos(3).x, 0.0f, 2e-3f);
  // The leaf entry is not part of work_, so it is written back with nid -1 and no longer names
  // node 3 in later tests.
  out.nid = -1;
  KV7M_SetLeaf(LEAF_TE_L, &out);
}

TEST_F(Kv7mEval, UnknownChainKindAndIncompleteChainsEvaluate) {
  load(limb_bone(7), {goal_motion(1.2f, 0.9f)});  // reported once, no exit
  KV7M_CalcMotion(work_, 0.0f);
  KV7M_CalcMotion(work_, 0.0f);
  KV7M_FreeMotionWork(work_);
  work_ = nullptr;
  dest_motion();
  MotBoneDesc b = limb_bone(2);
  b.nodes[2].children.clear();  // no chain end
  // The link to node 3 is cleared first so that no child index points past the shortened node
  // list.
  b.nodes.pop_back();
  load(b, {goal_motion(1.2f, 0.9f)});
  KV7M_CalcMotion(work_, 0.0f);
  EXPECT_NEAR(pos(2).x, 1.0f, 1e-4f);  // the ordinary walk
}

TEST(Kv7mNull, NullWorks) {
  KV7M_CalcMotion(nullptr, 0);
  EXPECT_EQ(KV7M_FreeMotionWork(nullptr), 0);
  MotionStreams s{};
  EXPECT_EQ(KV7M_InitMotionData(nullptr, nullptr, s), 0);
  EXPECT_EQ(KV7M_InitMotionWorkEx(0, nullptr), nullptr);
}

}  // namespace
