#include "mode/game.h"

#include <algorithm>
#include <cstring>

#include "core/task.h"
#include "player/player.h"

namespace {
GameModeWork game_mode_work;

// Non-zero for the stages whose course is measured absolutely.
constexpr i8 stage_type_table[STAGE_ID_MAX] = {
    0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1,
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// The stage ids of every row of the stage order, each row's routes in order.
constexpr i8 stage_order_flat[STAGE_ORDER_COUNT] = {0, 1,  2,  3,  4,  5,  7,  6,  8,  10, 12,
                                                    9, 11, 13, 14, 17, 15, 19, 16, 21, 22};

void rebuild_base_matrices(GameModeWork& w) {
  if (!w.update_base_info) return;
  w.update_base_info = false;
  w.base_matrix.setIdentity();
  w.base_matrix.mul_translate(w.base_position);
  w.base_matrix.mul_rotate_y(w.base_rotation.y);
  w.base_inv_matrix = w.base_matrix;
  w.base_inv_matrix.invert();
}
}  // namespace

// Default: no stage change pending, play allowed, a single game.
void init_game_mode_work() {
  game_mode_work = GameModeWork{};
  game_mode_work.mode = -1;
  game_mode_work.mode_req = -1;
  game_mode_work.entry_count = 1;
  game_mode_work.stage = 0;
  game_mode_work.stage_id = 0;
  game_mode_work.stage_id_next = -1;
  game_mode_work.single = true;
  game_mode_work.obs.playable = true;
  game_mode_work.base_matrix.setIdentity();
  game_mode_work.base_inv_matrix.setIdentity();
}

GameModeWork* get_game_mode_work() { return &game_mode_work; }

void change_game_mode(int step) {
  if (step == game_mode_work.mode) return;
  game_mode_work.mode_req = step;
}
int get_game_mode() { return game_mode_work.mode; }
int get_stage_id() { return game_mode_work.stage_id; }
int get_stage_id_next() { return game_mode_work.stage_id_next; }

bool is_stage_absolute(int stage_id) {
  if (stage_id == -1) stage_id = game_mode_work.stage_id;
  if (stage_id < 0 || stage_id >= STAGE_ID_MAX) return false;
  return stage_type_table[stage_id] != 0;
}

int get_game_level() { return game_mode_work.level; }
void set_game_level(int level) { game_mode_work.level = std::clamp(level, 0, 6); }
bool is_bgm_mode_classic() { return game_mode_work.bgm_classic; }
bool is_game_link_mode() { return game_mode_work.link_mode; }
bool is_game_link_join() { return game_mode_work.link_join; }
bool is_game_link_joined() { return game_mode_work.link_joined; }
bool is_game_link_ingame() { return game_mode_work.link_ingame; }
bool is_game_single() { return game_mode_work.single; }
bool is_game_aborted() { return game_mode_work.flag & GMW_FLAG_ABORTED; }
bool is_game_clear_all() { return game_mode_work.flag & GMW_FLAG_CLEAR_ALL; }

// Until the game sequence exists its task ends in the frame it starts.
void entry_task_game_mode() {
  close_task(open_task(TID_GAME_MODE, 0, TASK_PRIO_01));
  exit_player_for_game();
}
bool is_game_mode_active() { return is_task_active_tid(TID_GAME_MODE); }
void abort_game_mode() { game_mode_work.flag |= GMW_FLAG_ABORTED; }
bool is_game_disable_mask(int mask) { return (game_mode_work.disable_mask & mask) != 0; }

bool is_obs_game_stop() { return game_mode_work.obs.game_stop; }
bool is_obs_game_playable() { return game_mode_work.obs.playable; }
bool is_obs_all_clear() { return game_mode_work.obs.all_clear; }
bool is_obs_dogfight() { return game_mode_work.obs.dogfight; }
bool is_obs_stage_connect() { return game_mode_work.obs.stage_connect; }
bool is_obs_stage_connect_with_fuel_supply() {
  return game_mode_work.obs.stage_connect && game_mode_work.obs.fuel_supply;
}
bool is_obs_stage_changed() { return game_mode_work.obs.stage_changed; }
bool is_obs_stage_changing() { return game_mode_work.obs.stage_changing; }
float get_obs_stage_change_ratio() { return game_mode_work.obs.change_ratio; }

// An id missing from the order answers one past the last position.
int get_stage_order_index(int stage_id) {
  const i8* end = stage_order_flat + STAGE_ORDER_COUNT;
  return int(std::find(stage_order_flat, end, stage_id) - stage_order_flat);
}

int get_obs_trail_info(TrailInfo* out) {
  if (out) *out = game_mode_work.obs.trail;
  return game_mode_work.obs.trail.past;
}

// Moving base frame.

void set_base_speed(const Vector3f& spd) { game_mode_work.base_speed = spd; }
void get_base_speed(Vector3f* spd) {
  if (spd) *spd = game_mode_work.base_speed;
}
void set_base_position(const Vector3f& pos) {
  game_mode_work.base_position = game_mode_work.base_position_req = pos;
  game_mode_work.update_base_info = true;
}
void set_base_position(const Point3f& pos) { set_base_position(Vector3f(pos.x, pos.y, pos.z)); }
void get_base_position(Vector3f* pos) {
  if (pos) *pos = game_mode_work.base_position;
}
void get_base_position(Point3f* pos) {
  if (pos)
    pos->set(game_mode_work.base_position.x, game_mode_work.base_position.y, game_mode_work.base_position.z);
}
void set_base_rotation(const Vector3f& rot) {
  game_mode_work.base_rotation_req = rot;
  game_mode_work.update_base_info = true;
}
void get_base_rotation(Vector3f* rot) {
  if (rot) *rot = game_mode_work.base_rotation;
}
void set_base_offset(const Vector3f& ofs) {
  game_mode_work.base_offset = game_mode_work.base_offset_req = ofs;
  game_mode_work.update_base_info = true;
}
void get_base_offset(Vector3f* ofs) {
  if (ofs) *ofs = game_mode_work.base_offset;
}
void set_base_matrix(const Matrix4f& mat) {
  game_mode_work.base_matrix = mat;
  game_mode_work.base_inv_matrix = mat;
  game_mode_work.base_inv_matrix.invert();
}
Matrix4f* get_base_matrix(Matrix4f* mat) {
  rebuild_base_matrices(game_mode_work);
  if (mat) *mat = game_mode_work.base_matrix;
  return &game_mode_work.base_matrix;
}
Matrix4f* get_base_inv_matrix(Matrix4f* mat) {
  rebuild_base_matrices(game_mode_work);
  if (mat) *mat = game_mode_work.base_inv_matrix;
  return &game_mode_work.base_inv_matrix;
}
void set_default_speed(float spd) { game_mode_work.default_speed = spd; }
float get_default_speed() { return game_mode_work.default_speed; }
void set_speed_ratio(float ratio) { game_mode_work.speed_ratio = ratio; }
float get_speed_ratio() { return game_mode_work.speed_ratio; }

void calc_base_relative_speed(const Vector3f& rpos, Vector3f* spd) { compute_base_relative_speed(rpos, spd); }

// Full base speed near the frame, fading to a tenth at 140 ahead, then none:
// an explosion close to the aircraft stays, one far ahead travels on.
void compute_base_relative_speed(const Vector3f& rpos, Vector3f* spd) {
  if (!spd) return;
  const float d = -rpos.z;
  float f = 0.0f;
  if (d < 50.0f)
    f = 1.0f;
  else if (d < 140.0f)
    f = 1.0f - (d - 50.0f) / 100.0f;
  const Vector3f& b = game_mode_work.base_speed;
  Vector3f v(-b.x * f, -0.5f * b.y * f, -b.z * f);
  const float len = v.length();
  if (len > 10.0f) {
    v.x *= 10.0f / len, v.y *= 10.0f / len, v.z *= 10.0f / len;
  }
  *spd = v;
}

// A rotation requested during a frame becomes current here, at the start of
// the next; the matrices are rebuilt only when something changed. A matrix
// read between the request and this update already cleared the dirty flag,
// so a changed rotation marks it again (else the matrix would keep the old one).
void update_base_information() {
  GameModeWork& w = game_mode_work;
  const Vector3f& r = w.base_rotation_req;
  const Vector3f& p = w.base_position_req;
  if (r.x != w.base_rotation.x || r.y != w.base_rotation.y || r.z != w.base_rotation.z ||
      p.x != w.base_position.x || p.y != w.base_position.y || p.z != w.base_position.z)
    w.update_base_info = true;
  w.base_position = p;
  w.base_rotation = r;
  rebuild_base_matrices(w);
}
