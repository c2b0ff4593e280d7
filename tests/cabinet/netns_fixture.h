// Network namespaces joined by veth pairs, for runs of two cabinets on the
// real sockets. Needs root with the network set-up allowed (KZR_NET_SETUP=1);
// otherwise the test is skipped. Everything made is removed at the end.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/sysroot.h"

namespace netnstest {

inline bool setup(std::vector<std::string> argv) { return platform::run_setup(argv).ok(); }
inline std::string tag() { return std::to_string(::getpid() % 100000); }

class Namespaces : public ::testing::Test {
 protected:
  std::vector<std::string> made;
  int wires = 0;
  void SetUp() override {
    if (::geteuid() != 0 || !platform::is_net_setup_enabled())
      GTEST_SKIP() << "needs root and KZR_NET_SETUP=1 to make network namespaces";
  }
  void TearDown() override {
    for (const std::string& ns : made) setup({"/bin/ip", "netns", "del", ns});
  }
  std::string ns(const char* name) {
    std::string n = std::string("kzr") + name + tag();
    if (setup({"/bin/ip", "netns", "add", n})) made.push_back(n);
    return n;
  }
  // A veth pair, one end in each namespace under the names given, both up.
  bool wire(const std::string& ns1, const std::string& if1, const std::string& ns2, const std::string& if2) {
    wires += 1;
    const std::string a = "kzv" + std::to_string(wires) + tag(), b = "kzw" + std::to_string(wires) + tag();
    return setup({"/bin/ip", "link", "add", a, "type", "veth", "peer", "name", b}) &&
           setup({"/bin/ip", "link", "set", a, "netns", ns1}) &&
           setup({"/bin/ip", "link", "set", b, "netns", ns2}) &&
           setup({"/bin/ip", "-n", ns1, "link", "set", a, "name", if1}) &&
           setup({"/bin/ip", "-n", ns2, "link", "set", b, "name", if2}) &&
           setup({"/bin/ip", "-n", ns1, "link", "set", if1, "up"}) &&
           setup({"/bin/ip", "-n", ns2, "link", "set", if2, "up"});
  }
};

}  // namespace netnstest
