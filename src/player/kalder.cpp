/*
 * Each call of ctrl_player_action_current times the top-speed boost and shake, starts the mode on
 * a full gauge, then drains or regrows that gauge and sets the time ratio and link flags.
 * ctrl_player_action_rival shares the first step but copies the mode from the link instead of
 * running a gauge. The getters and adders at the end work on the current seat.
 */
#include "player/kalder.h"

#include <algorithm>
#include <cmath>

#include "cabinet/network.h"
#include "player/camera_chase.h"
#include "core/pause.h"
#include "core/system.h"
#include "io/bookkeep.h"
#include "io/switch.h"
#include "mode/game.h"
#include "mode/information.h"
#include "player/arms.h"
#include "player/player.h"
#include "player/player_state.h"
#include "player/score.h"
#include "sound/sound.h"

namespace {

constexpr int kSwitchHeld = 5;
constexpr int kSwitchPressed = 4;

// Steps 1 to 3, shared with the rival's mirror.
void top_speed_and_shake(Player* p, bool pulse) {
  PlayerFlag& f = p->flag;
  // Saved before the mode can start or end in this call, so a change shows as an edge until the
  // next one.
  f.kalder_last = f.kalder;
  f.boost_sw_req = 0;
  if (p->speed_ratio < 1.0f) {
    f.top_speed = 0;
    p->boost_wait = float(sec2frm(0.5f));
  } else if (!f.top_speed) {
    // Slow motion lengthens the wait.
    p->boost_wait -= get_global_time_passage();
    if (p->boost_wait <= 0.0f) {
      f.top_speed = f.boost_sw_req = 1;
      p->shack_frame = 0;
      p->shake = 1.0f;
      if (pulse) set_shake_camera(5);
    }
  }
  if (!f.top_speed) {
    // Decays only below top speed: from 1.0 it takes 56 calls to fall under 0.003 and snap to
    // zero.
    p->shake *= 0.9f;
    if (std::fabs(p->shake) < 0.003f) p->shake = 0.0f;
  }
}

void start_mode(Player* p) {
  PlayerFlag& f = p->flag;
  if (f.kalder || !f.playable || p->stat != PLY_STAT_INPUT) return;
  // Holding is enough, so the mode also starts when the gauge fills under a held button; the
  // refusal sound needs the press, or it would repeat every frame.
  if (!is_switch_action(0, kSwitchHeld)) return;
  if (p->kalder_power >= 1.0f) {
    f.kalder = 1;
    p->kalder_level = 1;
    p->kalder_timer = 0.0f;
    p->shake = 0.0f;
    countup_bookkeep_kalder();
    add_score_kdx_use(p->id);
    request_sound(SE_KDX_START);
    request_sound(SE_KDX_LOOP);
  } else if (is_switch_action(0, kSwitchPressed)) {
    request_sound(SE_KDX_REFUSED);
  }
}

// The mode's frame; true when it ended in this frame.
bool run_mode(Player* p) {
  PlayerFlag& f = p->flag;
  bool ended = false, released = false;
  p->kalder_power -= p->prm.kalder_expend / float(sec2frm(5.0f));
  // Two hundred steps of 0.005 leave a rounding rest: that counts as empty.
  if (p->kalder_power <= 1e-5f) {
    p->kalder_power = 0.0f;
    ended = true;
  }
  // A release counts only once the timer has passed one second, so a short tap still buys that
  // much of the mode.
  if (!is_switch_action(0, kSwitchHeld) && p->kalder_timer > float(sec2frm(1.0f))) ended = released = true;
  if (!f.playable) ended = true;
  if (f.top_speed && ended) p->shake = 1.0f;
  if (!ended) {
    p->kalder_timer += 1.0f;
  } else {
    f.kalder = 0;
    set_arms_shotall(p->id);
    request_sound(released ? SE_KDX_END_RELEASE : SE_KDX_END);
    stop_sound(SE_KDX_LOOP);
    // The carry-over is paid out only now, and only for the current seat, because
    // add_player_kalder_power adds to that seat whatever p is.
    const float banked = p->kalder_power_bfu;
    p->kalder_power_bfu = 0.0f;
    if (p->flag.current) add_player_kalder_power(banked);
  }
  set_illumi_action(4, 1);
  return ended;
}

void regrow(Player* p) {
  if (p->power >= 0.0f && p->flag.playable) {
    // Power counts squared: 0.5 adds 0.0025 / 60 a call on top of the recover rate, a quarter of
    // what 1.0 adds.
    p->kalder_power += (p->power * p->power * 0.01f + p->prm.kalder_recover) / 60.0f;
    p->kalder_power = std::min(p->kalder_power, 1.0f);
  }
  p->kalder_timer = 0.0f;
  if (p->kalder_power >= 1.0f && get_game_mode() == GAME_MODE_LOOP) set_illumi_action(5, 1);
}

}  // namespace

void ctrl_player_action_current(Player* p) {
  if (!p) return;
  top_speed_and_shake(p, true);
  start_mode(p);
  float ratio = 1.0f;
  if (p->flag.kalder) {
    run_mode(p);
    ratio = p->prm.gtr_cf;  // the end frame still runs slowed
  } else {
    regrow(p);
  }
  set_global_time_ratio(ratio);
  if (p->flag.kalder) set_comm_stat(PLY_COMM_KALDER);
  if (p->flag.boost) set_comm_stat(PLY_COMM_BOOST);
}

void ctrl_player_action_rival(Player* p) {
  if (!p) return;
  top_speed_and_shake(p, false);
  if (!is_comm_game()) return;
  p->flag.kalder = is_comm_stat_others(PLY_COMM_KALDER) ? 1 : 0;
  p->kalder_timer = p->flag.kalder ? p->kalder_timer + 1.0f : 0.0f;
}

bool is_player_kalder_mode() { return get_player(-1)->flag.kalder != 0; }

bool is_player_kalder_mode_edge() {
  const Player* p = get_player(-1);
  return p->flag.kalder != p->flag.kalder_last;
}

float get_player_kalder_move_ratio() {
  const Player* p = get_player(-1);
  return p->flag.kalder ? p->prm.kldr_mv_rt : 1.0f;
}

void add_player_kalder_power(float add) {
  Player* p = get_player(-1);
  // The sound goes by what fits: at 0.7 an add of 0.5 fits only 0.3 and plays the small one, and a
  // full gauge stays silent.
  const float fit = std::min(add, 1.0f - p->kalder_power);
  p->kalder_power = std::min(p->kalder_power + add, 1.0f);
  if (fit >= 0.8f)
    request_sound(SE_KDX_GAIN_BIG);
  else if (fit >= 0.4f)
    request_sound(SE_KDX_GAIN_MID);
  else if (fit >= 0.1f)
    request_sound(SE_KDX_GAIN_SMALL);
}

void add_player_kalder_power_bfu(float add) { get_player(-1)->kalder_power_bfu += add; }

void set_player_kalder_power(float v) { get_player(-1)->kalder_power = std::clamp(v, 0.0f, 1.0f); }

float get_player_kalder_lockon_ratio() { return get_player(-1)->kalder_lockon_ratio; }
