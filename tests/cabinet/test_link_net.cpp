#include <cstring>
#include <fstream>

#include <unistd.h>

#include "cabinet/link_fixture.h"
#include "core/prjutil.h"
#include "platform/marker.h"

namespace {

using linktest::ip;
using linktest::TestGame;
using linktest::TwoCabinets;
using Datagram = platform::MemNet::Datagram;

bool from(const Datagram& d, const char* addr, u16 port) { return d.src == ip(addr) && d.dport == port; }

// An empty datagram of `size` bytes between two addresses on one port.
Datagram datagram(const char* src, const char* dst, u16 port, size_t size) {
  Datagram d;
  d.src = ip(src);
  d.dst = ip(dst);
  d.sport = d.dport = port;
  d.data.resize(size);
  return d;
}

TEST_F(TwoCabinets, BothLinkInAFewFramesThroughStatesZeroToThree) {
  start_pair();
  ASSERT_TRUE(m().enable);
  ASSERT_TRUE(s().enable);
  ASSERT_EQ(runner.ran.size(), 2u);
  EXPECT_EQ(runner.ran[1], (std::vector<std::string>{"/sbin/ifconfig", "eth0", "192.168.32.201", "netmask",
                                                     "255.255.255.0", "broadcast", "192.168.32.255"}));
  EXPECT_EQ(m().stat, 0);
  frame();
  EXPECT_EQ(m().stat, 2);
  EXPECT_EQ(s().stat, 2);
  const int f = link_up();
  ASSERT_GT(f, 0);
  EXPECT_LE(f, 5);
  EXPECT_EQ(m().stat, 3);
  EXPECT_EQ(s().stat, 3);
  EXPECT_EQ(m().error, 0);  // each saw its own broadcast and let it be
  EXPECT_EQ(s().error, 0);
  EXPECT_EQ(m().link.link_stat[1].addr, ip("192.168.32.201"));
  EXPECT_EQ(s().link.link_stat[0].addr, ip("192.168.32.200"));
}

TEST_F(TwoCabinets, StatusWordsAndRecordsCrossTheLink) {
  start_pair();
  ASSERT_GT(link_up(), 0);
  m().comm_stat = 0x8 | 0x20;
  s().comm_stat = 0x10;
  m().sync_stat = 0x2;
  TestGame::main_mode = 9;
  frame(2);
  EXPECT_TRUE(net_stat_others(&s(), 0x8 | 0x10));  // either bit
  EXPECT_FALSE(net_stat_others(&s(), 0x1));
  EXPECT_TRUE(net_stat_others(&m(), 0x8 | 0x10));
  EXPECT_EQ(s().comm_data[0].sync_stat, 0x2u);
  EXPECT_EQ(s().comm_data[0].main_mode, 9);
  EXPECT_EQ(s().comm_data[0].adv_count, 7);
  EXPECT_EQ(TestGame::applied, 0);  // no linked game on both yet
  s().comm_stat = 0x8;
  frame(2);
  EXPECT_GT(TestGame::applied, 0);
  EXPECT_GE(m().apply_count, 1);
  // Turning communication off sends the reduced record: no status word.
  s().communication = false;
  frame(2);
  EXPECT_FALSE(net_stat_others(&m(), 0x8));
}

TEST_F(TwoCabinets, ARequestIsAnsweredOnce) {
  static const LinkGame g = [] {
    LinkGame x = TestGame::game();
    x.ranking_word = [](i32 i, u32* v) {
      *v = u32(0x5000 + i);
      return true;
    };
    return x;
  }();
  start(0, 0, host("192.168.32.200", 1));
  start(1, 1, host("192.168.32.201", 2));
  m().game = &g;
  ASSERT_GT(link_up(), 0);
  s().req_cmd = 12;
  s().req_param = 5;
  int answers = 0;
  for (int f = 0; f < 6; ++f) {
    frame();
    if (s().ack_cmd == 12) {
      answers += 1;
      EXPECT_EQ(s().ack_value, 0x5005u);
      EXPECT_EQ(s().ack_param, 5u);
      s().ack_cmd = -1;  // forget it, as req_comm_data(-1) does
      s().ack_value = 0;
    }
  }
  EXPECT_EQ(answers, 1);
  s().req_cmd = 99;
  frame(3);
  EXPECT_EQ(s().ack_cmd, 99);
  EXPECT_EQ(s().ack_value, 0u);
}

TEST_F(TwoCabinets, TheSlavesClockJumpsOnceThenStepsAtMostEightMsAcrossTheWrap) {
  start_pair();
  m().synctime = 0xFFFF0000u;
  ASSERT_GT(link_up(), 0);
  // Linked: the slave took the master's clock at once.
  EXPECT_LE(std::abs(i32(m().synctime - s().synctime)), 2 * 16667);
  m().synctime += 1000000;  // the master jumps ahead, across 2^32
  for (int f = 0; f < 10; ++f) {
    const u32 before = s().synctime;
    frame();
    EXPECT_EQ(i32(s().synctime - before), 16667 + 8000) << f;
  }
  m().synctime -= 2000000;  // and behind
  const u32 before = s().synctime;
  frame();
  EXPECT_EQ(i32(s().synctime - before), 16667 - 8000);
}

// The slave up 25 s before the master: its partner slot is still empty when
// the link is made, so no latency is taken from it and the clock jumps to
// the master's on the first record.
TEST_F(TwoCabinets, ALateMasterGivesTheSlaveItsClockAtOnce) {
  start(1, 1, host("192.168.32.201", 0x02));
  frame(25 * 60);
  start(0, 0, host("192.168.32.200", 0x01));
  m().synctime = 0x40000000u;
  int f = 0;
  while (f < 20 * 60 && !(net_link_available(&m()) && net_link_available(&s()))) {
    frame();
    ++f;
  }
  ASSERT_LT(f, 20 * 60);
  EXPECT_LE(s().latency, 1);
  EXPECT_LE(std::abs(i32(m().synctime - s().synctime)), 2 * 16667);
  frame(120);
  EXPECT_LE(s().latency, 1);
  EXPECT_LE(std::abs(i32(m().synctime - s().synctime)), 2 * 16667);
}

// connect_network answers the link state and starts linking again only
// from states 4 and 5; with the table full, state 5 goes straight to 3.
TEST_F(TwoCabinets, ConnectAnswersTheStateAndRelinksOnlyWhenDown) {
  start_pair();
  ASSERT_GT(link_up(), 0);
  EXPECT_EQ(net_connect(&m()), 3);
  EXPECT_EQ(m().stat, 3);
  m().stat = 5;
  EXPECT_EQ(net_connect(&m()), 5);
  EXPECT_EQ(m().stat, 3);
  unlink_host(&m().link, 1);
  m().stat = 4;
  EXPECT_EQ(net_connect(&m()), 4);
  EXPECT_EQ(m().stat, 0);
}

TEST_F(TwoCabinets, AThreeFrameRoundTripGivesLatencyTwo) {
  start_pair();
  ASSERT_GT(link_up(), 0);
  net.fault = [](Datagram& d) {
    if (from(d, "192.168.32.200", LINK_PORT_DATA)) d.delay = 2;
    return 1;
  };
  frame(40);
  const LinkStat& e = s().link.link_stat[0];
  EXPECT_EQ(e.latency_hist[(e.latency_count - 1) % 32], 3);
  EXPECT_EQ(s().latency, 2);
  EXPECT_EQ(m().latency, 0);
}

TEST(LinkLatency, HalfTheMeanRoundTripRoundedUp) {
  const struct {
    std::vector<i32> samples;
    float latency;
    i32 count;
  } table[] = {
      {{1}, 1.0f, 1}, {{3, 3, 3}, 2.0f, 3}, {{4}, 2.0f, 1}, {{2, 4}, 2.0f, 2}, {{0}, 0.0f, 1},
      {std::vector<i32>(64, 3), 2.0f, 64}, {std::vector<i32>(65, 6), 3.0f, 33},
  };
  for (const auto& c : table) {
    LinkStat s{};
    for (i32 v : c.samples) net_latency_sample(&s, v);
    EXPECT_EQ(s.latency, c.latency) << c.samples.size();
    EXPECT_EQ(s.latency_count, c.count);
  }
  LinkStat s{};
  for (int i = 0; i < 32; ++i) net_latency_sample(&s, 2);
  for (int i = 0; i < 32; ++i) net_latency_sample(&s, 6);  // the old samples leave the window
  EXPECT_EQ(s.latency_total, 6 * 32);
  EXPECT_EQ(s.latency, 3.0f);
}

TEST_F(TwoCabinets, ASilentRivalIsUnlinkedOnFrame301AndTheMasterWaitsForTheSlave) {
  start_pair();
  ASSERT_GT(link_up(), 0);
  const int master_requests = m().link_server.req_link_count;
  bool cable = false;
  net.fault = [&cable](Datagram&) { return cable ? 1 : 0; };
  frame();  // what was on the wire still arrives
  ASSERT_EQ(m().apply_count, 1);
  for (int f = 1; f <= 300; ++f) {
    frame();
    ASSERT_EQ(m().apply_count, 0);
    ASSERT_EQ(m().link.link_stat[1].stat, 1) << f;
  }
  frame();  // frame 301 of the silence
  EXPECT_EQ(m().link.link_stat[1].stat, 0);
  EXPECT_EQ(s().link.link_stat[0].stat, 0);
  frame();
  EXPECT_EQ(m().stat, 5);
  EXPECT_EQ(m().error, NET_ERR_LOST);
  frame(600);
  EXPECT_EQ(m().stat, 5);  // the master never asks by itself
  EXPECT_EQ(m().link_server.req_link_count, master_requests);
  EXPECT_GT(s().link_server.req_link_count, 1);  // the slave keeps asking
  cable = true;
  int f = 0;
  while (f < 600 && !(net_link_available(&m()) && net_link_available(&s()))) {
    frame();
    ++f;
  }
  ASSERT_LT(f, 600);
  EXPECT_EQ(m().stat, 3);
  EXPECT_EQ(m().error, 0);
  EXPECT_EQ(m().link_server.req_link_count, master_requests);
}

TEST_F(TwoCabinets, WithoutAutoConnectALostRivalAlsoEndsCommunication) {
  start_pair();
  ASSERT_GT(link_up(), 0);
  m().autoconnect = false;
  net.fault = [](Datagram&) { return 0; };
  frame(302);
  EXPECT_FALSE(m().communication);
  EXPECT_TRUE(s().communication);
}

// In a game (auto-connect off on both) a silence past the liveness limit
// unlinks and stops the game data on both; once the cable is back the
// slave's next request links them again and the game data flow at once,
// with no connection check switching them on.
TEST_F(TwoCabinets, AGameLinkSilentSixSecondsComesBackWithItsGameData) {
  start_pair();
  ASSERT_GT(link_up(), 0);
  for (NetworkTask* c : {&m(), &s()}) {
    c->autoconnect = false;
    c->comm_stat = 0x8 | 0x20;
  }
  bool cable = false;
  net.fault = [&cable](Datagram&) { return cable ? 1 : 0; };
  frame(360);
  for (NetworkTask* c : {&m(), &s()}) {
    EXPECT_NE(c->stat, 3) << c->id;
    EXPECT_FALSE(c->communication) << c->id;
    EXPECT_FALSE(net_link_available(c)) << c->id;
  }
  cable = true;
  int f = 0;
  while (f < 900 && !(net_link_available(&m()) && net_link_available(&s()))) {
    frame();
    ++f;
  }
  ASSERT_LT(f, 900) << "the link comes back";
  frame(2);
  for (NetworkTask* c : {&m(), &s()}) {
    EXPECT_EQ(c->stat, 3) << c->id;
    EXPECT_TRUE(c->communication) << c->id;
    EXPECT_EQ(c->lost_addr, 0u) << c->id;
    EXPECT_TRUE(net_stat_others(c, 0x20)) << c->id << ": the full record again";
  }
  EXPECT_GT(TestGame::applied, 0);
}

// A cabinet whose process stood still for 6 s never saw the silence and
// sends on at once: its records link it again on the master, which asks
// nothing of the discovery. A partner that never sends again stays gone, and
// the rival's id from another address links nothing.
TEST_F(TwoCabinets, ARivalThatStoodStillIsLinkedAgainByItsRecords) {
  start_pair();
  ASSERT_GT(link_up(), 0);
  m().autoconnect = s().autoconnect = false;
  m().comm_stat = s().comm_stat = 0x8;
  auto master_only = [&](int n) {
    for (int k = 0; k < n; ++k) {
      ctrl_network(&m(), elapsed_us);
      net.tick();
    }
  };
  master_only(310);
  ASSERT_EQ(m().stat, 5);
  EXPECT_FALSE(m().communication);
  EXPECT_EQ(m().lost_addr, ip("192.168.32.201"));
  // Someone else speaking with the rival's id.
  CommData forged{};
  forged.id = 1;
  forged.timestamp = 99999;
  Datagram d = datagram("192.168.32.77", "192.168.32.200", LINK_PORT_DATA, COMM_DATA_SIZE);
  encode_commdata(forged, d.data.data());
  net.inject(d);
  master_only(600);
  EXPECT_EQ(m().stat, 5) << "gone for good: nothing links it";
  EXPECT_FALSE(net_link_available(&m()));
  const int slave_requests = s().link_server.req_link_count;
  // The slave runs again: what piled up while it stood still, then its own
  // records to the master.
  int f = 0;
  while (f < 30 && !net_link_available(&m())) {
    frame();
    ++f;
  }
  ASSERT_LT(f, 30);
  EXPECT_EQ(m().stat, 3);
  EXPECT_EQ(m().error, 0);
  EXPECT_TRUE(m().communication);
  frame(320);
  EXPECT_EQ(s().stat, 3) << "the slave never lost the link";
  EXPECT_EQ(s().link_server.req_link_count, slave_requests);
  EXPECT_TRUE(net_link_available(&s()));
  EXPECT_TRUE(net_stat_others(&s(), 0x8));
  EXPECT_TRUE(net_stat_others(&m(), 0x8));
}

// A link made again after a silence in a game holds its game data while
// the two cabinets are at different points of the game, and lets them flow
// where the two meet: here the master flies stage 2 when the link is back,
// and the slave, behind, clears stage 1, is between the same two stages but
// has not chosen the next, chooses it while the master flies it, then flies
// it too.
class Apart : public TwoCabinets {
 protected:
  enum : u32 { GAME = 0x8 | 0x20, IN_STAGE = 0x10000, CLEARED = 0x80000 };
  int applied = 0;
  // The silence: the slave's process stands still while the master runs on
  // (what the master sends waits for it), or both run with the cable out.
  void silence(bool cable_out) {
    start_pair();
    ASSERT_GT(link_up(), 0);
    for (NetworkTask* c : {&m(), &s()}) {
      c->autoconnect = false;
      c->comm_stat = GAME | IN_STAGE;
    }
    TestGame::stage[0] = TestGame::stage[1] = {1, 1, 1};
    frame(3);
    bool wire = !cable_out;
    net.fault = [&wire](Datagram&) { return wire ? 1 : 0; };
    for (int f = 0; f < 330; ++f) {
      ctrl_network(&m(), elapsed_us);
      if (cable_out) ctrl_network(&s(), elapsed_us);
      net.tick();
    }
    ASSERT_FALSE(m().communication);
    applied = TestGame::applied;
    TestGame::stage[0] = {2, 2, 2};
    wire = true;
    // The slave's first frame after standing still 5.5 s: it takes what the
    // master sent while it still counted on the slave, as if in time, then
    // lets the master go as the master let it go.
    if (!cable_out) {
      ASSERT_TRUE(s().communication);
      ctrl_network(&s(), 330 * elapsed_us);
      EXPECT_GT(TestGame::applied, applied + NET_BLOCK_MAX) << "all that waited is taken, not one ring of it";
      EXPECT_TRUE(TestGame::last.stat & IN_STAGE);
      EXPECT_EQ(TestGame::last.stage, 1) << "the master's records from before it let go";
      applied = TestGame::applied;
      ctrl_network(&m(), elapsed_us);
      net.tick();
    }
    EXPECT_FALSE(s().communication);
    int f = 0;
    while (f < 900 && !(m().stat == 3 && s().stat == 3 && m().fresh[1] && s().fresh[0])) {
      frame();
      ++f;
    }
    ASSERT_LT(f, 900) << "the link comes back";
    net.fault = nullptr;
  }
  void held(const char* what) {
    for (int f = 0; f < 60; ++f) {
      frame();
      ASSERT_FALSE(net_link_available(&m())) << what << ", frame " << f;
      ASSERT_FALSE(net_link_available(&s())) << what << ", frame " << f;
    }
    EXPECT_TRUE(m().held && s().held) << what;
  }
  void meet() {
    held("apart: stage 2 and stage 1");
    EXPECT_EQ(m().stat, 3) << "the link itself is back";
    s().comm_stat = GAME | CLEARED;
    held("stage 1 cleared, stage 2 not yet chosen");
    TestGame::stage[1] = {1, 1, 2};
    held("stage 2 chosen, while the master flies it");
    EXPECT_EQ(TestGame::applied, applied) << "nothing of the game applied since the silence";
    TestGame::stage[1] = {2, 2, 2};
    s().comm_stat = GAME | IN_STAGE;
    int f = 0;
    while (f < 10 && !(net_link_available(&m()) && net_link_available(&s()))) {
      frame();
      ++f;
    }
    EXPECT_LT(f, 4) << "the game data flow once both fly stage 2";
    frame();
    EXPECT_FALSE(m().held);
    EXPECT_FALSE(s().held);
    EXPECT_TRUE(net_stat_others(&m(), GAME));
    EXPECT_TRUE(net_stat_others(&s(), GAME));
    EXPECT_GT(TestGame::applied, applied);
  }
};

TEST_F(Apart, AfterAStandstillBothHoldTheGameDataUntilTheyFlyOneStage) {
  ASSERT_NO_FATAL_FAILURE(silence(false));
  meet();
}

TEST_F(Apart, AfterTheCableWasOutBothHoldTheGameDataUntilTheyFlyOneStage) {
  ASSERT_NO_FATAL_FAILURE(silence(true));
  meet();
}

// A standstill within the liveness limit lets nothing go: the game data flow
// on at once.
TEST_F(Apart, AShortStandstillKeepsTheLinkAndItsGameData) {
  start_pair();
  ASSERT_GT(link_up(), 0);
  m().autoconnect = s().autoconnect = false;
  m().comm_stat = s().comm_stat = 0x8 | 0x20 | 0x10000;
  for (int f = 0; f < 120; ++f) {
    ctrl_network(&m(), elapsed_us);
    net.tick();
  }
  ctrl_network(&s(), 120 * elapsed_us);
  frame(3);
  for (NetworkTask* c : {&m(), &s()}) {
    EXPECT_EQ(c->stat, 3) << c->id;
    EXPECT_TRUE(c->communication) << c->id;
    EXPECT_TRUE(net_stat_others(c, 0x20)) << c->id;
  }
}

// Held game data flow when the connection check turns them on, wherever the
// partner is.
TEST_F(TwoCabinets, TheConnectionCheckEndsAHold) {
  start_pair();
  ASSERT_GT(link_up(), 0);
  m().autoconnect = s().autoconnect = false;
  m().comm_stat = s().comm_stat = 0x8 | 0x20 | 0x10000;
  TestGame::stage[1] = {1, 1, 1};
  for (int f = 0; f < 310; ++f) {
    ctrl_network(&m(), elapsed_us);
    net.tick();
  }
  frame(10);
  ASSERT_TRUE(m().held);
  ASSERT_FALSE(net_link_available(&m()));
  m().communication = true;  // as enable_network_communication(true) on the task
  frame(2);
  EXPECT_FALSE(m().held);
  EXPECT_TRUE(net_link_available(&m()));
}

TEST_F(TwoCabinets, EqualIdsGiveAnAddressClashOnBoth) {
  start(0, 0, host("192.168.32.200", 1));
  start(1, 0, host("192.168.32.200", 2));
  frame(6);
  EXPECT_EQ(m().error, NET_ERR_CLASH);
  EXPECT_EQ(s().error, NET_ERR_CLASH);
  EXPECT_EQ(m().link.link_count, 1);
}

TEST_F(TwoCabinets, AnotherVersionIsAnsweredButNotLinked) {
  start(0, 0, host("192.168.32.200", 1));
  frame();
  LinkCmd c{1, 99, 1, 0, 0x0b2f102002, ip("192.168.32.201"), 0};
  Datagram d = datagram("192.168.32.201", "192.168.32.255", LINK_PORT_DISCOVERY, LINK_CMD_SIZE);
  encode_link_cmd(c, d.data.data());
  net.inject(d);
  frame(2);
  EXPECT_EQ(m().error, NET_ERR_VERSION);
  EXPECT_EQ(m().link.link_count, 1);
  EXPECT_EQ(m().stat, 5);
  bool answered = false;
  for (const Datagram& x : net.sent) {
    LinkCmd r{};
    if (x.dst == ip("192.168.32.201") && x.dport == LINK_PORT_DISCOVERY && decode_link_cmd(x.data.data(), &r))
      answered = r.cmd == 2 && r.version == LINK_VERSION && r.comm_id == 1 && r.reply_id == 0;
  }
  EXPECT_TRUE(answered);
}

TEST_F(TwoCabinets, InterfaceOneKeepsItsAddressAndRunsNoCommand) {
  const std::string dev = platform::sys_file("/proc/net/dev");
  ASSERT_EQ(dev.rfind(sysroot.root + "/", 0), 0u) << "the interface list written is the test's own: " << dev;
  platform::make_dirs(dev.substr(0, dev.rfind('/')));
  std::ofstream(dev) << "Inter-|   Receive\n face |bytes\n  eth1: 0 0 0\n";
  start(0, 0, host("192.168.32.200", 1), 1);
  EXPECT_TRUE(runner.ran.empty());
  EXPECT_TRUE(m().enable);
  EXPECT_STREQ(m().link.ip, "192.168.32.200");
  EXPECT_STREQ(m().link.broadcast, "192.168.32.255");
  EXPECT_EQ(m().link.mac, 0x000b2f102001);
  std::ofstream(dev) << "Inter-|   Receive\n face |bytes\n";
  start(1, 1, host("192.168.32.201", 2), 1);  // no interface listed
  EXPECT_FALSE(s().enable);
  EXPECT_EQ(s().error, NET_ERR_SETUP);
}

TEST_F(TwoCabinets, ARefusedSetUpOrATakenPortLeavesTheLinkOffWithErrorOne) {
  platform::set_net_setup_enabled(0);
  start(0, 0, host("192.168.32.200", 1));
  EXPECT_TRUE(runner.ran.empty());  // the command never ran
  EXPECT_FALSE(m().enable);
  EXPECT_EQ(m().error, NET_ERR_SETUP);
  platform::set_net_setup_enabled(1);
  platform::NetIo* h = host("192.168.32.201", 2);
  ASSERT_GE(h->udp_open(LINK_PORT_DATA), 0);
  start(1, 1, h);
  EXPECT_FALSE(s().enable);
  EXPECT_EQ(s().error, NET_ERR_SETUP);
  frame(5);
  EXPECT_EQ(s().stat, 0);
}

// Blocks that must not be applied, each with the reason it is counted under.
TEST_F(TwoCabinets, BadRecordsAreNeverAppliedAndEachIsCounted) {
  start_pair();
  ASSERT_GT(link_up(), 0);
  // From here the slave's own records are held back; only ours reach the master.
  std::vector<Datagram> kept;
  net.fault = [&kept](Datagram& d) {
    if (!from(d, "192.168.32.201", LINK_PORT_DATA)) return 1;
    kept.push_back(d);
    return 0;
  };
  frame(3);
  ASSERT_GE(kept.size(), 3u);
  const u32 last_ts = m().comm_data[1].timestamp;
  auto rec = [&](const Datagram& base, void (*edit)(CommData*)) {
    CommData r;
    EXPECT_TRUE(decode_commdata(base.data.data(), int(base.data.size()), &r));
    r.timestamp = last_ts + 50;
    edit(&r);
    Datagram d = base;
    encode_commdata(r, d.data.data());
    return d;
  };
  const Datagram newest = kept.back();
  struct Case {
    const char* what;
    Datagram d;
    NetDrop reason;
  };
  std::vector<Case> cases;
  Datagram bad_crc = rec(newest, [](CommData*) {});
  bad_crc.data[100] ^= 1;
  cases.push_back({"bad crc", bad_crc, NET_DROP_CRC});
  cases.push_back({"own id", rec(newest, [](CommData* r) { r->id = 0; }), NET_DROP_ID});
  cases.push_back({"id 2", rec(newest, [](CommData* r) { r->id = 2; }), NET_DROP_ID});
  Datagram short_d = rec(newest, [](CommData*) {});
  short_d.data.resize(500);
  cases.push_back({"500 bytes", short_d, NET_DROP_SIZE});
  Datagram long_d = rec(newest, [](CommData*) {});
  long_d.data.resize(600);
  cases.push_back({"600 bytes", long_d, NET_DROP_SIZE});
  Datagram foreign = rec(newest, [](CommData*) {});
  foreign.src = ip("192.168.32.77");
  cases.push_back({"foreign sender", foreign, NET_DROP_FOREIGN});
  Datagram outsider = foreign;
  outsider.src = ip("10.1.2.3");
  cases.push_back({"outside sender", outsider, NET_DROP_FOREIGN});
  Datagram dup = newest;
  encode_commdata(m().comm_data[1], dup.data.data());  // the record last applied, again
  cases.push_back({"duplicate", dup, NET_DROP_STALE});
  Datagram late = dup;
  CommData older = m().comm_data[1];
  older.timestamp -= 1;
  encode_commdata(older, late.data.data());
  cases.push_back({"late", late, NET_DROP_STALE});
  for (const Case& c : cases) {
    // Deliver it once, with the master's own traffic out of the way.
    const CommData before = m().comm_data[1];
    const u32 count = m().dropped[c.reason];
    net.inject(c.d);
    frame();
    EXPECT_EQ(m().dropped[c.reason], count + 1) << c.what;
    EXPECT_EQ(m().apply_count, 0) << c.what;
    EXPECT_EQ(std::memcmp(&before, &m().comm_data[1], sizeof before), 0) << c.what;
  }
  // A good newer record still goes in.
  net.inject(rec(newest, [](CommData*) {}));
  frame();
  EXPECT_EQ(m().apply_count, 1);
  EXPECT_EQ(m().comm_data[1].timestamp, last_ts + 50);
}

std::vector<u8> discovery_packet(u32 src, u32 dst, const LinkCmd& c, int ihl_words, int udp_len, size_t cut) {
  std::vector<u8> p(size_t(ihl_words * 4) + 8 + LINK_CMD_SIZE, 0);
  p[0] = u8(0x40 | ihl_words);
  p[9] = 17;
  for (int i = 0; i < 4; ++i) {
    p[size_t(12 + i)] = u8(src >> (24 - 8 * i));
    p[size_t(16 + i)] = u8(dst >> (24 - 8 * i));
  }
  const size_t u = size_t(ihl_words * 4);
  p[u + 2] = LINK_PORT_DISCOVERY >> 8;
  p[u + 3] = LINK_PORT_DISCOVERY & 0xff;
  p[u + 4] = u8(udp_len >> 8);
  p[u + 5] = u8(udp_len);
  encode_link_cmd(c, &p[u + 8]);
  if (cut) p.resize(cut);
  return p;
}

TEST_F(TwoCabinets, ShortOrSpoofedDiscoveryPacketsLinkNothing) {
  start(0, 0, host("192.168.32.200", 1));
  frame();
  const u32 slave = ip("192.168.32.201"), brd = ip("192.168.32.255");
  const LinkCmd req{1, LINK_VERSION, 1, 0, 0x0b2f102002, slave, 0};
  LinkCmd spoofed = req;
  spoofed.addr = ip("192.168.32.9");
  LinkCmd wrong_id = req;
  wrong_id.comm_id = 0;  // .201 claiming the master's id
  const struct {
    const char* what;
    std::vector<u8> p;
  } table[] = {
      {"ip header of 4 words", discovery_packet(slave, brd, req, 4, 32, 0)},
      {"captured short", discovery_packet(slave, brd, req, 5, 32, 40)},
      {"udp length short", discovery_packet(slave, brd, req, 5, 20, 0)},
      {"addr not the source", discovery_packet(slave, brd, spoofed, 5, 32, 0)},
      {"id not its address", discovery_packet(slave, brd, wrong_id, 5, 32, 0)},
      {"outside the cabinets", discovery_packet(ip("10.0.0.5"), brd,
                                                LinkCmd{1, LINK_VERSION, 1, 0, 7, ip("10.0.0.5"), 0}, 5, 32, 0)},
      {"not ours (.205)", discovery_packet(ip("192.168.32.205"), brd,
                                           LinkCmd{1, LINK_VERSION, 1, 0, 7, ip("192.168.32.205"), 0}, 5, 32, 0)},
  };
  for (const auto& c : table) {
    const u32 dropped = m().link_server.dropped;
    net.inject_packet(io[0], c.p);
    frame();
    EXPECT_EQ(m().link_server.dropped, dropped + 1) << c.what;
    EXPECT_EQ(m().link.link_count, 1) << c.what;
  }
  std::vector<u8> bad_crc = discovery_packet(slave, brd, req, 5, 32, 0);
  bad_crc[30] ^= 1;
  net.inject_packet(io[0], bad_crc);
  frame();
  EXPECT_EQ(m().link.link_count, 1);
  EXPECT_EQ(m().error, 0);
  // The sound one links.
  net.inject_packet(io[0], discovery_packet(slave, brd, req, 5, 32, 0));
  frame();
  EXPECT_EQ(m().link.link_count, 2);
}

TEST(LinkAddress, TheCabinetsAddressesFollowTheirIds) {
  char t[16];
  platform::ip_to_text(link_cabinet_addr(1), t);
  EXPECT_STREQ(t, "192.168.32.201");
  platform::ip_to_text(link_cabinet_addr(0), t);
  EXPECT_STREQ(t, "192.168.32.200");
  platform::ip_to_text(link_broadcast_addr(), t);
  EXPECT_STREQ(t, "192.168.32.255");
  platform::ip_to_text(link_smcp_addr(1), t);
  EXPECT_STREQ(t, "192.168.32.221");
}

TEST(LinkTable, HostsAreEnteredOnceAndRefusedOnAClash) {
  LinkInfo li{};
  li.link_max = 2;
  EXPECT_TRUE(link_host(&li, 0, 1));
  EXPECT_TRUE(link_host(&li, 0, 1));  // again: accepted, not counted twice
  EXPECT_EQ(li.link_count, 1);
  EXPECT_FALSE(link_host(&li, 0, 2));  // taken by another address
  EXPECT_FALSE(link_host(&li, 2, 3));
  EXPECT_FALSE(link_host(&li, -1, 3));
  EXPECT_TRUE(link_host(&li, 1, 3));
  EXPECT_TRUE(is_link_full(&li));
  EXPECT_TRUE(unlink_host(&li, 1));
  EXPECT_FALSE(unlink_host(&li, 1));
  EXPECT_FALSE(unlink_host(&li, 5));
  EXPECT_EQ(li.link_count, 1);
}

}  // namespace

namespace {

// An empty datagram and an empty packet read back as length 0.
TEST(MemNet, EmptyDatagramsReadAsLengthZero) {
  platform::MemNet net;
  const u8 mac[6] = {0, 1, 2, 3, 4, 5};
  platform::NetIo* io = net.add_host(ip("192.168.32.200"), ip("192.168.32.255"), mac);
  const int sd = io->udp_open(LINK_PORT_DATA);
  ASSERT_GE(sd, 0);
  platform::MemNet::Datagram d;
  d.src = ip("192.168.32.201");
  d.dst = ip("192.168.32.200");
  d.sport = d.dport = LINK_PORT_DATA;
  net.inject(d);
  u8 buf[4];
  u32 src = 0;
  EXPECT_EQ(io->recv_from(sd, buf, sizeof buf, &src), 0);
  EXPECT_EQ(src, ip("192.168.32.201"));
  const int psd = io->packet_open();
  ASSERT_GE(psd, 0);
  net.inject_packet(io, {});
  EXPECT_EQ(io->packet_recv(psd, buf, sizeof buf), 0);
  io->close(sd);
  io->close(psd);
}

// The real layer on loopback: the datagram's whole length (past the buffer)
// and its source come back; nothing waiting reads as -1.
TEST(RealNet, LoopbackDatagramKeepsItsLengthAndSource) {
  platform::NetIo& io = platform::net_io();
  const u16 port = u16(40000 + (::getpid() % 20000));
  const int a = io.udp_open(port);
  if (a < 0) GTEST_SKIP() << "port " << port << " is taken";
  EXPECT_LT(io.udp_open(port), 0);  // bound once only
  const int b = io.udp_open(u16(port + 1));
  ASSERT_GE(b, 0);
  u8 buf[16];
  u32 src = 0;
  EXPECT_EQ(io.recv_from(a, buf, sizeof buf, &src), -1);
  std::vector<u8> msg(600, 0x5A);
  ASSERT_TRUE(io.send_to(b, ip("127.0.0.1"), port, msg.data(), int(msg.size())));
  int n = -1;
  for (int i = 0; i < 100 && n < 0; ++i) {
    n = io.recv_from(a, buf, sizeof buf, &src);
    if (n < 0) ::usleep(1000);
  }
  EXPECT_EQ(n, 600);
  EXPECT_EQ(buf[15], 0x5A);
  EXPECT_EQ(src, ip("127.0.0.1"));
  io.close(a);
  io.close(b);
}

// A cabinet that stood still finds what the rival sent until it let it go
// waiting whole: 6 s of records at one a frame, none dropped.
TEST(RealNet, ASocketHoldsSixSecondsOfRecordsUnread) {
  // Past the machine's limit the room is given to root only, as the game runs.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for the socket's receive room";
  platform::NetIo& io = platform::net_io();
  const u16 port = u16(40000 + (::getpid() % 20000));
  const int a = io.udp_open(port);
  if (a < 0) GTEST_SKIP() << "port " << port << " is taken";
  const int b = io.udp_open(u16(port + 1));
  ASSERT_GE(b, 0);
  const int records = 6 * 60;
  std::vector<u8> rec(COMM_DATA_SIZE, 0);
  for (int i = 0; i < records; ++i) {
    std::memcpy(rec.data(), &i, sizeof i);
    ASSERT_TRUE(io.send_to(b, ip("127.0.0.1"), port, rec.data(), int(rec.size())));
  }
  int held = 0, last = -1;
  u32 src = 0;
  for (int n; (n = io.recv_from(a, rec.data(), int(rec.size()), &src)) >= 0; ++held) {
    ASSERT_EQ(n, COMM_DATA_SIZE);
    std::memcpy(&last, rec.data(), sizeof last);
  }
  EXPECT_EQ(held, records);
  EXPECT_EQ(last, records - 1) << "the newest kept";
  io.close(a);
  io.close(b);
}

}  // namespace
