// The motion-seat cabinet task, and its sequencing of the large cabinet's
// motion simulator. While the cabinet task is not running every call does
// nothing and the queries answer as a cabinet without a seat.
#pragma once
#include "core/types.h"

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

// The motion simulator, through the network task's client. The cabinet task
// drives it only when KZR_SMCP_SEQUENCE=1 hands it the client; otherwise
// these do nothing.
void smcp_cabinet_enter_game();
void smcp_cabinet_enable_driving();
void smcp_cabinet_start_game();
void smcp_cabinet_stop_game();
void smcp_cabinet_exit_game();
bool is_smcp_cabinet_exit_wait();
