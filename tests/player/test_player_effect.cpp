// The player effect task's work: the shock wave at top speed, the KALDER
// model effects and the refraction shell, on the effect manager with the
// placeholder stage objects.
#include "effect/explosion_env.h"
#include "fixtures/game_window.h"
#include "fixtures/sound_queue.h"
#include "player/player.h"
#include "player/player_effect.h"
#include "player/player_state.h"
#include "render/object.h"
#include "sound/sound.h"

namespace {

// Runs the effect step of one seat on top of the effect manager. The aircraft sits at z = -50 with
// no rotation, and sound is started too because the shock wave requests a cue.
class PlayerEffect : public exptest::ExplosionEnv {
 protected:
  void SetUp() override {
    ExplosionEnv::SetUp();
    init_sound();
    init_player(0);
    p = get_player(0);
    p->game = PLY_GAME_IN;
    init_player_param(p);
    p->mat.setIdentity();
    p->mat.mul_translate(0, 0, -50);
  }
  // The seat's effects are closed while the effect manager and the sound still exist; both are
  // taken down only afterwards.
  void TearDown() override {
    p->flag.kalder = 0;
    dest_player_effect_sub(p);
    p->game = 0;
    dest_sound();
    ExplosionEnv::TearDown();
  }
  // One effect frame of the seat, then the effect manager's pass.
  void frame() {
    // The seat opens, moves or closes its effects first, then the manager advances them, so a
    // change made by the seat is seen in the same frame.
    ctrl_player_effect(p);
    passes(1);
  }
  static int requests(int code) { return fixtures::queued_sound_requests(code); }
  Player* p = nullptr;
};

TEST_F(PlayerEffect, TopSpeedStartsAShockWaveThatFollowsTheAircraft) {
  p->flag.boost_sw_req = 1;
  frame();
  ASSERT_TRUE(p->efhd_sw);
  EXPECT_EQ(p->sw_time, 0.0f);
  EXPECT_EQ(requests(SE_PLY_SHOCKWAVE), 1);
  const EfHd first = p->efhd_sw;
  // The request is still up here, yet the handle and the number of sound requests stay the same: a
  // running wave blocks a second one.
  frame();
  EXPECT_EQ(p->efhd_sw, first) << "one at a time";
  EXPECT_EQ(requests(SE_PLY_SHOCKWAVE), 1);
  // The request is dropped so that no new wave can follow the first. The limit of 600 frames turns
  // a wave that never ends into a failure.
  p->flag.boost_sw_req = 0;
  for (int i = 0; i < 600 && p->efhd_sw; ++i) frame();
  EXPECT_FALSE(p->efhd_sw) << "closed once it has finished";
}

TEST_F(PlayerEffect, NoShockWaveInKalderModeAndARunningOneEndsWhenItStarts) {
  p->flag.boost_sw_req = 1;
  frame();
  ASSERT_TRUE(p->efhd_sw);
  // The seat clears its own handle, so a copy is kept to ask the manager whether the effect itself
  // is gone too.
  const EfHd sw = p->efhd_sw;
  p->flag.kalder = 1;
  frame();
  EXPECT_FALSE(p->efhd_sw);
  EXPECT_EQ(efc_get_effect(sw), nullptr);
  // The boost request is still raised in these frames, so the mode alone keeps a new wave from
  // starting.
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_FALSE(p->efhd_sw) << "none starts during the mode";
}

TEST_F(PlayerEffect, TheKalderEffectsGrowWithTheModeAndCloseWithIt) {
  p->flag.current = 1;
  p->flag.kalder = 1;
  // The effects read the camera, and an unbalanced push or pop would show as a different depth
  // after the 100 frames.
  const int depth = camera_work.stack_index;
  frame();
  ASSERT_TRUE(p->kalder_efhd);
  ASSERT_TRUE(p->kalder_start_efhd);
  ASSERT_TRUE(p->kalder_bail_efhd);
  // The distance starts from 0 and the offset from -40, so one frame gives 1 and -39.5. At that
  // pace they reach their ends, 40 and 0, after 40 and 80 frames; the 100 frames run here show
  // that both stop there.
  EXPECT_FLOAT_EQ(p->kalder_efct_dist, 1.0f);
  EXPECT_FLOAT_EQ(p->kalder_efct_mov_z, -39.5f);
  for (int i = 0; i < 99; ++i) {
    p->kalder_timer += 1.0f;
    frame();
  }
  EXPECT_EQ(camera_work.stack_index, depth) << "the camera read leaves its stack as it was";
  EXPECT_FLOAT_EQ(p->kalder_efct_dist, 40.0f);
  EXPECT_FLOAT_EQ(p->kalder_efct_mov_z, 0.0f);
  p->kalder_timer = 60.0f;
  frame();
  // The scale grows with the square of the timer: 60 * 60 * 0.5 / 14400 = 0.125, so 1.125. At 120
  // it would be 1.5, and the timer of 600 below shows it held at that value.
  EXPECT_FLOAT_EQ(p->kalder_scl, 1.0f + 3600.0f * 0.5f / 14400.0f);
  p->kalder_timer = 600.0f;
  frame();
  EXPECT_FLOAT_EQ(p->kalder_scl, 1.5f);
  const EfHd ring = p->kalder_efhd;
  p->flag.kalder = 0;
  frame();
  EXPECT_FALSE(p->kalder_efhd);
  EXPECT_FALSE(p->kalder_start_efhd);
  EXPECT_FALSE(p->kalder_bail_efhd);
  EXPECT_EQ(efc_get_effect(ring), nullptr);
  // Back at the starting values, so the next time the mode begins the growth runs from the
  // beginning again.
  EXPECT_FLOAT_EQ(p->kalder_efct_dist, 0.0f);
  EXPECT_FLOAT_EQ(p->kalder_efct_mov_z, -40.0f);
}

TEST_F(PlayerEffect, TheRivalsKalderEffectsAreItsOwnModelsWithoutTheScreenEffect) {
  p->flag.current = 0;
  p->flag.kalder = 1;
  frame();
  ASSERT_TRUE(p->kalder_efhd);
  const Effect* e = efc_get_effect(p->kalder_efhd);
  ASSERT_NE(e, nullptr);
  // The rival's ring does not carry this flag, has no bail effect beside it, and its scale stays
  // at 1.
  EXPECT_EQ(e->param.oso_mat.flag & EFC_OSO_NO_KALDER, 0u);
  EXPECT_FALSE(p->kalder_bail_efhd);
  EXPECT_FLOAT_EQ(p->kalder_scl, 1.0f);
}

// Both flags are one-shot requests: the effect step clears each in the frame that serves it, so
// they can be raised again later.
TEST_F(PlayerEffect, TheEffectAttributesSwitchOnRequestAndTheRequestsClear) {
  p->flag.init_effect = 1;
  frame();
  EXPECT_EQ(p->flag.init_effect, 0u);
  p->flag.dest_effect = 1;
  frame();
  EXPECT_EQ(p->flag.dest_effect, 0u);
}

// The shell is an object-queue callback: it needs the GL model-view matrix.
TEST(PlayerShell, QueuedAtThirtyOneWithTheQueueBackAtSixteen) {
  if (!fixtures::ensure_graphics()) GTEST_SKIP() << "no display";
  init_object();
  init_player(0);
  Player* p = get_player(0);
  p->game = PLY_GAME_IN;
  init_player_param(p);
  p->mat.setIdentity();
  p->flag.kalder = 1;
  p->kalder_efct_dist = 12.0f;
  disp_player_effect(p);
  int found = 0;
  for (int t = 0; t < OBJPUT_MAX; ++t)
    for (int pr = 0; pr < OBJ_PRIO_MAX; ++pr)
      for (const ObjectData* e : object.obj_list[t][pr]) {
        // The type is tested first, so the function arguments are read only for entries that hold
        // a function.
        if (e->data_type != OBJ_DATA_FUNC || e->args.func.func != efc_expref_draw_callback) continue;
        ++found;
        // The priority shows twice, as the list the entry sits in and as the entry's own field,
        // and the two must agree.
        EXPECT_EQ(pr, 31);
        EXPECT_EQ(e->priority, 31);
        const auto* a = static_cast<const EfcExprefCallbackArgs*>(e->args.func.data);
        EXPECT_EQ(a->obj_id, PLY_KDX_SHELL_OBJ);
        EXPECT_FLOAT_EQ(a->scale, 12.0f);
        EXPECT_FLOAT_EQ(a->blend, 1.0f);
      }
  EXPECT_EQ(found, 1);
  // The shell raises the queue's current priority for itself only; left at 31, later objects would
  // be queued there as well.
  EXPECT_EQ(object.priority, OBJ_PRIO_DEFAULT);
  p->flag.kalder = 0;
  p->game = 0;
  refresh_object();
}

}  // namespace
