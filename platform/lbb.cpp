#include "platform/lbb.h"

#include "platform/standin_file.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/jvsboard.h"
#include "platform/marker.h"

namespace platform {

namespace {

constexpr int kStandInFd = 0x4C4242;  // never a real descriptor number
LbbStandIn g_board;
bool g_ready = false;
std::string g_sram_setting;
int g_real_fd = -1;
bool g_standin_said = false;  // the stand-in's notice, once

void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) { std::memcpy(&v[at], &x, 4); }

void default_contents(LbbStandIn& b) {
  b.shm.assign(LbbStandIn::kShmSize, 0);
  b.sram.assign(LbbStandIn::kSramSize, 0);
  b.flash_block.assign(LbbStandIn::kFlashBlockSize, 0xFF);
  // A boot line as the board's firmware image carries it.
  const char* boot =
      "ata=0,0(0,0)host:/basebd/firmware h=192.168.0.10 e=10.0.0.1:ffffff00 u=kzrboot pw=kzrboot tn=basebd";
  std::memset(&b.flash_block[0], 0, 256);
  std::memcpy(&b.flash_block[0], boot, std::strlen(boot));
  const uint8_t mac[6] = {0x00, 0xD0, 0xF1, 0x00, 0x12, 0x34};
  std::memcpy(&b.flash_block[256], mac, 6);
  std::memset(&b.flash_block[272], 0, 32);
  std::memcpy(&b.flash_block[272], "AAGE-01A23456789", 16);
  std::memset(&b.flash_block[304], 0, 4);
  std::memset(&b.flash_block[320], 0, 20);
  b.rom_c1.assign(256, 0);
  b.rom_f1.assign(256, 0);
  put32(b.rom_c1, 192, 0x20040115);
  put32(b.rom_c1, 196, 0x00000101);
  put32(b.rom_f1, 192, 0x20040301);
  put32(b.rom_f1, 196, 0x00000102);
  b.sysinfo.assign(240, 0);
  put32(b.sysinfo, 12, 0);
  // Version words of the two firmware images (major, minor, letter, build).
  put32(b.sysinfo, 32, 0x01230000 | ('b' << 8) | 0x07);
  put32(b.sysinfo, 36, 0x04011500);
  put32(b.sysinfo, 40, 0x00000001);
  put32(b.sysinfo, 64, 0x01220000 | ('a' << 8) | 0x02);
  put32(b.sysinfo, 68, 0x04010100);
  put32(b.sysinfo, 72, 0x00000001);
  std::memcpy(&b.sysinfo[96], "BBSN0123456789AB", 16);
}

LbbStandIn& board() {
  if (!g_ready) lbb_standin_reset();
  return g_board;
}

std::vector<uint8_t>* board_area(LbbStandIn& b, uint32_t adr, uint32_t size, uint32_t* off) {
  struct Area {
    uint32_t base;
    std::vector<uint8_t>* mem;
  } areas[] = {{LbbStandIn::kShmBoardBase, &b.shm},
               {LbbStandIn::kFlashBlockAdr, &b.flash_block},
               {0xFFC10000u, &b.rom_c1},
               {0xFFF10000u, &b.rom_f1}};
  for (const Area& a : areas) {
    if (adr >= a.base && uint64_t(adr - a.base) + size <= a.mem->size()) {
      *off = adr - a.base;
      return a.mem;
    }
  }
  return nullptr;
}

bool shm_range(const LbbStandIn& b, uint32_t off, uint64_t size) {
  return off <= b.shm.size() && size <= b.shm.size() - off;
}

// Runs a command on the board; fills status and result words. False: the
// command never completes (a JVS frame that got no answer).
bool execute(LbbStandIn& b, const uint32_t* rec, int32_t* status, uint32_t* res) {
  const uint32_t code = rec[0] & 0xFFFFFF;
  *status = 1;
  std::memset(res, 0, 6 * sizeof(uint32_t));
  if (b.fail_code && code == b.fail_code) {
    *status = -1;
    return true;
  }
  switch (code) {
    case 0x110:
    case 0xF10:
    case 0xE30:
    case 0xE40:
    case 0xE50:
    case 0xE60:
      break;
    case 0x120:
      if (!shm_range(b, rec[1], b.sysinfo.size()) || rec[2] < b.sysinfo.size()) {
        *status = -1;
        break;
      }
      std::memcpy(&b.shm[rec[1]], b.sysinfo.data(), b.sysinfo.size());
      break;
    case 0x180:
      if (b.fail_flash_write || rec[1] != LbbStandIn::kFlashParamAdr || rec[3] > b.flash_block.size() ||
          !shm_range(b, rec[2], rec[3])) {
        *status = -1;
        break;
      }
      std::memcpy(b.flash_block.data(), &b.shm[rec[2]], rec[3]);
      ++b.flash_writes;
      break;
    case 0x210:
      res[0] = uint32_t(jvs_bus().sense());
      break;
    case 0x220: {
      if (!shm_range(b, rec[1], rec[2]) || !shm_range(b, rec[3], rec[4])) {
        *status = -1;
        break;
      }
      std::vector<uint8_t> ans;
      if (!jvs_bus().transact(&b.shm[rec[1]], rec[2], &ans)) return false;
      uint32_t n = uint32_t(ans.size() < rec[4] ? ans.size() : rec[4]);
      if (n) std::memcpy(&b.shm[rec[3]], ans.data(), n);
      res[0] = rec[3];
      res[1] = n;
      break;
    }
    case 0x360:
    case 0x370:
      // The command carries a 32-bit PC address; nothing on this model can
      // honour it, so it fails rather than pretend.
      *status = -1;
      break;
    case 0x810:
    case 0x820:
    case 0x830:
    case 0x840:
    case 0x850:
    case 0x860:
    case 0x870:
      break;
    case 0xF60: {
      uint32_t so = 0, dof = 0;
      std::vector<uint8_t>* src = board_area(b, rec[2], rec[3], &so);
      std::vector<uint8_t>* dst = board_area(b, rec[1], rec[3], &dof);
      if (!src || !dst) {
        *status = -1;
        break;
      }
      std::memmove(&(*dst)[dof], &(*src)[so], rec[3]);
      res[0] = rec[1];
      res[1] = rec[2];
      res[2] = rec[3];
      break;
    }
    default:
      *status = -1;
      break;
  }
  return true;
}

bool is_jvs_frame(const LbbStandIn& b, const uint32_t* rec) {
  (void)b;
  return (rec[0] & 0xFFFFFF) == 0x220;
}

bool will_hang(LbbStandIn& b, const uint32_t* rec) { return b.hang_code && (rec[0] & 0xFFFFFF) == b.hang_code; }

bool sram_persist(LbbStandIn& b, uint32_t adr, uint32_t n) {
  if (b.sram_file.empty() || n == 0) return true;
  return standin_file_write(b.sram_file, LbbStandIn::kSramSize, &b.sram[adr], n, adr);
}

int standin_ioctl(LbbStandIn& b, unsigned long req, void* arg) {
  switch (req) {
    case LBB_IOC_VERSION:
      if (b.fail_version || !arg) return -1;
      std::memcpy(arg, b.version, 4);
      return 0;
    case LBB_IOC_RESET_SHM:
      return b.fail_reset ? -1 : 0;
    case LBB_IOC_SEND: {
      uint32_t* rec = static_cast<uint32_t*>(arg);
      if (!rec) return -1;
      ++b.commands_sent;
      b.sent_codes.push_back(rec[0]);
      if (b.fail_send) {
        rec[0] = 0;
        return 0;
      }
      LbbStandIn::Pending p{};
      p.handle = b.next_handle++ & 0x7FFFFFFF;
      if (p.handle == 0) p.handle = b.next_handle++;
      p.code = rec[0];
      p.polls_left = b.poll_delay;
      p.hang = will_hang(b, rec);
      if (!p.hang)
        p.hang = !execute(b, rec, &p.status, p.result);
      else if (is_jvs_frame(b, rec) && shm_range(b, rec[1], rec[2])) {
        std::vector<uint8_t> lost;  // the bus still sees the frame
        jvs_bus().transact(&b.shm[rec[1]], rec[2], &lost);
      }
      b.pending.push_back(p);
      rec[0] = p.handle | 0x80000000u;
      return 0;
    }
    case LBB_IOC_POLL: {
      uint32_t* rec = static_cast<uint32_t*>(arg);
      if (!rec || b.fail_poll) return -1;
      uint32_t h = rec[0] & 0x7FFFFFFF;
      for (size_t i = 0; i < b.pending.size(); ++i) {
        LbbStandIn::Pending& p = b.pending[i];
        if (p.handle != h) continue;
        std::memset(rec, 0, 32);
        if (p.hang || p.polls_left > 0) {
          if (p.polls_left > 0) --p.polls_left;
          rec[0] = h;
          return 0;
        }
        rec[0] = h | 0x80000000u;
        rec[1] = uint32_t(p.status);
        std::memcpy(&rec[2], p.result, sizeof p.result);
        b.pending.erase(b.pending.begin() + long(i));
        return 0;
      }
      return -1;
    }
    case LBB_IOC_WINDOW: {
      uint32_t off = uint32_t(reinterpret_cast<uintptr_t>(arg));
      if (off >= b.shm.size()) return -1;
      b.window = off;
      return 0;
    }
    case LBB_IOC_SRAM_WRITE:
    case LBB_IOC_SRAM_READ: {
      LbbSramCopy* c = static_cast<LbbSramCopy*>(arg);
      if (!c || !c->mem || b.fail_sram) return -1;
      if (c->sram_adr > b.sram.size() || c->size > b.sram.size() - c->sram_adr) return -1;
      if (req == LBB_IOC_SRAM_READ) {
        std::memcpy(c->mem, &b.sram[c->sram_adr], c->size);
        return 0;
      }
      if (b.sram_fail_writes > 0) {
        --b.sram_fail_writes;
        return -1;
      }
      uint32_t n = c->size;
      if (b.sram_write_budget >= 0 && long(n) > b.sram_write_budget) n = uint32_t(b.sram_write_budget);
      std::memcpy(&b.sram[c->sram_adr], c->mem, n);
      if (b.sram_write_budget >= 0) b.sram_write_budget -= n;
      b.sram_bytes_written += n;
      bool ok = sram_persist(b, c->sram_adr, n);
      return (ok && n == c->size) ? 0 : -1;
    }
    case LBB_IOC_OLD_ROOM:
      return b.old_room_never ? -1 : 1;
    case LBB_IOC_OLD_SEND: {
      uint32_t* rec = static_cast<uint32_t*>(arg);
      if (!rec || b.fail_send) return -1;
      ++b.commands_sent;
      b.sent_codes.push_back(rec[0] & 0xFFFFFF);
      int32_t status;
      uint32_t res[6];
      if (will_hang(b, rec) || !execute(b, rec, &status, res)) return 0;
      std::vector<uint32_t> a(8, 0);
      a[0] = rec[0];
      a[1] = uint32_t(status);
      for (int i = 0; i < 6; ++i) a[2 + i] = res[i];
      b.old_answers.push_back(a);
      return 0;
    }
    case LBB_IOC_OLD_READ: {
      if (!arg || b.old_answers.empty()) return -1;
      std::memcpy(arg, b.old_answers.front().data(), 32);
      b.old_answers.erase(b.old_answers.begin());
      return 0;
    }
    default:
      errno = EINVAL;
      return -1;
  }
}

}  // namespace

void LbbStandIn::load_sram() {
  // Without a file the SRAM lives in memory only and keeps its contents.
  if (sram_file.empty()) {
    sram.resize(kSramSize, 0);
    return;
  }
  sram.assign(kSramSize, 0);
  if (!standin_file_check(&sram_file, "SRAM")) return;
  standin_file_read(sram_file, sram.data(), sram.size());
}

LbbStandIn& lbb_standin() { return board(); }

void lbb_standin_reset() {
  g_board = LbbStandIn();
  g_ready = true;
  g_standin_said = false;
  default_contents(g_board);
  g_board.sram_file = lbb_sram_file();
}

void set_lbb_sram_file(const std::string& path) {
  g_sram_setting = path;
  if (g_ready) g_board.sram_file = path;
}

std::string lbb_sram_file() {
  if (!g_sram_setting.empty()) return g_sram_setting;
  if (const char* e = std::getenv("KZR_SRAM_FILE")) {
    if (*e) return e;
  }
  return "debug/lbb_sram.bin";
}

int lbb_open(const char* path) {
  if (!path) return -1;
  const int fd = ::open(system_path(path).c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) {
    g_real_fd = fd;
    return fd;
  }
  const int err = errno;
  LbbStandIn& b = board();
  if (b.fail_open || b.is_open) return -1;
  b.is_open = true;
  b.pending.clear();
  b.old_answers.clear();
  b.load_sram();
  say_standin(path, err, "baseboard stand-in", &g_standin_said);
  return kStandInFd;
}

bool lbb_standin_open() { return g_real_fd < 0 && board().is_open; }

int lbb_close(int fd) {
  if (fd == kStandInFd) {
    board().is_open = false;
    return 0;
  }
  if (fd >= 0 && fd == g_real_fd) g_real_fd = -1;
  return fd >= 0 ? ::close(fd) : -1;
}

int lbb_ioctl(int fd, unsigned long request, void* arg) {
  if (fd == kStandInFd) {
    LbbStandIn& b = board();
    return b.is_open ? standin_ioctl(b, request, arg) : -1;
  }
  if (fd < 0) return -1;
  return ::ioctl(fd, request, arg);
}

long lbb_read(int fd, void* buf, size_t n) {
  if (fd == kStandInFd) {
    LbbStandIn& b = board();
    if (!b.is_open || b.fail_shm_io || !buf) return -1;
    size_t k = n < b.shm.size() - b.window ? n : b.shm.size() - b.window;
    std::memcpy(buf, &b.shm[b.window], k);
    return long(k);
  }
  return ::read(fd, buf, n);
}

long lbb_write(int fd, const void* buf, size_t n) {
  if (fd == kStandInFd) {
    LbbStandIn& b = board();
    if (!b.is_open || b.fail_shm_io || !buf) return -1;
    size_t k = n < b.shm.size() - b.window ? n : b.shm.size() - b.window;
    std::memcpy(&b.shm[b.window], buf, k);
    return long(k);
  }
  return ::write(fd, buf, n);
}

int lbb_wait_readable(int fd, long timeout_us) {
  if (fd == kStandInFd) {
    LbbStandIn& b = board();
    if (!b.is_open) return -1;
    if (!b.old_answers.empty()) return 1;
    if (timeout_us > 0) ::usleep(useconds_t(timeout_us > 20000 ? 20000 : timeout_us));
    return b.old_answers.empty() ? 0 : 1;
  }
  if (fd < 0) return -1;
  fd_set rd;
  FD_ZERO(&rd);
  FD_SET(fd, &rd);
  timeval tv{timeout_us / 1000000, timeout_us % 1000000};
  return ::select(fd + 1, &rd, nullptr, nullptr, &tv);
}

}  // namespace platform
