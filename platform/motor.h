// Stand-in for the moving seat's servo motor driver and the seat's mechanics.
//
// The driver takes 4-byte frames (code with bit 7 set, two 7-bit data values,
// a 7-bit XOR sum) and answers each good frame by the next frame: a status
// byte carrying its alarm code twice, or, to a status request while it has
// no alarm, a 4-byte reply (id 16, value 0). It keeps the commanded position and turns
// a simulated seat toward it at a limited speed, only while the seat's lock is
// released. The seat's potentiometer, limit and centre switches, belt,
// MOTION-STOP and obstacle sensors are what the JVS board reads.
//
// MotorModel is the driver and seat alone (tests drive it byte by byte);
// motor_pty_* put it behind a pseudo-terminal pair whose terminal end the
// serial port opens as it would the cabinet's device, and feed its switches
// and potentiometer into the JVS stand-in's first node.
//
// The seat behind the pseudo-terminal starts with its belt fastened, as a
// seated player's seat reports it; KZR_SEAT_BELT=0 starts it open, and the
// key "b" opens and fastens it while the game runs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct MotorFaults {
  bool silent = false;       // never answers
  bool malformed = false;    // every answer is a status byte whose copies differ
  int alarm = 0;             // alarm code 0..7 in every answer
  int alarm_until_torque = 0;  // alarm 1 while the torque set by 0x7C is below this
  int delay = 0;             // answers come this many frames later
};

class MotorModel {
 public:
  // Mechanics in motor steps from the seat's centre (right negative).
  static constexpr double kSpeed = 1.0;          // steps per frame at most
  static constexpr double kSwitch = 16.0;        // limit switches from here on
  static constexpr double kEnd = 19.0;           // mechanical ends
  static constexpr double kCountsPerStep = 2.0;  // potentiometer counts per step

  void reset();
  // Bytes from the host, in order (frames may be split between calls).
  void receive(const uint8_t* bytes, size_t n);
  // One frame: moves the seat, returns the answers due now.
  std::vector<uint8_t> step();

  // Inputs the cabinet sets.
  bool released = false;  // JVS general output 0x20
  bool belt = true;       // fastened
  bool motion_stop = false;
  bool sensor[4] = {};  // left, right, front, back
  MotorFaults faults;

  // What the seat reports.
  uint8_t volume() const;
  bool limit_r() const { return seat <= -kSwitch; }
  bool limit_l() const { return seat >= kSwitch; }
  bool center() const;

  // State, for tests.
  double seat = 0.0;      // place in steps from the centre
  double origin = 0.0;    // where the driver's 128 is
  int target = 128;       // commanded position, driver's scale
  int torque = 0;         // last torque search value
  bool servo = false;     // 0x00 (0, 1) on, (0, 0) off
  std::vector<std::vector<uint8_t>> frames;  // good frames received
  int bad_frames = 0;

 private:
  void command(const uint8_t* f);
  int alarm_now() const;
  std::vector<uint8_t> pending_;
  struct Due {
    int frames;
    std::vector<uint8_t> bytes;
  };
  std::vector<Due> due_;
};

// Checksum of a host frame or reply: XOR of the first three bytes, 7 bits.
inline uint8_t motor_sum(uint8_t a, uint8_t b, uint8_t c) { return uint8_t((a ^ b ^ c) & 0x7F); }

// The model behind a pseudo-terminal pair. start returns the terminal path
// (empty on failure); tick once per frame before the port reads.
std::string motor_pty_start();
void motor_pty_stop();
bool motor_pty_running();
void motor_pty_tick();
MotorModel& motor_model();
// The JVS stand-in's first node gets the seat's inputs (switch bits and the
// potentiometer); the lock release comes from its general output.
void motor_model_to_jvs();
// The development keyboard's belt key: "b" pressed fastens an open belt and
// opens a fastened one. True for that key.
constexpr unsigned char kMotorBeltKey = 'b';
bool motor_model_key(unsigned char key, bool down);

}  // namespace platform
