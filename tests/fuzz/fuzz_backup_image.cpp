// Start-up validation of the backup images from fuzzed device contents.
// Input: one flag byte, then the SRAM record, then the EEPROM record. Flag
// bits ask for CRCs to be made right so that the checks behind them are
// reached: bit 0 the SRAM record, bit 1 its image header, bit 2 the EEPROM
// record and its header, bit 3 the ranking and bookkeeping CRCs.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/config.h"
#include "core/prjutil.h"
#include "fixtures/backup_builder.h"
#include "fixtures/jvs_builder.h"
#include "io/backup.h"
#include "kxlib/kx_backup.h"
#include "kxlib/kx_eeprom.h"
#include "kxlib/kx_lib.h"
#include "platform/lbb.h"
#include "platform/smbus.h"

namespace {

// Lives as long as the process: its destructor gives the stand-ins their
// default files back, and at exit the stand-ins (function statics made
// after it) are gone before it would run.
fixtures::BoardEnv& env = *new fixtures::BoardEnv;

void fix_header(u8* image, u32 size) {
  BackupDataHeader h;
  std::memcpy(&h, image, sizeof h);
  h.crc = calc_crc32(image + 20, int(size - 20));
  std::memcpy(image, &h, sizeof h);
}

void fix_record(std::vector<u8>* r) {
  uint32_t crc = fixtures::crc32r(r->data() + 4, r->size() - 4);
  std::memcpy(r->data(), &crc, 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const u8 flags = data[0];
  std::vector<u8> sram(fixtures::kSramRecord, 0), eeprom(fixtures::kEepromRecord, 0);
  size_t left = size - 1, n = left < sram.size() ? left : sram.size();
  std::memcpy(sram.data(), data + 1, n);
  left -= n;
  std::memcpy(eeprom.data(), data + 1 + n, left < eeprom.size() ? left : eeprom.size());

  if (flags & 8) {
    BackupDataSram* s = reinterpret_cast<BackupDataSram*>(sram.data() + 12);
    s->ranking.crc = calc_crc32(&s->ranking.score, int(sizeof s->ranking - 4));
    s->bookkeep.crc = calc_crc32(&s->bookkeep.LongestPlayTime, int(sizeof s->bookkeep - 4));
  }
  if (flags & 2) fix_header(sram.data() + 12, BACKUP_SRAM_SIZE);
  if (flags & 1) fix_record(&sram);
  if (flags & 4) {
    fix_header(eeprom.data() + 12, BACKUP_EEPROM_SIZE);
    fix_record(&eeprom);
  }

  static bool once = false;
  if (!once) {
    env.reset();
    platform::lbb_standin().sram_file.clear();
    platform::smbus_standin().file.clear();
    platform::smbus_standin().busy_us = 0;
    once = true;
  }
  // Only the records under test differ from run to run.
  std::memset(&platform::lbb_standin().sram[fixtures::kSramDuplicate], 0, fixtures::kSramRecord);
  std::memset(&platform::smbus_standin().mem[fixtures::kEepromDuplicate], 0, fixtures::kEepromRecord);
  std::memcpy(&platform::lbb_standin().sram[fixtures::kSramPrimary], sram.data(), sram.size());
  std::memcpy(&platform::smbus_standin().mem[fixtures::kEepromPrimary], eeprom.data(), eeprom.size());

  init_config();
  kxLibInit(nullptr);
  kxEepromInit();
  kxBackupInit();
  init_backup();
  kxBackupExit();
  kxEepromExit();
  kxLibExit();
  return 0;
}
