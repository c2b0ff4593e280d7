// The continue countdown of the current seat.
#include <algorithm>

#include "cabinet/network.h"
#include "core/system.h"
#include "io/bookkeep.h"
#include "io/credit.h"
#include "io/switch.h"
#include "mode/game.h"
#include "player/player.h"
#include "player/score.h"

namespace {
constexpr u32 kYes = SW_LEFT;  // 0x80 selects yes (0)
constexpr u32 kNo = SW_RIGHT;  // 0x40 selects no (1)
constexpr u32 kFire = SW_GUN | SW_MISSILE;

// Checks the credit and raises yes_continue but leaves continue_stat alone; the flag lasts until
// the next ctrl_player_continue call clears it.
void answer_yes(Player* p) {
  if (is_credit_enough(-1, 1)) {
    p->flag.yes_continue = 1;
    request_sound(SE_PLY_CONTINUE_YES);
  } else {
    request_sound(SE_PLY_CONTINUE_NO_CREDIT);
  }
}

void count_down(Player* p) {
  // Tested before the expiry below, so a coin on the frame the timer stands at 0 still buys a
  // fresh 20 s.
  if (is_credit_deposit(-1)) p->continue_timer = sec2frm(20.0f);
  if (p->continue_timer <= 0) {
    p->continue_stat = PLY_CONTINUE_DECLINED;
    request_sound(SE_PLY_CONTINUE_NO);
    return;
  }
  // A tick each time the count crosses a multiple of 2 s in the last 8 s.
  const int step = std::max(1, sec2frm(2.0f));
  const int before = p->continue_timer;
  p->continue_timer = std::max(0, p->continue_timer - 1);
  // At 60 frames a second step is 120: 480 to 479 goes from 4 to 3 and ticks, while the start,
  // 1200 to 1199, goes from 10 to 9 and stays silent.
  if (before / step != p->continue_timer / step && p->continue_timer / step < 4)
    request_sound(SE_PLY_CONTINUE_TICK);

  const SwData* sw = get_switch(0);
  const u32 trg = sw ? sw->trg : 0;
  const int old = p->continue_select;
  if (trg & kNo) p->continue_select = 1;
  // Yes is applied after no, so pressing both in one frame selects yes; a fire button in that same
  // frame then confirms the new choice.
  if (trg & kYes) p->continue_select = 0;
  if (p->continue_select != old) request_sound(SE_PLY_CONTINUE_SELECT);
  if (!(trg & kFire)) {
    // Start can only answer yes, and without credit it is silent, unlike a fire button.
    if ((trg & SW_START) && p->continue_select == 0 && is_credit_enough(-1, 1)) {
      p->flag.yes_continue = 1;
      request_sound(SE_PLY_CONTINUE_YES);
    }
  } else if (p->continue_select == 1) {
    p->continue_stat = PLY_CONTINUE_DECLINED;
    request_sound(SE_PLY_CONTINUE_NO);
  } else {
    answer_yes(p);
  }
}

void accept(Player* p) {
  change_game_mode(GAME_MODE_LOOP);
  init_player_param(p);
  p->aimx = p->aimy = 0.0f;
  set_player_aim_layout(p);
  // Assigned, not or-ed: dropping the continue bit is what keeps ctrl_player_continue from running
  // this state again next frame.
  p->game = PLY_GAME_IN | PLY_GAME_STARTED;
  p->sight_step = 0;
  countup_bookkeep_continue(get_stage_order_index(get_stage_id()));
  update_player_game_time(p);
  add_score_continue_num(p->id);
}

void decline(Player* p) {
  p->game = PLY_GAME_OVER;
  change_game_mode(GAME_MODE_OVER);
  countup_bookkeep_giveup(get_stage_order_index(get_stage_id()));
  set_comm_stat(0x100);
}
}  // namespace

// The pause before the countdown is counted once a frame, after the states.
void ctrl_player_continue(Player* p) {
  if (!p) return;
  p->flag.yes_continue = 0;
  if (!(p->game & PLY_GAME_CONTINUE)) return;
  const i32 s = p->continue_stat;
  // Clearing the whole game overrides a pending count, but not an answer already given.
  if (s != PLY_CONTINUE_ACCEPTED && s != PLY_CONTINUE_DECLINED && s != PLY_CONTINUE_ALL_CLEAR &&
      is_game_clear_all())
    p->continue_stat = PLY_CONTINUE_ALL_CLEAR;
  switch (p->continue_stat) {
    case PLY_CONTINUE_REPORT:
      set_bookkeep_continue_stage(get_stage_order_index(get_stage_id()));
      p->continue_wait = sec2frm(0.5f);
      p->continue_stat = PLY_CONTINUE_WAIT;
      [[fallthrough]];
    case PLY_CONTINUE_WAIT:
      // Suspending holds the seat here for as long as it lasts, but it cannot stop a count that
      // has begun; after that it only delays acting on the answer.
      if (p->continue_wait > 0 || p->flag.suspend_continue) break;
      p->continue_timer = sec2frm(20.0f);
      p->continue_wait = sec2frm(0.5f);
      p->continue_stat = PLY_CONTINUE_COUNT;
      [[fallthrough]];
    case PLY_CONTINUE_COUNT:
      count_down(p);
      break;
    case PLY_CONTINUE_ACCEPTED:
      if (!p->flag.suspend_continue) accept(p);
      break;
    case PLY_CONTINUE_DECLINED:
      if (!p->flag.suspend_continue) decline(p);
      break;
    case PLY_CONTINUE_ALL_CLEAR:
      if (get_game_mode() == GAME_MODE_CONTINUE) change_game_mode(GAME_MODE_CLEAR);
      break;
    default:
      break;
  }
  if (p->continue_wait > 0) --p->continue_wait;
}
