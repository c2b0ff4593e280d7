/*
 * Drives motion playback through integer handles: a request sets a motion, frame, loop or blend on
 * the handle, and the next ctrl_motion carries it out and evaluates the pose. Tests therefore
 * alternate requests with updates and read the state after each update. The second half adds
 * motion heads, integer lists bound to a motion number, whose header values are taken when the
 * motion starts and whose timed commands run as the frame passes them. The handle pool and the
 * head list are global, so each fixture sets them up after its base and drops them before it.
 */
#include <gtest/gtest.h>

#include "camera/motion_env.h"
#include "camera/motion_handle.h"
#include "core/matrix.h"
#include "core/pause.h"

namespace {

class MotionHandles : public MotionEnv {
 protected:
  void SetUp() override {
    MotionEnv::SetUp();
    start_playback();
    // The pool has four slots and h_ takes the first, which leaves three for PoolFull to open
    // before the pool refuses.
    mot_init_motion(4);
    h_ = mot_open();
    ASSERT_GE(h_, 0);
  }
  void TearDown() override {
    mot_dest_motion();
    MotionEnv::TearDown();
  }
  // Starts motion idx and runs until its frame is at f.
  void start(int idx) {
    // The request alone changes nothing that is playing. The update after it switches the motion
    // and evaluates frame 0.
    mot_req_mot_change(h_, get_motion(0, idx));
    ctrl_motion(h_);
  }
  int h_ = -1;
};

TEST_F(MotionHandles, OpenedHandleWithoutMotionDoesNothing) {
  ctrl_motion(h_);
  EXPECT_FALSE(mot_chk_mot_calced(h_));
  EXPECT_EQ(mot_get_mot_no(h_), -1);
  EXPECT_EQ(mot_get_nb_models(h_), 53);
}

// A frame set by hand is evaluated as it is, and the step of 1 comes with the following update.
// From 59.5 that gives 60.5, which a loop turns into 60.5 - 60 = 0.5 and a motion without loop
// cuts to 60. The wrapping update reports both an end and a start.
TEST_F(MotionHandles, LoopWrapsAndNonLoopStops) {
  start(1);
  EXPECT_TRUE(mot_chk_mot_start(h_));
  EXPECT_FLOAT_EQ(mot_get_leng(h_), 60.0f);
  mot_set_loop(h_, 1);  // the change request cleared the loop
  mot_set_frame(h_, 59.5f);
  ctrl_motion(h_);
  EXPECT_FLOAT_EQ(mot_get_frame(h_), 59.5f);
  ctrl_motion(h_);
  EXPECT_FLOAT_EQ(mot_get_frame(h_), 0.5f);
  EXPECT_TRUE(mot_chk_mot_end(h_));
  EXPECT_TRUE(mot_chk_mot_start(h_));
  EXPECT_TRUE(mot_get_motion(h_)->flag.mot_loop_trg);

  mot_set_loop(h_, 0);
  mot_set_frame(h_, 59.5f);
  ctrl_motion(h_);
  ctrl_motion(h_);
  EXPECT_FLOAT_EQ(mot_get_frame(h_), 60.0f);
  EXPECT_TRUE(mot_chk_mot_end(h_));
  ctrl_motion(h_);
  EXPECT_FLOAT_EQ(mot_get_frame(h_), 60.0f);  // stays
}

TEST_F(MotionHandles, FrameRequestsClamped) {
  start(1);
  mot_set_frame(h_, 200.0f);
  ctrl_motion(h_);
  EXPECT_FLOAT_EQ(mot_get_frame(h_), 60.0f);
  mot_set_frame(h_, 50.0f);
  ctrl_motion(h_);
  // The limit acts on a motion already beyond it: the frame falls from 50 back to 30 at the next
  // update.
  mot_set_frame_limit(h_, 30.0f);
  ctrl_motion(h_);
  EXPECT_FLOAT_EQ(mot_get_frame(h_), 30.0f);
  ctrl_motion(h_);
  EXPECT_FLOAT_EQ(mot_get_frame(h_), 30.0f);  // a non-looping motion stops at the limit
}

TEST_F(MotionHandles, ChangeAndForce) {
  start(0);
  mot_set_frame(h_, 10.0f);
  ctrl_motion(h_);
  mot_req_mot_change(h_, get_motion(0, 0));
  EXPECT_FALSE(mot_chk_mot_req(h_));  // the same motion: nothing
  mot_set_loop(h_, 1);
  // Unlike a change, a forced request restarts the motion already playing: the frame returns to 0
  // and the loop flag is cleared.
  mot_req_mot_force(h_, get_motion(0, 0));
  EXPECT_TRUE(mot_chk_mot_req(h_));
  ctrl_motion(h_);
  EXPECT_FLOAT_EQ(mot_get_frame(h_), 0.0f);
  EXPECT_FALSE(mot_get_motion(h_)->flag.loop);
  mot_req_mot_change(h_, get_motion(0, 77));  // clamped to the last motion
  ctrl_motion(h_);
  EXPECT_EQ(mot_get_mot_no(h_), get_motion(0, 2));
}

TEST_F(MotionHandles, SmoothingOverTenFrames) {
  start(0);
  // Blending needs a pose to start from, so the idle motion is evaluated before the change.
  // FirstSmoothingRequestOnlyResets shows the request without one.
  ctrl_motion(h_);
  mot_req_mot_change(h_, get_motion(0, 1));
  mot_set_smth(h_, 10.0f);
  EXPECT_FLOAT_EQ(mot_get_motion(h_)->smth.rate, 0.1f);
  ctrl_motion(h_);
  // The rate begins at 1 / 10 and the first update leaves it there. Each later update adds 0.1, so
  // update i shows 0.1 * i.
  for (int i = 2; i <= 9; ++i) {
    ctrl_motion(h_);
    EXPECT_NEAR(mot_get_motion(h_)->smth.rate, 0.1f * i, 1e-5f) << i;
  }
  // Ten additions of 0.1f need not give exactly 1, so two updates are made to be past it whichever
  // way the sum rounds.
  ctrl_motion(h_), ctrl_motion(h_);  // past 1
  EXPECT_FALSE(mot_get_motion(h_)->smth.flag & M_SMTH_ON);
  mot_req_mot_change(h_, get_motion(0, 2));
  mot_set_smth(h_, 0.5f);  // shorter than a frame: no blending
  EXPECT_EQ(mot_get_motion(h_)->smth.flag, 0);
}

TEST_F(MotionHandles, FirstSmoothingRequestOnlyResets) {
  mot_req_mot_change(h_, get_motion(0, 1));
  mot_set_smth(h_, 10.0f);  // nothing evaluated yet
  EXPECT_EQ(mot_get_motion(h_)->smth.flag, 0);
}

TEST_F(MotionHandles, HandlesChecked) {
  // The low byte of a handle is its slot and the bits above it are a generation. The list covers a
  // negative value, the first slot past the pool, the highest slot number, the right slot with
  // another generation, and slot 0 with a generation far off.
  const int bad[] = {-1, 4, 255, h_ + 256, 1 << 20};
  for (int b : bad) {
    EXPECT_EQ(mot_get_motion(b), nullptr) << b;
    mot_req_mot_change(b, 0);
    ctrl_motion(b);
    EXPECT_EQ(mot_get_mot_no(b), -1);
    EXPECT_EQ(mot_get_matrix(b, 0), nullptr);
  }
  mot_close(h_);
  EXPECT_EQ(mot_get_motion(h_), nullptr);  // stale
  int again = mot_open();
  EXPECT_NE(again, h_);  // same slot, new generation
  EXPECT_EQ(again & 0xFF, h_ & 0xFF);
  h_ = again;
}

TEST_F(MotionHandles, PoolFull) {
  for (int i = 1; i < 4; ++i) EXPECT_GE(mot_open(), 0);
  EXPECT_EQ(mot_open(), MOT_HANDLE_NONE);
}

// Without a head list the queries still answer: no flag bits, and -1 for the stance and the sound
// cue, which tells "none" from a value of 0.
TEST_F(MotionHandles, NoMotionHeads) {
  start(1);
  EXPECT_EQ(get_mothead(get_motion(0, 1)), nullptr);
  EXPECT_EQ(mot_chk_motd_flag(h_), 0u);
  EXPECT_EQ(mot_get_motd_kamae(h_), -1);
  EXPECT_EQ(mot_chk_motd_se(h_), -1);
}

TEST_F(MotionHandles, WalkMovesTheHip) {
  start(1);
  mot_set_frame(h_, 30.0f);
  ctrl_motion(h_);
  const Matrix4f* hip = mot_get_matrix(h_, hara_node_table[0]);
  ASSERT_NE(hip, nullptr);
  Vector3f p;
  hip->get(&p);
  // Frame 30 is halfway through a 60 frame walk that travels 1.2 along -z, hence -0.6.
  EXPECT_NEAR(p.z, -0.6f, 2e-3f);
  EXPECT_NEAR(p.y, 0.95f, 1e-3f);
}

// A head for the walk: kind, height, stance, heading correction, end-up
// frame, then a program of signals, a sound cue and status bits.
const i32 kWalkHead[] = {
    MHD_KIND, 0x3, MHD_HEIGHT, 1500, MHD_KAMAE, 2, MHD_REVISE, 90, MHD_ENDUP, 40, MHD_PROG_START,
    0, 0,                          // signal at frame 0
    MHPD_SE, 5, 77,                // sound cue
    MHPD_SET_STAT, 5, 0x6,         //
    MHPD_CLR_STAT, 10, 0x2,        //
    4, 12,                         // kind bit 0x20 on
    MHPD_SE, 20, 88, MHPD_SE, 20, 99,  // the frame's last cue wins
    MHD_END,
};
// Each pair is a motion number and its head, and the number must equal what get_motion(0, 1)
// returns for the walk. The pair with -1 ends the list.
const MotheadPair kHeads[] = {{1, kWalkHead}, {-1, nullptr}};

class MotionHeads : public MotionHandles {
 protected:
  void SetUp() override {
    MotionHandles::SetUp();
    set_mothead_list(kHeads);
  }
  void TearDown() override {
    // The list is a global pointer, so it is cleared here, or tests that expect no heads would
    // find the walk's.
    set_mothead_list(nullptr);
    MotionHandles::TearDown();
  }
  void at(float f) {
    mot_set_frame(h_, f);
    ctrl_motion(h_);
  }
};

TEST_F(MotionHeads, EntriesTakenAtTheStart) {
  EXPECT_EQ(get_mothead(1), kWalkHead);
  EXPECT_EQ(get_mothead(2), nullptr);
  // -1 is the list's own end mark and must not match as a motion number.
  EXPECT_EQ(get_mothead(-1), nullptr);
  start(1);
  const Motion* m = mot_get_motion(h_);
  EXPECT_EQ(mot_chk_motd_kind(h_), 0x3u);
  // Heights are stored in thousandths, 1500 for 1.5, and the heading correction in whole degrees,
  // 90 for half of pi.
  EXPECT_FLOAT_EQ(m->motd_height, 1.5f);
  EXPECT_EQ(mot_get_motd_kamae(h_), 2);
  EXPECT_NEAR(mot_get_motd_revise(h_), 1.5707963f, 1e-6f);
  EXPECT_EQ(m->motd_endup, 40);
  EXPECT_FLOAT_EQ(m->frame.endup, 40.0f);
  EXPECT_EQ(mot_chk_motd_flag(h_), 0x1u);  // frame 0's command ran in the starting update
  // A motion without a head clears them.
  start(2);
  EXPECT_EQ(mot_chk_motd_kind(h_), 0u);
  EXPECT_EQ(mot_get_motd_kamae(h_), -1);
  EXPECT_EQ(mot_chk_motd_flag(h_), 0u);
}

TEST_F(MotionHeads, ProgramRunsByFrame) {
  start(1);
  // The rows run in order on one handle. Flags and the sound cue hold only for the update that ran
  // the command, while status and kind persist. At frame 5 the cue (0x100) and the status command
  // (0x200) give 0x300; at 10, 0x6 loses bit 0x2 and leaves 0x4; at 12, kind 0x3 gains 0x20. The
  // jump from 12 to 30 runs both cues of frame 20, and 99 replaces 77's successor 88.
  const struct {
    float frame;
    u32 flag, stat, kind;
    int se;
  } cases[] = {
      {3, 0, 0, 0x3, -1},          {5, 0x300, 0x6, 0x3, 77}, {9, 0, 0x6, 0x3, -1},
      {10, 0x400, 0x4, 0x3, -1},   {12, 0x10, 0x4, 0x23, -1}, {30, 0x100, 0x4, 0x23, 99},
      {40, 0, 0x4, 0x23, -1},
  };
  for (const auto& c : cases) {
    at(c.frame);
    EXPECT_EQ(mot_chk_motd_flag(h_), c.flag) << c.frame;
    EXPECT_EQ(mot_chk_motd_stat(h_), c.stat) << c.frame;
    EXPECT_EQ(mot_chk_motd_kind(h_), c.kind) << c.frame;
    EXPECT_EQ(mot_chk_motd_se(h_), c.se) << c.frame;
  }
}

TEST_F(MotionHeads, WrapRestartsTheProgram) {
  start(1);
  mot_set_loop(h_, 1);
  // One update from frame 0 to 59.5 runs the whole program. After the wrap only the command at
  // frame 0 has run again, and the status bits it had gathered are back to 0.
  at(59.5f);
  EXPECT_EQ(mot_chk_motd_se(h_), 99);
  ctrl_motion(h_);  // wraps to 0.5
  EXPECT_TRUE(mot_chk_mot_start(h_));
  EXPECT_EQ(mot_chk_motd_flag(h_), 0x1u);
  EXPECT_EQ(mot_chk_motd_stat(h_), 0u);
}

TEST_F(MotionHeads, EndUpStopsAtTheHeadsFrame) {
  start(1);
  // The request makes the head's end-up frame the last one, so asking for 50 yields 40, and the
  // motion stays there as ended.
  mot_req_mot_endup(h_);
  at(50);
  EXPECT_FLOAT_EQ(mot_get_frame(h_), 40.0f);
  ctrl_motion(h_);
  EXPECT_FLOAT_EQ(mot_get_frame(h_), 40.0f);
  EXPECT_TRUE(mot_chk_mot_end(h_));
}

TEST_F(MotionHeads, HeaderSearchStopsAtTheProgram) {
  const i32* e = find_mothead_header(kWalkHead, MHD_ENDUP);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e[1], 40);
  EXPECT_EQ(find_mothead_header(kWalkHead, MHD_KIND), kWalkHead);
  EXPECT_EQ(find_mothead_header(kWalkHead, MHPD_SE), nullptr);  // only in the program
  // The start mark ends the search and isn't itself found as an entry. A hit points at the key,
  // with its value in the next element.
  EXPECT_EQ(find_mothead_header(kWalkHead, MHD_PROG_START), nullptr);
  EXPECT_EQ(find_mothead_header(nullptr, MHD_KIND), nullptr);
}

TEST_F(MotionHandles, NewMotionDropsTheOldEndUpRequest) {
  start(1);
  mot_req_mot_endup(h_);
  mot_req_mot_change(h_, get_motion(0, 2));
  ctrl_motion(h_);
  const Motion* m = mot_get_motion(h_);
  // Only the end-up request goes with the old motion. The open and set flags must survive the
  // change, as the handle stays in use.
  EXPECT_FALSE(m->flag.endup_req);
  EXPECT_TRUE(m->flag.open);
  EXPECT_TRUE(m->flag.set);
  EXPECT_TRUE(m->flag.is_calced);  // evaluated again in this update
}

TEST_F(MotionHandles, MoveVectorIsTheHipsTravel) {
  Vector3f v(9, 9, 9);
  ASSERT_EQ(get_motion_move_vec(get_motion(0, 1), &v), &v);
  // z is the travel over the whole motion, twice the -0.6 of frame 30. y comes back as the hip's
  // height, not as a difference, and the starting 9s show that the vector is overwritten.
  EXPECT_NEAR(v.z, -1.2f, 2e-3f);
  EXPECT_NEAR(v.y, 0.95f, 1e-3f);
  Vector3f last(0, 0, 0), clamped(0, 0, 0);
  const int n = get_motion_num(0);
  get_motion_move_vec(get_motion(0, n - 1), &last);
  get_motion_move_vec(get_motion(0, 999), &clamped);  // clamped to the last motion
  EXPECT_FLOAT_EQ(clamped.x, last.x);
  EXPECT_FLOAT_EQ(clamped.z, last.z);
  EXPECT_EQ(get_motion_move_vec(1, nullptr), nullptr);
}

}  // namespace
