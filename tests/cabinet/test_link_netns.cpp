// Two cabinets in two network namespaces joined by a veth pair, on the real
// sockets: one gets its address through the ifconfig line (interface 0), the
// other keeps the address its eth1 already has (interface 1). Runs only as
// root with the network set-up allowed (KZR_NET_SETUP=1).
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <utility>

#include "cabinet/link_fixture.h"
#include "cabinet/netns_fixture.h"
#include "core/system.h"
#include "fixtures/process.h"
#include "platform/marker.h"

namespace {

using linktest::TestGame;
using netnstest::setup;

struct Report {
  int linked, stat, error;
  u32 rival_stat, rival_sync;
  i32 clock_offset;  // mean of the shared clock less the monotonic clock, last second
  int losses;     // times the exchange state was left
  u32 dropped[NET_DROP_MAX];
};

// One cabinet in its namespace: link, run linked frames, report.
[[noreturn]] void cabinet(const std::string& ns, int id, int ifno, int linked_for, int out) {
  Report r{};
  if (!fixtures::enter_netns(ns)) _exit(2);
  init_system_work();
  static NetworkTask w;
  init_network(&w, NetworkSetup{id, ifno, true, false, nullptr, &TestGame::game()});
  w.comm_stat = 0x8 | (id == 0 ? 0x20 : 0x10);
  w.sync_stat = id == 0 ? 0x1 : 0x4;
  u32 t = get_cpu_timer();
  int linked_frames = 0;
  i64 offset_sum = 0;
  int offset_n = 0;
  const CommData& rv = w.comm_data[w.rival];
  for (int f = 0; f < 60 * 30 && linked_frames < linked_for; ++f) {
    ::usleep(16667);
    const int was = w.stat;
    ctrl_network(&w, split_cpu_elapsed(&t));
    if (was == 3 && w.stat != 3) r.losses += 1;
    if (net_link_available(&w)) ++linked_frames;
    // Both processes read the same monotonic clock: the shared clock's
    // offset from it tells how far the two cabinets' clocks are apart.
    if (linked_frames > linked_for - 60) {
      timespec ts;
      ::clock_gettime(CLOCK_MONOTONIC, &ts);
      const u32 mono = u32(u64(ts.tv_sec) * 1000000u + u64(ts.tv_nsec / 1000));
      offset_sum += i32(w.synctime - mono);
      offset_n += 1;
    }
  }
  r.clock_offset = offset_n ? i32(offset_sum / offset_n) : 0;
  r.linked = linked_frames >= linked_for;
  r.stat = w.stat;
  r.error = w.error;
  r.rival_stat = rv.stat;
  r.rival_sync = rv.sync_stat;
  std::memcpy(r.dropped, w.dropped, sizeof r.dropped);
  dest_network(&w);
  if (::write(out, &r, sizeof r) != sizeof r) _exit(3);
  _exit(0);
}

class Namespaces : public netnstest::Namespaces {
 protected:
  // The interface list written below is the test's own, as the cabinets'
  // processes forked from it read it.
  fixtures::TempSystemRoot sysroot;
  void SetUp() override {
    netnstest::Namespaces::SetUp();
    if (IsSkipped()) return;
    // The interface list the cabinet on interface 1 reads.
    const std::string dev = platform::sys_file("/proc/net/dev");
    ASSERT_EQ(dev.rfind(sysroot.root + "/", 0), 0u) << "the interface list written is the test's own: " << dev;
    platform::make_dirs(dev.substr(0, dev.rfind('/')));
    std::ofstream(dev) << "Inter-|   Receive\n face |bytes\n  eth1: 0 0 0\n";
  }
  bool slave_address(const std::string& n) {
    return setup({"/bin/ip", "-n", n, "addr", "add", "192.168.32.201/24", "broadcast", "192.168.32.255", "dev", "eth1"});
  }
  // Both cabinets: the master on interface 0 in a, the slave on interface 1 in b.
  bool run_pair(const std::string& a, const std::string& b, int linked_for, Report rep[2]) {
    int pipes[2][2];
    pid_t kids[2];
    for (int i = 0; i < 2; ++i) {
      if (::pipe(pipes[i]) != 0) return false;
      kids[i] = ::fork();
      if (kids[i] == 0) cabinet(i == 0 ? a : b, i, i, linked_for, pipes[i][1]);
      ::close(pipes[i][1]);
    }
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
      int st = 0;
      ::waitpid(kids[i], &st, 0);
      ok = ok && WIFEXITED(st) && WEXITSTATUS(st) == 0;
      ok = ok && ::read(pipes[i][0], &rep[i], sizeof rep[i]) == ssize_t(sizeof rep[i]);
      ::close(pipes[i][0]);
    }
    return ok;
  }
  static void expect_agreed(const Report rep[2]) {
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(rep[i].linked) << i;
      EXPECT_EQ(rep[i].stat, 3) << i;
      EXPECT_EQ(rep[i].error, 0) << i;
      EXPECT_EQ(rep[i].losses, 0) << i;
    }
    EXPECT_EQ(rep[0].rival_stat, 0x8u | 0x10u);
    EXPECT_EQ(rep[1].rival_stat, 0x8u | 0x20u);
    EXPECT_EQ(rep[0].rival_sync, 0x4u);
    EXPECT_EQ(rep[1].rival_sync, 0x1u);
    // The latency is counted in whole frames (half the round trip, rounded
    // up), so on a loaded machine the slave may run a frame or two ahead.
    const i32 apart = std::abs(i32(rep[1].clock_offset - rep[0].clock_offset));
    std::printf("clocks apart: %d us\n", apart);
    EXPECT_LE(apart, 3 * 16667) << "the clocks";
  }
};

TEST_F(Namespaces, TwoCabinetsDiscoverEachOtherAndExchangeOverAVethPair) {
  const std::string a = ns("A"), b = ns("B");
  ASSERT_EQ(made.size(), 2u);
  ASSERT_TRUE(wire(a, "eth0", b, "eth1"));
  ASSERT_TRUE(slave_address(b));
  Report rep[2] = {};
  ASSERT_TRUE(run_pair(a, b, 120, rep));
  expect_agreed(rep);
}

// The relay between the cabinets: a bridge of two packet sockets that loses,
// duplicates, holds back (reorders), corrupts (payload changed, UDP checksum
// valid, so only the record's CRC can tell) and adds foreign copies of
// game records, counting what it did toward each side.
struct RelayCount {
  u32 corrupt[2], dup[2], held[2], foreign[2], lost[2], records[2];
};

int raw_socket(const char* ifname) {
  const int sd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
  sockaddr_ll a{};
  a.sll_family = AF_PACKET;
  a.sll_protocol = htons(ETH_P_ALL);
  a.sll_ifindex = int(if_nametoindex(ifname));
  if (sd < 0 || a.sll_ifindex == 0 || ::bind(sd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  return sd;
}

u16 ip_checksum(const u8* h, int n) {
  u32 sum = 0;
  for (int i = 0; i < n; i += 2) sum += u32(h[i] << 8 | h[i + 1]);
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  return u16(~sum);
}

// The UDP checksum over the pseudo header. The sending side leaves it to the
// (virtual) card, so the relay writes it for every datagram it passes on.
void udp_checksum(std::vector<u8>& f) {
  const int ip = 14, udp = ip + (f[14] & 0xf) * 4;
  const int len = f[size_t(udp + 4)] << 8 | f[size_t(udp + 5)];
  if (udp + len > int(f.size()) || len < 8) return;
  f[size_t(udp + 6)] = f[size_t(udp + 7)] = 0;
  u32 sum = 17u + u32(len);
  for (int i = 12; i < 20; i += 2) sum += u32(f[size_t(ip + i)] << 8 | f[size_t(ip + i + 1)]);
  for (int i = 0; i < len; i += 2)
    sum += u32(f[size_t(udp + i)] << 8 | (i + 1 < len ? f[size_t(udp + i + 1)] : 0));
  while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
  u16 c = u16(~sum);
  if (c == 0) c = 0xffff;
  f[size_t(udp + 6)] = u8(c >> 8);
  f[size_t(udp + 7)] = u8(c);
}

// A game record inside an Ethernet frame: the offset of its UDP header, or -1.
int record_at(const u8* f, int n) {
  if (n < 14 + 20 + 8 + COMM_DATA_SIZE || f[12] != 0x08 || f[13] != 0x00 || (f[14] >> 4) != 4 || f[23] != 17)
    return -1;
  const int udp = 14 + (f[14] & 0xf) * 4;
  if (n < udp + 8 + COMM_DATA_SIZE || (f[udp + 2] << 8 | f[udp + 3]) != LINK_PORT_DATA) return -1;
  return udp;
}

[[noreturn]] void relay(const std::string& ns, int stop, int out) {
  if (!fixtures::enter_netns(ns)) _exit(2);
  const int sd[2] = {raw_socket("ra"), raw_socket("rb")};  // ra faces the master, rb the slave
  if (sd[0] < 0 || sd[1] < 0) _exit(4);
  RelayCount c{};
  std::vector<u8> held[2];
  u32 seed = 12345;
  u8 f[2048];
  for (;;) {
    pollfd p[3] = {{sd[0], POLLIN, 0}, {sd[1], POLLIN, 0}, {stop, POLLIN, 0}};
    if (::poll(p, 3, 100) < 0) continue;
    if (p[2].revents) break;
    for (int from = 0; from < 2; ++from) {
      if (!(p[from].revents & POLLIN)) continue;
      sockaddr_ll src{};
      socklen_t sl = sizeof src;
      const int n = int(::recvfrom(sd[from], f, sizeof f, 0, reinterpret_cast<sockaddr*>(&src), &sl));
      if (n <= 0 || src.sll_pkttype == PACKET_OUTGOING) continue;
      const int to = 1 - from;  // toward cabinet `to`
      const int udp = record_at(f, n);
      std::vector<u8> frame(f, f + n);
      const bool is_udp = n >= 14 + 28 && f[12] == 0x08 && f[13] == 0x00 && (f[14] >> 4) == 4 && f[23] == 17;
      if (is_udp) udp_checksum(frame);
      if (udp < 0) {
        ::send(sd[to], frame.data(), frame.size(), 0);
        continue;
      }
      c.records[to] += 1;
      seed = seed * 1103515245u + 12345u;
      const u32 roll = (seed >> 16) % 100;
      if (roll < 5) {
        c.lost[to] += 1;
        continue;
      }
      if (roll < 8) {
        frame[size_t(udp + 8 + 100)] ^= 0x5A;
        udp_checksum(frame);  // a valid datagram: only the record's CRC can tell
        c.corrupt[to] += 1;
      }
      if (roll >= 8 && roll < 11 && held[to].empty()) {
        held[to] = frame;
        c.held[to] += 1;
        continue;
      }
      ::send(sd[to], frame.data(), frame.size(), 0);
      if (roll >= 11 && roll < 14) {
        ::send(sd[to], frame.data(), frame.size(), 0);
        c.dup[to] += 1;
      }
      if (roll >= 14 && roll < 16) {
        std::vector<u8> alien = frame;
        alien[26] = 192, alien[27] = 168, alien[28] = 32, alien[29] = 77;  // another machine
        alien[24] = alien[25] = 0;
        const u16 sum = ip_checksum(&alien[14], (alien[14] & 0xf) * 4);
        alien[24] = u8(sum >> 8), alien[25] = u8(sum);
        udp_checksum(alien);
        ::send(sd[to], alien.data(), alien.size(), 0);
        c.foreign[to] += 1;
      }
      if (!held[to].empty() && roll >= 16) {  // the held record arrives late
        ::send(sd[to], held[to].data(), held[to].size(), 0);
        held[to].clear();
      }
    }
  }
  if (::write(out, &c, sizeof c) != sizeof c) _exit(3);
  _exit(0);
}

TEST_F(Namespaces, ThroughAnInjectingRelayNothingBadIsAppliedAndTheLinkHolds) {
  const std::string a = ns("A"), b = ns("B"), r = ns("R");
  ASSERT_EQ(made.size(), 3u);
  ASSERT_TRUE(wire(a, "eth0", r, "ra"));
  ASSERT_TRUE(wire(b, "eth1", r, "rb"));
  ASSERT_TRUE(slave_address(b));
  ASSERT_TRUE(setup({"/bin/ip", "-n", r, "link", "set", "ra", "promisc", "on"}));
  ASSERT_TRUE(setup({"/bin/ip", "-n", r, "link", "set", "rb", "promisc", "on"}));
  // More loss and some delay on the cabinets' own sending, where the kernel
  // has netem; the relay counts only what reaches it.
  for (const auto& [n, dev] : {std::pair<std::string, const char*>{a, "eth0"}, {b, "eth1"}})
    if (!setup({"/sbin/tc", "-n", n, "qdisc", "add", "dev", dev, "root", "netem", "loss", "2%", "delay", "2ms"}))
      std::printf("no netem here: the relay alone adds the faults\n");
  int stop[2], out[2];
  ASSERT_EQ(::pipe(stop), 0);
  ASSERT_EQ(::pipe(out), 0);
  const pid_t relay_pid = ::fork();
  if (relay_pid == 0) {
    ::close(stop[1]);
    relay(r, stop[0], out[1]);
  }
  ::close(stop[0]);
  ::close(out[1]);
  Report rep[2] = {};
  const bool ran = run_pair(a, b, 600, rep);
  ::close(stop[1]);  // the relay stops and reports
  RelayCount c{};
  int st = 0;
  ::waitpid(relay_pid, &st, 0);
  const bool relayed = ::read(out[0], &c, sizeof c) == ssize_t(sizeof c);
  ::close(out[0]);
  ASSERT_TRUE(ran);
  ASSERT_TRUE(relayed) << "relay status " << st;
  expect_agreed(rep);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(testing::Message() << "cabinet " << i << ": relay records " << c.records[i] << " lost " << c.lost[i]
                                    << " corrupt " << c.corrupt[i] << " dup " << c.dup[i] << " held " << c.held[i]
                                    << " foreign " << c.foreign[i] << "; refused crc " << rep[i].dropped[NET_DROP_CRC]
                                    << " foreign " << rep[i].dropped[NET_DROP_FOREIGN] << " stale "
                                    << rep[i].dropped[NET_DROP_STALE]);
    EXPECT_GT(c.records[i], 500u);
    EXPECT_GT(c.corrupt[i] + c.dup[i] + c.foreign[i] + c.held[i], 20u);
    // What the relay did after the cabinet stopped reading is not counted there.
    const u32 late = 4;
    EXPECT_LE(rep[i].dropped[NET_DROP_CRC], c.corrupt[i]);
    EXPECT_GE(rep[i].dropped[NET_DROP_CRC] + late, c.corrupt[i]);
    EXPECT_LE(rep[i].dropped[NET_DROP_FOREIGN], c.foreign[i]);
    EXPECT_GE(rep[i].dropped[NET_DROP_FOREIGN] + late, c.foreign[i]);
    // Every copy and every record overtaken while held back is refused.
    EXPECT_LE(rep[i].dropped[NET_DROP_STALE], c.dup[i] + c.held[i]);
    EXPECT_GE(rep[i].dropped[NET_DROP_STALE] + late, c.dup[i] + c.held[i]);
    EXPECT_EQ(rep[i].dropped[NET_DROP_SIZE] + rep[i].dropped[NET_DROP_ID], 0u);
  }
}

}  // namespace
