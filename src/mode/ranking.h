// The ranking board (task id 50): the 2D board after a game, five rows
// around the player's new position, and the 3D board of the attract, a
// cut-scene behind the rows scrolling from the twentieth place up to the
// first three, one by one.
#pragma once
#include "core/types.h"
#include "io/backup.h"
#include "render/aet.h"

enum : u32 { RANKB_OPEN = 0x1, RANKB_OWN = 0x2, RANKB_SET = 0x4, RANKB_ENDING = 0x8 };

struct RankBase {
  u32 flags;
  AetBlock base_aetblk, grade_aetblk, own_aetblk;
  RankingScore score;
  i32 grade;  // rank 0..19, -1 closed
  Vector2f trans;
};

struct RankingWork {
  i32 mode;     // 0 2D board, 1 3D board
  i32 st_mode;  // 0 single-play list, 1 team list
  i32 timer;
  bool init;
  i32 step;
  i32 nw_stat;  // 1: the attract shows both lists
  Ranking ranking;
  AetBlock sky_aetblk, sun_aetblk, top_aetblk, plate_aetblk;
  RankBase base[5];
  i32 ct_grade[5];
  i32 min_grade, max_grade;
  i32 grade;
  float trans_y;
  float opacity;
  i32 chgstep;
  bool new_row;  // a row came in this frame
};

// Rank number layers "01".."20" of layout scene 0x60001.
extern const char* const rank_layer[20];

// A layout block of the ranking screens: appear plays "sta_s".."sta_e", loop
// loops "neu_s".."neu_e" (after the appearance when both are asked).
void set_screen_block(AetBlock& b, int scene, const char* layer, bool appear, bool loop, float prio);
void dest_screen_block(AetBlock& b);

void start_ranking(int mode);
bool is_ranking_active();
void endup_ranking();
RankingWork* get_ranking_work();  // null while closed

// The window of ranks shown and the rows it fills (tests read the rows).
void calc_disp_rank(RankingWork* w);
// Row content alpha from its plate's frame: 0 before 75, 1 from 85.
float ranking_fade_in(float frame);
// Sprites a row draws, in order, as (id, x, y) offsets from the row.
struct RankRowPut {
  u32 id;
  float x, y;
};
int ranking_row_sprites(const RankingScore& s, int st_mode, RankRowPut* out, int max);
// Points as shown: the last digit is 0.
u32 ranking_shown_points(u32 points);
