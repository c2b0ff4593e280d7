/*
 * Drives the shells and the shock waves by making them, letting passes(n) run the effect tasks,
 * and then reading handles, counts and hit results. A handle given to the create call as the owner
 * is cleared when its shell ends, so the cases keep a second copy to look the record up
 * afterwards. Removal is split in two: a delete takes effect on the owner at once, but the record
 * stays listed until the next pass. The wave cases need the shock wave task entered and one pass
 * run before set_shockwave. Base speeds and the time ratio are shared state, and the cases that
 * change them put them back at their end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/pause.h"
#include "core/task.h"
#include "effect/efc_expref.h"
#include "effect/effect.h"
#include "effect/effect_env.h"
#include "effect/shockwave.h"
#include "fixtures/bytes.h"
#include "mode/game.h"
#include "player/player.h"

namespace {

using Shells = efctest::EffectEnv;

TEST_F(Shells, LifeZeroTakesTheTypesLife) {
  const struct {
    int type;
    int passes;
  } cases[] = {{EFC_EXPREF_TYPE_DEFAULT, 15}, {EFC_EXPREF_TYPE_EXPLODE, 40}};
  for (const auto& c : cases) {
    float life = 0;
    const EfcExprefParam p{nullptr, nullptr, nullptr, &life};
    EfHd owner;
    efc_expref_create(c.type, EFC_RELMAT_NONE, &p, &owner);
    ASSERT_TRUE(owner) << c.type;
    // The owner is emptied when the shell ends; this copy keeps the old value, so the record can
    // still be looked up.
    const EfHd copy = owner;
    // For a life of 15 the handle must hold after 14 passes and be empty after the 15th, so a life
    // one pass too short or too long fails.
    passes(c.passes - 1);
    EXPECT_TRUE(owner) << "alive before its life is over";
    passes(1);
    EXPECT_FALSE(owner) << "the owner's handle is cleared";
    passes(1);
    EXPECT_EQ(efc_get_effect(copy), nullptr);
    EXPECT_EQ(efc_expref_count(), 0);
  }
}

TEST_F(Shells, ThirtyThirdShellIsRefused) {
  const EfcExprefParam p{};
  EfHd first = efc_expref_create(EFC_EXPREF_TYPE_DEFAULT, EFC_RELMAT_NONE, &p);
  EXPECT_EQ(efc_expref_get_slot(first), EFC_EXPREF_SLOT_MAX - 1);  // the highest free slot
  // Starts at 1 because the first shell already holds a slot; the loop fills the remaining ones.
  for (int i = 1; i < EFC_EXPREF_SLOT_MAX; ++i)
    ASSERT_TRUE(efc_expref_create(EFC_EXPREF_TYPE_DEFAULT, EFC_RELMAT_NONE, &p));
  // Taken while the slots are full and compared after a pass, because a record refused for want of
  // a slot may stay listed until then.
  const int before = efc_get_work()->list_count;
  EXPECT_FALSE(efc_expref_create(EFC_EXPREF_TYPE_DEFAULT, EFC_RELMAT_NONE, &p));
  passes(1);
  EXPECT_EQ(efc_get_work()->list_count, before);  // the refused record went
  // The count is read with no pass between, so deleting them all must free the slots at once.
  efc_expref_delete_all();
  EXPECT_EQ(efc_expref_count(), 0);
}

TEST_F(Shells, BadInputCreatesNothing) {
  const EfcExprefParam p{};
  EfHd h;
  // Each create call has one unusable argument, in turn the type, the matrix relation, the
  // parameter block and the owner pointer.
  EXPECT_FALSE(efc_expref_create(2, EFC_RELMAT_NONE, &p));
  EXPECT_FALSE(efc_expref_create(-1, EFC_RELMAT_NONE, &p));
  EXPECT_FALSE(efc_expref_create(0, EFC_RELMAT_MAX, &p));
  EXPECT_FALSE(efc_expref_create(0, -2, &p));
  EXPECT_FALSE(efc_expref_create(0, EFC_RELMAT_NONE, nullptr));
  EXPECT_FALSE(efc_expref_create(0, EFC_RELMAT_NONE, &p, nullptr));
  EXPECT_FALSE(efc_expref_create(0, EFC_RELMAT_NONE, nullptr, &h));
  // No pass has run, so bad arguments must be turned away before a record is listed.
  EXPECT_EQ(efc_get_work()->list_count, 0);
  EXPECT_EQ(efc_expref_count(), 0);
  EXPECT_EQ(efc_expref_update(nullptr, &p), 0);
  EXPECT_EQ(efc_expref_delete(nullptr), 0);
  EXPECT_EQ(efc_expref_set_sw(nullptr, true), 0);
}

TEST_F(Shells, CloseFreesTheSlotAndTheOwnerHandle) {
  const EfcExprefParam p{};
  EfHd owner;
  efc_expref_create(EFC_EXPREF_TYPE_EXPLODE, EFC_RELMAT_NONE, &p, &owner);
  EfHd h = owner;
  ASSERT_EQ(efc_expref_count(), 1);
  // The close goes through a copy, so an empty owner after the pass shows that the ending shell
  // cleared it.
  efc_close(h);
  passes(1);
  EXPECT_EQ(efc_expref_count(), 0);
  EXPECT_FALSE(owner);
  // Delete after close, and delete twice: nothing more happens.
  EXPECT_EQ(efc_expref_delete(h), 0);
  // A delete returns 1 while the record is listed and 0 once a pass has removed it, so the three
  // calls give 1, 1 and 0; the owner is already empty after the first.
  EfHd again;
  efc_expref_create(EFC_EXPREF_TYPE_EXPLODE, EFC_RELMAT_NONE, &p, &again);
  const EfHd copy = again;
  EXPECT_EQ(efc_expref_delete(copy), 1);
  EXPECT_FALSE(again);
  EXPECT_EQ(efc_expref_delete(copy), 1);  // still listed until the pass
  passes(1);
  EXPECT_EQ(efc_expref_delete(copy), 0);
  EXPECT_EQ(efc_expref_count(), 0);
}

TEST_F(Shells, NoShellDuringPause) {
  const EfcExprefParam p{};
  enable_pause();
  // Here set_pause(0) enters the pause and set_pause(1) leaves it; the state is read after
  // check_pause both times.
  set_pause(0);
  check_pause();
  ASSERT_TRUE(is_pause());
  EXPECT_FALSE(efc_expref_create(0, EFC_RELMAT_NONE, &p));
  set_pause(1);
  check_pause();
  EXPECT_FALSE(is_pause());
}

TEST_F(Shells, SuspendedShellIsNotControlled) {
  const EfcExprefParam p{};
  EfHd owner;
  efc_expref_create(EFC_EXPREF_TYPE_DEFAULT, EFC_RELMAT_NONE, &p, &owner);
  EXPECT_EQ(efc_expref_set_sw(owner, false), 1);
  // Thirty passes are twice the default life of 15, so a shell that survives them had its clock
  // held.
  passes(30);
  EXPECT_TRUE(owner);
  efc_expref_set_sw(owner, true);
  passes(15);
  EXPECT_FALSE(owner);
}

// A shell with the base speed stays where it burst while the base frame flies
// on: it moves against the base frame's heading (the player's climb for y) by
// the effect base speed a pass.
TEST_F(Shells, ABaseSpeedShellIsLeftBehind) {
  set_base_speed(Vector3f(0, 0, -40));
  get_player(-1)->spd = Vector3f(0, 30, 0);
  // The climb of 30 and the forward speed of 40 give the heading (0, 0.6, -0.8). Moving against it
  // at 50 a pass makes (0, -30, 40), and so (0, -60, 80) after two passes.
  efc_set_base_speed(50);
  const struct {
    bool base_speed;
    Vector3f after_two;
  } cases[] = {{false, Vector3f(0, 0, 0)}, {true, Vector3f(0, -60, 80)}};
  for (const auto& c : cases) {
    const EfcExprefParam p{};
    EfHd owner;
    efc_expref_create(EFC_EXPREF_TYPE_EXPLODE, EFC_RELMAT_NONE, &p, &owner);
    ASSERT_TRUE(owner);
    efc_expref_base_speed_enable(owner, c.base_speed);
    passes(3);  // the first pass only starts the clock
    Vector3f at;
    ASSERT_TRUE(efc_expref_get_point(owner, &at));
    EXPECT_NEAR(at.x, c.after_two.x, 1e-3f) << c.base_speed;
    EXPECT_NEAR(at.y, c.after_two.y, 1e-3f) << c.base_speed;
    EXPECT_NEAR(at.z, c.after_two.z, 1e-3f) << c.base_speed;
    efc_expref_delete(owner);
    // Lets the deleted shell leave the list before the next row makes its own.
    passes(1);
  }
  set_base_speed(Vector3f(0, 0, 0));
  get_player(-1)->spd = Vector3f(0, 0, 0);
}

// ---- Shock waves.

class Waves : public efctest::EffectEnv {
 protected:
  void SetUp() override {
    EffectEnv::SetUp();
    ASSERT_NE(entry_task_shockwave(0), nullptr);
    passes(1);  // the initialiser runs at the next pass
  }
};

TEST_F(Waves, AWaveEndsOnItsFortiethPass) {
  ASSERT_EQ(set_shockwave(Vector3f(0, 0, 0), 3, false, 1.0f, 1), 1);
  EXPECT_EQ(get_shockwave_count(), 1);
  EXPECT_EQ(efc_expref_count(), 1);
  const ColiBall near_ball{Vector3f(5, 0, 0), 1.0f};
  // The radius gains 1.5 a pass, so 39 passes give 58.5, and the wave is still there for one more.
  passes(39);
  EXPECT_EQ(get_shockwave_count(), 1);
  const ShockWave* w = check_hit_shockwave(&near_ball, 3);
  ASSERT_NE(w, nullptr);
  EXPECT_NEAR(w->radius, 58.5f, 1e-3);
  EXPECT_EQ(get_shockwave_pid(w), 1);
  passes(1);
  EXPECT_EQ(get_shockwave_count(), 0);
  // Group -1 matches a wave of whatever group, so a null result means that no wave is left to hit.
  EXPECT_EQ(check_hit_shockwave(&near_ball, -1), nullptr);
  EXPECT_EQ(get_shockwave_pid(nullptr), -1);
}

// The hit ball is the wave's own radius, 1.5 more each pass from the first:
// a small ball at each distance is hit from the pass that reaches it on.
TEST_F(Waves, TheHitRadiusGrowsFromTheFirstPass) {
  ASSERT_EQ(set_shockwave(Vector3f(0, 0, 0), 2, false, 1.0f, 0), 1);
  const float r = 0.25f;
  for (int n = 0; n < 40; ++n) {
    for (float d : {1.0f, 10.0f, 30.0f, 55.0f}) {
      const ColiBall at{Vector3f(d, 0, 0), r};
      // The ball is hit once radius plus r exceeds its distance. At 10 units pass 6 reaches 9 +
      // 0.25 and misses, while pass 7 reaches 10.5 + 0.25 and hits.
      EXPECT_EQ(check_hit_shockwave(&at, 2) != nullptr, 1.5f * float(n) + r > d) << "pass " << n << " at " << d;
    }
    passes(1);
  }
}

TEST_F(Waves, HitTestsByGroup) {
  set_shockwave(Vector3f(0, 0, 0), 1, false, 1.0f, 0);
  set_shockwave(Vector3f(100, 0, 0), 2, false, 1.0f, 1);
  passes(10);  // radius 15
  // The ball is 10 from the second wave, within 15 + 1, but 110 from the first, so asking for
  // group 1 must find nothing.
  const ColiBall at_second{Vector3f(110, 0, 0), 1.0f};
  EXPECT_EQ(get_shockwave_pid(check_hit_shockwave(&at_second, -1)), 1);
  EXPECT_EQ(get_shockwave_pid(check_hit_shockwave(&at_second, 2)), 1);
  EXPECT_EQ(check_hit_shockwave(&at_second, 1), nullptr);
  EXPECT_EQ(check_hit_shockwave(nullptr, -1), nullptr);
}

TEST_F(Waves, AShellOutlivingItsWaveHoldsNoPointerToIt) {
  set_shockwave(Vector3f(0, 0, 0), 1, true, 1.0f, 0);
  ASSERT_EQ(efc_expref_count(), 1);
  // A longer shell life than the wave's: the shell stays after the wave went.
  close_task(find_task_uid(SHOCKWAVE_TASK_UID));
  // The closed task takes its waves with it, while the shell keeps its slot and runs on alone.
  passes(2);
  EXPECT_EQ(get_shockwave_count(), 0);
  ASSERT_EQ(efc_expref_count(), 1);
  passes(45);  // the shell ends by itself; ASan reports a write into the freed wave
  EXPECT_EQ(efc_expref_count(), 0);
}

TEST_F(Waves, StoppedClockGrowsNothingAndDividesByNothing) {
  set_shockwave(Vector3f(0, 0, 0), 1, false, 1.0f, 0);
  set_global_time_ratio(0.0f);
  // The new ratio is put into effect here, before the passes that must run with a stopped clock.
  ctrl_global_time();
  passes(5);
  // A ball at the centre with a radius of its own is hit even by a wave of radius 0, which gives
  // access to the wave.
  const ColiBall centre{Vector3f(0, 0, 0), 0.5f};
  const ShockWave* w = check_hit_shockwave(&centre, -1);
  ASSERT_NE(w, nullptr);
  // Leaves room for one step of 1.5 but not for two, so five passes on a stopped clock cannot have
  // grown it.
  EXPECT_LT(w->radius, 1.6f);
  set_global_time_ratio(1.0f);
  ctrl_global_time();
}

// Uses no fixture, because the wave task must be absent; the task system is started and ended by
// hand.
TEST(WavesOff, NothingWithoutTheTask) {
  init_pause();
  init_task(nullptr, nullptr);
  EXPECT_EQ(set_shockwave(Vector3f(), 0, false, 1.0f, 0), 0);
  const ColiBall b{Vector3f(), 1.0f};
  EXPECT_EQ(check_hit_shockwave(&b, -1), nullptr);
  dest_task();
}

}  // namespace
