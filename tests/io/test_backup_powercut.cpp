// Power cuts in the middle of writing a backup record pair: after each cut
// the next start-up loads the old or the new image, whole, and never falls
// back to defaults while a good copy exists.
#include <gtest/gtest.h>

#include <vector>

#include "core/config.h"
#include "fixtures/backup_builder.h"
#include "fixtures/jvs_builder.h"
#include "io/backup.h"
#include "kxlib/kx_backup.h"
#include "kxlib/kx_eeprom.h"
#include "kxlib/kx_lib.h"
#include "platform/lbb.h"
#include "platform/smbus.h"

namespace {

constexpr u32 kOld = 1111, kNew = 2222;

class PowerCut : public ::testing::Test {
 protected:
  void SetUp() override {
    env.reset();
    // Memory-only devices: a restart keeps exactly what reached them.
    platform::lbb_standin().sram_file.clear();
    platform::smbus_standin().file.clear();
    fixtures::put_sram_image(fixtures::sram_image(kOld), true, true);
    fixtures::put_eeprom_image(fixtures::eeprom_image(1), true, true);
    old_sram = platform::lbb_standin().sram;
    old_eeprom = platform::smbus_standin().mem;
  }
  void power_on() {
    platform::smbus_standin().busy_us = 0;
    init_config();
    ASSERT_EQ(kxLibInit(nullptr), 0);
    ASSERT_EQ(kxEepromInit(), 0);
    kxBackupInit();
    init_backup();
  }
  void power_off() {
    kxBackupExit();
    kxEepromExit();
    kxLibExit();
  }
  void restore() {
    platform::lbb_standin().sram = old_sram;
    platform::smbus_standin().mem = old_eeprom;
  }
  fixtures::BoardEnv env;
  std::vector<u8> old_sram, old_eeprom;
};

TEST_F(PowerCut, SramPair) {
  // Dense at the start, at the boundary between the two records and at the
  // end of the pair write; a stride through the body of both records.
  const long rec = fixtures::kSramRecord;
  std::vector<long> ns;
  for (long n = 0; n <= 64; ++n) ns.push_back(n);
  for (long n = rec - 64; n <= rec + 64; ++n) ns.push_back(n);
  for (long n = 2 * rec - 64; n <= 2 * rec; ++n) ns.push_back(n);
  for (long n = 0; n < 2 * rec; n += 499) ns.push_back(n);
  for (long n : ns) {
    restore();
    power_on();
    get_backup_work()->data_sram.bookkeep.TotalPowerOnTime = kNew;
    platform::lbb_standin().sram_write_budget = n;
    save_user_backup();
    platform::lbb_standin().sram_write_budget = -1;
    power_off();
    power_on();
    const u32 loaded = get_backup_work()->data_sram.bookkeep.TotalPowerOnTime;
    power_off();
    ASSERT_TRUE(loaded == kOld || loaded == kNew) << "cut after " << n << " bytes loaded " << loaded;
    if (n < rec) {
      EXPECT_EQ(loaded, kOld) << n;  // the duplicate was still being written
    }
    if (n >= 2 * rec) {
      EXPECT_EQ(loaded, kNew) << n;
    }
  }
}

TEST_F(PowerCut, EepromPairAtEveryByte) {
  const long rec = fixtures::kEepromRecord;
  for (long n = 0; n <= 2 * rec; ++n) {
    restore();
    power_on();
    GameConfig g;
    get_game_config(&g);
    g.difficulty = 5;
    set_game_config(&g);
    platform::smbus_standin().write_budget = n;
    save_backup();
    platform::smbus_standin().write_budget = -1;
    power_off();
    power_on();
    Configuration live;
    get_config(&live);
    power_off();
    ASSERT_TRUE(live.game.difficulty == 1 || live.game.difficulty == 5) << "cut after " << n;
    if (n < rec) {
      EXPECT_EQ(live.game.difficulty, 1) << n;
    }
    if (n >= 2 * rec) {
      EXPECT_EQ(live.game.difficulty, 5) << n;
    }
  }
}

}  // namespace
