/*
 * Raises port privilege, reads two register bases from PCI configuration space, brings up the
 * baseboard library, and works the board's DIP switches and two LEDs through those registers.
 * kxLibInit fills g_lib and the DIP functions take their bases from it, so kxLibInit comes first
 * and kxDipswInit second. Teardown runs the other way round, because kxLibExit zeroes the bases
 * that kxDipswExit writes through.
 */
#include "kxlib/kx_lib.h"

#include <cstdio>
#include <cstring>

#include "bclib/bclib.h"
#include "platform/portio.h"

namespace {

struct LibContext {
  bool initialized;
  bool board_io;
  bool iopl;
  u16 gpio_base;
  u16 second_base;
  bool basebd;
};
LibContext g_lib;
int g_debug = 0;

// Register values read before kxDipswInit changes them, kept so that kxDipswExit can put the
// touched bits back.
struct DipswContext {
  bool initialized;
  u32 save_use0, save_use30, save_use34;
};
DipswContext g_dip;

constexpr u32 kLedBits = (1u << 19) | (1u << 20);
// Bits 2, 3, 4 and 7 to 11, the same eight that kxDipswGetData reads.
constexpr u32 kDipMask = 0xF9C;

}  // namespace

// A null param turns both parts on. Only a refused iopl fails the call; an unreadable PCI file or
// a failed bcLibInit still returns 0, and shows in the two Available queries.
int kxLibInit(const KX_LIB_PARAM* param) {
  std::memset(&g_lib, 0, sizeof g_lib);
  bool gpio = param ? param->m_bUseGpio != 0 : true;
  bool basebd = param ? param->m_bUseBasebd != 0 : true;
  g_lib.initialized = true;
  if (gpio) {
    // Only the cabinet build asks the kernel for port access; the stand-in
    // register model needs no privilege.
    if (platform::pio_iopl(3) != 0) {
      if (g_debug > 0) std::fprintf(stderr, "kxLibInit: iopl ng.");
      g_lib.initialized = false;
      return -1;
    }
    g_lib.iopl = true;
    u8 cfg[256];
    const char* path = "/proc/bus/pci/00/1f.0";
    // 0x5A is the end of the two bytes at 0x58, so a shorter read leaves board_io false.
    if (platform::pio_read_config(path, cfg, sizeof cfg) >= 0x5A) {
      u16 a, b;
      std::memcpy(&a, cfg + 0x58, 2);
      std::memcpy(&b, cfg + 0x40, 2);
      // Bit 0 is a flag and not part of the address: 0x0481 gives base 0x0480.
      g_lib.gpio_base = u16(a & ~1u);
      g_lib.second_base = u16(b & ~1u);
      g_lib.board_io = true;
    } else if (g_debug > 0) {
      std::fprintf(stderr, "kxLibInit: cannot open %s\n", path);
    }
  }
  if (basebd) {
    if (bcLibInit())
      g_lib.basebd = true;
    else if (g_debug > 0)
      std::fprintf(stderr, "kxLibInit: bcLibInit ng.\n");
  }
  return 0;
}

int kxLibExit() {
  if (g_lib.basebd) bcLibExit();
  if (g_lib.iopl) platform::pio_iopl(0);
  std::memset(&g_lib, 0, sizeof g_lib);
  return 0;
}

bool kxLibIsInitialized() { return g_lib.initialized; }
bool kxLibIsBasebdAvailable() { return g_lib.initialized && g_lib.basebd; }
bool kxLibIsBoardIoAvailable() { return g_lib.initialized && g_lib.board_io; }
u16 kxLibGetGpioBase() { return g_lib.gpio_base; }

int kxDipswInit() {
  if (!kxLibIsBoardIoAvailable()) return -1;
  const u16 base = g_lib.gpio_base, second = g_lib.second_base;
  g_dip.save_use0 = platform::pio_inl(base + 0x00);
  g_dip.save_use30 = platform::pio_inl(base + 0x30);
  g_dip.save_use34 = platform::pio_inl(u16(second + 0x34));
  platform::pio_outl(g_dip.save_use0 | kLedBits, base + 0x00);
  platform::pio_outl(g_dip.save_use30 | kDipMask, base + 0x30);
  platform::pio_outl(g_dip.save_use34 | kDipMask, u16(second + 0x34));
  g_dip.initialized = true;
  return 0;
}

int kxDipswExit() {
  if (!g_dip.initialized) return -1;
  const u16 base = g_lib.gpio_base, second = g_lib.second_base;
  // Reads the registers afresh and restores only the masked bits, so changes made to other bits
  // since kxDipswInit survive.
  u32 v0 = platform::pio_inl(base + 0x00), v30 = platform::pio_inl(base + 0x30),
      v34 = platform::pio_inl(u16(second + 0x34));
  platform::pio_outl((v0 & ~kLedBits) | (g_dip.save_use0 & kLedBits), base + 0x00);
  platform::pio_outl((v30 & ~kDipMask) | (g_dip.save_use30 & kDipMask), base + 0x30);
  platform::pio_outl((v34 & ~kDipMask) | (g_dip.save_use34 & kDipMask), u16(second + 0x34));
  g_dip.initialized = false;
  return 0;
}

int kxDipswGetData(u8* byte) {
  if (!byte) return -2;
  if (!g_dip.initialized) return -1;
  u32 lv = platform::pio_inl(u16(g_lib.gpio_base + 0x38));
  // Entry i is the level bit for result bit i. With only bits 2 and 7 low, the result is 0x09.
  static const int bit[8] = {2, 3, 4, 7, 8, 9, 10, 11};
  u8 b = 0;
  for (int i = 0; i < 8; ++i)
    if (!(lv & (1u << bit[i]))) b = u8(b | (1u << i));  // active low
  *byte = b;
  return 0;
}

int kxDipswSetLed(u32 bits) {
  if (!g_dip.initialized) return -1;
  const u16 port = u16(g_lib.gpio_base + 0xC);
  u32 v = platform::pio_inl(port);
  // A set request bit drives its line low, a clear one high; the other bits are written back as
  // read.
  v = (bits & 1) ? v & ~(1u << 19) : v | (1u << 19);
  v = (bits & 2) ? v & ~(1u << 20) : v | (1u << 20);
  platform::pio_outl(v, port);
  return 0;
}
