// Stand-in for the cabinets' private network: the UDP sockets, the packet
// socket that sees every IPv4 packet of the machine, and the interface
// queries the link uses. The real form calls the BSD socket interface; tests
// put the in-memory network below in its place, so two cabinets run in one
// process without privileges. Addresses are IPv4 numbers in host order.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

// The receive room asked for each real UDP socket, in bytes (the kernel
// counts each datagram's buffers in it too).
constexpr int kUdpRecvRoom = 1 << 20;

class NetIo {
 public:
  virtual ~NetIo() = default;
  // A non-blocking UDP socket bound to any address on port; -1 on failure.
  virtual int udp_open(uint16_t port) = 0;
  virtual bool set_broadcast(int sd, bool on) = 0;
  virtual bool send_to(int sd, uint32_t ip, uint16_t port, const void* data, int len) = 0;
  // One waiting datagram: its whole length (only cap bytes are copied), -1
  // when none waits.
  virtual int recv_from(int sd, void* buf, int cap, uint32_t* src_ip) = 0;
  // A non-blocking packet socket seeing every IPv4 packet sent or received;
  // packet_recv gives the bytes captured from the IP header on, -1 when none.
  virtual int packet_open() = 0;
  virtual int packet_recv(int psd, void* buf, int cap) = 0;
  virtual void close(int sd) = 0;
  // Interface queries by name ("eth0", "eth1").
  virtual bool if_addr(const char* name, uint32_t* ip) = 0;
  virtual bool if_brd(const char* name, uint32_t* brd) = 0;
  virtual bool if_mac(const char* name, uint8_t mac[6]) = 0;
  enum IfSet { IF_ADDR, IF_BRD, IF_MASK, IF_UP };
  virtual bool if_set(const char* name, IfSet what, uint32_t value) = 0;
};

// The layer in use (the real sockets unless a test installed another).
NetIo& net_io();
void set_net_io(NetIo* io);  // null restores the real one

uint32_t ip_from_text(const char* text);  // 0 for a text that is not dotted IPv4
void ip_to_text(uint32_t ip, char out[16]);

// The in-memory network: hosts on one segment, broadcast to every host, the
// packet view of every datagram (IPv4 and UDP headers built here), and a
// hook that sees each datagram before delivery (loss, duplication, change,
// delay in frames). Datagrams are delivered at once unless delayed; tick()
// moves the delayed ones on.
class MemNet {
 public:
  struct Datagram {
    uint32_t src = 0, dst = 0;
    uint16_t sport = 0, dport = 0;
    std::vector<uint8_t> data;
    int delay = 0;  // frames before delivery
  };
  // Returns the copies to deliver (0 drops it); may change the datagram.
  std::function<int(Datagram&)> fault;
  // Every datagram as sent, before the fault hook.
  std::vector<Datagram> sent;

  MemNet();
  ~MemNet();
  // A host with its eth0 address, broadcast address and hardware address.
  NetIo* add_host(uint32_t ip, uint32_t brd, const uint8_t mac[6]);
  // A datagram from a machine that is no host of ours.
  void inject(const Datagram& d);
  // A raw packet into one host's packet view (short or odd packets).
  void inject_packet(NetIo* host, const std::vector<uint8_t>& bytes);
  void tick();

 private:
  class Host;
  friend class Host;
  struct Pending {
    Host* from;
    Datagram d;
  };
  void transmit(Host* from, Datagram d);
  void deliver(Host* from, const Datagram& d);
  std::vector<std::unique_ptr<Host>> hosts_;
  std::deque<Pending> delayed_;
};

}  // namespace platform
