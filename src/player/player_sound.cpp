// The seat's sounds: the jet with its pitch and, for the rival, its 3D pan;
// the KALDER loop that silences the jet; the overspeed edges; the chasing
// enemy's alarm and the low-vital alarm; the hit sound intervals.
#include <algorithm>
#include <cmath>

#include "camera/coord.h"
#include "mode/game.h"
#include "mode/information.h"
#include "enemy/enemy_pursuit.h"
#include "player/player_effect.h"
#include "player/player_state.h"
#include "scene/autoscene.h"
#include "sound/sound.h"

namespace {

constexpr float kJetVolumeRate = 0.26250002f;
constexpr float kJetFade = 0.05f;
constexpr float kJetGain = 0.8f;
constexpr int kIllumiChaser = 6;

// Replaceable source of the chaser's code and position; setting null brings back
// check_pursuit_enemy.
PlayerChaserQuery chaser_query = check_pursuit_enemy;

// The jet's level: 0 off, else its volume level.
float jet_level(const Player* p) {
  // A level of 0 does more than mute the jet: ctrl_player_sound takes it as "off" for the chaser
  // and low-vital alarms too.
  if (is_autoscene_active() || p->continue_stat == PLY_CONTINUE_DECLINED || is_obs_all_clear()) return 0.0f;
  if (p->stat == PLY_STAT_INPUT || p->stat == PLY_STAT_HIT) return 1.0f;
  if (p->stat == PLY_STAT_CRASH) return 0.4f;
  return 0.0f;
}

void ctrl_kalder_loop(Player* p, float level) {
  PlayerSound& s = p->sound;
  if (p->flag.kalder) {
    if (!s.kalder_sehd) s.kalder_sehd = request_sound_handle(SE_PLY_KALDER);
    // Held at zero during KALDER, so the jet fades in from silence afterwards instead of jumping
    // back.
    s.jet_volume = 0.0f;
    return;
  }
  stop_sound(s.kalder_sehd);
  // Moves 5% of the way to the target each frame. At level 1 it settles at 0.2625, which the gain
  // of 0.8 turns into a volume of 0.21.
  s.jet_volume += kJetFade * (level * kJetVolumeRate - s.jet_volume);
}

void ctrl_jet(Player* p, bool on) {
  PlayerSound& s = p->sound;
  if (!on) {
    stop_sound(s.jet_sehd);
    return;
  }
  if (!s.jet_sehd)
    s.jet_sehd = request_sound_handle(p->flag.current ? SE_PLY_JET : SE_PLY_JET_RIVAL, s.jet_volume * kJetGain);
  // Pitch, volume and pan wait until the request no longer reports a negative value.
  if (get_sound_requested(s.jet_sehd) < 0) return;
  set_sound_ics(s.jet_sehd, calc_player_jet_pitch(p->speed_ratio));
  set_sound_volume(s.jet_sehd, s.jet_volume * kJetGain);
  if (p->flag.current) return;
  Vector3f v;
  calc_coord_world2view(p->pos, &v);
  // View offsets of 100 units or more give full pan: x = 50 gives 0.5, x = -250 gives -1.
  set_sound_3d_panpot(s.jet_sehd, std::clamp(v.x / 100.0f, -1.0f, 1.0f), std::clamp(v.z / 100.0f, -1.0f, 1.0f));
}

void ctrl_overspeed(Player* p) {
  PlayerSound& s = p->sound;
  const float r = p->speed_ratio;
  // The latch opens again only at 0.75 or less, so a ratio wavering around 1 sounds the cue once
  // and not on each crossing.
  if (std::fabs(r) <= 0.75f) s.flag.acc = 0;
  if (s.flag.acc) return;
  if (r >= 1.0f) {
    request_sound(SE_PLY_OVERSPEED_UP);
    s.flag.acc = 1;
  } else if (r <= -1.0f) {
    request_sound(SE_PLY_OVERSPEED_DOWN);
    s.flag.acc = 1;
  }
}

// The alarm wanted for the chaser's state, or -1.
int chaser_alarm(const Player* p, bool jet_on) {
  Vector3f pos;
  const int c = chaser_query(&pos);
  if (c <= 0 || !jet_on) return -1;
  const float dz = pos.z - p->pos.z;
  // Larger z is behind, as flight runs toward negative z. An odd code must be strictly behind; an
  // even one also counts when less than coli_size ahead. With coli_size 2 and dz -1, code 2 raises
  // the alarm and code 1 does not.
  const bool behind = (c & 1) ? dz > 0.0f : dz > -p->prm.coli_size;
  if (!behind) return -1;
  return c < 20 ? SE_PLY_CHASER : SE_PLY_CHASER_MISSILE;
}

void ctrl_chaser_alarm(Player* p, bool jet_on) {
  PlayerSound& s = p->sound;
  const int want = chaser_alarm(p, jet_on);
  // A different alarm, or none, stops the running one first; an unchanged code leaves the loop
  // playing without a new request.
  if (s.pst_alart_secode != want) {
    stop_sound(s.pst_alart_sehd);
    s.pst_alart_secode = -1;
  }
  if (want < 0) return;
  if (!s.pst_alart_sehd) {
    s.pst_alart_sehd = request_sound_handle(want);
    s.pst_alart_secode = want;
  }
  set_illumi_action(kIllumiChaser, 1);
}

void ctrl_vital_alarm(Player* p, bool jet_on) {
  PlayerSound& s = p->sound;
  // A maximum of zero avoids the division and counts as empty, the most urgent level. With a
  // maximum of 100, 50 gives level 1 and 25 gives level 2.
  const float x = p->vital_max > 0 ? float(p->vital_disp) / float(p->vital_max) : 0.0f;
  int level = x <= 0.3f ? 2 : x <= 0.6f ? 1 : 0;
  if (!jet_on || p->stat == PLY_STAT_CRASH) level = 0;
  if (level == s.vital_alart_level) return;
  stop_sound(s.vital_alart_sehd);
  s.vital_alart_level = level;
  if (level > 0) s.vital_alart_sehd = request_sound_handle(level == 1 ? SE_PLY_VITAL_ALARM_1 : SE_PLY_VITAL_ALARM_2);
}

void count_down(i32& v) { v = std::max(v - 1, 0); }

}  // namespace

// Maps the speed ratio to 0..255 with 126 at normal speed: 1 gives 255, -1 gives 0 and 0.5 gives
// 190 after truncation. Ratios beyond the ends are clamped.
int calc_player_jet_pitch(float s) {
  return std::clamp(int(s >= 0.0f ? 126.0f + 129.0f * s : 126.0f + 126.0f * s), 0, 255);
}

void set_player_chaser_query(PlayerChaserQuery q) { chaser_query = q ? q : check_pursuit_enemy; }

// "Forgotten" handles are stopped as they are let go: a looping cue whose
// handle nobody holds any more could never be stopped again.
void init_player_sound(Player* p) {
  PlayerSound& s = p->sound;
  // On a continue the jet, chaser and KALDER handles and the speed ratio carry over; the vital
  // alarm and the fall sound are stopped either way.
  if (!(p->game & PLY_GAME_CONTINUE)) {
    p->speed_ratio = 0.0f;
    stop_sound(s.jet_sehd);
    stop_sound(s.pst_alart_sehd);
    stop_sound(s.kalder_sehd);
    s.pst_alart_secode = -1;
  }
  s.hit_field_intvl = 0;
  s.jet_volume = 1.0f;
  s.flag.acc = 0;
  stop_sound(s.vital_alart_sehd);
  s.vital_alart_level = 0;
  stop_sound(s.falldwn_sehd);
}

void ctrl_player_sound(Player* p) {
  if (!p) return;
  const float level = jet_level(p);
  const bool on = level > 0.0f;
  // Must come before ctrl_jet, which plays the jet_volume worked out here.
  ctrl_kalder_loop(p, level);
  ctrl_jet(p, on);
  ctrl_overspeed(p);
  ctrl_chaser_alarm(p, on);
  ctrl_vital_alarm(p, on);
  PlayerSound& s = p->sound;
  for (i32* v : {&s.hit_field_intvl, &s.hit_bullet_intvl, &s.hit_msl_voice_intvl, &s.hit_vul_voice_intvl,
                 &s.hit_fld_voice_intvl})
    count_down(*v);
}

void dest_player_sound(Player* p) {
  if (!p) return;
  PlayerSound& s = p->sound;
  stop_sound(s.jet_sehd);
  stop_sound(s.pst_alart_sehd);
  s.pst_alart_secode = -1;
  stop_sound(s.kalder_sehd);
  // This cue is stopped by its code, apart from the handle above, and only when the seat goes away
  // during KALDER.
  if (p->flag.kalder) stop_sound(SE_PLY_KALDER_LOOP);
  stop_sound(s.vital_alart_sehd);
  s.vital_alart_level = 0;
  stop_sound(s.falldwn_sehd);
}
