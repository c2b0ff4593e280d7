#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "core/main.h"
#include "core/system.h"
#include "core/task.h"
#include "fixtures/fake_clock.h"
#include "platform/clock.h"

namespace {

using fixtures::fake_clock;
uint64_t& fake_now = fixtures::fake_now();
uint64_t& fake_step = fixtures::fake_step();

int blanks = 0;
void count_blank() { ++blanks; }

class FrameClock : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_now = 1000000;
    fake_step = 0;
    platform::set_clock(fake_clock);
    init_system_work();
    set_vblank_callback(count_blank);
    blanks = 0;
  }
  void TearDown() override { platform::set_clock(nullptr); }

  // Syncs with the counter as a frame step would, then starts a new frame.
  void align() {
    fake_step = 10;
    wait_vsync(1);
    start_frame_process();
    blanks = 0;
  }

  // Starts a frame whose previous frame took `us` microseconds.
  void frame(uint32_t us) {
    fake_now += us;
    start_frame_process();
  }
};

// However long the wait, the exit flag ends it within a blank.
TEST_F(FrameClock, TheExitFlagEndsALongVblankWait) {
  init_application(0, nullptr);
  align();
  set_vblank_callback([] {
    if (++blanks == 3) set_exit_flag();
  });
  wait_vsync(100000);
  EXPECT_EQ(blanks, 3);
  init_application(0, nullptr);
  set_vblank_callback(count_blank);
}

TEST_F(FrameClock, OverrunIsPaidBackByShortFrames) {
  struct Case {
    std::vector<uint32_t> frames;
    std::vector<uint32_t> over;
    std::vector<int> count;
  };
  const Case cases[] = {
      {{20000, 20000, 10000}, {3333, 6666, 0}, {0, 0, 0}},
      {{60000}, {9999}, {2}},
      {{16667, 16666, 16668}, {0, 0, 1}, {0, 0, 0}},
      {{33334, 16000}, {0, 0}, {1, 0}},
  };
  for (const Case& c : cases) {
    SetUp();
    frame(0);  // first frame: no bookkeeping
    for (size_t i = 0; i < c.frames.size(); ++i) {
      frame(c.frames[i]);
      EXPECT_EQ(get_system_work()->time_over, c.over[i]) << "frame " << i;
      EXPECT_EQ(get_over_count(), c.count[i]) << "frame " << i;
    }
  }
}

TEST_F(FrameClock, LongStallIsForgivenAfterFiveMissedFrames) {
  frame(0);
  frame(16667 * 6 + 500);
  EXPECT_EQ(get_over_count(), 5);
  EXPECT_GT(get_system_work()->time_over, 0u);
  frame(16667);
  EXPECT_EQ(get_over_count(), 0);
  EXPECT_EQ(get_system_work()->time_over, 0u);
}

TEST_F(FrameClock, CatchUpPassesFollowTheOverrunUpToFour) {
  init_task(nullptr, nullptr);
  frame(0);
  const struct {
    uint32_t us;
    int passes;
  } cases[] = {{16000, 1}, {60000, 3}, {16667 * 10, 5}};
  for (const auto& c : cases) {
    frame(c.us);
    ctrl_task();
    EXPECT_EQ(get_task_loop_count(), c.passes) << c.us;
    frame(16667 * 0);  // a zero frame pays back at most one interval
  }
  dest_task();
}

TEST_F(FrameClock, ShortFrameWaitsExactlyOneBlank) {
  align();
  fake_now += 5000;  // work shorter than one interval
  wait_vsync(1);
  EXPECT_EQ(get_fault_count(), 0);
  EXPECT_EQ(blanks, 1);
}

TEST_F(FrameClock, LateFrameCountsFaultAndStillWaitsOneBlank) {
  align();
  fake_now += 2 * 16667 + 100;  // work spanned two blanks
  wait_vsync(1);
  EXPECT_EQ(get_fault_count(), 2);
  EXPECT_EQ(blanks, 3);
}

TEST_F(FrameClock, WaitOfTwoWaitsTwoBlanks) {
  align();
  wait_vsync(2);
  EXPECT_EQ(get_fault_count(), 0);
  EXPECT_EQ(blanks, 2);
}

// The video-sync count is the blanks' own grid (16,666.67 us apart), read
// afresh: it moves on inside a frame that overruns, and the wait stops on it.
TEST_F(FrameClock, TheVideoSyncCountIsTheGridTheWaitStopsOn) {
  const uint64_t origin = fake_now;  // the counter's first reading was at set-up
  const struct {
    uint32_t us;
    u32 count;
  } cases[] = {{0, 0}, {16666, 0}, {16667, 1}, {49999, 2}, {50000, 3}, {1000000, 60}};
  for (const auto& c : cases) {
    fake_now = origin + c.us;
    EXPECT_EQ(get_video_sync_count(), c.count) << c.us;
  }
  fake_now += 2 * 16667;  // a frame's work over two blanks
  EXPECT_EQ(get_video_sync_count(), 62u);
  fake_step = 10;
  wait_vsync(1);
  EXPECT_EQ(get_video_sync_count(), 63u);
  EXPECT_EQ(get_system_work()->video_sync, 63u);
}


// With a pause on the injected clock the wait for the blank sleeps on it:
// a frame's wait polls a few hundred times, not once a microsecond, and
// still ends at the blank.
int clock_reads = 0;
uint64_t counted_clock() {
  ++clock_reads;
  return fake_clock();
}
TEST_F(FrameClock, AWaitSleepsOnAnInjectedClockThatHasAPause) {
  fake_step = 1;
  platform::set_clock(counted_clock, fixtures::fake_pause);
  wait_vsync(1);
  start_frame_process();
  blanks = clock_reads = 0;
  const uint64_t start = fake_now;
  wait_vsync(1);
  EXPECT_EQ(blanks, 1);
  EXPECT_LT(clock_reads, 400);
  EXPECT_GE(fake_now - start, 16000u);
  EXPECT_LT(fake_now - start, 16667u + 200u);
}
// Each blank comes after the wait's last poll that still read the count
// before it: the floor of a blank it waited for is within a poll of it,
// however long the poll that spans it sleeps, and the later blanks' floors
// keep on the 60 Hz grid, never past a blank, less a drift allowance a
// frame. Where the wait lost its core well before the blank, the floor
// carried from the blank before stands.
uint64_t early_us = 0, oversleep_us = 0;
void oversleeping_pause(uint32_t us) {
  // The counter's grid from 1,000,000 us, where the test starts it.
  const uint64_t grid = (fake_now - 1000000) * 60 / 1000000;
  const uint64_t next = 1000000 + ((grid + 1) * 1000000 + 59) / 60;
  fake_now += us;
  if (oversleep_us > 0 && fake_now + early_us >= next) fake_now = next + oversleep_us;
}
TEST_F(FrameClock, TheFloorOfEachBlankIsTheWaitsLastPollBeforeIt) {
  platform::set_clock(fake_clock, oversleeping_pause);
  init_system_work();  // the counter counts from here: blank k at 1,000,000 + ceil(k x 16,666.67)
  auto blank = [](u32 k) { return u32(1000000 + (uint64_t(k) * 1000000 + 59) / 60); };
  EXPECT_EQ(get_vblank_floor(1), 1000000u) << "the count read at the start";
  const struct {
    uint32_t work_us, early_us, oversleep_us;
    int within_us;  // of its blank
  } cases[] = {{5050, 0, 0, 100},           {16000, 0, 0, 100},    {3333, 0, 12000, 100},
               {100, 0, 700, 100},          {16500, 0, 3000, 100}, {2000, 4000, 6000, 100 + 22},
               {7000, 9000, 1000, 100 + 44}};
  for (const auto& c : cases) {
    fake_now += c.work_us;
    early_us = c.early_us;
    oversleep_us = c.oversleep_us;
    const u32 before = get_video_sync_count();
    wait_vsync(1);
    const u32 k = get_video_sync_count();
    ASSERT_EQ(k, before + 1) << c.work_us;
    const u32 floor = get_vblank_floor(k);
    EXPECT_LT(floor, blank(k)) << c.work_us;
    EXPECT_GE(floor + u32(c.within_us), blank(k))
        << c.work_us << ": within " << c.within_us << " us of its blank";
    // On the grid less the allowance, for a display a little faster than 60 Hz.
    EXPECT_EQ(get_vblank_floor(k + 1), floor + 16666 - 20);
    EXPECT_EQ(get_vblank_floor(k + 60), floor + 1000000 - 60 * 20);
    for (u32 n : {1u, 2u, 59u, 60u, 600u}) {
      EXPECT_LE(get_vblank_floor(k + n), blank(k + n)) << c.work_us << " then " << n;
      EXPECT_GE(get_vblank_floor(k + n) + u32(c.within_us) + 2 + 20 * n, blank(k + n))
          << c.work_us << " then " << n;
    }
  }
  early_us = oversleep_us = 0;
}

// A counter that comes back behind the count the loop recorded (its source
// changed, or it started again) gave no blanks while the frame worked: the
// frame waits its blank on the counter as it now stands, and the next frame
// counts on from there.
TEST_F(FrameClock, ACounterBehindTheRecordedOneGivesNoBlanksAndTheWaitGoesOn) {
  align();
  fake_now += 10 * 1000000;  // the loop has counted 600 blanks more
  fake_step = 10;
  wait_vsync(1);
  platform::reset_video_sync();  // the counter starts again from 0
  start_frame_process();
  blanks = 0;
  // A catch-up that ran on to where the counter wraps round would call the
  // blank a few billion times: it stops the test at once instead.
  set_vblank_callback([] {
    if (++blanks > 100) throw std::runtime_error("blanks counted past the counter");
  });
  EXPECT_NO_THROW(wait_vsync(1));
  EXPECT_LE(blanks, 1);
  start_frame_process();
  blanks = 0;
  EXPECT_NO_THROW(wait_vsync(1));
  EXPECT_EQ(blanks, 1) << "one blank waited on the counter as it stands";
  EXPECT_EQ(get_fault_count(), 0);
  set_vblank_callback(count_blank);
}

TEST_F(FrameClock, ClockDifferencesSurviveTheWrap) {
  fake_now = 0xFFFFFF00u;
  u32 t = get_cpu_timer();
  fake_now = 0x100000100ull;
  EXPECT_EQ(get_cpu_elapsed(t), 0x200u);
  EXPECT_EQ(split_cpu_elapsed(nullptr), 0u);
  u32 mark = get_cpu_timer();
  fake_now += 42;
  EXPECT_EQ(split_cpu_elapsed(&mark), 42u);
  EXPECT_EQ(mark, get_cpu_timer());
}

TEST_F(FrameClock, PowerOnTimeKeepsCountingPastTheThirtyTwoBitWrap) {
  init_application(0, nullptr);
  for (int i = 0; i < 5; ++i) {
    fake_now += 1000ull * 1000000ull;  // 1,000 s per step
    app_frame_counters();
  }
  EXPECT_EQ(get_power_on_time_us(), 5000ull * 1000000ull);
  EXPECT_EQ(get_power_on_timer(), u32(5000.0 / 0.016666668));
  EXPECT_EQ(get_main_timer(), 5u);
}

TEST(FrameUnits, ConversionsTruncateTowardZero) {
  init_system_work();
  EXPECT_EQ(sec2frm(0.5f), 30);
  EXPECT_EQ(sec2frm(-0.5f), -30);
  EXPECT_EQ(sec2frm(1.0f), 60);
  EXPECT_EQ(frm2seci(59), 0);
  EXPECT_EQ(frm2seci(60), 1);
  EXPECT_FLOAT_EQ(frm2sec(30), 0.5f);
  EXPECT_FLOAT_EQ(frmdt(), 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(frmdt(2.0f), 2.0f / 60.0f);
  EXPECT_EQ(get_vblank_intvl(), 16667u);
  EXPECT_EQ(sys_kswap_collect(3), 0);  // no library configured
}

}  // namespace
