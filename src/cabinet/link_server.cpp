/*
 * Keeps the table of linked cabinets, runs the UDP discovery that fills it, and reads or sets up
 * the Ethernet interfaces. init_link_server opens two sockets: commands go out through sd, while
 * psd gives a view of captured IP packets from which they are read back. After that
 * ctrl_link_server, called once a frame, sends a pending request, counts down the wait for an
 * answer and handles at most one discovery packet. A sender that passes the checks enters the
 * table through link_host, and the outcome stays in link_result and links_made for the network
 * task.
 */
#include "cabinet/link_server.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "core/debug.h"
#include "core/prjutil.h"
#include "core/system.h"
#include "platform/sysroot.h"

using platform::NetIo;

u32 link_network_addr() { return platform::ip_from_text("192.168.32.0"); }
u32 link_cabinet_addr(int id) { return link_network_addr() + u32(200 + id); }
u32 link_broadcast_addr() { return link_network_addr() + 255u; }
u32 link_smcp_addr(int id) { return link_network_addr() + u32(220 + id); }

// Linking the same id and address again succeeds and only restarts the silence count. An occupied
// slot refuses another address until unlink_host frees it.
bool link_host(LinkInfo* info, int id, u32 addr) {
  if (!info || id < 0 || id >= info->link_max) return false;
  LinkStat& s = info->link_stat[id];
  if (s.stat == 0) {
    info->link_count += 1;
    // The whole slot is reset so that latency history and stamp of an earlier link do not carry
    // over.
    s = LinkStat{};
    s.stat = 1;
    s.id = id;
    s.addr = addr;
  } else if (s.id != id || s.addr != addr) {
    return false;
  }
  s.nrt = 0;
  return true;
}

bool unlink_host(LinkInfo* info, int id) {
  if (!info || id < 0 || id >= info->link_max || info->link_count == 0) return false;
  LinkStat& s = info->link_stat[id];
  if (s.stat == 0) return false;
  s.stat = 0;
  s.addr = 0;
  info->link_count -= 1;
  return true;
}

bool is_link_full(const LinkInfo* info) { return info->link_max > 0 && info->link_count >= info->link_max; }

namespace {

// Least significant byte first, whatever the host's byte order: 100 in two bytes becomes 64 00 in
// hex.
void put(u8* b, int at, u64 v, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = u8(v >> (8 * i));
}
u64 get(const u8* b, int at, int n) {
  u64 v = 0;
  for (int i = 0; i < n; ++i) v |= u64(b[at + i]) << (8 * i);
  return v;
}
u32 get_be32(const u8* b) { return u32(b[0]) << 24 | u32(b[1]) << 16 | u32(b[2]) << 8 | b[3]; }
u16 get_be16(const u8* b) { return u16(b[0] << 8 | b[1]); }

const char* if_name(int ifno) { return ifno == 1 ? "eth1" : "eth0"; }

}  // namespace

void encode_link_cmd(const LinkCmd& c, u8 out[LINK_CMD_SIZE]) {
  put(out, 0, u16(c.cmd), 2);
  put(out, 2, u16(c.version), 2);
  put(out, 4, u16(c.comm_id), 2);
  put(out, 6, u16(c.reply_id), 2);
  put(out, 8, u64(c.uid), 8);
  for (int i = 0; i < 4; ++i) out[16 + i] = u8(c.addr >> (24 - 8 * i));  // network order
  // The CRC covers bytes 0 to 19, so it must be written after all the other fields.
  put(out, 20, calc_crc32(out, 20), 4);
}

// The fields are filled in even when the CRC fails, so the result must be checked before they are
// used.
bool decode_link_cmd(const u8* b, LinkCmd* c) {
  c->cmd = i16(get(b, 0, 2));
  c->version = i16(get(b, 2, 2));
  c->comm_id = i16(get(b, 4, 2));
  c->reply_id = i16(get(b, 6, 2));
  c->uid = i64(get(b, 8, 8));
  c->addr = get_be32(b + 16);
  c->crc = u32(get(b, 20, 4));
  return c->crc == calc_crc32(b, 20);
}

bool init_link_server(LinkServer* lsw, NetIo* io, int id, int ifno, u32 addr, u32 brd, i64 mac) {
  *lsw = LinkServer{};
  lsw->io = io;
  lsw->id = id;
  lsw->ifno = ifno;
  lsw->addr = addr;
  lsw->brd = brd;
  lsw->mac = mac;
  lsw->sd = io->udp_open(LINK_PORT_DISCOVERY);
  lsw->psd = io->packet_open();
  if (lsw->sd >= 0 && lsw->psd >= 0) return true;
  close_link_server(lsw);
  return false;
}

void close_link_server(LinkServer* lsw) {
  // In a zeroed server both descriptors are 0 and would pass the tests below; the null io keeps
  // descriptor 0 from being closed.
  if (!lsw->io) return;
  if (lsw->sd >= 0) lsw->io->close(lsw->sd);
  if (lsw->psd >= 0) lsw->io->close(lsw->psd);
  lsw->sd = lsw->psd = -1;
}

namespace {

void send_cmd(LinkServer* lsw, i16 cmd, i16 comm_id, u32 to, bool broadcast) {
  // comm_id is the asker's id in both directions; reply_id is the answering cabinet's id and stays
  // 0 in a request.
  LinkCmd c{cmd, LINK_VERSION, comm_id, i16(cmd == 1 ? 0 : lsw->id), lsw->mac, lsw->addr, 0};
  u8 b[LINK_CMD_SIZE];
  encode_link_cmd(c, b);
  if (broadcast) lsw->io->set_broadcast(lsw->sd, true);
  lsw->io->send_to(lsw->sd, to, LINK_PORT_DISCOVERY, b, LINK_CMD_SIZE);
  if (broadcast) lsw->io->set_broadcast(lsw->sd, false);
}

// A discovery command out of one captured IPv4 packet: IP header of at least
// five words, the UDP header and the whole command captured, UDP length
// covering them, port 4757. False for anything else.
bool parse_packet(const u8* p, int n, u32* src, LinkCmd* c, bool* crc_ok) {
  if (n < 20 || (p[0] >> 4) != 4 || p[9] != 17) return false;
  const int ihl = (p[0] & 0xf) * 4;
  // With a five-word IP header this needs 20 + 8 + 24 = 52 captured bytes.
  if (ihl < 20 || n < ihl + 8 + LINK_CMD_SIZE) return false;
  *src = get_be32(p + 12);
  const u32 dst = get_be32(p + 16);
  const u8* udp = p + ihl;
  if (*src == dst || get_be16(udp + 2) != LINK_PORT_DISCOVERY) return false;
  if (get_be16(udp + 4) < 8 + LINK_CMD_SIZE) return false;
  *crc_ok = decode_link_cmd(udp + 8, c);
  return true;
}

// Only the cabinets' network links; with the fixed addressing the claimed
// link id must match the address it comes from.
bool from_cabinet(const LinkServer* lsw, u32 src, int claimed_id) {
  if ((src & 0xffffff00u) != (lsw->addr & 0xffffff00u)) return false;
  // On interface 0, id 1 must come from 192.168.32.201. On the other interface any address of the
  // network passes, and link_host still checks the id's range.
  return lsw->ifno != 0 || src == link_cabinet_addr(claimed_id);
}

// Reads until one discovery packet is found: the packet view also carries
// the game records, which would otherwise hold the discovery back.
bool next_packet(LinkServer* lsw, u32* src, LinkCmd* c, bool* crc_ok) {
  u8 p[1536];
  // At most 64 packets are read per call, so heavy traffic cannot hold up the frame.
  for (int i = 0; i < 64; ++i) {
    const int n = lsw->io->packet_recv(lsw->psd, p, int(sizeof p));
    if (n < 0) return false;
    if (parse_packet(p, n, src, c, crc_ok)) return true;
    // Other traffic passes unremarked; a malformed UDP packet is counted.
    if (n >= 20 && p[9] == 17 && (p[0] >> 4) == 4) {
      const int ihl = (p[0] & 0xf) * 4;
      // With a bad header length the port cannot be located, so such a packet counts whatever its
      // port.
      if (ihl < 20 || (n >= ihl + 4 && get_be16(p + ihl + 2) == LINK_PORT_DISCOVERY)) lsw->dropped += 1;
    }
  }
  return false;
}

}  // namespace

int ctrl_link_server(LinkServer* lsw, LinkInfo* info) {
  int result = 0;
  if (lsw->sd < 0 || lsw->psd < 0) return 0;
  if (lsw->req_link) {
    send_cmd(lsw, 1, i16(lsw->id), lsw->brd, true);
    lsw->req_link = 0;
    lsw->req_link_count += 1;
    lsw->link_result = 0;
    lsw->link_wait = sec2frm(3);
  }
  // The countdown starts in the same call that sent the request.
  if (lsw->link_wait > 0 && --lsw->link_wait == 0) {
    lsw->link_result = -1;
    result = 3;
  }
  u32 src = 0;
  LinkCmd c{};
  bool crc_ok = false;
  if (!next_packet(lsw, &src, &c, &crc_ok)) return result;
  if (!crc_ok) {
    lsw->dropped += 1;
    return result;
  }
  if (c.version != LINK_VERSION) result = 4;
  // The packet view can show our own broadcast too; the hardware address tells it from a machine
  // using the same address.
  if (src == lsw->addr) {
    if (c.uid == lsw->mac) return result;  // our own broadcast
    result = 2;                             // another machine has our address
  }
  // Either way this is the sender's id: a request carries it in comm_id, a reply in reply_id.
  const int claimed = c.cmd == 1 ? c.comm_id : c.reply_id;
  if (c.addr != src || (result != 2 && !from_cabinet(lsw, src, claimed))) {
    lsw->dropped += 1;
    return result;
  }
  if (c.cmd != 1 && c.cmd != 2) return result;
  // In an address clash the reply is broadcast, because src is our own address. A request with
  // another version is answered too, so the asker receives our version.
  if (c.cmd == 1) send_cmd(lsw, 2, c.comm_id, result == 2 ? lsw->brd : src, result == 2);
  if (result != 0) {
    lsw->link_wait = 0;
    lsw->link_result = -1;
  } else if (link_host(info, claimed, src)) {
    // Also rises when an already linked cabinet asks again, which is how ctrl_network notices a
    // restarted rival and accepts its timestamps anew.
    lsw->links_made += 1;
    lsw->link_wait = 0;
    lsw->link_result = 1;
  } else {
    // The slot is held by another address or the id is out of range; link_wait and link_result are
    // left as they were.
    db_tracef(c.cmd == 1 ? "link_error (req)\n" : "link_error (ack)\n");
    result = 2;
  }
  return result;
}

bool set_network_interface(int ifno, int id, char ip[16], char brd[16]) {
  if (ifno != 0 || !ip || !brd) return false;
  // Both texts are written before the command runs, so they are filled in even when it fails.
  platform::ip_to_text(link_cabinet_addr(id), ip);
  platform::ip_to_text(link_broadcast_addr(), brd);
  return platform::run_setup({"/sbin/ifconfig", "eth0", ip, "netmask", "255.255.255.0", "broadcast", brd}).ok();
}

bool check_network_interface(int ifno, char ip[16], char brd[16], NetIo* net) {
  if (!ip || !brd) return false;
  std::ifstream dev(platform::sys_file("/proc/net/dev"));
  if (!dev) return false;
  std::string line;
  // The first two lines of /proc/net/dev are column headings.
  for (int i = 0; i < 2 && std::getline(dev, line);) ++i;
  bool named = false;
  while (std::getline(dev, line))
    if (line.find_first_not_of(" \t") != std::string::npos && line.find(':') != std::string::npos) named = true;
  NetIo& io = net ? *net : platform::net_io();
  u32 a = 0, b = 0;
  if (!named || !io.if_addr(if_name(ifno ? 1 : 0), &a)) return false;
  platform::ip_to_text(a, ip);
  // A missing broadcast address is no failure; brd then keeps what the caller put there.
  if (io.if_brd(if_name(ifno ? 1 : 0), &b)) platform::ip_to_text(b, brd);
  return true;
}

bool get_mac_addr(int ifno, i64* mac, NetIo* net) {
  u8 m[6];
  if (!mac || !(net ? *net : platform::net_io()).if_mac(if_name(ifno), m)) return false;
  i64 v = 0;
  // The first byte ends up highest, in bits 40 to 47, so the value is never negative.
  for (u8 byte : m) v = (v << 8) | byte;
  *mac = v;
  return true;
}

// The setters change the machine: only where the network set-up is allowed.
bool set_net_addr(int ifno, const char* addr) {
  const u32 a = platform::ip_from_text(addr);
  // Text that converts to address 0 is refused before the interface is touched.
  return a && platform::is_net_setup_enabled() && platform::net_io().if_set(if_name(ifno), NetIo::IF_ADDR, a);
}
bool set_brd_addr(int ifno, const char* addr) {
  const u32 a = platform::ip_from_text(addr);
  return a && platform::is_net_setup_enabled() && platform::net_io().if_set(if_name(ifno), NetIo::IF_BRD, a);
}
bool set_net_mask(int ifno, const char* mask) {
  const u32 a = platform::ip_from_text(mask);
  return a && platform::is_net_setup_enabled() && platform::net_io().if_set(if_name(ifno), NetIo::IF_MASK, a);
}
bool get_brd_addr(int ifno, char addr[16]) {
  u32 b = 0;
  if (!addr || !platform::net_io().if_brd(if_name(ifno), &b)) return false;
  platform::ip_to_text(b, addr);
  return true;
}
bool set_if_active(int ifno, bool on) {
  return platform::is_net_setup_enabled() && platform::net_io().if_set(if_name(ifno), NetIo::IF_UP, on ? 1u : 0u);
}
