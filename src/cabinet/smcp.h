// The motion simulator client of the large moving cabinet: a TCP client of
// the simulator's controller that sends 48-byte packets (a command byte, a
// time stamp and the aircraft's motion values) and reads back a 32-bit status
// word. The network task holds one and ticks it every frame. Every socket
// call is non-blocking and polled with a zero time-out, so an absent or stuck
// controller never holds up a frame.
#pragma once
#include <cstddef>

#include "core/types.h"

enum {
  SMCP_PACKET_SIZE = 48,
  SMCP_CMD_NONE = 0,
  SMCP_CMD_ENTER_GAME,
  SMCP_CMD_ENABLE_DRIVING,
  SMCP_CMD_START_GAME,
  SMCP_CMD_STOP_GAME,
  SMCP_CMD_EXIT_GAME,
  SMCP_CMD_STATUS,
  SMCP_CMD_STATUS2,
  SMCP_CMD_MAX,
  SMCP_ERR_NONE = 0,
  SMCP_ERR_CONNECT = 3,
  SMCP_ERR_SEND = 6,
};

// Status word bits.
enum : u32 {
  SMCP_POS_MASK = 0x3,
  SMCP_POS_STOP = 0,
  SMCP_POS_MOVING = 1,
  SMCP_POS_INITIAL = 2,
  SMCP_POS_NEUTRAL = 3,
  SMCP_ST_NORMAL = 1u << 2,
  SMCP_ST_DRIVING = 1u << 3,
  SMCP_ST_SERVO_ERROR = 1u << 4,
  SMCP_ST_COMM_ERROR = 1u << 5,
  SMCP_ST_SENSOR = 1u << 8,
  SMCP_ST_MOTION_STOP = 1u << 9,
  SMCP_ST_SEATBELT = 1u << 10,  // the belt is not fastened
};

// The command byte of each command number.
extern const u8 smcp_command_header_table[SMCP_CMD_MAX];

struct SmcpPacket {
  u8 header;
  float timestamp;
  float fdata[6];  // trip x, y, z; rotation about z, x, y in degrees
  float extra[4];  // stick x, stick y, power, the player's event bits (a 32-bit word kept bit for bit)
};
// The wire form: little-endian, field by field.
void write_smcp_packet(const SmcpPacket& p, u8 out[SMCP_PACKET_SIZE]);
bool read_smcp_packet(const u8* in, size_t n, SmcpPacket* p);

class Smcp {
 public:
  int sd;
  char host[256];
  u16 port;
  i32 stat;  // 0 idle, 1 connect, 2 wait for it, 3 connected, 4 reconnect, 5 connection failed
  i32 error;
  i32 status;
  i32 timeout;
  i32 reconnect_timer;
  u32 timestamp;
  i16 command, req_cmd;
  u32 check_time_last;
  i32 cmd_req;
  i32 cmd_req_flag;
  SmcpPacket packet;
  // Bytes of the status word being read: words are counted from the start of
  // the connection, so a word split over reads is put together.
  u8 word[4];
  i32 word_fill;

  void init();
  int init(const char* host, u16 port);
  int open(const char* host, u16 port);
  int connect(const char* host, u16 port, bool nonblocking);
  int wait_connect();
  void close();
  void dest() { close(); }
  void ctrl(int frames);
  int send();
  int recv();

  i32 get_status() const { return status; }
  bool is_connected() const { return stat == 3; }
  u32 position() const { return u32(status) & SMCP_POS_MASK; }
  bool is_pos_stop() const { return position() == SMCP_POS_STOP; }
  bool is_pos_moving() const { return position() == SMCP_POS_MOVING; }
  bool is_pos_initial() const { return position() == SMCP_POS_INITIAL; }
  bool is_pos_neutral() const { return position() == SMCP_POS_NEUTRAL; }
  bool bit(u32 b) const { return (u32(status) & b) != 0; }
  bool is_normal() const { return bit(SMCP_ST_NORMAL); }
  bool is_driving() const { return bit(SMCP_ST_DRIVING); }
  bool is_error_occured() const {
    return bit(SMCP_ST_SERVO_ERROR) || bit(SMCP_ST_COMM_ERROR) || error != SMCP_ERR_NONE;
  }
  bool is_sensor_detection() const { return bit(SMCP_ST_SENSOR); }
  bool is_io_sensor_detection() const { return bit(SMCP_ST_SENSOR); }
  bool is_motion_stop() const { return bit(SMCP_ST_MOTION_STOP); }
  bool is_seatbelt() const { return bit(SMCP_ST_SEATBELT); }
  bool is_io_seatbelt() const { return bit(SMCP_ST_SEATBELT); }

  void set_airplane_param(const float* v);
  void set_extra_param(const float* v);
  void set_camera_param(const float*) {}

  void enter_game() { request(SMCP_CMD_ENTER_GAME); }
  void enable_driving() { request(SMCP_CMD_ENABLE_DRIVING); }
  void start_game() { request(SMCP_CMD_START_GAME); }
  void stop_game() { request(SMCP_CMD_STOP_GAME); }
  void exit_game() { request(SMCP_CMD_EXIT_GAME); }
  void query_status_code() { request(SMCP_CMD_STATUS); }

  void disp() const;

 private:
  void request(int cmd) { cmd_req_flag |= 1 << cmd; }
  bool new_socket();
  void take_bytes(const u8* b, int n);
};

const char* smcp_position_name(u32 position);
