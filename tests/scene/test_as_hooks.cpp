// The per-scene hooks: the table, the carrier deck, the ending timelines,
// the ranking board's shadows and balanced scene pushes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "as_harness.h"
#include "scene/as_func.h"
#include "stage/scnenv_data.h"

namespace {

using namespace astest;

struct OsoCall {
  OSONAME oso;
  EfcOsoFlag flag;
  u32 handle;
};
struct ShadowCall {
  int object;
  bool on;
  int slot;
};

// A list-form update: what it carried (NaN for an entry left out).
struct ListCall {
  u32 handle;
  bool pos;
  float alpha, speed;
};

struct FakeWorldFx {
  int pushes = 0, pops = 0, creates = 0, passes = 0, updates = 0, deletes = 0, timezone = 0;
  u32 next = 1;
  std::vector<EfcSmokeType> types;
  std::vector<OsoCall> osos;
  std::vector<u32> shown, closed;
  std::vector<ShadowCall> shadows;
  std::vector<u32> map_sizes;
  std::vector<ListCall> lists;
};
FakeWorldFx fx;

const AsHookEnv kFake = {
    [](int) { ++fx.pushes; },
    [] { ++fx.pops; },
    [](bool) {},
    [] { return fx.timezone; },
    [](EfcSmokeType t, EfcRelMatIndex, const EfcSmokeParam*) {
      ++fx.creates;
      fx.types.push_back(t);
      return EfHd(fx.next++);
    },
    [](EfHd, const EfcSmokeParam*) {
      ++fx.updates;
      return true;
    },
    [](EfHd, const Vector3f*) { return true; },
    [](EfHd, bool) {
      ++fx.deletes;
      return true;
    },
    [](EfHd) { ++fx.passes; },
    [](OSONAME oso, const Matrix4f*, const EfcOsoFlag* f) {
      fx.osos.push_back({oso, f ? *f : 0u, fx.next});
      return EfHd(fx.next++);
    },
    [](OSONAME oso, const Vector3f*, const EfcOsoFlag* f) {
      fx.osos.push_back({oso, f ? *f : 0u, fx.next});
      return EfHd(fx.next++);
    },
    [](EfHd h, int* ip, float*, Matrix4f*) {
      if (ip && *ip == 0) fx.shown.push_back(h.id);
    },
    [](EfHd& h) {
      if (h) fx.closed.push_back(h.id);
      h = EfHd();
    },
    [](const Vector3f&) {},
    [](bool) {},
    [](u8) {},
    [](float) {},
    [](u32 size) { fx.map_sizes.push_back(size); },
    [](ASHD, int object, bool on, int slot) {
      fx.shadows.push_back({object, on, slot});
      return 1;
    },
    [](EfHd h, void* const* p) {
      const auto value = [p](int i) { return p[i] ? *static_cast<const float*>(p[i]) : NAN; };
      fx.lists.push_back({h.id, p[0] != nullptr, value(2), value(3)});
    },
};

class Hooks : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    reset_as_func_table();
    fx = FakeWorldFx{};
    set_as_hook_env(&kFake);
  }
  void TearDown() override {
    SceneTest::TearDown();
    set_as_hook_env(nullptr);
  }
  // Starts scene id with its own hooks; the init has run.
  void start(int id, int frames = 3000) {
    place(id, plain_scene(frames));
    ASSERT_TRUE(as_start(&rec, id));
    pass();
  }
  void at(int id, int kind, int frame) {
    rec.frame = float(frame);
    find_as_func(id, kind)(rec.handle);
  }
};

TEST(HookTable, RowsAndLookUp) {
  reset_as_func_table();
  std::set<int> ids;
  int rows = 0;
  for (const AS_FUNC_TBL* r = as_func_tbl; r->asid != 0; ++r, ++rows) {
    EXPECT_TRUE(ids.insert(r->asid).second) << r->asid;
    EXPECT_EQ(r->xcmdfunc, nullptr);
  }
  EXPECT_EQ(rows, 51);
  for (int k = 0; k <= 5; ++k) EXPECT_EQ(find_as_func(ASID_A010A040, k), nullptr) << k;
  EXPECT_EQ(ASID_A010A040, 27);
  EXPECT_EQ(ASID_A000A010, 9);
  ASSERT_NE(find_as_func(9, AS_FUNC_INIT), nullptr);
  EXPECT_EQ(find_as_func(9, AS_FUNC_INIT), as_func_tbl[1].initfunc);
  EXPECT_EQ(find_as_func(9, 4), nullptr);
  EXPECT_EQ(find_as_func(9, 5), nullptr);
  EXPECT_EQ(find_as_func(ASID_P010P010, AS_FUNC_INIT), nullptr);
}

TEST_F(Hooks, CarrierDeckRunsAheadAndBalances) {
  start(ASID_A000A010);
  EXPECT_EQ(fx.creates, 33 + 5);
  EXPECT_EQ(fx.passes, (33 + 5) * 240);
  EXPECT_EQ(fx.pushes, 1);
  EXPECT_EQ(std::count(fx.types.begin(), fx.types.end(), EFC_SMOKE_TYPE_CATSMK), 33);
  EXPECT_EQ(std::count(fx.types.begin(), fx.types.end(), EFC_SMOKE_TYPE_CV_SPLASH), 5);
  ASSERT_EQ(fx.osos.size(), 1u);
  EXPECT_EQ(fx.osos[0].oso, 0x2110000u);
  as_finish(&rec);
  EXPECT_EQ(fx.deletes, 38);
  EXPECT_EQ(fx.pops, 1);
  EXPECT_EQ(as_hook_pushed_scenes(), 0);
}

TEST_F(Hooks, TwilightDeck) {
  fx.timezone = SCN_ENV_TIMEZONE_TWILIGHT;
  start(ASID_A000A010);
  EXPECT_EQ(std::count(fx.types.begin(), fx.types.end(), EFC_SMOKE_TYPE_CATSMK2), 33);
  EXPECT_EQ(std::count(fx.types.begin(), fx.types.end(), EFC_SMOKE_TYPE_CV_SPLASH2), 5);
  EXPECT_EQ(fx.osos[0].oso, 0x22C0000u);
}

TEST_F(Hooks, CarrierEndingPopsOnce) {
  start(ASID_Z020A040);
  EXPECT_EQ(fx.pushes, 1);
  EXPECT_EQ(fx.creates, 38);
  as_finish(&rec);
  EXPECT_EQ(fx.pops, 1);
  EXPECT_EQ(as_hook_pushed_scenes(), 0);
}

TEST_F(Hooks, NoWorkNoPushNoPop) {
  // A stale handle gets no work: the inits skip their push, the exits pop nothing.
  const int ids[] = {ASID_H010A010, ASID_Z010A040, ASID_Z020A040, ASID_Z030A060};
  for (int id : ids) {
    find_as_func(id, AS_FUNC_INIT)(0);
    find_as_func(id, AS_FUNC_DEST)(0);
  }
  EXPECT_EQ(fx.pushes, 0);
  EXPECT_EQ(fx.pops, 0);
  EXPECT_EQ(fx.creates, 0);
  EXPECT_EQ(as_hook_pushed_scenes(), 0);
}

TEST_F(Hooks, EndingTimeline) {
  start(ASID_Z020A010, 720);
  fx.osos.clear();
  for (int f = 0; f <= 700; ++f) at(ASID_Z020A010, AS_FUNC_CTRL, f);
  // Rows in start order: 6 (300), 7 (361), 4 (380), 0 and 3 (390), 1 and 5 (400), 2 (410).
  ASSERT_EQ(fx.osos.size(), 8u);
  for (const OsoCall& c : fx.osos) EXPECT_TRUE(c.flag & EFC_OSO_NO_DISP);
  auto handle_of = [](OSONAME oso, int nth) {
    for (const OsoCall& c : fx.osos)
      if (c.oso == oso && nth-- == 0) return c.handle;
    return 0u;
  };
  const u32 rows0to2[3] = {handle_of(0x2210000, 0), handle_of(0x2210000, 1), handle_of(0x2210000, 2)};
  for (u32 h : rows0to2) {
    EXPECT_NE(std::find(fx.shown.begin(), fx.shown.end(), h), fx.shown.end());     // shown at their start
    EXPECT_NE(std::find(fx.closed.begin(), fx.closed.end(), h), fx.closed.end());  // gone at 620
  }
  for (int n = 0; n < 3; ++n) {
    const u32 h = handle_of(0x2220000, n);
    EXPECT_NE(std::find(fx.shown.begin(), fx.shown.end(), h), fx.shown.end());
    EXPECT_EQ(std::find(fx.closed.begin(), fx.closed.end(), h), fx.closed.end());  // stay
  }
}

TEST_F(Hooks, EndingHalfSpeedRows) {
  start(ASID_Z020A010, 720);
  fx.osos.clear();
  for (int f = 0; f <= 700; ++f) at(ASID_Z020A010, AS_FUNC_CTRL, f);
  // Only rows 0-2 (0x2210000) are slowed, each once as it starts.
  std::vector<u32> slowed;
  for (const ListCall& c : fx.lists) {
    EXPECT_FLOAT_EQ(c.speed, 0.5f);
    EXPECT_FALSE(c.pos);
    EXPECT_TRUE(std::isnan(c.alpha));
    slowed.push_back(c.handle);
  }
  std::vector<u32> want;
  for (const OsoCall& c : fx.osos)
    if (c.oso == 0x2210000) want.push_back(c.handle);
  EXPECT_EQ(want.size(), 3u);
  EXPECT_EQ(slowed, want);
}

TEST_F(Hooks, CameraFollowerAlphaAndSpeed) {
  start(ASID_M010A010, 600);  // the first control pass has run
  for (int i = 0; i < 2; ++i) find_as_func(ASID_M010A010, AS_FUNC_CTRL)(rec.handle);
  ASSERT_EQ(fx.osos.size(), 1u);
  EXPECT_EQ(fx.osos[0].oso, 0x21E0000u);
  ASSERT_EQ(fx.lists.size(), 3u);
  for (size_t i = 0; i < fx.lists.size(); ++i) {
    EXPECT_EQ(fx.lists[i].handle, fx.osos[0].handle);
    EXPECT_FLOAT_EQ(fx.lists[i].alpha, 1.0f);
    EXPECT_FLOAT_EQ(fx.lists[i].speed, 2.0f);
    EXPECT_EQ(fx.lists[i].pos, i > 0) << i;  // placed where it started on the first pass
  }
}

TEST_F(Hooks, EndingRowsAppearAt621) {
  start(ASID_Z020A010, 720);
  for (int f = 370; f <= 620; ++f) at(ASID_Z020A010, AS_FUNC_CTRL, f);
  const size_t shown = fx.shown.size();
  at(ASID_Z020A010, AS_FUNC_CTRL, 621);
  EXPECT_EQ(fx.shown.size(), shown + 3);
}

TEST_F(Hooks, RankingShadows) {
  start(ASID_R020A010);
  const struct {
    int frame;
    std::vector<int> on;  // objects with their shadow on
    u32 map_size;
  } cases[] = {
      {900, {0, 1}, 512},   {901, {0, 1}, 1024},  {1240, {0, 1}, 1024}, {1241, {4, 2}, 1024},
      {1599, {4, 2}, 1024}, {1600, {3, 5}, 1024}, {2309, {3, 5}, 1024}, {2310, {}, 512},
  };
  for (const auto& c : cases) {
    fx.shadows.clear();
    fx.map_sizes.clear();
    at(ASID_R020A010, AS_FUNC_CTRL, c.frame);
    std::vector<int> on;
    for (const ShadowCall& s : fx.shadows)
      if (s.on) on.push_back(s.object);
    EXPECT_EQ(on, c.on) << c.frame;
    ASSERT_EQ(fx.map_sizes.size(), 1u);
    EXPECT_EQ(fx.map_sizes[0], c.map_size) << c.frame;
  }
}

}  // namespace
