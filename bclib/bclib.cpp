/*
 * Talks to a baseboard through the driver opened by bcLibInit, which also picks one of two command
 * interfaces from the driver version. A command is a record of eight words: bcSendBaseCommand
 * turns it into a handle and bcWaitAck turns the handle into a result and up to six data words. On
 * the older interface both pass the work to a table of slots, and the handle is a slot number.
 * Bulk data travels through a shared-memory window whose space bcShmAlloc hands out as offsets, so
 * a typical call allocates, sends, waits, copies and frees. bcLibInit must come first, since it
 * opens the driver and builds the block list.
 */
#include "bclib/bclib.h"

#include <sys/time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/lbb.h"

namespace {

// The managed range starts above zero, which lets bcShmAlloc use offset 0 to mean failure.
constexpr u32 kShmStart = 4096;
constexpr u32 kShmSize = 0x7F000;
constexpr u32 kShmBoardBase = 0xF00000;
constexpr int kOldSlots = 128;

struct ShmBlock {
  u32 offset;
  u32 size;
  bool used;
};

// One outstanding command of the older interface. busy runs from the send until the answer is
// collected or bcCmdUnlock is called; answer keeps the whole record, with the result in word 1 and
// data from word 2.
struct OldSlot {
  bool busy;
  bool answered;
  timeval sent;
  u32 answer[8];
};

struct BcContext {
  int fd = -1;
  u32 version = 0;
  bool new_interface = true;
  u32 log_mask = 0;
  u32 ack_timeout_us = 10u * 1000 * 1000;
  std::vector<ShmBlock> blocks;  // in offset order; the last is the end marker
  OldSlot slots[kOldSlots];
};

BcContext g_bc;
// These mutexes are not recursive: a function holding one must not call another that takes the
// same one. The first covers commands and slots, the second the block list and the window
// position, the third SRAM copies.
std::mutex g_cmd_mutex, g_shm_mutex, g_sram_mutex;
timeval g_times[256];

u64 now_us() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return u64(tv.tv_sec) * 1000000u + u64(tv.tv_usec);
}

// The end marker is flagged as used and has size 0, so it can be neither handed out nor merged
// into a free neighbour.
void shm_reset() {
  g_bc.blocks.clear();
  g_bc.blocks.push_back({kShmStart, kShmSize, false});
  g_bc.blocks.push_back({kShmStart + kShmSize, 0, true});  // end marker
}

// Pads the record with zeros to eight words, since the driver call takes a full record; words past
// the eighth are dropped.
int send_words(std::initializer_list<u32> words) {
  u32 rec[8] = {};
  int i = 0;
  for (u32 w : words) {
    if (i < 8) rec[i++] = w;
  }
  return bcSendBaseCommand(rec);
}

// Polls a single time: 0x100 stops the wait loop after one pass, so 0 means the answer is not
// there yet and the caller should ask again later.
int ret_once(int handle, u32* out, u32 nwords) { return bcWaitAck(handle, out, 0x100 | (nwords & 7)); }

void sleep_ms(u32 ms) { usleep(ms * 1000); }

// Reads the 64 KiB flash parameter block; false on any failure.
bool read_param_block(u32 off, std::vector<u8>* block) {
  // The board copies its flash into the shared block first; only after the acknowledgement does
  // the window hold the data to read back.
  int h = bcCmdMemReadReq(off, platform::LbbStandIn::kFlashBlockAdr, 0x10000);
  if (h < 0 || bcCmdMemReadRet(h) <= 0) return false;
  block->assign(0x10000, 0);
  return bcShmCopyFrom(block->data(), off, 0x10000) == 0x10000;
}

bool write_param_block(u32 off, const std::vector<u8>& block) {
  if (bcShmCopyTo(off, block.data(), u32(block.size())) != long(block.size())) return false;
  return bcCmdSysFlashWrite(platform::LbbStandIn::kFlashParamAdr, off, u32(block.size()), 0) > 0;
}

// The boot line with its board address replaced: every other field (boot
// device and path, host, user, password, target name) stays byte for byte.
std::string boot_line_with_address(const std::string& old, const BC_NETWORK_PROPERTY& p) {
  const u8* ip = reinterpret_cast<const u8*>(&p.m_IpAddress);
  const u8* mk = reinterpret_cast<const u8*>(&p.m_SubnetMask);
  char e[64];
  std::snprintf(e, sizeof e, "e=%u.%u.%u.%u:%02x%02x%02x%02x", ip[0], ip[1], ip[2], ip[3], mk[0], mk[1],
                mk[2], mk[3]);
  std::vector<std::string> tok;
  size_t i = 0;
  while (i < old.size()) {
    size_t j = old.find(' ', i);
    if (j == std::string::npos) j = old.size();
    // Empty pieces are skipped, so runs of spaces shrink to one when the line is joined again.
    if (j > i) tok.push_back(old.substr(i, j - i));
    i = j + 1;
  }
  bool done = false;
  for (std::string& t : tok) {
    if (t.compare(0, 2, "e=") == 0) {
      t = e;
      done = true;
    }
  }
  // Without an old address field the new one goes right after the last "h=" field, or at the end
  // if there is none: "a h=1 u=b" becomes "a h=1 e=... u=b".
  if (!done) {
    size_t at = tok.size();
    for (size_t k = 0; k < tok.size(); ++k)
      if (tok[k].compare(0, 2, "h=") == 0) at = k + 1;
    tok.insert(tok.begin() + long(at), e);
  }
  std::string line;
  for (size_t k = 0; k < tok.size(); ++k) {
    if (k) line += ' ';
    line += tok[k];
  }
  return line;
}

// Or-ing address and size tests both for a multiple of 4 at once: 64 and 12 pass, 64 and 6 do not.
// The memory pointer must be aligned too, so callers pass alignas(4) buffers.
int sram_copy(unsigned long req, u32 adr, void* mem, u32 size) {
  if ((adr | size) % 4 != 0 || (reinterpret_cast<uintptr_t>(mem) % 4) != 0) return -1;
  std::lock_guard<std::mutex> lk(g_sram_mutex);
  platform::LbbSramCopy c{adr, mem, size};
  if (platform::lbb_ioctl(g_bc.fd, req, &c) != 0) return BC_ERR_DRIVER;
  return int(size);
}

// Takes the result of a Req call directly, so a failed send (negative handle) turns into false
// without waiting.
int wait_bool(int h) {
  if (h < 0) return 0;
  return bcWaitAck(h, nullptr, 0) > 0;
}

}  // namespace

// Returns 1 on success and 0 on failure, and does nothing when the driver is already open. The
// descriptor must be stored before the interface is chosen, because that step may already read
// from the driver.
int bcLibInit() {
  if (g_bc.fd >= 0) return 1;
  g_bc.fd = platform::lbb_open("/dev/lbb");
  if (g_bc.fd < 0) return 0;
  u8 v[4] = {};
  // A failed version query counts as version 0, which selects the older interface.
  if (platform::lbb_ioctl(g_bc.fd, platform::LBB_IOC_VERSION, v) != 0) std::memset(v, 0, 4);
  // The first byte is the most significant: 00 15 00 00 (hex) gives 0x00150000, whose upper half
  // 0x15 is the lowest that selects the new interface.
  g_bc.version = u32(v[0]) << 24 | u32(v[1]) << 16 | u32(v[2]) << 8 | v[3];
  bcChangeDriverInterface(g_bc.version);
  bcShmInit();
  if (platform::lbb_ioctl(g_bc.fd, platform::LBB_IOC_RESET_SHM, nullptr) != 0) {
    platform::lbb_close(g_bc.fd);
    g_bc.fd = -1;
    return 0;
  }
  if (!g_bc.new_interface) bcCleanUpTargetCommandArea();
  return 1;
}

// Setting the descriptor to -1 makes later sends fail with BC_ERR_SEND and allows bcLibInit to
// open again. With the block list emptied, bcShmAlloc returns 0 until the next bcShmInit.
int bcLibExit() {
  if (g_bc.fd >= 0) platform::lbb_close(g_bc.fd);
  g_bc.fd = -1;
  bcShmExit();
  return 1;
}

u32 bcGetDriverVersion() { return g_bc.version; }
// Only the upper halves count, so 0x00150001 satisfies a demand for 0x00150003.
bool bcCheckDriverVersion(u32 a, u32 b) { return (a >> 16) >= (b >> 16); }
bool bcIsNewInterface() { return g_bc.new_interface; }

// Choosing the older interface also throws away pending records and clears the slot table, so
// slots handed out earlier are no longer valid.
int bcChangeDriverInterface(u32 version) {
  g_bc.new_interface = (version >> 16) >= 0x15;
  if (!g_bc.new_interface) {
    bcCleanUpTargetCommandArea();
    bcLibInitOld();
  }
  return g_bc.new_interface ? 1 : 0;
}

// Reads and discards records until the wait finds nothing, a read fails or 1024 are gone. The cap
// keeps a board that never stops sending from holding the caller here. Returns the number
// discarded.
int bcCleanUpTargetCommandArea() {
  int n = 0;
  u32 rec[8];
  while (n < 1024 && platform::lbb_wait_readable(g_bc.fd, 200000) == 1) {
    if (platform::lbb_ioctl(g_bc.fd, platform::LBB_IOC_OLD_READ, rec) != 0) break;
    ++n;
  }
  return n;
}

u32 bcSetAckTimeout(u32 usec) {
  u32 old = g_bc.ack_timeout_us;
  g_bc.ack_timeout_us = usec;
  return old;
}

// Returns a handle of zero or more, or a negative code. Zero is a valid handle, so callers test
// for less than zero.
int bcSendBaseCommand(const u32* record) {
  if (!record || g_bc.fd < 0) return BC_ERR_SEND;
  // This branch must come before the lock, because bcWriteHostCommand takes the same mutex and
  // would deadlock.
  if (!g_bc.new_interface) return bcWriteHostCommand(record);
  std::lock_guard<std::mutex> lk(g_cmd_mutex);
  // The driver writes its reply into the record, so a copy is sent and the caller's words stay
  // intact. A reply of 0x80000005 means accepted with handle 5; without the top bit the command
  // was refused.
  u32 rec[8];
  std::memcpy(rec, record, sizeof rec);
  if (platform::lbb_ioctl(g_bc.fd, platform::LBB_IOC_SEND, rec) != 0) return BC_ERR_SEND;
  if (!(rec[0] & 0x80000000u)) return BC_ERR_SEND;
  return int(rec[0] & 0x7FFFFFFF);
}

// The low three bits of flags give the number of data words wanted and 0x100 asks for a single
// poll. Positive results are success to the callers here, 0 means no answer yet, and negative
// values are errors.
int bcWaitAck(int handle, u32* out, u32 flags) {
  if (handle < 0) {
    bcLog(1, "[%s] ID=%08X\n", "bcWaitAck", u32(handle));
    return BC_ERR_POLL;
  }
  if (!g_bc.new_interface) return bcWaitAckOld(handle, out, flags);
  // The lock is held for the whole wait, so sends and waits from other threads queue up until this
  // one ends.
  std::lock_guard<std::mutex> lk(g_cmd_mutex);
  const u64 start = now_us();
  for (;;) {
    // Rebuilt on each pass, because the poll overwrites the handle with its status.
    u32 rec[8] = {u32(handle)};
    if (platform::lbb_ioctl(g_bc.fd, platform::LBB_IOC_POLL, rec) != 0) return BC_ERR_POLL;
    int result = 0;
    if (rec[0] & 0x80000000u) {
      result = int(rec[1]);
      if (out) {
        u32 n = flags & 7;
        // A count of 0 still copies one word and 7 is cut to 6, since only six words follow the
        // status and result. out therefore needs room for at least one word.
        if (n == 0) n = 1;
        if (n > 6) n = 6;
        std::memcpy(out, &rec[2], n * 4);
      }
    }
    // A zero result is treated as still pending even when the status bit is set, so polling goes
    // on until a non-zero result or the time limit.
    if (result != 0 || (flags & 0x100)) return result;
    if (now_us() - start > g_bc.ack_timeout_us) return BC_ERR_TIMEOUT;
    usleep(50);
  }
}

// Shared memory.

int bcShmInit() {
  std::lock_guard<std::mutex> lk(g_shm_mutex);
  shm_reset();
  return 0;
}

int bcShmExit() {
  std::lock_guard<std::mutex> lk(g_shm_mutex);
  g_bc.blocks.clear();
  return 0;
}

// First fit: takes the first free block that is large enough and splits off what is left. Returns
// the offset, or 0 when the size is out of range or nothing fits.
u32 bcShmAlloc(u32 size) {
  std::lock_guard<std::mutex> lk(g_shm_mutex);
  // Refusing large sizes here also keeps the rounding below from wrapping: 0xFFFFFFFF would round
  // to 0.
  if (size == 0 || size > kShmSize) return 0;
  // Rounds up to a multiple of 16 that is larger than the size: 15 needs 16, 16 needs 32 and 1024
  // needs 1040. Offsets so stay multiples of 16, which satisfies the alignment check in
  // bcCmdMemReadReq.
  u32 need = (size | 15u) + 1;
  for (size_t i = 0; i + 1 < g_bc.blocks.size(); ++i) {
    ShmBlock& b = g_bc.blocks[i];
    if (b.used || b.size < need) continue;
    u32 off = b.offset;
    if (b.size > need) {
      // The insert can move the vector's storage and leave b dangling, so everything read from or
      // written to b is done before it. A first request for 1024 returns 4096 and leaves a free
      // block at 5136.
      ShmBlock rest{b.offset + need, b.size - need, false};
      b.size = need;
      b.used = true;
      g_bc.blocks.insert(g_bc.blocks.begin() + long(i) + 1, rest);
    } else {
      b.used = true;
    }
    return off;
  }
  return 0;
}

// The offset must be exactly one returned by bcShmAlloc; an unknown or already freed one gives
// false and changes nothing.
bool bcShmFree(u32 offset) {
  std::lock_guard<std::mutex> lk(g_shm_mutex);
  for (size_t i = 0; i + 1 < g_bc.blocks.size(); ++i) {
    if (g_bc.blocks[i].offset != offset || !g_bc.blocks[i].used) continue;
    g_bc.blocks[i].used = false;
    // Merging on both sides keeps two free blocks from standing next to each other. The following
    // block goes first, because absorbing it leaves index i valid for the merge with the preceding
    // one.
    if (i + 2 < g_bc.blocks.size() && !g_bc.blocks[i + 1].used) {
      g_bc.blocks[i].size += g_bc.blocks[i + 1].size;
      g_bc.blocks.erase(g_bc.blocks.begin() + long(i) + 1);
    }
    if (i > 0 && !g_bc.blocks[i - 1].used) {
      g_bc.blocks[i - 1].size += g_bc.blocks[i].size;
      g_bc.blocks.erase(g_bc.blocks.begin() + long(i));
    }
    return true;
  }
  return false;
}

// The end marker is counted: 2 after bcShmInit, 3 after one allocation from the fresh list.
int bcShmBlockCount() {
  std::lock_guard<std::mutex> lk(g_shm_mutex);
  return int(g_bc.blocks.size());
}

long bcShmCopyTo(u32 offset, const void* data, u32 length) {
  if (!data || g_bc.fd < 0) return -1;
  // Setting the window and writing must happen under one lock, otherwise another thread could move
  // the window in between and the data would land at its offset.
  std::lock_guard<std::mutex> lk(g_shm_mutex);
  // The offset itself travels in the pointer argument; it is not the address of anything.
  if (platform::lbb_ioctl(g_bc.fd, platform::LBB_IOC_WINDOW, reinterpret_cast<void*>(uintptr_t(offset))) != 0)
    return -1;
  return platform::lbb_write(g_bc.fd, data, length);
}

long bcShmCopyFrom(void* buffer, u32 offset, u32 length) {
  if (!buffer || g_bc.fd < 0) return -1;
  std::lock_guard<std::mutex> lk(g_shm_mutex);
  if (platform::lbb_ioctl(g_bc.fd, platform::LBB_IOC_WINDOW, reinterpret_cast<void*>(uintptr_t(offset))) != 0)
    return -1;
  return platform::lbb_read(g_bc.fd, buffer, length);
}

// Returns 0 when the window cannot be set, which looks the same as a stored zero. Callers that
// must tell them apart should use bcShmCopyFrom and check its length.
u32 bcShmReadl(u32 offset) {
  u32 v = 0;
  bcShmCopyFrom(&v, offset, 4);
  return v;
}
u16 bcShmReadw(u32 offset) {
  u16 v = 0;
  bcShmCopyFrom(&v, offset, 2);
  return v;
}
u8 bcShmReadb(u32 offset) {
  u8 v = 0;
  bcShmCopyFrom(&v, offset, 1);
  return v;
}
long bcShmWritel(u32 offset, u32 v) { return bcShmCopyTo(offset, &v, 4); }
long bcShmWritew(u32 offset, u16 v) { return bcShmCopyTo(offset, &v, 2); }
long bcShmWriteb(u32 offset, u8 v) { return bcShmCopyTo(offset, &v, 1); }

// Backup SRAM.

int bcSramCopyTo(u32 sram_adr, const void* src, u32 size) {
  // The driver structure has one non-const pointer for both directions, hence the cast.
  return sram_copy(platform::LBB_IOC_SRAM_WRITE, sram_adr, const_cast<void*>(src), size);
}

int bcSramCopyFrom(void* dst, u32 sram_adr, u32 size) {
  return sram_copy(platform::LBB_IOC_SRAM_READ, sram_adr, dst, size);
}

// Fills in pieces of at most 4096 bytes: 10000 goes out as 4096, 4096 and 1808. Each piece keeps
// the alignment sram_copy demands. If a piece fails, the earlier ones stay written.
int bcSramSet(u32 sram_adr, u8 byte, u32 size) {
  if ((sram_adr | size) % 4 != 0) return -1;
  alignas(4) u8 chunk[4096];
  std::memset(chunk, byte, sizeof chunk);
  for (u32 done = 0; done < size;) {
    u32 n = size - done < sizeof chunk ? size - done : u32(sizeof chunk);
    int r = bcSramCopyTo(sram_adr + done, chunk, n);
    if (r < 0) return r;
    done += n;
  }
  return int(size);
}

// Commands.

int bcCmdSysInitReq() { return send_words({0x110}); }
// The pattern for the commands below: Req sends and returns a handle, Ret usually polls once and
// returns 0 while the answer is pending, and a call without either suffix waits for the result.
int bcCmdSysInitRet(int handle) { return ret_once(handle, nullptr, 0); }
int bcCmdSysInfoGetReq(u32 offset, u32 size) { return send_words({0x120, offset, size}); }
int bcCmdSysInfoGetRet(int handle) { return ret_once(handle, nullptr, 0); }

bool bcCmdSysInfoGet(BC_SYSTEM_INFO* info) {
  if (!info) return false;
  u32 off = bcShmAlloc(1024);
  if (!off) return false;
  bool ok = false;
  int h = bcCmdSysInfoGetReq(off, 1024);
  if (h >= 0 && bcWaitAck(h, nullptr, 0) > 0 && bcShmCopyFrom(info->raw, off, 240) == 240) {
    // Turns three words in each of the two areas from host order to most significant byte first.
    // On a little-endian host 03 02 01 00 becomes 00 01 02 03.
    for (u32 base : {u32(BC_SYSINFO_FIRM1), u32(BC_SYSINFO_FIRM2)}) {
      for (u32 k = 0; k < 3; ++k) {
        u32 w;
        std::memcpy(&w, info->raw + base + 4 * k, 4);
        u8* b = info->raw + base + 4 * k;
        b[0] = u8(w >> 24), b[1] = u8(w >> 16), b[2] = u8(w >> 8), b[3] = u8(w);
      }
    }
    ok = true;
  }
  bcShmFree(off);
  return ok;
}

// Waits for completion and folds a failed send, a timeout and a zero result into -1.
int bcCmdSysFlashWrite(u32 flash_adr, u32 offset, u32 size, u32 zero) {
  int h = send_words({0x180, flash_adr, offset, size, zero});
  if (h < 0) return -1;
  int r = bcWaitAck(h, nullptr, 0);
  return r > 0 ? r : -1;
}

int bcCmdJvsSenseReq() { return send_words({0x210}); }
int bcCmdJvsSenseRet(int handle, u32* sense) { return ret_once(handle, sense, 1); }
int bcCmdJvsSense(u32* sense) {
  int h = bcCmdJvsSenseReq();
  if (h < 0) return h;
  return bcWaitAck(h, sense, 1);
}

int bcCmdJvsUpdateReq(u32 req_offset, u32 length, u32 ans_offset, u32 ans_size) {
  return send_words({0x220, req_offset, length, ans_offset, ans_size});
}

int bcCmdJvsUpdateRet(int handle, u32* ans_offset, u32* ans_length) {
  // The answer goes through a local array so that either output pointer may be null and both stay
  // untouched until the command has succeeded.
  u32 out[2] = {};
  int r = ret_once(handle, out, 2);
  if (r > 0) {
    if (ans_offset) *ans_offset = out[0];
    if (ans_length) *ans_length = out[1];
  }
  return r;
}

int bcCmdMemEepromWriteReq(u32 pc_buffer, u32 address, u32 size) {
  return send_words({0x360, pc_buffer, address, size});
}
int bcCmdMemEepromWriteRet(int handle) {
  int r = ret_once(handle, nullptr, 0);
  // The pause follows only a successful answer, so a poll that returns 0 comes back at once.
  if (r > 0) sleep_ms(300);
  return r;
}
int bcCmdMemEepromWrite(u32 pc_buffer, u32 address, u32 size) {
  int h = bcCmdMemEepromWriteReq(pc_buffer, address, size);
  if (h < 0) return h;
  int r = bcWaitAck(h, nullptr, 0);
  if (r > 0) sleep_ms(300);
  return r;
}
int bcCmdMemEepromReadReq(u32 pc_buffer, u32 address, u32 size) {
  int h = send_words({0x370, pc_buffer, address, size});
  // A read also pauses after the send, so a successful bcCmdMemEepromRead takes at least 600 ms.
  if (h >= 0) sleep_ms(300);
  return h;
}
int bcCmdMemEepromReadRet(int handle) {
  int r = ret_once(handle, nullptr, 0);
  if (r > 0) sleep_ms(300);
  return r;
}
int bcCmdMemEepromRead(u32 pc_buffer, u32 address, u32 size) {
  int h = bcCmdMemEepromReadReq(pc_buffer, address, size);
  if (h < 0) return h;
  int r = bcWaitAck(h, nullptr, 0);
  if (r > 0) sleep_ms(300);
  return r;
}

// The 64-bit value is sent as two words, low half first: 0x100000002 goes out as 2, then 1.
#define BC_LOG_REQ(name, code) \
  int name(u32 a, u32 b, u32 c, u64 v, u32 d) { return send_words({code, a, b, c, u32(v), u32(v >> 32), d}); }
BC_LOG_REQ(bcCmdLogRestoreSectorReq, 0x810)
BC_LOG_REQ(bcCmdLogEraseUsedSectorReq, 0x820)
BC_LOG_REQ(bcCmdLogPutLogReq, 0x830)
BC_LOG_REQ(bcCmdLogGetLogNumReq, 0x850)
BC_LOG_REQ(bcCmdLogGetFreeLogNumReq, 0x860)
BC_LOG_REQ(bcCmdLogGetTotalLogNumReq, 0x870)
#undef BC_LOG_REQ
int bcCmdLogGetLogReq(u32 a, u32 b, u32 c, u64 v, u32 d, u32 e) {
  // With the extra argument this fills all eight words of the record.
  return send_words({0x840, a, b, c, u32(v), u32(v >> 32), d, e});
}
int bcCmdLogRestoreSectorRet(int handle) { return ret_once(handle, nullptr, 0); }
int bcCmdLogEraseUsedSectorRet(int handle) { return ret_once(handle, nullptr, 0); }
int bcCmdLogPutLogRet(int handle) { return ret_once(handle, nullptr, 0); }
int bcCmdLogGetLogRet(int handle, u32* out2) { return ret_once(handle, out2, 2); }
int bcCmdLogGetLogNumRet(int handle, u32* out2) { return ret_once(handle, out2, 2); }
int bcCmdLogGetFreeLogNumRet(int handle, u32* out2) { return ret_once(handle, out2, 2); }
int bcCmdLogGetTotalLogNumRet(int handle, u32* out2) { return ret_once(handle, out2, 2); }

int bcCmdTestEtherReq() { return send_words({0xE30}); }
int bcCmdTestEtherRet(int handle) { return ret_once(handle, nullptr, 0); }
bool bcCmdTestEther() { return wait_bool(bcCmdTestEtherReq()); }
int bcCmdTestUsbReq() { return send_words({0xE40}); }
int bcCmdTestUsbRet(int handle) { return ret_once(handle, nullptr, 0); }
bool bcCmdTestUsb() { return wait_bool(bcCmdTestUsbReq()); }
int bcCmdTestUart1Req() { return send_words({0xE50}); }
int bcCmdTestUart1Ret(int handle) { return ret_once(handle, nullptr, 0); }
bool bcCmdTestUart1() { return wait_bool(bcCmdTestUart1Req()); }
int bcCmdTestUart2Req() { return send_words({0xE60}); }
int bcCmdTestUart2Ret(int handle) { return ret_once(handle, nullptr, 0); }
bool bcCmdTestUart2() { return wait_bool(bcCmdTestUart2Req()); }

// The two arguments are sent in swapped order, b before a.
int bcCmdDebugCommandReq(u32 a, u32 b) { return send_words({0xF10, b, a}); }
int bcCmdDbgMemCopyReq(u32 dst, u32 src, u32 size) { return send_words({0xF60, dst, src, size}); }
int bcCmdDbgMemCopyRet(int handle, u32* out3) { return ret_once(handle, out3, 3); }

// Has the board copy its own memory into the shared block. The board sees that block at
// kShmBoardBase plus the offset, so offset 4096 is 0xF01000 to it.
int bcCmdMemReadReq(u32 offset, u32 bb_adr, u32 size) {
  if ((offset | bb_adr | size) % 4 != 0) return -1;
  int h = bcCmdDbgMemCopyReq(kShmBoardBase + offset, bb_adr, size);
  sleep_ms(300);
  return h;
}

// Unlike most Ret functions this waits for the answer, up to the acknowledgement limit.
int bcCmdMemReadRet(int handle) {
  int r = bcWaitAck(handle, nullptr, 0);
  if (r > 0) sleep_ms(300);
  return r;
}

// Board data.

bool bcCmdSysNetworkPropertyRead(BC_NETWORK_PROPERTY* property) {
  if (!property) return false;
  // Cleared first, so the caller sees zeros rather than old data when a later step fails.
  std::memset(property, 0, sizeof *property);
  u32 off = bcShmAlloc(0x10000);
  if (!off) return false;
  std::vector<u8> block;
  bool ok = read_param_block(off, &block);
  if (ok) {
    // Two copies are needed because the fields are not adjacent in flash: the flag is at 304 and
    // the five address words start at 320.
    std::memcpy(&property->m_Flag, &block[304], 4);
    std::memcpy(&property->m_IpAddress, &block[320], 20);
  }
  bcShmFree(off);
  return ok;
}

int bcCmdSysNetworkPropertyWrite(const BC_NETWORK_PROPERTY* property) {
  if (!property) return 0;
  u32 off = bcShmAlloc(0x10000);
  if (!off) return 0;
  std::vector<u8> block;
  // The whole 64 KiB block is read, changed and written back, so the fields not touched here, such
  // as the MAC address at 256, survive. The other two writers work the same way.
  bool ok = read_param_block(off, &block);
  if (ok) {
    // The length is capped at the field size because the stored text may lack a terminating zero.
    std::string old(reinterpret_cast<const char*>(&block[0]),
                    strnlen(reinterpret_cast<const char*>(&block[0]), 256));
    std::string line = boot_line_with_address(old, *property);
    // At most 255 characters, so the 256-byte field always keeps a final zero.
    if (line.size() > 255) {
      ok = false;  // the new line does not fit: leave the board as it is
    } else {
      std::memset(&block[0], 0, 256);
      std::memcpy(&block[0], line.data(), line.size());
      std::memcpy(&block[304], &property->m_Flag, 4);
      std::memcpy(&block[320], &property->m_IpAddress, 20);
      ok = write_param_block(off, block);
    }
  }
  bcShmFree(off);
  return ok ? 1 : 0;
}

int bcCmdSysMacWrite(const u8* mac) {
  if (!mac) return 0;
  u32 off = bcShmAlloc(0x10000);
  if (!off) return 0;
  std::vector<u8> block;
  bool ok = read_param_block(off, &block);
  if (ok) {
    std::memcpy(&block[256], mac, 6);
    ok = write_param_block(off, block);
  }
  bcShmFree(off);
  return ok ? 1 : 0;
}

int bcCmdSysProductSerialWrite(const char* text) {
  if (!text) return 0;
  u32 off = bcShmAlloc(0x10000);
  if (!off) return 0;
  std::vector<u8> block;
  bool ok = read_param_block(off, &block);
  if (ok) {
    // Clearing all 32 bytes removes the tail of a longer old serial; copying at most 31 keeps byte
    // 303 zero, just before the flag at 304.
    std::memset(&block[272], 0, 32);
    std::memcpy(&block[272], text, strnlen(text, 31));
    ok = write_param_block(off, block);
  }
  bcShmFree(off);
  return ok ? 1 : 0;
}

// Layout of the 56 bytes: serial text in 0 to 30 with a zero at 31, MAC address in 32 to 37, and
// eight bytes from each of two board areas at 40 and 48. A false result can leave it partly
// filled.
bool bcCmdSysBaseboardPropertyRead(u8* out56) {
  if (!out56) return false;
  std::memset(out56, 0, 56);
  u32 off = bcShmAlloc(0x10000);
  if (!off) return false;
  std::vector<u8> block;
  bool ok = read_param_block(off, &block);
  if (ok) {
    // Bytes with the top bit set become zero, so erased flash, which reads as 0xFF, gives an empty
    // text.
    for (int i = 0; i < 31; ++i) out56[i] = (block[272 + i] & 0x80) ? 0 : block[272 + i];
    out56[31] = 0;
    std::memcpy(out56 + 32, &block[256], 6);
    const u32 roms[2] = {0xFFC10000u, 0xFFF10000u};
    for (int k = 0; k < 2 && ok; ++k) {
      // The shared block can be reused here because its parameter data has already been copied
      // into the vector.
      int h = bcCmdMemReadReq(off, roms[k], 256);
      u8 rom[256];
      ok = h >= 0 && bcCmdMemReadRet(h) > 0 && bcShmCopyFrom(rom, off, 256) == 256;
      if (ok) std::memcpy(out56 + 40 + 8 * k, rom + 192, 8);
    }
  }
  bcShmFree(off);
  return ok;
}

int bcCmdTestSdramSetup() {
  alignas(4) u8 b[12] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02, 0, 0, 0, 0, 0, 0};
  return bcSramCopyTo(64, b, 12);
}

int bcCmdTestSdramResult() {
  alignas(4) u8 b[4] = {};
  if (bcSramCopyFrom(b, 68, 4) < 0) return -1;
  // The value is stored high byte first and is signed: FF FE gives -2. The bytes written by
  // bcCmdTestSdramSetup read back as 2 until something changes them.
  return int(i16(u16(b[0] * 256 + b[1])));
}

// Version texts.

void bcGetVersionString(const u8* bytes, char* text) {
  // The longest text is 15 characters, so the buffer needs 16 bytes. Numbers print in hexadecimal:
  // 01 05 61 00 gives "1.05a", 00 05 01 02 gives "0.05 (00050102)", 00 00 03 04 gives "0.0.3-4",
  // and with a last byte of 0 "0.0.3".
  if (!bytes || !text) return;
  u8 major = bytes[0], minor = bytes[1], c = bytes[2], d = bytes[3];
  if (major != 0 || minor >= 16) {
    int n = std::sprintf(text, "%x.%02x", major, minor);
    if (c >= 'a' && c <= 'z') {
      text[n] = char(c);
      text[n + 1] = 0;
    }
  } else if (minor != 0) {
    std::sprintf(text, "%x.%02x (%02x%02x%02x%02x)", 0, minor, 0, minor, c, d);
  } else if (d != 0) {
    std::sprintf(text, "%hhx.%hhx.%hhx-%hhx", u8(0), u8(0), c, d);
  } else {
    std::sprintf(text, "%hhx.%hhx.%hhx", u8(0), u8(0), c);
  }
}

void bcGetRevisionString(const u8* bytes, char* text) {
  if (bytes && text) std::sprintf(text, "%u", unsigned(bytes[3]));
}

void bcGetBasefirmDateString(const u8* bytes, char* text) {
  // Hexadecimal digits are printed as they stand: 12 34 05 06 gives "1234/5/6". The text needs up
  // to 11 bytes.
  if (bytes && text) std::sprintf(text, "%02hhx%02hhx/%hhx/%hhx", bytes[0], bytes[1], bytes[2], bytes[3]);
}

// Timing and log.

void bcStartTime(int slot) { gettimeofday(&g_times[slot & 255], nullptr); }

long bcSubTv(const timeval* a, const timeval* b) {
  if (!a || !b) return 0;
  // The microsecond part may be negative and still adds up: 5 s 100000 minus 4 s 900000 is 1000000
  // - 800000 = 200000.
  return long(a->tv_sec - b->tv_sec) * 1000000L + long(a->tv_usec - b->tv_usec);
}

long bcSnapTime(int slot) {
  timeval now;
  gettimeofday(&now, nullptr);
  // Slot numbers wrap at 256, so 256 shares a start time with 0. A slot that was never started
  // holds zero and yields the time since the epoch.
  return bcSubTv(&now, &g_times[slot & 255]);
}

long bcSnapTimeP(int slot) { return bcSnapTime(slot); }

void bcLog(u32 cls, const char* format, ...) {
  // The mask starts at 0, so nothing is printed until bcSetLogMask enables a class bit.
  if (!(cls & g_bc.log_mask) || !format) return;
  char buf[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  std::printf("(BC):%s", buf);
}

u32 bcSetLogMask(u32 mask) {
  u32 old = g_bc.log_mask;
  g_bc.log_mask = mask;
  return old;
}

// Older command interface.

int bcLibInitOld() {
  std::memset(g_bc.slots, 0, sizeof g_bc.slots);
  return 0;
}

bool bcCmdTimeout(const timeval* a, const timeval* b) {
  long d = bcSubTv(a, b);
  if (d < 0) d = -d;
  // Whole milliseconds are compared, so 10000999 us is not yet a timeout but 10001000 us is. The
  // limit is fixed and does not follow bcSetAckTimeout.
  return d / 1000 > 10000;
}

// Takes no lock, because bcWaitAckOld calls it with the command mutex held.
int bcCmdUnlock(int slot) {
  if (slot < 0 || slot >= kOldSlots) return BC_ERR_SLOT;
  g_bc.slots[slot].busy = false;
  g_bc.slots[slot].answered = false;
  return 0;
}

int bcWriteHostCommand(const u32* record) {
  if (!record || g_bc.fd < 0) return BC_ERR_SEND;
  std::lock_guard<std::mutex> lk(g_cmd_mutex);
  const u64 start = now_us();
  // Waits about 5 ms at most for the driver to have room for another record.
  while (platform::lbb_ioctl(g_bc.fd, platform::LBB_IOC_OLD_ROOM, nullptr) < 0) {
    if (now_us() - start > 5000) return BC_ERR_ROOM;
    usleep(100);
  }
  const u32 code = record[0] & 0xFFFFFF;
  // Codes below 0x1000 use slots 0 to 63 and the others 64 to 127, so one kind cannot use up the
  // slots of the other.
  int first = code < 0x1000 ? 0 : 64;
  int slot = -1;
  for (int i = first; i < first + 64; ++i) {
    if (!g_bc.slots[i].busy) {
      slot = i;
      break;
    }
  }
  if (slot < 0) return BC_ERR_ROOM;  // every slot of this kind is waiting
  u32 rec[8];
  std::memcpy(rec, record, sizeof rec);
  // The slot number sits in bits 24 to 30, where bcReadTargetCommand finds it again: code 0x210 in
  // slot 3 becomes 0x83000210.
  rec[0] = code | 0x80000000u | u32(slot) << 24;
  g_bc.slots[slot].busy = true;
  g_bc.slots[slot].answered = false;
  if (platform::lbb_ioctl(g_bc.fd, platform::LBB_IOC_OLD_SEND, rec) != 0) {
    g_bc.slots[slot].busy = false;
    return BC_ERR_SEND;
  }
  gettimeofday(&g_bc.slots[slot].sent, nullptr);
  return slot;
}

// Takes the next answer, whichever command it belongs to, and files it under its own slot, so
// answers may arrive in any order. The caller must hold the command mutex.
int bcReadTargetCommand() {
  if (platform::lbb_wait_readable(g_bc.fd, 10L * 1000 * 1000) != 1) return BC_ERR_TIMEOUT;
  u32 rec[8];
  if (bcFdRead(g_bc.fd, rec, 32) != 32) return BC_ERR_POLL;
  // The mask limits the number to 0 to 127, which matches the size of the slot table.
  int slot = int((rec[0] >> 24) & 0x7F);
  std::memcpy(g_bc.slots[slot].answer, rec, 32);
  g_bc.slots[slot].answered = true;
  return slot;
}

long bcFdRead(int fd, void* buffer, u32 length) {
  if (!buffer) return -1;
  u8* p = static_cast<u8*>(buffer);
  u32 done = 0;
  // Only whole 32-byte records are read: a length of 70 gives at most 64 bytes. A failed read ends
  // the loop and the bytes so far are returned.
  while (done + 32 <= length) {
    if (platform::lbb_ioctl(fd, platform::LBB_IOC_OLD_READ, p + done) != 0) break;
    done += 32;
  }
  return long(done);
}

// Reads answers until the one for this slot is filed, then frees the slot. After a timeout or a
// read error the slot stays busy, so it can be waited for again or given up with bcCmdUnlock.
int bcWaitAckOld(int slot, u32* out, u32 flags) {
  if (slot < 0 || slot >= kOldSlots) return BC_ERR_SLOT;
  std::lock_guard<std::mutex> lk(g_cmd_mutex);
  const u64 start = now_us();
  while (!g_bc.slots[slot].answered) {
    int r = bcReadTargetCommand();
    // A single-poll call stops after one read whatever it returned; if this slot is still
    // unanswered the result is 0.
    if (flags & 0x100) break;
    if (r == BC_ERR_POLL) return BC_ERR_POLL;
    if (now_us() - start > g_bc.ack_timeout_us) return BC_ERR_TIMEOUT;
  }
  if (!g_bc.slots[slot].answered) return 0;
  int result = int(g_bc.slots[slot].answer[1]);
  if (out) {
    u32 n = flags & 7;
    if (n == 0) n = 1;
    if (n > 6) n = 6;
    std::memcpy(out, &g_bc.slots[slot].answer[2], n * 4);
  }
  bcCmdUnlock(slot);
  return result;
}

// The older names share the one block list, so a block allocated by either name can be freed by
// the other.
int bcShmInitOld() { return bcShmInit(); }
u32 bcShmAllocOld(u32 size) { return bcShmAlloc(size); }
bool bcShmFreeOld(u32 offset) { return bcShmFree(offset); }
int bcShmCollect() { return bcShmBlockCount(); }
