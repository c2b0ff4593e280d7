// The score task's work, shared by the score files (not a public interface).
#pragma once
#include "player/score.h"
#include "render/aet.h"

// The combo counter of one seat: word, background, flash and three digits.
struct Combo2D {
  AetHandle combo_aeth, cback_aeth, cflash_aeth;
  AetHandle cnum100_aeth, cnum10_aeth, cnum01_aeth;
  i32 step;
  u32 combo_disp;
};

struct Star2D {
  AetBlock aetblk[6];
  i32 star, star_last;
  i32 flag;  // a star finished its start: the lit loops restart together
};

struct ScoreWork {
  i32 pid;
  Score* score;
  Combo2D combo2d;
  Star2D star2d;
  i32 star_stat;
  u32 ch_star_num;
};

struct Hit2D {
  AetBlock aetblk;  // its flag: the slot is in use
  Vector3f pos;
  bool world;
  i32 pid;
};

struct ScoreCtrlWork {
  ScoreWork score_work[2];
  ScoreWork* current;
  Hit2D hit2d[SCORE_HIT2D_MAX];
  i32 comm_param_phase, comm_param_index, comm_param_retry, comm_param_retry2;
  i32 comm_param_wait, comm_param_stat;
};

// Null while the task is not running.
ScoreCtrlWork* get_score_ctrl_work();

void ctrl_score_combo(Score* s);
void calc_score_star(ScoreWork* sw);
void collect_score_comm_param(ScoreCtrlWork* w);

void init_score_task(ScoreCtrlWork* w);
void ctrl_score_task(ScoreCtrlWork* w);
void dest_score_task(ScoreCtrlWork* w);
void disp_score_task(ScoreCtrlWork* w);
void disp_score_info(ScoreWork* sw);
void ctrl_score_info_combo(ScoreWork* sw);
void disp_score_info_combo(ScoreWork* sw);
void ctrl_score_info_star(ScoreWork* sw);
void ctrl_score_hit2d(ScoreCtrlWork* w);
// The three sprite ids of a stage's label, -1 for a blank.
void get_score_stage_label(int stage, i32* ids);

// Layouts of layout set 2 the score draws.
enum : u32 { SCORE_AET_COMBO = 0x2000B, SCORE_AET_STAR = 0x20011, SCORE_AET_HIT2D = 0x2001D };
