// The seats' score records and the score task (id 42, priority 6): points,
// hits, the combo, stage splits, the star rating, the partner's statistics
// over the link, the ranking position, the honour titles and the in-flight
// score display. Adders change only this cabinet's seat and only while the
// task runs; the partner's record is filled from the link.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

enum : u32 {
  SCORE_POINTS_MAX = 9999999,
  SCORE_HITS_MAX = 9999,
  SCORE_COMBO_MAX = 999,
  SCORE_COUNT_MAX = 9999999,
};

typedef struct tag_Score {
  i32 flag;
  i32 pid;
  u32 points;
  u32 hits, total_hits;
  u32 combo, combo_max;
  float combo_timer;
  u32 split_points;
  bool split_flag;
  i32 game_level;
  u32 enemies, enemies_total;
  u32 playtime, playtime_total;
  u32 useless_blt;
  u32 vulcan_hits, kdx_hits, roll_hits;
  u32 kdx_use, fld_hits, lost_pln, stgclear_win, continue_num;
  i32 playtime_rank;
  u32 comm_game_num;
  i32 ranking_mode;      // 0 solo, 1 linked with this seat counted, 2 both seats
  i32 ranking_position;  // row 0..19, -1 not ranked
  i32 ranking_priority;  // seat whose name goes first
  u32 ranking_points, ranking_hits;
  i8 honor[8];  // title indexes, -1 empty; the first five are used
  i8 honor_num;
} Score;

// The score summary of a seat as the link exchanges it (17 words).
typedef struct tag_CommScore {
  u32 points, split_points, total_hits, hits, combo_max, playtime_total, enemies;
  u32 useless_blt, vulcan_hits, kdx_hits, roll_hits, kdx_use, fld_hits, lost_pln;
  u32 stgclear_win, continue_num;
  i32 playtime_rank;
} CommScore;
static_assert(sizeof(CommScore) == 17 * 4, "the link carries 17 words");

enum { SCORE_COMBO_FRAMES = 120, SCORE_HIT2D_MAX = 40, SCORE_HONOR_FLAGS = 73 };

// The in-flight score's digit sprites 0..9, ringed so that they read over any sky.
extern const u32 score_digit_sprites[10];

// The task.
void entry_task_score(u32 attr);
bool is_score_task_active();

// Records. A seat of -1 is this cabinet's seat; others are clamped to 0..1.
void init_score(int pid);
void add_score_points(int pid, u32 n);
void add_score_enemy(int pid, int kind, int kalder);
void calc_score_for_trip(int pid);
void add_score_combo(int pid, bool hit);
void add_score_hits(int pid);
void countup_score_enemies(int pid);
void countup_score_playtime(int pid);
void add_score_useless_blt(int pid);
void add_score_kdx_use(int pid);
void add_score_fld_hits(int pid);
void add_score_lost_pln(int pid);
void add_score_stgclear_win(int pid);
void add_score_continue_num(int pid);
void add_score_comm_game_num(int pid);
void add_score_vulcan_hits(int pid);
void add_score_kdx_hits(int pid);
void add_score_roll_hits(int pid);
void set_score_playtime_rank(int pid, int rank);
void split_score(int pid);
void reset_score_split(int pid);
int judge_score_split_winner();

// Getters answer 0 while the task is not running; points read in tens. The
// ranking's figures and the honours, which the game's end leaves in the
// record, are read from it whether or not the task runs.
int get_score(int pid);
int get_score_split_points(int pid);
int get_score_ranking_points(int pid);
int get_score_combo(int pid);
int get_score_combo_max(int pid);
int get_score_hits(int pid);
int get_score_total_hits(int pid);
int get_score_enemies(int pid);
int get_score_enemies_total(int pid);
int get_score_playtime(int pid);
int get_score_playtime_total(int pid);
int get_score_ranking_position(int pid);
int get_score_ranking_hits(int pid);
int get_score_ranking_mode(int pid);
int get_score_game_level(int pid);
int get_score_honor(int pid, i8* honor);

bool get_comm_score(int pid, CommScore* cs);
bool set_comm_score(int pid, const CommScore* cs);

// Star rating requests: 0 none, 1 raise, 2 lower, 3 reset, by num levels.
bool change_score_star_state(int stat, u32 num);
// Registers a 2D hit mark at a world position for seat 0 or 1.
bool set_scorew_hit2d(int pid, Vector3f pos, bool world);

// Ranking and honours (end of the game).
bool check_score_ranking();
void update_score_ranking();
int check_score_ranking_position(int pid);
void calc_score_honor(int pid);
