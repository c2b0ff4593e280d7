// Stand-in for the chipset's x86 I/O ports and the bridge's PCI
// configuration (the DIP switches and LEDs of the board).
//
// On the cabinet the system library gains port access with iopl(3) and reads
// and writes the bridge's GPIO registers. On a PC this register model answers
// instead and needs no privilege: the GPIO level register reflects the DIP
// byte (active low) taken from set_portio_dipsw() or the environment's
// KZR_DIPSW, so tests can drive the TEST and SERVICE switches. Only a build
// with KZR_CABINET reaches the real ports.
#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

int pio_iopl(int level);
uint32_t pio_inl(uint16_t port);
void pio_outl(uint32_t value, uint16_t port);
// Reads up to n bytes of the bridge's PCI configuration from path; the model
// ignores the path. The number of bytes read, or -1.
int pio_read_config(const char* path, uint8_t* buf, size_t n);

struct PortioStandIn {
  static constexpr uint16_t kGpioBase = 0x0500;
  static constexpr uint16_t kSecondBase = 0x0480;
  bool has_config = true;     // false: the bridge's configuration cannot be read
  uint32_t regs[0x100] = {};  // GPIO block (base..base+0xFF), in bytes / 4
  uint32_t second[0x40] = {};
  int iopl_calls = 0;
};

PortioStandIn& portio_standin();
void portio_standin_reset();
// The DIP byte of the model (bit set = switch on). Wins over KZR_DIPSW.
void set_portio_dipsw(uint8_t bits);
uint8_t portio_dipsw();

}  // namespace platform
