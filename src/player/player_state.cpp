/*
 * Runs a seat's machine: ctrl_player_machine dispatches on stat, then derives the drawn pose, the
 * scalar speeds and the model matrix from what the state left. A handler changes state by writing
 * stat; the next call sees the change and resets step to 0, which is how each state knows its
 * first frame. pos and rot hold the flight itself, while the airplane_ fields hold the pose that
 * is drawn, so entry lift and hit jolts can be added on top. Entry and automatic flight share the
 * base line follower, and the autopilot steers by the same lines through the stick axes. Terrain
 * contact is worked out in check_player_field_drive, which corrects a proposed move.
 */
#include "player/player_state.h"

#include <algorithm>
#include <cmath>

#include "cabinet/cabinet.h"
#include "cabinet/network.h"
#include "player/camera_chase.h"
#include "core/angle.h"
#include "core/debug.h"
#include "core/main.h"
#include "core/system.h"
#include "io/switch.h"
#include "mode/game.h"
#include "player/aircraft.h"
#include "player/arms.h"
#include "player/flight.h"
#include "player/kalder.h"
#include "player/player_damage.h"
#include "player/player_rival.h"
#include "render/sprite.h"
#include "scene/autoscene.h"
#include "sound/sound.h"
#include "stage/field.h"
#include "stage/scene.h"

namespace {

// Upper bound on the correction passes, so a spot where the contacts keep pushing against each
// other still ends.
constexpr int kFieldDrivePasses = 11;

float sign_of(float v) { return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f; }

void zero_steering(Player* p) {
  const Vector3f z(0.0f, 0.0f, 0.0f);
  p->rot = p->s_rot = p->mnv_rot = p->airplane_rot = z;
  p->head = p->yaw = p->pitch = 0.0f;
  p->axis_x = p->axis_y = 0.0f;
}

void cabinet_tilt(Player* p) {
  const float h = get_switch_analog(0, 0);
  // A dead zone of 0.1, then double gain: 0.05 gives 0, 0.35 gives 0.5, and 0.6 already gives full
  // tilt.
  float g = sign_of(h) * 2.0f * std::max(std::fabs(h) - 0.1f, 0.0f);
  g = std::clamp(g, -1.0f, 1.0f);
  // A seat that is not playable levels the cabinet rather than holding the last tilt.
  if (!p->flag.playable) g = 0.0f;
  set_cabinet_gradient(g, 0.0f);
}

constexpr i32 damage_motion_table[9] = {135, 136, 137, 138, 139, 140, 141, 142, 228};
// Turns a hit sector into an index of the motion table, running the other way round: sector 0
// gives 4 and motion 139, sector 5 gives 7 and motion 142.
constexpr i32 cnv_tbl[8] = {4, 3, 2, 1, 0, 7, 6, 5};
constexpr float kPi = 3.14159265f;

// Back to the entry flight with a little KALDER power and a reload.
void revive(Player* p) {
  p->stat = PLY_STAT_ENTRY;
  add_player_kalder_power(0.1f);
  set_arms_reload(p->id, 10);
}

}  // namespace

int player_hit_sector(float hit_rxy, float rot_z) {
  // The added pi/8 centres each 45 degree sector on its direction. A hit at the bank angle itself
  // gives pi/8 and sector 0; one pi/2 further gives -3 pi/8, wrapped to 13 pi/8, which is 6.5
  // sectors and so 6.
  float a = prj_normalize_radian(-prj_normalize_radian(hit_rxy - rot_z) + kPi / 8.0f);
  if (a < 0.0f) a += 2.0f * kPi;
  // Exactly 2 pi would be one past the table.
  return int(a / (kPi / 4.0f)) % 8;
}

int player_hit_motion_id(const Player* p) {
  // This damage kind has one motion of its own, whatever the direction.
  if (p->damage_stat == 4) return damage_motion_table[8];
  return damage_motion_table[cnv_tbl[player_hit_sector(p->hit_rxy, p->rot.z)]];
}

// damage_mot_stat is 0 for idle, 1 for requested and 2 for playing. The path is chosen in one call
// and first moved in the next; a crash cancels it.
void calc_player_machine_motion(Player* p) {
  if (p->stat == PLY_STAT_CRASH) {
    p->damage_mot_stat = 0;
    return;
  }
  if (p->damage_mot_stat == 1) {
    p->pmh.set(player_hit_motion_id(p));
    p->damage_mot_stat = 2;
  } else if (p->damage_mot_stat == 2) {
    // The jolt: the path's offset turned with the bank, kept out of the terrain.
    p->pmh.ctrl(p->passage);
    Vector3f ofs, rot;
    if (!p->pmh.calc(&ofs, &rot)) {
      p->damage_mot_stat = 0;
      return;
    }
    const float c = std::cos(p->rot.z), s = std::sin(p->rot.z);
    ofs = Vector3f(c * ofs.x - s * ofs.y, s * ofs.x + c * ofs.y, ofs.z);
    check_player_field_drive(p, p->pos, &ofs, nullptr, 1.0f);
    p->airplane_pos = p->pos;
    p->airplane_pos += ofs;
    p->airplane_rot = p->rot;
    p->airplane_rot += rot;
    if (p->pmh.is_end()) p->damage_mot_stat = 0;
  }
}

void ctrl_player_machine(Player* p) {
  // Compared with the state at the start of the last call, so a state set by a handler gets step 0
  // when it first runs, one call later.
  const bool changed = p->stat != p->stat_last;
  p->stat_last = p->stat;
  if (changed) p->step = 0;
  // Runs before the state's handler, so mnv_spd already holds this frame's roll offset.
  crrl_player_special_mnv_action(p);
  switch (p->stat) {
    case PLY_STAT_WAIT:
      if (check_autoscene()) set_common_alpha(0.0f);
      // The seat stays in WAIT for as long as the game is stopped.
      if (is_obs_game_stop()) break;
      if (p->flag.current && is_game_link_join()) {
        // Joining a running game: fly in where the partner is, at its level.
        get_comm_player_trip(&p->trip);
        get_comm_player_counter(&p->counter);
        get_comm_player_proceed(&p->proceed);
        set_game_level(get_comm_game_level());
        skip_scene();
        p->stat = PLY_STAT_ENTRY;
        log_tracef(1, "player: joins at trip %.0f %.0f %.0f level %d frame %u\n", p->trip.x, p->trip.y, p->trip.z,
                   get_game_level(), get_main_timer());
      } else {
        p->stat = PLY_STAT_INPUT;
      }
      break;
    case PLY_STAT_ENTRY:
      ctrl_player_machine_entry(p);
      break;
    case PLY_STAT_INPUT:
      if (p->flag.current)
        ctrl_player_machine_input(p);
      else
        ctrl_player_machine_rival(p);
      break;
    case PLY_STAT_HIT:
      // This state lasts a single call: it requests the jolt and hands back to INPUT at once, and
      // the jolt plays on from calc_player_machine_motion while the seat is flying again.
      if (p->step == 0) {
        p->crash_timer = 0;
        p->damage_mot_stat = 1;
        p->step = 1;
      }
      --p->crash_timer;
      p->stat = PLY_STAT_INPUT;
      break;
    case PLY_STAT_CRASH:
      ctrl_player_machine_crash(p);
      break;
    case PLY_STAT_AFTER_CRASH:
      ctrl_player_machine_after_crash(p);
      break;
    case PLY_STAT_AUTO:
      // Cleared before cabinet_tilt at the end of this function, which then levels the cabinet.
      p->flag.playable = 0;
      ctrl_player_machine_auto(p);
      break;
    case PLY_STAT_RIVAL:
      ctrl_player_machine_rival(p);
      break;
    default:
      break;
  }
  // The jolt has to be in airplane_pos and airplane_rot before calc_player_model_matrix reads
  // them.
  calc_player_machine_motion(p);
  p->acc_sc = p->acc.length();
  p->spd_sc = p->spd.length();
  calc_player_model_matrix(p);
  ply_check_throttole_for_enemy(p);
  if (p->flag.current) cabinet_tilt(p);
}

// The base line one frame ahead, blended in over 1 s after a change of
// line; with it the aircraft flies to the point and banks toward it.
static bool follow_entry_guide(Player* p) {
  const PlayerPrm& m = p->prm;
  // The point is looked up one frame ahead by spd.z, so the caller must set spd to the forward
  // speed first.
  Vector3f t = p->trip;
  t.z += p->spd.z;
  Vector3f g;
  int line = get_scene_baseline_position(t, p->line_index, &g);
  // When the held line gives no point any line will do, and the ratio of 1 starts the blend that
  // hides the jump.
  if (line < 0 && p->line_index >= 0) {
    line = get_scene_baseline_position(t, -1, &g);
    if (line >= 0) p->line_idx_chg_ratio = 1.0f;
  }
  if (line < 0) return false;
  if (p->line_idx_chg_ratio > 0.0f) {
    p->line_idx_chg_ratio = std::max(p->line_idx_chg_ratio - 1.0f / float(sec2frm(1.0f)), 0.0f);
    // r grows from near 0 to 1, moving the goal from the aircraft's own position to the new line.
    // Forward travel is left at the current speed.
    const float r = 1.0f - p->line_idx_chg_ratio;
    g.x = p->pos.x + (g.x - p->pos.x) * r;
    g.y = p->pos.y + (g.y - p->pos.y) * r;
    g.z = p->pos.z + p->spd.z;
  }
  // The first point found only places the aircraft; banking starts a frame later, as the way to
  // that first point says nothing about a turn.
  const bool first = p->line_index < 0;
  p->line_index = line;
  if (first && p->flag.current) clear_game_camera_init_flag();
  // The speed is the whole way to the point. Of it only the height is added to pos here.
  p->spd = g;
  p->spd -= p->pos;
  p->pos.y += p->spd.y;
  if (!first) {
    // Yaw closes a fifth of its gap per frame to the sideways speed as a share of normal speed; a
    // normal speed of zero gives no bank.
    const float r = m.speed_nrm != 0.0f ? std::clamp(p->spd.x / m.speed_nrm, -1.0f, 1.0f) : 0.0f;
    p->yaw += 0.2f * (r - p->yaw);
    p->head = p->yaw;
    p->s_rot.z = p->rot.z = -p->yaw * m.rot_z_cf;
    p->s_rot.y = p->rot.y = -0.5f * p->yaw * m.rot_y_cf;
  }
  return true;
}

void ctrl_player_machine_entry(Player* p) {
  const PlayerPrm& m = p->prm;
  if (p->step == 0) {
    p->entry_ratio = 0.0f;
    p->step_timer = sec2frm(1.5f);
    p->line_idx_chg_ratio = 0.0f;
    p->airplane_pos = p->pos;
    p->line_index = -1;
    p->mnv_input_phase = PMNV_PHASE_INP_RESET;
    zero_steering(p);
    request_sound_handle(SE_PLY_ENTRY);
    p->step = 1;
  }
  p->entry_ratio = std::min(p->entry_ratio + 1.0f / float(sec2frm(1.5f)), 1.0f);
  --p->step_timer;
  // Lifts the ratio along -1 to 0 over the entry but does not lower one that is already higher.
  p->speed_ratio = std::max(p->speed_ratio, p->entry_ratio - 1.0f);
  // Ratio -1 gives speed_min and 0 gives speed_nrm: with 2 and 3, a ratio of -0.5 gives 2.5.
  p->speed = m.speed_nrm - (m.speed_min - m.speed_nrm) * p->speed_ratio;
  p->spd = Vector3f(0.0f, 0.0f, -p->speed);
  const bool guide = follow_entry_guide(p);
  const bool below = p->pos.y < m.alt_min;
  // Without a line, climbs at alt_margin per 0.9 s and stops exactly at alt_min.
  if (!guide && below) p->pos.y = std::min(p->pos.y + m.alt_margin / float(sec2frm(0.9f)), m.alt_min);
  // The drawn aircraft starts 30 units above and behind the flight position and closes on it as
  // the entry ratio reaches 1.
  const float lift = 30.0f - 30.0f * p->entry_ratio;
  p->airplane_pos = p->pos;
  p->airplane_pos.y = p->pos.y + lift;
  if (guide)
    p->airplane_pos.y = std::max(p->airplane_pos.y, m.alt_min - m.alt_margin + lift);
  else if (p->pos.y < m.alt_min)
    p->airplane_pos.y = std::max(p->airplane_pos.y, m.alt_min + lift);
  p->airplane_pos.z = p->pos.z + lift;
  p->airplane_rot = p->rot;
  p->airplane_spd = p->spd;
  if (p->step_timer <= 0) {
    p->stat = PLY_STAT_INPUT;
    p->muteki_timer = sec2frm(5.0f * p->muteki_timer_ratio);
    p->assist_timer = sec2frm(5.0f);
  }
}

void ctrl_player_machine_after_crash(Player* p) {
  p->flag.display = 0;
  p->max_power_timer = 0;
  p->flag.max_power = 0;
  // The other seat's lives are not counted here: it waits for the link to report vital above zero,
  // then enters again.
  if (!p->flag.current) {
    p->vital = p->comm_state.vital;
    if (p->vital > 0) p->stat = PLY_STAT_ENTRY;
    return;
  }
  --p->remains;
  // Advertise play keeps at least one life, so it does not run out. Otherwise the last life goes
  // from 1 to 0 and, unless all is clear, leaves vital unfilled and the seat in AUTO.
  if (p->flag.advplay) p->remains = std::max(p->remains, 1);
  p->remains = std::max(p->remains, 0);
  log_tracef(1, "player: down seat %d lives %d frame %u\n", p->id, p->remains, get_main_timer());
  if (p->remains > 0 || is_obs_all_clear()) p->vital = p->vital_max;
  if (p->vital > 0)
    revive(p);
  else
    p->stat = PLY_STAT_AUTO;
}

void ctrl_player_machine_auto(Player* p) {
  const PlayerPrm& m = p->prm;
  p->flag.hide = 1;
  if (p->step == 0) {
    p->entry_ratio = 0.0f;
    p->speed_ratio = -1.0f;
    p->speed = 0.0f;
    p->spd = Vector3f(0.0f, 0.0f, 0.0f);
    p->line_index = -1;
    p->line_idx_chg_ratio = 0.0f;
    p->step = 1;
  } else {
    // Gathers speed from standstill to speed_min over 2.5 s; halfway the ratio is 0.5 and the
    // speed half of speed_min.
    p->entry_ratio = std::min(p->entry_ratio + 1.0f / float(sec2frm(2.5f)), 1.0f);
    p->speed_ratio = p->entry_ratio - 1.0f;
    p->speed = m.speed_min * p->entry_ratio;
    p->spd = Vector3f(0.0f, 0.0f, -p->speed);
    // Along the base line as the entry flies; without one the aircraft
    // climbs back into the band.
    const bool guide = follow_entry_guide(p);
    if (!guide && p->pos.y < m.alt_min)
      p->pos.y = std::min(p->pos.y + m.alt_margin / float(sec2frm(0.9f)), m.alt_min);
  }
  p->airplane_pos = p->pos;
  p->airplane_spd = p->spd;
  if (is_obs_all_clear()) p->vital = p->vital_max;
  // The way out of AUTO: once vital is above zero, from the line above or set elsewhere, the seat
  // enters again.
  if (p->vital > 0) revive(p);
}

// A base line point relative to the aircraft (x and z; y stays absolute),
// retrying any line when the held one is lost.
static bool baseline_guide(Player* p, const Vector3f& trip, int* index, Vector3f* out) {
  int got = get_scene_baseline_position(trip, *index, out);
  if (got < 0 && *index >= 0) {
    got = get_scene_baseline_position(trip, -1, out);
    if (got >= 0) {
      // A new line starts with almost no steering gain, so the autopilot eases over to it instead
      // of snapping.
      p->autopilot_spd_x = 0.0f;
      p->autopilot_delay_x = p->autopilot_delay_y = 0.005f;
    }
  }
  if (got < 0) return false;
  *index = got;
  out->x -= p->pos.x;
  out->z -= p->pos.z;
  return true;
}

void ctrl_player_machine_autopilot(Player* p, float& x, float& y, float& pw) {
  const PlayerPrm& m = p->prm;
  if (!p->flag.autopilot) {
    // With the autopilot off, x, y and pw stay as the caller passed them; zero gains mark a fresh
    // start for next time.
    p->autopilot_delay_x = p->autopilot_delay_y = p->autopilot_spd_x = 0.0f;
    return;
  }
  Vector3f t1 = p->trip, t2 = p->trip;
  // Looks at the line now, one and two frames ahead. The three lookups share one index, so a
  // switch of line in the first carries on to the others.
  t1.z += p->spd.z;
  t2.z += 2.0f * p->spd.z;
  int line = p->line_index;
  Vector3f g1, g2, g0;
  const bool held = baseline_guide(p, t1, &line, &g1) && baseline_guide(p, t2, &line, &g2) &&
                    baseline_guide(p, p->trip, &line, &g0);
  if (!held) {
    p->autopilot_delay_x = p->autopilot_delay_y = p->autopilot_spd_x = 0.0f;
    // With no line, the stick relaxes by 1% a frame.
    x = 0.99f * p->axis_x;
    y = 0.99f * p->axis_y;
    pw = 0.0f;
    return;
  }
  p->line_index = line;
  g1.y = g2.y;
  const float drift = g2.x - g1.x;
  const float speed = std::max(p->speed, 0.0001f);
  // Lateral.
  if (p->autopilot_delay_x == 0.0f) p->axis_x = p->yaw;
  // x1 heads straight for the line, x0 only keeps pace with the line's own sideways run.
  const float x1 = std::clamp(g1.x / speed, -1.0f, 1.0f);
  const float x0 = std::clamp((g1.x - g0.x) / speed, -1.0f, 1.0f);
  float w = 1.0f;
  // Fifty frames of closing speed is the distance where steering starts to shift from x1 to x0.
  // Closing at 0.2 gives 10; at 5 units off, w is 0.5 and the two count equally.
  const float near = 50.0f * (p->spd.x - drift);
  if (std::fabs(g1.x) < std::fabs(near)) w = std::clamp(std::fabs(g1.x / near), 0.0f, 1.0f);
  float xt = std::clamp((1.0f - w) * x0 + w * x1, -1.0f, 1.0f);
  float d = 0.3f * m.yaw_cf;
  float u = 1.0f;
  if (std::fabs(g1.x) < std::fabs(5.0f * p->spd.x))
    u = std::clamp(std::fabs(g1.x / (5.0f * p->spd.x)), 0.0f, 1.0f);
  // Close to the line the gain rises toward 1, so the aircraft holds it tightly.
  d = std::clamp(d + (1.0f - u) * (1.0f - d), 0.0f, 1.0f);
  if (d > p->autopilot_delay_x)
    p->autopilot_delay_x += (d - p->autopilot_delay_x) * (is_obs_all_clear() ? 0.1f : 0.5f);
  // The goal may lie at most half the stick range from the current axis.
  xt = std::clamp(xt, p->axis_x - 0.5f, p->axis_x + 0.5f);
  xt = std::clamp(xt, -1.0f, 1.0f);
  x = p->axis_x + (xt - p->axis_x) * p->autopilot_delay_x;
  // Sideways push when the line runs off faster than the aircraft can turn.
  p->autopilot_spd_x = 0.0f;
  if (std::fabs(g1.x) > speed && std::fabs(g0.x) <= 2.0f) {
    const float e = g1.x - g0.x;
    // Only the part beyond one frame's speed is pushed: speed 3 and a run of 5 give 2.
    if (std::fabs(e) > speed) p->autopilot_spd_x = (std::fabs(e) - speed) * sign_of(e);
  }
  // Vertical.
  const float dy = g1.y - p->trip.y;
  const float c = speed * m.climb_cf;
  float k = 0.7f * m.pitch_cf;
  float target;
  // More than three frames of full climb away, the stick follows the squared distance: 20 units
  // give 4, clamped to full once blended. A climb rate near zero also comes here, which keeps it
  // out of the division below.
  if (std::fabs(dy) > std::fabs(3.0f * c) || std::fabs(c) < 0.00001f) {
    const float s = dy / 10.0f;
    target = p->axis_y + (s * s * sign_of(dy) - p->axis_y) / m.pitch_cf;
  } else {
    // At the limit of three climb frames q is 0.5; nearer the line it falls to 0 while k rises to
    // 1.
    const float q = std::clamp(dy / (6.0f * c), -1.0f, 1.0f);
    if (std::fabs(dy) < std::fabs(c)) k += (1.0f - std::fabs(q)) * (1.0f - k);
    target = std::asin(q) / m.rot_x_cf;
  }
  p->autopilot_delay_y = std::max(p->autopilot_delay_y, k);
  y = p->axis_y + (std::clamp(target, -1.0f, 1.0f) - p->axis_y) * p->autopilot_delay_y;
}

// Corrects *move so that pos plus move respects the terrain, and returns whether anything was
// touched. Without contact *move is unchanged. With it, *move is cut down and the contact is
// recorded in the hit_fld fields.
bool check_player_field_drive(Player* p, Vector3f& pos, Vector3f* move, Vector3f* guide_in, float ratio) {
  const PlayerPrm& m = p->prm;
  const float R = m.coli_size - (p->plane_id == ACID_F15E ? 0.026f : 0.0f);
  const float tol = m.coli_size_s;
  bool has_guide = guide_in != nullptr;
  Vector3f guide;
  if (has_guide) {
    guide = *guide_in;
    guide.x -= pos.x;
    guide.z -= pos.z;
  }
  const Vector3f given = *move;
  Vector3f want = pos;
  want += *move;
  Pos3 target = want;
  bool hit = false, cross = false;
  // Takes a corrected point as the new target, so later tests in the same pass and the next pass
  // check the correction itself. Normal and attribute come from the latest contact, the cross
  // point from the first that has one.
  auto accept = [&](Pos3 out) {
    if (has_guide) {
      out.x += m.speed_nrm * sign_of(guide.x);
      if (std::fabs(guide.x) < 10.0f) out.y += m.speed_nrm * m.climb_cf * sign_of(guide.y - out.y);
    }
    *move = out;
    *move -= pos;
    target = out;
    hit = true;
    p->flag.hit_field = 1;
    fldGetHitNormalVector(&p->hit_fld_nml);
    p->hit_fld_attr = fldGetHitAttribute();
    Pos3 cp;
    if (!cross && fldGetHitCrossPoint(&cp)) {
      p->hit_fld_pos = cp;
      cross = true;
    }
  };
  // A cross point near the target's height: the contact is with this level of terrain.
  auto near_height = [&]() {
    Pos3 cp;
    return fldGetHitCrossPoint(&cp) && std::fabs(cp.y - target.y) <= tol;
  };
  for (int pass = 0; pass < kFieldDrivePasses; ++pass) {
    bool contact = false;
    Pos3 out;
    if (fldFieldDriveXZ(&out, &target, R) && near_height()) {
      accept(out);
      contact = true;
    }
    if (fldFieldHitCheckNew(&out, &target, &pos) && near_height()) {
      // Moves the point off the surface by the collision radius; without a normal the crossing
      // point is used as it is.
      Vec3 n;
      if (fldGetHitNormalVector(&n)) out.scaleAdd(R, n, out);
      accept(out);
      contact = true;
    }
    if (fldFieldDriveXYZ(&out, &target, tol)) {
      accept(out);
      contact = true;
    }
    if (!contact) break;
    has_guide = false;  // the guide steers only once
  }
  if (hit) {
    // Contact also costs speed: with ratio 1, a corrected move of 10 becomes 3. fld_drv then holds
    // the difference from the requested move.
    move->scale(0.3f * ratio);
    p->fld_drv = *move;
    p->fld_drv -= given;
    if (cross) {
      p->hit_fld_dir = p->hit_fld_pos;
      p->hit_fld_dir -= want;
      p->flag.hit_fld_dir = 1;
    }
  }
  return hit;
}

void calc_player_model_matrix(Player* p) {
  Matrix4& m = p->mat;
  m.setIdentity();
  m.mul_translate(p->airplane_pos);
  const float s = 0.08f * p->shake;
  m.mul_translate(s, s, s);
  m.mul_rotate_y(p->airplane_rot.y);
  m.mul_rotate_x(p->airplane_rot.x);
  m.mul_rotate_z(p->airplane_rot.z);
  // A wobble on top of the roll: three half waves of about 5 degrees, peaking first at a rate of
  // 1/6 and back at zero at 0 and 1, so it starts and ends without a jump.
  if (p->mnv == PLY_MNV_ROLLING)
    m.mul_rotate_z(std::sin(p->mnv_rate * 3.0f * 3.14159265f * sign_of(p->mnv_rot.z)) * 0.0916298f);
  if (p->scale != 1.0f) m.mul_scale(p->scale, p->scale, p->scale);
  // Flips the sign every second frame, which makes the offset above shudder; near zero it rests.
  if (std::fabs(p->shake) >= 0.00001f) {
    if (++p->shack_frame >= 2) {
      p->shack_frame = 0;
      p->shake = -p->shake;
    }
  }
}

// Levels bank and pitch of the current seat but keeps the heading, and rebuilds the matrix from
// pos, leaving out shake, roll wobble and scale.
void neutralized_player() {
  Player* p = get_player(-1);
  p->rot.x = p->rot.z = 0.0f;
  p->airplane_rot = p->rot;
  p->mat.setIdentity();
  p->mat.mul_translate(p->pos);
  p->mat.mul_rotate_y(p->rot.y);
  p->mat.mul_rotate_x(p->rot.x);
  p->mat.mul_rotate_z(p->rot.z);
}
