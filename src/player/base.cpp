/*
 * Keeps one shared base frame and a running trip vector, adds the frame's speed to both on each
 * step, and copies them out through getters that skip a null pointer.
 */
#include "player/base.h"

namespace {
BaseFrame base{};
Vector3f trip{};
}  // namespace

void set_base_frame(const BaseFrame& f) { base = f; }
void step_base_frame() {
  base.position += base.speed;
  // set_base_frame leaves trip alone, so moving the frame elsewhere does not change the distance
  // summed so far.
  trip += base.speed;
}

void get_base_position(Vector3f* out) {
  if (out) *out = base.position;
}
void get_base_rotation(Vector3f* out) {
  if (out) *out = base.rotation;
}
void get_base_offset(Vector3f* out) {
  if (out) *out = base.offset;
}
void get_base_speed(Vector3f* out) {
  if (out) *out = base.speed;
}
void get_player_trip(Vector3f* out) {
  if (out) *out = trip;
}
float get_player_speed_ratio() { return 0.0f; }
void get_player_yaw_pitch_roll(float* yaw, float* pitch, float* roll) {
  if (yaw) *yaw = 0.0f;
  if (pitch) *pitch = 0.0f;
  if (roll) *roll = 0.0f;
}
float get_player_altitude_change() { return 0.0f; }
bool is_player_kalder_mode() { return false; }
