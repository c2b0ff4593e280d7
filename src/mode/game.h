// The game sequence record: the step machine's state, the stage ids, the game
// level and link flags, the stage observer's answers and the moving base frame.
// The game sequence and observer tasks fill it; until they run, tests set it.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

enum : u32 {
  GMW_FLAG_ABORTED = 0x1,    // the game in progress has been aborted
  GMW_FLAG_CLEAR_ALL = 0x2,  // the whole game has been cleared
};

// Steps of the game sequence that the player side requests.
enum : i32 {
  GAME_MODE_LOOP = 8,
  GAME_MODE_CLEAR = 9,
  GAME_MODE_CONTINUE = 10,
  GAME_MODE_OVER = 11,
};

// Bits of the disable mask.
enum : i32 {
  GAME_DISABLE_CONTINUE = 0x1,
  GAME_DISABLE_GAMEOVER = 0x2,
};

enum { STAGE_ID_MAX = 38, STAGE_ORDER_COUNT = 21, TRAIL_STAGE_MAX = 32 };

typedef struct tag_TrailStage {
  i8 id;
  u8 stat;  // 0x01 entered, 0x02 cleared, 0x10..0x80 mission bits
} TrailStage;

// The stages played in this game (also carried in the link record).
typedef struct tag_TrailInfo {
  i8 start;  // stage number the trail begins with
  i8 past;   // stages cleared
  TrailStage stage[TRAIL_STAGE_MAX];
} TrailInfo;
static_assert(sizeof(TrailInfo) == 66, "the trail is 66 bytes in the link record");

// What the stage observer reports this frame.
typedef struct tag_ObsState {
  bool game_stop;  // take-off: play not started
  bool playable;   // playing state and control allowed
  bool all_clear;
  bool dogfight;
  bool stage_connect;
  bool fuel_supply;    // the connection runs through the fuel supply
  bool stage_changed;  // completed this frame
  bool stage_changing;
  float change_ratio;  // 0..1
  TrailInfo trail;
} ObsState;

typedef struct tag_GameModeWork {
  i32 mode;
  i32 mode_req;  // -1: none pending
  i32 submode;
  i32 level;
  i32 entry_count;
  i32 stage;     // position in the stage order, 0 first
  i32 stage_id;  // 0..37 while a stage is chosen
  i32 stage_id_next;
  u32 flag;
  i32 disable_mask;
  bool bgm_classic;
  bool link_mode, link_join, link_joined, link_ingame;
  bool single;
  ObsState obs;
  // The last illumination request, for the information overlay.
  i32 illumi_action, illumi_frames;

  // The moving base frame. Whenever update_base_info is clear, base_matrix is
  // T(base_position) * Ry(base_rotation.y) (or what set_base_matrix installed)
  // and base_inv_matrix its inverse.
  Vector3f base_speed;
  Vector3f base_position;
  Vector3f base_rotation;
  Vector3f base_position_req;
  Vector3f base_rotation_req;
  Vector3f base_offset;
  Vector3f base_offset_req;
  Matrix4f base_matrix;
  Matrix4f base_inv_matrix;
  float default_speed;
  float speed_ratio;
  bool update_base_info;
} GameModeWork;

void init_game_mode_work();
GameModeWork* get_game_mode_work();

// Game sequence.
void change_game_mode(int step);
int get_game_mode();
int get_stage_id();
int get_stage_id_next();
bool is_stage_absolute(int stage_id);
int get_game_level();
void set_game_level(int level);
bool is_bgm_mode_classic();
bool is_game_link_mode();
bool is_game_link_join();
bool is_game_link_joined();
bool is_game_link_ingame();
bool is_game_single();
bool is_game_aborted();
bool is_game_clear_all();

// The game sequence task (main mode 7).
void entry_task_game_mode();
bool is_game_mode_active();
void abort_game_mode();
bool is_game_disable_mask(int mask);

// Stage observer.
bool is_obs_game_stop();
bool is_obs_game_playable();
bool is_obs_all_clear();
bool is_obs_dogfight();
bool is_obs_stage_connect();
bool is_obs_stage_connect_with_fuel_supply();
bool is_obs_stage_changed();
bool is_obs_stage_changing();
float get_obs_stage_change_ratio();
int get_stage_order_index(int stage_id);
int get_obs_trail_info(TrailInfo* out);

// Moving base frame. Getters ignore a null output.
void set_base_speed(const Vector3f& spd);
void get_base_speed(Vector3f* spd);
void set_base_position(const Vector3f& pos);
void set_base_position(const Point3f& pos);
void get_base_position(Vector3f* pos);
void get_base_position(Point3f* pos);
// Takes effect at the next update_base_information.
void set_base_rotation(const Vector3f& rot);
void get_base_rotation(Vector3f* rot);
void set_base_offset(const Vector3f& ofs);
void get_base_offset(Vector3f* ofs);
// Installs a matrix until the next rebuild (the dirty flag is left as it is).
void set_base_matrix(const Matrix4f& mat);
Matrix4f* get_base_matrix(Matrix4f* mat);
Matrix4f* get_base_inv_matrix(Matrix4f* mat);
void set_default_speed(float spd);
float get_default_speed();
void set_speed_ratio(float ratio);
float get_speed_ratio();
void calc_base_relative_speed(const Vector3f& rpos, Vector3f* spd);
void compute_base_relative_speed(const Vector3f& rpos, Vector3f* spd);
// Applies the requests once a frame (the root task, before any other control).
void update_base_information();
