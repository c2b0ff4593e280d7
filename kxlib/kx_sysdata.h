// System data records the board keeps for every game: static board data,
// network settings, credit configuration, credit data and bookkeeping.
#pragma once
#include "core/types.h"
#include "kxlib/kx_backup.h"
#include "kxlib/kx_credit.h"

#pragma pack(push, 1)
// Packed to 32 bytes: 4 + 9 + 1 + 1 + 17. The serial field holds 16 characters and the terminator.
struct KX_SYSDATAwH_STATIC {
  u32 m_Crc;
  u8 m_Rsv[9];
  u8 m_ModelType;
  u8 m_Region;
  char m_strSerialId[17];
};
struct KX_SYSDATAwH_NETWORK_TYPE {
  u32 m_Crc;
  u8 m_Rsv[8];
  u32 m_NetworkType;
};
// Eight 32-bit words; the default addresses are written in network byte order.
struct KX_SYSDATAwH_NETWORK {
  u32 m_Crc;
  u32 m_Rsv;
  u32 m_Flag;
  u32 m_IpAddress;
  u32 m_SubnetMask;
  u32 m_Gateway;
  u32 m_PrimaryDns;
  u32 m_SecondaryDns;
};
struct KX_SYSDATAwH_CREDIT {
  u32 m_Crc;
  u8 m_Rsv[28];
  KX_CREDIT_CONFIG m_Config;
};
struct KX_SYSDATAwH_BOOTID_CRC {
  u32 m_Crc;
  u32 m_Rsv;
  u32 m_BootIdCrc[10];
};
struct KX_SYSDATAwH_ALPB_CARDID {
  u32 m_Crc;
  u32 m_Rsv;
  u8 m_CardId[8];
};
// The first 12 bytes leave 84 for the credit data and bookkeeping together, so growth in either
// type trips the size check below.
struct KX_SYSDATAwH_BACKUP {
  u32 m_Crc;
  u8 m_Rsv[8];
  KX_CREDIT_DATA m_CreditData;
  KX_CREDIT_BOOKKEEPING m_Bookkeeping;
};
#pragma pack(pop)
// These sizes are repeated as literals in the record tables of kx_sysdata.cpp. A changed struct
// needs its table entry changed too, and the offsets checked for overlap with the next record.
static_assert(sizeof(KX_SYSDATAwH_STATIC) == 32, "static record");
static_assert(sizeof(KX_SYSDATAwH_NETWORK_TYPE) == 16, "network type record");
static_assert(sizeof(KX_SYSDATAwH_NETWORK) == 32, "network record");
static_assert(sizeof(KX_SYSDATAwH_CREDIT) == 64, "credit record");
static_assert(sizeof(KX_SYSDATAwH_BOOTID_CRC) == 48, "boot id record");
static_assert(sizeof(KX_SYSDATAwH_ALPB_CARDID) == 16, "card id record");
static_assert(sizeof(KX_SYSDATAwH_BACKUP) == 96, "backup record");

// Record pairs (primary, duplicate).
extern const KX_BACKUP_RECORD kxSysDataRec_Static[2];
extern const KX_BACKUP_RECORD kxSysDataRec_NetworkType[2];
extern const KX_BACKUP_RECORD kxSysDataRec_Eth0[2];
extern const KX_BACKUP_RECORD kxSysDataRec_Eth1[2];
extern const KX_BACKUP_RECORD kxSysDataRec_Credit[2];
extern const KX_BACKUP_RECORD kxSysDataRec_BootIdCrc[2];
extern const KX_BACKUP_RECORD kxSysDataRec_AlpbCardId[2];
// This pair lies in the SRAM device; the other pairs are in the EEPROM.
extern const KX_BACKUP_RECORD kxSysDataRec_Backup[2];

// The serial id of a board without a valid static record.
extern const char kxSysDataPlaceholderSerial[17];

// The Init functions ignore null and overwrite the whole record, so any loaded contents are lost.
void kxSysData_InitStatic(KX_SYSDATAwH_STATIC* r);
void kxSysData_InitNetworkType(KX_SYSDATAwH_NETWORK_TYPE* r);
void kxSysData_InitNetwork(KX_SYSDATAwH_NETWORK* r);
void kxSysData_InitNetwork0(KX_SYSDATAwH_NETWORK* r);
void kxSysData_InitNetwork1(KX_SYSDATAwH_NETWORK* r);
void kxSysData_InitCredit(KX_SYSDATAwH_CREDIT* r);
void kxSysData_InitBackup(KX_SYSDATAwH_BACKUP* r);
void kxSysData_InitBootIdCrc(KX_SYSDATAwH_BOOTID_CRC* r);
void kxSysData_InitAlpbCardId(KX_SYSDATAwH_ALPB_CARDID* r);

// Returns -1 only when both pointers are null; an unknown kind falls back to 640x480.
int kxSysDataGetResolution(int kind, int* width, int* height);
