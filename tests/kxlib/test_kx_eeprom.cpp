#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fixtures/fake_clock.h"
#include "fixtures/jvs_builder.h"
#include "kxlib/kx_eeprom.h"
#include "platform/clock.h"
#include "platform/smbus.h"

namespace {

class Eeprom : public ::testing::Test {
 protected:
  void SetUp() override {
    env.reset();
    ASSERT_EQ(kxEepromInit(), 0);
    chip().seen.clear();
  }
  void TearDown() override { kxEepromExit(); }
  platform::SmbusStandIn& chip() { return platform::smbus_standin(); }
  fixtures::BoardEnv env;
};

TEST_F(Eeprom, PageWritesAreCutAtPageBoundaries) {
  u8 data[20];
  for (int i = 0; i < 20; ++i) data[i] = u8(i + 1);
  ASSERT_EQ(kxEepromWrite(data, 0x0B, 20), 0);
  std::vector<platform::SmbusStandIn::Seen> writes;
  for (const auto& s : chip().seen)
    if (!s.read && s.kind == platform::SMBUS_KIND_I2C_BLOCK) writes.push_back(s);
  // Retries during the write cycle repeat a transfer; the distinct ones count.
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes.front().length, 6u);  // address low byte + 5 data bytes
  EXPECT_EQ(writes.back().length, 16u);  // address low byte + 15 data bytes
  u8 back[20] = {};
  ASSERT_EQ(kxEepromRead(0x0B, back, 20), 0);
  EXPECT_EQ(0, std::memcmp(back, data, 20));
  EXPECT_EQ(chip().mem[0x0A], 0xFF);
  EXPECT_EQ(chip().mem[0x1F], 0xFF);
}

// The chip's write cycles are waited out by the wall clock, as the driver
// waits: on a game clock that moves a microsecond a reading (as the play
// harness's does), the waits of a whole record take no game time, so the
// frame that writes a backup never overruns, however fast the machine polls.
TEST_F(Eeprom, WriteCyclesTakeNoGameTime) {
  fixtures::fake_now() = 1000000;
  fixtures::fake_step() = 1;
  platform::set_clock(fixtures::fake_clock);
  u8 data[256];
  for (int i = 0; i < 256; ++i) data[i] = u8(i * 7 + 1);
  const uint64_t before = fixtures::fake_now();
  const int r = kxEepromWrite(data, 0x1000, sizeof data);
  const uint64_t spent = fixtures::fake_now() - before;
  platform::set_clock(nullptr);
  ASSERT_EQ(r, 0);
  EXPECT_LT(spent, 1000u) << "16 write cycles of " << chip().busy_us << " us each";
  u8 back[256] = {};
  ASSERT_EQ(kxEepromRead(0x1000, back, sizeof back), 0);
  EXPECT_EQ(0, std::memcmp(back, data, sizeof back));
}

TEST_F(Eeprom, ReadingNothingTouchesNoBus) {
  u8 b;
  EXPECT_EQ(kxEepromRead(0x100, &b, 0), 0);
  EXPECT_TRUE(chip().seen.empty());
  EXPECT_EQ(kxEepromRead(0x100, nullptr, 4), -1);
  EXPECT_EQ(kxEepromWrite(nullptr, 0x100, 4), -1);
}

TEST_F(Eeprom, BusyChipFailsAfterThePollingTime) {
  chip().stuck_busy = true;
  u8 d[4] = {1, 2, 3, 4};
  EXPECT_EQ(kxEepromWrite(d, 0x40, 4), -5);
  kxEepromSetWorkaround("enablepagewrite", 0);
  EXPECT_EQ(kxEepromWrite(d, 0x40, 4), -5);
  EXPECT_EQ(kxEepromRead(0x40, d, 4), -3);  // the address cannot be set
}

TEST_F(Eeprom, ByteWritesAndPersistence) {
  kxEepromSetWorkaround("enablepagewrite", 0);
  kxEepromSetWorkaround("i2csleep", 100);
  const char msg[] = "backup!";
  ASSERT_EQ(kxEepromWrite(msg, 0x1FF8, sizeof msg), 0);
  for (const auto& s : chip().seen) EXPECT_NE(s.kind, u32(platform::SMBUS_KIND_I2C_BLOCK));
  kxEepromExit();
  platform::smbus_standin_reset();  // power off: only the file remains
  ASSERT_EQ(kxEepromInit(), 0);
  char back[sizeof msg] = {};
  ASSERT_EQ(kxEepromRead(0x1FF8, back, sizeof back), 0);
  EXPECT_STREQ(back, msg);
  EXPECT_GT(chip().flushes, 0);
}

TEST_F(Eeprom, CopyMovesBlocks) {
  std::vector<u8> d(600);
  for (size_t i = 0; i < d.size(); ++i) d[i] = u8(i * 7);
  ASSERT_EQ(kxEepromWrite(d.data(), 0x200, u32(d.size())), 0);
  ASSERT_EQ(kxEepromCopy(0x200, 0x800, u32(d.size())), 0);
  std::vector<u8> back(d.size());
  ASSERT_EQ(kxEepromRead(0x800, back.data(), u32(back.size())), 0);
  EXPECT_EQ(back, d);
}

TEST(EepromInit, AdapterMustOfferTheFunctions) {
  fixtures::BoardEnv env;
  env.reset();
  platform::smbus_standin().funcs &= ~platform::SMBUS_FUNC_WRITE_WORD_DATA;
  EXPECT_EQ(kxEepromInit(), -2);
  EXPECT_FALSE(platform::smbus_standin().is_open);
  platform::smbus_standin().fail_open = true;
  EXPECT_EQ(kxEepromInit(), -1);
  platform::smbus_standin().fail_open = false;
  platform::smbus_standin().funcs = platform::SMBUS_FUNC_READ_BYTE | platform::SMBUS_FUNC_WRITE_BYTE_DATA |
                                    platform::SMBUS_FUNC_WRITE_WORD_DATA |
                                    platform::SMBUS_FUNC_WRITE_I2C_BLOCK;
  ASSERT_EQ(kxEepromInit(), 0);  // no block reads: byte writes are used
  platform::smbus_standin().seen.clear();
  u8 d[3] = {1, 2, 3};
  ASSERT_EQ(kxEepromWrite(d, 0, 3), 0);
  for (const auto& s : platform::smbus_standin().seen) EXPECT_NE(s.kind, u32(platform::SMBUS_KIND_I2C_BLOCK));
  EXPECT_EQ(kxEepromSetWorkaround("nosuch", 1), -1);
  kxEepromExit();
}

}  // namespace
