// Two cabinets in two network namespaces joined by a veth pair, on the real
// sockets: one gets its address through the ifconfig line (interface 0), the
// other keeps the address its eth1 already has (interface 1). Runs only as
// root with the network set-up allowed (KZR_NET_SETUP=1).
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "cabinet/link_fixture.h"
#include "core/system.h"
#include "platform/marker.h"

namespace {

using linktest::TestGame;

bool setup(std::vector<std::string> argv) { return platform::run_setup(argv).ok(); }

struct Report {
  int linked, stat, error;
  u32 rival_stat, rival_sync;
  i32 clock_gap;  // own clock less the rival's last record's, latency taken off
};

// One cabinet in its namespace: link, show the status words, report.
[[noreturn]] void cabinet(const std::string& ns, int id, int ifno, int out) {
  Report r{};
  const int fd = ::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) _exit(2);
  init_system_work();
  static NetworkTask w;
  init_network(&w, NetworkSetup{id, ifno, true, false, nullptr, &TestGame::game()});
  w.comm_stat = 0x8 | (id == 0 ? 0x20 : 0x10);
  w.sync_stat = id == 0 ? 0x1 : 0x4;
  u32 t = get_cpu_timer();
  int linked_frames = 0;
  for (int f = 0; f < 60 * 20 && linked_frames < 120; ++f) {
    ::usleep(16667);
    ctrl_network(&w, split_cpu_elapsed(&t));
    if (net_link_available(&w)) ++linked_frames;
  }
  const CommData& rv = w.comm_data[w.rival];
  r.linked = linked_frames >= 120;
  r.stat = w.stat;
  r.error = w.error;
  r.rival_stat = rv.stat;
  r.rival_sync = rv.sync_stat;
  r.clock_gap = i32(w.synctime - rv.synctime) - w.latency * 16670;
  dest_network(&w);
  if (::write(out, &r, sizeof r) != sizeof r) _exit(3);
  _exit(0);
}

TEST(LinkNamespaces, TwoCabinetsDiscoverEachOtherAndExchangeOverAVethPair) {
  if (::geteuid() != 0 || !platform::is_net_setup_enabled())
    GTEST_SKIP() << "needs root and KZR_NET_SETUP=1 to make network namespaces";
  const std::string a = "kzrlinkA" + std::to_string(::getpid()), b = "kzrlinkB" + std::to_string(::getpid());
  // The interface list the cabinet on interface 1 reads.
  const std::string dev = platform::sys_file("/proc/net/dev");
  platform::make_dirs(dev.substr(0, dev.rfind('/')));
  std::ofstream(dev) << "Inter-|   Receive\n face |bytes\n  eth1: 0 0 0\n";
  ASSERT_TRUE(setup({"/bin/ip", "netns", "add", a}));
  ASSERT_TRUE(setup({"/bin/ip", "netns", "add", b}));
  const std::string va = "kzva" + std::to_string(::getpid() % 100000), vb = "kzvb" + std::to_string(::getpid() % 100000);
  bool ok = setup({"/bin/ip", "link", "add", va, "type", "veth", "peer", "name", vb}) &&
            setup({"/bin/ip", "link", "set", va, "netns", a}) && setup({"/bin/ip", "link", "set", vb, "netns", b}) &&
            setup({"/bin/ip", "-n", a, "link", "set", va, "name", "eth0"}) &&
            setup({"/bin/ip", "-n", b, "link", "set", vb, "name", "eth1"}) &&
            setup({"/bin/ip", "-n", a, "link", "set", "eth0", "up"}) &&
            setup({"/bin/ip", "-n", b, "link", "set", "eth1", "up"}) &&
            setup({"/bin/ip", "-n", b, "addr", "add", "192.168.32.201/24", "broadcast", "192.168.32.255", "dev", "eth1"});
  EXPECT_TRUE(ok);
  int pipes[2][2];
  pid_t kids[2] = {-1, -1};
  if (ok) {
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(::pipe(pipes[i]), 0);
      kids[i] = ::fork();
      if (kids[i] == 0) cabinet(i == 0 ? a : b, i, i == 0 ? 0 : 1, pipes[i][1]);
      ::close(pipes[i][1]);
    }
  }
  Report rep[2] = {};
  for (int i = 0; i < 2 && ok; ++i) {
    int st = 0;
    ::waitpid(kids[i], &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << i;
    EXPECT_EQ(::read(pipes[i][0], &rep[i], sizeof rep[i]), ssize_t(sizeof rep[i])) << i;
    ::close(pipes[i][0]);
  }
  setup({"/bin/ip", "netns", "del", a});
  setup({"/bin/ip", "netns", "del", b});
  ASSERT_TRUE(ok);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(rep[i].linked) << i;
    EXPECT_EQ(rep[i].stat, 3) << i;
    EXPECT_EQ(rep[i].error, 0) << i;
  }
  EXPECT_EQ(rep[0].rival_stat, 0x8u | 0x10u);
  EXPECT_EQ(rep[1].rival_stat, 0x8u | 0x20u);
  EXPECT_EQ(rep[0].rival_sync, 0x4u);
  EXPECT_EQ(rep[1].rival_sync, 0x1u);
  EXPECT_LE(std::abs(rep[1].clock_gap), 2 * 16667);  // the slave follows the master within a frame or so
}

}  // namespace
