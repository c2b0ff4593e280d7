/*
 * Steps the start-up sequence and the connection check one frame at a time, with the cabinet and
 * the network replaced by callbacks, and looks up the texts of the error screen. The callbacks
 * capture nothing, so their data lives in two file-level objects, seat and wire, which the
 * fixtures reset. A test sets those fields, calls the ctrl function in a loop, then reads the work
 * struct, the callback counters and get_error(). The environment is set before the work is
 * initialised and unset in TearDown, because it is a member of the fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/main.h"
#include "mode/startup.h"
#include "render/objset.h"

namespace {

// ---- The start-up against a fake seat.
struct Seat {
  std::vector<int> loads;
  bool moving = false;
  int sensor_until = 0;  // the sensor responds while the frame is below this
  bool seat_error = false;
  int starts = 0, aborts = 0;
  int frame = 0;
} seat;

ScreenEnv seat_env() {
  ScreenEnv e = screen_default_env();
  e.load_objset = [](int set) {
    seat.loads.push_back(set);
    return true;
  };
  e.is_config_cabinet_moving = [] { return seat.moving; };
  // The sensor has only an upper bound: with sensor_until at 60 it responds through frame 59. With
  // 0 it stays quiet, since run_to makes the first frame number 1.
  e.is_cabinet_sensor_respond = [](bool) { return seat.frame < seat.sensor_until; };
  e.start_cabinet = [] { ++seat.starts; };
  e.abort_cabinet = [] { ++seat.aborts; };
  e.is_cabinet_error = [] { return seat.seat_error; };
  // One start is enough for the fake seat to count as initialised, so no frames have to be allowed
  // for its movement.
  e.is_cabinet_initialized = [] { return seat.starts > 0; };
  return e;
}

class StartupTask : public ::testing::Test {
 protected:
  void SetUp() override {
    init_application(0, nullptr);
    seat = Seat{};
    env = seat_env();
    set_screen_env(&env);
    init_startup_work(&w);
  }
  void TearDown() override {
    set_screen_env(nullptr);
    set_error(0);
  }
  // Frames until the state is reached; -1 past the limit.
  int run_to(int proc, int limit) {
    // The frame number goes up before the step, so the callbacks see the number of the frame being
    // run. The state is compared only after a step: one frame runs even when w.proc already equals
    // proc.
    for (int i = 1; i <= limit; ++i) {
      ++seat.frame;
      ctrl_startup_work(&w);
      if (w.proc == proc) return i;
    }
    return -1;
  }
  ScreenEnv env;
  Startup w;
};

TEST_F(StartupTask, LoadsTheResidentSetsInOrderAndAStillCabinetClosesTwoSecondsLater) {
  ASSERT_GT(run_to(6, 10), 0);
  EXPECT_EQ(seat.loads, (std::vector<int>{OBJSET_OBJ, OBJSET_CMN, OBJSET_SKY01, OBJSET_EF, OBJSET_OSO, OBJSET_WP,
                                          OBJSET_ENM, OBJSET_ACENM, OBJSET_AC, OBJSET_ACF14, OBJSET_ACF15,
                                          OBJSET_ACF18}));
  EXPECT_TRUE(w.obj_disp) << "the warm-up draws on the load frame";
  // Two seconds at 60 frames each, counted from state 6. With moving false no seat check follows,
  // hence no start.
  EXPECT_EQ(run_to(STARTUP_DONE, 500), 120);
  EXPECT_EQ(seat.starts, 0);
  EXPECT_EQ(get_error(), 0);
}

TEST_F(StartupTask, SeatCheckOutcomes) {
  struct Case {
    const char* what;
    int sensor_frames;  // from the first frame of the check
    bool seat_error;
    int end_proc, error;
  };
  const Case cases[] = {
      {"quiet sensor", 0, false, STARTUP_DONE, 0},
      {"sensor on only in the first second", 60, false, STARTUP_DONE, 0},
      {"sensor on for ten seconds", 1 << 20, false, 8, 6},
      {"seat error", 0, true, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_error(0);
    seat = Seat{};
    seat.moving = true;
    seat.seat_error = c.seat_error;
    init_startup_work(&w);
    ASSERT_GT(run_to(6, 10), 0);
    // The wait is the 120 frames that a still cabinet takes. If state 6 comes at frame 6, entered
    // is 126, and a sensor time of 60 keeps the sensor on through frame 185.
    int entered = seat.frame + 120;  // the still wait after the loads
    seat.sensor_until = entered + c.sensor_frames;
    ASSERT_GT(run_to(c.end_proc, 2000), -1);
    int took = seat.frame - entered;
    // These steps leave seat.frame alone, so the sensor's answer stays as it was while the end
    // state runs on.
    for (int i = 0; i < 3; ++i) ctrl_startup_work(&w);
    EXPECT_EQ(get_error(), c.error);
    // The seat is started only once the sensor is quiet: error 6 comes without a start, the seat
    // error after one.
    EXPECT_EQ(seat.starts, c.error == 6 ? 0 : 1);
    if (c.error == 6) {
      EXPECT_GE(took, 599) << "the sensor had its ten seconds";
    }
    if (c.sensor_frames == 60) {
      // 60 frames with the sensor on and 60 quiet ones make 120. The limit of 400 stays below the
      // 600 frames of the sensor's full ten seconds.
      EXPECT_GE(took, 120) << "one quiet second after the sensor";
      EXPECT_LT(took, 400);
    }
  }
}

// ---- The connection check on two fake link ends sharing one wire.
struct End {
  int main_mode = 8;
  u32 sync = 0;
  int sync_sets = 0;
  int network_error = 0;
};
// The callbacks get no argument naming their end, so cur says whose call it is. It must be set
// before an init or ctrl call for that end.
struct Wire {
  End end[2];
  int cur = 0;
  bool up = true;
  int frame = 0;
  int target = -1;  // the shared time target (frame), set by the first end that asks
  bool disabled = false;
} wire;

End& me() { return wire.end[wire.cur]; }
End& other() { return wire.end[1 - wire.cur]; }

ScreenEnv link_env() {
  ScreenEnv e = screen_default_env();
  e.connect_network = [] { return 0; };
  e.enable_network_communication = [](bool) {};
  e.disable_network = [](bool) { wire.disabled = true; };
  e.get_network_error = [] { return me().network_error; };
  e.is_link_available = [] { return wire.up; };
  e.get_comm_main_mode = [] { return other().main_mode; };
  e.set_comm_sync_stat = [](u32 b) {
    // sync_sets counts calls, not new bits, so setting the same bit twice shows up.
    me().sync |= b;
    ++me().sync_sets;
  };
  e.clr_comm_sync_stat = [](u32 b) { me().sync &= ~b; };
  e.is_comm_sync_stat_others = [](u32 b) { return (other().sync & b) == b; };
  e.set_comm_timing2 = [](int frames) {
    // A later request leaves the target as it is, so both ends count down to the same frame. Only
    // a new Wire clears it.
    if (wire.target < 0) wire.target = wire.frame + frames;
    return true;
  };
  // The time left is worked out from the shared frame: 3 frames ahead gives 50001, the target
  // frame gives 0 and later frames are negative.
  e.get_comm_timing2 = [] { return i32((wire.target - wire.frame) * 16667); };
  return e;
}

class ConnectionCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    init_application(0, nullptr);
    wire = Wire{};
    env = link_env();
    set_screen_env(&env);
  }
  void TearDown() override {
    set_screen_env(nullptr);
    set_error(0);
  }
  void step(int i) {
    wire.cur = i;
    if (w[i].mode != MMCN_DONE) ctrl_connection_work(&w[i]);
    // Only the first frame in MMCN_DONE is kept, and a finished end is not stepped again.
    if (w[i].mode == MMCN_DONE && done[i] < 0) done[i] = wire.frame;
  }
  ScreenEnv env;
  MMSB_Connecting w[2];
  int done[2] = {-1, -1};
};

TEST_F(ConnectionCheck, PartnerInTheAttractClosesAfterThreeSecondsWithoutAHandshake) {
  wire.end[1].main_mode = 4;
  wire.cur = 0;
  init_connection_work(&w[0]);
  for (wire.frame = 1; wire.frame < 1000 && done[0] < 0; ++wire.frame) step(0);
  // 180 frames of checking and 180 connected make 360, plus one.
  EXPECT_EQ(done[0], 361) << "3 s checking, 3 s connected";
  EXPECT_EQ(wire.end[0].sync_sets, 0);
  EXPECT_EQ(get_error(), 0);
}

TEST_F(ConnectionCheck, TwoCabinetsStartingTogetherLeaveAtTheSameMoment) {
  wire.cur = 0;
  init_connection_work(&w[0]);
  for (wire.frame = 1; wire.frame < 2000 && (done[0] < 0 || done[1] < 0); ++wire.frame) {
    if (wire.frame == 40) {
      wire.cur = 1;
      init_connection_work(&w[1]);
    }
    step(0);
    // The second end is stepped only from the frame that initialised it; until then the first end
    // runs alone for 39 frames.
    if (wire.frame >= 40) step(1);
  }
  ASSERT_GT(done[0], 0);
  EXPECT_EQ(done[0], done[1]);
  EXPECT_EQ(wire.end[0].sync_sets, 1);
  EXPECT_EQ(wire.end[0].sync, 0u) << "the sync bit is cleared on leaving";
  EXPECT_EQ(wire.end[1].sync, 0u);
  EXPECT_GE(done[0], 40 + 361) << "the second cabinet's own waits ran";
}

TEST_F(ConnectionCheck, FailedLinkRaisesError7WithTheFirstLinkError) {
  struct Case {
    int network_error, factor, min_frames, max_frames;
  };
  const Case cases[] = {
      {0, 0, 180 * 60, 180 * 60 + 2},  // time-out
      {3, 3, 180 * 60, 180 * 60 + 2},  // error 3 keeps waiting
      {5, 0, 180 * 60, 180 * 60 + 2},  // error 5 is not kept
      {2, 2, 180, 182},                // other errors end it after the first 3 s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.network_error);
    set_error(0);
    set_error_factor(0);
    wire = Wire{};
    wire.up = false;
    wire.end[0].network_error = c.network_error;
    init_connection_work(&w[0]);
    int f = 0;
    // The loop steps the work directly, so wire.frame stays 0 and f alone counts. The cap lies
    // above the longest wait, 10800 frames, so an error that is not raised fails the checks below
    // instead of hanging.
    while (get_error() == 0 && f < 20000) {
      ++f;
      ctrl_connection_work(&w[0]);
    }
    EXPECT_EQ(get_error(), 7);
    EXPECT_EQ(get_error_factor(), c.factor);
    EXPECT_GE(f, c.min_frames);
    EXPECT_LE(f, c.max_frames);
    EXPECT_TRUE(wire.disabled);
  }
}

TEST(ErrorScreen, Texts) {
  struct Case {
    int error, factor;
    const char *title, *message;
  };
  const Case cases[] = {
      {7, 3, "Error KZV07", "CONNECTION TIMEOUT"},
      {7, 4, "Error KZV92", "VERSION IS NOT COHERENT"},
      {7, 0, "Error KZV93", "NETWORK ERROR"},
      {1, -101, "Error 11", "JVS I/O board is not connected to main board."},
      {3, -104, "Error KZV01", "MOTOR DRIVE COMMUNICATION ERROR"},
      {4, -107, "Error KZV02", "MOTOR DRIVE OVERHEATING/OVERLOAD ERROR"},
      {1, -1, "Error KZV91", "I/O ERROR OCCURRED"},
      {5, 0, "Error KZV06", "INITIALIZING ERROR"},
      {6, 0, "Error KZV05", "THE SENSOR REACTED.\nPLEASE REMOVE THE OBSTACLES, AND RESTART."},
      {0, 0, "Error KZV94", "APPLICATION ERROR"},
      {8, 0, "Error KZV94", "APPLICATION ERROR"},
  };
  for (const Case& c : cases) {
    ErrorText t = get_error_text(c.error, c.factor);
    EXPECT_STREQ(t.title, c.title) << c.error << "/" << c.factor;
    EXPECT_STREQ(t.message, c.message) << c.error << "/" << c.factor;
  }
}

}  // namespace
