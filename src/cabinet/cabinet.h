// The motion-seat cabinet task and the motion simulator client's packet.
// While the cabinet task is not running every call does nothing and the
// queries answer as a cabinet without a seat.
#pragma once
#include "core/types.h"

// The values the next simulator packet carries.
typedef struct tag_SmcpPacket {
  float airplane[6];  // trip X, Y, Z; rotation about Z, X, Y in degrees
  float extra[4];     // stick X, stick Y, power, status bits (bit pattern of a 32-bit integer)
  u32 frames;         // packets filled so far
} SmcpPacket;

void entry_task_cabinet();

// Check mode bits (set_cabinet_check_mode).
enum : u32 {
  CABINET_CHECK_SENSOR_MSG = 0x1,     // message 0 while a sensor reacts, seat locked
  CABINET_CHECK_BELT_MSG = 0x2,       // message 3 while the belt is open, seat locked
  CABINET_CHECK_BELT_STOP = 0x8,      // an open belt stops the seat
  CABINET_CHECK_MOTION_STOP = 0x10,   // MOTION-STOP stops the seat
  CABINET_CHECK_UNFASTEN_MSG = 0x80,  // message 15 while the belt is fastened, seat locked
  CABINET_CHECK_SENSOR_SUSPEND = 0x100,
  CABINET_CHECK_BELT_SUSPEND = 0x200,
  CABINET_CHECK_BOOKKEEP = 0x400,
};

// The seat's controls.
void start_cabinet();
void stop_cabinet();
void abort_cabinet();
void set_cabinet_active(bool on);
void set_cabinet_cancel();
void set_cabinet_pause(bool on);
void set_cabinet_check_mode(u32 bits);
void clr_cabinet_check_mode(u32 bits);  // 0 clears all
void set_cabinet_emergency();
void clear_cabinet_emergency();
void set_cabinet_testmode(bool on);   // the test menu owns the seat
void set_cabinet_release(bool on);    // the seat's lock
void set_cabinet_test_action(int n);  // 1 up, 2 down, 3 to the centre, 4 to the gradient, 5 release
bool chk_cabinet_test_action(int n);  // an action runs and n is 0 or the running one
void wait_cabinet_locking(int frames);
void set_cabinet_debug(bool on);
void restart_cabinet_for_debug(bool go);
void set_cabinet_gradient(float grad, float speed);
void set_cabinet_vibration(i32 level, i32 duration);

// The seat's state. now: the sensors' present state, else the debounced one.
bool is_cabinet_sensor_respond(bool now);
bool is_cabinet_seatbelt_fastened();
bool is_cabinet_error();
bool is_cabinet_initialized();
bool is_cabinet_available();
int get_cabinet_status();

const SmcpPacket* get_smcp_packet();
void set_smcp_airplane_param(const float* v);
void set_smcp_extra_param(const float* v);
