// The continue prompt (GSCT): shown while the player module runs its
// continue countdown; a credit added during it switches the grey prompt to
// the active one. The route map (result kind 3) runs behind it.
#include <algorithm>
#include <cstdio>
#include <new>

#include "core/namedb.h"
#include "core/task.h"
#include "mode/game_screen.h"
#include "mode/result.h"
#include "player/score.h"
#include "render/sprite.h"

namespace {

const GameScreenEnv& env() { return game_screen_env(); }

// Indexes into aetblk, eleven in all. kCount is a block of its own, the "count" layer, not the
// number of entries, so it cannot serve as a loop bound.
enum { kBlack, kInfo, kRed, kWhite, kWaku, kTxtWhite, kTxtGrey, kCount, kBack, kContinue, kSeat };
enum { kShown = 1, kChange = 2, kLeaving = 90 };

constexpr float kPrio = 10;
int scene() { return eval_lang_aetname(0x20003); }

void appear(AetBlock& b, const char* layer, float prio = kPrio) {
  gs_block_set(b, scene(), layer, prio);
  b.aeth.marker("sta_s", "sta_e", "neu_s", "neu_e");
  b.aeth.set_loop(true);
  b.step = kShown;
}
// Starts with the pair s_name, then loops the pair n_name.
void appear_with(AetBlock& b, const char* layer, const char* s_name, const char* n_name) {
  gs_block_set(b, scene(), layer, kPrio);
  char s[32], e[32], ns[32], ne[32];
  std::snprintf(s, sizeof s, "%s_s", s_name);
  std::snprintf(e, sizeof e, "%s_e", s_name);
  std::snprintf(ns, sizeof ns, "%s_s", n_name);
  std::snprintf(ne, sizeof ne, "%s_e", n_name);
  b.aeth.marker(s, e, ns, ne);
  b.aeth.set_loop(true);
  b.step = kShown;
}
// Starts the exit pair once: an absent block or one already leaving is passed over, so the first
// exit chosen wins and callers may name blocks that were never shown. The step set here is what
// lets sweep destroy the block when the pair ends.
void leave(AetBlock& b, const char* name) {
  if (!b.flag || b.step == kLeaving) return;
  gs_block_play_pair(b, name, false);
  b.step = kLeaving;
}
void sweep(AetBlock& b) {
  if (b.flag && b.step == kLeaving && gs_block_finished(b)) gs_block_dest(b);
}

const char* cursor_loop(int select) { return select == 0 ? "yes_neu" : "no_neu"; }
const char* cursor_change(int select) { return select == 0 ? "yes_change" : "no_change"; }

// The yes/no cursor: loops by select and plays the move when it changes.
void cursor(AetBlock& b, int select, int select_last) {
  if (!b.flag || b.step == kLeaving) return;
  if (select != select_last) {
    gs_block_play_pair(b, select == 0 ? "no_to_yes" : "yes_to_no", false);
    // kChange marks a move in progress; the loop for the new choice starts only once that move has
    // finished.
    b.step = kChange;
  } else if (b.step == kChange && gs_block_finished(b)) {
    gs_block_play_pair(b, cursor_loop(select), true);
    b.step = kShown;
  }
}

void refresh(GMSB_Continue* w) {
  w->result = env().get_continue_result();
  // A result of 1 counts as possible whatever the credit check says.
  w->index = w->result == 1 || env().is_credit_enough();
  w->select = env().get_continue_select();
  w->timer = env().get_continue_timer();
}

// Enters state 2 and sends both the grey and the active variants out, since leave ignores those
// not on screen. The back and the count get no exit here; fade_after_decision dims them instead.
// Resetting the counter makes the fades run from the decision.
void decide(GMSB_Continue* w) {
  AetBlock* b = w->aetblk;
  const bool yes = w->result == 1;
  env().suspend_player_continue(true);
  w->counter = 0;
  w->stat = 2;
  leave(b[kContinue], yes ? "cho" : "end");
  leave(b[kWaku], yes ? "ok_yes_end" : w->index ? "ok_no_end" : "no_end");
  if (yes) gs_block_dest(b[kTxtGrey]);
  else leave(b[kTxtGrey], "no_end");
  leave(b[kTxtWhite], yes ? "yes_end" : "no_end");
  leave(b[kWhite], "no_end");
  leave(b[kRed], yes ? "yes_end" : "no_end");
  leave(b[kSeat], "end");
  leave(b[kInfo], "end");
  leave(b[kBlack], yes ? "cho" : "end");
}

// A credit made continuing possible: the grey prompt gives way to the active one.
void became_possible(GMSB_Continue* w) {
  // Runs on the frame index turns true. The outgoing and incoming cursors play the same change
  // pair, chosen by select, so with select 0 both use yes_change before the new one settles into
  // yes_neu.
  AetBlock* b = w->aetblk;
  leave(b[kTxtGrey], "change");
  leave(b[kWhite], cursor_change(w->select));
  appear_with(b[kTxtWhite], "txt_white", "change", "neu");
  appear_with(b[kRed], "choice_red", cursor_change(w->select), cursor_loop(w->select));
  gs_block_play_pair(b[kWaku], "ok_neu", true);
}

void fade_after_decision(GMSB_Continue* w, AetBlock& b) {
  // The counter also runs before the decision, hence the test for state 2. From full opacity, the
  // steps of 0.1 begin at count 30 and reach zero about ten frames later.
  if (!b.flag || w->stat != 2 || w->counter < 30) return;
  b.aeth.set_opacity(std::max(0.0f, b.aeth.get_opacity() - 0.1f));
}

THD continue_task;

void task_init(void* p) {
  // The task owns the memory, so the work is constructed in place here and task_dest calls its
  // destructor by hand, after everything that still uses it.
  auto* w = new (p) GMSB_Continue{};
  if (env().with_resources) start_result(3);
  init_show_continue_work(w);
}
void task_ctrl(void* p) { ctrl_show_continue_work(static_cast<GMSB_Continue*>(p)); }
void task_disp(void* p) { disp_show_continue_work(static_cast<GMSB_Continue*>(p)); }
void task_dest(void* p) {
  auto* w = static_cast<GMSB_Continue*>(p);
  dest_show_continue_work(w);
  if (env().with_resources) endup_result(3);
  w->~GMSB_Continue();
}

}  // namespace

void init_show_continue_work(GMSB_Continue* w) {
  refresh(w);
  // With the last values equal to the current ones, the first control frame sees no change; left
  // at zero, they would make a credit already present look like a new one.
  w->index_last = w->index;
  w->select_last = w->select;
  w->timer_last = w->timer;
  AetBlock* b = w->aetblk;
  gs_block_set(b[kContinue], scene(), "continue", kPrio);
  gs_block_play(b[kContinue], "sta_s", "sta_e", false);
  // The player's countdown stays suspended until the opening animation ends in
  // ctrl_show_continue_work.
  env().suspend_player_continue(true);
  appear(b[kBack], "cont_back");
  if (w->index) {
    appear_with(b[kWaku], "waku", "ok_sta", "ok_neu");
    appear(b[kTxtWhite], "txt_white");
    appear_with(b[kRed], "choice_red", "sta", cursor_loop(w->select));
  } else {
    appear_with(b[kWaku], "waku", "sta", "neu");
    appear(b[kTxtGrey], "txt_gre");
    appear_with(b[kWhite], "choice_white", "sta", cursor_loop(w->select));
  }
  // In a linked game, player 1 gets the p2 layer and any other value p1.
  if (env().is_game_link_mode()) appear(b[kSeat], env().get_current_player() == 1 ? "p2" : "p1");
  appear(b[kInfo], "info");
  gs_block_set(b[kBlack], scene(), "black", 5);
  gs_block_play(b[kBlack], "sta_s", "sta_e", false);
}

void ctrl_show_continue_work(GMSB_Continue* w) {
  refresh(w);
  AetBlock* b = w->aetblk;
  AetBlock& cont = b[kContinue];
  // State 0 is the opening, 1 the open choice, 2 the exit. A result that arrives during the
  // opening is acted on only after this step has reached state 1, which can be in the same frame.
  if (w->stat == 0 && gs_block_finished(cont)) {
    env().suspend_player_continue(false);
    w->stat = 1;
    gs_block_play(cont, "neu_s", "neu_e", true);
    // The count plays once and stays on its last figure; a coin takes it back to its start.
    gs_block_set(b[kCount], scene(), "count", kPrio);
    gs_block_play(b[kCount], "neu_s", "neu_e", false);
  }
  if (w->stat == 1 && w->result != 0) decide(w);
  // The end of this block's exit lifts the suspension made by decide. The sweep below skips the
  // block because it is destroyed here.
  if (w->stat == 2 && cont.flag && cont.step == kLeaving && gs_block_finished(cont)) {
    env().suspend_player_continue(false);
    gs_block_dest(cont);
  }
  if (w->stat < 2) {
    // The timer normally falls, so a rise means a restart: 4 to 9 passes, 5 to 4 does not.
    if (w->timer > w->timer_last) {  // a credit restarted the countdown
      if (const AET_Marker* m = b[kBack].aeth.find_marker("neu_9")) b[kBack].aeth.set_frame(m->time);
      if (b[kCount].flag) b[kCount].aeth.set_frame(0);
    }
    if (w->index && !w->index_last) became_possible(w);
    cursor(b[kWhite], w->select, w->select_last);
    cursor(b[kRed], w->select, w->select_last);
  }
  fade_after_decision(w, b[kBack]);
  fade_after_decision(w, b[kCount]);
  for (int k = 0; k < 11; ++k)
    if (k != kContinue) sweep(b[k]);
  for (AetBlock& k : w->aetblk)
    if (k.flag) k.aeth.ctrl();
  set_common_alpha(0);
  ++w->counter;
  // Stored last, because the comparisons above need the previous frame's values.
  w->index_last = w->index;
  w->select_last = w->select;
  w->timer_last = w->timer;
}

void disp_show_continue_work(GMSB_Continue* w) {
  for (AetBlock& b : w->aetblk)
    if (b.flag) b.aeth.disp();
  // The figures stay hidden up to count 10, are half visible at 20 and full at 30. After the
  // decision they fade from full to nothing in 20 counts.
  const float a = std::clamp(w->stat == 2 ? 1.0f - float(w->counter) * 0.05f : float(w->counter - 10) * 0.05f,
                             0.0f, 1.0f);
  const int pid = env().get_current_player();
  // The clamp comes before the cast, as a negative score would otherwise turn into a huge unsigned
  // number.
  result_put_num(info02_num, u32(std::max(0, get_score(pid))), "%07d", 166, 417, 19, false, kPrio, a);
  result_put_num(info02_num, u32(std::max(0, get_score_total_hits(pid))), "%d", 280, 445, 19, true, kPrio, a);
}

void dest_show_continue_work(GMSB_Continue* w) {
  for (AetBlock& b : w->aetblk) gs_block_dest(b);
  // Repeated here because the task can close before the exit animation has lifted the suspension.
  env().suspend_player_continue(false);
}

GMSB_Continue* get_show_continue_work() {
  const task_t* e = get_task_entry(continue_task);
  // Until task_init has run, the memory holds no constructed work, so a pending task yields null,
  // as does a closing one.
  if (!e || (e->flag & (TASK_FLAG_INIT_PENDING | TASK_FLAG_CLOSE))) return nullptr;
  return static_cast<GMSB_Continue*>(e->work);
}

void start_show_continue() {
  continue_task = open_user_task(fourcc("GSCT"), int(sizeof(GMSB_Continue)), TASK_PRIO_06);
  set_task_func(continue_task, task_init, task_ctrl, task_dest, task_disp);
}

void endup_show_continue() {
  if (is_task_active(continue_task)) close_task(continue_task);
  continue_task = nullptr;
}
