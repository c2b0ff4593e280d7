#include <gtest/gtest.h>

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "cabinet/seat.h"
#include "core/config.h"
#include "core/debug.h"
#include "core/memheap.h"
#include "core/printer.h"
#include "core/screen.h"
#include "core/system.h"
#include "core/task.h"
#include "fixtures/bytes.h"
#include "fixtures/process.h"
#include "render/sprite.h"
#include "seat_rig.h"

namespace {

using seat_test::Rig;

class Seat : public ::testing::Test {
 protected:
  void SetUp() override {
    // The driver's time is the frame loop's, on the test's clock.
    rig.loop.start();
    if (!mh_is_active()) init_heap_manager();
    init_system_work();
    init_config();
    init_task(Rig::root_pass, nullptr);
    Rig::current() = &rig;
    env = Rig::env();
    set_cabinet_env(&env);
    start_frame_process();  // the first frame keeps no overrun books
  }
  void TearDown() override {
    dest_task();
    set_cabinet_env(nullptr);
    Rig::current() = nullptr;
    rig.loop.stop();
  }
  void open() {
    entry_task_cabinet();
    frame();
  }
  // One frame of the frame loop, on time unless asked (the frame before it
  // overran blanks, the scheduler's books of the overrun then giving it its
  // catch-up passes; its first pass late after its blank).
  void frame(const seat_test::Loop::Frame& f = {}) {
    rig.loop.next_frame(f);
    rig.before();
    ctrl_task();
    rig.after();
  }
  // The grid frame of a clock reading, as the driver on the line counts.
  static int grid(uint32_t us) { return int(seat_test::Loop::grid(us)); }
  CabinetWork* w() { return get_cabinet_work(); }
  // Runs until pred or the limit; the frames run.
  template <class P>
  int run_until(P pred, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (pred()) return i;
      frame();
    }
    return -1;
  }
  int initialise() {
    open();
    start_cabinet();
    return run_until([&] { return is_cabinet_initialized(); }, 4000);
  }
  // Follows the aircraft: active, in state 3.
  void play() {
    set_cabinet_check_mode(CABINET_CHECK_SENSOR_SUSPEND | CABINET_CHECK_BELT_STOP | CABINET_CHECK_MOTION_STOP);
    set_cabinet_active(true);
    ASSERT_GE(run_until([&] { return w()->stat == 3; }, 600), 0);
  }

  Rig rig;
  CabinetEnv env;
};

TEST(SeatFrames, AreCodeWithBit7DataAndSum) {
  struct Case {
    u8 code, d0, d1;
    std::vector<u8> bytes;
  } cases[] = {
      {0x70, 0, 0, {0xF0, 0x00, 0x00, 0x70}},
      {0x7D, 0, 0, {0xFD, 0x00, 0x00, 0x7D}},
      {0x07, 200 >> 7, 200 & 0x7F, {0x87, 0x01, 0x48, 0x4E}},
      {0x07, 1, 0, {0x87, 0x01, 0x00, 0x06}},
  };
  for (const Case& c : cases) {
    u8 f[4];
    make_motor_frame(c.code, c.d0, c.d1, f);
    EXPECT_EQ(std::vector<u8>(f, f + 4), c.bytes) << int(c.code);
  }
}

TEST_F(Seat, ParserTakesStatusBytesAndRepliesAsTheDriverSendsThem) {
  struct Case {
    std::vector<std::vector<u8>> polls;
    bool valid, malformed;
    int alarm, id, value;
  } cases[] = {
      {{{0x22}}, true, false, 2, -1, -1},
      {{{0x21}}, false, true, 0, -1, -1},
      {{{0x90, 0x01, 0x05, 0x14}}, true, false, 0, 16, 133},  // header in the same poll decides
      {{{0x90}, {0x01, 0x05, 0x14}}, true, false, 5, 16, 133},
      {{{0x90, 0x01, 0x05, 0x15}}, false, true, 0, -1, -1},  // bad sum
      {{{0x91, 0x01, 0x05, 0x15}}, false, true, 0, -1, -1},  // copies agree
      {{{0xD0}}, false, true, 0, -1, -1},                    // bit 6
  };
  for (const Case& c : cases) {
    CabinetWork cw{};
    cw.response_id = cw.response_data = -1;
    for (const auto& p : c.polls) {
      rig.rx.insert(rig.rx.end(), p.begin(), p.end());
      recv_motor_response(&cw);
    }
    EXPECT_EQ((cw.flag & CF_RESPONSE) != 0, c.valid) << int(c.polls[0][0]);
    EXPECT_EQ((cw.flag & CF_RESPONSE_ERROR) != 0, c.malformed) << int(c.polls[0][0]);
    EXPECT_EQ(cw.alarm, c.alarm) << int(c.polls[0][0]);
    EXPECT_EQ(cw.response_id, c.id);
    EXPECT_EQ(cw.response_data, c.value);
    rig.rx.clear();
  }
}

TEST_F(Seat, SilentDriverGetsTheFirstCommandElevenTimesThenThreeRetriesEndInError) {
  rig.model.faults.silent = true;
  open();
  start_cabinet();
  ASSERT_GE(run_until([&] { return w()->mode == CAB_MODE_RETRY; }, 2000), 0);
  std::vector<int> f = rig.frames_of(0x7F);
  ASSERT_EQ(f.size(), 11u);
  for (size_t i = 1; i < f.size(); ++i) EXPECT_EQ(f[i] - f[i - 1], 6);
  EXPECT_EQ(rig.io_error, 0);
  ASSERT_GE(run_until([&] { return is_cabinet_error(); }, 4000), 0);
  EXPECT_EQ(rig.io_error, -104);
  EXPECT_FALSE(is_cabinet_available());
  EXPECT_FALSE(is_cabinet_initialized());
  // The error mode goes on sending its two commands.
  size_t before = rig.sent.size();
  run_until([] { return false; }, 200);
  EXPECT_GT(rig.sent.size(), before);
  EXPECT_EQ(rig.output & 0x20, 0);
}

// A window that closes in the first pass of a late frame (five grid frames
// after the driver got the command) does not put the resend on the line in
// that frame's catch-up pass; it goes out in the driver's sixth frame.
TEST_F(Seat, AWindowClosedInALateFrameResendsInTheSixthFrameNotItsCatchUpPass) {
  rig.model.faults.silent = true;
  open();
  start_cabinet();
  auto on_line = [&] {
    std::vector<int> at;
    for (const Rig::Sent& x : rig.wire)
      if (x.bytes[0] == 0xFF) at.push_back(grid(x.us));
    return at;
  };
  ASSERT_GE(run_until([&] { return !on_line().empty(); }, 200), 0);
  const int got = on_line()[0];
  ASSERT_EQ(grid(get_cpu_timer()), got) << "the port took it in this frame";
  frame();
  frame();
  frame();
  // Over a blank: 5 frames after it, its pass 3 ms late, so the scheduler's
  // books give it a catch-up pass.
  frame({1, 3000});
  ASSERT_EQ(grid(get_cpu_timer()), got + 5);
  ASSERT_EQ(get_task_loop_count(), 2) << "a catch-up pass and the regular one";
  ASSERT_EQ(on_line().size(), 1u) << "not resent in the catch-up pass";
  frame();
  const std::vector<int> at = on_line();
  ASSERT_EQ(at.size(), 2u) << "resent in the sixth frame";
  EXPECT_EQ(at[1] - at[0], 6);
}

// The answer window: an answer read up to the fifth frame after its command
// was queued (the fourth after the driver got it) acknowledges it; read a
// frame later, the command has gone out again in that frame and the late
// answer counts for nothing. The driver answers two frames after the queueing
// at the earliest: the port takes the frame in the next frame's serial pass.
class SeatWindow : public Seat, public ::testing::WithParamInterface<int> {};

TEST_P(SeatWindow, AnAnswerInTheWindowsLastFrameIsTakenAndOneLaterIsNot) {
  const int read_after = GetParam();  // frames from the send to the answer's read
  rig.answer_delay = read_after - 2;
  open();
  start_cabinet();
  ASSERT_GE(run_until([&] { return !rig.frames_of(0x7F).empty(); }, 200), 0);
  run_until([] { return false; }, 70);
  const std::vector<int> f = rig.frames_of(0x7F);
  ASSERT_FALSE(f.empty());
  if (read_after <= 5) {
    EXPECT_EQ(f.size(), 1u) << "taken " << read_after << " frames after the send";
    ASSERT_FALSE(rig.frames_of(0x7D).empty()) << "the next command follows";
    // Acknowledged in the frame it was read; the seat's release takes the next.
    EXPECT_EQ(rig.frames_of(0x7D)[0], f[0] + read_after + 2);
    ASSERT_FALSE(rig.frames_of(0x01).empty()) << "and the one after it";
    EXPECT_EQ(rig.frames_of(0x01)[0], rig.frames_of(0x7D)[0] + read_after + 1);
  } else {
    ASSERT_GE(f.size(), 11u) << "resent";
    for (size_t k = 1; k < 11; ++k) EXPECT_EQ(f[k] - f[k - 1], 6) << "resend " << k;
    EXPECT_TRUE(rig.frames_of(0x7D).empty()) << "no late answer acknowledges";
  }
}

INSTANTIATE_TEST_SUITE_P(Reads, SeatWindow, ::testing::Values(2, 4, 5, 6));

// A malformed answer closes the window: the command goes out again in the
// next frame, not after the five-frame window.
TEST_F(Seat, AMalformedAnswerIsResentInTheNextFrame) {
  rig.garble = 1;
  open();
  start_cabinet();
  ASSERT_GE(run_until([&] { return rig.frames_of(0x7F).size() >= 2; }, 200), 0);
  const std::vector<int> f = rig.frames_of(0x7F);
  EXPECT_EQ(f[1] - f[0], 3) << "read malformed two frames after the send, resent the frame after that";
  ASSERT_GE(run_until([&] { return !rig.frames_of(0x7D).empty(); }, 20), 0) << "the resend is acknowledged";
  EXPECT_EQ(rig.frames_of(0x7F).size(), 2u);
}

// How the game's frames come, for the timing on the line: on time (each
// pass at the wait's first poll after its blank); or every `every`th frame
// (or one in `every` by a seeded draw, each of its figures drawn up to the
// given one) as asked: after one whose work overran blanks (the scheduler
// then runs its catch-up passes back to back, each after the work of the
// one before), its first pass late in its grid frame, the wait's core taken
// before the blank.
struct Pace {
  const char* name;
  int every;
  seat_test::Loop::Frame frame;
  bool drawn = false;
};
const Pace kPaces[] = {
    {"on time", 0, {}},
    {"every fourth frame three blanks over", 4, {3}},
    {"every third frame a blank over", 3, {1}},
    {"every other pass 13 ms late", 2, {0, 13000}},
    {"every fifth frame a blank over and 10 ms late", 5, {1, 10000}},
    {"every seventh pass 12 ms late", 7, {0, 12000}},
    {"every fifth frame three blanks over with catch-up passes of 5 ms", 5, {3, 0, 0, 5000}},
    {"every fourth pass 9 ms late with the core taken 5 ms before its blank", 4, {0, 9000, 5000}},
    {"one frame in three by a draw up to a blank over and 15 ms late", 3, {1, 15000, 3000, 3000}, true},
};

// The driver's own time: a window and a pace less the loop's polling jitter.
constexpr int32_t kFrameUs = 16667;
constexpr int32_t kWindowUs = 5 * kFrameUs - 1000;
constexpr int32_t kPaceUs = 6 * kFrameUs - 1000;

// The port's FIFO: 16 bytes takes a frame in one serial pass, 2 spreads it
// over two passes or more.
class SeatLine : public Seat, public ::testing::WithParamInterface<std::tuple<int, int>> {
 protected:
  const Pace& pace() const { return kPaces[std::get<1>(GetParam())]; }
  void SetUp() override {
    Seat::SetUp();
    rig.fifo = std::get<0>(GetParam());
  }
  void paced_frame(int i) {
    const Pace& p = pace();
    if (!p.drawn) {
      if (p.every > 0 && i % p.every == 0) frame(p.frame);
      else frame();
      return;
    }
    if (draw_() % uint32_t(p.every) != 0) return frame();
    auto up_to = [&](uint32_t n) { return n > 0 ? uint32_t(draw_() % (n + 1)) : 0u; };
    seat_test::Loop::Frame f;
    f.overrun = int(up_to(uint32_t(p.frame.overrun)));
    f.late_us = up_to(p.frame.late_us);
    f.early_us = up_to(p.frame.early_us);
    f.pass_us = up_to(p.frame.pass_us);
    frame(f);
  }
  std::vector<Rig::Sent> on_line(uint8_t first) const {
    std::vector<Rig::Sent> v;
    for (const Rig::Sent& x : rig.wire)
      if (x.bytes[0] == first) v.push_back(x);
    return v;
  }
  // The earliest a frame that the seat queues in control pass q reaches the
  // line, as the seat can surely know it then: a pass's frame goes out in the
  // pass after it, a catch-up pass of the same grid frame at once, else the
  // next frame's first pass, in the next grid frame at its blank at the
  // earliest, which comes 1/60 s (less the loop's drift allowance of 20 us)
  // after this frame's, itself after the wait's last poll before it (the
  // loop may know it closer, from the blanks before).
  SerialStamp known(size_t q) const {
    const Rig::Pass& p = rig.passes[q];
    if (!p.last) return {u32(grid(p.us)), p.us};
    const u32 g = u32(grid(p.us)) + 1;
    const uint64_t frames = g - p.floor_grid;
    const uint64_t blank = p.floor_us + frames * 1000000 / 60 - frames * 20;
    return {g, uint32_t(std::max<uint64_t>(p.us, blank))};
  }
  // The serial pass that puts a frame due at `due` (a grid frame and a
  // microsecond) on the line at the latest: the one after the first control
  // pass from which a frame it queues surely reaches the line that late.
  size_t first_pass_for(SerialStamp due) const {
    size_t q = 0;
    for (; q < rig.passes.size(); ++q) {
      const SerialStamp k = known(q);
      if (k.frame >= due.frame && int32_t(k.us - due.us) >= 0) break;
    }
    return q + 1;
  }
  std::mt19937 draw_{1994};
};

// The driver gets each unanswered command six grid frames after the send
// before, as it counts the frames on the line (first byte to first byte and
// last to last), and never a frame inside the five after one it left
// unanswered; in its own time too, at least six and five frames' time less
// the loop's polling jitter. On time the six are exact; late frames and
// passes hold a resend no longer than until the first pass that surely can
// take it, and never bring it sooner.
TEST_P(SeatLine, TheDriverGetsEachUnansweredCommandSixFramesAfterTheOneBefore) {
  rig.model.faults.silent = true;
  open();
  start_cabinet();
  auto sent11 = [&] {
    const std::vector<Rig::Sent> f = on_line(0xFF);
    return f.size() >= 11 && f[10].bytes.size() == 4;
  };
  for (int i = 1; !sent11() && i < 2000; ++i) paced_frame(i);
  ASSERT_TRUE(sent11()) << "the first command and its ten resends";
  std::vector<Rig::Sent> f = on_line(0xFF);
  f.resize(11);
  for (size_t k = 1; k < f.size(); ++k) {
    const Rig::Sent &a = f[k - 1], &b = f[k];
    ASSERT_EQ(b.bytes, a.bytes);
    const int first = grid(b.us) - grid(a.us), last = grid(b.end_us) - grid(a.end_us);
    const int32_t first_us = int32_t(b.us - a.us);
    EXPECT_GE(grid(b.us) - grid(a.end_us), 5) << "inside the window of send " << k - 1;
    EXPECT_GE(first, 6) << "resend " << k;
    EXPECT_GE(int32_t(b.us - a.end_us), kWindowUs) << "inside the window of send " << k - 1 << " in us";
    EXPECT_GE(first_us, kPaceUs) << "resend " << k << ", " << first << " frames on";
    const SerialStamp due = {u32(std::max(grid(a.us) + 6, grid(a.end_us) + 5)),
                             std::max(a.us + kPaceUs, a.end_us + kWindowUs)};
    EXPECT_LE(b.pass, first_pass_for(due))
        << "resend " << k << ", " << first << " frames and " << first_us << " us on";
    if (pace().every == 0) {
      EXPECT_EQ(first, 6) << "resend " << k;
      EXPECT_EQ(last, 6) << "resend " << k;
      EXPECT_NEAR(first_us, 6 * kFrameUs, 1000) << "resend " << k;
    }
  }
}

// Status polls that the driver leaves unanswered: each poll goes out when the
// window of the one before has closed, five grid frames after the driver got
// it and five frames' time less the polling jitter: never sooner, and no
// later than the first pass that surely can take it.
TEST_P(SeatLine, NoPollReachesTheDriverInsideTheWindowOfAnUnansweredOne) {
  ASSERT_GE(initialise(), 0);
  run_until([] { return false; }, 30);
  rig.model.faults.silent = true;
  const size_t from = rig.wire.size();
  for (int i = 1; rig.wire.size() < from + 13 && i < 400; ++i) paced_frame(i);
  ASSERT_GE(rig.wire.size(), from + 13);
  for (size_t k = from + 1; k < from + 12; ++k) {
    const Rig::Sent &a = rig.wire[k - 1], &b = rig.wire[k];
    ASSERT_EQ(a.bytes, (std::vector<u8>{0xFD, 0x00, 0x00, 0x7D}));
    const int after = grid(b.us) - grid(a.end_us);
    const int32_t after_us = int32_t(b.us - a.end_us);
    EXPECT_GE(after, 5) << "inside the window of frame " << k - 1;
    EXPECT_GE(after_us, kWindowUs) << "inside the window of frame " << k - 1 << ", " << after << " frames on";
    EXPECT_LE(b.pass, first_pass_for({u32(grid(a.end_us) + 5), a.end_us + kWindowUs}))
        << "frame " << k << ", " << after << " frames and " << after_us << " us on";
    if (pace().every == 0) {
      EXPECT_EQ(after, 5) << "frame " << k;
      EXPECT_NEAR(after_us, 5 * kFrameUs, 1000) << "frame " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ports, SeatLine,
                         ::testing::Combine(::testing::Values(16, 2),
                                            ::testing::Range(0, int(std::size(kPaces)))),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& i) {
                           std::string n = "Fifo" + std::to_string(std::get<0>(i.param)) + "_";
                           for (const char* c = kPaces[std::get<1>(i.param)].name; *c; ++c)
                             n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return n;
                         });

TEST_F(Seat, TorqueSearchRaisesBy16UpTo127) {
  rig.model.faults.alarm_until_torque = 200;  // never content
  open();
  start_cabinet();
  ASSERT_GE(run_until([&] { return w()->mode == CAB_MODE_RETRY; }, 20000), 0);
  std::vector<int> torques;
  for (const auto& s : rig.sent)
    if (s.bytes[0] == 0xFC) torques.push_back(s.bytes[2]);
  torques.erase(std::unique(torques.begin(), torques.end()), torques.end());
  EXPECT_EQ(torques, (std::vector<int>{32, 48, 64, 80, 96, 112, 127}));
}

TEST_F(Seat, StartupInitialisesCalibratesAndFindsTheFourLimits) {
  open();
  run_until([] { return false; }, 120);
  EXPECT_FALSE(is_cabinet_initialized()) << "waits for start_cabinet";
  start_cabinet();
  ASSERT_GE(run_until([&] { return is_cabinet_initialized(); }, 4000), 0);
  const CabinetWork* c = w();
  const int ctr = 128;
  const double k = platform::MotorModel::kCountsPerStep;
  EXPECT_NEAR(c->volume_rlmt, ctr - platform::MotorModel::kSwitch * k, 3);
  EXPECT_NEAR(c->volume_llmt, ctr + platform::MotorModel::kSwitch * k, 3);
  EXPECT_NEAR(c->volume_rmax, ctr - platform::MotorModel::kEnd * k, 2);
  EXPECT_NEAR(c->volume_lmax, ctr + platform::MotorModel::kEnd * k, 2);
  EXPECT_TRUE(is_cabinet_available());
  EXPECT_FALSE(is_cabinet_error());
  EXPECT_NEAR(rig.model.volume(), ctr, 3) << "back in the middle";
  frame();
  EXPECT_EQ(rig.output & 0x20, 0) << "locked after the sweep";
  EXPECT_EQ(w()->mode, CAB_MODE_ACTION);
}

// At log level 1 the seat's status line goes to the log when it changes:
// a seat standing still in play writes it a few times, not every frame.
TEST_F(Seat, AStillSeatInPlayLogsItsStatusLineOnlyWhenItChanges) {
  ASSERT_GE(initialise(), 0);
  play();
  char saved[PATH_MAX];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  const std::string dir = fixtures::make_temp_dir("seatlog");
  ASSERT_EQ(chdir(dir.c_str()), 0);
  init_debug();
  set_log_level(1);
  for (int i = 0; i < 300; ++i) frame();
  init_debug();
  ASSERT_EQ(chdir(saved), 0);
  std::istringstream in(fixtures::read_text(dir + "/debug/kzr.log"));
  std::filesystem::remove_all(dir);
  int lines = 0;
  for (std::string l; std::getline(in, l);) lines += !l.empty() && l[0] == '[';
  EXPECT_GE(lines, 1);
  EXPECT_LE(lines, 30) << "of 300 frames";
}

TEST_F(Seat, MotionStopInPlayCentresAndLocksUntilCleared) {
  ASSERT_GE(initialise(), 0);
  play();
  set_cabinet_gradient(-0.8f, 0);  // lean
  run_until([] { return false; }, 120);
  EXPECT_GT(std::abs(int(rig.model.volume()) - 128), 10);
  rig.model.motion_stop = true;
  frame();
  rig.model.motion_stop = false;
  std::vector<int> shown;
  for (int i = 0; i < 1200; ++i) {
    frame();
    const int m = w()->message;
    if (m >= 0 && (shown.empty() || shown.back() != m)) shown.push_back(m);
  }
  EXPECT_EQ(shown, (std::vector<int>{8, 9, 10}));
  EXPECT_EQ(w()->mode, CAB_MODE_EMERGENCY);
  EXPECT_EQ(rig.output & 0x20, 0);
  EXPECT_NEAR(rig.model.volume(), 128, 3);
  EXPECT_EQ(rig.emergencies, 1);
  clear_cabinet_emergency();
  run_until([] { return false; }, 3);
  EXPECT_EQ(w()->mode, CAB_MODE_ACTION);
  EXPECT_EQ(w()->message, -1);
}

// The seat's message centred on (340, 36) of the 640 x 480 raster (53 for
// more lines), at the raster's share of every screen size.
TEST_F(Seat, TheMessageStandsAtItsRasterPointAtEveryScreenSize) {
  ASSERT_GE(initialise(), 0);
  play();
  rig.model.motion_stop = true;
  frame();
  rig.model.motion_stop = false;
  ASSERT_GE(run_until([&] { return w()->message >= 0; }, 600), 0);
  prj_init_print();
  const struct { float w, h; } kScreens[] = {{640, 480}, {1280, 720}, {1920, 1080}};
  for (const auto& sc : kScreens) {
    SCOPED_TRACE(::testing::Message() << sc.w << " x " << sc.h);
    set_screen_size(sc.w, sc.h);
    reset_sprite();
    disp_task();
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    int glyphs = 0;
    for (int i = 0; i < get_sprite_queue_size(11); ++i) {
      const SprArgs& a = get_sprite_queue_entry(11, i)->args;
      x0 = std::min(x0, a.trans.x), y0 = std::min(y0, a.trans.y);
      x1 = std::max(x1, a.trans.x + (a.rect.right - a.rect.left) * a.scale.x);
      y1 = std::max(y1, a.trans.y + (a.rect.bottom - a.rect.top) * a.scale.y);
      ++glyphs;
    }
    ASSERT_GT(glyphs, 3) << "the message's glyphs";
    EXPECT_NEAR((x0 + x1) / 2, 340 * sc.w / 640, 8);
    EXPECT_NEAR((y0 + y1) / 2, (w()->message_lines == 1 ? 36 : 53) * sc.h / 480, 2);
  }
  set_screen_size(640, 480);
}

TEST_F(Seat, SensorIsDebouncedAfterSevenFrames) {
  for (int on : {7, 8}) {
    open();
    rig.model.sensor[2] = true;
    for (int i = 0; i < on; ++i) frame();
    EXPECT_TRUE(is_cabinet_sensor_respond(true));
    EXPECT_EQ(is_cabinet_sensor_respond(false), on == 8) << on;
    rig.model.sensor[2] = false;
    frame();
    EXPECT_FALSE(is_cabinet_sensor_respond(false));
    dest_task();
    init_task(Rig::root_pass, nullptr);
  }
}

TEST_F(Seat, SensorDuringMotionLocksThenUnlocksWithMessage11) {
  ASSERT_GE(initialise(), 0);
  play();
  rig.model.sensor[0] = true;
  int locked = 0, unlocking = 0, first_lock = -1;
  for (int i = 0; i < 700; ++i) {
    frame();
    if (i == 20) rig.model.sensor[0] = false;
    if (!(rig.output & 0x20)) {
      ++locked;
      if (first_lock < 0) first_lock = i;
    }
    if (w()->message == 11) ++unlocking;
  }
  EXPECT_GE(locked, 180 + 180);
  EXPECT_GE(unlocking, 170);
  EXPECT_EQ(rig.sensor_stops, 1);
  EXPECT_EQ(w()->suspend_stat, 0);
  EXPECT_TRUE(rig.output & 0x20) << "released again";
}

TEST_F(Seat, Alarm2GivesIoError106) {
  ASSERT_GE(initialise(), 0);
  rig.model.faults.alarm = 2;
  ASSERT_GE(run_until([] { return is_cabinet_error(); }, 60), 0);
  EXPECT_EQ(rig.io_error, -106);
}

TEST_F(Seat, ReplyHeaderAlarmIsNoMaskBit) {
  ASSERT_GE(initialise(), 0);
  w()->alarm_mask = -1;
  rig.rx.push_back(0xB0);  // a reply header with its alarm indicator
  frame();
  EXPECT_EQ(w()->alarm, 0x20);
  EXPECT_FALSE(is_cabinet_error());
}

TEST_F(Seat, WithoutAMovingSeatTheControlsDoNothing) {
  for (int kind = 0; kind < 2; ++kind) {
    rig.moving = kind == 0 ? false : true;
    rig.superdeluxe = kind == 1;
    open();
    start_cabinet();
    set_cabinet_active(true);
    run_until([] { return false; }, 200);
    EXPECT_TRUE(is_cabinet_initialized());
    EXPECT_FALSE(is_cabinet_available());
    EXPECT_TRUE(rig.sent.empty());
    dest_task();
    init_task(Rig::root_pass, nullptr);
  }
  // No task at all.
  EXPECT_TRUE(is_cabinet_initialized());
  EXPECT_FALSE(is_cabinet_available());
  EXPECT_FALSE(is_cabinet_error());
}

TEST_F(Seat, WaitLockingStoresFramesPlusOne) {
  open();
  wait_cabinet_locking(0);
  EXPECT_EQ(w()->locking_wait, 0);
  wait_cabinet_locking(5);
  EXPECT_EQ(w()->locking_wait, 6);
}

TEST_F(Seat, TestMenuOwnsTheSeatAndMovesIt) {
  ASSERT_GE(initialise(), 0);
  set_cabinet_testmode(true);
  set_cabinet_test_action(5);  // release at once, no preparation
  ASSERT_GE(run_until([&] { return w()->mode == CAB_MODE_TEST && (rig.output & 0x20); }, 60), 0);
  const u8 start = w()->position;
  for (int i = 0; i < 60; ++i) {
    set_cabinet_test_action(1);
    EXPECT_TRUE(i == 0 || chk_cabinet_test_action(0));
    frame();
  }
  EXPECT_GT(w()->position, start + 6) << "up 2 steps every 12 frames";
  run_until([] { return false; }, 30);
  EXPECT_GT(rig.model.volume(), 128 + 6);
  set_cabinet_testmode(false);
  ASSERT_GE(run_until([&] { return w()->mode == CAB_MODE_ACTION; }, 60), 0);
  frame();
  EXPECT_EQ(rig.output & 0x20, 0) << "locked when the menu lets go";
}

// Position control on a bare work record.
CabinetWork bare() {
  init_system_work();  // the frame rate behind the seconds
  CabinetWork c{};
  c.direction = 1;
  c.center = 128;
  c.volume = c.volume_last = 128;
  c.volume_rlmt = 98;
  c.volume_llmt = 158;
  c.volume_rmax = 93;
  c.volume_lmax = 163;
  clear_motor_offset(&c.motor_offset_r, 24);
  clear_motor_offset(&c.motor_offset_l, 24);
  return c;
}

TEST(SeatLaw, PositionFromGradientAndTravel) {
  struct Case {
    float g;
    int r, l, pos;
  } cases[] = {{0.5f, 24, 24, 116}, {-0.5f, 24, 40, 148}, {1.0f, 48, 24, 80}, {0.0f, 24, 24, 128},
               {-1.0f, 24, 48, 176}};
  for (const Case& k : cases) {
    CabinetWork c = bare();
    clear_motor_offset(&c.motor_offset_r, k.r);
    clear_motor_offset(&c.motor_offset_l, k.l);
    c.gradient = k.g;
    calc_motor_position(&c);
    EXPECT_EQ(c.position, k.pos) << k.g;
  }
}

TEST(SeatLaw, LimitSwitchLowersTheTravel) {
  struct Case {
    int limit, min, want_limit, want_min;
  } cases[] = {{24, 24, 20, 20}, {40, 24, 32, 24}, {28, 24, 26, 24}};
  for (const Case& k : cases) {
    CabinetWork c = bare();
    MotorOffset o{};
    clear_motor_offset(&o, k.limit);
    o.min = i16(k.min);
    o.lmt_down_vol = c.center;
    ctrl_motor_offset(&c, &o, 0.5f, true, c.volume_rmax);
    EXPECT_EQ(o.limit, k.want_limit) << k.limit;
    EXPECT_EQ(o.min, k.want_min) << k.limit;
  }
}

TEST(SeatLaw, FullDemandRaisesTheTravelOncePerSwing) {
  CabinetWork c = bare();
  MotorOffset o{};
  clear_motor_offset(&o, 24);
  o.max = 30;
  o.lmt_over_vol = c.center;
  c.volume = c.volume_last = 110;
  for (int i = 0; i < 120; ++i) ctrl_motor_offset(&c, &o, 1.0f, false, c.volume_rmax);
  EXPECT_EQ(o.limit, 26);
  for (int i = 0; i < 240; ++i) ctrl_motor_offset(&c, &o, 1.0f, false, c.volume_rmax);
  EXPECT_EQ(o.limit, 26) << "not again on the same side";
  c.volume_last = 110;
  c.volume = 140;  // across the centre
  ctrl_motor_offset(&c, &o, 0.0f, false, c.volume_rmax);
  c.volume_last = 140;
  c.volume = 110;
  ctrl_motor_offset(&c, &o, 0.0f, false, c.volume_rmax);
  for (int i = 0; i < 120; ++i) ctrl_motor_offset(&c, &o, 1.0f, false, c.volume_rmax);
  EXPECT_EQ(o.limit, 28);
}

// The target lies towards the demanded side's limit: a right bank below the
// centre, a left bank above it.
TEST(SeatLaw, TheCorrectionAimsAtTheDemandedSide) {
  struct Case {
    float g;
    int target;
  } cases[] = {{0.5f, 113}, {1.0f, 98}, {0.0f, 128}, {-0.5f, 143}, {-1.0f, 158}};
  for (const Case& k : cases) {
    CabinetWork c = bare();
    c.gradient = k.g;
    adjust_motor_position(&c, 1, 0.2f);
    EXPECT_EQ(int(c.adjust_volume_diff), k.target - 128) << k.g;
  }
}

TEST(SeatLaw, TrimAddsStepsAndNeverWraps) {
  EXPECT_EQ(add_motor_trim(128, 7), 135);
  EXPECT_EQ(add_motor_trim(128, -7), 121);
  EXPECT_EQ(add_motor_trim(250, 100), 255);
  EXPECT_EQ(add_motor_trim(5, -100), 1);
  struct Case {
    int point, offset;
  } cases[] = {{7, 0}, {12, 1}, {-12, -1}, {0, 0}, {49, 8}, {50, 0}};
  for (const Case& k : cases) {
    CabinetWork c = bare();
    c.center_offset_point = k.point;
    update_motor_center_offset(&c);  // neutral place: a step of 0
    EXPECT_EQ(c.center_offset, k.offset) << k.point;
  }
}

TEST_F(Seat, ShakeReversesAtAnEighthOfTheTravel) {
  ASSERT_GE(initialise(), 0);
  play();
  run_until([] { return false; }, 90);
  set_cabinet_vibration(1, 60);
  EXPECT_EQ(w()->stat, 7);
  std::vector<float> flips;
  float last = 0;
  for (int i = 0; i < 60; ++i) {
    frame();
    if (w()->gradient != last && w()->stat == 7) {
      flips.push_back(w()->volume_gradient);
      last = w()->gradient;
    }
  }
  ASSERT_GE(flips.size(), 3u);
  for (size_t i = 1; i < flips.size(); ++i) EXPECT_GE(std::fabs(flips[i]), 0.125f - 1e-6f);
  run_until([&] { return w()->stat == 3; }, 5);
  EXPECT_EQ(w()->stat, 3);
}

TEST_F(Seat, IdleSeatOffCentreIsCenteredOnceThenNotForOneCount) {
  ASSERT_GE(initialise(), 0);
  run_until([] { return false; }, 10);
  CabinetWork* c = w();
  // The resting place one count off: the model's seat nudged while locked.
  rig.model.seat = 1.0 / platform::MotorModel::kCountsPerStep;
  run_until([] { return false; }, 70);
  ASSERT_EQ(c->stat, 0);
  ASSERT_GE(run_until([&] { return c->mode == CAB_MODE_CENTERING; }, 7300), 7000);
  ASSERT_GE(run_until([&] { return c->mode == CAB_MODE_ACTION; }, 3000), 0);
  EXPECT_TRUE(c->centering_completed);
  rig.model.seat = 1.0 / platform::MotorModel::kCountsPerStep;
  EXPECT_LT(run_until([&] { return c->mode == CAB_MODE_CENTERING; }, 7400), 0) << "1.9 once centred";
}

}  // namespace
