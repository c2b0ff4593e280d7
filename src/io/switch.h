// Logical switches: per-port views with edges, hold counts, double-click and
// auto-repeat, the keyboard view, the board-switch view, and the recording
// and replay of port 0's input.
#pragma once
#include "core/types.h"
#include "io/io.h"

typedef struct tag_SwData {
  i16 id;
  i16 kind;
  u32 now, trg, off, tgl;
  u32 level[4];
  i32 hold[28];
  u16 volume[8];
  float analog[8];
  u32 dclick, repeat, repacc;
  i32 dclick_count[28];
  i8 dclick_stat[28], repeat_hold[28], repeat_stat[28], repeat_count[28];
} SwData;

// Logical bits of tag_SwData (port 0 names on the cabinet).
enum : u32 {
  SW_START = 0x1,
  SW_SERVICE = 0x2,
  SW_TEST = 0x4,
  SW_DEV_F2 = 0x8,
  SW_DOWN = 0x10,
  SW_UP = 0x20,
  SW_RIGHT = 0x40,
  SW_LEFT = 0x80,
  SW_GUN = 0x100,
  SW_MISSILE = 0x200,
  SW_KALDER = 0x400,
  SW_PUSH4 = 0x800,
  SW_PUSH5 = 0x1000,
  SW_PUSH6 = 0x2000,
  SW_PUSH7 = 0x4000,
  SW_PUSH8 = 0x8000,
  SW_THROTTLE_LOW = 0x80000,
  SW_THROTTLE_HIGH = 0x100000,
};

typedef struct tag_SwitchConfig {
  i16 repeat_start;
  i16 repeat_interval;
  i16 repacc_count;
  i16 doubleclick_speed;
  u32 repeat_keys;
  u32 hold_keys;
} SwitchConfig;

extern const SwitchConfig switch_config;

enum { SWKBD_KEYS = 160 };

// The keyboard view (key codes of the input front end: 0..127 ordinary keys,
// 128.. special keys), as the manager keeps it.
struct tag_SwKbd {
  i16 id;
  i8 modifiers;
  u8 m_now[SWKBD_KEYS], m_trg[SWKBD_KEYS], m_off[SWKBD_KEYS], m_tgl[SWKBD_KEYS], m_repeat[SWKBD_KEYS];
  i8 repeat_hold[256], repeat_stat[256], repeat_count[256];

  bool now(int key) const { return flag(m_now, key); }
  bool trg(int key) const { return flag(m_trg, key); }
  bool off(int key) const { return flag(m_off, key); }
  bool tgl(int key) const { return flag(m_tgl, key); }
  bool repeat(int key) const { return flag(m_repeat, key); }
  bool mod(int mask) const { return (modifiers & mask) != 0; }

 private:
  static bool flag(const u8* f, int key) { return key >= 0 && key < SWKBD_KEYS && (f[key] & 1); }
};

// Constructing one copies the manager's current keyboard view.
struct SwKbd : tag_SwKbd {
  SwKbd();
};

// The board's DIP switches (bit 0 TEST, bit 1 SERVICE), as the manager keeps them.
struct tag_SwFlt {
  u8 m_now, m_trg, m_off, m_tgl;

  void update(u8 bits) {
    m_trg = u8(bits & ~m_now);
    m_off = u8(m_now & ~bits);
    m_tgl ^= m_trg;
    m_now = bits;
  }
  bool now(int mask) const { return (m_now & mask) != 0; }
  bool trg(int mask) const { return (m_trg & mask) != 0; }
  bool off(int mask) const { return (m_off & mask) != 0; }
  bool tgl(int mask) const { return (m_tgl & mask) != 0; }
};

// Constructing one copies the manager's current board-switch view.
struct SwFlt : tag_SwFlt {
  SwFlt();
};

// One frame of a switch sampling file (12 bytes, little-endian).
typedef struct tag_SwSmplDat {
  u32 sw;
  u16 x0, y0, y1;
  u16 pad;
} SwSmplDat;

typedef struct tag_SwSampling {
  bool flag;
  i32 frame;
  i32 frame_max;
  u8* buffer;
  u8* ptr;
  i32 no;
} SwSampling;

typedef struct tag_SwOverride {
  bool flag;
  bool pause;
  i32 frame;
  i32 frame_max;
  u8* buffer;
  u8* ptr;
  i32 no;
} SwOverride;

typedef struct tag_SwitchManager {
  u32 flag;
  bool lock[4];
  tag_SwData swdata_null;
  i32 port[4];
  tag_SwData swdata[4];
  tag_SwData swdata_org[4];
  tag_SwData swdata_public[4];
  tag_SwData swdata_pad[4];
  tag_SwData swdata_jvs[4];
  tag_InputSwitch input_switch[4];
  SwSampling sampling;
  SwOverride override;
  tag_SwKbd swkbd;
  tag_SwFlt swflt;
} SwitchManager;

void init_switch();
void ctrl_switch();
void dest_switch();
void disp_switch();
tag_SwData* get_switch(int port);
bool get_switch(int port, tag_SwData* copy);
tag_SwData* get_switch_org(int port);
tag_SwData* get_switch_imm(int port);
tag_SwData* get_switch_pad(int port);
tag_SwData* get_switch_jvs(int port);
int lock_switch(int port);
int unlock_switch(int port);
int is_switch_action(int port, int action);
float get_switch_analog(int port, int action);
const tag_SwKbd* get_keyboard();
bool is_keyboard_pressed(int key);
bool is_keyboard_clicked(int key);
bool is_keyboard_repeated(int key);
bool is_keyboard_modifier(int mask);
const tag_SwFlt* get_board_switch();
const SwitchManager* get_switch_manager();

// The board's DIP switch byte, handed in each frame by the arcade module.
void set_board_switch_byte(u8 bits);
u8 get_board_switch_byte();

// Replay of recorded switch files into port 0.
int replay_switch(int no);
int start_switch_override();
void finish_switch_override();
void pause_replay_switch(bool pause);
bool is_replay_switch_finished();

// Recording of port 0 (development tools only).
int start_switch_sampling();
int record_switch(int no);
void finish_switch_sampling();
void export_switch_sampling();

// The view builders, one pass each.
void make_switch_data(tag_SwData* view, const tag_InputSwitch* raw);
void make_switch_action(tag_SwData* view);
void make_keyboard_data(tag_SwKbd* view);
u32 make_logical_bits(u32 raw);
