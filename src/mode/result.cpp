/*
 * Runs the result screens from one task that holds a slot for each kind being shown. start_result
 * fills a free slot with its kind's functions from rst_entry_table; the task then calls init once,
 * ctrl each frame, and dest when the slot is flagged to close by its timer or by endup_result.
 * Init resets the slot's ResultWork and captures the scores, ctrl steps windows and banners, and
 * disp draws the numbers while a window loops. Scores, link state and sounds are reached through a
 * replaceable table of functions, and the digits drawn are also kept in a list.
 */
#include "mode/result.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "cabinet/network.h"
#include "core/debug.h"
#include "core/main.h"
#include "core/namedb.h"
#include "core/screen.h"
#include "core/system.h"
#include "core/task.h"
#include "mode/observer.h"
#include "player/player.h"
#include "player/player_query.h"
#include "player/score.h"
#include "render/sprite.h"
#include "scene/autoscene.h"

// Digits 0 to 9 in order. The ids do not run on, so a digit has to be looked up and not added to a
// base.
const u32 info02_num[10] = {0x201FA, 0x201FB, 0x201FC, 0x20176, 0x20177,
                            0x201FD, 0x20178, 0x20179, 0x2017A, 0x2017B};

namespace {

// ---- The real calls.

bool stage_absolute_now() { return is_stage_absolute(get_stage_id()); }
int machine() { return get_player_machine(-1); }
int machine_color() { return get_player_machine_color(-1); }
bool sound(int code) { return request_sound(code); }

// Filled by position, so the order must stay that of the members of ResultEnv.
const ResultEnv kDefaultEnv = {
    get_current_player,
    get_score,
    get_score_split_points,
    get_score_hits,
    get_score_total_hits,
    get_score_combo_max,
    get_score_enemies,
    get_obs_playtime_total,
    get_obs_clear_level,
    get_obs_trail_info,
    get_comm_trail_info,
    is_game_link_mode,
    is_game_single,
    is_comm_game_acceptable,
    is_game_clear_all,
    is_game_disable_mask,
    stage_absolute_now,
    get_game_level,
    change_score_star_state,
    set_score_playtime_rank,
    get_backup_ranking,
    check_autoscene,
    machine,
    machine_color,
    sound,
};
// Not null at any time, as set_result_env puts the default back when given null. The table is
// pointed to and not copied, so it must outlive its use.
const ResultEnv* env_ = &kDefaultEnv;
const ResultEnv& env() { return *env_; }

// ---- Tables.

constexpr u32 info01_num[10] = {0x20321, 0x20322, 0x20323, 0x20324, 0x20325,
                                0x20326, 0x20327, 0x20328, 0x20329, 0x2032A};
// By grade, from 0 for the hardest threshold to 5 for the lowest.
constexpr u32 rank_spr[6] = {0x20315, 0x20314, 0x20313, 0x2031E, 0x2031F, 0x2029A};

// Down count and max combo thresholds: [linked][column kind 1, 2, 5][grade].
constexpr u32 down_tbl[2][3][6] = {
    {{300, 250, 200, 100, 50, 0}, {600, 500, 400, 300, 100, 0}, {800, 600, 400, 200, 100, 0}},
    {{150, 120, 100, 50, 30, 0}, {300, 250, 200, 150, 50, 0}, {400, 300, 200, 100, 50, 0}},
};
// Both count tables fall from left to right and end in 0, so first_at_least finds a grade for any
// count.
constexpr u32 combo_tbl[2][3][6] = {
    {{80, 60, 40, 30, 20, 0}, {90, 70, 50, 35, 20, 0}, {100, 80, 60, 50, 40, 0}},
    {{30, 20, 15, 10, 5, 0}, {30, 20, 15, 10, 5, 0}, {40, 20, 15, 10, 5, 0}},
};
// Play time in seconds: the fourth column is the total at a non-zero clear level.
constexpr int time_tbl[2][4][6] = {
    {{190, 200, 220, 280, 340, 0},
     {370, 390, 500, 650, 800, 0},
     {550, 600, 650, 700, 800, 0},
     {600, 650, 700, 750, 850, 0}},
    {{190, 200, 220, 280, 340, 0},
     {370, 390, 500, 650, 800, 0},
     {550, 600, 650, 700, 800, 0},
     {600, 650, 700, 750, 850, 0}},
};

const char* const window_layer[2] = {"st_result_team_1p", "st_result_team_2p"};
const char* const stgclear_ent_layer[2] = {"st_ent_team_1p", "st_ent_team_2p"};
const char* const stgclear_you_layer[2] = {"you_01_s", "you_02_s"};
const char* const middle_ent_layer[2] = {"ent_01", "ent_02"};
const char* const common_you_layer[2] = {"you_01_m_t", "you_02_m_t"};
// By seat, then 0 for the winner and 1 for the loser.
const char* const stgclear_contest_layer[2][2] = {{"win_01_stg", "lose_01_stg"},
                                                  {"win_02_stg", "lose_02_stg"}};
const char* const common_contest_layer[2][2] = {{"win_01", "lose_01"}, {"win_02", "lose_02"}};
const char* const rankin_layer[4] = {"rank_in_1", "rank_in_2", "rank_in_3", "rank_in_4to20"};

constexpr int kLoop = 0x10000;
constexpr int kTotalFrames = 770;

// One frame's digits: the display step clears the list and result_put_num adds to it. The ranking
// board uses the same list.
std::vector<ResultNumPut> num_puts;

// ---- The task.

ResultCtrl* ctrl_work() {
  // Null before the init has run and once the task is closing; start_result then refuses and
  // endup_result does nothing.
  const task_t* t = get_task_entry(find_task_tid(TID_RESULT));
  if (!t || (t->flag & (TASK_FLAG_INIT_PENDING | TASK_FLAG_CLOSE))) return nullptr;
  return static_cast<ResultCtrl*>(t->work);
}

// A slot flagged to close still counts as active until task_ctrl has cleared it, so its kind
// cannot start again before then.
Rst* active_slot(ResultCtrl* c, int kind) {
  if (!c) return nullptr;
  for (Rst& r : c->rst)
    if ((r.flags & RST_OPEN) && r.type == kind) return &r;
  return nullptr;
}

// Leaves the slot's work as it is; reset_work empties it at the next use.
void clear_slot(ResultCtrl* c, Rst& r) {
  r.init = r.ctrl = r.dest = r.disp = nullptr;
  r.flags = 0;
  r.type = -1;
  if (c) c->rst_num = std::max(0, c->rst_num - 1);
}

void task_init(void* p) {
  auto* c = new (p) ResultCtrl{};
  for (Rst& r : c->rst) r.type = -1;
  c->open = true;
}

void task_ctrl(void* p) {
  auto* c = static_cast<ResultCtrl*>(p);
  for (Rst& r : c->rst) {
    if (!(r.flags & RST_OPEN)) continue;
    // A slot's first frame runs init and ctrl together. The close flag is looked at after ctrl, so
    // a slot ended before its first frame still gets init, ctrl and dest in that order.
    if (!(r.flags & RST_INIT)) {
      if (r.init) r.init(&r);
      r.flags |= RST_INIT;
    }
    if (r.ctrl) r.ctrl(&r);
    if (r.flags & RST_CLOSE) {
      if (r.dest) r.dest(&r);
      clear_slot(c, r);
    }
  }
}

void task_disp(void* p) {
  auto* c = static_cast<ResultCtrl*>(p);
  clear_result_num_puts();
  for (Rst& r : c->rst)
    if ((r.flags & RST_OPEN) && (r.flags & RST_INIT) && r.disp) r.disp(&r);
}

void task_dest(void* p) {
  auto* c = static_cast<ResultCtrl*>(p);
  for (Rst& r : c->rst) {
    if (!(r.flags & RST_OPEN)) continue;
    // A slot opened but not yet initialised gets no dest, as its work was not set up for this use.
    if ((r.flags & RST_INIT) && r.dest) r.dest(&r);
    clear_slot(c, r);
  }
  c->~ResultCtrl();
}

// ---- Windows.

int window_scene() { return eval_lang_aetname(kResultAetWindow); }

// While this is set the windows go on stepping and timing out; what stops is the drawing of kinds
// 0, 1, 2 and 5 and the sounds.
bool disabled() { return env().is_game_disable_mask(3); }

// One result window: 0 comes in, 1 waits, 2 loops, 3 waits for close, 4
// leaves, 5 gone. True in the frame it came in.
bool step_window(RsAet& a, const char* layer, float prio, bool close) {
  // close is looked at in step 3 alone, so a window told to close while it comes in finishes its
  // entrance first. Step 2 runs on into step 3: with close set, one call goes from 2 to 4 and the
  // caller does not see it stand at 3.
  switch (a.step) {
    case 0:
      a.aeth.set(window_scene(), layer, "sta_s", "sta_e", prio);
      a.aeth.set_loop(false);
      a.step = 1;
      return true;
    case 1:
      if (a.aeth.is_finished()) a.step = 2;
      return false;
    case 2:
      a.aeth.marker("neu_s", "neu_e");
      a.aeth.set_loop(true);
      a.step = 3;
      [[fallthrough]];
    case 3:
      if (!close) return false;
      a.aeth.marker("end_s", "end_e");
      a.aeth.set_loop(false);
      a.step = 4;
      return false;
    case 4:
      if (a.aeth.is_finished()) {
        a.aeth.dest();
        a.step = 5;
      }
      return false;
    default:
      return false;
  }
}

// A looping banner (win, lose, draw, seat marker, rank-in): 0 comes in and
// loops, 1 shown, 2 leaves, 3 gone.
void start_banner(RsAet& a, int scene, const char* layer, float prio) {
  AetArgs args;
  args.index = u32(scene);
  args.attr = kLoop;
  args.fprio = prio;
  a.aeth.set(&args);
  a.aeth.layer(layer);
  a.aeth.marker("sta_s", "sta_e", "neu_s", "neu_e");
  a.step = 1;
}

void step_banner(RsAet& a, bool leave) {
  // A banner that was not started has step 0 and stays untouched, so this may be called for both
  // seats.
  if (a.step == 1 && leave) {
    a.aeth.marker("end_s", "end_e");
    a.aeth.set_loop(false);
    a.step = 2;
  } else if (a.step == 2 && a.aeth.is_finished()) {
    a.aeth.dest();
    a.step = 3;
  }
}

// Step 0 lets the window or banner start again, while its last step means that it has played and
// gone.
void dest_rsaet(RsAet& a) {
  a.aeth.dest();
  a.step = 0;
}

void dest_windows(ResultWork* w) {
  for (int i = 0; i < 2; ++i) {
    dest_rsaet(w->window_aet[i]);
    dest_rsaet(w->contest_aet[i]);
  }
  dest_rsaet(w->you_aet);
  dest_rsaet(w->rank_aet);
}

void ctrl_rsaet(RsAet& a) { a.aeth.ctrl(); }
void disp_rsaet(RsAet& a) { a.aeth.disp(); }

// The win, lose or draw banners of both seats (team games only) and this seat's banner sound.
void start_contest(ResultWork* w, bool stage_clear, float prio) {
  if (w->nw_stat == 1) return;
  for (int s = 0; s < 2; ++s) {
    // In a draw seat 0 has no layer and seat 1 gives "draw", so one banner stands for both.
    const char* layer = result_contest_layer(w->win, s, stage_clear);
    if (layer) start_banner(w->contest_aet[s], window_scene(), layer, prio);
  }
  if (!disabled()) env().request_sound(result_contest_sound(w->win, w->pid));
}

void step_contest(ResultWork* w, bool leave) {
  for (RsAet& a : w->contest_aet) {
    step_banner(a, leave);
    ctrl_rsaet(a);
  }
}

int other(int pid) { return pid == 0 ? 1 : 0; }

// ---- Numbers.

void put_time(const RtScore& s, float xmin, float y, float prio) {
  // Time is in frames, 60 to the second: 7530 gives 2 minutes, 5 seconds and 30 frames, shown as
  // 500 thousandths.
  const u32 t = s.time;
  const u32 min = t / 3600, sec = (t % 3600) / 60, thou = (t % 60) * 1000 / 60;
  result_put_num(info02_num, min, "%02d", xmin, y, 18, false, prio);
  result_put_sprite(0x2017C, xmin + 36, y, prio);
  result_put_num(info02_num, sec, "%02d", xmin + 50, y, 18, false, prio);
  result_put_sprite(0x2017D, xmin + 86, y, prio);
  result_put_num(info02_num, thou, "%03d", xmin + 100, y, 18, false, prio);
}

// Seat numbers of a middle or total result; col: -1 single, else the team column.
void put_middle_numbers(const ResultWork* w, int seat, int col, bool grades, float prio) {
  const RtScore& s = w->score[seat];
  const float pts_x = col < 0 ? 530 : col == 0 ? 210 : 577;
  result_put_num(info01_num, s.pts, "%07d", pts_x, 141, 30, true, prio);
  // The left team column starts its counts at 79; the other layouts end theirs at 475 or 537, so
  // longer numbers grow to the left.
  auto count = [&](u32 v, float y) {
    if (col == 0)
      result_put_num(info02_num, v, "%d", 79, y, 18, false, prio);
    else
      result_put_num(info02_num, v, "%d", col < 0 ? 475 : 537, y, 18, true, prio);
  };
  count(s.total_hits, 188);
  count(s.combo_max, 226);
  put_time(s, col < 0 ? 339 : col == 0 ? 79 : 401, 264, prio);
  // A linked player without a partner has an all-zero score in the other seat, and a time of 0
  // would earn the best grade, so the callers keep grades off that seat.
  if (!grades) return;
  const float gx = col < 0 ? 534 : col == 0 ? 52 : 589;
  result_put_sprite(rank_spr[check_result_down_rank(w, seat)], gx, 200, prio, 1.0f, true);
  result_put_sprite(rank_spr[check_result_combo_rank(w, seat)], gx, 238, prio, 1.0f, true);
  // This call also stores the grade for w->pid whenever it is drawn. When both seats are graded
  // they share one play time, so the stored value comes out the same.
  result_put_sprite(rank_spr[check_result_time_rank(w, seat)], gx, 276, prio, 1.0f, true);
}

void put_stgclear_numbers(const ResultWork* w, int seat, int col) {
  const RtScore& s = w->score[seat];
  // The single window and the left team column share their places; the right column stands 339
  // further on.
  const float dx = col == 1 ? 339 : 0;
  result_put_num(info01_num, s.split_pts, "%07d", 241 + dx, 172, 30, true, 7);
  result_put_num(info02_num, s.hits, "%03d", 81 + dx, 247, 18, true, 7);
  result_put_sprite(0x201FE, 99 + dx, 246, 7);
  result_put_num(info02_num, s.ene, "%03d", 150 + dx, 247, 18, true, 7);
  result_put_sprite(0x2017E, 166 + dx, 246, 7);
  result_put_num(info02_num, s.rate, "%d", 222 + dx, 247, 18, true, 7);
  result_put_sprite(0x20180, 243 + dx, 246, 7);
  result_put_sprite(0x2017F, 263 + dx, 246, 7);
}

// ---- Kind 0: stage clear.

ResultWork* reset_work(Rst* r) {
  ResultWork* w = &r->work;
  // The layouts are destroyed before the work is overwritten, since the assignment would lose
  // their handles.
  dest_windows(w);
  dest_result_route2d(w);
  *w = ResultWork{};
  w->type = r->type;
  w->pid = env().get_current_player();
  // -1 stands for no winner and no place in the ranking, as 0 would mean seat 0 and first place.
  w->win = -1;
  w->rankin = -1;
  w->rt_work.rt_id = -1;
  w->nw_stat = check_result_nw_stat(r->type);
  return w;
}

// The timers of every kind; true when the slot closes this frame.
void count_timers(Rst* r, bool own_timer, bool follow_scene) {
  ResultWork* w = &r->work;
  w->timer = std::max(0, w->timer - 1);
  w->wait_timer = std::max(0, w->wait_timer - 1);
  // Once the scene behind has ended, a slot with its own timer closes in this same frame, with no
  // time for a leave animation.
  if (follow_scene && env().check_autoscene() == 0) w->timer = 0;
  if (!own_timer) return;
  // The last 11 frames ask the windows to leave, so their end animation can play before the slot
  // goes at 0. task_ctrl acts on the flag after the kind's ctrl has returned.
  if (w->timer <= 11) w->close = 1;
  if (w->timer <= 0) r->flags |= RST_CLOSE;
}

void init_stgclear(Rst* r) {
  ResultWork* w = reset_work(r);
  // The scores come first: the hit rate and the winner below are worked out from them.
  init_result_score_param(w);
  w->wait_timer = sec2frm(1.5f);
  // Nothing shows during the 1.5 second wait; the window then has 3 seconds, its leaving included.
  w->timer = sec2frm(3.0f) + w->wait_timer;
  const int change = result_level_change(result_hit_rate(w), env().is_stage_absolute_now(), w->nw_stat != 0,
                                         env().get_game_level());
  // Sits in init so that it runs once for the result and not on each frame; 0 means no change.
  if (change) env().change_score_star_state(change, 1);
  // A stage is won by its split points, the middle and total results by the full points.
  if (w->nw_stat == 2) w->win = result_winner(w->score[0].split_pts, w->score[1].split_pts);
}

void ctrl_stgclear(Rst* r) {
  ResultWork* w = &r->work;
  count_timers(r, true, false);
  if (w->wait_timer > 0) return;
  const bool clear_all = env().is_game_clear_all();
  const int clear_sound = clear_all ? 0x100EB : 0x1006D;
  if (w->nw_stat == 0) {
    if (step_window(w->window_aet[0], "st_result_1p", 7, w->close != 0) && !disabled())
      env().request_sound(clear_sound);
  } else {
    bool started = false;
    for (int i = 0; i < 2; ++i) {
      // For a linked player without a partner the other seat gets the entry layer instead of a
      // result, unless the whole game is cleared.
      const bool own = w->nw_stat == 2 || clear_all || i == w->pid;
      RsAet& a = w->window_aet[i];
      const int before = a.step;
      started |= step_window(a, own ? window_layer[i] : stgclear_ent_layer[i], 7, w->close != 0);
      if (i != w->pid) continue;
      // The seat marker comes in when the window reaches its loop and is removed at once when the
      // window starts to leave.
      if (before == 2 && a.step == 3) start_banner(w->you_aet, window_scene(), stgclear_you_layer[i], 7);
      if (a.step == 4 && w->you_aet.step) dest_rsaet(w->you_aet);
    }
    // Both windows start in the same frame, so the sound and the banners are asked for once.
    if (started) {
      if (!disabled()) env().request_sound(clear_sound);
      start_contest(w, true, 7);
    }
    step_contest(w, w->close != 0);
  }
  for (RsAet& a : w->window_aet) ctrl_rsaet(a);
  ctrl_rsaet(w->you_aet);
}

void disp_stgclear(Rst* r) {
  ResultWork* w = &r->work;
  if (disabled()) return;
  for (RsAet& a : w->window_aet) disp_rsaet(a);
  for (RsAet& a : w->contest_aet) disp_rsaet(a);
  disp_rsaet(w->you_aet);
  if (w->nw_stat == 0) {
    // Step 3 is the loop: the numbers stay out while the window comes in or leaves.
    if (w->window_aet[0].step == 3) put_stgclear_numbers(w, w->pid, -1);
    return;
  }
  for (int s = 0; s < 2; ++s) {
    if (w->window_aet[s].step != 3) continue;
    // Matches the choice of layer in ctrl_stgclear: a seat that shows the entry layer has no
    // numbers.
    if (w->nw_stat == 1 && s != w->pid && !env().is_game_clear_all()) continue;
    put_stgclear_numbers(w, s, s);
  }
}

void dest_kind(Rst* r) {
  ResultWork* w = &r->work;
  dest_windows(w);
  dest_result_route2d(w);
}

// ---- Kinds 1 and 2: middle results.

void init_middle(Rst* r) {
  ResultWork* w = reset_work(r);
  init_result_score_param(w);
  w->timer = sec2frm(10.5f);
  if (w->nw_stat == 2) w->win = result_winner(w->score[0].pts, w->score[1].pts);
  init_result_route2d(w);
}

void ctrl_middle(Rst* r) {
  ResultWork* w = &r->work;
  count_timers(r, true, true);
  // The timer starts at 10.5 seconds, so the map has half a second alone before the window comes
  // in.
  if (w->timer <= sec2frm(10.0f) || w->window_aet[w->pid].step) {
    const bool close = w->close != 0;
    if (w->nw_stat == 0) {
      step_window(w->window_aet[w->pid], "mid_result_single", 6, close);
    } else {
      RsAet& own = w->window_aet[w->pid];
      const int before = own.step;
      const bool started = step_window(own, "mid_result_team", 6, close);
      if (before == 2 && own.step == 3) start_banner(w->you_aet, window_scene(), common_you_layer[w->pid], 7);
      if (own.step == 4 && w->you_aet.step) dest_rsaet(w->you_aet);
      // Puts the entry layer in the empty seat. With two players the one "mid_result_team" window
      // holds both columns.
      if (w->nw_stat == 1)
        step_window(w->window_aet[other(w->pid)], middle_ent_layer[other(w->pid)], 7, close);
      if (started) start_contest(w, false, 7);
      step_contest(w, close);
    }
  }
  for (RsAet& a : w->window_aet) ctrl_rsaet(a);
  ctrl_rsaet(w->you_aet);
  ctrl_result_route2d(w);
}

void disp_middle(Rst* r) {
  ResultWork* w = &r->work;
  if (disabled()) return;
  for (RsAet& a : w->window_aet) disp_rsaet(a);
  for (RsAet& a : w->contest_aet) disp_rsaet(a);
  disp_rsaet(w->you_aet);
  if (w->window_aet[w->pid].step == 3) {
    if (w->nw_stat == 0) {
      put_middle_numbers(w, w->pid, -1, true, 7);
    } else {
      for (int s = 0; s < 2; ++s)
        if (s == w->pid || w->nw_stat == 2) put_middle_numbers(w, s, s, true, 7);
    }
  }
  disp_result_route2d(w);
}

// ---- Kinds 3 and 4: the map alone.

void init_map(Rst* r) { init_result_route2d(reset_work(r)); }
// Neither a timer nor the scene ends these kinds; they stay until endup_result.
void ctrl_map(Rst* r) {
  count_timers(r, false, false);
  ctrl_result_route2d(&r->work);
}
void disp_map(Rst* r) { disp_result_route2d(&r->work); }

// ---- Kind 5: total result.

void init_total(Rst* r) {
  ResultWork* w = reset_work(r);
  init_result_score_param(w);
  w->timer = kTotalFrames;
  const bool linked = w->nw_stat == 1 || w->nw_stat == 2;
  // Without a partner the other seat was captured as zero, so the sum holds for both link states.
  w->team_pts = linked ? w->score[0].pts + w->score[1].pts : w->score[w->pid].pts;
  Ranking rk{};
  // rankin stays -1 when the ranking call returns a negative value, and start_rankin then shows
  // nothing.
  if (env().get_backup_ranking(&rk) >= 0)
    w->rankin = result_rankin_class(linked ? rk.score_team : rk.score, w->team_pts);
  if (w->nw_stat == 2) w->win = result_winner(w->score[0].pts, w->score[1].pts);
  // The banners come in here, ahead of the window; the other kinds start them together with it.
  if (w->nw_stat == 2) start_contest(w, false, 6);
  init_result_route2d(w);
}

void start_rankin(ResultWork* w) {
  // The step test makes this start once, as ctrl_total calls it on each frame of the single
  // window's loop.
  if (w->rankin < 0 || w->rankin > 3 || w->rank_aet.step) return;
  start_banner(w->rank_aet, window_scene(), rankin_layer[w->rankin], 6);
  if (!disabled()) env().request_sound(0x100E6);
}

void ctrl_total(Rst* r) {
  ResultWork* w = &r->work;
  count_timers(r, true, true);
  const bool close = w->close != 0;
  RsAet& own = w->window_aet[w->pid];
  if (w->nw_stat == 0) {
    step_window(own, "total_result_single", 6, close);
    if (own.step == 3) start_rankin(w);
    if (own.step >= 4) step_banner(w->rank_aet, true);
  } else {
    RsAet& second = w->window_aet[other(w->pid)];  // the team window's second half
    // For a team, own.step runs one sequence over two windows: 0 to 3 bring in and hold the first
    // with the seats' scores, 4 waits for it to leave, 5 and 6 bring in the second, 7 starts the
    // rank-in banner, 8 holds the team total, 9 waits for the leave and 10 removes what is left.
    // The first cases pass close as false so that step_window stops at 3 and does not take the
    // sequence further by itself.
    switch (own.step) {
      case 0:
      case 1:
      case 2:
        step_window(own, "total_result_team_01", 6, false);
        if (own.step == 3) start_banner(w->you_aet, window_scene(), common_you_layer[w->pid], 6);
        break;
      case 3:
        // 389 is reached 381 frames after the start at 770, so the two windows share the time
        // about evenly.
        if (w->timer > 389) break;
        own.aeth.marker("end_s", "end_e");
        own.aeth.set_loop(false);
        dest_rsaet(w->you_aet);
        own.step = 4;
        break;
      case 4:
        if (!own.aeth.is_finished()) break;
        own.aeth.dest();
        own.step = 5;
        [[fallthrough]];
      case 5:
        // step_window begins at step 0, and the fall through lets the second window come in on the
        // frame the first one goes.
        second.step = 0;
        step_window(second, "total_result_team_02", 6, false);
        own.step = 6;
        break;
      case 6:
        step_window(second, "total_result_team_02", 6, false);
        if (second.step == 3) own.step = 7;
        break;
      case 7:
        start_rankin(w);
        own.step = 8;
        break;
      case 8:
        if (!close) break;
        // The second window stands at step 3 here, so this call starts its leave; case 9 carries
        // it on to step 5.
        step_window(second, "total_result_team_02", 6, true);
        step_banner(w->rank_aet, true);
        own.step = 9;
        break;
      case 9:
        step_window(second, "total_result_team_02", 6, true);
        step_banner(w->rank_aet, true);
        if (second.step == 5) own.step = 10;
        break;
      default:
        dest_rsaet(second);
        dest_rsaet(w->rank_aet);
        break;
    }
    // The win and lose banners leave together with the first window.
    if (own.step >= 4)
      step_contest(w, true);
    else
      step_contest(w, false);
  }
  for (RsAet& a : w->window_aet) ctrl_rsaet(a);
  ctrl_rsaet(w->you_aet);
  ctrl_rsaet(w->rank_aet);
  ctrl_result_route2d(w);
}

void disp_total(Rst* r) {
  ResultWork* w = &r->work;
  if (disabled()) return;
  disp_result_route2d(w);
  for (RsAet& a : w->window_aet) disp_rsaet(a);
  for (RsAet& a : w->contest_aet) disp_rsaet(a);
  disp_rsaet(w->you_aet);
  disp_rsaet(w->rank_aet);
  const int step = w->window_aet[w->pid].step;
  if (w->nw_stat == 0) {
    if (step == 3) put_middle_numbers(w, w->pid, -1, true, 6);
    return;
  }
  // Both columns are drawn in a link, a missing partner's as zeros without grades.
  if (step == 3)
    for (int s = 0; s < 2; ++s) put_middle_numbers(w, s, s, s == w->pid || w->nw_stat == 2, 6);
  if (step == 8) result_put_num(info01_num, w->team_pts, "%07d", 350, 240, 30, false, 6);
}

struct RstEntry {
  RstFunc init, ctrl, dest, disp;
};
// Indexed by kind, so the order must follow the kind numbers. Kinds 1 and 2 share their functions
// and differ through w->type, which picks the grade thresholds.
const RstEntry rst_entry_table[RESULT_KIND_MAX] = {
    {init_stgclear, ctrl_stgclear, dest_kind, disp_stgclear},  // entry_rst_stageclear
    {init_middle, ctrl_middle, dest_kind, disp_middle},        // entry_rst_tp
    {init_middle, ctrl_middle, dest_kind, disp_middle},        // entry_rst_tp
    {init_map, ctrl_map, dest_kind, disp_map},                 // entry_rst_continue
    {init_map, ctrl_map, dest_kind, disp_map},                 // entry_rst_waiting
    {init_total, ctrl_total, dest_kind, disp_total},           // entry_rst_total
};

// Row of the grade tables for a kind: -1 none.
int grade_column(int kind) { return kind == 1 ? 0 : kind == 2 ? 1 : kind == 5 ? 2 : -1; }

bool grade_row(const ResultWork* w, int* linked, int* col) {
  *col = grade_column(w->type);
  // col is written even on failure and linked is not, so callers must use neither after false.
  if (*col < 0 || w->nw_stat < 0 || w->nw_stat > 2) return false;
  *linked = w->nw_stat != 0 ? 1 : 0;
  return true;
}

int first_at_least(const u32* t, u32 v) {
  // Needs a falling table: 120 downs in kind 1 without a link miss 300, 250 and 200 but reach 100,
  // which is grade 3.
  for (int i = 0; i < 6; ++i)
    if (v >= t[i]) return i;
  return 5;
}

}  // namespace

// ---- Environment.

const ResultEnv& result_default_env() { return kDefaultEnv; }
const ResultEnv& result_env() { return *env_; }
void set_result_env(const ResultEnv* e) { env_ = e ? e : &kDefaultEnv; }

// ---- The task and its requests.

void entry_task_result(u32 attr) {
  THD t = open_task(TID_RESULT, int(sizeof(ResultCtrl)), TASK_PRIO_06);
  set_task_attribute(t, attr);
  set_task_func(t, task_init, task_ctrl, task_dest, task_disp);
}

ResultCtrl* get_result_ctrl() { return ctrl_work(); }

ResultWork* get_result_work(int kind) {
  // Between start_result and the next task_ctrl the work may still hold what the slot's last use
  // left, since reset_work runs in init.
  Rst* r = active_slot(ctrl_work(), kind);
  return r ? &r->work : nullptr;
}

// Gives 1 when a slot was taken, and 0 when the task is not running, the kind is out of range or
// already active, or no slot is free. Nothing is set up yet: init runs in the next task_ctrl.
int start_result(int kind) {
  ResultCtrl* c = ctrl_work();
  if (!c || !c->open || kind < 0 || kind >= RESULT_KIND_MAX) return 0;
  if (active_slot(c, kind)) return 0;
  for (Rst& r : c->rst) {
    if (r.flags & RST_OPEN) continue;
    r.flags = RST_OPEN;
    r.type = kind;
    r.init = rst_entry_table[kind].init;
    r.ctrl = rst_entry_table[kind].ctrl;
    r.dest = rst_entry_table[kind].dest;
    r.disp = rst_entry_table[kind].disp;
    ++c->rst_num;
    return 1;
  }
  return 0;
}

void endup_result(int kind) {
  Rst* r = active_slot(ctrl_work(), kind);
  // The next task_ctrl destroys the slot in one pass, so its windows go without their leave
  // animation.
  if (r) r->flags |= RST_CLOSE;
}

bool is_result_finished(int kind) {
  Rst* r = active_slot(ctrl_work(), kind);
  // True as soon as the close is asked for, before dest has run, and also for a kind that is not
  // running.
  return !r || (r->flags & RST_CLOSE);
}

// ---- Rules.

int check_result_nw_stat(int kind) {
  // 0 is no link, 1 a link with one player, 2 a link with both. Kind 4 decides by
  // is_comm_game_acceptable instead of is_game_single.
  if (!env().is_game_link_mode()) return 0;
  if (kind == 4) return env().is_comm_game_acceptable() ? 2 : 1;
  return env().is_game_single() ? 1 : 2;
}

void init_result_score_param(ResultWork* w) {
  // A whole percent, cut off and not rounded: 37 hits of 80 give 46. With no enemies it is 0,
  // which avoids a division by zero.
  auto rate = [](u32 hits, u32 ene) { return ene ? u32(float(hits) / float(ene) * 100.0f) : 0u; };
  auto capture = [&](int s, u32 ene) {
    RtScore& r = w->score[s];
    r.pts = u32(env().get_score(s));
    r.split_pts = u32(env().get_score_split_points(s));
    r.hits = u32(env().get_score_hits(s));
    r.total_hits = u32(env().get_score_total_hits(s));
    r.combo_max = u32(env().get_score_combo_max(s));
    r.time = env().get_obs_playtime_total();
    r.ene = ene;
    r.rate = rate(r.hits, ene);
  };
  const int me = std::clamp(w->pid, 0, 1);
  if (w->nw_stat == 2) {
    // Both seats are measured against the larger enemy count, so their rates can be compared.
    const u32 ene = u32(std::max(env().get_score_enemies(0), env().get_score_enemies(1)));
    capture(0, ene);
    capture(1, ene);
  } else {
    const u32 ene = u32(env().get_score_enemies(me));
    capture(me, ene);
    w->score[other(me)] = RtScore{};
    w->score[other(me)].ene = ene;
  }
  log_tracef(1, "result: kind %d link %d points %u %u split %u %u hits %u %u frame %u\n", w->type, w->nw_stat,
             w->score[0].pts, w->score[1].pts, w->score[0].split_pts, w->score[1].split_pts, w->score[0].hits,
             w->score[1].hits, get_main_timer());
}

float result_hit_rate(const ResultWork* w) {
  const int me = std::clamp(w->pid, 0, 1);
  // With two players the hits add up over the shared enemy count: 30 and 25 of 80 give 0.6875.
  // This is a fraction, where the stored rate is a percent.
  const u32 hits = w->nw_stat == 2 ? w->score[0].hits + w->score[1].hits : w->score[me].hits;
  const u32 ene = w->score[me].ene;
  return ene ? float(hits) / float(ene) : 0.0f;
}

int result_level_change(float rate, bool absolute, bool linked, int level) {
  // A rate of 0.6 passes on a stage that is not absolute without a link (0.5) but not with one
  // (0.8). Below the threshold the answer is 2 from level 6 up, else 0.
  const float threshold = absolute ? (linked ? 0.5f : 0.3f) : (linked ? 0.8f : 0.5f);
  if (rate >= threshold) return 1;
  return level >= 6 ? 2 : 0;
}

// Equal points give -1, a draw.
int result_winner(u32 pts0, u32 pts1) { return pts0 > pts1 ? 0 : pts1 > pts0 ? 1 : -1; }

int result_rankin_class(const RankingScore* list, u32 pts) {
  // Needs the list in falling order. Equal points count as reaching the place, and the fourth to
  // twentieth places share class 3; below the twentieth it is -1.
  for (int i = 0; i < 20; ++i)
    if (pts >= list[i].points) return std::min(i, 3);
  return -1;
}

int check_result_down_rank(const ResultWork* w, int seat) {
  int linked, col;
  if (!grade_row(w, &linked, &col)) return 5;
  return first_at_least(down_tbl[linked][col], w->score[std::clamp(seat, 0, 1)].total_hits);
}

int check_result_combo_rank(const ResultWork* w, int seat) {
  int linked, col;
  if (!grade_row(w, &linked, &col)) return 5;
  return first_at_least(combo_tbl[linked][col], w->score[std::clamp(seat, 0, 1)].combo_max);
}

int check_result_time_rank(const ResultWork* w, int seat) {
  // 5 stays unless a limit is met: the last limit is 0, and no time is below it.
  int linked, col, grade = 5;
  if (grade_row(w, &linked, &col)) {
    if (col == 2 && env().get_obs_clear_level() != 0) col = 3;
    // Less is better, and the limit itself is already too late: 250 seconds in kind 1 miss 190,
    // 200 and 220 and fall under 280, grade 3.
    const u32 t = w->score[std::clamp(seat, 0, 1)].time;
    for (int i = 0; i < 6; ++i)
      if (t < u32(sec2frm(float(time_tbl[linked][col][i])))) {
        grade = i;
        break;
      }
  }
  // Stored under w->pid whichever seat was asked for, and also when no table row applied, as 5.
  env().set_score_playtime_rank(w->pid, grade);
  return grade;
}

const char* result_contest_layer(int win, int seat, bool stage_clear) {
  if (seat < 0 || seat > 1) return nullptr;
  if (win < 0) return seat == 1 ? "draw" : nullptr;
  const auto& t = stage_clear ? stgclear_contest_layer : common_contest_layer;
  return t[seat][win == seat ? 0 : 1];
}

int result_contest_sound(int win, int seat) { return win < 0 ? 0x1010A : win == seat ? 0x1010D : 0x1010C; }

// ---- Number sprites.

void clear_result_num_puts() { num_puts.clear(); }

int get_result_num_puts(const ResultNumPut** out) {
  // The pointer goes stale with the next clear or put, since the vector may move its storage.
  if (out) *out = num_puts.data();
  return int(num_puts.size());
}

void result_put_sprite(u32 id, float x, float y, float prio, float alpha, bool centre) {
  // The figures' places are the 640 x 480 raster's: the frame scales place
  // and size alike, so they keep their share of every screen.
  Vector2f k;
  get_raster_scale(&k);
  SprArgs a;
  a.id = id;
  a.attr = i32(centre ? M_SPR_ATTR_CTR_CT : M_SPR_ATTR_CTR_LT);
  a.trans = Vector3f(x * k.x, y * k.y, 0);
  a.scale = Vector3f(k.x, k.y, 1);
  // White with the alpha in the top byte. The clamp comes first, as a value above 1 would not fit
  // the byte.
  a.color = (Color(std::clamp(alpha, 0.0f, 1.0f) * 255.0f) << 24) | 0xFFFFFFu;
  a.fprio = prio;
  put_sprite(&a);
}

void result_put_num(const u32* tbl, u32 value, const char* fmt, float x, float y, float feed, bool right,
                    float prio, float alpha) {
  char buf[32];
  std::snprintf(buf, sizeof buf, fmt, value);
  const int len = int(std::strlen(buf));
  for (int k = 0; k < len; ++k) {
    const char c = buf[k];
    if (c < '0' || c > '9') continue;
    // With right set, x is the last digit's place: 12345 as "%07d" with x 530 and feed 30 runs
    // from 350 to 530. Places count characters, so a skipped non-digit keeps its gap.
    const float px = right ? x - float(len - 1 - k) * feed : x + float(k) * feed;
    // Kept in raster units, before result_put_sprite scales them to the screen.
    num_puts.push_back(ResultNumPut{tbl[c - '0'], px, y});
    result_put_sprite(tbl[c - '0'], px, y, prio, alpha);
  }
}
