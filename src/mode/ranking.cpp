/*
 * Runs the ranking board as one task: start_ranking stores the mode and opens the task, whose init
 * copies the saved lists and whose control step counts a timer down to the end of the board. A
 * window of ranks is filled into at most five open rows by calc_disp_rank; ctrl_rank_base builds,
 * places and fades their layouts, and the display step draws names, machines, honours and figures
 * over them. The 2D board sets its window once, while ctrl_3d moves it at timer thresholds. Rows
 * must be destroyed before the window changes, since calc_disp_rank leaves the rows it does not
 * fill as they were.
 */
#include "mode/ranking.h"

#include <algorithm>
#include <new>

#include "core/debug.h"
#include "core/main.h"
#include "core/screen.h"
#include "core/task.h"
#include "mode/game.h"
#include "mode/information.h"
#include "mode/rank_sprites.h"
#include "mode/result.h"
#include "player/player.h"
#include "player/score.h"
#include "render/aetctrl.h"
#include "render/sprite.h"
#include "scene/autoscene.h"
#include "sound/sound.h"

const char* const rank_layer[20] = {"01", "02", "03", "04", "05", "06", "07", "08", "09", "10",
                                    "11", "12", "13", "14", "15", "16", "17", "18", "19", "20"};

namespace {

using namespace rank_spr;

constexpr int kSceneNumber = 0x60001, kSceneBoard = 0x60002;
constexpr u32 kLoop = 0x10000;
constexpr float kPrio = 6.0f, kSprPrio = 7.0f, kRowStep = 69.0f;
constexpr int k2dFrames = 300, k3dFrames = 2800;
constexpr int kAsidSingle = 58, kAsidTeam = 59;  // ASID_R010A010, ASID_R020A010
constexpr int kSprsetRanking = 8;
// The attract's press-start sign (raster row 438) would stand on the fifth
// row, whose figures reach row 439 and its plate a few rows more: while the
// board shows, the sign and the credit line below it stand this many raster
// rows lower.
constexpr float kLinesDrop = 8.0f;

RankingWork* work() {
  // Null until the task's init has run and again once it is asked to close, so callers do not
  // reach a work block that is unbuilt or on its way out.
  const task_t* t = get_task_entry(find_task_tid(TID_RANKING));
  if (!t || (t->flag & (TASK_FLAG_INIT_PENDING | TASK_FLAG_CLOSE))) return nullptr;
  return static_cast<RankingWork*>(t->work);
}

// 0 and 1 give the 2D board with the single or team list, 2 the 3D board with the single list, 3
// the 3D board with the single list and then the team list.
int start_mode = 0;  // the start_ranking argument the next init takes

void dest_rows(RankingWork* w) {
  for (RankBase& r : w->base) {
    dest_screen_block(r.base_aetblk);
    dest_screen_block(r.grade_aetblk);
    dest_screen_block(r.own_aetblk);
    r.flags = 0;
    r.grade = -1;
  }
}

void set_heading(RankingWork* w) {
  set_screen_block(w->top_aetblk, kSceneBoard, "top", true, true, kPrio);
  set_screen_block(w->plate_aetblk, kSceneBoard, w->st_mode ? "team" : "single", true, true, kPrio);
}

// Without closing the old rows first, a window of one rank after a window of five would leave rows
// 1 to 4 open.
void window(RankingWork* w, int min, int max) {
  w->min_grade = min;
  w->max_grade = max;
  dest_rows(w);
  calc_disp_rank(w);
}

void start_2d(RankingWork* w) {
  w->timer = k2dFrames;
  w->grade = get_score_ranking_position(get_current_player());
  set_screen_block(w->sky_aetblk, kSceneBoard, "sky_rank", true, false, kPrio);
  set_screen_block(w->sun_aetblk, kSceneBoard, "sun", true, false, kPrio);
  set_heading(w);
  request_sound(0x1010B);
  // calc_disp_rank moves the window back inside the list near its ends: position 18 asks for 16 to
  // 20 and gets 15 to 19.
  window(w, w->grade - 2, w->grade + 2);
  const RankBase* own = nullptr;
  for (const RankBase& r : w->base)
    if (r.flags & RANKB_OWN) own = &r;
  log_tracef(1, "ranking: board %s rows %d to %d own rank %d points %u downs %u frame %u\n",
             w->st_mode ? "team" : "single", w->min_grade + 1, w->max_grade + 1, own ? own->grade + 1 : 0,
             own ? ranking_shown_points(own->score.points) : 0u, own ? u32(own->score.downed) : 0u,
             get_main_timer());
}

// Runs a second time when the team list follows the single one, so it puts back the step, scroll,
// shift count and opacity that the first pass changed.
void start_3d(RankingWork* w) {
  w->timer = k3dFrames;
  w->grade = 19;
  w->step = 0;
  w->trans_y = 0;
  w->chgstep = 0;
  w->opacity = 1;
  start_autoscene(w->st_mode ? kAsidTeam : kAsidSingle);
  enable_autoscene_vistaframe(0);
  set_heading(w);
  window(w, 15, 19);
}

// Rows: plate, rank number and own marker, every frame.
void ctrl_rank_base(RankingWork* w) {
  bool any_new = false;
  for (int i = 0; i < 5; ++i) {
    RankBase& r = w->base[i];
    if (!(r.flags & RANKB_OPEN)) continue;
    const float y = float(i) * kRowStep + w->trans_y;
    r.trans = Vector2f(0, y);
    // The bottom row fades as the scroll pushes it down: at trans_y 34.5, half a row step, it has
    // half the opacity of the others.
    const float opacity = i == 4 ? (1.0f - w->trans_y / kRowStep) * w->opacity : w->opacity;
    if (!(r.flags & RANKB_SET)) {
      // A rank absent from the last frame's rows is new and plays its appearance. After a shift
      // the four ranks that moved down a row are rebuilt too, but ct_grade holds them, so they go
      // to the loop without a sound.
      const bool fresh = std::find(w->ct_grade, w->ct_grade + 5, r.grade) == w->ct_grade + 5;
      any_new |= fresh;
      set_screen_block(r.base_aetblk, kSceneBoard, "rank_base", fresh, true, kPrio);
      // From the second shift on, row 1 holds the rank that came in at the top just 56 frames
      // earlier, so its plate goes on from "sta_ns" instead of jumping to the loop.
      if (!fresh && i == 1 && w->chgstep > 1) r.base_aetblk.aeth.marker("sta_ns", "sta_e", "neu_s", "neu_e");
      set_screen_block(r.grade_aetblk, kSceneNumber, rank_layer[std::clamp(r.grade, 0, 19)], fresh, true,
                       kPrio);
      if (r.flags & RANKB_OWN) set_screen_block(r.own_aetblk, kSceneBoard, "own", false, true, kPrio);
      r.flags |= RANKB_SET;
    }
    // RANKB_ENDING keeps the end animation from restarting on each frame of a fade; closing the
    // row clears it.
    if (opacity < 1.0f && !(r.flags & RANKB_ENDING)) {
      r.base_aetblk.aeth.marker("end_s", "end_e");
      r.base_aetblk.aeth.set_loop(false);
      r.flags |= RANKB_ENDING;
    }
    // The row's place is the raster's, as its figures' are: the layouts
    // stand where the raster's share of the frame puts it.
    Vector2f k;
    get_raster_scale(&k);
    // The layouts are scaled by hand here, while r.trans stays in raster units because
    // result_put_sprite scales the figures itself.
    Vector3f at(0, y * k.y, 0), num(-27 * k.x, (y + 81) * k.y, 0);
    for (AetBlock* b : {&r.base_aetblk, &r.own_aetblk}) {
      b->aeth.set_trans(at);
      b->aeth.set_opacity(opacity);
    }
    r.grade_aetblk.aeth.set_trans(num);
    r.grade_aetblk.aeth.set_opacity(opacity);
    r.base_aetblk.aeth.ctrl();
    r.grade_aetblk.aeth.ctrl();
    r.own_aetblk.aeth.ctrl();
  }
  if (any_new) request_sound(0x10009);
  w->new_row = any_new;
  // Saved after the comparison above, for the next frame. Closed rows count as -1, so a rank that
  // was cleared for a frame is new when it returns.
  for (int i = 0; i < 5; ++i) w->ct_grade[i] = (w->base[i].flags & RANKB_OPEN) ? w->base[i].grade : -1;
}

bool fade_out(RankingWork* w) {
  // Steps of 0.018 take 56 frames from 1 to 0.
  w->opacity = std::max(0.0f, w->opacity - 0.018f);
  return w->opacity <= 0.0f;
}

// The rows close before the opacity goes back to 1, so the faded ranks do not flash up again.
void clear_rows(RankingWork* w) {
  dest_rows(w);
  w->opacity = 1;
}

// The 3D sequence by the board's timer.
void ctrl_3d(RankingWork* w) {
  const int t = w->timer;
  auto alone = [&](int rank, int snd) {
    window(w, rank, rank);
    request_sound(snd);
    ++w->step;
  };
  auto blink = [&](int colour, int from) {
    set_illumi_color(3, colour, 1);
    if (t <= from && fade_out(w)) ++w->step;
  };
  switch (w->step) {
    case 0:
      if (t <= 2680) w->step = 1;
      break;
    case 1:
      if (w->min_grade > 3) {
        // At 1.25 a frame the 69 of a row step is passed on the 56th frame; the offset then
        // returns to 0 as the window moves up one rank, so the ranks seem to carry on. Twelve
        // shifts, 672 frames, take the top from rank index 15 to 3, where the rows rest until
        // 1900.
        w->trans_y += 1.25f;
        if (w->trans_y >= kRowStep) {
          ++w->chgstep;
          w->trans_y = 0;
          window(w, w->min_grade - 1, w->max_grade - 1);
        }
      }
      if (t <= 1900) w->step = 2;
      break;
    case 2:
      if (fade_out(w)) w->step = 3;
      break;
    case 3:
      w->trans_y = 0;
      clear_rows(w);
      w->step = 4;
      break;
    case 4:
      if (t <= 1800) alone(2, 0x10108);
      break;
    case 5:
      blink(5, 1600);
      break;
    case 6:
      clear_rows(w);
      w->step = 7;
      break;
    case 7:
      // The fade begun at 1600 lasts 56 frames, so the timer is already below 1560 when this step
      // is reached, and second place comes in on the step's first frame.
      if (t <= 1560) alone(1, 0x10113);
      break;
    case 8:
      blink(3, 1240);
      break;
    case 9:
      clear_rows(w);
      w->step = 10;
      break;
    case 10:
      if (t <= 1200) alone(0, 0x10112);
      break;
    case 11:
      blink(6, 640);
      break;
    case 12:
      clear_rows(w);
      w->step = 13;
      break;
    case 13:
      if (t <= 400) {
        window(w, 0, 4);
        request_sound(0x1010E);
        w->step = 14;
      }
      break;
    default:
      break;
  }
}

void task_init(void* p) {
  // The object is built in the task's own memory, so task_dest calls its destructor by hand.
  auto* w = new (p) RankingWork{};
  w->mode = start_mode >= 2 ? 1 : 0;
  w->st_mode = start_mode == 1 ? 1 : 0;
  w->nw_stat = start_mode == 1 || start_mode == 3 ? 1 : 0;
  get_backup_ranking(&w->ranking);
  w->opacity = 1;
  for (RankBase& r : w->base) r.grade = -1;
  std::fill(w->ct_grade, w->ct_grade + 5, -1);
  load_sprset(kSprsetRanking);
}

void task_ctrl(void* p) {
  auto* w = static_cast<RankingWork*>(p);
  if (!w->init) {
    w->init = true;
    if (w->mode == 0)
      start_2d(w);
    else
      start_3d(w);
  }
  w->timer = std::max(0, w->timer - 1);
  if (w->mode == 1) {
    ctrl_3d(w);
    Vector2f k;
    get_raster_scale(&k);
    set_credit_position_offset(0, kLinesDrop * k.y);
  }
  ctrl_rank_base(w);
  for (AetBlock* b : {&w->sky_aetblk, &w->sun_aetblk, &w->top_aetblk, &w->plate_aetblk}) b->aeth.ctrl();
  if (w->timer > 0) return;
  // Mode 3: once the single list has run, the same task goes round again with the team list.
  // st_mode is then 1, so the next time the timer ends the board closes.
  if (w->mode == 1 && w->nw_stat == 1 && w->st_mode == 0) {
    dest_screen_block(w->top_aetblk);
    dest_screen_block(w->plate_aetblk);
    dest_rows(w);
    std::fill(w->ct_grade, w->ct_grade + 5, -1);
    w->st_mode = 1;
    start_3d(w);
    return;
  }
  progress_game_sequence(GAME_MODE_RANKING);
  close_task_myself();
}

void disp_row(const RankingWork* w, const RankBase& r, int i) {
  // Must match the opacity in ctrl_rank_base, or the figures and their plate would fade apart.
  const float opacity = i == 4 ? (1.0f - w->trans_y / kRowStep) * w->opacity : w->opacity;
  const float alpha = opacity * ranking_fade_in(r.base_aetblk.aeth.get_frame());
  RankRowPut puts[32];
  const int n = ranking_row_sprites(r.score, w->st_mode, puts, 32);
  for (int k = 0; k < n; ++k)
    result_put_sprite(puts[k].id, r.trans.x + puts[k].x, r.trans.y + puts[k].y, kSprPrio, alpha);
  result_put_num(info02_num, ranking_shown_points(r.score.points), "%07d", r.trans.x + 375, r.trans.y + 125,
                 19, true, kSprPrio, alpha);
  result_put_num(spr_downed_num_tbl, r.score.downed, "%d", r.trans.x + 378, r.trans.y + 147, 15, true,
                 kSprPrio, alpha);
}

void task_disp(void* p) {
  auto* w = static_cast<RankingWork*>(p);
  for (AetBlock* b : {&w->sky_aetblk, &w->sun_aetblk, &w->top_aetblk, &w->plate_aetblk}) b->aeth.disp();
  // result_put_num adds to a list kept by the result code; without this it would grow from frame
  // to frame.
  clear_result_num_puts();
  for (int i = 0; i < 5; ++i) {
    const RankBase& r = w->base[i];
    if (!(r.flags & RANKB_OPEN)) continue;
    const_cast<RankBase&>(r).base_aetblk.aeth.disp();
    const_cast<RankBase&>(r).grade_aetblk.aeth.disp();
    const_cast<RankBase&>(r).own_aetblk.aeth.disp();
    disp_row(w, r, i);
  }
}

void task_dest(void* p) {
  auto* w = static_cast<RankingWork*>(p);
  for (AetBlock* b : {&w->sky_aetblk, &w->sun_aetblk, &w->top_aetblk, &w->plate_aetblk})
    dest_screen_block(*b);
  dest_rows(w);
  if (w->mode == 1) enable_autoscene_vistaframe(1);
  free_sprset(kSprsetRanking);
  w->~RankingWork();
}

// Name letters of one seat, ending at the first zero.
int put_name(const char* name, uint32_t (*spr)(int), float x, float y, float step, RankRowPut* out, int n,
             int max) {
  for (int k = 0; k < 3 && name[k] && n < max; ++k)
    out[n++] = RankRowPut{spr(font_index(name[k])), x + step * float(k), y};
  return n;
}

// The machine emblem of a stored machine byte: machine in the low nibble, colour in the high.
int put_machine(u8 machine, float x, float y, RankRowPut* out, int n, int max) {
  const int m = machine & 0xF, c = machine >> 4;
  // 0x21 is machine 1 in colour 2 and gives 0x80169. A byte outside the 3 by 4 table draws
  // nothing.
  if (m > 2 || c > 3 || n >= max) return n;
  out[n++] = RankRowPut{spr_ac_tbl[m][c], x, y};
  return n;
}

}  // namespace

void set_screen_block(AetBlock& b, int scene, const char* layer, bool appear, bool loop, float prio) {
  AetArgs args;
  args.index = u32(scene);
  args.attr = loop ? kLoop : 0;
  args.fprio = prio;
  b.aeth.set(&args);
  b.aeth.layer(layer);
  if (appear && loop)
    b.aeth.marker("sta_s", "sta_e", "neu_s", "neu_e");
  else if (appear)
    b.aeth.marker("sta_s", "sta_e");
  else
    b.aeth.marker("neu_s", "neu_e");
  b.flag = 1;
  b.step = 0;
}

void dest_screen_block(AetBlock& b) {
  b.aeth.dest();
  b.flag = 0;
  b.step = 0;
}

void start_ranking(int mode) {
  if (mode < 0 || mode > 3) return;
  // Set before the task opens, since task_init reads it.
  start_mode = mode;
  THD t = open_task(TID_RANKING, int(sizeof(RankingWork)), TASK_PRIO_06);
  set_task_func(t, task_init, task_ctrl, task_dest, task_disp);
  exec_task_initialize(t);
}

bool is_ranking_active() { return work() != nullptr; }

void endup_ranking() {
  // Closes the board without moving the game sequence on; task_ctrl does that when the timer runs
  // out.
  THD t = find_task_tid(TID_RANKING);
  if (t) close_task(t);
}

RankingWork* get_ranking_work() { return work(); }

void calc_disp_rank(RankingWork* w) {
  // Position 0 asks for -2 to 2 and gets rows from 0 on, so the board stays full.
  if (w->min_grade < 0) {
    w->min_grade = 0;
    w->max_grade = 5;
  } else if (w->max_grade >= 20) {
    w->min_grade = 15;
    w->max_grade = 19;
  }
  const RankingScore* list = w->st_mode ? w->ranking.score_team : w->ranking.score;
  for (int i = 0; i < 5; ++i) {
    const int g = w->min_grade + i;
    if (g > w->max_grade || g > 19) break;
    RankBase& r = w->base[i];
    r.score = list[g];
    r.grade = g;
    // Dropping RANKB_SET makes ctrl_rank_base build the layouts anew. The own marker is for the 2D
    // board, as start_3d puts a fixed 19 in grade.
    r.flags = RANKB_OPEN;
    if (w->mode == 0 && g == w->grade) r.flags |= RANKB_OWN;
  }
}

float ranking_fade_in(float frame) { return std::clamp((frame - 75.0f) / 10.0f, 0.0f, 1.0f); }

// Integer division drops the last digit: 12345 gives 12340.
u32 ranking_shown_points(u32 points) { return points / 10 * 10; }

// A single row needs up to 9 sprites and a team row up to 14. The count is checked before each
// one, so a smaller buffer gets the first ones in order.
int ranking_row_sprites(const RankingScore& s, int st_mode, RankRowPut* out, int max) {
  int n = 0;
  if (st_mode == 0) {
    n = put_name(s.name[0], spr_name1p, 79, 123, 50, out, n, max);
    n = put_machine(s.machine[0], 567, 121, out, n, max);
  } else {
    for (int c = 0; c < 2; ++c) {
      n = put_name(s.name[c], spr_name2p, c == 0 ? 67 : 165, c == 0 ? 129 : 144, 26, out, n, max);
      n = put_machine(s.machine[c], 546 + 43.0f * float(c), 116 + 9.0f * float(c), out, n, max);
    }
    if (n < max) out[n++] = RankRowPut{kSprTeamMark, 140, 139};
  }
  // Stored honour numbers index the emblem table: one outside it draws nothing.
  for (int c = 0; c < 5 && n < max; ++c) {
    const int h = s.honor[c];
    if (h < 0 || h >= kHonorNum) continue;
    out[n++] = RankRowPut{spr_kun(h), 407 + 26.0f * float(c) + (c > 2 ? 4.0f : 0.0f), 125};
  }
  return n;
}
