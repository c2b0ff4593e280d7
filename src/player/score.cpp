/*
 * Keeps the running totals of a game in the Score held by each player and drives the score task
 * from them. Adders change a record between passes; the control pass then runs the combo timer,
 * feeds the animations and settles a pending star request. The task's work holds display state and
 * pointers to the records, so the records outlive the task and can still be read for the ranking
 * and the link summary. init_score has to come before a game's first adder, since the adders build
 * on whatever the record holds and reset_score_split clears just the stage figures.
 */
#include "player/score.h"

#include <algorithm>
#include <new>

#include "cabinet/network.h"
#include "core/pause.h"
#include "core/task.h"
#include "enemy/enemy_data.h"
#include "io/bookkeep.h"
#include "mode/game.h"
#include "player/kalder.h"
#include "player/player.h"
#include "player/player_query.h"
#include "player/score_task.h"
#include "sound/sound.h"

namespace {

int seat(int pid) { return pid == -1 ? get_current_player() : std::clamp(pid, 0, 1); }
Score& rec(int pid) { return get_player(seat(pid))->score_work; }

// The record an adder may change: this cabinet's seat while the task runs.
Score* own(int pid) {
  // Null tells the adder to do nothing. The seat is resolved before the test, so -1 passes it and
  // the partner's seat does not.
  if (!is_score_task_active() || !is_current_player(seat(pid))) return nullptr;
  return &rec(pid);
}

// Compares n with the room left instead of testing v + n, so the sum cannot wrap. With v = 9999990
// and a cap of 9999999 the room is 9: adding 20 gives the cap, adding 5 gives 9999995. A v already
// above the cap is brought down to it.
void add_capped(u32& v, u32 n, u32 cap) { v = n >= cap - std::min(v, cap) ? cap : v + n; }
void bump(int pid, u32 Score::*field, u32 cap) {
  if (Score* s = own(pid)) add_capped(s->*field, 1, cap);
}
int read(int pid, u32 Score::*field) { return is_score_task_active() ? int(rec(pid).*field) : 0; }
int read(int pid, i32 Score::*field) { return is_score_task_active() ? rec(pid).*field : 0; }
int tens(u32 v) { return int(v - v % 10); }

// Pays on exact counts, which works because add_score_combo raises the count by one at a time. 60
// pays 5000, 80 pays 15000 and 250 pays 50000, while 70 and 220 fall between the ranges and pay
// nothing.
u32 combo_bonus(u32 c) {
  if (c == 999) return 100000;
  if (c >= 250 && c <= 950 && c % 50 == 0) return 50000;
  if (c >= 80 && c <= 200 && c % 20 == 0) return 15000;
  if (c >= 10 && c <= 60 && c % 10 == 0) return 5000;
  return 0;
}

// The task's memory is raw until this placement new builds the work in it; task_dest has to end
// its lifetime by hand to match.
void task_init(void* w) { init_score_task(new (w) ScoreCtrlWork{}); }
void task_ctrl(void* w) { ctrl_score_task(static_cast<ScoreCtrlWork*>(w)); }
void task_disp(void* w) { disp_score_task(static_cast<ScoreCtrlWork*>(w)); }
void task_dest(void* w) {
  auto* cw = static_cast<ScoreCtrlWork*>(w);
  // The animation handles are released while the work still exists, so this must stay ahead of the
  // destructor call.
  dest_score_task(cw);
  cw->~ScoreCtrlWork();
}

}  // namespace

// ---- The task.

void entry_task_score(u32 attr) {
  THD t = open_task(TID_SCORE, int(sizeof(ScoreCtrlWork)), TASK_PRIO_06);
  set_task_attribute(t, attr);
  set_task_func(t, task_init, task_ctrl, task_dest, task_disp);
}

bool is_score_task_active() { return get_score_ctrl_work() != nullptr; }

ScoreCtrlWork* get_score_ctrl_work() {
  // The work is built by the task's init: until then the task is not running.
  const task_t* t = get_task_entry(find_task_tid(TID_SCORE));
  // A closing task counts as stopped too: from then on the adders do nothing and the gated getters
  // answer 0, even though the work may still be in memory.
  if (!t || (t->flag & (TASK_FLAG_INIT_PENDING | TASK_FLAG_CLOSE))) return nullptr;
  return static_cast<ScoreCtrlWork*>(t->work);
}

// Ties each display block to its player's record. current points into the work itself, so the work
// must not be copied or moved, and the seat chosen here stays for the task's life.
void init_score_task(ScoreCtrlWork* w) {
  for (int i = 0; i < 2; ++i) {
    w->score_work[i].pid = i;
    w->score_work[i].score = get_player_score(i);
  }
  w->current = &w->score_work[get_current_player()];
  w->current->star2d.star = 0;
}

void ctrl_score_task(ScoreCtrlWork* w) {
  for (int i = 0; i < 2; ++i) {
    ScoreWork* sw = &w->score_work[i];
    // Runs ahead of the combo display so that the display sees the zero on the very pass a combo
    // ends. If it came later, a hit before the next pass could turn the 0 into 1 and the old
    // number would stay on screen.
    ctrl_score_combo(sw->score);
    ctrl_score_info_combo(sw);
    ctrl_score_info_star(sw);
    // The star request is settled for this cabinet's seat alone, because it changes the one game
    // level that both blocks read.
    if (sw == w->current) calc_score_star(sw);
  }
  ctrl_score_hit2d(w);
  collect_score_comm_param(w);
}

// ---- Records and adders.

void init_score(int pid) {
  Score& s = rec(pid);
  s = Score{};
  s.pid = seat(pid);
  // Row 0 is the top of the ranking, so "not ranked" needs -1 and the zeroed record is not enough.
  s.ranking_position = -1;
  s.ranking_mode = 0;
}

void add_score_points(int pid, u32 n) {
  Score* s = own(pid);
  if (!s) return;
  add_capped(s->points, n, SCORE_POINTS_MAX);
  // After split_score the stage's share stands still while the total keeps growing, until
  // reset_score_split opens the next stage.
  if (!s->split_flag) add_capped(s->split_points, n, SCORE_POINTS_MAX);
}

void add_score_enemy(int pid, int kind, int) {
  if (kind >= 0) add_score_points(pid, u32(std::max(0, get_ene_info(kind)->score)));
}

// Faster than 40 % of the speed range earns points every frame.
void calc_score_for_trip(int pid) {
  // Maps a ratio of -1..1 to 0..100. A ratio of 0 gives 50, which is 10 over the threshold and
  // earns 10 / 10 + 1 = 2 points; a ratio of 1 earns 60 / 10 + 1 = 7. The division is on integers,
  // so the award rises by one for each full ten.
  const float v = (get_player_speed_ratio() + 1.0f) * 0.5f * 100.0f;
  if (v > 40.0f) add_score_points(pid, u32(int(v - 40.0f) / 10 + 1));
}

void add_score_combo(int pid, bool hit) {
  Score* s = own(pid);
  if (!s) return;
  // Each hit restarts the whole 120-frame wait, so a combo lasts as long as the gaps stay shorter
  // than that.
  s->combo_timer = float(SCORE_COMBO_FRAMES);
  if (++s->combo > SCORE_COMBO_MAX) {
    s->combo = SCORE_COMBO_MAX;
    s->combo_timer = 0.0f;  // ends on the next control pass
  }
  if (const u32 bonus = combo_bonus(s->combo)) add_score_points(pid, bonus);
  // The first hit of a combo gives no power, and a call with hit false still counts and can earn
  // the bonus but charges nothing.
  if (hit && s->combo > 1) {
    if (is_player_kalder_mode())
      add_player_kalder_power_bfu(0.02f);
    else
      add_player_kalder_power(0.02f);
  }
}

// A single hit is no combo: only counts above 1 become the best.
void ctrl_score_combo(Score* s) {
  if (s->combo > 1 && s->combo > s->combo_max) s->combo_max = s->combo;
  // In KALDER mode the timer stands still, so a combo cannot run out there; the zero set by
  // add_score_combo at the limit still ends it below.
  if (!is_player_kalder_mode()) s->combo_timer -= get_global_time_passage();
  if (s->combo_timer <= 0.0f) {
    // This branch is also taken on every idle pass, with the timer resting at 0, so the test keeps
    // empty combos out of the bookkeeping.
    if (s->combo) countup_bookkeep_combo(int(s->combo));
    s->combo_timer = 0.0f;
    s->combo = 0;
  }
}

// hits belongs to the current stage and is cleared by reset_score_split, while total_hits runs
// through the whole game. The enemies and playtime pairs below work the same way.
void add_score_hits(int pid) {
  if (Score* s = own(pid)) {
    add_capped(s->hits, 1, SCORE_HITS_MAX);
    add_capped(s->total_hits, 1, SCORE_HITS_MAX);
  }
}
void countup_score_enemies(int pid) {
  if (Score* s = own(pid)) {
    ++s->enemies;
    ++s->enemies_total;
  }
}
void countup_score_playtime(int pid) {
  if (Score* s = own(pid)) {
    ++s->playtime;
    ++s->playtime_total;
  }
}
void add_score_useless_blt(int pid) { bump(pid, &Score::useless_blt, SCORE_COUNT_MAX); }
void add_score_kdx_use(int pid) { bump(pid, &Score::kdx_use, SCORE_COUNT_MAX); }
void add_score_fld_hits(int pid) { bump(pid, &Score::fld_hits, SCORE_COUNT_MAX); }
void add_score_lost_pln(int pid) { bump(pid, &Score::lost_pln, SCORE_COUNT_MAX); }
void add_score_stgclear_win(int pid) { bump(pid, &Score::stgclear_win, SCORE_COUNT_MAX); }
void add_score_continue_num(int pid) { bump(pid, &Score::continue_num, SCORE_COUNT_MAX); }
void add_score_comm_game_num(int pid) { bump(pid, &Score::comm_game_num, SCORE_COUNT_MAX); }
void add_score_vulcan_hits(int pid) { bump(pid, &Score::vulcan_hits, SCORE_HITS_MAX); }
void add_score_kdx_hits(int pid) { bump(pid, &Score::kdx_hits, SCORE_HITS_MAX); }
void add_score_roll_hits(int pid) { bump(pid, &Score::roll_hits, SCORE_HITS_MAX); }

void set_score_playtime_rank(int pid, int rank) {
  if (Score* s = own(pid)) s->playtime_rank = rank;
}
void split_score(int pid) {
  if (Score* s = own(pid)) s->split_flag = true;
}
void reset_score_split(int pid) {
  Score* s = own(pid);
  if (!s) return;
  s->split_points = s->enemies = s->playtime = s->hits = 0;
  s->split_flag = false;
  // Starts the new stage's best level from the present one; calc_score_star can raise it from
  // there but does not lower it.
  s->game_level = get_game_level();
}

// Seat 0 wins a tie; with no points at all this cabinet's seat wins.
int judge_score_split_winner() {
  const int me = get_current_player();
  if (!is_game_link_mode() || !is_game_link_ingame()) return me;
  int winner = me;
  u32 best = 0;
  for (int i = 0; i < 2; ++i) {
    // Compares the full points, not the tens the getters show: 1234 beats 1231 although both read
    // as 1230.
    if (rec(i).split_points > best) {
      best = rec(i).split_points;
      winner = i;
    }
  }
  return winner;
}

// ---- Getters.

int get_score(int pid) { return is_score_task_active() ? tens(rec(pid).points) : 0; }
int get_score_split_points(int pid) { return is_score_task_active() ? tens(rec(pid).split_points) : 0; }
int get_score_combo(int pid) { return read(pid, &Score::combo); }
int get_score_combo_max(int pid) { return read(pid, &Score::combo_max); }
int get_score_hits(int pid) { return read(pid, &Score::hits); }
int get_score_total_hits(int pid) { return read(pid, &Score::total_hits); }
int get_score_enemies(int pid) { return read(pid, &Score::enemies); }
int get_score_enemies_total(int pid) { return read(pid, &Score::enemies_total); }
int get_score_playtime(int pid) { return read(pid, &Score::playtime); }
int get_score_playtime_total(int pid) { return read(pid, &Score::playtime_total); }
int get_score_game_level(int pid) { return read(pid, &Score::game_level); }

// The ranking's figures are the game's final ones: the ending leaves them in
// the record and closes the score task, and the name entry and the ranking
// board read them after that.
int get_score_ranking_points(int pid) { return tens(rec(pid).ranking_points); }
int get_score_ranking_position(int pid) { return rec(pid).ranking_position; }
int get_score_ranking_hits(int pid) { return int(rec(pid).ranking_hits); }
int get_score_ranking_mode(int pid) { return rec(pid).ranking_mode; }
int get_score_honor(int pid, i8* honor) {
  if (!honor) return 0;
  // The caller's buffer must have room for eight entries, including the -1 of empty ones. The
  // returned number counts titles, not how far to read.
  const Score& s = rec(pid);
  std::copy(s.honor, s.honor + 8, honor);
  return s.honor_num;
}

// ---- The link summary.

bool get_comm_score(int pid, CommScore* cs) {
  if (!cs) return false;
  // The initialiser below goes by position, so it must follow the member order of CommScore; two
  // swapped counters of the same type would still compile.
  const Score& s = rec(pid);
  *cs = CommScore{s.points,   s.split_points, s.total_hits, s.hits,        s.combo_max,   s.playtime_total,
                  s.enemies,  s.useless_blt,  s.vulcan_hits, s.kdx_hits,   s.roll_hits,   s.kdx_use,
                  s.fld_hits, s.lost_pln,     s.stgclear_win, s.continue_num, s.playtime_rank};
  return true;
}

// The link record carries seven of the words every frame; the rest come by request.
bool set_comm_score(int pid, const CommScore* cs) {
  // No seat check is made here: the caller passes the partner's seat, as -1 would overwrite this
  // cabinet's own record.
  if (!cs || is_game_single()) return false;
  Score& s = rec(pid);
  s.points = cs->points;
  s.total_hits = cs->total_hits;
  s.hits = cs->hits;
  s.combo_max = cs->combo_max;
  s.split_points = cs->split_points;
  s.playtime_total = cs->playtime_total;
  s.enemies = cs->enemies;
  return true;
}

// ---- Star rating.

bool change_score_star_state(int stat, u32 num) {
  ScoreCtrlWork* w = get_score_ctrl_work();
  if (!w || stat < 0 || stat > 3) return false;
  // A new request replaces one still pending, and stat 0 withdraws it. Both blocks are marked, so
  // whichever one is current will find it.
  for (ScoreWork& sw : w->score_work) {
    sw.star_stat = stat;
    sw.ch_star_num = num;
  }
  return true;
}

void calc_score_star(ScoreWork* sw) {
  int level = get_game_level();
  // Linked, and under these status bits, the lower of the two cabinets' levels becomes this one's
  // before the request is applied to it.
  if (is_comm_game() && !is_comm_stat_others(0x80000) && is_comm_stat_others(0x1000000) &&
      get_comm_game_level() < level) {
    level = get_comm_game_level();
    set_game_level(level);
  }
  const int num = int(sw->ch_star_num);
  // Clearing the request here makes it act once. A negative sound means silence, used when a reset
  // finds the level already at 0.
  auto apply = [sw](int to, int sound) {
    if (sound >= 0) request_sound(sound);
    set_game_level(to);
    sw->star_stat = 0;
    sw->ch_star_num = 0;
  };
  // A raise above 5 or a lower below 1 stays pending.
  if (sw->star_stat == 1 && level <= 5)
    apply(level + num, level == 5 ? 0x10093 : 0x10097);
  else if (sw->star_stat == 2 && level >= 1)
    apply(level - num, level == 4 ? 0x100A0 : 0x10079);
  else if (sw->star_stat == 3)
    apply(0, level >= 2 ? 0x10098 : level == 1 ? 0x10079 : -1);
  // Reads the level back rather than reusing the local one, so the record follows what
  // set_game_level really left in force.
  sw->score->game_level = std::max(sw->score->game_level, get_game_level());
}
