// One enemy's damage, kill and lock-on.
#include "enemy/enemy_damage.h"

#include <algorithm>
#include <cmath>

#include "camera/camera.h"
#include "camera/coord.h"
#include "core/debug.h"
#include "core/main.h"
#include "core/random.h"
#include "core/screen.h"
#include "core/system.h"
#include "effect/explosion.h"
#include "effect/shockwave.h"
#include "enemy/bullet.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "player/kalder.h"
#include "player/player.h"
#include "player/player_query.h"
#include "player/player_state.h"
#include "player/score.h"
#include "player/sight.h"
#include "scene/caption.h"
#include "sound/sound.h"
#include "stage/field.h"

namespace {

bool has_attr(const Enemy* e, u32 a) { return (u32(e->data_flag) & a) != 0; }
bool is_friend(const Enemy* e) { return has_attr(e, ENE_ATTR_FRIEND); }
bool is_decoy(const Enemy* e) { return e->ene_id == ENE_ID_DECOY; }
int power_p() { return get_bullet_default_power(BLT_KIND_MISSILE); }
int other_seat() { return 1 - get_current_player(); }
bool sounds_off() { return is_game_disable_mask(2); }
void sound(int code) {
  if (!sounds_off()) request_sound(code);
}

// Looks up without adding an entry. A missing controller, map or entry gives null, which
// is_vanished takes as not destroyed.
EnemyStat* find_stat(EnemyCtrl* ecw, i32 id) {
  if (!ecw || !ecw->map) return nullptr;
  auto it = ecw->map->find(id);
  return it == ecw->map->end() ? nullptr : &it->second;
}
bool is_vanished(EnemyCtrl* ecw, const Enemy* e) {
  const EnemyStat* s = find_stat(ecw, e->id);
  return s && s->vanished;
}
void mark_vanished(EnemyCtrl* ecw, const Enemy* e) {
  if (!ecw || !ecw->map) return;
  EnemyStat& st = enemy_stat_of(ecw, e->id);
  st.vanished = true;
  // The value load_record takes as no carried damage.
  st.damage = -1;
}
// The seat a kill counts for: the bullet's that hit it this frame, else the
// last hit's. A linked hit in the same frame moves hit_pid, not the credit.
int kill_seat(const Enemy* e) {
  return e->flag.hit_bullet && get_bullet_record(e->hit_blth) ? get_bullet_pid(e->hit_blth) : e->hit_pid;
}

// A hit record of this frame for the linked cabinet; the damage is an int8
// there, so a vital above 127 is sent as 127 (the peer kills through the
// vanish path all the same).
void add_hit_record(EnemyCtrl* ecw, const Enemy* e, i8 factor, int damage) {
  // A hit past the list's end is left out of the report; the damage dealt here does not depend on
  // it.
  if (!ecw || ecw->hit_count >= ENE_LINK_LIST_MAX) return;
  ecw->hit_enemy[ecw->hit_count] = e->id;
  ecw->hit_factor[ecw->hit_count] = factor;
  ecw->hit_damage[ecw->hit_count] = i8(std::min(std::max(damage, -128), 127));
  ++ecw->hit_count;
}

// Each hit the linked cabinet reported for this enemy with the factor.
template <class Fn>
void each_linked_hit(EnemyCtrl* ecw, const Enemy* e, i8 factor, Fn fn) {
  if (!ecw) return;
  const int n = std::min(ecw->req_hit_count, int(ENE_LINK_LIST_MAX));
  for (int i = 0; i < n; ++i)
    if (ecw->req_hit_enemy[i] == e->id && ecw->req_hit_factor[i] == factor) fn(int(ecw->req_hit_damage[i]));
}

// The ball is given relative to the enemy: its offset is turned by mat and then pos is added, so
// the centre follows the attitude as well as the place.
Vector3f ball_centre(const Enemy* e, const EneCbInfo& b) {
  Vector3f d(b.x, b.y, b.z);
  e->mat.transform(d, &d);
  d.add(e->pos);
  return d;
}

bool field_blocks(const Vector3f& from, const Vector3f& to) {
  Pos3 dst, now(to), old(from);
  return fldFieldHitCheckNew(&dst, &now, &old) != 0;
}

bool on_screen(const Enemy* e, float r) {
  Vector3f v;
  calc_coord_world2view(e->pos, &v);
  const Point3f cp(v);
  return check_screen_pos_r_nd(&cp, r);
}

// The default case goes by ranges of the enum, so the order of the ENE_ID values matters: an id
// inserted inside one of these ranges gets the aircraft explosion.
bool is_aircraft_big(int kind) {
  switch (kind) {
    case ENE_ID_B2A:
    case ENE_ID_B52G:
    case ENE_ID_XB70:
    case ENE_ID_KC10A:
    case ENE_ID_AH64D:
    case ENE_ID_CH47D:
    case ENE_ID_AIM9:
    case ENE_ID_AIMX:
    case ENE_ID_SAM:
      return true;
    default:
      return kind <= ENE_ID_AV8B || (kind >= ENE_ID_DECOY && kind <= ENE_ID_F4EY);
  }
}

bool is_ground_kind(int kind) {
  return (kind >= ENE_ID_AAA && kind <= ENE_ID_LASER_NC) || kind == ENE_ID_ALARM;
}
bool is_ship_kind(int kind) {
  return kind == ENE_ID_SHIP_L || kind == ENE_ID_SHIP_S || kind == ENE_ID_DDG || kind == ENE_ID_SS;
}

void ground_explosion(Enemy* e, const Vector3f& s) {
  const bool rad = e->ene_id == ENE_ID_QSAMRAD;
  // The probe starts 20 above the enemy so that the search downwards does not begin below the
  // surface it stands on. The attribute query takes no position and belongs to that search, so it
  // has to follow directly.
  Pos3 probe(e->pos);
  probe.y += 20;
  const float b = fldGetBelowYpos(&probe);
  const i16 a = fldGetHitAttribute();
  EfcExplosionType type = rad ? EFC_EXPLOSION_TYPE_EXP_GRD : EFC_EXPLOSION_TYPE_EXP_GRD2;
  Vector3f at = e->pos;
  at.y += rad ? 30 : 15;
  // The probe's 20 are part of the 40: an enemy at 105 over ground at 80 gives 125 - 80 = 45, is
  // taken as airborne and explodes where it was hit.
  if (probe.y - b > 40) {
    type = EFC_EXPLOSION_TYPE_EXP_AC;
    at = e->hit_bullet_gpos;
  } else if (a & 0x20) {
    // Tested before sand, so a surface with both bits counts as water.
    type = rad ? EFC_EXPLOSION_TYPE_EXP_WATER01 : EFC_EXPLOSION_TYPE_EXP_WATER00;
    at = e->pos;
  } else if (a & 0x8) {
    type = rad ? EFC_EXPLOSION_TYPE_EXP_SAND01 : EFC_EXPLOSION_TYPE_EXP_SAND00;
    at = e->pos;
  }
  efc_set_explosion(type, at, s, BASE_RELMOVE_STAGE_VLY);
}

void distance_sound(const Enemy* e) {
  Vector3f scr;
  calc_coord_world2screen(e->pos, &scr);
  float s2 = scr.length();
  // Dividing by the scale evens out enlarged scenes: 200 at scale 2 counts as 100 and gets the
  // first sound. A scale near 0 leaves the distance undivided.
  if (std::fabs(e->scale) >= 1e-5f) s2 /= e->scale;
  sound(s2 < 130 ? 0x1000A : s2 < 250 ? 0x100C3 : 0x100C4);
}

void kill_enemy_now(EnemyCtrl* ecw, Enemy* e) {
  bool big = false;
  set_enemy_explosion(e, &big);
  if (!is_ship_kind(e->ene_id)) distance_sound(e);
  const int k = e->ene_id;
  // The wave carries idno, and check_enemy_shockwave matches it with watch, so it takes down
  // enemies that watch this one. An idno of 0 would not do, as a watch of 0 means none.
  if (e->idno >= 1 && !is_friend(e) && (k < ENE_ID_LASER || k > ENE_ID_LASER_NC) && k != ENE_ID_ALARM) {
    set_shockwave(e->pos, e->idno, big, e->shockwave_scale, e->hit_pid);
    sound(0x100D4);
  }
  if (is_game_link_mode() && !is_friend(e) && e->hit_pid != -1) set_scorew_hit2d(e->hit_pid, e->pos, e->flag.world);
  // Told to the partner as it is scored: by the seat of the bullet.
  if (kill_seat(e) == get_current_player()) countup_down_enemy(ecw, e);
  // Must follow the count above, which ignores an enemy already recorded as destroyed.
  mark_vanished(ecw, e);
}

}  // namespace

// The missiles needed to destroy the vital, rounded up: with a power of 100, 250 gives 3 and 200
// gives 2. The power is held to at least 1 to keep the division defined.
int calc_enemy_lockon_slots(int vital) {
  const int p = std::max(power_p(), 1);
  if (vital <= 0) return 0;
  return vital / p + (vital % p ? 1 : 0);
}

void set_enemy_explosion(Enemy* e, bool* big) {
  Vector3f s;
  get_player_speed(&s);
  s.scale(-0.1f);
  calc_base_relative_speed(e->pos, &s);
  const int k = e->ene_id;
  bool b = false;
  // Tested ahead of is_aircraft_big, which accepts these three as well and would give them the
  // ordinary aircraft explosion.
  if (k == ENE_ID_B2A || k == ENE_ID_B52G || k == ENE_ID_XB70) {
    efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_GLITZ00, e->pos, s);
    b = true;
  } else if (is_aircraft_big(k)) {
    efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_AC, e->pos, s);
    b = true;
  } else if (is_ground_kind(k)) {
    ground_explosion(e, s);
  } else if (is_ship_kind(k)) {
    const Vector3f at(e->hit_bullet_gpos.x, e->pos.y, e->hit_bullet_gpos.z);
    efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_WATER01, at, s, BASE_RELMOVE_STAGE_VLY);
    sound(0x1003B);
  } else if (k == ENE_ID_NUCLEAR) {
    efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_AC2, e->hit_bullet_gpos, s, BASE_RELMOVE_STAGE_VLY);
  }
  if (big) *big = b;
}

// ---- Damage.

void check_enemy_damage(EnemyCtrl* ecw, Enemy* e) {
  // The checks below add to damage and may overwrite hit_pid, so both are reset first; the last
  // check that sets a seat decides it. An enemy without a matrix gets the reset too, but takes no
  // damage.
  e->flag.hit_bullet = e->flag.hit_shockwave = 0;
  e->hit_blth = 0;
  e->hit_pid = -1;
  e->damage = 0;
  if (!e->flag.matrix) return;
  check_enemy_shockwave(ecw, e);
  check_hit_enemy(ecw, e);
  check_attack_watch(ecw, e);
  check_enemy_vanish(ecw, e);
  if (e->damage == 0) return;
  e->vital -= e->damage;
  e->damage_total += e->damage;
  if (!is_decoy(e) && !is_friend(e)) {
    e->damage_combo += e->damage;
    // Small hits are gathered until they are worth one missile or the enemy dies. With a missile
    // power of 100, gun hits of 30 score a combo on the fourth, at 120, and the 20 left over are
    // dropped.
    if (e->damage_combo >= power_p() || e->vital <= 0) {
      add_score_combo(e->hit_pid, true);
      e->damage_combo = 0;
    }
  }
  // Damage lowers the missiles still needed, so surplus locks are given back: at a power of 100, a
  // vital going from 300 to 200 cuts three locks to two. nb_locked follows so that it does not
  // exceed nb_lockon.
  const int n = calc_enemy_lockon_slots(e->vital);
  if (n < e->nb_lockon) {
    e->nb_lockon = n;
    if (e->nb_locked > n) e->nb_locked = n;
  }
  if (e->vital > 0) return;
  kill_enemy_now(ecw, e);
}

int check_enemy_hit_bullet(EnemyCtrl* ecw, Enemy* e) {
  if (!e->flag.disp || e->flag.no_wpn_coli) return 0;
  // Field data set 2 stays selected until the switch back after the loop, so leave the loop with
  // break; a return would keep later field queries on this set.
  fldSwitchData(2);
  const int fid = get_ac_fldid(e->achd);
  int damage = 0;
  BLTH h = 0;
  get_bullet_list(&h, BLT_MASK_PLAYER);
  for (; h; h = get_bullet_next(h, BLT_MASK_PLAYER)) {
    const BltKind kind = get_bullet_kind(h);
    const bool gun = (get_bullet_attribute(kind) & BLT_TBL_GUN) != 0;
    if (is_decoy(e) && gun) continue;
    const int lid = get_bullet_lockid(h);
    // An unlocked bullet (-1) may hit whatever it meets, a locked one just its target. The
    // exception below lets one that was drawn to this enemy's decoy still hit the enemy itself.
    bool ours = lid == -1 || lid == e->id;
    if (!ours) {
      const Enemy* d = find_enemy(ecw, lid);
      ours = d && is_decoy(d) && d->watch == e->id;
    }
    if (!ours) continue;
    const bool locked_here = lid == e->id;
    ColiBall ball{e->pos, e->coli_size * 1.5f};
    // A bullet locked on this enemy is tested against the ball that was aimed at, not the middle
    // of the body.
    if (locked_here && e->flag.lockon && e->cb && e->lockon_index >= 0) ball.p = ball_centre(e, e->cb[e->lockon_index]);
    bool hit = check_bullet_coliball(h, &ball);
    // The ball is the coarse test. With a field shape (fid not 0), the shape must be hit as well,
    // and it is placed by the enemy's matrix first.
    if (hit && fid) {
      fldSetMatrix(fid, &e->mat);
      hit = check_bullet_field_select(h, fid);
    }
    if (!hit) continue;
    // A decoy flags the bullet and ends the search with damage still 0, so it loses no vital here.
    if (is_decoy(e)) {
      set_bullet_hitflag(h, BLT_HIT_DECOY, e);
      break;
    }
    set_bullet_hitflag(h, BLT_HIT_ENEMY, e);
    e->pursuit.flag &= ~PUR_REENT_NODMG;
    e->flag.hit_bullet = 1;
    e->hit_bullet_kind = kind;
    Pos3 cp;
    if (fid && fldGetHitCrossPoint(&cp))
      e->hit_bullet_gpos = Vector3f(cp.x, cp.y, cp.z);
    else
      e->hit_bullet_gpos = ball.p;
    e->hit_blth = h;
    damage = get_bullet_power(h);
    if (kind < BLT_KIND_MISSILE) sound(0x10068);
    // Where locking is disabled, a missile does no more than the default vulcan power.
    if (e->flag.lockon_disable && (get_bullet_attribute(kind) & BLT_TBL_MISSILE))
      damage = get_bullet_default_power(BLT_KIND_VULCAN_UMI);
    if (locked_here) {
      // The missile that arrived gives up its slot in both counts: three locks with two fired
      // become two and one. Neither goes below 0.
      e->nb_lockon = std::max(0, e->nb_lockon - 1);
      e->nb_locked = std::max(0, e->nb_locked - 1);
    }
    break;
  }
  fldSwitchData(1);
  return damage;
}

void check_hit_enemy(EnemyCtrl* ecw, Enemy* e) {
  const int d = check_enemy_hit_bullet(ecw, e);
  e->damage += d;
  if (d > 0 && e->flag.hit_bullet) {
    e->hit_pid = get_bullet_pid(e->hit_blth);
    // Each cabinet reports the hits of its own seat, and none for an enemy already recorded as
    // destroyed.
    if (e->hit_pid == get_current_player() && !is_vanished(ecw, e)) {
      const bool gun = (get_bullet_attribute(e->hit_bullet_kind) & BLT_TBL_GUN) != 0;
      add_hit_record(ecw, e, gun ? ENE_HIT_GUN : ENE_HIT_MISSILE, d);
    }
  }
  each_linked_hit(ecw, e, ENE_HIT_GUN, [&](int dmg) {
    // For an enemy recorded as destroyed the whole vital is added, so the hit is sure to kill: a
    // vital of 50 and a hit of 10 give 60.
    e->damage += dmg + (is_vanished(ecw, e) ? e->vital : 0);
    e->hit_pid = other_seat();
  });
}

// An enemy falls to the wave of the one it watches, whatever its vital. Decoys, alarms, paired
// enemies and those that watch nobody are exempt.
void check_enemy_shockwave(EnemyCtrl* ecw, Enemy* e) {
  if (is_decoy(e) || e->ene_id == ENE_ID_ALARM || (e->info && (e->info->attr & ENE_INFO_PAIRED)) || e->watch == 0)
    return;
  const ColiBall ball{e->pos, e->coli_size};
  if (const ShockWave* w = check_hit_shockwave(&ball, e->watch)) {
    e->damage += e->vital;
    e->hit_pid = get_shockwave_pid(w);
    if (e->hit_pid == get_current_player() && !is_vanished(ecw, e))
      add_hit_record(ecw, e, ENE_HIT_SHOCKWAVE, e->vital);
    e->flag.hit_shockwave = 1;
    e->hit_bullet_gpos = e->pos;
  }
  each_linked_hit(ecw, e, ENE_HIT_SHOCKWAVE, [&](int dmg) {
    e->damage += dmg + (is_vanished(ecw, e) ? e->vital : 0);
    e->flag.hit_shockwave = 1;
    e->hit_bullet_gpos = e->pos;
    e->hit_pid = other_seat();
  });
}

void check_attack_watch(EnemyCtrl* ecw, Enemy* e) {
  if (!is_friend(e) || e->idno == -1 || !ecw || !ecw->list) return;
  int d = 0;
  // One attacker is enough: a friend loses 1 per call however many enemies are on it.
  for (const Enemy& o : *ecw->list)
    if (o.watch == e->idno && o.flag.attack_watch) {
      d = 1;
      break;
    }
  // Added to what the bullets dealt this frame, so a missile still counts.
  e->damage += d;
  if (!is_vanished(ecw, e)) add_hit_record(ecw, e, ENE_HIT_FRIEND, d);
  // The reported amount is not added, as the attack is worked out here too; the report moves the
  // seat and finishes a friend recorded as destroyed.
  each_linked_hit(ecw, e, ENE_HIT_FRIEND, [&](int) {
    if (is_vanished(ecw, e)) e->damage += e->vital;
    e->hit_pid = other_seat();
  });
}

void check_enemy_vanish(EnemyCtrl* ecw, Enemy* e) {
  if (!is_vanished(ecw, e)) return;
  BLTH h = 0;
  get_bullet_list(&h, BLT_MASK_PLAYER);
  // A player bullet still homing on this enemy puts the removal off, so that it can arrive and
  // score the hit itself.
  for (; h; h = get_bullet_next(h, BLT_MASK_PLAYER))
    if (get_bullet_lockid(h) == e->id && get_bullet_lockon_rate(h) > 0) return;
  e->damage += e->vital;
  e->hit_pid = other_seat();
}

void check_enemy_locked_kill(EnemyCtrl* ecw, Enemy* e) {
  // A target off the screen with z below 0 is not left to the collision test: a bullet fully
  // locked on it destroys it at once.
  if (!(e->pos.z < 0) || on_screen(e, 1)) return;
  BLTH h = 0;
  get_bullet_list(&h, BLT_MASK_PLAYER);
  for (; h; h = get_bullet_next(h, BLT_MASK_PLAYER)) {
    if (get_bullet_lockid(h) != e->id || get_bullet_lockon_rate(h) < 1) continue;
    set_bullet_hitflag(h, BLT_HIT_ENEMY, e);
    e->flag.hit_bullet = 1;
    e->vital = 0;
    e->hit_blth = h;
    e->hit_pid = get_bullet_pid(h);
    break;
  }
  if (e->vital > 0) return;
  countup_down_enemy(ecw, e);
  mark_vanished(ecw, e);
}

void countup_down_enemy(EnemyCtrl* ecw, Enemy* e) {
  // This test makes a kill count once, which is why callers record the enemy as destroyed after
  // this call and not before.
  if (!ecw || is_vanished(ecw, e)) return;
  if (e->flag.hit_bullet && get_bullet_record(e->hit_blth) && get_bullet_pid(e->hit_blth) != get_current_player())
    return;
  // After ten kills there is an even chance of a voice line; the count restarts whether or not one
  // is spoken.
  if (--ecw->downed_voice_intvl <= 0) {
    if (prj_rand() & 1) set_voice_caption_rand2(0x5500332F, 0x55003330);
    ecw->downed_voice_intvl = 10;
  }
  if (ecw->down_count < ENE_LINK_LIST_MAX) ecw->down_enemy[ecw->down_count++] = e->id;
  if (ecw->map) enemy_stat_of(ecw, e->id).downed_here = true;
}

// Nothing here remembers that a kill was counted, so the enemy has to be closed before the next
// call or it scores again.
void kill_enemy_accounting(EnemyCtrl* ecw, Enemy* e) {
  if (!e->flag.disp || !e->flag.action || e->flag.close) return;
  if (e->vital > 0) check_enemy_locked_kill(ecw, e);
  if (e->vital > 0) return;
  // A kill counted here is recorded too, also one whose last vital went
  // outside the damage step (a carried or set damage): the missions tell
  // the destroyed from the flown off by the record.
  mark_vanished(ecw, e);
  // Linked runs compare these lines of both cabinets: one kill, one seat,
  // and when on the monotonic clock that both processes of a machine read.
  if (!is_decoy(e))
    log_tracef(1, "enemy: down %#x seat %d frame %u us %u\n", unsigned(e->id), kill_seat(e), get_main_timer(),
               get_cpu_timer());
  if (e->flag.hit_bullet) {
    const BLTH h = e->hit_blth;
    const int pid = kill_seat(e);
    add_score_hits(pid);
    add_score_enemy(pid, e->ene_id, is_bullet_in_kalder(h) ? 1 : 0);
    if (get_bullet_attribute(e->hit_bullet_kind) & BLT_TBL_GUN) add_score_vulcan_hits(pid);
    if (is_bullet_in_kalder(h) || is_bullet_in_all(h)) add_score_kdx_hits(pid);
    if (is_bullet_in_roll(h)) add_score_roll_hits(pid);
  } else if (!is_friend(e) && !is_decoy(e) && !e->flag.killed_by_sync) {
    // Kills without a bullet, such as by a shockwave, go to the seat of the last hit and earn no
    // gun, roll or KALDER hits.
    add_score_hits(e->hit_pid);
    add_score_enemy(e->hit_pid, e->ene_id, 0);
  }
  if (!ecw || !has_attr(e, ENE_ATTR_MAINTARGET)) return;
  // A mission counts the kill for the seat it is scored to.
  if (kill_seat(e) == get_current_player()) {
    ++ecw->nb_maintarget_kill;
    if (e->flag.watch_exist) ++ecw->nb_stalker_downed;
  }
  // Raised for either seat, unlike the kill count above, so the difference between them is what
  // this seat did not shoot down.
  ++ecw->nb_maintarget_vanished;
  if (is_friend(e)) ++ecw->nb_friend_downed;
  if (e->flag.watch_exist) ++ecw->nb_stalker_vanished;
}

// ---- Contact.

bool is_hit_ellipse_coliball(ColiBall* scb, float scb_a, Vector3f* scb_nml, ColiBall* ecb, float ecb_a,
                             Vector3f* ecb_nml) {
  // Reduces each body to a radius along the line between the centres and compares their sum with
  // the distance; bodies that just touch do not count. The normals must have unit length.
  if (!scb || !ecb) return false;
  Vector3f d;
  d.sub(scb->p, ecb->p);
  const float L = d.length();
  // Coincident centres touch whatever the shapes.
  if (L == 0) return true;
  d.scale(1 / L);
  // Gives a when the nose lies along the line and b->r when it lies across. With r = 2 and a = 10
  // at 45 degrees, x is 1.41 and y is 5, so the radius is about 5.2. Without a normal it is the
  // plain ball. The clamp keeps acos defined when rounding takes the dot product past 1.
  auto radius = [&](const ColiBall* b, float a, const Vector3f* n) {
    const float c = n ? std::min(std::max(n->dot(d), -1.0f), 1.0f) : 0.0f;
    const float s = std::sin(std::acos(c));
    const float x = b->r * s, y = a * c * c;
    return std::sqrt(x * x + y * y);
  };
  return radius(scb, scb_a, scb_nml) + radius(ecb, ecb_a, ecb_nml) > L;
}

// The sum holds laser and missile damage; touching another enemy's body adds nothing and shows in
// hit_player and pos alone. With several contacts, pos is that of the last one in the list.
float check_contact_enemy(ColiBall* cb, float cr, Vector3f* dir, Vector3f* pos) {
  EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw || !cb) return 0;
  float sum = 0;
  fldSwitchData(2);
  for (Enemy& e : *ecw->list) {
    if (!e.flag.open || !e.flag.action || e.flag.close || e.ene_id == ENE_ID_LASER_NC) continue;
    bool hit = false;
    if (e.ene_id == ENE_ID_LASER || e.ene_id == ENE_ID_LASER_SP) {
      if (e.idno == 0 || !e.flag.shot_vulcan) continue;
      // The beam runs from the enemy to pos + tgt_p, the partner's position that load_record set
      // for a pair.
      ColiLine line{e.pos, 1, e.pos};
      line.q.add(e.tgt_p);
      hit = is_hit_coliball_coliline(cb, &line);
      if (hit) sum += e.ene_id == ENE_ID_LASER_SP ? 0.3f : 0.1f;
    } else if (e.pursuit.flag & PUR_MISSILE) {
      // The chasing missile: its length along the nose against the aircraft's.
      if (!(e.pursuit.flag & PUR_OPEN) || (e.pursuit.flag & PUR_OVERSHOOT) || !dir) continue;
      ColiBall me{e.pos, 0};
      // The nose is the negated third column of the matrix, brought to unit length for the ellipse
      // test; a near-zero column is left as it is.
      Vector3f n(-e.mat.m02, -e.mat.m12, -e.mat.m22);
      const float len = n.length();
      if (len > 0.00001f) n.scale(1.0f / len);
      hit = is_hit_ellipse_coliball(&me, e.coli_size, &n, cb, cr, dir);
      // Power in hundredths: 40 adds 0.4.
      if (hit) sum += float(get_bullet_default_power(BLT_KIND_MISSILE_EMY_UMI)) * 0.01f;
    } else {
      const ColiBall ball{e.pos, e.coli_size};
      hit = is_hit_coliball(cb, &ball);
      const int fid = get_ac_fldid(e.achd);
      // As with bullets, the ball comes first and the field shape decides.
      if (hit && fid) {
        fldSelectId(fid);
        fldSetMatrix(fid, &e.mat);
        const Pos3 p(cb->p);
        hit = fldFieldBallHitCheck(&p, cb->r) != 0;
      }
    }
    if (!hit) continue;
    e.flag.hit_player = 1;
    if (pos) *pos = e.pos;
  }
  fldSwitchData(1);
  return sum;
}

// ---- Lock-on.

int check_enemy_lockon(EnemyCtrl* ecw, Enemy* e) {
  if (e->pos2d.z >= 0) return -1;
  // Depth grows towards negative z, so the target must lie more than 10 beyond the player: with
  // the player at -20, it has to be below -30.
  if (!(e->pos2d.z < ecw->ply2d.z - 10)) return -1;
  if (e->nb_locked > 0) return -1;
  const int slots = calc_enemy_lockon_slots(e->vital);
  Vector2f aim;
  if (e->nb_lockon >= slots || !get_player_aim_point(&aim) || !e->cb) return -1;
  const float margin = is_player_kalder_mode() ? get_player_kalder_lockon_ratio() * 433 : 8;
  for (int i = 0; i < 10 && e->cb[i].flag != -1; ++i) {
    const Vector3f c = ball_centre(e, e->cb[i]);
    Vector3f q;
    const float k = calc_coord_world2screen(c, &q);
    // The projected radius of the ball plus the margin. With k * scale = 2 and a ball of 5, the
    // reach is 10 + 8 = 18, so an aim point 15 away locks. Squares are compared to save a root.
    const float dx = q.x - aim.x, dy = q.y - aim.y, rr = k * e->scale * e->cb[i].r + margin;
    if (dx * dx + dy * dy > rr * rr) continue;
    e->flag.lockon = 1;
    // An enemy that needs five missiles still gets no more than three locks at a time.
    e->nb_lockon = std::min(slots, 3);
    e->lockon_timer = sec2frm(6);
    e->lockon_index = i;
    return i;
  }
  return -1;
}

void ctrl_enemy_lockon(EnemyCtrl* ecw, Enemy* e) {
  if (e->flag.lockon_disable || e->flag.no_wpn_coli) return;
  check_enemy_lockon(ecw, e);
  if (!e->flag.lockon) return;
  if (e->lockon_timer > 0) --e->lockon_timer;
  const bool rolling = get_ply_mnv_condition(nullptr, nullptr, nullptr) == PLY_MNV_ROLLING;
  // Rolling excuses an enemy that is off the screen, but not the other reasons. The timer matters
  // until all locks are taken; after that flag.locked holds the lock.
  const bool drop = (!rolling && !on_screen(e, e->culling.r)) || e->pos2d.z >= 0 ||
                    (!e->flag.locked && e->lockon_timer <= 0) || e->nb_lockon <= 0 ||
                    field_blocks(e->pos, ecw->ply3d);
  if (drop) {
    e->lockon_timer = e->nb_lockon = e->nb_locked = 0;
    e->flag.lockon = e->flag.locked = 0;
    e->sihd = close_sight(e->sihd);
    return;
  }
  // Opened once per lock; when no sight is free the handle stays empty and the next call tries
  // again.
  if (!e->sihd) {
    e->sihd = set_sight_lockon(nullptr);
    if (e->sihd) {
      if (is_bgm_mode_classic()) sound(0x100EA);
      sound(e->nb_lockon == 2 ? 0x10078 : e->nb_lockon == 3 ? 0x10077 : 0x100CB);
    }
  }
  if (e->sihd && e->cb && e->lockon_index >= 0) {
    // Marks show the locks without a missile yet: three locks with one fired leave two.
    const int marks = std::min(std::max(e->nb_lockon - e->nb_locked, 0), 3);
    update_sight_param(e->sihd, ball_centre(e, e->cb[e->lockon_index]), marks);
  }
}

int get_lockon_enemy() {
  EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw) return -1;
  const Enemy* best = nullptr;
  for (int i = 0; i < ecw->lockon_count; ++i) {
    const Enemy* e = ecw->lockon_enemy[i];
    if (!e || e->flag.close || !e->flag.lockon || e->nb_locked >= e->nb_lockon) continue;
    // The lowest timer wins, which is the lock closest to running out; on a tie the later entry is
    // taken.
    if (!best || e->lockon_timer <= best->lockon_timer) best = e;
  }
  return best ? best->id : -1;
}

int cancel_lockon_enemy() {
  EnemyCtrl* ecw = get_enemy_ctrl();
  if (!ecw) return 0;
  int n = 0;
  for (int i = 0; i < ecw->lockon_count; ++i) {
    Enemy* e = ecw->lockon_enemy[i];
    if (!e || e->flag.locked || e->nb_lockon == e->nb_locked) continue;
    // Gives up the locks not yet used: three with one fired become one. With none fired it reaches
    // 0, and ctrl_enemy_lockon then drops the lock.
    e->nb_lockon = e->nb_locked;
    ++n;
  }
  return n;
}

void set_enemy_locked(int id, bool locked) {
  Enemy* e = find_enemy(get_enemy_ctrl(), id);
  if (!e) return;
  if (locked) {
    if (e->nb_locked < e->nb_lockon) ++e->nb_locked;
    if (e->nb_locked == e->nb_lockon) e->flag.locked = 1;
  } else if (e->nb_locked > 0) {
    // The slot goes with the missile, so both counts fall together and their difference stays:
    // three of three becomes two of two and the lock remains complete.
    --e->nb_lockon;
    --e->nb_locked;
    if (e->nb_locked != e->nb_lockon) e->flag.locked = 0;
  }
}

// ---- Information icons and KALDER marks (640 x 480 raster).

namespace {

bool in_raster(const Vector3f& r) { return r.x >= -100 && r.x <= 740 && r.y >= -100 && r.y <= 548; }

// Hidden icons turn transparent and are still moved and stepped, so they reappear in the right
// place. dy lifts the icon: y 200 with dy 10 is drawn at 190.
void place(AetHandle& h, const Vector3f& raster, float dy, bool visible) {
  Vector3f t = calc_raster_frame_point(Vector3f(raster.x, raster.y - dy, 0));
  h.set_opacity(visible ? 1.0f : 0.0f);
  h.set_trans(t);
  h.ctrl();
}

void start_layout(AetHandle& h, u32 index, const char* layer) {
  AetArgs a;
  a.index = index;
  a.attr |= 0x4010000;
  a.fprio = 3;
  h.set(&a);
  h.layer(layer);
}

bool info_hidden(EnemyCtrl* ecw, const Enemy* e) {
  // The marker of a main target or covering enemy that watches someone is shown while another
  // entry in the list watches the same one, and hidden when it is alone.
  if (e->watch != 0 && has_attr(e, ENE_ATTR_MAINTARGET | ENE_ATTR_COVERING)) {
    for (const Enemy& o : *ecw->list)
      if (&o != e && o.watch == e->watch) return false;
    return true;
  }
  return get_main_mode() == 4;
}

}  // namespace

void ctrl_enemy_information(EnemyCtrl* ecw, Enemy* e) {
  // The bounds and offsets are the 640 x 480 raster's, at every screen size.
  Vector3f raster;
  calc_coord_screen2raster(e->pos2d, &raster);
  raster = calc_frame_raster_point(calc_2d_frame_point(raster));
  const bool front = e->pos2d.z != 0 && e->pos2d.z < 0;
  if (has_attr(e, ENE_ATTR_MAINTARGET)) {
    if (!e->info_aeth.is_active() && e->flag.event_icon && !e->flag.wait_event) {
      const bool fr = is_friend(e);
      start_layout(e->info_aeth, 0x20006, fr ? "yaji_02" : "yaji_01");
      start_layout(e->info_font_aeth, 0x20006, fr ? "friend" : e->flag.chase_icon ? "chase" : "target");
    }
    if (e->info_aeth.is_active()) {
      // The ray through the field comes last, so it is cast just for icons that would otherwise be
      // seen.
      const bool vis = e->flag.event_icon && front && in_raster(raster) && !info_hidden(ecw, e) &&
                       !field_blocks(e->pos, ecw->ply3d);
      place(e->info_aeth, raster, 10, vis);
      place(e->info_font_aeth, raster, 25, vis);
      e->info_aeth_visible = vis;
    } else {
      e->info_aeth_visible = false;
    }
  }
  if (!is_player_kalder_mode()) {
    e->kdx_aeth.dest();
    return;
  }
  // An enemy that already carries an information icon or a pursuit marker gets no KALDER mark on
  // top.
  if (e->flag.lockon_disable || e->info_aeth.is_active() || e->pur_a_aeth.is_active()) return;
  if (!e->kdx_aeth.is_active()) start_layout(e->kdx_aeth, 0x20001, "kldr_mark");
  const bool vis = front && in_raster(raster) && !field_blocks(e->pos, ecw->ply3d) && on_screen(e, e->culling.r);
  // Availability follows the mark: what is hidden, off the raster or behind the field cannot be
  // offered for a lock.
  e->flag.kdx_lockon_avail = vis ? 1 : 0;
  place(e->kdx_aeth, raster, 10, vis);
}
