// The result task (id 47, resident): up to three result slots at a time, one
// per kind: 0 stage clear, 1 and 2 the middle results at the two supply
// points, 3 the route map behind the continue screen, 4 behind the waiting
// screen of a linked game, 5 the total result. Kinds 1..5 carry the route
// map (result_route.cpp).
#pragma once
#include "core/types.h"
#include "io/backup.h"
#include "mode/game.h"
#include "render/aet.h"
#include "sound/sound.h"

enum {
  RESULT_KIND_MAX = 6,
  RESULT_SLOT_MAX = 3,
  RT_INFO_MAX = 32,
  RS_TRAIL_MAX = 35,
};

// Layout scenes of the result windows and of the route map.
constexpr int kResultAetWindow = 0x20009;
constexpr int kResultAetRoute = 0x20008;

struct RsAet {
  AetHandle aeth;
  i32 step;
};

struct RsRtAet {
  AetHandle aeth;
  i32 step;
  bool past;    // the segment is lit
  bool pasted;  // the trail moved past it
};

struct RsTrailStage {
  i8 id;  // stage id, or -2..-6 for the supply points and the ends
  u8 stat;
  bool anime;  // light with the flash
};

struct RsTrailInfo {
  i8 start;
  i8 past;
  RsTrailStage stage[RS_TRAIL_MAX];
};

struct RtWork {
  RsRtAet rt_aet[RT_INFO_MAX];
  RsRtAet air_aet;  // the aircraft icon
  i8 last_stg_id;
  i32 rt_id;  // row of the last lit segment, -1 none
  i32 disp_turn[RT_INFO_MAX];
  RsTrailInfo trail;
  i32 stg_num;       // next trail entry to light
  i32 stg_past_num;  // trail entries to light
  i32 wait_timer;
  const char* wait_maker[2];
  SEHD sehd_airtr;
  i32 air_step;
};

struct RtScore {
  u32 pts, split_pts, hits, total_hits, combo_max, time, ene, rate;
};

struct ResultWork {
  i32 type;
  i32 close;
  i32 nw_stat;  // 0 not linked, 1 linked single, 2 linked team game
  i32 timer, wait_timer;
  i32 pid;
  i32 win;     // winning seat, -1 draw or not a team game
  i32 rankin;  // 0..3, -1 none
  u32 team_pts;
  RsAet window_aet[2];
  RsAet contest_aet[2];
  RsAet you_aet;
  RsAet rank_aet;
  RtScore score[2];
  RtWork rt_work;
  bool sound_played;  // the stage clear's window sound of this frame
};

struct Rst;
typedef void (*RstFunc)(Rst* slot);

enum : u32 { RST_OPEN = 0x1, RST_INIT = 0x2, RST_CLOSE = 0x4 };

struct Rst {
  u32 flags;
  i32 type;  // -1 free
  RstFunc init, ctrl, dest, disp;
  ResultWork work;
};

struct ResultCtrl {
  bool open;
  i32 rst_num;
  Rst rst[RESULT_SLOT_MAX];
};

// What the results read of the rest of the game; tests put fakes here.
struct ResultEnv {
  int (*get_current_player)();
  int (*get_score)(int pid);
  int (*get_score_split_points)(int pid);
  int (*get_score_hits)(int pid);
  int (*get_score_total_hits)(int pid);
  int (*get_score_combo_max)(int pid);
  int (*get_score_enemies)(int pid);
  u32 (*get_obs_playtime_total)();
  int (*get_obs_clear_level)();
  int (*get_obs_trail_info)(TrailInfo* out);
  bool (*get_comm_trail_info)(TrailInfo* out);
  bool (*is_game_link_mode)();
  bool (*is_game_single)();
  bool (*is_comm_game_acceptable)();
  bool (*is_game_clear_all)();
  bool (*is_game_disable_mask)(int mask);
  bool (*is_stage_absolute_now)();
  int (*get_game_level)();
  bool (*change_score_star_state)(int stat, u32 num);
  void (*set_score_playtime_rank)(int pid, int rank);
  int (*get_backup_ranking)(Ranking* copy);
  int (*check_autoscene)();
  int (*get_player_machine)();
  int (*get_player_machine_color)();
  bool (*request_sound)(int code);
};
const ResultEnv& result_default_env();
const ResultEnv& result_env();
void set_result_env(const ResultEnv* env);  // null restores the real calls

// The task and its requests.
void entry_task_result(u32 attr);
int start_result(int kind);  // 1 when a slot was opened
void endup_result(int kind);
bool is_result_finished(int kind);
ResultCtrl* get_result_ctrl();          // null while the task is not running
ResultWork* get_result_work(int kind);  // the active slot of a kind, or null

// Rules, over a slot's work.
int check_result_nw_stat(int kind);
void init_result_score_param(ResultWork* w);
// Game level request of a stage clear: 0 none, 1 raise, 2 lower.
int result_level_change(float rate, bool absolute, bool linked, int level);
float result_hit_rate(const ResultWork* w);
int result_winner(u32 pts0, u32 pts1);
// Ranking class of points against a list: 0, 1, 2, 3 (4th..20th) or -1.
int result_rankin_class(const RankingScore* list, u32 pts);
int check_result_down_rank(const ResultWork* w, int seat);
int check_result_combo_rank(const ResultWork* w, int seat);
int check_result_time_rank(const ResultWork* w, int seat);  // also stores the seat's time grade
// Banner layer of a seat: win, lose, "draw" (seat 1 only) or null.
const char* result_contest_layer(int win, int seat, bool stage_clear);
// Sound this seat hears for its banner: won, draw, lost.
int result_contest_sound(int win, int seat);

// Number positions: every digit sprite a slot's display puts is recorded
// here in the order put (cleared at the start of each display).
struct ResultNumPut {
  u32 id;
  float x, y;
};
int get_result_num_puts(const ResultNumPut** out);

// The route map (kinds 1..5).
struct ResultRtInfo {
  const char* layer[3];
  i32 id;
  i32 last_id;
  i32 chprio;
  i32 secret;
};
struct ResultRtMaker {
  const char* move[2];
  const char* idle[2];  // null for an end row
};
extern const ResultRtInfo rt_info[RT_INFO_MAX];
extern const ResultRtMaker rt_air_maker[RT_INFO_MAX];
extern const char* const air_layer[3][4];
// The result trail from a source trail (kind and clear level decide the ends).
void result_change_tail(RtWork* rt, const TrailInfo* src, int kind, int clear_level);
void init_result_route2d(ResultWork* w);
void ctrl_result_route2d(ResultWork* w);
void disp_result_route2d(ResultWork* w);
void dest_result_route2d(ResultWork* w);
bool is_result_secret_disp(const ResultWork* w);

// The small digits 0..9 of the common sprite set (results, ranking, name entry).
extern const u32 info02_num[10];

// Digits of a number, each a sprite of tbl (ids of '0'..'9'), left-top
// anchored, feed pixels apart; right: x is the last digit's place. Every digit
// is recorded in the number positions.
void result_put_num(const u32* tbl, u32 value, const char* fmt, float x, float y, float feed, bool right,
                    float prio, float alpha = 1.0f);
void result_put_sprite(u32 id, float x, float y, float prio, float alpha = 1.0f, bool centre = false);
void clear_result_num_puts();
