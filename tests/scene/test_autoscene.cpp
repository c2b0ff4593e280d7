// The player's frame clock, skipping, chaining, repeat, end stop, the
// letter-box and the group skip of two linked cabinets.
#include "as_harness.h"
#include "core/pause.h"
#include "core/task.h"
#include "render/filter.h"
#include "render/graphics.h"
#include "render/sprite.h"

using namespace astest;

namespace {

constexpr int kA = ASID_A000A010, kB = ASID_A000A020, kC = ASID_A000A030;

class Player : public SceneTest {
 protected:
  void press_at(int pass_no) {
    while (world.now + 1 < pass_no) pass();
    world.cab[0].start = true;
    pass();
    world.cab[0].start = false;
  }
};

}  // namespace

TEST_F(Player, NoSkipBeforeFrame60) {
  place(kA, plain_scene(300), ASD_ATTR_SKIP | ASD_ATTR_NORMAL);
  as_start(&rec, kA);
  world.cab[0].start = true;
  pass(60);  // the frame at each step's entry is 0..59
  EXPECT_FALSE(rec.flag & AS_FLAG_SKIPPED);
  EXPECT_TRUE(rec.flag & AS_FLAG_TOO_EARLY);
  pass();
  EXPECT_TRUE(rec.flag & AS_FLAG_SKIPPED);
  EXPECT_EQ(world.cab[0].sounds, 1);
}

TEST_F(Player, SkipCancelsThroughTheFinishingPass) {
  fixtures::AsSceneSpec s = plain_scene(300, {fixtures::as_cmd(250, 5)});
  place(kA, s, ASD_ATTR_SKIP);
  install_hooks(kA);
  as_start(&rec, kA);
  press_at(70);
  EXPECT_TRUE(rec.flag & AS_FLAG_CANCEL);
  EXPECT_EQ(as_check(&rec), 0);
  EXPECT_TRUE(hooks.codes.empty());
  pass();
  EXPECT_EQ(hooks.codes, std::vector<int>{5});  // the finishing pass ran what was left
  EXPECT_EQ(hooks.dest, 1);
  EXPECT_EQ(rec.finished, kA);
  EXPECT_FALSE(rec.flag & AS_FLAG_ACTIVE);
}

TEST_F(Player, SkipLastWithoutNextPlaysTheLastFrameThenEnds) {
  place(kA, plain_scene(300), ASD_ATTR_SKIP | ASD_ATTR_SKIP_LAST);
  as_start(&rec, kA);
  press_at(70);
  EXPECT_TRUE(rec.flag & AS_FLAG_RUN_TO_END);
  EXPECT_FLOAT_EQ(rec.frame, 299);
  EXPECT_NE(as_check(&rec), 0);
  pass();
  EXPECT_FLOAT_EQ(rec.frame, 300);
  EXPECT_EQ(as_check(&rec), 0);
}

TEST_F(Player, SkipLastWithNextJumpsToTheChainsEnd) {
  place(kA, plain_scene(300), ASD_ATTR_SKIP | ASD_ATTR_SKIP_LAST, kB);
  place(kB, plain_scene(300), ASD_ATTR_NORMAL, kC);
  place(kC, plain_scene(100));
  as_start(&rec, kA);
  press_at(70);
  EXPECT_EQ(rec.next_id, kC);
  EXPECT_EQ(rec.stat, AS_STAT_NEXT);
  const float total = rec.total_frame;
  pass();
  EXPECT_EQ(rec.id, kC);
  EXPECT_TRUE(rec.flag & AS_FLAG_CHAINED);
  EXPECT_TRUE(rec.flag & AS_FLAG_RUN_TO_END);  // carried over
  EXPECT_GT(rec.total_frame, total);
}

// The chain command names the next scene: at the end the player goes on
// to it, not to the row's own next scene.
TEST_F(Player, AChainCommandToAKnownSceneChainsToItAtTheEnd) {
  place(kA, plain_scene(30, {fixtures::as_cmd(5, ASD_SEQ_NEXT_SCENE, {uint32_t(kC)})}), ASD_ATTR_NORMAL, kB);
  place(kB, plain_scene(30));
  place(kC, plain_scene(30));
  as_start(&rec, kA);
  pass(6);
  EXPECT_EQ(rec.next_id, kC);
  pass(30);
  EXPECT_EQ(rec.id, kC);
  EXPECT_TRUE(rec.flag & AS_FLAG_CHAINED);
  EXPECT_EQ(as_check(&rec), kC);
}

TEST_F(Player, ChainedSceneSkipsAtOnceAndKeepsTheBars) {
  place(kA, plain_scene(5), ASD_ATTR_SKIP, kB);
  place(kB, plain_scene(300), ASD_ATTR_SKIP);
  as_start(&rec, kA);
  pass(6);
  ASSERT_EQ(rec.id, kB);
  EXPECT_FLOAT_EQ(rec.vista_ratio, 1);
  EXPECT_FLOAT_EQ(rec.total_frame, 6);
  world.cab[0].start = true;
  pass();
  EXPECT_TRUE(rec.flag & AS_FLAG_SKIPPED);
}

TEST_F(Player, SkipIdChainsToTheSkipScene) {
  place(kA, plain_scene(300), ASD_ATTR_SKIP);
  place(kB, plain_scene(300));
  as_start(&rec, kA);
  pass();
  rec.skip_id = kB;
  press_at(70);
  EXPECT_EQ(rec.stat, AS_STAT_SKIP_NEXT);
  pass();
  EXPECT_EQ(rec.id, kB);
}

TEST_F(Player, EndlessRepeatRerunsTheHooksAndKeepsCounting) {
  place(kA, plain_scene(10, {fixtures::as_cmd(5, 3)}));
  install_hooks(kA);
  as_start(&rec, kA);
  rec.repeat = -1;
  pass(35);
  EXPECT_EQ(hooks.init, 4);
  EXPECT_EQ(hooks.dest, 3);
  EXPECT_EQ(hooks.codes.size(), 4u);  // the command list rewinds each time
  EXPECT_FLOAT_EQ(rec.total_frame, 35);
  EXPECT_NE(as_check(&rec), 0);
}

TEST_F(Player, EndStopHoldsTheLastFrame) {
  place(kA, plain_scene(10));
  install_hooks(kA);
  as_start(&rec, kA);
  rec.flag |= AS_FLAG_ENDSTOP;
  pass(20);
  EXPECT_EQ(rec.stat, AS_STAT_HOLD);
  EXPECT_FLOAT_EQ(rec.frame, 10);
  EXPECT_EQ(hooks.ctrl, 20);
  EXPECT_TRUE(as_start(&rec, kA));  // a held scene gives way to a new request
}

TEST_F(Player, RequestDuringPlayIsRefused) {
  place(kA, plain_scene(100));
  place(kB, plain_scene(100));
  EXPECT_FALSE(as_start(&rec, 0));
  ASSERT_TRUE(as_start(&rec, kA));
  pass(3);
  EXPECT_FALSE(as_start(&rec, kB));
  EXPECT_EQ(rec.id, kA);
  rec.flag |= AS_FLAG_CANCEL;
  EXPECT_TRUE(as_start(&rec, kB));
}

TEST_F(Player, LetterBoxAndCommonAlpha) {
  place(kA, plain_scene(20));
  as_start(&rec, kA);
  for (int i = 1; i <= 15; ++i) {
    reset_sprite();
    pass();
    EXPECT_NEAR(rec.vista_ratio, i / 15.0f, 1e-5) << i;
    EXPECT_NEAR(get_vistaframe(), i / 15.0f, 1e-5) << i;
    EXPECT_NEAR(get_common_alpha(), (1 - i / 15.0f) * 0.75f, 1e-5) << i;
  }
  pass(5);
  reset_sprite();
  pass();  // the finish
  EXPECT_FALSE(rec.flag & AS_FLAG_ACTIVE);
  EXPECT_NEAR(rec.vista_ratio, 0.9f, 1e-5);
  EXPECT_NEAR(get_common_alpha(), 0.1f, 1e-5);
  pass(9);
  EXPECT_NEAR(rec.vista_ratio, 0, 1e-5);
  set_common_alpha(1);
}

TEST_F(Player, FinishPutsTheSharedSettingsBack) {
  place(kA, plain_scene(10));
  as_start(&rec, kA);
  pass(2);
  world.cab[0].skip_word = 5;
  as_finish(&rec);
  ctrl_global_time(nullptr);
  EXPECT_FLOAT_EQ(get_global_time_ratio(), 1);
  EXPECT_EQ(world.cab[0].skip_word, 0u);
  EXPECT_EQ(rec.flag, u32(AS_FLAG_VISTA));
  EXPECT_EQ(rec.finished, kA);
}

TEST_F(Player, StaleHandlesAreRefused) {
  place(kA, plain_scene(10));
  install_hooks(kA);
  as_start(&rec, kA);
  pass(3);
  const ASHD h = hooks.last;
  ASSERT_NE(as_resolve(h), nullptr);
  EXPECT_EQ(as_sub_get_intframe(h), 3);
  ASSERT_NE(as_sub_alloc_work(h, 64), nullptr);
  ASSERT_NE(as_sub_alloc_work(h, 32), nullptr);  // the first area is freed, not leaked
  EXPECT_EQ(as_sub_alloc_work(h, 0), as_sub_work(h));
  EXPECT_EQ(as_sub_close_track(h, 5, true), 0);
  EXPECT_EQ(as_sub_close_track(h, 0, true), 1);
  EXPECT_EQ(as_sub_get_track_id(AsTrackRef{h, 0}), 0);
  EXPECT_EQ(as_sub_get_track_id(AsTrackRef{h, 1}), -1);
  as_finish(&rec);
  EXPECT_EQ(as_resolve(h), nullptr);
  EXPECT_EQ(as_sub_work(h), nullptr);
  EXPECT_EQ(as_sub_get_intframe(h), 0);
  EXPECT_EQ(as_sub_set_skip_id(h, kB), 0);
}

// Two cabinets in one process on a shared fake link: start pressed on one
// makes both skip in the same frame.
class GroupSkip : public Player {
 protected:
  void SetUp() override {
    Player::SetUp();
    as_open_record(&other, cabinet_env(1));
    place(ASID_H010A010, plain_scene(600), 0x181);
    world.linked = true;
    as_start(&rec, ASID_H010A010);
    as_start(&other, ASID_H010A010);
  }
  void TearDown() override {
    as_close_record(&other);
    Player::TearDown();
  }
  AUTOSCN other;
};

TEST_F(GroupSkip, BothCabinetsSkipInTheSameFrame) {
  int skipped[2] = {-1, -1};
  for (int f = 1; f <= 90; ++f) {
    world.cab[0].start = f == 70;
    ctrl_autoscene(&rec);
    ctrl_autoscene(&other);
    if (skipped[0] < 0 && (rec.flag & AS_FLAG_SKIPPED)) skipped[0] = f;
    if (skipped[1] < 0 && (other.flag & AS_FLAG_SKIPPED)) skipped[1] = f;
    ++world.now;
  }
  EXPECT_GT(skipped[0], 70);
  EXPECT_EQ(skipped[0], skipped[1]);
}

TEST_F(GroupSkip, SkipsWhenThePartnerLeavesTheGroup) {
  for (int f = 0; f < 10; ++f) {
    ctrl_autoscene(&rec);
    ctrl_autoscene(&other);
  }
  as_finish(&other);
  pass();
  EXPECT_FALSE(rec.flag & AS_FLAG_SKIPPED);  // agreed first: two frames ahead
  EXPECT_EQ(world.cab[0].skip_word, 0x8001u);
  pass(2);
  EXPECT_TRUE(rec.flag & AS_FLAG_SKIPPED);
}

// The task and its public requests.
class PlayerTask : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    init_task(nullptr, nullptr);
  }
  void TearDown() override {
    dest_task();
    SceneTest::TearDown();
  }
};

TEST_F(PlayerTask, RequestsAndQueries) {
  EXPECT_EQ(check_autoscene(), 0);
  EXPECT_FALSE(start_autoscene(kA));
  EXPECT_FLOAT_EQ(get_autoscene_frame(), -1);
  place(kA, plain_scene(10));
  entry_task_autoscene(0);
  EXPECT_GE(get_autoscene_camera(), 0);
  EXPECT_TRUE(start_autoscene(kA));
  ctrl_task();
  EXPECT_EQ(check_autoscene(), kA);
  EXPECT_TRUE(is_autoscene_active());
  EXPECT_FALSE(start_autoscene(kB));
  set_autoscene_endstop(1);
  for (int i = 0; i < 12; ++i) ctrl_task();
  EXPECT_TRUE(is_autoscene_endframe());
  EXPECT_FLOAT_EQ(get_autoscene_max_frame(), 10);
  set_autoscene_endstop(0);
  EXPECT_EQ(check_autoscene(), 0);
  ctrl_task();
  EXPECT_EQ(check_autoscene_finished(kA), 1);
  EXPECT_EQ(check_autoscene_finished(kB), -1);
  EXPECT_FALSE(is_autoscene_active());
  ctrl_task();
  EXPECT_EQ(check_autoscene_finished(kA), 0);
}

// A paused frame step still runs effects, filters and actions; only the
// control hook waits.
TEST_F(PlayerTask, PausedSceneKeepsItsDepthOfField) {
  entry_task_effect_filter(0);
  Filter* f = get_filter_work();
  ASSERT_NE(f, nullptr);
  place(ASID_H010A010, plain_scene(300));  // depth of field on from frame 0
  install_hooks(ASID_H010A010);
  ASSERT_TRUE(as_start(&rec, ASID_H010A010));
  pass(3);
  ASSERT_TRUE(rec.b_flt_dof);
  rec.flag |= AS_FLAG_PAUSE;
  const int ctrl = hooks.ctrl;
  for (int i = 0; i < 3; ++i) {
    f->request_count = 0;
    pass();
    ASSERT_EQ(f->request_count, 1) << i;
    EXPECT_EQ(f->request[0].type, FILTER_TYPE_DEPTHOFFIELD);
  }
  EXPECT_EQ(hooks.ctrl, ctrl);
  as_finish(&rec);
}
