#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "bclib/bclib.h"
#include "fixtures/backup_builder.h"
#include "fixtures/bytes.h"
#include "fixtures/sound_builder.h"
#include "fixtures/jvs_builder.h"
#include "kxlib/kx_backup.h"
#include "kxlib/kx_eeprom.h"
#include "kxlib/kx_lib.h"
#include "platform/lbb.h"
#include "platform/smbus.h"

namespace {

// Builds an SRAM record descriptor; a null id makes one without an id check. The id field holds 8
// bytes and starts zeroed, so a shorter id is padded with zeros.
KX_BACKUP_RECORD sram_rec(u32 adr, u32 size, const char* id) {
  KX_BACKUP_RECORD r = {&kxBackupDevInfo_BbBuSram, adr, size, 1, id ? 1u : 0u, {}};
  if (id) std::strncpy(r.m_strUniqId, id, 8);
  return r;
}

// Starts the SRAM and the backup layer afresh for each test. pair[0] is the primary and pair[1]
// the duplicate; both have the same size and id, so either copy can stand in for the other.
class BackupRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    env.reset();
    ASSERT_EQ(bcLibInit(), 1);
    kxBackupInit();
    pair[0] = sram_rec(0x1000, 64, "ID01");
    pair[1] = sram_rec(0x2000, 64, "ID01");
  }
  void TearDown() override {
    kxBackupExit();
    bcLibExit();
  }
  std::vector<u8> record(u8 fill, const char* id = "ID01") {
    // A 64-byte record has 12 bytes ahead of its data, which leaves 52 for the fill.
    std::vector<u8> data(52, fill);
    return fixtures::backup_record(data.data(), data.size(), 64, id);
  }
  fixtures::BoardEnv env;
  KX_BACKUP_RECORD pair[2];
};

TEST_F(BackupRecords, ValidityCodes) {
  std::vector<u8> r = record(0x33);
  EXPECT_EQ(kxBackupRecordCheckValid(&pair[0], r.data()), 0);
  std::vector<u8> bad_crc = r;
  // Byte 40 lies in the data, so flipping a bit there spoils the checksum and leaves the id
  // intact.
  bad_crc[40] ^= 1;
  EXPECT_EQ(kxBackupRecordCheckValid(&pair[0], bad_crc.data()), KX_BACKUP_ERR_CRC);
  std::vector<u8> other = record(0x33, "ID02");
  EXPECT_EQ(kxBackupRecordCheckValid(&pair[0], other.data()), KX_BACKUP_ERR_ID);
  other[40] ^= 1;  // both wrong: the id wins
  EXPECT_EQ(kxBackupRecordCheckValid(&pair[0], other.data()), KX_BACKUP_ERR_ID);
  alignas(4) u8 buf[64];
  std::memcpy(buf, bad_crc.data(), 64);
  // Validating reseals the changed data as it stands rather than restoring the old byte. The
  // checksum covers the 60 bytes from offset 4, so it does not cover itself.
  kxBackupRecordValidate(&pair[0], buf);
  EXPECT_EQ(kxBackupRecordCheckValid(&pair[0], buf), 0);
  EXPECT_EQ(fixtures::crc32r(buf + 4, 60), kxBackupRecordCrc(&pair[0], buf));
}

TEST_F(BackupRecords, AddressesAndOperations) {
  alignas(4) u8 buf[64];
  EXPECT_EQ(kxBackupRead(&kxBackupDevInfo_BbBuSram, 2, buf, 8), KX_BACKUP_ERR_ADDRESS);
  // Eight bytes from 0x3FFFC would end at 0x40004, past the end of the SRAM at 0x40000.
  EXPECT_EQ(kxBackupRead(&kxBackupDevInfo_BbBuSram, 0x40000 - 4, buf, 8), KX_BACKUP_ERR_ADDRESS);
  EXPECT_EQ(kxBackupRead(nullptr, 0, buf, 8), KX_BACKUP_ERR_NULL);
  // An operation that a device does not offer is reported as such, with no access made: reading
  // this EEPROM and copying within SRAM are two of them.
  EXPECT_EQ(kxBackupRead(&kxBackupDevInfo_BbEeprom, 0, buf, 8), KX_BACKUP_ERR_NOOP);
  EXPECT_EQ(kxBackupCopy(&kxBackupDevInfo_BbBuSram, 0, 64, 8), KX_BACKUP_ERR_NOOP);
  // 0x1FFF is the last byte of this EEPROM, so one byte fits there and two do not.
  EXPECT_TRUE(kxBackupIsValidAddress(&kxBackupDevInfo_MbEeprom, 0x1FFF, 1));
  EXPECT_FALSE(kxBackupIsValidAddress(&kxBackupDevInfo_MbEeprom, 0x1FFF, 2));
  platform::lbb_standin().fail_sram = true;
  EXPECT_EQ(kxBackupRead(&kxBackupDevInfo_BbBuSram, 0, buf, 8), KX_BACKUP_ERR_DEVICE);
}

TEST_F(BackupRecords, ReadDupRepairsThePrimary) {
  fixtures::put_sram(0x1000, record(0x11));
  fixtures::put_sram(0x2000, record(0x22));
  alignas(4) u8 buf[64];
  ASSERT_EQ(kxBackupRecordReadDup(pair, buf), 0);
  // Both copies are valid but differ, which shows that the primary is the one returned.
  EXPECT_EQ(buf[20], 0x11);
  fixtures::put_sram(0x1000 + 30, {0xEE});  // spoil the primary
  ASSERT_EQ(kxBackupRecordReadDup(pair, buf), 0);
  EXPECT_EQ(buf[20], 0x22);
  EXPECT_EQ(fixtures::get_sram(0x1000, 64), record(0x22));  // rewritten from the duplicate
  fixtures::put_sram(0x1000, record(0x11, "ID02"));
  // The variant with the trailing underscore reports the primary's wrong id even though the
  // duplicate is good; the plain one falls back to the duplicate and succeeds.
  EXPECT_EQ(kxBackupRecordReadDup_(pair, buf), KX_BACKUP_ERR_ID);  // kept as it is
  EXPECT_EQ(kxBackupRecordReadDup(pair, buf), 0);
  fixtures::put_sram(0x1000 + 30, {0xEE});
  fixtures::put_sram(0x2000 + 30, {0xEE});
  EXPECT_EQ(kxBackupRecordReadDup(pair, buf), KX_BACKUP_ERR_CRC);
}

TEST_F(BackupRecords, WriteDupWritesTheDuplicateFirst) {
  alignas(4) u8 buf[64] = {};
  // Only the data from offset 12 is filled in. The write itself supplies the id and checksum, as
  // the validity check on the stored copy shows.
  std::memset(buf + 12, 0x44, 52);
  platform::lbb_standin().sram_write_budget = 64;  // room for one record only
  EXPECT_NE(kxBackupRecordWriteDup(buf, pair), 0);
  EXPECT_EQ(kxBackupRecordCheckValid(&pair[1], fixtures::get_sram(0x2000, 64).data()), 0);
  EXPECT_NE(kxBackupRecordCheckValid(&pair[0], fixtures::get_sram(0x1000, 64).data()), 0);
  // A budget of -1 lifts the limit, so this write reaches both copies.
  platform::lbb_standin().sram_write_budget = -1;
  EXPECT_EQ(kxBackupRecordWriteDup(buf, pair), 0);
  EXPECT_EQ(fixtures::get_sram(0x1000, 64), fixtures::get_sram(0x2000, 64));
}

// A duplicate that could not be written leaves the primary as it was, so
// a second failure cannot take both copies.
TEST_F(BackupRecords, AFailedDuplicateWriteLeavesThePrimaryAlone) {
  const std::vector<u8> old_rec = record(0x5A);
  fixtures::put_sram(0x1000, old_rec);
  fixtures::put_sram(0x2000, old_rec);
  alignas(4) u8 buf[64] = {};
  std::memset(buf + 12, 0xA5, 52);
  // Only one write fails: the first call uses it up on the duplicate, and the second call goes
  // through with no reset.
  platform::lbb_standin().sram_fail_writes = 1;
  EXPECT_EQ(kxBackupRecordWriteDup(buf, pair), KX_BACKUP_ERR_DEVICE);
  EXPECT_EQ(fixtures::get_sram(0x1000, 64), old_rec);
  EXPECT_EQ(kxBackupRecordWriteDup(buf, pair), 0);
  EXPECT_NE(fixtures::get_sram(0x1000, 64), old_rec);
  EXPECT_EQ(fixtures::get_sram(0x1000, 64), fixtures::get_sram(0x2000, 64));
}

// Cuts the power after every possible number of bytes of a record pair
// write: the next read gives the old or the new record, whole.
TEST_F(BackupRecords, PowerCutAtEveryByteOfAPairWrite) {
  const std::vector<u8> old_rec = record(0x5A);
  // SetUp has already opened the library, but the loop opens and closes it for each cut. It is
  // opened again after the loop so that TearDown has something to close.
  bcLibExit();
  // Two 64-byte records make 128 bytes, so the loop runs from nothing written to everything
  // written.
  for (long n = 0; n <= 128; ++n) {
    platform::lbb_standin_reset();
    platform::lbb_standin().sram_file.clear();
    ASSERT_EQ(bcLibInit(), 1);
    fixtures::put_sram(0x1000, old_rec);
    fixtures::put_sram(0x2000, old_rec);
    alignas(4) u8 buf[64] = {};
    std::memset(buf + 12, 0xA5, 52);
    platform::lbb_standin().sram_write_budget = n;
    // The result is not checked, because it depends on where the cut falls; only what can be read
    // afterwards matters.
    kxBackupRecordWriteDup(buf, pair);
    platform::lbb_standin().sram_write_budget = -1;  // power back
    alignas(4) u8 got[64];
    ASSERT_EQ(kxBackupRecordReadDup(pair, got), 0) << n;
    const u8 fill = got[20];
    EXPECT_TRUE(fill == 0x5A || fill == 0xA5) << n;
    // One fill value across all the data rules out a mix of old and new bytes.
    for (int i = 12; i < 64; ++i) ASSERT_EQ(got[i], fill) << n;
    if (n >= 128) {
      EXPECT_EQ(fill, 0xA5);
    }
    // Below 64 bytes the cut falls inside the duplicate, the primary is untouched and the old
    // record must come back. From 64 to 127 either record is accepted.
    if (n < 64) {
      EXPECT_EQ(fill, 0x5A);
    }
    bcLibExit();
  }
  ASSERT_EQ(bcLibInit(), 1);
}

TEST(BackupEepromDevice, RecordsOnTheEeprom) {
  fixtures::BoardEnv env;
  env.reset();
  ASSERT_EQ(kxEepromInit(), 0);
  kxBackupInit();
  // These records have no id, so byte 10, which lies ahead of the data in the 64-byte records
  // above, is ordinary data here and must survive the round trip.
  KX_BACKUP_RECORD pair[2] = {{&kxBackupDevInfo_MbEeprom, 0x100, 32, 1, 0, {}},
                              {&kxBackupDevInfo_MbEeprom, 0x300, 32, 1, 0, {}}};
  u8 buf[32] = {};
  buf[10] = 0x77;
  ASSERT_EQ(kxBackupRecordWriteDup(buf, pair), 0);
  u8 back[32] = {};
  ASSERT_EQ(kxBackupRecordReadDup(pair, back), 0);
  EXPECT_EQ(back[10], 0x77);
  // Unlike the SRAM, this device can copy within itself, and the copy is byte for byte.
  EXPECT_EQ(kxBackupCopy(&kxBackupDevInfo_MbEeprom, 0x100, 0x500, 32), 0);
  EXPECT_EQ(fixtures::get_eeprom(0x500, 32), fixtures::get_eeprom(0x100, 32));
  kxBackupExit();
  kxEepromExit();
}

}  // namespace

namespace {

// A link or a directory where a device's stand-in file belongs is refused at
// start-up with one message; the device then lives in memory, and whatever
// the link points at is left alone.
TEST(StandInFiles, ALinkOrADirectoryIsRefusedAndNothingIsWrittenThrough) {
  enum Kind { kLink, kDirectory };
  struct Case {
    bool sram;
    Kind kind;
  };
  const Case cases[] = {{true, kLink}, {true, kDirectory}, {false, kLink}, {false, kDirectory}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.sram ? "SRAM " : "EEPROM ") << (c.kind == kLink ? "link" : "directory"));
    fixtures::BoardEnv env;
    env.reset();
    const std::string& path = c.sram ? env.sram_file : env.eeprom_file;
    const std::string victim = env.dir + "/victim";
    // The victim is shorter than the 64 bytes written later at offset 0, so a write that followed
    // the link would change it.
    fixtures::write_bytes(victim, std::vector<u8>(16, 0x11));
    if (c.kind == kLink)
      ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
    else
      ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    platform::lbb_standin_reset();
    platform::smbus_standin_reset();
    // Capturing begins before the devices start, since the refusal is printed during start-up.
    testing::internal::CaptureStderr();
    ASSERT_EQ(bcLibInit(), 1);
    ASSERT_EQ(kxEepromInit(), 0);
    kxBackupInit();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("not a regular file"), std::string::npos) << said;
    // The message has to name the refused path, which tells the SRAM's file from the EEPROM's.
    EXPECT_NE(said.find(path), std::string::npos) << said;
    alignas(4) u8 data[64];
    std::memset(data, 0x77, sizeof data);
    const KX_BACKUP_DEVINFO* dev = c.sram ? &kxBackupDevInfo_BbBuSram : &kxBackupDevInfo_MbEeprom;
    EXPECT_EQ(kxBackupWrite(dev, data, 0, 64), 0);  // the device still works, in memory
    u8 back[64] = {};
    EXPECT_EQ(kxBackupRead(dev, 0, back, 64), 0);
    EXPECT_EQ(std::memcmp(back, data, 64), 0);
    EXPECT_EQ(fixtures::read_file(victim), std::vector<u8>(16, 0x11));
    kxBackupExit();
    kxEepromExit();
    bcLibExit();
  }
}

}  // namespace
