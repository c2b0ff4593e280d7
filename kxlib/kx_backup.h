// Backup record layer: CRC-guarded records with an optional id on the
// baseboard SRAM and the mainboard EEPROM, each stored twice.
#pragma once
#include "core/types.h"

// Describes one device by its limits and access functions; a null function marks an operation the
// device lacks.
struct KX_BACKUP_DEVINFO {
  u32 m_Size;
  // Applies to both address and size; 0 is taken as 1.
  u32 m_Align;
  // Returns 0 on success; any other value is passed on to the caller.
  int (*m_Read)(u32 adr, void* buf, u32 size);
  int (*m_Write)(const void* buf, u32 adr, u32 size);
  int (*m_Copy)(u32 src, u32 dst, u32 size);
};

// On the device a record is an optional 4-byte CRC, an optional 8-byte id, then the data.
struct KX_BACKUP_RECORD {
  const KX_BACKUP_DEVINFO* m_pDevInfo;
  u32 m_StartAdr;
  // Counts the header too: with CRC and id, a 32-byte record has 20 bytes of data.
  u32 m_Size;
  u32 m_bCrc;
  u32 m_bUniqId;
  char m_strUniqId[8];
};

// The values stay below -10 so that the duplicate read can tell them from device codes.
enum {
  KX_BACKUP_ERR_NULL = -11,
  KX_BACKUP_ERR_DEVICE = -12,
  KX_BACKUP_ERR_ADDRESS = -13,
  KX_BACKUP_ERR_CRC = -14,
  KX_BACKUP_ERR_ID = -15,
  KX_BACKUP_ERR_NOOP = -16,
};

extern const KX_BACKUP_DEVINFO kxBackupDevInfo_BbBuSram;
extern const KX_BACKUP_DEVINFO kxBackupDevInfo_MbEeprom;
extern const KX_BACKUP_DEVINFO kxBackupDevInfo_BbEeprom;

int kxBackupInit();
int kxBackupExit();
bool kxBackupIsValidAddress(const KX_BACKUP_DEVINFO* dev, u32 adr, u32 size);
int kxBackupRead(const KX_BACKUP_DEVINFO* dev, u32 adr, void* buf, u32 size);
int kxBackupWrite(const KX_BACKUP_DEVINFO* dev, const void* buf, u32 adr, u32 size);
int kxBackupCopy(const KX_BACKUP_DEVINFO* dev, u32 src, u32 dst, u32 size);
u32 kxBackupRecordCrc(const KX_BACKUP_RECORD* rec, const void* buf);
int kxBackupRecordCheckValid(const KX_BACKUP_RECORD* rec, const void* buf);
int kxBackupRecordValidate(const KX_BACKUP_RECORD* rec, void* buf);
int kxBackupRecordRead(const KX_BACKUP_RECORD* rec, void* buf);
int kxBackupRecordWrite(void* buf, const KX_BACKUP_RECORD* rec);
int kxBackupRecordReadDup(const KX_BACKUP_RECORD* recs, void* buf);
// Differs from kxBackupRecordReadDup in one case: a wrong id on the primary is returned at once,
// leaving the duplicate unread.
int kxBackupRecordReadDup_(const KX_BACKUP_RECORD* recs, void* buf);
int kxBackupRecordWriteDup(void* buf, const KX_BACKUP_RECORD* recs);
int kxBackupRecordCopy(const KX_BACKUP_RECORD* rec, const KX_BACKUP_DEVINFO* dev);
// Offset of the data inside a record (after the CRC and the id).
u32 kxBackupRecordDataOffset(const KX_BACKUP_RECORD* rec);

int kxBackupWrapper_BbBuSramRead(u32 adr, void* buf, u32 size);
int kxBackupWrapper_BbBuSramWrite(const void* buf, u32 adr, u32 size);
