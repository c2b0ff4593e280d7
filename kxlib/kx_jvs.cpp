/*
 * Talks to JVS I/O boards: it builds request frames, sends them through the base board's shared
 * memory, and decodes the answers. kxJvsInit resets the bus and numbers the boards. After that a
 * caller clears a packet, adds commands with the kxJvspReq functions, calls kxJvsSendRequest,
 * repeats kxJvsRecvAcknowledge while it returns KX_JVS_PENDING, and picks values out with the
 * kxJvspAck functions. Those need the request as well as the answer, because a report carries no
 * command code and is found by its order. g_jvs_mutex guards the slots and the maker callback.
 */
#include "kxlib/kx_jvs.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "bclib/bclib.h"
#include "kxlib/kx_lib.h"
#include "kxlib/kx_util.h"
#include "platform/jvsboard.h"
#include "platform/lbb.h"

namespace {

constexpr int kSlots = 64;

// One channel to the bus: a 256-byte request area and a 256-byte answer area in shared memory,
// where offset 0 means not allocated. busy holds from an accepted send until the answer is taken
// or the request is dropped, and handle has meaning only in that time.
struct Slot {
  u32 req_off, ans_off;
  bool busy;
  int handle;
  u8 node;
  KX_TIME sent;
  u32 order;  // when it was sent, among the requests
};

struct JvsContext {
  bool initialized;
  // Becomes true before initialized does, because the bus start-up has to send its own requests
  // through the slots.
  bool slots_ready;
  int nodes;
  KX_JVS_MAKER_FUNC maker;
  Slot slot[kSlots];
  u32 sent_count;
};

JvsContext g_jvs;
std::mutex g_jvs_mutex;
int g_debug = 0;
u32 g_reset_pause_us = 1000000;

#define JVS_DBG(...)                                    \
  do {                                                  \
    if (g_debug > 0) std::fprintf(stderr, __VA_ARGS__); \
  } while (0)

// Folds negative bclib codes into this library's errors by range: -1 to -9 become -8, -10 to -19
// become -9, -20 to -29 become -7, and lower ones -2. So -12 gives -9. Callers pass only negative
// codes.
int map_bc(int code) {
  if (code >= -9) return -8;
  if (code >= -19) return -9;
  if (code >= -29) return -7;
  return -2;
}

// The caller holds g_jvs_mutex. Slots with zero offsets are skipped, so this also cleans up after
// a partial allocation.
void free_slots() {
  for (Slot& s : g_jvs.slot) {
    if (s.req_off) bcShmFree(s.req_off);
    if (s.ans_off) bcShmFree(s.ans_off);
    s = Slot{0, 0, false, -1, 0, {}, 0};
  }
  g_jvs.slots_ready = false;
}

bool alloc_slots() {
  for (Slot& s : g_jvs.slot) {
    s = Slot{bcShmAlloc(256), bcShmAlloc(256), false, -1, 0, {}, 0};
    // The slots not reached yet still have zero offsets from the memset in kxJvsInit, so
    // free_slots releases just what was obtained.
    if (!s.req_off || !s.ans_off) {
      free_slots();
      return false;
    }
  }
  g_jvs.slots_ready = true;
  return true;
}

// Counts what kxJvsEscape would write: one byte more for each 0xE0 or 0xD0 after the leading sync
// byte.
u32 escaped_size(const u8* p, u32 n) {
  u32 k = n;
  for (u32 i = 1; i < n; ++i)
    if (p[i] == 0xE0 || p[i] == 0xD0) ++k;
  return k;
}

// Length of a command's report when its status is normal, status byte included. Where the request
// doesn't fix the length the value is 255, and computed lengths stop at 254 to stay distinct from
// it.
u8 expected_report(const u8* c, u32 len) {
  auto arg = [&](u32 i) -> u32 { return i < len ? c[i] : 0; };
  switch (c[0]) {
    case 0xF0:
      return 0;
    case 0xF1:
      return 1;
    case 0x10:
    case 0x14:
    case 0x15:
      return 255;
    case 0x11:
    case 0x12:
    case 0x13:
    case 0x24:
      return 2;
    case 0x20: {
      // Status, one byte common to the players, then the bytes of each player: two players with
      // two bytes each give 2 * 2 + 2 = 6.
      u32 v = arg(1) * arg(2) + 2;
      return u8(v > 254 ? 254 : v);
    }
    case 0x21:
    case 0x22:
    case 0x23: {
      // Status and two bytes per slot or channel, so two coin slots give 5.
      u32 v = 2 * arg(1) + 1;
      return u8(v > 254 ? 254 : v);
    }
    case 0x25:
    case 0x2E:
      return 5;
    case 0x26: {
      u32 v = arg(1) + 2;
      return u8(v > 254 ? 254 : v);
    }
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x33:
    case 0x34:
    case 0x35:
    case 0x36:
    case 0x37:
    case 0x38:
      return 1;
    default:
      return 255;
  }
}

// The gaps are 0x10-0x15, 0x20-0x26, 0x2E-0x38 and 0xF0-0xF2, the codes kxJvsDecodeAcknowledge
// handles without the callback. A new code handled there must also be left out here.
bool is_maker_code(u8 c) {
  return c <= 0x0F || (c >= 0x16 && c <= 0x1F) || (c >= 0x27 && c <= 0x2D) || (c >= 0x39 && c <= 0xEF) ||
         c >= 0xF3;
}

int add(KX_JVS_REQ* req, std::initializer_list<u8> bytes) {
  // The list is copied without a bounds check, so a command passed this way must stay within 16
  // bytes; the callers here pass at most four.
  u8 b[16];
  u32 n = 0;
  for (u8 x : bytes) b[n++] = x;
  return kxJvspAddCommand(req, b, n);
}

// Polls one outstanding request until it completes, within the library's
// own limit; the final receive result.
int wait_ack(const KX_JVS_REQ* req, KX_JVS_ACK* ack) {
  KX_TIME t0, t;
  kxTimerGet(&t0);
  for (;;) {
    int r = kxJvsRecvAcknowledge(req, ack);
    if (r != KX_JVS_PENDING) return r;
    // This limit is what ends an unanswered broadcast, since kxJvsRecvAcknowledge keeps those
    // pending for ever. The slot is still busy at this point, so the caller has to drop it.
    if (kxTimerDiffUsec(&t0, kxTimerGet(&t)) > 10L * 1000 * 1000) return KX_JVS_ERR_BUS;
    usleep(200);
  }
}

// The request still waiting in a slot after a failed wait is dropped.
void drop_node_slots(u8 node) {
  // Takes the mutex itself, and std::mutex is not recursive, so the caller must not hold it.
  std::lock_guard<std::mutex> lk(g_jvs_mutex);
  for (Slot& s : g_jvs.slot)
    if (s.busy && s.node == node) s.busy = false, s.handle = -1;
}

// Returns the number of boards, 0 when there are none, or -1. It resets the bus twice, then hands
// out addresses from 1 upward until the sense line reports the end of the chain. With two boards,
// sense stays 3 after address 1 and turns 1 after address 2, so the result is 2. It must run
// without the mutex, which the send and receive calls take.
int bus_start() {
  KX_JVS_REQ req;
  KX_JVS_ACK ack;
  for (int i = 0; i < 2; ++i) {
    kxJvspClearPacket(&req, 0xFF);
    kxJvspReqReset(&req);
    if (kxJvsSendRequest(&req) != 0) {
      JVS_DBG("kxJvsReqReset() : NG\n");
      return -1;
    }
    int r = wait_ack(&req, &ack);
    // Nobody answers a reset: a completed command without a frame is fine.
    if (r != 0 && r != KX_JVS_ERR_FRAME) {
      drop_node_slots(0xFF);
      JVS_DBG("kxJvsReqReset() : NG\n");
      return -1;
    }
    usleep(platform::lbb_standin_open() ? std::min(g_reset_pause_us, platform::kJvsStandInResetPauseUs)
                                        : g_reset_pause_us);
  }
  u32 sense = 0;
  if (kxJvsGetSense(&sense) != 0) {
    JVS_DBG("kxJvsGetSense() : NG\n");
    return -1;
  }
  // Right after a reset no board has an address yet, so a sense of 1, which in the loop below
  // means the last board has been addressed, counts as an error here.
  if (sense == 1) {
    JVS_DBG("Reset Error1\n");
    return -1;
  }
  if (sense == 2) {
    JVS_DBG("No JVS I/O Board\n");
    return 0;
  }
  if (sense != 3) {
    JVS_DBG("Reset Error2\n");
    return -1;
  }
  for (int n = 1; n <= KX_JVS_MAX_NODE; ++n) {
    // The address command is broadcast too; in a JVS chain the next board without an address takes
    // it.
    kxJvspClearPacket(&req, 0xFF);
    kxJvspReqAddressSet(&req, u8(n));
    if (kxJvsSendRequest(&req) != 0) {
      JVS_DBG("kxJvsSendRequest() : NG\n");
      return -1;
    }
    int r = wait_ack(&req, &ack);
    if (r != 0 || kxJvspAckAddressSet(&req, &ack) != 0) {
      // Only a bus error can come from the timeout in wait_ack, where the request still holds its
      // slot.
      if (r == KX_JVS_ERR_BUS) drop_node_slots(0xFF);
      JVS_DBG(r != 0 ? "kxJvsRecvAcknowledge() : NG\n" : "Failed kxJvsReqAddressSet()\n");
      return -1;
    }
    if (kxJvsGetSense(&sense) != 0) {
      JVS_DBG("kxJvsGetSense() : NG\n");
      return -1;
    }
    if (sense == 2) return -1;
    if (sense == 1) return n;
  }
  return -1;  // more nodes than the bus can address, or a stuck sense line
}

}  // namespace

// Returns the old pause in microseconds, so a caller can put it back later.
u32 kxJvsSetResetPause(u32 usec) {
  u32 old = g_reset_pause_us;
  g_reset_pause_us = usec;
  return old;
}

// Makes the wire form: after the sync byte, 0xE0 becomes D0 DF and 0xD0 becomes D0 CF, so a bare
// 0xE0 marks only the start of a frame. Returns the wire length.
int kxJvsEscape(const u8* frame, u32 n, u8* wire, u32 cap) {
  if (!frame || !wire) return KX_JVS_ERR_ARG;
  u32 k = 0;
  for (u32 i = 0; i < n; ++i) {
    u8 b = frame[i];
    bool esc = i > 0 && (b == 0xE0 || b == 0xD0);
    // Room for both bytes of a pair is checked before either is written.
    if (k + (esc ? 2 : 1) > cap) return KX_JVS_ERR_LONG;
    if (esc) {
      wire[k++] = 0xD0;
      wire[k++] = u8(b - 1);
    } else {
      wire[k++] = b;
    }
  }
  return int(k);
}

// Undoes kxJvsEscape: D0 DF turns back into 0xE0. A marker as the last byte has no partner and
// makes the frame invalid, as does output beyond cap.
int kxJvsUnescape(const u8* wire, u32 n, u8* frame, u32 cap) {
  if (!wire || !frame) return KX_JVS_ERR_ARG;
  u32 k = 0;
  for (u32 i = 0; i < n; ++i) {
    if (k >= cap) return KX_JVS_ERR_FRAME;
    if (i > 0 && wire[i] == 0xD0) {
      if (i + 1 >= n) return KX_JVS_ERR_FRAME;
      frame[k++] = u8(wire[++i] + 1);
    } else {
      frame[k++] = wire[i];
    }
  }
  return int(k);
}

// Returns 0 even when no board is connected; kxJvsGetNodes tells that case by 0 nodes. A second
// call without kxJvsExit returns -1 and leaves the running state alone.
int kxJvsInit() {
  {
    std::lock_guard<std::mutex> lk(g_jvs_mutex);
    if (g_jvs.initialized) return -1;
    // The callback is carried over the memset, so it may be registered before the library is
    // started.
    KX_JVS_MAKER_FUNC maker = g_jvs.maker;
    std::memset(&g_jvs, 0, sizeof g_jvs);
    g_jvs.maker = maker;
    if (!kxLibIsBasebdAvailable() || !alloc_slots()) return -1;
  }
  // The lock has been released by the end of the block above, because bus_start sends and receives
  // through functions that take it.
  int n = bus_start();
  std::lock_guard<std::mutex> lk(g_jvs_mutex);
  if (n < 0) {
    free_slots();
    return -1;
  }
  g_jvs.nodes = n;
  g_jvs.initialized = true;
  return 0;
}

int kxJvsExit() {
  std::lock_guard<std::mutex> lk(g_jvs_mutex);
  if (!g_jvs.initialized) return KX_JVS_ERR_NOINIT;
  free_slots();
  g_jvs.initialized = false;
  g_jvs.nodes = 0;
  return 0;
}

bool kxJvsCheckInit() {
  std::lock_guard<std::mutex> lk(g_jvs_mutex);
  return g_jvs.initialized;
}

int kxJvsGetNodes() {
  std::lock_guard<std::mutex> lk(g_jvs_mutex);
  return g_jvs.initialized ? g_jvs.nodes : KX_JVS_ERR_NOINIT;
}

int kxJvsBusySlots() {
  std::lock_guard<std::mutex> lk(g_jvs_mutex);
  int n = 0;
  for (const Slot& s : g_jvs.slot) n += s.busy;
  return n;
}

int kxJvsSendRequest(const KX_JVS_REQ* req) {
  if (!req) return KX_JVS_ERR_ARG;
  if (req->PacketLen < 4 || req->PacketLen > 256) return KX_JVS_ERR_ARG;
  bool bus_only = true;
  // An index of 0 ends the command list. It can't be a real position, since the first command sits
  // at offset 3, after sync, node and length.
  for (int i = 0; i < 256 && req->CommandIndex[i]; ++i) {
    u8 c = req->CommandIndex[i] < req->PacketLen ? req->Packet[req->CommandIndex[i]] : 0;
    // Requests holding nothing but reset and address commands may go out before initialization is
    // complete, which bus_start needs.
    if (c != 0xF0 && c != 0xF1) bus_only = false;
  }
  u8 wire[256];
  int n = kxJvsEscape(req->Packet, req->PacketLen, wire, 255);
  if (n < 0) return n;
  std::lock_guard<std::mutex> lk(g_jvs_mutex);
  if (!g_jvs.slots_ready || (!bus_only && !g_jvs.initialized)) return KX_JVS_ERR_NOINIT;
  for (Slot& s : g_jvs.slot) {
    if (s.busy) continue;
    // The slot is marked busy only once the command has been accepted, so a failure here or in the
    // next call leaves it free.
    if (bcShmCopyTo(s.req_off, wire, u32(n)) != n) return KX_JVS_ERR_BUS;
    int h = bcCmdJvsUpdateReq(s.req_off, u32(n), s.ans_off, 256);
    if (h < 0) return map_bc(h);
    s.busy = true;
    s.node = req->Node;
    s.handle = h;
    s.order = g_jvs.sent_count++;
    kxTimerGet(&s.sent);
    return 0;
  }
  // All the slots are waiting for answers.
  return KX_JVS_ERR_BUS;
}

// The slot is matched by node alone, and the answer is decoded against the req given here. With
// several requests out to one node, pass them in the order they were sent. KX_JVS_PENDING keeps
// the request waiting; any other result of the board command frees the slot, so an answer can be
// fetched once.
int kxJvsRecvAcknowledge(const KX_JVS_REQ* req, KX_JVS_ACK* ack) {
  if (!req || !ack) return KX_JVS_ERR_ARG;
  u8 wire[256];
  u32 len = 0;
  {
    std::lock_guard<std::mutex> lk(g_jvs_mutex);
    // The node's oldest request first, whichever channel it took (a channel
    // freed under a waiting request takes the next one): a node's answers
    // are decoded in the order they were asked for, so a coin counter never
    // reads as run backwards.
    Slot* s = nullptr;
    for (Slot& x : g_jvs.slot)
      if (x.busy && x.node == req->Node && (!s || i32(x.order - s->order) < 0)) s = &x;
    if (!s) return KX_JVS_ERR_NOREQ;
    u32 off = 0;
    int r = bcCmdJvsUpdateRet(s->handle, &off, &len);
    if (r == 0) {
      // A request its node never answered would hold the node's first slot
      // for ever, and every later answer would wait behind it: past the
      // answer time-out it is dropped as a bus failure. The broadcasts of
      // the bus start-up, which no node answers, are waited for there.
      KX_TIME now;
      if (req->Node == 0xFF || kxTimerDiffUsec(&s->sent, kxTimerGet(&now)) <= KX_JVS_ANSWER_TIMEOUT_US)
        return KX_JVS_PENDING;
    }
    s->busy = false;
    s->handle = -1;
    // Still unanswered here means the time limit above has passed.
    if (r == 0) return KX_JVS_ERR_BUS;
    if (r < 0) return map_bc(r);
    if (len > 256) len = 256;  // never more than the answer area
    if (len && bcShmCopyFrom(wire, s->ans_off, len) != long(len)) return KX_JVS_ERR_BUS;
  }
  if (len == 0 || wire[0] != 0xE0) {
    JVS_DBG("Ack SYNC Code Error\n");
    return KX_JVS_ERR_FRAME;
  }
  int n = kxJvsUnescape(wire, len, ack->Packet, sizeof ack->Packet);
  if (n < 0) return KX_JVS_ERR_FRAME;
  ack->PacketLen = u32(n);
  // Called after the lock is released, because the decoder takes the same mutex to fetch the maker
  // callback.
  return kxJvsDecodeAcknowledge(req, ack);
}

// Checks the frame and walks the reports in command order, storing in ReportIndex where each one
// starts. An answer to one status-only command could be E0 00 03 01 01 05: length 3 covers the
// frame status, the report and the sum, and 00 + 03 + 01 + 01 = 05. The report is then at 4 and
// the sum at 5.
int kxJvsDecodeAcknowledge(const KX_JVS_REQ* req, KX_JVS_ACK* ack) {
  if (!req || !ack) return KX_JVS_ERR_ARG;
  std::memset(ack->ReportIndex, 0, sizeof ack->ReportIndex);
  const u32 n = ack->PacketLen;
  const u8* p = ack->Packet;
  if (n < 5 || n > 256 || p[0] != 0xE0) return KX_JVS_ERR_FRAME;
  // The frame ends where its length byte says; bytes after it are ignored.
  const u32 flen = u32(p[2]) + 3;
  if (flen < 5 || flen > n) return KX_JVS_ERR_FRAME;
  ack->PacketLen = flen;
  u8 sum = 0;
  for (u32 i = 1; i + 1 < flen; ++i) sum = u8(sum + p[i]);
  if (sum != p[flen - 1] || p[3] != 1) return KX_JVS_ERR_FRAME;

  // Every report must read as asked: a report whose status is not normal, or
  // reports that do not end exactly at the sum (a board answering more than
  // was asked puts every later report at the wrong place), fail the answer.
  const u32 end = flen - 1;  // the sum byte
  u32 pos = 4;
  bool all_normal = true;
  for (int i = 0; i < 256 && req->CommandIndex[i]; ++i) {
    const u32 ci = req->CommandIndex[i];
    if (ci >= req->PacketLen) return KX_JVS_ERR_ARG;
    const u8 code = req->Packet[ci];
    // These codes bring no report, so the position doesn't move.
    if (code == 0x2F || code == 0xF0 || code == 0xF2) {
      ack->ReportIndex[i] = u8(pos);
      continue;
    }
    if (pos >= end) return KX_JVS_ERR_FRAME;  // a report past the frame
    ack->ReportIndex[i] = u8(pos);
    const u8 status = p[pos];
    // A bad status is remembered instead of returned at once. The walk goes on, so ReportIndex
    // gets filled and each command's own status can still be asked for after KX_JVS_ERR_REPORT.
    all_normal = all_normal && status == 1;
    if ((code == 0x10 || code == 0x15) && status == 1) {
      // Steps over the status, then the text and its closing zero. With the status at 4 and two
      // characters of text, the zero is at 7 and the next report at 8.
      ++pos;
      while (pos < end && p[pos] != 0) ++pos;
      if (pos >= end) return KX_JVS_ERR_FRAME;
      ++pos;
    } else if (code == 0x14 && status == 1) {
      // Entries are four bytes long and only their first byte is tested, so a zero among the
      // parameters doesn't end the list.
      ++pos;
      while (pos < end && p[pos] != 0) pos += 4;
      if (pos >= end) return KX_JVS_ERR_FRAME;
      ++pos;
    } else if (is_maker_code(code)) {
      KX_JVS_MAKER_FUNC fn;
      {
        // The pointer is copied under the lock and called after it is released, so the callback
        // can use functions of this library that lock.
        std::lock_guard<std::mutex> lk(g_jvs_mutex);
        fn = g_jvs.maker;
      }
      if (!fn) return KX_JVS_ERR_NOMAKER;
      // The callback sees the request from its command code up to the sum, and the answer from the
      // report's status up to the sum. It returns the report's length with the status included; a
      // negative value counts as one byte.
      int l = fn(&req->Packet[ci], int(req->PacketLen - 1 - ci), &p[pos], int(end - pos));
      pos += l < 0 ? 1u : u32(l);
    } else {
      // A report with an abnormal status consists of the status byte alone.
      pos += status == 1 ? req->ReportLen[i] : 1u;
    }
    if (pos > end) return KX_JVS_ERR_FRAME;
  }
  if (pos != end) return KX_JVS_ERR_FRAME;
  return all_normal ? 0 : KX_JVS_ERR_REPORT;
}

int kxJvsGetSense(u32* sense) {
  u32 s = 0;
  if (bcCmdJvsSense(&s) <= 0) return -1;
  if (sense) *sense = s;
  return 0;
}

// Packets.

int kxJvspClearPacket(KX_JVS_REQ* req, u8 node) {
  if (!req) return KX_JVS_ERR_ARG;
  std::memset(req, 0, sizeof *req);
  req->Node = node;
  return 0;
}

// Appends a command over the old sum byte, then renews the length and the sum. For an empty packet
// to node 0xFF, the bytes F0 D9 give E0 FF 03 F0 D9 CB. The work is done in a local copy and
// stored at the end, so an error leaves the request as it was.
int kxJvspAddCommand(KX_JVS_REQ* req, const u8* bytes, u32 length) {
  if (!req || !bytes || length == 0) return KX_JVS_ERR_ARG;
  u8 pk[256];
  u32 len = req->PacketLen;
  if (len < 4) {
    // The length starts at 1 because it counts the sum byte.
    pk[0] = 0xE0, pk[1] = req->Node, pk[2] = 1;
    len = 4;
  } else {
    if (len > 256) return KX_JVS_ERR_ARG;
    std::memcpy(pk, req->Packet, len);
  }
  int slot = 0;
  while (slot < 255 && req->CommandIndex[slot]) ++slot;
  // The last index entry stays 0 so that the list keeps its end mark.
  if (slot >= 255) return KX_JVS_ERR_LONG;
  const u32 at = len - 1;  // where the sum byte was
  const u32 nlen = len + length;
  if (nlen > 256 || u32(pk[2]) + length > 255) return KX_JVS_ERR_LONG;
  std::memcpy(pk + at, bytes, length);
  pk[2] = u8(pk[2] + length);
  u8 sum = 0;
  for (u32 i = 1; i + 1 < nlen; ++i) sum = u8(sum + pk[i]);
  pk[nlen - 1] = sum;
  // Same 255-byte wire limit as in kxJvsSendRequest, so a packet that grows too long through
  // escaping is refused while it is being built.
  if (escaped_size(pk, nlen) > 255) return KX_JVS_ERR_LONG;
  std::memcpy(req->Packet, pk, nlen);
  req->PacketLen = nlen;
  req->CommandIndex[slot] = u8(at);
  req->ReportLen[slot] = expected_report(bytes, length);
  return 0;
}

// Finds the first command with this code. If a request holds the same code twice, the answer
// functions built on this reach only the first report.
int kxJvspCheckCommand(const KX_JVS_REQ* req, u8 code) {
  if (!req) return KX_JVS_ERR_ARG;
  for (int i = 0; i < 256 && req->CommandIndex[i]; ++i) {
    u32 ci = req->CommandIndex[i];
    if (ci < req->PacketLen && req->Packet[ci] == code) return i;
  }
  return KX_JVS_ERR_NOCMD;
}

// Gives the command's index and the offset of its status byte. Both are also set when the result
// is KX_JVS_ERR_REPORT.
int kxJvspCheckAcknowledge(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8 code, int* index, int* position) {
  if (!req || !ack) return KX_JVS_ERR_ARG;
  int i = kxJvspCheckCommand(req, code);
  if (i < 0) return i;
  u32 pos = ack->ReportIndex[i];
  // Offsets below 4 lie in the header, which includes the 0 of an entry that was never decoded;
  // the status must also lie before the sum.
  if (pos < 4 || ack->PacketLen > 256 || pos + 1 >= ack->PacketLen) return KX_JVS_ERR_FRAME;
  if (index) *index = i;
  if (position) *position = int(pos);
  return ack->Packet[pos] == 1 ? 0 : KX_JVS_ERR_REPORT;
}

int kxJvspReqReset(KX_JVS_REQ* req) { return add(req, {0xF0, 0xD9}); }
int kxJvspReqAddressSet(KX_JVS_REQ* req, u8 a) { return add(req, {0xF1, a}); }
int kxJvspReqIoId(KX_JVS_REQ* req) { return add(req, {0x10}); }
int kxJvspReqCommandRevision(KX_JVS_REQ* req) { return add(req, {0x11}); }
int kxJvspReqJvRevision(KX_JVS_REQ* req) { return add(req, {0x12}); }
int kxJvspReqTransVersion(KX_JVS_REQ* req) { return add(req, {0x13}); }
int kxJvspReqNodeFunctionInfo(KX_JVS_REQ* req) { return add(req, {0x14}); }
// Sends exactly length bytes after the code. No closing zero is added, so count it in length if it
// has to go out.
int kxJvspReqMainId(KX_JVS_REQ* req, const char* text, u32 length) {
  if (!text || length > 250) return KX_JVS_ERR_ARG;
  u8 b[256];
  b[0] = 0x15;
  std::memcpy(b + 1, text, length);
  return kxJvspAddCommand(req, b, length + 1);
}
int kxJvspReqSwInput(KX_JVS_REQ* req, u8 players, u8 bytes) { return add(req, {0x20, players, bytes}); }
int kxJvspReqCoinInput(KX_JVS_REQ* req, u8 slots) { return add(req, {0x21, slots}); }
int kxJvspReqAnalogInput(KX_JVS_REQ* req, u8 ch) { return add(req, {0x22, ch}); }
int kxJvspReqRotaryInput(KX_JVS_REQ* req, u8 ch) { return add(req, {0x23, ch}); }
int kxJvspReqKeyCodeInput(KX_JVS_REQ* req) { return add(req, {0x24}); }
int kxJvspReqDispPosInput(KX_JVS_REQ* req, u8 ch) { return add(req, {0x25, ch}); }
int kxJvspReqGeneralSwInput(KX_JVS_REQ* req, u8 bytes) { return add(req, {0x26, bytes}); }
int kxJvspReqPayoutBalance(KX_JVS_REQ* req, u8 slot) { return add(req, {0x2E, slot}); }
int kxJvspReqCoinDecrement(KX_JVS_REQ* req, u8 slot, u16 c) {
  // Amounts go out high byte first: 0x0102 is sent as 01 02.
  return add(req, {0x30, slot, u8(c >> 8), u8(c)});
}
int kxJvspReqPayoutIncrement(KX_JVS_REQ* req, u8 slot, u16 c) {
  return add(req, {0x31, slot, u8(c >> 8), u8(c)});
}
int kxJvspReqCoinIncrement(KX_JVS_REQ* req, u8 slot, u16 c) {
  return add(req, {0x35, slot, u8(c >> 8), u8(c)});
}
int kxJvspReqPayoutDecrement(KX_JVS_REQ* req, u8 slot, u16 c) {
  return add(req, {0x36, slot, u8(c >> 8), u8(c)});
}
int kxJvspReqGeneralOutput2(KX_JVS_REQ* req, u8 a, u8 b) { return add(req, {0x37, a, b}); }
int kxJvspReqGeneralOutput3(KX_JVS_REQ* req, u8 a, u8 b) { return add(req, {0x38, a, b}); }

namespace {
// length is the count the board sees and size the number of data bytes; they differ where one unit
// takes more than a byte.
int add_len(KX_JVS_REQ* req, u8 code, u8 length, const u8* data, u32 size) {
  if (!data && size) return KX_JVS_ERR_ARG;
  if (size > 250) return KX_JVS_ERR_LONG;
  u8 b[256];
  b[0] = code;
  b[1] = length;
  if (size) std::memcpy(b + 2, data, size);
  return kxJvspAddCommand(req, b, size + 2);
}
}  // namespace

int kxJvspReqGeneralOutput1(KX_JVS_REQ* req, u8 length, const u8* data) {
  return add_len(req, 0x32, length, data, length);
}
int kxJvspReqAnalogOutput(KX_JVS_REQ* req, u8 channels, const u8* data) {
  // Two bytes per channel: three channels send a count of 3 and 6 data bytes.
  return add_len(req, 0x33, channels, data, 2u * channels);
}
int kxJvspReqCharacterOutput(KX_JVS_REQ* req, u8 length, const u8* data) {
  return add_len(req, 0x34, length, data, length);
}
// The bytes start with the command code itself. If that is a maker code, decoding the answer needs
// a callback set through kxJvspAckSetMakerUnique.
int kxJvspReqMakerUnique(KX_JVS_REQ* req, const u8* bytes, u32 length) {
  return kxJvspAddCommand(req, bytes, length);
}

// Puts four queries in one packet, read back together by kxJvspAckNodeInfo. After an error the
// commands already added remain in the request.
int kxJvspReqNodeInfo(KX_JVS_REQ* req) {
  int r;
  if ((r = kxJvspReqCommandRevision(req)) != 0) return r;
  if ((r = kxJvspReqJvRevision(req)) != 0) return r;
  if ((r = kxJvspReqTransVersion(req)) != 0) return r;
  return kxJvspReqNodeFunctionInfo(req);
}

// Asks for just the inputs the board has reported. With none available nothing is added, and a
// freshly cleared packet is then too short for kxJvsSendRequest.
int kxJvspReqNodeInput(KX_JVS_REQ* req, const KX_JVS_NODE_INFO* info) {
  if (!req || !info) return KX_JVS_ERR_ARG;
  const auto& f = info->NodeFunctionInfo;
  int r = 0;
  // Buttons are rounded up to whole bytes: 13 buttons give (13 + 7) / 8 = 2.
  if (f.sw_in.bAvailable && (r = kxJvspReqSwInput(req, f.sw_in.Player, u8((f.sw_in.Button + 7) / 8))) != 0)
    return r;
  if (f.coin_in.bAvailable && (r = kxJvspReqCoinInput(req, f.coin_in.Slot)) != 0) return r;
  if (f.analog_in.bAvailable && (r = kxJvspReqAnalogInput(req, f.analog_in.Channel)) != 0) return r;
  if (f.rotary_in.bAvailable && (r = kxJvspReqRotaryInput(req, f.rotary_in.Channel)) != 0) return r;
  if (f.keycode_in.bAvailable && (r = kxJvspReqKeyCodeInput(req)) != 0) return r;
  return 0;
}

// Answers.

namespace {
// The report position and the request bytes of a command, with the report
// bounded by the frame: bytes [pos, pos + need) must lie before the sum.
int report(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8 code, u32 need, int* pos, const u8** cmd) {
  int idx = 0;
  int r = kxJvspCheckAcknowledge(req, ack, code, &idx, pos);
  if (r != 0) return r;
  // need includes the status byte. With PacketLen 10 the sum is at 9, so a report at 4 may have up
  // to 5 bytes.
  if (u32(*pos) + need > ack->PacketLen - 1) return KX_JVS_ERR_FRAME;
  if (cmd) *cmd = &req->Packet[req->CommandIndex[idx]];
  return 0;
}
int one_byte(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8 code, u8* out) {
  int pos;
  int r = report(req, ack, code, 2, &pos, nullptr);
  // out may be null, which leaves just the check of the report.
  if (r == 0 && out) *out = ack->Packet[pos + 1];
  return r;
}
}  // namespace

int kxJvspAckStatus(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8 code) {
  return kxJvspCheckAcknowledge(req, ack, code, nullptr, nullptr);
}
int kxJvspAckAddressSet(const KX_JVS_REQ* req, const KX_JVS_ACK* ack) {
  return kxJvspAckStatus(req, ack, 0xF1);
}
int kxJvspAckMainId(const KX_JVS_REQ* req, const KX_JVS_ACK* ack) { return kxJvspAckStatus(req, ack, 0x15); }
int kxJvspAckCoinDecrement(const KX_JVS_REQ* req, const KX_JVS_ACK* ack) {
  return kxJvspAckStatus(req, ack, 0x30);
}
int kxJvspAckGeneralOutput1(const KX_JVS_REQ* req, const KX_JVS_ACK* ack) {
  return kxJvspAckStatus(req, ack, 0x32);
}

// text must have room for 256 bytes, 255 characters and the zero. A longer name is cut and
// returned with KX_JVS_ERR_BUS.
int kxJvspAckIoId(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, char* text) {
  if (!text) return KX_JVS_ERR_ARG;
  int pos;
  int r = report(req, ack, 0x10, 1, &pos, nullptr);
  if (r != 0) return r;
  u32 end = ack->PacketLen - 1, i = u32(pos) + 1, k = 0;
  while (i < end && ack->Packet[i] != 0 && k < 255) text[k++] = char(ack->Packet[i++]);
  text[k] = 0;
  return (i < end && ack->Packet[i] == 0) ? 0 : KX_JVS_ERR_BUS;
}

int kxJvspAckCommandRevision(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8* out) {
  return one_byte(req, ack, 0x11, out);
}
int kxJvspAckJvRevision(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8* out) {
  return one_byte(req, ack, 0x12, out);
}
int kxJvspAckTransVersion(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8* out) {
  return one_byte(req, ack, 0x13, out);
}
int kxJvspAckKeyCodeInput(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8* out) {
  return one_byte(req, ack, 0x24, out);
}

// Reads the list of four-byte entries, a function code and three parameters, until a zero code.
// The old contents are cleared first, so after an error info holds just the entries read up to
// then. An entry 01 02 0D 00 fills sw_in from a = 2 and b = 13.
int kxJvspAckNodeFunctionInfo(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, KX_JVS_NODE_INFO* info) {
  if (!info) return KX_JVS_ERR_ARG;
  int pos;
  int r = report(req, ack, 0x14, 1, &pos, nullptr);
  if (r != 0) return r;
  auto& f = info->NodeFunctionInfo;
  std::memset(&f, 0, sizeof f);
  const u32 end = ack->PacketLen - 1;
  for (u32 i = u32(pos) + 1;; i += 4) {
    if (i >= end) return KX_JVS_ERR_FRAME;
    const u8 code = ack->Packet[i];
    if (code == 0) return 0;
    if (i + 4 > end) return KX_JVS_ERR_FRAME;
    const u8 a = ack->Packet[i + 1], b = ack->Packet[i + 2], c = ack->Packet[i + 3];
    switch (code) {
      case 1:
        f.sw_in = {1, a, b};
        break;
      case 2:
        f.coin_in = {1, a};
        break;
      case 3:
        f.analog_in = {1, a, b};
        break;
      case 4:
        f.rotary_in = {1, a};
        break;
      case 5:
        f.keycode_in = {1};
        break;
      case 6:
        f.disp_pos_in = {1, a, b, c};
        break;
      case 7:
        f.general_sw_in = {1, a, b};
        break;
      case 16:
        f.card_sys = {1, a};
        break;
      case 17:
        f.medal_hop = {1, a};
        break;
      case 18:
        f.general_driver = {1, a};
        break;
      case 19:
        f.analog_out = {1, a};
        break;
      case 20:
        f.character_out = {1, a, b, c};
        break;
      case 21:
        f.backup = {1};
        break;
      default:
        // An unknown function code fails the whole list instead of being skipped.
        return KX_JVS_ERR_BUS;
    }
  }
}

// Players count from 0, and 255 asks for the single byte that comes before the players' data.
int kxJvspAckSwInput(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8 player, u8 bytes, u8* out) {
  if (!out) return KX_JVS_ERR_ARG;
  int pos;
  const u8* cmd;
  int r = report(req, ack, 0x20, 2, &pos, &cmd);
  if (r != 0) return r;
  if (player == 255) {
    out[0] = ack->Packet[pos + 1];
    return 0;
  }
  const u8 players = cmd[1], bpp = cmd[2];
  if (player >= players) return KX_JVS_ERR_ARG;
  // Copies no more than was requested per player, so bytes of out beyond that keep their old
  // contents.
  const u32 n = bytes < bpp ? bytes : bpp;
  // With the status at 4 and two bytes per player, player 1 starts at 4 + 2 + 1 * 2 = 8.
  const u32 at = u32(pos) + 2 + u32(player) * bpp;
  if (at + n > ack->PacketLen - 1) return KX_JVS_ERR_FRAME;
  std::memcpy(out, &ack->Packet[at], n);
  return 0;
}

namespace {
// Fetches a pair of bytes from a report of two-byte items, in wire order. index counts from 0 and
// is checked against the number of items in the request; at is the distance from the status byte.
int two_bytes(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8 code, u32 index, u32 count, u32 at, u8* out) {
  if (!out) return KX_JVS_ERR_ARG;
  int pos;
  const u8* cmd;
  int r = report(req, ack, code, 1, &pos, &cmd);
  if (r != 0) return r;
  if (index >= cmd[1] || index >= count) return KX_JVS_ERR_ARG;
  const u32 p = u32(pos) + at;
  if (p + 2 > ack->PacketLen - 1) return KX_JVS_ERR_FRAME;
  out[0] = ack->Packet[p];
  out[1] = ack->Packet[p + 1];
  return 0;
}
}  // namespace

int kxJvspAckCoinInput(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8 slot, u8* out) {
  if (slot < 1) return KX_JVS_ERR_ARG;
  // Coin slots count from 1: slot 1 becomes index 0 at distance 1, and slot 2 index 1 at distance
  // 3.
  return two_bytes(req, ack, 0x21, slot - 1u, 255, 2u * slot - 1, out);
}
int kxJvspAckAnalogInput(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8 ch, u8* out) {
  return two_bytes(req, ack, 0x22, ch, 255, 2u * ch + 1, out);
}
int kxJvspAckRotaryInput(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8 ch, u8* out) {
  return two_bytes(req, ack, 0x23, ch, 255, 2u * ch + 1, out);
}

namespace {
int copy_after_status(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8 code, u32 n, u8* out) {
  if (!out) return KX_JVS_ERR_ARG;
  int pos;
  int r = report(req, ack, code, n + 1, &pos, nullptr);
  if (r == 0) std::memcpy(out, &ack->Packet[pos + 1], n);
  return r;
}
}  // namespace

int kxJvspAckDispPosInput(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8* out4) {
  return copy_after_status(req, ack, 0x25, 4, out4);
}
int kxJvspAckGeneralSwInput(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8* out) {
  int idx;
  int r = kxJvspCheckAcknowledge(req, ack, 0x26, &idx, nullptr);
  if (r != 0) return r;
  // One byte more than the request asked for, so out must hold that many: a request for 2 copies
  // 3.
  u32 n = u32(req->Packet[req->CommandIndex[idx] + 1]) + 1;
  return copy_after_status(req, ack, 0x26, n, out);
}
int kxJvspAckPayoutBalance(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8* out4) {
  return copy_after_status(req, ack, 0x2E, 4, out4);
}

// Expects the answer to a kxJvspReqNodeInfo request. It stops at the first failure, with the
// fields before it already filled in.
int kxJvspAckNodeInfo(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, KX_JVS_NODE_INFO* info) {
  if (!info) return KX_JVS_ERR_ARG;
  int r;
  if ((r = kxJvspAckCommandRevision(req, ack, &info->CommandRevision)) != 0) return r;
  if ((r = kxJvspAckJvRevision(req, ack, &info->JvRevision)) != 0) return r;
  if ((r = kxJvspAckTransVersion(req, ack, &info->TransVersion)) != 0) return r;
  return kxJvspAckNodeFunctionInfo(req, ack, info);
}

// The callback stays registered through kxJvsExit and a new kxJvsInit. Null removes it, after
// which a maker command's answer gives KX_JVS_ERR_NOMAKER.
int kxJvspAckSetMakerUnique(KX_JVS_MAKER_FUNC fn) {
  std::lock_guard<std::mutex> lk(g_jvs_mutex);
  g_jvs.maker = fn;
  return 0;
}
