// Link addressing and discovery: the cabinets' private network, the link
// table of the two cabinets, and the small UDP protocol (port 4757) by which
// a cabinet asks to be linked and the other answers.
#pragma once
#include "core/types.h"
#include "platform/netio.h"

enum {
  LINK_MAX = 2,
  LINK_PORT_DATA = 4756,
  LINK_PORT_DISCOVERY = 4757,
  LINK_PORT_SMCP = 4758,
  LINK_VERSION = 100,
  LINK_CMD_SIZE = 24,
};

// The cabinets' network 192.168.32.0/24: the master at .200, the slave at
// .201, the motion controllers at .220 and .221.
u32 link_network_addr();
u32 link_cabinet_addr(int id);
u32 link_broadcast_addr();
u32 link_smcp_addr(int id);

typedef struct tag_LinkStat {
  i32 id, stat;  // stat 1 linked, 0 free
  u32 addr;
  u32 stamp;  // the cabinet's last record timestamp seen by the liveness check
  i32 nrt;    // frames since it last changed
  float latency;
  i32 latency_hist[32];
  i32 latency_total, latency_count;
} LinkStat;

typedef struct tag_LinkInfo {
  char ip[16], subnetmask[16], broadcast[16];
  i64 mac;
  u32 addr;
  i32 link_count, link_max;
  LinkStat link_stat[8];
} LinkInfo;

bool link_host(LinkInfo* info, int id, u32 addr);
bool unlink_host(LinkInfo* info, int id);
bool is_link_full(const LinkInfo* info);

typedef struct tag_LinkCmd {
  i16 cmd;  // 1 request, 2 reply
  i16 version;
  i16 comm_id, reply_id;
  i64 uid;   // hardware address, first byte most significant
  u32 addr;  // sender's address (host order here, network order on the wire)
  u32 crc;
} LinkCmd;

void encode_link_cmd(const LinkCmd& c, u8 out[LINK_CMD_SIZE]);
// False when the CRC over bytes 0..19 does not match.
bool decode_link_cmd(const u8* bytes, LinkCmd* c);

typedef struct tag_LinkServer {
  int sd, psd;
  i32 req_link, link_wait, link_result, req_link_count;
  // Who this cabinet is, set at init.
  platform::NetIo* io;
  i32 id, ifno;
  u32 addr, brd;
  i64 mac;
  u32 links_made;  // cabinets entered by discovery
  u32 dropped;  // discovery packets refused (short, bad CRC, spoofed, outside the cabinets)
} LinkServer;

// False when a socket cannot be made or bound; the server is then closed.
bool init_link_server(LinkServer* lsw, platform::NetIo* io, int id, int ifno, u32 addr, u32 brd, i64 mac);
void close_link_server(LinkServer* lsw);
// One step a frame: 0, or 2 (clash, refused entry), 3 (time-out), 4 (version).
int ctrl_link_server(LinkServer* lsw, LinkInfo* info);

// Interface set-up: only interface 0 is given an address, through the
// ifconfig command (run only where the network set-up is allowed).
bool set_network_interface(int ifno, int id, char ip[16], char brd[16]);
// The address an interface already has (eth1 for ifno 1), when the
// interface list under the system root names any interface.
// io: the network layer to ask (null: the one in use).
bool check_network_interface(int ifno, char ip[16], char brd[16], platform::NetIo* io = nullptr);
bool get_mac_addr(int ifno, i64* mac, platform::NetIo* io = nullptr);
bool set_net_addr(int ifno, const char* addr);
bool set_brd_addr(int ifno, const char* addr);
bool set_net_mask(int ifno, const char* mask);
bool get_brd_addr(int ifno, char addr[16]);
bool set_if_active(int ifno, bool on);
