// Stand-in for the mainboard's SMBus adapter "/dev/i2c/0" and the 8 KiB
// serial EEPROM on it.
//
// The chip model has the two-byte current-address pointer, 16-byte pages that
// wrap inside the page, and a busy period after each write during which it
// does not acknowledge (so the caller's acknowledge polling is exercised).
// Its contents are kept in a file (written, then flushed to disk). The
// adapter is looked for under the system root (platform/marker): only a game
// with no root (the cabinet) opens the machine's own bus (and says once on
// standard error when the model takes its place), and the model stands in
// wherever nothing is there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The adapter's transfer record (request 0x720) and its data union.
union SmbusData {
  uint8_t byte;
  uint16_t word;
  uint8_t block[34];  // length first, then up to 32 bytes
};
struct SmbusTransfer {
  uint8_t read_write;  // 1 read, 0 write
  uint8_t command;
  uint32_t size;  // transfer kind
  SmbusData* data;
};

enum : unsigned long {
  SMBUS_IOC_SLAVE = 0x703,
  SMBUS_IOC_FUNCS = 0x705,
  SMBUS_IOC_ACCESS = 0x720,
  SMBUS_IOC_FLUSH = 0x1261,
};
enum : uint32_t {
  SMBUS_KIND_BYTE = 1,
  SMBUS_KIND_BYTE_DATA = 2,
  SMBUS_KIND_WORD_DATA = 3,
  SMBUS_KIND_BLOCK_DATA = 5,
  SMBUS_KIND_I2C_BLOCK = 6,
};
enum : unsigned long {
  SMBUS_FUNC_READ_BYTE = 0x20000,
  SMBUS_FUNC_WRITE_BYTE_DATA = 0x100000,
  SMBUS_FUNC_WRITE_WORD_DATA = 0x400000,
  SMBUS_FUNC_READ_I2C_BLOCK = 0x4000000,
  SMBUS_FUNC_WRITE_I2C_BLOCK = 0x8000000,
};

// Opens path under the system root, or the stand-in when nothing is there.
int smbus_open(const char* path);
int smbus_close(int fd);
int smbus_ioctl(int fd, unsigned long request, void* arg);

struct SmbusStandIn {
  static constexpr uint32_t kChipSize = 0x2000;
  static constexpr uint8_t kChipAddress = 0x57;
  std::vector<uint8_t> mem;
  std::string file;  // empty: memory only
  uint16_t pointer = 0;
  uint64_t busy_until_us = 0;  // on the wall clock (steady, microseconds)
  uint32_t busy_us = 3000;  // write cycle

  unsigned long funcs = SMBUS_FUNC_READ_BYTE | SMBUS_FUNC_WRITE_BYTE_DATA | SMBUS_FUNC_WRITE_WORD_DATA |
                        SMBUS_FUNC_READ_I2C_BLOCK | SMBUS_FUNC_WRITE_I2C_BLOCK;
  bool fail_open = false;
  bool stuck_busy = false;  // never acknowledges again
  bool fail_reads = false;
  long write_budget = -1;  // bytes stored before the power cut (-1 none)

  bool is_open = false;
  int slave = -1;
  // Transfers seen, for tests: kind, command, data length.
  struct Seen {
    bool read;
    uint8_t command;
    uint32_t kind;
    uint32_t length;
  };
  std::vector<Seen> seen;
  int flushes = 0;

  void load();
};

SmbusStandIn& smbus_standin();
void smbus_standin_reset();
// EEPROM file setting: wins over KZR_EEPROM_FILE; default "debug/eeprom.bin".
void set_smbus_eeprom_file(const std::string& path);
std::string smbus_eeprom_file();

}  // namespace platform
