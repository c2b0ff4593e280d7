/*
 * Answers port reads and writes and configuration reads, from the machine itself or from one
 * register model in memory, chosen at compile time. In the model, pio() sets the registers up on
 * first use, and the port number selects one of two register blocks. The DIP byte is kept outside
 * the registers and merged in when the level register is read, so a changed setting shows at the
 * next read.
 */
#include "platform/portio.h"

#include <cstdlib>
#include <cstring>

#if defined(KZR_CABINET) && (defined(__x86_64__) || defined(__i386__))
#include <fcntl.h>
#include <sys/io.h>
#include <unistd.h>
#define KZR_REAL_PORTS 1
#endif

namespace platform {

namespace {
PortioStandIn g_pio;
bool g_ready = false;
int g_dip_setting = -1;

PortioStandIn& pio() {
  if (!g_ready) portio_standin_reset();
  return g_pio;
}

// Level bits of the DIP switches: 0..2 on bits 2..4, 3..7 on bits 7..11; a
// closed switch pulls its line low.
uint32_t dip_levels(uint8_t dip) {
  uint32_t lv = 0xFFFFFFFFu;
  // Example: dip 0x09 has switches 0 and 3 on, so bits 2 and 7 are cleared and the result is
  // 0xFFFFFF7B.
  static const int bit[8] = {2, 3, 4, 7, 8, 9, 10, 11};
  for (int i = 0; i < 8; ++i)
    if (dip & (1u << i)) lv &= ~(1u << bit[i]);
  return lv;
}
}  // namespace

PortioStandIn& portio_standin() { return pio(); }

void portio_standin_reset() {
  g_pio = PortioStandIn();
  g_ready = true;
  g_pio.regs[0xC / 4] = 0xFFFFFFFFu;  // LED lines high (off)
}

// The setting outlives portio_standin_reset(), which replaces just the register model.
void set_portio_dipsw(uint8_t bits) { g_dip_setting = bits; }

uint8_t portio_dipsw() {
  if (g_dip_setting >= 0) return uint8_t(g_dip_setting);
  const char* e = std::getenv("KZR_DIPSW");
  if (!e || !*e) return 0;
  char* end = nullptr;
  // Base 0 accepts decimal, hex with 0x and octal with a leading 0. Trailing characters or a value
  // outside 0..255 give 0, all switches off.
  long v = std::strtol(e, &end, 0);
  if (*end != '\0' || v < 0 || v > 255) return 0;
  return uint8_t(v);
}

int pio_iopl(int level) {
#ifdef KZR_REAL_PORTS
  return ::iopl(level);
#else
  (void)level;
  ++pio().iopl_calls;
  return 0;
#endif
}

uint32_t pio_inl(uint16_t port) {
#ifdef KZR_REAL_PORTS
  return ::inl(port);
#else
  PortioStandIn& p = pio();
  if (port >= PortioStandIn::kGpioBase && port < PortioStandIn::kGpioBase + 0x100) {
    uint16_t off = uint16_t(port - PortioStandIn::kGpioBase);
    // 0xF9C is bits 2..4 and 7..11, the eight switch lines; the other bits come from the stored
    // register.
    if (off == 0x38) return (p.regs[off / 4] & ~0xF9Cu) | (dip_levels(portio_dipsw()) & 0xF9Cu);
    return p.regs[off / 4];
  }
  if (port >= PortioStandIn::kSecondBase && port < PortioStandIn::kSecondBase + 0x100) {
    uint16_t off = uint16_t(port - PortioStandIn::kSecondBase);
    return off / 4 < 0x40 ? p.second[off / 4] : 0xFFFFFFFFu;
  }
  return 0xFFFFFFFFu;
#endif
}

void pio_outl(uint32_t value, uint16_t port) {
#ifdef KZR_REAL_PORTS
  ::outl(value, port);
#else
  PortioStandIn& p = pio();
  if (port >= PortioStandIn::kGpioBase && port < PortioStandIn::kGpioBase + 0x100)
    p.regs[(port - PortioStandIn::kGpioBase) / 4] = value;
  else if (port >= PortioStandIn::kSecondBase && port < PortioStandIn::kSecondBase + 0x100 &&
           (port - PortioStandIn::kSecondBase) / 4 < 0x40)
    p.second[(port - PortioStandIn::kSecondBase) / 4] = value;
#endif
}

int pio_read_config(const char* path, uint8_t* buf, size_t n) {
  if (!buf) return -1;
#ifdef KZR_REAL_PORTS
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t r = ::read(fd, buf, n);
  ::close(fd);
  return int(r);
#else
  (void)path;
  if (!pio().has_config) return -1;
  std::memset(buf, 0, n);
  // Bit 0 marks an I/O base in PCI configuration, so the GPIO base 0x0500 reads as 0x0501.
  uint16_t gpio = PortioStandIn::kGpioBase | 1, second = PortioStandIn::kSecondBase | 1;
  if (n >= 0x5A) std::memcpy(buf + 0x58, &gpio, 2);
  if (n >= 0x42) std::memcpy(buf + 0x40, &second, 2);
  return int(n);
#endif
}

}  // namespace platform
