// The cabinet task on the seat's motor-driver stand-in, frame by frame on the
// game's own frame loop: the driver model answers on the frame after it got
// a frame (or later, or malformed, when a test asks); its switches and
// potentiometer make the I/O board's switch views. The host's bytes wait in
// the port's send ring for a serial pass, which runs at the start of every
// control pass (catch-up passes too) as the root task's does; the port takes
// what its FIFO has room for, and the FIFO empties at the line's speed.
#pragma once
#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <utility>
#include <vector>

#include "cabinet/seat.h"
#include "core/system.h"
#include "core/task.h"
#include "fixtures/fake_clock.h"
#include "io/switch.h"
#include "platform/clock.h"
#include "platform/motor.h"

namespace seat_test {

// The frame loop's time on the test's clock, moving as the game's does: the
// vertical blanks fall on the 60 Hz grid (16,666.67 us apart) from the
// clock's origin, and the real wait polls for them every 100 us, so a frame's
// first pass starts up to 100 us after its blank, by where the frame's work
// happened to end (a seeded sequence). A frame whose work overruns blanks
// skips them, and the scheduler's own books of the overrun run its catch-up
// passes back to back, each after the work of the one before. A poll that
// oversleeps (a busy core) starts its pass late in its grid frame; when the
// core was taken from the wait before the blank, its last poll before the
// blank was that much earlier.
class Loop {
 public:
  static constexpr uint64_t kOrigin = 1000000;
  // The grid frame of a clock reading, as a driver on the line counts the
  // frames it gets, and the first microsecond of grid frame k.
  static uint32_t grid(uint64_t us) { return uint32_t((us - kOrigin) * 60 / 1000000); }
  static uint64_t blank(uint32_t k) { return kOrigin + (uint64_t(k) * 1000000 + 59) / 60; }

  // How one frame comes: its work before the wait ends `overrun` grid frames
  // on; its first pass starts `late_us` after its blank (else at the wait's
  // first poll after it), the sleep that oversleeps it starting `early_us`
  // before the blank; each catch-up pass after it works about `pass_us`
  // (else 20..250 us).
  struct Frame {
    int overrun = 0;
    uint32_t late_us = 0, early_us = 0, pass_us = 0;
  };

  void start() {
    fixtures::fake_now() = kOrigin;
    fixtures::fake_step() = 0;
    platform::set_clock(fixtures::fake_clock, pause);
    platform::video_sync_counter();  // the grid starts at the origin
    floor_us_ = kOrigin;
    floor_grid_ = 1;
    current() = this;
  }
  void stop() {
    current() = nullptr;
    platform::set_clock(nullptr);
  }
  // The rest of this frame's work, then the wait for the next blank and the
  // next frame's timing.
  void next_frame(const Frame& f) {
    end_work(f.overrun);
    late_us_ = f.late_us;
    early_us_ = f.early_us;
    pass_us_ = f.pass_us;
    finish_frame_process();
    wait_vsync(1);
    start_frame_process();
  }
  // The work of a control pass that another follows in the same frame.
  void pass_work() { fixtures::fake_now() += pass_us_ > 0 ? pass_us_ + draw(pass_us_ / 4) : 20 + draw(230); }
  // The clock of the wait's last poll before the blank it last waited for
  // (it still read the count before it), and that blank's grid frame.
  uint64_t floor_us() const { return floor_us_; }
  uint32_t floor_grid() const { return floor_grid_; }

 private:
  static Loop*& current() {
    static Loop* l = nullptr;
    return l;
  }
  uint32_t draw(uint32_t n) { return uint32_t(seq_() % n); }
  // The work ends some polls before the wait's first poll past the blank,
  // which comes 0..99 us after it (at once when the pass left no room).
  void end_work(int overrun) {
    uint64_t& now = fixtures::fake_now();
    const uint32_t g = grid(now) + uint32_t(overrun);
    next_blank_ = blank(g + 1);
    const uint64_t poll = next_blank_ + draw(100);
    const uint64_t from = overrun > 0 ? blank(g) : now;
    const uint64_t polls = std::max<uint64_t>(1, std::min<uint64_t>(1 + draw(150), (poll - from) / 100));
    now = std::max(now, poll - 100 * polls);
  }
  // The wait's sleep, after a poll that read the count before the blank;
  // the one that spans the blank, or the first within `early_us` of it,
  // oversleeps when asked.
  static void pause(uint32_t us) {
    uint64_t& now = fixtures::fake_now();
    Loop* l = current();
    const uint64_t start = now;
    now += us;
    if (!l || start >= l->next_blank_) return;
    const bool late = l->late_us_ > 0 && now + l->early_us_ >= l->next_blank_;
    if (late) now = std::max(now, l->next_blank_ + l->late_us_);
    if (now < l->next_blank_) return;
    l->floor_us_ = start;
    l->floor_grid_ = grid(l->next_blank_);
    l->late_us_ = 0;
  }
  std::mt19937 seq_{91};
  uint64_t next_blank_ = 0;
  uint32_t late_us_ = 0, early_us_ = 0, pass_us_ = 0;
  uint64_t floor_us_ = 0;
  uint32_t floor_grid_ = 0;
};

struct Rig {
  platform::MotorModel model;
  tag_SwData sw[2] = {};
  std::deque<uint8_t> rx;
  struct Sent {
    int frame;
    std::vector<uint8_t> bytes;
    uint32_t us;          // the microsecond clock at the send (on the line: at its first byte)
    uint32_t end_us = 0;  // on the line: at its last byte
    size_t pass = 0;      // on the line: the serial pass of its first byte
  };
  std::vector<Sent> sent;  // as the seat queued them
  // The port: 38,400 baud, 8N1. A FIFO of 16 bytes takes a frame in one pass;
  // one of 2 (a holding and a shift register) spreads it over passes, since
  // back-to-back passes leave it no time to empty.
  static constexpr uint32_t kByteUs = 260;  // 10 bits at 38,400 baud
  int fifo = 16;
  std::vector<uint8_t> queued;  // the send ring
  uint32_t line_free_us = 0;    // when the FIFO has sent all it took
  bool batch_started = false;   // the port took bytes since the ring was empty
  // As the port stamps them: the batch's first and last byte.
  SerialStamp first_stamp = {}, last_stamp = {};
  std::vector<Sent> wire;  // frames as the line got them, a frame starting at a byte with bit 7
  struct Pass {
    uint32_t us;  // the clock at the serial pass
    bool last;    // the frame's last control pass: no catch-up pass follows
    uint64_t floor_us;  // the loop's last poll before this frame's blank
    uint32_t floor_grid;
  };
  std::vector<Pass> passes;
  Loop loop;
  uint8_t output = 0;
  int io_error = 0;
  uint32_t power_on = 1000;
  int main_mode = 4;
  bool moving = true, superdeluxe = false;
  int frame = 0;
  int emergencies = 0, sensor_stops = 0, sensor_responds = 0;
  std::vector<int> sounds;
  uint32_t extra_p0 = 0;  // more port 0 bits held (stick buttons)
  int answer_delay = 0;   // frames more before the driver's answers arrive
  int garble = 0;         // answers to come as a malformed status byte instead
  std::deque<std::pair<int, std::vector<uint8_t>>> held;  // answers on their way, by the frame due

  static Rig*& current() {
    static Rig* r = nullptr;
    return r;
  }

  static CabinetEnv env() {
    CabinetEnv e = cabinet_default_env();
    e.switch_jvs = [](int port) -> const tag_SwData* { return &current()->sw[port & 1]; };
    e.set_output = [](u8 b) { current()->output |= b; };
    e.clr_output = [](u8 b) { current()->output &= u8(~b); };
    e.send_serial = [](const void* b, int n) {
      Rig* r = current();
      const uint8_t* p = static_cast<const uint8_t*>(b);
      r->sent.push_back({r->frame, std::vector<uint8_t>(p, p + n), get_cpu_timer()});
      r->queued.insert(r->queued.end(), p, p + n);
      return n;
    };
    e.serial_sent = [](SerialStamp* first, SerialStamp* last) {
      const Rig* r = current();
      if (!r->queued.empty()) return false;
      if (first) *first = r->first_stamp;
      if (last) *last = r->last_stamp;
      return true;
    };
    e.recv_serial = [](void* b, int n) {
      Rig* r = current();
      int k = 0;
      while (k < n && !r->rx.empty()) {
        static_cast<uint8_t*>(b)[k++] = r->rx.front();
        r->rx.pop_front();
      }
      return k;
    };
    e.recv_serial_size = [] { return int(current()->rx.size()); };
    e.power_on_timer = [] { return current()->power_on; };
    e.main_mode = [] { return current()->main_mode; };
    e.credit_deposit = [] { return false; };
    e.cabinet_moving = [] { return current()->moving; };
    e.superdeluxe = [] { return current()->superdeluxe; };
    e.set_io_error = [](int c) {
      if (current()->io_error == 0) current()->io_error = c;
      return current()->io_error;
    };
    e.countup_emergency = [] { ++current()->emergencies; };
    e.countup_sensor_stop = [] { ++current()->sensor_stops; };
    e.countup_sensor_respond = [] { ++current()->sensor_responds; };
    e.request_sound = [](int c) { current()->sounds.push_back(c); };
    e.message_layouts = [](bool) {};
    return e;
  }

  void make_views() {
    uint32_t p0 = extra_p0, p1 = 0;
    if (model.belt) p0 |= 1u << 11;
    if (model.motion_stop) p0 |= 1u << 12;
    if (model.limit_r()) p0 |= 1u << 13;
    if (model.limit_l()) p0 |= 1u << 14;
    if (model.sensor[1]) p1 |= 1u << 11;
    if (model.sensor[0]) p1 |= 1u << 12;
    if (model.sensor[2]) p1 |= 1u << 13;
    if (model.sensor[3]) p1 |= 1u << 14;
    if (model.center()) p1 |= 1u << 15;
    const uint32_t now[2] = {p0, p1};
    for (int p = 0; p < 2; ++p) {
      sw[p].trg = now[p] & ~sw[p].now;
      sw[p].off = sw[p].now & ~now[p];
      sw[p].now = now[p];
      for (int c = 0; c < 8; ++c) sw[p].volume[c] = 128;
    }
    sw[0].volume[2] = model.volume();
  }

  // Before the task's control: the driver's answers due and the seat's
  // inputs, once a frame.
  void before() {
    model.released = (output & 0x20) != 0;
    std::vector<uint8_t> a = model.step();
    if (!a.empty() && garble > 0) {
      --garble;
      a = {0x21};  // the two copies of the alarm code differ
    }
    if (!a.empty()) held.push_back({frame + answer_delay, a});
    while (!held.empty() && held.front().first <= frame) {
      rx.insert(rx.end(), held.front().second.begin(), held.front().second.end());
      held.pop_front();
    }
    make_views();
  }
  // The serial pass of a control pass: the port takes bytes while its FIFO
  // has room, and the driver gets them.
  void serial_pass() {
    const uint32_t now = get_cpu_timer();
    const size_t pass = passes.size();
    passes.push_back({now, get_task_passes_left() == 0, loop.floor_us(), loop.floor_grid()});
    size_t taken = 0;
    while (taken < queued.size()) {
      const uint32_t busy = int32_t(line_free_us - now) > 0 ? line_free_us - now : 0;
      if (busy >= uint32_t(fifo) * kByteUs) break;
      const uint8_t b = queued[taken++];
      line_free_us = now + busy + kByteUs;
      if (!batch_started) first_stamp = {get_video_sync_count(), now};
      batch_started = true;
      if ((b & 0x80) || wire.empty()) wire.push_back({frame, {}, now, now, pass});
      wire.back().bytes.push_back(b);
      wire.back().end_us = now;
      model.receive(&b, 1);
    }
    queued.erase(queued.begin(), queued.begin() + long(taken));
    if (taken > 0 && queued.empty()) {
      last_stamp = {get_video_sync_count(), now};
      batch_started = false;
    }
  }
  // The root task's control: the serial pass of every control pass, each
  // after the work of the pass before in the same frame.
  static void root_pass(void*) {
    Rig* r = current();
    if (!r) return;
    if (get_task_loop_count() > 0) r->loop.pass_work();
    r->serial_pass();
  }
  void after() {
    ++frame;
    ++power_on;
  }

  // Frames sent with this code (bit 7 set), by frame number.
  std::vector<int> frames_of(uint8_t code) const {
    std::vector<int> f;
    for (const Sent& s : sent)
      if (!s.bytes.empty() && s.bytes[0] == (code | 0x80)) f.push_back(s.frame);
    return f;
  }
};

}  // namespace seat_test
