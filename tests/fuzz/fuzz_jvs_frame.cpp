// Feeds wire bytes to the JVS answer decoder and every report reader. The
// first byte picks one of the requests the game sends.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "kxlib/kx_jvs.h"

namespace {

// Length of a maker-unique report for the decoder: the low three bits of its first byte, 0 to 7,
// or -1 with no bytes left. It may exceed `left`, so the decoder's own bounds are tried too.
int measure(const u8*, int, const u8* report, int left) { return left > 0 ? report[0] % 8 : -1; }

// Clears the packet, then appends one group of requests. Lead byte 6 gives 6 % 4 = 2, the maker
// group.
void build(KX_JVS_REQ* req, u8 which) {
  kxJvspClearPacket(req, 1);
  switch (which % 4) {
    case 0:
      kxJvspReqSwInput(req, 2, 2);
      kxJvspReqAnalogInput(req, 8);
      kxJvspReqCoinInput(req, 2);
      kxJvspReqGeneralOutput1(req, 1, &which);
      kxJvspReqCoinDecrement(req, 1, 256);
      break;
    case 1:
      kxJvspReqIoId(req);
      kxJvspReqNodeInfo(req);
      break;
    case 2: {
      const u8 mk[] = {0x70, 1, 2};
      kxJvspReqMakerUnique(req, mk, sizeof mk);
      kxJvspReqKeyCodeInput(req);
      kxJvspReqDispPosInput(req, 1);
      kxJvspReqGeneralSwInput(req, 3);
      kxJvspReqPayoutBalance(req, 1);
      break;
    }
    default:
      kxJvspReqMainId(req, "KZR", 3);
      kxJvspReqRotaryInput(req, 4);
      kxJvspReqAddressSet(req, 1);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  kxJvspAckSetMakerUnique(measure);
  KX_JVS_REQ req;
  build(&req, data[0]);
  KX_JVS_ACK ack;
  std::memset(&ack, 0, sizeof ack);
  // An input of 600 bytes leaves 599 after the lead byte and is cut to 512. The size test above
  // keeps `size - 1` from wrapping.
  int n = kxJvsUnescape(data + 1, u32(size - 1 > 512 ? 512 : size - 1), ack.Packet, sizeof ack.Packet);
  if (n < 0) return 0;
  ack.PacketLen = u32(n);
  if (kxJvsDecodeAcknowledge(&req, &ack) != 0) return 0;
  u8 out[256];
  char text[256];
  KX_JVS_NODE_INFO info;
  // The readers run whichever group was built, so they also meet requests that were not sent.
  // Player 255 is far outside the two asked for.
  for (u8 p : {u8(0), u8(1), u8(2), u8(255)}) kxJvspAckSwInput(&req, &ack, p, 2, out);
  // Nine indexes exceed the 8 analog, 4 rotary and 2 coin channels requested.
  for (u8 c = 0; c < 9; ++c) {
    kxJvspAckAnalogInput(&req, &ack, c, out);
    kxJvspAckRotaryInput(&req, &ack, c, out);
    kxJvspAckCoinInput(&req, &ack, c, out);
  }
  kxJvspAckIoId(&req, &ack, text);
  kxJvspAckNodeInfo(&req, &ack, &info);
  kxJvspAckKeyCodeInput(&req, &ack, out);
  kxJvspAckDispPosInput(&req, &ack, out);
  kxJvspAckGeneralSwInput(&req, &ack, out);
  kxJvspAckPayoutBalance(&req, &ack, out);
  kxJvspAckMainId(&req, &ack);
  kxJvspAckAddressSet(&req, &ack);
  kxJvspAckCoinDecrement(&req, &ack);
  kxJvspAckGeneralOutput1(&req, &ack);
  return 0;
}
