#include "cabinet/network.h"

#include "core/task.h"

namespace {
CommLinkState link_state;

bool running() { return is_task_active_tid(TID_NETWORK); }
bool copy3(const float* v, Vector3f* out) {
  if (!running()) return false;
  if (out) out->set(v[0], v[1], v[2]);
  return true;
}
bool copy1(float v, float* out) {
  if (!running()) return false;
  if (out) *out = v;
  return true;
}
}  // namespace

void entry_task_network() {
  THD t = open_task(TID_NETWORK, 1912, TASK_PRIO_01);
  ignore_task_pause(t, true);
}

// Until the link exists there is no partner: no link, nothing received.
bool is_network_enable() { return false; }
void connect_network() {}
void enable_network_communication(bool) {}
void disable_network(bool) {}
int get_network_error() { return 0; }
int get_comm_main_mode() { return 0; }
int get_comm_adv_count() { return 0; }
void set_comm_sync_stat(u32) {}
void clr_comm_sync_stat(u32) {}
bool is_comm_sync_stat_others(u32) { return false; }
bool set_comm_timing2(int) { return true; }
i32 get_comm_timing2() { return 0; }
void set_comm_skip_autoscene(u32) {}
u32 get_comm_skip_autoscene() { return 0; }
CommLinkState* get_comm_link_state() { return &link_state; }
void reset_comm_link_state() { link_state = CommLinkState{}; }

bool is_link_available() { return running() && link_state.available; }
bool is_comm_game() {
  return is_link_available() && (link_state.stat & 0x8) && link_state.others > 0 &&
         (link_state.others_stat & 0x8);
}
i32 get_comm_apply_count() { return running() ? link_state.apply_count : 0; }
u32 get_comm_timestamp() { return running() ? link_state.partner.timestamp : 0; }
void set_comm_stat(u32 bits) {
  if (!running()) return;
  if (bits == 0)
    link_state.stat = 0;
  else
    link_state.stat |= bits;
}
void clr_comm_stat(u32 bits) {
  if (running()) link_state.stat &= ~bits;
}
bool is_comm_stat_others(u32 bits) {
  return is_link_available() && link_state.others > 0 && (link_state.others_stat & bits) != 0;
}
i32 get_comm_machine_id() { return running() ? link_state.partner.machine_id & 0xF : 0; }
i32 get_comm_machine_color() { return running() ? (u8(link_state.partner.machine_id) >> 4) & 0xF : 0; }
float get_comm_switch_analog(i32, i32 action) {
  if (!running() || action < 6 || action > 8) return 0.0f;
  return link_state.partner.analog[action - 6];
}
i32 get_comm_stage_id() { return running() ? link_state.partner.stage_id : 0; }
i32 get_comm_game_level() { return running() ? link_state.partner.game_level : 0; }
bool get_comm_player_position(Vector3f* out) { return copy3(link_state.partner.pos, out); }
bool get_comm_player_rotation(Vector3f* out) { return copy3(link_state.partner.rot, out); }
bool get_comm_player_speed(Vector3f* out) { return copy3(link_state.partner.spd, out); }
bool get_comm_player_trip(Vector3f* out) { return copy3(link_state.partner.trip, out); }
bool get_comm_player_proceed(float* out) { return copy1(link_state.partner.proceed, out); }
bool get_comm_player_counter(float* out) { return copy1(link_state.partner.counter, out); }
bool get_comm_player_camera(Vector3f* pos, Vector3f*) { return copy3(link_state.partner.cam_pos, pos); }
bool get_comm_camera_position(Vector3f* out) { return copy3(link_state.partner.cam_pos, out); }

bool set_comm_request_busy(bool on) {
  if (!running()) return false;
  link_state.request_busy = on;
  return true;
}
bool is_comm_request_busy() { return !running() || link_state.request_busy; }

bool req_comm_data(i32 req) { return req_comm_data(req, 0); }
bool req_comm_data(i32 req, UD32 param) {
  if (!running()) return false;
  if (req == -1) {
    link_state.answer_req = -1;
    link_state.answer_value = 0;
  } else {
    link_state.req = req;
    link_state.req_param = param;
  }
  return true;
}
bool get_comm_data(UD32* value, i32 req) {
  if (!running()) return false;
  if (req != -1 && link_state.answer_req != req) return false;
  if (value) *value = link_state.answer_value;
  return true;
}
bool get_comm_data(UD32* value, i32 req, UD32 param) {
  if (!running() || link_state.answer_param != param) return false;
  return get_comm_data(value, req);
}
