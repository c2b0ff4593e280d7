/*
 * Reads and writes a serial EEPROM through an SMBus device node. kxEepromInit opens the node,
 * checks the adapter's abilities, selects the chip and records the descriptor in g_ee, which
 * kxEepromRead, kxEepromWrite and kxEepromCopy then use. Those three go down to the M24Cxx
 * routines, which shape EEPROM addresses and data into SMBus transfers, and from there to
 * kxEepromSmbusAccess, which issues the ioctl. Reading is a seek followed by single-byte reads
 * that rely on the chip's own address counter, so no other access to the chip may come in between.
 */
#include "kxlib/kx_eeprom.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kxlib/kx_util.h"
#include "platform/smbus.h"

namespace {

// Shared by the whole file without a lock. fd is -1 while nothing is open, and kxEepromInit sets
// initialized together with a valid fd.
struct EepromContext {
  bool initialized;
  int fd;
  unsigned long funcs;
  // Extra microseconds to sleep after a successful write; zero or less means no sleep. The writes
  // already retry while the chip is busy, so this comes on top of the polling.
  long pause_us;
  bool flush;
  bool page_write;
};
EepromContext g_ee = {false, -1, 0, 0, true, true};
int g_debug = 0;

#define EE_DBG(...)                                     \
  do {                                                  \
    if (g_debug > 0) std::fprintf(stderr, __VA_ARGS__); \
  } while (0)

constexpr u8 kDevice = 0x57;
constexpr long kPollUs = 10000;

void after_write() {
  if (g_ee.pause_us > 0) usleep(useconds_t(g_ee.pause_us));
}

}  // namespace

// Returns 0 when ready, -1 when the node can't be opened and -2 for a failure after that, with the
// descriptor closed again. The context goes back to its defaults first, so kxEepromSetWorkaround
// has to be called after this to have a lasting effect.
int kxEepromInit() {
  g_ee = {false, -1, 0, 0, true, true};
  int fd = platform::smbus_open("/dev/i2c/0");
  if (fd < 0) {
    EE_DBG("kxEepromInit: open failed.\n");
    return -1;
  }
  unsigned long funcs = 0;
  const unsigned long need = platform::SMBUS_FUNC_READ_BYTE | platform::SMBUS_FUNC_WRITE_BYTE_DATA |
                             platform::SMBUS_FUNC_WRITE_WORD_DATA | platform::SMBUS_FUNC_WRITE_I2C_BLOCK;
  // The adapter must offer each function in the mask: byte reads for the data, byte-data writes
  // for the seek, word writes for single bytes and block writes for pages. One missing bit makes
  // the comparison fail and leads to -2.
  if (platform::smbus_ioctl(fd, platform::SMBUS_IOC_FUNCS, &funcs) != 0) {
    EE_DBG("kxEepromInit: ioctl(func) failed.\n");
  } else if ((funcs & need) == need) {
    // The slave address is tied to the descriptor here, which is why the transfers further down
    // carry no chip address.
    if (platform::smbus_ioctl(fd, platform::SMBUS_IOC_SLAVE, reinterpret_cast<void*>(intptr_t(kDevice))) ==
        0) {
      g_ee.fd = fd;
      g_ee.initialized = true;
      g_ee.funcs = funcs;
      g_ee.page_write = (funcs & platform::SMBUS_FUNC_READ_I2C_BLOCK) != 0;
      return 0;
    }
    EE_DBG("kxEepromInit: ioctl(port) failed.\n");
  }
  platform::smbus_close(fd);
  return -2;
}

int kxEepromExit() {
  if (g_ee.fd >= 0) platform::smbus_close(g_ee.fd);
  g_ee = {false, -1, 0, 0, true, true};
  return 0;
}

int kxEepromSetWorkaround(const char* keyword, long value) {
  if (!keyword) return -1;
  if (std::strcmp(keyword, "i2csleep") == 0)
    g_ee.pause_us = value;
  else if (std::strcmp(keyword, "enableflush") == 0)
    g_ee.flush = value != 0;
  else if (std::strcmp(keyword, "enablepagewrite") == 0)
    g_ee.page_write = value != 0;
  else {
    std::fprintf(stderr, "kxEepromSetWorkaround: Invalid workaround keyword, %s.\n", keyword);
    return -1;
  }
  return 0;
}

// Common path of the transfer helpers below: read_write is 1 for a read and 0 for a write, and any
// ioctl failure becomes -6. A busy chip that doesn't acknowledge shows up as such a failure, which
// is what the retry loops depend on.
int kxEepromSmbusAccess(int fd, int read_write, u8 command, u32 kind, void* data) {
  platform::SmbusTransfer t{u8(read_write), command, kind, static_cast<platform::SmbusData*>(data)};
  if (platform::smbus_ioctl(fd, platform::SMBUS_IOC_ACCESS, &t) != 0) {
    EE_DBG("kxEepromSmbusAccess: access error. (%s: access=%c, cmd=%02X, type=%08X)\n", std::strerror(errno),
           read_write ? 'r' : 'w', command, kind);
    return -6;
  }
  return 0;
}

int kxEepromReadByte(int fd, u8* value) {
  platform::SmbusData d{};
  if (kxEepromSmbusAccess(fd, 1, 0, platform::SMBUS_KIND_BYTE, &d) != 0) return -6;
  if (value) *value = d.byte;
  return 0;
}
// A plain send-byte has no data part; SMBus carries its single byte in the command field, so data
// stays null.
int kxEepromWriteByte(int fd, u8 value) {
  return kxEepromSmbusAccess(fd, 0, value, platform::SMBUS_KIND_BYTE, nullptr);
}
int kxEepromReadByteData(int fd, u8 command, u8* value) {
  platform::SmbusData d{};
  if (kxEepromSmbusAccess(fd, 1, command, platform::SMBUS_KIND_BYTE_DATA, &d) != 0) return -6;
  if (value) *value = d.byte;
  return 0;
}
int kxEepromWriteByteData(int fd, u8 command, u8 value) {
  platform::SmbusData d{};
  d.byte = value;
  return kxEepromSmbusAccess(fd, 0, command, platform::SMBUS_KIND_BYTE_DATA, &d);
}
int kxEepromReadWordData(int fd, u8 command, u16* value) {
  platform::SmbusData d{};
  if (kxEepromSmbusAccess(fd, 1, command, platform::SMBUS_KIND_WORD_DATA, &d) != 0) return -6;
  if (value) *value = d.word;
  return 0;
}
int kxEepromWriteWordData(int fd, u8 command, u16 value) {
  platform::SmbusData d{};
  d.word = value;
  return kxEepromSmbusAccess(fd, 0, command, platform::SMBUS_KIND_WORD_DATA, &d);
}
int kxEepromReadBlockData(int fd, u8 command, u8* values) {
  platform::SmbusData d{};
  if (kxEepromSmbusAccess(fd, 1, command, platform::SMBUS_KIND_BLOCK_DATA, &d) != 0) return -6;
  // The count comes from the device side, so it is cut to the 32 bytes an SMBus block can hold.
  // The caller's buffer needs room for 32, and the return value is the number copied.
  u8 n = d.block[0] > 32 ? 32 : d.block[0];
  if (values) std::memcpy(values, d.block + 1, n);
  return n;
}
int kxEepromWriteBlockData(int fd, u8 command, u8 length, const u8* values) {
  platform::SmbusData d{};
  if (length > 32) length = 32;
  d.block[0] = length;
  if (values) std::memcpy(d.block + 1, values, length);
  return kxEepromSmbusAccess(fd, 0, command, platform::SMBUS_KIND_BLOCK_DATA, &d);
}
int kxEepromReadI2cBlock(int fd, u8 command, u8 length, u8* values) {
  platform::SmbusData d{};
  if (length > 32) length = 32;
  // For an I2C block read, block[0] goes in as the wanted length and is read back afterwards as
  // the received length.
  d.block[0] = length;
  if (kxEepromSmbusAccess(fd, 1, command, platform::SMBUS_KIND_I2C_BLOCK, &d) != 0) return -6;
  u8 n = d.block[0] > 32 ? 32 : d.block[0];
  if (values) std::memcpy(values, d.block + 1, n);
  return n;
}
int kxEepromWriteI2cBlock(int fd, u8 command, u8 length, const u8* values) {
  platform::SmbusData d{};
  if (length > 32) length = 32;
  d.block[0] = length;
  if (values) std::memcpy(d.block + 1, values, length);
  return kxEepromSmbusAccess(fd, 0, command, platform::SMBUS_KIND_I2C_BLOCK, &d);
}

// Chip operations. Each write and the address set retry while the chip is
// busy with its write cycle, for up to 10 ms, then try once more.

int kxEepromM24CxxSetCurrentAddress(int fd, u32 address) {
  KX_TIME t0, t;
  kxTimerGet(&t0);
  for (;;) {
    if (kxEepromWriteByteData(fd, u8(address >> 8), u8(address)) == 0) return 0;
    if (kxTimerDiffUsec(&t0, kxTimerGet(&t)) >= kPollUs) break;
  }
  // One attempt after the deadline, so a thread that was held up between its last try and the
  // clock check still gets a fresh answer from the chip.
  if (kxEepromWriteByteData(fd, u8(address >> 8), u8(address)) == 0) return 0;
  EE_DBG("kxEepromM24CxxSetCurrentAddress: error. (adr=%04X)\n", address);
  return -3;
}

int kxEepromM24CxxReadCurrentAddress(int fd, u8* byte) {
  if (kxEepromReadByte(fd, byte) != 0) {
    EE_DBG("kxEepromM24CxxReadCurrentAddress: read error 2. (adr=?\?\?)\n");
    return -4;
  }
  return 0;
}

int kxEepromM24CxxReadRandomAddress(int fd, u32 address, u8* byte) {
  int r = kxEepromM24CxxSetCurrentAddress(fd, address);
  return r != 0 ? r : kxEepromM24CxxReadCurrentAddress(fd, byte);
}

int kxEepromM24CxxWriteByte(int fd, u32 address, u8 value) {
  // SMBus sends the low byte of a word first, so the low address byte goes there and the value
  // above it. Address 0x0123 with value 0xAB gives command 0x01 and word 0xAB23, on the wire 01 23
  // AB.
  const u16 word = u16((address & 0xFF) | (u32(value) << 8));
  KX_TIME t0, t;
  kxTimerGet(&t0);
  for (;;) {
    if (kxEepromWriteWordData(fd, u8(address >> 8), word) == 0) {
      after_write();
      return 0;
    }
    if (kxTimerDiffUsec(&t0, kxTimerGet(&t)) >= kPollUs) break;
  }
  if (kxEepromWriteWordData(fd, u8(address >> 8), word) == 0) {
    after_write();
    return 0;
  }
  EE_DBG("kxEepromM24CxxWriteByte: write error. (adr=%04X)\n", address);
  return -5;
}

// Stops at the first failing byte; the bytes before it stay written.
int kxEepromM24CxxWriteBytes(int fd, u32 address, u32 count, const u8* data) {
  for (u32 i = 0; i < count; ++i) {
    int r = kxEepromM24CxxWriteByte(fd, address + i, data[i]);
    if (r != 0) {
      EE_DBG("kxEepromM24CxxWriteBytes: write error. (adr=%04X)\n", address + i);
      return r;
    }
  }
  return 0;
}

// Writes 1 to 16 bytes in one transfer; other counts give -5. The range must not cross a 16-byte
// boundary, which is not checked here but arranged by kxEepromM24CxxWritePages.
int kxEepromM24CxxWritePage(int fd, u32 address, u32 count, const u8* data) {
  if (count == 0 || count > 16) return -5;
  u8 buf[17];
  // The low address byte leads the block, hence 17 bytes for a full page and count + 1 as the
  // block length.
  buf[0] = u8(address);
  std::memcpy(buf + 1, data, count);
  KX_TIME t0, t;
  kxTimerGet(&t0);
  for (;;) {
    if (kxEepromWriteI2cBlock(fd, u8(address >> 8), u8(count + 1), buf) == 0) {
      after_write();
      return 0;
    }
    if (kxTimerDiffUsec(&t0, kxTimerGet(&t)) >= kPollUs) break;
  }
  if (kxEepromWriteI2cBlock(fd, u8(address >> 8), u8(count + 1), buf) == 0) {
    after_write();
    return 0;
  }
  EE_DBG("kxEepromM24CxxWritePage: write error. (adr=%04X)\n", address);
  return -5;
}

int kxEepromM24CxxWritePages(int fd, u32 address, u32 count, const u8* data) {
  while (count > 0) {
    // Bytes left in the current page. For address 30 and count 20 the pieces are 2, 16 and 2
    // bytes, starting at 30, 32 and 48.
    u32 n = 16 - (address % 16);
    if (n > count) n = count;
    int r = kxEepromM24CxxWritePage(fd, address, n, data);
    if (r != 0) {
      EE_DBG("kxEepromM24CxxWritePages: write error. (adr=%04X)\n", address);
      return r;
    }
    address += n, data += n, count -= n;
  }
  return 0;
}

int kxEepromRead(u32 address, void* buffer, u32 count) {
  if (!buffer) {
    EE_DBG("kxEepromRead: argument error.\n");
    return -1;
  }
  // A zero count succeeds even before kxEepromInit, but a null buffer has already been refused.
  if (count == 0) return 0;
  if (!g_ee.initialized) return -1;
  int r = kxEepromM24CxxSetCurrentAddress(g_ee.fd, address);
  if (r != 0) {
    EE_DBG("kxEepromRead: seek error. (adr=%04X)\n", address);
    return r;
  }
  u8* out = static_cast<u8*>(buffer);
  // One seek serves the whole range, since each current-address read moves the chip's counter on
  // by one. On an error the bytes read so far stay in the buffer.
  for (u32 i = 0; i < count; ++i) {
    if (g_ee.flush) platform::smbus_ioctl(g_ee.fd, platform::SMBUS_IOC_FLUSH, nullptr);
    r = kxEepromM24CxxReadCurrentAddress(g_ee.fd, &out[i]);
    if (r != 0) {
      EE_DBG("kxEepromRead: read error. (adr=%04X)\n", address + i);
      return r;
    }
  }
  return 0;
}

int kxEepromWrite(const void* buffer, u32 address, u32 count) {
  if (!buffer) {
    EE_DBG("kxEepromWrite: argument error.\n");
    return -1;
  }
  if (count == 0) return 0;
  if (!g_ee.initialized) return -1;
  const u8* d = static_cast<const u8*>(buffer);
  return g_ee.page_write ? kxEepromM24CxxWritePages(g_ee.fd, address, count, d)
                         : kxEepromM24CxxWriteBytes(g_ee.fd, address, count, d);
}

// Copies upward in pieces of up to 256 bytes. If dst lies above src and the ranges overlap, a
// later piece reads bytes an earlier one has overwritten: copying 512 bytes from 0 to 128 changes
// 256 to 383 before they are read.
int kxEepromCopy(u32 src, u32 dst, u32 count) {
  u8 buf[256];
  while (count > 0) {
    u32 n = count > 256 ? 256 : count;
    int r = kxEepromRead(src, buf, n);
    if (r == 0) r = kxEepromWrite(buf, dst, n);
    if (r != 0) return r;
    src += n, dst += n, count -= n;
  }
  return 0;
}
