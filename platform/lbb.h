// Stand-in for the baseboard driver "/dev/lbb".
//
// The cabinet's baseboard masters the JVS bus, holds the battery-backed
// backup SRAM and a flash memory, and talks to the PC through a shared memory
// window. On a PC there is no such board: when the device node is absent the
// driver calls below answer as the board would, with the JVS bus of
// platform/jvsboard behind it and the SRAM kept in a file (written, then
// flushed to disk, so it survives a killed process as it survives a power cut).
// The node is looked for under the system root (platform/marker), so only a
// game with no root (the cabinet) opens the machine's own, and says once on
// standard error when the stand-in takes its place; scripts/run.sh and the
// tests, under a root, get the stand-in unless they put a node there.
// Tests reach the model through lbb_standin() to inject faults.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Driver operations. lbb_open opens path under the system root, or the
// stand-in when nothing is there. A descriptor of the stand-in is never a
// real file.
int lbb_open(const char* path);
int lbb_close(int fd);
int lbb_ioctl(int fd, unsigned long request, void* arg);
long lbb_read(int fd, void* buf, size_t n);
long lbb_write(int fd, const void* buf, size_t n);
// 1 when the descriptor is readable within timeout_us, 0 when not, -1 on error.
int lbb_wait_readable(int fd, long timeout_us);

// The board model behind the stand-in descriptor.
struct LbbStandIn {
  static constexpr uint32_t kShmSize = 0x80000;        // shared memory window
  static constexpr uint32_t kShmBoardBase = 0xF00000;  // its address on the board
  static constexpr uint32_t kSramSize = 0x40000;
  static constexpr uint32_t kFlashBlockAdr = 0xFFFF0000;
  static constexpr uint32_t kFlashBlockSize = 0x10000;
  static constexpr uint32_t kFlashParamAdr = 0x3F0000;

  uint8_t version[4] = {0x00, 0x16, 0x01, 0x00};
  std::vector<uint8_t> shm;
  std::vector<uint8_t> sram;
  std::vector<uint8_t> flash_block;  // parameter block at kFlashBlockAdr
  std::vector<uint8_t> rom_c1;       // 256 bytes at 0xFFC10000
  std::vector<uint8_t> rom_f1;       // 256 bytes at 0xFFF10000
  std::vector<uint8_t> sysinfo;      // 240-byte information record
  std::string sram_file;             // empty: SRAM kept in memory only

  // Fault injection.
  bool fail_open = false;
  bool fail_version = false;
  bool fail_reset = false;
  bool fail_send = false;       // every command send fails
  uint32_t fail_code = 0;       // command code answered with status -1 (0 none)
  uint32_t hang_code = 0;       // command code that never completes (0 none)
  int poll_delay = 0;           // polls before a command completes
  bool fail_poll = false;       // the poll request itself fails
  bool fail_sram = false;       // SRAM copies fail
  long sram_write_budget = -1;  // bytes accepted before the power cut (-1 none)
  int sram_fail_writes = 0;     // the next n SRAM writes fail, writing nothing
  bool fail_flash_write = false;
  bool fail_shm_io = false;
  bool old_room_never = false;  // older interface: never any room

  // Counters for tests.
  uint64_t sram_bytes_written = 0;
  int flash_writes = 0;
  int commands_sent = 0;
  std::vector<uint32_t> sent_codes;

  bool is_open = false;
  uint32_t window = 0;
  uint32_t next_handle = 1;
  struct Pending {
    uint32_t handle;
    uint32_t code;
    int polls_left;
    bool hang;
    int32_t status;
    uint32_t result[6];
    bool old_slot;  // older interface: answer queued for read
    uint32_t word0;
  };
  std::vector<Pending> pending;
  std::vector<std::vector<uint32_t>> old_answers;  // older interface: readable answers

  // Loads the SRAM from sram_file (zero when missing); without a file the
  // contents in memory are kept.
  void load_sram();
};

// The stand-in's state; lbb_standin_reset() puts it back to a fresh board
// (closed, default contents, no faults) with the SRAM file from the setting.
LbbStandIn& lbb_standin();
// True while the stand-in is the open board (no "/dev/lbb" under the root).
bool lbb_standin_open();
void lbb_standin_reset();

// SRAM file setting: set_lbb_sram_file() wins over the environment's
// KZR_SRAM_FILE; the default is "debug/lbb_sram.bin" in the working directory.
void set_lbb_sram_file(const std::string& path);
std::string lbb_sram_file();

// Request codes the driver answers.
enum : unsigned long {
  LBB_IOC_VERSION = 0x8004BC02,
  LBB_IOC_RESET_SHM = 0x300,
  LBB_IOC_SEND = 0xC020BC06,
  LBB_IOC_POLL = 0xC020BC07,
  LBB_IOC_WINDOW = 0x400,
  LBB_IOC_SRAM_WRITE = 0x600,
  LBB_IOC_SRAM_READ = 0x601,
  LBB_IOC_OLD_SEND = 0x100,
  LBB_IOC_OLD_ROOM = 0x101,
  LBB_IOC_OLD_READ = 0x201,
};

// Argument of the SRAM copy requests: SRAM address, PC memory, size.
struct LbbSramCopy {
  uint32_t sram_adr;
  void* mem;
  uint32_t size;
};

}  // namespace platform
