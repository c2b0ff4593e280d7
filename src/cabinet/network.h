// The cabinet link task and what the game reads of the partner's record.
// Every call answers its empty value (false, 0, nothing written) while the
// link task is not running; the link exchange is not built yet, so the
// partner side is the stand-in record below, which tests fill.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

typedef u32 UD32;

// The fields of the partner's status record that the game reads.
typedef struct tag_CommData {
  u32 timestamp;
  u32 stat;
  i8 stage_id;
  i8 machine_id;  // aircraft in the low four bits, colour in the high four
  i8 game_level;
  float proceed, counter;
  float analog[3];  // stick X, stick Y, throttle
  float pos[3], rot[3], spd[3], trip[3], cam_pos[3];
} CommData;

// The link's state: own status word, the partner's last accepted record and
// the request channel.
typedef struct tag_CommLinkState {
  bool available;   // connected, exchanging, a record accepted, communication on
  i32 others;       // number of other cabinets
  u32 stat;         // this cabinet's status word
  u32 others_stat;  // the other cabinet's
  i32 apply_count;
  CommData partner;
  bool request_busy;
  i32 req;  // question in the outgoing record
  UD32 req_param;
  i32 answer_req = -1;  // the partner's last answer: code, parameter, value
  UD32 answer_param, answer_value;
} CommLinkState;

void entry_task_network();

// The link to the other cabinet, as the modes use it.
bool is_network_enable();
bool is_link_available();
void connect_network();
void enable_network_communication(bool on);
void disable_network(bool on);
int get_network_error();
// The partner's last known main mode and attract counter.
int get_comm_main_mode();
int get_comm_adv_count();
// The own synchronisation word and the partner's copy of its own.
void set_comm_sync_stat(u32 bits);
void clr_comm_sync_stat(u32 bits);
bool is_comm_sync_stat_others(u32 bits);
// The shared time target: frames ahead; microseconds left (0 or less: passed).
bool set_comm_timing2(int frames);
// This cabinet's cut-scene skip word and the partner's copy (0: not linked yet).
void set_comm_skip_autoscene(u32 word);
u32 get_comm_skip_autoscene();
i32 get_comm_timing2();
CommLinkState* get_comm_link_state();
void reset_comm_link_state();

bool is_comm_game();
i32 get_comm_apply_count();
u32 get_comm_timestamp();
void set_comm_stat(u32 bits);
void clr_comm_stat(u32 bits);
bool is_comm_stat_others(u32 bits);
i32 get_comm_machine_id();
i32 get_comm_machine_color();
float get_comm_switch_analog(i32 port, i32 action);
i32 get_comm_stage_id();
i32 get_comm_game_level();
bool get_comm_player_position(Vector3f* out);
bool get_comm_player_rotation(Vector3f* out);
bool get_comm_player_speed(Vector3f* out);
bool get_comm_player_trip(Vector3f* out);
bool get_comm_player_proceed(float* out);
bool get_comm_player_counter(float* out);
bool get_comm_player_camera(Vector3f* pos, Vector3f* rot);
bool get_comm_camera_position(Vector3f* out);
bool set_comm_request_busy(bool on);
bool is_comm_request_busy();
bool req_comm_data(i32 req);
bool req_comm_data(i32 req, UD32 param);
bool get_comm_data(UD32* value, i32 req);
bool get_comm_data(UD32* value, i32 req, UD32 param);
