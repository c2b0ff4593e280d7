// Collecting the partner's statistics over the link's request channel after
// a linked game is cleared, so its honours and result can be shown.
#include "cabinet/network.h"
#include "mode/game.h"
#include "player/player.h"
#include "player/player_query.h"
#include "player/score_task.h"

namespace {

enum { kCodes = 9, kWait = 10, kRetry = 3, kPasses = 30 };

// Request code index + 1 answers the field at index.
u32 Score::*const kField[kCodes] = {&Score::kdx_use,  &Score::useless_blt,  &Score::vulcan_hits,
                                    &Score::kdx_hits, &Score::roll_hits,    &Score::fld_hits,
                                    &Score::lost_pln, &Score::stgclear_win, &Score::continue_num};
constexpr i32 kAllCodes = (1 << kCodes) - 1;

bool poll(ScoreCtrlWork* w) {
  UD32 value = 0;
  bool answered = get_comm_data(&value, w->comm_param_index + 1);
  if (!answered) {
    if (--w->comm_param_wait >= 0) return false;
    if (--w->comm_param_retry >= 0) return false;
    value = 0;  // give up on this code for the pass
  }
  Score* partner = get_player_score(1 - get_current_player());
  partner->*kField[w->comm_param_index] = value;
  if (answered) w->comm_param_stat |= 1 << w->comm_param_index;
  ++w->comm_param_index;
  w->comm_param_phase = w->comm_param_index >= kCodes ? 4 : 1;
  return true;
}

}  // namespace

// The channel stays claimed from phase 0 to phase 5; phase 6 is final.
void collect_score_comm_param(ScoreCtrlWork* w) {
  switch (w->comm_param_phase) {
    case 0:
      if (!is_comm_game() || !is_game_clear_all() || is_comm_request_busy()) return;
      set_comm_request_busy(true);
      w->comm_param_retry2 = 0;
      w->comm_param_index = 0;
      w->comm_param_stat = 0;
      w->comm_param_phase = 1;
      return;
    case 1:
      w->comm_param_retry = kRetry;
      w->comm_param_phase = 2;
      return;
    case 2:
      w->comm_param_wait = kWait;
      req_comm_data(-1);
      while (w->comm_param_index < kCodes && (w->comm_param_stat & (1 << w->comm_param_index)))
        ++w->comm_param_index;
      if (w->comm_param_index >= kCodes) {
        w->comm_param_phase = 4;
        return;
      }
      req_comm_data(w->comm_param_index + 1);
      w->comm_param_phase = 3;
      poll(w);
      return;
    case 3:
      poll(w);
      return;
    case 4:
      w->comm_param_phase = w->comm_param_stat == kAllCodes ? 5 : 1;
      w->comm_param_index = 0;
      if (++w->comm_param_retry2 > kPasses) w->comm_param_phase = 5;
      return;
    case 5:
      set_comm_request_busy(false);
      w->comm_param_phase = 6;
      return;
    default:
      return;
  }
}
