#include "io/io.h"

#include <GL/freeglut.h>

#include <cmath>
#include <cstring>

#include "core/task.h"
#include "io/arcade.h"
#include "io/backup.h"
#include "io/credit.h"
#include "io/io_jvs.h"
#include "io/io_serial.h"
#include "io/io_usb.h"
#include "io/switch.h"
#include "platform/devjoy.h"
#include "platform/glx_env.h"
#include "platform/jvsboard.h"
#include "platform/motor.h"

namespace {

IOManager io_manager;
tag_InputSwitch input_keyboard[4];
tag_InputSwitch input_special[4];
tag_InputSwitch input_joystick[4];  // reserved: never written
tag_InputSwitch input_mouse[4];
tag_InputSwitch input_switch[4];

// A key pressed and released between two samples still counts for the next
// sample: the release of a bit pressed since the last sample is held over
// that pass (the merge and the switches after it) and applied at the start
// of the following one.
struct TapLatch {
  u32 fresh;    // pressed since the last sample
  u32 release;  // released since, while fresh
  u32 seen;     // held-over releases, already sampled
  void down(u32* stat, u32 m) {
    *stat |= m;
    fresh |= m;
    release &= ~m;
    seen &= ~m;
  }
  void up(u32* stat, u32 m) {
    release |= m & fresh;
    *stat &= ~(m & ~fresh);
  }
  void begin(u32* stat) {
    *stat &= ~seen;
    seen = 0;
  }
  void end() {
    seen = release;
    fresh = release = 0;
  }
};
u32 keys_owner = 0;             // tools that have the keyboard
bool board_key_down[256] = {};  // board keys pressed through to the board

TapLatch keyboard_tap, special_tap[2];
TapLatch key_tap[256 / 32];  // the key flags, bit 0 of each keyboard.stat byte

void key_flag(int i, bool down) {
  TapLatch& t = key_tap[i / 32];
  const u32 m = 1u << (i % 32);
  u32 bit = (io_manager.keyboard.stat[i] & 1) ? m : 0;
  if (down)
    t.down(&bit, m);
  else
    t.up(&bit, m);
  io_manager.keyboard.stat[i] = u8((io_manager.keyboard.stat[i] & ~1) | (bit ? 1 : 0));
}

void key_flags_begin() {
  for (int w = 0; w < 256 / 32; ++w) {
    u32 kept = ~0u;
    key_tap[w].begin(&kept);
    for (int b = 0; b < 32; ++b)
      if (!(kept & (1u << b))) io_manager.keyboard.stat[w * 32 + b] &= u8(~1);
  }
}

void taps_begin() {
  keyboard_tap.begin(&input_keyboard[0].stat);
  for (int p = 0; p < 2; ++p) special_tap[p].begin(&input_special[p].stat);
  key_flags_begin();
}

void taps_end() {
  keyboard_tap.end();
  for (TapLatch& t : special_tap) t.end();
  for (TapLatch& t : key_tap) t.end();
}

// Which physical key each key event is about, as the keyboard behind the
// events tells it (IoKeyboard): keys 0..255 are its key codes; a code handed
// in with no keyboard behind it (a scripted run) is its own key, 256 + code.
// A held key keeps the code it gave when pressed and is let go once the
// keyboard shows it up, whatever its release gives: the keyboard's locks,
// level, group and modifiers may have changed since the press, and a game
// behind its input handles the event after its key has come and gone.
constexpr int kSpecialCode = IO_KEY_CODE_SPECIAL;
static_assert(kSpecialCode == platform::kXKeySpecialCode, "the window's keyboard names special keys alike");
constexpr int kKeyboardKeys = 256, kCodes = 2 * kSpecialCode, kKeys = kKeyboardKeys + kCodes;
bool key_held[kKeys];
u16 key_gave[kKeys];  // the code a held key gave when pressed
const IoKeyboard* keyboard = nullptr;

struct KeySet {
  u32 w[8] = {};
  bool has(int k) const { return (w[k / 32] >> (k % 32)) & 1; }
  bool empty() const { return *this == KeySet{}; }
  bool operator==(const KeySet& o) const { return std::memcmp(w, o.w, sizeof w) == 0; }
  KeySet operator&(const KeySet& o) const {
    KeySet r;
    for (int i = 0; i < 8; ++i) r.w[i] = w[i] & o.w[i];
    return r;
  }
  KeySet operator~() const {
    KeySet r;
    for (int i = 0; i < 8; ++i) r.w[i] = ~w[i];
    return r;
  }
};

KeySet held_keys() {
  KeySet s;
  for (int k = 0; k < kKeyboardKeys; ++k)
    if (key_held[k]) s.w[k / 32] |= 1u << (k % 32);
  return s;
}

// The first key of the set; -1 none.
int first_key(const KeySet& s) {
  for (int k = 0; k < kKeyboardKeys; ++k)
    if (s.has(k)) return k;
  return -1;
}

// JVS bits that do not reach the merged port.
constexpr u32 kJvsBlocked = 0x8 | 0x10000 | 0x20000 | 0x40000 | 0x80000;
constexpr u32 kWheelBits = IO_RAW_PUSH7 | IO_RAW_PUSH8;
constexpr float kStickEdge = 0.8f;

// GLUT knows the modifier state only inside its own input callbacks; keys
// handed in from elsewhere (a scripted run, a test) carry none.
bool in_glut_input = false;
int glut_modifiers() { return in_glut_input ? glutGetModifiers() : 0; }
int (*modifier_source)() = glut_modifiers;

struct GlutInput {
  GlutInput() { in_glut_input = true; }
  ~GlutInput() { in_glut_input = false; }
};

void store_modifiers(int m) {
  io_manager.keyboard.modifiers = u8(m & (GLUT_ACTIVE_SHIFT | GLUT_ACTIVE_CTRL | GLUT_ACTIVE_ALT));
}
void store_modifiers() { store_modifiers(modifier_source()); }

// The window's keyboard: X's, asked only about events GLUT hands over and
// while one of its keys is held.
bool x_lookup(int code, int m, u32 keys[8]) {
  return in_glut_input && platform::x_keyboard_lookup(nullptr, code, m, keys);
}
bool x_able(int code, u32 keys[8]) { return platform::x_keyboard_able(nullptr, code, keys); }
bool x_down(u32 keys[8]) { return platform::x_keyboard_down(nullptr, keys); }
bool x_caps_lock() { return in_glut_input && platform::x_keyboard_caps_lock(nullptr); }
const IoKeyboard x_keyboard = {x_lookup, x_able, x_down, x_caps_lock};
const IoKeyboard& keys_source() { return keyboard ? *keyboard : x_keyboard; }

// The keys that keep of `among` those that give `code` in some state.
KeySet able_keys(int code, KeySet among) { return keys_source().able(code, among.w) ? among : KeySet{}; }

// The key a press of `code` is about: a key that gives it and is down, not
// held yet; else a held key's repeat; else, when the keyboard's state has
// changed since the event, the same among the keys that give the code in
// some state; else (handled after its key came and went) a key not held
// that gives it, which the next look at the keyboard lets go. -1 when no
// key gives it.
int pressed_key(int code) {
  KeySet giving, down;
  const IoKeyboard& kb = keys_source();
  if (!kb.lookup(code, io_manager.keyboard.modifiers, giving.w) || !kb.down(down.w))
    return kKeyboardKeys + code;
  const KeySet held = held_keys(), free = ~held;
  int k = first_key(giving & down & free);
  if (k < 0) k = first_key(giving & held);
  if (k < 0) k = first_key(able_keys(code, held));
  if (k < 0) k = first_key(able_keys(code, down & free));
  if (k < 0) k = first_key(giving & free);
  if (k < 0) k = first_key(able_keys(code, free));
  return k;
}

// A Latin-1 letter's other case (X's case pairs); anything else as it is.
int other_case(int c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  return c;
}

// What a pressed code means: Caps Lock changes no key's meaning. X gives a
// letter its capital under Lock alone and its small letter under Lock with
// Shift, and GLUT reports Lock as Shift; so under Lock (the keyboard's of
// now, as for the other locks) a letter that came under GLUT's Shift reads
// in its other case, as the key gives it with Lock off and Shift as the
// event had it. Digits and signs Lock leaves as they are.
int unlocked_code(int code) {
  if (code >= kSpecialCode || !(io_manager.keyboard.modifiers & GLUT_ACTIVE_SHIFT)) return code;
  const IoKeyboard& kb = keys_source();
  return kb.caps_lock && kb.caps_lock() ? other_case(code) : code;
}

int clamp_port(int port) { return port < 0 ? 0 : port > 3 ? 3 : port; }

float clamp1(float v) { return v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v; }

// Key flag index of a special key, or -1 when it has none.
int special_index(int key) {
  if (key >= GLUT_KEY_F1 && key <= GLUT_KEY_F11) return IO_KEY_F1 + key - GLUT_KEY_F1;
  if (key >= GLUT_KEY_LEFT && key <= GLUT_KEY_INSERT) return IO_KEY_LEFT + key - GLUT_KEY_LEFT;
  return -1;
}

template <typename T>
void swap_channels(T* ch) {
  T t = ch[2];
  ch[2] = ch[3];
  ch[3] = t;
}

}  // namespace

void io_stick_bits(tag_InputSwitch* in) {
  if (!in) return;
  if (in->analog[0] > kStickEdge) in->stat |= IO_RAW_RIGHT;
  if (in->analog[0] < -kStickEdge) in->stat |= IO_RAW_LEFT;
  if (in->analog[1] > kStickEdge) in->stat |= IO_RAW_DOWN;
  if (in->analog[1] < -kStickEdge) in->stat |= IO_RAW_UP;
  if (in->analog[3] > kStickEdge) in->stat |= IO_RAW_THROTTLE_HIGH;
  if (in->analog[3] < -kStickEdge) in->stat |= IO_RAW_THROTTLE_LOW;
}

u32 glut_make_keyboard_mask(unsigned char key) {
  switch (key) {
    case ' ':
    case 13:
    case 'z':
      return IO_RAW_PUSH1;
    case 'x':
      return IO_RAW_PUSH2;
    case 'c':
      return IO_RAW_PUSH3;
    case 'v':
      return IO_RAW_PUSH4;
    case 'a':
      return IO_RAW_PUSH5;
    case 's':
      return IO_RAW_PUSH6;
    case 'd':
      return IO_RAW_PUSH7;
    case 'f':
      return IO_RAW_PUSH8;
    default:
      return 0;
  }
}

void glut_mask_special_mask(int key, u32 mask[2]) {
  mask[0] = mask[1] = 0;
  switch (key) {
    case GLUT_KEY_F1:
    case GLUT_KEY_INSERT:
      mask[0] = IO_RAW_START;
      break;
    case GLUT_KEY_F2:
      mask[0] = IO_RAW_DEV_F2;
      mask[1] = IO_RAW_START;
      break;
    case GLUT_KEY_F3:
      mask[1] = IO_RAW_DEV_F2;
      break;
    case GLUT_KEY_F5:
      mask[0] = IO_RAW_DEV_F5;
      break;
    case GLUT_KEY_F10:
      mask[0] = IO_RAW_TEST;
      break;
    case GLUT_KEY_F11:
      mask[0] = IO_RAW_SERVICE;
      break;
    case GLUT_KEY_UP:
      mask[0] = IO_RAW_UP;
      break;
    case GLUT_KEY_DOWN:
      mask[0] = IO_RAW_DOWN;
      break;
    case GLUT_KEY_LEFT:
      mask[0] = IO_RAW_LEFT;
      break;
    case GLUT_KEY_RIGHT:
      mask[0] = IO_RAW_RIGHT;
      break;
    case GLUT_KEY_PAGE_UP:
      mask[0] = IO_RAW_UP | IO_RAW_RIGHT;
      break;
    case GLUT_KEY_PAGE_DOWN:
      mask[0] = IO_RAW_DOWN | IO_RAW_RIGHT;
      break;
    case GLUT_KEY_HOME:
      mask[0] = IO_RAW_UP | IO_RAW_LEFT;
      break;
    case GLUT_KEY_END:
      mask[0] = IO_RAW_DOWN | IO_RAW_LEFT;
      break;
    default:
      break;
  }
}

namespace {
void special_code(int key, bool down) {
  u32 mask[2];
  glut_mask_special_mask(key, mask);
  for (int p = 0; p < 2; ++p) {
    if (down)
      special_tap[p].down(&input_special[p].stat, mask[p]);
    else
      special_tap[p].up(&input_special[p].stat, mask[p]);
  }
  const int i = special_index(key);
  if (i >= 0) key_flag(i, down);
}

// Special keys the game reads (F12, the modifiers and locks GLUT reports
// do nothing).
bool special_read(int key) {
  u32 mask[2];
  glut_mask_special_mask(key, mask);
  return special_index(key) >= 0 || mask[0] || mask[1];
}

// A code is down while a key that gave it is held: the first press sets it,
// every press (a repeat) presses it again, the last key's release clears it.
void code_down(int code) {
  if (code >= kSpecialCode) {
    special_code(code - kSpecialCode, true);
    return;
  }
  const unsigned char key = static_cast<unsigned char>(code);
  keyboard_tap.down(&input_keyboard[0].stat, glut_make_keyboard_mask(key));
  key_flag(key & 0x7F, true);
  platform::jvs_board_stick_key(key, true);
  // Coin, SERVICE and TEST of the stand-in board, unless a tool has the keys.
  if (!keys_owner) board_key_down[key] = platform::jvs_board_key(key, true);
  platform::motor_model_key(key, true);  // the seat stand-in's belt
  platform::devjoy_key(key, true);       // the development joystick's stand-in
}

void code_up(int code) {
  if (code >= kSpecialCode) {
    special_code(code - kSpecialCode, false);
    return;
  }
  const unsigned char key = static_cast<unsigned char>(code);
  // Cleared even while another code with the same bit is still down.
  keyboard_tap.up(&input_keyboard[0].stat, glut_make_keyboard_mask(key));
  key_flag(key & 0x7F, false);
  platform::jvs_board_stick_key(key, false);
  if (board_key_down[key]) platform::jvs_board_key(key, false);
  board_key_down[key] = false;
  platform::motor_model_key(key, false);
  platform::devjoy_key(key, false);
}

void code_let_go(int code) {
  for (int k = 0; k < kKeys; ++k)
    if (key_held[k] && key_gave[k] == code) return;
  code_up(code);
}

void key_let_go(int k) {
  if (!key_held[k]) return;
  key_held[k] = false;
  code_let_go(key_gave[k]);
}

// The held keys of the keyboard that it shows up now; it is not asked while
// none is held.
void let_go_keys_up() {
  const KeySet held = held_keys();
  KeySet down;
  if (held.empty() || !keys_source().down(down.w)) return;
  for (int k = 0; k < kKeyboardKeys; ++k)
    if (held.has(k) && !down.has(k)) key_let_go(k);
}

void key_pressed(int code) {
  const int k = pressed_key(code);
  const int meant = unlocked_code(code);
  if (k < 0) {  // no key gives it: a tap, so that nothing stays down
    code_down(meant);
    code_let_go(meant);
    return;
  }
  // A held key's repeat presses what the key gave when pressed, though the
  // modifiers pressed or let go since make it give another code now.
  if (!key_held[k]) {
    key_held[k] = true;
    key_gave[k] = u16(meant);
  }
  code_down(key_gave[k]);
}

void key_released(int code) {
  let_go_keys_up();
  key_let_go(kKeyboardKeys + code);
}
}  // namespace

void glut_keyboard_callback(unsigned char key, int, int) {
  store_modifiers();
  key_pressed(key);
}

void glut_keyboard_up_callback(unsigned char key, int, int) {
  store_modifiers();
  key_released(key);
}

void glut_special_callback(int key, int, int) {
  store_modifiers();
  if (special_read(key)) key_pressed(kSpecialCode + key);
}

void glut_special_up_callback(int key, int, int) {
  store_modifiers();
  if (special_read(key)) key_released(kSpecialCode + key);
}

void glut_mouse_callback(int button, int state, int x, int y) {
  store_modifiers();
  static const u32 bits[5] = {IO_RAW_PUSH4, IO_RAW_PUSH5, IO_RAW_PUSH6, IO_RAW_PUSH7, IO_RAW_PUSH8};
  u32 bit = (button >= 0 && button < 5) ? bits[button] : 0;
  bool wheel = button == 3 || button == 4;
  for (auto& m : input_mouse) {
    if (state == GLUT_DOWN)
      m.stat |= bit;
    else if (!wheel)
      m.stat &= ~bit;
  }
  input_mouse[0].volume[0] = i16(x);
  input_mouse[0].volume[1] = i16(y);
  if (state != GLUT_DOWN) input_mouse[0].analog[0] = input_mouse[0].analog[1] = 0.0f;
}

void glut_motion_callback(int x, int y) {
  // GLUT reports no modifier state for pointer motion.
  store_modifiers(0);
  tag_InputSwitch& m = input_mouse[0];
  m.analog[0] = clamp1(float(x - m.volume[0]) / 128.0f);
  m.analog[1] = clamp1(float(y - m.volume[1]) / 128.0f);
  m.volume[0] = i16(x);
  m.volume[1] = i16(y);
}

void glut_passive_motion_callback(int, int) {}

void glut_entry_callback(int state) {
  store_modifiers(0);
  io_manager.window_focus = state == GLUT_ENTERED;
}

void set_io_keys_owner(u32 owner, bool has) { keys_owner = has ? keys_owner | owner : keys_owner & ~owner; }
u32 get_io_keys_owner() { return keys_owner; }

void io_set_modifier_source(int (*fn)()) { modifier_source = fn ? fn : glut_modifiers; }

void io_set_keyboard(const IoKeyboard* kb) { keyboard = kb; }

namespace {

// What GLUT itself calls.
void from_glut_keyboard(unsigned char key, int x, int y) {
  GlutInput in;
  glut_keyboard_callback(key, x, y);
}
void from_glut_keyboard_up(unsigned char key, int x, int y) {
  GlutInput in;
  glut_keyboard_up_callback(key, x, y);
}
void from_glut_special(int key, int x, int y) {
  GlutInput in;
  glut_special_callback(key, x, y);
}
void from_glut_special_up(int key, int x, int y) {
  GlutInput in;
  glut_special_up_callback(key, x, y);
}
void from_glut_mouse(int button, int state, int x, int y) {
  GlutInput in;
  glut_mouse_callback(button, state, x, y);
}

// A scripted run's key presses, through the same callbacks as the window's.
void script_key(int key, bool down) {
  static const int glut_keys[platform::kJvsScriptKeyCount] = {
      GLUT_KEY_F1,  GLUT_KEY_F2,  GLUT_KEY_F3, GLUT_KEY_F4,   GLUT_KEY_F5,  GLUT_KEY_F6,
      GLUT_KEY_F7,  GLUT_KEY_F8,  GLUT_KEY_F9, GLUT_KEY_F10,  GLUT_KEY_F11, GLUT_KEY_F12,
      GLUT_KEY_UP,  GLUT_KEY_DOWN, GLUT_KEY_LEFT, GLUT_KEY_RIGHT,
  };
  if (key < 0 || key >= platform::kJvsScriptKeyCount) return;
  if (down) glut_special_callback(glut_keys[key], 0, 0);
  else glut_special_up_callback(glut_keys[key], 0, 0);
}

}  // namespace

void init_io() {
  std::memset(&io_manager, 0, sizeof io_manager);
  io_manager.window_focus = true;
  std::memset(input_keyboard, 0, sizeof input_keyboard);
  std::memset(input_special, 0, sizeof input_special);
  std::memset(input_joystick, 0, sizeof input_joystick);
  std::memset(input_mouse, 0, sizeof input_mouse);
  std::memset(input_switch, 0, sizeof input_switch);
  keyboard_tap = TapLatch{};
  std::memset(key_held, 0, sizeof key_held);
  keys_owner = 0;
  std::memset(board_key_down, 0, sizeof board_key_down);
  special_tap[0] = special_tap[1] = TapLatch{};
  for (TapLatch& t : key_tap) t = TapLatch{};
  // The callbacks belong to the current window; without one there is nothing to attach to.
  if (glutGet(GLUT_INIT_STATE) && glutGetWindow() != 0) {
    glutKeyboardFunc(from_glut_keyboard);
    glutKeyboardUpFunc(from_glut_keyboard_up);
    glutSpecialFunc(from_glut_special);
    glutSpecialUpFunc(from_glut_special_up);
    glutMouseFunc(from_glut_mouse);
    glutMotionFunc(glut_motion_callback);
    glutPassiveMotionFunc(glut_passive_motion_callback);
    glutEntryFunc(glut_entry_callback);
  }
  platform::set_jvs_script_key_sink(script_key);
  init_backup();
  init_io_usb();
  init_io_jvs();
  init_credit();
  init_io_serial();
}

void dest_io() {
  dest_io_serial();
  dest_io_usb();
  dest_io_jvs();
  dest_backup();
  dest_credit();
}

void ctrl_io() {
  taps_begin();
  // The keyboard has the last word on which keys are down, once a frame:
  // a key let go where its release never reaches the window, or handled
  // after its release, goes here.
  if (get_task_loop_count() <= 0) let_go_keys_up();
  ctrl_io_jvs();
  ctrl_io_usb();
  if (get_io_usb_count() == 0) io_manager.use_usb = false;
  std::memset(io_manager.input_usb_js, 0, sizeof io_manager.input_usb_js);
  std::memset(io_manager.input_jvs, 0, sizeof io_manager.input_jvs);
  std::memset(input_switch, 0, sizeof input_switch);
  for (int p = 0; p < 4; ++p) {
    get_io_usb_joystick(p, &io_manager.input_usb_js[p]);
    const tag_InputSwitch* jvs = get_io_jvs_input(p);
    if (jvs) io_manager.input_jvs[p] = *jvs;
  }
  if (is_jvs_connected()) {
    for (auto& in : io_manager.input_jvs) {
      swap_channels(in.volume);
      swap_channels(in.analog);
    }
    io_stick_bits(&io_manager.input_jvs[0]);
  }
  for (int p = 0; p < 4; ++p) {
    tag_InputSwitch& out = input_switch[p];
    const tag_InputSwitch& jvs = io_manager.input_jvs[p];
    const tag_InputSwitch& usb = io_manager.input_usb_js[p];
    out.stat = input_keyboard[p].stat | input_special[p].stat | input_joystick[p].stat | usb.stat;
    out.stat |= jvs.stat & ~kJvsBlocked;
    std::memcpy(out.volume, jvs.volume, sizeof out.volume);
    std::memcpy(out.analog, jvs.analog, sizeof out.analog);
    if (io_manager.use_usb) {
      for (int c = 0; c < 6; ++c) out.analog[c] = usb.analog[c];
      if (p == 0) {
        if (usb.stat & 0x2000000) out.stat |= IO_RAW_THROTTLE_LOW;
        if (usb.stat & 0x4000000) out.stat |= IO_RAW_THROTTLE_HIGH;
      }
    }
    out.analog[6] = input_mouse[0].analog[0];
    out.analog[7] = input_mouse[0].analog[1];
    out.stat |= input_mouse[p].stat;
    // A wheel notch lasts one merge.
    input_mouse[p].stat &= ~kWheelBits;
  }
  taps_end();
  ctrl_backup();
  ctrl_credit();
  ctrl_io_serial();
  ++io_manager.counter;
}

void disp_io(void*) {}

tag_InputSwitch* get_input_switch(int port) { return &input_switch[clamp_port(port)]; }

tag_InputSwitch* get_input_switch_pad(int port, tag_InputSwitch* copy) {
  tag_InputSwitch* s = &io_manager.input_usb_js[clamp_port(port)];
  if (copy) *copy = *s;
  return s;
}

tag_InputSwitch* get_input_switch_jvs(int port, tag_InputSwitch* copy) {
  tag_InputSwitch* s = &io_manager.input_jvs[clamp_port(port)];
  if (copy) *copy = *s;
  return s;
}

tag_InputKeyboard* get_input_keyboard() { return &io_manager.keyboard; }
const IOManager* get_io_manager() { return &io_manager; }
int io_keyboard_pressed(int) { return 0; }
int io_keyboard_modifier(int) { return 0; }

float io_adjust_analog_margin(float value, float margin) {
  if (margin < 0.0f) margin = 0.0f;
  if (margin > 1.0f) margin = 1.0f;
  float range = 1.0f - margin;
  if (std::fabs(range) < 0.00001f) return 0.0f;
  float a = std::fabs(value);
  if (a <= margin) return 0.0f;
  float r = (a - margin) / range;
  return value < 0.0f ? -r : r;
}

u8 io_get_fltsw() { return get_board_switch_byte(); }

void io_set_led(u32 mask) { set_arcade_led(mask & 3); }
void io_clr_led(u32 mask) { clr_arcade_led(mask & 3); }

void io_set_output(u8 bits) { set_jvs_general_output(bits); }
void io_clr_output(u8 bits) { clr_jvs_general_output(bits); }
u8 io_get_output() { return get_jvs_general_output(); }

// The JVS part owns the one latch, so a clear holds until the board fails
// again.
int get_io_error() { return get_jvs_error(); }

int set_io_error(int code) {
  set_jvs_error(code);
  return get_jvs_error();
}
