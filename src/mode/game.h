// The game sequence record: the step machine's state, the stage ids, the game
// level and link flags, the stage observer's answers and the moving base frame.
// The game sequence and observer tasks fill it; until they run, tests set it.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

// Bits of the game flags (`GameFlag`), from the least significant.
enum : u32 {
  GMF_OPEN = 1u << 0,  // the record is set up for a game
  GMW_FLAG_CLEAR_ALL = 1u << 1,
  GMF_SELECTED = 1u << 6,
  GMF_PLAYMODE_DECIDED = 1u << 7,
  GMF_LINK_ENABLE = 1u << 8,
  GMF_LINK_JOIN = 1u << 9,    // this cabinet joined the partner's game in play
  GMF_LINK_JOINED = 1u << 10, // the partner joined this cabinet's game
  GMF_REQ_ENTRY = 1u << 11,
  GMF_DISCONNECTED = 1u << 13,
  GMF_LOAD_SELECT = 1u << 15,  // the select screens' sprites and layouts are loaded
  GMF_PAUSE_ENABLE = 1u << 16,
  GMF_PAUSE_ENABLE_JVS = 1u << 17,
  GMF_ABORT = 1u << 18,
  GMW_FLAG_ABORTED = 1u << 19,
};
typedef u32 GameFlag;

// Steps of the game sequence that the player side requests.
enum : i32 {
  GAME_MODE_INIT = 0,
  GAME_MODE_WARNING,
  GAME_MODE_ENTRY,
  GAME_MODE_ENTRY_WAIT,
  GAME_MODE_PLAYMODE_SELECT,
  GAME_MODE_SELECT,
  GAME_MODE_LOADING,
  GAME_MODE_START,
  GAME_MODE_LOOP,
  GAME_MODE_CLEAR,
  GAME_MODE_CONTINUE,
  GAME_MODE_OVER,
  GAME_MODE_RESULT,
  GAME_MODE_ENDING,
  GAME_MODE_NAME_ENTRY,
  GAME_MODE_RANKING,
  GAME_MODE_PASSWORD,
  GAME_MODE_EXIT,
  GAME_MODE_MAX,
};
// Sub-states every step sees: entry, running, exit.
enum : i32 { GMS_ENTRY = 0, GMS_RUN = 64, GMS_EXIT = 96 };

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

// The partner's part in a linked game's result, judged from this cabinet's
// clear of the last stage on.
enum { GAME_TEAM_OUT, GAME_TEAM_IN, GAME_TEAM_CLEARED };

struct tag_GameModeWork;
typedef int (*GMFUNC)(tag_GameModeWork* w);

typedef struct tag_GameModeWork {
  GameFlag flag;
  i32 mode;      // -1 before the first frame
  i32 mode_req;  // equal to mode when nothing is requested
  i32 submode;
  i32 progress;  // progress_game_sequence calls for the current step
  i32 timer;
  GMFUNC modefunc;
  i32 stage;     // position in the stage order, 0 first
  i32 stage_id;  // 0..37 while a stage is chosen
  i32 stage_id_next;
  i32 stage_id_last;
  i32 stage_id_load;
  i32 stage_index;
  i32 level;
  i32 clear_level;
  i32 load_index;
  u32 common_data_load_flag;
  u32 common_data_free_flag;
  bool is_bgm_classic;
  i32 disable_mask;
  i32 waiting_timer;
  bool entry[2];
  i32 entry_count;
  u32 pause_flag;
  bool load_hold;  // LOADING holds the stage data while the partner changes stage
  i32 team;        // GAME_TEAM_*: the partner's part in the team's result
  // What the stage observer reports this frame (the observer writes it).
  ObsState obs;
  // The last illumination request, for the information overlay.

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
// A screen reports its step done; refused (false) unless step is the requested one.
bool progress_game_sequence(int step);
int get_game_mode();
int get_stage();
void set_stage(int stage);
int get_stage_id();
void set_stage_id(int id);  // the next id follows
int get_stage_id_next();
void set_stage_id_next(int id);
int get_stage_index();
void set_stage_index(int index);
bool is_stage_absolute(int stage_id);
int get_game_level();
int set_game_level(int level);
void set_bgm_mode_classic();
bool is_bgm_mode_classic();
void set_game_link_enable(bool enable);
bool is_game_selected();
bool is_game_over();
void set_game_clear_all(int level);
void set_game_disable_mask(int bits);
void clr_game_disable_mask(int bits);
bool is_game_link_mode();
bool is_game_link_join();
bool is_game_link_joined();
// Both cabinets are in the game loop of a linked game; a partner that has
// cleared all stages counts only while this cabinet has cleared them too.
bool is_game_link_ingame();
bool is_game_single();
// The partner counts in the team's result: it was in the game when this
// cabinet cleared the last stage, or has cleared it too.
bool is_game_team_partner();
// The team's row waits for that partner: its name entry has not finished,
// it has not ended its game without one, and the link may bring it back.
bool is_game_team_waiting();
bool is_game_aborted();
bool is_game_clear_all();

// The game sequence task (main mode 7).
void entry_task_game_mode();
const char* get_game_mode_name(int step);
// The in-game tasks of GAME_START, in their order (tasks not built yet do nothing).
void open_game_tasks(u32 attr);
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
