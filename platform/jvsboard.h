// Stand-in for the JVS I/O boards on the cabinet's serial bus.
//
// On the cabinet one or two I/O boards hang on the JVS bus that the baseboard
// masters. This model is that bus: a chain of nodes that speak real JVS frames
// (sync 0xE0, node, length, data, 8-bit sum, with 0xD0 escaping), answer
// reset, address set, identity, revisions, feature check, switches, coins,
// analogs, coin decrement and general output, and drive the sense line. Its
// switches and analogs come from a Linux joystick device when one is
// configured (KZR_JVS_JOYSTICK) and from the PC's keys (coins, SERVICE, TEST,
// the stick keys), and are neutral otherwise. Tests change the
// node count and inject faults. For scripted runs KZR_JVS_SCRIPT names a
// text file of frame-stamped inputs (see load_script).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct JvsNodeModel {
  uint8_t address = 0;  // 0 = none yet
  std::string id = "KZR;I/O STAND-IN;Ver1.00;JPN,Multipurpose";
  uint8_t command_revision = 0x13, jv_revision = 0x30, trans_version = 0x10;
  uint8_t players = 2, switches = 13;
  uint8_t coin_slots = 2;
  // Each channel is answered in analog_bits bits, left-aligned in its two
  // bytes (high byte first), as JVS boards send them.
  uint8_t analog_channels = 8, analog_bits = 8;
  uint8_t general_out = 8;
  uint8_t system = 0;
  uint8_t sw[2][2] = {};
  uint16_t coin[4] = {};  // bits 0..13 count, 14..15 condition
  uint16_t analog[8] = {0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000};
  uint8_t output = 0;
  int outputs_received = 0;
  int decrements = 0;  // coin decrement commands received
};

// One input of a script: from the given frame on (frames are the game's
// switch reads), the change applies to the first node.
struct JvsScriptEvent {
  enum Kind { SWITCH, SYSTEM, COIN, ANALOG, NO_ANSWER, KEY } kind = SWITCH;
  uint32_t frame = 0;
  int index = 0;  // player 0..1, coin slot 0..3, analog channel 0..7, key (kJvsScriptKeys)
  uint16_t a = 0, b = 0;
};

struct JvsBus {
  std::vector<JvsNodeModel> nodes;  // index 0 is nearest the baseboard

  // Fault injection.
  bool bad_sum = false;     // answers carry a wrong sum
  bool bad_status = false;  // answers carry frame status 2
  bool no_answer = false;   // frames never complete on the baseboard
  // A script's silence: frames before this switch read get no answer.
  uint32_t no_answer_until = 0;
  static constexpr uint32_t kNoAnswerFrames = 30;  // a script line's default
  bool silent() const { return no_answer || script_frame < no_answer_until; }
  int stuck_sense = 0;      // non-zero: the sense line always reads this
  // Replaces the answer of a frame to a node: gets the unescaped request,
  // fills the unescaped answer (sync..sum) and returns true, or false to
  // answer normally.
  std::function<bool(const std::vector<uint8_t>& req, std::vector<uint8_t>* ans)> override_answer;

  // Frames seen (unescaped), for tests.
  std::vector<std::vector<uint8_t>> requests;
  int resets = 0;

  // The input script, in frame order, and the switch reads seen so far.
  std::vector<JvsScriptEvent> script;
  size_t script_pos = 0;
  uint32_t script_frame = 0;
  // Parses a script, one input a line ("#" starts a comment):
  //   <frame> sw <player 1|2> <byte0> <byte1>   switch bytes (hex)
  //   <frame> system <byte>                     system byte (0x80 TEST)
  //   <frame> coin <slot 1..4> <count>          coins inserted
  //   <frame> analog <channel 0..7> <value>     16-bit reading (hex)
  //   <frame> noanswer [frames]                 the board gives no answer for that
  //                                             many switch reads (30 when left out)
  //   <frame> key <name> <down|up>              a PC key (kJvsScriptKeys), handed
  //                                             to the key sink (scripted runs)
  // A frame written "+N" is N frames after the line is read.
  // False (and no script) on any bad line; the reason goes to err.
  bool load_script(const std::string& text, std::string* err);
  // ordered: frames may not go backwards (a whole script).
  bool parse_script(const std::string& text, uint32_t now, bool ordered, std::vector<JvsScriptEvent>* events,
                    std::string* err);
  // Takes the inputs before the next switch read is answered; lines appended
  // to the script's file while the game runs are taken too (scripts that
  // answer what the game shows).
  void run_script();
  void follow_script();
  std::string script_path;  // the file followed, "" none
  size_t script_read = 0;   // its bytes taken so far (whole lines)
  // One input now (the frame is not looked at); the index must be in range.
  void apply(const JvsScriptEvent& ev);

  // Other stand-ins wired to the first node's inputs (the seat's switches)
  // change them here, before each frame is answered.
  std::function<void(JvsNodeModel&)> input_hook;

  std::string joystick;  // Linux joystick device, empty for none
  int js_fd = -1;
  // The PC keys that hold the first node's analog channels (jvs_board_stick_key).
  bool stick_key_held[8] = {};
  // Sets the channels of the held stick keys, over the joystick's and the
  // other stand-ins' readings.
  void apply_stick_keys();

  void set_node_count(int n);
  // 1 every node has an address, 2 no node, 3 a node without an address.
  int sense() const;
  // One wire frame from the master. False: the frame never completes (no
  // answer in time); otherwise answer holds the wire bytes (maybe none).
  bool transact(const uint8_t* wire, size_t n, std::vector<uint8_t>* answer);
  JvsNodeModel* find(uint8_t address);
  void poll_joystick();
};

JvsBus& jvs_bus();

// The keys a script may press: the PC keyboard's special keys by name.
constexpr const char* kJvsScriptKeys[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11",
                                          "F12", "UP", "DOWN", "LEFT", "RIGHT"};
constexpr int kJvsScriptKeyCount = int(sizeof kJvsScriptKeys / sizeof kJvsScriptKeys[0]);
// Where a script's key events go (the input front end installs its key
// callbacks); none: they are dropped.
void set_jvs_script_key_sink(void (*sink)(int key, bool down));

// The stand-in board's own keys on a PC's keyboard, keys the game's key table
// leaves free: '5' and '6' drop a coin into slot 1 and 2 of the first node,
// '9' is its SERVICE switch and '0' its TEST switch while held. Returns true
// for those keys. A coin is one press (a held key repeats).
bool jvs_board_key(unsigned char key, bool down);
// The stick and throttle on a PC's keyboard (Shift with the letter): J / L
// and I / K hold the first node's channel 0 (stick X) and 1 (stick Y) at its
// low or high end, W / S channel 2 (the throttle lever; the game reads it
// reversed) at its high or low end, A / D channel 3 (the seat's position
// reading) at its low or high end. Opposite keys together, or none, leave
// the channel at its centre. Returns true for those keys.
bool jvs_board_stick_key(unsigned char key, bool down);
// The stand-in nodes take a reset at once, where the cabinet's boards need a
// second.
constexpr uint32_t kJvsStandInResetPauseUs = 1000;
// A fresh bus with one node and no faults; the joystick from KZR_JVS_JOYSTICK.
void jvs_bus_reset();

// Wire codec of the model (escaping after the sync byte).
std::vector<uint8_t> jvs_wire_escape(const std::vector<uint8_t>& frame);
bool jvs_wire_unescape(const uint8_t* wire, size_t n, std::vector<uint8_t>* frame);
// Fills length and sum of a frame that holds sync, node, (length), data.
void jvs_frame_finish(std::vector<uint8_t>* frame);

}  // namespace platform
