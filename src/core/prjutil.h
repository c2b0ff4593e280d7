// Conversions, collision balls, colours, time units and CRCs.
#pragma once
#include "core/types.h"

void init_prjutil();
// CRC of every stored and exchanged record: reflected 0xEDB88320, initial
// 0xFFFFFFFF, no final complement (the complement of the common CRC-32).
u32 calc_crc32(const void* buf, int len);
