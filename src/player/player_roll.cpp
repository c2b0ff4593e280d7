// The barrel roll: the stick pattern that starts it and the roll itself.
#include <algorithm>
#include <cmath>

#include "player/camera_chase.h"
#include "core/system.h"
#include "io/bookkeep.h"
#include "player/player_state.h"
#include "sound/sound.h"

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kEaseFrom = 5.7595863f;  // 330 degrees
constexpr float kEaseSpan = 0.5235988f;  // 30 degrees
constexpr i32 SE_PLY_ROLL = 65709;

float sign_of(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

void clear_roll_input(Player* p) {
  p->mnv_input_cnt = p->mnv_reverse_cnt = 0;
  p->mnv_rot = Vector3f(0.0f, 0.0f, 0.0f);
}

// mnv_cnt becomes the signed turn per frame the roll builds up to: with 60 frames, 2 pi / 60,
// about 0.105 rad, negative for a roll begun to the left. The sign comes from mnv_input_cnt, so
// this must run before that count is cleared.
void start_roll(Player* p) {
  p->mnv = PLY_MNV_ROLLING;
  p->mnv_da = p->mnv_rate = 0.0f;
  p->mnv_rot = p->mnv_spd = Vector3f(0.0f, 0.0f, 0.0f);
  const float side = p->mnv_input_cnt < 0 ? -1.0f : 1.0f;  // the side pushed first
  // z keeps the signed radius for the whole roll; x and y hold the last point on the circle, here
  // the one at angle zero, so the first frame's difference starts from there.
  p->mnv_pos = Vector3f(side, 0.0f, side);
  const int n = std::max(1, sec2frm(p->prm.mnv_rolling_time));
  p->mnv_cnt = side * kTwoPi / float(n);
  countup_bookkeep_rolling();
  request_sound_handle(SE_PLY_ROLL);
}

}  // namespace

void ctrl_player_special_mnv_input(Player* p) {
  const PlayerPrm& m = p->prm;
  const float stick = m.mnv_enable ? p->axisx : 0.0f;
  const bool kdx = p->flag.kalder;
  const int in_win = kdx ? m.mnv_input_cnt_kdx : m.mnv_input_cnt;
  const int rev_win = kdx ? m.mnv_reverse_cnt_kdx : m.mnv_reverse_cnt;
  // Leaving KALDER drops a half-entered pattern, since the two modes count with different windows.
  // If a roll is running, the reset phase waits for its end.
  if (!kdx && p->flag.kalder_last) p->mnv_input_phase = PMNV_PHASE_INP_RESET;
  const float T = m.mnv_input_val;
  const bool rolling = p->mnv != PLY_MNV_NON;
  switch (p->mnv_input_phase) {
    case PMNV_PHASE_INP_RESET:
      if (!rolling) {
        p->mnv_input_phase = PMNV_PHASE_INP_START;
        clear_roll_input(p);
      }
      break;
    case PMNV_PHASE_INP_START:
      if (!rolling && p->mnv_input_cnt == 0) {
        if (stick >= T || stick <= -T) {
          p->mnv_input_cnt = stick >= T ? 1 : -1;
          p->mnv_reverse_cnt = 0;
          p->mnv_input_phase = PMNV_PHASE_INP_HOLD;
        }
      } else {
        p->mnv_input_cnt = 0;
      }
      break;
    // The count grows away from zero on the side pushed, so its sign is the side and its size the
    // frames held. The first frame off that side already counts as reverse frame 1.
    case PMNV_PHASE_INP_HOLD:
      if (p->mnv_input_cnt > 0 && stick >= T) {
        ++p->mnv_input_cnt;
      } else if (p->mnv_input_cnt < 0 && stick <= -T) {
        --p->mnv_input_cnt;
      } else {
        ++p->mnv_reverse_cnt;
        p->mnv_input_phase = PMNV_PHASE_INP_REVERSE;
      }
      break;
    case PMNV_PHASE_INP_REVERSE:
      // in_win is the least hold and rev_win bounds the swing to the other side. The count rises
      // before ACTION tests it again: with rev_win 4 the opposite push may come at counts 1 to 3,
      // while at 4 it becomes 5 and ACTION turns it down.
      if (std::abs(p->mnv_input_cnt) >= in_win && p->mnv_reverse_cnt <= rev_win) {
        ++p->mnv_reverse_cnt;
        const bool opposite = p->mnv_input_cnt > 0 ? stick <= -T : stick >= T;
        if (opposite) p->mnv_input_phase = PMNV_PHASE_ACTION;
      } else {
        p->mnv_input_phase = PMNV_PHASE_FALT;
      }
      break;
    case PMNV_PHASE_ACTION:
      if (p->mnv_reverse_cnt <= rev_win) {
        start_roll(p);
        p->mnv_input_phase = PMNV_PHASE_WAIT;
      } else {
        p->mnv_input_phase = PMNV_PHASE_FALT;
      }
      break;
    case PMNV_PHASE_WAIT:
      if (p->mnv == PLY_MNV_NON) {
        clear_roll_input(p);
        p->mnv_input_phase = PMNV_PHASE_FALT;
      }
      break;
    default:
      // Counts out a pause before the pattern may start again.
      if (++p->mnv_input_cnt > m.mnv_reset_cnt) p->mnv_input_phase = PMNV_PHASE_INP_RESET;
      break;
  }
}

void crrl_player_special_mnv_action(Player* p) {
  // Cleared first, so the early returns below leave no sideways push behind.
  p->mnv_spd = Vector3f(0.0f, 0.0f, 0.0f);
  if (p->mnv == PLY_MNV_ENDMNV) {
    // The roll ends once the chase camera no longer follows it.
    if (is_ctrl_game_camera_mnv()) return;
    p->mnv = PLY_MNV_NON;
    p->mnv_rate = 0.0f;
    return;
  }
  if (p->mnv != PLY_MNV_ROLLING) return;
  const PlayerPrm& m = p->prm;
  const float k = p->flag.kalder ? m.kldr_mv_rt : 1.0f;
  const float a = p->mnv_rot.z;
  float step;
  // Past 330 degrees the step shrinks with the angle left: at 345 degrees it is half of mnv_da.
  // The floor of 0.2 keeps the roll moving until it reaches the full turn.
  if (std::fabs(a) > kEaseFrom) {
    step = std::max((kTwoPi - std::fabs(a)) / kEaseSpan, 0.2f) * p->mnv_da;
  } else {
    // Closes a tenth of the gap to the target rate each frame: 0.1, 0.19, 0.271 of it outside
    // KALDER.
    p->mnv_da += (p->mnv_cnt - p->mnv_da) * 0.1f * k;
    step = p->mnv_da;
  }
  p->mnv_rot.z = a + k * step;
  p->mnv_rate = std::fabs(p->mnv_rot.z) / kTwoPi;
  if (p->mnv_rate >= 1.0f) {
    p->mnv = PLY_MNV_ENDMNV;
    p->mnv_rot.z = kTwoPi * sign_of(p->mnv_cnt);
    p->mnv_rate = 1.0f;
  }
  // Radius and angle change sign together, so both sides go through y = 1 at the quarter turn and
  // below zero in the second half, where mnv_rolling_vcf scales the drop.
  const float r = p->mnv_pos.z;
  const float nx = r * std::cos(p->mnv_rot.z);
  float ny = r * std::sin(p->mnv_rot.z);
  if (ny < 0.0f) ny *= m.mnv_rolling_vcf;
  p->mnv_spd.x = (nx - p->mnv_pos.x) * m.mnv_rolling_hcf * m.mnv_rolling_r;
  p->mnv_spd.y = (ny - p->mnv_pos.y) * m.mnv_rolling_r;
  p->mnv_pos.x = nx;
  p->mnv_pos.y = ny;
}
