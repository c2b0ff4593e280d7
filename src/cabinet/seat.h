// The moving seat's work, its motor driver link and its position control,
// shared by cabinet.cpp (task, condition, suspension, emergency, messages),
// seat_driver.cpp (frames, answers, handshake, driver sequences) and
// seat_control.cpp (action states, position law, correction, trim).
#pragma once
#include "cabinet/cabinet.h"
#include "core/types.h"
#include "io/io_serial.h"
#include "render/aet.h"

struct tag_SwData;
class Smcp;

// What the seat reads and drives; tests put a model of the seat here.
struct CabinetEnv {
  const tag_SwData* (*switch_jvs)(int port);  // the I/O board's view
  void (*set_output)(u8 bits);
  void (*clr_output)(u8 bits);
  int (*send_serial)(const void* bytes, int n);
  int (*recv_serial)(void* byte, int n);
  int (*recv_serial_size)();
  // When the port took the first and the last byte of what was queued;
  // false while some of it waits.
  bool (*serial_sent)(SerialStamp* first, SerialStamp* last);
  u32 (*power_on_timer)();
  int (*main_mode)();
  bool (*credit_deposit)();
  bool (*cabinet_moving)();
  bool (*superdeluxe)();
  int (*set_io_error)(int code);
  void (*countup_emergency)();
  void (*countup_sensor_stop)();
  void (*countup_sensor_respond)();
  void (*request_sound)(int code);
  void (*message_layouts)(bool load);  // the layout set of the message frame
  Smcp* (*smcp_client)();  // the simulator client the task drives, null for none
};
const CabinetEnv& cabinet_default_env();
void set_cabinet_env(const CabinetEnv* env);  // null: the real calls
const CabinetEnv& cabinet_env();

struct MotorOffset {
  i16 limit, max, min;
  i8 limit_sensor;
  u8 lmt_over_vol, lmt_down_vol;
  i8 limit_max_sensor;
  i32 limit_max_timer, max_timer, lmt_timer;
  float limit_ave;
  u32 limit_check_count;
  i32 limit_check_intvl;
};

// Bits of CabinetWork::flag.
enum : u32 {
  CF_ENABLE = 1u << 0,
  CF_STOP = 1u << 1,
  CF_ABORT = 1u << 2,
  CF_INITIALIZE0 = 1u << 3,
  CF_INITIALIZE1 = 1u << 4,
  CF_INITIALIZED = 1u << 5,
  CF_ACTIVE = 1u << 8,
  CF_PAUSE = 1u << 9,
  CF_EMERGENCY = 1u << 10,
  CF_SENT = 1u << 11,
  CF_RESPONSE = 1u << 12,
  CF_RESPONSE_ERROR = 1u << 13,
  CF_MODE_CHANGED = 1u << 14,
  CF_RELEASE = 1u << 16,
  CF_CLEAR_EMERGENCY = 1u << 17,
  CF_COMM_ERROR = 1u << 18,
  CF_TESTMODE = 1u << 19,
  CF_DEBUG = 1u << 20,
  CF_ADJUST = 1u << 21,
  CF_LIMIT_L = 1u << 22,
  CF_LIMIT_R = 1u << 23,
  CF_SEATBELT = 1u << 24,
  CF_SENSOR_L = 1u << 25,
  CF_SENSOR_R = 1u << 26,
  CF_SENSOR_F = 1u << 27,
  CF_SENSOR_B = 1u << 28,
  CF_SENSOR_LRFB = 1u << 29,
  CF_CENTER = 1u << 31,
  CF_SENSORS = CF_SENSOR_L | CF_SENSOR_R | CF_SENSOR_F | CF_SENSOR_B,
};

enum {
  CAB_MODE_INITIALIZE = 0,
  CAB_MODE_LIMIT_CHECK,
  CAB_MODE_ACTION,
  CAB_MODE_EMERGENCY,
  CAB_MODE_CENTERING,
  CAB_MODE_RESTART,
  CAB_MODE_TEST,
  CAB_MODE_RETRY,
  CAB_MODE_ERROR,
  CAB_MODE_IDLE,
};

enum { CAB_ERROR_COMM = -104, CAB_ERROR_ALARM1 = -105, CAB_ERROR_ALARM2 = -106, CAB_ERROR_ALARM3 = -107,
       CAB_ERROR_LIMIT = -108 };

struct CabinetWork {
  u32 flag;
  // Mode machine.
  i32 mode, mode_last, step, stat, wait, timer, intvl, move_intvl, set_center_timer, error, retry, timeout,
      counter;
  u8 sensor_timer[4];
  i32 stop_mode;
  // Suspension.
  i32 suspend_stat, suspend_factor;
  bool suspend_recovered, suspend_locking;
  i32 suspend_timer;
  // Driver link.
  u8 response[4];
  i32 response_count, response_data, response_id, response_timer, notresponse_timer, send_count, recv_count,
      alarm, alarm_mask, send_timer;
  SerialStamp send_end;  // when the port took the last byte of the last frame sent
  bool send_queued;      // some of that frame still waits in the port's send ring
  u8 code, dat0, dat1;
  i32 cmd_stat, cmd_wait, cmd_retry;  // cmd_stat: 0 to send, 1 sent, 2 resend due after the window
  SerialStamp cmd_start;              // when the port took the first byte of its last send
  // Seat control.
  float gradient, speed;
  i32 direction;
  u16 volume, volume_last;
  i16 volume_speed;
  u16 volume_intvl_last;
  i16 volume_intvl_speed, volume_intvl, volume_speed_max, volume_speed_max_timer;
  i32 volume_ave_count, volume_ave_index;
  i16 volume_ave_hist[64];
  float volume_ave;
  u8 center, center_first, volume_llmt, volume_rlmt, volume_lmax, volume_rmax;
  i32 center_timer;
  float volume_gradient, volume_overshoot;
  i32 adjust_timer, adjust_intvl;
  i8 adjust_volume_diff;
  i32 adjust_dir_change;
  bool overshoot_brake;
  i32 overshoot_brake_timer;
  float overshoot_gradient;
  bool adjust_exec;
  u8 rofs_limit, lofs_limit, rofs_limit_calib, lofs_limit_calib;
  i32 neutral_timer;
  bool neutral_ended;  // a neutral spell of a second or more ended this frame
  MotorOffset motor_offset_r, motor_offset_l;
  i32 attrition, attr_time;
  u8 position, position_last, position_adjust;
  i8 center_offset;
  i32 center_offset_point;
  u8 torque_search;
  i32 vib_duration;
  // Messages.
  i32 message, message_req, message_timer, message_duration, message_lines;
  AetHandle aeth;
  i32 chk_msg_step, chk_msg_btn_timer;
  bool chk_msg_success;
  // Game interface.
  u32 check_mode;
  i32 test_action, test_action_req, test_action_step;
  bool test_action_running;
  i32 test_action_last;
  i32 auto_centering_timer;
  bool centering_completed;
  u16 swd_vol[3];
  i32 servo_switch_intvl, locking_wait;
  i16 mon_pos;
  bool limit_timeout_logged;
  char status_line[160];  // the last status line logged
  // Motion simulator: the task drives the client smcp_client() gives while
  // smcp is set (taken at the start).
  bool smcp;
  i32 smcp_stat, smcp_stat_req, smcp_stat_last, smcp_step, smcp_wait, smcp_exit_wait;
};

constexpr int kSeatMessages = 16;
const char* cabinet_message_text(int index, bool japanese);

CabinetWork* get_cabinet_work();  // null without the task or the seat

// The task's functions.
void init_cabinet(void* work);
void ctrl_cabinet(void* work);
void dest_cabinet(void* work);
void disp_cabinet(void* work);
void set_cabinet_mode(CabinetWork* w, int mode);
void set_cabinet_message(CabinetWork* w, int index, int duration = 0);
// The message frame's shared steps: take the requested message, then run it.
void take_cabinet_message_request(CabinetWork* w);
void tick_cabinet_message(CabinetWork* w);

// The simulator's sequencing in place of the seat (cabinet_smcp.cpp).
Smcp* cabinet_smcp(const CabinetWork* w);  // the client while one is held
Smcp* smcp_sequence_client();  // the default: the network task's, when KZR_SMCP_SEQUENCE=1 asks
void ctrl_cabinet_smcp(CabinetWork* w, Smcp* c);

// Driver link.
void make_motor_frame(u8 code, u8 dat0, u8 dat1, u8 out[4]);
bool send_motor_frame(CabinetWork* w, u8 code, u8 dat0, u8 dat1);  // false while one is outstanding
void send_motor_position(CabinetWork* w);
void send_motor_status_poll(CabinetWork* w);
void reset_motor_position(CabinetWork* w);
void set_motor_command(CabinetWork* w, u8 code, u8 dat0, u8 dat1);
int check_motor_command(CabinetWork* w);
// One command of a sequence step: set on its first call, then driven; 1
// acknowledged, -1 failed (error -104 set), 0 pending.
int run_motor_command(CabinetWork* w, u8 code, u8 dat0, u8 dat1);
void recv_motor_response(CabinetWork* w);
bool ctrl_cabinet_initialize(CabinetWork* w);
bool ctrl_cabinet_limit_check(CabinetWork* w);
bool ctrl_cabinet_restart(CabinetWork* w);
bool ctrl_cabinet_testmode(CabinetWork* w);
bool ctrl_cabinet_error(CabinetWork* w);

// Position control.
void clear_motor_offset(MotorOffset* o, int value);
void calc_motor_position(CabinetWork* w);
void ctrl_motor_offset(const CabinetWork* w, MotorOffset* o, float demand, bool sensor, u8 end);
bool adjust_motor_position(CabinetWork* w, int steps, float seconds);
void reset_motor_adjust(CabinetWork* w);
u8 seat_motor_position(const CabinetWork* w);  // the motor position of the seat's present place
void update_motor_center_offset(CabinetWork* w);
u8 add_motor_trim(u8 position, i32 trim);
void check_cabinet_overshoot(CabinetWork* w);
bool check_cabinet_auto_centering(CabinetWork* w, bool initialize);
void ctrl_cabinet_action(CabinetWork* w);
bool ctrl_cabinet_centering(CabinetWork* w);
