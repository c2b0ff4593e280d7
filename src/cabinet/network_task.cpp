// The resident network task and the calls the game makes on it.
#include <cstdlib>
#include <cstring>

#include "cabinet/cabinet.h"
#include "cabinet/network.h"
#include "core/debug.h"
#include "core/config.h"
#include "core/main.h"
#include "core/system.h"
#include "core/task.h"
#include "player/player.h"

namespace {

// This record has static storage, so it still exists after the task ends; that is why the calls
// below go through w() before they trust its contents.
NetworkTask net;
u32 cpu_timer;

NetworkTask* w() { return is_task_active_tid(TID_NETWORK) ? &net : nullptr; }

// The controller's address and port can be set (KZR_SMCP_HOST, KZR_SMCP_PORT)
// so a PC points the client at a controller model; a value that is not a
// dotted IPv4 address or a port number is refused and the default kept.
void smcp_settings(NetworkSetup* s) {
  // NetworkSetup keeps only a pointer to the text, so the buffer must outlive this function.
  static char host[16];
  if (const char* h = std::getenv("KZR_SMCP_HOST")) {
    // The address is parsed and written out again, so the client gets it in one uniform form; a
    // result of 0 counts as a refusal.
    const u32 ip = platform::ip_from_text(h);
    if (ip != 0) {
      platform::ip_to_text(ip, host);
      s->smcp_host = host;
    } else {
      db_tracef("network: KZR_SMCP_HOST \"%s\" is no IPv4 address, default kept\n", h);
    }
  }
  if (const char* p = std::getenv("KZR_SMCP_PORT")) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    // The whole text must be a number: "4758x" stops at the x and is refused, as is an empty
    // value. The range test comes before the cast because 70000 would otherwise become port 4464,
    // and 0 is left out because it stands for the default port.
    if (end != p && *end == 0 && v > 0 && v <= 65535) s->smcp_port = u16(v);
    else db_tracef("network: KZR_SMCP_PORT \"%s\" is no port, default kept\n", p);
  }
}

void net_init(void*) {
  NetworkSetup s{};
  // Player 0 becomes link id 0, the master; any other player number becomes the slave.
  s.id = get_current_player() == 0 ? 0 : 1;
  s.ifno = get_config_comm_ifno() == 1 ? 1 : 0;
  s.configured = is_config_comm_enable();
  s.test_mode = is_test_mode();
  s.smcp = is_smcp_enable() || is_config_superdeluxe();
  smcp_settings(&s);
  init_network(&net, s);
  // The mark is taken after the setup, so the first net_ctrl does not count the setup as elapsed
  // time.
  cpu_timer = get_cpu_timer();
}
void net_ctrl(void*) { ctrl_network(&net, split_cpu_elapsed(&cpu_timer)); }
void net_dest(void*) { dest_network(&net); }

// True means that the task is running, not that a record has arrived from the rival. A null out is
// allowed and just asks that question.
bool copy3(const float* v, Vector3f* out) {
  if (!w()) return false;
  if (out) out->set(v[0], v[1], v[2]);
  return true;
}
bool copy1(float v, float* out) {
  if (!w()) return false;
  if (out) *out = v;
  return true;
}
const CommData& rival() { return net.comm_data[net.rival]; }
// Bits are added to the word, but a call with 0 clears all of it: 0x8 with 0x100 gives 0x108,
// while 0x8 with 0 gives 0.
void set_bits(u32* word, u32 bits) {
  if (!w()) return;
  *word = bits == 0 ? 0 : *word | bits;
}
void clr_bits(u32* word, u32 bits) {
  if (w()) *word &= ~bits;
}

}  // namespace

void entry_task_network() {
  THD t = open_task(TID_NETWORK, 16, TASK_PRIO_SYSTEM);
  set_task_func(t, net_init, net_ctrl, net_dest, nullptr);
  // The link has to be served every frame, so the task keeps running while others are paused.
  ignore_task_pause(t, true);
}

NetworkTask* get_network_task() { return w(); }
Smcp* get_smcp() { return w() ? &net.smcp : nullptr; }

void set_smcp_airplane_param(const float* v) {
  if (w()) net.smcp.set_airplane_param(v);
}
void set_smcp_extra_param(const float* v) {
  if (w()) net.smcp.set_extra_param(v);
}

bool is_network_enable() { return w() && net.enable && !net.disable; }
bool is_link_available() { return w() && net_link_available(&net); }
int connect_network() { return w() ? net_connect(&net) : 0; }
void disconnect_network() {
  if (!w()) return;
  for (int i = 0; i < LINK_MAX; ++i)
    if (i != net.id) unlink_host(&net.link, i);
  // State 4 is one of the two from which connect_network starts linking again.
  net.stat = 4;
}
void set_network_auto_connect(bool on) {
  if (w()) net.autoconnect = on;
}
void enable_network_communication(bool on) {
  if (!w()) return;
  net.communication = on;
  if (on) net.held = false;
}
void disable_network(bool on) {
  if (w()) net.disable = on;
}
int get_network_error() { return w() ? net.error : 0; }
int get_latency() { return w() && !net.master ? net.latency : 0; }
u32 get_network_synctime() { return w() ? net.synctime : 0; }

bool is_comm_master() { return w() && net.master; }
// This is the plain opposite of the master test, so a cabinet without the task also counts as a
// slave.
bool is_comm_slave() { return !is_comm_master(); }
void set_comm_stat(u32 bits) { set_bits(&net.comm_stat, bits); }
void clr_comm_stat(u32 bits) { clr_bits(&net.comm_stat, bits); }
bool is_comm_stat(u32 bits) { return w() && (net.comm_stat & bits); }
bool is_comm_stat_others(u32 bits) { return w() && net_stat_others(&net, bits); }
void set_comm_sync_stat(u32 bits) { set_bits(&net.sync_stat, bits); }
void clr_comm_sync_stat(u32 bits) { clr_bits(&net.sync_stat, bits); }
bool is_comm_sync_stat(u32 bits) { return w() && (net.sync_stat & bits); }
bool is_comm_sync_stat_others(u32 bits) {
  return is_link_available() && net.link.link_count > 1 && (rival().sync_stat & bits);
}
bool is_comm_game() { return is_link_available() && (net.comm_stat & 0x8) && (rival().stat & 0x8); }
bool is_comm_game_acceptable() {
  // The rival must have 0x8 set and neither 0x100 nor 0x100000.
  return is_link_available() && !(rival().stat & (0x100000 | 0x100)) && (rival().stat & 0x8);
}
bool is_comm_game_available() {
  // The one refusal on a live link is a rival with 0x10 set and 0x8 clear: 0x10 fails, while 0x18
  // and 0 pass.
  return is_link_available() && (!(rival().stat & 0x10) || (rival().stat & 0x8));
}

bool set_comm_timing(int frames) {
  if (!w()) return false;
  // The slave adds its latency to the count: 60 frames at a latency of 3 become 63 there and stay
  // 60 on the master. A negative count becomes 0 with nothing added.
  net.timing = frames < 0 ? 0 : frames + (net.master ? 0 : get_latency());
  return true;
}
i32 get_comm_timing() { return w() ? net.timing : 0; }
bool set_comm_timing2(int frames) {
  // A slave may not set its own target while timing_update_intvl is above 0; the master always
  // may.
  if (!w() || (!net.master && net.timing_update_intvl > 0)) return false;
  net.timing2 = net.synctime + u32(sec2usec(frm2sec(frames)));
  return true;
}
// A target more than 0x10000000 microseconds ahead has passed: it reads as
// minus the time since, so waits on it end.
i32 get_comm_timing2() {
  if (!w()) return 0;
  // Unsigned subtraction stays right when the clock wraps: a target of 0x10 at clock 0xFFFFFFF0 is
  // 32 ahead. A target passed by 5 gives 0xFFFFFFFB, which reads as -5.
  const u32 ahead = net.timing2 - net.synctime;
  return ahead >= 0x10000000u ? -i32(net.synctime - net.timing2) : i32(ahead);
}

void set_comm_skip_autoscene(u32 bits) { set_bits(&net.skip_autoscene, bits); }
void clr_comm_skip_autoscene(u32 bits) {
  // Here 0 clears the whole word, whereas clr_bits leaves its word unchanged for 0.
  if (w()) net.skip_autoscene = bits == 0 ? 0 : net.skip_autoscene & ~bits;
}
// The set and clear calls change this cabinet's own word; this one reads the rival's.
u32 get_comm_skip_autoscene() { return w() ? u32(rival().skip_autoscene) : 0; }

u32 get_comm_timestamp() { return w() ? rival().timestamp : 0; }
i32 get_comm_apply_count() { return w() ? net.apply_count : 0; }
int get_comm_main_mode() { return w() ? rival().main_mode : -1; }
int get_comm_adv_count() { return w() ? rival().adv_count : -1; }
i32 get_comm_machine_id() { return w() ? rival().machine_id & 0xF : 0; }
// One byte carries both values: 0x23 is machine 3 in the low four bits and colour 2 in the high
// four.
i32 get_comm_machine_color() { return w() ? (u8(rival().machine_id) >> 4) & 0xF : 0; }
float get_comm_switch_analog(i32, i32 action) {
  // Actions 6 to 8 map to analog[0] to analog[2]; any other would index outside the three values
  // read here.
  if (!w() || action < 6 || action > 8) return 0.0f;
  return rival().analog[action - 6];
}
i32 get_comm_stage() { return w() ? rival().stage : 0; }
i32 get_comm_route() { return w() ? rival().route : 0; }
i32 get_comm_stage_id() { return w() ? rival().stage_id : 0; }
i32 get_comm_stage_id_next() { return w() ? rival().stage_id_next : 0; }
i32 get_comm_game_level() { return w() ? rival().game_level : 0; }
// Without the task the answer is this cabinet's own player number instead of 0.
i32 get_comm_stage_winner() { return w() ? rival().stage_winner : get_current_player(); }
bool get_comm_player_position(Vector3f* out) { return copy3(rival().pos, out); }
bool get_comm_player_rotation(Vector3f* out) { return copy3(rival().rot, out); }
bool get_comm_player_speed(Vector3f* out) { return copy3(rival().spd, out); }
bool get_comm_player_trip(Vector3f* out) { return copy3(rival().trip, out); }
bool get_comm_player_proceed(float* out) { return copy1(rival().proceed, out); }
bool get_comm_player_counter(float* out) { return copy1(rival().counter, out); }
bool get_comm_player_camera(Vector3f* pos, Vector3f*) { return copy3(rival().cam_pos, pos); }
bool get_comm_camera_position(Vector3f* out) { return copy3(rival().cam_pos, out); }
bool get_comm_trail_info(TrailInfo* out) {
  if (!w()) return false;
  if (out) *out = rival().trail;
  return true;
}
u32 get_comm_playtime_total() { return w() ? rival().playtime_total : 0; }

bool set_comm_request_busy(bool on) {
  if (!w()) return false;
  net.req_cmd_flag = on;
  return true;
}
// Without the task the channel reads as busy, so a caller waiting for it to be free keeps waiting.
bool is_comm_request_busy() { return !w() || net.req_cmd_flag; }
bool req_comm_data(i32 req) { return req_comm_data(req, 0); }
bool req_comm_data(i32 req, UD32 param) {
  if (!w()) return false;
  // A request of -1 is not sent: it discards the answer held, so an old one can't be matched to a
  // later request.
  if (req == -1) {
    net.ack_cmd = -1;
    net.ack_value = 0;
  } else {
    net.req_cmd = req;
    net.req_param = param;
  }
  return true;
}
i32 get_comm_data(UD32* value) {
  if (!w()) return -1;
  if (value) *value = net.ack_value;
  return net.ack_cmd;
}
bool get_comm_data(UD32* value, i32 req) {
  // A req of -1 accepts whatever answer is held.
  if (!w() || (req != -1 && net.ack_cmd != req)) return false;
  if (value) *value = net.ack_value;
  return true;
}
bool get_comm_data(UD32* value, i32 req, UD32 param) {
  if (!w()) return false;
  // The parameter must match as well, or an answer to the same request with another parameter
  // would be taken for this one.
  if (req != -1 && (net.ack_cmd != req || net.ack_param != param)) return false;
  if (value) *value = net.ack_value;
  return true;
}
UD32 get_req_value(i32 cmd, UD32* value, UD32 param) {
  return get_req_value(w() ? *net.game : link_game_default(), cmd, value, param);
}
