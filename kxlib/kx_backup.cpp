/*
 * Moves fixed-size records between a caller's buffer and a backup device, which is reached through
 * a table of function pointers. A record read passes the address check and the device's read
 * function, then has its CRC and id compared; a record write stamps the id and CRC into the buffer
 * first and then sends it out. The Dup calls take an array of two records, the primary at index 0
 * and the duplicate at index 1, and a read can restore the primary from the duplicate. The CRC
 * table in g_bk is the only state kept between calls.
 */
#include "kxlib/kx_backup.h"

#include <cstring>

#include "bclib/bclib.h"
#include "kxlib/kx_eeprom.h"
#include "kxlib/kx_util.h"

namespace {
struct BackupContext {
  bool initialized;
  u32 crc_table[256];
};
BackupContext g_bk;

// Lets a CRC be taken before kxBackupInit or after kxBackupExit: the flag stays false here, so the
// table is built again on each such call.
void ensure_table() {
  if (!g_bk.initialized) kxCrc32RCreateTable(g_bk.crc_table);
}

int ee_read(u32 adr, void* buf, u32 size) { return kxEepromRead(adr, buf, size); }
int ee_write(const void* buf, u32 adr, u32 size) { return kxEepromWrite(buf, adr, size); }
int ee_copy(u32 src, u32 dst, u32 size) { return kxEepromCopy(src, dst, size); }
}  // namespace

// Addresses and sizes must be multiples of 4, and with no copy function a valid kxBackupCopy
// request ends in KX_BACKUP_ERR_NOOP.
const KX_BACKUP_DEVINFO kxBackupDevInfo_BbBuSram = {0x40000, 4, kxBackupWrapper_BbBuSramRead,
                                                    kxBackupWrapper_BbBuSramWrite, nullptr};
const KX_BACKUP_DEVINFO kxBackupDevInfo_MbEeprom = {0x2000, 1, ee_read, ee_write, ee_copy};
const KX_BACKUP_DEVINFO kxBackupDevInfo_BbEeprom = {0x2000, 1, nullptr, nullptr, nullptr};

int kxBackupInit() {
  std::memset(&g_bk, 0, sizeof g_bk);
  kxCrc32RCreateTable(g_bk.crc_table);
  g_bk.initialized = true;
  return 0;
}

int kxBackupExit() {
  std::memset(&g_bk, 0, sizeof g_bk);
  return 0;
}

int kxBackupWrapper_BbBuSramRead(u32 adr, void* buf, u32 size) {
  return bcSramCopyFrom(buf, adr, size) == int(size) ? 0 : KX_BACKUP_ERR_DEVICE;
}

int kxBackupWrapper_BbBuSramWrite(const void* buf, u32 adr, u32 size) {
  return bcSramCopyTo(adr, buf, size) == int(size) ? 0 : KX_BACKUP_ERR_DEVICE;
}

bool kxBackupIsValidAddress(const KX_BACKUP_DEVINFO* dev, u32 adr, u32 size) {
  if (!dev) return false;
  // Summed in 64 bits, because adr 0xFFFFFFFC plus size 8 would wrap to 4 in 32 bits and pass.
  if (u64(adr) + size > dev->m_Size) return false;
  u32 a = dev->m_Align ? dev->m_Align : 1;
  return adr % a == 0 && size % a == 0;
}

int kxBackupRead(const KX_BACKUP_DEVINFO* dev, u32 adr, void* buf, u32 size) {
  if (!dev || !buf) return KX_BACKUP_ERR_NULL;
  if (!kxBackupIsValidAddress(dev, adr, size)) return KX_BACKUP_ERR_ADDRESS;
  if (!dev->m_Read) return KX_BACKUP_ERR_NOOP;
  return dev->m_Read(adr, buf, size);
}

int kxBackupWrite(const KX_BACKUP_DEVINFO* dev, const void* buf, u32 adr, u32 size) {
  if (!dev || !buf) return KX_BACKUP_ERR_NULL;
  if (!kxBackupIsValidAddress(dev, adr, size)) return KX_BACKUP_ERR_ADDRESS;
  if (!dev->m_Write) return KX_BACKUP_ERR_NOOP;
  return dev->m_Write(buf, adr, size);
}

int kxBackupCopy(const KX_BACKUP_DEVINFO* dev, u32 src, u32 dst, u32 size) {
  if (!dev) return KX_BACKUP_ERR_NULL;
  if (!kxBackupIsValidAddress(dev, src, size) || !kxBackupIsValidAddress(dev, dst, size))
    return KX_BACKUP_ERR_ADDRESS;
  if (!dev->m_Copy) return KX_BACKUP_ERR_NOOP;
  return dev->m_Copy(src, dst, size);
}

u32 kxBackupRecordDataOffset(const KX_BACKUP_RECORD* rec) {
  if (!rec) return 0;
  return (rec->m_bCrc ? 4u : 0u) + (rec->m_bUniqId ? 8u : 0u);
}

// Skips the first 4 bytes, where the CRC itself is stored, and covers the id and data: a 16-byte
// record is summed over bytes 4 to 15.
u32 kxBackupRecordCrc(const KX_BACKUP_RECORD* rec, const void* buf) {
  ensure_table();
  if (!rec || !buf || rec->m_Size < 4) return 0;
  return kxCrc32RGet(g_bk.crc_table, rec->m_Size - 4, static_cast<const u8*>(buf) + 4, 0xFFFFFFFFu);
}

int kxBackupRecordCheckValid(const KX_BACKUP_RECORD* rec, const void* buf) {
  if (!rec || !buf) return KX_BACKUP_ERR_NULL;
  if (rec->m_Size < kxBackupRecordDataOffset(rec)) return KX_BACKUP_ERR_ADDRESS;
  const u8* b = static_cast<const u8*>(buf);
  int rv = 0;
  if (rec->m_bCrc) {
    u32 stored;
    std::memcpy(&stored, b, 4);
    if (stored != kxBackupRecordCrc(rec, buf)) rv = KX_BACKUP_ERR_CRC;
  }
  // Coming after the CRC check, a wrong id replaces a CRC error when both fail; read_dup treats
  // the two differently.
  if (rec->m_bUniqId) {
    char id[8] = {};
    // strnlen stops at 8 because an id that fills the field has no terminator; shorter ids compare
    // with zero padding.
    std::memcpy(id, rec->m_strUniqId, strnlen(rec->m_strUniqId, 8));
    if (std::memcmp(b + (rec->m_bCrc ? 4 : 0), id, 8) != 0) rv = KX_BACKUP_ERR_ID;
  }
  return rv;
}

int kxBackupRecordValidate(const KX_BACKUP_RECORD* rec, void* buf) {
  if (!rec || !buf) return KX_BACKUP_ERR_NULL;
  if (rec->m_Size < kxBackupRecordDataOffset(rec)) return KX_BACKUP_ERR_ADDRESS;
  u8* b = static_cast<u8*>(buf);
  // The id must be in place before the CRC is taken, since the CRC covers it.
  if (rec->m_bUniqId) {
    u8* id = b + (rec->m_bCrc ? 4 : 0);
    std::memset(id, 0, 8);
    std::memcpy(id, rec->m_strUniqId, strnlen(rec->m_strUniqId, 8));
  }
  if (rec->m_bCrc) {
    u32 crc = kxBackupRecordCrc(rec, buf);
    std::memcpy(b, &crc, 4);
  }
  return 0;
}

// On a failed check buf still holds the bytes read, so callers must go by the return value.
int kxBackupRecordRead(const KX_BACKUP_RECORD* rec, void* buf) {
  if (!rec || !buf) return KX_BACKUP_ERR_NULL;
  int r = kxBackupRead(rec->m_pDevInfo, rec->m_StartAdr, buf, rec->m_Size);
  return r != 0 ? r : kxBackupRecordCheckValid(rec, buf);
}

int kxBackupRecordWrite(void* buf, const KX_BACKUP_RECORD* rec) {
  if (!rec || !buf) return KX_BACKUP_ERR_NULL;
  int r = kxBackupRecordValidate(rec, buf);
  return r != 0 ? r : kxBackupWrite(rec->m_pDevInfo, buf, rec->m_StartAdr, rec->m_Size);
}

namespace {
int read_dup(const KX_BACKUP_RECORD* recs, void* buf, bool id_final) {
  if (!recs || !buf) return KX_BACKUP_ERR_NULL;
  int r = kxBackupRecordRead(&recs[0], buf);
  if (r == 0) return 0;
  // This layer's own errors run from -11 to -16; a higher code came from the device and is
  // returned without trying the duplicate.
  if (r > -10) return r;
  if (id_final && r == KX_BACKUP_ERR_ID) return r;
  int d = kxBackupRecordRead(&recs[1], buf);
  if (d != 0) return d;
  // The duplicate was good, so it repairs the primary. A failed repair is returned as an error
  // although buf holds valid data.
  return kxBackupRecordWrite(buf, &recs[0]);
}
}  // namespace

int kxBackupRecordReadDup(const KX_BACKUP_RECORD* recs, void* buf) { return read_dup(recs, buf, false); }
int kxBackupRecordReadDup_(const KX_BACKUP_RECORD* recs, void* buf) { return read_dup(recs, buf, true); }

int kxBackupRecordWriteDup(void* buf, const KX_BACKUP_RECORD* recs) {
  if (!recs || !buf) return KX_BACKUP_ERR_NULL;
  // The primary is touched only once the duplicate holds the new data, so
  // one good copy survives any failure or cut.
  int r = kxBackupRecordWrite(buf, &recs[1]);
  if (r != 0) return r;
  return kxBackupRecordWrite(buf, &recs[0]);
}

int kxBackupRecordCopy(const KX_BACKUP_RECORD* rec, const KX_BACKUP_DEVINFO* dev) {
  if (!rec || !dev) return KX_BACKUP_ERR_NULL;
  (void)dev;
  return kxBackupCopy(rec->m_pDevInfo, rec->m_StartAdr, rec->m_StartAdr, rec->m_Size);
}
