/*
 * Turns the raw input of four ports into views that remember the previous pass, from which
 * presses, releases, repeats and double clicks follow. ctrl_switch drives it once per control
 * pass: copy the raw input, build the org views, record port 0, let a replay overwrite port 0,
 * build the final views, then publish them through port routing and locks. Pad, second board and
 * keyboard views are built beside that chain, untouched by replay or lock. State sits in
 * switch_manager, and init_switch must run first because the ids it assigns choose each final
 * view's raw port.
 */
#include "io/switch.h"

#include <cstdio>
#include <cstring>

#include "core/coresw.h"
#include "core/debug.h"
#include "core/file.h"
#include "core/memheap.h"
#include "core/system.h"
#include "core/task.h"

// Values are repeat start, repeat interval, acceleration count, double-click window, repeat mask
// and hold mask. Timers are compared with >, so a start of 20 means the first repeat comes 21
// frames after the press, and an interval of 1 means one pulse every 2 frames.
const SwitchConfig switch_config = {20, 1, 30, 15, 0xFFFFFFFFu, 0xFFFFFFFFu};

namespace {

SwitchManager switch_manager;
// Kept outside switch_manager, so the memset in init_switch leaves it alone.
u8 board_switch_byte = 0;

// Matches the 28-entry arrays of tag_SwData; the highest logical bit in kBitMap, 0x8000000, is bit
// 27.
constexpr int kBits = 28;
// One record: 4 bytes of switch bits, three 2-byte analog values and 2 bytes of padding.
constexpr size_t kSampleSize = 12;

struct BitMap {
  u32 logical, raw;
};
// Raw and logical order differ, and a raw bit without a row is dropped: raw 0x50 gives logical
// 0x10, from raw 0x40 alone. Logical bits 21 to 23 have no row and stay 0.
const BitMap kBitMap[] = {
    {0x1, 0x1},
    {0x2, 0x4},
    {0x4, 0x2},
    {0x8, 0x8},
    {0x10, 0x40},
    {0x20, 0x20},
    {0x40, 0x100},
    {0x80, 0x80},
    {0x100, 0x200},
    {0x200, 0x400},
    {0x400, 0x800},
    {0x800, 0x1000},
    {0x1000, 0x2000},
    {0x2000, 0x4000},
    {0x4000, 0x8000},
    {0x8000, 0x10000},
    {0x10000, 0x20000},
    {0x20000, 0x40000},
    {0x40000, 0x80000},
    {0x80000, 0x100000},
    {0x100000, 0x200000},
    {0x1000000, 0x4000000},
    {0x2000000, 0x2000000},
    {0x4000000, 0x10000000},
    {0x8000000, 0x8000000},
};

// Out-of-range ports go to the nearest end (-1 to 0, 7 to 3), so the view getters can index
// without failing.
int clamp_port(int port) { return port < 0 ? 0 : port > 3 ? 3 : port; }

// 1 on the first control pass of the frame, 0 on the catch-up passes after it.
int pass_increment() { return get_task_loop_count() <= 0 ? 1 : 0; }

// Maps -1..1 onto 0..65535 with truncation and no clamping, so the input must already be in range.
// A centred 0.0 is stored as 32767 and comes back as about -0.000015, not exactly 0.
u16 to_sample(float a) { return u16(int((a + 1.0f) * 0.5f * 65535.0f)); }
float from_sample(u16 v) { return float(v) / 65535.0f * 2.0f - 1.0f; }

// Writes the low byte first by hand, so the file layout does not depend on the host's byte order.
void put16(u8* p, u16 v) {
  p[0] = u8(v);
  p[1] = u8(v >> 8);
}
void put32(u8* p, u32 v) {
  put16(p, u16(v));
  put16(p + 2, u16(v >> 16));
}
u16 get16(const u8* p) { return u16(p[0] | (p[1] << 8)); }
u32 get32(const u8* p) { return u32(get16(p)) | (u32(get16(p + 2)) << 16); }

// Replaces the switch bits and analog channels 0, 1 and 3; the other channels and the volumes keep
// their live values.
void apply_sample(tag_InputSwitch* in, const u8* rec) {
  in->stat = get32(rec);
  in->analog[0] = from_sample(get16(rec + 4));
  in->analog[1] = from_sample(get16(rec + 6));
  in->analog[3] = from_sample(get16(rec + 8));
}

// Adds one record per control pass, catch-up passes included, and silently stops when the buffer
// is full.
void record_frame() {
  SwSampling& s = switch_manager.sampling;
  if (!s.flag || !s.buffer || s.frame >= s.frame_max) return;
  const tag_InputSwitch& in = switch_manager.input_switch[0];
  put32(s.ptr, in.stat);
  put16(s.ptr + 4, to_sample(in.analog[0]));
  put16(s.ptr + 6, to_sample(in.analog[1]));
  put16(s.ptr + 8, to_sample(in.analog[3]));
  put16(s.ptr + 10, 0);
  s.ptr += kSampleSize;
  ++s.frame;
}

// Consumes one record per control pass, just as record_frame writes one, so a replay stays in step
// with its recording.
void override_switch() {
  SwOverride& o = switch_manager.override;
  if (!o.flag) return;
  tag_InputSwitch& in = switch_manager.input_switch[0];
  // Past the last record port 0 stays neutral, not live, until clear_override runs. Tested before
  // pause, so o.ptr is not read beyond the data.
  if (o.frame >= o.frame_max) {
    in.stat = 0;
    in.analog[0] = in.analog[1] = in.analog[3] = 0.0f;
    return;
  }
  if (o.pause) {
    // Hold the frame last used (or the first one, before any was used).
    apply_sample(&in, o.frame > 0 ? o.ptr - kSampleSize : o.ptr);
    return;
  }
  apply_sample(&in, o.ptr);
  o.ptr += kSampleSize;
  ++o.frame;
}

// Returns port 0 to live input. The memset also drops a pending pause, so a pause has to be set
// after a replay is started.
void clear_override() {
  SwOverride& o = switch_manager.override;
  if (o.buffer) free_file(o.buffer);
  std::memset(&o, 0, sizeof o);
}

// Starts a replay and returns its length in records, or 0 when no file was found. The old replay
// is cleared first, so a failed load leaves port 0 live.
int init_switch_override(int no) {
  clear_override();
  SwOverride& o = switch_manager.override;
  o.no = no;
  void* data = nullptr;
  char name[64];
  if (no >= 0) {
    std::snprintf(name, sizeof name, "rom/smpdat%d.bin", no % 10000);
    data = read_file(name);
  }
  // Fallback in the debug directory, with a shorter number: 12345 tries rom/smpdat2345.bin, then
  // smpdat345.bin. A rom file therefore wins over a fresh recording of the same number.
  if (!data) {
    if (no < 0)
      std::snprintf(name, sizeof name, "smpdat.bin");
    else
      std::snprintf(name, sizeof name, "smpdat%d.bin", no % 1000);
    push_debug_dir();
    data = read_file(name);
    pop_debug_dir();
  }
  if (!data) return 0;
  o.buffer = static_cast<u8*>(data);
  o.ptr = o.buffer;
  o.frame = 0;
  // Must follow the successful read directly, as the size belongs to the last file read. The
  // division drops an incomplete record at the end.
  o.frame_max = int(get_last_file_size() / kSampleSize);
  o.flag = true;
  return o.frame_max;
}

// Discards the recording without writing it; finish_switch_sampling exports first.
void clear_sampling() {
  SwSampling& s = switch_manager.sampling;
  mhFree(s.buffer);
  std::memset(&s, 0, sizeof s);
}

int init_switch_sampling(int no) {
  SwSampling& s = switch_manager.sampling;
  clear_sampling();
  s.no = no;
  // Ten minutes of input. At 60 frames per second that is 36000 records, or 432000 bytes.
  s.frame_max = sec2frm(600);
  s.buffer = static_cast<u8*>(mhMalloc(size_t(s.frame_max) * kSampleSize, fourcc("SWSP"), MH_GRP_DEFAULT));
  if (!s.buffer) {
    std::memset(&s, 0, sizeof s);
    return 0;
  }
  s.ptr = s.buffer;
  s.frame = 0;
  s.flag = true;
  return 1;
}

// The view's own id, not its index in the array, selects the raw port.
void build_views(tag_SwData* views, bool action) {
  for (int i = 0; i < 4; ++i) {
    tag_SwData* v = &views[i];
    make_switch_data(v, &switch_manager.input_switch[clamp_port(v->id)]);
    if (action) make_switch_action(v);
  }
}

}  // namespace

SwKbd::SwKbd() : tag_SwKbd(switch_manager.swkbd) {}
SwFlt::SwFlt() : tag_SwFlt(switch_manager.swflt) {}

u32 make_logical_bits(u32 raw) {
  u32 out = 0;
  for (const BitMap& m : kBitMap)
    if (raw & m.raw) out |= m.logical;
  return out;
}

// Edges compare with the previous call, so call it once per pass for each view; a second call with
// the same input would wipe trg and off. Going from 0x5 to 0x6 gives trg 0x2 and off 0x1.
void make_switch_data(tag_SwData* view, const tag_InputSwitch* raw) {
  if (!view || !raw) return;
  u32 now = make_logical_bits(raw->stat);
  // Both edges need the old now, which is overwritten further down.
  view->trg = now & ~view->now;
  view->off = view->now & ~now;
  view->tgl ^= view->trg;
  view->now = now;
  for (int c = 0; c < 8; ++c) {
    view->volume[c] = u16(raw->volume[c]);
    view->analog[c] = raw->analog[c];
  }
}

// Works on the now, trg and off left by make_switch_data, so it must run after it in the same
// pass. Timers other than hold advance by pass_increment, so catch-up passes do not speed up
// repeats.
void make_switch_action(tag_SwData* view) {
  if (!view) return;
  const SwitchConfig& cfg = switch_config;
  int inc = pass_increment();
  u32 pulse = 0, dclick = 0, accel = 0;
  for (int i = 0; i < kBits; ++i) {
    u32 m = 1u << i;
    bool held = view->now & m;
    bool pressed = view->trg & m;
    // Hold: counts every pass, catch-up passes too; the release pass keeps its count.
    if (held && (cfg.hold_keys & m))
      ++view->hold[i];
    else if (!(view->off & m))
      view->hold[i] = 0;
    // Double click: a second press within doubleclick_speed frames of the first.
    if (view->dclick_stat[i] == 1) {
      view->dclick_count[i] += inc;
      // A second press 15 frames after the first still counts. On frame 16 the window closes, and
      // a press in that very pass neither completes a pair nor starts one.
      if (view->dclick_count[i] > cfg.doubleclick_speed) {
        view->dclick_stat[i] = 0;
      } else if (pressed) {
        dclick |= m;
        // Back to 0, so a third quick press begins a new pair.
        view->dclick_stat[i] = 0;
      }
    } else {
      view->dclick_stat[i] = 0;
      view->dclick_count[i] = 0;
      if (pressed) view->dclick_stat[i] = 1;
    }
    // Auto-repeat.
    if (held && (cfg.repeat_keys & m)) {
      i8& hold = view->repeat_hold[i];
      i8& count = view->repeat_count[i];
      // States: 0 pulses at the press, 1 waits for the start delay, 2 repeats at the interval, 3
      // repeats and also accelerates.
      switch (view->repeat_stat[i]) {
        case 0:
          pulse |= m;
          hold = 0;
          count = 0;
          view->repeat_stat[i] = 1;
          break;
        case 1:
          hold = i8(hold + inc);
          if (hold > cfg.repeat_start) {
            pulse |= m;
            hold = 0;
            count = i8(count + 1);
            view->repeat_stat[i] = 2;
          }
          break;
        case 2:
          hold = i8(hold + inc);
          if (hold > cfg.repeat_interval) {
            pulse |= m;
            hold = 0;
            count = i8(count + 1);
            // count is 1 on entry to state 2, so it exceeds 30 after 30 interval pulses: 21 + 30 *
            // 2 = 81 frames after the press. It stops growing there, well inside i8.
            if (count > cfg.repacc_count) view->repeat_stat[i] = 3;
          }
          break;
        default:
          hold = i8(hold + inc);
          if (hold > cfg.repeat_interval) {
            pulse |= m;
            hold = 0;
          }
          // Set on each pass in state 3, so repacc fires continuously while repeat keeps its
          // 2-frame rhythm.
          accel |= m;
          break;
      }
    } else {
      // Resetting the state is enough, since state 0 clears hold and count at the next press.
      view->repeat_stat[i] = 0;
    }
  }
  view->repeat = pulse;
  view->dclick = dclick;
  view->repacc = pulse | accel;
}

// Same edge and repeat scheme as the switch views, but without acceleration or a key mask. Bit 0
// of each raw key decides whether it is down.
void make_keyboard_data(tag_SwKbd* view) {
  if (!view) return;
  const tag_InputKeyboard* in = get_input_keyboard();
  const SwitchConfig& cfg = switch_config;
  int inc = pass_increment();
  view->modifiers = i8(in->modifiers);
  for (int k = 0; k < SWKBD_KEYS; ++k) {
    u8 now = in->stat[k] & 1;
    u8 old = view->m_now[k] & 1;
    view->m_trg[k] = u8(now & ~old);
    view->m_off[k] = u8(old & ~now);
    view->m_tgl[k] ^= view->m_trg[k];
    view->m_now[k] = now;
    u8 pulse = 0;
    if (now) {
      i8& hold = view->repeat_hold[k];
      switch (view->repeat_stat[k]) {
        case 0:
          pulse = 1;
          hold = 0;
          view->repeat_stat[k] = 1;
          break;
        case 1:
          hold = i8(hold + inc);
          if (hold > cfg.repeat_start) {
            pulse = 1;
            hold = 0;
            view->repeat_stat[k] = 2;
          }
          break;
        default:
          hold = i8(hold + inc);
          if (hold > cfg.repeat_interval) {
            pulse = 1;
            hold = 0;
          }
          break;
      }
    } else {
      view->repeat_stat[k] = 0;
    }
    view->m_repeat[k] = pulse;
  }
}

namespace {
void publish_core_switch(CoreSwitch* out) {
  // Reads the published view, so locking the port behind it hides the input from the core as well.
  const tag_SwData& sw = *get_switch(0);
  *out = CoreSwitch{sw.now, sw.trg, sw.repeat, sw.dclick};
}
}  // namespace

void init_switch() {
  set_core_switch_source(publish_core_switch, is_keyboard_clicked);
  set_core_key_modifier_source(is_keyboard_modifier);
  // Both buffers must be released before the memset below erases their pointers.
  clear_override();
  clear_sampling();
  std::memset(&switch_manager, 0, sizeof switch_manager);
  for (int i = 0; i < 4; ++i) {
    switch_manager.port[i] = i;
    switch_manager.swdata[i].id = i16(i);
    switch_manager.swdata[i].kind = 0;
    // Pad and jvs views are fed straight from their own getters, so these ids do not select a
    // port.
    switch_manager.swdata_pad[i].id = 1;
    switch_manager.swdata_jvs[i].id = 2;
  }
}

void ctrl_switch() {
  SwitchManager& m = switch_manager;
  // Works on copies, so a replay can overwrite port 0 without touching the input driver's data.
  for (int p = 0; p < 4; ++p) m.input_switch[p] = *get_input_switch(p);
  build_views(m.swdata_org, true);
  // Before the override, so a recording made during a replay holds the live input.
  record_frame();
  override_switch();
  build_views(m.swdata, true);
  for (int p = 0; p < 4; ++p) {
    make_switch_data(&m.swdata_pad[p], get_input_switch_pad(p));
    make_switch_action(&m.swdata_pad[p]);
    make_switch_data(&m.swdata_jvs[p], get_input_switch_jvs(p));
    make_switch_action(&m.swdata_jvs[p]);
  }
  make_keyboard_data(&m.swkbd);
  for (int i = 0; i < 4; ++i) {
    int s = clamp_port(m.port[i]);
    // The lock belongs to the source port, not the published slot. swdata keeps updating behind
    // it, so a switch held through an unlock appears in now without a false trg.
    m.swdata_public[i] = m.lock[s] ? m.swdata_null : m.swdata[s];
    // The copy brought the source's id along, so the slot's own number is restored.
    m.swdata_public[i].id = i16(i);
  }
  m.swflt.update(io_get_fltsw());
}

void dest_switch() {}
void disp_switch() {}

// Points into the manager, where the next ctrl_switch overwrites it; the copying overload keeps a
// stable snapshot.
tag_SwData* get_switch(int port) { return &switch_manager.swdata_public[clamp_port(port)]; }

bool get_switch(int port, tag_SwData* copy) {
  if (!copy) return false;
  *copy = *get_switch(port);
  return true;
}

tag_SwData* get_switch_org(int port) { return &switch_manager.swdata_org[clamp_port(port)]; }
// Includes the replay but ignores port routing and locks.
tag_SwData* get_switch_imm(int port) { return &switch_manager.swdata[clamp_port(port)]; }
tag_SwData* get_switch_pad(int port) { return &switch_manager.swdata_pad[clamp_port(port)]; }
tag_SwData* get_switch_jvs(int port) { return &switch_manager.swdata_jvs[clamp_port(port)]; }

// A negative port locks all four and is returned unchanged; otherwise the clamped port is
// returned. The published view changes at the next ctrl_switch.
int lock_switch(int port) {
  if (port < 0) {
    for (bool& l : switch_manager.lock) l = true;
    return port;
  }
  port = clamp_port(port);
  switch_manager.lock[port] = true;
  return port;
}

int unlock_switch(int port) {
  if (port < 0) {
    for (bool& l : switch_manager.lock) l = false;
    return port;
  }
  port = clamp_port(port);
  switch_manager.lock[port] = false;
  return port;
}

// Even actions ask for a press edge, odd ones for held. The lock affects the published half alone,
// so the pad still answers while the port is locked.
int is_switch_action(int port, int action) {
  const tag_SwData* pub = get_switch(port);
  const tag_SwData* pad = get_switch_pad(port);
  switch (action) {
    case 0:
      return (pub->trg & SW_GUN) || (pad->trg & 0x8000) ? 1 : 0;
    case 1:
      return (pub->now & SW_GUN) || (pad->now & 0x8000) ? 1 : 0;
    case 2:
      return (pub->trg & SW_MISSILE) || (pad->trg & 0x2000) ? 1 : 0;
    case 3:
      return (pub->now & SW_MISSILE) || (pad->now & 0x2000) ? 1 : 0;
    case 4:
      return (pub->trg & SW_KALDER) || (pad->trg & 0x10000) ? 1 : 0;
    case 5:
      return (pub->now & SW_KALDER) || (pad->now & 0x10000) ? 1 : 0;
    default:
      return 0;
  }
}

// Continues the action numbers of is_switch_action; 6, 7 and 8 read the same three channels that
// recordings store.
float get_switch_analog(int port, int action) {
  const tag_SwData* pub = get_switch(port);
  switch (action) {
    case 6:
      return pub->analog[0];
    case 7:
      return pub->analog[1];
    case 8:
      return pub->analog[3];
    default:
      return 0.0f;
  }
}

const tag_SwKbd* get_keyboard() { return &switch_manager.swkbd; }
bool is_keyboard_pressed(int key) { return switch_manager.swkbd.now(key); }
bool is_keyboard_clicked(int key) { return switch_manager.swkbd.trg(key); }
bool is_keyboard_repeated(int key) { return switch_manager.swkbd.repeat(key); }
bool is_keyboard_modifier(int mask) { return switch_manager.swkbd.mod(mask); }
const tag_SwFlt* get_board_switch() { return &switch_manager.swflt; }
const SwitchManager* get_switch_manager() { return &switch_manager; }

void set_board_switch_byte(u8 bits) { board_switch_byte = bits; }
u8 get_board_switch_byte() { return board_switch_byte; }

int replay_switch(int no) {
  if (no < 0) {
    clear_override();
    return 0;
  }
  return init_switch_override(no);
}

// Number -1 skips the rom directory and plays smpdat.bin, the file start_switch_sampling records
// to.
int start_switch_override() { return init_switch_override(-1); }
void finish_switch_override() { clear_override(); }
void pause_replay_switch(bool pause) { switch_manager.override.pause = pause; }

// Also true when no replay is loaded.
bool is_replay_switch_finished() {
  const SwOverride& o = switch_manager.override;
  return !o.flag || o.frame >= o.frame_max;
}

int start_switch_sampling() { return init_switch_sampling(-1); }

// A negative number ends the recording and writes it out.
int record_switch(int no) {
  if (no >= 0) return init_switch_sampling(no);
  finish_switch_sampling();
  return 0;
}

void finish_switch_sampling() {
  // Export has to come first, because clearing frees the buffer.
  export_switch_sampling();
  clear_sampling();
}

// Writes the records taken so far and leaves the recording running. Numbers wrap at 1000, so 1005
// overwrites smpdat5.bin.
void export_switch_sampling() {
  const SwSampling& s = switch_manager.sampling;
  if (!s.flag || !s.buffer) return;
  char name[64];
  if (s.no < 0)
    std::snprintf(name, sizeof name, "smpdat.bin");
  else
    std::snprintf(name, sizeof name, "smpdat%d.bin", s.no % 1000);
  push_debug_dir();
  if (FILE* fp = open_debug_file(name, "wb")) {
    std::fwrite(s.buffer, kSampleSize, size_t(s.frame), fp);
    std::fclose(fp);
  }
  pop_debug_dir();
}
