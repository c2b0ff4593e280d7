/*
 * Turns the stick, throttle and stage limits into the aircraft's speed, attitude and position,
 * then into course progress, the aim point and the state of the aircraft model. The stages hand
 * over through Player: check_player_condition decides who may steer, ctrl_player_input fills the
 * axes and the speed ratio, and ctrl_player_machine_input makes spd and rot from them.
 * ctrl_player_proceed, ctrl_player_aim_point and ctrl_player_aircraft read those results, so they
 * belong after it. Only the height is added to pos; sideways and forward motion is gathered in
 * trip. Stage rows feed PlayerPrm, blended while one stage gives way to the next.
 */
#include "player/flight.h"

#include <algorithm>
#include <cmath>

#include "cabinet/network.h"
#include "player/camera_chase.h"
#include "camera/coord.h"
#include "core/angle.h"
#include "core/config.h"
#include "core/prjutil.h"
#include "core/system.h"
#include "enemy/enemy_query.h"
#include "io/switch.h"
#include "mode/game.h"
#include "player/aircraft.h"
#include "player/arms.h"
#include "player/player_state.h"
#include "player/score.h"
#include "core/screen.h"
#include "scene/autoscene.h"
#include "stage/scene.h"

namespace {

// Full-deflection angles in radians, multiplied by the smoothed stick values: 0.34907 is 20
// degrees, 0.95993 is 55 and 1.22173 is 70.
constexpr float kRX_O = 0.34907f, kRY_O = 0.95993f, kRZ_O = 1.22173f;
constexpr float kRX_V = 0.29671f, kRY_V = 1.06465f, kRZ_V = 0.95993f;

// The values are positional, so they must stay in the field order of ParamForStage. The first
// three are speeds that change_player_param multiplies by 340.
constexpr ParamForStage row_o(float amin, float amax, float margin) {
  return {15, 30,   60,   amin,  amax, margin, 0.16f, 0.2f, 0.013f, 1.0f, 0.3f, kRX_O, kRY_O, kRZ_O,
          70, 0.4f, 0.3f, 0.25f, 10,   10,     90,    7,    1.5f,   12,   1,    1,     true,  0};
}
constexpr ParamForStage row_v(float amin, float amax) {
  return {1.0f, 1.5f, 2.0f, amin,  amax, 20, 0.15f, 0.17f, 0.5f, 1.25f, 0.4f, kRX_V, kRY_V, kRZ_V,
          50,   0.4f, 0.3f, 0.25f, 7,    7,  90,    7,     1.5f, 5,     1,    1,     false, 1};
}
// Differs from row_v in its higher speeds, in a 17 where row_v has 20, and in the true near the
// end.
constexpr ParamForStage row_19(float amin, float amax) {
  return {1.4f, 2.0f, 3.0f, amin,  amax, 17, 0.15f, 0.17f, 0.5f, 1.25f, 0.4f, kRX_V, kRY_V, kRZ_V,
          50,   0.4f, 0.3f, 0.25f, 7,    7,  90,    7,     1.5f, 5,     1,    1,     true,  1};
}

float lerp(float a, float b, float r) { return a + (b - a) * r; }

// Stops exactly on the target: 0.9 toward 1.0 by 0.2 gives 1.0. The step must not be negative.
float move_toward(float v, float target, float step) {
  if (v < target) return std::min(v + step, target);
  return std::max(v - step, target);
}

constexpr float kLockSpan = 36.0f;  // 0.6 s in frames

float clamp1(float v) { return std::clamp(v, -1.0f, 1.0f); }

// Two values both strictly inside ±0.01 count as neutral.
bool is_neutral(float a, float b) { return std::fabs(a) < 0.01f && std::fabs(b) < 0.01f; }

}  // namespace

// The position in the table is the stage id, so rows must not be reordered; row_19 sits at index
// 19. The arguments are the height limits: stage 2 is flown between 110 and 130.
const ParamForStage ply_param_for_stage[PLY_STAGE_PARAM_MAX] = {
    row_o(500, 530, 17),   row_o(5500, 5530, 17), row_v(110, 130),       row_o(3000, 3030, 17),
    row_o(9000, 9030, 17), row_o(900, 930, 17),   row_v(40, 60),         row_v(40, 60),
    row_o(800, 830, 17),   row_v(70, 90),         row_o(1200, 1230, 17), row_o(6400, 6430, 17),
    row_v(40, 60),         row_o(500, 530, 17),   row_o(6400, 6430, 17), row_o(2800, 2830, 17),
    row_v(63, 83),         row_v(110, 130),       row_v(40, 60),         row_19(60, 80),
    row_o(6400, 6430, 17), row_o(5700, 5720, 20), row_o(500, 530, 17),   row_o(500, 530, 17),
    row_o(500, 530, 17),   row_o(500, 530, 17),   row_o(500, 530, 17),   row_o(500, 530, 17),
    row_o(500, 530, 17),   row_o(500, 530, 17),   row_o(500, 530, 17),   row_o(500, 530, 17),
    row_o(500, 530, 17),   row_o(500, 530, 17),   row_o(500, 530, 17),   row_o(500, 530, 17),
    row_o(500, 530, 17),   row_o(500, 530, 17),
};

// Indexed by difficulty 0..4. The five seconds set at the start become 3.5 on the two highest.
const float ply_muteki_timer_ratio[5] = {1.0f, 1.0f, 1.0f, 0.7f, 0.7f};

// An id outside the table gets the first or last row, so the result is never null.
const ParamForStage* get_player_stage_param(int stage_id) {
  return &ply_param_for_stage[std::clamp(stage_id, 0, PLY_STAGE_PARAM_MAX - 1)];
}

// With the same row at both ends and r = 1 this is a plain load, which is how the callers set a
// stage outright. It writes only the stage-dependent fields; the constants from
// init_player_flight_param stay.
void change_player_param(PlayerPrm* prm, const ParamForStage* last, const ParamForStage* next, float r) {
  const ParamForStage& a = *last;
  const ParamForStage& b = *next;
  prm->speed_min = frmdt(lerp(a.speed_min, b.speed_min, r) * 340.0f);
  prm->speed_nrm = frmdt(lerp(a.speed_nrm, b.speed_nrm, r) * 340.0f);
  prm->speed_max = frmdt(lerp(a.speed_max, b.speed_max, r) * 340.0f);
  prm->alt_min = lerp(a.alt_min, b.alt_min, r);
  prm->alt_max = lerp(a.alt_max, b.alt_max, r);
  prm->alt_nrm = (prm->alt_min + prm->alt_max) * 0.5f;
  prm->alt_margin = lerp(a.alt_margin, b.alt_margin, r);
  prm->yaw_cf = lerp(a.yaw_cf, b.yaw_cf, r);
  prm->pitch_cf = lerp(a.pitch_cf, b.pitch_cf, r);
  prm->climb_spd_max = lerp(a.climb_spd_max, b.climb_spd_max, r);
  prm->pullup_rt = lerp(a.pullup_rt, b.pullup_rt, r);
  prm->rot_x_cf = lerp(a.rot_x_cf, b.rot_x_cf, r);
  prm->rot_y_cf = lerp(a.rot_y_cf, b.rot_y_cf, r);
  prm->rot_z_cf = lerp(a.rot_z_cf, b.rot_z_cf, r);
  // Counts and the enable flag have no sensible middle value, so they take the next stage's
  // setting from the first blended frame on.
  prm->mnv_input_cnt = b.mnv_input_cnt;
  prm->mnv_reverse_cnt = b.mnv_reverse_cnt;
  prm->mnv_input_cnt_kdx = b.mnv_input_cnt_kdx;
  prm->mnv_reverse_cnt_kdx = b.mnv_reverse_cnt_kdx;
  prm->mnv_enable = b.mnv_enable;
  prm->sight_offset_y = lerp(a.sight_offset_y, b.sight_offset_y, r);
  prm->kldr_mv_rt = lerp(a.kldr_mv_rt, b.kldr_mv_rt, r);
  prm->kldr_spd_rt = lerp(a.kldr_spd_rt, b.kldr_spd_rt, r);
  prm->gtr_cf = lerp(a.gtr_cf, b.gtr_cf, r);
  prm->mnv_rolling_time = lerp(a.mnv_rolling_time, b.mnv_rolling_time, r);
  prm->mnv_rolling_r = lerp(a.mnv_rolling_r, b.mnv_rolling_r, r);
  prm->mnv_rolling_hcf = lerp(a.mnv_rolling_hcf, b.mnv_rolling_hcf, r);
  prm->mnv_rolling_vcf = lerp(a.mnv_rolling_vcf, b.mnv_rolling_vcf, r);
  // Weighted by forward speed so the vertical speed blends linearly.
  const float c0s0 = a.climb_cf * a.speed_nrm;
  // Example: climb 1 at speed 30 and climb 2 at speed 10 have products 30 and 20. Halfway the
  // product is 25 and the speed 20, giving 1.25 where a plain blend would give 1.5.
  const float c1s1 = b.climb_cf * b.speed_nrm;
  const float s = a.speed_nrm + r * (b.speed_nrm - a.speed_nrm);
  prm->climb_cf = s != 0.0f ? (c0s0 + (c1s1 - c0s0) * r) / s : b.climb_cf;
}

void init_player_flight_param(Player* p) {
  // The stored difficulty is not trusted to be in range.
  const int diff = std::clamp(get_config_difficulty(), 0, 4);
  p->muteki_timer_ratio = ply_muteki_timer_ratio[diff];
  p->muteki_timer = sec2frm(5.0f * p->muteki_timer_ratio);
  PlayerPrm& m = p->prm;
  m.speed_dt = frmdt(1.138f);
  m.head_pos = -80.0f;
  m.sight_height_dt = 50.0f;
  m.mnv_input_val = 0.9f;
  m.mnv_reset_cnt = 10;
  m.coli_size = 10.418f;
  m.coli_size_s = 3.0f;
  m.coli_size_blt = 3.0f;
  m.kldr_counter = 0.3f;
  m.kalder_expend = 1.5f;
  m.kalder_recover = 0.03f;
  m.kalder_efct_rot_z = 0.05f;
  m.kalder_efct_mov_z_ini = -40.0f;
  m.kalder_efct_mov_z_add = 0.5f;
  m.kalder_efct_mov_z_max = 0.0f;
  m.kalder_efct_dist_ini = 0.0f;
  m.kalder_efct_dist_add = 1.0f;
  m.kalder_efct_dist_max = 40.0f;
  m.muteki_rate = 1.0f;
  const ParamForStage* row = get_player_stage_param(p->stage_id);
  change_player_param(&m, row, row, 1.0f);
  change_camera_ctrl_param(row->cam_kind, row->cam_kind, 1.0f);
  // The aircraft's own ball replaces the default radius when there is one; the smaller size is
  // then 0.4 of it, while coli_size_blt keeps its fixed value.
  ColiBall ball;
  if (get_aircraft_culling(ACID(p->plane_id), &ball)) {
    m.coli_size = ball.r;
    m.coli_size_s = 0.4f * ball.r;
  }
  p->kalder_efct_mov_z = m.kalder_efct_mov_z_ini;
  p->kalder_efct_dist = m.kalder_efct_dist_ini;
}

void ctrl_player_param(Player* p) {
  if (is_obs_stage_changed()) {
    const PlayerPrm& o = p->prm;
    const float band = o.alt_max - o.alt_min;
    // The relative height must be taken before the new row is loaded, because o refers to the same
    // PlayerPrm. Halfway up 500..530 (515) becomes halfway up 110..130 (120). An empty band counts
    // as its bottom.
    const float q = band > 0.0f ? std::clamp((p->pos.y - o.alt_min) / band, 0.0f, 1.0f) : 0.0f;
    const ParamForStage* row = get_player_stage_param(get_stage_id_next());
    change_player_param(&p->prm, row, row, 1.0f);
    change_camera_ctrl_param(row->cam_kind, row->cam_kind, 1.0f);
    p->pos.y = p->prm.alt_min + q * (p->prm.alt_max - p->prm.alt_min);
    p->alt_chg = 0.0f;
    p->line_index = -1;
    p->autopilot_delay_x = p->autopilot_delay_y = 0.0f;
    return;
  }
  if (!is_obs_stage_changing() || is_obs_stage_connect_with_fuel_supply()) return;
  // While the change is running everything is blended except the height limits, which are put back
  // below. Only alt_chg tells how far the blended middle has moved: from 515 toward 120 at ratio
  // 0.5 it is -197.5. The limits themselves switch when the change is complete.
  const float kept_max = p->prm.alt_max, kept_nrm = p->prm.alt_nrm, kept_min = p->prm.alt_min;
  const ParamForStage* now = get_player_stage_param(get_stage_id());
  const ParamForStage* next = get_player_stage_param(get_stage_id_next());
  change_player_param(&p->prm, now, next, get_obs_stage_change_ratio());
  change_camera_ctrl_param(now->cam_kind, next->cam_kind, get_obs_stage_change_ratio());
  p->alt_chg = p->prm.alt_nrm - kept_nrm;
  p->prm.alt_max = kept_max;
  p->prm.alt_nrm = kept_nrm;
  p->prm.alt_min = kept_min;
}

// Clears the hit marks of the last frame and saves the old positions, so it has to come before
// anything that records hits or moves the aircraft. The tests for playable run in order and a
// later one overrides an earlier one.
void check_player_condition(Player* p) {
  p->pos_last = p->pos;
  p->airplane_pos_last = p->airplane_pos;
  PlayerFlag& f = p->flag;
  f.hitsmk = f.hit_bullet = f.hit_field = f.hit_fld_dir = f.damaged = 0;
  p->hit_fld_dir = p->fld_drv = Vector3f(0.0f, 0.0f, 0.0f);
  p->hit_blth = 0;
  p->hit_fld_attr = 0;
  p->damage = 0;
  f.display = 1;
  f.hide = 0;
  f.autopilot = 0;
  f.playable = is_obs_game_playable();
  // The autopilot helps until the timer runs out or the player acts. The axes are those
  // ctrl_player_input last stored, with 0.2 as the dead zone. The flag drops in the same call that
  // brings the timer to 0, so a timer of 2 gives one assisted frame.
  if (p->assist_timer > 0) {
    f.autopilot = 1;
    const bool touched = std::fabs(p->axisx) > 0.2f || std::fabs(p->axisy) > 0.2f ||
                         std::fabs(p->power) > 0.2f || is_switch_action(0, 5) || is_switch_action(0, 1) ||
                         is_switch_action(0, 3) || !f.current;
    if (touched) p->assist_timer = 0;
    if (p->assist_timer > 0) --p->assist_timer;
    if (p->assist_timer < 1) f.autopilot = 0;
  }
  if (is_obs_game_stop()) f.playable = 0;
  if (is_obs_all_clear()) {
    f.playable = 0;
    f.autopilot = 1;
  }
  if (p->stat != PLY_STAT_INPUT) f.playable = 0;
  if (p->game & (PLY_GAME_CONTINUE | PLY_GAME_OVER)) f.playable = 0;
  if (check_autoscene()) f.playable = f.display = 0;
  if (!f.current) {
    // The other seat follows the current seat's playable flag, whatever the tests above found for
    // its own state. It therefore sees the value that flag holds at this moment.
    const Player* cur = get_player(-1);
    f.playable = cur->flag.playable;
    if (p->remains < 1) f.display = 0;
  }
}

float calc_player_throttle_target(Player* p) {
  const float power = p->power;
  float t = power;
  // A negative timer means the boost is used up: the target is held to 0.7 until the lever is
  // pulled back to -0.5, or lever and speed ratio are both near zero.
  if (p->max_power_timer < 0) {
    t = std::min(power, 0.7f);
    if (power <= -0.5f || is_neutral(power, p->speed_ratio)) p->max_power_timer = 0;
    p->flag.max_power = 0;
    return t;
  }
  // The latch holds after the lever is let go, so a short push is enough and the target stays at
  // 1. It ends on the same pull-back or neutral condition, or after three seconds.
  if (power >= 0.7f) p->flag.max_power = 1;
  if (!p->flag.max_power) return t;
  // Time counts only at full speed, so the run-up is not charged against the three seconds.
  if (p->speed_ratio >= 1.0f) ++p->max_power_timer;
  if (p->max_power_timer >= sec2frm(3.0f)) {
    p->flag.max_power = 0;
    p->max_power_timer = -1;
    return 1.0f;
  }
  if (power <= -0.5f || is_neutral(power, p->speed_ratio)) {
    p->flag.max_power = 0;
    p->max_power_timer = 0;
  }
  return 1.0f;
}

void ctrl_player_input(Player* p) {
  if (p->flag.playable) {
    if (p->flag.current) {
      p->axisx = get_switch_analog(0, 6);
      p->axisy = get_switch_analog(0, 7);
      p->power = -get_switch_analog(0, 8);
    } else {
      p->axisx = get_comm_switch_analog(0, 6);
      p->axisy = get_comm_switch_analog(0, 7);
      p->power = -get_comm_switch_analog(0, 8);
    }
  } else {
    // Centred controls still go through the throttle step, so the speed drifts back to normal when
    // control is taken away.
    p->axisx = p->axisy = p->power = 0.0f;
  }
  step_player_throttle(p);
}

void step_player_throttle(Player* p) {
  float t = calc_player_throttle_target(p);
  // The lower part of the lever is squeezed into 0..0.3: 0.35 asks for 0.15. From 0.7 up the boost
  // latch gives a target of 1, so without boost the ratio is never sent above 0.3; negative values
  // pass unchanged.
  if (t >= 0.0f && t <= 0.7f) t = t / 0.7f * 0.3f;
  p->flag.boost = p->flag.max_power;
  // A crashing aircraft keeps the ratio it had.
  if (p->stat != PLY_STAT_CRASH)
    p->speed_ratio = move_toward(p->speed_ratio, t, p->passage * p->prm.speed_dt);
  p->speed_ratio = clamp1(p->speed_ratio);
}

void calc_player_speed(Player* p) {
  const PlayerPrm& m = p->prm;
  const float s = p->speed_ratio;
  if (s >= 0.0f)
    p->speed = m.speed_nrm + s * (p->boost * m.speed_max - m.speed_nrm);
  else
    p->speed = m.speed_nrm + std::fabs(s) * (m.speed_min - m.speed_nrm);
}

void ctrl_player_machine_input(Player* p) {
  const PlayerPrm& m = p->prm;
  ctrl_player_special_mnv_input(p);
  float x = p->axisx, y = p->axisy, pw = p->power;
  // Takes the three values by reference and may replace them; the stored axes are not touched
  // here, so check_player_condition can still see the player's hand.
  ctrl_player_machine_autopilot(p, x, y, pw);
  if (std::fabs(x) < 0.01f)
    p->axis_cnt += 1.0f;
  else
    p->axis_cnt = 0.0f;
  const float mv = p->flag.kalder ? m.kldr_mv_rt : 1.0f;
  const float vv = p->flag.kalder ? m.kldr_spd_rt : 1.0f;
  const bool rolling = p->mnv == PLY_MNV_ROLLING;
  const float R = p->mnv_rate;
  float g = 1.0f;
  // g is the share of normal control during a roll: it fades from 1 to 0 over the first eighth,
  // stays 0, then returns over the last sixth. At 0.0625 it is 0.5. Outside a roll it is 1.
  if (rolling) g = R < 0.125f ? 1.0f - 8.0f * R : R <= 0.8333333f ? 0.0f : (R - 0.8333333f) / 0.16666669f;
  calc_player_speed(p);
  float a = mv * m.yaw_cf;
  const float b = mv * m.pitch_cf;
  // After five calls with a centred stick the sideways response is raised by a fifth, capped at 1,
  // which speeds up levelling.
  if (p->axis_cnt >= 5.0f) {
    p->axis_cnt = 5.0f;
    a = std::min(1.2f * a, 1.0f);
  }
  if (rolling && R < 0.9166667f) {
    if (R < 0.8f)
      // Toward the side of the roll: the signed radius of its circle.
      p->axis_x = move_toward(p->axis_x, p->mnv_pos.z >= 0.0f ? 0.4f : -0.4f, a);
    else
      p->axis_x = move_toward(p->axis_x, p->mnv_ax, std::min(1.5f * a, 1.0f));
    // Pitch is drawn to neutral at a rate that grows as g falls, so it is strongest in the middle
    // of the roll.
    p->axis_y = move_toward(p->axis_y, 0.0f, (1.0f - g) * b);
  } else {
    p->axis_x = move_toward(p->axis_x, x, a);
    p->axis_y = move_toward(p->axis_y, y, b);
    // Remembers the last freely steered value, which the roll heads back to from 0.8 of its
    // course, so the stick takes over without a jump.
    p->mnv_ax = p->axis_x;
  }
  p->axis_x = clamp1(p->axis_x);
  p->axis_y = clamp1(p->axis_y);
  // Three values trail the axes at different speeds. With a = 0.16 the head closes 8 percent of
  // its gap in a call and the yaw 4.8, so the nose turns before the bank follows.
  p->pitch += 0.5f * b * (p->axis_y - p->pitch);
  p->yaw += 0.3f * a * (p->axis_x - p->yaw);
  p->head += 0.5f * a * (p->axis_x - p->head);
  // The autopilot skips the smoothing. This must come before s_rot is computed, so that the
  // attitude matches the commanded path.
  if (p->flag.autopilot) {
    p->axis_x = clamp1(x);
    p->axis_y = clamp1(y);
    p->pitch = p->axis_y;
    p->yaw = p->head = p->axis_x;
  }
  p->s_rot.x = p->pitch * m.rot_x_cf;
  p->s_rot.y = -p->head * m.rot_y_cf;
  p->s_rot.z = -p->yaw * m.rot_z_cf;
  float mx = p->yaw * p->speed * mv;
  if (p->flag.autopilot) mx += p->autopilot_spd_x;
  float my = p->speed * m.climb_cf * std::sin(p->s_rot.x) * mv;
  // The allowed overshoot grows with the stick. With margin 17 and pitch 0.5 it is 8.5, and
  // climbing 4.25 above the limit is halved; at 8.5 it stops. Movement back toward the band is not
  // damped. Without pitch my is 0 as well, so the division is not reached.
  const float F = m.alt_margin * std::fabs(p->pitch);
  if (p->pos.y + my > m.alt_max && my > 0.0f) {
    const float d = p->pos.y - m.alt_max;
    my = d > F ? 0.0f : std::min(my * (1.0f - d / F), F - d);
  } else if (p->pos.y + my < m.alt_min && my < 0.0f) {
    const float d = m.alt_min - p->pos.y;
    my = d > F ? 0.0f : std::max(my * (1.0f - d / F), d - F);
  }
  mx = mx * p->passage + p->drv.x + p->mnv_spd.x;
  float yn = p->pos.y + my * p->passage + p->drv.y + p->mnv_spd.y;
  const float mz = -p->speed * vv * p->passage + p->drv.z;
  // A push in drv acts for one call and must be set again to continue.
  p->drv = Vector3f(0.0f, 0.0f, 0.0f);
  // Overshoot shrinks by 4 percent a call with a centred stick, 10 becoming 9.6, and is held at
  // full deflection. Under 0.05 it snaps to the limit instead of creeping toward it.
  const float k = 0.96f + 0.04f * std::fabs(p->pitch);
  if (yn > m.alt_max) {
    yn = m.alt_max + (yn - m.alt_max) * k;
    if (yn - m.alt_max < 0.05f) yn = m.alt_max;
  } else if (yn < m.alt_min) {
    yn = m.alt_min - (m.alt_min - yn) * k;
    if (m.alt_min - yn < 0.05f) yn = m.alt_min;
  }
  // The climb limit applies only near the band; a height far outside it may change faster.
  if (std::fabs(yn - p->pos.y) > m.climb_spd_max && yn >= m.alt_min - m.alt_margin &&
      yn <= m.alt_max + m.alt_margin)
    yn = p->pos.y + (yn > p->pos.y ? m.climb_spd_max : -m.climb_spd_max);
  my = yn - p->pos.y;
  Vector3f move(mx, my, mz);
  Vector3f guide;
  // The guide point is optional: without a baseline the terrain check gets null. That check works
  // on move in place, while mx keeps the sideways motion intended before it.
  const bool has_guide = get_scene_baseline_position(p->trip, -1, &guide) >= 0;
  if (check_player_field_drive(p, p->pos, &move, has_guide ? &guide : nullptr, mv)) {
    // The nose keeps to the side the aircraft was moving to, not the side
    // the terrain pushed it back to.
    const float sx = mx > 0.0f ? 1.0f : mx < 0.0f ? -1.0f : 0.0f;
    p->head += 0.1f * (sx - p->head);
    p->yaw += 0.1f * (sx - p->yaw);
    p->s_rot.y = -p->head * m.rot_y_cf;
    p->s_rot.z = -p->yaw * m.rot_z_cf;
  }
  p->pos.y += move.y;
  p->acc = move;
  // Subtracts the previous movement, so it has to come before spd is overwritten.
  p->acc -= p->spd;
  p->spd = move;
  float n = 0.0f;
  if (p->pos.y > m.alt_max)
    n = (p->pos.y - m.alt_max) / m.alt_margin;
  else if (p->pos.y < m.alt_min)
    n = (m.alt_min - p->pos.y) / m.alt_margin;
  n = std::clamp(n, 0.0f, 1.0f);
  // The nose flattens as the height leaves the band: a full margin outside with a pullup_rt of 0.3
  // leaves 0.7 of the pitch.
  p->rotx_rt = 1.0f - n * m.pullup_rt;
  p->rot.x = p->rotx_rt * p->s_rot.x;
  p->rot.y = 0.5f * p->s_rot.y;
  p->rot.z = p->mnv_rot.z + p->s_rot.z;
  // During a roll, pitch and heading must turn with the machine. The nose direction is carried
  // through the roll matrix and read back as angles; if that fails, the plain angles stay.
  if (g != 1.0f) {
    Matrix4f r;
    r.setIdentity();
    r.mul_rotate_z(p->mnv_rot.z);
    r.mul_rotate_x(p->rot.x);
    r.mul_rotate_y(p->rot.y);
    Vector3f nose(0.0f, 0.0f, -1.0f);
    r.transform(&nose);
    Vector3f ang;
    if (prj_calc_vector_angle(nose, &ang)) {
      p->rot.x = ang.x;
      p->rot.y = ang.y;
    }
  }
  p->airplane_pos = p->pos;
  p->airplane_rot = p->rot;
  p->airplane_spd = p->spd;
}

void ctrl_player_proceed(Player* p) {
  if (is_obs_stage_changed()) {
    p->counter = p->proceed = 0.0f;
    p->trip = Vector3f(0.0f, 0.0f, 0.0f);
  }
  const bool scene = check_autoscene() != 0;
  if (scene) {
    p->counter_speed = 0.0f;
  } else {
    p->counter_speed = (is_enemy_cut_clear() && !is_enemy_scn_clear()) ? 1.0f : 0.0f;
    if (p->flag.kalder) {
      p->counter_speed *= p->prm.kldr_counter;
    } else {
      // Slowing counts half: ratio -1 gives a counter speed of 0.5, while ratio 1 gives 2.
      const float s = p->speed_ratio < 0.0f ? 0.5f * p->speed_ratio : p->speed_ratio;
      p->counter_speed *= 1.0f + s;
    }
  }
  p->trip.y = p->pos.y;
  p->counter += p->counter_speed;
  if (!scene) {
    p->trip.x += p->spd.x;
    p->trip.z += p->spd.z;
  }
  // Forward is negative z, hence the absolute value on stages measured by distance; elsewhere the
  // counter is the progress.
  p->proceed = is_stage_absolute(-1) ? std::fabs(p->trip.z) : p->counter;
  const bool out = (p->game & (PLY_GAME_CONTINUE | PLY_GAME_OVER)) != 0;
  if (!out && (is_obs_dogfight() || p->flag.advplay)) calc_score_for_trip(p->id);
}

void ctrl_player_aim_point(Player* p) {
  const PlayerPrm& m = p->prm;
  Matrix4f r;
  r.setIdentity();
  // Uses the position saved by check_player_condition together with the rotation of this frame.
  r.mul_translate(p->pos_last);
  r.mul_rotate_y(p->rot.y);
  r.mul_rotate_x(p->rot.x);
  r.mul_rotate_z(p->rot.z);
  Point3f at(0.0f, m.sight_offset_y / 5.0f, m.head_pos - 40.0f);
  Point3f world;
  r.transform(at, &world);
  p->aim_pos3d = Vector3f(world.x, world.y, world.z);
  Vector3f scr(0.0f, 0.0f, 0.0f);
  calc_coord_world2screen(p->aim_pos3d, &scr);
  const float hw = 0.5f * get_screen_width(), hh = 0.5f * get_screen_height();
  // The aim is measured from the screen's centre. On a width of 1280 it may reach 400 to either
  // side; vertically sight_height_dt widens the range further.
  p->aimx = std::clamp(scr.x, -0.625f * hw, 0.625f * hw);
  const float ylim = 0.625f * hh + m.sight_height_dt;
  p->aimy = std::clamp(scr.y, -ylim, ylim);
  const Player* cur = get_player(-1);
  // The switch is the current seat's KALDER, but the timer is this player's own. Afterwards the
  // ratio loses a fifth a call: 1, 0.8, 0.64.
  if (cur->flag.kalder)
    p->kalder_lockon_ratio =
        calc_non_linear_cosine(0.0f, 0.12f, std::min(p->kalder_timer, kLockSpan) / kLockSpan);
  else
    p->kalder_lockon_ratio -= 0.2f * p->kalder_lockon_ratio;
  step_player_cursor(p);
  // Turns the centred, upward aim into screen coordinates counted from the top left; the result is
  // floored to whole positions.
  const Vector3f at_scr = calc_2d_frame_point(Vector3f(hw + p->aimx, hh - p->aimy, 0.0f));
  p->sight_pos = Vector3f(std::floor(at_scr.x), std::floor(at_scr.y), 0.0f);
  p->sight_aeth.set_trans(p->sight_pos);
  p->sight_aeth.ctrl();
}

void step_player_cursor(Player* p) {
  AetHandle& h = p->sight_aeth;
  const bool kalder = p->flag.kalder;
  switch (p->sight_step) {
    case 0: {
      const char* name = !is_game_link_mode() ? "cursor_01" : p->id == 0 ? "cursor_01_red" : "cursor_01_blue";
      h.layer(name);
      h.set_loop(true);
      p->sight_step = 1;
      break;
    }
    case 1:
      if (kalder) p->sight_step = 2;
      break;
    case 2:
      h.layer("cursor_02_in");
      h.set_loop(false);
      p->sight_step = 3;
      break;
    case 3:
      if (h.is_finished()) {
        h.layer("cursor_02_loop");
        h.set_loop(true);
        p->sight_step = 4;
      }
      // Comes after the loop is started, so KALDER ending in the same call still wins.
      if (!kalder) p->sight_step = 5;
      break;
    case 4:
      if (!kalder) p->sight_step = 5;
      break;
    case 5:
      h.layer("cursor_02_out");
      h.set_loop(false);
      p->sight_step = 6;
      break;
    default:
      // The closing cursor is driven by the falling lock-on ratio, not by time: at 0.5 it shows
      // half of the 0.6 seconds. It returns to the plain cursor once the ratio is practically
      // zero.
      h.independent(h.find_layer("cursor_02_out"), true, float(sec2frm(0.6f)) * p->kalder_lockon_ratio);
      if (kalder)
        p->sight_step = 2;
      else if (p->kalder_lockon_ratio < 0.00001f)
        p->sight_step = 0;
      break;
  }
}

void ctrl_player_aircraft(Player* p) {
  const AcHd h = p->achd;
  p->wing_cnt =
      p->flag.boost ? std::min(p->wing_cnt + 1.0f / 30.0f, 1.0f) : std::max(p->wing_cnt - 1.0f / 15.0f, 0.0f);
  AcState st;
  st.axis_x = p->axis_x;
  st.axis_y = p->axis_y;
  u32 f = 0;
  if (p->flag.display && p->game != 0) f |= ACST_DISPLAY;
  if (p->flag.hit_bullet) f |= ACST_IS_HIT_BULLET;
  if (p->flag.hitsmk) f |= ACST_HITSMK;
  const bool firing = armsIsFire(p->id, 1);
  if (firing) f |= ACST_IS_SHOT_BULLET;
  if (p->flag.hit_field) f |= ACST_IS_HIT_FIELD;
  if (p->flag.boost) f |= ACST_BOOST;
  st.flag = f;
  st.mnv = ACMNV(p->mnv == PLY_MNV_ROLLING ? 1 : 0);
  st.mnv_cnt = p->mnv_cnt;
  st.mnv_rate = p->mnv_rate;
  st.speed_ratio = p->speed_ratio;
  st.power = p->power;
  st.wing_cnt = p->wing_cnt;
  st.mat = p->mat;
  st.pos = p->airplane_pos;
  st.rot = p->airplane_rot;
  st.splash_ratio = 0.0f;
  const float amin = p->prm.alt_min;
  // The splash is 1 at the lower height limit and 0 at height 30: with a limit of 10, height 20
  // gives 0.5. A limit of exactly 30 would make the divisor zero.
  if (p->stage_id == 0 && p->airplane_pos.y <= 30.0f && amin != 30.0f)
    st.splash_ratio = 1.0f - (p->airplane_pos.y - amin) / (30.0f - amin);
  st.hit_bullet_kind = p->hit_bullet_kind;
  st.hit_bullet_gpos = p->hit_bullet_gpos;
  // Uses the real vital, so the model reacts to damage at once while the cockpit is still counting
  // down.
  st.vital_ratio = p->vital_max > 0 ? float(p->vital) / float(p->vital_max) : 0.0f;
  st.shot_lau_idx = 0;
  st.shot_bullet_kind = firing && is_stage_absolute(-1) ? 1 : 0;
  st.hit_field_attr = p->hit_fld_attr;
  st.hit_field_dir = !p->flag.hit_field ? 3 : p->hit_fld_nml.x < 0.0f ? 5 : 4;
  if (h) {
    // While dest_effect is set these two attributes are left as they are.
    if (!p->flag.dest_effect) {
      if (p->flag.hit_field)
        clr_aircraft_attr(h, ACATTR_EFCT_VP);
      else
        set_aircraft_attr(h, ACATTR_EFCT_VP);
      if (p->stat == PLY_STAT_ENTRY)
        clr_aircraft_attr(h, ACATTR_EFCT_LIGHT_B);
      else
        set_aircraft_attr(h, ACATTR_EFCT_LIGHT_B);
    }
    if (p->flag.current)
      clr_aircraft_attr(h, ACATTR_ACT_DEFAULT);
    else
      set_aircraft_attr(h, ACATTR_ACT_DEFAULT);
  }
  ctrl_aircraft(h, &st);
}
