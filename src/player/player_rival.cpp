/*
 * Brings the link partner into the other seat and flies it from the partner's reports. The
 * condition check joins or removes the rival by the link's status bits and derives rival_stat from
 * them. The machine step then estimates the rival's trip, turns it into an offset from the own
 * aircraft, eases toward that offset and keeps the two aircraft apart. The position is rebuilt
 * each frame as own position plus ofs, so the own seat must have moved first and ofs carries the
 * rival's place from one frame to the next.
 */
#include "player/player_rival.h"

#include <algorithm>
#include <cmath>

#include "cabinet/network.h"
#include "camera/camera.h"
#include "core/debug.h"
#include "core/main.h"
#include "core/prjutil.h"
#include "mode/game.h"
#include "player/aircraft.h"
#include "player/player_effect.h"
#include "player/player_state.h"
#include "player/score.h"
#include "scene/caption.h"
#include "sound/sound.h"

namespace {

constexpr float kJoinBehind = 40.0f;
constexpr float kSlide = 0.05f, kSlideConnect = 0.01f;
constexpr float kBlend = 0.01f;
constexpr float kSpeedFollow = 0.3f;
constexpr float kViewMargin = 30.0f;
constexpr float kZLimit = 50.0f, kZLimitConnect = 20.0f;

// Set at the first bad pair and not cleared again, so repeated joins do not fill the trace.
bool bad_machine_traced = false;

Vector3f plus(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x + b.x, a.y + b.y, a.z + b.z); }
Vector3f minus(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x - b.x, a.y - b.y, a.z - b.z); }
Vector3f times(const Vector3f& a, float k) { return Vector3f(a.x * k, a.y * k, a.z * k); }

// The partner's machine and colour index tables of three machines and four
// colours; anything else joins as machine 0, colour 0.
void take_machine(Player* p) {
  int m = get_comm_machine_id(), c = get_comm_machine_color();
  if (m < 0 || m >= PLAYER_MACHINE_MAX || c < 0 || c >= PLAYER_COLORS_DRAWN) {
    if (!bad_machine_traced) db_tracef("rival: machine %d colour %d out of range, joins as 0 0\n", m, c);
    bad_machine_traced = true;
    m = c = 0;
  }
  p->machine_id = m;
  p->machine_color = c;
}

void join(Player* p) {
  // The game value and the machine must be set before init_game_player, which derives lives and
  // start state from the one and vital, scale and plane from the other.
  p->game = PLY_GAME_IN;
  take_machine(p);
  init_game_player(p);
  // Added after the init, which resets ofs; the rival then slides in from behind.
  p->ofs.z += kJoinBehind;
  change_aircraft(p->achd, ACID(p->plane_id), ply_machine_color_tbl[p->machine_color], ACPTN_FLIGHT);
  set_aircraft_attr(p->achd, ACATTR_PLAYER_DEFAULT);
  set_voice_caption_rand3(caption_code("U00C000"), caption_code("U002000"), caption_code("U003000"));
  add_score_comm_game_num(-1);
  log_tracef(1, "rival: seat %d joins machine %d colour %d frame %u\n", p->id, p->machine_id, p->machine_color,
             get_main_timer());
}

void leave(Player* p) {
  log_tracef(1, "rival: seat %d leaves frame %u\n", p->id, get_main_timer());
  // With game at 0 the player task no longer steps or draws this seat, so its sounds and effects
  // have to be ended here.
  p->game = 0;
  p->flag.display = 0;
  p->flag.dest_effect = 1;
  dest_player_sound(p);
  dest_aircraft_effect(p->achd);
  for (EfHd* h : {&p->efhd_sw, &p->kalder_efhd, &p->kalder_start_efhd, &p->kalder_bail_efhd, &p->dmgsmk_efhd,
                  &p->dmgfire_efhd})
    efc_close(*h);
}

void update_status(Player* p) {
  p->speed_ratio = p->comm_state.speed_ratio;
  // Later tests override earlier ones: game over beats crash, crash beats KALDER, and an empty
  // seat is absent whatever the link bits say.
  i32 s = is_comm_game() ? RIVAL_STAT_FLYING : RIVAL_STAT_ABSENT;
  if (is_comm_stat_others(RIVAL_LINK_KALDER)) s = RIVAL_STAT_KALDER;
  if (is_comm_stat_others(RIVAL_LINK_CRASH)) s = RIVAL_STAT_CRASH;
  if (is_comm_stat_others(RIVAL_LINK_GAMEOVER)) s = RIVAL_STAT_GAMEOVER;
  if (p->game == 0) s = RIVAL_STAT_ABSENT;
  // Only the change into the crash state speaks, so a crash lasting many frames is announced once.
  if (s == RIVAL_STAT_CRASH && p->rival_stat != RIVAL_STAT_CRASH) {
    if (p->remains < 2)
      set_voice_caption_rand4(caption_code("U00C016"), caption_code("U002009"), caption_code("U002010"),
                              caption_code("U003006"));
    else
      set_voice_caption_rand3(caption_code("U00C018"), caption_code("U002011"), caption_code("U003007"));
  }
  p->rival_stat_last = p->rival_stat;
  p->rival_stat = s;
}

// The estimate of the rival's trip from the report T at stamp h. While no
// new stamp comes the report is carried on at its speed, one frame more each
// frame, and the estimate follows it; a new report draws the estimate gently
// toward it. An estimate ahead of the report (it lies behind, larger z) is
// snapped back. A stamp that went back (a restarted partner) or one beyond
// what the ring bridges gives the report itself.
Vector3f reckon_trip(Player* p, Vector3f T, const Vector3f& v, u32 h) {
  const bool stale = h == p->timestamp;
  // The fault count is the number of frames already bridged: with v.z = -2 and a report at -100,
  // the first frame without news uses -102 and the second -104.
  if (stale) T += times(v, float(p->fault + 1));
  Vector3f E = p->trip;
  E += v;
  if (T.z > E.z) E = T;
  if (stale) {
    // Only 1 percent of the gap is kept here, while a new report below closes only 1 percent. A
    // gap of 10 shrinks to 0.1 on a stale frame but to 9.9 on a fresh one.
    E = plus(T, times(minus(E, T), kBlend));
    p->fault += 1;
  } else {
    // The signed difference survives a wrap of the stamp: from 0xFFFFFFFF to 1 gives 2, not a huge
    // step back.
    const i32 n = i32(h - p->timestamp);
    if (n < 0 || n > PLY_COMM_RING) {
      E = T;
    } else {
      // A report several stamps on is drawn back to one step: with n = 3 and v.z = -2, -100
      // becomes -96.
      if (n > 1) T -= times(v, float(n - 1));
      E = plus(E, times(minus(T, E), kBlend));
    }
    p->fault = 0;
  }
  p->timestamp = h;
  return E;
}

Vector3f target_offset(const Player* p, const Player* own, const Vector3f& E, const Vector3f& v) {
  const bool connecting = is_obs_stage_connect();
  const bool abs_here = is_stage_absolute(-1);
  // The trips can be subtracted directly only when both seats are on absolute stages and no stage
  // is being connected.
  if (abs_here && !connecting && is_stage_absolute(get_comm_stage_id()) == abs_here) return minus(E, own->trip);
  Vector3f t;
  t.y = E.y - own->trip.y;
  // Otherwise the offset drifts with the speed difference: a rival at z speed -12 beside an own
  // -10 gains 0.3 * -2 = -0.6.
  t.x = p->ofs.x + kSpeedFollow * (v.x - own->spd.x);
  t.z = p->ofs.z + kSpeedFollow * (v.z - own->spd.z);
  // Half the view width at that distance plus a margin: 20 away with a 90 degree view gives 20 * 1
  // + 30 = 50. It uses t.z before its own clamp below.
  const float lx = std::fabs(t.z) * std::tan(get_camera_fovx() * 0.5f) + kViewMargin;
  const float ly = std::fabs(t.z) * std::tan(get_camera_fovy() * 0.5f) + kViewMargin;
  t.x = std::clamp(t.x, -lx, lx);
  t.y = std::clamp(t.y, -ly, ly);
  // While the own aircraft is crashing the depth limit is lifted, so the rival may draw away.
  if (own->stat != PLY_STAT_CRASH) {
    const float lz = connecting ? kZLimitConnect : kZLimit;
    t.z = std::clamp(t.z, -lz, lz);
  }
  return t;
}

// Pushes the rival out along d = point - own pos until it is r away.
void separate(Player* p, const Vector3f& point, const Vector3f& own_pos, float r) {
  const Vector3f d = minus(point, own_pos);
  const float len2 = d.lengthSquared();
  const float len = std::sqrt(len2);
  if (len >= r) return;
  // Two points at nearly the same place have no usable direction, and dividing by len could divide
  // by zero, so the push goes along x.
  const Vector3f dir = len2 < 0.00001f ? Vector3f(1.0f, 0.0f, 0.0f) : times(d, 1.0f / len);
  const Vector3f push = times(dir, r - len);
  // Both are moved by the same amount to keep pos equal to own position plus ofs. With r = 10 and
  // a distance of 4 the push is 6.
  p->ofs += push;
  p->pos += push;
}

}  // namespace

bool get_player_comm_state(int pid, PlyCommState* out) {
  const Player* p = get_player(pid);
  if (!out || !p) return false;
  out->vital = p->vital;
  out->damage = std::clamp(p->damage, 0, 255);
  out->damage_factor = p->damage_stat;
  out->speed_ratio = p->speed_ratio;
  out->offset = p->ofs;
  return true;
}

bool set_player_comm_state(int pid, const PlyCommState* in) {
  Player* p = get_player(pid);
  if (!in || !p) return false;
  p->comm_state = *in;
  // The slot after the newest entry is written. When the ring is full that slot is the oldest one,
  // so the start index moves on and the count stays at PLY_COMM_RING.
  p->comm_state_buffer[(p->comm_state_index + p->comm_state_count) % PLY_COMM_RING] = *in;
  if (p->comm_state_count == PLY_COMM_RING)
    p->comm_state_index = (p->comm_state_index + 1) % PLY_COMM_RING;
  else
    p->comm_state_count += 1;
  return true;
}

void check_player_rival_condition(Player* p) {
  if (!p || p->flag.current) return;
  const bool was_in = p->game != 0;
  if (!was_in) {
    if (is_link_available() && !is_game_clear_all() && is_comm_stat_others(RIVAL_LINK_GAME) &&
        is_comm_stat_others(RIVAL_LINK_JOINABLE) && !is_comm_stat_others(RIVAL_LINK_REFUSED))
      join(p);
  } else if (!is_link_available() || !is_comm_stat_others(RIVAL_LINK_GAME)) {
    leave(p);
  }
  // A seat that has just left is updated once more, which turns its status to absent; an empty
  // seat that did not join is left alone.
  if (was_in || p->game != 0) update_status(p);
}

void ctrl_player_machine_rival(Player* p) {
  if (!p) return;
  // One buffered state is dropped per frame; an empty ring leaves the index where it is.
  if (p->comm_state_count > 0) {
    p->comm_state_index = (p->comm_state_index + 1) % PLY_COMM_RING;
    p->comm_state_count -= 1;
  }
  const Player* own = get_player(-1);
  Vector3f v, T, R;
  get_comm_player_speed(&v);
  get_comm_player_trip(&T);
  get_comm_player_rotation(&R);
  const u32 h = get_comm_timestamp();
  const Vector3f E = reckon_trip(p, T, v, h);
  p->trip = E;
  const Vector3f target = target_offset(p, own, E, v);
  calc_delay_vector(&p->ofs, p->ofs, target, is_obs_stage_connect() ? kSlideConnect : kSlide);
  p->pos = plus(own->pos, p->ofs);
  separate(p, p->pos, own->pos, p->prm.coli_size + own->prm.coli_size);
  Vector3f cam;
  if (get_comm_player_camera(&cam, nullptr)) {
    // The reported camera is relative to the rival, so it is added to the position the first
    // separation has already corrected. The second push keeps that viewpoint outside the own
    // aircraft: a size of 5 asks for 1.2 * 5 + 1 = 7.
    cam += p->pos;
    separate(p, cam, own->pos, 1.2f * own->prm.coli_size + 1.0f);
  }
  // Only half of the reported x rotation is shown; the other two axes are taken as they come.
  p->rot = Vector3f(R.x * 0.5f, R.y, R.z);
  p->airplane_pos = p->pos;
  p->airplane_rot = p->rot;
}
