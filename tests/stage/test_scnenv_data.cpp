/*
 * Checks how a main mode and a stage lead to one constant environment record, and what those
 * records contain. The choice is tested through the table selector with an explicit scene flag,
 * and through the getter, where a forced id overrides mode and stage. The contents are read
 * straight from the id table and compared with a hand-kept row per record, then value by value for
 * two of them. The forced id outlives a call, so the fixture initialises it before and after each
 * test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "stage/scnenv_data.h"

namespace {

constexpr int MODE_ADVERTISE = 4, MODE_TITLE = 5, MODE_GAME = 7, MODE_DEBUG = 11, MODE_DEMO = 12;

class ScnEnvData : public ::testing::Test {
 protected:
  // Initialising drops a forced record, so a test that leaves one set cannot change the choice in
  // the next.
  void SetUp() override { init_scnenv_data(); }
  void TearDown() override { init_scnenv_data(); }
};

// Asks the getter without giving a scene flag. The id starts at -2, which no record has, so an id
// left unwritten fails the comparison in the caller.
ScnEnvID chosen(int mode, int stage) {
  ScnEnvID id = -2;
  EXPECT_NE(get_scnenv_data(mode, stage, &id), nullptr);
  return id;
}

// One call of the selector and the record it must give. The scene flag matters in debug mode,
// where the stage counts only if it is true.
struct Choice {
  int mode, stage;
  bool scene;
  ScnEnvID want;
};

TEST_F(ScnEnvData, ModeAndStageTablesChooseTheRecord) {
  // The fallbacks differ. In game mode a stage outside the table, such as -5, gives the record for
  // other stages, while debug mode with a scene gives the default for 99. Advertise mode has a
  // choice of its own: stage 24 has a record in game mode but counts as another stage there.
  // Unknown modes give the default even with the scene flag set.
  const Choice cases[] = {
      {MODE_GAME, 0, false, SCNENV_ID_SEA01},
      {MODE_GAME, 22, false, SCNENV_ID_SEA01},
      {MODE_GAME, 30, false, SCNENV_ID_OTHER_STAGE},
      {MODE_GAME, 24, false, SCNENV_ID_BSE01},
      {MODE_GAME, 23, false, SCNENV_ID_ADV_SEA00},
      {MODE_GAME, 29, false, SCNENV_ID_SNW01},
      {MODE_GAME, -5, false, SCNENV_ID_OTHER_STAGE},
      {MODE_DEMO, 17, false, SCNENV_ID_CYN02},
      {MODE_DEMO, 31, false, SCNENV_ID_OTHER_STAGE},
      {MODE_ADVERTISE, 23, false, SCNENV_ID_ADV_SEA00},
      {MODE_ADVERTISE, 24, false, SCNENV_ID_OTHER_STAGE},
      {MODE_ADVERTISE, 0, false, SCNENV_ID_SEA01},
      {MODE_DEBUG, 0, false, SCNENV_ID_DEFAULT},
      {MODE_DEBUG, 99, false, SCNENV_ID_DEFAULT},
      {MODE_DEBUG, 0, true, SCNENV_ID_SEA01},
      {MODE_DEBUG, 17, true, SCNENV_ID_CYN02},
      {MODE_DEBUG, 99, true, SCNENV_ID_DEFAULT},
      {MODE_TITLE, 0, false, SCNENV_ID_DEFAULT},
      {0, 12, false, SCNENV_ID_DEFAULT},
      {-1, 0, false, SCNENV_ID_DEFAULT},
      {1000, 0, true, SCNENV_ID_DEFAULT},
  };
  for (const Choice& c : cases) {
    // The flag is passed in, so the rows with a scene can be checked although no scene task runs.
    const ScnEnvTbl* t = select_scnenv_tbl(c.mode, c.stage, c.scene);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->env_id, c.want) << "mode " << c.mode << " stage " << c.stage << " scene " << c.scene;
  }
}

TEST_F(ScnEnvData, WithoutASceneTheDebugModeGivesTheDefault) {
  // No stage scene is built in this test binary.
  EXPECT_EQ(chosen(MODE_DEBUG, 0), SCNENV_ID_DEFAULT);
  // Without a scene the stage is not looked at, so a valid stage and an invalid one give the same
  // answer.
  EXPECT_EQ(chosen(MODE_DEBUG, 99), SCNENV_ID_DEFAULT);
  EXPECT_EQ(chosen(MODE_GAME, 0), SCNENV_ID_SEA01);
}

TEST_F(ScnEnvData, TheAnswerPointsIntoTheConstantRecords) {
  ScnEnvID id;
  const ScnEnv* e = get_scnenv_data(MODE_GAME, 3, &id);
  EXPECT_EQ(id, SCNENV_ID_ICE02);
  // Same address, not just equal contents: the caller gets the table's own record, which it must
  // neither change nor free.
  EXPECT_EQ(e, &scnenv_data_id_table[SCNENV_ID_ICE02].param);
  // The id pointer is optional; null gives the same record.
  EXPECT_EQ(get_scnenv_data(MODE_GAME, 3, nullptr), e);
}

TEST_F(ScnEnvData, AForcedRecordWinsInEveryModeUntilUnset) {
  set_scnenv_data(SCNENV_ID_SELECTOR);
  // Includes modes and stages that would otherwise end in a fallback, to show that the forced id
  // is used before any table.
  for (int mode : {0, MODE_ADVERTISE, MODE_TITLE, MODE_GAME, MODE_DEBUG, MODE_DEMO, 99})
    for (int stage : {0, 17, 24, 99}) EXPECT_EQ(chosen(mode, stage), SCNENV_ID_SELECTOR) << mode << "/" << stage;
  unset_scnenv_data();
  EXPECT_EQ(chosen(MODE_TITLE, 0), SCNENV_ID_DEFAULT);
  EXPECT_EQ(chosen(MODE_GAME, 0), SCNENV_ID_SEA01);
}

TEST_F(ScnEnvData, ForcedIdsOutsideTheTableChangeNothing) {
  // The table holds ids 0 to 28, so 29 and -1 are the nearest values on either side.
  for (ScnEnvID bad : {29, -1, 1000, -1000}) {
    set_scnenv_data(bad);
    EXPECT_EQ(chosen(MODE_GAME, 0), SCNENV_ID_SEA01) << bad;
  }
  set_scnenv_data(SCNENV_ID_ADV_RANKING);
  // With a record already forced, a refused id must leave it in force and not clear it.
  set_scnenv_data(-1);
  set_scnenv_data(29);
  EXPECT_EQ(chosen(MODE_GAME, 0), SCNENV_ID_ADV_RANKING);
  init_scnenv_data();
  EXPECT_EQ(chosen(MODE_GAME, 0), SCNENV_ID_SEA01);
}

TEST_F(ScnEnvData, TimeZoneOfTheChosenRecord) {
  EXPECT_EQ(get_scnenv_timezone(MODE_GAME, 17), SCN_ENV_TIMEZONE_NIGHT);
  EXPECT_EQ(get_scnenv_timezone(MODE_GAME, 6), SCN_ENV_TIMEZONE_MORNING);
  EXPECT_EQ(get_scnenv_timezone(MODE_GAME, 14), SCN_ENV_TIMEZONE_TWILIGHT);
  EXPECT_EQ(get_scnenv_timezone(MODE_GAME, 0), SCN_ENV_TIMEZONE_DAY);
  set_scnenv_data(SCNENV_ID_BSE02);
  // The time zone follows the forced record, not the stage: stage 17 alone gives night, as above.
  EXPECT_EQ(get_scnenv_timezone(MODE_GAME, 17), SCN_ENV_TIMEZONE_MORNING);
}

// The columns every record honours.
enum Lights { L6, L16, LSEL };
// Expected values kept apart from the records, so retuning one of these fields in a record means
// changing its row too.
struct Columns {
  ScnEnvTimezone tz;
  Lights lights;
  LightID shadow;
  float fog_start, fog_end;  // end 0: fog off
  int lensf, auto_exp, water;
  u32 fresnel;
  float msl_fire_alpha;
};
constexpr ScnEnvTimezone D = SCN_ENV_TIMEZONE_DAY, N = SCN_ENV_TIMEZONE_NIGHT, T = SCN_ENV_TIMEZONE_TWILIGHT,
                         M = SCN_ENV_TIMEZONE_MORNING;
// A row belongs to a record only by its position, which is the record id, so a new record needs
// its row at the same place. Too few rows would still compile and leave zeroed ones at the end.
// Row 1, for example, reads: day, six lights, shadow from light 1, fog from 15000 to 50000, the
// three switches on, fresnel set 0, fire alpha 0.5.
const Columns columns[SCNENV_ID_MAX] = {
    {D, L6, 1, 0, 0, 1, 0, 0, 0, 0.5f},             {D, L6, 1, 15000, 50000, 1, 1, 1, 0, 0.5f},
    {M, L6, 3, 0, 7500, 1, 0, 1, 0, 0.5f},          {D, L6, 3, 1500, 10000, 1, 0, 1, 0, 0.5f},
    {D, L6, 3, 7500, 45000, 1, 0, 0, 0, 0.5f},      {D, L6, 3, 4750, 47500, 1, 0, 0, 0, 1.0f},
    {D, L16, 3, 0, 0, 0, 0, 1, 1, 0.5f},            {D, L6, 1, 10000, 45000, 1, 1, 0, 2, 0.5f},
    {D, L6, 1, 3000, 15000, 1, 0, 0, 1, 0.5f},      {N, L6, 1, 0, 5000, 1, 0, 0, 1, 0.0f},
    {N, L6, 3, 7500, 45000, 0, 0, 1, 0, 0.5f},      {D, L6, 3, 10000, 35000, 1, 0, 0, 1, 0.5f},
    {N, L6, 3, 18000, 47500, 0, 0, 1, 1, 0.5f},     {N, L6, 1, 10000, 45000, 1, 0, 1, 1, 0.5f},
    {D, L6, 3, 10000, 50000, 1, 0, 1, 2, 0.5f},     {T, L6, 3, 25000, 45000, 1, 0, 0, 0, 0.5f},
    {T, L6, 3, 12000, 45000, 1, 1, 1, 2, 0.5f},     {D, L6, 3, 0, 4000, 0, 0, 0, 1, 0.5f},
    {D, L6, 1, 15000, 40000, 1, 1, 1, 2, 0.5f},     {D, L6, 3, 5500, 47500, 1, 0, 0, 0, 1.0f},
    {T, L6, 1, 1000, 3500, 1, 0, 1, 0, 0.5f},       {M, L16, 3, 0, 0, 0, 0, 1, 1, 0.5f},
    {T, L16, 3, 1500, 10000, 1, 0, 1, 1, 0.5f},     {T, L6, 1, 0, 25000, 1, 0, 1, 0, 0.5f},
    {D, L6, 1, 15000, 40000, 1, 1, 0, 0, 0.5f},     {D, L6, 1, 0, 33330, 1, 1, 1, 4, 0.5f},
    {D, L6, 3, 3500, 30000, 1, 1, 1, 0, 0.5f},      {D, L6, 1, 17500, 47500, 1, 1, 1, 2, 0.5f},
    {D, LSEL, 3, 0, 0, 1, 1, 0, 3, 0.5f},
};

// Every set starts with lights 0 to 5. L16 goes on to 15, for 16 lights; LSEL skips 6 to 15 and
// adds 16 to 27, for 18.
std::vector<LightID> light_ids(Lights l) {
  std::vector<LightID> ids;
  for (LightID i = 0; i < 6; ++i) ids.push_back(i);
  if (l == L16)
    for (LightID i = 6; i < 16; ++i) ids.push_back(i);
  if (l == LSEL)
    for (LightID i = 16; i < 28; ++i) ids.push_back(i);
  return ids;
}

// Exact comparison, alpha included. Type and direction are ignored, so a black light may still
// have a direction.
bool all_black(const LightParam& p) {
  for (const ColorV* c : {&p.diffuse, &p.specular, &p.sky_color, &p.ground_color})
    if (c->r != 0 || c->g != 0 || c->b != 0 || c->a != 0) return false;
  return true;
}

TEST_F(ScnEnvData, EveryRecordHonoursItsColumns) {
  int black_shadow_lights = 0;
  for (int id = 0; id < SCNENV_ID_MAX; ++id) {
    SCOPED_TRACE(id);
    const ScnEnvTbl& t = scnenv_data_id_table[id];
    const Columns& c = columns[id];
    const ScnEnv& e = t.param;
    // Other code indexes the table by id, so each record must stand at the position of its own id.
    EXPECT_EQ(t.env_id, id);
    EXPECT_EQ(t.flag, u32(c.tz));
    const std::vector<LightID> want = light_ids(c.lights);
    std::vector<LightID> got;
    for (const LightData& l : e.lit) {
      // Stops at the end mark; the comparison after the loop then checks order and length
      // together.
      if (l.id == LIGHT_ID_NON) break;
      got.push_back(l.id);
      EXPECT_EQ(l.param.type, LIGHTTYPE_DIRECTIONAL);
    }
    EXPECT_EQ(got, want);
    // The id serves as slot number here. That works because every list begins with lights 0 to 5
    // in order, so slot 3 holds light 3.
    if (all_black(e.lit[LIGHT_ID_SHADOW].param)) ++black_shadow_lights;
    EXPECT_EQ(e.shadow.sel_light, c.shadow);
    EXPECT_EQ(e.fog.mode, 0x2601);
    EXPECT_EQ(e.fog.enable, c.fog_end != 0 ? 1 : 0);
    // A record with fog off may still carry a range, as the default does with its end of 10000, so
    // the range is compared only when fog is on.
    if (c.fog_end != 0) {
      EXPECT_FLOAT_EQ(e.fog.start, c.fog_start);
      EXPECT_FLOAT_EQ(e.fog.end, c.fog_end);
    }
    EXPECT_EQ(e.lensf.enable, c.lensf);
    EXPECT_EQ(e.gain.auto_ctrl_flag, c.auto_exp);
    EXPECT_EQ(e.etc.water_rendering_flag, c.water);
    EXPECT_EQ(e.etc.fresnel_dataset, c.fresnel);
    EXPECT_FLOAT_EQ(e.etc.msl_fire_alpha, c.msl_fire_alpha);
    EXPECT_EQ(e.cloud.tex, 0u);
  }
  // Only twelve rows take their shadow from light 1, so at least three records name light 3 as the
  // shadow light and still have it black. The count can't be derived from the shadow column.
  EXPECT_EQ(black_shadow_lights, 15);
}

void expect_color(const ColorV& c, float r, float g, float b, float a) {
  EXPECT_FLOAT_EQ(c.r, r);
  EXPECT_FLOAT_EQ(c.g, g);
  EXPECT_FLOAT_EQ(c.b, b);
  EXPECT_FLOAT_EQ(c.a, a);
}
void expect_vec(const Vector3f& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}

TEST_F(ScnEnvData, TheDefaultRecordValueByValue) {
  const ScnEnv& e = scnenv_data_id_table[SCNENV_ID_DEFAULT].param;
  for (LightID id = 0; id < 6; ++id) {
    SCOPED_TRACE(id);
    const LightParam& p = e.lit[id].param;
    EXPECT_EQ(p.type, LIGHTTYPE_DIRECTIONAL);
    expect_vec(p.direction, -0.5f, 0.5f, -0.5f);
    // Light 3 shares type and direction with the others but has no colour, so it leaves the loop
    // before the colour checks.
    if (id == LIGHT_ID_SHADOW) {
      EXPECT_TRUE(all_black(p));
      continue;
    }
    expect_color(p.diffuse, 1, 1, 1, 1);
    expect_color(p.specular, 1, 1, 1, 0);
    // The smoke light is the one exception, with a slightly darker sky colour.
    const float sky = id == LIGHT_ID_SMOKE ? 0.5f : 0.6f;
    expect_color(p.sky_color, sky, sky, sky, 0);
    expect_color(p.ground_color, 0.4f, 0.4f, 0.4f, 0);
  }
  // The loop reads slots without looking at their ids; this checks that the list ends after the
  // sixth.
  EXPECT_EQ(e.lit[6].id, LIGHT_ID_NON);
  EXPECT_EQ(e.fog.enable, 0);
  EXPECT_EQ(e.fog.mode, 0x2601);
  for (float c : e.fog.color) EXPECT_FLOAT_EQ(c, 1.0f);
  EXPECT_FLOAT_EQ(e.fog.start, 0);
  // Fog is off here, so the test over all records skips this range; it is pinned only in this
  // place.
  EXPECT_FLOAT_EQ(e.fog.end, 10000);
  EXPECT_FLOAT_EQ(e.fog.density, 0);
  EXPECT_EQ(e.scat.enable, 1);
  EXPECT_FLOAT_EQ(e.scat.mie_scat, 0.05f);
  EXPECT_FLOAT_EQ(e.scat.mie_dir, 0.975f);
  EXPECT_FLOAT_EQ(e.scat.ray_scat, 0.5f);
  EXPECT_FLOAT_EQ(e.scat.inscat, 0.25f);
  const GainCtrlData& g = e.gain;
  EXPECT_EQ(g.auto_ctrl_flag, 0);
  EXPECT_FLOAT_EQ(g.target, 1.1f);
  EXPECT_FLOAT_EQ(g.average, 0.75f);
  EXPECT_FLOAT_EQ(g.gain_min, 0.2f);
  EXPECT_FLOAT_EQ(g.gain_max, 2.0f);
  EXPECT_FLOAT_EQ(g.manual_ctrl, 1.0f);
  for (float f : {g.i_base, g.i_lambert, g.i_specular, g.i_scattering, g.i_sky, g.i_sea}) EXPECT_FLOAT_EQ(f, 1.0f);
  EXPECT_EQ(g.sun.ctrl_sw, 0);
  EXPECT_FLOAT_EQ(g.sun.ang_inner, 11.5f);
  EXPECT_FLOAT_EQ(g.sun.ang_outer, 40.0f);
  EXPECT_FLOAT_EQ(g.sun.scale_min, 0.22f);
  EXPECT_FLOAT_EQ(g.sun.scale_max, 2.0f);
  EXPECT_FLOAT_EQ(g.sun.time_const, 0.4f);
  // Both exposure blocks agree in these fields and differ in scale_max, 2.0 against 2.5, which is
  // checked after the loop.
  for (const GainCtrlExp* x : {&g.oso, &g.efc}) {
    EXPECT_EQ(x->ctrl_sw, 0);
    EXPECT_EQ(x->pixel_min, 1);
    EXPECT_EQ(x->pixel_max, 30000);
    EXPECT_FLOAT_EQ(x->scale_min, 0.0f);
    EXPECT_FLOAT_EQ(x->time_adapt, 0.5f);
    EXPECT_FLOAT_EQ(x->time_fade, 0.5f);
    EXPECT_FLOAT_EQ(x->time_total, 1.0f);
    EXPECT_FLOAT_EQ(x->time_const, 1.0f);
  }
  EXPECT_FLOAT_EQ(g.oso.scale_max, 2.0f);
  EXPECT_FLOAT_EQ(g.efc.scale_max, 2.5f);
  EXPECT_FLOAT_EQ(g.kdx.scale_min, 0.5f);
  // The shadow comes from light 1, which fits light 3 being black in this record.
  EXPECT_EQ(e.shadow.sel_light, 1);
  EXPECT_FLOAT_EQ(e.shadow.darkness, 0);
  EXPECT_FLOAT_EQ(e.shadow.limit, 0);
  EXPECT_FLOAT_EQ(e.shadow.darkness2, 0);
  EXPECT_EQ(e.shadow.blurring_times, 6);
  EXPECT_FLOAT_EQ(e.shadow.blurring_offset, 10);
  EXPECT_EQ(e.lensf.enable, 1);
  EXPECT_EQ(e.lensf.use_stg_lgt, 0);
  EXPECT_FLOAT_EQ(e.lensf.scale, 1.4f);
  EXPECT_FLOAT_EQ(e.lensf.alpha, 0.7f);
  expect_vec(e.lensf.dir, 0, 0, -1);
  EXPECT_EQ(e.cloud.tex, 0u);
  EXPECT_FLOAT_EQ(e.cloud.scale, 5000);
  expect_vec(e.cloud.dir, 0, 1, 0);
  expect_vec(e.cloud.speed, 0, 0, -7.5f);
  EXPECT_EQ(e.etc.water_rendering_flag, 0);
  EXPECT_EQ(e.etc.fresnel_dataset, 0u);
  EXPECT_FLOAT_EQ(e.etc.msl_fire_alpha, 0.5f);
}

TEST_F(ScnEnvData, TheFirstSeaStageAsTuned) {
  const ScnEnv& e = scnenv_data_id_table[SCNENV_ID_SEA01].param;
  expect_vec(e.lit[0].param.direction, -0.5f, 0.5f, -1.0f);
  // Light 2 stands a little higher than light 0, so the lights of one record need not share a
  // direction.
  expect_vec(e.lit[2].param.direction, -0.5f, 0.6f, -1.0f);
  expect_color(e.lit[0].param.diffuse, 1.0f, 1.0f, 1.1f, 1);
  // Colours may go above 1; the record keeps them unclamped.
  expect_color(e.lit[1].param.diffuse, 1.6f, 1.6f, 1.82f, 1);
  EXPECT_TRUE(all_black(e.lit[3].param));
  EXPECT_FLOAT_EQ(e.fog.color[1], 1.1f);
  EXPECT_FLOAT_EQ(e.fog.color[3], 0.6f);
  EXPECT_FLOAT_EQ(e.scat.inscat, 0.055f);
  EXPECT_FLOAT_EQ(e.gain.i_specular, 5);
  EXPECT_EQ(e.gain.sun.ctrl_sw, 1);
  EXPECT_EQ(e.gain.efc.pixel_min, 3000);
  EXPECT_FLOAT_EQ(e.gain.kdx.scale_min, 1.2f);
  EXPECT_FLOAT_EQ(e.shadow.limit, 0.6f);
  EXPECT_FLOAT_EQ(e.lensf.scale, 2.0f);
  // The lens flare has a direction of its own, close to that of light 0 but not copied from it.
  expect_vec(e.lensf.dir, -0.55f, 0.55f, -1.0f);
  EXPECT_FLOAT_EQ(e.cloud.scale, 5000);
}

}  // namespace
