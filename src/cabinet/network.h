// The network task: links this cabinet with one other cabinet and exchanges
// the link record with it every frame (UDP port 4756), finds the other
// cabinet through the discovery server, keeps the shared clock and the
// latency, and holds the status words, timing words and request channel the
// game reads and writes. Every call answers its empty value (false, 0,
// nothing written) while the task is not running.
#pragma once
#include "cabinet/link_record.h"
#include "cabinet/link_server.h"
#include "cabinet/smcp.h"
#include "core/types.h"
#include "core/vecmath.h"

enum {
  NET_BLOCK_MAX = 16,
  NET_STILL_BLOCKS = 4096,  // datagrams read at most in the frame after a standstill
  NET_ERR_NONE = 0,
  NET_ERR_SETUP = 1,
  NET_ERR_CLASH = 2,
  NET_ERR_TIMEOUT = 3,
  NET_ERR_VERSION = 4,
  NET_ERR_LOST = 5,
};

// Why a received block was not applied; each reason is counted.
enum NetDrop { NET_DROP_SIZE, NET_DROP_CRC, NET_DROP_ID, NET_DROP_FOREIGN, NET_DROP_STALE, NET_DROP_MAX };

// The game-data socket: one block to send, a ring of 16 received blocks,
// each kept with its length and source.
struct Socket {
  u16 port;
  char host[256], ip[16];
  u32 host_addr;
  char dest[16];
  u32 dest_addr;
  int sd = -1;
  int block_size;
  u8 send_buff[COMM_DATA_SIZE];
  bool send_req;
  u8 recv_buff[NET_BLOCK_MAX][COMM_DATA_SIZE];
  int recv_len[NET_BLOCK_MAX];
  u32 recv_src[NET_BLOCK_MAX];
  int recv_index, recv_count, recv_size;
  bool exit_req;
  platform::NetIo* io;

  bool open(platform::NetIo* net, const char* host, u16 port, int mode, const char* dest, int size);
  void close();
  bool recv();
  // The oldest block: its bytes (at most size), length and source; returns
  // the blocks held before (0: none).
  int get_recv_data(void* data, int size, int* len, u32* src);
  void set_send_data(const void* data, int size);
  bool send();
  void set_dest_addr(const char* text);
};

struct NetworkTask {
  bool enable, disable, master, autoconnect, communication;
  Socket socket;
  i32 timer, id, rival;
  CommData comm_data[LINK_MAX];
  CommData* datap;
  bool fresh[LINK_MAX];  // a record was applied from that cabinet since it was linked
  i32 apply_count;
  u32 recv_count;
  u32 comm_stat, sync_stat, skip_autoscene;
  i32 timing, timing_update_intvl;
  u32 timing2, master_timing;
  i32 req_cmd, res_cmd, ack_cmd;
  UD32 req_param, res_param, ack_value, ack_param;
  bool req_cmd_flag;
  u32 synctime;
  i32 stat, wait, error;
  LinkServer link_server;
  LinkInfo link;
  i32 latency;
  // The rival's address when the liveness check let it go in a game (0
  // none): its records from there link it again.
  u32 lost_addr;
  // The link is back after such a silence and its game data are held off
  // until a record of the rival that echoes one of this cabinet's since the
  // link (timestamp held_from on) shows both at one point of the game.
  bool held;
  u32 held_from;
  u32 dropped[NET_DROP_MAX];
  const LinkGame* game;
  Smcp smcp;  // the motion simulator client, ticked whether the link is on or not
};

struct NetworkSetup {
  int id;            // link id: 0 master, 1 slave
  int ifno;          // 0: eth0 gets the cabinet address; 1: eth1 keeps its own
  bool configured;   // the link is set on
  bool test_mode;    // the link stays off
  platform::NetIo* io;
  const LinkGame* game;
  bool smcp = false;              // the motion simulator is in use
  const char* smcp_host = nullptr;  // its controller (dotted IPv4); null: 192.168.32.(220 + id)
  u16 smcp_port = 0;              // 0: 4758
};

// The task's steps on one cabinet's work; tests run two cabinets with them.
void init_network(NetworkTask* w, const NetworkSetup& s);
void ctrl_network(NetworkTask* w, u32 elapsed_us);
void dest_network(NetworkTask* w);
void update_commdata(NetworkTask* w);
void apply_commdata(NetworkTask* w, const CommData* rec);
bool net_link_available(const NetworkTask* w);
// connect_network on a task's work.
int net_connect(NetworkTask* w);
bool net_stat_others(const NetworkTask* w, u32 bits);
void net_latency_sample(LinkStat* s, i32 sample);

// The resident task (id TID_NETWORK), and its work while it runs.
void entry_task_network();
NetworkTask* get_network_task();
Smcp* get_smcp();  // the task's motion simulator client, null while the task is not running
// The aircraft's values for the simulator's next packet (six and four floats).
void set_smcp_airplane_param(const float* v);
void set_smcp_extra_param(const float* v);

bool is_network_enable();
bool is_link_available();
int connect_network();  // the link state; from 4 or 5 linking starts again
void disconnect_network();
void set_network_auto_connect(bool on);
void enable_network_communication(bool on);  // on also ends a hold after a silence
void disable_network(bool on);
int get_network_error();
int get_latency();
u32 get_network_synctime();

bool is_comm_master();
bool is_comm_slave();
void set_comm_stat(u32 bits);
void clr_comm_stat(u32 bits);
bool is_comm_stat(u32 bits);
bool is_comm_stat_others(u32 bits);
void set_comm_sync_stat(u32 bits);
void clr_comm_sync_stat(u32 bits);
bool is_comm_sync_stat(u32 bits);
bool is_comm_sync_stat_others(u32 bits);
bool is_comm_game();
bool is_comm_game_acceptable();
bool is_comm_game_available();

// The shared countdown (frames) and time target (microseconds left, 0 or
// less once passed).
bool set_comm_timing(int frames);
i32 get_comm_timing();
bool set_comm_timing2(int frames);
i32 get_comm_timing2();

void set_comm_skip_autoscene(u32 bits);
void clr_comm_skip_autoscene(u32 bits);
u32 get_comm_skip_autoscene();

// The rival's last kept record.
u32 get_comm_timestamp();
i32 get_comm_apply_count();
int get_comm_main_mode();
int get_comm_adv_count();
i32 get_comm_machine_id();
i32 get_comm_machine_color();
float get_comm_switch_analog(i32 port, i32 action);
i32 get_comm_stage();
i32 get_comm_route();
i32 get_comm_stage_id();
i32 get_comm_stage_id_next();
i32 get_comm_game_level();
i32 get_comm_stage_winner();
bool get_comm_player_position(Vector3f* out);
bool get_comm_player_rotation(Vector3f* out);
bool get_comm_player_speed(Vector3f* out);
bool get_comm_player_trip(Vector3f* out);
bool get_comm_player_proceed(float* out);
bool get_comm_player_counter(float* out);
bool get_comm_player_camera(Vector3f* pos, Vector3f* rot);
bool get_comm_camera_position(Vector3f* out);
bool get_comm_trail_info(TrailInfo* out);
u32 get_comm_playtime_total();

// The request channel: one request and one answer per record.
bool set_comm_request_busy(bool on);
bool is_comm_request_busy();
bool req_comm_data(i32 req);
bool req_comm_data(i32 req, UD32 param);
i32 get_comm_data(UD32* value);
bool get_comm_data(UD32* value, i32 req);
bool get_comm_data(UD32* value, i32 req, UD32 param);
UD32 get_req_value(i32 cmd, UD32* value, UD32 param);
