// What the two pursuit kinds share: the work record, target bookkeeping
// with damage carried from one leg to the next, the pursuit motion that
// steers the targets relative to the player, fading, the in-sight test and
// re-placing the targets in the next stage.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "scene/event_sub.h"

EvtAParam evt_a_prm = {1.25f, 0, -2, 0.25f, -0.6f, -280, 0.1f, -20, -60};
EvtAParam evt_cm_prm = {1.25f, 0, -2, 0.25f, -0.8f, 10, 0.2f, 400, -60};

namespace {
constexpr int kMainTargetsMax = 16;

int tuning(float EvtAParam::*field, const float* in, float* out) {
  const int id = evt_env().stage_id();
  EvtAParam& p = id == 21 || id == 22 ? evt_cm_prm : evt_a_prm;
  // The old value goes out before the new one is stored, so passing both pointers swaps them and
  // passing two nulls just returns the stage offset. Stages 21 and 22 give 0 and 1 and work on
  // evt_cm_prm; other stages work on evt_a_prm.
  if (out) *out = p.*field;
  if (in) p.*field = *in;
  return id - 21;
}
}  // namespace

int evts_param_trc_x(const float* in, float* out) { return tuning(&EvtAParam::trc_x, in, out); }
int evts_param_trc_y(const float* in, float* out) { return tuning(&EvtAParam::trc_y, in, out); }
int evts_param_trc_z(const float* in, float* out) { return tuning(&EvtAParam::trc_z, in, out); }
int evts_param_trc_kalder(const float* in, float* out) { return tuning(&EvtAParam::trc_kalder, in, out); }
int evts_param_z_cf(const float* in, float* out) { return tuning(&EvtAParam::z_cf, in, out); }
int evts_param_z_ofst(const float* in, float* out) { return tuning(&EvtAParam::z_ofst_sea, in, out); }

EvtWk0* evt_init_evt_a_work(Evt* e, int total_round, int tgt_num) {
  auto* w = static_cast<EvtWk0*>(evt_alloc_work(e, sizeof(EvtWk0)));
  if (!w) return nullptr;
  w->trnsl = 1.0f;
  e->step = 0;
  e->timer = 0;
  w->flag = EVT_WK0_BOOSTER;
  w->round = 0;
  w->total_round = total_round;
  w->timer = 0;
  w->nb_tgt = tgt_num;
  // -1 means the count is not in use yet: evt_a_read_pass refreshes it only once it is 0 or more.
  w->nb_tgt_remains = -1;
  w->stage_id = evt_env().stage_id();
  w->nb_dmg_pos = 0;
  for (EvtTgtInfo& t : w->tgt) {
    t.flag &= ~EVT_TGT_KIA;
    // An id of -1 marks an empty slot, and the loops over tgt skip it.
    t.id = -1;
    t.vital = 0;
    t.dist = 0;
    t.ofst = Vector3f(0, 0, 0);
  }
  evt_env().player_position(&w->plypos);
  e->flags.icon = 1;
  return w;
}

// Gives the enemies remaining in nrm and the main targets of the wanted kind in mtg. With no main
// target of any kind both are 0 and the result is false, which evt_a_out_of_targets reads as "not
// loaded" rather than "all gone".
bool get_enemy_remains_pak(int* nrm, int* mtg, ENE_ID kind) {
  int ids[kMainTargetsMax];
  const int n = evt_env().maintarget_enemy(kMainTargetsMax, ids);
  if (n <= 0) {
    *nrm = *mtg = 0;
    return false;
  }
  *mtg = int(std::count_if(ids, ids + n, [&](int id) { return evt_env().enemy_kind(id) == kind; }));
  int m = 0;
  return evt_env().enemy_remains(nrm, &m);
}

// Filters by kind after fetching the full list, so main targets of another kind don't use up the
// caller's n places.
int get_maintarget_enemy_pak(int n, int* ids, ENE_ID kind) {
  int all[kMainTargetsMax];
  const int k = evt_env().maintarget_enemy(kMainTargetsMax, all);
  int out = 0;
  for (int i = 0; i < k && out < n; ++i)
    if (evt_env().enemy_kind(all[i]) == kind) ids[out++] = all[i];
  return out;
}

void update_tgt_info(EvtWk0* w, bool update_pos) {
  const EvtEnv& v = evt_env();
  for (EvtTgtInfo& t : w->tgt) {
    if (t.id == -1) continue;
    Vector3f p;
    if (!v.enemy_position(t.id, &p)) {
      // No position: the enemy is gone, destroyed or flown off. Whether it
      // was destroyed is its own record's, not a count of this pass's kills.
      if (v.enemy_vanished(t.id)) t.flag |= EVT_TGT_DOWN;
      t.id = -1;
      t.flag |= EVT_TGT_KIA;
      continue;
    }
    if (update_pos) {
      // Taking esc_offset_z off first keeps pos, relpos and dist on the same shifted z axis.
      // relpos also needs this pass's player position, which evt_a_read_pass stores before calling
      // here.
      t.pos = Vector3f(p.x, p.y, p.z - w->esc_offset_z);
      t.relpos.sub(t.pos, w->plypos);
      t.dist = t.relpos.z;
    }
    // While nb_dmg_pos is not 0 vitals are neither read nor written, and the SET_VITAL request
    // below stays pending.
    if (w->nb_dmg_pos != 0) continue;
    // Carries damage into a new leg: with org_vital 100 and vital 60 the fresh enemy takes 40
    // damage. Reading its vital on this pass instead would overwrite the 60 with the new enemy's
    // value.
    if (w->flag & EVT_WK0_SET_VITAL)
      v.enemy_damage(t.id, t.org_vital - t.vital);
    else
      v.enemy_vital(t.id, &t.vital);
  }
  if (w->nb_dmg_pos == 0) w->flag &= ~EVT_WK0_SET_VITAL;
}

// Counts the DOWN flag, not KIA: a target that merely flew off has KIA alone and makes this false.
bool evt_all_targets_down(const EvtWk0* w) {
  for (int i = 0; i < w->nb_tgt && i < 3; ++i)
    if (!(w->tgt[i].flag & EVT_TGT_DOWN)) return false;
  return true;
}

// A lost target still adds its org_vital but no vital. Three targets of 100, one lost and two at
// 50, give 100 / 300, about 0.33. A total of zero gives 0 rather than a division by zero.
float evt_get_total_vital_ratio(const EvtWk0* w) {
  float vital = 0, org = 0;
  for (int i = 0; i < w->nb_tgt && i < 3; ++i) {
    if (w->tgt[i].id != -1) vital += float(w->tgt[i].vital);
    org += float(w->tgt[i].org_vital);
  }
  return org > 0 ? vital / org : 0.0f;
}

bool is_rival_result_estim(Evt* e, const EvtMissionInfo* info) {
  // Needs a linked partner with its info; without a verdict bit in the status the estimate stays
  // as it was.
  if (!evt_linked() || !info) return false;
  if (info->status & EVT_MS_OK)
    e->result_estim = EVT_RESULT_ESTIMATE_OK;
  else if (info->status & EVT_MS_EXCELENT)
    e->result_estim = EVT_RESULT_ESTIMATE_EXCELENT;
  else if (info->status & EVT_MS_FAILED)
    e->result_estim = EVT_RESULT_ESTIMATE_FAILED;
  else
    return false;
  return true;
}

// ---- Pursuit motion.

void evt_pursuit_factor(float d, float* c, float* drive, bool* push) {
  // From 30 on, c is 0 and drive pulls the target back to 30: d 50 gives drive -20. Below 30 there
  // is no drive and c grows with the distance from 30, held to 0.5 to 1: d -20 gives 0.5, d -50
  // gives 0.8, d -70 or less gives 1. push is written only in the first case, so the caller must
  // clear it beforehand.
  if (d >= 30) {
    *c = 0;
    *drive = 30 - d;
    *push = true;
    return;
  }
  *c = std::clamp(std::fabs(d - 30) / 100.0f, 0.5f, 1.0f);
  *drive = 0;
}

void evt_cal_enemy_pursuit(Evt* e, const EvtAParam* prm) {
  auto* w = static_cast<EvtWk0*>(e->work);
  const EvtEnv& v = evt_env();
  Vector3f b, r;
  v.base_enemy_speed(&b);
  v.player_speed_normalize_ratio(&r);
  const float s = v.player_speed_ratio();
  r.x *= prm->trc_x;
  r.y *= prm->trc_y;
  r.z = s * prm->trc_z;
  if (v.player_kalder()) {
    r.x *= prm->trc_kalder;
    r.y *= prm->trc_kalder;
    r.z = 0;
  }
  // The reference is the target with the smallest signed z distance, not the smallest absolute
  // one. One factor is worked out from it and applied to all targets, which keeps their spacing.
  const EvtTgtInfo* near = nullptr;
  for (const EvtTgtInfo& t : w->tgt)
    if (t.id != -1 && (!near || t.dist < near->dist)) near = &t;
  if (!near) return;
  const float d = near->dist;
  float c, drive;
  bool push = false;
  evt_pursuit_factor(d, &c, &drive, &push);
  if (push) w->flag |= EVT_WK0_PUSH;
  // Only a negative r.z and a positive b.z are scaled. Both push ofst.z upward, so with c at 0
  // neither can carry the targets further that way.
  if (r.z < 0) r.z *= c;
  if (b.z > 0) b.z *= c;
  // Pushing starts at a distance of 30 and ends only below -30; in between the flag keeps its
  // value, so it doesn't flicker around one limit.
  if (d < -30) w->flag &= ~EVT_WK0_PUSH;
  for (EvtTgtInfo& t : w->tgt) {
    if (t.id == -1) continue;
    t.ofst.x += b.x - r.x;
    t.ofst.y += b.y - r.y;
    t.ofst.z = t.ofst.z - r.z + b.z + drive;
    if (std::fabs(prm->z_far) < 0.00001f) {
      if (w->flag & EVT_WK0_PUSH) t.ofst.z -= prm->advance_rt;
    } else if (t.ofst.z > prm->z_far) {
      t.ofst.z += prm->advance_rt;
    }
  }
}

bool evt_trnsl_enemy(EvtWk0* w) {
  if (!evt_env().scene_connect_stable()) return false;
  // Takes 1/60 off per pass, so a full fade from 1 lasts about sixty passes. Passes before the
  // scene connection is stable don't count.
  w->trnsl = std::max(0.0f, w->trnsl - 1.0f / 60.0f);
  for (const EvtTgtInfo& t : w->tgt)
    if (t.id != -1) evt_env().disp_trnsl(t.id, w->trnsl);
  if (w->trnsl > 0) return false;
  w->flag &= ~EVT_WK0_TRNSL;
  return true;
}

int evt_is_enemy_in_sight(const EvtWk0* w) {
  // The margin of 320 goes beyond half the screen: a width of 640 accepts x between -640 and 640,
  // so targets just off the edge still count.
  const float half = evt_env().screen_width() * 0.5f + 320.0f;
  int n = 0;
  for (const EvtTgtInfo& t : w->tgt) {
    Vector3f sp;
    if (t.id == -1 || !evt_env().enemy_screen_position(t.id, &sp)) continue;
    const float z = sp.z - w->esc_offset_z;
    if (std::fabs(sp.x) < half && z > -3200 && z < 50) ++n;
  }
  return n;
}

void evt_reset_enemy(EvtWk0* w, const EvtAParam* prm) {
  const EvtEnv& v = evt_env();
  // An absolute stage places the enemy by path depth, which needs the player's z added, and clears
  // the offset. Other stages put the same scaled distance into the offset alone. For example, dist
  // -200 with z_cf 0.5 contributes -100 before the stage's own offset is added.
  const bool absolute = v.stage_absolute(v.stage_id());
  for (EvtTgtInfo& t : w->tgt) {
    if (t.id == -1) continue;
    if (absolute) {
      t.ofst = Vector3f(0, 0, 0);
      v.wind_pathmotion_depth(t.id, prm->z_cf * t.dist + prm->z_ofst_valley + w->plypos.z);
    } else {
      t.ofst = Vector3f(0, 0, prm->z_cf * t.dist + prm->z_ofst_sea);
    }
  }
}

void evt_reset_cm_enemy(EvtWk0* w, const EvtAParam* prm) {
  const EvtTgtInfo* near = nullptr;
  for (const EvtTgtInfo& t : w->tgt)
    if (t.id != -1 && (!near || w->plypos.z + t.relpos.z < w->plypos.z + near->relpos.z)) near = &t;
  if (!near) return;
  // A leading target behind the player counts as level with it. All targets get the same offset,
  // so they restart at one depth.
  const float h = near->relpos.z > 0 ? 0.0f : near->relpos.z;
  for (EvtTgtInfo& t : w->tgt)
    if (t.id != -1) t.ofst = Vector3f(0, 0, h * prm->z_cf + prm->z_ofst_sea);
}

// ---- One pass of a pursuit kind.

void evt_a_read_pass(Evt* e, EvtWk0* w, EvtPass* p, ENE_ID kind, bool update_pos) {
  const EvtEnv& v = evt_env();
  // An event told to end goes to its result from any running step; steps already at the result or
  // past it are left alone.
  if (e->flags.endup && e->step > 10 && e->step < EVT_STEP_RESULT) e->step = EVT_STEP_RESULT;
  p->partner = nullptr;
  // partner points into p itself, and only when the partner's status carries this event's kind.
  // The caller's EvtPass must therefore outlive its use.
  if (evt_linked() && get_evt_comm_mission_info(&p->info) && (p->info.status & evt_kind_bit(e->type)))
    p->partner = &p->info;
  v.player_position(&w->plypos);
  p->loaded = get_enemy_remains_pak(&p->nrm, &p->mtg, kind);
  if (w->nb_tgt_remains >= 0) w->nb_tgt_remains = p->mtg;
  w->nb_tgt_killed = v.vanished_maintarget();
  update_tgt_info(w, update_pos);
  // A side that doesn't decide takes over the partner's verdict as soon as one is there.
  if (!evt_is_decider() && e->step >= 10 && e->step < EVT_STEP_RESULT && is_rival_result_estim(e, p->partner))
    e->step = 51;
}

bool evt_a_out_of_targets(const EvtPass& p) { return (p.loaded && p.nrm == 0) || evt_env().stage_connect(); }

// Takes the remaining targets out of play without removing them: their ids stay, so later passes
// can still update them.
void evt_a_targets_off(const EvtWk0* w) {
  for (const EvtTgtInfo& t : w->tgt) {
    if (t.id == -1) continue;
    evt_env().wpncoli(t.id, false);
    evt_env().wait_event_icon(t.id, 0);
  }
}
