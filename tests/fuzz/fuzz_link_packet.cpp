// Feeds peer bytes to a linked cabinet: once as a game-data datagram from the
// other cabinet's address, once as a packet on the discovery view.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cabinet/network.h"
#include "core/system.h"
#include "platform/netio.h"
#include "platform/sysroot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::RecordingRunner runner;
  init_system_work();
  platform::set_command_runner(&runner);
  platform::set_net_setup_enabled(1);
  platform::MemNet net;
  const uint8_t mac[6] = {0, 1, 2, 3, 4, 5};
  const u32 master = platform::ip_from_text("192.168.32.200"), slave = platform::ip_from_text("192.168.32.201");
  platform::NetIo* io = net.add_host(master, platform::ip_from_text("192.168.32.255"), mac);
  static NetworkTask w;
  static const LinkGame game{};
  init_network(&w, NetworkSetup{0, 0, true, false, io, &game});
  link_host(&w.link, 1, slave);
  w.stat = 3;
  platform::MemNet::Datagram d;
  d.src = slave;
  d.dst = master;
  d.sport = d.dport = LINK_PORT_DATA;
  d.data.assign(data, data + size);
  net.inject(d);
  net.inject_packet(io, std::vector<uint8_t>(data, data + size));
  for (int i = 0; i < 3; ++i) ctrl_network(&w, 16667);
  dest_network(&w);
  return 0;
}
