// Power cuts in the middle of writing a backup record pair: after each cut
// the next start-up loads the old or the new image, whole, and never falls
// back to defaults while a good copy exists.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "core/config.h"
#include "fixtures/backup_builder.h"
#include "fixtures/jvs_builder.h"
#include "io/backup.h"
#include "kxlib/kx_backup.h"
#include "kxlib/kx_eeprom.h"
#include "kxlib/kx_lib.h"
#include "kxlib/kx_sysdata.h"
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

// The image's records in a loaded image, compared whole.
bool same_records(const BackupDataSram& a, const BackupDataSram& b) {
  return std::memcmp(&a.bookkeep, &b.bookkeep, sizeof a.bookkeep) == 0 &&
         std::memcmp(&a.ranking, &b.ranking, sizeof a.ranking) == 0 &&
         std::memcmp(a.reserved, b.reserved, sizeof a.reserved) == 0;
}

// Every byte of the new records differs from the old ones, so a torn record
// that got through would show as a mix.
void change_every_record(BackupDataSram* s) {
  auto fill = [](void* p, size_t n, u8 seed) {
    u8* b = static_cast<u8*>(p);
    for (size_t i = 0; i < n; ++i) b[i] = u8(~b[i] ^ u8(seed + i * 7));
  };
  fill(&s->bookkeep, sizeof s->bookkeep, 0x11);
  fill(&s->ranking, sizeof s->ranking, 0x22);
  fill(s->reserved, sizeof s->reserved, 0x33);
}

TEST_F(PowerCut, SramPairEveryRecordWholeAfterEveryCut) {
  // The pair is written duplicate first, then the primary. A cut in the
  // primary tears it, so there every byte that holds the image's records is
  // cut; the duplicate is cut at its edges and at a stride (the primary
  // still holds the old image then), and the padding at a stride.
  const long rec = fixtures::kSramRecord;
  const long records_end = 12 + long(offsetof(BackupDataSram, reserved));
  std::vector<long> ns;
  for (long n = 0; n < rec; n += n < 64 || n > rec - 64 ? 1 : 61) ns.push_back(n);
  for (long n = 0; n < records_end; ++n) ns.push_back(rec + n);
  for (long n = records_end; n <= rec; n += 97) ns.push_back(rec + n);
  ns.push_back(2 * rec);
  power_on();
  const BackupDataSram old_image = get_backup_work()->data_sram;
  BackupDataSram& live = get_backup_work()->data_sram;
  change_every_record(&live);
  ASSERT_EQ(save_user_backup(), 0);
  init_backup();
  const BackupDataSram new_image = get_backup_work()->data_sram;
  ASSERT_FALSE(same_records(old_image, new_image));
  for (long n : ns) {
    platform::lbb_standin().sram = old_sram;
    live = old_image;
    change_every_record(&live);
    platform::lbb_standin().sram_write_budget = n;
    save_user_backup();
    platform::lbb_standin().sram_write_budget = -1;
    init_backup();  // the next start-up
    const bool was_old = same_records(live, old_image), is_new = same_records(live, new_image);
    ASSERT_TRUE(was_old || is_new) << "cut after " << n << " bytes loaded a mix";
    if (n < rec) {
      ASSERT_TRUE(was_old) << n;  // the duplicate was still being written
    }
    if (n >= 2 * rec) {
      ASSERT_TRUE(is_new) << n;
    }
  }
  power_off();
}

// A duplicate that cannot be written leaves the primary untouched; the image
// stays modified and a later pass writes both.
TEST_F(PowerCut, AFailedDuplicateWriteKeepsThePrimaryAndRetries) {
  power_on();
  const std::vector<u8> primary_before = fixtures::get_sram(fixtures::kSramPrimary, fixtures::kSramRecord);
  change_every_record(&get_backup_work()->data_sram);
  set_backup_sram_modified();
  platform::lbb_standin().sram_fail_writes = 1;
  ctrl_backup();
  EXPECT_EQ(fixtures::get_sram(fixtures::kSramPrimary, fixtures::kSramRecord), primary_before);
  EXPECT_TRUE(get_backup_work()->sram_modified);
  for (int i = 0; i <= BACKUP_RETRY_PASSES; ++i) ctrl_backup();
  EXPECT_FALSE(get_backup_work()->sram_modified);
  EXPECT_EQ(fixtures::get_sram(fixtures::kSramPrimary, fixtures::kSramRecord),
            fixtures::get_sram(fixtures::kSramDuplicate, fixtures::kSramRecord));
  const BackupDataSram wanted = get_backup_work()->data_sram;
  init_backup();
  EXPECT_TRUE(same_records(get_backup_work()->data_sram, wanted));
  power_off();
}

// The system records of the arcade library, each pair cut at every byte of
// both copies: the next read gives the old record or the new one, whole.
TEST_F(PowerCut, SystemRecordPairsAtEveryByte) {
  struct Pair {
    const char* name;
    const KX_BACKUP_RECORD* recs;
  };
  const Pair pairs[] = {
      {"static", kxSysDataRec_Static},       {"network type", kxSysDataRec_NetworkType},
      {"eth0", kxSysDataRec_Eth0},           {"eth1", kxSysDataRec_Eth1},
      {"credit", kxSysDataRec_Credit},       {"boot id", kxSysDataRec_BootIdCrc},
      {"card id", kxSysDataRec_AlpbCardId},  {"backup", kxSysDataRec_Backup},
  };
  power_on();
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.name);
    const u32 size = p.recs[0].m_Size;
    const bool sram = p.recs[0].m_pDevInfo == &kxBackupDevInfo_BbBuSram;
    std::vector<u8> old_rec(size), new_rec(size);
    for (u32 i = 0; i < size; ++i) {
      old_rec[i] = u8(i * 3 + 1);
      new_rec[i] = u8(~old_rec[i]);
    }
    ASSERT_EQ(kxBackupRecordWriteDup(old_rec.data(), p.recs), 0);
    const std::vector<u8> sram_before = platform::lbb_standin().sram;
    const std::vector<u8> eeprom_before = platform::smbus_standin().mem;
    for (long n = 0; n <= 2 * long(size); ++n) {
      platform::lbb_standin().sram = sram_before;
      platform::smbus_standin().mem = eeprom_before;
      std::vector<u8> buf = new_rec;
      (sram ? platform::lbb_standin().sram_write_budget : platform::smbus_standin().write_budget) = n;
      kxBackupRecordWriteDup(buf.data(), p.recs);
      platform::lbb_standin().sram_write_budget = -1;
      platform::smbus_standin().write_budget = -1;
      std::vector<u8> got(size);
      ASSERT_EQ(kxBackupRecordReadDup(p.recs, got.data()), 0) << n;
      buf = new_rec;
      kxBackupRecordValidate(&p.recs[0], buf.data());
      std::vector<u8> want_old = old_rec;
      kxBackupRecordValidate(&p.recs[0], want_old.data());
      const bool is_old = got == want_old, is_new = got == buf;
      ASSERT_TRUE(is_old || is_new) << "cut after " << n;
      if (n < long(size)) {
        ASSERT_TRUE(is_old) << n;
      }
      if (n >= 2 * long(size)) {
        ASSERT_TRUE(is_new) << n;
      }
    }
  }
  power_off();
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
