/*
 * Gives the program its network access through the NetIo interface, either over Linux sockets or
 * inside a simulated segment in memory. net_io() hands out the implementation set by set_net_io,
 * or the real one when none is set. In the simulated segment a send is recorded, shown to the
 * sender's own packet view, passed through the fault hook and then delivered or held back until
 * enough ticks have passed. Addresses and ports cross the interface in host byte order and are
 * swapped only where a socket call or a packet image needs it. Receives return -1 at once when
 * nothing is waiting.
 */
#include "platform/netio.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Keeps the descriptor's other flags. Without this a receive on an empty socket would block the
// caller.
bool nonblocking(int sd) {
  int fl = ::fcntl(sd, F_GETFL, 0);
  return fl >= 0 && ::fcntl(sd, F_SETFL, fl | O_NONBLOCK) == 0;
}

class RealNet : public NetIo {
 public:
  int udp_open(uint16_t port) override {
    int sd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(sd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || !nonblocking(sd)) {
      ::close(sd);
      return -1;
    }
    // A cabinet whose process stood still reads what the rival sent
    // meanwhile, up to the 5 s after which the rival lets it go: the
    // default room holds under 3 s of records and drops the rest.
    int room = kUdpRecvRoom;
    // SO_RCVBUFFORCE may exceed the system's limit but needs the CAP_NET_ADMIN privilege; the
    // plain option is capped at that limit. If both fail, the socket is still returned with its
    // default room.
    if (::setsockopt(sd, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0)
      ::setsockopt(sd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    return sd;
  }
  // Linux refuses sends to a broadcast address until this option is on.
  bool set_broadcast(int sd, bool on) override {
    int v = on ? 1 : 0;
    return ::setsockopt(sd, SOL_SOCKET, SO_BROADCAST, &v, sizeof v) == 0;
  }
  // True means the system took the whole datagram, not that it arrived.
  bool send_to(int sd, uint32_t ip, uint16_t port, const void* data, int len) override {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(ip);
    return ::sendto(sd, data, size_t(len), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) == len;
  }
  int recv_from(int sd, void* buf, int cap, uint32_t* src_ip) override {
    sockaddr_in a{};
    socklen_t al = sizeof a;
    // MSG_TRUNC makes the result the datagram's full length even if buf holds less: 1,500 bytes
    // into a cap of 512 return 1,500. A caller must compare the result with cap before using it as
    // a length.
    ssize_t n = ::recvfrom(sd, buf, size_t(cap), MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &al);
    if (n < 0) return -1;
    if (src_ip) *src_ip = ntohl(a.sin_addr.s_addr);
    return int(n);
  }
  int packet_open() override {
    // SOCK_DGRAM strips the link header, so packets start at the IPv4 header. Opening such a
    // socket needs the CAP_NET_RAW privilege.
    int sd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_IP));
    if (sd < 0) return -1;
    if (!nonblocking(sd)) {
      ::close(sd);
      return -1;
    }
    return sd;
  }
  int packet_recv(int psd, void* buf, int cap) override {
    // Unlike recv_from, this returns the number of bytes copied, so a longer packet is cut to cap
    // without notice.
    ssize_t n = ::recv(psd, buf, size_t(cap), 0);
    return n < 0 ? -1 : int(n);
  }
  void close(int sd) override {
    if (sd >= 0) ::close(sd);
  }
  bool if_addr(const char* name, uint32_t* ip) override { return query(name, SIOCGIFADDR, ip); }
  bool if_brd(const char* name, uint32_t* brd) override { return query(name, SIOCGIFBRDADDR, brd); }
  bool if_mac(const char* name, uint8_t mac[6]) override {
    ifreq r{};
    if (!ioctl_if(name, SIOCGIFHWADDR, &r)) return false;
    std::memcpy(mac, r.ifr_hwaddr.sa_data, 6);
    return true;
  }
  bool if_set(const char* name, IfSet what, uint32_t value) override {
    ifreq r{};
    // The flags are read first and only the up bit is changed, so the interface keeps its others.
    if (what == IF_UP) {
      if (!ioctl_if(name, SIOCGIFFLAGS, &r)) return false;
      r.ifr_flags = short(value ? (r.ifr_flags | IFF_UP) : (r.ifr_flags & ~IFF_UP));
      return ioctl_if(name, SIOCSIFFLAGS, &r);
    }
    // Address, broadcast address and netmask share one union in ifreq, so filling ifr_addr serves
    // all three requests.
    sockaddr_in* a = reinterpret_cast<sockaddr_in*>(&r.ifr_addr);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(value);
    return ioctl_if(name, what == IF_ADDR ? SIOCSIFADDR : what == IF_BRD ? SIOCSIFBRDADDR : SIOCSIFNETMASK, &r);
  }

 private:
  // One interface request on a throw-away socket; r keeps what it holds.
  static bool ioctl_if(const char* name, unsigned long req, ifreq* r) {
    // The name must fit with its final zero, so at most 15 characters; a longer one is refused,
    // not cut to another interface's name.
    if (!name || std::strlen(name) >= IFNAMSIZ) return false;
    std::strncpy(r->ifr_name, name, IFNAMSIZ - 1);
    int sd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sd < 0) return false;
    const bool ok = ::ioctl(sd, req, r) == 0;
    ::close(sd);
    return ok;
  }
  static bool query(const char* name, unsigned long req, uint32_t* out) {
    ifreq r{};
    if (!ioctl_if(name, req, &r)) return false;
    if (out) *out = ntohl(reinterpret_cast<sockaddr_in*>(&r.ifr_addr)->sin_addr.s_addr);
    return true;
  }
};

RealNet real_net;
// Not owned; null selects real_net.
NetIo* current = nullptr;

void put16be(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}
void put32be(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  put16be(b, at, uint16_t(v >> 16));
  put16be(b, at + 2, uint16_t(v));
}

// The packet as the packet socket shows it: a 20-byte IPv4 header, the UDP
// header, the payload.
std::vector<uint8_t> as_packet(const MemNet::Datagram& d) {
  std::vector<uint8_t> p(28 + d.data.size());
  p[0] = 0x45;
  put16be(p, 2, uint16_t(p.size()));
  p[8] = 64;
  p[9] = 17;
  put32be(p, 12, d.src);
  put32be(p, 16, d.dst);
  put16be(p, 20, d.sport);
  put16be(p, 22, d.dport);
  put16be(p, 24, uint16_t(8 + d.data.size()));
  // With no data the vector ends at 28, and p[28] would lie outside it.
  if (!d.data.empty()) std::memcpy(&p[28], d.data.data(), d.data.size());
  return p;
}

}  // namespace

NetIo& net_io() { return current ? *current : real_net; }
// The caller keeps ownership, and must set another one or null before destroying io.
void set_net_io(NetIo* io) { current = io; }

// Returns 0 for null or malformed text, which can't be told from the all-zero address.
uint32_t ip_from_text(const char* text) {
  in_addr a{};
  if (!text || ::inet_pton(AF_INET, text, &a) != 1) return 0;
  return ntohl(a.s_addr);
}

// 16 bytes hold the longest text, 15 characters and the final zero.
void ip_to_text(uint32_t ip, char out[16]) {
  std::snprintf(out, 16, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xff, (ip >> 8) & 0xff, ip & 0xff);
}

// One host: its sockets (port and queue), its packet view. Queues are
// bounded like a socket buffer; what does not fit is lost.
class MemNet::Host : public NetIo {
 public:
  enum { kQueueMax = 64, kPacketMax = 256 };
  struct Sock {
    bool open = false, packet = false, broadcast = false;
    uint16_t port = 0;
    std::deque<Datagram> q;
    std::deque<std::vector<uint8_t>> pq;
  };
  MemNet* net;
  uint32_t ip, brd;
  uint8_t mac[6];
  // A descriptor is an index into this list. Closed entries stay in place and aren't reused, so
  // the other descriptors keep their meaning.
  std::vector<Sock> socks;

  Host(MemNet* n, uint32_t a, uint32_t b, const uint8_t m[6]) : net(n), ip(a), brd(b) {
    std::memcpy(mac, m, 6);
  }
  // Null for a descriptor that is out of range or closed; the socket calls rely on this check.
  Sock* sock(int sd) {
    return sd >= 0 && size_t(sd) < socks.size() && socks[size_t(sd)].open ? &socks[size_t(sd)] : nullptr;
  }
  int add(Sock s) {
    s.open = true;
    socks.push_back(std::move(s));
    return int(socks.size() - 1);
  }
  int udp_open(uint16_t port) override {
    for (const Sock& s : socks)
      if (s.open && !s.packet && s.port == port) return -1;  // the port is taken
    Sock s;
    s.port = port;
    return add(std::move(s));
  }
  bool set_broadcast(int sd, bool on) override {
    Sock* s = sock(sd);
    if (!s) return false;
    s->broadcast = on;
    return true;
  }
  bool send_to(int sd, uint32_t dst, uint16_t port, const void* data, int len) override {
    Sock* s = sock(sd);
    if (!s || s->packet || len < 0) return false;
    // As with a real socket, a broadcast fails until set_broadcast allowed it.
    if ((dst == brd || dst == 0xffffffffu) && !s->broadcast) return false;
    Datagram d;
    d.src = ip;
    d.dst = dst;
    d.sport = s->port;
    d.dport = port;
    d.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + len);
    net->transmit(this, std::move(d));
    // True even if the fault hook drops the datagram, since a real sender wouldn't learn of the
    // loss either.
    return true;
  }
  int recv_from(int sd, void* buf, int cap, uint32_t* src_ip) override {
    Sock* s = sock(sd);
    if (!s || s->q.empty()) return -1;
    Datagram d = std::move(s->q.front());
    s->q.pop_front();
    const size_t n = std::min(size_t(cap), d.data.size());
    if (n) std::memcpy(buf, d.data.data(), n);  // an empty datagram has no bytes to copy
    if (src_ip) *src_ip = d.src;
    // The full length, as RealNet gives with MSG_TRUNC; bytes beyond cap are lost with the
    // datagram.
    return int(d.data.size());
  }
  int packet_open() override {
    Sock s;
    s.packet = true;
    return add(std::move(s));
  }
  int packet_recv(int psd, void* buf, int cap) override {
    Sock* s = sock(psd);
    if (!s || !s->packet || s->pq.empty()) return -1;
    std::vector<uint8_t> p = std::move(s->pq.front());
    s->pq.pop_front();
    size_t n = std::min(size_t(cap), p.size());
    if (n) std::memcpy(buf, p.data(), n);
    return int(n);
  }
  void close(int sd) override {
    // Resetting the entry drops its queues and frees its port for a new udp_open.
    if (Sock* s = sock(sd)) *s = Sock{};
  }
  // The comma writes *out only when the name matches, then yields true.
  bool if_addr(const char* name, uint32_t* out) override { return eth0(name) && (*out = ip, true); }
  bool if_brd(const char* name, uint32_t* out) override { return eth0(name) && (*out = brd, true); }
  bool if_mac(const char* name, uint8_t out[6]) override {
    if (!eth0(name)) return false;
    std::memcpy(out, mac, 6);
    return true;
  }
  // Accepts the request for a known name but changes nothing.
  bool if_set(const char* name, IfSet, uint32_t) override { return eth0(name); }
  // The host's one interface answers to both names.
  static bool eth0(const char* name) { return name && (!std::strcmp(name, "eth0") || !std::strcmp(name, "eth1")); }

  void see(const std::vector<uint8_t>& packet) {
    for (Sock& s : socks)
      if (s.open && s.packet && s.pq.size() < kPacketMax) s.pq.push_back(packet);
  }
  void receive(const Datagram& d) {
    for (Sock& s : socks)
      if (s.open && !s.packet && s.port == d.dport && s.q.size() < kQueueMax) s.q.push_back(d);
  }
};

// Defined here, where Host is a complete type, because destroying the owned hosts needs it.
MemNet::MemNet() = default;
MemNet::~MemNet() = default;

// The segment owns the host. Its pointer stays valid as more are added, since only the owning
// pointers move.
NetIo* MemNet::add_host(uint32_t ip, uint32_t brd, const uint8_t mac[6]) {
  hosts_.push_back(std::make_unique<Host>(this, ip, brd, mac));
  return hosts_.back().get();
}

void MemNet::transmit(Host* from, Datagram d) {
  // Logged before the fault hook runs, so lost datagrams appear in sent too.
  sent.push_back(d);
  from->see(as_packet(d));  // the sender sees its own packet
  // The hook returns the number of copies: 0 loses the datagram, 2 doubles it.
  int copies = fault ? fault(d) : 1;
  for (int i = 0; i < copies; ++i) {
    if (d.delay > 0)
      delayed_.push_back({from, d});
    else
      deliver(from, d);
  }
}

void MemNet::inject(const Datagram& d) {
  // With no sending host, deliver() leaves no packet view out.
  if (d.delay > 0)
    delayed_.push_back({nullptr, d});
  else
    deliver(nullptr, d);
}

void MemNet::inject_packet(NetIo* host, const std::vector<uint8_t>& bytes) {
  for (auto& h : hosts_)
    if (h.get() == host) h->see(bytes);
}

// A broadcast also comes back to its sender's socket, as on a real segment.
void MemNet::deliver(Host* from, const Datagram& d) {
  const std::vector<uint8_t> packet = as_packet(d);
  for (auto& h : hosts_) {
    const bool to_all = d.dst == h->brd || d.dst == 0xffffffffu;
    if (!to_all && d.dst != h->ip) continue;
    // The sender's view already got this packet in transmit(); showing it again would double it.
    if (h.get() != from) h->see(packet);
    h->receive(d);
  }
}

// Advances the simulated time by one step: a delay of 3 falls to 0 on the third tick. Due
// datagrams are taken out first, then delivered in the order they were queued.
void MemNet::tick() {
  std::deque<Pending> due;
  for (auto it = delayed_.begin(); it != delayed_.end();) {
    if (--it->d.delay <= 0) {
      due.push_back(std::move(*it));
      it = delayed_.erase(it);
    } else {
      ++it;
    }
  }
  for (const Pending& p : due) deliver(p.from, p.d);
}

}  // namespace platform
