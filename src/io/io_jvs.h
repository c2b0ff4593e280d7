// The game's JVS I/O module: nodes, raw ports 0 and 1 with a calibrated stick
// and throttle, coins to the credit library, coin-counter events and the
// general-output byte.
#pragma once
#include "core/types.h"
#include "io/io.h"
#include "kxlib/kx_jvs.h"
#include "kxlib/kx_util.h"

struct tag_JvsNode {
  u8 id;
  KX_JVS_REQ cmd_req;
  KX_JVS_ACK cmd_ack;
  KX_JVS_NODE_INFO info;
  bool has_info;
  bool requested;
  bool updated;
  u8 system;
  u8 digital[2][2];
  i16 analog[8];
  u8 output;
  KX_TIME req_time;
  // The frames of the requests still waiting for their answer, oldest first
  // (the library answers a node's requests in the order they were sent).
  u32 waiting[64];
  int waiting_first, waiting_count;
};

struct tag_JvsVolWork {
  bool initialized;
  i16 axis_x0_min, axis_x0_max, axis_x0_ctr, axis_x0_mgn, axis_x0_mgo;
  i16 axis_y0_min, axis_y0_max, axis_y0_ctr, axis_y0_mgn, axis_y0_mgo;
  i16 axis_x1_min, axis_x1_max, axis_x1_ctr, axis_x1_mgn, axis_x1_mgo;
};

struct tag_JvsWork {
  bool initialized;
  int nodes;
  tag_JvsNode node[2];
  tag_InputSwitch is[4];
  tag_JvsVolWork volwork[4];
  int primary, secondary;
  int error;
  // Consecutive frames whose request some node failed to answer, counted as
  // each frame's outcome becomes known: at its answer, or when the library
  // gives the request up (an answer may come a frame or two late).
  int error_frame;
  u32 frame;          // frames sent
  u32 counted_frame;  // frames up to this one are in error_frame
  bool frame_failed[64];
  bool event_held;
  u32 event[4];  // the credit event waiting for room in a request
};

constexpr int JVS_MAX_NODES = 2;
constexpr long JVS_RECV_WAIT_US = 15000;
constexpr int JVS_ERROR_FRAMES = 15;

void init_io_jvs();
void dest_io_jvs();
void ctrl_io_jvs();
void send_io_jvs_process();
void recv_io_jvs_process();
// This frame's JVS input of a port (never null; zero when no node).
const tag_InputSwitch* get_io_jvs_input(int port);
bool get_io_jvs_input(int port, tag_InputSwitch* copy);
bool is_jvs_connected();
void set_jvs_general_output(u8 bits);
void clr_jvs_general_output(u8 bits);
u8 get_jvs_general_output();
int get_jvs_error();
void set_jvs_error(int code);
// The JVS error code (0 = none).
int get_io_jvs_error();
void apply_calibration_parameter();
// Hands the start-up's node-to-player distribution to the credit library again.
void set_jvs_credit_distribution();
const tag_JvsWork* get_jvs_work();
// Maps one calibrated axis value to -1..1 (a side whose span is not positive maps to 0).
float jvs_map_axis(i16 v, i16 min, i16 max, i16 ctr, i16 mgn, i16 mgo);
