// The mainboard's 8 KiB serial EEPROM over SMBus, with acknowledge polling.
#pragma once
#include "core/types.h"

// Must succeed before kxEepromRead, kxEepromWrite or kxEepromCopy can move data; until then a
// nonzero count gives -1.
int kxEepromInit();
int kxEepromExit();
int kxEepromRead(u32 address, void* buffer, u32 count);
int kxEepromWrite(const void* buffer, u32 address, u32 count);
int kxEepromCopy(u32 src, u32 dst, u32 count);
// Keywords are i2csleep (microseconds), enableflush and enablepagewrite (zero is off). An unknown
// or null keyword returns -1 and changes nothing.
int kxEepromSetWorkaround(const char* keyword, long value);

// From here down the caller supplies the descriptor and no initialized check is made. Its slave
// address must already be selected, because no transfer names the chip.
int kxEepromSmbusAccess(int fd, int read_write, u8 command, u32 kind, void* data);
int kxEepromReadByte(int fd, u8* value);
int kxEepromWriteByte(int fd, u8 value);
int kxEepromReadByteData(int fd, u8 command, u8* value);
int kxEepromWriteByteData(int fd, u8 command, u8 value);
int kxEepromReadWordData(int fd, u8 command, u16* value);
int kxEepromWriteWordData(int fd, u8 command, u16 value);
int kxEepromReadBlockData(int fd, u8 command, u8* values);
int kxEepromWriteBlockData(int fd, u8 command, u8 length, const u8* values);
int kxEepromReadI2cBlock(int fd, u8 command, u8 length, u8* values);
int kxEepromWriteI2cBlock(int fd, u8 command, u8 length, const u8* values);

// Error codes tell the stage: -3 seek, -4 read, -5 write.
int kxEepromM24CxxSetCurrentAddress(int fd, u32 address);
int kxEepromM24CxxReadCurrentAddress(int fd, u8* byte);
int kxEepromM24CxxReadRandomAddress(int fd, u32 address, u8* byte);
int kxEepromM24CxxWriteByte(int fd, u32 address, u8 value);
int kxEepromM24CxxWriteBytes(int fd, u32 address, u32 count, const u8* data);
int kxEepromM24CxxWritePage(int fd, u32 address, u32 count, const u8* data);
int kxEepromM24CxxWritePages(int fd, u32 address, u32 count, const u8* data);
