#include "platform/motor.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/jvsboard.h"

namespace platform {

void MotorModel::reset() { *this = MotorModel(); }

uint8_t MotorModel::volume() const {
  double v = 128.0 + seat * kCountsPerStep;
  return uint8_t(std::lround(v < 0 ? 0 : v > 255 ? 255 : v));
}

bool MotorModel::center() const { return std::fabs(seat * kCountsPerStep) < 1.0; }

int MotorModel::alarm_now() const {
  if (faults.alarm) return faults.alarm & 7;
  if (faults.alarm_until_torque > 0 && torque < faults.alarm_until_torque) return 1;
  return 0;
}

void MotorModel::receive(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = bytes[i];
    // A byte with bit 7 always starts a frame; a frame without one is noise.
    if (b & 0x80) pending_.clear();
    else if (pending_.empty()) {
      ++bad_frames;
      continue;
    }
    pending_.push_back(b);
    if (pending_.size() < 4) continue;
    if (motor_sum(pending_[0], pending_[1], pending_[2]) == pending_[3])
      command(pending_.data());
    else
      ++bad_frames;
    pending_.clear();
  }
}

void MotorModel::command(const uint8_t* f) {
  frames.emplace_back(f, f + 4);
  const int code = f[0] & 0x7F, d0 = f[1], d1 = f[2];
  switch (code) {
    case 0x00: servo = d1 != 0; break;
    case 0x07: target = (d0 & 1) * 128 + d1; break;
    case 0x70:
      origin = seat;
      target = 128;
      break;
    case 0x7C: torque = d1; break;
    default: break;
  }
  if (faults.silent) return;
  std::vector<uint8_t> ans;
  const int a = alarm_now();
  if (faults.malformed) {
    ans = {0x21};
  } else if (code == 0x7D && a == 0) {
    // A quiet driver answers a status request with its id-16 reply; one
    // with an alarm says so in a status byte, which the host reads as it is.
    ans = {0x90, 0, 0, motor_sum(0x90, 0, 0)};
  } else {
    ans = {uint8_t((a << 4) | a)};
  }
  due_.push_back({1 + faults.delay, ans});
}

std::vector<uint8_t> MotorModel::step() {
  if (released) {
    double want = origin + (target - 128);
    if (want < -kEnd) want = -kEnd;
    if (want > kEnd) want = kEnd;
    double d = want - seat;
    if (d > kSpeed) d = kSpeed;
    if (d < -kSpeed) d = -kSpeed;
    seat += d;
  }
  std::vector<uint8_t> out;
  for (size_t i = 0; i < due_.size();) {
    if (--due_[i].frames <= 0) {
      out.insert(out.end(), due_[i].bytes.begin(), due_[i].bytes.end());
      due_.erase(due_.begin() + long(i));
    } else {
      ++i;
    }
  }
  return out;
}

namespace {

MotorModel g_model;
int g_master = -1;
int g_probe = -1;  // the terminal end, only to see how much the port has waiting
std::string g_path;
bool g_belt_key_held = false;

// Logical switch bits 11..15 of a port and the JVS second switch byte's bits.
constexpr uint8_t kBit11 = 0x40, kBit12 = 0x20, kBit13 = 0x10, kBit14 = 0x08, kBit15 = 0x04;
uint8_t g_set[2] = {};  // bits the model set last time, per player byte

void apply_inputs(JvsNodeModel& n) {
  const MotorModel& m = g_model;
  uint8_t p0 = 0, p1 = 0;
  if (m.belt) p0 |= kBit11;
  if (m.motion_stop) p0 |= kBit12;
  if (m.limit_r()) p0 |= kBit13;
  if (m.limit_l()) p0 |= kBit14;
  if (m.sensor[1]) p1 |= kBit11;
  if (m.sensor[0]) p1 |= kBit12;
  if (m.sensor[2]) p1 |= kBit13;
  if (m.sensor[3]) p1 |= kBit14;
  if (m.center()) p1 |= kBit15;
  n.sw[0][1] = uint8_t((n.sw[0][1] & ~g_set[0]) | p0);
  n.sw[1][1] = uint8_t((n.sw[1][1] & ~g_set[1]) | p1);
  g_set[0] = p0;
  g_set[1] = p1;
  // The logical channel 2 is the board's channel 3 (the input layer swaps 2 and 3);
  // the game reads the high byte.
  n.analog[3] = uint16_t(m.volume() << 8);
}

int waiting(int fd) {
  int n = 0;
  if (fd < 0 || ioctl(fd, FIONREAD, &n) != 0) return -1;
  return n;
}

}  // namespace

MotorModel& motor_model() { return g_model; }

std::string motor_pty_start() {
  motor_pty_stop();
  g_model.reset();
  const char* belt = std::getenv("KZR_SEAT_BELT");
  g_model.belt = !belt || std::strcmp(belt, "0") != 0;
  g_belt_key_held = false;
  int m = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (m < 0) return {};
  const char* name = (grantpt(m) == 0 && unlockpt(m) == 0) ? ptsname(m) : nullptr;
  if (!name) {
    ::close(m);
    return {};
  }
  termios t;
  if (tcgetattr(m, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(m, TCSANOW, &t);
  }
  fcntl(m, F_SETFL, fcntl(m, F_GETFL) | O_NONBLOCK);
  g_master = m;
  g_path = name;
  g_probe = ::open(name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  g_set[0] = g_set[1] = 0;
  motor_model_to_jvs();
  return g_path;
}

void motor_pty_stop() {
  // The seat's switches go with it: the board's first node gets back the
  // bits the seat set, and the seat feeds it no more.
  if (g_master >= 0 || g_set[0] || g_set[1]) {
    JvsBus& bus = jvs_bus();
    if (!bus.nodes.empty()) {
      bus.nodes[0].sw[0][1] = uint8_t(bus.nodes[0].sw[0][1] & ~g_set[0]);
      bus.nodes[0].sw[1][1] = uint8_t(bus.nodes[0].sw[1][1] & ~g_set[1]);
    }
    bus.input_hook = nullptr;
  }
  g_set[0] = g_set[1] = 0;
  if (g_probe >= 0) ::close(g_probe);
  if (g_master >= 0) ::close(g_master);
  g_probe = g_master = -1;
  g_path.clear();
}

bool motor_pty_running() { return g_master >= 0; }

bool motor_model_key(unsigned char key, bool down) {
  if (key != kMotorBeltKey) return false;
  // A held key repeats its press: only the first one counts.
  if (down && !g_belt_key_held) g_model.belt = !g_model.belt;
  g_belt_key_held = down;
  return true;
}

void motor_model_to_jvs() {
  JvsBus& bus = jvs_bus();
  if (!bus.input_hook) bus.input_hook = apply_inputs;
  if (!bus.nodes.empty()) {
    g_model.released = (bus.nodes[0].output & 0x20) != 0;
    apply_inputs(bus.nodes[0]);
  }
}

void motor_pty_tick() {
  if (g_master < 0) return;
  uint8_t buf[256];
  for (;;) {
    ssize_t n = ::read(g_master, buf, sizeof buf);
    if (n <= 0) break;
    g_model.receive(buf, size_t(n));
  }
  motor_model_to_jvs();
  std::vector<uint8_t> out = g_model.step();
  if (out.empty()) return;
  const int before = waiting(g_probe);
  if (::write(g_master, out.data(), out.size()) != ssize_t(out.size())) return;
  // The terminal layer hands bytes over asynchronously: wait (briefly) until
  // the port can see them, so an answer is there in the frame it is due.
  if (before < 0) return;
  for (int i = 0; i < 200 && waiting(g_probe) < before + int(out.size()); ++i) {
    timespec ts{0, 100000};
    nanosleep(&ts, nullptr);
  }
}

}  // namespace platform
