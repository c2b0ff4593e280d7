/*
 * Checks how an aircraft's moving parts follow its state, from control input to drawn matrices.
 * ctrl_aircraft turns an AcState into angles and rates stored in the AirCraft, disp_aircraft turns
 * those into part overrides in act_prts, and ac_disp_one walks a part list and places its models.
 * Tests enter at different points: some run control frames, others write the stored fields
 * themselves and only draw. Drawn models are read back through puts() and put_ids(), which
 * accumulate, so a test that draws twice clears them in between.
 */
#include <cmath>
#include <cstring>

#include "aircraft_env.h"

using namespace actest;

namespace {

class AircraftParts : public AircraftEnv {
 protected:
  AirCraft* ac(AcHd h) { return get_aircraft(h); }
  // The state stays constant over the run, so a change from frame to frame comes from the
  // aircraft's own easing and counters.
  void run(AcHd h, const AcState& st, int frames) {
    for (int i = 0; i < frames; ++i) ctrl_aircraft(h, &st);
  }
};

constexpr float kDegRad = 3.14159265358979f / 180;

TEST_F(AircraftParts, SpeedFactorAndSurfaceGains) {
  // The factors match 1 / (1 + ratio) for ratios from 0 up: 3 gives 0.25. A negative ratio keeps
  // 1. Yaw scales 0.6 by the factor but not below 0.3, so ratio 3 gives 0.18 instead of 0.15.
  struct Case {
    float ratio, spd_cf, yaw;
  } cases[] = {{0, 1, 0.6f}, {3, 0.25f, 0.6f * 0.3f}, {1, 0.5f, 0.3f}, {-0.5f, 1, 0.6f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    AcHd h = make(ACID_F15E);
    AcState st;
    st.speed_ratio = c.ratio;
    st.axis_x = 1;
    ctrl_aircraft(h, &st);
    EXPECT_FLOAT_EQ(ac(h)->spd_cf, c.spd_cf);
    EXPECT_FLOAT_EQ(ac(h)->yaw, c.yaw);
    // The nozzle takes the ratio's magnitude, without a cap at 1: ratio 3 stays 3.
    EXPECT_FLOAT_EQ(ac(h)->nzl_rate, std::fabs(c.ratio));
  }
}

TEST_F(AircraftParts, TheRudderBlendsIntoPitchPastThirtyDegreesOfBank) {
  // Between 30 and 40 degrees the rudder rises linearly to 0.6, so 35 gives half, 0.3. Beyond 40
  // it holds, and its sign follows the bank's.
  struct Case {
    float bank_deg, rud;
  } cases[] = {{0, 0}, {30, 0}, {35, 0.3f}, {40, 0.6f}, {60, 0.6f}, {-40, -0.6f}, {-35, -0.3f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bank_deg);
    AcHd h = make(ACID_F15E);
    AcState st;
    st.axis_y = 1;  // pitch command -1
    st.rot.z = c.bank_deg * kDegRad;
    ctrl_aircraft(h, &st);
    EXPECT_NEAR(ac(h)->rud, c.rud, 1e-4);
    EXPECT_FLOAT_EQ(ac(h)->pitch, -1);
  }
}

TEST_F(AircraftParts, TheRollingVariantLeadsWithTheManoeuvre) {
  // The lead opposes the sign of mnv_cnt and fades as mnv_rate goes from 0 to 1; near the middle,
  // at 0.508, half of 0.6 is left.
  struct Case {
    float cnt, rate, yaw;
  } cases[] = {{1, 0, -0.6f}, {-1, 0, 0.6f}, {1, 1, 0}, {-1, 0.508f, 0.6f * 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    AcHd h = make(ACID_F15E);
    AcState st;
    st.mnv = ACMNV_ROLLING;
    st.mnv_cnt = c.cnt;
    st.mnv_rate = c.rate;
    ctrl_aircraft(h, &st);
    EXPECT_NEAR(ac(h)->yaw, c.yaw, 1e-3);
    EXPECT_NEAR(ac(h)->rud, c.yaw, 1e-3);
  }
}

TEST_F(AircraftParts, TheF14DSweepTargets) {
  // With wing_cnt at 0 the speed ratio picks the sweep. Otherwise the values fit 37.5 + 13 *
  // wing_cnt squared: 0.5 gives 40.75 and 1 gives 50.5.
  struct Case {
    float ratio, wing_cnt, sweep;
  } cases[] = {{0, 0, 22.5f}, {1, 0, 37.5f}, {-1, 0, 0}, {0, 1, 50.5f}, {0, 0.5f, 37.5f + 13 * 0.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ratio << " " << c.wing_cnt);
    AcHd h = make(ACID_F14D, ACATTR_PLAYER);
    AcState st;
    st.speed_ratio = c.ratio;
    st.wing_cnt = c.wing_cnt;
    ctrl_aircraft(h, &st);
    EXPECT_FLOAT_EQ(ac(h)->wing_ang, c.sweep);  // the first frame takes the target
    // Further frames must hold the angle, not drift from it.
    run(h, st, 200);
    EXPECT_NEAR(ac(h)->wing_ang, c.sweep, 1e-3);
  }
}

TEST_F(AircraftParts, AtFullBoostTheSpoilersFadeAndTheFlapsStillFollowPitch) {
  AcHd h = make(ACID_F14D, ACATTR_PLAYER);
  AcState st;
  // The spoiler rate needs a few frames to reach 1 before its fade can be tested.
  run(h, st, 10);
  EXPECT_NEAR(ac(h)->sp_rt, 1, 1e-3);
  st.wing_cnt = 1;
  st.axis_y = 0.5f;
  run(h, st, 150);
  EXPECT_NEAR(ac(h)->wing_ang, 50.5f, 1e-3);
  EXPECT_NEAR(ac(h)->sp_rt, 0, 1e-6);
  EXPECT_FLOAT_EQ(ac(h)->flap, 0.5f);
  // The slats follow the same 0.5 input at a smaller gain, giving 0.143.
  EXPECT_FLOAT_EQ(ac(h)->slat, 0.5f * 0.286f);
}

TEST_F(AircraftParts, AirBrakesOpenInThirtyFramesAndCloseInFifteen) {
  for (ACID acid : {ACID_F14D, ACID_F15E, ACID_FA18E}) {
    SCOPED_TRACE(acid);
    AcHd h = make(acid);
    AcState st;
    // Power -1 opens the brakes. Setting it to 0 later closes them even though the speed ratio
    // stays negative.
    st.power = -1;
    st.speed_ratio = -0.5f;
    run(h, st, 29);
    // At 1/30 a frame the rate is about 0.967 after 29 frames and reaches 1 on the next, give or
    // take rounding.
    EXPECT_LT(ac(h)->sb_rt, 0.98f);
    run(h, st, 1);
    EXPECT_NEAR(ac(h)->sb_rt, 1, 1e-5);
    run(h, st, 5);
    // Extra frames must end on exactly 1, so the sum is clamped and rounding does not build up.
    EXPECT_EQ(ac(h)->sb_rt, 1);
    st.power = 0;
    run(h, st, 14);
    // Closing takes 1/15 a frame, leaving about 0.067 after 14 frames.
    EXPECT_GT(ac(h)->sb_rt, 0.02f);
    run(h, st, 1);
    EXPECT_NEAR(ac(h)->sb_rt, 0, 1e-5);
    run(h, st, 3);
    EXPECT_EQ(ac(h)->sb_rt, 0);
  }
}

TEST_F(AircraftParts, TheOtherTypesSteps) {
  AcHd heli = make(ACID_AH64D), xb = make(ACID_XB70), fe = make(ACID_F14D_E);
  AcState st;
  // The rotor turns 20 degrees a frame: nine frames give 180, which is still allowed, and the
  // tenth gives 200, wrapped to -160.
  run(heli, st, 9);
  EXPECT_FLOAT_EQ(ac(heli)->rot_ang, 180);
  run(heli, st, 1);
  EXPECT_FLOAT_EQ(ac(heli)->rot_ang, -160);
  run(xb, st, 1);
  EXPECT_EQ(ac(xb)->wing_ang, 60);
  // Set to 0 so the step starts from a known angle; one frame then covers a fifth of the way to
  // 37.5, which is 7.5.
  ac(fe)->wing_ang = 0;
  run(fe, st, 1);
  EXPECT_FLOAT_EQ(ac(fe)->wing_ang, 37.5f * 0.2f);
}

TEST_F(AircraftParts, FrozenAndRestPoses) {
  AcHd frozen = make(ACID_F14D, ACATTR_ACT_NON);
  AcState st;
  st.axis_x = 1;
  ctrl_aircraft(frozen, &st);
  EXPECT_EQ(ac(frozen)->yaw, 0);
  // -1 is the sweep a new aircraft holds until control gives it one, so a frozen aircraft keeps
  // it.
  EXPECT_EQ(ac(frozen)->wing_ang, -1);
  // The rest pose clears yaw for all four types, although the stick is still deflected. The brake
  // rate of 0.5 is cleared only for the F14D and F15E, and the F15E's sweep stays unset.
  struct Case {
    ACID acid;
    float wing, sb;
  } cases[] = {{ACID_F14D, 22.5f, 0}, {ACID_F14D_E, 22.5f, 0.5f}, {ACID_XB70, 60, 0.5f}, {ACID_F15E, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.acid);
    AcHd h = make(c.acid, ACATTR_ACT_DEFAULT);
    ac(h)->sb_rt = 0.5f;
    ac(h)->yaw = 0.3f;
    ctrl_aircraft(h, &st);
    EXPECT_EQ(ac(h)->wing_ang, c.wing);
    EXPECT_EQ(ac(h)->sb_rt, c.sb);
    EXPECT_EQ(ac(h)->yaw, 0);
  }
}

TEST_F(AircraftParts, OverridesFromTheStateSetTheSweepOnTheWingPivotAxis) {
  // The same override carries 20 about y and 30 about z, so the expected sweep tells which axis
  // the type reads.
  struct Case {
    ACID acid;
    float expected;
  } cases[] = {{ACID_F14D, 20}, {ACID_XB70, 30}, {ACID_B52G, 20}, {ACID_AAA, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.acid);
    AcHd h = make(c.acid, ACATTR_ACT_DIRECT);
    ac(h)->wing_ang = 0;
    AcActPrts list[2] = {};
    list[0].id = ACPRTS_WL;
    list[0].attr = ACPRTS_ATTR_ROTY | ACPRTS_ATTR_ROTZ;
    list[0].rotate.set(10, 20, 30);
    // An id of -1 ends the override list.
    list[1].id = -1;
    AcState st;
    st.act_prts = list;
    st.speed_ratio = -0.5f;
    st.boost_scl = 2;
    ctrl_aircraft(h, &st);
    EXPECT_EQ(ac(h)->wing_ang, c.expected);  // the AAA has no effect points: unchanged
    // The magnitude of the speed ratio times boost_scl: 0.5 * 2 = 1.
    EXPECT_EQ(ac(h)->nzl_rate, 1);
    EXPECT_EQ(ac(h)->act_prts[ACPRTS_WL].rotate.y, 20);
  }
}

TEST_F(AircraftParts, TheF14DSurfacesFromItsState) {
  AcHd h = make(ACID_F14D, ACATTR_PLAYER);
  AirCraft* a = ac(h);
  // Written straight into the record, with no control frame afterwards, so easing cannot alter the
  // inputs of the draw.
  a->wing_ang = 30, a->sb_rt = 0.5f, a->pitch = 0.2f, a->yaw = 0.1f, a->rud = -0.5f, a->spd_cf = 0.5f;
  a->spoiler = -1, a->sp_rt = 1, a->flap = 0.5f, a->slat = 0.4f;
  disp_aircraft(h, ACLOD_L);
  const AcActPrts* o = a->act_prts;
  EXPECT_FLOAT_EQ(o[ACPRTS_WL].rotate.y, 30);
  EXPECT_FLOAT_EQ(o[ACPRTS_WR].rotate.y, -30);
  EXPECT_TRUE(o[ACPRTS_WL].attr & ACPRTS_ATTR_ROTY);
  EXPECT_FLOAT_EQ(o[ACPRTS_ABU].rotate.x, -30);
  EXPECT_FLOAT_EQ(o[ACPRTS_ABD].rotate.x, 30);
  // Pitch moves both elevators together and yaw moves them apart: 2 + 1 = 3 on the left, 2 - 1 = 1
  // on the right.
  EXPECT_FLOAT_EQ(o[ACPRTS_EL].rotate.x, 10 * 0.2f + 10 * 0.1f);
  EXPECT_FLOAT_EQ(o[ACPRTS_ER].rotate.x, 10 * 0.2f - 10 * 0.1f);
  EXPECT_FLOAT_EQ(o[ACPRTS_RL].rotate.y, -15);
  EXPECT_FLOAT_EQ(o[ACPRTS_RR].rotate.y, -15);
  // A negative spoiler value deflects the left side alone, by -20 degrees; the right stays flat.
  EXPECT_FLOAT_EQ(o[ACPRTS_SPL].rotate.x, 0.5f * 40 * -1);
  EXPECT_FLOAT_EQ(o[ACPRTS_SPR].rotate.x, 0);
  EXPECT_FLOAT_EQ(o[ACPRTS_FL2L].rotate.x, 0.5f * 20 * 0.25f);
  EXPECT_FLOAT_EQ(o[ACPRTS_SLR].rotate.x, 0.4f * -25 * 0.25f);
  EXPECT_TRUE(o[ACPRTS_NOZZLE].attr & ACPRTS_ATTR_WEIGHT);
}

TEST_F(AircraftParts, TheF15EAndFA18EAilerons) {
  // A positive deflection gets the full range and a negative one 0.3 of it. With yaw 0.5 the F15E
  // has 14 on the left and -4.2 on the right; the opposite yaw swaps them.
  struct Case {
    ACID acid;
    float yaw, left, right;
  } cases[] = {{ACID_F15E, -0.5f, 0.3f * -0.5f * 28, 0.5f * 28},
               {ACID_F15E, 0.5f, 0.5f * 28, -0.3f * 0.5f * 28},
               {ACID_FA18E, 0.5f, 0.5f * 25, -0.3f * 0.5f * 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yaw);
    AcHd h = make(c.acid);
    ac(h)->yaw = c.yaw;
    disp_aircraft(h, ACLOD_L);
    EXPECT_FLOAT_EQ(ac(h)->act_prts[ACPRTS_ARL].rotate.x, c.left);
    EXPECT_FLOAT_EQ(ac(h)->act_prts[ACPRTS_ARR].rotate.x, c.right);
  }
  AcHd gear = make(ACID_FA18E, 0, 0, ACPTN_GEAR);
  ac(gear)->wing_ang = 90;
  disp_aircraft(gear, ACLOD_L);
  EXPECT_FLOAT_EQ(ac(gear)->act_prts[ACPRTS_WR].rotate.z, -90);
}

TEST_F(AircraftParts, RotorsAndWingsOfTheOtherTypes) {
  AcHd heli = make(ACID_CH47D), xb = make(ACID_XB70);
  ac(heli)->rot_ang = 40;
  ac(xb)->wing_ang = 60;
  disp_aircraft(heli, ACLOD_L);
  disp_aircraft(xb, ACLOD_L);
  // The two rotors take the same angle with opposite signs, so they counter-rotate.
  EXPECT_EQ(ac(heli)->act_prts[ACPRTS_MR].rotate.y, 40);
  EXPECT_EQ(ac(heli)->act_prts[ACPRTS_TR].rotate.y, -40);
  EXPECT_EQ(ac(xb)->act_prts[ACPRTS_WR].rotate.z, -60);
}

TEST_F(AircraftParts, AHiddenPartHidesItsChildrenAndTheNextSiblingDraws) {
  const AcParts* p = find_ac_parts("ac_parts_f14d_l");
  AcActPrts act[ACPRTS_NUM] = {};
  act[ACPRTS_WL].attr = ACPRTS_ATTR_NOVISIBLE;
  ac_disp_one(p, act, 1);
  std::vector<OBJID> expected;
  // Entries 2 to 6 are the left wing and its four surfaces, so 13 of the 18 parts remain. Skipping
  // them must still balance the matrix stack, or the right wing would hang from the wrong parent.
  for (int i = 0; i < 18; ++i)
    if (i < 2 || i > 6)
      expected.push_back(p[i].mph ? p[i].mph->id[0] : p[i].id);  // WL and its surfaces hidden
  EXPECT_EQ(put_ids(), expected);
  EXPECT_EQ(prj_get_matrix_stack_count(), depth_);
}

TEST_F(AircraftParts, PartsArePlacedByOffsetRotationAndOverride) {
  const AcParts* p = find_ac_parts("ac_parts_f14d_l");
  AcActPrts act[ACPRTS_NUM] = {};
  act[ACPRTS_WL].attr = ACPRTS_ATTR_ROTY | ACPRTS_ATTR_TRNS;
  act[ACPRTS_WL].rotate.y = 30;
  act[ACPRTS_WL].move.set(0, 1, 0);
  prj_push_matrix();
  prj_unit_matrix();
  ac_disp_one(p, act, 1);
  prj_pop_matrix();
  // The wing: offset, its own rotation Z-Y-X, then the override.
  Matrix4f e;
  e.setIdentity();
  e.mul_translate(-2.827f, 0.533f, 0.926f);
  e.mul_rotate_z(1.5f * kDegRad);
  e.mul_rotate_y(17.5f * kDegRad);
  e.mul_rotate_x(1 * kDegRad);
  // The override's move comes before its rotation and after the wing's rest rotation, so the move
  // follows the tilted wing axes. Another order would shift the compared terms.
  e.mul_translate(0, 1, 0);
  e.mul_rotate_y(30 * kDegRad);
  const Matrix4f& m = puts()[2].m;
  EXPECT_NEAR(m.m03, e.m03, 1e-5);
  EXPECT_NEAR(m.m13, e.m13, 1e-5);
  EXPECT_NEAR(m.m02, e.m02, 1e-5);
  EXPECT_NEAR(m.m20, e.m20, 1e-5);
  // The body never applies an offset.
  EXPECT_NEAR(puts()[0].m.m03, 0, 1e-6);
}

TEST_F(AircraftParts, ViewerAnimationSweepsWithinItsRanges) {
  float v = 0.95f, inc = 1;
  // 0.95 + 0.1 passes the upper limit, so the value stops at 1 and the direction flips. Two steps
  // of 0.6 then go by way of 0.4 to the lower limit and flip it back.
  inc_cnt(&v, &inc, 0, 1, 0.1f);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(inc, -1);
  inc_cnt(&v, &inc, 0, 1, 0.6f);
  inc_cnt(&v, &inc, 0, 1, 0.6f);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(inc, 1);
  // A null value pointer must be tolerated, as must the null handle at the end of the test.
  inc_cnt(nullptr, &inc, 0, 1, 1);
  AcHd h = make(ACID_F14D);
  auto_action_parts(h, false, 0.7f);
  EXPECT_EQ(ac(h)->wing_ang, 20);
  EXPECT_EQ(ac(h)->spd_cf, 0.7f);
  for (int i = 0; i < 2000; ++i) {
    auto_action_parts(h, true, 1);
    ASSERT_GE(ac(h)->wing_ang, 0);
    ASSERT_LE(ac(h)->wing_ang, 48);
    ASSERT_LE(std::fabs(ac(h)->pitch), 1);
    ASSERT_LE(ac(h)->rot_ang, 180);
  }
  AcHd direct = make(ACID_F14D, ACATTR_ACT_DIRECT);
  auto_action_parts(direct, false, 0.7f);
  // Under direct control the viewer leaves the aircraft alone, so the sweep is still unset.
  EXPECT_EQ(ac(direct)->wing_ang, -1);
  auto_action_parts(ACHD_NULL, true, 1);
}

TEST_F(AircraftParts, TheLaserRecordFollowsTheState) {
  AcHd h = make(ACID_LASER, ACATTR_ENEMY);
  AcState st;
  st.flag = ACST_PARENT | ACST_SP_LASER;
  st.mat.setIdentity();
  st.mat.m03 = 5;
  st.child_pos.set(0, 0, -100);
  ctrl_aircraft(h, &st);
  const AcLaserParam& lz = ac(h)->efcprm.laser;
  EXPECT_EQ(lz.flag, 3u);
  // Index 3 is the fourth value of the first row, where m03 sits when the matrix is copied row by
  // row.
  EXPECT_EQ(lz.mat[3], 5);
  EXPECT_EQ(lz.child_pos[2], -100);
  disp_aircraft(h, ACLOD_L);  // the beam goes to the particle builders
  EXPECT_EQ(puts().size(), 1u);
}

TEST_F(AircraftParts, TheAlarmLampAndTheSearchlightBeamDrawAtTheirMatrices) {
  AcHd alarm = make(ACID_ALARM), sl = make(ACID_SL);
  disp_aircraft(alarm, ACLOD_L);  // level 0: no lamp
  EXPECT_EQ(put_ids(), std::vector<OBJID>{get_objid("O_EN_ALARM")});
  AcAlarmParam& a = ac(alarm)->efcprm.alarm;
  Matrix4f m;
  m.setIdentity();
  m.m03 = 7;
  // Raw copies: each float array must be as large as a Matrix4f and share its layout.
  for (float* mat : {a.mat, a.mat_bbz, a.mat_bbd}) std::memcpy(mat, &m, sizeof m);
  a.alpha = 0.5f;
  puts().clear();
  disp_aircraft(alarm, ACLOD_L);
  const OBJID cone = get_ac_effect_objid(AC_EFMDL_ALERT_CONE);
  ASSERT_NE(cone, OBJ_NULL);
  EXPECT_EQ(put_ids(),
            (std::vector<OBJID>{cone, cone, get_ac_effect_objid(AC_EFMDL_ALERT_BASE),
                                get_ac_effect_objid(AC_EFMDL_ALERT_CAP),
                                get_ac_effect_objid(AC_EFMDL_ALERT_FLARE), get_objid("O_EN_ALARM")}));
  // The first five draws are the lamp's effects; the alarm's own body comes last and is not
  // checked for the lamp's alpha.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(puts()[size_t(i)].alpha, 0.5f);
    EXPECT_EQ(puts()[size_t(i)].m.m03, 7);
  }
  EXPECT_NEAR(puts()[1].m.m00, -1, 1e-6);  // the second cone turned half round
  AcSlParam& l = ac(sl)->efcprm.sl;
  std::memcpy(l.mat_bbz, &m, sizeof m);
  l.cone_alpha = 0.25f;
  puts().clear();
  disp_aircraft(sl, ACLOD_L);  // the plane's alpha 0 draws no plane
  ASSERT_EQ(puts().size(), 4u);
  EXPECT_EQ(puts()[0].id, get_ac_effect_objid(AC_EFMDL_SEARCHLIGHT_CONE));
  EXPECT_EQ(puts()[0].alpha, 0.25f);
}

}  // namespace
