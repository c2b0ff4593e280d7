// Arcade system library utilities: CRC tables, MD5, MAC address and serial
// id functions, microsecond timers, a hex dump.
#pragma once
#include <sys/time.h>

#include "core/types.h"

void kxCrc32RCreateTable(u32* table256);
u32 kxCrc32RGet(const u32* table, u32 count, const void* data, u32 start);
void kxCrc16RCreateTable(u16* table256);
u16 kxCrc16RGet(const u16* table, u32 count, const void* data, u16 start);

struct KX_MD5_STATE {
  u32 state[4];
  u64 length;  // bytes hashed so far
  u8 buffer[64];
  u32 buffered;
  u8 digest[16];
};
void kxMd5SumCreate(KX_MD5_STATE* s);
// Hashes whole 64-byte blocks of data (count is a multiple of 64; a tail is
// kept for the result).
void kxMd5SumGet(KX_MD5_STATE* s, u32 count, const void* data);
void kxMd5SumResult(KX_MD5_STATE* s);

extern const u8 OrvaMacAddress[3];
bool kxMacAddressIsValid(const u8* mac);
int kxMacAddressIncrement(const u8* mac, u8* out);

bool kxSerialIdIsValid(const char* text);
int kxSerialIdIncrement(const char* text, char* out);
int kxSerialIdEncodeTerm(int year, int month, char* out4);
int kxSerialIdAddTerm(const char* text, int year, int month, char* out);
int kxSerialIdDecodeTerm(const char* term, int* year, int* month);
int kxSerialIdConvert(const char* text, char* out12);

typedef struct timeval KX_TIME;
KX_TIME* kxTimerGet(KX_TIME* t);
long kxTimerDiffUsec(const KX_TIME* a, const KX_TIME* b);
long kxTimerDiffSec(const KX_TIME* a, const KX_TIME* b);

void kxDebugDump(const char* title, const void* data, u32 count);
