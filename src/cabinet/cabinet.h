// The motion-seat cabinet task and the motion simulator client's packet.
// While the cabinet task is not running every call does nothing.
#pragma once
#include "core/types.h"

// The values the next simulator packet carries.
typedef struct tag_SmcpPacket {
  float airplane[6];  // trip X, Y, Z; rotation about Z, X, Y in degrees
  float extra[4];     // stick X, stick Y, power, status bits (bit pattern of a 32-bit integer)
  u32 frames;         // packets filled so far
} SmcpPacket;

void entry_task_cabinet();

// The moving seat, as the start-up uses it. now: the sensors' present state,
// else the latched reaction.
bool is_cabinet_sensor_respond(bool now);
void start_cabinet();
void abort_cabinet();
bool is_cabinet_error();
bool is_cabinet_initialized();
const SmcpPacket* get_smcp_packet();
void set_smcp_airplane_param(const float* v);
void set_smcp_extra_param(const float* v);
// The motion seat is not built: it is never in its action state, so these
// change nothing yet.
void set_cabinet_gradient(float grad, float speed);
void set_cabinet_vibration(i32 level, i32 duration);
