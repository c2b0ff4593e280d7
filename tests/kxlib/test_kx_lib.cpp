/*
 * Exercises the DIP switch and LED calls against a simulated port space, checking both the
 * returned values and the raw register bits behind them. Tests bring the library up with kxLibInit
 * before kxDipswInit, and the teardown releases the two in the opposite order, even when a test
 * has already done so itself.
 */
#include <gtest/gtest.h>

#include "fixtures/jvs_builder.h"
#include "kxlib/kx_lib.h"
#include "platform/portio.h"

namespace {

class KxLib : public ::testing::Test {
 protected:
  void SetUp() override { env.reset(); }
  void TearDown() override {
    kxDipswExit();
    kxLibExit();
  }
  fixtures::BoardEnv env;
};

TEST_F(KxLib, DipSwitchesReadActiveLow) {
  ASSERT_EQ(kxLibInit(nullptr), 0);
  EXPECT_TRUE(kxLibIsBasebdAvailable());
  ASSERT_EQ(kxDipswInit(), 0);
  for (u8 dip : {u8(0x00), u8(0x01), u8(0x02), u8(0x80), u8(0xA5), u8(0xFF)}) {
    platform::set_portio_dipsw(dip);
    // 0x5A is not among the tested patterns, so a call that returned 0 without writing would fail
    // the comparison.
    u8 b = 0x5A;
    ASSERT_EQ(kxDipswGetData(&b), 0);
    EXPECT_EQ(b, dip);
  }
  // The level register itself: DIP 0 is GPIO 34 (bit 2), DIP 3 is GPIO 39 (bit 7).
  platform::set_portio_dipsw(0x09);
  u32 lv = platform::pio_inl(platform::PortioStandIn::kGpioBase + 0x38);
  EXPECT_EQ(lv & (1u << 2), 0u);
  EXPECT_EQ(lv & (1u << 7), 0u);
  EXPECT_NE(lv & (1u << 3), 0u);
  EXPECT_EQ(kxDipswGetData(nullptr), -2);
}

TEST_F(KxLib, LedsDriveTheirLines) {
  ASSERT_EQ(kxLibInit(nullptr), 0);
  ASSERT_EQ(kxDipswInit(), 0);
  const u16 port = platform::PortioStandIn::kGpioBase + 0xC;
  ASSERT_EQ(kxDipswSetLed(1), 0);
  EXPECT_EQ(platform::pio_inl(port) & (1u << 19), 0u);  // low = on
  EXPECT_NE(platform::pio_inl(port) & (1u << 20), 0u);
  ASSERT_EQ(kxDipswSetLed(2), 0);
  EXPECT_NE(platform::pio_inl(port) & (1u << 19), 0u);
  EXPECT_EQ(platform::pio_inl(port) & (1u << 20), 0u);
  // The pins were switched to GPIO use and are given back at the end.
  const u16 use = platform::PortioStandIn::kGpioBase;
  // 0x180000 is bits 19 and 20, the two LED lines.
  EXPECT_EQ(platform::pio_inl(use) & 0x180000u, 0x180000u);
  // 0xF9C is bits 2 to 4 and 7 to 11: eight lines, one for each bit of the DIP byte.
  EXPECT_EQ(platform::pio_inl(use + 0x30) & 0xF9Cu, 0xF9Cu);
  EXPECT_EQ(kxDipswExit(), 0);
  EXPECT_EQ(platform::pio_inl(use) & 0x180000u, 0u);
  EXPECT_EQ(kxDipswSetLed(1), -1);
}

TEST_F(KxLib, NoBoardIoNoSwitches) {
  platform::portio_standin().has_config = false;
  ASSERT_EQ(kxLibInit(nullptr), 0);
  EXPECT_EQ(kxDipswInit(), -1);
  u8 b;
  EXPECT_EQ(kxDipswGetData(&b), -1);
  kxLibExit();
  KX_LIB_PARAM p{sizeof p, 0, 0};
  ASSERT_EQ(kxLibInit(&p), 0);
  EXPECT_FALSE(kxLibIsBasebdAvailable());
  EXPECT_EQ(platform::portio_standin().iopl_calls, 2);  // the first start and its exit; not the second start
}

}  // namespace
