/*
 * Checks how USB joystick events become port bits, analog channels and counts. In the fixture
 * tests a device node is created first, the reader is then opened, events are written, and a
 * control pass takes all that are waiting before the results are read. The later tests run the
 * whole front end, where ctrl_io must come before ctrl_switch so that the switch layer sees the
 * new raw bits. The reader's work area and the device variable are process-wide, so tests close
 * the reader again and set or clear the variable themselves.
 */
#include <GL/freeglut.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/debug.h"
#include "core/memheap.h"
#include "core/system.h"
#include "fixtures/bytes.h"
#include "fixtures/keyboard_model.h"
#include "io/io.h"
#include "io/io_usb.h"
#include "io/switch.h"
#include "platform/devjoy.h"

namespace {

// Event types of the Linux joystick interface. kInit is a flag ORed onto a button or axis type,
// marking a report of the state at opening rather than a change.
constexpr uint8_t kButton = 1, kAxis = 2, kInit = 0x80;

// Joystick devices stood in for by FIFOs named <dir>/js0 and <dir>/js1.
class Joystick : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixtures::make_temp_dir("js");
    ASSERT_FALSE(dir_.empty());
    // Must be set before the reader is opened: the joystick number is appended to this prefix,
    // giving the same paths that plug() creates.
    setenv("KZR_JOYSTICK_DEVICE", (dir_ + "/js").c_str(), 1);
  }
  void TearDown() override {
    dest_io_usb();
    for (int& fd : writer_)
      if (fd >= 0) close(fd), fd = -1;
    unsetenv("KZR_JOYSTICK_DEVICE");
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  // Call before the reader is opened, or before the pass expected to retry; id must be 0 or 1, the
  // size of writer_.
  void plug(int id) {
    std::string path = dir_ + "/js" + std::to_string(id);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // On Linux, opening a FIFO for both reading and writing succeeds with no peer yet, and holding
    // this end open keeps the reader from seeing end of file when no event waits.
    writer_[id] = open(path.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer_[id], 0);
  }
  void event(int id, int16_t value, uint8_t type, uint8_t number) {
    // Layout of an event: bytes 0-3 the time, left 0 here, 4-5 the signed value in host byte
    // order, 6 the type, 7 the button or axis number.
    uint8_t ev[8] = {};
    std::memcpy(ev + 4, &value, 2);
    ev[6] = type;
    ev[7] = number;
    ASSERT_EQ(write(writer_[id], ev, 8), 8);
  }
  const tag_InputSwitch& input(int id) { return get_usb_work()->joystick_info[id].is; }

  std::string dir_;
  int writer_[2] = {-1, -1};
};

TEST_F(Joystick, OpensUpToTwoAndTheSecondOnlyAfterTheFirst) {
  plug(1);
  init_io_usb();
  EXPECT_EQ(get_io_usb_count(), 0) << "joystick 1 is not tried while none is open";
  // A failed open leaves a five-second wait before the next try; closing leaves one second, as
  // checked at the end.
  EXPECT_EQ(get_usb_work()->joystick_info[0].wait, sec2frm(5));
  EXPECT_EQ(get_usb_work()->joystick_info[1].fd, -1);
  dest_io_usb();
  plug(0);
  init_io_usb();
  EXPECT_EQ(get_io_usb_count(), 2);
  EXPECT_TRUE(get_usb_work()->joystick_info[0].open);
  EXPECT_TRUE(get_usb_work()->joystick_info[1].open);
  dest_io_usb();
  EXPECT_EQ(get_io_usb_count(), 0);
  EXPECT_EQ(get_usb_work()->joystick_info[0].fd, -1);
  EXPECT_EQ(get_usb_work()->joystick_info[0].wait, sec2frm(1));
}

TEST_F(Joystick, AMissingDeviceRetriesOnlyWhenAskedAndAfterItsWait) {
  init_io_usb();
  ASSERT_EQ(get_io_usb_count(), 0);
  plug(0);
  clr_debug_flag(DBGF_USBCHECK);
  // With the flag clear these passes neither open the device nor use up its wait, otherwise the
  // full countdown below would end early.
  for (int i = 0; i < 400; ++i) ctrl_io_usb();
  EXPECT_EQ(get_io_usb_count(), 0);
  set_debug_flag(DBGF_USBCHECK);
  for (int i = 0; i < sec2frm(5); ++i) ctrl_io_usb();
  EXPECT_EQ(get_io_usb_count(), 0) << "still counting down";
  // The wait reached 0 in the last pass of the loop; the open happens one pass later.
  ctrl_io_usb();
  EXPECT_EQ(get_io_usb_count(), 1);
  clr_debug_flag(DBGF_USBCHECK);
}

TEST_F(Joystick, ButtonsMapToRawBits) {
  plug(0);
  init_io_usb();
  // Indexed by button number. The order is not a plain shift: buttons 8 and 9 give 0x1 and 0x8,
  // then 10 and 11 continue at 0x20000.
  const uint32_t bits[12] = {0x200,  0x400,   0x800, 0x1000, 0x2000,  0x4000,
                             0x8000, 0x10000, 0x1,   0x8,    0x20000, 0x40000};
  for (int b = 0; b < 12; ++b) {
    SCOPED_TRACE(b);
    event(0, 1, kButton, uint8_t(b));
    ctrl_io_usb();
    EXPECT_EQ(input(0).stat, bits[b]);
    event(0, 0, kButton, uint8_t(b));
    ctrl_io_usb();
    EXPECT_EQ(input(0).stat, 0u);
  }
  // Numbers past the twelve mapped buttons must leave the bits untouched.
  event(0, 1, kButton, 12);
  event(0, 1, kButton, 255);
  ctrl_io_usb();
  EXPECT_EQ(input(0).stat, 0u);
}

TEST_F(Joystick, AxesMapToDirectionBitsAndChannels) {
  plug(0);
  init_io_usb();
  struct Case {
    uint8_t axis;
    int16_t value;
    uint32_t stat;
  };
  // A direction needs a value strictly beyond 0x4000 either way: 0x4001 sets the bit, 0x4000 does
  // not. Axes 4 and 5 give the same bits as 0 and 1. Axis 6 is inverted, its bit being set at 0
  // and cleared by 1, so its rest value below is 1. Axis 7 sets nothing.
  const Case cases[] = {
      {0, 0x4001, 0x100},    {0, -0x4001, 0x80},     {0, 0x4000, 0},         {0, -0x4000, 0},
      {4, 32767, 0x100},     {4, -32768, 0x80},      {1, 20000, 0x40},       {1, -20000, 0x20},
      {5, 20000, 0x40},      {5, -20000, 0x20},      {2, 20000, 0x10000000}, {2, -20000, 0x8000000},
      {3, 20000, 0x4000000}, {3, -20000, 0x2000000}, {6, 0, 0x80000},        {6, 1, 0},
      {7, 32767, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.axis) + " " + std::to_string(c.value));
    event(0, c.value, kAxis, c.axis);
    ctrl_io_usb();
    EXPECT_EQ(input(0).stat, c.stat);
    if (c.axis < 6) {
      EXPECT_EQ(input(0).volume[c.axis], c.value);
      // -32768 / 32767 falls just below -1, so the reader has to clamp it; the other values stay
      // within range.
      float want = float(c.value) / 32767.0f;
      EXPECT_FLOAT_EQ(input(0).analog[c.axis], want < -1.0f ? -1.0f : want);
    }
    // Back to rest clears the axis' bits.
    event(0, c.axis == 6 ? 1 : 0, kAxis, c.axis);
    ctrl_io_usb();
    EXPECT_EQ(input(0).stat, 0u);
  }
}

TEST_F(Joystick, InitialStateEventsCountButtonsAndAxes) {
  plug(0);
  init_io_usb();
  for (int b = 0; b < 10; ++b) event(0, 0, kButton | kInit, uint8_t(b));
  for (int a = 0; a < 4; ++a) event(0, 0, kAxis | kInit, uint8_t(a));
  event(0, 1, kButton | kInit, 2);  // a button already held at plug-in
  event(0, 1, kButton, 3);
  ctrl_io_usb();
  // Counts initial-state events, not distinct numbers: ten from the loop plus the second one for
  // button 2 make 11. The plain press of button 3 adds none, though both presses set their bits.
  EXPECT_EQ(get_io_usb_button(0), 11);
  EXPECT_EQ(get_io_usb_axis(0), 4);
  EXPECT_EQ(input(0).stat, 0x800u | 0x1000u);
  EXPECT_EQ(get_io_usb_button(2), 0);
}

TEST_F(Joystick, CopiesAndThePortsWithoutAJoystick) {
  plug(0);
  init_io_usb();
  event(0, 1, kButton, 0);
  ctrl_io_usb();
  tag_InputSwitch copy;
  EXPECT_FALSE(get_io_usb_joystick(0, nullptr));
  ASSERT_TRUE(get_io_usb_joystick(0, &copy));
  EXPECT_EQ(copy.stat, 0x200u);
  for (int p : {1, 2, 3}) {
    // Filled with ones so that the zeros checked below prove the call wrote the copy even for a
    // port with no joystick.
    std::memset(&copy, 0xFF, sizeof copy);
    ASSERT_TRUE(get_io_usb_joystick(p, &copy));
    EXPECT_EQ(copy.stat, 0u);
    EXPECT_EQ(copy.volume[0], 0);
  }
}

// Each pass reads the joystick: its bits join port 0's, its own view shows
// them; its channels do not replace the board's (the merge never uses them).
TEST_F(Joystick, EachPassReadsTheJoystickIntoThePortsBits) {
  plug(0);
  // The heap outlives a single test, so it is set up only if an earlier test has not done so.
  if (!mh_is_active()) init_heap_manager();
  init_io();
  init_switch();
  ASSERT_EQ(get_io_usb_count(), 1);
  event(0, 1, kButton, 0);
  event(0, 30000, kAxis, 0);
  event(0, 1, kButton, 10);
  for (int i = 0; i < 3; ++i) {
    ctrl_io();
    ctrl_switch();
  }
  EXPECT_EQ(get_input_switch(0)->stat, 0x200u | 0x100u | 0x20000u);
  EXPECT_EQ(get_input_switch(0)->analog[0], 0.0f);
  // The switch layer renumbers the raw bits: button 10 is 0x20000 in the port but 0x10000 here.
  EXPECT_EQ(get_switch_pad(0)->now, SW_GUN | SW_RIGHT | 0x10000u);
  EXPECT_EQ(get_switch(0)->now, SW_GUN | SW_RIGHT | 0x10000u);
  EXPECT_FALSE(get_io_manager()->use_usb);
  dest_io();
  EXPECT_EQ(get_io_usb_count(), 0);
}

// Without KZR_JOYSTICK_DEVICE the keyboard's pad is joystick 0: its keys
// reach port 0's bits the way a pad's buttons and second stick do.
TEST(JoystickStandIn, TheKeysReachPortZerosBitsThroughTheReader) {
  unsetenv("KZR_JOYSTICK_DEVICE");
  if (!mh_is_active()) init_heap_manager();
  init_io();
  init_switch();
  EXPECT_EQ(get_io_usb_count(), 1);
  EXPECT_EQ(get_usb_work()->joystick_info[1].fd, -1) << "no second pad";
  auto pass = [] {
    ctrl_io();
    ctrl_switch();
  };
  pass();
  EXPECT_EQ(get_io_usb_button(0), 12);
  EXPECT_EQ(get_io_usb_axis(0), 6);
  struct Case {
    unsigned char ctrl_letter;
    uint32_t bit;
  };
  const Case cases[] = {{'U', 0x10000},   {'O', 0x20000},   {'I', 0x2000000},
                        {'K', 0x1000000}, {'J', 0x8000000}, {'L', 0x4000000}};
  {  // the keyboard's keys; those handed in below have none behind them
    fixtures::KeyboardModel kb;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.ctrl_letter);
      const unsigned char letter = static_cast<unsigned char>(c.ctrl_letter - 'A' + 'a');
      kb.hold(GLUT_ACTIVE_CTRL);
      kb.press(letter);
      pass();
      EXPECT_EQ(get_switch(0)->now, c.bit);
      // The press falls in this very pass, so the newly pressed bits equal the held ones.
      EXPECT_EQ(get_switch(0)->trg, c.bit);
      EXPECT_EQ(get_switch_pad(0)->now, c.bit);
      // Ctrl let go first: the key comes up as its letter.
      kb.let_go(GLUT_ACTIVE_CTRL);
      kb.release(letter);
      pass();
      EXPECT_EQ(get_switch(0)->now, 0u);
    }
  }
  // A key tapped between two passes counts for one pass.
  glut_keyboard_callback('O' & 0x1F, 0, 0);
  // 'O' & 0x1F is 0x0F, the control code GLUT delivers for the letter while Ctrl is down.
  glut_keyboard_up_callback('O' & 0x1F, 0, 0);
  pass();
  EXPECT_EQ(get_switch(0)->trg, 0x20000u) << "the tap is seen";
  pass();
  EXPECT_EQ(get_switch(0)->now, 0u) << "and let go";
  // Both ends of the second stick: the one still held wins when the other goes.
  glut_keyboard_callback('I' & 0x1F, 0, 0);
  glut_keyboard_callback('K' & 0x1F, 0, 0);
  glut_keyboard_up_callback('I' & 0x1F, 0, 0);
  pass();
  EXPECT_EQ(get_switch(0)->now, 0x1000000u);
  glut_keyboard_up_callback('K' & 0x1F, 0, 0);
  pass();
  EXPECT_EQ(get_switch(0)->now, 0u);
  dest_io();
  EXPECT_EQ(get_io_usb_count(), 0);
  EXPECT_FALSE(platform::devjoy_running());
}

TEST(JoystickDevice, DefaultPrefix) {
  unsetenv("KZR_JOYSTICK_DEVICE");
  EXPECT_STREQ(io_usb_device_prefix(), "/dev/input/jj");
}

}  // namespace
