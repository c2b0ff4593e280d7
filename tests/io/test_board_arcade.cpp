#include <gtest/gtest.h>

#include <cstring>

#include "core/config.h"
#include "core/main.h"
#include "fixtures/backup_builder.h"
#include "fixtures/jvs_builder.h"
#include "io/arcade.h"
#include "io/backup.h"
#include "io/switch.h"
#include "kxlib/kx_backup.h"
#include "kxlib/kx_credit.h"
#include "kxlib/kx_eeprom.h"
#include "kxlib/kx_sysdata.h"
#include "platform/lbb.h"
#include "platform/portio.h"
#include "platform/smbus.h"

namespace {

class Arcade : public ::testing::Test {
 protected:
  void SetUp() override {
    get_config(&saved_config);
    saved_country = get_country();
    saved_language = get_language();
    saved_switch_byte = get_board_switch_byte();
    env.reset();
    platform::smbus_standin().busy_us = 0;
    set_test_flag(0);
  }
  // Shuts down what the test started, then goes through a start-up on a blank board before the
  // saved values return. A test that has already called dest_arcade() gets it a second time here.
  void TearDown() override {
    dest_arcade();
    set_test_flag(0);
    // The system data read at start-up (the region above all) outlive the
    // shut-down: a start-up on a blank board leaves its defaults behind
    // instead.
    env.reset();
    init_arcade();
    dest_arcade();
    // These come last, so that the start-up above can't overwrite the restored values.
    set_board_switch_byte(saved_switch_byte);
    set_config(&saved_config);
    set_country(saved_country);
    set_language(saved_language);
  }
  // A valid system data record in the EEPROM stand-in.
  template <class T>
  void put_record(const KX_BACKUP_RECORD* pair, const T& rec) {
    // The first four bytes of rec are left out of the payload, and backup_record() makes up the
    // full sizeof rec bytes. The same bytes go to both addresses of the pair. The device named in
    // the descriptor is not looked at, so the pair must be one that lives in the EEPROM.
    std::vector<u8> r =
        fixtures::backup_record(reinterpret_cast<const u8*>(&rec) + 4, sizeof rec - 4, sizeof rec, nullptr);
    fixtures::put_eeprom(pair[0].m_StartAdr, r);
    fixtures::put_eeprom(pair[1].m_StartAdr, r);
  }
  // Reads through the library, so one good copy of the pair is enough for success. The library
  // fills out with the whole record, which is why callers pass the full struct, aligned to 4.
  template <class T>
  bool read_record(const KX_BACKUP_RECORD* pair, T* out) {
    kxBackupInit();
    return kxBackupRecordReadDup(pair, out) == 0;
  }
  fixtures::BoardEnv env;
  Configuration saved_config;
  int saved_country = 0, saved_language = 0;
  u8 saved_switch_byte = 0;
};

// The credit defaults are 99 credits and 4 players, but region 0 forces 9 and 1. The stored record
// must show the forced values although no idle_arcade() has run.
TEST_F(Arcade, BlankBoardGetsDefaultsAndTheForcedCreditRules) {
  ASSERT_EQ(init_arcade(), 1);
  const ArcadeInfo* a = get_arcade_info();
  EXPECT_TRUE(a->baseboard_available);
  EXPECT_STREQ(get_arcade_baseboard_serial_id(), "BBSN0123456789AB");
  EXPECT_STREQ(get_arcade_serial_id(), kxSysDataPlaceholderSerial);
  EXPECT_EQ(get_arcade_region_country(), 0);
  KX_CREDIT_CONFIG c;
  kxCreditLoadConfig(&c);
  EXPECT_EQ(c.MaxCredit, 9);
  EXPECT_EQ(c.MaxService, 9);
  EXPECT_EQ(c.Players, 1);
  alignas(4) KX_SYSDATAwH_CREDIT stored;
  ASSERT_TRUE(read_record(kxSysDataRec_Credit, &stored));  // written back at start-up
  EXPECT_EQ(stored.m_Config.MaxCredit, 9);
  EXPECT_EQ(stored.m_Config.Players, 1);
}

TEST_F(Arcade, RegionThreeMeansCountryOneAndTwentyFourCredits) {
  alignas(4) KX_SYSDATAwH_STATIC st;
  kxSysData_InitStatic(&st);
  st.m_Region = 3;
  // Sixteen characters and the terminator.
  std::memcpy(st.m_strSerialId, "AB12-3CD45678901", 17);
  put_record(kxSysDataRec_Static, st);
  alignas(4) KX_SYSDATAwH_CREDIT cr;
  kxSysData_InitCredit(&cr);  // MaxCredit 99, Players 4
  // A valid record with 99 credits and 4 players is in place, so reading 24 and 1 later shows that
  // the rules override stored data and don't just fill in a blank board.
  put_record(kxSysDataRec_Credit, cr);
  ASSERT_EQ(init_arcade(), 1);
  EXPECT_EQ(get_arcade_region_country(), 1);
  EXPECT_STREQ(get_arcade_serial_id(), "AB12-3CD45678901");
  KX_CREDIT_CONFIG c;
  kxCreditLoadConfig(&c);
  EXPECT_EQ(c.MaxCredit, 24);
  EXPECT_EQ(c.Players, 1);
  alignas(4) KX_SYSDATAwH_CREDIT stored;
  ASSERT_TRUE(read_record(kxSysDataRec_Credit, &stored));
  EXPECT_EQ(stored.m_Config.MaxCredit, 24);
  EXPECT_EQ(stored.m_Config.MaxService, 9);
  EXPECT_EQ(stored.m_Config.Players, 1);
  // The backup module turns the region into the country.
  init_config();
  kxEepromInit();
  init_backup();
  EXPECT_EQ(get_country(), 1);
  EXPECT_EQ(get_language(), 1);
}

// The country the region gives is stored in the configurations of both
// images; an image written later with it loads again instead of being
// thrown away for defaults.
TEST_F(Arcade, TheRegionsCountryIsStoredInConfigurationsThatLoadAgain) {
  struct Case {
    u8 region;
    i8 country;
  };
  // Regions 0 to 2 give the country of the same number, and region 3 gives country 1 again.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 1}}) {
    SCOPED_TRACE(int(c.region));
    env.reset();
    alignas(4) KX_SYSDATAwH_STATIC st;
    kxSysData_InitStatic(&st);
    st.m_Region = c.region;
    put_record(kxSysDataRec_Static, st);
    ASSERT_EQ(init_arcade(), 1);
    init_config();
    kxEepromInit();
    init_backup();
    BackupWork* w = get_backup_work();
    EXPECT_EQ(w->data_sram.config.game.country, c.country);
    EXPECT_TRUE(is_config_validate(&w->data_sram.config));
    EXPECT_TRUE(is_config_validate(&w->data_eeprom.config));
    // A marker value: it comes back after the second init_backup() only if the written image was
    // accepted, since a fall back to defaults would lose it.
    w->data_sram.bookkeep.LongestPlayTime = 4321;
    set_backup_sram_modified();
    ctrl_backup();
    ASSERT_FALSE(w->sram_modified);
    init_backup();  // the next start-up
    EXPECT_EQ(w->data_sram.bookkeep.LongestPlayTime, 4321u);
    dest_arcade();
  }
}

// init_arcade() takes the first reading. A later change shows up after the next idle_arcade(),
// both in the arcade value and in the board switch byte.
TEST_F(Arcade, DipSwitchByteIsReadActiveLowEachFrame) {
  platform::set_portio_dipsw(0x01);
  ASSERT_EQ(init_arcade(), 1);
  EXPECT_EQ(get_arcade_dipsw(), 0x01);
  platform::set_portio_dipsw(0x03);
  idle_arcade();
  EXPECT_EQ(get_arcade_dipsw(), 0x03);
  EXPECT_EQ(get_board_switch_byte(), 0x03);
  platform::set_portio_dipsw(0);
}

TEST_F(Arcade, CreditDataIsWrittenBackOnlyOutsideTestMode) {
  ASSERT_EQ(init_arcade(), 1);
  idle_arcade();  // start-up repairs are written first
  set_test_flag(1);
  kxCreditAddCoin(0, 2);
  // Taken after the coin was added, so the count covers just the idle passes. The pass in test
  // mode writes nothing but keeps the change pending, and the first pass outside it writes.
  const u64 before = platform::lbb_standin().sram_bytes_written;
  idle_arcade();
  EXPECT_EQ(platform::lbb_standin().sram_bytes_written, before);
  set_test_flag(0);
  idle_arcade();
  EXPECT_GT(platform::lbb_standin().sram_bytes_written, before);
  alignas(4) KX_SYSDATAwH_BACKUP b;
  ASSERT_EQ(kxBackupRecordReadDup(kxSysDataRec_Backup, &b), 0);
  EXPECT_EQ(b.m_CreditData.Player[0].Credit, 2);
  EXPECT_EQ(b.m_Bookkeeping.TotalCoin, 0u);  // AddCoin alone does no bookkeeping
}

// The flag stays set after the failed write, and the very next pass succeeds. There is no waiting
// time here, unlike the retries of ctrl_backup().
TEST_F(Arcade, AFailedBackupWriteIsRetried) {
  ASSERT_EQ(init_arcade(), 1);
  idle_arcade();
  platform::lbb_standin().fail_sram = true;
  kxCreditAddCoin(0, 1);
  idle_arcade();
  EXPECT_TRUE(get_arcade_info()->m_bBackupModified);
  platform::lbb_standin().fail_sram = false;
  idle_arcade();
  EXPECT_FALSE(get_arcade_info()->m_bBackupModified);
}

TEST_F(Arcade, CreditsSurviveARestart) {
  ASSERT_EQ(init_arcade(), 1);
  kxCreditAddCoin(0, 3);
  dest_arcade();  // writes back at shut-down
  platform::lbb_standin_reset();
  platform::smbus_standin_reset();
  ASSERT_EQ(init_arcade(), 1);
  KX_CREDIT_DATA d;
  kxCreditLoadData(&d);
  EXPECT_EQ(d.Player[0].Credit, 3);
}

TEST_F(Arcade, LedsSetAndClear) {
  ASSERT_EQ(init_arcade(), 1);
  // LED 1 sits on bit 19 of this register and is lit when the bit is low, so setting the LED
  // clears the bit. Bit 20 is compared to show that clr_arcade_led() leaves its neighbour alone.
  const u16 port = platform::PortioStandIn::kGpioBase + 0xC;
  set_arcade_led(1);
  EXPECT_EQ(get_arcade_led(), 1u);
  EXPECT_EQ(platform::pio_inl(port) & (1u << 19), 0u);
  const u32 gpio20 = platform::pio_inl(port) & (1u << 20);
  clr_arcade_led(1);
  EXPECT_NE(platform::pio_inl(port) & (1u << 19), 0u);  // high: off
  EXPECT_EQ(platform::pio_inl(port) & (1u << 20), gpio20);
}

TEST_F(Arcade, SavingACreditConfiguration) {
  ASSERT_EQ(init_arcade(), 1);
  kxCreditAddCoin(0, 4);
  KX_CREDIT_CONFIG c;
  kxCreditLoadConfig(&c);
  KX_CREDIT_CONFIG bad = c;
  // A credit rate of zero is refused just like a null pointer.
  bad.CreditRate = 0;
  EXPECT_EQ(kxlib_save_credit_config(true, &bad), -1);
  EXPECT_EQ(kxlib_save_credit_config(true, nullptr), -1);
  c.CreditRate = 2;
  ASSERT_EQ(kxlib_save_credit_config(true, &c), 0);
  // Both flags are clear without an idle_arcade() in between, so the save does its own writing. It
  // also drops the four credits added above.
  EXPECT_FALSE(get_arcade_info()->m_bBackupModified);
  EXPECT_FALSE(get_arcade_info()->m_bEepromModified);
  KX_CREDIT_DATA d;
  kxCreditLoadData(&d);
  EXPECT_EQ(d.Player[0].Credit, 0);  // the player data start empty
  EXPECT_EQ(d.Player[0].Base, 2);
  alignas(4) KX_SYSDATAwH_CREDIT stored;
  ASSERT_TRUE(read_record(kxSysDataRec_Credit, &stored));
  EXPECT_EQ(stored.m_Config.CreditRate, 2);
}

// Start-up still succeeds when the baseboard can't be opened. The credit change then has nowhere
// to go, so its flag must stay set.
TEST_F(Arcade, WithoutTheBaseboard) {
  platform::lbb_standin().fail_open = true;
  ASSERT_EQ(init_arcade(), 1);
  EXPECT_FALSE(get_arcade_info()->baseboard_available);
  EXPECT_STREQ(get_arcade_baseboard_serial_id(), "");
  kxCreditAddCoin(0, 1);
  idle_arcade();
  EXPECT_TRUE(get_arcade_info()->m_bBackupModified);  // kept for later, never lost silently
}

}  // namespace
