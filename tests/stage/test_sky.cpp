#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effect/effect.h"
#include "effect/smoke_int.h"

#include "core/pause.h"
#include "core/system.h"
#include "core/task.h"
#include "stage/sky.h"
#include "stage/stgtbl.h"
#include "stage/uniteff.h"

namespace {

class Sky : public ::testing::Test {
 protected:
  void SetUp() override {
    init_system_work();
    init_pause();
    init_task(nullptr, nullptr);
    entry_task_global_time(0);
    entry_task_sky(0);
  }
  void TearDown() override { dest_task(); }
};

TEST_F(Sky, NothingWithoutTheTask) {
  dest_task();
  init_task(nullptr, nullptr);
  set_sky_object(sky_objid("sea01"));
  EXPECT_EQ(get_sky_entry(sky_objid("sea01")), nullptr);
}

// Without the player the layers scroll by their straight vectors at factor 1.
TEST_F(Sky, LayersScrollByTheStraightVector) {
  const OBJID sea = sky_objid("sea01");
  set_sky_object(sea);
  const SkyEntryWork* e = get_sky_entry(sea);
  ASSERT_NE(e, nullptr);
  for (int i = 0; i < 10; ++i) ctrl_task();
  const float t = get_global_time_passage();
  ASSERT_GT(t, 0.0f);
  const SkyEntryTbl* row = get_sky_entry_tbl(0);
  for (int j = 0; j < 4; ++j) {
    EXPECT_NEAR(e->uv_ofs[j].x, 10 * t * row->layer[j].uv_vec[SKYV_STRAIGHT].x, 1e-6f) << j;
    EXPECT_NEAR(e->uv_ofs[j].y, 10 * t * row->layer[j].uv_vec[SKYV_STRAIGHT].y, 1e-6f) << j;
  }
  set_sky_object(sea);  // a second registration keeps the offsets
  EXPECT_NE(get_sky_entry(sea)->uv_ofs[1].x, 0.0f);
}

// The task opened again over a running one (a new stage) starts with empty
// rows; the old rows are freed (the leak check at exit finds them otherwise).
TEST_F(Sky, OpeningTheTaskAgainStartsEmptyAndFreesTheOldRows) {
  const OBJID sea = sky_objid("sea01");
  set_sky_object(sea);
  ASSERT_NE(get_sky_entry(sea), nullptr);
  entry_task_sky(0);
  EXPECT_EQ(get_sky_entry(sea), nullptr);
  set_sky_object(sea);
  EXPECT_NE(get_sky_entry(sea), nullptr);
}

TEST_F(Sky, ScaleAlphaAndPosition) {
  const OBJID d = sky_objid("dst01");
  set_sky_object(d);
  const Vector3f s(2, 3, 4), p(0, -5, 0);
  set_sky_scale(d, &s);
  set_sky_alpha(d, 0.25f);
  set_sky_pos(d, &p);
  const SkyEntryWork* e = get_sky_entry(d);
  EXPECT_EQ(e->scale.z, 4.0f);
  EXPECT_EQ(e->color_scale.a, 0.25f);
  EXPECT_EQ(e->pos.y, -5.0f);
  del_sky_object(d);
  EXPECT_EQ(get_sky_entry(d), nullptr);
}

// Objects outside the table take the free rows 31..34; a fifth is not registered.
TEST_F(Sky, UnknownObjectsTakeTheFreeRows) {
  const OBJID base = make_objid(OBJSET_TEST, 100);
  for (int i = 0; i < 5; ++i) set_sky_object(base + OBJID(i));
  for (int i = 0; i < 4; ++i) {
    ASSERT_NE(get_sky_entry(base + OBJID(i)), nullptr) << i;
    EXPECT_EQ(get_sky_entry_tbl(31 + i)->obj, base + OBJID(i));
  }
  EXPECT_EQ(get_sky_entry(base + 4), nullptr);
  del_all_sky_object();
  EXPECT_EQ(get_sky_entry(base), nullptr);
}

// Light groups: a delay of 5 keeps the light dark for 5 passes, then it rises
// to 1 in 30 passes and falls back in 30; the flash follows ((30 - t mod 60) / 30)^4.
TEST(UnitEffect, LightBlinks) {
  const UnitEffectFunc* fn = get_unit_effect_func(UNIT_EFFECT_TYPE_LIGHT);
  ASSERT_NE(fn, nullptr);
  UnitEffectLight items[2]{};
  items[0].blink = items[1].blink = UNIT_EFFECT_BLINK_TYPE_LINEAR;
  items[0].delay = 5;
  items[1].delay = 0;
  UnitEffectParam p{};
  Matrix4f m;
  m.setIdentity();
  EXPECT_EQ(fn->create(2, items, &m, 1, &p, nullptr), UNIT_EFFECT_NO_RECORD);
  for (int i = 0; i < 5; ++i) {
    fn->update(UNIT_EFFECT_NO_RECORD, 2, items, &m, 1, float(i), &p, nullptr);
    EXPECT_EQ(p.light.p_alpha[0], 0.0f) << i;
  }
  for (int i = 0; i < 30; ++i) fn->update(UNIT_EFFECT_NO_RECORD, 2, items, &m, 1, 0, &p, nullptr);
  EXPECT_EQ(p.light.p_alpha[0], 1.0f);  // 30 steps of 1/30, clamped at the top, then falling
  for (int i = 0; i < 30; ++i) fn->update(UNIT_EFFECT_NO_RECORD, 2, items, &m, 1, 0, &p, nullptr);
  EXPECT_EQ(p.light.p_alpha[0], 0.0f) << "down again after 60 passes";
  // The undelayed light is five passes ahead on the same 60-pass triangle.
  EXPECT_FLOAT_EQ(p.light.p_alpha[1], 5.0f / 30) << "rising again five passes after its bottom";
  items[0].blink = UNIT_EFFECT_BLINK_TYPE_FLASH;  // the first item rules the group
  items[0].delay = p.light.p_delay[0] = 0;
  p.light.p_delay[1] = 0;
  const struct {
    float frame, alpha;
  } cases[] = {{0, 1}, {15, 0.0625f}, {30, 0}, {45, 0}, {60, 1}, {75, 0.0625f}};
  for (const auto& c : cases) {
    fn->update(UNIT_EFFECT_NO_RECORD, 2, items, &m, 1, c.frame, &p, nullptr);
    EXPECT_NEAR(p.light.p_alpha[1], c.alpha, 1e-5f) << c.frame;
  }
  UnitInfo u{};
  const UnitEffectOne one{UNIT_EFFECT_TYPE_LIGHT, 2, items};
  const UnitEffect ue{1, &one};
  u.ue = &ue;
  u.ue_efhd[0] = UNIT_EFFECT_NO_RECORD;
  u.ue_param = p;
  dest_unit_effect_sub(&u);  // frees the three arrays (the sanitizer checks)
  EXPECT_EQ(u.ue_efhd[0], EfHd());
  EXPECT_EQ(u.ue_param.light.p_alpha, nullptr);
}

// The step is the float nearest 1/30, so the triangle takes 60 passes, not 62.
TEST(UnitEffect, ALinearLightPeaksEverySixtyPasses) {
  const UnitEffectFunc* fn = get_unit_effect_func(UNIT_EFFECT_TYPE_LIGHT);
  UnitEffectLight item{};
  item.blink = UNIT_EFFECT_BLINK_TYPE_LINEAR;
  UnitEffectParam p{};
  Matrix4f m;
  m.setIdentity();
  fn->create(1, &item, &m, 1, &p, nullptr);
  u32 bits;
  std::memcpy(&bits, &p.light.p_alpha_inc[0], sizeof bits);
  EXPECT_EQ(bits, 0x3D088889u);
  std::vector<int> peaks;
  for (int i = 1; i <= 200; ++i) {
    fn->update(UNIT_EFFECT_NO_RECORD, 1, &item, &m, 1, 0, &p, nullptr);
    if (p.light.p_alpha[0] == 1.0f) peaks.push_back(i);
  }
  EXPECT_EQ(peaks, (std::vector<int>{30, 90, 150}));
  delete[] p.light.p_alpha;
  delete[] p.light.p_delay;
  delete[] p.light.p_alpha_inc;
}

// Chimney smoke rises where its unit stands, and moves with it.
TEST(UnitEffect, ChimneySmokeRidesItsUnitsMatrix) {
  init_system_work();
  init_pause();
  init_global_time();
  init_task(nullptr, nullptr);
  ASSERT_NE(entry_task_effect(0), nullptr);
  const UnitEffectFunc* fn = get_unit_effect_func(UNIT_EFFECT_TYPE_CHIMNEY);
  UnitEffectSmoke item{};
  item.pos = Vector3f(0, 50, 0);
  item.vel = Vector3f(0, 1, 0);
  UnitEffectParam p{};
  Matrix4f m;
  m.setIdentity();
  m.setTranslation(Vector3f(3000, 0, -2000));
  const EfHd h = fn->create(1, &item, &m, 1, &p, nullptr);
  ASSERT_TRUE(h);
  auto placed_z = [&] { return msmk_stack[efc_get_effect(h)->param.smoke.smk_no].smk.matrix.m23; };
  const Matrix4f& placed = msmk_stack[efc_get_effect(h)->param.smoke.smk_no].smk.matrix;
  EXPECT_EQ(placed.m03, 3000.0f);
  EXPECT_EQ(placed_z(), -2000.0f);
  m.setTranslation(Vector3f(3000, 0, 13000));  // the ring moved the unit
  fn->update(h, 1, &item, &m, 1, 10, &p, nullptr);
  EXPECT_EQ(placed_z(), 13000.0f);
  dest_task();
}

// Unit effects in the display window are created once, retried while the
// service refuses them, and closed when the unit wraps.
TEST(UnitEffect, CreatedInTheWindowAndClosedOnWrap) {
  static SceneField f;
  clear_field(&f);
  f.flag = SCN_FLD_USE;
  f.unit_num_x = f.unit_disp_x = 1;
  f.unit_num_z = 4;
  f.unit_disp_z = 2;
  f.unit_size_x = f.unit_size_z = 1000;
  f.scl = Vector3f(1, 1, 1);
  const UnitEffect* cty = unit_effect_tables().cty01;
  for (int z = 0; z < 4; ++z) f.unit[0][z].ue = &cty[1];
  ctrl_unit_effect(&f);
  EXPECT_EQ(f.unit[0][0].ue_efhd[0], UNIT_EFFECT_NO_RECORD);
  EXPECT_EQ(f.unit[0][1].ue_efhd[0], UNIT_EFFECT_NO_RECORD);
  EXPECT_EQ(f.unit[0][2].ue_efhd[0], EfHd());  // outside the window
  f.area_move_z = 1;
  f.area_z = 1;
  ASSERT_TRUE(move_area(&f));
  EXPECT_EQ(f.unit[0][3].ue_efhd[0], EfHd());  // the wrapped unit starts again
  EXPECT_EQ(f.unit[0][3].ue_param.light.p_alpha, nullptr);
  EXPECT_EQ(f.unit[0][0].ue_efhd[0], UNIT_EFFECT_NO_RECORD);
  for (int z = 0; z < 4; ++z) dest_unit_effect_sub(&f.unit[0][z]);
  // The connect field's under-cloud smoke waits for the closed clouds.
  const UnitEffectFunc* uc = get_unit_effect_func(UNIT_EFFECT_TYPE_UNDERCLOUD);
  Matrix4f m;
  m.setIdentity();
  f.flag = SCN_FLD_USE;
  EXPECT_EQ(uc->create(0, nullptr, &m, 1, nullptr, &f), EfHd());
  EXPECT_EQ(get_unit_effect_func(7), nullptr);
  EXPECT_EQ(get_unit_effect_func(-1), nullptr);
}

}  // namespace
