// The two seats' player records, the resident player task (credit start,
// continue, play time) and the in-game player tasks.
#pragma once
#include "camera/pathmot.h"
#include "core/types.h"
#include "core/vecmath.h"
#include "player/score.h"
#include "render/aet.h"
#include "render/light.h"
#include "sound/sound.h"

// The machine's table entry. Only plane_id, vital and scale are read.
typedef struct tag_PlayerMachineInfo {
  i32 plane_id;
  i32 vital;
  float defense, offense, speed_ratio, scale;
} PlayerMachineInfo;

enum { PLAYER_MACHINE_MAX = 3, PLAYER_COLOR_MAX = 5, PLAYER_COLORS_DRAWN = 4, PLAYER_NAME_LEN = 8 };

// Game status word bits.
enum : u32 {
  PLY_GAME_IN = 0x01,
  PLY_GAME_CONTINUE = 0x02,
  PLY_GAME_OVER = 0x08,
  PLY_GAME_STARTED = 0x20,  // set by a start or a continue, cleared at the end of the frame
  PLY_GAME_ADVERTISE = 0x40,
};

// Continue states.
enum : i32 {
  PLY_CONTINUE_REPORT = 0,
  PLY_CONTINUE_WAIT = 1,
  PLY_CONTINUE_COUNT = 2,
  PLY_CONTINUE_ACCEPTED = 3,
  PLY_CONTINUE_DECLINED = 4,
  PLY_CONTINUE_ALL_CLEAR = 5,
};

// Sound cues of the seat's start and continue.
enum : i32 {
  SE_PLY_START = 65651,
  SE_PLY_CONTINUE_TICK = 65551,
  SE_PLY_CONTINUE_SELECT = 65558,
  SE_PLY_CONTINUE_YES = 65670,
  SE_PLY_CONTINUE_NO = 65669,
  SE_PLY_CONTINUE_NO_CREDIT = 65773,
};

// The flight parameters (filled by the flight model for each stage).
typedef struct tag_PlayerPrm {
  float speed_min, speed_nrm, speed_max;  // per frame
  float speed_dt;
  float alt_max, alt_nrm, alt_min, alt_margin;
  float yaw_cf, pitch_cf, climb_cf, climb_spd_max, pullup_rt;
  float rot_x_cf, rot_y_cf, rot_z_cf;
  float head_pos, sight_offset_y, sight_height_dt;
  bool mnv_enable;
  i32 mnv_input_cnt, mnv_reverse_cnt, mnv_reset_cnt, mnv_input_cnt_kdx, mnv_reverse_cnt_kdx;
  float mnv_input_val, mnv_rolling_time, mnv_rolling_r, mnv_rolling_hcf, mnv_rolling_vcf;
  float coli_size, coli_size_s, coli_size_blt;
  float kldr_counter, kldr_mv_rt, kldr_spd_rt;
  float kalder_expend, kalder_recover, gtr_cf;
  float kalder_efct_rot_z, kalder_efct_mov_z_ini, kalder_efct_mov_z_add, kalder_efct_mov_z_max;
  float kalder_efct_dist_ini, kalder_efct_dist_add, kalder_efct_dist_max;
  float muteki_rate;
} PlayerPrm;

// The seat's sounds: handles, the jet's volume, the alarms' codes and
// levels, and the frames until the next hit sound or voice may play.
typedef struct tag_PlayerSoundFlag {
  u32 acc : 1;  // the overspeed sound has played
} PlayerSoundFlag;
typedef struct tag_PlayerSound {
  PlayerSoundFlag flag;
  SEHD jet_sehd;
  float jet_volume;
  SEHD pst_alart_sehd;
  i32 pst_alart_secode;  // -1 none
  i32 vital_alart_level;
  SEHD vital_alart_sehd;
  i32 hit_field_intvl, hit_bullet_intvl, hit_msl_voice_intvl, hit_vul_voice_intvl, hit_fld_voice_intvl;
  SEHD kalder_sehd;
  SEHD falldwn_sehd;  // the falling cue of a crash
} PlayerSound;

// The player state the link carries each frame (68 bytes in this order):
// the sender fills the first seven words, the link the rest.
typedef struct tag_PlyCommState {
  i32 vital;
  i32 damage;  // this frame's, 0..255
  i32 damage_factor;
  float speed_ratio;
  Vector3f offset;
  u32 timestamp;  // the sender's frame counter
  Vector3f trip, rot, spd;
} PlyCommState;
static_assert(sizeof(PlyCommState) == 68, "the link's player state");

typedef struct tag_PlayerInfo2D {
  AetHandle aeth;
  i32 step;
  float opacity;
  i32 level;
} PlayerInfo2D;

typedef i32 PMNV;  // barrel roll phase; 2 rolling

// Handles of objects owned by modules built later: slot + generation values, 0 none.
#include "effect/efc_expref.h"
#include "effect/effect.h"
typedef u32 ACHD;
typedef u32 BLTH;
typedef i32 BltKind;

typedef struct tag_PlayerFlag {
  u32 playable : 1;
  u32 display : 1;
  u32 hide : 1;
  u32 boost : 1;
  u32 top_speed : 1;
  u32 kalder : 1;
  u32 kalder_last : 1;
  u32 boost_sw_req : 1;
  u32 current : 1;
  u32 yes_continue : 1;
  u32 suspend_continue : 1;
  u32 hit_bullet : 1;
  u32 hit_field : 1;
  u32 hit_fld_dir : 1;
  u32 damaged : 1;
  u32 stickvibration : 1;
  u32 find : 1;
  u32 advplay : 1;
  u32 autopilot : 1;
  u32 max_power : 1;
  u32 hitsmk : 1;
  u32 init_effect : 1;
  u32 dest_effect : 1;
  u32 damage_stocked : 1;
} PlayerFlag;

typedef struct tag_Player {
  i32 id;   // seat 0 or 1
  i32 mid;  // seat mask: 1 << id
  u32 game;
  char name[PLAYER_NAME_LEN];
  i32 mode;  // 1 once the flight parameters were set for a game
  i32 remains, remains_config;
  i32 continue_stat, continue_wait, continue_timer, continue_select;
  i32 machine_id, machine_color, plane_id;
  float passage;
  u32 game_time;        // microseconds in a game
  u32 game_time_start;  // game_time at the last report; 0xFFFFFFFF not counting
  u32 cpu_timer;
  PlayerFlag flag;
  float counter, counter_speed;
  Vector3f trip;
  float proceed;
  Vector3f pos, pos_last, rot, s_rot, acc, spd;
  Matrix4 mat;
  float spd_sc, acc_sc;
  Vector3f ofs, drv;
  Vector3f airplane_pos, airplane_pos_last, airplane_rot, airplane_spd;
  PathMotHandle pmh;
  u32 timestamp, fault;
  float axisx, axisy, axis_y, axis_x, power, speed, speed_ratio;
  i32 max_power_timer;
  float boost, head, yaw, pitch, rotx_rt, axis_cnt;
  i32 inter_boost_cnt, on_boost_cnt;
  AetHandle sight_aeth;
  i32 sight_step;
  Vector3f sight_pos;
  i32 stat, stat_last, crash_timer, crash_wait, step, step_timer;
  float entry_ratio;
  Vector3f crash_speed, true_spd;
  i32 line_index;
  float line_idx_chg_ratio;
  PMNV mnv;
  i32 mnv_input_cnt, mnv_input_phase, mnv_reverse_cnt;
  float mnv_cnt, mnv_da, mnv_rate, mnv_ax;
  Vector3f mnv_rot, mnv_pos, mnv_spd;
  float wing_cnt;
  PlayerInfo2D info2d[12], r_info2d[3];
  float kdx_scl;
  i32 info_dis_level;
  float aimx, aimy;
  Vector3f aim_pos3d;
  i32 vital, vital_max, vital_disp, damage, muteki_timer;
  float muteki_timer_ratio;
  i32 blink_timer, damage_stock, damage_stock_intvl, damage_stat, damage_timer, damage_fld_timer,
      damage_mot_stat;
  float damage_alpha;
  i32 damage_dir;
  float boost_wait;
  float kalder_power;
  i32 kalder_level;
  float kalder_timer, kalder_lockon_ratio;
  EfHd kalder_efhd, kalder_start_efhd, kalder_bail_efhd;
  EfcExprefCallbackArgs kalder_efct_args;  // the KALDER shell's draw arguments
  float kalder_efct_mov_z, kalder_efct_dist;
  i32 kalder_efct_prio;
  float kalder_scl, kalder_power_bfu;
  EfHd dmgsmk_efhd, dmgfire_efhd;
  float dmg_intvl;
  i32 stage_id, stage_id_last;
  ACHD achd;
  float scale;
  float autopilot_delay_x, autopilot_delay_y, autopilot_spd_x;
  i32 assist_timer;
  Score score_work;
  PlayerPrm prm;
  EfHd efhd_sw;
  float sw_time, shake;
  i32 shack_frame;
  BltKind hit_bullet_kind;
  BLTH hit_blth;
  Vector3f hit_bullet_gpos, hit_pos, hit_dir;
  float hit_rxy;
  Vector3f fld_drv, hit_fld_pos, hit_fld_dir, hit_fld_nml;
  i32 hit_fld_attr;
  PlayerSound sound;
  LightID light_id;
  i32 rival_stat, rival_stat_last;
  Vector3f rival_pos2d;
  float rival_z_rate, rival_ar_rot;
  PlyCommState comm_state;
  PlyCommState comm_state_buffer[64];
  i32 comm_state_index, comm_state_count;
  float alt_chg;
} Player;

extern const PlayerMachineInfo ply_machine_info[PLAYER_MACHINE_MAX];
extern const i32 ply_machine_color_tbl[PLAYER_COLOR_MAX];

// Seats. A seat argument of -1 is the current seat; others are clamped to 0..1.
int init_player(int id);
int set_current_player(int pid);
int get_current_player();
bool is_current_player(int pid);
Player* get_player(int pid);

// The resident player task (id 6, priority 5, runs while paused).
void entry_task_player();
void ctrl_player_task(void* work);
u32 check_player_game_start(Player* p);
u32 check_player_game_addition(Player* p);
u32 check_player_game_continue(Player* p);
void check_player_is_outofgame(Player* p);
void ctrl_player_continue(Player* p);
void update_player_game_time(Player* p);
bool is_player_entering_gamemode();
int get_continue_timer();
int get_continue_select();
int get_continue_result();
void suspend_player_continue(bool on);

// Game and attract play.
void init_player_for_game();
void exit_player_for_game();
void init_player_for_advertise();
void exit_player_for_advertise();

// The in-game tasks "PLCT" (priority 6) and "PLET" (priority 9).
void entry_task_game_player(u32 attr);
void init_game_player(Player* p);
void ctrl_game_player(Player* p);
void disp_game_player(Player* p);
// The motion simulator's values of the current seat (the tail of its frame).
void feed_simulator(const Player* p);
bool is_player_playable();
// The playable test: never while out of lives or in machine states 0, 1, 4, 5, 6.
bool is_playable_internal(const Player* p);
// The seat's flying values for a game or after a continue.
void init_player_param(Player* p);
// The aim cursor's layout (set 2, scene 1) at its sprite priority.
void set_player_aim_layout(Player* p);

void entry_task_sync_ranking();
#include "player/player_query.h"
