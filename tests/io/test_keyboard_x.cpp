// What the window system says of a key event, from an X server of the
// test's own: which keys give a code under the event's modifiers (X's
// control codes with Ctrl among them), which give it in some state of the
// keyboard (locks, levels, groups), which keys are down (pressed there with
// xdotool, through the server's test extension), and the same after its
// keyboard mapping is changed to a non-US layout's digits (xmodmap) or to
// other layouts (setxkbmap).
#include <GL/freeglut.h>
#include <gtest/gtest.h>
// After GoogleTest: X's macros (None, Bool) would break its headers.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/process.h"
#include "io/io.h"
#include "io/x_tools.h"
#include "platform/glx_env.h"

namespace {

constexpr int kShift = 1, kCtrl = 2;

using input_test::program;

class XKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (program("Xvfb").empty() || program("xdotool").empty() || program("xmodmap").empty())
      GTEST_SKIP() << "needs Xvfb, xdotool and xmodmap";
    const int n = fixtures::start_x_server(&server_);
    ASSERT_GE(n, 0) << "an X server of the test's own";
    display_ = ":" + std::to_string(n);
    dpy_ = XOpenDisplay(display_.c_str());
    ASSERT_NE(dpy_, nullptr);
  }
  void TearDown() override {
    if (dpy_) XCloseDisplay(dpy_);
    fixtures::stop_x_server(server_);
  }
  // An X tool run on the test's server; true when it succeeded.
  bool tool(const std::string& name, const std::vector<std::string>& args) {
    return input_test::run_x_tool(display_, name, args);
  }
  // A connection made now, with the server's keyboard mapping of now.
  void reconnect() {
    XCloseDisplay(dpy_);
    dpy_ = XOpenDisplay(display_.c_str());
    ASSERT_NE(dpy_, nullptr);
  }
  int key(KeySym sym) const { return XKeysymToKeycode(dpy_, sym); }
  bool look_up(int code, int modifiers) {
    return platform::x_keyboard_lookup(dpy_, code, modifiers, giving_) &&
           platform::x_keyboard_down(dpy_, down_);
  }
  // Of all keys, those that give the code in some state.
  bool able(int code) {
    std::memset(able_, 0xFF, sizeof able_);
    return platform::x_keyboard_able(dpy_, code, able_);
  }
  bool gives(KeySym sym) const { return has(giving_, key(sym)); }
  bool can_give(int k) const { return has(able_, k); }
  bool has_key(int k) const { return has(giving_, k); }
  bool down(KeySym sym) const { return has(down_, key(sym)); }
  static bool has(const uint32_t* set, int k) { return k > 0 && (set[k / 32] >> (k % 32)) & 1; }

  Display* dpy_ = nullptr;

 private:
  fixtures::ChildProcess server_;
  std::string display_;
  uint32_t giving_[8] = {}, down_[8] = {}, able_[8] = {};
};

TEST_F(XKeyboard, TheKeysThatGiveACodeUnderTheEventsModifiers) {
  struct Case {
    unsigned char code;
    int modifiers;
    std::vector<KeySym> keys;  // among the keys that give it
    std::vector<KeySym> not_keys;
  };
  const Case cases[] = {
      {'9', 0, {XK_9}, {XK_0}},
      {'(', kShift, {XK_9}, {XK_0}},
      {'9', kShift, {}, {XK_9}},
      {')', kShift, {XK_0}, {XK_9}},
      // X's control codes of digits and signs under Ctrl.
      {0x00, kCtrl, {XK_2, XK_space}, {}},
      {0x1B, kCtrl, {XK_3, XK_bracketleft, XK_Escape}, {}},
      {0x1D, kCtrl, {XK_5, XK_bracketright}, {}},
      {0x1E, kCtrl, {XK_6}, {}},
      {0x7F, kCtrl, {XK_8}, {}},
      {0x1F, kCtrl, {XK_7, XK_slash}, {}},
      {'5', kCtrl, {}, {XK_5}},
      // The codes Enter, Tab and Backspace share with Ctrl and a letter.
      {13, kCtrl, {XK_Return, XK_m}, {}},
      {13, 0, {XK_Return}, {XK_m}},
      {9, kCtrl, {XK_Tab, XK_i}, {}},
      {8, kCtrl, {XK_BackSpace, XK_h}, {}},
      {'m', 0, {XK_m}, {}},
      {'M', kShift, {XK_m}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(int(c.code)) + " with " + std::to_string(c.modifiers));
    ASSERT_TRUE(look_up(c.code, c.modifiers));
    for (KeySym k : c.keys) EXPECT_TRUE(gives(k)) << XKeysymToString(k);
    for (KeySym k : c.not_keys) EXPECT_FALSE(gives(k)) << XKeysymToString(k);
  }
}

TEST_F(XKeyboard, TheKeysDownNow) {
  ASSERT_TRUE(tool("xdotool", {"keydown", "9", "keydown", "m"}));
  ASSERT_TRUE(look_up('9', 0));
  EXPECT_TRUE(down(XK_9));
  EXPECT_TRUE(down(XK_m));
  EXPECT_FALSE(down(XK_0));
  ASSERT_TRUE(tool("xdotool", {"keyup", "9"}));
  ASSERT_TRUE(look_up('9', 0));
  EXPECT_FALSE(down(XK_9));
  EXPECT_TRUE(down(XK_m));
  ASSERT_TRUE(tool("xdotool", {"keyup", "m"}));
  ASSERT_TRUE(look_up('m', 0));
  EXPECT_FALSE(down(XK_m));
}

// A layout whose Shift+9 gives ')' and Shift+0 '=': the key behind ')' is 9.
TEST_F(XKeyboard, ANonUsLayoutsDigits) {
  const std::string nine = std::to_string(key(XK_9)), zero = std::to_string(key(XK_0));
  ASSERT_TRUE(
      tool("xmodmap", {"-e", "keycode " + nine + " = 9 parenright", "-e", "keycode " + zero + " = 0 equal"}));
  reconnect();
  ASSERT_TRUE(look_up(')', kShift));
  EXPECT_TRUE(gives(XK_9));
  EXPECT_FALSE(gives(XK_0));
  ASSERT_TRUE(look_up('=', kShift));
  EXPECT_TRUE(gives(XK_0));
  EXPECT_FALSE(gives(XK_9));
}

// Whatever state an event was made in: Ctrl (z's control code), Caps Lock on
// (the keyboard tells it; GLUT then reports Shift, and Shift with Lock gives z
// its small letter: no key gives 'Z' under Shift), Num Lock on or off (the
// keypad's 7 gives 7 or Home), the third level of a German layout's q ('@',
// under AltGr), Lock's capital of a French layout's e acute (its 2 key, whose
// Shift gives 2) and the second group of a US and French pair (the US q key's
// 'a', the US z key's 'w').
TEST_F(XKeyboard, TheKeysThatGiveACodeInSomeState) {
  if (program("setxkbmap").empty()) GTEST_SKIP() << "needs setxkbmap";
  constexpr int kHome = IO_KEY_CODE_SPECIAL + GLUT_KEY_HOME;
  const int q = key(XK_q), z = key(XK_z), two = key(XK_2), seven = key(XK_KP_7);
  ASSERT_TRUE(able('z' & 0x1F));  // Ctrl's control code
  EXPECT_TRUE(can_give(z));
  EXPECT_FALSE(can_give(q));
  EXPECT_FALSE(platform::x_keyboard_caps_lock(dpy_));
  ASSERT_TRUE(tool("xdotool", {"key", "Caps_Lock"}));
  EXPECT_TRUE(platform::x_keyboard_caps_lock(dpy_));
  ASSERT_TRUE(look_up('Z', kShift));
  EXPECT_FALSE(gives(XK_z));
  ASSERT_TRUE(able('Z'));
  EXPECT_TRUE(can_give(z));
  EXPECT_FALSE(can_give(q));
  ASSERT_TRUE(tool("xdotool", {"key", "Caps_Lock"}));
  EXPECT_FALSE(platform::x_keyboard_caps_lock(dpy_));

  ASSERT_TRUE(look_up(kHome, 0));
  EXPECT_TRUE(gives(XK_KP_7));
  EXPECT_TRUE(gives(XK_Home));
  ASSERT_TRUE(tool("xdotool", {"key", "Num_Lock"}));
  ASSERT_TRUE(look_up(kHome, 0));
  EXPECT_FALSE(gives(XK_KP_7));
  ASSERT_TRUE(able(kHome));
  EXPECT_TRUE(can_give(seven));
  ASSERT_TRUE(look_up('7', 0));
  EXPECT_TRUE(gives(XK_KP_7));
  EXPECT_TRUE(gives(XK_7));
  ASSERT_TRUE(tool("xdotool", {"key", "Num_Lock"}));
  ASSERT_TRUE(able('7'));
  EXPECT_TRUE(can_give(seven));

  ASSERT_TRUE(tool("setxkbmap", {"-layout", "de"}));
  reconnect();
  ASSERT_TRUE(look_up('@', 0));
  EXPECT_FALSE(gives(XK_q));
  ASSERT_TRUE(able('@'));
  EXPECT_TRUE(can_give(q));
  EXPECT_FALSE(can_give(z));

  ASSERT_TRUE(tool("setxkbmap", {"-layout", "fr"}));
  reconnect();
  ASSERT_TRUE(tool("xdotool", {"key", "Caps_Lock"}));
  ASSERT_TRUE(look_up(0xC9, kShift));
  EXPECT_FALSE(has_key(two));
  ASSERT_TRUE(able(0xC9));
  EXPECT_TRUE(can_give(two));
  ASSERT_TRUE(tool("xdotool", {"key", "Caps_Lock"}));

  ASSERT_TRUE(tool("setxkbmap", {"-layout", "us,fr"}));
  reconnect();
  ASSERT_TRUE(look_up('a', 0));
  EXPECT_FALSE(has_key(q)) << "the first group's q";
  ASSERT_TRUE(able('a'));
  EXPECT_TRUE(can_give(q));
  ASSERT_TRUE(able('w'));
  EXPECT_TRUE(can_give(z));
}

}  // namespace
