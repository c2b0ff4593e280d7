/*
 * Checks aircraft objects from creation to destruction: their starting state, the refusal of stale
 * handles, the part list each level draws, and the limits on colour, translucency, overrides and
 * damage points. The drawing tests make an object through the fixture, display it, and compare the
 * recorder's list with the ids of the part table that should have been walked. The parameter rows
 * and the level limits outlast a test, so the tests that change them put the old values back. The
 * last test adds a field set and follows the hull that one type enters there.
 */
#include <cmath>
#include <cstring>

#include "aircraft_env.h"
#include "core/file.h"
#include "fixtures/field_builder.h"
#include "stage/field.h"

using namespace actest;

namespace {

class Aircraft : public AircraftEnv {};

TEST_F(Aircraft, CreationRefusesTypesOutsideOneToFortyTwo) {
  // Compared as a difference from the start, so the check does not depend on other aircraft being
  // alive.
  const int before = get_aircraft_count();
  for (int acid : {0, 43, -1, 1000}) {
    SCOPED_TRACE(acid);
    EXPECT_EQ(create_aircraft(ACID(acid), 0, ACPTN_FLIGHT, 0, 0), ACHD_NULL);
  }
  EXPECT_EQ(get_aircraft_count(), before);
  for (int acid = 1; acid < ACID_NUM; ++acid) EXPECT_NE(make(ACID(acid)), ACHD_NULL) << acid;
}

// The added bits depend on the side. The two sets differ in two bits: 0x1058C ^ 0x1848C is 0x8100,
// with 0x100 for the player only and 0x8000 for the enemy only. With both sides given the player's
// set is used, and with neither nothing is added.
TEST_F(Aircraft, CreationAddsTheEffectBitsOfPlayerOrEnemy) {
  struct Case {
    u32 given, expected;
  } cases[] = {
      {ACATTR_PLAYER, ACATTR_PLAYER | 0x1058C},
      {ACATTR_ENEMY, ACATTR_ENEMY | 0x1848C},
      {ACATTR_PLAYER | ACATTR_ENEMY, ACATTR_PLAYER | ACATTR_ENEMY | 0x1058C},
      {ACATTR_ACT_NON, ACATTR_ACT_NON},
      {0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(get_aircraft_attr(make(ACID_F14D, c.given)), c.expected);
  }
}

// The clamp picks the pattern row and nothing else: colour 7 takes its model from row 3 while
// accolor still reads 7, and -2 takes row 0.
TEST_F(Aircraft, ColourRowIsClampedToZeroToThree) {
  const AcInfo* info = get_ac_info(ACID_F14D);
  ASSERT_TRUE(info && info->ptn);
  struct Case {
    int colour, row;
    ACPTN pose;
  } cases[] = {{7, 3, ACPTN_FLIGHT}, {-2, 0, ACPTN_FLIGHT}, {2, 2, ACPTN_GEAR}, {3, 3, ACPTN_REFUEL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    const AirCraft* ac = get_aircraft(make(ACID_F14D, 0, c.colour, c.pose));
    ASSERT_TRUE(ac);
    EXPECT_EQ(ac->mdl, info->ptn[c.row].ptn[c.pose]);
    EXPECT_EQ(ac->accolor, c.colour);
  }
  // A type without patterns uses its own level set.
  EXPECT_EQ(get_aircraft(make(ACID_B52G, 0, 9))->mdl, get_ac_info(ACID_B52G)->lod);
}

TEST_F(Aircraft, CreationStartsFromTheDocumentedState) {
  const AirCraft* ac = get_aircraft(make(ACID_F14D, ACATTR_PLAYER, 0, ACPTN_FLIGHT, 1));
  ASSERT_TRUE(ac);
  EXPECT_EQ(ac->wing_ang, -1);
  EXPECT_EQ(ac->lod, ACLOD_NONE);
  EXPECT_EQ(ac->trnsl, 1);
  // At 0.05 a frame the blinking light needs 20 frames from 0 to 1.
  EXPECT_FLOAT_EQ(ac->light_alpha_inc, 0.05f);
  EXPECT_EQ(ac->id, 1);
  EXPECT_EQ(ac->info, get_ac_info(ACID_F14D));
  EXPECT_EQ(ac->efc, get_ac_efc(ACID_F14D, ACPTN_FLIGHT));
  EXPECT_EQ(ac->fldid, 0);
}

// Each value that must be reset is first moved away from its starting value, so a field that the
// change forgot would show. The id 17 and the attributes are the two that must survive.
TEST_F(Aircraft, ChangeKeepsIdAndAttributesAndRestartsTheRest) {
  AcHd h = make(ACID_F14D, ACATTR_ENEMY, 1, ACPTN_GEAR, 17);
  set_aircraft_attr(h, ACATTR_ACT_NON);
  set_ac_trnsl(h, 0.3f);
  set_aircraft_aclod(h, ACLOD_S);
  set_aircraft_fire_phase(h, 3);
  // Read back instead of spelled out, because creation as an enemy has added bits to those the
  // test set.
  const u32 attr = get_aircraft_attr(h);
  change_aircraft(h, ACID_B52G, 0, ACPTN_FLIGHT);
  const AirCraft* ac = get_aircraft(h);
  ASSERT_TRUE(ac);
  EXPECT_EQ(get_acid(h), ACID_B52G);
  EXPECT_EQ(ac->id, 17);
  EXPECT_EQ(ac->attr, attr);
  EXPECT_EQ(ac->trnsl, 1);
  EXPECT_EQ(ac->lod, ACLOD_NONE);
  EXPECT_EQ(ac->fire_phase, 0);
  EXPECT_EQ(ac->wing_ang, -1);
  EXPECT_EQ(ac->mdl, get_ac_info(ACID_B52G)->lod);
  // A type outside the range leaves the object as it is.
  change_aircraft(h, ACID(43), 0, ACPTN_FLIGHT);
  // ACID_NON and 43 are refused before anything is written: the object stays the B52G it became
  // above.
  change_aircraft(h, ACID_NON, 0, ACPTN_FLIGHT);
  EXPECT_EQ(get_acid(h), ACID_B52G);
}

TEST_F(Aircraft, NullAndDestroyedHandlesAreRefused) {
  // Made directly and not through make(), since the test destroys it itself and the fixture should
  // not hold the old handle.
  AcHd h = create_aircraft(ACID_F15E, 0, ACPTN_FLIGHT, ACATTR_PLAYER, 0);
  ASSERT_NE(h, ACHD_NULL);
  const int live = get_aircraft_count();
  destroy_aircraft(h);
  EXPECT_EQ(get_aircraft_count(), live - 1);
  // Takes the freed slot, so the old handle now points at a slot in use. Only the generation tells
  // the two apart, and the calls below must not reach the new aircraft through the old handle.
  AcHd reused = make(ACID_F15E);
  EXPECT_NE(reused, h);  // same slot, another generation
  // Three ways to be wrong: null, a handle that was valid once, and a value that was never handed
  // out.
  for (AcHd bad : {ACHD_NULL, h, AcHd(0xFFFFFFFFu)}) {
    SCOPED_TRACE(bad);
    AcState st;
    ctrl_aircraft(bad, &st);
    disp_aircraft(bad, ACLOD_L);
    destroy_aircraft(bad);
    change_aircraft(bad, ACID_F14D, 0, ACPTN_FLIGHT);
    AcActPrts o{};
    set_ac_parts(bad, &o, 1);
    set_aircraft_attr(bad, 1);
    dest_aircraft_effect(bad);
    Vector3f p[2];
    EXPECT_EQ(get_acid(bad), ACID_NON);
    EXPECT_EQ(get_ac_fldid(bad), 0);
    EXPECT_EQ(set_ac_trnsl(bad, 0.5f), -1);
    EXPECT_EQ(get_ac_trnsl(bad), -1);
    EXPECT_EQ(get_ac_dmg_pnt(bad, p, 2), 0);
    EXPECT_EQ(set_ac_dmg_pnt(bad, p, 2), 0);
    EXPECT_FALSE(get_aircraft_culling(bad, nullptr));
    EXPECT_EQ(get_aircraft(bad), nullptr);
  }
  EXPECT_TRUE(puts().empty());
  // Destroy and change were both called with the stale handle. The new aircraft in that slot is
  // still an F15E, so neither got through.
  EXPECT_EQ(get_acid(reused), ACID_F15E);
}

TEST_F(Aircraft, LookupsOutsideTheRangeAnswerNone) {
  for (int acid : {0, 43, -5}) {
    SCOPED_TRACE(acid);
    EXPECT_EQ(get_ac_info(acid), nullptr);
    EXPECT_EQ(get_ac_prm(ACID(acid), nullptr), nullptr);
    EXPECT_EQ(get_ac_wpn_pos(ACID(acid)), nullptr);
    EXPECT_EQ(get_ac_efc(ACID(acid), ACPTN_FLIGHT), nullptr);
    EXPECT_FALSE(get_aircraft_culling(ACID(acid), nullptr));
    // Starts at M so that the write can be seen: the call answers -1 and still sets the level to
    // L.
    ACLOD lod = ACLOD_M;
    EXPECT_EQ(calc_ac_lod_level(ACID(acid), Vector3f(0, 0, -10), 1, &lod), -1);
    EXPECT_EQ(lod, ACLOD_L);
    EXPECT_FALSE(get_ac_parts_ofst(ACID(acid), ACPTN_FLIGHT, ACPRTS_WL, nullptr, nullptr));
  }
  EXPECT_EQ(get_objid_with_pid(nullptr, ACPRTS_BODY, ACLOD_L), OBJ_NULL);
}

// The limits belong to the type, and a size equal to a limit takes the finer level: the F14D is L
// at 30, M at 15, S at 10 and Z at 9.9. For the B52G the step from M to S lies between 31.55 and
// 31.5. The last two types stay at L even at sizes 1 and 0.1.
TEST_F(Aircraft, LevelsFollowTheTypesSizes) {
  struct Case {
    ACID acid;
    float size;
    ACLOD lod;
  } cases[] = {
      {ACID_B52G, 60.0f, ACLOD_L}, {ACID_B52G, 59.9f, ACLOD_M},  {ACID_B52G, 31.55f, ACLOD_M},
      {ACID_B52G, 31.5f, ACLOD_S}, {ACID_B52G, 21.04f, ACLOD_S}, {ACID_B52G, 21.02f, ACLOD_Z},
      {ACID_F14D, 30.0f, ACLOD_L}, {ACID_F14D, 15.0f, ACLOD_M},  {ACID_F14D, 10.0f, ACLOD_S},
      {ACID_F14D, 9.9f, ACLOD_Z},  {ACID_AAA, 1.0f, ACLOD_L},    {ACID_KC10A, 0.1f, ACLOD_L},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.acid << " at " << c.size);
    EXPECT_EQ(calc_ac_lod_level_sub(get_ac_info(c.acid)->lod, c.size), c.lod);
  }
}

// Neither type has a Z list here, so Z falls back to S, with or without the billboard bit. The
// matrix stack must be back at the fixture's depth after each draw.
TEST_F(Aircraft, TheZLevelDrawsTheSListWithoutAZList) {
  for (u32 attr : {0u, u32(ACATTR_USE_BILLBOARD)}) {
    for (ACID acid : {ACID_B52G, ACID_F14D}) {
      SCOPED_TRACE(acid);
      puts().clear();
      AcHd h = make(acid, attr);
      disp_aircraft(h, ACLOD_Z);
      EXPECT_EQ(put_ids(), ids_of(get_ac_info(acid)->lod->parts[ACLOD_S]));
      EXPECT_EQ(prj_get_matrix_stack_count(), depth_);
    }
  }
}

TEST_F(Aircraft, AnA10AEnemyDrawsItsZModelFacingTheCamera) {
  AcHd h = make(ACID_A10A, ACATTR_ENEMY);
  // The enemy's creation bits already include the billboard bit; the test relies on that and does
  // not set it.
  ASSERT_TRUE(get_aircraft_attr(h) & ACATTR_USE_BILLBOARD);
  const OBJID z = get_objid("O_AC_E_A10A_Z");
  ASSERT_NE(z, OBJ_NULL);
  ASSERT_EQ(get_ac_info(ACID_A10A)->lod->parts[ACLOD_Z][0].id, z);
  // The model matrix is built on the stack because disp_aircraft() takes its placement from there.
  // The position and the scale of 2 should reach the recorder, the turn about y should not.
  prj_push_matrix();
  prj_unit_matrix();
  prj_translate(30, 10, -200);
  prj_rotate_y(1.0f);  // the model's own heading is replaced
  prj_scale(2, 2, 2);
  disp_aircraft(h, ACLOD_Z);
  prj_pop_matrix();
  ASSERT_EQ(puts().size(), 1u);
  const Matrix4f& m = puts()[0].m;
  EXPECT_EQ(puts()[0].id, z);
  EXPECT_NEAR(m.m03, 30, 1e-4);
  EXPECT_NEAR(m.m13, 10, 1e-4);
  EXPECT_NEAR(m.m23, -200, 1e-3);
  // The quad's +z axis points at the camera, scale kept.
  Vector3f to_eye(-30, -10, 200);
  // The camera is at the origin and the model at (30, 10, -200), so the way to the eye is the
  // negated position.
  to_eye.normalize();
  // The third column is the model's z axis in view space. Its length gives the scale, 2, and after
  // normalising, a dot product of 1 with the way to the eye means that the quad faces the camera
  // squarely.
  Vector3f zaxis(m.m02, m.m12, m.m22);
  EXPECT_NEAR(zaxis.length(), 2, 1e-4);
  zaxis.normalize();
  EXPECT_NEAR(zaxis.dot(to_eye), 1, 1e-4);
  // Without the billboard bit the enemy's Z level is its S list.
  clr_aircraft_attr(h, ACATTR_USE_BILLBOARD);
  puts().clear();
  disp_aircraft(h, ACLOD_Z);
  EXPECT_EQ(put_ids(), ids_of(get_ac_info(ACID_A10A)->lod->parts[ACLOD_S]));
}

// A new aircraft has no stored level, and drawing it with ACLOD_NONE gives the L list. Once M is
// stored, the same call draws the M list.
TEST_F(Aircraft, TheStoredLevelServesLevelNone) {
  AcHd h = make(ACID_B52G);
  disp_aircraft(h, ACLOD_NONE);
  EXPECT_EQ(put_ids(), ids_of(get_ac_info(ACID_B52G)->lod->parts[ACLOD_L]));
  set_aircraft_aclod(h, ACLOD_M);
  puts().clear();
  disp_aircraft(h, ACLOD_NONE);
  EXPECT_EQ(put_ids(), ids_of(get_ac_info(ACID_B52G)->lod->parts[ACLOD_M]));
}

// Values outside 0 to 1 come back as the exact limit, so plain equality is enough. At 0 the draw
// call hands nothing to the recorder.
TEST_F(Aircraft, TranslucencyIsClampedAndZeroIsNotDrawn) {
  AcHd h = make(ACID_F14D);
  EXPECT_EQ(set_ac_trnsl(h, 1.7f), 1);
  EXPECT_EQ(get_ac_trnsl(h), 1);
  EXPECT_EQ(set_ac_trnsl(h, -0.2f), 0);
  EXPECT_EQ(get_ac_trnsl(h), 0);
  disp_aircraft(h, ACLOD_L);
  EXPECT_TRUE(puts().empty());
}

// The L list has a nozzle that is a morph at full opacity. At 0.5 its entry is drawn as a
// translucent part like the others, so the recorded ids match the list one for one.
TEST_F(Aircraft, HalfTranslucencyDrawsEveryPartTranslucentWithoutMorphs) {
  AcHd h = make(ACID_F14D);
  set_ac_trnsl(h, 0.5f);
  disp_aircraft(h, ACLOD_L);
  EXPECT_EQ(put_ids(), ids_of(find_ac_parts("ac_parts_f14d_l")));
  for (const Put& p : puts()) {
    EXPECT_EQ(p.kind, Put::kTrnsl);
    EXPECT_EQ(p.alpha, 0.5f);
  }
}

TEST_F(Aircraft, TheNozzleIsAMorphWeightedByTheNozzleRate) {
  AcHd h = make(ACID_F14D);
  // Written straight into the object. No control step runs before the draw, so nothing recomputes
  // the rate, and the recorder should receive it unchanged as the weight.
  get_aircraft(h)->nzl_rate = 0.75f;
  disp_aircraft(h, ACLOD_L);
  int morphs = 0;
  for (const Put& p : puts())
    if (p.kind == Put::kMorph) {
      ++morphs;
      EXPECT_EQ(p.id, get_objid("O_AC_P_F14D_L_NOZZLE_0"));
      EXPECT_EQ(p.num, 2);
      EXPECT_EQ(p.weight, 0.75f);
    }
  EXPECT_EQ(morphs, 1);
}

// The return value is the number of points held, not the number added. Thirteen offered give 12,
// with index 11 the last one kept. One more, or a null list, still answers 12 and changes nothing.
TEST_F(Aircraft, DamagePointsKeepTwelve) {
  AcHd h = make(ACID_F14D, ACATTR_PLAYER);
  Vector3f pts[13];
  for (int i = 0; i < 13; ++i) pts[i].set(float(i), 0, 0);
  EXPECT_EQ(set_ac_dmg_pnt(h, pts, 13), 12);
  const AirCraft* ac = get_aircraft(h);
  EXPECT_EQ(ac->nb_set_dmg_pnt, 12);
  EXPECT_EQ(ac->set_dmg_pnt[11].x, 11);
  EXPECT_EQ(set_ac_dmg_pnt(h, pts, 1), 12);
  EXPECT_EQ(set_ac_dmg_pnt(h, nullptr, 5), 12);
  EXPECT_EQ(get_ac_dmg_pnt(h, nullptr, 4), 0);
  EXPECT_EQ(get_ac_dmg_pnt(h, pts, 0), 0);
}

// The left and right wings mirror each other: x goes from -2.827 to 2.827 and the y angle from
// 17.5 to -17.5. The answer also depends on the pose, and a part that is not in the pose's list
// answers false.
TEST_F(Aircraft, TheF14DWingOffsetIsTheTablesOwn) {
  Vector3f t, r;
  ASSERT_TRUE(get_ac_parts_ofst(ACID_F14D, ACPTN_FLIGHT, ACPRTS_WL, &t, &r));
  EXPECT_FLOAT_EQ(t.x, -2.827f);
  EXPECT_FLOAT_EQ(t.y, 0.533f);
  EXPECT_FLOAT_EQ(t.z, 0.926f);
  EXPECT_FLOAT_EQ(r.x, 1);
  EXPECT_FLOAT_EQ(r.y, 17.5f);
  EXPECT_FLOAT_EQ(r.z, 1.5f);
  ASSERT_TRUE(get_ac_parts_ofst(ACID_F14D, ACPTN_GEAR, ACPRTS_WR, &t, &r));
  EXPECT_FLOAT_EQ(t.x, 2.827f);
  EXPECT_FLOAT_EQ(r.y, -17.5f);
  EXPECT_FALSE(get_ac_parts_ofst(ACID_F14D, ACPTN_FLIGHT, ACPRTS_MR, &t, &r));
  EXPECT_TRUE(get_ac_parts_ofst(ACID_F14D, ACPTN_GEAR, ACPRTS_TIRE_F, &t, &r));
}

TEST_F(Aircraft, OverrideIdsOutsideThePartRangeAreSkipped) {
  AcHd h = make(ACID_B52G, ACATTR_ACT_DIRECT);
  AcActPrts o[4] = {};
  // Three ids outside the range come before the valid one, so the 12 read below shows that a bad
  // entry is passed over and does not end the loop.
  o[0].id = 65, o[1].id = -3, o[2].id = 1 << 20;
  o[3].id = ACPRTS_WL, o[3].attr = ACPRTS_ATTR_ROTY, o[3].rotate.y = 12;
  set_ac_parts(h, o, 4);
  AirCraft* ac = get_aircraft(h);
  EXPECT_EQ(ac->act_prts[ACPRTS_WL].rotate.y, 12);
  // The same from the state's list, which ends with id -1.
  AcActPrts list[3] = {};
  // This list carries no count. The walk has to pass the bad id 99 and stop at -1.
  list[0].id = 99, list[1].id = ACPRTS_WR, list[1].attr = ACPRTS_ATTR_NOVISIBLE, list[2].id = -1;
  AcState st;
  st.act_prts = list;
  ctrl_aircraft(h, &st);
  EXPECT_EQ(ac->act_prts[ACPRTS_WR].attr, u32(ACPRTS_ATTR_NOVISIBLE));
  // A count of 0 and a null list are only called, with no check after them: they must simply
  // return.
  set_ac_parts(h, o, 0);
  set_ac_parts(h, nullptr, 3);
}

TEST_F(Aircraft, DirectOverridesDriveTheGroundUnitsOnlyWhenDirect) {
  AcHd h = make(ACID_AAA);
  AcActPrts hide[2] = {};
  hide[0].id = ACPRTS_HEAD, hide[0].attr = ACPRTS_ATTR_NOVISIBLE, hide[1].id = -1;
  // The first round has no direct bit: all three parts are drawn, and the override is gone
  // afterwards. That is why it is set again once the bit is on.
  set_ac_parts(h, hide, 1);
  disp_aircraft(h, ACLOD_L);  // overrides cleared and not applied
  EXPECT_EQ(puts().size(), 3u);
  set_aircraft_attr(h, ACATTR_ACT_DIRECT);
  set_ac_parts(h, hide, 1);
  puts().clear();
  disp_aircraft(h, ACLOD_L);  // the head and its barrel hidden
  // Hiding the head takes the barrel below it away as well, so three parts become one.
  EXPECT_EQ(put_ids(), std::vector<OBJID>{get_objid("O_EN_AAA_BODY")});
}

// Variants share a row, seen here by equal pointers: the E and LV forms of the F14D point at the
// F14D's own. The F4E has none, and reading or setting it gives null.
TEST_F(Aircraft, MovingPartParametersAreTheFourRows) {
  AcPrm p{};
  ASSERT_TRUE(get_ac_prm(ACID_F14D, &p));
  EXPECT_EQ(p.wng_ang_def, 22.5f);
  EXPECT_EQ(p.wng_ang_kalder, 50.5f);
  EXPECT_EQ(p.sb_d_ang, 60);
  EXPECT_EQ(get_ac_prm(ACID_F14D_E, nullptr), get_ac_prm(ACID_F14D, nullptr));
  EXPECT_EQ(get_ac_prm(ACID_F14D_LV, nullptr), get_ac_prm(ACID_F14D, nullptr));
  EXPECT_EQ(get_ac_prm(ACID_F15E, nullptr)->arl_ang, 28);
  EXPECT_EQ(get_ac_prm(ACID_FA18E_LV, nullptr)->sl_ang, -10);
  EXPECT_EQ(get_ac_prm(ACID_XB70, nullptr)->wng_ang_max, 65);
  EXPECT_EQ(get_ac_prm(ACID_F4E, nullptr), nullptr);
  AcPrm tuned = p;
  tuned.rud_ang = 45;
  EXPECT_EQ(set_ac_prm(ACID_F14D, &tuned)->rud_ang, 45);
  EXPECT_EQ(set_ac_prm(ACID_F14D, nullptr), nullptr);
  EXPECT_EQ(set_ac_prm(ACID_F4E, &tuned), nullptr);
  // set_ac_prm() wrote into the row that later tests read, so the saved values go back.
  set_ac_prm(ACID_F14D, &p);
}

// In the gear pose the FA18E's answer is the element right after its flight set, so the two must
// stay neighbours in the table. The F14D uses one set for both poses.
TEST_F(Aircraft, TheFA18EGearPoseTakesTheSecondEffectSet) {
  const AcEfc* e = get_ac_efc(ACID_FA18E, ACPTN_FLIGHT);
  ASSERT_TRUE(e);
  EXPECT_EQ(get_ac_efc(ACID_FA18E, ACPTN_GEAR), e + 1);
  EXPECT_EQ(get_ac_efc_pos(ACID_FA18E_LV, ACPTN_GEAR), get_ac_efc(ACID_FA18E_LV, ACPTN_FLIGHT) + 1);
  EXPECT_EQ(get_ac_efc(ACID_F14D, ACPTN_GEAR), get_ac_efc(ACID_F14D, ACPTN_FLIGHT));
  EXPECT_EQ(get_ac_efc(ACID_AAA, ACPTN_FLIGHT), nullptr);
}

TEST_F(Aircraft, TuningGlobals) {
  float lm = 0, ms = 0;
  get_aircraft_lod(&lm, &ms);
  EXPECT_EQ(lm, 30);
  EXPECT_EQ(ms, 15);
  set_aircraft_lod(40, 20);
  get_aircraft_lod(&lm, &ms);
  EXPECT_EQ(lm, 40);
  EXPECT_EQ(ms, 20);
  // Puts back the 30 and 15 read at the start, which other tests expect.
  set_aircraft_lod(30, 15);
  float v = 2.5f, neg = -1, out = 0;
  EXPECT_EQ(set_aircraft_min_size(&v), 2.5f);
  EXPECT_EQ(get_aircraft_min_size(&out), 2.5f);
  EXPECT_EQ(out, 2.5f);
  // A negative size is raised to 1. Null changes nothing and answers the current value, so the
  // last call still gives 1.
  EXPECT_EQ(set_aircraft_min_size(&neg), 1.0f);
  EXPECT_EQ(set_aircraft_min_size(nullptr), 1.0f);
}

}  // namespace

namespace {

// The plane hulls of the resident field set, entered by the aircraft that carry one.
class AircraftField : public AircraftEnv {
 protected:
  void SetUp() override {
    AircraftEnv::SetUp();
    // A failed ASSERT in the base set-up returns from that function only, so the failure has to be
    // looked for here before going on.
    if (HasFatalFailure()) return;
    // The relative path works because the base set-up has already moved into the temporary folder.
    ASSERT_TRUE(fixtures::write_file("rom/fld_pln.bin", fixtures::build_field_set(fixtures::fld_plane_hulls())));
    init_file_manager();
    ASSERT_EQ(fldInit(), 1);
  }
  void TearDown() override {
    // The base destroys the aircraft that may still have hulls entered, so the field set is freed
    // only after it.
    AircraftEnv::TearDown();
    fldFreeSet(7);
  }
};

// Counts the fields before and after, and probes with a ball to see where the hull is. Creation
// adds one field, the control step moves it, and destruction removes it.
TEST_F(AircraftField, TheXb70EntersItsHullFollowsItsMatrixAndLeavesWhenDestroyed) {
  const int before = fldGetNbField();
  AcHd h = make(ACID_XB70);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(fldGetNbField(), before + 1);
  AcState st{};
  st.mat.setIdentity();
  st.mat.mul_translate(Vector3f(5000, 0, 0));
  ctrl_aircraft(h, &st);
  // A small ball on the hull's top face (half height 4.5), where the matrix put it.
  const Pos3 there(5000, 4.5f, 0), origin(0, 4.5f, 0);
  // The same probe is made with attribute 2 off and then on. The miss and the hit at one place
  // show that the switch decides, not the position.
  fldSwitchData(0);
  EXPECT_EQ(fldFieldBallHitCheck(&there, 2), 0) << "attribute 2 is off";
  fldSwitchData(2);
  EXPECT_NE(fldFieldBallHitCheck(&there, 2), 0);
  EXPECT_EQ(fldFieldBallHitCheck(&origin, 2), 0) << "the hull moved with the matrix";
  destroy_aircraft(h);
  // The handle is already destroyed, so the fixture should not destroy it again.
  made_.clear();
  EXPECT_EQ(fldGetNbField(), before);
}

}  // namespace
