/*
 * Supplies the fixed data behind the system records: where each record and its duplicate are
 * stored, and the default contents of a fresh one. Callers pair a kxSysDataRec_ table with the
 * matching Init function, which clears the caller's whole struct and then sets the few non-zero
 * fields. No record is read or written to a device here, and nothing is kept between calls.
 */
#include "kxlib/kx_sysdata.h"

#include <cstring>

namespace {
// Each Init function stores this same constant in m_Crc; no checksum is computed over the
// defaults.
constexpr u32 kDefaultCrc = 0x5555AAAAu;
#define KX_PAIR(dev, a, b, size) \
  {                              \
    {&dev, a, size, 1, 0, {}}, { \
      &dev, b, size, 1, 0, {}    \
    }                            \
  }

u32 ipv4(u8 a, u8 b, u8 c, u8 d) {
  u8 x[4] = {a, b, c, d};
  u32 v;
  std::memcpy(&v, x, 4);
  return v;
}
}  // namespace

// The EEPROM duplicates lie 0x200 above their primaries. Sizes must equal the struct sizes and
// ranges must not overlap: Eth0 covers 0x0B0 to 0x0CF, and Eth1 starts at 0x0D0.
const KX_BACKUP_RECORD kxSysDataRec_Static[2] = KX_PAIR(kxBackupDevInfo_MbEeprom, 0x000, 0x200, 32);
const KX_BACKUP_RECORD kxSysDataRec_NetworkType[2] = KX_PAIR(kxBackupDevInfo_MbEeprom, 0x0A0, 0x2A0, 16);
const KX_BACKUP_RECORD kxSysDataRec_Eth0[2] = KX_PAIR(kxBackupDevInfo_MbEeprom, 0x0B0, 0x2B0, 32);
const KX_BACKUP_RECORD kxSysDataRec_Eth1[2] = KX_PAIR(kxBackupDevInfo_MbEeprom, 0x0D0, 0x2D0, 32);
const KX_BACKUP_RECORD kxSysDataRec_Credit[2] = KX_PAIR(kxBackupDevInfo_MbEeprom, 0x100, 0x300, 64);
const KX_BACKUP_RECORD kxSysDataRec_BootIdCrc[2] = KX_PAIR(kxBackupDevInfo_MbEeprom, 0x140, 0x340, 48);
const KX_BACKUP_RECORD kxSysDataRec_AlpbCardId[2] = KX_PAIR(kxBackupDevInfo_MbEeprom, 0x170, 0x370, 16);
const KX_BACKUP_RECORD kxSysDataRec_Backup[2] = KX_PAIR(kxBackupDevInfo_BbBuSram, 0x4000, 0x4080, 96);

const char kxSysDataPlaceholderSerial[17] = "AAAA-00000000000";

void kxSysData_InitStatic(KX_SYSDATAwH_STATIC* r) {
  if (!r) return;
  std::memset(r, 0, sizeof *r);
  r->m_Crc = kDefaultCrc;
  std::memcpy(r->m_strSerialId, kxSysDataPlaceholderSerial, 17);
}

void kxSysData_InitNetworkType(KX_SYSDATAwH_NETWORK_TYPE* r) {
  if (!r) return;
  std::memset(r, 0, sizeof *r);
  r->m_Crc = kDefaultCrc;
}

void kxSysData_InitNetwork(KX_SYSDATAwH_NETWORK* r) {
  if (!r) return;
  std::memset(r, 0, sizeof *r);
  r->m_Crc = kDefaultCrc;
  r->m_Flag = 1;
}

// The null check may follow the call because kxSysData_InitNetwork itself returns on null.
void kxSysData_InitNetwork0(KX_SYSDATAwH_NETWORK* r) {
  kxSysData_InitNetwork(r);
  if (!r) return;
  r->m_IpAddress = ipv4(10, 0, 0, 1);
  r->m_SubnetMask = ipv4(255, 255, 255, 0);
}

void kxSysData_InitNetwork1(KX_SYSDATAwH_NETWORK* r) {
  kxSysData_InitNetwork(r);
  if (!r) return;
  r->m_IpAddress = ipv4(10, 0, 0, 2);
  r->m_SubnetMask = ipv4(255, 255, 255, 0);
}

void kxSysData_InitCredit(KX_SYSDATAwH_CREDIT* r) {
  if (!r) return;
  std::memset(r, 0, sizeof *r);
  r->m_Crc = kDefaultCrc;
  KX_CREDIT_CONFIG& c = r->m_Config;
  c.MaxCredit = 99;
  c.MaxService = 9;
  c.Players = 4;
  c.ChuteType = 0;
  c.ServiceType = 1;
  c.Preset = 1;
  c.Operation = 0;
  c.CoinRate[0] = c.CoinRate[1] = 1;
  c.BonusAdder = 0;
  c.CreditRate = 1;
  for (u8& v : c.Cost) v = 1;
}

void kxSysData_InitBackup(KX_SYSDATAwH_BACKUP* r) {
  if (!r) return;
  std::memset(r, 0, sizeof *r);
  r->m_Crc = kDefaultCrc;
  for (KX_CREDIT_PDATA& p : r->m_CreditData.Player) p.Base = 1;
}

void kxSysData_InitBootIdCrc(KX_SYSDATAwH_BOOTID_CRC* r) {
  if (!r) return;
  std::memset(r, 0, sizeof *r);
  r->m_Crc = kDefaultCrc;
}

void kxSysData_InitAlpbCardId(KX_SYSDATAwH_ALPB_CARDID* r) {
  if (!r) return;
  std::memset(r, 0, sizeof *r);
  r->m_Crc = kDefaultCrc;
  std::memset(r->m_CardId, 0xFF, 8);
}

// Either pointer may be null, but not both. A kind outside 1..7 gives entry 0 and still returns 0:
// kind 3 is 1280x1024, kind 9 is 640x480.
int kxSysDataGetResolution(int kind, int* width, int* height) {
  if (!width && !height) return -1;
  static const int table[][2] = {{640, 480}, {800, 600},  {1024, 768}, {1280, 1024},
                                 {800, 480}, {1024, 600}, {1280, 768}, {1360, 768}};
  int k = (kind >= 1 && kind <= 7) ? kind : 0;
  if (width) *width = table[k][0];
  if (height) *height = table[k][1];
  return 0;
}
