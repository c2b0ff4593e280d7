/*
 * Puts a main mode, a stage and a stage-change ratio into the shared work, runs a control pass and
 * checks which environment record is then current. The constant table records serve as expected
 * values, compared byte for byte where nothing may be blended and field by field where two stages
 * mix. The light blend is also called directly on local copies, without a control pass. Mode,
 * stage change and fog fit are global, so the fixture resets them before and after each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mode/game.h"
#include "mode/mode.h"
#include "stage/scnenv.h"

namespace {

constexpr int MODE_TITLE = 5, MODE_GAME = 7;

// The index is not checked, so the id must be one of the table's. The reference is to the shared
// constant record: tests copy it before changing anything.
const ScnEnv& record(ScnEnvID id) { return scnenv_data_id_table[id].param; }

class ScnEnvTask : public ::testing::Test {
 protected:
  void SetUp() override { reset(0); }
  void TearDown() override {
    reset(0);
    set_scnenv_param(nullptr);
  }
  // init_scnenv comes last because it already picks a record from the mode and stage set above; a
  // test can read the current id right after reset, with no control pass.
  static void reset(int mode) {
    get_main_mode_work()->mode = mode;
    init_game_mode_work();
    get_game_mode_work()->obs.stage_changing = false;
    get_game_mode_work()->obs.change_ratio = 0.0f;
    set_scnenv_fog_fit(0.0f);
    init_scnenv();
  }
  // Runs one control pass in the middle of a change. The changing flag and ratio stay set
  // afterwards, so a test that goes on must clear them itself.
  static void stage_change(int from, int to, float ratio) {
    get_game_mode_work()->stage_id = from;
    get_game_mode_work()->stage_id_next = to;
    get_game_mode_work()->obs.stage_changing = true;
    get_game_mode_work()->obs.change_ratio = ratio;
    ctrl_scnenv();
  }
};

ScnEnvID current_id() {
  // No record has the id -2, so a getter that failed to write the id would show up as a mismatch.
  ScnEnvID id = -2;
  get_scnenv_param(&id);
  return id;
}

// Ids in slot order up to the end mark. The order is part of what the blend tests compare.
std::vector<LightID> ids(const ScnEnv& e) {
  std::vector<LightID> v;
  for (const LightData& l : e.lit) {
    if (l.id == LIGHT_ID_NON) break;
    v.push_back(l.id);
  }
  return v;
}

// Null if the id does not stand before the end mark. Callers dereference the result at once, so
// ask only for lights the list must hold.
const LightParam* find(const ScnEnv& e, LightID id) {
  for (const LightData& l : e.lit) {
    if (l.id == LIGHT_ID_NON) break;
    if (l.id == id) return &l.param;
  }
  return nullptr;
}

void expect_color(const ColorV& c, const ColorV& want) {
  EXPECT_FLOAT_EQ(c.r, want.r);
  EXPECT_FLOAT_EQ(c.g, want.g);
  EXPECT_FLOAT_EQ(c.b, want.b);
  EXPECT_FLOAT_EQ(c.a, want.a);
}
ColorV mix(const ColorV& a, const ColorV& b, float r) {
  return {a.r + (b.r - a.r) * r, a.g + (b.g - a.g) * r, a.b + (b.b - a.b) * r, a.a + (b.a - a.a) * r};
}
// The four colours of got are those of a blended towards b by r.
void expect_light(const LightParam& got, const LightParam& a, const LightParam& b, float r) {
  expect_color(got.diffuse, mix(a.diffuse, b.diffuse, r));
  expect_color(got.specular, mix(a.specular, b.specular, r));
  expect_color(got.sky_color, mix(a.sky_color, b.sky_color, r));
  expect_color(got.ground_color, mix(a.ground_color, b.ground_color, r));
  // The direction is mixed per component and not normalised again, so halfway between two
  // directions it can be shorter than either.
  EXPECT_FLOAT_EQ(got.direction.x, a.direction.x + (b.direction.x - a.direction.x) * r);
  EXPECT_FLOAT_EQ(got.direction.y, a.direction.y + (b.direction.y - a.direction.y) * r);
  EXPECT_FLOAT_EQ(got.direction.z, a.direction.z + (b.direction.z - a.direction.z) * r);
}
// Keeps type and direction and zeroes only the colours, so a fading light is expected to hold its
// direction while its colours change.
LightParam black(const LightParam& p) {
  LightParam z = p;
  z.diffuse = z.specular = z.sky_color = z.ground_color = ColorV{0, 0, 0, 0};
  return z;
}

TEST_F(ScnEnvTask, InitMakesTheChosenRecordCurrent) {
  EXPECT_EQ(current_id(), SCNENV_ID_DEFAULT);
  EXPECT_EQ(std::memcmp(get_scnenv_param(), &record(SCNENV_ID_DEFAULT), sizeof(ScnEnv)), 0);
  reset(MODE_GAME);
  EXPECT_EQ(current_id(), SCNENV_ID_SEA01);
}

TEST_F(ScnEnvTask, AnUnknownMainModeSelectsTheDefault) {
  reset(MODE_GAME);
  // The sea record is current at this point, so the default can only come from the control pass
  // below.
  get_main_mode_work()->mode = 77;
  ctrl_scnenv();
  EXPECT_EQ(current_id(), SCNENV_ID_DEFAULT);
}

TEST_F(ScnEnvTask, AForcedRecordTakesEffectAtTheNextControl) {
  reset(MODE_TITLE);
  set_scnenv_data(SCNENV_ID_SELECTOR);
  EXPECT_EQ(current_id(), SCNENV_ID_DEFAULT);
  ctrl_scnenv();
  EXPECT_EQ(current_id(), SCNENV_ID_SELECTOR);
  // Six common lights, 0 to 5, plus the selector's own twelve, 16 to 27.
  EXPECT_EQ(ids(*get_scnenv_param()).size(), 18u);
  // Ids just outside the table are ignored and do not cancel the record forced earlier.
  set_scnenv_data(-1);
  set_scnenv_data(29);
  ctrl_scnenv();
  EXPECT_EQ(current_id(), SCNENV_ID_SELECTOR);
  unset_scnenv_data();
  ctrl_scnenv();
  EXPECT_EQ(current_id(), SCNENV_ID_DEFAULT);
}

// From the sea (shadow from light 1, light 3 black) to the night ice (shadow
// from light 3): the shadow entry moves from prev's light 1 to next's light 3.
TEST_F(ScnEnvTask, BlendedListAtRatiosZeroHalfAndOne) {
  const ScnEnv& prev = record(SCNENV_ID_SEA01);
  const ScnEnv& next = record(SCNENV_ID_ICE02);
  ASSERT_EQ(prev.shadow.sel_light, LIGHT_ID_PLAYER);
  ASSERT_EQ(next.shadow.sel_light, LIGHT_ID_SHADOW);
  for (float r : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(r);
    ScnEnv curr = prev;
    interpolate_scnenv_light(&curr, &prev, &next, r);
    // Light 3 leaves its place in id order: the shadow entry is written after all the others.
    EXPECT_EQ(ids(curr), (std::vector<LightID>{0, 1, 2, 4, 5, 3}));
    for (LightID id : {0, 1, 2, 4, 5}) expect_light(*find(curr, id), *find(prev, id), *find(next, id), r);
    // Light 1 of prev is used twice, for entry 1 and as the start of the shadow entry. At ratio 0
    // the shadow therefore still has the old light's values although its id is already 3.
    expect_light(*find(curr, LIGHT_ID_SHADOW), *find(prev, LIGHT_ID_PLAYER), *find(next, LIGHT_ID_SHADOW), r);
    EXPECT_EQ(curr.shadow.sel_light, LIGHT_ID_SHADOW);
  }
}

TEST_F(ScnEnvTask, LightsOnOneSideOnlyFadeInAndOut) {
  const ScnEnv& six = record(SCNENV_ID_DEFAULT);
  const ScnEnv& sixteen = record(SCNENV_ID_ICE01);
  for (float r : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(r);
    ScnEnv in = six;
    interpolate_scnenv_light(&in, &six, &sixteen, r);
    ScnEnv out = sixteen;
    interpolate_scnenv_light(&out, &sixteen, &six, r);
    // Shared lights come first, then those of one side only, then the shadow entry. Both
    // directions give the same list, so a light fading out keeps its slot even at ratio 1.
    EXPECT_EQ(ids(in), (std::vector<LightID>{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 3}));
    EXPECT_EQ(ids(out), ids(in));
    for (LightID id = 6; id < 16; ++id) {
      const LightParam& n = *find(sixteen, id);
      expect_light(*find(in, id), black(n), n, r);   // next only: from zero
      expect_light(*find(out, id), n, black(n), r);  // prev only: towards zero
    }
  }
}

TEST_F(ScnEnvTask, TheWidestBlendFitsTheSlots) {
  const ScnEnv& sel = record(SCNENV_ID_SELECTOR);
  const ScnEnv& sect = record(SCNENV_ID_BSE03);
  ScnEnv curr = sel;
  interpolate_scnenv_light(&curr, &sel, &sect, 0.5f);
  // 6 shared lights + 12 of the selector only + 10 of the other record only = 28.
  EXPECT_EQ(ids(curr).size(), 28u);
  EXPECT_EQ(curr.lit[SCNENV_LIGHT_MAX - 1].id, LIGHT_ID_NON);
  // Slots past the selector's end had no type; they take their source light's.
  for (int i = 0; i < SCNENV_LIGHT_MAX - 1; ++i) EXPECT_EQ(curr.lit[i].param.type, LIGHTTYPE_DIRECTIONAL) << i;
}

TEST_F(ScnEnvTask, OverfullListsAreCut) {
  // Lists that do not come from the records (every slot used, no end mark).
  ScnEnv a = record(SCNENV_ID_DEFAULT), b = record(SCNENV_ID_DEFAULT);
  // The two id ranges share nothing, so the union is twice what fits, and the shadow's light 1 is
  // in neither list. The last slot must still end up as the end mark.
  for (int i = 0; i < SCNENV_LIGHT_MAX; ++i) {
    a.lit[i].id = 48 + i;
    b.lit[i].id = 100 + i;
  }
  ScnEnv curr = a;
  interpolate_scnenv_light(&curr, &a, &b, 0.5f);
  EXPECT_EQ(curr.lit[SCNENV_LIGHT_MAX - 1].id, LIGHT_ID_NON);
}

TEST_F(ScnEnvTask, StagesOfTheSameRecordBlendNothing) {
  reset(MODE_GAME);
  // Stages 0 and 22 use the same record, so even at ratio 0.5 the result must be its exact bytes.
  stage_change(0, 22, 0.5f);
  EXPECT_EQ(current_id(), SCNENV_ID_SEA01);
  EXPECT_EQ(std::memcmp(get_scnenv_param(), &record(SCNENV_ID_SEA01), sizeof(ScnEnv)), 0);
}

TEST_F(ScnEnvTask, AStageChangeBlendsLightsFogAndFireAlphaOnly) {
  reset(MODE_GAME);
  const ScnEnv& prev = record(SCNENV_ID_SEA01);
  const ScnEnv& next = record(SCNENV_ID_CYN02);  // stage 17, fire alpha 0
  stage_change(0, 17, 0.5f);
  const ScnEnv& cur = *get_scnenv_param();
  EXPECT_EQ(current_id(), SCNENV_ID_SEA01);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(cur.fog.color[i], (prev.fog.color[i] + next.fog.color[i]) / 2);
  // Half way, the start is 7500 and the end 27500; the fire alpha goes from 0.5 to 0.25.
  EXPECT_FLOAT_EQ(cur.fog.start, (15000.0f + 0.0f) / 2);
  EXPECT_FLOAT_EQ(cur.fog.end, (50000.0f + 5000.0f) / 2);
  EXPECT_FLOAT_EQ(cur.etc.msl_fire_alpha, 0.25f);
  expect_light(*find(cur, 0), *find(prev, 0), *find(next, 0), 0.5f);
  // Everything else keeps the record copied last.
  EXPECT_EQ(std::memcmp(&cur.scat, &prev.scat, sizeof cur.scat), 0);
  EXPECT_EQ(std::memcmp(&cur.gain, &prev.gain, sizeof cur.gain), 0);
  EXPECT_EQ(std::memcmp(&cur.lensf, &prev.lensf, sizeof cur.lensf), 0);
  EXPECT_EQ(std::memcmp(&cur.cloud, &prev.cloud, sizeof cur.cloud), 0);
  EXPECT_FLOAT_EQ(cur.shadow.darkness, prev.shadow.darkness);
  EXPECT_EQ(cur.fog.enable, prev.fog.enable);
  EXPECT_EQ(cur.etc.water_rendering_flag, prev.etc.water_rendering_flag);
  // The change completes: the next stage's record replaces the blend whole.
  get_game_mode_work()->stage_id = 17;
  get_game_mode_work()->obs.stage_changing = false;
    get_game_mode_work()->obs.change_ratio = 1.0f;
  ctrl_scnenv();
  EXPECT_EQ(current_id(), SCNENV_ID_CYN02);
  // The whole-record comparison shows that the parts left out of the blend, such as cloud and
  // gain, now come from the next stage too.
  EXPECT_EQ(std::memcmp(get_scnenv_param(), &next, sizeof(ScnEnv)), 0);
}

TEST_F(ScnEnvTask, OutsideTheGameModeAStageChangeIsNotBlended) {
  // Mode 12 also picks its record by stage, but the ratio is ignored and stage 0's record stays
  // exact.
  reset(12);
  stage_change(0, 17, 0.5f);
  EXPECT_EQ(std::memcmp(get_scnenv_param(), &record(SCNENV_ID_SEA01), sizeof(ScnEnv)), 0);
}

TEST_F(ScnEnvTask, FogFitPullsTheFogTowardsTheNearRange) {
  reset(MODE_GAME);
  set_scnenv_fog_fit(0.5f);
  ctrl_scnenv();
  // The near range is 0 to 1000. Half the way there, 15000 becomes 7500 and 50000 becomes (50000 +
  // 1000) / 2 = 25500.
  EXPECT_FLOAT_EQ(get_scnenv_param()->fog.start, 7500.0f);
  EXPECT_FLOAT_EQ(get_scnenv_param()->fog.end, 25500.0f);
  ctrl_scnenv();  // from the backup, so it does not creep
  EXPECT_FLOAT_EQ(get_scnenv_param()->fog.end, 25500.0f);
  // Turning the fit off does not undo it: the fitted values stay until another record is copied
  // in.
  set_scnenv_fog_fit(0.0f);
  ctrl_scnenv();
  EXPECT_FLOAT_EQ(get_scnenv_param()->fog.start, 7500.0f);
  EXPECT_FLOAT_EQ(get_scnenv_param()->fog.end, 25500.0f);
  set_scnenv_fog_fit(1.0f);
  ctrl_scnenv();
  EXPECT_FLOAT_EQ(get_scnenv_param()->fog.start, 0.0f);
  EXPECT_FLOAT_EQ(get_scnenv_param()->fog.end, 1000.0f);
  set_scnenv_fog_fit(0.000009f);  // below the threshold: off
  // A new stage is needed to see that the fit is off; its record arrives with its own end of 5000,
  // not pulled towards 1000.
  get_game_mode_work()->stage_id = 17;
  ctrl_scnenv();
  EXPECT_FLOAT_EQ(get_scnenv_param()->fog.end, 5000.0f);
}

TEST_F(ScnEnvTask, TheTestHookInstallsARecordUntilAnotherIsChosen) {
  ScnEnv e = get_scnenv_default();
  e.fog.enable = 1;
  // Installed under the id that the mode chooses anyway, so the next control pass sees no change
  // of record and leaves it alone.
  set_scnenv_param(&e, SCNENV_ID_DEFAULT);
  ctrl_scnenv();
  EXPECT_EQ(get_scnenv_param()->fog.enable, 1);
  get_main_mode_work()->mode = MODE_GAME;
  ctrl_scnenv();
  EXPECT_EQ(current_id(), SCNENV_ID_SEA01);
  EXPECT_EQ(get_scnenv_param()->fog.enable, 1);
  // The sea record has fog enabled as well, so the flag alone would not tell it from the installed
  // one; the fog end does.
  EXPECT_FLOAT_EQ(get_scnenv_param()->fog.end, 50000.0f);
}

}  // namespace
