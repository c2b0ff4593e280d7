/*
 * Checks the evaluation of keyed curves made of cubic Hermite pieces. A curve can be evaluated in
 * one call or through a SPLINE cursor that remembers its interval between calls, and both ways
 * must agree. Expected values come from a separate double-precision formula. The last test reads
 * curve records out of a byte image and checks which ones are refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/spline.h"
#include "fixtures/fcurve_builder.h"

namespace {

// The middle key has different slopes on its two sides, 0.25 and -0.3, so taking the wrong side
// changes the result.
const std::vector<FCKEY> kKeys = {
    {0, 1, 0.0f, 0.5f},
    {10, 5, 0.25f, -0.3f},
    {20, -2, 0.1f, 0.0f},
};

// The result points into the vector's storage, so the vector must outlive it and must not grow.
// Never pass a temporary.
FCDATA curve(const std::vector<FCKEY>& keys) { return FCDATA{i32(keys.size()), keys.data()}; }

// Textbook cubic Hermite in double, tangents scaled by the interval length.
double hermite(const FCKEY& l, const FCKEY& r, double time) {
  // t runs from 0 at the left key to 1 at the right one, so the two keys need different times. At
  // t = 0 only h00 is 1 and at t = 1 only h01 is, which makes the curve meet both key values.
  double span = double(r.time) - l.time, t = (time - l.time) / span;
  double h00 = 2 * t * t * t - 3 * t * t + 1, h10 = t * t * t - 2 * t * t + t;
  double h01 = -2 * t * t * t + 3 * t * t, h11 = t * t * t - t * t;
  return h00 * l.value + h10 * span * l.r_slope + h01 * r.value + h11 * span * r.l_slope;
}

TEST(Spline, TableBeforeAtAndAfterKeys) {
  const FCDATA c = curve(kKeys);
  struct Case {
    float time;
    double value;
  } cases[] = {
      {-5, 1},  // before the first key
      {0, 1},   // at the first key
      {2.5f, hermite(kKeys[0], kKeys[1], 2.5)},
      {9.99f, hermite(kKeys[0], kKeys[1], 9.99)},
      {10, 5},  // an inner key, through the interval ending there
      {10.01f, hermite(kKeys[1], kKeys[2], 10.01)},
      {17, hermite(kKeys[1], kKeys[2], 17)},
      {20, -2},    // the last key
      {1000, -2},  // after it
  };
  // Times outside the keys hold the nearest end value. The tolerance covers float results against
  // double ones.
  for (const Case& k : cases) EXPECT_NEAR(k.value, calc_fc_spline(&c, k.time), 1e-4) << k.time;
}

TEST(Spline, InnerKeyIsReachedThroughTheIntervalEndingThere) {
  // The right slope of key 1 would bend the curve if the next interval were used.
  const FCDATA c = curve(kKeys);
  SPLINE s;
  init_spline(&s, &c);
  search_spline_key(&s, 10);
  EXPECT_EQ(&kKeys[0], s.lkey);
  EXPECT_EQ(&kKeys[1], s.rkey);
  struct Case {
    float time;
    int l, r;
  } cursor[] = {{-1, 0, 0}, {0, 0, 0}, {0.5f, 0, 1}, {10.5f, 1, 2}, {20, 1, 2}, {20.5f, 2, 2}};
  // An interval excludes its left key and includes its right one. Up to the first key both
  // pointers rest on key 0, and past the last both rest on key 2.
  for (const Case& k : cursor) {
    init_spline(&s, &c);
    search_spline_key(&s, k.time);
    EXPECT_EQ(&kKeys[k.l], s.lkey) << k.time;
    EXPECT_EQ(&kKeys[k.r], s.rkey) << k.time;
  }
}

// Both slopes equal the rise over the interval, 10 / 5 = 2, so the cubic terms cancel and the
// curve is 2t.
TEST(Spline, SecantSlopesGiveAStraightLine) {
  const std::vector<FCKEY> keys = {{0, 0, 2, 2}, {5, 10, 2, 2}};
  const FCDATA c = curve(keys);
  for (float t : {0.0f, 1.0f, 2.5f, 4.0f, 5.0f}) EXPECT_NEAR(2 * t, calc_fc_spline(&c, t), 1e-5f) << t;
}

TEST(Spline, CurvesWithoutKeysOrWithOne) {
  EXPECT_EQ(0.0f, calc_fc_spline(nullptr, 3));
  EXPECT_EQ(0.0f, calc_fc_spline_si(nullptr, 3));
  // A zero count, a negative count and a count with null keys must all act as an empty curve, and
  // the cursor then reports 0 keys.
  const FCDATA none{0, kKeys.data()}, negative{-4, kKeys.data()}, null_keys{3, nullptr};
  for (const FCDATA* c : {&none, &negative, &null_keys}) {
    EXPECT_EQ(0.0f, calc_fc_spline(c, 5));
    EXPECT_EQ(0.0f, calc_fc_spline_si(c, 5));
    SPLINE s;
    init_spline(&s, c);
    EXPECT_EQ(0, s.keynum);
    search_spline_key(&s, 5);
    EXPECT_EQ(nullptr, s.lkey);
    EXPECT_EQ(nullptr, s.rkey);
    EXPECT_EQ(0.0f, calc_spline(&s, 5));
  }
  // With one key there is no interval, so the steep slopes must have no effect and the value is
  // compared exactly.
  const std::vector<FCKEY> one = {{4, 7.5f, 100, -100}};
  const FCDATA c = curve(one);
  for (float t : {-10.0f, 4.0f, 4.5f, 1e6f}) EXPECT_EQ(7.5f, calc_fc_spline(&c, t));
}

TEST(Spline, CursorStartsOnTheFirstKey) {
  const FCDATA c = curve(kKeys);
  SPLINE s;
  // A stale count, to show that set_spline resets it.
  s.kcnt = 99;
  set_spline(&s, &c);
  EXPECT_EQ(1, s.flag);
  EXPECT_EQ(60, s.frate);
  EXPECT_EQ(3, s.keynum);
  EXPECT_EQ(0, s.kcnt);
  EXPECT_EQ(kKeys.data(), s.fckey);
  EXPECT_EQ(kKeys.data(), s.lkey);
  EXPECT_EQ(kKeys.data(), s.rkey);
}

TEST(Spline, IncrementalEvaluationWalksForwardAndRestarts) {
  const FCDATA c = curve(kKeys);
  SPLINE s;
  init_spline(&s, &c);
  // The order matters: the times first walk past the last key, then 4 and -3 fall before the
  // current left key and force a restart.
  const float times[] = {-1, 0, 3, 9, 10, 12, 19, 25, 30, 4, 15, -3, 11};
  for (float t : times) EXPECT_FLOAT_EQ(calc_fc_spline(&c, t), calc_spline(&s, t)) << t;
  calc_spline(&s, 15);
  EXPECT_EQ(&kKeys[1], s.lkey);
  calc_spline(&s, 2);  // earlier than the left key: back to the start
  EXPECT_EQ(&kKeys[0], s.lkey);
  EXPECT_EQ(&kKeys[1], s.rkey);
  calc_spline(&s, 50);
  EXPECT_EQ(&kKeys[2], s.lkey);
  EXPECT_EQ(&kKeys[2], s.rkey);
}

TEST(Spline, SiFormTakesSlopesPerSecond) {
  std::vector<FCKEY> per_second = kKeys;
  // Times stay in the same unit for both forms and only slopes scale by 60: 0.5 becomes 30.
  for (FCKEY& k : per_second) k.l_slope *= 60, k.r_slope *= 60;
  const FCDATA maya = curve(kKeys), si = curve(per_second);
  for (float t : {-3.0f, 0.0f, 1.0f, 6.5f, 10.0f, 13.0f, 20.0f, 22.0f})
    EXPECT_NEAR(calc_fc_spline(&maya, t), calc_fc_spline_si(&si, t), 1e-4f) << t;
  EXPECT_NEAR(hermite(kKeys[0], kKeys[1], 4), calc_hermite_spline_si(&per_second[0], &per_second[1], 4),
              1e-4);
  EXPECT_NEAR(hermite(kKeys[0], kKeys[1], 4), calc_hermite_spline_maya(&kKeys[0], &kKeys[1], 4), 1e-4);
}

TEST(Spline, CurveRecordFromAnImage) {
  fixtures::ByteWriter w;
  w.u32(0xDEADBEEF);  // something before the record
  size_t good = fixtures::put_fcurve(w, {{0, 1, 0, 0}, {10, 3, 0, 0}});
  size_t empty = fixtures::put_fcurve_record(w, 0, 0xFFFFFFFF);
  size_t negative = fixtures::put_fcurve_record(w, -1, 0);
  size_t beyond = fixtures::put_fcurve_record(w, 2, 0x10000);
  // The key offset lies inside the image here, so only the count can cause the refusal.
  size_t too_many = fixtures::put_fcurve_record(w, 1000, u32(good + 8));
  // The byte size of this many keys does not fit in 32 bits, so a bounds check done in 32-bit
  // arithmetic would wrap.
  size_t huge = fixtures::put_fcurve_record(w, 0x7FFFFFFF, u32(good + 8));
  size_t misaligned = fixtures::put_fcurve_record(w, 1, u32(good + 9));
  size_t no_offset = fixtures::put_fcurve_record(w, 2, 0);  // keys would be the file's first bytes
  // Built after the last write, so that pointer and size cover all the records.
  const prj::DataImage img(w.data().data(), w.size());

  struct Case {
    const char* name;
    u64 off;
    bool ok;
    i32 keynum;
  } cases[] = {
      {"good", good, true, 2},
      {"no keys", empty, true, 0},
      {"negative count", negative, true, 0},
      {"keys beyond the image", beyond, false, 0},
      {"more keys than the image holds", too_many, false, 0},
      {"huge count", huge, false, 0},
      {"misaligned keys", misaligned, false, 0},
      {"a count without a key offset", no_offset, true, 0},
      {"record beyond the image", w.size() - 4, false, 0},
  };
  for (const Case& c : cases) {
    // Starts with a bogus count and a real pointer, so a refused record passes only if the call
    // clears both.
    FCDATA fc{77, kKeys.data()};
    EXPECT_EQ(c.ok, fcdata_from_image(img, c.off, &fc)) << c.name;
    EXPECT_EQ(c.keynum, fc.keynum) << c.name;
    if (c.keynum == 0) {
      EXPECT_EQ(nullptr, fc.fckey) << c.name;
    }
    // Halfway between values 1 and 3 with flat slopes the curve is at 2; a cleared curve gives 0.
    EXPECT_NEAR(c.keynum ? 2.0f : 0.0f, calc_fc_spline(&fc, 5), 1e-6f) << c.name;
  }
  EXPECT_FALSE(fcdata_from_image(img, good, nullptr));
}

}  // namespace
