// System information about the running board and the network set-up of the
// first Ethernet interface.
#pragma once
#include <string>

#include "bclib/bclib.h"
#include "core/types.h"

typedef BC_NETWORK_PROPERTY KX_SYSDATA_NETWORK_PROPERTY;

struct KX_SYSDATA_SYSTEMINFORMATION {
  char m_strKernel[32];
  u16 m_MajorBootVersion, m_MinorBootVersion, m_BuildBootVersion;
  char m_strBootVersion[24];
  u32 m_MemorySize;
  char m_strStorageModel[64];
  u32 m_StorageSize;
  char m_strBasebdSerial[64];
  char m_strBasebdFirmVersion[64];
  char m_strVideoModel[64];
  char m_strSoundModel[64];
};

int kxOsinfoGetBaseBoardSerialId(char* text17);
int kxOsinfoGetBaseBoardFirmVersion(char* text);
int kxOsinfoGetBaseBoardFirmVersionBCD(u32* value);
int kxOsinfoGetSystemInformation(KX_SYSDATA_SYSTEMINFORMATION* info);

int kxOsinfoGetDhcpStatusEth0Ex(int* pid);
int kxOsinfoGetDhcpStatusEth0();
int kxOsinfoExecDhcpEth0();
int kxOsinfoRequestDhcpEth0(const void* p);
int kxOsinfoKillDhcpEth0();
int kxOsinfoGetNetworkPropertyEth0(KX_SYSDATA_NETWORK_PROPERTY* property);
int kxOsinfoGetNetworkProperty(KX_SYSDATA_NETWORK_PROPERTY* property);
int kxOsinfoGetParamByDhcp(int restart);
int kxOsinfoModifyNetworkAdr(u32 address, u32 mask);
int kxOsinfoModifyNetworkProperty(const KX_SYSDATA_NETWORK_PROPERTY* property);

// Sleeps of the set-up (tests shorten them); null restores usleep.
void kxOsinfoSetSleep(void (*fn)(u32 usec));

// Text helpers.
int grepFile(const char* ignored, const char* pattern, FILE* stream, std::string* out);
int grep(const char* ignored, const char* pattern, const char* text, std::string* out);
int awk(int n, const char* text, std::string* out);
// Dotted IPv4 text to network byte order; false unless four octets 0..255.
bool kxOsinfoParseAddress(const std::string& text, u32* address);
// A process id: decimal digits only, 1..2^31-1.
bool kxOsinfoParsePid(const std::string& text, int* pid);
