#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "bclib/bclib.h"
#include "core/config.h"
#include "core/prjutil.h"
#include "fixtures/backup_builder.h"
#include "fixtures/bytes.h"
#include "fixtures/jvs_builder.h"
#include "io/backup.h"
#include "kxlib/kx_backup.h"
#include "kxlib/kx_eeprom.h"
#include "kxlib/kx_lib.h"
#include "platform/lbb.h"
#include "platform/smbus.h"

namespace {

class BackupImage : public ::testing::Test {
 protected:
  void SetUp() override { env.reset(); }
  void TearDown() override { stop(); }
  // The libraries come up before init_backup(), which reads and repairs its records through them.
  // A failed ASSERT leaves this helper but not the test that called it, so the test runs on.
  void boot() {
    platform::smbus_standin().busy_us = 200;
    init_config();
    ASSERT_EQ(kxLibInit(nullptr), 0);
    ASSERT_EQ(kxEepromInit(), 0);
    kxBackupInit();
    init_backup();
  }
  // Undoes boot() in reverse order. It also runs from TearDown() after tests that never booted or
  // have already stopped, so the exit calls must put up with both.
  void stop() {
    kxBackupExit();
    kxEepromExit();
    kxLibExit();
  }
  // A restart: the devices keep only their files.
  void reboot() {
    stop();
    platform::lbb_standin_reset();
    platform::smbus_standin_reset();
    boot();
  }
  // Judges one SRAM copy by itself. A read of the pair would succeed through the other copy and
  // hide which of the two is bad.
  static bool record_ok(const std::vector<u8>& r, u32 size) {
    KX_BACKUP_RECORD rec = {&kxBackupDevInfo_BbBuSram, 0, size, 1, 1, {}};
    std::memcpy(rec.m_strUniqId, "QXTT000", 7);
    return kxBackupRecordCheckValid(&rec, r.data()) == 0;
  }
  // The image starts 12 bytes into the stored record. It is copied out by memcpy because the byte
  // vector can't simply be read as the struct.
  BackupDataSram sram_on_device(u32 adr) {
    std::vector<u8> r = fixtures::get_sram(adr, fixtures::kSramRecord);
    BackupDataSram s;
    std::memcpy(&s, r.data() + 12, sizeof s);
    return s;
  }
  BackupDataEeprom eeprom_on_device(u32 adr) {
    std::vector<u8> r = fixtures::get_eeprom(adr, fixtures::kEepromRecord);
    BackupDataEeprom e;
    std::memcpy(&e, r.data() + 12, sizeof e);
    return e;
  }
  fixtures::BoardEnv env;
};

// With a budget of exactly one record the second write of the pair fails, so the valid copy shows
// which was written first. After the limit is lifted, the restart has to fill in the missing
// primary and clear the modified flag.
TEST_F(BackupImage, ZeroedSramGetsDefaultsInBothRecordsDuplicateFirst) {
  // Room for one record only: the one written first is the one that is valid.
  platform::lbb_standin().sram_write_budget = fixtures::kSramRecord;
  boot();
  EXPECT_TRUE(
      record_ok(fixtures::get_sram(fixtures::kSramDuplicate, fixtures::kSramRecord), fixtures::kSramRecord));
  EXPECT_FALSE(
      record_ok(fixtures::get_sram(fixtures::kSramPrimary, fixtures::kSramRecord), fixtures::kSramRecord));
  EXPECT_TRUE(get_backup_work()->sram_modified);  // the write failed
  platform::lbb_standin().sram_write_budget = -1;
  reboot();
  for (u32 adr : {fixtures::kSramPrimary, fixtures::kSramDuplicate}) {
    BackupDataSram s = sram_on_device(adr);
    EXPECT_EQ(check_backup_header(&s.header, BACKUP_SRAM_SIZE), 0);
    EXPECT_EQ(std::memcmp(s.header.magic, "KZRX", 4), 0);
    EXPECT_EQ(0, std::memcmp(&s.ranking.score, &get_ranking_default()->score, sizeof s.ranking.score));
    EXPECT_EQ(s.bookkeep.NumberOfGames, 0u);
  }
  EXPECT_FALSE(get_backup_work()->sram_modified);
}

TEST_F(BackupImage, CorruptPrimaryLoadsTheDuplicateAndRewritesThePrimary) {
  fixtures::put_sram_image(fixtures::sram_image(1234), false, true);
  // The primary was not written above. These stray bytes make it damaged and not merely blank.
  fixtures::put_sram(fixtures::kSramPrimary + 100, {1, 2, 3, 4});
  fixtures::put_eeprom_image(fixtures::eeprom_image(2), true, true);
  boot();
  EXPECT_EQ(get_backup_work()->data_sram.bookkeep.TotalPowerOnTime, 1234u);
  // Nothing is saved after boot(), so equal records mean that start-up itself repaired the
  // primary.
  EXPECT_EQ(fixtures::get_sram(fixtures::kSramPrimary, fixtures::kSramRecord),
            fixtures::get_sram(fixtures::kSramDuplicate, fixtures::kSramRecord));
}

TEST_F(BackupImage, DamagedEepromIsRebuiltWithTheSramConfiguration) {
  BackupDataSram s = fixtures::sram_image(5);
  s.config.game.difficulty = 4;
  // The configuration has its own checksum inside the image. It must be renewed before
  // finish_backup_sram() seals the whole, or the image would carry a configuration that fails
  // validation.
  s.config.crc = calc_config_crc(&s.config);
  s = [&] {
    BackupDataSram t = s;
    finish_backup_sram(&t);
    return t;
  }();
  fixtures::put_sram_image(s, true, true);
  // The two copies are damaged in different ways, a zeroed block here and a single stray byte in
  // the duplicate, so neither can serve as the source.
  fixtures::put_eeprom(fixtures::kEepromPrimary, std::vector<u8>(128, 0x00));
  fixtures::put_eeprom(fixtures::kEepromDuplicate + 7, {0x99});
  boot();
  for (u32 adr : {fixtures::kEepromPrimary, fixtures::kEepromDuplicate}) {
    BackupDataEeprom e = eeprom_on_device(adr);
    EXPECT_EQ(check_backup_header(&e.header, BACKUP_EEPROM_SIZE), 0) << adr;
    EXPECT_TRUE(is_config_validate(&e.config));
    EXPECT_EQ(e.config.game.difficulty, 4);
  }
  Configuration live;
  get_config(&live);
  EXPECT_EQ(live.game.difficulty, 4);
}

TEST_F(BackupImage, TheEepromConfigurationIsTheMaster) {
  fixtures::put_sram_image(fixtures::sram_image(9), true, true);
  fixtures::put_eeprom_image(fixtures::eeprom_image(1), true, true);
  boot();
  Configuration live;
  get_config(&live);
  EXPECT_EQ(live.game.difficulty, 1);
  EXPECT_EQ(get_backup_work()->data_sram.bookkeep.TotalPowerOnTime, 9u);  // the SRAM image was good
  EXPECT_EQ(live.game.country, 0);                                        // region 0
  EXPECT_EQ(live.network.comm_ifno, 0);
}

// The results tell the causes apart: -1 for a null header, 1 for the version, 2 for the size and 3
// for contents that no longer match the checksum.
TEST_F(BackupImage, HeaderChecks) {
  BackupDataSram s = fixtures::sram_image(1);
  EXPECT_EQ(check_backup_header(nullptr, BACKUP_SRAM_SIZE), -1);
  EXPECT_EQ(check_backup_header(&s.header, BACKUP_SRAM_SIZE), 0);
  EXPECT_EQ(check_backup_header(&s.header, BACKUP_EEPROM_SIZE), 2);
  s.reserved[100] = 1;
  EXPECT_EQ(check_backup_header(&s.header, BACKUP_SRAM_SIZE), 3);
  // The reserved byte is still wrong, so getting 1 and not 3 shows that the version is tested
  // before the checksum.
  s.header.version = 1006;
  EXPECT_EQ(check_backup_header(&s.header, BACKUP_SRAM_SIZE), 1);
}

// Mode 1 keeps the bookkeeping, mode 2 keeps the ranking, and modes 0 and 3 keep neither. The
// check follows a reboot, so a clear that changed just the memory would fail.
TEST_F(BackupImage, ClearModes) {
  struct Case {
    int mode;
    bool ranking_kept, bookkeep_kept;
  } cases[] = {{0, false, false}, {1, false, true}, {2, true, false}, {3, false, false}};
  for (const Case& c : cases) {
    // The previous case left cleared records behind, so each one starts from blank devices and
    // fresh images.
    env.reset();
    BackupDataSram s = fixtures::sram_image(77);
    fixtures::put_sram_image(s, true, true);
    fixtures::put_eeprom_image(fixtures::eeprom_image(3), true, true);
    boot();
    ASSERT_EQ(clear_backup(c.mode), 0);
    reboot();
    const BackupDataSram& now = get_backup_work()->data_sram;
    EXPECT_EQ(now.ranking.score[0].points == s.ranking.score[0].points, c.ranking_kept) << c.mode;
    EXPECT_EQ(now.bookkeep.TotalPowerOnTime == 77u, c.bookkeep_kept) << c.mode;
    EXPECT_EQ(now.config.game.difficulty, 3) << c.mode;  // the configuration stays
    stop();
  }
}

// The EEPROM gets the default difficulty 2 while the running game keeps its 3, so device and live
// configuration differ on purpose until the next start.
TEST_F(BackupImage, NegativeClearRebuildsBothImages) {
  fixtures::put_sram_image(fixtures::sram_image(77), true, true);
  fixtures::put_eeprom_image(fixtures::eeprom_image(3), true, true);
  boot();
  ASSERT_EQ(clear_backup(-1), 0);
  Configuration live;
  get_config(&live);
  EXPECT_EQ(live.game.difficulty, 3);  // the configuration in use is not touched
  BackupDataEeprom e = eeprom_on_device(fixtures::kEepromPrimary);
  EXPECT_EQ(e.config.game.difficulty, 2);  // the default
  reboot();
  EXPECT_EQ(get_backup_work()->data_sram.bookkeep.TotalPowerOnTime, 0u);
}

TEST_F(BackupImage, FailedWritesKeepTheirFlagAndRetryLater) {
  boot();
  set_backup_sram_modified();
  platform::lbb_standin().fail_sram = true;
  ctrl_backup();
  EXPECT_TRUE(get_backup_work()->sram_modified);
  const u64 before = platform::lbb_standin().commands_sent;
  platform::lbb_standin().fail_sram = false;
  const u64 written = platform::lbb_standin().sram_bytes_written;
  // After a failure this many passes go by without a write, and the pass after them tries again.
  for (int i = 0; i < BACKUP_RETRY_PASSES; ++i) ctrl_backup();
  EXPECT_EQ(platform::lbb_standin().sram_bytes_written, written);  // throttled
  ctrl_backup();
  EXPECT_FALSE(get_backup_work()->sram_modified);
  EXPECT_GT(platform::lbb_standin().sram_bytes_written, written);
  (void)before;
}

TEST_F(BackupImage, SaveReportsAFailedSramWrite) {
  boot();
  EXPECT_EQ(save_backup(), 0);
  platform::lbb_standin().fail_sram = true;
  EXPECT_NE(save_backup(), 0);
  EXPECT_NE(save_user_backup(), 0);
  // The SRAM works again here, so the next failure can come only from the EEPROM bus.
  platform::lbb_standin().fail_sram = false;
  platform::smbus_standin().stuck_busy = true;
  EXPECT_NE(save_backup(), 0);
}

// State 1 is a single entry and 2 a team entry. The default tables use 0x81 and 0x82, so the top
// bit marks a default.
RankingScore entry(u32 points, u8 state) {
  RankingScore e = {};
  std::strcpy(e.name[0], "NEW");
  e.points = points;
  e.state = state;
  return e;
}

TEST(Ranking, DefaultTable) {
  const Ranking* d = get_ranking_default();
  EXPECT_EQ(d->score[0].points, 1000000u);
  EXPECT_EQ(d->score[10].points, 90000u);
  EXPECT_EQ(d->score[19].points, 1000u);
  EXPECT_EQ(d->score[11].downed, 480u);
  EXPECT_EQ(d->score[19].downed, 10u);
  EXPECT_STREQ(d->score[9].name[0], "KV7");
  EXPECT_STREQ(d->score_team[2].name[0], "MNO");
  EXPECT_STREQ(d->score_team[2].name[1], "PQR");
  EXPECT_EQ(d->score_team[4].honor[3], 72);
  EXPECT_EQ(d->score_team[4].machine[1], 34);
  EXPECT_EQ(d->score[15].honor_num, 1);
  EXPECT_EQ(d->score[0].state, 0x81);
  EXPECT_EQ(d->score_team[0].state, 0x82);
  // The checksum runs from score over the size of the struct less the four bytes of crc itself.
  EXPECT_EQ(d->crc, calc_crc32(&d->score, int(sizeof *d - 4)));
}

TEST(Ranking, InsertAndRefuseBadRanks) {
  Ranking r = *get_ranking_default();
  RankingScore e = entry(5, 1);
  EXPECT_EQ(insert_ranking_score(r.score, 19, &e), 19);
  EXPECT_EQ(r.score[19].points, 5u);
  EXPECT_EQ(r.score[18].points, 10000u);
  // The caller picks the rank and the points are not compared: 5 points go in at the top and the
  // rest move down one place.
  EXPECT_EQ(insert_ranking_score(r.score, 0, &e), 0);
  EXPECT_EQ(r.score[1].points, 1000000u);
  EXPECT_EQ(r.score[19].points, 10000u);  // the last entry fell off
  for (int bad : {-1, 20, -100}) {
    Ranking before = r;
    EXPECT_EQ(insert_ranking_score(r.score, bad, &e), -1);
    EXPECT_EQ(delete_ranking_score(r.score, bad), -1);
    EXPECT_EQ(0, std::memcmp(&before, &r, sizeof r));
  }
  EXPECT_EQ(insert_ranking_score(nullptr, 0, &e), -1);
}

TEST(Ranking, DeleteRefillsFromTheDefaults) {
  RankingScore t[20];
  // Entry 18 gets 1,100,000 points and entry 19 gets 1,050,000.
  for (int i = 0; i < 20; ++i) t[i] = entry(u32(2000000 - 50000 * i), 1);  // a full table of real entries
  EXPECT_EQ(delete_ranking_score(t, 19), 19);
  // The refill starts at the first default below the previous entry's points (1,100,000).
  EXPECT_EQ(t[19].points, 1000000u);
  EXPECT_EQ(t[19].state, 0x81);
  t[5] = entry(555, 2);  // a team entry: team defaults refill
  for (int i = 6; i < 20; ++i) t[i] = get_ranking_default()->score[i];
  // The deleted entry's state picks the team table, as its neighbours are single entries. The
  // defaults behind it are replaced as well and don't move up: place 5 takes team default 0, so
  // place 19 takes 19 - 5 = 14.
  EXPECT_EQ(delete_ranking_score(t, 5), 5);
  EXPECT_EQ(t[5].points, 1000000u);
  EXPECT_EQ(t[5].state, 0x82);
  EXPECT_EQ(t[19].points, get_ranking_default()->score_team[14].points);
}

}  // namespace

namespace {

TEST(BackupFileDevice, DevelopmentFile) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string dir = fixtures::make_temp_dir("bkfile");
  ASSERT_EQ(chdir(dir.c_str()), 0);
  BackupFile f;
  f.init();
  EXPECT_STREQ(f.name, "kzr.backup");
  BackupDataEeprom e = fixtures::eeprom_image(4), back = {};
  EXPECT_EQ(f.load(&back, sizeof back), 1);  // no file yet
  EXPECT_EQ(f.save(nullptr, 4), 2);
  EXPECT_EQ(f.save(&e, sizeof e), 0);
  EXPECT_EQ(f.load(&back, sizeof back), 0);
  EXPECT_EQ(0, std::memcmp(&e, &back, sizeof e));
  EXPECT_EQ(fixtures::read_file(dir + "/debug/kzr.backup").size(), sizeof e);
  // The working directory belongs to the whole process. The checks since the change are EXPECTs,
  // so a failed one still gets here.
  ASSERT_EQ(chdir(cwd), 0);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
