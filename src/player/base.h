// The moving base frame and the player's flight values the stage world reads.
// The flight model is not built yet: the base frame stands where it was last
// put (set_base_frame, by a driver such as a test or a development viewer) and
// the player values are those of level flight at normal speed.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

struct BaseFrame {
  Vector3f position, rotation, offset, speed;
};
// Replaces the base frame; the speed is added to the position once per control pass.
void set_base_frame(const BaseFrame& f);
void step_base_frame();

void get_base_position(Vector3f* out);
void get_base_rotation(Vector3f* out);
void get_base_offset(Vector3f* out);
void get_base_speed(Vector3f* out);
void get_player_trip(Vector3f* out);
float get_player_speed_ratio();
void get_player_yaw_pitch_roll(float* yaw, float* pitch, float* roll);
float get_player_altitude_change();
bool is_player_kalder_mode();
