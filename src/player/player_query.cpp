/*
 * Answers other modules from the Player records at the moment of the call and keeps no copy of its
 * own. Getters without a seat go through cur(), which asks for the current seat each time, so
 * their answer follows a change of seat. Outputs pass through put(), which lets a caller leave out
 * what it does not need. The setters store straight into the record, mostly without a range check,
 * so the lookups by machine and colour bring the index into range themselves.
 */
#include "player/player_query.h"

#include <algorithm>
#include <cstring>

#include "camera/camera.h"
#include "mode/mode.h"
#include "player/player.h"

namespace {
Player* cur() { return get_player(-1); }

// A negative machine or colour must not index before its table.
int wrap(int v, int n) { return ((v % n) + n) % n; }

template <class T>
void put(T* out, const T& v) {
  if (out) *out = v;
}
}  // namespace

u32 get_player_game_status(int pid) { return get_player(pid)->game; }
bool is_player_in_game(int pid) {
  const u32 g = get_player(pid)->game;
  // An advertise seat has a nonzero game value but does not count as being in the game.
  return g != 0 && !(g & PLY_GAME_ADVERTISE);
}
bool is_player_in_continue(int pid) { return (get_player(pid)->game & PLY_GAME_CONTINUE) != 0; }
void set_player_machine(int pid, int machine) { get_player(pid)->machine_id = machine; }
int get_player_machine(int pid) { return get_player(pid)->machine_id; }
void set_player_machine_color(int pid, int color) { get_player(pid)->machine_color = color; }
int get_player_machine_color(int pid) { return get_player(pid)->machine_color; }
int get_machine_plane(int machine) { return ply_machine_info[wrap(machine, PLAYER_MACHINE_MAX)].plane_id; }
int get_machine_color(int color) { return ply_machine_color_tbl[wrap(color, PLAYER_COLOR_MAX)]; }
int get_player_acid() { return get_machine_plane(cur()->machine_id); }
int get_player_remains(int pid) { return get_player(pid)->remains; }
void set_player_remains(int pid, int n) { get_player(pid)->remains = n; }
int get_player_vital(int pid) { return get_player(pid)->vital; }
void set_player_vital(int pid, int v) { get_player(pid)->vital = v; }
const char* get_player_name(int pid) { return get_player(pid)->name; }
void set_player_name(int pid, const char* name) {
  char* dst = get_player(pid)->name;
  // The whole field is cleared and at most PLAYER_NAME_LEN - 1 characters are copied, so the name
  // stays terminated when it is too long. A null name leaves the field empty.
  std::memset(dst, 0, PLAYER_NAME_LEN);
  if (name) std::strncpy(dst, name, PLAYER_NAME_LEN - 1);
}
tag_Score* get_player_score(int pid) { return &get_player(pid)->score_work; }
void set_player_advertise_playable(bool on) {
  // Ignored during the main game; the flag then keeps its earlier value.
  if (get_main_mode() != MAIN_MODE_GAME) cur()->flag.advplay = on;
}
void set_player_information_disable(int level) { cur()->info_dis_level = level; }
int get_player_information_disable() { return cur()->info_dis_level; }
void set_player_find(bool on) { cur()->flag.find = on; }
bool is_player_find() { return cur()->flag.find; }

// State 1 is what init_player_param gives a seat started with PLY_GAME_CONTINUE.
bool is_player_entried(int pid) { return get_player(pid)->stat == 1; }
bool is_player_damage(int pid) { return get_player(pid)->stat == 3; }
bool is_player_muteki(int pid) { return get_player(pid)->stat == 3; }
bool is_player_crashed(int pid) { return get_player(pid)->stat == 4; }
bool is_player_hit_field() { return cur()->flag.hit_field; }
// Returns the manoeuvre number, 0 after a seat's start; the three outputs are written whatever
// that number is.
int get_ply_mnv_condition(float* ang, float* rate, float* dir) {
  const Player* p = cur();
  put(ang, p->mnv_rot.z);
  put(rate, p->mnv_rate);
  put(dir, p->mnv_pos.z);
  return p->mnv;
}

void get_player_position(Vector3f* pos) { put(pos, cur()->pos); }
void get_player_base_position(Vector3f* pos) { put(pos, cur()->pos); }
void get_player_position(int pid, Vector3f* pos) { put(pos, get_player(pid)->pos); }
void get_player_rotation(int pid, Vector3f* rot) { put(rot, get_player(pid)->rot); }
void get_player_rotation(Vector3f* rot) { put(rot, cur()->rot); }
void get_player_simple_rotation(Vector3f* rot) { put(rot, cur()->s_rot); }
void get_player_airplane_position(Vector3f* pos) { put(pos, cur()->airplane_pos); }
void get_player_matrix(Matrix4f* mat) { put(mat, cur()->mat); }
float get_player_speed(Vector3f* spd) {
  put(spd, cur()->spd);
  // The stored scalar is returned, not a length worked out from the vector here;
  // get_player_mnv_accel below does compute the length.
  return cur()->spd_sc;
}
float get_player_accel(Vector3f* acc) {
  put(acc, cur()->acc);
  return cur()->acc_sc;
}
float get_player_mnv_accel(Vector3f* spd) {
  put(spd, cur()->mnv_spd);
  return cur()->mnv_spd.length();
}
// Sideways and vertical speed as parts of the normal speed; the last is 0 at
// the normal speed and positive when faster. A seat without flight values
// (normal speed 0) answers zero rather than dividing by it.
void get_player_speed_normalize_ratio(Vector3f* ratio) {
  if (!ratio) return;
  const Player* p = cur();
  const float n = std::fabs(p->prm.speed_nrm);
  // Vertical speed is measured against the normal speed scaled by climb_cf: with a normal speed of
  // 100 and climb_cf 0.5, a climb of 25 gives 0.5.
  const float nc = n * p->prm.climb_cf;
  ratio->x = n != 0.0f ? p->spd.x / n : 0.0f;
  ratio->y = nc != 0.0f ? p->spd.y / nc : 0.0f;
  // Flight runs toward negative z, hence the sign: at normal speed 100, spd.z of -120 gives -(-120
  // + 100) / 100 = 0.2, and -80 gives -0.2.
  ratio->z = n != 0.0f ? -(p->spd.z + n) / n : 0.0f;
}
float get_player_speed_ratio() { return cur()->speed_ratio; }
float get_player_power() { return cur()->power; }
float get_player_axisx() { return cur()->axisx; }
float get_player_altitude() { return cur()->pos.y; }
float get_player_altitude_change() { return cur()->alt_chg; }
void get_player_yaw_pitch_roll(float* y, float* p, float* r) {
  put(y, cur()->yaw);
  put(p, cur()->pitch);
  put(r, cur()->yaw);
}
void get_player_spd_limit(float* min, float* max) { get_player_spd_limit(min, nullptr, max); }
void get_player_spd_limit(float* min, float* nrm, float* max) {
  const PlayerPrm& m = cur()->prm;
  put(min, m.speed_min);
  put(nrm, m.speed_nrm);
  put(max, m.speed_max);
}
void get_player_alt_limit(float* min, float* max) { get_player_alt_limit(min, max, nullptr); }
void get_player_alt_limit(float* min, float* max, float* margin) {
  const PlayerPrm& m = cur()->prm;
  put(min, m.alt_min);
  put(max, m.alt_max);
  put(margin, m.alt_margin);
}
void get_player_trip(Vector3f* trip) { put(trip, cur()->trip); }
float get_player_proceed() { return cur()->proceed; }
float get_player_counter() { return cur()->counter; }
float get_player_counter_speed() { return cur()->counter_speed; }
void reset_player_counter(float c) { cur()->counter = c; }
void get_player_coliball_sz(float* r, float* r_blt) {
  put(r, cur()->prm.coli_size);
  put(r_blt, cur()->prm.coli_size_blt);
}
// Camera 0's place relative to the aircraft (the chase camera answers 0 while absent).
void get_player_camera(Vector3f* off, Vector3f* rot) {
  Vector3f pos, r;
  // Camera 0 is selected only for the two reads and must be popped again, or the caller would go
  // on with a different camera.
  push_camera(0);
  get_camera_position(&pos);
  get_camera_rotation(&r);
  pop_camera();
  const Vector3f& p = cur()->pos;
  // This is a plain difference along the world axes; it is not turned into the aircraft's own
  // frame.
  put(off, Vector3f(pos.x - p.x, pos.y - p.y, pos.z - p.z));
  put(rot, r);
}

bool get_player_aim_point(Vector2f* aim) {
  // The point is written in every state; the result tells whether the seat is in state 2.
  put(aim, Vector2f(cur()->aimx, cur()->aimy));
  return cur()->stat == 2;
}
void get_player_aim_target(Vector3f* pos) { put(pos, cur()->aim_pos3d); }
bool is_player_aim_enable() { return true; }
