#include "io/io_jvs.h"

#include <unistd.h>

#include <cstring>

#include "core/config.h"
#include "core/main.h"
#include "kxlib/kx_credit.h"

namespace {

tag_JvsWork jvs_work;

// Start-up waits this long for a node's first answer.
constexpr long kInitWaitUs = 1000000;

u8 coin_slots(const tag_JvsNode& n) {
  return n.has_info && n.info.NodeFunctionInfo.coin_in.bAvailable ? n.info.NodeFunctionInfo.coin_in.Slot : 0;
}

void build_request(tag_JvsNode& n) {
  kxJvspClearPacket(&n.cmd_req, n.id);
  kxJvspReqSwInput(&n.cmd_req, 2, 2);
  kxJvspReqAnalogInput(&n.cmd_req, 8);
  kxJvspReqCoinInput(&n.cmd_req, coin_slots(n));
  kxJvspReqGeneralOutput1(&n.cmd_req, 1, &n.output);
}

void update_jvs_node_credit(tag_JvsNode& n, int credit_node) {
  int slots = coin_slots(n);
  if (slots > 2) slots = 2;
  u16 values[2] = {0x8000, 0x8000};
  u32 sw = 0;
  if (!is_test_mode()) {
    for (int s = 0; s < slots; ++s) {
      u8 b[2];
      if (kxJvspAckCoinInput(&n.cmd_req, &n.cmd_ack, u8(s + 1), b) != 0) return;
      values[s] = u16(b[0] << 8 | b[1]);
    }
    for (int p = 0; p < 2; ++p)
      if (n.digital[p][0] & 0x40) sw |= 1u << (4 + p);
  }
  kxCreditUpdate(credit_node, slots, values, sw);
}

void update_jvs_node(tag_JvsNode& n) {
  kxJvspAckSwInput(&n.cmd_req, &n.cmd_ack, 255, 1, &n.system);
  for (int p = 0; p < 2; ++p) kxJvspAckSwInput(&n.cmd_req, &n.cmd_ack, u8(p), 2, n.digital[p]);
  // A channel's value comes left-aligned, high byte first, whatever its bit
  // width: the first byte is its 8 most significant bits, the 0..255 value
  // the calibration and the test screens read. The second byte holds the
  // low bits of a wider board, which are dropped.
  for (int c = 0; c < 8; ++c) {
    u8 b[2];
    if (kxJvspAckAnalogInput(&n.cmd_req, &n.cmd_ack, u8(c), b) == 0) n.analog[c] = i16(b[0]);
  }
  n.updated = true;
  if (n.id == jvs_work.primary)
    update_jvs_node_credit(n, 1);
  else if (jvs_work.secondary != 0 && n.id == jvs_work.secondary)
    update_jvs_node_credit(n, 2);
}

void init_jvs_node(tag_JvsNode& n) {
  build_request(n);
  kxJvspReqNodeInfo(&n.cmd_req);
  if (kxJvsSendRequest(&n.cmd_req) != 0) return;
  KX_TIME t0, t;
  kxTimerGet(&t0);
  int r;
  while ((r = kxJvsRecvAcknowledge(&n.cmd_req, &n.cmd_ack)) == KX_JVS_PENDING &&
         kxTimerDiffUsec(&t0, kxTimerGet(&t)) < kInitWaitUs)
    usleep(200);
  if (r != 0) return;
  if (kxJvspAckNodeInfo(&n.cmd_req, &n.cmd_ack, &n.info) == 0) n.has_info = true;
  update_jvs_node(n);
}

constexpr int kFrameRing = int(sizeof jvs_work.frame_failed / sizeof jvs_work.frame_failed[0]);
static_assert(sizeof tag_JvsNode::waiting / sizeof(u32) == kFrameRing, "one ring size");

bool frame_before(u32 a, u32 b) { return i32(a - b) < 0; }

void mark_frame_failed(u32 frame) { jvs_work.frame_failed[frame % kFrameRing] = true; }

// The oldest waiting request has its outcome.
void answer_came(tag_JvsNode& n, bool ok) {
  if (n.waiting_count == 0) return;
  if (!ok) mark_frame_failed(n.waiting[n.waiting_first]);
  n.waiting_first = (n.waiting_first + 1) % kFrameRing;
  --n.waiting_count;
}

void wait_for_answer(tag_JvsNode& n, u32 frame) {
  if (n.waiting_count == kFrameRing) answer_came(n, false);  // more than the library has channels
  n.waiting[(n.waiting_first + n.waiting_count++) % kFrameRing] = frame;
}

// The last frame whose outcome the node has given.
u32 node_known_frame(const tag_JvsNode& n) {
  return n.waiting_count ? n.waiting[n.waiting_first] - 1 : jvs_work.frame;
}

// Takes every answer the node has waiting, oldest first, until its newest
// request is answered or the wait runs out. A late answer, or a request
// dropped unanswered, is taken in the same receive, so the node's answers
// never stay a frame behind. An answer still on its way counts for nothing
// yet.
void recv_jvs_node_command(tag_JvsNode& n) {
  n.requested = false;
  KX_TIME t;
  while (n.waiting_count > 0) {
    const int r = kxJvsRecvAcknowledge(&n.cmd_req, &n.cmd_ack);
    if (r == KX_JVS_PENDING) {
      if (kxTimerDiffUsec(&n.req_time, kxTimerGet(&t)) < JVS_RECV_WAIT_US) continue;
      return;
    }
    if (r == KX_JVS_ERR_NOREQ || r == KX_JVS_ERR_ARG) {
      while (n.waiting_count > 0) answer_came(n, false);  // the library holds none of them
      return;
    }
    if (r == 0) update_jvs_node(n);
    answer_came(n, r == 0);
  }
}

// Counts the frames whose outcome every node has given, in order: more than
// JVS_ERROR_FRAMES failed in a row latch the error.
void count_error_frames() {
  u32 known = jvs_work.frame;
  for (int i = 0; i < jvs_work.nodes; ++i) {
    const u32 k = node_known_frame(jvs_work.node[i]);
    if (frame_before(k, known)) known = k;
  }
  while (frame_before(jvs_work.counted_frame, known)) {
    bool& failed = jvs_work.frame_failed[++jvs_work.counted_frame % kFrameRing];
    if (!failed) {
      jvs_work.error_frame = 0;
    } else if (++jvs_work.error_frame > JVS_ERROR_FRAMES && jvs_work.error == 0) {
      jvs_work.error = IO_ERROR_JVS_NODE;
    }
    failed = false;
  }
}

void update_jvs_credit_event() {
  if (!jvs_work.event_held) {
    const KX_CREDIT_EVENT* e = kxCreditGetEvent();
    if (!e) return;
    jvs_work.event[0] = e->Command;
    std::memcpy(&jvs_work.event[1], e->Data, sizeof e->Data);
    jvs_work.event_held = true;
  }
  const u32* e = jvs_work.event;
  if (e[0] != 1) {
    jvs_work.event_held = false;  // nothing else is carried to the bus
    return;
  }
  const int id = e[1] == 1 ? jvs_work.primary : e[1] == 2 ? jvs_work.secondary : 0;
  tag_JvsNode* target = nullptr;
  for (int i = 0; i < jvs_work.nodes; ++i)
    if (id != 0 && jvs_work.node[i].id == id) target = &jvs_work.node[i];
  if (!target) {
    jvs_work.event_held = false;
    return;
  }
  if (kxJvspReqCoinDecrement(&target->cmd_req, u8(e[2]), u16(e[3])) == 0) jvs_work.event_held = false;
}

u32 make_switch_bit(const tag_JvsNode& n, int p) {
  const u8 b1 = n.digital[p][0], b2 = n.digital[p][1];
  u32 s = 0;
  if (b1 & 0x80) s |= 0x1;
  if (n.system & 0x80) s |= 0x2;
  if (b1 & 0x40) s |= 0x4;
  static const u32 b1map[6] = {0x20, 0x40, 0x80, 0x100, 0x200, 0x400};  // bits 5..0
  for (int i = 0; i < 6; ++i)
    if (b1 & (0x20 >> i)) s |= b1map[i];
  static const u32 b2map[6] = {0x800, 0x1000, 0x2000, 0x4000, 0x8000, 0x10000};  // bits 7..2
  for (int i = 0; i < 6; ++i)
    if (b2 & (0x80 >> i)) s |= b2map[i];
  return s;
}

void set_ends(tag_JvsVolWork& w) {
  CalibrateConfig c;
  get_calibrate_config(&c);
  w.axis_x0_min = i16(c.stick_x_min + 8);
  w.axis_x0_max = i16(c.stick_x_max - 8);
  w.axis_y0_min = i16(c.stick_y_min + 8);
  w.axis_y0_max = i16(c.stick_y_max - 8);
  w.axis_x1_min = i16(c.throttle_min + 8);
  w.axis_x1_max = i16(c.throttle_max - 4);
}

float clamp1(float v) { return v < -1.0f ? -1.0f : v > 1.0f ? 1.0f : v; }

}  // namespace

float jvs_map_axis(i16 v, i16 min, i16 max, i16 ctr, i16 mgn, i16 mgo) {
  const int c = ctr, g = mgn, o = mgo;
  if (v < c - g) {
    int span = c - g - (min + o);
    if (span <= 0) return 0.0f;
    return clamp1(-float(c - g - v) / float(span));
  }
  if (v > c + g) {
    int span = max - o - (c + g);
    if (span <= 0) return 0.0f;
    return clamp1(float(v - c - g) / float(span));
  }
  return 0.0f;
}

// Which node's coins count for which player; the credit library forgets it
// whenever it restarts.
void set_jvs_credit_distribution() {
  if (jvs_work.nodes == 1) kxCreditSetDistribution(0x20, 0);
  else if (jvs_work.nodes >= 2) kxCreditSetDistribution(0x10, 0x11);
}

void init_io_jvs() {
  std::memset(&jvs_work, 0, sizeof jvs_work);
  kxJvsInit();
  int bus_nodes = kxJvsGetNodes();
  if (bus_nodes < 0) bus_nodes = 0;
  // The cabinet uses at most two boards; any further node is left alone.
  jvs_work.nodes = bus_nodes < JVS_MAX_NODES ? bus_nodes : JVS_MAX_NODES;
  if (jvs_work.nodes >= 1) jvs_work.primary = bus_nodes;
  if (jvs_work.nodes >= 2) jvs_work.secondary = bus_nodes - 1;
  for (int i = 0; i < jvs_work.nodes; ++i) {
    jvs_work.node[i].id = u8(bus_nodes - i);
    init_jvs_node(jvs_work.node[i]);
  }
  if (jvs_work.nodes == 0) {
    jvs_work.error = IO_ERROR_JVS_NODE;
  } else if (jvs_work.nodes == 1) {
    const auto& f = jvs_work.node[0].info.NodeFunctionInfo;
    if (f.sw_in.Button <= 3 || f.analog_in.Channel <= 2) jvs_work.error = IO_ERROR_JVS_SMALL;
  }
  set_jvs_credit_distribution();
  for (int i = 0; i < jvs_work.nodes; ++i) build_request(jvs_work.node[i]);
  jvs_work.initialized = true;
}

void dest_io_jvs() {
  if (jvs_work.initialized) {
    for (int i = 0; i < jvs_work.nodes; ++i) jvs_work.node[i].output = 0;
    recv_io_jvs_process();
    send_io_jvs_process();
  }
  jvs_work.initialized = false;
  kxJvsExit();
}

void send_io_jvs_process() {
  if (!jvs_work.initialized) return;
  const u32 frame = ++jvs_work.frame;
  jvs_work.frame_failed[frame % kFrameRing] = false;
  for (int i = 0; i < jvs_work.nodes; ++i) {
    tag_JvsNode& n = jvs_work.node[i];
    if (n.id == 0) continue;
    n.requested = false;
    if (kxJvsSendRequest(&n.cmd_req) == 0) {
      n.requested = true;
      kxTimerGet(&n.req_time);
      wait_for_answer(n, frame);
    } else {
      mark_frame_failed(frame);  // a board that cannot be sent to fails as a silent one
    }
  }
}

void recv_io_jvs_process() {
  if (!jvs_work.initialized) return;
  // A frame fails when a node's answer to it is a bad frame or never comes.
  for (int i = 0; i < jvs_work.nodes; ++i) recv_jvs_node_command(jvs_work.node[i]);
  for (int i = 0; i < jvs_work.nodes; ++i) build_request(jvs_work.node[i]);
  count_error_frames();
  if (!is_test_mode()) update_jvs_credit_event();
}

void ctrl_io_jvs() {
  for (int port = 0; port < 2; ++port) {
    tag_InputSwitch& is = jvs_work.is[port];
    std::memset(&is, 0, sizeof is);
    if (jvs_work.nodes == 0) continue;
    const tag_JvsNode& n = jvs_work.node[0];
    is.stat = make_switch_bit(n, port % 2);
    for (int i = 0; i < 8; ++i) {
      is.volume[i] = n.analog[i];
      is.analog[i] = clamp1(float((is.volume[i] & 0xFF) - 128) / 127.0f);
    }
    tag_JvsVolWork& w = jvs_work.volwork[port];
    if (n.updated) {
      if (!w.initialized) {
        w.axis_x0_mgn = w.axis_y0_mgn = w.axis_x1_mgn = 4;
        w.axis_x0_mgo = w.axis_y0_mgo = 4;
        w.axis_x1_mgo = 2;
        w.axis_x0_ctr = is.volume[0];
        w.axis_y0_ctr = is.volume[1];
        w.axis_x1_ctr = is.volume[2];
        set_ends(w);
        w.initialized = true;
      }
      is.analog[0] = jvs_map_axis(is.volume[0], w.axis_x0_min, w.axis_x0_max, w.axis_x0_ctr, w.axis_x0_mgn,
                                  w.axis_x0_mgo);
      is.analog[1] = jvs_map_axis(is.volume[1], w.axis_y0_min, w.axis_y0_max, w.axis_y0_ctr, w.axis_y0_mgn,
                                  w.axis_y0_mgo);
      is.analog[2] = jvs_map_axis(is.volume[2], w.axis_x1_min, w.axis_x1_max, w.axis_x1_ctr, w.axis_x1_mgn,
                                  w.axis_x1_mgo);
    }
    is.analog[2] = -is.analog[2];
  }
}

const tag_InputSwitch* get_io_jvs_input(int port) { return &jvs_work.is[port & 3]; }

bool get_io_jvs_input(int port, tag_InputSwitch* copy) {
  if (!copy) return false;
  *copy = jvs_work.is[port & 3];
  return true;
}

bool is_jvs_connected() { return jvs_work.initialized && jvs_work.nodes > 0; }
void set_jvs_general_output(u8 bits) { jvs_work.node[0].output |= bits; }
void clr_jvs_general_output(u8 bits) { jvs_work.node[0].output &= u8(~bits); }
u8 get_jvs_general_output() { return jvs_work.node[0].output; }
int get_jvs_error() { return jvs_work.error; }
void set_jvs_error(int code) {
  if (code == 0)
    jvs_work.error = 0;
  else if (jvs_work.error == 0)
    jvs_work.error = code;
}
int get_io_jvs_error() { return get_jvs_error(); }

void apply_calibration_parameter() {
  for (int port = 0; port < 2; ++port) set_ends(jvs_work.volwork[port]);
}

const tag_JvsWork* get_jvs_work() { return &jvs_work; }
