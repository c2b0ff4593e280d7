// Arcade start-up, system data, DIP switches and LEDs; the frame's JVS hooks.
#pragma once
#include "core/types.h"
#include "kxlib/kx_credit.h"
#include "kxlib/kx_sysdata.h"

// Zeroed and then filled by init_arcade; other code gets it read-only through get_arcade_info.
struct ArcadeInfo {
  bool kxlib_initialized;
  bool baseboard_available;
  bool hm_intialized;
  char baseboard_serial_id[17];
  // Result of kxEepromInit: a negative value makes init_arcade use default records and keeps the
  // credit record from being written.
  int rv_kxEepromInit;
  alignas(4) KX_SYSDATAwH_STATIC m_Static;
  alignas(4) KX_SYSDATAwH_NETWORK_TYPE m_NetworkType;
  alignas(4) KX_SYSDATAwH_NETWORK m_Eth0;
  alignas(4) KX_SYSDATAwH_NETWORK m_Eth1;
  alignas(4) KX_SYSDATAwH_BACKUP m_Backup;
  alignas(4) KX_SYSDATAwH_CREDIT m_Credit;
  // True while m_Backup holds changes that have not been written successfully.
  bool m_bBackupModified;
  bool m_bEepromModified;
  u8 dipsw;
  // The LED bits last set, kept so that single bits can be changed.
  u32 led;
};

int init_arcade();
int dest_arcade();
int ctrl_arcade();
int idle_arcade();
int kxlib_update_backup();
int kxlib_save_credit_config(bool soon, const KX_CREDIT_CONFIG* config);
u8 get_arcade_dipsw();
void set_arcade_led(u32 bits);
void clr_arcade_led(u32 bits);
u32 get_arcade_led();
int get_arcade_region_country();
const char* get_arcade_serial_id();
const char* get_arcade_baseboard_serial_id();
const ArcadeInfo* get_arcade_info();
