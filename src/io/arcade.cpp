/*
 * Starts the kx library and keeps what it reports in one static ArcadeInfo: system records, DIP
 * switches and LED bits. init_arcade clears that struct, so it has to run before the other
 * functions are of use. After that idle_arcade takes in JVS data and the switches, ctrl_arcade
 * sends JVS data, and kxlib_update_backup copies credit changes into the backup record.
 * dest_arcade stores the last of them and shuts the libraries down.
 */
#include "io/arcade.h"

#include <cstring>

#include "core/main.h"
#include "io/io_jvs.h"
#include "io/switch.h"
#include "kxlib/kx_backup.h"
#include "kxlib/kx_eeprom.h"
#include "kxlib/kx_hm.h"
#include "kxlib/kx_lib.h"
#include "kxlib/kx_osinfo.h"

namespace {
ArcadeInfo arcade_info;
// Set only after a successful start, so that dest_arcade does not shut down a part that never came
// up.
bool lib_started = false;
bool dipsw_started = false;

int write_backup_record() { return kxBackupRecordWriteDup(&arcade_info.m_Backup, kxSysDataRec_Backup); }
int write_credit_record() { return kxBackupRecordWriteDup(&arcade_info.m_Credit, kxSysDataRec_Credit); }
}  // namespace

const ArcadeInfo* get_arcade_info() { return &arcade_info; }

// Returns 0 only when the kx library itself does not start. Later failures are noted or replaced
// by defaults, and the result is still 1.
int init_arcade() {
  std::memset(&arcade_info, 0, sizeof arcade_info);
  lib_started = dipsw_started = false;
  KX_LIB_PARAM param{sizeof(KX_LIB_PARAM), 1, 1};
  if (kxLibInit(&param) != 0) return 0;
  lib_started = true;
  arcade_info.kxlib_initialized = true;

  arcade_info.baseboard_available = kxLibIsBasebdAvailable();
  if (arcade_info.baseboard_available && kxOsinfoGetBaseBoardSerialId(arcade_info.baseboard_serial_id) != 0)
    arcade_info.baseboard_serial_id[0] = 0;

  if (kxDipswInit() == 0) {
    dipsw_started = true;
    kxDipswGetData(&arcade_info.dipsw);
  }
  kxDipswSetLed(0);

  arcade_info.hm_intialized = kxHmInit() == 0;
  arcade_info.rv_kxEepromInit = kxEepromInit();
  kxBackupInit();

  ArcadeInfo& a = arcade_info;
  if (a.rv_kxEepromInit >= 0) {
    // Each record has its own fallback, so one unreadable record does not reset the others.
    if (kxBackupRecordReadDup(kxSysDataRec_Static, &a.m_Static) != 0) kxSysData_InitStatic(&a.m_Static);
    if (kxBackupRecordReadDup(kxSysDataRec_NetworkType, &a.m_NetworkType) != 0)
      kxSysData_InitNetworkType(&a.m_NetworkType);
    if (kxBackupRecordReadDup(kxSysDataRec_Eth0, &a.m_Eth0) != 0) kxSysData_InitNetwork(&a.m_Eth0);
    if (kxBackupRecordReadDup(kxSysDataRec_Eth1, &a.m_Eth1) != 0) kxSysData_InitNetwork(&a.m_Eth1);
    if (kxBackupRecordReadDup(kxSysDataRec_Credit, &a.m_Credit) != 0) kxSysData_InitCredit(&a.m_Credit);
    if (!a.baseboard_available || kxBackupRecordReadDup(kxSysDataRec_Backup, &a.m_Backup) != 0)
      kxSysData_InitBackup(&a.m_Backup);
  } else {
    kxSysData_InitStatic(&a.m_Static);
    kxSysData_InitNetworkType(&a.m_NetworkType);
    kxSysData_InitNetwork(&a.m_Eth0);
    kxSysData_InitNetwork(&a.m_Eth1);
    kxSysData_InitCredit(&a.m_Credit);
    kxSysData_InitBackup(&a.m_Backup);
  }
  a.m_Static.m_strSerialId[16] = 0;

  // This cabinet's credit rules.
  KX_CREDIT_CONFIG& cf = a.m_Credit.m_Config;
  const u8 max_credit = a.m_Static.m_Region != 0 ? 24 : 9;
  // Compared before the three fields are overwritten. With region 0, a stored MaxCredit of 24
  // differs from 9, so forced is true and the corrected configuration is saved below.
  bool forced = cf.MaxCredit != max_credit || cf.MaxService != 9 || cf.Players != 1;
  cf.MaxCredit = max_credit;
  cf.MaxService = 9;
  cf.Players = 1;

  kxCreditInit(&cf, &a.m_Backup.m_CreditData, &a.m_Backup.m_Bookkeeping);
  if (kxCreditIsModified(KX_CREDIT_MOD_CONFIG) || forced) {
    kxCreditLoadConfig(&cf);
    if (a.rv_kxEepromInit >= 0) write_credit_record();
  }
  return 1;
}

// The credit counts have to be fetched and written first, while the credit and backup libraries
// still run; kxLibExit comes last.
int dest_arcade() {
  kxlib_update_backup();
  kxBackupExit();
  kxCreditExit();
  kxEepromExit();
  if (arcade_info.hm_intialized) kxHmExit();
  if (dipsw_started) kxDipswExit();
  dipsw_started = false;
  if (lib_started) kxLibExit();
  lib_started = false;
  return 1;
}

int ctrl_arcade() {
  send_io_jvs_process();
  return 1;
}

int idle_arcade() {
  recv_io_jvs_process();
  if (dipsw_started) kxDipswGetData(&arcade_info.dipsw);
  set_board_switch_byte(arcade_info.dipsw);
  if (!is_test_mode()) kxlib_update_backup();
  return 1;
}

// Moves changed counts out of the credit library, then writes the record. m_bBackupModified is
// cleared only by a write that returns 0, so a failed write is tried again on the next call.
int kxlib_update_backup() {
  ArcadeInfo& a = arcade_info;
  if (kxCreditIsModified(KX_CREDIT_MOD_DATA)) {
    kxCreditLoadData(&a.m_Backup.m_CreditData);
    a.m_bBackupModified = true;
  }
  if (kxCreditIsModified(KX_CREDIT_MOD_BOOKKEEPING)) {
    kxCreditLoadBookkeeping(&a.m_Backup.m_Bookkeeping);
    a.m_bBackupModified = true;
  }
  if (a.m_bBackupModified && a.baseboard_available && write_backup_record() == 0) a.m_bBackupModified = false;
  return 0;
}

// Returns -1 with nothing changed for a null or invalid config. Otherwise the credit library is
// restarted: bookkeeping is fetched before the exit and handed back, while no credit data is
// passed in. A failed write still returns 0 and shows only in the flags.
int kxlib_save_credit_config(bool soon, const KX_CREDIT_CONFIG* config) {
  if (!config || !kxCreditIsValidConfig(config)) return -1;
  ArcadeInfo& a = arcade_info;
  KX_CREDIT_BOOKKEEPING book;
  kxCreditLoadBookkeeping(&book);
  kxCreditExit();
  kxCreditInit(config, nullptr, &book);
  // The restart forgot which node's coins count: without this no coin
  // counts until the process starts again.
  set_jvs_credit_distribution();
  kxCreditLoadConfig(&a.m_Credit.m_Config);
  kxCreditLoadData(&a.m_Backup.m_CreditData);
  kxCreditLoadBookkeeping(&a.m_Backup.m_Bookkeeping);
  a.m_bBackupModified = true;
  a.m_bEepromModified = true;
  if (soon) {
    if (a.baseboard_available && write_backup_record() == 0) a.m_bBackupModified = false;
    if (a.rv_kxEepromInit >= 0 && write_credit_record() == 0) a.m_bEepromModified = false;
  }
  return 0;
}

u8 get_arcade_dipsw() { return arcade_info.dipsw; }

// The LED call receives the whole state, so the bits are gathered in led: with 1 lit, setting 2
// sends 3, and clearing 1 afterwards sends 2.
void set_arcade_led(u32 bits) {
  arcade_info.led |= bits;
  kxDipswSetLed(arcade_info.led);
}

void clr_arcade_led(u32 bits) {
  arcade_info.led &= ~bits;
  kxDipswSetLed(arcade_info.led);
}

u32 get_arcade_led() { return arcade_info.led; }

// Folds the stored region into 0 to 2; any other value, such as 5, counts as 1. init_backup picks
// country and language from it.
int get_arcade_region_country() {
  switch (arcade_info.m_Static.m_Region) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 2:
      return 2;
    default:
      return 1;
  }
}

const char* get_arcade_serial_id() { return arcade_info.m_Static.m_strSerialId; }
const char* get_arcade_baseboard_serial_id() { return arcade_info.baseboard_serial_id; }
