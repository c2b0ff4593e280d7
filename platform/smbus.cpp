/*
 * Opens the bus adapter, or hands out a made-up descriptor number backed by a chip model when that
 * open fails. Close and ioctl compare the descriptor with that number to decide which of the two
 * they serve. On the model a caller opens, selects the chip address, then sends transfers:
 * access() decodes them, and store() changes the memory, starts the busy time and passes the
 * changed range to the file.
 */
#include "platform/smbus.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/marker.h"
#include "platform/standin_file.h"

namespace platform {

namespace {
constexpr int kStandInFd = 0x12C0;
SmbusStandIn g_chip;
bool g_ready = false;
std::string g_setting;
bool g_standin_said = false;  // the stand-in's notice, once

SmbusStandIn& chip() {
  if (!g_ready) smbus_standin_reset();
  return g_chip;
}

bool persist(SmbusStandIn& c, uint32_t adr, uint32_t n) {
  if (c.file.empty() || n == 0) return true;
  return standin_file_write(c.file, SmbusStandIn::kChipSize, &c.mem[adr], n, adr);
}

// The write cycle is the chip's own time, and the driver waits it out by the
// wall clock; timed on the game's clock (which a test moves a microsecond a
// reading) each poll of the wait would cost game time, as much as the
// machine's speed lets the driver poll.
uint64_t chip_clock_us() {
  return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

bool busy(SmbusStandIn& c) { return c.stuck_busy || chip_clock_us() < c.busy_until_us; }

// Stores bytes at the pointer, wrapping inside the 16-byte page.
bool store(SmbusStandIn& c, uint16_t adr, const uint8_t* d, uint32_t n) {
  // Example: 4 bytes at 0x1E go to 0x1E, 0x1F, 0x10 and 0x11. lo and hi then span 0x10..0x1F, so a
  // single 16-byte write to the file covers both sides of the wrap.
  uint16_t page = uint16_t(adr & ~15u);
  uint32_t lo = adr, hi = adr;
  for (uint32_t i = 0; i < n; ++i) {
    // A spent budget stops in mid-write: bytes already stored stay in mem, but the busy time, the
    // pointer and the file are left as they were.
    if (c.write_budget == 0) return false;
    if (c.write_budget > 0) --c.write_budget;
    uint16_t a = uint16_t(page | ((adr + i) & 15u));
    c.mem[a & (SmbusStandIn::kChipSize - 1)] = d[i];
    if (a < lo) lo = a;
    if (a > hi) hi = a;
  }
  c.busy_until_us = chip_clock_us() + c.busy_us;
  c.pointer = uint16_t((adr + n) & (SmbusStandIn::kChipSize - 1));
  return persist(c, lo, hi - lo + 1);
}

int access(SmbusStandIn& c, SmbusTransfer* t) {
  if (!t || c.slave != SmbusStandIn::kChipAddress) return -1;
  uint32_t len = 0;
  if (t->size == SMBUS_KIND_I2C_BLOCK && t->data) len = t->data->block[0];
  // Recorded before the busy test, so refused polls show up in seen as well.
  c.seen.push_back({t->read_write == 1, t->command, t->size, len});
  if (busy(c)) {
    errno = EIO;  // no acknowledge while the write cycle runs
    return -1;
  }
  const uint16_t mask = SmbusStandIn::kChipSize - 1;
  if (t->read_write == 1) {
    if (c.fail_reads || !t->data) return -1;
    if (t->size == SMBUS_KIND_BYTE) {
      t->data->byte = c.mem[c.pointer];
      c.pointer = uint16_t((c.pointer + 1) & mask);
      return 0;
    }
    if (t->size == SMBUS_KIND_I2C_BLOCK) {
      uint16_t a = uint16_t(((t->command << 8) | c.pointer) & mask);
      // Capped at 32 so the loop stays inside the 34-byte block whatever length the caller put
      // there.
      uint32_t n = t->data->block[0] > 32 ? 32 : t->data->block[0];
      for (uint32_t i = 0; i < n; ++i) t->data->block[1 + i] = c.mem[(a + i) & mask];
      c.pointer = uint16_t((a + n) & mask);
      return 0;
    }
    return -1;
  }
  if (!t->data) return -1;
  switch (t->size) {
    case SMBUS_KIND_BYTE_DATA:  // address only
      c.pointer = uint16_t(((t->command << 8) | t->data->byte) & mask);
      return 0;
    case SMBUS_KIND_WORD_DATA: {
      // The command is the high address byte, the word's low byte the low one, and its high byte
      // the data: command 0x01 with word 0xAB23 stores 0xAB at 0x0123.
      uint16_t a = uint16_t(((t->command << 8) | (t->data->word & 0xFF)) & mask);
      uint8_t v = uint8_t(t->data->word >> 8);
      return store(c, a, &v, 1) ? 0 : -1;
    }
    case SMBUS_KIND_I2C_BLOCK: {
      uint32_t n = t->data->block[0];
      // The count includes the low address byte in block[1], so 17 means that byte and a full
      // 16-byte page.
      if (n < 1 || n > 17) return -1;
      uint16_t a = uint16_t(((t->command << 8) | t->data->block[1]) & mask);
      return store(c, a, &t->data->block[2], n - 1) ? 0 : -1;
    }
    default:
      return -1;
  }
}
}  // namespace

void SmbusStandIn::load() {
  // Without a file the chip lives in memory only and keeps its contents.
  if (file.empty()) {
    mem.resize(kChipSize, 0xFF);
    return;
  }
  mem.assign(kChipSize, 0xFF);  // an erased chip reads 0xFF
  if (!standin_file_check(&file, "EEPROM")) return;
  // A missing or short file leaves the rest at 0xFF.
  standin_file_read(file, mem.data(), mem.size());
}

SmbusStandIn& smbus_standin() { return chip(); }

void smbus_standin_reset() {
  g_chip = SmbusStandIn();
  g_ready = true;
  g_standin_said = false;
  g_chip.file = smbus_eeprom_file();
  g_chip.mem.assign(SmbusStandIn::kChipSize, 0xFF);
}

void set_smbus_eeprom_file(const std::string& path) {
  g_setting = path;
  // A chip already set up sends its next writes to the new path; the contents of that file are
  // read in at the next open.
  if (g_ready) g_chip.file = path;
}

std::string smbus_eeprom_file() {
  if (!g_setting.empty()) return g_setting;
  if (const char* e = std::getenv("KZR_EEPROM_FILE")) {
    if (*e) return e;
  }
  return "debug/eeprom.bin";
}

int smbus_open(const char* path) {
  if (!path) return -1;
  const int fd = ::open(system_path(path).c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) return fd;
  // Saved at once, since the calls below may change errno before the notice uses it.
  const int err = errno;
  SmbusStandIn& c = chip();
  if (c.fail_open || c.is_open) return -1;
  c.is_open = true;
  // Transfers are refused until the caller selects the chip address again.
  c.slave = -1;
  c.load();
  say_standin(path, err, "EEPROM stand-in", &g_standin_said);
  return kStandInFd;
}

int smbus_close(int fd) {
  if (fd == kStandInFd) {
    chip().is_open = false;
    return 0;
  }
  return fd >= 0 ? ::close(fd) : -1;
}

int smbus_ioctl(int fd, unsigned long request, void* arg) {
  if (fd != kStandInFd) return fd >= 0 ? ::ioctl(fd, request, arg) : -1;
  SmbusStandIn& c = chip();
  if (!c.is_open) return -1;
  switch (request) {
    case SMBUS_IOC_FUNCS:
      if (!arg) return -1;
      *static_cast<unsigned long*>(arg) = c.funcs;
      return 0;
    case SMBUS_IOC_SLAVE: {
      // The argument is the address number itself carried in the pointer, not something to
      // dereference.
      long a = long(reinterpret_cast<intptr_t>(arg));
      if (a != SmbusStandIn::kChipAddress) return -1;
      c.slave = int(a);
      return 0;
    }
    case SMBUS_IOC_ACCESS:
      return access(c, static_cast<SmbusTransfer*>(arg));
    case SMBUS_IOC_FLUSH:
      ++c.flushes;
      return 0;
    default:
      return -1;
  }
}

}  // namespace platform
