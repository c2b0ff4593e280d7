// Decoys: a FLARE parent prepares its flare children one or a few at a
// time; a released flare falls away under gravity with a smoke trail and two
// billboards and burns out after a second, without score.
#include <algorithm>
#include <cmath>

#include "camera/coord.h"
#include "core/angle.h"
#include "core/random.h"
#include "core/system.h"
#include "effect/particle.h"
#include "effect/smoke.h"
#include "enemy/enemy.h"
#include "enemy/enemy_pursuit.h"
#include "mode/game.h"
#include "player/player_query.h"
#include "player/relmove.h"
#include "sound/sound.h"

const EnemyFlareProp flare_prop[2] = {{20.0f, -0.1f, 0.0f}, {25.0f, -0.1f, 0.01f}};

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDeg = kPi / 180.0f;

// A child finds its parent through watch, which holds the parent's id; children that are closing
// no longer count.
bool is_decoy_of(const Enemy& c, const Enemy* parent) {
  return c.ene_id == ENE_ID_DECOY && c.watch == parent->id && c.flag.open && !c.flag.close;
}

// Id 0 means no link, and an enemy that is closing is treated as already gone, so callers get null
// for both.
Enemy* live_enemy(EnemyCtrl* ecw, i32 id) {
  Enemy* e = id ? find_enemy(ecw, id) : nullptr;
  return e && e->flag.open && !e->flag.close ? e : nullptr;
}

// Keeps a waiting decoy on the parent's pose, so release starts from the parent's current position
// and matrix.
void copy_parent(Enemy* c, const Enemy* p) {
  c->pos = p->pos;
  c->pos2d = p->pos2d;
  c->rot = p->rot;
  c->vel = p->vel;
  c->pmh_ofst = p->pmh_ofst;
  c->flag.world = p->flag.world;
  c->angle = p->angle;
  c->hosei = p->hosei;
  c->mat = p->mat;
}

Vector3f trip_xz(const EnemyCtrl* ecw) { return Vector3f(ecw->trip.x, 0.0f, ecw->trip.z); }

// The player's normal speed against the design speed.
float speed_factor() {
  float nrm = 0.0f;
  get_player_spd_limit(nullptr, &nrm, nullptr);
  return nrm / frmdt(10200.0f);
}

// From here on pmh_sta holds the flare's velocity and pmh_sta_world its position; fall()
// integrates both.
void release(EnemyCtrl* ecw, Enemy* c, Enemy* parent) {
  const float v = speed_factor();
  c->stat = 3;
  c->pmh.dest();
  c->flag.pmh = c->flag.lockon_disable = 0;
  c->flag.disp = 1;
  c->pmh_frame = float(sec2frm(1.0f));
  Vector3f dir, acc;
  calc_enemy_decoy_release_ang(parent, c, &dir, &acc);
  c->pmh_sta = Vector3f(dir.x * frmdt(30.0f) + acc.x * frmdt(30.0f * v), dir.y * frmdt(30.0f) + acc.y * frmdt(30.0f * v),
                        dir.z * frmdt(30.0f) + acc.z * frmdt(30.0f * v));
  // For a world enemy the stored position includes the trip offset, which fall() takes off again
  // with that frame's trip.
  c->pmh_sta_world = c->pos;
  if (c->flag.world) c->pmh_sta_world += trip_xz(ecw);
  EnemyFlare& f = c->flare;
  f.color = 0xFFFFFFFFu;
  f.alpha = 1.0f;
  for (int i = 0; i < 2; ++i) {
    f.size[i] = flare_prop[i].ini_scale;
    f.rot[i] = 0.0f;
  }
  f.mat = c->mat;
  f.invmat = c->mat;
  f.invmat.invert();
  const EneDecoyInfo* d = parent->info ? parent->info->decoy : nullptr;
  // Must run before flare_num drops: the count equals total only at the parent's first release, so
  // the sound is requested once per parent.
  if (d && parent->flare_num == d->total && !is_game_disable_mask(2)) request_sound(SE_DECOY_RELEASE);
  ++parent->decoy_used;
  // Clearing the link makes ctrl_enemy_flare prepare the next decoy.
  parent->decoy = 0;
  --parent->flare_num;
}

void fall(EnemyCtrl* ecw, Enemy* c) {
  Vector3f& vel = c->pmh_sta;
  vel.scale(0.98999995f);
  Vector3f step = vel;
  step.scale(c->passage);
  c->pmh_sta_world += step;
  // Gravity in units per frame squared at 60 frames a second; it is added after the step, so it
  // first moves the flare on the next call.
  vel.y -= 9.81f / (60.0f * 60.0f) * c->passage;
  if (!c->flag.world) {
    Vector3f rel;
    get_base_relmove_speed(BASE_RELMOVE_KIND_ENEMY, &rel);
    c->pmh_sta_world += rel;
  }
  c->pos = c->pmh_sta_world;
  if (c->flag.world) c->pos -= trip_xz(ecw);
  c->pmh_frame -= c->passage;
  if (c->pmh_frame < 0.0f) c->vital = 0;  // burnt out
  // Runs after pos is updated, because the smoke is fed from it.
  ctrl_effect_flare(c);
}

}  // namespace

// While flares remain the parent can't be locked, so the lock falls on the prepared decoy instead.
void ctrl_enemy_flare(EnemyCtrl* ecw, Enemy* e) {
  if (e->ene_id == ENE_ID_DECOY) return;
  const bool flare = (u32(e->data_flag) & ENE_ATTR_FLARE) != 0;
  if (e->flare_num <= 0) {
    if (flare) e->flag.lockon_disable = 0;
    return;
  }
  if (!live_enemy(ecw, e->decoy)) {
    e->decoy = 0;
    const EneDecoyInfo* d = e->info ? e->info->decoy : nullptr;
    const int shoot = d ? d->shoot : 1;
    const bool first = e->decoy_used == 0;
    int n = 1;
    float delay = 0.0f;
    // With shoot 3, the first decoy waits alone for a lock, the next two follow with no delay to
    // complete the salvo, and later groups of three wait timer seconds.
    if (!first) {
      if (e->decoy_used < shoot) {
        n = shoot - e->decoy_used;
      } else {
        n = shoot;
        delay = float(sec2frm(d ? d->timer : 0.0f));
      }
    }
    for (Enemy& c : *ecw->list) {
      if (n <= 0) break;
      if (!is_decoy_of(c, e) || c.stat != 0) continue;
      if (!e->decoy) e->decoy = c.id;
      if (first) {
        c.flag.lockon_disable = 0;
      } else {
        c.stat = 2;
        c.decoy_timer = delay;
      }
      copy_parent(&c, e);
      --n;
    }
  }
  e->flag.lockon_disable = 1;
}

bool ctrl_enemy_decoy(EnemyCtrl* ecw, Enemy* e) {
  Enemy* parent = live_enemy(ecw, e->watch);
  // A waiting decoy ends with its parent, while a released one burns on alone. Past this test,
  // states 0 and 2 have a non-null parent.
  if (!parent && e->stat != 3) return false;
  if (e->stat == 0 && e->flag.lockon) {
    e->stat = 2;
    e->decoy_timer = float(sec2frm(speed_factor() * 0.05f));
  }
  if (e->stat == 0 || e->stat == 2) {
    copy_parent(e, parent);
    if (e->stat == 2) {
      const float old = e->decoy_timer;
      e->decoy_timer -= 1.0f;
      // Tests the value before the decrement: a timer of 0 releases on this call, a timer of 3 on
      // the fourth. Being locked releases at once.
      if (old <= 0.0f || e->flag.locked) release(ecw, e, parent);
    }
    return true;
  }
  if (e->stat == 3) fall(ecw, e);
  return true;
}

void calc_enemy_decoy_release_ang(Enemy* parent, Enemy* emy, Vector3f* dir, Vector3f* acc) {
  const int k = emy->decoy_used;
  // The fan widens in pairs: k 0 and 1 give +30 and -30 degrees, 2 and 3 give +60 and -60.
  const float a = prj_normalize_radian(float(k / 2 + 1) * 30.0f * kDeg);
  const Matrix4f& pm = parent->mat;
  // acc is the parent's z axis, while dir is the y axis of the tilted and rolled copy.
  if (acc) *acc = Vector3f(pm.m02, pm.m12, pm.m22);
  Matrix4f m = pm;
  m.mul_rotate_x(45.0f * kDeg);
  m.mul_rotate_z((k & 1) ? -a : a);
  if (dir) {
    *dir = Vector3f(m.m01, m.m11, m.m21);
    const float len = dir->length();
    if (len > 0.00001f) dir->scale(1.0f / len);
  }
  if (acc) {
    const float len = acc->length();
    if (len > 0.00001f) acc->scale(1.0f / len);
  }
}

void ctrl_effect_flare(Enemy* e) {
  EnemyFlare& f = e->flare;
  const Vector3f up(0.0f, 0.1f, 0.0f);
  EfcSmokeParam sp = {};
  sp.pos = &e->pos;
  sp.vel = &up;
  // The first call creates the smoke and later calls move it; a failed creation is retried next
  // frame.
  if (!f.smoke) {
    f.smoke = efc_smoke_create(EFC_SMOKE_TYPE_FLARE, EFC_RELMAT_NONE, &sp);
  } else {
    efc_smoke_update(f.smoke, &sp);
  }
  if (f.smoke && !e->flag.world) {
    Vector3f rel;
    get_base_relmove_speed(BASE_RELMOVE_KIND_ENEMY, &rel);
    efc_smoke_set_inertia(f.smoke, &rel);
  }
  // Flickers at random between half and full opacity.
  f.alpha = prj_randf() < 0.5f ? 0.5f : 1.0f;
  for (int i = 0; i < 2; ++i) {
    f.size[i] = std::max(0.0f, f.size[i] + flare_prop[i].add_scale);
    f.rot[i] += flare_prop[i].rot;
  }
  // The smoke fades with the first billboard, whose starting size is 20: at size 19 its alpha is
  // 0.95.
  if (f.smoke) efc_smoke_set_alpha(f.smoke, f.size[0] / 20.0f);
}

void disp_effect_flare(Enemy* e) {
  if (e->ene_id != ENE_ID_DECOY || e->stat != 3) return;
  const EnemyFlare& f = e->flare;
  Vector3f cpos;
  calc_coord_world2view(e->pos, &cpos);
  const ColorV col = {1.0f, 1.0f, 1.0f, f.alpha};
  const EfcPtclType types[2] = {EFC_PTCL_TYPE_FLARE01, EFC_PTCL_TYPE_FLARE02};
  for (int i = 0; i < 2; ++i) {
    const Vector2f size(f.size[i], f.size[i]);
    efc_put_billboard_particle(types[i], &cpos, &col, &size, f.rot[i], ObjPriority(OBJ_PRIO_EFC_SMOKE));
  }
}
