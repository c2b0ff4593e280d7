/*
 * Checks that recorded input files replace the live input of port 0, and that recording writes
 * files which play back the same. ReplayBuilder writes a file, replay_switch or
 * start_switch_override opens it and returns its frame count, and each frame() then plays one
 * record, while get_switch_org keeps showing the live input. Recording runs the other way: start,
 * drive keys through frames, finish, then read the file. File names are relative and the replay
 * state outlives a call, so the fixture gives each test its own working directory.
 */
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/memheap.h"
#include "fixtures/bytes.h"
#include "fixtures/replay_builder.h"
#include "io/input_passes.h"
#include "io/switch.h"

namespace {

using fixtures::ReplayBuilder;
using input_test::InputPasses;

// Runs in a fresh working directory with rom/ and debug/ (the cwd is restored).
class Replay : public InputPasses {
 protected:
  // The old directory is saved and the new one entered before anything is created or opened,
  // because rom/ and debug/ are relative paths.
  void SetUp() override {
    ASSERT_NE(getcwd(old_cwd_, sizeof old_cwd_), nullptr);
    dir_ = fixtures::make_temp_dir("replay");
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    mkdir("rom", 0755);
    mkdir("debug", 0755);
    init_file_manager();
    InputPasses::SetUp();
  }
  void TearDown() override {
    InputPasses::TearDown();
    // Ends a recording that a test may have left running, before its directory goes away. The
    // checks below are EXPECTs, so the removal is still tried when the change of directory fails.
    finish_switch_sampling();
    EXPECT_EQ(chdir(old_cwd_), 0);
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  std::string dir_;
  char old_cwd_[PATH_MAX];
};

TEST_F(Replay, AThreeFrameFileDrivesPortZeroWhileTheOriginalStaysLive) {
  ASSERT_TRUE(ReplayBuilder()
                  .frame(0x200, 0.5f, -0.5f, 1.0f)  // gun
                  .frame(0x600, -1.0f, 0.25f, -1.0f)
                  .frame(0x1)
                  .write("rom/smpdat3.bin"));
  key_down('c');  // live: KALDER button
  EXPECT_EQ(replay_switch(3), 3);
  EXPECT_FALSE(is_replay_switch_finished());

  struct Expect {
    uint32_t now;
    float x, y, throttle;
  };
  // The bits read back are not the bits in the file: 0x200 comes out as 0x100 and 0x600 as 0x300,
  // while 0x1 stays 0x1.
  const Expect frames[] = {
      {0x100, 0.5f, -0.5f, 1.0f}, {0x300, -1.0f, 0.25f, -1.0f},
      {0x1, 0.0f, 0.0f, 0.0f},    {0, 0.0f, 0.0f, 0.0f},  // used up: zero, centred
      {0, 0.0f, 0.0f, 0.0f},
  };
  int i = 0;
  for (const Expect& e : frames) {
    SCOPED_TRACE(i++);
    frame();
    EXPECT_EQ(get_switch(0)->now, e.now);
    EXPECT_EQ(get_switch_imm(0)->now, e.now);
    EXPECT_NEAR(get_switch_analog(0, 6), e.x, 1e-4f);
    EXPECT_NEAR(get_switch_analog(0, 7), e.y, 1e-4f);
    EXPECT_NEAR(get_switch_analog(0, 8), e.throttle, 1e-4f);
    EXPECT_EQ(get_switch_org(0)->now, 0x400u) << "the pre-replay view shows the live key";
    // i was already raised in the trace line, so it is 1 in the first pass and equals the passes
    // for which bit 10 (0x400, the live key) has been held.
    EXPECT_EQ(get_switch_org(0)->hold[10], i);
  }
  EXPECT_TRUE(is_replay_switch_finished());
  EXPECT_EQ(get_switch(0)->trg, 0u);
  // Stopping hands port 0 back to the live input.
  EXPECT_EQ(replay_switch(-1), 0);
  frame();
  EXPECT_EQ(get_switch(0)->now, 0x400u);
  EXPECT_TRUE(is_replay_switch_finished());
}

TEST_F(Replay, EdgesAndActionsFollowTheRecordedStream) {
  ASSERT_TRUE(ReplayBuilder().frame(0).frame(0x200).frame(0x200).frame(0).write("rom/smpdat1.bin"));
  ASSERT_EQ(replay_switch(1), 4);
  std::vector<int> fired, held;
  for (int f = 0; f < 4; ++f) {
    frame();
    fired.push_back(is_switch_action(0, 0));
    held.push_back(is_switch_action(0, 1));
  }
  // The stream is up, down, down, up: the first query answers only in the frame where the bit
  // appears, the second for as long as it stays down.
  EXPECT_EQ(fired, (std::vector<int>{0, 1, 0, 0}));
  EXPECT_EQ(held, (std::vector<int>{0, 1, 1, 0}));
}

TEST_F(Replay, OnlyStickThrottleAndBitsAreReplaced) {
  ASSERT_TRUE(ReplayBuilder().raw(0x200, 0, 65535, 32767).write("rom/smpdat2.bin"));
  ASSERT_EQ(replay_switch(2), 1);
  glut_mouse_callback(0, GLUT_DOWN, 100, 100);
  // The drag of 32 pixels gives the 0.25 expected in analog[6]. That raw index is not the 6 of
  // get_switch_analog, which returns the replayed stick.
  glut_motion_callback(132, 100);  // drag: channels 6 and 7 stay live
  frame();
  const tag_SwData* sw = get_switch(0);
  EXPECT_EQ(sw->now, 0x100u) << "the live mouse button is replaced too";
  EXPECT_FLOAT_EQ(sw->analog[0], -1.0f);
  EXPECT_FLOAT_EQ(sw->analog[1], 1.0f);
  // 32767 is the stored centre but need not decode to exactly zero, so the builder's own decoding
  // gives the expected value.
  EXPECT_NEAR(sw->analog[3], ReplayBuilder::decode(32767), 1e-6f);
  EXPECT_FLOAT_EQ(sw->analog[6], 0.25f);
  EXPECT_EQ(get_switch(1)->now, 0x800u) << "other ports stay live";
}

TEST_F(Replay, PauseHoldsTheLastReplayedFrame) {
  ASSERT_TRUE(ReplayBuilder().frame(0x200).frame(0x400).frame(0x800).write("rom/smpdat4.bin"));
  ASSERT_EQ(replay_switch(4), 3);
  pause_replay_switch(true);
  frame();
  EXPECT_EQ(get_switch(0)->now, 0x100u) << "paused before the first frame: the first frame shows";
  pause_replay_switch(false);
  frame();
  EXPECT_EQ(get_switch(0)->now, 0x100u);
  pause_replay_switch(true);
  frames(5);
  EXPECT_EQ(get_switch(0)->now, 0x100u);
  // Hold counts passes, not records: one paused before the start, one played and five paused make
  // 7, all showing the first record.
  EXPECT_EQ(get_switch(0)->hold[8], 7);
  pause_replay_switch(false);
  frame();
  EXPECT_EQ(get_switch(0)->now, 0x200u);
  frame();
  EXPECT_EQ(get_switch(0)->now, 0x400u);
  // The replay counts as finished as soon as the last record is played, while the port still shows
  // it.
  EXPECT_TRUE(is_replay_switch_finished());
}

TEST_F(Replay, FileLookupOrderAndFrameCount) {
  struct Case {
    std::string path;
    size_t frames, tail;
    int no;
    int expect;
  };
  // A record takes 12 bytes and an incomplete one at the end is ignored, so 13 bytes give one
  // frame and 11 give none.
  const Case cases[] = {
      {"rom/smpdat5.bin", 2, 0, 5, 2},
      {"rom/smpdat5.bin", 1, 1, 5, 1},  // 13 bytes: one frame
      {"rom/smpdat5.bin", 0, 11, 5, 0},
      {"rom/smpdat12345.bin", 3, 0, 12345, 0},  // the number is taken modulo 10000
      {"rom/smpdat2345.bin", 3, 0, 12345, 3},
      {"debug/smpdat6.bin", 4, 0, 6, 4},       // falls back to the debug directory
      {"debug/smpdat234.bin", 2, 0, 1234, 2},  // ... where the number is taken modulo 1000
      {"debug/smpdat.bin", 5, 0, -1, 0},       // a negative number stops
      {"rom/smpdat.bin", 5, 0, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " " + std::to_string(c.no));
    ReplayBuilder b;
    for (size_t i = 0; i < c.frames; ++i) b.frame(uint32_t(i));
    b.tail(c.tail);
    ASSERT_TRUE(b.write(c.path));
    EXPECT_EQ(replay_switch(c.no), c.expect);
    EXPECT_EQ(is_replay_switch_finished(), c.expect == 0);
    // Stopping the replay and deleting the file lets the next case find only the file it writes
    // itself.
    finish_switch_override();
    unlink(c.path.c_str());
  }
  // The development file, number -1: only debug/smpdat.bin.
  ASSERT_TRUE(ReplayBuilder().frame(1).frame(2).write("debug/smpdat.bin"));
  EXPECT_EQ(start_switch_override(), 2);
  frame();
  EXPECT_EQ(get_switch(0)->now, 0x1u);
  finish_switch_override();
  frame();
  EXPECT_EQ(get_switch(0)->now, 0u);
  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // Only the last path component is compared, since getcwd returns a path with symbolic links
  // resolved, which dir_ may not be.
  EXPECT_EQ(std::string(cwd).substr(std::string(cwd).rfind('/') + 1), dir_.substr(dir_.rfind('/') + 1))
      << "the debug directory was left again";
}

TEST_F(Replay, AMissingFileGivesNoReplay) {
  EXPECT_EQ(replay_switch(77), 0);
  EXPECT_TRUE(is_replay_switch_finished());
  key_down('z');
  frame();
  EXPECT_EQ(get_switch(0)->now, 0x100u);
}

TEST_F(Replay, RestartingAReplayStartsFromTheFirstFrame) {
  ASSERT_TRUE(ReplayBuilder().frame(0x200).frame(0x400).write("rom/smpdat9.bin"));
  ASSERT_EQ(replay_switch(9), 2);
  frame();
  // One record is still unplayed here; carrying on instead of restarting would show 0x200 below.
  ASSERT_EQ(replay_switch(9), 2);
  frame();
  EXPECT_EQ(get_switch(0)->now, 0x100u);
}

TEST_F(Replay, RecordingWritesWhatTheReplayPlaysBack) {
  ASSERT_NE(start_switch_sampling(), 0);
  // A recording holds ten minutes.
  EXPECT_EQ(get_switch_manager()->sampling.frame_max, 36000);
  key_down('z');
  frame();
  key_down('x');
  frame();
  key_up('z');
  // This adds three records, the normal pass and two catch-up passes, hence the three 0x400
  // entries in the expected file.
  frame(2);  // catch-up passes are recorded as frames too
  key_up('x');
  frame();
  finish_switch_sampling();
  std::vector<uint8_t> got = fixtures::read_file("debug/smpdat.bin");
  ReplayBuilder want;
  // Centred channels are stored as 32767.
  const uint16_t c = 32767;
  want.raw(0x200, c, c, c).raw(0x600, c, c, c);
  want.raw(0x400, c, c, c).raw(0x400, c, c, c).raw(0x400, c, c, c).raw(0, c, c, c);
  EXPECT_EQ(got, want.bytes());

  // Numbered recording, played back from the debug directory.
  ASSERT_NE(record_switch(1042), 0);
  key_down('v');
  frame();
  key_up('v');
  frame();
  EXPECT_EQ(record_switch(-1), 0);
  // The number is taken modulo 1000, so 1042 is written as 42, and two records of 12 bytes make
  // 24.
  ASSERT_EQ(fixtures::read_file("debug/smpdat42.bin").size(), 24u);
  ASSERT_EQ(replay_switch(42), 2);
  frame();
  EXPECT_EQ(get_switch(0)->now, 0x800u);
  // The key is up by now, so the 0x800 above can only come from the file.
  EXPECT_EQ(get_switch_org(0)->now, 0u);
}

TEST_F(Replay, ExportWithoutRecordingWritesNothing) {
  export_switch_sampling();
  finish_switch_sampling();
  struct stat st;
  EXPECT_NE(stat("debug/smpdat.bin", &st), 0);
}

TEST_F(Replay, ExportDoesNotFollowASymlink) {
  // The link's target is relative to debug/, so it names "victim" in the working directory. That
  // file does not exist, and a write through the link would create it, which the stat below would
  // notice.
  ASSERT_EQ(symlink("../victim", "debug/smpdat.bin"), 0);
  ASSERT_NE(start_switch_sampling(), 0);
  frame();
  finish_switch_sampling();
  struct stat st;
  EXPECT_NE(stat("victim", &st), 0);
}

}  // namespace
