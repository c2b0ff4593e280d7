// JVS bus and packet library: bus reset and addressing, requests through the
// baseboard's channel slots, answer checking, and the packet builders and
// report readers.
#pragma once
#include "core/types.h"

struct KX_JVS_REQ {
  u8 Node;  // 255 = broadcast
  u32 PacketLen;
  u8 Packet[256];        // unescaped: 0xE0, node, length, commands..., sum
  u8 CommandIndex[256];  // position of each command's first byte, 0-terminated
  u8 ReportLen[256];     // expected report length per command, 255 variable
};

struct KX_JVS_ACK {
  i32 Status;
  u8 ReportIndex[256];  // position of each command's report
  u32 PacketLen;
  u8 Packet[256];  // unescaped: 0xE0, node, length, status, reports..., sum
};

struct KX_JVS_NODE_INFO {
  char IoId[256];
  u8 CommandRevision, JvRevision, TransVersion;
  struct {
    struct {
      u32 bAvailable;
      u8 Player, Button;
    } sw_in;
    struct {
      u32 bAvailable;
      u8 Slot;
    } coin_in;
    struct {
      u32 bAvailable;
      u8 Channel, Bit;
    } analog_in;
    struct {
      u32 bAvailable;
      u8 Channel;
    } rotary_in;
    struct {
      u32 bAvailable;
    } keycode_in;
    struct {
      u32 bAvailable;
      u8 Xbit, Ybit, Channel;
    } disp_pos_in;
    struct {
      u32 bAvailable;
      u8 SWupper, SWlower;
    } general_sw_in;
    struct {
      u32 bAvailable;
      u8 Slot;
    } card_sys;
    struct {
      u32 bAvailable;
      u8 Channel;
    } medal_hop;
    struct {
      u32 bAvailable;
      u8 Slot;
    } general_driver;
    struct {
      u32 bAvailable;
      u8 Channel;
    } analog_out;
    struct {
      u32 bAvailable;
      u8 Character, Line, Code;
    } character_out;
    struct {
      u32 bAvailable;
    } backup;
  } NodeFunctionInfo;
};

enum {
  KX_JVS_OK = 0,
  KX_JVS_PENDING = 1,
  KX_JVS_ERR_BUS = -2,
  KX_JVS_ERR_FRAME = -3,
  KX_JVS_ERR_REPORT = -4,
  KX_JVS_ERR_NOINIT = -5,
  KX_JVS_ERR_NOREQ = -6,
  KX_JVS_ERR_ARG = -7,
  KX_JVS_ERR_LONG = -10,
  KX_JVS_ERR_NOCMD = -11,
  KX_JVS_ERR_NOMAKER = -13,
};

// The highest node address the bus can give.
constexpr int KX_JVS_MAX_NODE = 31;
// A request to a node still unanswered this long after its send is dropped
// and its receive fails with KX_JVS_ERR_BUS. Three frames: an answer may come a
// frame late (the game waits 15 ms, the next frame's receive collects it),
// one that has not come by then never will, and a silent node holds only
// the few channels of its last three frames.
constexpr long KX_JVS_ANSWER_TIMEOUT_US = 50000;

int kxJvsInit();
int kxJvsExit();
bool kxJvsCheckInit();
int kxJvsGetNodes();
int kxJvsSendRequest(const KX_JVS_REQ* req);
// The node's oldest request first: 0 with its answer, KX_JVS_PENDING, or a
// negative code; every result but pending frees that request's channel.
int kxJvsRecvAcknowledge(const KX_JVS_REQ* req, KX_JVS_ACK* ack);
int kxJvsGetSense(u32* sense);
// Pause after each bus reset (1 s); tests shorten it. Returns the old value.
u32 kxJvsSetResetPause(u32 usec);
// Channel slots busy now (tests).
int kxJvsBusySlots();

// Wire codec.
int kxJvsEscape(const u8* frame, u32 n, u8* wire, u32 cap);
int kxJvsUnescape(const u8* wire, u32 n, u8* frame, u32 cap);
// Checks an unescaped answer frame and walks its reports into ack:
// KX_JVS_ERR_FRAME unless the reports end exactly at the sum,
// KX_JVS_ERR_REPORT when a report's status is not normal.
int kxJvsDecodeAcknowledge(const KX_JVS_REQ* req, KX_JVS_ACK* ack);

int kxJvspClearPacket(KX_JVS_REQ* req, u8 node);
int kxJvspAddCommand(KX_JVS_REQ* req, const u8* bytes, u32 length);
int kxJvspCheckCommand(const KX_JVS_REQ* req, u8 code);
int kxJvspCheckAcknowledge(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8 code, int* index, int* position);

int kxJvspReqReset(KX_JVS_REQ* req);
int kxJvspReqAddressSet(KX_JVS_REQ* req, u8 address);
int kxJvspReqIoId(KX_JVS_REQ* req);
int kxJvspReqCommandRevision(KX_JVS_REQ* req);
int kxJvspReqJvRevision(KX_JVS_REQ* req);
int kxJvspReqTransVersion(KX_JVS_REQ* req);
int kxJvspReqNodeFunctionInfo(KX_JVS_REQ* req);
int kxJvspReqMainId(KX_JVS_REQ* req, const char* text, u32 length);
int kxJvspReqSwInput(KX_JVS_REQ* req, u8 players, u8 bytes);
int kxJvspReqCoinInput(KX_JVS_REQ* req, u8 slots);
int kxJvspReqAnalogInput(KX_JVS_REQ* req, u8 channels);
int kxJvspReqRotaryInput(KX_JVS_REQ* req, u8 channels);
int kxJvspReqKeyCodeInput(KX_JVS_REQ* req);
int kxJvspReqDispPosInput(KX_JVS_REQ* req, u8 channel);
int kxJvspReqGeneralSwInput(KX_JVS_REQ* req, u8 bytes);
int kxJvspReqPayoutBalance(KX_JVS_REQ* req, u8 slot);
int kxJvspReqCoinDecrement(KX_JVS_REQ* req, u8 slot, u16 count);
int kxJvspReqPayoutIncrement(KX_JVS_REQ* req, u8 slot, u16 count);
int kxJvspReqGeneralOutput1(KX_JVS_REQ* req, u8 length, const u8* data);
int kxJvspReqAnalogOutput(KX_JVS_REQ* req, u8 channels, const u8* data);
int kxJvspReqCharacterOutput(KX_JVS_REQ* req, u8 length, const u8* data);
int kxJvspReqCoinIncrement(KX_JVS_REQ* req, u8 slot, u16 count);
int kxJvspReqPayoutDecrement(KX_JVS_REQ* req, u8 slot, u16 count);
int kxJvspReqGeneralOutput2(KX_JVS_REQ* req, u8 a, u8 b);
int kxJvspReqGeneralOutput3(KX_JVS_REQ* req, u8 a, u8 b);
int kxJvspReqMakerUnique(KX_JVS_REQ* req, const u8* bytes, u32 length);
int kxJvspReqNodeInfo(KX_JVS_REQ* req);
int kxJvspReqNodeInput(KX_JVS_REQ* req, const KX_JVS_NODE_INFO* info);

int kxJvspAckStatus(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8 code);
int kxJvspAckAddressSet(const KX_JVS_REQ* req, const KX_JVS_ACK* ack);
int kxJvspAckMainId(const KX_JVS_REQ* req, const KX_JVS_ACK* ack);
int kxJvspAckCoinDecrement(const KX_JVS_REQ* req, const KX_JVS_ACK* ack);
int kxJvspAckGeneralOutput1(const KX_JVS_REQ* req, const KX_JVS_ACK* ack);
int kxJvspAckIoId(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, char* text256);
int kxJvspAckCommandRevision(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8* out);
int kxJvspAckJvRevision(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8* out);
int kxJvspAckTransVersion(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8* out);
int kxJvspAckNodeFunctionInfo(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, KX_JVS_NODE_INFO* info);
int kxJvspAckSwInput(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8 player, u8 bytes, u8* out);
int kxJvspAckCoinInput(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8 slot, u8* out2);
int kxJvspAckAnalogInput(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8 channel, u8* out2);
int kxJvspAckRotaryInput(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8 channel, u8* out2);
int kxJvspAckKeyCodeInput(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8* out);
int kxJvspAckDispPosInput(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8* out4);
int kxJvspAckGeneralSwInput(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8* out);
int kxJvspAckPayoutBalance(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, u8* out4);
int kxJvspAckNodeInfo(const KX_JVS_REQ* req, const KX_JVS_ACK* ack, KX_JVS_NODE_INFO* info);

// Measures a maker-specific report: command bytes, bytes left in the
// request, the report, bytes left in the answer; the report length or
// negative to skip one byte.
typedef int (*KX_JVS_MAKER_FUNC)(const u8* command, int request_left, const u8* report, int answer_left);
int kxJvspAckSetMakerUnique(KX_JVS_MAKER_FUNC fn);
