#include <GL/freeglut.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/joystick.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/config.h"
#include "core/main.h"
#include "fixtures/bytes.h"
#include "fixtures/jvs_builder.h"
#include "fixtures/keyboard_model.h"
#include "io/io.h"
#include "io/io_jvs.h"
#include "kxlib/kx_credit.h"
#include "kxlib/kx_jvs.h"
#include "kxlib/kx_lib.h"
#include "platform/jvsboard.h"
#include "platform/lbb.h"
#include "platform/motor.h"

namespace {

class JvsIo : public ::testing::Test {
 protected:
  void start(int nodes, int players = 1) {
    env.reset(nodes);
    for (platform::JvsNodeModel& n : platform::jvs_bus().nodes) n.analog_bits = u8(analog_bits);
    kxJvsSetResetPause(1000);
    init_config();
    set_test_flag(0);
    ASSERT_EQ(kxLibInit(nullptr), 0);
    KX_CREDIT_CONFIG c = {};
    c.MaxCredit = 99;
    c.MaxService = 9;
    c.Players = u8(players);
    c.ChuteType = players > 1 ? 1 : 0;
    c.ServiceType = 1;
    c.CoinRate[0] = c.CoinRate[1] = 1;
    c.CreditRate = 1;
    for (u8& v : c.Cost) v = 1;
    ASSERT_EQ(kxCreditInit(&c, nullptr, nullptr), 0);
    init_io_jvs();
  }
  void TearDown() override {
    dest_io_jvs();
    kxCreditExit();
    kxLibExit();
    set_test_flag(0);
  }
  void frame() {
    send_io_jvs_process();
    recv_io_jvs_process();
    ctrl_io_jvs();
  }
  platform::JvsNodeModel& node(int i) { return platform::jvs_bus().nodes[size_t(i)]; }
  int credit(int player) {
    KX_CREDIT_DATA d = {};
    kxCreditLoadData(&d);
    return d.Player[player].Credit;
  }
  fixtures::BoardEnv env;
  int analog_bits = 8;  // what the boards report, from the start
};

TEST_F(JvsIo, OneNodeStartsUp) {
  start(1);
  EXPECT_TRUE(is_jvs_connected());
  EXPECT_EQ(get_jvs_work()->nodes, 1);
  EXPECT_EQ(get_jvs_work()->primary, 1);
  EXPECT_TRUE(get_jvs_work()->node[0].has_info);
  EXPECT_EQ(get_jvs_work()->node[0].info.NodeFunctionInfo.coin_in.Slot, 2);
  EXPECT_EQ(get_jvs_error(), 0);
}

TEST_F(JvsIo, NoNodeOrASmallNodeRaiseErrors) {
  start(0);
  EXPECT_FALSE(is_jvs_connected());
  EXPECT_EQ(get_jvs_error(), -101);
  frame();
  EXPECT_EQ(get_io_jvs_input(0)->stat, 0u);
  dest_io_jvs();
  kxLibExit();
  env.reset(1);
  platform::jvs_bus().nodes[0].switches = 3;
  kxJvsSetResetPause(1000);
  ASSERT_EQ(kxLibInit(nullptr), 0);
  init_io_jvs();
  EXPECT_EQ(get_jvs_error(), -102);
  set_jvs_error(-5);  // the first code stays
  EXPECT_EQ(get_jvs_error(), -102);
  set_jvs_error(0);
  EXPECT_EQ(get_jvs_error(), 0);
}

TEST_F(JvsIo, CoinBecomesCreditAndTheDecrementReachesTheBoard) {
  start(1);
  frame();  // the counter's first value is the base
  node(0).coin[0] = 1;
  frame();
  EXPECT_EQ(credit(0), 1);
  node(0).coin[0] = 255;
  frame();
  node(0).coin[0] = 256;
  frame();  // the counter's low byte reached 0: a decrement of 256 is queued
  EXPECT_EQ(node(0).decrements, 0);
  frame();  // and sent with the next request
  EXPECT_EQ(node(0).decrements, 1);
  EXPECT_EQ(node(0).coin[0], 0);
  const auto& req = platform::jvs_bus().requests.back();
  const u8 dec[] = {0x30, 1, 1, 0};
  EXPECT_NE(std::search(req.begin(), req.end(), dec, dec + 4), req.end());
  frame();
  EXPECT_EQ(credit(0), 99);  // 1 + 254 + 1, at the ceiling
}

// A PC has no coin slot: the stand-in board's keys drop coins that travel
// the board's coin answer and the credit rules.
TEST_F(JvsIo, KeyboardCoinKeysBecomeCredit) {
  start(1);
  frame();
  for (unsigned char k : {'5', '5', '6'}) {
    glut_keyboard_callback(k, 0, 0);
    glut_keyboard_up_callback(k, 0, 0);
  }
  EXPECT_EQ(node(0).coin[0], 2);
  EXPECT_EQ(node(0).coin[1], 1);
  frame();
  EXPECT_EQ(credit(0), 3);  // one chute: both slots credit player 1
  glut_keyboard_up_callback('5', 0, 0);  // a release alone drops nothing
  frame();
  EXPECT_EQ(credit(0), 3);
}

TEST_F(JvsIo, KeyboardServiceAndTestKeysAreHeldSwitches) {
  start(1);
  struct Case {
    unsigned char key;
    bool (*on)(const tag_JvsNode&);
  } cases[] = {
      {'9', [](const tag_JvsNode& n) { return (n.digital[0][0] & 0x40) != 0; }},
      {'0', [](const tag_JvsNode& n) { return (n.system & 0x80) != 0; }},
  };
  for (const Case& c : cases) {
    glut_keyboard_callback(c.key, 0, 0);
    frame();
    EXPECT_TRUE(c.on(get_jvs_work()->node[0])) << c.key;
    glut_keyboard_up_callback(c.key, 0, 0);
    frame();
    EXPECT_FALSE(c.on(get_jvs_work()->node[0])) << c.key;
  }
  EXPECT_FALSE(platform::jvs_board_key('7', true));  // not one of the board's keys
}

// The seat's belt reaches the board as the seat's switch (player 1's push
// switch 4): fastened as the stand-in ships, open from the setting, and
// turned by each press of the belt key (not by its repeats).
TEST_F(JvsIo, TheSeatStandInsBeltStartsAsSetAndTheBeltKeyTurnsIt) {
  start(1);
  auto fastened = [] { return (get_jvs_work()->node[0].digital[0][1] & 0x40) != 0; };
  const unsigned char b = platform::kMotorBeltKey;
  unsetenv("KZR_SEAT_BELT");
  ASSERT_FALSE(platform::motor_pty_start().empty());
  frame();
  EXPECT_TRUE(fastened()) << "fastened as shipped";
  glut_keyboard_callback(b, 0, 0);
  glut_keyboard_callback(b, 0, 0);  // the key's repeat
  frame();
  EXPECT_FALSE(fastened());
  glut_keyboard_up_callback(b, 0, 0);
  frame();
  EXPECT_FALSE(fastened()) << "the belt stays open after the key";
  glut_keyboard_callback(b, 0, 0);
  glut_keyboard_up_callback(b, 0, 0);
  frame();
  EXPECT_TRUE(fastened());
  setenv("KZR_SEAT_BELT", "0", 1);
  ASSERT_FALSE(platform::motor_pty_start().empty());
  frame();
  EXPECT_FALSE(fastened()) << "open from the setting";
  setenv("KZR_SEAT_BELT", "1", 1);
  ASSERT_FALSE(platform::motor_pty_start().empty());
  frame();
  EXPECT_TRUE(fastened()) << "fastened from the setting";
  unsetenv("KZR_SEAT_BELT");
  // Stopped, the seat takes its switch with it; started again it is fastened.
  platform::motor_pty_stop();
  frame();
  EXPECT_FALSE(fastened()) << "no belt without the seat";
  ASSERT_FALSE(platform::motor_pty_start().empty());
  frame();
  EXPECT_TRUE(fastened()) << "fastened again as shipped";
  platform::motor_pty_stop();
}

// While a tool has the keyboard its digits are its own: no coin, SERVICE or
// TEST reaches the board; a board key held from before still lets go.
TEST_F(JvsIo, DigitKeysAreNoBoardKeysWhileAToolHasTheKeyboard) {
  start(1);
  frame();
  glut_keyboard_callback('9', 0, 0);  // SERVICE held before the tool takes the keys
  frame();
  set_io_keys_owner(IO_KEYS_ENESET, true);
  for (unsigned char k : {'0', '5', '6'}) glut_keyboard_callback(k, 0, 0);
  frame();
  EXPECT_EQ(node(0).coin[0], 0);
  EXPECT_EQ(node(0).coin[1], 0);
  EXPECT_FALSE(get_jvs_work()->node[0].system & 0x80) << "no TEST";
  EXPECT_TRUE(get_input_keyboard()->stat['0'] & 1) << "the key itself is seen";
  glut_keyboard_up_callback('9', 0, 0);
  frame();
  EXPECT_FALSE(get_jvs_work()->node[0].digital[0][0] & 0x40) << "SERVICE let go";
  for (unsigned char k : {'0', '5', '6'}) glut_keyboard_up_callback(k, 0, 0);
  set_io_keys_owner(IO_KEYS_ENESET, false);
  glut_keyboard_callback('0', 0, 0);
  frame();
  EXPECT_TRUE(get_jvs_work()->node[0].system & 0x80) << "the board's TEST again";
  glut_keyboard_up_callback('0', 0, 0);
}

TEST_F(JvsIo, TestModeCountsNoCoinsAndSendsNoDecrement) {
  start(1);
  frame();
  set_test_flag(1);
  node(0).coin[0] = 3;
  frame();
  frame();
  EXPECT_EQ(credit(0), 0);
  kxCreditSetEvent(1, 1, 1, 256);
  frame();
  EXPECT_EQ(node(0).decrements, 0);
  set_test_flag(0);
  frame();  // the counter is the base again: the 3 coins of test mode are not counted
  EXPECT_EQ(credit(0), 0);
  frame();
  EXPECT_EQ(node(0).decrements, 1);  // the held event goes out after test mode
}

TEST_F(JvsIo, CoinWithConditionBitsAddsNothing) {
  start(1);
  frame();
  node(0).coin[0] = 0x4001;
  frame();
  node(0).coin[0] = 0x8002;
  frame();
  EXPECT_EQ(credit(0), 0);
}

// A board that fails for 15 frames in a row recovers; 16 latch I/O error
// -101, whether it falls silent (the latch comes once the library gives the
// 16th request up), answers bad frames, cannot be sent to or loses its
// address. The first frame answered after a silence counts as answered,
// though its answer waits behind the requests sent into the silence until
// their time-out.
TEST_F(JvsIo, FifteenFailedFramesRecoverSixteenLatchTheError) {
  struct Fault {
    const char* what;
    void (*set)(bool on, int frames);
  } faults[] = {
      {"never answers", [](bool on, int) { platform::jvs_bus().no_answer = on; }},
      {"a script's noanswer",
       [](bool on, int frames) {
         platform::JvsBus& bus = platform::jvs_bus();
         std::string err;
         if (on) {
           const std::string line =
               std::to_string(bus.script_frame + 1) + " noanswer " + std::to_string(frames) + "\n";
           ASSERT_TRUE(bus.load_script(line, &err)) << err;
         }
       }},
      {"bad sum", [](bool on, int) { platform::jvs_bus().bad_sum = on; }},
      {"sends fail", [](bool on, int) { platform::lbb_standin().fail_send = on; }},
      {"node gone", [](bool on, int) { platform::jvs_bus().nodes[0].address = on ? 9 : 1; }},
  };
  for (const Fault& f : faults) {
    for (int frames : {JVS_ERROR_FRAMES, JVS_ERROR_FRAMES + 1}) {
      SCOPED_TRACE(std::string(f.what) + ", " + std::to_string(frames) + " frames");
      start(1);
      frame();
      f.set(true, frames);
      for (int i = 0; i < frames; ++i) frame();
      f.set(false, frames);
      node(0).sw[0][0] = 0x80;  // START, pressed as the board comes back
      // Within the library's answer time-out every failed frame is known,
      // and the answers waiting behind them are taken.
      for (int i = 0; i < 6; ++i) frame();
      EXPECT_TRUE(get_io_jvs_input(0)->stat & 0x1);
      EXPECT_EQ(get_jvs_error(), frames > JVS_ERROR_FRAMES ? -101 : 0);
      EXPECT_LE(kxJvsBusySlots(), 1);
      dest_io_jvs();
      kxLibExit();
    }
  }
}

// A silence of 30 frames (the script's noanswer): the requests sent into it
// time out, and the board's inputs reach the port again within a second of
// its end; the error it latched clears and stays clear.
TEST_F(JvsIo, TheBoardAnswersAgainSoonAfterA30FrameSilence) {
  start(1);
  platform::JvsBus& bus = platform::jvs_bus();
  std::string err;
  ASSERT_TRUE(bus.load_script("5 noanswer\n", &err)) << err;
  while (!bus.silent()) frame();
  int silent_frames = 0;
  while (bus.silent() && silent_frames < 100) {
    frame();
    ++silent_frames;
  }
  EXPECT_EQ(silent_frames, 30);
  EXPECT_EQ(get_jvs_error(), -101);
  node(0).sw[0][0] = 0x80;  // START, pressed as the board comes back
  int frames = 0;
  while (!(get_io_jvs_input(0)->stat & 0x1) && frames < 120) {
    frame();
    ++frames;
  }
  EXPECT_LE(frames, 60) << "a second";
  set_jvs_error(0);
  const int outputs = node(0).outputs_received;
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_EQ(get_jvs_error(), 0);
  EXPECT_EQ(node(0).outputs_received, outputs + 30) << "one answered request a frame";
  EXPECT_LE(kxJvsBusySlots(), 1);
}

// One latch: the front end's clear reaches the JVS part, and nothing latches
// again while the board answers.
TEST_F(JvsIo, AClearedErrorStaysClearedOnceTheBoardAnswers) {
  start(1);
  dest_io_jvs();
  init_io();  // the whole front end over the same board
  auto pass = [] {
    send_io_jvs_process();
    recv_io_jvs_process();
    ctrl_io();
  };
  pass();
  EXPECT_EQ(get_io_error(), 0);
  platform::jvs_bus().bad_sum = true;
  for (int i = 0; i <= JVS_ERROR_FRAMES; ++i) pass();
  EXPECT_EQ(get_io_error(), -101);
  platform::jvs_bus().bad_sum = false;
  pass();
  pass();
  EXPECT_EQ(get_io_error(), -101);  // latched until cleared
  EXPECT_EQ(set_io_error(0), 0);
  pass();
  pass();
  EXPECT_EQ(get_io_error(), 0);
  EXPECT_EQ(get_jvs_error(), 0);
  dest_io();
}

// A board that answers other than it was asked: four players' switch bytes
// to a two-player read (the extra 0x01 would read as the analog report's
// status and 0xFF as full deflection), or an analog report whose status
// says it could not read. The frame counts as failed and none of its values
// is taken, switches and coins neither; the next good answer brings them.
TEST_F(JvsIo, AnAnswerNotAsAskedIsAFailedFrameAndNoneOfItsValuesIsTaken) {
  struct Case {
    const char* what;
    std::vector<u8> extra_sw;
    u8 analog_status;
  } cases[] = {
      {"four players' switch bytes", {0x01, 0xFF, 0x00, 0xFF}, 1},
      {"analog report status 2", {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(1);
    frame();
    const u8 sw[2][2] = {{0x80, 0}, {0, 0}};  // START
    const u16 analog[8] = {0x8000, 0x4000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000};
    const std::vector<u8> spoiled =
        fixtures::jvs_standard_answer(0, sw, analog, {1, 0}, c.extra_sw, c.analog_status);
    platform::jvs_bus().override_answer = [&](const std::vector<u8>&, std::vector<u8>* a) {
      *a = spoiled;
      return true;
    };
    frame();
    EXPECT_EQ(get_jvs_work()->error_frame, 1) << "a failed frame";
    EXPECT_EQ(get_io_jvs_input(0)->stat & 0x1, 0u) << "no START";
    EXPECT_EQ(get_io_jvs_input(0)->volume[0], 0x80) << "stick X stays at its centre";
    EXPECT_EQ(get_io_jvs_input(0)->volume[1], 0x80) << "stick Y stays at its centre";
    EXPECT_EQ(credit(0), 0) << "no coin";
    platform::jvs_bus().override_answer = nullptr;
    node(0).sw[0][0] = 0x80;
    node(0).analog[1] = 0x4000;
    node(0).coin[0] = 1;
    frame();
    EXPECT_EQ(get_jvs_work()->error_frame, 0);
    EXPECT_TRUE(get_io_jvs_input(0)->stat & 0x1);
    EXPECT_EQ(get_io_jvs_input(0)->volume[1], 0x40);
    EXPECT_EQ(credit(0), 1);
    dest_io_jvs();
    kxLibExit();
  }
}

TEST_F(JvsIo, ErrorFramesMustBeConsecutive) {
  start(1);
  for (int round = 0; round < 3; ++round) {
    platform::jvs_bus().bad_sum = true;
    for (int i = 0; i < JVS_ERROR_FRAMES; ++i) frame();
    platform::jvs_bus().bad_sum = false;
    frame();
  }
  EXPECT_EQ(get_jvs_error(), 0);
}

TEST_F(JvsIo, SwitchesReachTheRawPorts) {
  start(1);
  node(0).system = 0x80;
  node(0).sw[0][0] = 0x80 | 0x20 | 0x01;  // START, UP, push 2
  node(0).sw[0][1] = 0x80 | 0x04;         // push 3, push 8
  node(0).sw[1][0] = 0x40;                // player 2 SERVICE
  frame();
  EXPECT_EQ(get_io_jvs_input(0)->stat, 0x1u | 0x2u | 0x20u | 0x400u | 0x800u | 0x10000u);
  EXPECT_EQ(get_io_jvs_input(1)->stat, 0x2u | 0x4u);
  EXPECT_EQ(get_io_jvs_input(2)->stat, 0u);
  tag_InputSwitch copy;
  EXPECT_TRUE(get_io_jvs_input(0, &copy));
  EXPECT_FALSE(get_io_jvs_input(0, nullptr));
  EXPECT_EQ(copy.stat, get_io_jvs_input(0)->stat);
}

TEST_F(JvsIo, TwoNodesFirstGivesInputSecondGivesCoins) {
  start(2, 2);
  ASSERT_EQ(get_jvs_work()->nodes, 2);
  EXPECT_EQ(get_jvs_work()->primary, 2);
  EXPECT_EQ(get_jvs_work()->secondary, 1);
  // Node index 0 has address 2 (nearest the baseboard) = bus node 0.
  node(0).sw[0][0] = 0x80;
  node(1).sw[0][0] = 0x20;
  node(0).analog[3] = 0x4000;
  node(1).analog[3] = 0xF000;
  frame();
  EXPECT_EQ(get_io_jvs_input(0)->stat, 0x1u);
  EXPECT_EQ(get_io_jvs_input(0)->volume[3], 0x40);
  node(1).coin[0] = 2;
  frame();
  EXPECT_EQ(credit(1), 2);
  EXPECT_EQ(credit(0), 0);
  node(0).coin[1] = 1;
  frame();
  EXPECT_EQ(credit(0), 1);
}

TEST_F(JvsIo, ThreeNodesUseTwo) {
  start(3);
  EXPECT_EQ(get_jvs_work()->nodes, 2);
  EXPECT_EQ(get_jvs_work()->node[0].id, 3);
  EXPECT_EQ(get_jvs_work()->node[1].id, 2);
  frame();
  EXPECT_EQ(get_jvs_error(), 0);
  EXPECT_EQ(platform::jvs_bus().nodes[0].outputs_received, 2);  // the start-up one and this frame's
  EXPECT_EQ(platform::jvs_bus().nodes[2].outputs_received, 0);
}

TEST_F(JvsIo, GeneralOutputGoesOffAtShutDown) {
  start(1);
  set_jvs_general_output(0x05);
  clr_jvs_general_output(0x01);
  EXPECT_EQ(get_jvs_general_output(), 0x04);
  frame();
  frame();
  EXPECT_EQ(node(0).output, 0x04);
  dest_io_jvs();
  EXPECT_EQ(node(0).output, 0);
}

TEST(JvsAxis, Mapping) {
  struct Case {
    i16 v, min, max, ctr, mgn, mgo;
    float want;
  } cases[] = {
      {104, 62, 172, 100, 4, 4, 0.0f},  // centre plus the dead band
      {96, 62, 172, 100, 4, 4, 0.0f},   // centre minus the dead band
      {105, 62, 172, 100, 4, 4, 1.0f / 64.0f}, {168, 62, 172, 100, 4, 4, 1.0f},
      {250, 62, 172, 100, 4, 4, 1.0f},  // clamped
      {66, 62, 172, 100, 4, 4, -1.0f},         {95, 62, 172, 100, 4, 4, -1.0f / 30.0f},
      {90, 100, 200, 100, 4, 4, 0.0f},  // lower span not positive
      {200, 0, 90, 100, 4, 4, 0.0f},    // upper span negative
  };
  for (const Case& c : cases)
    EXPECT_NEAR(jvs_map_axis(c.v, c.min, c.max, c.ctr, c.mgn, c.mgo), c.want, 1e-6f) << c.v;
}

TEST_F(JvsIo, StickAndThrottleAreCalibrated) {
  start(1);
  node(0).analog[0] = 0x7700;  // stick X at 119, the centre
  node(0).analog[1] = 0x9800;
  node(0).analog[2] = 0x8000;
  frame();
  const tag_InputSwitch* in = get_io_jvs_input(0);
  EXPECT_FLOAT_EQ(in->analog[0], 0.0f);
  EXPECT_FLOAT_EQ(in->analog[2], 0.0f);
  node(0).analog[0] = 0xB400;  // 180: beyond the configured end
  node(0).analog[2] = 0xAC00;  // throttle at its upper end
  frame();
  EXPECT_FLOAT_EQ(in->analog[0], 1.0f);
  EXPECT_FLOAT_EQ(in->analog[2], -1.0f);  // the throttle is negated
  CalibrateConfig c;
  get_calibrate_config(&c);
  c.stick_x_max = 250;
  set_calibrate_config(&c);
  apply_calibration_parameter();
  frame();
  EXPECT_LT(in->analog[0], 1.0f);
  EXPECT_GT(in->analog[0], 0.0f);
}

// A board of 10-bit channels sends each value left-aligned, high byte first:
// whatever its low bits, the 8 most significant bits are what the port's
// readings and the calibration take (the stick at rest, at both ends and
// back at its centre).
TEST_F(JvsIo, TenBitChannelsReadAsTheirEightMostSignificantBits) {
  analog_bits = 10;
  start(1);
  const tag_JvsNode& jn = get_jvs_work()->node[0];
  EXPECT_EQ(jn.info.NodeFunctionInfo.analog_in.Bit, 10);
  auto ten = [](int v) { return uint16_t(v << 6); };  // a 10-bit reading, left-aligned
  const int centre[3] = {119, 152, 128};              // the calibration's centres
  // At rest, low bits set: the centres are taken from the first readings.
  for (int ch = 0; ch < 3; ++ch) node(0).analog[ch] = ten(centre[ch] << 2 | 2);
  frame();
  u8 wire[2];
  ASSERT_EQ(kxJvspAckAnalogInput(&jn.cmd_req, &jn.cmd_ack, 0, wire), 0);
  EXPECT_EQ(wire[0], 119);
  EXPECT_EQ(wire[1], 0x80) << "the board's low bits are sent";
  struct Case {
    const char* what;
    int reading;  // 10 bits; -1: the centre with these low bits
    int low;
    float analog;
  };
  const Case cases[] = {{"at rest", -1, 2, 0.0f},
                        {"the low end", 0x000, 0, -1.0f},
                        {"the low end, low bits", 0x003, 0, -1.0f},
                        {"the high end", 0x3FF, 0, 1.0f},
                        {"back at the centre", -1, 3, 0.0f},
                        {"the centre, no low bits", -1, 0, 0.0f},
                        {"the centre, one low bit", -1, 1, 0.0f}};
  const tag_InputSwitch* in = get_io_jvs_input(0);
  for (int ch = 0; ch < 3; ++ch) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", channel " + std::to_string(ch));
      const int reading = c.reading < 0 ? centre[ch] << 2 | c.low : c.reading;
      node(0).analog[ch] = ten(reading);
      frame();
      EXPECT_EQ(in->volume[ch], reading >> 2);
      // The throttle (channel 2) reads reversed.
      EXPECT_FLOAT_EQ(in->analog[ch], ch == 2 ? -c.analog : c.analog);
    }
    node(0).analog[ch] = ten(centre[ch] << 2);
  }
}

// The stick keys hold the first node's analog channels at their ends, so the
// JVS port reads them as the board's stick (the input test and the
// calibration read the low byte of `volume`, the game the calibrated
// channels; channel 2, the throttle, reads reversed). Let go, with the
// Shift let go first, the channel is back at its centre.
TEST_F(JvsIo, StickKeysHoldTheBoardsAnalogChannelsAtTheirEnds) {
  start(1);
  frame();  // the centres are taken from the first readings
  struct Case {
    unsigned char key;
    int channel;
    int reading;
    float analog;
  };
  const Case cases[] = {{'J', 0, 0x00, -1}, {'L', 0, 0xFF, 1}, {'I', 1, 0x00, -1}, {'K', 1, 0xFF, 1},
                        {'W', 2, 0xFF, -1}, {'S', 2, 0x00, 1}, {'A', 3, 0x00, -1}, {'D', 3, 0xFF, 1}};
  const tag_InputSwitch* in = get_io_jvs_input(0);
  {  // the keyboard's keys; those handed in below have none behind them
    fixtures::KeyboardModel kb;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.key);
      const unsigned char key = static_cast<unsigned char>(c.key - 'A' + 'a');
      kb.hold(GLUT_ACTIVE_SHIFT);
      kb.press(key);
      frame();
      EXPECT_EQ(in->volume[c.channel] & 0xFF, c.reading);
      EXPECT_FLOAT_EQ(in->analog[c.channel], c.analog);
      for (int ch = 0; ch < 8; ++ch)
        if (ch != c.channel) {
          EXPECT_EQ(in->volume[ch] & 0xFF, 0x80) << ch;
        }
      kb.let_go(GLUT_ACTIVE_SHIFT);
      kb.release(key);
      frame();
      EXPECT_EQ(in->volume[c.channel] & 0xFF, 0x80) << "back at the centre";
      EXPECT_FLOAT_EQ(in->analog[c.channel], 0.0f);
    }
  }
  // Opposite keys together give the centre; one let go, the other's end.
  glut_keyboard_callback('J', 0, 0);
  glut_keyboard_callback('L', 0, 0);
  frame();
  EXPECT_EQ(in->volume[0] & 0xFF, 0x80);
  glut_keyboard_up_callback('L', 0, 0);
  frame();
  EXPECT_EQ(in->volume[0] & 0xFF, 0x00);
  glut_keyboard_up_callback('J', 0, 0);
  // A held key wins over what another input sets the channel to (the seat's
  // reading of channel 3) until it is let go.
  platform::jvs_bus().input_hook = [](platform::JvsNodeModel& n) { n.analog[3] = 0x6000; };
  frame();
  EXPECT_EQ(in->volume[3] & 0xFF, 0x60);
  glut_keyboard_callback('D', 0, 0);
  frame();
  EXPECT_EQ(in->volume[3] & 0xFF, 0xFF);
  glut_keyboard_up_callback('D', 0, 0);
  frame();
  EXPECT_EQ(in->volume[3] & 0xFF, 0x60);
  platform::jvs_bus().input_hook = nullptr;
}

// KZR_JVS_JOYSTICK's axes reach the same channels.
TEST_F(JvsIo, TheBoardsJoystickAxesReachTheAnalogChannels) {
  start(1);
  const std::string dir = fixtures::make_temp_dir("jvs_js");
  const std::string fifo = dir + "/js";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  platform::jvs_bus().joystick = fifo;
  frame();
  const js_event moves[] = {
      {0, -32767, JS_EVENT_AXIS, 0}, {0, 32767, JS_EVENT_AXIS, 1}, {0, 32767, JS_EVENT_AXIS, 2}};
  for (const js_event& ev : moves) ASSERT_EQ(write(fd, &ev, sizeof ev), ssize_t(sizeof ev));
  frame();
  frame();
  const tag_InputSwitch* in = get_io_jvs_input(0);
  EXPECT_EQ(in->volume[0] & 0xFF, 0x00);
  EXPECT_EQ(in->volume[1] & 0xFF, 0xFF);
  EXPECT_EQ(in->volume[2] & 0xFF, 0xFF);
  EXPECT_FLOAT_EQ(in->analog[0], -1.0f);
  EXPECT_FLOAT_EQ(in->analog[2], -1.0f) << "the throttle reads reversed";
  close(fd);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
