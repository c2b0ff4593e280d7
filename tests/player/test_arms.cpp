// The weapons: the cannon's pace, a held button from before the seat opened,
// the missile magazine and its refill, the KALDER volley, the missiles sent
// to and launched from the linked cabinet, and the shots' arguments.
#include <gtest/gtest.h>

#include "player/arms_env.h"
#include "render/sprite.h"

namespace {

class Arms : public ArmsEnv {};

// frames lists the frame numbers, counted from the press at 0, on which a shot is expected.
struct CannonCase {
  bool kalder;
  std::vector<int> frames;
};

class ArmsCannon : public ArmsEnv, public ::testing::WithParamInterface<CannonCase> {};

TEST_P(ArmsCannon, FiresAtItsPace) {
  set_kalder(GetParam().kalder);
  std::vector<int> fired;
  // Twenty-two frames reach frame 21, the fourth shot at the slower pace.
  for (int f = 0; f < 22; ++f) {
    // The first argument is the fresh press and the second the held buttons. Only frame 0 has a
    // press, so later shots come from holding.
    frame(f == 0 ? u32(SW_GUN) : 0u, SW_GUN);
    // The second argument is a mask of weapons: 1 asks about the gun and 2 about the missile.
    if (armsIsFire(0, 1)) fired.push_back(f);
  }
  EXPECT_EQ(fired, GetParam().frames);
}

INSTANTIATE_TEST_SUITE_P(Table, ArmsCannon,
                         ::testing::Values(CannonCase{false, {0, 4, 8, 12, 16, 20}},
                                           CannonCase{true, {0, 7, 14, 21}}));

// Holding alone never starts the cannon here; it takes a fresh press.
TEST_F(Arms, AGunHeldFromBeforeTheSeatOpenedFiresNothingUntilPressed) {
  for (int f = 0; f < 10; ++f) {
    frame(0, SW_GUN);
    EXPECT_FALSE(armsIsFire(0, 1)) << f;
  }
  frame(SW_GUN, 0);
  EXPECT_TRUE(armsIsFire(0, 1));
  EXPECT_TRUE(played(0x1000E)) << "the cannon's loop starts";
  frame(0, 0);
  EXPECT_TRUE(played(0x100C2)) << "and stops on release";
}

TEST_F(Arms, AMissilePressWithAnEmptyMagazinePlaysTheEmptySoundAndFiresNothing) {
  armsSetBullet(0, ARMS_TYPE_MISSILE, -1, 0);
  frame(SW_MISSILE);
  EXPECT_TRUE(played(0x10115));
  EXPECT_FALSE(armsIsFire(0, 2));
}

TEST_F(Arms, KalderPressesUseNoMagazineAndAPressWithinSixFramesFiresNothing) {
  set_kalder(true);
  armsSetBullet(0, ARMS_TYPE_MISSILE, -1, 0);
  // The first press fires at once; the interval counts from it.
  frame(SW_MISSILE);
  EXPECT_TRUE(armsIsFire(0, 2)) << "even an empty magazine fires in KALDER mode";
  EXPECT_FALSE(played(0x10115));
  // Presses on frames 1 to 5 are refused, and the one on frame 6 fires. The refused presses do not
  // restart the wait.
  for (int f = 1; f < 6; ++f) {
    frame(SW_MISSILE);
    EXPECT_FALSE(armsIsFire(0, 2)) << f;
  }
  frame(SW_MISSILE);
  EXPECT_TRUE(armsIsFire(0, 2));
  // Still 0 after two missiles, so the count is neither used nor driven below zero.
  EXPECT_EQ(armsGetBullet(0, ARMS_TYPE_MISSILE, -1), 0);
}

TEST_F(Arms, OutsideKalderAMissileUsesAShotAndTheRefillComesTwentyFourFramesAfterTheLast) {
  frame(SW_MISSILE);
  ASSERT_TRUE(armsIsFire(0, 2));
  EXPECT_EQ(armsGetBullet(0, ARMS_TYPE_MISSILE, -1), 49);
  EXPECT_TRUE(played(0x100BD));
  armsSetBullet(0, ARMS_TYPE_MISSILE, -1, 1);
  // Six idle frames let the firing interval pass, so the next press is accepted.
  for (int f = 0; f < 6; ++f) frame();
  frame(SW_MISSILE);  // the last one
  ASSERT_TRUE(armsIsFire(0, 2));
  ASSERT_EQ(armsGetBullet(0, ARMS_TYPE_MISSILE, -1), 0);
  // A count running from the first missile, seven frames earlier, would end at f = 17. Staying at
  // 0 up to 23 shows that it runs from the last one.
  for (int f = 1; f < 24; ++f) {
    frame();
    ASSERT_EQ(armsGetBullet(0, ARMS_TYPE_MISSILE, -1), 0) << f;
  }
  frame();
  EXPECT_EQ(armsGetBullet(0, ARMS_TYPE_MISSILE, -1), 1);
}

TEST_F(Arms, TheRefillIsFrozenInKalderMode) {
  armsSetBullet(0, ARMS_TYPE_MISSILE, -1, 10);
  frame(SW_MISSILE);
  set_kalder(true);
  // Sixty frames are more than twice the usual 24, so a refill that was still running would show
  // as 10.
  for (int f = 0; f < 60; ++f) frame();
  EXPECT_EQ(armsGetBullet(0, ARMS_TYPE_MISSILE, -1), 9);
  set_kalder(false);
  for (int f = 0; f < 24; ++f) frame();
  EXPECT_EQ(armsGetBullet(0, ARMS_TYPE_MISSILE, -1), 10);
}

// sound is the one cue expected for the whole volley: several missiles and a single missile have
// different ones.
struct VolleyCase {
  int targets;
  int fired;
  int sound;
};

class ArmsVolley : public ArmsEnv, public ::testing::WithParamInterface<VolleyCase> {};

TEST_P(ArmsVolley, FiresAtEveryLockedTargetInOneFrameWithOneSound) {
  set_kalder(true);
  for (int i = 0; i < GetParam().targets; ++i) add_target(0x100 + i, 1);
  // The request only sets up the volley; the control pass in the next frame fires it, so targets
  // must be in place by then.
  set_arms_shotall(0);
  frame();
  EXPECT_EQ(live_player_shots(), GetParam().fired);
  EXPECT_EQ(count(GetParam().sound), 1);
  // The cue for the other volley size must stay silent.
  EXPECT_EQ(count(GetParam().sound == 0x1004C ? 0x100BD : 0x1004C), 0);
  EXPECT_EQ(get_lockon_enemy(), -1) << "every slot has its missile";
  i32 ids[8];
  EXPECT_EQ(armsGetShotMissile(0, ids, 8), GetParam().fired);
}

INSTANTIATE_TEST_SUITE_P(Table, ArmsVolley,
                         ::testing::Values(VolleyCase{3, 3, 0x1004C}, VolleyCase{1, 1, 0x100BD}));

TEST_F(Arms, EightMissilesInAFrameReportSevenIds) {
  set_kalder(true);
  // The locks add up to 3 + 3 + 2 = 8 missiles, one more than the seven ids that are reported
  // although the array has room for eight.
  add_target(0x200, 3);
  add_target(0x201, 3);
  add_target(0x202, 2);
  set_arms_shotall(0);
  frame();
  i32 ids[8] = {};
  EXPECT_EQ(armsGetShotMissile(0, ids, 8), 7);
  EXPECT_EQ(ids[0], 0x202) << "equal timers: the later entry first";
}

TEST_F(Arms, AVolleyRequestLastsOneControlPass) {
  set_arms_shotall(0);
  // With no targets this pass fires nothing, yet it still uses up the request.
  frame();
  add_target(0x300, 1);
  frame();
  // The target is still waiting for a missile, which proves that none was sent to it.
  EXPECT_EQ(get_lockon_enemy(), 0x300) << "no volley without a new request";
}

TEST_F(Arms, ARivalMissileIsLaunchedOnlyAboveZMinus200) {
  // Seat 1 stands for the partner's player and has to be open before it accepts missile requests.
  armsOpen(1);
  get_player(1)->stat = 2;
  const i32 ids[2] = {0x400, 0x401};
  get_player(1)->pos = Vector3f(0, 100, -250);
  armsSetShotMissile(1, ids, 1);
  frame();
  EXPECT_EQ(live_player_shots(), 0) << "dropped at z -250";
  // The request is discarded, not kept until the player has moved above the limit.
  EXPECT_EQ(get_arms_work(1)->work[1].nb_req_missile, 0);
  get_player(1)->pos = Vector3f(0, 100, -150);
  // Passing the second id lets the check below tell this launch from the dropped one.
  armsSetShotMissile(1, ids + 1, 1);
  frame();
  ASSERT_NE(last_shot(ARMS_TYPE_MISSILE, 1), nullptr);
  EXPECT_EQ(last_shot(ARMS_TYPE_MISSILE, 1)->lockid, 0x401);
  EXPECT_EQ(last_shot(ARMS_TYPE_MISSILE, 1)->pid, 1);
}

TEST_F(Arms, TheRivalRingHoldsSixteen) {
  armsOpen(1);
  i32 ids[20];
  for (int i = 0; i < 20; ++i) ids[i] = i;
  armsSetShotMissile(1, ids, 20);
  // Of the 20 ids offered, 8 are taken. Two more records of 8 would make 24, but the ring stops at
  // 16.
  EXPECT_EQ(get_arms_work(1)->work[1].nb_req_missile, 8) << "one partner record carries at most 8";
  for (int k = 0; k < 2; ++k) armsSetShotMissile(1, ids, 8);
  EXPECT_EQ(get_arms_work(1)->work[1].nb_req_missile, 16);
}

TEST_F(Arms, TheCannonShotGoesFromTheGunTowardsTheAimPoint) {
  frame(SW_GUN);
  const BltArgs* a = last_shot(ARMS_TYPE_GUN);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->kind, BLT_KIND_VULCAN_UMI);
  EXPECT_EQ(a->mask, u32(BLT_MASK_GUN | BLT_MASK_PLY0));
  EXPECT_EQ(a->base_coord, 2);
  EXPECT_EQ(a->lockid, -1);
  EXPECT_FLOAT_EQ(a->lockon_rate, 1.0f);
  EXPECT_FLOAT_EQ(a->vib, 0.0075f);
  EXPECT_TRUE(a->attr.b.obj_hit && a->attr.b.fld_hit);
  EXPECT_FALSE(a->attr.b.kalder || a->attr.b.all || a->attr.b.roll || a->attr.b.sel_fire);
  // The aim point (0, 100, -500) from (0, 100, 0): its own z, not a difference.
  EXPECT_NEAR(a->dir.x, 0, 1e-6f);
  EXPECT_NEAR(a->dir.z, -1, 1e-6f);
  // -1 means no refill count is running for the cannon; a missile shot sets its own to 24.
  EXPECT_EQ(get_arms_work(0)->work[0].auto_reload, -1);
}

TEST_F(Arms, TheAimDirectionTakesTheAimPointsOwnZ) {
  get_player(0)->pos = Vector3f(10, 100, -30);
  get_player(0)->aim_pos3d = Vector3f(13, 104, -5);
  frame(SW_GUN);
  const BltArgs* a = last_shot(ARMS_TYPE_GUN);
  ASSERT_NE(a, nullptr);
  // (3, 4, -5) normalised, not (3, 4, 25).
  const float l = std::sqrt(50.0f);
  // x and y are differences from the player, 13 - 10 and 104 - 100, while z is taken as it stands.
  // The length is the root of 9 + 16 + 25.
  EXPECT_NEAR(a->dir.x, 3 / l, 1e-5f);
  EXPECT_NEAR(a->dir.y, 4 / l, 1e-5f);
  EXPECT_NEAR(a->dir.z, -5 / l, 1e-5f);
}

TEST_F(Arms, MissilesAlternateTheirMountsAndCarryTheirTarget) {
  add_target(0x500, 3);
  frame(SW_MISSILE);
  // Copied by value, so the first shot's arguments remain available after the second is fired.
  const BltArgs a = *last_shot(ARMS_TYPE_MISSILE);
  EXPECT_EQ(a.kind, BLT_KIND_MISSILE);
  EXPECT_EQ(a.mask, u32(BLT_MASK_MISSILE | BLT_MASK_PLY0));
  EXPECT_EQ(a.lockid, 0x500);
  EXPECT_EQ(a.base_coord, 4);
  EXPECT_EQ(a.missile_lr, -1);
  EXPECT_NEAR(a.dir.z, -1, 1e-6f);
  for (int f = 0; f < 6; ++f) frame();
  frame(SW_MISSILE);
  const BltArgs b = *last_shot(ARMS_TYPE_MISSILE);
  // The side flips from -1 to 1 with the second missile.
  EXPECT_EQ(b.missile_lr, 1);
  EXPECT_EQ(get_arms_work(0)->work[1].auto_reload, 24);
}

struct BaseCoordCase {
  int stage;
  int base;
};
class ArmsMissileFrame : public ArmsEnv, public ::testing::WithParamInterface<BaseCoordCase> {};

TEST_P(ArmsMissileFrame, AnUntargetedMissileFliesInTheStagesFrame) {
  // Set before the shot, because the frame is chosen when the missile is fired.
  get_game_mode_work()->stage_id = GetParam().stage;
  frame(SW_MISSILE);
  ASSERT_NE(last_shot(ARMS_TYPE_MISSILE), nullptr);
  EXPECT_EQ(last_shot(ARMS_TYPE_MISSILE)->lockid, -1);
  EXPECT_EQ(last_shot(ARMS_TYPE_MISSILE)->base_coord, GetParam().base);
}

// Stage 2 is an absolute-coordinate valley; so is stage 19, whose missiles keep the base frame.
INSTANTIATE_TEST_SUITE_P(Table, ArmsMissileFrame,
                         ::testing::Values(BaseCoordCase{0, 4}, BaseCoordCase{2, 5}, BaseCoordCase{19, 4}));

TEST_F(Arms, AnUntargetedMissileCountsAWastedShot) {
  // Compared as a difference, so the test does not depend on the score starting at zero.
  const u32 before = get_player_score(0)->useless_blt;
  frame(SW_MISSILE);
  EXPECT_EQ(get_arms_work(0)->work[1].lock_eneid, -1);
  EXPECT_EQ(get_player_score(0)->useless_blt, before + 1);
}

// Covers a closed seat, a seat number out of range, a weapon number out of range and a negative
// seat. The valid calls in between show that 0 comes from the bad argument and not from the weapon
// itself.
TEST_F(Arms, OperationsOnAClosedOrInvalidSeatGiveZero) {
  EXPECT_EQ(armsGetKind(1, 0), 0);
  EXPECT_EQ(armsSetBullet(1, 1, -1, 5), 0);
  EXPECT_EQ(armsIsFire(3, 3), 0);
  EXPECT_EQ(armsGetKind(0, 2), 0);
  EXPECT_EQ(set_arms_shotall(-1), 0);
  EXPECT_EQ(armsGetKind(0, 1), ARMS_KIND_MISSILE);
  EXPECT_EQ(armsGetKind(0, 0), ARMS_KIND_VULCAN);
  EXPECT_EQ(armsClose(0), 1);
  // Closing makes even a previously valid seat answer 0.
  EXPECT_EQ(armsGetKind(0, 1), 0);
}

TEST_F(Arms, AReloadFillsFromTheReserveAndRefusesAFullMagazine) {
  EXPECT_EQ(set_arms_reload(0, 10), 0) << "full";
  armsSetBullet(0, 1, -1, 5);
  EXPECT_EQ(set_arms_reload(0, 10), 1);
  EXPECT_EQ(armsGetBullet(0, 1, -1), 15);
  // A count of -1 asks for a full magazine, so 15 goes up to 50.
  EXPECT_EQ(set_arms_reload(0, -1), 1);
  EXPECT_EQ(armsGetBullet(0, 1, -1), 50);
  EXPECT_EQ(armsGetRest(0, 1, -1), ARMS_UNLIMITED) << "an unlimited reserve stays";
}

TEST_F(Arms, DisabledFiringRefusesAndTheGunWaitsForAFreshPress) {
  frame(SW_GUN);
  // The mask 3 covers gun and missile together, and the last argument turns firing off or on.
  armsEnableBullet(0, 3, 0);
  EXPECT_EQ(armsCheckShotEnable(0, 0), 0);
  // This press falls in the disabled time and is lost; enabling the gun later does not revive it.
  frame(SW_GUN);
  EXPECT_FALSE(armsIsFire(0, 1));
  armsEnableBullet(0, 3, 1);
  for (int f = 0; f < 5; ++f) frame(0, SW_GUN);
  EXPECT_FALSE(armsIsFire(0, 1)) << "held since before";
  frame(SW_GUN);
  EXPECT_TRUE(armsIsFire(0, 1));
}

TEST_F(Arms, TheMagazineShowsTensAndOnes) {
  reset_sprite();  // full opacity
  armsSetBullet(0, 1, -1, 0);
  int before = get_sprite_count();
  disp_task();
  // What the display draws with an empty magazine is the baseline, so the second measurement keeps
  // only the digits' own sprites.
  const int empty = get_sprite_count() - before;
  armsSetBullet(0, 1, -1, 23);
  before = get_sprite_count();
  disp_task();
  // 23 adds two sprites for the tens and three for the ones.
  EXPECT_EQ(get_sprite_count() - before - empty, 2 + 3);
}

}  // namespace
