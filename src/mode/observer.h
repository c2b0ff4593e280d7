// The stage director: leads one game through its chain of stages (take-off,
// game start banner, play, stage clear, route choice and connection,
// interludes, landing). Its answers are published in the game work's
// ObsState every frame, where the rest of the program reads them.
#pragma once
#include "core/types.h"
#include "mode/game.h"
#include "render/aet.h"
#include "scene/as_data.h"

enum { STAGE_ORDER_ROWS = 15 };

// Attribute bits of a row of the stage order (the row being connected to).
enum : i32 {
  SOA_CHOICE = 0x1,     // the player chooses the route
  SOA_LEVEL4 = 0x2,     // route 1 from game level 4
  SOA_LEVEL5 = 0x4,     // route 1 from game level 5
  SOA_RANDOM0 = 0x8,
  SOA_RANDOM1 = 0x10,
  SOA_KEEP = 0x20,      // the previous branch's route is kept
  SOA_FUEL = 0x40,      // a fuel supply interlude first
  SOA_MISSION12 = 0x400,  // played only when trail entry 12's mission succeeded
  SOA_SCENE = 0x1000,   // a cut-scene interlude first
};

enum ObsStat : i32 {
  OBS_TAKE_OFF = 0,
  OBS_GAME_START = 1,
  OBS_PLAYING = 2,
  OBS_FUEL_SUPPLY = 3,
  OBS_AUTOSCENE = 4,
  OBS_LANDING = 6,
};

enum : u32 {
  OBSF_FIRST = 1u << 0,
  OBSF_PLAYABLE = 1u << 1,
  OBSF_DOGFIGHT = 1u << 2,
  OBSF_ALL_CLEAR = 1u << 3,
  OBSF_STAGE_CLEAR = 1u << 4,
  OBSF_ROUTE_SELECT = 1u << 5,
  OBSF_ROUTE_SELECTED = 1u << 6,
  OBSF_STAGE_CHANGED = 1u << 7,
  OBSF_STAGE_CHANGING = 1u << 8,
  OBSF_REQ_WAIT_CHANGE = 1u << 9,
  OBSF_ROUTE_OWNER = 1u << 10,
  OBSF_STAGE_WINNER = 1u << 11,
  OBSF_FUEL_SUPPLY = 1u << 12,
};

typedef struct tag_StageInfo {
  i32 attr;
  i32 stage[3];  // stage ids by route, -1 ends the list
} StageInfo;

typedef struct tag_Observer {
  u32 flag;
  i32 stat;
  i32 step;
  i32 stage_id;
  i32 stage_id_next;
  i32 stage_next;
  i32 route;
  i32 route_sel_cur, route_sel_cur_last;
  u32 playtime;
  u32 playtime_total;
  i32 stg_clr_stat;
  i32 clear_level;
  i32 timer;
  AetHandle aeth;
  const StageInfo* si_curr;
  const StageInfo* si_next;
  i32 si_curr_attr, si_next_attr;
  i32 stg_stat;
  bool stg_result;
  float stg_chg_ratio;
  i32 result_stat;
  AetBlock rs_aetblk[6];  // arrows l/r, route names l/r, countdown, base
  i32 rs_step, rs_timer;
  bool rs_decided;
  AetBlock stgname_aetblk;  // step: 1 requested, 2 shown, 0 idle
  i32 wait_timer;
  const i32* bgm_table;
  TrailInfo trail;
  i32 trail_mission_stage;
  i32 load_starting;
  i32 caption_step, caption_step_start, caption_code;
} Observer;
typedef Observer Obs;

void entry_task_observer(u32 attr);
void init_observer_for_game();
void exit_observer_for_game();
void load_obs_starting_data();
bool wait_obs_starting_data();
void free_obs_starting_data();

// Stage id of row `stage` on `route` (-1 means 0); -1 outside rows 0..14 or routes -1..1.
int get_stage_order(int stage, int route);
int get_obs_route();
int get_obs_route_owner();
int get_obs_stage_winner();
int get_obs_clear_level();
u32 get_obs_playtime_total();
bool get_next_stage_id_xxx(int* ids);
void wait_obs_stage_changing();
void set_obs_mission_opened();
void set_obs_mission_finished();
void set_obs_mission_success(int level);
const Observer* get_observer();
// Music entry for a stage id, from the table in use (-1 keeps the music).
int get_obs_stage_bgm(int stage_id, bool classic);
