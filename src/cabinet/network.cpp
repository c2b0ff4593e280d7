#include "cabinet/network.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/debug.h"
#include "core/main.h"
#include "core/prjutil.h"
#include "core/system.h"
#include "core/task.h"

using platform::NetIo;

// ---- the game-data socket ----

bool Socket::open(NetIo* net, const char* h, u16 p, int, const char* d, int size) {
  if (!net || !h || !d || size <= 0 || size > COMM_DATA_SIZE) return false;
  *this = Socket{};
  io = net;
  std::strncpy(host, h, sizeof host - 1);
  std::strncpy(ip, h, sizeof ip - 1);
  host_addr = platform::ip_from_text(ip);
  set_dest_addr(d);
  port = p;
  block_size = size;
  sd = io->udp_open(port);
  if (sd < 0) return false;  // a port that cannot be bound is a failed open
  if (!io->set_broadcast(sd, true)) db_tracef("error! set broadcast failed\n");
  return true;
}

void Socket::close() {
  if (sd >= 0 && io) io->close(sd);
  sd = -1;
  exit_req = true;
}

bool Socket::recv() {
  if (sd < 0) return false;
  const int slot = (recv_index + recv_count) % NET_BLOCK_MAX;
  u32 src = 0;
  const int n = io->recv_from(sd, recv_buff[slot], block_size, &src);
  if (n < 0 || src == host_addr) return false;
  recv_len[slot] = n;
  recv_src[slot] = src;
  if (recv_count == NET_BLOCK_MAX)
    recv_index = (recv_index + 1) % NET_BLOCK_MAX;
  else
    recv_count += 1;
  recv_size = n;
  return true;
}

int Socket::get_recv_data(void* data, int size, int* len, u32* src) {
  const int held = recv_count;
  if (held == 0) return 0;
  const int n = recv_len[recv_index];
  std::memcpy(data, recv_buff[recv_index], size_t(std::min(std::min(n, block_size), size)));
  if (len) *len = n;
  if (src) *src = recv_src[recv_index];
  recv_index = (recv_index + 1) % NET_BLOCK_MAX;
  recv_count -= 1;
  return held;
}

void Socket::set_send_data(const void* data, int size) {
  std::memcpy(send_buff, data, size_t(std::min(block_size, size)));
  send_req = true;
}

bool Socket::send() {
  if (sd < 0 || !send_req) return false;
  send_req = false;
  return io->send_to(sd, dest_addr, port, send_buff, block_size);
}

void Socket::set_dest_addr(const char* text) {
  std::strncpy(dest, text, sizeof dest - 1);
  dest[sizeof dest - 1] = 0;
  dest_addr = platform::ip_from_text(dest);
}

// ---- the record on this cabinet's side ----

namespace {

const CommData& rival_rec(const NetworkTask* w) { return w->comm_data[w->rival]; }

// Modular frame and clock differences: a wrapping counter compared signed.
i32 wrap_diff(u32 a, u32 b) { return i32(a - b); }

}  // namespace

bool net_link_available(const NetworkTask* w) {
  return is_link_full(&w->link) && w->stat == 3 && w->recv_count != 0 && w->communication;
}

bool net_stat_others(const NetworkTask* w, u32 bits) {
  return net_link_available(w) && w->link.link_count > 1 && (rival_rec(w).stat & bits) != 0;
}

void update_commdata(NetworkTask* w) {
  CommData& r = *w->datap;
  r = CommData{};
  r.id = w->id;
  r.timestamp = u32(w->timer);
  r.synctime = w->synctime;
  r.timing = w->timing;
  r.timing2 = w->timing2;
  r.sync_stat = w->sync_stat;
  const LinkGame& g = *w->game;
  r.main_mode = i8(g.main_mode ? g.main_mode() : 0);
  r.adv_count = u8(g.adv_count ? g.adv_count() : 0);
  for (int i = 0; i < LINK_MAX; ++i) r.reply[i] = w->comm_data[i].timestamp;
  r.ack_value = get_req_value(g, w->res_cmd, nullptr, w->res_param);
  r.ack_cmd = i16(w->res_cmd);
  r.ack_param = w->res_param;
  r.req_cmd = i16(w->req_cmd);
  r.req_param = w->req_param;
  w->res_param = 0;
  w->res_cmd = -1;
  w->req_cmd = -1;
  r.stat = w->comm_stat | ((g.is_pause && g.is_pause()) ? 0x80000000u : 0u);
  r.skip_autoscene = i32(w->skip_autoscene);
  if (g.fill) g.fill(&r);
  r.nb_down = std::max(0, std::min(r.nb_down, i32(COMM_DOWN_MAX)));
  r.nb_hit_enemy = std::max(0, std::min(r.nb_hit_enemy, i32(COMM_HIT_MAX)));
  r.nb_shot_missile = std::max(0, std::min(r.nb_shot_missile, i32(COMM_MISSILE_MAX)));
  r.name[3] = 0;
  // The point of the game goes in both records: a cabinet whose game data
  // are held compares it with its own.
  r.game_point = link_point_word(link_point_of_fields(r));
  if (w->communication) return;
  // The reduced record: the link's own words, no game data.
  const CommData keep = r;
  r = CommData{};
  r.id = keep.id;
  r.timestamp = keep.timestamp;
  r.synctime = keep.synctime;
  r.timing = keep.timing;
  r.timing2 = keep.timing2;
  r.main_mode = keep.main_mode;
  r.adv_count = keep.adv_count;
  r.sync_stat = keep.sync_stat;
  r.game_point = keep.game_point;
  std::memcpy(r.reply, keep.reply, sizeof r.reply);
}

void apply_commdata(NetworkTask* w, const CommData* rec) {
  w->apply_count += 1;
  if (!w->master) {
    if (rec->timing > 0) w->timing = std::max(0, rec->timing - w->latency);
    if (rec->timing2 != w->master_timing) {
      w->timing2 = w->master_timing = rec->timing2;
      w->timing_update_intvl = sec2frm(3);
    }
  }
  const LinkGame& g = *w->game;
  if (g.set_sync_ranking) g.set_sync_ranking(rec->sync_ranking_value);
  w->res_cmd = rec->req_cmd;
  w->res_param = rec->req_param;
  if (rec->ack_cmd != -1) {
    w->ack_cmd = rec->ack_cmd;
    w->ack_value = rec->ack_value;
    w->ack_param = rec->ack_param;
  }
  if (!net_link_available(w) || !(w->comm_stat & 0x8) || !(rec->stat & 0x8)) return;
  // All cleared here, a partner that cleared all too still counts after its
  // game over: the team's row takes its final name and points.
  if ((w->comm_stat & 0x100000) && !(rec->stat & (0x20 | 0x100000))) return;
  if (g.apply) g.apply(rec);
}

// ---- the link steps ----

namespace {

// A link made again after a silence in a game holds its game data: the
// cabinets played apart meanwhile and may be at different points of it.
void enter_exchange(NetworkTask* w) {
  w->stat = 3;
  w->recv_count = 0;
  for (bool& f : w->fresh) f = false;
  if (w->lost_addr != 0) {
    log_tracef(1, "network: link back frame %u\n", get_main_timer());
    w->held = !w->communication;
    w->held_from = u32(w->timer);
    w->lost_addr = 0;
  }
}

// Held game data flow again once the rival, in a record that answers this
// cabinet's since the link (not one it sent before and that waited here),
// shows itself at this cabinet's point of the game; until then each plays
// alone, and once the game ends they meet out of play.
void resume_game_data(NetworkTask* w) {
  if (!w->held) return;
  if (w->communication) {
    w->held = false;
    return;
  }
  const CommData& r = rival_rec(w);
  const LinkPoint own = link_point(*w->datap);
  if (!w->fresh[w->rival] || wrap_diff(r.reply[w->id], w->held_from) < 0) return;
  if (!link_points_meet(own, link_point(r))) return;
  w->held = false;
  w->communication = true;
  char at[64];
  link_point_text(own, at, sizeof at);
  log_tracef(1, "network: game data back %s frame %u\n", at, get_main_timer());
}

// A record of the rival the liveness check let go, from the address it was
// linked at, waits in the receive ring: it is sending again.
bool rival_came_back(const NetworkTask* w) {
  if (w->lost_addr == 0) return false;
  const Socket& s = w->socket;
  for (int k = 0; k < s.recv_count; ++k) {
    const int slot = (s.recv_index + k) % NET_BLOCK_MAX;
    CommData rec;
    if (s.recv_src[slot] == w->lost_addr && s.recv_len[slot] == COMM_DATA_SIZE &&
        decode_commdata(s.recv_buff[slot], COMM_DATA_SIZE, &rec) && rec.id == w->rival)
      return true;
  }
  return false;
}

// One block is applied only when it is a whole record with a good CRC, from
// the other cabinet's id, sent from the address linked for that id, and newer
// than the last one applied from it.
void take_block(NetworkTask* w, const u8* b, int len, u32 src) {
  CommData rec;
  if (len != COMM_DATA_SIZE) {
    w->dropped[NET_DROP_SIZE] += 1;
    return;
  }
  if (!decode_commdata(b, len, &rec)) {
    w->dropped[NET_DROP_CRC] += 1;
    return;
  }
  if (rec.id < 0 || rec.id >= LINK_MAX || rec.id == w->id) {
    w->dropped[NET_DROP_ID] += 1;
    return;
  }
  const LinkStat& ls = w->link.link_stat[rec.id];
  if (ls.stat != 1 || ls.addr != src) {
    w->dropped[NET_DROP_FOREIGN] += 1;
    return;
  }
  if (w->fresh[rec.id] && wrap_diff(rec.timestamp, w->comm_data[rec.id].timestamp) <= 0) {
    w->dropped[NET_DROP_STALE] += 1;
    return;
  }
  clamp_commdata(&rec);
  w->comm_data[rec.id] = rec;
  w->fresh[rec.id] = true;
  apply_commdata(w, &w->comm_data[rec.id]);
}

// The slave follows the master's clock: at once on the first record after a
// link, then at most 8 ms a frame.
void adjust_network_synctime(NetworkTask* w) {
  if (w->master) return;
  const u32 target = rival_rec(w).synctime + u32(w->latency * msec2usec(16.67f));
  if (w->recv_count == 1) {
    w->synctime = target;
    return;
  }
  const i32 step = msec2usec(8);
  const i32 d = wrap_diff(target, w->synctime);
  if (d > step)
    w->synctime += u32(step);
  else if (d < -step)
    w->synctime -= u32(step);
  else
    w->synctime = target;
}

// Every block out of the receive ring, in the order received.
void take_blocks(NetworkTask* w) {
  u8 block[COMM_DATA_SIZE];
  int len = 0;
  u32 src = 0;
  while (w->socket.get_recv_data(block, COMM_DATA_SIZE, &len, &src) > 0) take_block(w, block, len, src);
}

void exchange(NetworkTask* w) {
  char dest[16];
  platform::ip_to_text(w->link.link_stat[w->rival].addr, dest);
  w->socket.set_dest_addr(dest);
  take_blocks(w);
  if (w->apply_count > 0) w->recv_count = w->recv_count == 0xffffffffu ? 2 : w->recv_count + 1;
  if (w->apply_count > 0) adjust_network_synctime(w);
  update_commdata(w);
  resume_game_data(w);
  const LinkGame& g = *w->game;
  if (g.app_error && g.app_error() != 0) return;
  u8 block[COMM_DATA_SIZE];
  encode_commdata(*w->datap, block);
  w->socket.set_send_data(block, COMM_DATA_SIZE);
  w->socket.send();
}

void link_state_step(NetworkTask* w) {
  const LinkGame& g = *w->game;
  switch (w->stat) {
    case 0:
      w->error = 0;
      w->recv_count = 0;
      w->stat = 1;
      [[fallthrough]];
    case 1:
      if (!g.app_error || g.app_error() == 0) {
        w->link_server.req_link = 1;
        w->stat = 2;
      }
      break;
    case 2:
      if (is_link_full(&w->link)) {
        enter_exchange(w);
      } else if (w->link_server.link_result != 0) {
        w->stat = 5;
        w->wait = sec2frm(5);
      }
      break;
    case 3:
      if (!is_link_full(&w->link)) {
        w->stat = 5;
        if (w->error == 0) w->error = NET_ERR_LOST;
      } else {
        exchange(w);
      }
      break;
    case 5:
      if (!is_link_full(&w->link) && rival_came_back(w)) link_host(&w->link, w->rival, w->lost_addr);
      if (is_link_full(&w->link)) {
        enter_exchange(w);
        w->error = 0;
      } else if (!w->master && --w->wait <= 0) {
        w->stat = 0;
      }
      break;
    default:
      break;
  }
}

// The rival is let go; in a game (auto-connect off) its game data stop too,
// and its records from the address it was linked at link it again.
void let_go(NetworkTask* w, int i) {
  LinkStat& s = w->link.link_stat[i];
  if (!w->autoconnect) {
    w->communication = false;
    w->lost_addr = s.addr;
  }
  log_tracef(1, "network: link lost frame %u\n", get_main_timer());
  unlink_host(&w->link, i);
}

// A cabinet that stood still past the liveness limit (its process stopped)
// has been let go by the rival meanwhile, which may have played on alone.
// Once it has taken what waited for it (what the rival sent while it still
// counted on this cabinet, its kills among it), it lets the rival go as
// well, before its game runs this frame: both hold their game data until
// they meet.
void check_standstill(NetworkTask* w, u32 elapsed_us) {
  if (elapsed_us <= u32(sec2frm(5)) * u32(msec2usec(16.67f))) return;
  // The exchange took one ring of it; the rest, up to what a socket holds.
  for (int n = 0; w->stat == 3 && n < NET_STILL_BLOCKS && w->socket.recv(); ++n)
    if (w->socket.recv_count == NET_BLOCK_MAX) take_blocks(w);
  if (w->stat == 3) take_blocks(w);
  for (int i = 0; i < LINK_MAX; ++i)
    if (i != w->id && w->link.link_stat[i].stat == 1) let_go(w, i);
}

void check_link_condition(NetworkTask* w) {
  for (int i = 0; i < LINK_MAX; ++i) {
    if (i == w->id) continue;
    LinkStat& s = w->link.link_stat[i];
    s.latency = 0.0f;
    if (s.stat != 1) continue;
    const CommData& r = w->comm_data[i];
    if (r.timestamp == s.stamp) {
      if (++s.nrt > sec2frm(5)) let_go(w, i);
    } else {
      s.nrt = 0;
    }
    s.stamp = r.timestamp;
    // Only a record received since the (re)link echoes this link's frames;
    // the slot's older content would read as a round trip of many seconds.
    if (s.stat == 1 && w->fresh[i])
      net_latency_sample(&s, std::abs(wrap_diff(u32(w->timer), r.reply[w->id])));
  }
  w->latency = i32(w->link.link_stat[0].latency);
}

}  // namespace

int net_connect(NetworkTask* w) {
  const int stat = w->stat;
  if (stat != 4 && stat != 5) return stat;
  if (is_link_full(&w->link)) enter_exchange(w);
  else w->stat = 0;
  return stat;
}

namespace {

void init_smcp(NetworkTask* w, const NetworkSetup& s) {
  w->smcp.init();
  if (!s.smcp) return;
  char host[16];
  platform::ip_to_text(link_smcp_addr(s.id), host);
  w->smcp.init(s.smcp_host ? s.smcp_host : host, s.smcp_port ? s.smcp_port : u16(LINK_PORT_SMCP));
}

}  // namespace

// A round trip in frames into the running mean of the last 32; the latency is
// half of it, rounded up.
void net_latency_sample(LinkStat* s, i32 sample) {
  const int at = s->latency_count % 32;
  s->latency_total += sample - s->latency_hist[at];
  s->latency_hist[at] = sample;
  if (++s->latency_count > 64) s->latency_count -= 32;
  const float avg = float(s->latency_total) / float(s->latency_count >= 32 ? 32 : s->latency_count);
  s->latency = std::ceil(avg * 0.5f);
}

void init_network(NetworkTask* w, const NetworkSetup& s) {
  *w = NetworkTask{};
  w->game = s.game ? s.game : &link_game_default();
  NetIo* io = s.io ? s.io : &platform::net_io();
  char ip[16] = {}, brd[16] = {};
  bool up = false;
  if (s.configured && !s.test_mode)
    up = s.ifno == 1 ? check_network_interface(1, ip, brd, io) : set_network_interface(0, s.id, ip, brd);
  i64 mac = 0;
  get_mac_addr(s.ifno, &mac, io);
  w->enable = s.configured && up && !s.test_mode;
  w->autoconnect = w->communication = true;
  w->error = s.configured && !s.test_mode && !up ? NET_ERR_SETUP : NET_ERR_NONE;
  w->id = s.id;
  w->req_cmd = w->res_cmd = w->ack_cmd = -1;
  w->master = s.id == 0;
  w->rival = w->master ? 1 : 0;
  w->datap = &w->comm_data[w->id];
  LinkInfo& li = w->link;
  li.link_max = LINK_MAX;
  std::memcpy(li.ip, ip, sizeof li.ip);
  std::memcpy(li.broadcast, brd, sizeof li.broadcast);
  std::strcpy(li.subnetmask, "255.255.255.0");
  li.mac = mac;
  li.addr = platform::ip_from_text(ip);
  init_smcp(w, s);
  if (!w->enable) return;
  db_tracef("network: IP=%s Broadcast=%s\n", ip, brd);
  link_host(&li, w->id, li.addr);
  const u32 brd_addr = platform::ip_from_text(brd);
  if (!init_link_server(&w->link_server, io, w->id, s.ifno, li.addr, brd_addr, mac) ||
      !w->socket.open(io, ip, LINK_PORT_DATA, 0, brd, COMM_DATA_SIZE)) {
    close_link_server(&w->link_server);
    w->socket.close();
    w->enable = false;
    w->error = NET_ERR_SETUP;
  }
}

void ctrl_network(NetworkTask* w, u32 elapsed_us) {
  w->synctime += elapsed_us;
  w->apply_count = 0;
  if (w->enable && !w->disable) {
    for (int i = 0; i < NET_BLOCK_MAX && w->socket.recv(); ++i) {
    }
    w->timer += 1;
    link_state_step(w);
    check_standstill(w, elapsed_us);
    const u32 before = w->link_server.links_made;
    const int r = ctrl_link_server(&w->link_server, &w->link);
    if (w->link_server.links_made != before) w->fresh[w->rival] = false;  // a restarted rival counts anew
    if (r != 0 && w->error == 0) w->error = r;
    check_link_condition(w);
  }
  w->smcp.ctrl(1);
  if (w->timing > 0) w->timing -= 1;
  if (w->timing_update_intvl > 0) {
    w->timing_update_intvl -= 1;
    if (wrap_diff(w->synctime, w->master_timing) >= 0) w->timing_update_intvl = 0;
  }
}

void dest_network(NetworkTask* w) {
  w->smcp.dest();
  if (!w->enable) return;
  w->socket.close();
  close_link_server(&w->link_server);
}
