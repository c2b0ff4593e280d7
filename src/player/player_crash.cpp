// The crash: the fall with its explosions and smoke, the impact and the burning wreck.
#include <algorithm>
#include <cmath>

#include "cabinet/network.h"
#include "core/random.h"
#include "core/system.h"
#include "effect/effect.h"
#include "effect/explosion.h"
#include "effect/smoke.h"
#include "mode/information.h"
#include "player/player_state.h"
#include "player/relmove.h"
#include "sound/sound.h"

namespace {

constexpr u32 kLinkCrashBit = 0x800000;
constexpr float kRandPos = 1.0f;
constexpr int kBurnFrames = 120;
constexpr i32 SE_PLY_IMPACT = 65577;

void decay_steering(Player* p) {
  const float k = 1.0f - 0.0125f;
  p->s_rot.scale(k);
}

int next_explosion_gap() { return 2 * (1 + prj_rand() % 3); }

float jitter() { return (prj_randf() * 2.0f - 1.0f) * kRandPos; }

// The parameters hold pointers to pos and scl, so both must outlive their use; callers name a
// local Vector2f for that reason.
EfcSmokeParam smoke_at(const Vector3f& pos, const Vector2f& scl) {
  EfcSmokeParam sp = {};
  sp.pos = &pos;
  sp.scl = &scl;
  return sp;
}

void follow_smoke(EfHd h, const Vector3f& pos, const Vector3f& inertia, float scl) {
  const Vector2f s(scl, scl);
  const EfcSmokeParam sp = smoke_at(pos, s);
  efc_smoke_update(h, &sp);
  efc_smoke_set_inertia(h, &inertia);
}

// Runs once a frame until either drive check reports contact or the 2 s timer ends, then hands
// over to the impact.
void crash_fall(Player* p) {
  // The drawn path from last frame is checked against the terrain first.
  Vector3f from = p->airplane_pos_last;
  from -= p->spd;
  p->airplane_pos += p->crash_speed;
  p->crash_speed.y -= frmdt(9.80665f) * 0.03f;
  Vector3f path = p->airplane_pos;
  path -= from;
  // path goes in as the wanted move; on contact the position is rebuilt from what the check leaves
  // in it.
  bool contact = check_player_field_drive(p, from, &path, nullptr, 1.0f);
  if (contact) {
    p->airplane_pos = from;
    p->airplane_pos += path;
  }
  const float k = 1.0f - 0.0125f;
  p->yaw *= k;
  p->pitch *= k;
  p->head *= k;
  // Sideways speed dies much faster than the rest: after 60 frames about 9% of x is left, but 84%
  // of y and z.
  p->true_spd.x *= 0.96f;
  p->true_spd.y *= 0.997f;
  p->true_spd.z *= 0.997f;
  p->spd = p->true_spd;
  // Rebuilt from s_rot each frame, so the tumble added below is the motion's current angle and
  // does not pile up.
  p->rot = p->s_rot;
  // The tumble: the crash motion loops and turns the wreck.
  if (p->pmh.is_end()) p->pmh.frame(0.0f);
  p->pmh.ctrl(p->passage);
  Vector3f tumble;
  if (p->pmh.calc(nullptr, &tumble)) p->rot += tumble;
  p->airplane_rot = p->rot;
  // mv is a copy whose corrected value is dropped; only the contact result counts here.
  Vector3f mv = p->spd;
  if (check_player_field_drive(p, p->pos, &mv, nullptr, 1.0f)) contact = true;
  // The setup leaves 0 here, so the first explosion comes on the first falling frame; later ones
  // follow after 2, 4 or 6 frames.
  if (--p->dmg_intvl <= 0) {
    Vector3f at = p->airplane_pos;
    at += Vector3f(jitter(), jitter(), jitter());
    efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_AC3, at, Vector3f(0.0f, 0.0f, 0.0f));
    p->dmg_intvl = float(next_explosion_gap());
  }
  Vector3f inertia;
  get_base_relmove_speed(BASE_RELMOVE_KIND_EFFECT, &inertia);
  if (!p->dmgsmk_efhd) {
    const Vector2f scl(1.5f, 1.5f);
    const EfcSmokeParam sp = smoke_at(p->airplane_pos, scl);
    p->dmgsmk_efhd = efc_smoke_create(EFC_SMOKE_TYPE_DMGSMK, EFC_RELMAT_NONE, &sp);
    efc_smoke_set_inertia(p->dmgsmk_efhd, &inertia);
  } else {
    follow_smoke(p->dmgsmk_efhd, p->airplane_pos, inertia, 1.5f);
  }
  if (contact || p->crash_timer <= 0) {
    stop_sound(p->sound.falldwn_sehd);
    p->step = 2;
  }
}

void crash_impact(Player* p) {
  p->ofs = p->spd = Vector3f(0.0f, 0.0f, 0.0f);
  efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_GLITZ01, p->airplane_pos, Vector3f(0.0f, 0.0f, 0.0f));
  request_sound_handle(SE_PLY_IMPACT);
  p->crash_wait = kBurnFrames;
  const Vector2f scl(2.0f, 2.0f);
  const EfcSmokeParam sp = smoke_at(p->airplane_pos, scl);
  p->dmgfire_efhd = efc_smoke_create(EFC_SMOKE_TYPE_DMGFIRE, EFC_RELMAT_NONE, &sp);
  p->step = 3;
}

void crash_burn(Player* p) {
  p->flag.hide = 1;
  const Vector3f still(0.0f, 0.0f, 0.0f);
  // crash_wait starts at 120 and falls by one a call: both effects are held at the wreck down to
  // 101, the smoke goes at 100, the fire at 60, and the state can end at 0.
  if (p->crash_wait > 100) {
    follow_smoke(p->dmgsmk_efhd, p->airplane_pos, still, 1.5f);
    follow_smoke(p->dmgfire_efhd, p->airplane_pos, still, 2.0f);
  } else if (p->dmgsmk_efhd) {
    efc_smoke_delete(p->dmgsmk_efhd, false);
    p->dmgsmk_efhd = 0;
  }
  if (p->crash_wait <= 60 && p->dmgfire_efhd) {
    efc_smoke_delete(p->dmgfire_efhd, false);
    p->dmgfire_efhd = 0;
  }
  if (p->crash_wait <= 0 && p->crash_timer <= 0) {
    p->stat = PLY_STAT_AFTER_CRASH;
    p->s_rot = still;
    clr_comm_stat(kLinkCrashBit);
  }
}

}  // namespace

// Step 0 sets up and runs on into step 1 in the same call, while steps 2 and 3 each wait for the
// next one. The setup depends on step being 0 on entry.
void ctrl_player_machine_crash(Player* p) {
  if (p->crash_timer > 0) --p->crash_timer;
  if (p->crash_wait > 0) --p->crash_wait;
  if (p->step == 0) {
    set_comm_stat(kLinkCrashBit);
    stop_sound(p->sound.falldwn_sehd);
    p->sound.falldwn_sehd = request_sound_handle(SE_PLY_FALL);
    p->pmh.set(prj_rand() % 2 == 0 ? 169 : 170);
    p->crash_timer = sec2frm(2.0f);
    p->crash_speed = Vector3f(0.0f, 0.0f, -1.0f);
    p->true_spd = p->spd;
    p->ofs = Vector3f(0.0f, 0.0f, 0.0f);
    p->dmg_intvl = 0.0f;
    p->step = 1;
  }
  if (p->step == 1)
    crash_fall(p);
  else if (p->step == 2)
    crash_impact(p);
  else if (p->step == 3)
    crash_burn(p);
  decay_steering(p);
  p->power = -1.0f;
  // f climbs from 0 to 1 over the 2 s and its cube is taken off at each call, so the loss builds
  // up: 0.125 a call at halfway, 1 at the end.
  const float f = std::clamp(1.0f - float(p->crash_timer) / float(sec2frm(2.0f)), 0.0f, 1.0f);
  p->speed_ratio = std::max(p->speed_ratio - f * f * f, -1.0f);
  set_illumi_action(0, 1);
}
