// Two cabinets on the in-memory network, run frame by frame in one process.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "cabinet/network.h"
#include "core/system.h"
#include "fixtures/bytes.h"
#include "platform/netio.h"
#include "platform/sysroot.h"

namespace linktest {

inline u32 ip(const char* t) { return platform::ip_from_text(t); }

// The game side of a test cabinet: fixed answers, each cabinet's stage
// (by link id), what was applied.
struct TestGame {
  struct Stage {
    i8 stage, id, next;
  };
  static inline int main_mode = 3;
  static inline int error = 0;
  static inline int applied = 0;
  static inline CommData last{};
  static inline Stage stage[2] = {};
  static void reset() {
    main_mode = 3;
    error = 0;
    applied = 0;
    last = CommData{};
    stage[0] = stage[1] = Stage{};
  }
  static const LinkGame& game() {
    static const LinkGame g = {
        [] { return main_mode; }, [] { return 7; }, [] { return false; }, [] { return error; },
        [](CommData* r) {
          const Stage& s = stage[r->id & 1];
          r->stage = s.stage;
          r->stage_id = s.id;
          r->stage_id_next = s.next;
        },
        [](const CommData* r) {
          applied += 1;
          last = *r;
        },
        nullptr, nullptr, nullptr, nullptr};
    return g;
  }
};

class TwoCabinets : public ::testing::Test {
 protected:
  // The system files a cabinet reads (the interface list) are the test's own.
  fixtures::TempSystemRoot sysroot;
  platform::MemNet net;
  platform::RecordingRunner runner;
  std::unique_ptr<NetworkTask> cab[2];
  platform::NetIo* io[2] = {};
  u32 elapsed_us = 16667;

  void SetUp() override {
    init_system_work();  // 60 frames a second
    TestGame::reset();
    platform::set_command_runner(&runner);
    platform::set_net_setup_enabled(1);
  }
  void TearDown() override {
    for (auto& c : cab)
      if (c) dest_network(c.get());
    platform::set_net_setup_enabled(-1);
    platform::set_command_runner(nullptr);
  }
  platform::NetIo* host(const char* addr, u8 last_mac) {
    const u8 mac[6] = {0x00, 0x0b, 0x2f, 0x10, 0x20, last_mac};
    return net.add_host(ip(addr), ip("192.168.32.255"), mac);
  }
  void start(int i, int id, platform::NetIo* on, int ifno = 0) {
    io[i] = on;
    cab[i] = std::make_unique<NetworkTask>();
    init_network(cab[i].get(), NetworkSetup{id, ifno, true, false, on, &TestGame::game()});
  }
  // The usual pair: master at .200, slave at .201.
  void start_pair() {
    start(0, 0, host("192.168.32.200", 0x01));
    start(1, 1, host("192.168.32.201", 0x02));
  }
  void frame(int n = 1) {
    for (int k = 0; k < n; ++k) {
      for (auto& c : cab)
        if (c) ctrl_network(c.get(), elapsed_us);
      net.tick();
    }
  }
  NetworkTask& m() { return *cab[0]; }
  NetworkTask& s() { return *cab[1]; }
  // Frames until both exchange records, at most limit.
  int link_up(int limit = 30) {
    for (int f = 1; f <= limit; ++f) {
      frame();
      if (net_link_available(&m()) && net_link_available(&s())) return f;
    }
    return -1;
  }
};

}  // namespace linktest
