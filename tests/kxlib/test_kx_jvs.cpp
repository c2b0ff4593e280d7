#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <vector>

#include "bclib/bclib.h"
#include "fixtures/jvs_builder.h"
#include "kxlib/kx_jvs.h"
#include "kxlib/kx_lib.h"
#include "platform/jvsboard.h"
#include "platform/lbb.h"

namespace {

using Bytes = std::vector<u8>;

// An answer as the receive step leaves it, checked against a request.
int decode(const KX_JVS_REQ& req, const Bytes& frame, KX_JVS_ACK* ack) {
  std::memset(ack, 0, sizeof *ack);
  std::memcpy(ack->Packet, frame.data(), frame.size());
  ack->PacketLen = u32(frame.size());
  return kxJvsDecodeAcknowledge(&req, ack);
}

TEST(JvsPacket, EscapingBothWays) {
  struct Case {
    Bytes frame, wire;
  } cases[] = {
      {{0xE0, 0x01, 0x02, 0xE0, 0x00}, {0xE0, 0x01, 0x02, 0xD0, 0xDF, 0x00}},
      {{0xE0, 0x01, 0xD0, 0x05}, {0xE0, 0x01, 0xD0, 0xCF, 0x05}},
      {{0xE0, 0x01, 0x03}, {0xE0, 0x01, 0x03}},
  };
  for (const Case& c : cases) {
    u8 w[16], f[16];
    int n = kxJvsEscape(c.frame.data(), u32(c.frame.size()), w, sizeof w);
    ASSERT_EQ(n, int(c.wire.size()));
    EXPECT_EQ(Bytes(w, w + n), c.wire);
    int m = kxJvsUnescape(c.wire.data(), u32(c.wire.size()), f, sizeof f);
    ASSERT_EQ(m, int(c.frame.size()));
    EXPECT_EQ(Bytes(f, f + m), c.frame);
  }
  const u8 cut[] = {0xE0, 0x01, 0xD0};  // an escape with nothing after it
  u8 f[4];
  EXPECT_EQ(kxJvsUnescape(cut, 3, f, sizeof f), KX_JVS_ERR_FRAME);
}

TEST(JvsPacket, AddCommandBuildsTheFrame) {
  KX_JVS_REQ req;
  kxJvspClearPacket(&req, 1);
  ASSERT_EQ(kxJvspReqSwInput(&req, 2, 2), 0);
  ASSERT_EQ(kxJvspReqCoinInput(&req, 2), 0);
  const Bytes want = fixtures::jvs_frame(1, {0x20, 2, 2, 0x21, 2});
  EXPECT_EQ(Bytes(req.Packet, req.Packet + req.PacketLen), want);
  EXPECT_EQ(req.CommandIndex[0], 3);
  EXPECT_EQ(req.CommandIndex[1], 6);
  EXPECT_EQ(req.CommandIndex[2], 0);
  EXPECT_EQ(req.ReportLen[0], 6);  // 2 x 2 + 2
  EXPECT_EQ(req.ReportLen[1], 5);  // 2 x 2 + 1
  EXPECT_EQ(kxJvspCheckCommand(&req, 0x21), 1);
  EXPECT_EQ(kxJvspCheckCommand(&req, 0x22), KX_JVS_ERR_NOCMD);
}

TEST(JvsPacket, OverlongRequestIsRefusedUnchanged) {
  KX_JVS_REQ req;
  kxJvspClearPacket(&req, 1);
  // Every data byte 0xE0 needs an escape: the wire frame grows twice as fast.
  u8 big[120];
  big[0] = 0x70;
  std::memset(big + 1, 0xE0, sizeof big - 1);
  ASSERT_EQ(kxJvspReqMakerUnique(&req, big, sizeof big), 0);
  KX_JVS_REQ before = req;
  EXPECT_EQ(kxJvspReqMakerUnique(&req, big, 10), KX_JVS_ERR_LONG);
  EXPECT_EQ(0, std::memcmp(&before, &req, sizeof req));
  // Without escapes the limit is the 255-byte frame.
  kxJvspClearPacket(&req, 1);
  u8 plain[200] = {0x70};
  ASSERT_EQ(kxJvspReqMakerUnique(&req, plain, sizeof plain), 0);
  EXPECT_EQ(kxJvspReqMakerUnique(&req, plain, 60), KX_JVS_ERR_LONG);
  EXPECT_EQ(req.PacketLen, 204u);
}

TEST(JvsPacket, BadFramesAreRejected) {
  KX_JVS_REQ req;
  kxJvspClearPacket(&req, 1);
  kxJvspReqCommandRevision(&req);
  KX_JVS_ACK ack;
  EXPECT_EQ(decode(req, fixtures::jvs_frame(0, {1, 1, 0x13}), &ack), 0);
  struct Case {
    const char* what;
    Bytes frame;
  } cases[] = {
      {"sum", fixtures::jvs_frame(0, {1, 1, 0x13}, true)},
      {"frame status", fixtures::jvs_frame(0, {2, 1, 0x13})},
      {"sync", {0xE1, 0, 4, 1, 1, 0x13, 0x19}},
      {"length past the data", {0xE0, 0, 9, 1, 1, 0x13, 0x1e}},
      {"report past the frame", fixtures::jvs_frame(0, {1})},
      {"too short", {0xE0, 0, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(req, c.frame, &ack), KX_JVS_ERR_FRAME) << c.what;
}

TEST(JvsPacket, ReportStatusAndReaders) {
  KX_JVS_REQ req;
  kxJvspClearPacket(&req, 1);
  kxJvspReqSwInput(&req, 2, 2);
  kxJvspReqCoinInput(&req, 2);
  kxJvspReqAnalogInput(&req, 2);
  kxJvspReqCoinDecrement(&req, 1, 256);
  KX_JVS_ACK ack;
  Bytes body = {1, 1, 0x80, 0x81, 0x82, 0x83, 0x84, 1, 0x40, 0x05, 0x00, 0x07, 1, 0x12, 0x34, 0x56, 0x78, 2};
  // The decrement's status 2 fails the answer; the walk has placed every report.
  ASSERT_EQ(decode(req, fixtures::jvs_frame(0, body), &ack), KX_JVS_ERR_REPORT);
  u8 sys = 0, sw[2] = {}, coin[2] = {}, an[2] = {};
  EXPECT_EQ(kxJvspAckSwInput(&req, &ack, 255, 1, &sys), 0);
  EXPECT_EQ(sys, 0x80);
  EXPECT_EQ(kxJvspAckSwInput(&req, &ack, 1, 2, sw), 0);
  EXPECT_EQ(sw[0], 0x83);
  EXPECT_EQ(sw[1], 0x84);
  EXPECT_EQ(kxJvspAckSwInput(&req, &ack, 2, 2, sw), KX_JVS_ERR_ARG);
  EXPECT_EQ(kxJvspAckCoinInput(&req, &ack, 1, coin), 0);
  EXPECT_EQ(coin[0], 0x40);
  EXPECT_EQ(coin[1], 0x05);
  EXPECT_EQ(kxJvspAckCoinInput(&req, &ack, 2, coin), 0);
  EXPECT_EQ(coin[1], 0x07);
  EXPECT_EQ(kxJvspAckCoinInput(&req, &ack, 3, coin), KX_JVS_ERR_ARG);
  EXPECT_EQ(kxJvspAckCoinInput(&req, &ack, 0, coin), KX_JVS_ERR_ARG);
  EXPECT_EQ(kxJvspAckAnalogInput(&req, &ack, 1, an), 0);
  EXPECT_EQ(an[0], 0x56);
  EXPECT_EQ(an[1], 0x78);
  EXPECT_EQ(kxJvspAckCoinDecrement(&req, &ack), KX_JVS_ERR_REPORT);  // its status is 2
}

// The reports must end exactly at the sum, every one normal: a board that
// answers four players' switch bytes to a two-player read (the extra 0x01
// would pass for the analog report's status) or a byte after its last
// report fails the frame; a report whose status says the board could not do
// it (the report is that byte alone) fails the answer as a report error.
TEST(JvsPacket, AnAnswerMustEndAtItsSumWithEveryReportNormal) {
  KX_JVS_REQ req;
  kxJvspClearPacket(&req, 1);
  const u8 out = 0;
  kxJvspReqSwInput(&req, 2, 2);
  kxJvspReqAnalogInput(&req, 8);
  kxJvspReqCoinInput(&req, 2);
  kxJvspReqGeneralOutput1(&req, 1, &out);
  const u8 sw[2][2] = {{0x80, 0}, {0, 0}};
  const u16 analog[8] = {0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000, 0x8000};
  auto answer = [&](const Bytes& extra_sw, u8 analog_status) {
    return fixtures::jvs_standard_answer(0, sw, analog, {0x0001, 0x0000}, extra_sw, analog_status);
  };
  const Bytes good = answer({}, 1);
  Bytes body(good.begin() + 3, good.end() - 1);
  body.push_back(0);
  const Bytes longer = fixtures::jvs_frame(0, body);
  struct Case {
    const char* what;
    Bytes frame;
    int result;
  } cases[] = {
      {"as asked", good, 0},
      {"four players' switch bytes", answer({0x01, 0xFF, 0x00, 0xFF}, 1), KX_JVS_ERR_FRAME},
      {"a byte after the last report", longer, KX_JVS_ERR_FRAME},
      {"analog report status 2", answer({}, 2), KX_JVS_ERR_REPORT},
  };
  KX_JVS_ACK ack;
  for (const Case& c : cases) EXPECT_EQ(decode(req, c.frame, &ack), c.result) << c.what;
}

TEST(JvsPacket, MalformedReportsAreBoundedByTheFrame) {
  KX_JVS_REQ req;
  kxJvspClearPacket(&req, 1);
  kxJvspReqIoId(&req);
  KX_JVS_ACK ack;
  // An identity text that never ends inside the frame.
  EXPECT_EQ(decode(req, fixtures::jvs_frame(0, {1, 1, 'A', 'B', 'C'}), &ack), KX_JVS_ERR_FRAME);
  ASSERT_EQ(decode(req, fixtures::jvs_frame(0, {1, 1, 'A', 'B', 0}), &ack), 0);
  char id[256];
  EXPECT_EQ(kxJvspAckIoId(&req, &ack, id), 0);
  EXPECT_STREQ(id, "AB");

  kxJvspClearPacket(&req, 1);
  kxJvspReqNodeFunctionInfo(&req);
  EXPECT_EQ(decode(req, fixtures::jvs_frame(0, {1, 1, 1, 2, 13, 0, 2, 2}), &ack), KX_JVS_ERR_FRAME);
  ASSERT_EQ(decode(req, fixtures::jvs_frame(0, {1, 1, 1, 2, 13, 0, 9, 1, 0, 0, 0}), &ack), 0);
  KX_JVS_NODE_INFO info;
  EXPECT_EQ(kxJvspAckNodeFunctionInfo(&req, &ack, &info), KX_JVS_ERR_BUS);  // code 9 is unknown
  ASSERT_EQ(decode(req, fixtures::jvs_frame(0, {1, 1, 1, 2, 13, 0, 2, 2, 0, 0, 3, 8, 10, 0, 0}), &ack), 0);
  ASSERT_EQ(kxJvspAckNodeFunctionInfo(&req, &ack, &info), 0);
  EXPECT_EQ(info.NodeFunctionInfo.sw_in.Player, 2);
  EXPECT_EQ(info.NodeFunctionInfo.sw_in.Button, 13);
  EXPECT_EQ(info.NodeFunctionInfo.coin_in.Slot, 2);
  EXPECT_EQ(info.NodeFunctionInfo.analog_in.Channel, 8);
  EXPECT_EQ(info.NodeFunctionInfo.analog_in.Bit, 10);
  EXPECT_FALSE(info.NodeFunctionInfo.rotary_in.bAvailable);
}

int maker_len(const u8*, int, const u8*, int) { return 3; }

TEST(JvsPacket, MakerSpecificReportsNeedAMeasure) {
  KX_JVS_REQ req;
  kxJvspClearPacket(&req, 1);
  const u8 mk[] = {0x70, 1};
  kxJvspReqMakerUnique(&req, mk, 2);
  kxJvspReqCommandRevision(&req);
  KX_JVS_ACK ack;
  Bytes f = fixtures::jvs_frame(0, {1, 1, 9, 9, 1, 0x13});
  kxJvspAckSetMakerUnique(nullptr);
  EXPECT_EQ(decode(req, f, &ack), KX_JVS_ERR_NOMAKER);
  kxJvspAckSetMakerUnique(maker_len);
  ASSERT_EQ(decode(req, f, &ack), 0);
  u8 rev = 0;
  EXPECT_EQ(kxJvspAckCommandRevision(&req, &ack, &rev), 0);
  EXPECT_EQ(rev, 0x13);
  kxJvspAckSetMakerUnique(nullptr);
}

class JvsBus : public ::testing::Test {
 protected:
  void start(int nodes) {
    env.reset(nodes);
    kxJvsSetResetPause(1000);
    ASSERT_EQ(kxLibInit(nullptr), 0);
  }
  void TearDown() override {
    kxJvsExit();
    kxLibExit();
    bcSetAckTimeout(10u * 1000 * 1000);
  }
  fixtures::BoardEnv env;
};

TEST_F(JvsBus, InitFindsTheNodes) {
  for (int nodes : {0, 1, 2}) {
    start(nodes);
    ASSERT_EQ(kxJvsInit(), 0) << nodes;
    EXPECT_EQ(kxJvsGetNodes(), nodes);
    EXPECT_TRUE(kxJvsCheckInit());
    EXPECT_EQ(kxJvsInit(), -1);  // already up
    EXPECT_EQ(platform::jvs_bus().resets, 2);
    for (int i = 0; i < nodes; ++i) EXPECT_EQ(platform::jvs_bus().nodes[i].address, nodes - i);
    EXPECT_EQ(kxJvsExit(), 0);
    EXPECT_EQ(kxJvsExit(), KX_JVS_ERR_NOINIT);
    kxLibExit();
  }
}

TEST_F(JvsBus, StuckSenseLineFailsWithinBounds) {
  struct Case {
    int nodes;
    int sense;
  } cases[] = {{1, 3}, {2, 1}, {1, 7}};
  for (const Case& c : cases) {
    start(c.nodes);
    platform::jvs_bus().stuck_sense = c.sense;
    EXPECT_EQ(kxJvsInit(), -1) << c.sense;
    EXPECT_FALSE(kxJvsCheckInit());
    EXPECT_EQ(bcShmBlockCount(), 2);  // the channel slots were given back
    kxLibExit();
  }
}

TEST_F(JvsBus, AddressingStopsAtTheHighestNodeAddress) {
  start(40);  // more nodes than a bus can address: the sense never reads 1
  EXPECT_EQ(kxJvsInit(), -1);
  int addressed = 0;
  for (const auto& n : platform::jvs_bus().nodes) addressed += n.address != 0;
  EXPECT_EQ(addressed, KX_JVS_MAX_NODE);
}

TEST_F(JvsBus, NoBaseboardNoBus) {
  env.reset(1);
  platform::lbb_standin().fail_open = true;
  ASSERT_EQ(kxLibInit(nullptr), 0);
  EXPECT_EQ(kxJvsInit(), -1);
  EXPECT_EQ(kxJvsGetNodes(), KX_JVS_ERR_NOINIT);
  KX_JVS_REQ req;
  kxJvspClearPacket(&req, 1);
  kxJvspReqIoId(&req);
  EXPECT_EQ(kxJvsSendRequest(&req), KX_JVS_ERR_NOINIT);
}

TEST_F(JvsBus, RequestAndAnswerThroughTheBoard) {
  start(1);
  ASSERT_EQ(kxJvsInit(), 0);
  platform::JvsNodeModel& m = platform::jvs_bus().nodes[0];
  m.coin[0] = 0x00E0;  // a count that needs escaping on the wire
  m.sw[0][0] = 0xD0;
  KX_JVS_REQ req;
  kxJvspClearPacket(&req, 1);
  kxJvspReqIoId(&req);
  kxJvspReqSwInput(&req, 2, 2);
  kxJvspReqCoinInput(&req, 2);
  ASSERT_EQ(kxJvsSendRequest(&req), 0);
  KX_JVS_ACK ack;
  ASSERT_EQ(kxJvsRecvAcknowledge(&req, &ack), 0);
  char id[256];
  EXPECT_EQ(kxJvspAckIoId(&req, &ack, id), 0);
  EXPECT_EQ(std::string(id), m.id);
  u8 sw[2], coin[2];
  EXPECT_EQ(kxJvspAckSwInput(&req, &ack, 0, 2, sw), 0);
  EXPECT_EQ(sw[0], 0xD0);
  EXPECT_EQ(kxJvspAckCoinInput(&req, &ack, 1, coin), 0);
  EXPECT_EQ(coin[1], 0xE0);
  EXPECT_EQ(kxJvsRecvAcknowledge(&req, &ack), KX_JVS_ERR_NOREQ);
}

TEST_F(JvsBus, BoardFaultsReachTheCaller) {
  start(1);
  ASSERT_EQ(kxJvsInit(), 0);
  KX_JVS_REQ req;
  kxJvspClearPacket(&req, 1);
  kxJvspReqCommandRevision(&req);
  KX_JVS_ACK ack;
  platform::jvs_bus().bad_sum = true;
  ASSERT_EQ(kxJvsSendRequest(&req), 0);
  EXPECT_EQ(kxJvsRecvAcknowledge(&req, &ack), KX_JVS_ERR_FRAME);
  platform::jvs_bus().bad_sum = false;
  platform::jvs_bus().bad_status = true;
  ASSERT_EQ(kxJvsSendRequest(&req), 0);
  EXPECT_EQ(kxJvsRecvAcknowledge(&req, &ack), KX_JVS_ERR_FRAME);
  platform::jvs_bus().bad_status = false;
  // A request that is never answered stays first until its time-out, then
  // fails as a bus fault and frees its channel; the one sent after it is next.
  platform::jvs_bus().no_answer = true;
  ASSERT_EQ(kxJvsSendRequest(&req), 0);
  EXPECT_EQ(kxJvsRecvAcknowledge(&req, &ack), KX_JVS_PENDING);
  platform::lbb_standin().fail_code = 0x220;
  platform::jvs_bus().no_answer = false;
  ASSERT_EQ(kxJvsSendRequest(&req), 0);
  EXPECT_EQ(kxJvsRecvAcknowledge(&req, &ack), KX_JVS_PENDING);
  EXPECT_EQ(kxJvsBusySlots(), 2);
  usleep(KX_JVS_ANSWER_TIMEOUT_US + 5000);
  EXPECT_EQ(kxJvsRecvAcknowledge(&req, &ack), KX_JVS_ERR_BUS);
  EXPECT_EQ(kxJvsRecvAcknowledge(&req, &ack), -8);  // the later one's own board failure
  EXPECT_EQ(kxJvsBusySlots(), 0);
  // A board answer longer than the answer area is cut to it.
  platform::lbb_standin().fail_code = 0;
  platform::jvs_bus().override_answer = [](const std::vector<u8>&, std::vector<u8>* a) {
    a->assign(300, 0x11);
    (*a)[0] = 0xE0;
    return true;
  };
  KX_JVS_REQ other;
  kxJvspClearPacket(&other, 2);
  kxJvspReqCommandRevision(&other);
  platform::jvs_bus().nodes[0].address = 2;
  ASSERT_EQ(kxJvsSendRequest(&other), 0);
  EXPECT_EQ(kxJvsRecvAcknowledge(&other, &ack), KX_JVS_ERR_FRAME);
  EXPECT_LE(ack.PacketLen, 256u);
}

// Requests sent while the node was silent time out one after the other; the
// answers behind them then come in order, and a late answer within the
// time-out is still the node's.
TEST_F(JvsBus, AnswersBehindAnUnansweredRequestFlowAfterItsTimeOut) {
  start(1);
  ASSERT_EQ(kxJvsInit(), 0);
  KX_JVS_REQ req;
  kxJvspClearPacket(&req, 1);
  kxJvspReqSwInput(&req, 2, 2);
  KX_JVS_ACK ack;
  platform::jvs_bus().no_answer = true;
  ASSERT_EQ(kxJvsSendRequest(&req), 0);
  ASSERT_EQ(kxJvsSendRequest(&req), 0);
  platform::jvs_bus().no_answer = false;
  platform::jvs_bus().nodes[0].sw[0][0] = 0x80;
  ASSERT_EQ(kxJvsSendRequest(&req), 0);
  EXPECT_EQ(kxJvsRecvAcknowledge(&req, &ack), KX_JVS_PENDING);
  usleep(KX_JVS_ANSWER_TIMEOUT_US + 5000);
  EXPECT_EQ(kxJvsRecvAcknowledge(&req, &ack), KX_JVS_ERR_BUS);
  EXPECT_EQ(kxJvsRecvAcknowledge(&req, &ack), KX_JVS_ERR_BUS);
  ASSERT_EQ(kxJvsRecvAcknowledge(&req, &ack), 0);
  u8 sw[2];
  ASSERT_EQ(kxJvspAckSwInput(&req, &ack, 0, 2, sw), 0);
  EXPECT_EQ(sw[0], 0x80);
  EXPECT_EQ(kxJvsBusySlots(), 0);
  platform::lbb_standin().poll_delay = 2;
  ASSERT_EQ(kxJvsSendRequest(&req), 0);
  EXPECT_EQ(kxJvsRecvAcknowledge(&req, &ack), KX_JVS_PENDING);
  EXPECT_EQ(kxJvsRecvAcknowledge(&req, &ack), KX_JVS_PENDING);
  EXPECT_EQ(kxJvsRecvAcknowledge(&req, &ack), 0);
}

// A request that waits keeps its place before one sent later into a
// channel freed meanwhile: the node's answers come in the order of its
// requests (the switches the board had at each one).
TEST_F(JvsBus, ANodesAnswersComeInTheOrderOfItsRequests) {
  start(1);
  ASSERT_EQ(kxJvsInit(), 0);
  KX_JVS_REQ req;
  kxJvspClearPacket(&req, 1);
  kxJvspReqSwInput(&req, 2, 2);
  KX_JVS_ACK ack;
  auto send = [&](u8 sw, int polls) {
    platform::jvs_bus().nodes[0].sw[0][0] = sw;
    platform::lbb_standin().poll_delay = polls;
    ASSERT_EQ(kxJvsSendRequest(&req), 0);
  };
  auto answered = [&] {
    int r;
    while ((r = kxJvsRecvAcknowledge(&req, &ack)) == KX_JVS_PENDING) {
    }
    u8 sw[2] = {};
    EXPECT_EQ(r, 0);
    EXPECT_EQ(kxJvspAckSwInput(&req, &ack, 0, 2, sw), 0);
    return sw[0];
  };
  send(0x01, 0);  // the first channel
  send(0x02, 3);  // the second, answered late
  EXPECT_EQ(answered(), 0x01);
  send(0x03, 0);  // the first channel again
  EXPECT_EQ(answered(), 0x02);
  EXPECT_EQ(answered(), 0x03);
  EXPECT_EQ(kxJvsBusySlots(), 0);
}

TEST_F(JvsBus, SixtyFifthRequestFindsNoChannel) {
  start(1);
  ASSERT_EQ(kxJvsInit(), 0);
  platform::jvs_bus().no_answer = true;
  KX_JVS_REQ req;
  kxJvspClearPacket(&req, 1);
  kxJvspReqCommandRevision(&req);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(kxJvsSendRequest(&req), 0) << i;
  EXPECT_EQ(kxJvsSendRequest(&req), KX_JVS_ERR_BUS);
  EXPECT_EQ(kxJvsBusySlots(), 64);
}

}  // namespace
