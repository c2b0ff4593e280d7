// The cabinet task on the seat's motor-driver stand-in, frame by frame: the
// driver model answers on the frame after it got a frame (or later, or
// malformed, when a test asks); its switches and potentiometer make the I/O
// board's switch views. The host's bytes wait in the port's send ring for a
// serial pass, which runs at the start of every control pass (catch-up passes
// too) as the root task's does; the port takes what its FIFO has room for, and
// the FIFO empties at the line's speed.
#pragma once
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "cabinet/seat.h"
#include "core/system.h"
#include "io/switch.h"
#include "platform/motor.h"

namespace seat_test {

struct Rig {
  platform::MotorModel model;
  tag_SwData sw[2] = {};
  std::deque<uint8_t> rx;
  struct Sent {
    int frame;
    std::vector<uint8_t> bytes;
    uint32_t us;          // the microsecond clock at the send (on the line: at its first byte)
    uint32_t end_us = 0;  // on the line: at its last byte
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
  uint32_t first_us = 0, last_us = 0;
  std::vector<Sent> wire;  // frames as the line got them, a frame starting at a byte with bit 7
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
    e.serial_sent = [](u32* first, u32* last) {
      const Rig* r = current();
      if (!r->queued.empty()) return false;
      if (first) *first = r->first_us;
      if (last) *last = r->last_us;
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
    size_t taken = 0;
    while (taken < queued.size()) {
      const uint32_t busy = int32_t(line_free_us - now) > 0 ? line_free_us - now : 0;
      if (busy >= uint32_t(fifo) * kByteUs) break;
      const uint8_t b = queued[taken++];
      line_free_us = now + busy + kByteUs;
      if (!batch_started) first_us = now;
      batch_started = true;
      if ((b & 0x80) || wire.empty()) wire.push_back({frame, {}, now});
      wire.back().bytes.push_back(b);
      wire.back().end_us = now;
      model.receive(&b, 1);
    }
    queued.erase(queued.begin(), queued.begin() + long(taken));
    if (taken > 0 && queued.empty()) {
      last_us = now;
      batch_started = false;
    }
  }
  // The root task's control: the serial pass of every control pass.
  static void root_pass(void*) {
    if (current()) current()->serial_pass();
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
