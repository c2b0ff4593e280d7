// Baseboard command library: command records over the baseboard driver, the
// shared-memory window and its allocator, backup SRAM copies, board data.
#pragma once
#include "core/types.h"

// Result codes.
enum {
  BC_ERR_SEND = -1,
  BC_ERR_POLL = -11,
  BC_ERR_ROOM = -21,
  BC_ERR_SLOT = -22,
  BC_ERR_TIMEOUT = -30,  // the board gave no answer within the wait limit
  BC_ERR_DRIVER = -2,    // the driver refused an SRAM copy
};

// IPv4 addresses in network byte order.
struct BC_NETWORK_PROPERTY {
  u32 m_Flag;
  u32 m_IpAddress;
  u32 m_SubnetMask;
  u32 m_Gateway;
  u32 m_PrimaryDns;
  u32 m_SecondaryDns;
};
static_assert(sizeof(BC_NETWORK_PROPERTY) == 24, "network property is 24 bytes");

// The board's information record; version words are turned into four bytes
// most significant first.
struct BC_SYSTEM_INFO {
  u8 raw[240];
};
enum {
  BC_SYSINFO_SELECT = 12,
  BC_SYSINFO_FIRM1 = 32,
  BC_SYSINFO_FIRM2 = 64,
  BC_SYSINFO_SERIAL = 96,
};

int bcLibInit();
int bcLibExit();
u32 bcGetDriverVersion();
bool bcCheckDriverVersion(u32 a, u32 b);
int bcChangeDriverInterface(u32 version);
int bcCleanUpTargetCommandArea();
bool bcIsNewInterface();

// Command channel.
int bcSendBaseCommand(const u32* record);
int bcWaitAck(int handle, u32* out, u32 flags);
// Upper bound of every wait for an answer, in microseconds (10 s); returns the old one.
u32 bcSetAckTimeout(u32 usec);

// Shared memory.
int bcShmInit();
int bcShmExit();
u32 bcShmAlloc(u32 size);
bool bcShmFree(u32 offset);
long bcShmCopyTo(u32 offset, const void* data, u32 length);
long bcShmCopyFrom(void* buffer, u32 offset, u32 length);
u32 bcShmReadl(u32 offset);
u16 bcShmReadw(u32 offset);
u8 bcShmReadb(u32 offset);
long bcShmWritel(u32 offset, u32 v);
long bcShmWritew(u32 offset, u16 v);
long bcShmWriteb(u32 offset, u8 v);
// Free blocks and their sizes, for tests: number of blocks in the list.
int bcShmBlockCount();

// Backup SRAM: the size, -1 misaligned, BC_ERR_DRIVER when the driver failed.
int bcSramCopyTo(u32 sram_adr, const void* src, u32 size);
int bcSramCopyFrom(void* dst, u32 sram_adr, u32 size);
int bcSramSet(u32 sram_adr, u8 byte, u32 size);

// Commands.
int bcCmdSysInitReq();
int bcCmdSysInitRet(int handle);
int bcCmdSysInfoGetReq(u32 offset, u32 size);
int bcCmdSysInfoGetRet(int handle);
bool bcCmdSysInfoGet(BC_SYSTEM_INFO* info);
int bcCmdSysFlashWrite(u32 flash_adr, u32 offset, u32 size, u32 zero);
int bcCmdJvsSenseReq();
int bcCmdJvsSenseRet(int handle, u32* sense);
int bcCmdJvsSense(u32* sense);
int bcCmdJvsUpdateReq(u32 req_offset, u32 length, u32 ans_offset, u32 ans_size);
int bcCmdJvsUpdateRet(int handle, u32* ans_offset, u32* ans_length);
int bcCmdMemEepromWriteReq(u32 pc_buffer, u32 address, u32 size);
int bcCmdMemEepromWriteRet(int handle);
int bcCmdMemEepromWrite(u32 pc_buffer, u32 address, u32 size);
int bcCmdMemEepromReadReq(u32 pc_buffer, u32 address, u32 size);
int bcCmdMemEepromReadRet(int handle);
int bcCmdMemEepromRead(u32 pc_buffer, u32 address, u32 size);
int bcCmdLogRestoreSectorReq(u32 a, u32 b, u32 c, u64 v, u32 d);
int bcCmdLogEraseUsedSectorReq(u32 a, u32 b, u32 c, u64 v, u32 d);
int bcCmdLogPutLogReq(u32 a, u32 b, u32 c, u64 v, u32 d);
int bcCmdLogGetLogReq(u32 a, u32 b, u32 c, u64 v, u32 d, u32 e);
int bcCmdLogGetLogNumReq(u32 a, u32 b, u32 c, u64 v, u32 d);
int bcCmdLogGetFreeLogNumReq(u32 a, u32 b, u32 c, u64 v, u32 d);
int bcCmdLogGetTotalLogNumReq(u32 a, u32 b, u32 c, u64 v, u32 d);
int bcCmdLogRestoreSectorRet(int handle);
int bcCmdLogEraseUsedSectorRet(int handle);
int bcCmdLogPutLogRet(int handle);
int bcCmdLogGetLogRet(int handle, u32* out2);
int bcCmdLogGetLogNumRet(int handle, u32* out2);
int bcCmdLogGetFreeLogNumRet(int handle, u32* out2);
int bcCmdLogGetTotalLogNumRet(int handle, u32* out2);
int bcCmdTestEtherReq();
int bcCmdTestEtherRet(int handle);
bool bcCmdTestEther();
int bcCmdTestUsbReq();
int bcCmdTestUsbRet(int handle);
bool bcCmdTestUsb();
int bcCmdTestUart1Req();
int bcCmdTestUart1Ret(int handle);
bool bcCmdTestUart1();
int bcCmdTestUart2Req();
int bcCmdTestUart2Ret(int handle);
bool bcCmdTestUart2();
int bcCmdDebugCommandReq(u32 a, u32 b);
int bcCmdDbgMemCopyReq(u32 dst, u32 src, u32 size);
int bcCmdDbgMemCopyRet(int handle, u32* out3);
int bcCmdMemReadReq(u32 offset, u32 bb_adr, u32 size);
int bcCmdMemReadRet(int handle);

// Board data (each allocates and frees its own shared memory).
bool bcCmdSysNetworkPropertyRead(BC_NETWORK_PROPERTY* property);
int bcCmdSysNetworkPropertyWrite(const BC_NETWORK_PROPERTY* property);
int bcCmdSysMacWrite(const u8* mac);
int bcCmdSysProductSerialWrite(const char* text);
bool bcCmdSysBaseboardPropertyRead(u8* out56);

// SDRAM self-test through the backup SRAM.
int bcCmdTestSdramSetup();
int bcCmdTestSdramResult();

// Version texts.
void bcGetVersionString(const u8* bytes, char* text);
void bcGetRevisionString(const u8* bytes, char* text);
void bcGetBasefirmDateString(const u8* bytes, char* text);

// Timing and log.
void bcStartTime(int slot);
long bcSnapTime(int slot);
long bcSnapTimeP(int slot);
struct timeval;
long bcSubTv(const struct timeval* a, const struct timeval* b);
void bcLog(u32 cls, const char* format, ...);
u32 bcSetLogMask(u32 mask);

// Older command interface.
int bcLibInitOld();
int bcWriteHostCommand(const u32* record);
int bcReadTargetCommand();
long bcFdRead(int fd, void* buffer, u32 length);
int bcWaitAckOld(int slot, u32* out, u32 flags);
bool bcCmdTimeout(const struct timeval* a, const struct timeval* b);
int bcCmdUnlock(int slot);
int bcShmInitOld();
u32 bcShmAllocOld(u32 size);
bool bcShmFreeOld(u32 offset);
int bcShmCollect();
