// The player query interface: what every other module reads of the seats.
// Without a seat argument a function works on the current seat; a seat of -1
// is the current seat, other seats are clamped to 0..1; null outputs are skipped.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

// Gives other modules access to the seats without showing them the Player record. Values are
// copied out through pointers or returned directly, while the name and the score are handed out as
// pointers into the record itself. The score type is only forward declared, so a caller that reads
// its fields needs the full definition.
struct tag_Score;

u32 get_player_game_status(int pid);
bool is_player_in_game(int pid);
bool is_player_in_continue(int pid);
// The number is stored as given, even when out of range; get_machine_plane wraps it only when
// looking up the table.
void set_player_machine(int pid, int machine);
int get_player_machine(int pid);
void set_player_machine_color(int pid, int color);
int get_player_machine_color(int pid);
int get_machine_plane(int machine);
int get_machine_color(int color);
int get_player_acid();
int get_player_remains(int pid);
void set_player_remains(int pid, int n);
int get_player_vital(int pid);
void set_player_vital(int pid, int v);
// The text lives in the seat's record, so a later set_player_name changes what this pointer shows.
const char* get_player_name(int pid);
void set_player_name(int pid, const char* name);
tag_Score* get_player_score(int pid);
void set_player_advertise_playable(bool on);
void set_player_information_disable(int level);
int get_player_information_disable();
void set_player_find(bool on);
bool is_player_find();

// Machine states.
bool is_player_entried(int pid);
bool is_player_damage(int pid);
bool is_player_muteki(int pid);
bool is_player_crashed(int pid);
bool is_player_hit_field();
int get_ply_mnv_condition(float* ang, float* rate, float* dir);

// Position and motion.
void get_player_position(Vector3f* pos);
void get_player_base_position(Vector3f* pos);
void get_player_position(int pid, Vector3f* pos);
void get_player_rotation(int pid, Vector3f* rot);
void get_player_rotation(Vector3f* rot);
void get_player_simple_rotation(Vector3f* rot);
void get_player_airplane_position(Vector3f* pos);
void get_player_matrix(Matrix4f* mat);
float get_player_speed(Vector3f* spd);
float get_player_accel(Vector3f* acc);
float get_player_mnv_accel(Vector3f* spd);
// Does nothing at all for a null pointer, unlike the getters that skip single outputs.
void get_player_speed_normalize_ratio(Vector3f* ratio);
float get_player_speed_ratio();
float get_player_power();
float get_player_axisx();
float get_player_altitude();
float get_player_altitude_change();
void get_player_yaw_pitch_roll(float* y, float* p, float* r);
void get_player_spd_limit(float* min, float* max);
// The normal speed sits in the middle here, while the altitude form below puts its extra value,
// the margin, last.
void get_player_spd_limit(float* min, float* nrm, float* max);
void get_player_alt_limit(float* min, float* max);
void get_player_alt_limit(float* min, float* max, float* margin);
void get_player_trip(Vector3f* trip);
float get_player_proceed();
float get_player_counter();
float get_player_counter_speed();
void reset_player_counter(float c);
void get_player_coliball_sz(float* r, float* r_blt);
void get_player_camera(Vector3f* off, Vector3f* rot);

// Aim.
bool get_player_aim_point(Vector2f* aim);
void get_player_aim_target(Vector3f* pos);
bool is_player_aim_enable();
