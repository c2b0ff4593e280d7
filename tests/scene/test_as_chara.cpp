// CHARA tracks with real characters: visibility groups, motions started by
// command, a late motion record, a paused scene.
#include <gtest/gtest.h>

#include <cstring>

#include "as_harness.h"
#include "camera/camera.h"
#include "camera/motion_env.h"
#include "chara/rob.h"
#include "core/task.h"

namespace {

using fixtures::as_cmd;

// Plays scenes with a CHARA track against the real character code and checks the robot that the
// track drives. SetUp starts the task system and the character task and opens the record; start
// builds a scene, puts it in the table row kId and runs its first frame; pass steps the player and
// the tasks together. The row points into members of the fixture, and TearDown closes the record
// before it restores the table and ends the tasks.
constexpr int kId = ASID_TEST;

uint32_t f2u(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

class Characters : public MotionEnv {
 protected:
  void SetUp() override {
    MotionEnv::SetUp();
    start_playback();
    init_task(nullptr, nullptr);
    entry_task_rob();
    std::memcpy(saved_, autoscene_data_table, sizeof saved_);
    // With empty hook sets no scene code interferes with the tracks under test; TearDown brings
    // the real ones back with reset_as_func_table.
    for (AsFuncSet& f : as_func_table) f = AsFuncSet{};
    as_open_record(&rec, astest::cabinet_env(0));
  }
  void TearDown() override {
    as_close_record(&rec);
    std::memcpy(autoscene_data_table, saved_, sizeof saved_);
    reset_as_func_table();
    dest_task();
    MotionEnv::TearDown();
  }
  // A scene whose CHARA track of group has the given commands.
  void start(uint32_t group, std::vector<fixtures::AsCommand> cmds,
             std::vector<fixtures::AsChainNode> chain = {fixtures::AsChainNode{}}) {
    fixtures::AsSceneSpec s = astest::plain_scene(600);
    fixtures::AsTrackSpec t;
    t.kind = ASD_TRK_CHARA;
    t.chara_flags = group;
    t.chara_name = "DECKCREW_01";
    t.chain = std::move(chain);
    t.seq = std::move(cmds);
    // The CHARA track goes in front of the tracks of plain_scene, because robot() and the tests
    // look for it at index 0.
    s.tracks.insert(s.tracks.begin(), t);
    // The image is kept in a member since mem_ holds a pointer to its bytes and the table row a
    // pointer to mem_; both must outlive this call.
    image_ = fixtures::build_autoscene(s);
    mem_ = AsdMemImage{image_.data(), image_.size()};
    autoscene_data_table[kId] = ASDTBL{ASDTBL_MEMORY, ASD_ATTR_NORMAL, &mem_, nullptr, 0};
    ASSERT_TRUE(as_start(&rec, kId));
    pass();
  }
  void pass(int n = 1) {
    for (int i = 0; i < n; ++i) {
      // The scene steps first, so the tasks run on what it has set for the robot in this same
      // frame.
      ctrl_autoscene(&rec);
      ctrl_task();
    }
  }
  ROB* robot() {
    AS_CHARA* c = as_track_chara(&rec, 0);
    return c ? c->robot : nullptr;
  }
  AUTOSCN rec;
  ASDTBL saved_[ASID_MAX];
  std::vector<u8> image_;
  AsdMemImage mem_{};
};

fixtures::AsCommand walk(int frame) { return as_cmd(frame, ASD_SEQ_MOTION, {1, 1, 60, f2u(0), f2u(1)}); }

TEST_F(Characters, GroupHidesWithoutLosingTheMotion) {
  start(3, {walk(2)});
  ROB* r = robot();
  ASSERT_NE(r, nullptr);
  pass(5);
  EXPECT_EQ(rob_get_motion_no(r), 1);
  EXPECT_TRUE(rob_get_flag(r) & M_ROB_DISP);
  // Bit n of the mask hides group n, so this hides group 3, the one the track was started with.
  rec.chara_group_mask |= 1u << 3;
  const float before = rob_get_motion_frame(r);
  pass(5);
  EXPECT_FALSE(rob_get_flag(r) & M_ROB_DISP);
  EXPECT_EQ(rob_get_motion_no(r), 1);
  EXPECT_GT(rob_get_motion_frame(r), before);  // the motion runs on while hidden
  rec.chara_group_mask &= ~(1u << 3);
  pass();
  EXPECT_TRUE(rob_get_flag(r) & M_ROB_DISP);
  EXPECT_EQ(rob_get_motion_no(r), 1);
}

TEST_F(Characters, GroupZeroIsNeverHidden) {
  start(0, {});
  // This mask has bit 0 set as well, so the robot stays visible only if group 0 is exempt from the
  // mask.
  rec.chara_group_mask = ~0u;
  pass(2);
  ASSERT_NE(robot(), nullptr);
  EXPECT_TRUE(rob_get_flag(robot()) & M_ROB_DISP);
}

TEST_F(Characters, LateMotionStartsThatManyFramesIn) {
  start(0, {});
  // A record of frame 1 first runs in the step of frame 2 when the scene starts late.
  const SEQHEAD head{-5, ASD_SEQ_MOTION, 0, 9};
  const u32 pay[5] = {1, 1, 60, f2u(0), f2u(1)};
  set_chara_motion(&rec, &rec.tracks[0], &head, reinterpret_cast<const u8*>(pay));
  // The record's frame is -5, so the motion has to be intframe - (-5) frames in; the upper bound
  // below leaves 1.5 frames for the pass that follows.
  const float want = float(rec.intframe + 5);
  pass();
  EXPECT_EQ(rob_get_motion_no(robot()), 1);
  EXPECT_GE(rob_get_motion_frame(robot()), want);
  EXPECT_LE(rob_get_motion_frame(robot()), want + 1.5f);
}

TEST_F(Characters, PlacedAlongTheWholeChain) {
  // Each node of the chain adds its translation; the file's child count stays 0.
  std::vector<fixtures::AsChainNode> chain(3);
  const float t[3][3] = {{1, 2, 3}, {10, 0, 0}, {0, 0, -100}};
  for (int i = 0; i < 3; ++i) std::memcpy(chain[size_t(i)].t, t[i], sizeof t[i]);
  start(0, {}, chain);
  ASSERT_NE(robot(), nullptr);
  Matrix4f m;
  rob_get_base_matrix(robot(), &m);
  // The sums over the three nodes: 1 + 10 + 0 = 11, 2 + 0 + 0 = 2 and 3 + 0 - 100 = -97.
  EXPECT_FLOAT_EQ(m.m03, 11);
  EXPECT_FLOAT_EQ(m.m13, 2);
  EXPECT_FLOAT_EQ(m.m23, -97);
}

TEST_F(Characters, ClosedByTheFileFlag) {
  start(0x80000000u, {});
  EXPECT_EQ(robot(), nullptr);
  EXPECT_FALSE(rec.tracks[0].flag & 1);
}

}  // namespace
