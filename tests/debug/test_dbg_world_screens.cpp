// The selection rules of the effect, field, motion, path motion and plane
// test screens: the effect test under the scheduler with its smoke calls
// recorded, the field probe with no field entered, and the step rules as
// tables.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "dbg_screen_fixture.h"
#include "debug/dbg_efctest.h"
#include "debug/dbg_fldtest.h"
#include "debug/dbg_mottest.h"
#include "debug/dbg_plntest.h"
#include "debug/dbg_pmdtest.h"
#include "render/object.h"

namespace {

// The effect test's smoke calls: handles handed out in order, every feed
// with the display pass it came in.
struct Recorder {
  struct Made {
    EfcSmokeType type;
    Vector3f pos, inertia;
  };
  // A handle is the entry's index plus one, because the maker returns the size after the push:
  // made[0] has handle 1 and no handle is 0.
  std::vector<Made> made;
  std::map<u32, std::vector<int>> feeds;  // handle -> display passes
  std::map<u32, Vector3f> fed_pos;
  int closed = 0;
  int pass = 0;
};
// Global because the captureless callbacks in kRecorder have no other way to reach the record.
// SetUp replaces it with an empty one, so handles start at 1 again in each test of the fixture.
Recorder rec;

const EfcTestEnv kRecorder = {
    [](EfcSmokeType type, EfcRelMatIndex, const EfcSmokeParam* p) {
      rec.made.push_back({type, *p->pos, {}});
      return EfHd(u32(rec.made.size()));
    },
    [](EfHd h, const EfcSmokeParam* p) {
      rec.feeds[h.id].push_back(rec.pass);
      rec.fed_pos[h.id] = *p->pos;
      return true;
    },
    [](EfHd h, const Vector3f* v) {
      // The range check keeps a handle that was not given out here from writing outside made; the
      // call reports success either way.
      if (h.id >= 1 && h.id <= rec.made.size()) rec.made[h.id - 1].inertia = *v;
      return true;
    },
    [](EfHd& h) {
      // The handle comes in by reference and is cleared, so the caller's variable no longer names
      // the closed effect.
      ++rec.closed;
      h = nullptr;
    },
};

class EffectScreen : public Screens {
 protected:
  void SetUp() override {
    Screens::SetUp();
    init_object();
    // The record is emptied and the callbacks are set before the effect test starts, so its first
    // smoke already lands in rec.
    rec = Recorder{};
    set_efctest_env(&kRecorder);
    start_efctest();
    frame();  // the first effect is made
    w = work<EfcTest>(fourcc("EFCT"));
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use w without
    // checking it.
    ASSERT_NE(w, nullptr);
  }
  void TearDown() override {
    // The base goes down while the recorder is still set, so an effect closed on the way out still
    // reaches these callbacks.
    Screens::TearDown();
    set_efctest_env(nullptr);
  }
  // One frame, control and display, with these bits newly pressed and the
  // stick's channels 0 and 1.
  static void frame(u32 trg = 0, float a0 = 0, float a1 = 0) {
    press(trg, trg, 0, a0, a1);
    ctrl_task();
    // Raised between control and display, so a feed made during a display carries that display's
    // number.
    ++rec.pass;
    disp_task();
    refresh_object();
    release();
  }
  // A key, then the frame the effect restarts in.
  static void key(u32 trg, float a0 = 0, float a1 = 0) {
    frame(trg, a0, a1);
    frame();
  }
  EfcTest* w = nullptr;
};

TEST_F(EffectScreen, KindsWrapBothWaysAndATypeChangeStartsKindZero) {
  ASSERT_EQ(w->mode, EFC_TEST_MODE_IDLE);
  ASSERT_EQ(rec.made.size(), 1u) << "smoke kind 0 from the start";
  key(SW_DOWN);
  EXPECT_EQ(w->menu_index, 1);
  struct Step {
    u32 trg;
    int type, kind;
  } steps[] = {
      {SW_LEFT, EFC_TEST_TYPE_SMOKE, EFC_SMOKE_TYPE_MAX - 1},  // left on kind 0: the last kind
      {SW_RIGHT, EFC_TEST_TYPE_SMOKE, 0},                      // right on the last: kind 0
      {SW_UP, EFC_TEST_TYPE_SMOKE, 0},                         // back on the type line
      {SW_LEFT, EFC_TEST_TYPE_EXPLOSION, 0},                   // the types wrap too
      {SW_RIGHT, EFC_TEST_TYPE_SMOKE, 0},
  };
  // The rows build on each other: each key acts on the line, type and kind the row before it left,
  // so they cannot be reordered.
  for (const Step& s : steps) {
    key(s.trg);
    EXPECT_EQ(w->type_index, s.type) << s.trg;
    EXPECT_EQ(w->kind_index, s.kind) << s.trg;
  }
  key(SW_DOWN);
  // From kind 0 the first press wraps to 89, the last of the 90 smoke kinds, and the nine after it
  // count down to 80. No other type has more than 19 kinds, so an 80 carried over into the next
  // type would be out of range.
  for (int i = 0; i < 10; ++i) key(SW_LEFT);
  ASSERT_EQ(w->kind_index, 80);
  key(SW_UP);
  key(SW_RIGHT);
  EXPECT_EQ(w->type_index, EFC_TEST_TYPE_CLOUD);
  EXPECT_EQ(w->kind_index, 0) << "smoke 80 to clouds starts cloud kind 0";
  EXPECT_STREQ(efctest_kind_name(w->type_index, w->kind_index), "TEST");
}

TEST_F(EffectScreen, TheStickAtHalfDeflectionBlocksTheMenuKeys) {
  key(SW_DOWN);
  struct Case {
    float a0, a1;
    bool moves;
  } cases[] = {
      {0.6f, 0, false}, {0, -0.6f, false}, {-0.56f, 0.56f, false},  // 0.5 or more once the dead zone is taken
      {0.5f, 0, true},  {0, -0.5f, true},                           // just under half
  };
  for (const Case& c : cases) {
    // Compared with the kind just before the key, not with a fixed number, because each case that
    // moves leaves the kind one further on for the next.
    const int before = w->kind_index;
    key(SW_RIGHT, c.a0, c.a1);
    EXPECT_EQ(w->kind_index != before, c.moves) << c.a0 << " " << c.a1;
  }
}

TEST_F(EffectScreen, MissileRestartsTheSameKind) {
  const size_t made = rec.made.size();
  // A restart is spread over two frames. The first closes the running effect and only sets the
  // mode to INIT; the second makes the new one and returns to IDLE. This is why key() runs a
  // second frame.
  frame(SW_MISSILE);
  EXPECT_EQ(w->mode, EFC_TEST_MODE_INIT);
  EXPECT_EQ(rec.closed, 1) << "the running effect is closed";
  frame();
  EXPECT_EQ(w->mode, EFC_TEST_MODE_IDLE);
  ASSERT_EQ(rec.made.size(), made + 1);
  EXPECT_EQ(rec.made.back().type, EFC_SMOKE_TYPE_TEST);
}

TEST_F(EffectScreen, CatapultSmokeKeepsTwentyNineEmittersFedEveryFourthFrame) {
  key(SW_DOWN);
  for (int i = 0; i < EFC_SMOKE_TYPE_CATSMK; ++i) key(SW_RIGHT);
  ASSERT_EQ(w->kind_index, EFC_SMOKE_TYPE_CATSMK);
  ASSERT_STREQ(efctest_kind_name(EFC_TEST_TYPE_SMOKE, w->kind_index), "CATSMK");
  // Every kind passed on the way here made its own emitters, so the catapult's 29 are counted from
  // the end of the record. Their indices are first to first + 28 and their handles first + 1 to
  // first + 29.
  const size_t first = rec.made.size() - 29;
  for (size_t i = first; i < rec.made.size(); ++i) {
    EXPECT_EQ(rec.made[i].type, EFC_SMOKE_TYPE_CATSMK);
    EXPECT_FLOAT_EQ(rec.made[i].pos.y, 22.5f);
    EXPECT_FLOAT_EQ(rec.made[i].inertia.z, 0.1f);
  }
  EXPECT_EQ(w->efhd.id, first + 1) << "emitter 0 in efhd, the others in efhd_ex";
  EXPECT_EQ(w->efhd_ex[27].id, first + 29);
  // The emitters were made in the last frame of key(), so start is the number of that display and
  // the differences below count from it. Twelve more frames take in the feeds at 3, 7 and 11; the
  // next would come at 15.
  const int start = rec.pass;
  for (int i = 0; i < 12; ++i) frame();
  for (u32 h = u32(first + 1); h <= u32(first + 29); ++h) {
    std::vector<int> passes;
    for (int p : rec.feeds[h])
      if (p > start) passes.push_back(p - start);
    // Made with its counter at 3: the display it was made in and the two
    // after it count down, the fourth feeds it, and so on every fourth.
    EXPECT_EQ(passes, (std::vector<int>{3, 7, 11})) << "emitter " << h - first - 1;
    EXPECT_FLOAT_EQ(rec.fed_pos[h].x, rec.made[h - 1].pos.x) << "fed its own position";
  }
}

TEST(EffectTestTables, EverySmokeKindHasItsPreset) {
  struct Case {
    EfcSmokeType kind;
    int emitters;
    float vel_y;
    u32 intval, flag;
  } cases[] = {
      {EFC_SMOKE_TYPE_CATSMK, 29, 0, 3, 0},      {EFC_SMOKE_TYPE_CATSMK2, 29, 0, 3, 0},
      {EFC_SMOKE_TYPE_CV_SPLASH, 5, 0, 0, 0},    {EFC_SMOKE_TYPE_SPARK_BLUR, 5, 0.5f, 0, 0},
      {EFC_SMOKE_TYPE_TEST, 1, 1, 0, 0},         {EFC_SMOKE_TYPE_BLUR_RED, 1, 0, 0, 0},
      {EFC_SMOKE_TYPE_ERPSMK, 1, 100, 0, 0},     {EFC_SMOKE_TYPE_CHMFIRE, 1, 0, 0, 0x8},
      {EFC_SMOKE_TYPE_CHMSMK, 1, 10, 0, 0},      {EFC_SMOKE_TYPE_TIRESMK, 1, 0, 3, 0},
      {EFC_SMOKE_TYPE_LANDSPARK, 1, 0.2f, 0, 0}, {EFC_SMOKE_TYPE_WATER_COLUMN, 1, 0.00001f, 0, 0},
      {EFC_SMOKE_TYPE_EXPBLGT2_B, 1, 0, 0, 0},   {EFC_SMOKE_TYPE_EXPFIRE3_B, 1, 0, 0, 0x8},
  };
  for (const Case& c : cases) {
    const DbgSmokeParamTbl t = efctest_smoke_preset(c.kind);
    // The count is asserted, not just expected, so that param[0] is not read from a preset that
    // has gone wrong.
    ASSERT_EQ(t.num, c.emitters) << c.kind;
    EXPECT_FLOAT_EQ(t.param[0].vel.y, c.vel_y) << c.kind;
    EXPECT_EQ(t.param[0].intval, c.intval) << c.kind;
    EXPECT_EQ(t.param[0].flag, c.flag) << c.kind;
  }
  EXPECT_FLOAT_EQ(efctest_smoke_preset(EFC_SMOKE_TYPE_MSL).param[0].inr.z, 1);
  // Index 28 is the last of the catapult's 29 emitters, and index 4 below is the last of the
  // splash's five, so both ends of these tables are looked at.
  EXPECT_FLOAT_EQ(efctest_smoke_preset(EFC_SMOKE_TYPE_CATSMK).param[28].pos.z, 20.5f);
  EXPECT_FLOAT_EQ(efctest_smoke_preset(EFC_SMOKE_TYPE_CV_SPLASH).param[4].inr.z, 0.2f);
  // The table above names only some kinds; this loop makes sure that no kind is left without a
  // preset and that none asks for more emitters than EFCTEST_EMITTER_MAX.
  for (int k = 0; k < EFC_SMOKE_TYPE_MAX; ++k) {
    const DbgSmokeParamTbl t = efctest_smoke_preset(k);
    EXPECT_TRUE(t.param && t.num >= 1 && t.num <= EFCTEST_EMITTER_MAX) << "kind " << k;
  }
  const int kinds[EFC_TEST_TYPE_MAX] = {90, 8, 2, 2, 16, 3, 19};
  for (int t = 0; t < EFC_TEST_TYPE_MAX; ++t)
    EXPECT_EQ(efctest_kind_max(t), kinds[t]) << efctest_type_name(t);
  EXPECT_STREQ(efctest_kind_name(EFC_TEST_TYPE_SMOKE, EFC_SMOKE_TYPE_EXPBLGT2_B), "EXPBLGT2_B");
  EXPECT_STREQ(efctest_kind_name(EFC_TEST_TYPE_EXPLOSION, 11), "EXP_BATFIRE");
}

TEST(FieldTestRules, SetsAttributesAndColours) {
  // The step is held between 1 and 9: 9 + 1 stays 9 and 1 - 1 stays 1. A set already out of range
  // is brought in even by a step of 0, as -2 becomes 1.
  struct Case {
    int set, d, want;
  } sets[] = {{9, 1, 9}, {1, -1, 1}, {0, 1, 1}, {0, -1, 1}, {-2, 0, 1}, {4, 1, 5}, {5, -1, 4}};
  for (const Case& c : sets) EXPECT_EQ(fldtest_step_set(c.set, c.d), c.want) << c.set << " " << c.d;
  int attr = 0;
  // There are eleven values, 0 to 10, so the eleventh step, from 10, comes back to 0.
  for (int i = 1; i <= 11; ++i) {
    attr = fldtest_step_attr(attr);
    EXPECT_EQ(attr, i % 11);
  }
  EXPECT_STREQ(fldtest_attr_name(FLDTEST_ATTR_ALL), "ALL");
  EXPECT_STREQ(fldtest_attr_name(FLDTEST_ATTR_MISC), "MISC");
  FldFaceView f{};
  f.attribute = 1 << 5;  // water
  // The three indices tint red, green and blue in turn. Mod 5 they are 0, 1 and 4, which gives
  // 0.5, 0.56 and 0.74 of 255, cut to 127, 142 and 188, or 7F, 8E and BC.
  f.index[0] = 0, f.index[1] = 6, f.index[2] = 14;
  // With ALL every polygon is grey with a slight tint: (in mod 5 / 5 x 0.3 + 0.5) x 255.
  EXPECT_EQ(fldtest_face_color(f, FLDTEST_ATTR_ALL), 0xFF7F8EBCu);
  // The strong channel fits 0.6 plus the same tint: red with index 0 is 0.6 x 255 = 153 (99), and
  // blue below with index 14 is 0.84 x 255 = 214 (D6). The weak ones are 0.3 x 255, cut to 76
  // (4C).
  EXPECT_EQ(fldtest_face_color(f, 5), 0xFF994C4Cu) << "the attribute shown: reddish";
  EXPECT_EQ(fldtest_face_color(f, 4), 0xFF4C4CD6u) << "not of that attribute: bluish";
  EXPECT_EQ(fldtest_probe_color(false), 0xFF00FF00u);
  EXPECT_EQ(fldtest_probe_color(true), 0xFF0000FFu);
}

TEST_F(Screens, AFieldProbeHittingNothingEndsTwentyAheadOfTheCamera) {
  start_fldtest();
  for (int i = 0; i < 3; ++i) {
    frame();
    ctrl_camera();
  }
  const FldTest* w = static_cast<FldTest*>(get_task_work(find_task_uid(fourcc("FLDT"))));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->hit_flag, 0);
  EXPECT_EQ(w->hit_id, 0);
  EXPECT_EQ(w->set, 1);
  EXPECT_EQ(w->attr, FLDTEST_ATTR_ALL);
  // Without a hit, hit_pos is the far end of the probe, so its distance from the camera is the
  // probe's full length.
  const Vector3f d(w->hit_pos.x - w->cam_pos.x, w->hit_pos.y - w->cam_pos.y, w->hit_pos.z - w->cam_pos.z);
  EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 20.0f, 1e-3f);
  EXPECT_NEAR(w->cam_pos.y, 50.0f, 1e-3f);
  // 20 x sin 40 degrees is about 12.86, so the probe ends near height 37.14.
  EXPECT_NEAR(d.y, -20.0f * std::sin(0.6981317f), 1e-3f) << "looking 40 degrees down";
  EXPECT_EQ(fldtest_probe_color(w->hit_flag), 0xFF00FF00u) << "the green sphere";
}

TEST(MotionTestRules, TheListWrapsByOneAndClampsByAHundred) {
  // A small step wraps at both ends, while a big one moves by 100 and stops there: 200 + 100 is
  // held to 249. An empty list gives 0.
  struct Case {
    int idx, d, num;
    bool big;
    int want;
  } cases[] = {
      {0, -1, 3, false, 2},    {2, 1, 3, false, 0},      {1, 1, 3, false, 2},
      {50, 1, 250, true, 150}, {200, 1, 250, true, 249}, {50, -1, 250, true, 0},
      {249, 1, 250, false, 0}, {0, -1, 250, true, 0},    {0, 1, 0, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mottest_step_motion(c.idx, c.d, c.num, c.big), c.want) << c.idx << " " << c.d << " " << c.big;
  // The length itself is a valid frame: 30 is reached by stepping back from 0, and only a step
  // beyond it wraps.
  EXPECT_FLOAT_EQ(mottest_step_frame(30, 1, 30), 0) << "past the length comes 0";
  EXPECT_FLOAT_EQ(mottest_step_frame(0, -1, 30), 30);
  EXPECT_FLOAT_EQ(mottest_step_frame(5, 1, 30), 6);
}

TEST(PathTestRules, TheTrailStopsAtTheLastPoint) {
  // The frame is cut to a whole number, 5.5 giving 5, then held between 0 and the number of stored
  // points.
  struct Case {
    float frame;
    int stored, want;
  } cases[] = {{0, 10, 0}, {1, 10, 1}, {5.5f, 10, 5}, {10, 10, 10}, {12, 10, 10}, {-1, 10, 0}, {3, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(pmdtest_trail_points(c.frame, c.stored), c.want) << c.frame;
}

TEST(PlaneTestRules, TheTableHoldsEightyOneRowsAndTheStepsClamp) {
  // Rows 0 to 35 fit type x 12 + colour x 3 + pattern: row 35 is the third type, colour 3, pattern
  // 2, as 24 + 9 + 2.
  struct Row {
    int idx;
    ACID type;
    int col;
    ACPTN ptn;
  } rows[] = {
      {0, ACID_F14D, 0, ACPTN_FLIGHT},     {1, ACID_F14D, 0, ACPTN_GEAR},
      {2, ACID_F14D, 0, ACPTN_REFUEL},     {11, ACID_F14D, 3, ACPTN_REFUEL},
      {12, ACID_F15E, 0, ACPTN_FLIGHT},    {35, ACID_FA18E, 3, ACPTN_REFUEL},
      {36, ACID_F4E, 0, ACPTN_FLIGHT},     {71, ACID_CM_HDGP, 0, ACPTN_FLIGHT},
      {72, ACID_F14D_LV, 0, ACPTN_FLIGHT}, {80, ACID_FA18E_LV, 0, ACPTN_REFUEL},
  };
  for (const Row& r : rows) {
    const DbPlnInfo& i = plntest_row(r.idx);
    EXPECT_EQ(i.type, r.type) << r.idx;
    EXPECT_EQ(i.col, r.col) << r.idx;
    EXPECT_EQ(i.ptn, r.ptn) << r.idx;
  }
  for (int i = 0; i < DBPLN_IDX_MAX; ++i) EXPECT_NE(plntest_row(i).type, ACID_NON) << i;
  EXPECT_EQ(plntest_step_row(0, -1), 0);
  EXPECT_EQ(plntest_step_row(80, 1), 80);
  EXPECT_EQ(plntest_step_row(40, 1), 41);
  // The speed is held between 0 and 1, so a step outward from either end changes nothing.
  EXPECT_FLOAT_EQ(plntest_step_speed(1.0f, 0.01f), 1.0f);
  EXPECT_FLOAT_EQ(plntest_step_speed(0.0f, -0.01f), 0.0f);
  EXPECT_FLOAT_EQ(plntest_step_speed(0.5f, 0.01f), 0.51f);
}

}  // namespace
