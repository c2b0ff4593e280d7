// Input ports and the input front end: the GLUT keyboard and mouse, the JVS
// input and the development joystick merged into four raw ports each pass,
// the JVS general-output byte, the board LEDs and the I/O error latch.
#pragma once
#include "core/coresw.h"
#include "core/types.h"

// The raw input of one port from one source.
typedef struct tag_InputSwitch {
  u32 stat;
  i16 volume[8];
  float analog[8];
} InputSwitch;

// Key flags fed by the GLUT keyboard callbacks (bit 0 = key down).
typedef struct tag_InputKeyboard {
  u8 stat[256];
  u8 modifiers;  // bit 0 shift, bit 1 ctrl, bit 2 alt
} InputKeyboard;

typedef struct tag_IOManager {
  u32 counter;
  bool window_focus;
  bool use_usb;
  tag_InputSwitch glut_joystick[4];
  tag_InputSwitch input_usb_js[4];
  tag_InputSwitch input_jvs[4];
  tag_InputKeyboard keyboard;
} IOManager;

// Raw bits of the stat word (the same layout for every source).
enum : u32 {
  IO_RAW_START = 0x1,
  IO_RAW_TEST = 0x2,
  IO_RAW_SERVICE = 0x4,
  IO_RAW_DEV_F2 = 0x8,
  IO_RAW_DEV_F5 = 0x10,
  IO_RAW_UP = 0x20,
  IO_RAW_DOWN = 0x40,
  IO_RAW_LEFT = 0x80,
  IO_RAW_RIGHT = 0x100,
  IO_RAW_PUSH1 = 0x200,
  IO_RAW_PUSH2 = 0x400,
  IO_RAW_PUSH3 = 0x800,
  IO_RAW_PUSH4 = 0x1000,
  IO_RAW_PUSH5 = 0x2000,
  IO_RAW_PUSH6 = 0x4000,
  IO_RAW_PUSH7 = 0x8000,
  IO_RAW_PUSH8 = 0x10000,
  IO_RAW_THROTTLE_LOW = 0x100000,
  IO_RAW_THROTTLE_HIGH = 0x200000,
};

// I/O error codes carried by the latch.
enum : i32 {
  IO_ERROR_JVS_NODE = -101,
  IO_ERROR_JVS_SMALL = -102,
  IO_ERROR_MOTOR = -104,
};

void init_io();
void dest_io();
void ctrl_io();
void disp_io(void* work);

tag_InputSwitch* get_input_switch(int port);
tag_InputSwitch* get_input_switch_pad(int port, tag_InputSwitch* copy = nullptr);
tag_InputSwitch* get_input_switch_jvs(int port, tag_InputSwitch* copy = nullptr);
tag_InputKeyboard* get_input_keyboard();
const IOManager* get_io_manager();
int io_keyboard_pressed(int key);
int io_keyboard_modifier(int mask);
float io_adjust_analog_margin(float value, float margin);
u8 io_get_fltsw();
void io_set_led(u32 mask);
void io_clr_led(u32 mask);
void io_set_output(u8 bits);
void io_clr_output(u8 bits);
u8 io_get_output();
int get_io_error();
int set_io_error(int code);

// While a developer tool has the keyboard (the placement editor, the debug
// menu), the digit keys reach it alone: the stand-in JVS board's keys (coins,
// SERVICE, TEST) are not pressed. A key pressed before still releases.
enum : u32 { IO_KEYS_ENESET = 0x1, IO_KEYS_DEBUG_MENU = 0x2 };
void set_io_keys_owner(u32 owner, bool has);
u32 get_io_keys_owner();

// GLUT callbacks (installed by init_io; tests call them directly).
void glut_keyboard_callback(unsigned char key, int x, int y);
void glut_keyboard_up_callback(unsigned char key, int x, int y);
void glut_special_callback(int key, int x, int y);
void glut_special_up_callback(int key, int x, int y);
void glut_mouse_callback(int button, int state, int x, int y);
void glut_motion_callback(int x, int y);
void glut_passive_motion_callback(int x, int y);
void glut_entry_callback(int state);
// Raw bits of an ordinary key (port 0) and of a special key (ports 0 and 1).
u32 glut_make_keyboard_mask(unsigned char key);
void glut_mask_special_mask(int key, u32 mask[2]);

// Direction and throttle bits of the JVS stick (port 0, after the channel swap).
void io_stick_bits(tag_InputSwitch* in);

// Where the callbacks take the modifier state from (GLUT by default); tests
// pass their own so that they can hold Ctrl without an X server event.
void io_set_modifier_source(int (*fn)());

// The keyboard behind the key events, which tells which physical key an
// event is about. Codes: an ordinary key's 0..255, a special key's
// IO_KEY_CODE_SPECIAL + its GLUT key. Keys: 0..255, one bit a key (word
// key / 32). `lookup`: the keys that give `code` under `modifiers` (bit 0
// shift, 1 ctrl, 2 alt, as the toolkit reports the event's) and the
// keyboard's other state (locks, level, group) of now; false when no
// keyboard is behind the event. `able`: keeps of `keys` those that give
// `code` in some state of the keyboard. `down`: the keys down now.
// `caps_lock`: Caps Lock is on now (false when no keyboard is behind the
// event); it changes no key's meaning: a letter pressed under it reads as
// with it off, Shift still counting. A held key is let go once `down` shows
// it up (at a key's release, at a frame's first pass), whatever code its
// release gives; it lets go of the code it gave when pressed. Null: the
// window's (X's, inside GLUT's callbacks and while a key of it is held); a
// test passes a keyboard of its own. Codes handed in with no keyboard
// behind them (a scripted run) are their own keys.
enum : int { IO_KEY_CODE_SPECIAL = 0x100 };
struct IoKeyboard {
  bool (*lookup)(int code, int modifiers, u32 keys[8]);
  bool (*able)(int code, u32 keys[8]);
  bool (*down)(u32 keys[8]);
  bool (*caps_lock)();
};
void io_set_keyboard(const IoKeyboard* keyboard);
