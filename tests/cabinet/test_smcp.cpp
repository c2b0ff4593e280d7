/*
 * Checks a motion-simulator client against a controller model on loopback, from the bytes of one
 * packet up to the cabinet task's game sequence. Time comes from an injected clock that moves only
 * when a frame adds to it, so waits can be counted in frames. A frame steps the model, runs the
 * client and steps the model again; the sequence tests run the cabinet task just before the
 * client, so a request can go out in the frame that makes it. Results are read from the client's
 * state and the model's log.
 */
#include <gtest/gtest.h>
#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "cabinet/cabinet.h"
#include "cabinet/network.h"
#include "cabinet/seat.h"
#include "cabinet/smcp.h"
#include "core/config.h"
#include "core/memheap.h"
#include "core/system.h"
#include "core/task.h"
#include "fixtures/smcp_model.h"
#include "platform/clock.h"
#include "platform/netio.h"
#include "seat_rig.h"

namespace {

using fixtures::SmcpModel;

// In microseconds. It is shared by the tests and not set back between them, so time only moves
// forward from one test to the next.
uint64_t g_clock = 1000000;
uint64_t test_clock() { return g_clock; }

// A client against the model, frame by frame on an injected clock.
class SmcpClient : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::set_clock(test_clock);
    init_system_work();
    ASSERT_TRUE(model.start());
    c.init();
  }
  void TearDown() override {
    c.dest();
    model.stop();
    platform::set_clock(nullptr);
  }
  // Only points the client at the model's port. The connection is made by later ctrl() calls,
  // which is why tests go on to wait for is_connected().
  void connect() { ASSERT_EQ(c.init("127.0.0.1", model.port()), 0); }
  // 16667 microseconds is a 60th of a second. The first model step gives the client something to
  // read in ctrl(), and the second takes in what the client has just sent, so commands() can be
  // checked right after a frame.
  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      g_clock += 16667;
      model.step();
      c.ctrl(1);
      model.step();
    }
  }
  // Connected to a controller that sends its words a byte at a round, and
  // its first word read whole: INITIAL, normal, sensor.
  void connect_split_word() {
    // The fault and the report bits are set before connecting, so that even the first word arrives
    // in pieces.
    model.set_fault(SmcpModel::SPLIT_WORD);
    model.set_report_bits(SMCP_ST_SENSOR);
    connect();
    ASSERT_GE(run_until([&] { return c.is_connected(); }, 10), 0);
    // A status of 0 stands for no word read yet; the expected word has bits set, so it cannot be
    // mistaken for that.
    ASSERT_GE(run_until([&] { return c.status != 0; }, 60), 0);
    EXPECT_EQ(c.status, i32(SMCP_POS_INITIAL | SMCP_ST_NORMAL | SMCP_ST_SENSOR));
  }
  // Runs until pred, at most limit frames; the frames run, -1 on a miss.
  template <class P>
  int run_until(P pred, int limit) {
    // The predicate is tested before each frame, so a condition that already holds gives 0 and
    // runs nothing. It is not tested after the last frame: with a limit of 10, something that
    // comes true in the tenth frame still gives -1.
    for (int i = 0; i < limit; ++i) {
      if (pred()) return i;
      frame();
    }
    return -1;
  }
  SmcpModel model;
  Smcp c;
};

// The layout is the header at 0, three zero bytes, the time stamp at 4, six floats from 8 and four
// extra values from 32, 48 bytes in all. So fdata[5] lies at 8 + 5 * 4 = 28 and extra[3] at 32 + 3
// * 4 = 44.
TEST(SmcpPacket, IsWrittenLittleEndianFieldByField) {
  SmcpPacket p{};
  p.header = 0x73;
  p.timestamp = 2.0f;
  for (int i = 0; i < 6; ++i) p.fdata[i] = float(i + 1);
  p.extra[0] = -1.0f;
  const u32 bits = 0x7FC01234;  // a NaN pattern: kept bit for bit
  std::memcpy(&p.extra[3], &bits, 4);
  u8 b[SMCP_PACKET_SIZE];
  // The fill shows up any byte the writer leaves alone; bytes 1 to 3 have to be written as zeros,
  // not skipped.
  std::memset(b, 0xEE, sizeof b);
  write_smcp_packet(p, b);
  EXPECT_EQ(b[0], 0x73);
  EXPECT_EQ(b[1] | b[2] | b[3], 0);
  const u8 two[4] = {0x00, 0x00, 0x00, 0x40};
  EXPECT_EQ(std::memcmp(b + 4, two, 4), 0);
  const u8 six[4] = {0x00, 0x00, 0xC0, 0x40};
  EXPECT_EQ(std::memcmp(b + 28, six, 4), 0);
  const u8 minus_one[4] = {0x00, 0x00, 0x80, 0xBF};
  EXPECT_EQ(std::memcmp(b + 32, minus_one, 4), 0);
  // Compared as bytes because a NaN is not equal even to itself.
  const u8 word[4] = {0x34, 0x12, 0xC0, 0x7F};
  EXPECT_EQ(std::memcmp(b + 44, word, 4), 0);
  SmcpPacket back{};
  ASSERT_TRUE(read_smcp_packet(b, sizeof b, &back));
  EXPECT_EQ(back.fdata[5], 6.0f);
  // One byte short of a packet is refused, not read in part.
  EXPECT_FALSE(read_smcp_packet(b, 47, &back));
}

// In these rows a word without the normal bit reads as an error. The sensor is the 0x0100 bit: it
// is set in 0x0106 and missing from 0x000F, which has the same low bits and more.
TEST(SmcpStatus, WordReadsAsItsBits) {
  const struct {
    i32 word;
    const char* position;
    bool normal, driving, error, sensor, mstop, belt;
  } cases[] = {
      {0x0106, "INITIAL", true, false, false, true, false, false},
      {0x000F, "NEUTRAL", true, true, false, false, false, false},
      {0x0011, "MOVING", false, false, true, false, false, false},
      {0x0620, "STOP", false, false, true, false, true, true},
  };
  for (const auto& k : cases) {
    Smcp c;
    c.init();
    c.status = k.word;
    EXPECT_STREQ(smcp_position_name(c.position()), k.position) << k.word;
    EXPECT_EQ(c.is_normal(), k.normal) << k.word;
    EXPECT_EQ(c.is_driving(), k.driving) << k.word;
    EXPECT_EQ(c.is_error_occured(), k.error) << k.word;
    EXPECT_EQ(c.is_sensor_detection(), k.sensor) << k.word;
    EXPECT_EQ(c.is_motion_stop(), k.mstop) << k.word;
    EXPECT_EQ(c.is_seatbelt(), k.belt) << k.word;
  }
  Smcp c;
  c.init();
  c.error = SMCP_ERR_SEND;
  EXPECT_TRUE(c.is_error_occured());  // a client error counts too
}

TEST_F(SmcpClient, StatusRequestsGoAtMostTenTimesASecondWithTheLatestValues) {
  connect();
  ASSERT_GE(run_until([&] { return c.is_connected(); }, 10), 0);
  const float a[6] = {1, 2, 3, 10, 20, 30}, e[4] = {0.5f, -0.5f, 1, 0};
  // Set before another frame runs, because every request in the log is checked against these
  // values, the first one included.
  c.set_airplane_param(a);
  c.set_extra_param(e);
  frame(120);  // two seconds
  const auto log = model.log();
  // Ten a second is one request every 6 frames, so 120 frames allow 20 at most. The lower bound
  // leaves some slack but still catches a client that sends too rarely.
  ASSERT_GE(log.size(), 16u);
  EXPECT_LE(log.size(), 20u);
  for (const auto& en : log) {
    EXPECT_EQ(en.packet.header, 0x90);
    EXPECT_EQ(en.packet.fdata[2], 3.0f);
    EXPECT_EQ(en.packet.fdata[5], 30.0f);
    EXPECT_EQ(en.packet.extra[1], -0.5f);
  }
  // The time stamp counts connected frames.
  EXPECT_GT(log.back().packet.timestamp, log.front().packet.timestamp);
  EXPECT_EQ(c.status, i32(SMCP_POS_INITIAL | SMCP_ST_NORMAL));
}

TEST_F(SmcpClient, CommandsBeforeTheConnectionAreLostAndLaterOnesGoInOrder) {
  connect();
  c.enter_game();
  frame();  // state 1: starts connecting, the request is dropped
  ASSERT_GE(run_until([&] { return c.is_connected(); }, 10), 0);
  // Ten connected frames are time enough for a request that had been kept instead of dropped to
  // show up.
  frame(10);
  EXPECT_TRUE(model.commands().empty());
  // Asked for in the order exit, enter, start, but sent by command number, so the exit's 0x72 goes
  // last.
  c.exit_game();
  c.enter_game();
  c.start_game();
  frame(2);
  const std::vector<u8> want = {0x73, 0x83, 0x72};  // increasing command numbers
  EXPECT_EQ(model.commands(), want);
}

TEST_F(SmcpClient, RefusedConnectionNeverConnectsAndIsTriedAgainEvery300Frames) {
  model.set_fault(SmcpModel::REFUSE);
  connect();
  std::vector<int> attempts;
  for (int f = 0; f < 700; ++f) {
    // Looked at before the frame runs, so each attempt is seen once, in the state that starts it.
    // Attempts about 300 frames apart fall near frames 0, 300 and 600, which makes three within
    // 700.
    if (c.stat == 1) attempts.push_back(f);
    frame();
    EXPECT_FALSE(c.is_connected());
  }
  ASSERT_EQ(attempts.size(), 3u);
  for (int k = 1; k < 3; ++k) {
    EXPECT_GE(attempts[k] - attempts[k - 1], 300);
    EXPECT_LE(attempts[k] - attempts[k - 1], 302);
  }
  EXPECT_EQ(c.error, SMCP_ERR_CONNECT);
  // Once the controller listens, the next attempt connects.
  model.set_fault(SmcpModel::NONE);
  // The limit covers a full wait of 300 frames and some more for connecting.
  EXPECT_GE(run_until([&] { return c.is_connected(); }, 320), 0);
}

TEST_F(SmcpClient, FailedSendReconnectsAfter60Frames) {
  // The connection is accepted and then closed, so connecting works and it is a send that fails.
  model.set_fault(SmcpModel::ACCEPT_CLOSE);
  connect();
  ASSERT_GE(run_until([&] { return c.stat == 4; }, 200), 0);
  EXPECT_EQ(c.error, SMCP_ERR_SEND);
  // State 4 is the wait after a failed send. Counting starts with the client already in it, hence
  // one frame of tolerance either side of 60.
  int f = run_until([&] { return c.stat != 4; }, 100);
  EXPECT_GE(f, 59);
  EXPECT_LE(f, 61);
  model.set_fault(SmcpModel::NONE);
  ASSERT_GE(run_until([&] { return c.is_connected(); }, 200), 0);
  frame(20);
  EXPECT_GE(model.connections(), 2);
  EXPECT_FALSE(model.log().empty());
}

// After an automatic reconnect the status words are the new connection's,
// each read whole (half a word the old one left is dropped), and the send
// error that caused the reconnect is gone.
TEST_F(SmcpClient, AfterAnAutomaticReconnectTheStatusWordsAreTheNewConnectionsWhole) {
  // An ASSERT inside a helper only returns from the helper; without this wrapper the test would
  // run on after a failed setup.
  ASSERT_NO_FATAL_FAILURE(connect_split_word());
  // The controller goes away in the middle of a word.
  ASSERT_GE(run_until([&] { return c.word_fill != 0; }, 60), 0);
  // The client now holds part of a word. If that were kept, the new connection's first byte would
  // complete it and each later word would be read out of step.
  model.hang_up();
  model.set_fault(SmcpModel::NONE);
  // Different from the sensor bit reported before, so a status left over from the old connection
  // cannot pass for a new one.
  model.set_report_bits(SMCP_ST_SEATBELT);
  ASSERT_GE(run_until([&] { return c.stat == 4; }, 200), 0) << "a send fails on the closed connection";
  EXPECT_TRUE(c.is_error_occured());
  ASSERT_GE(run_until([&] { return c.is_connected(); }, 200), 0) << "connected again by itself";
  frame(30);
  EXPECT_EQ(c.status, i32(SMCP_POS_INITIAL | SMCP_ST_NORMAL | SMCP_ST_SEATBELT));
  EXPECT_TRUE(c.is_seatbelt());
  EXPECT_FALSE(c.is_sensor_detection());
  EXPECT_EQ(c.error, SMCP_ERR_NONE);
  EXPECT_FALSE(c.is_error_occured());
  EXPECT_GE(model.connections(), 2);
}

TEST_F(SmcpClient, SplitWordIsAssembledAndOfBunchedWordsTheNewestCounts) {
  ASSERT_NO_FATAL_FAILURE(connect_split_word());

  c.close();
  model.set_fault(SmcpModel::BUNCH_WORDS);
  model.set_report_bits(0);
  connect();
  ASSERT_GE(run_until([&] { return c.is_connected(); }, 10), 0);
  frame();  // a status request: INITIAL
  c.enter_game();
  frame();
  c.query_status_code();
  frame();  // three answers at once: INITIAL, MOVING, MOVING
  frame();
  // The INITIAL answer arrives first in the bunch, so a client that stopped at the oldest word
  // would still show INITIAL here.
  EXPECT_EQ(c.status, i32(SMCP_POS_MOVING | SMCP_ST_NORMAL));
}

TEST_F(SmcpClient, ControllerThatStopsReadingGivesError6AndAReconnectWithoutBlocking) {
  model.set_fault(SmcpModel::STOP_READING);
  connect();
  ASSERT_GE(run_until([&] { return c.is_connected(); }, 10), 0);
  // On a blocking socket, a send into a full buffer would hold up the whole frame until the
  // controller read again.
  EXPECT_TRUE(::fcntl(c.sd, F_GETFL) & O_NONBLOCK);
  // Every command each frame fills the stream until a send cannot go.
  int f = 0;
  // The connection stays open, so the client notices nothing until the socket buffers are full.
  // The frame bound only keeps the test from running forever if no send ever fails.
  for (; f < 20000 && c.stat == 3; ++f) {
    c.enter_game(), c.enable_driving(), c.start_game(), c.stop_game(), c.exit_game(), c.query_status_code();
    frame();
  }
  ASSERT_EQ(c.stat, 4) << f;
  EXPECT_EQ(c.error, SMCP_ERR_SEND);
  model.set_fault(SmcpModel::NONE);
  EXPECT_GE(run_until([&] { return c.is_connected(); }, 200), 0);
}

// The network task's part: the client is pointed at the controller only when
// the simulator is in use.
class SmcpTask : public ::testing::Test {
 protected:
  void SetUp() override {
    const uint8_t mac[6] = {2, 0, 0, 0, 0, 1};
    io = net.add_host(platform::ip_from_text("192.168.32.200"), platform::ip_from_text("192.168.32.255"), mac);
  }
  // The test that loops over link ids has already called dest_network() by now, so a second call
  // on the same task has to be harmless.
  void TearDown() override { dest_network(&task); }
  NetworkSetup setup(int id, bool smcp) {
    NetworkSetup s{};
    s.id = id;
    s.io = io;
    s.smcp = smcp;
    return s;
  }
  platform::MemNet net;
  platform::NetIo* io = nullptr;
  NetworkTask task;
};

TEST_F(SmcpTask, WithoutTheSimulatorTheClientStaysIdle) {
  SmcpModel model;
  ASSERT_TRUE(model.start());
  NetworkSetup s = setup(0, false);
  // A reachable host and port are given on purpose: the smcp flag alone must keep the client in
  // state 0.
  s.smcp_host = "127.0.0.1";
  s.smcp_port = model.port();
  init_network(&task, s);
  for (int i = 0; i < 30; ++i) {
    ctrl_network(&task, 16667);
    model.step();
  }
  EXPECT_EQ(task.smcp.stat, 0);
  EXPECT_EQ(model.connections(), 0);
}

TEST_F(SmcpTask, DefaultControllerIsAt220PlusTheLinkId) {
  for (int id = 0; id < 2; ++id) {
    init_network(&task, setup(id, true));
    EXPECT_STREQ(task.smcp.host, id == 0 ? "192.168.32.220" : "192.168.32.221");
    EXPECT_EQ(task.smcp.port, 4758);
    // State 1 is ready to connect. No ctrl_network() call follows, so nothing is sent to this
    // address.
    EXPECT_EQ(task.smcp.stat, 1);
    dest_network(&task);
  }
}

// The cabinet task's sequencing on a client of the test's own.
class SmcpSequence : public SmcpClient {
 protected:
  // A static and not a member, because the callback put into the environment captures nothing and
  // has to find the client by itself. A test can set it to null to play a cabinet without a
  // client.
  static Smcp*& client() {
    static Smcp* c = nullptr;
    return c;
  }
  void SetUp() override {
    SmcpClient::SetUp();
    if (!mh_is_active()) init_heap_manager();
    init_system_work();
    init_config();
    init_task(nullptr, nullptr);
    seat_test::Rig::current() = &rig;
    env = seat_test::Rig::env();
    rig.moving = false;
    rig.superdeluxe = true;
    client() = &c;
    env.smcp_client = [] { return client(); };
    set_cabinet_env(&env);
    model.set_move_packets(2);
    connect();
    entry_task_cabinet();
  }
  void TearDown() override {
    // The tasks end first, while the environment, the rig and the client they work with are still
    // in place.
    dest_task();
    set_cabinet_env(nullptr);
    seat_test::Rig::current() = nullptr;
    client() = nullptr;
    SmcpClient::TearDown();
  }
  // Hides the base class's frame() to add the cabinet task. It runs before the client, so what it
  // asks for can be sent in the same frame.
  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      g_clock += 16667;
      model.step();
      ctrl_task();  // the cabinet task asks
      c.ctrl(1);    // the network task sends
      model.step();
    }
  }
  // Repeated here because frame() is not virtual: the base class's run_until() would call its own
  // frame() and leave the cabinet task out.
  template <class P>
  int run_until(P pred, int limit) {
    for (int i = 0; i < limit; ++i) {
      if (pred()) return i;
      frame();
    }
    return -1;
  }
  CabinetWork* w() { return get_cabinet_work(); }
  // Into play: the game's first step, then the seat let move.
  void play() {
    // smcp_stat goes from 1, ready for a game, to 2 once entered and 5 while driving. The steps
    // wait on each other, so the enter is asked for only after 1 is reached.
    ASSERT_GE(run_until([&] { return w()->smcp_stat == 1; }, 60), 0);
    smcp_cabinet_enter_game();
    frame();
    EXPECT_EQ(w()->smcp_stat, 2);
    set_cabinet_active(true);
    smcp_cabinet_start_game();
    ASSERT_GE(run_until([&] { return w()->smcp_stat == 5; }, 400), 0);
  }
  seat_test::Rig rig;
  CabinetEnv env;
};

TEST_F(SmcpSequence, GameTakesTheSimulatorThroughEnterStartDrivingAndHome) {
  play();
  EXPECT_TRUE(is_cabinet_initialized());
  EXPECT_TRUE(is_cabinet_available());  // the client's normal bit
  EXPECT_TRUE(c.is_driving());
  EXPECT_EQ(w()->message, -1);  // message 11 showed and went
  frame(10);
  set_cabinet_active(false);
  frame(3);
  EXPECT_EQ(w()->smcp_stat, 2);
  EXPECT_FALSE(c.is_driving());
  smcp_cabinet_exit_game();
  frame();
  EXPECT_TRUE(is_smcp_cabinet_exit_wait());
  ASSERT_GE(run_until([&] { return w()->smcp_stat == 1; }, 200), 0);
  EXPECT_TRUE(is_smcp_cabinet_exit_wait());
  // Home is reached before the wait ends: it holds for another 110 to 129 frames, about two
  // seconds.
  EXPECT_GE(run_until([&] { return !is_smcp_cabinet_exit_wait(); }, 130), 110);

  std::vector<u8> cmds = model.commands();
  // 0x86 is the driving command repeated during play, and how many go out depends on timing. The
  // others must match exactly, among them 0x84, which follows from the seat going inactive without
  // a call to smcp_cabinet_stop_game().
  cmds.erase(std::remove(cmds.begin(), cmds.end(), u8(0x86)), cmds.end());
  const std::vector<u8> want = {0x73, 0x83, 0x84, 0x72};
  EXPECT_EQ(cmds, want);
  int driving = 0;
  for (u8 b : model.commands()) driving += b == 0x86;
  EXPECT_GE(driving, 10);  // every frame of play
}

TEST_F(SmcpSequence, MotionStopShowsMessage8Then10UntilTheExit) {
  play();
  model.set_report_bits(SMCP_ST_MOTION_STOP);
  ASSERT_GE(run_until([&] { return w()->smcp_stat == 6; }, 30), 0);
  frame(2);
  EXPECT_EQ(w()->message, 8);
  set_cabinet_active(false);
  smcp_cabinet_stop_game();  // the controller goes home on the game's stop
  smcp_cabinet_exit_game();
  model.set_report_bits(0);
  frame();
  EXPECT_EQ(w()->smcp_stat, 8);
  EXPECT_TRUE(is_smcp_cabinet_exit_wait());
  ASSERT_GE(run_until([&] { return w()->smcp_stat == 1; }, 200), 0);
  EXPECT_EQ(w()->message, -1);
}

TEST_F(SmcpSequence, MotionStopAtHomeShowsMessage10) {
  play();
  set_cabinet_active(false);
  frame(3);
  // Asked of the client directly, past the cabinet task, so the controller goes home while the
  // task still believes the game is on. That brings message 10 where a stop during driving brings
  // 8.
  c.exit_game();  // the controller is home before the report
  ASSERT_GE(run_until([&] { return c.is_pos_initial(); }, 60), 0);
  model.set_report_bits(SMCP_ST_MOTION_STOP);
  ASSERT_GE(run_until([&] { return w()->message == 10; }, 30), 0);
  clear_cabinet_emergency();
  model.set_report_bits(0);
  frame(2);
  EXPECT_EQ(w()->message, -1);
  EXPECT_EQ(w()->smcp_stat, 6);  // stays until the game's exit
}

TEST_F(SmcpSequence, SensorDuringDrivingSuspendsThenRecoversWithMessage11) {
  play();
  set_cabinet_check_mode(CABINET_CHECK_SENSOR_SUSPEND);
  model.set_report_bits(SMCP_ST_SENSOR);
  ASSERT_GE(run_until([&] { return w()->suspend_stat == 1; }, 30), 0);
  EXPECT_EQ(rig.sensor_stops, 1);
  frame(2);
  EXPECT_EQ(w()->message, 1);
  const size_t before = model.commands().size();
  frame(10);
  // Driving sends a command every frame, so a count that stands still for ten frames shows the
  // suspension at work.
  EXPECT_EQ(model.commands().size(), before);  // no driving while suspended
  model.set_report_bits(0);
  ASSERT_GE(run_until([&] { return w()->message == 11; }, 30), 0);
  // Message 11 is up for some three seconds, 170 to 199 frames, before the suspension ends.
  EXPECT_GE(run_until([&] { return w()->suspend_stat == 0; }, 200), 170);
}

TEST_F(SmcpSequence, WithoutAClientTheControlsDoNothing) {
  // The fixture's client still exists and frame() still runs it, so an empty command list shows
  // that the cabinet code asked nothing of it.
  client() = nullptr;
  smcp_cabinet_enter_game();
  smcp_cabinet_exit_game();
  frame(5);
  EXPECT_FALSE(is_smcp_cabinet_exit_wait());
  EXPECT_FALSE(is_cabinet_available());
  EXPECT_TRUE(model.commands().empty());
}

}  // namespace
