/*
 * Answers JVS request frames in memory, playing a chain of I/O nodes that all hang on one global
 * bus. JvsBus::transact is the centre: it unescapes and checks a request, advances the script
 * clock, gathers inputs, runs the commands and returns an escaped answer. Inputs come from a
 * script file, a Linux joystick, a hook and keyboard calls, and apart from the hook they drive
 * only the first node. They are written into the node model and read back when a command asks for
 * them. Key calls change the model at once; script and joystick take effect only while a request
 * is handled.
 */
#include "platform/jvsboard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <linux/joystick.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace platform {

namespace {
JvsBus g_bus;
// False until the first jvs_bus() call, so the environment variables are read at first use and not
// during static initialisation.
bool g_bus_ready = false;

constexpr size_t kScriptMax = 1 << 20;

// Appends to `text`, so callers pass an empty string. The read comes before the size test: a file
// of exactly kScriptMax bytes still meets its end (got 0) and is accepted, while a longer one
// leaves the loop with got above 0 and is refused, as is a read error.
bool read_script_file(const char* path, std::string* text) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[4096];
  ssize_t got;
  while ((got = ::read(fd, buf, sizeof buf)) > 0 && text->size() < kScriptMax) text->append(buf, size_t(got));
  ::close(fd);
  return got == 0 && text->size() <= kScriptMax;
}
}  // namespace

JvsBus& jvs_bus() {
  if (!g_bus_ready) jvs_bus_reset();
  return g_bus;
}

// Replaces the bus in place: references from jvs_bus() stay good, but pointers to its nodes do
// not. The joystick descriptor is closed first because the assignment would lose it. A script that
// cannot be read or parsed leaves script_path empty, so the file is not followed later either.
void jvs_bus_reset() {
  if (g_bus.js_fd >= 0) ::close(g_bus.js_fd);
  g_bus = JvsBus();
  g_bus_ready = true;
  g_bus.set_node_count(1);
  if (const char* js = std::getenv("KZR_JVS_JOYSTICK")) g_bus.joystick = js;
  if (const char* path = std::getenv("KZR_JVS_SCRIPT")) {
    std::string text, err;
    if (!read_script_file(path, &text) || !g_bus.load_script(text, &err)) {
      std::fprintf(stderr, "jvs: input script %s not used: %s\n", path, err.empty() ? "unreadable" : err.c_str());
    } else {
      g_bus.script_path = path;
      const size_t last = text.rfind('\n');
      g_bus.script_read = last == std::string::npos ? 0 : last + 1;
    }
  }
}

namespace {
// Kept outside the bus, so jvs_bus_reset leaves it installed. While it is null, scripted key
// events are dropped.
void (*script_key_sink)(int key, bool down) = nullptr;
}  // namespace

void set_jvs_script_key_sink(void (*sink)(int key, bool down)) { script_key_sink = sink; }

// Reads one event a line, "<frame> <kind> <arguments>", with '#' starting a comment and blank
// lines skipped. A frame written "+5" counts from `now`: with now 100 it becomes 105. `events` is
// assigned only when every line parsed, so a failure leaves the caller's list as it was, with the
// line number in `err`.
bool JvsBus::parse_script(const std::string& text, uint32_t now, bool ordered, std::vector<JvsScriptEvent>* events,
                          std::string* err) {
  std::vector<JvsScriptEvent> out;
  std::istringstream lines(text);
  std::string line;
  int lineno = 0;
  auto fail = [&](const char* why) {
    *err = "line " + std::to_string(lineno) + ": " + why;
    return false;
  };
  while (std::getline(lines, line)) {
    ++lineno;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::string word;
    unsigned long frame = 0;
    if (!(in >> word)) continue;
    const bool relative = word[0] == '+';
    char* end = nullptr;
    frame = std::strtoul(word.c_str() + (relative ? 1 : 0), &end, 10);
    // The second test catches an empty number such as a lone "+", where strtoul stops at its start
    // without meeting a stray character.
    if (*end || end == word.c_str() + (relative ? 1 : 0) || frame > 0xFFFFFFF) return fail("bad frame");
    if (relative) frame += now;
    if (ordered && !out.empty() && frame < out.back().frame) return fail("frames go backwards");
    JvsScriptEvent ev;
    ev.frame = uint32_t(frame);
    std::string kind;
    in >> kind;
    unsigned long i = 0, a = 0, b = 0;
    // The whole word must be a number within `max`. A negative one wraps to a huge unsigned value
    // and fails the same test.
    auto num = [&](unsigned long* v, int base, unsigned long max) {
      std::string t;
      if (!(in >> t)) return false;
      char* e = nullptr;
      *v = std::strtoul(t.c_str(), &e, base);
      return !*e && *v <= max;
    };
    if (kind == "sw") {
      if (!num(&i, 10, 2) || i < 1 || !num(&a, 16, 0xFF) || !num(&b, 16, 0xFF)) return fail("sw <1|2> <hex> <hex>");
      ev.kind = JvsScriptEvent::SWITCH;
      ev.index = int(i) - 1;
    } else if (kind == "system") {
      if (!num(&a, 16, 0xFF)) return fail("system <hex>");
      ev.kind = JvsScriptEvent::SYSTEM;
    } else if (kind == "coin") {
      if (!num(&i, 10, 4) || i < 1 || !num(&a, 10, 0x3FFF)) return fail("coin <1..4> <count>");
      ev.kind = JvsScriptEvent::COIN;
      ev.index = int(i) - 1;
    } else if (kind == "analog") {
      if (!num(&i, 10, 7) || !num(&a, 16, 0xFFFF)) return fail("analog <0..7> <hex>");
      ev.kind = JvsScriptEvent::ANALOG;
      ev.index = int(i);
    } else if (kind == "noanswer") {
      a = JvsBus::kNoAnswerFrames;
      // The count is optional: with nothing left on the line, the default set just above stands.
      if (!(in >> std::ws).eof() && (!num(&a, 10, 0xFFFF) || a < 1)) return fail("noanswer [frames 1..65535]");
      ev.kind = JvsScriptEvent::NO_ANSWER;
    } else if (kind == "key") {
      std::string name, dir;
      in >> name >> dir;
      int k = 0;
      while (k < kJvsScriptKeyCount && name != kJvsScriptKeys[k]) ++k;
      if (k == kJvsScriptKeyCount || (dir != "down" && dir != "up")) return fail("key <name> <down|up>");
      ev.kind = JvsScriptEvent::KEY;
      ev.index = k;
      b = dir == "down";
    } else {
      return fail("unknown input");
    }
    std::string extra;
    if (in >> extra) return fail("trailing words");
    ev.a = uint16_t(a);
    ev.b = uint16_t(b);
    out.push_back(ev);
  }
  *events = std::move(out);
  return true;
}

// Here `now` is 0, so "+10" and "10" mean the same frame, and frames must not decrease because
// run_script stops at the first event still to come. On failure the script in place is kept.
bool JvsBus::load_script(const std::string& text, std::string* err) {
  std::vector<JvsScriptEvent> out;
  if (!parse_script(text, 0, true, &out, err)) return false;
  script = std::move(out);
  script_pos = 0;
  script_frame = 0;
  return true;
}

// Whole lines appended to the file since the last look join the inputs
// still to come, in frame order (what two writers appended between two
// looks may interleave); a bad line drops only what was appended with it.
void JvsBus::follow_script() {
  if (script_path.empty()) return;
  struct stat st;
  // The size is checked first so that an unchanged file is not read again at every script frame.
  if (::stat(script_path.c_str(), &st) != 0 || size_t(st.st_size) <= script_read) return;
  std::string text;
  if (!read_script_file(script_path.c_str(), &text) || text.size() <= script_read) return;
  const size_t last = text.rfind('\n');
  // No newline past the part already taken means the last line is still being written; it waits
  // for a later look.
  if (last == std::string::npos || last < script_read) return;
  const std::string added = text.substr(script_read, last + 1 - script_read);
  // Moved on before parsing, so a bad addition is reported once and not tried again at each look.
  script_read = last + 1;
  std::vector<JvsScriptEvent> more;
  std::string err;
  if (!parse_script(added, script_frame, false, &more, &err)) {
    std::fprintf(stderr, "jvs: appended input not used: %s\n", err.c_str());
    return;
  }
  script.insert(script.end(), more.begin(), more.end());
  // Only the events from script_pos on are sorted; those before it have been applied and must keep
  // their places. The stable sort keeps file order within a frame. An added event whose frame has
  // already passed sorts to the front and is applied by the run_script call in progress.
  std::stable_sort(script.begin() + long(script_pos), script.end(),
                   [](const JvsScriptEvent& a, const JvsScriptEvent& b) { return a.frame < b.frame; });
}

void JvsBus::run_script() {
  follow_script();
  for (; script_pos < script.size() && script[script_pos].frame <= script_frame; ++script_pos) apply(script[script_pos]);
}


void JvsBus::apply(const JvsScriptEvent& ev) {
  // Handled before the node check, so scripted keys reach the sink even on a bus without nodes.
  if (ev.kind == JvsScriptEvent::KEY) {
    if (script_key_sink) script_key_sink(ev.index, ev.b != 0);
    return;
  }
  if (nodes.empty()) return;
  JvsNodeModel& n = nodes[0];
  switch (ev.kind) {
    case JvsScriptEvent::SWITCH:
      n.sw[ev.index][0] = uint8_t(ev.a);
      n.sw[ev.index][1] = uint8_t(ev.b);
      break;
    case JvsScriptEvent::SYSTEM: n.system = uint8_t(ev.a); break;
    case JvsScriptEvent::COIN: {
      // The low 14 bits are the count and the top two are kept apart. A scripted count stops at
      // the maximum: 0x3FF0 plus 0x20 gives 0x3FFF, not a wrapped 0x0010.
      uint16_t cur = n.coin[ev.index] & 0x3FFF;
      uint32_t sum = uint32_t(cur) + ev.a;
      n.coin[ev.index] = uint16_t((n.coin[ev.index] & 0xC000) | (sum > 0x3FFF ? 0x3FFF : sum));
      break;
    }
    case JvsScriptEvent::ANALOG: n.analog[ev.index] = ev.a; break;
    // Stores the frame number at which the silence ends, not a length, so a later event replaces
    // the earlier end.
    case JvsScriptEvent::NO_ANSWER: no_answer_until = script_frame + ev.a; break;
    case JvsScriptEvent::KEY: break;
  }
}

// True means the key belongs to the board, even when there is no node to take it. Coins count on
// the press only, so a release changes nothing; '9' and '0' follow the key both ways.
bool jvs_board_key(unsigned char key, bool down) {
  if (key != '5' && key != '6' && key != '9' && key != '0') return false;
  JvsBus& bus = jvs_bus();
  if (bus.nodes.empty()) return true;
  JvsNodeModel& n = bus.nodes[0];
  if (key == '5' || key == '6') {
    const int slot = key - '5';
    // The counter keeps its condition bits and wraps within its 14 bits.
    if (down && slot < n.coin_slots)
      n.coin[slot] = uint16_t((n.coin[slot] & 0xC000) | ((n.coin[slot] + 1) & 0x3FFF));
  } else if (key == '9') {
    n.sw[0][0] = down ? uint8_t(n.sw[0][0] | 0x40) : uint8_t(n.sw[0][0] & ~0x40);
  } else {
    n.system = down ? 0x80 : 0;
  }
  return true;
}

namespace {
struct StickKey {
  unsigned char key;
  int channel;
  bool high;
};
// stick_key_held is indexed by position in this table, so the order of the rows ties the two
// together. Only capital letters match.
constexpr StickKey kStickKeys[] = {{'J', 0, false}, {'L', 0, true},  {'I', 1, false}, {'K', 1, true},
                                   {'W', 2, true},  {'S', 2, false}, {'A', 3, false}, {'D', 3, true}};
constexpr int kStickKeyCount = int(sizeof kStickKeys / sizeof kStickKeys[0]);
constexpr uint16_t kChannelLow = 0x0000, kChannelHigh = 0xFF00, kChannelCentre = 0x8000;
}  // namespace

bool jvs_board_stick_key(unsigned char key, bool down) {
  int i = 0;
  while (i < kStickKeyCount && kStickKeys[i].key != key) ++i;
  if (i == kStickKeyCount) return false;
  JvsBus& bus = jvs_bus();
  // The held state is recorded before the channel is centred and the keys are applied again. With
  // J and L both down, channel 0 rests at 0x8000; letting go of L then brings it to 0x0000, since
  // J is still held.
  bus.stick_key_held[i] = down;
  // Let go, the stick springs back to its centre.
  if (!bus.nodes.empty()) bus.nodes[0].analog[kStickKeys[i].channel] = kChannelCentre;
  bus.apply_stick_keys();
  return true;
}

// Writes a channel only when exactly one of its two directions is held. Opposite keys cancel out,
// and channels with no key down keep what the joystick, script or hook gave them.
void JvsBus::apply_stick_keys() {
  if (nodes.empty()) return;
  bool low[8] = {}, high[8] = {};
  for (int k = 0; k < kStickKeyCount; ++k)
    if (stick_key_held[k]) (kStickKeys[k].high ? high : low)[kStickKeys[k].channel] = true;
  for (int ch = 0; ch < 8; ++ch)
    if (low[ch] != high[ch]) nodes[0].analog[ch] = low[ch] ? kChannelLow : kChannelHigh;
}

// Builds every node afresh, so addresses, coins and inputs are lost along with any pointer into
// `nodes`. A negative count gives an empty bus.
void JvsBus::set_node_count(int n) { nodes.assign(n < 0 ? 0 : size_t(n), JvsNodeModel()); }

// A non-zero stuck_sense overrides the rest. Otherwise 2 means no nodes, 3 that at least one still
// has address 0, and 1 that all have been addressed.
int JvsBus::sense() const {
  if (stuck_sense) return stuck_sense;
  if (nodes.empty()) return 2;
  for (const JvsNodeModel& n : nodes)
    if (n.address == 0) return 3;
  return 1;
}

JvsNodeModel* JvsBus::find(uint8_t address) {
  // Address 0 marks a node without an address, so it must not match here.
  if (address == 0) return nullptr;
  for (JvsNodeModel& n : nodes)
    if (n.address == address) return &n;
  return nullptr;
}

// The first byte is the frame's start mark and stays bare. Later 0xE0 and 0xD0 bytes become a 0xD0
// mark and the value less one: 0xE0 goes out as D0 DF, 0xD0 as D0 CF.
std::vector<uint8_t> jvs_wire_escape(const std::vector<uint8_t>& frame) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < frame.size(); ++i) {
    uint8_t b = frame[i];
    if (i > 0 && (b == 0xE0 || b == 0xD0)) {
      out.push_back(0xD0);
      out.push_back(uint8_t(b - 1));
    } else {
      out.push_back(b);
    }
  }
  return out;
}

// Undoes jvs_wire_escape. A 0xD0 mark at the very end has no byte to restore and fails, leaving
// `frame` partly filled.
bool jvs_wire_unescape(const uint8_t* wire, size_t n, std::vector<uint8_t>* frame) {
  frame->clear();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && wire[i] == 0xD0) {
      if (i + 1 >= n) return false;
      frame->push_back(uint8_t(wire[++i] + 1));
    } else {
      frame->push_back(wire[i]);
    }
  }
  return true;
}

// Expects start byte, node and a length placeholder, then the data. The length counts the data and
// the checksum, and the checksum sums everything after the start byte. Thus E0 00 00 01 01 gets
// length 3 and sum 5: E0 00 03 01 01 05. Call it once, as it appends the sum.
void jvs_frame_finish(std::vector<uint8_t>* f) {
  if (f->size() < 3) f->resize(3, 0);
  (*f)[2] = uint8_t(f->size() - 3 + 1);
  uint8_t sum = 0;
  for (size_t i = 1; i < f->size(); ++i) sum = uint8_t(sum + (*f)[i]);
  f->push_back(sum);
}

void JvsBus::poll_joystick() {
  if (joystick.empty() || nodes.empty()) return;
  // Opened on demand and tried again at each poll while it fails. Without O_NONBLOCK the loop
  // below would hang once the queued events were used up.
  if (js_fd < 0) js_fd = ::open(joystick.c_str(), O_RDONLY | O_NONBLOCK);
  if (js_fd < 0) return;
  JvsNodeModel& n = nodes[0];
  js_event ev;
  while (::read(js_fd, &ev, sizeof ev) == sizeof ev) {
    // The driver first sends the current state with JS_EVENT_INIT set; dropping the bit makes
    // those count as ordinary events, so the starting positions are taken in.
    int type = ev.type & ~JS_EVENT_INIT;
    if (type == JS_EVENT_AXIS && ev.number < 8) {
      // -32767..32767 to 0..65535; the answer keeps the board's bits of it.
      n.analog[ev.number] = uint16_t(int(ev.value) + 32768);
    } else if (type == JS_EVENT_BUTTON) {
      // Buttons 0..: START, SERVICE, push 1..8; button 10 is TEST.
      static const struct {
        int byte;
        uint8_t bit;
      } map[] = {{0, 0x80}, {0, 0x40}, {0, 0x02}, {0, 0x01}, {1, 0x80},
                 {1, 0x40}, {1, 0x20}, {1, 0x10}, {1, 0x08}, {1, 0x04}};
      if (ev.number < 10) {
        uint8_t& b = n.sw[0][map[ev.number].byte];
        b = ev.value ? uint8_t(b | map[ev.number].bit) : uint8_t(b & ~map[ev.number].bit);
      } else if (ev.number == 10) {
        n.system = ev.value ? 0x80 : 0;
      }
    }
  }
}

namespace {

// Appends one command's report; returns the bytes of the command consumed,
// 0 when the command is unknown or truncated (the frame stops there).
size_t run_command(JvsNodeModel& n, const uint8_t* c, size_t left, std::vector<uint8_t>* rep) {
  auto need = [&](size_t k) { return left >= k; };
  switch (c[0]) {
    case 0x10:
      rep->push_back(1);
      rep->insert(rep->end(), n.id.begin(), n.id.end());
      rep->push_back(0);
      return 1;
    case 0x11:
      rep->insert(rep->end(), {1, n.command_revision});
      return 1;
    case 0x12:
      rep->insert(rep->end(), {1, n.jv_revision});
      return 1;
    case 0x13:
      rep->insert(rep->end(), {1, n.trans_version});
      return 1;
    case 0x14:
      rep->push_back(1);
      // Each feature is a code and three parameter bytes, and the 0 pushed at the end closes the
      // list. Features with a zero count are left out.
      rep->insert(rep->end(), {1, n.players, n.switches, 0});
      if (n.coin_slots) rep->insert(rep->end(), {2, n.coin_slots, 0, 0});
      if (n.analog_channels) rep->insert(rep->end(), {3, n.analog_channels, n.analog_bits, 0});
      if (n.general_out) rep->insert(rep->end(), {0x12, n.general_out, 0, 0});
      rep->push_back(0);
      return 1;
    case 0x20: {
      if (!need(3)) return 0;
      rep->push_back(1);
      rep->push_back(n.system);
      // The answer has as many bytes as the request asked for, with zeros beyond the two players
      // and two bytes modelled, so the reports after it stay where the reader expects them.
      for (int p = 0; p < c[1]; ++p)
        for (int b = 0; b < c[2]; ++b) rep->push_back(p < 2 && b < 2 ? n.sw[p][b] : 0);
      return 3;
    }
    case 0x21: {
      if (!need(2)) return 0;
      rep->push_back(1);
      for (int s = 0; s < c[1]; ++s) {
        uint16_t v = s < 4 && s < n.coin_slots ? n.coin[s] : 0;
        rep->push_back(uint8_t(v >> 8));
        rep->push_back(uint8_t(v));
      }
      return 2;
    }
    case 0x22: {
      if (!need(2)) return 0;
      rep->push_back(1);
      // The reading in the board's bits, left-aligned; the bits below are 0.
      const int bits = n.analog_bits < 1 ? 1 : n.analog_bits > 16 ? 16 : n.analog_bits;
      // With 10 bits the mask is 0xFFC0, so a reading of 0x8123 is reported as 0x8100. The clamp
      // above keeps the shift within 0 to 15.
      const uint16_t keep = uint16_t(0xFFFFu << (16 - bits));
      for (int ch = 0; ch < c[1]; ++ch) {
        uint16_t v = ch < 8 ? uint16_t(n.analog[ch] & keep) : 0;
        rep->push_back(uint8_t(v >> 8));
        rep->push_back(uint8_t(v));
      }
      return 2;
    }
    case 0x30: {
      if (!need(4)) return 0;
      // Slots are numbered from 1 on the wire and the count is sent high byte first. Taking more
      // coins than there are leaves 0 instead of wrapping, and the two top bits are kept.
      int slot = c[1] - 1;
      uint16_t count = uint16_t(c[2] << 8 | c[3]);
      if (slot >= 0 && slot < 4) {
        uint16_t cur = n.coin[slot] & 0x3FFF;
        cur = count > cur ? 0 : uint16_t(cur - count);
        n.coin[slot] = uint16_t((n.coin[slot] & 0xC000) | cur);
      }
      ++n.decrements;
      rep->push_back(1);
      return 4;
    }
    case 0x32: {
      // The length byte may be read only once two bytes are known to be there, hence the two
      // checks in this order. Only the first output byte is stored, but all of them are consumed.
      if (!need(2) || !need(size_t(2) + c[1])) return 0;
      if (c[1] > 0) n.output = c[2];
      ++n.outputs_received;
      rep->push_back(1);
      return size_t(2) + c[1];
    }
    default:
      return 0;
  }
}

}  // namespace

// Returns false only during a silence. A damaged frame, a reset or an address nobody holds returns
// true with `answer` empty.
bool JvsBus::transact(const uint8_t* wire, size_t n, std::vector<uint8_t>* answer) {
  answer->clear();
  std::vector<uint8_t> f;
  if (!jvs_wire_unescape(wire, n, &f) || f.size() < 4 || f[0] != 0xE0) return true;
  // The length byte covers the data and the checksum: E0 01 04 20 02 02 29 has length 4 and 7
  // bytes in all.
  if (size_t(f[2]) + 3 != f.size()) return true;
  uint8_t sum = 0;
  for (size_t i = 1; i + 1 < f.size(); ++i) sum = uint8_t(sum + f[i]);
  if (sum != f.back()) return true;  // the node drops a bad frame
  requests.push_back(f);
  // The script clock ticks once per valid request to a single address whose first command is 0x20,
  // not by time. The size test makes sure f[3] is a command and not the checksum.
  if (f[1] != 0xFF && f.size() > 4 && f[3] == 0x20) {
    ++script_frame;  // a silence counts these, scripted or applied
    if (!script.empty() || !script_path.empty()) run_script();
  }
  if (silent()) return false;
  poll_joystick();
  if (input_hook && !nodes.empty()) input_hook(nodes[0]);
  // Comes after the joystick and the hook so that a held stick key wins over both.
  apply_stick_keys();

  const uint8_t node = f[1];
  const uint8_t* data = &f[3];
  size_t len = f.size() - 4;
  // The answer goes to node 0; the length stays 0 until jvs_frame_finish fills it in.
  std::vector<uint8_t> ans = {0xE0, 0x00, 0};

  if (node == 0xFF) {
    if (len >= 2 && data[0] == 0xF0 && data[1] == 0xD9) {
      for (JvsNodeModel& m : nodes) m.address = 0;
      ++resets;
      return true;  // nobody answers a reset
    }
    if (len >= 2 && data[0] == 0xF1) {
      // The unaddressed node farthest from the baseboard takes the address.
      for (size_t i = nodes.size(); i-- > 0;) {
        if (nodes[i].address == 0) {
          nodes[i].address = data[1];
          ans.insert(ans.end(), {1, 1});
          break;
        }
      }
      if (ans.size() == 3) return true;
    } else {
      return true;
    }
  } else {
    JvsNodeModel* m = find(node);
    if (!m) return true;
    // The hook's frame is only escaped before it goes out, so the hook must supply the length and
    // checksum itself; bad_status and bad_sum do not touch it.
    if (override_answer && override_answer(f, &ans)) {
      *answer = jvs_wire_escape(ans);
      return true;
    }
    // The status of the whole frame; each command then adds its own report after it.
    ans.push_back(1);
    size_t pos = 0;
    while (pos < len) {
      size_t used = run_command(*m, data + pos, len - pos, &ans);
      if (used == 0) {
        ans.push_back(2);  // unknown command: report status 2, stop
        break;
      }
      pos += used;
    }
  }
  jvs_frame_finish(&ans);
  // Raising the status from 1 to 2 raises the sum by one too, so the frame still passes its
  // checksum. bad_sum comes afterwards, and its non-zero XOR makes the sum wrong whatever it was.
  if (bad_status && ans.size() > 3) ans[3] = 2, ans.back() = uint8_t(ans.back() + 1);
  if (bad_sum) ans.back() = uint8_t(ans.back() ^ 0x5A);
  *answer = jvs_wire_escape(ans);
  return true;
}

}  // namespace platform
