// Arcade system library core: port access, the bridge's GPIO bases, the
// baseboard channel; the board's DIP switches and LEDs.
#pragma once
#include "core/types.h"

struct KX_LIB_PARAM {
  u32 m_Size;
  u32 m_bUseGpio;
  u32 m_bUseBasebd;
};

int kxLibInit(const KX_LIB_PARAM* param);
int kxLibExit();
bool kxLibIsInitialized();
bool kxLibIsBasebdAvailable();
bool kxLibIsBoardIoAvailable();
u16 kxLibGetGpioBase();

int kxDipswInit();
int kxDipswExit();
int kxDipswGetData(u8* byte);
int kxDipswSetLed(u32 bits);
