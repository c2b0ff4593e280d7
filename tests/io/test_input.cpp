#include <GL/freeglut.h>
#include <gtest/gtest.h>
// After GoogleTest: X's macros (None, Bool) would break its headers.
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/gl_window.h"
#include "fixtures/keyboard_model.h"
#include "io/input_passes.h"
#include "io/io.h"
#include "io/switch.h"
#include "io/x_tools.h"
#include "platform/jvsboard.h"

namespace {

using input_test::InputPasses;

uint32_t port_stat(int port) { return get_input_switch(port)->stat; }

class InputFront : public InputPasses {};

// No key or code held: on port 0, its switch view, the key flags and the
// stand-in board's switches.
void expect_nothing_held() {
  EXPECT_EQ(port_stat(0), 0u);
  EXPECT_EQ(get_switch(0)->now, 0u);
  for (int code = 0; code < 160; ++code) EXPECT_FALSE(is_keyboard_pressed(code)) << code;
  const platform::JvsNodeModel& board = platform::jvs_bus().nodes[0];
  EXPECT_FALSE(board.system & 0x80) << "TEST";
  EXPECT_FALSE(board.sw[0][0] & 0x40) << "SERVICE";
}

TEST_F(InputFront, OrdinaryKeysSetTheirRawBitsOnPortZeroOnly) {
  struct Case {
    unsigned char key;
    uint32_t bit;
  };
  const Case cases[] = {{' ', 0x200},  {13, 0x200},   {'z', 0x200},  {'x', 0x400},  {'c', 0x800},
                        {'v', 0x1000}, {'a', 0x2000}, {'s', 0x4000}, {'d', 0x8000}, {'f', 0x10000},
                        {'Z', 0},      {'q', 0},      {'p', 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.key));
    key_down(c.key);
    frame();
    EXPECT_EQ(port_stat(0), c.bit);
    EXPECT_EQ(port_stat(1), 0u);
    EXPECT_TRUE(get_input_keyboard()->stat[c.key & 0x7F] & 1);
    key_up(c.key);
    frame();
    EXPECT_EQ(port_stat(0), 0u);
    EXPECT_FALSE(get_input_keyboard()->stat[c.key & 0x7F] & 1);
  }
}

// A press and release both between two frames still count as one press for
// the next frame, on the port, the key flag and the switch views.
TEST_F(InputFront, AKeyTappedBetweenTwoFramesCountsForOneFrame) {
  struct Tap {
    const char* what;
    void (*tap)();
    int port;
    uint32_t bit;
    int flag;
  };
  const Tap taps[] = {
      {"x", [] { key_down('x'); key_up('x'); }, 0, 0x400, 'x'},
      {"F3", [] { special_down(GLUT_KEY_F3); special_up(GLUT_KEY_F3); }, 1, 0x8, 130},
      {"left", [] { special_down(GLUT_KEY_LEFT); special_up(GLUT_KEY_LEFT); }, 0, 0x80, 140},
  };
  for (const Tap& t : taps) {
    SCOPED_TRACE(t.what);
    t.tap();
    frame();
    EXPECT_EQ(port_stat(t.port), t.bit);
    EXPECT_TRUE(is_keyboard_clicked(t.flag));
    EXPECT_NE(get_switch(t.port)->trg, 0u);
    frame();
    EXPECT_EQ(port_stat(t.port), 0u);
    EXPECT_FALSE(is_keyboard_pressed(t.flag));
    EXPECT_FALSE(get_input_keyboard()->stat[t.flag] & 1);
  }
  // A held key released later goes at once; a tap between the frames of a
  // held key leaves it down.
  key_down('c');
  frame();
  key_up('c');
  key_down('c');
  frame();
  EXPECT_EQ(port_stat(0), 0x800u);
  key_up('c');
  frame();
  EXPECT_EQ(port_stat(0), 0u);
}

TEST_F(InputFront, SpecialKeysSetPortZeroAndOneBitsAndTheirFlag) {
  struct Case {
    int key;
    uint32_t port0, port1;
    int flag;  // -1: none
  };
  const Case cases[] = {
      {GLUT_KEY_F1, 0x1, 0, 128},        {GLUT_KEY_INSERT, 0x1, 0, 148},
      {GLUT_KEY_F2, 0x8, 0x1, 129},      {GLUT_KEY_F3, 0, 0x8, 130},
      {GLUT_KEY_F5, 0x10, 0, 132},       {GLUT_KEY_F10, 0x2, 0, 137},
      {GLUT_KEY_F11, 0x4, 0, 138},       {GLUT_KEY_F8, 0, 0, 135},
      {GLUT_KEY_UP, 0x20, 0, 141},       {GLUT_KEY_DOWN, 0x40, 0, 143},
      {GLUT_KEY_LEFT, 0x80, 0, 140},     {GLUT_KEY_RIGHT, 0x100, 0, 142},
      {GLUT_KEY_PAGE_UP, 0x120, 0, 144}, {GLUT_KEY_PAGE_DOWN, 0x140, 0, 145},
      {GLUT_KEY_HOME, 0xA0, 0, 146},     {GLUT_KEY_END, 0xC0, 0, 147},
      {GLUT_KEY_F12, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    special_down(c.key);
    frame();
    EXPECT_EQ(port_stat(0), c.port0);
    EXPECT_EQ(port_stat(1), c.port1);
    int set = 0;
    for (int i = 0; i < 256; ++i) set += get_input_keyboard()->stat[i] & 1;
    EXPECT_EQ(set, c.flag < 0 ? 0 : 1);
    if (c.flag >= 0) {
      EXPECT_TRUE(get_input_keyboard()->stat[c.flag] & 1);
    }
    special_up(c.key);
    frame();
    EXPECT_EQ(port_stat(0), 0u);
    EXPECT_EQ(port_stat(1), 0u);
    if (c.flag >= 0) {
      EXPECT_FALSE(get_input_keyboard()->stat[c.flag] & 1);
    }
  }
}

TEST_F(InputFront, KeyUpClearsASharedBitEvenWhileTheOtherKeyIsHeld) {
  key_down('z');
  key_down(' ');
  frame();
  EXPECT_EQ(port_stat(0), 0x200u);
  key_up(' ');
  frame();
  EXPECT_EQ(port_stat(0), 0u);
  EXPECT_TRUE(get_input_keyboard()->stat['z'] & 1);
}

// A key let go under other modifiers than it was pressed with (Shift or Ctrl
// taken or let go while it is down) comes up as another code: the key is let
// go all the same, on the port, its flag and the stand-in board. Among them
// the digits and signs that X gives control codes under Ctrl ('2' 0x00, '3'
// to '7' 0x1B to 0x1F, '8' 0x7F, '[' 0x1B, '/' 0x1F), the coin keys too.
TEST_F(InputFront, AKeyLetGoUnderOtherModifiersIsLetGo) {
  constexpr int kNone = 0, kShift = GLUT_ACTIVE_SHIFT, kCtrl = GLUT_ACTIVE_CTRL;
  struct Case {
    unsigned char key;
    int pressed, released;  // the modifiers held
    uint32_t bit;
  };
  const Case cases[] = {
      {'x', kNone, kShift, 0x400},   {'v', kNone, kShift, 0x1000}, {'z', kNone, kShift, 0x200},
      {'f', kNone, kShift, 0x10000}, {'x', kNone, kCtrl, 0x400},   {'c', kNone, kCtrl | kShift, 0x800},
      {'m', kShift, kNone, 0},       {'j', kShift, kNone, 0},      {'/', kNone, kShift, 0},
      {'2', kShift, kNone, 0},       {'2', kNone, kCtrl, 0},       {'3', kNone, kCtrl, 0},
      {'4', kNone, kCtrl, 0},        {'5', kNone, kCtrl, 0},       {'6', kNone, kCtrl, 0},
      {'7', kNone, kCtrl, 0},        {'8', kNone, kCtrl, 0},       {'[', kNone, kCtrl, 0},
      {'/', kNone, kCtrl, 0},        {'9', kShift, kCtrl, 0},      {'0', kNone, kCtrl | kShift, 0}};
  fixtures::KeyboardModel kb;
  for (const Case& c : cases) {
    kb.hold(c.pressed);
    const unsigned char down = kb.code(c.key);
    kb.let_go(c.pressed);
    kb.hold(c.released);
    const unsigned char up = kb.code(c.key);
    kb.let_go(c.released);
    SCOPED_TRACE(std::to_string(int(down)) + " up as " + std::to_string(int(up)));
    ASSERT_NE(down, up);
    kb.hold(c.pressed);
    kb.press(c.key);
    frame();
    EXPECT_EQ(port_stat(0), c.bit);
    EXPECT_TRUE(is_keyboard_pressed(down));
    kb.let_go(c.pressed);
    kb.hold(c.released);
    kb.release(c.key);
    kb.let_go(c.released);
    frame();
    EXPECT_EQ(port_stat(0), 0u);
    EXPECT_FALSE(is_keyboard_pressed(down));
    EXPECT_FALSE(get_input_keyboard()->stat[down & 0x7F] & 1);
  }
  // The stand-in board's SERVICE and TEST keys, let go under Ctrl and Shift.
  const platform::JvsNodeModel& board = platform::jvs_bus().nodes[0];
  for (unsigned char key : {'9', '0'}) {
    SCOPED_TRACE(key);
    kb.press(key);
    EXPECT_TRUE(key == '9' ? board.sw[0][0] & 0x40 : board.system & 0x80);
    kb.hold(kCtrl | kShift);
    kb.release(key);
    kb.let_go(kCtrl | kShift);
    EXPECT_FALSE(board.sw[0][0] & 0x40);
    EXPECT_FALSE(board.system & 0x80);
  }
}

// Enter, Tab and Backspace give the codes of Ctrl+M, Ctrl+I and Ctrl+H: a
// letter let go under Ctrl lets go of itself only, and a held key's code
// stays down while another key that gives it comes and goes.
TEST_F(InputFront, KeysThatShareACodeLetGoOfThemselvesOnly) {
  struct Case {
    unsigned char key, letter;
    uint32_t bit;  // the held key's
  };
  // Tab pushes the development joystick's second stick up, as Ctrl+I does.
  const Case cases[] = {{13, 'm', 0x200}, {9, 'i', 0x2000000}, {8, 'h', 0}};
  fixtures::KeyboardModel kb;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.key));
    // The letter pressed alone, let go under Ctrl (the held key's code).
    kb.press(c.key);
    kb.press(c.letter);
    frame();
    kb.hold(GLUT_ACTIVE_CTRL);
    ASSERT_EQ(kb.code(c.letter), c.key);
    kb.release(c.letter);
    kb.let_go(GLUT_ACTIVE_CTRL);
    frame();
    EXPECT_TRUE(is_keyboard_pressed(c.key)) << "the held key";
    EXPECT_EQ(port_stat(0), c.bit);
    EXPECT_FALSE(is_keyboard_pressed(c.letter));
    // Pressed under Ctrl, the letter gives the held key's code; the held key
    // let go, the letter still holds it, until it is let go itself.
    kb.hold(GLUT_ACTIVE_CTRL);
    kb.press(c.letter);
    kb.let_go(GLUT_ACTIVE_CTRL);
    frame();
    kb.release(c.key);
    frame();
    EXPECT_TRUE(is_keyboard_pressed(c.key)) << "held by the letter";
    EXPECT_EQ(port_stat(0), c.bit);
    kb.release(c.letter);
    frame();
    EXPECT_FALSE(is_keyboard_pressed(c.key));
    EXPECT_FALSE(is_keyboard_pressed(c.letter));
    EXPECT_EQ(port_stat(0), 0u);
  }
}

// On a layout whose Shift+9 gives ')' (the US layout's Shift+0), 9 let go
// under Shift lets go of SERVICE and not of TEST (0), which stays held; 0
// let go under Shift ('=') lets go of TEST.
TEST_F(InputFront, ANonUsLayoutsKeysLetGoOfThemselves) {
  fixtures::KeyboardModel kb(fixtures::KeyLayout::DE);
  const platform::JvsNodeModel& board = platform::jvs_bus().nodes[0];
  kb.press('0');
  kb.press('9');
  frame();
  EXPECT_TRUE(board.system & 0x80);
  EXPECT_TRUE(board.sw[0][0] & 0x40);
  kb.hold(GLUT_ACTIVE_SHIFT);
  ASSERT_EQ(kb.code('9'), ')');
  kb.release('9');
  frame();
  EXPECT_FALSE(board.sw[0][0] & 0x40) << "SERVICE let go";
  EXPECT_TRUE(board.system & 0x80) << "TEST still held";
  EXPECT_TRUE(is_keyboard_pressed('0'));
  EXPECT_FALSE(is_keyboard_pressed('9'));
  ASSERT_EQ(kb.code('0'), '=');
  kb.release('0');
  kb.let_go(GLUT_ACTIVE_SHIFT);
  frame();
  EXPECT_FALSE(board.system & 0x80);
  EXPECT_FALSE(is_keyboard_pressed('0'));
  // A sign of its own (Shift+7 '/') comes and goes with its key.
  kb.press('7');
  frame();
  kb.hold(GLUT_ACTIVE_SHIFT);
  kb.release('7');
  kb.let_go(GLUT_ACTIVE_SHIFT);
  frame();
  EXPECT_FALSE(is_keyboard_pressed('7'));
  EXPECT_FALSE(is_keyboard_pressed('/'));
}

// A key the window system repeats while it is held is pressed again (no
// release between, or a release and a press): it stays down until its own
// key is let go, whatever modifiers are pressed or let go while it repeats
// (its repeats then give other codes: Ctrl+z, 'Z', ')'), with another key
// pressed under them (Ctrl+5) or not; then nothing of it stays down.
TEST_F(InputFront, ARepeatedKeyStaysDownUntilLetGo) {
  fixtures::KeyboardModel kb;
  kb.press('x');
  kb.repeat('x');
  frame();
  EXPECT_EQ(port_stat(0), 0x400u);
  kb.release('x');
  frame();
  EXPECT_EQ(port_stat(0), 0u) << "one release lets go";

  constexpr int kShift = GLUT_ACTIVE_SHIFT, kCtrl = GLUT_ACTIVE_CTRL;
  const platform::JvsNodeModel& board = platform::jvs_bus().nodes[0];
  struct Case {
    unsigned char key;
    int modifiers;
    unsigned char other;  // pressed and let go under them, 0 none
    bool let_go_first;    // the modifiers let go before the key
  } cases[] = {
      {'z', kCtrl, '5', false},  // the gun, Ctrl+5
      {'z', kShift, 0, true},    // the gun, Shift pressed and let go
      {'0', kShift, 0, false},   // the stand-in board's TEST, Shift
  };
  for (const Case& c : cases) {
    for (bool released : {false, true}) {
      SCOPED_TRACE(std::string(1, char(c.key)) + (released ? ", repeats with releases" : ", repeats"));
      auto held = [&] { return c.key == 'z' ? (port_stat(0) & 0x200) != 0 : (board.system & 0x80) != 0; };
      kb.press(c.key);
      frame();
      for (int i = 0; i < 3; ++i) kb.repeat(c.key, released);
      frame();
      kb.hold(c.modifiers);
      const unsigned char other_code = kb.code(c.key);
      ASSERT_NE(other_code, c.key);
      if (c.other) kb.press(c.other);
      for (int i = 0; i < 3; ++i) kb.repeat(c.key, released);
      frame();
      EXPECT_TRUE(held()) << "under the modifiers";
      EXPECT_TRUE(is_keyboard_pressed(c.key));
      EXPECT_FALSE(is_keyboard_pressed(other_code));
      if (c.other) kb.release(c.other);
      if (c.let_go_first) {
        kb.let_go(c.modifiers);
        kb.repeat(c.key, released);
        frame();
        EXPECT_TRUE(held()) << "the modifiers let go";
      }
      kb.release(c.key);
      kb.let_go(c.modifiers);
      frame();
      EXPECT_FALSE(held()) << "let go";
      EXPECT_FALSE(is_keyboard_pressed(c.key));
      EXPECT_FALSE(is_keyboard_pressed(other_code));
      EXPECT_EQ(port_stat(0), 0u);
    }
  }
}

// The game behind its input (a stall on a busy core): a held key's repeat is
// a release and a press, and the game may handle its release with the key
// still down (a repeat: nothing let go) and its press only after the key has
// gone up. The press is still that key's repeat: once every key is up,
// nothing is held, on the port, the key flags and the switch view, and the
// key comes and goes again as before. During the stall, the key is let go
// (and tapped again), or Shift or Ctrl change its codes.
TEST_F(InputFront, ARepeatHandledLateAddsNoKey) {
  constexpr int kShift = GLUT_ACTIVE_SHIFT, kCtrl = GLUT_ACTIVE_CTRL;
  struct Stall {
    const char* what;
    int before;                            // held before the repeat
    void (*during)(fixtures::KeyboardModel&, unsigned char key);
  };
  const Stall stalls[] = {
      {"let go", 0, [](fixtures::KeyboardModel& kb, unsigned char k) { kb.release(k); }},
      {"let go and tapped again", 0,
       [](fixtures::KeyboardModel& kb, unsigned char k) {
         kb.release(k);
         kb.press(k);
         kb.release(k);
       }},
      {"let go under Shift", 0,
       [](fixtures::KeyboardModel& kb, unsigned char k) {
         kb.hold(GLUT_ACTIVE_SHIFT);
         kb.release(k);
         kb.let_go(GLUT_ACTIVE_SHIFT);
       }},
      {"repeating under Shift, let go without", kShift,
       [](fixtures::KeyboardModel& kb, unsigned char k) {
         kb.let_go(GLUT_ACTIVE_SHIFT);
         kb.release(k);
       }},
      {"repeating under Ctrl, let go under it", kCtrl,
       [](fixtures::KeyboardModel& kb, unsigned char k) {
         kb.release(k);
         kb.let_go(GLUT_ACTIVE_CTRL);
       }},
  };
  struct Key {
    unsigned char key;
    uint32_t logical;  // gun, missile, KALDER
  };
  const Key keys[] = {{'z', 0x100}, {'x', 0x200}, {'c', 0x400}};
  fixtures::KeyboardModel kb;
  for (const Key& k : keys) {
    for (const Stall& st : stalls) {
      SCOPED_TRACE(std::string(1, char(k.key)) + ": " + st.what);
      dest_io();  // each case from no key held
      init_io();
      kb.press(k.key);
      frame();
      kb.hold(st.before);
      kb.repeat(k.key, true);
      frame();
      ASSERT_EQ(get_switch(0)->now, k.logical);
      kb.stall();
      kb.repeat(k.key, true);
      kb.catch_up(1);  // the repeat's release, the key down
      st.during(kb, k.key);
      kb.catch_up();  // its press, the key up, and what came after
      kb.let_go(st.before);
      frame();
      frame();
      expect_nothing_held();
      // The key comes and goes again, and then nothing stays.
      kb.press(k.key);
      frame();
      EXPECT_EQ(get_switch(0)->now, k.logical);
      kb.release(k.key);
      frame();
      expect_nothing_held();
    }
  }
}

// What the keyboard does while a key is held.
namespace keys {
using fixtures::KeyboardModel;
void caps_lock(KeyboardModel& kb) {
  kb.press(KeyboardModel::kCapsLock);
  kb.release(KeyboardModel::kCapsLock);
}
void num_lock(KeyboardModel& kb) {
  kb.press(KeyboardModel::kNumLock);
  kb.release(KeyboardModel::kNumLock);
}
void group(KeyboardModel& kb) { kb.switch_group(); }
void away(KeyboardModel& kb) { kb.focus(false); }
void altgr_let_go(KeyboardModel& kb) { kb.let_go(KeyboardModel::kAltGr); }
}  // namespace keys

// A key stays held while it is down and is let go once it is up, whatever
// the keyboard does meanwhile, with the game on time or behind its input by
// one repeat (the repeat's release and press handled only after the key went
// up): Caps Lock turned on or off (the key's codes then change case, and GLUT
// reports Lock as Shift), AltGr let go (a third-level sign), Num Lock turned
// on or off (the keypad's 7 gives Home without it), the group changed, the
// key let go while another window has the keyboard. Once every key is up
// nothing is held, and Space and the key come and go again.
TEST_F(InputFront, AKeyIsLetGoWhateverTheKeyboardDoesWhileItIsDown) {
  using fixtures::KeyboardModel;
  using fixtures::KeyLayout;
  using namespace keys;
  constexpr int kAltGr = KeyboardModel::kAltGr, kKeypad7 = KeyboardModel::kKeypad7;
  constexpr KeyLayout kUs = KeyLayout::US, kDe = KeyLayout::DE, kFr = KeyLayout::FR;
  struct Case {
    const char* what;
    KeyLayout layout, second;           // the second group
    void (*before)(KeyboardModel&);     // before the key is pressed
    int key, modifiers;                 // the key, pressed under the modifiers
    uint32_t bits;                      // port 0's while it is held
    int flag;                           // its key flag, as it was pressed
    bool behind;                        // the game behind by one repeat
    void (*meanwhile)(KeyboardModel&);  // while it is held
  };
  const Case cases[] = {
      {"z, Caps Lock", kUs, kUs, nullptr, 'z', 0, 0x200, 'z', false, caps_lock},
      {"z under Caps Lock, Caps Lock off", kUs, kUs, caps_lock, 'z', 0, 0x200, 'z', false, caps_lock},
      {"z, Caps Lock, behind", kUs, kUs, nullptr, 'z', 0, 0x200, 'z', true, caps_lock},
      {"AZERTY's z, Caps Lock", kFr, kFr, nullptr, 'z', 0, 0x200, 'z', false, caps_lock},
      {"fr 2 key (e acute), Caps Lock: its capital", kFr, kFr, nullptr, 0xE9, 0, 0, 0xE9 & 0x7F, false,
       caps_lock},
      {"de AltGr+q '@', AltGr let go, behind", kDe, kDe, nullptr, 'q', kAltGr, 0, '@', true, altgr_let_go},
      {"fr AltGr on the 0 key '@', AltGr let go, behind", kFr, kFr, nullptr, 0xE0, kAltGr, 0, '@', true,
       altgr_let_go},
      {"keypad 7 (Home), Num Lock on", kUs, kUs, nullptr, kKeypad7, 0, 0xA0, IO_KEY_HOME, false, num_lock},
      {"keypad 7 ('7'), Num Lock off", kUs, kUs, num_lock, kKeypad7, 0, 0, '7', false, num_lock},
      {"z, the group changed (fr), behind", kUs, kFr, nullptr, 'z', 0, 0x200, 'z', true, group},
      {"z let go in another window", kUs, kUs, nullptr, 'z', 0, 0x200, 'z', false, away},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dest_io();  // each case from no key held
    init_io();
    KeyboardModel kb(c.layout, c.second);
    if (c.before) c.before(kb);
    // Two frames: the key map looked at between them shows the key down.
    auto held = [&](const char* when) {
      frame();
      frame();
      EXPECT_EQ(port_stat(0), c.bits) << when;
      EXPECT_TRUE(is_keyboard_pressed(c.flag)) << when;
    };
    kb.hold(c.modifiers);
    kb.press(c.key);
    held("pressed");
    if (c.behind) {
      kb.stall();
      kb.repeat(c.key, true);
    }
    c.meanwhile(kb);
    if (!c.behind && c.meanwhile != away) {
      kb.repeat(c.key, true);
      held("repeated after the change");
    }
    kb.let_go(c.modifiers);
    kb.release(c.key);
    kb.focus(true);
    kb.catch_up();
    frame();
    frame();
    expect_nothing_held();
    for (int key : {int(' '), c.key}) {
      SCOPED_TRACE(key);
      kb.press(key);
      frame();
      if (key == ' ') {
        EXPECT_EQ(port_stat(0), 0x200u);
      }
      kb.release(key);
      frame();
      expect_nothing_held();
    }
  }
}

// A code that no key of the keyboard gives in any state (an event another
// client made up, a key whose mapping is gone) is a tap: it counts for the
// frame after it and nothing of it stays down, though its key never shows up
// in the key map.
TEST_F(InputFront, ACodeNoKeyGivesIsATap) {
  struct Case {
    const char* what;
    int code;       // IO_KEY_CODE_SPECIAL + a GLUT special key, or an ordinary key's
    uint32_t bits;  // port 0's in the frame after it
    int flag;
  };
  // The test keyboard has no function keys, no arrows and no currency sign.
  const Case cases[] = {
      {"F1, START", IO_KEY_CODE_SPECIAL + GLUT_KEY_F1, 0x1, IO_KEY_F1},
      {"Up", IO_KEY_CODE_SPECIAL + GLUT_KEY_UP, 0x20, IO_KEY_UP},
      {"Page Down", IO_KEY_CODE_SPECIAL + GLUT_KEY_PAGE_DOWN, 0x140, IO_KEY_PAGE_DOWN},
      {"a currency sign", 0xA4, 0, 0xA4 & 0x7F},
  };
  fixtures::KeyboardModel kb;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.code >= IO_KEY_CODE_SPECIAL)
      glut_special_callback(c.code - IO_KEY_CODE_SPECIAL, 0, 0);
    else
      glut_keyboard_callback(static_cast<unsigned char>(c.code), 0, 0);
    frame();
    EXPECT_EQ(port_stat(0), c.bits) << "the frame after it";
    EXPECT_TRUE(is_keyboard_pressed(c.flag));
    frame();
    frame();
    expect_nothing_held();
  }
}

// The game behind its input: a key pressed then is handled only after the
// keyboard changed so that another key, one that is not down, gives its code
// now (the main 7 the keypad's 7 once Num Lock is off, the US w key the US
// z key's 'z' in the French group). The press is the key that is down: it
// stays held while that key is, and goes when it goes.
TEST_F(InputFront, APressHandledAfterTheKeyboardChangedIsTheKeyThatIsDown) {
  using fixtures::KeyboardModel;
  using fixtures::KeyLayout;
  struct Case {
    const char* what;
    KeyLayout second;                // the layout's second group
    void (*before)(KeyboardModel&);  // before the key is pressed
    int key;
    uint32_t bits;  // port 0's while it is held
    int flag;
    void (*meanwhile)(KeyboardModel&);  // before its press is handled
  };
  const Case cases[] = {
      {"keypad 7 ('7'), Num Lock off", KeyLayout::US, keys::num_lock, KeyboardModel::kKeypad7, 0, '7',
       keys::num_lock},
      {"z, the group changed (fr)", KeyLayout::FR, nullptr, 'z', 0x200, 'z', keys::group},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dest_io();  // each case from no key held
    init_io();
    KeyboardModel kb(KeyLayout::US, c.second);
    if (c.before) c.before(kb);
    kb.stall();
    kb.press(c.key);
    c.meanwhile(kb);
    kb.catch_up();
    for (int f = 0; f < 3; ++f) {
      SCOPED_TRACE(f);
      frame();
      EXPECT_EQ(port_stat(0), c.bits);
      EXPECT_TRUE(is_keyboard_pressed(c.flag));
    }
    kb.release(c.key);
    frame();
    frame();
    expect_nothing_held();
  }
}

// What a held key does: port 0's and 1's bits, the key flags set, the
// stand-in board's stick keys held, its switches and the coins it took.
std::string key_effect(int coins_before) {
  const platform::JvsBus& bus = platform::jvs_bus();
  const platform::JvsNodeModel& board = bus.nodes[0];
  std::string e =
      "port 0 " + std::to_string(port_stat(0)) + ", port 1 " + std::to_string(port_stat(1)) + ", flags";
  for (int code = 0; code < 160; ++code)
    if (is_keyboard_pressed(code)) e += " " + std::to_string(code);
  e += ", stick";
  for (int k = 0; k < 8; ++k)
    if (bus.stick_key_held[k]) e += " " + std::to_string(k);
  e += ", switches " + std::to_string(board.sw[0][0]) + " " + std::to_string(board.sw[0][1]) + " " +
       std::to_string(board.system) + ", coins " + std::to_string(board.coin[0] - coins_before);
  return e;
}

// Caps Lock changes no key's meaning: with it on, every letter, digit and
// sign key of a layout, alone, under Shift or under Ctrl, does what it does
// with it off (X gives the letter's capital under Lock alone and its small
// letter under Lock with Shift, and GLUT reports Lock as Shift), and comes
// and goes as before. So z, x and c are the gun, the missile and KALDER, j,
// l, i and k alone move no stick, and Shift with them moves it.
TEST_F(InputFront, CapsLockChangesNoKeysMeaning) {
  using fixtures::KeyboardModel;
  using fixtures::KeyLayout;
  constexpr int kShift = GLUT_ACTIVE_SHIFT, kCtrl = GLUT_ACTIVE_CTRL;
  // b turns the seat stand-in's belt at each press: below.
  const std::string letters = "acdefghijklmnopqrstuvwxyz ";
  struct Layout {
    const char* name;
    KeyLayout layout;
    std::string keys;  // by what each gives alone
  };
  const Layout layouts[] = {
      {"us", KeyLayout::US, letters + "0123456789-=[];',./"},
      {"de", KeyLayout::DE, letters + "0123456789\xDF\xFC\xF6\xE4+#"},
      {"fr", KeyLayout::FR, letters + "&\xE9\"'(-\xE8_\xE7\xE0)=$\xF9*"},
  };
  platform::JvsBus& bus = platform::jvs_bus();
  // What the key does held, under the modifiers, Caps Lock on or off.
  auto effect = [&](KeyLayout layout, bool caps, int key, int modifiers) {
    KeyboardModel kb(layout);
    if (caps) keys::caps_lock(kb);
    const int coins = bus.nodes[0].coin[0];
    kb.hold(modifiers);
    kb.press(key);
    frame();
    frame();
    const std::string e = key_effect(coins);
    kb.release(key);
    kb.let_go(modifiers);
    frame();
    frame();
    expect_nothing_held();
    for (bool& held : bus.stick_key_held) EXPECT_FALSE(held);
    return e;
  };
  for (const Layout& l : layouts)
    for (unsigned char key : l.keys)
      for (int modifiers : {0, kShift, kCtrl}) {
        SCOPED_TRACE(std::string(l.name) + " key " + std::to_string(key) + " under " +
                     std::to_string(modifiers));
        EXPECT_EQ(effect(l.layout, true, key, modifiers), effect(l.layout, false, key, modifiers));
      }
  // Among them, under Caps Lock:
  struct Case {
    int key, modifiers;
    uint32_t bits;  // port 0's
    int stick;      // the stick key held, -1 none
    int flag;
  };
  const Case cases[] = {
      {'z', 0, 0x200, -1, 'z'}, {'x', 0, 0x400, -1, 'x'},  {'c', 0, 0x800, -1, 'c'}, {'j', 0, 0, -1, 'j'},
      {'l', 0, 0, -1, 'l'},     {'i', 0, 0, -1, 'i'},      {'k', 0, 0, -1, 'k'},     {'j', kShift, 0, 0, 'J'},
      {'l', kShift, 0, 1, 'L'}, {'z', kShift, 0, -1, 'Z'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, char(c.key)) + " under " + std::to_string(c.modifiers));
    KeyboardModel kb;
    keys::caps_lock(kb);
    kb.hold(c.modifiers);
    kb.press(c.key);
    frame();
    frame();
    EXPECT_EQ(port_stat(0), c.bits);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(bus.stick_key_held[k], k == c.stick) << k;
    EXPECT_TRUE(is_keyboard_pressed(c.flag));
    kb.release(c.key);
    kb.let_go(c.modifiers);
    frame();
    expect_nothing_held();
  }
  KeyboardModel kb;
  keys::caps_lock(kb);
  const platform::JvsNodeModel& board = bus.nodes[0];
  frame();
  const bool fastened = board.sw[0][1] & 0x40;
  kb.press('b');
  kb.release('b');
  frame();
  EXPECT_NE(bool(board.sw[0][1] & 0x40), fastened) << "b turns the belt";
  kb.press('b');
  kb.release('b');
  frame();
  EXPECT_EQ(bool(board.sw[0][1] & 0x40), fastened) << "and back";
}

// Codes handed in with no keyboard behind them (a scripted run's keys) are
// their own keys: a release of another code lets go of nothing.
TEST_F(InputFront, CodesWithoutAKeyboardAreTheirOwnKeys) {
  key_down('x');
  frame();
  key_up('X');
  frame();
  EXPECT_EQ(port_stat(0), 0x400u);
  key_up('x');
  frame();
  EXPECT_EQ(port_stat(0), 0u);
}

TEST_F(InputFront, EventsBetweenPassesAreSeenOnTheNextPass) {
  key_down('x');
  frame();
  EXPECT_EQ(port_stat(0), 0x400u);
}

TEST_F(InputFront, ModifiersAreStoredByTheKeyAndMouseCallbacks) {
  input_test::modifier_state() = GLUT_ACTIVE_CTRL | GLUT_ACTIVE_SHIFT;
  special_down(GLUT_KEY_F8);
  EXPECT_EQ(get_input_keyboard()->modifiers, GLUT_ACTIVE_CTRL | GLUT_ACTIVE_SHIFT);
  input_test::modifier_state() = GLUT_ACTIVE_ALT;
  glut_mouse_callback(0, GLUT_DOWN, 1, 1);
  EXPECT_EQ(get_input_keyboard()->modifiers, GLUT_ACTIVE_ALT);
  input_test::modifier_state() = 0;
  key_up('a');
  EXPECT_EQ(get_input_keyboard()->modifiers, 0);
}

// A key handed in from outside GLUT's own callbacks (a scripted run's keys)
// must not ask GLUT for the modifiers, which it knows only inside them.
TEST(InputModifiers, KeysFromOutsideGlutAskItForNoModifiers) {
  if (!fixtures::ensure_gl_window(64, 64)) GTEST_SKIP() << "needs a display (xvfb-run)";
  io_set_modifier_source(nullptr);
  testing::internal::CaptureStderr();
  glut_special_callback(GLUT_KEY_F8, 0, 0);
  glut_special_up_callback(GLUT_KEY_F8, 0, 0);
  glut_keyboard_callback('z', 0, 0);
  glut_keyboard_up_callback('z', 0, 0);
  glut_mouse_callback(0, GLUT_DOWN, 1, 1);
  glut_mouse_callback(0, GLUT_UP, 1, 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("glutGetModifiers"), std::string::npos) << err;
  EXPECT_EQ(get_input_keyboard()->modifiers, 0);
}

// The game's own window: key events that the X server delivers there reach
// the callbacks through GLUT, which ask the server which key they are about.
// '5' (a coin) let go under Ctrl comes up as 0x1D and is let go.
class InputFromTheWindow : public InputPasses {
 protected:
  void SetUp() override {
    if (!fixtures::ensure_gl_window(64, 64)) GTEST_SKIP() << "needs a display (xvfb-run)";
    glutDisplayFunc([] {});  // GLUT's event loop needs one
    InputPasses::SetUp();
    io_set_modifier_source(nullptr);  // GLUT's, from the event
  }
  // A key event of the server on the window, taken by GLUT's event loop.
  static void send(int type, KeySym sym, unsigned state) {
    Display* dpy = glXGetCurrentDisplay();
    XKeyEvent ev{};
    ev.type = type;
    ev.display = dpy;
    ev.window = glXGetCurrentDrawable();
    ev.root = DefaultRootWindow(dpy);
    ev.keycode = XKeysymToKeycode(dpy, sym);
    ev.state = state;
    ev.same_screen = True;
    XEvent e;
    e.xkey = ev;
    XSendEvent(dpy, ev.window, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &e);
    XSync(dpy, False);
    glutMainLoopEvent();
  }
};

TEST_F(InputFromTheWindow, ADigitLetGoUnderCtrlIsLetGo) {
  ASSERT_NE(glXGetCurrentDisplay(), nullptr);
  const int coins = platform::jvs_bus().nodes[0].coin[0];
  send(KeyPress, XK_5, 0);
  frame();
  EXPECT_TRUE(is_keyboard_pressed('5'));
  EXPECT_EQ(platform::jvs_bus().nodes[0].coin[0], coins + 1) << "a coin";
  send(KeyRelease, XK_5, ControlMask);
  frame();
  EXPECT_FALSE(is_keyboard_pressed('5'));
  EXPECT_FALSE(is_keyboard_pressed(0x1D));
}

// The server's own key events (its test extension, through xdotool) on the
// game's window, which has the keyboard: z held, Caps Lock turned on, z let
// go. Its release gives 'Z', and GLUT reports Lock as Shift, so that no key
// gives 'Z' under Shift; the server's key map shows z up, and it is let go.
class InputFromTheServersKeyboard : public InputFromTheWindow {
 protected:
  void SetUp() override {
    if (input_test::program("xdotool").empty()) GTEST_SKIP() << "needs xdotool";
    InputFromTheWindow::SetUp();
    if (IsSkipped()) return;
    Display* dpy = glXGetCurrentDisplay();
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(dpy, glXGetCurrentDrawable(), &a));
    ASSERT_EQ(a.map_state, IsViewable);
    XSetInputFocus(dpy, glXGetCurrentDrawable(), RevertToPointerRoot, CurrentTime);
    XSync(dpy, False);
  }
  void TearDown() override {
    // The server's keyboard as other tests find it: no key down, no Lock.
    Display* dpy = glXGetCurrentDisplay();
    if (dpy) {
      xdotool({"keyup", "z", "j", "Shift_L", "KP_Left", "KP_Up", "KP_Right", "KP_Down", "KP_Prior", "KP_Next",
               "KP_Home", "KP_End", "KP_Insert"});
      XkbStateRec st;
      if (XkbGetState(dpy, XkbUseCoreKbd, &st) == Success && (st.locked_mods & LockMask))
        xdotool({"key", "Caps_Lock"});
      XSetInputFocus(dpy, PointerRoot, RevertToPointerRoot, CurrentTime);
      XSync(dpy, False);
    }
    InputFromTheWindow::TearDown();
  }
  // Keys of the server, their events then taken by GLUT's event loop.
  static bool xdotool(const std::vector<std::string>& args) {
    const bool ok = input_test::run_x_tool("", "xdotool", args);
    XSync(glXGetCurrentDisplay(), False);
    glutMainLoopEvent();
    return ok;
  }
};

TEST_F(InputFromTheServersKeyboard, ALetterLetGoUnderCapsLockIsLetGo) {
  ASSERT_TRUE(xdotool({"keydown", "z"}));
  frame();
  frame();  // the key map looked at: z is down
  EXPECT_EQ(port_stat(0), 0x200u);
  EXPECT_TRUE(is_keyboard_pressed('z'));
  ASSERT_TRUE(xdotool({"key", "Caps_Lock"}));
  ASSERT_TRUE(xdotool({"keyup", "z"}));
  frame();
  frame();
  EXPECT_EQ(port_stat(0), 0u);
  EXPECT_FALSE(is_keyboard_pressed('z'));
  EXPECT_FALSE(is_keyboard_pressed('Z'));
}

// Caps Lock on the server's keyboard changes no key's meaning: z is the gun,
// j alone moves no stick and Shift with j moves it (X gives them 'Z', 'J'
// and 'j', each under GLUT's Shift).
TEST_F(InputFromTheServersKeyboard, CapsLockChangesNoKeysMeaning) {
  const bool* stick = platform::jvs_bus().stick_key_held;
  ASSERT_TRUE(xdotool({"key", "Caps_Lock"}));
  struct Case {
    const char* keys;
    uint32_t bits;  // port 0's
    bool stick_left;
    int flag;
  };
  const Case cases[] = {{"z", 0x200, false, 'z'}, {"j", 0, false, 'j'}, {"shift+j", 0, true, 'J'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_TRUE(xdotool({"keydown", c.keys}));
    frame();
    frame();
    EXPECT_EQ(port_stat(0), c.bits);
    EXPECT_EQ(stick[0], c.stick_left);
    EXPECT_TRUE(is_keyboard_pressed(c.flag));
    ASSERT_TRUE(xdotool({"keyup", c.keys}));
    frame();
    frame();
    EXPECT_EQ(port_stat(0), 0u);
    EXPECT_FALSE(stick[0]);
  }
}

// The keypad's keys with Num Lock off are the arrows, Page Up and Down,
// Home, End and Insert: held on the server's keyboard, each holds what its
// main key holds, frame after frame (the key map looked at shows it down),
// and is let go with its key.
TEST_F(InputFromTheServersKeyboard, TheKeypadsKeysAreTheArrowsAndTheirKin) {
  Display* dpy = glXGetCurrentDisplay();
  XkbStateRec st;
  ASSERT_EQ(XkbGetState(dpy, XkbUseCoreKbd, &st), Success);
  ASSERT_FALSE(st.mods & XkbKeysymToModifiers(dpy, XK_Num_Lock)) << "Num Lock off";
  struct Case {
    const char* key;
    uint32_t bits;  // port 0's
    int flag;
  };
  const Case cases[] = {
      {"KP_Left", 0x80, IO_KEY_LEFT},      {"KP_Up", 0x20, IO_KEY_UP},
      {"KP_Right", 0x100, IO_KEY_RIGHT},   {"KP_Down", 0x40, IO_KEY_DOWN},
      {"KP_Prior", 0x120, IO_KEY_PAGE_UP}, {"KP_Next", 0x140, IO_KEY_PAGE_DOWN},
      {"KP_Home", 0xA0, IO_KEY_HOME},      {"KP_End", 0xC0, IO_KEY_END},
      {"KP_Insert", 0x1, IO_KEY_INSERT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(xdotool({"keydown", c.key}));
    for (int f = 0; f < 3; ++f) {
      frame();
      EXPECT_EQ(port_stat(0), c.bits) << "frame " << f;
      EXPECT_TRUE(is_keyboard_pressed(c.flag)) << "frame " << f;
    }
    ASSERT_TRUE(xdotool({"keyup", c.key}));
    frame();
    frame();
    EXPECT_EQ(port_stat(0), 0u);
    EXPECT_FALSE(is_keyboard_pressed(c.flag));
  }
}

TEST_F(InputFront, MouseButtonsReachEveryPortAndReleaseClears) {
  struct Case {
    int button;
    uint32_t bit;
  };
  const Case cases[] = {{0, 0x1000}, {1, 0x2000}, {2, 0x4000}, {7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    glut_mouse_callback(c.button, GLUT_DOWN, 10, 20);
    frame();
    for (int p = 0; p < 4; ++p) EXPECT_EQ(port_stat(p), c.bit);
    frame();
    for (int p = 0; p < 4; ++p) EXPECT_EQ(port_stat(p), c.bit) << "held";
    glut_mouse_callback(c.button, GLUT_UP, 10, 20);
    frame();
    for (int p = 0; p < 4; ++p) EXPECT_EQ(port_stat(p), 0u);
  }
}

TEST_F(InputFront, AWheelNotchLastsExactlyOnePass) {
  struct Case {
    int button;
    uint32_t bit;
  };
  for (const Case& c : {Case{3, 0x8000}, Case{4, 0x10000}}) {
    SCOPED_TRACE(c.button);
    // GLUT reports a notch as a press and a release before the pass.
    glut_mouse_callback(c.button, GLUT_DOWN, 0, 0);
    glut_mouse_callback(c.button, GLUT_UP, 0, 0);
    frame();
    for (int p = 0; p < 4; ++p) EXPECT_EQ(port_stat(p), c.bit);
    frame();
    for (int p = 0; p < 4; ++p) EXPECT_EQ(port_stat(p), 0u);
  }
  // Also when the frame brings catch-up passes: the notch is in the first one only.
  glut_mouse_callback(3, GLUT_DOWN, 0, 0);
  EXPECT_EQ(frame(2), 3);
  EXPECT_EQ(input_test::pass_stats(), (std::vector<uint32_t>{0x8000, 0, 0}));
}

TEST_F(InputFront, DragGivesScaledClampedDeltasInChannelsSixAndSeven) {
  glut_mouse_callback(0, GLUT_DOWN, 100, 100);
  glut_motion_callback(164, 36);
  frame();
  for (int p = 0; p < 4; ++p) {
    EXPECT_FLOAT_EQ(get_input_switch(p)->analog[6], 0.5f);
    EXPECT_FLOAT_EQ(get_input_switch(p)->analog[7], -0.5f);
    EXPECT_FLOAT_EQ(get_input_switch(p)->analog[0], 0.0f);
  }
  glut_motion_callback(164 + 1000, 36 - 1000);
  frame();
  EXPECT_FLOAT_EQ(get_input_switch(0)->analog[6], 1.0f);
  EXPECT_FLOAT_EQ(get_input_switch(0)->analog[7], -1.0f);
  // Passive motion is ignored; a release centres the drag.
  glut_passive_motion_callback(0, 0);
  frame();
  EXPECT_FLOAT_EQ(get_input_switch(0)->analog[6], 1.0f);
  glut_mouse_callback(0, GLUT_UP, 5, 5);
  frame();
  EXPECT_FLOAT_EQ(get_input_switch(0)->analog[6], 0.0f);
  EXPECT_FLOAT_EQ(get_input_switch(0)->analog[7], 0.0f);
}

TEST_F(InputFront, EntryCallbackTracksFocus) {
  EXPECT_TRUE(get_io_manager()->window_focus);
  glut_entry_callback(GLUT_LEFT);
  EXPECT_FALSE(get_io_manager()->window_focus);
  glut_entry_callback(GLUT_ENTERED);
  EXPECT_TRUE(get_io_manager()->window_focus);
}

TEST_F(InputFront, WithoutJvsOnlyKeyboardAndMouseArriveAndChannelsStayZero) {
  key_down('c');
  special_down(GLUT_KEY_F1);
  frame();
  EXPECT_EQ(port_stat(0), 0x801u);
  for (int p = 0; p < 4; ++p)
    for (int ch = 0; ch < 8; ++ch) {
      EXPECT_EQ(get_input_switch(p)->volume[ch], 0);
      EXPECT_EQ(get_input_switch(p)->analog[ch], 0.0f);
    }
  // The joystick and JVS sources of this frame are empty.
  EXPECT_EQ(get_input_switch_pad(0)->stat, 0u);
  tag_InputSwitch copy;
  copy.stat = 0xFFFFFFFF;
  EXPECT_EQ(get_input_switch_jvs(1, &copy), get_input_switch_jvs(1));
  EXPECT_EQ(copy.stat, 0u);
}

TEST_F(InputFront, ControlPassesAreCountedIncludingCatchUps) {
  uint32_t before = get_io_manager()->counter;
  EXPECT_EQ(frame(), 1);
  EXPECT_EQ(frame(3), 4);
  EXPECT_EQ(get_io_manager()->counter, before + 5);
}

TEST(InputErrorLatch, KeepsTheFirstCodeUntilCleared) {
  init_io();
  EXPECT_EQ(set_io_error(0), 0);  // no board here: the JVS part latched -101
  EXPECT_EQ(set_io_error(-101), -101);
  EXPECT_EQ(set_io_error(-104), -101);
  EXPECT_EQ(get_io_error(), -101);
  EXPECT_EQ(set_io_error(0), 0);
  EXPECT_EQ(set_io_error(-104), -104);
  dest_io();
}

TEST(InputOutputs, GeneralOutputByteAndQueries) {
  init_io();
  io_set_output(0x05);
  io_set_output(0x40);
  EXPECT_EQ(io_get_output(), 0x45);
  io_clr_output(0x04);
  EXPECT_EQ(io_get_output(), 0x41);
  EXPECT_EQ(io_keyboard_pressed('a'), 0);
  EXPECT_EQ(io_keyboard_modifier(1), 0);
  dest_io();
}

TEST(InputAnalogMargin, RescalesOutsideTheDeadZone) {
  struct Case {
    float value, margin, expect;
  };
  const Case cases[] = {
      {0.5f, 0.2f, 0.375f},    {-0.5f, 0.2f, -0.375f}, {0.2f, 0.2f, 0.0f}, {-0.19f, 0.2f, 0.0f},
      {1.0f, 0.2f, 1.0f},      {0.7f, -1.0f, 0.7f},    {0.9f, 1.0f, 0.0f}, {0.9f, 5.0f, 0.0f},
      {0.9f, 0.999995f, 0.0f}, {0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(io_adjust_analog_margin(c.value, c.margin), c.expect, 1e-6f) << c.value << " " << c.margin;
}

TEST(InputStick, DirectionBitsPastStrictEdges) {
  struct Case {
    float x, y, throttle;
    uint32_t stat;
  };
  const Case cases[] = {
      {0.8f, 0.8f, 0.8f, 0},   {-0.8f, -0.8f, -0.8f, 0}, {0.81f, 0, 0, 0x100},
      {-0.81f, 0, 0, 0x80},    {0, 0.81f, 0, 0x40},      {0, -0.81f, 0, 0x20},
      {0, 0, 0.81f, 0x200000}, {0, 0, -0.81f, 0x100000}, {1, -1, 1, 0x100 | 0x20 | 0x200000},
  };
  for (const Case& c : cases) {
    tag_InputSwitch in{};
    in.stat = 0x1;
    in.analog[0] = c.x;
    in.analog[1] = c.y;
    in.analog[2] = 1.0f;  // not the throttle after the swap
    in.analog[3] = c.throttle;
    io_stick_bits(&in);
    EXPECT_EQ(in.stat, 0x1 | c.stat) << c.x << " " << c.y << " " << c.throttle;
  }
}

TEST(InputBoard, FltswIsTheBoardByte) {
  set_board_switch_byte(0xA5);
  EXPECT_EQ(io_get_fltsw(), 0xA5);
  set_board_switch_byte(0);
  EXPECT_EQ(io_get_fltsw(), 0);
}

}  // namespace
