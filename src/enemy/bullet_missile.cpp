// The missile kinds: guided missiles with their exhaust model and smoke
// trail, burst missiles and homing burst missiles.
#include <algorithm>
#include <cstdint>

#include "camera/camera.h"
#include "camera/coord.h"
#include "enemy/bullet_kind.h"
#include "mode/game.h"
#include "player/player.h"
#include "player/player_query.h"
#include "render/light.h"
#include "sound/sound.h"
#include "stage/scnenv.h"

// Runs guided missiles, burst missiles and homing burst missiles from launch to the release of
// their effects. In flight, a guided kind updates its aim point, steers, moves and tests for its
// end, and the exhaust and smoke then follow the new position. The burst flag switches the two
// burst kinds from flight to a blast that grows, hums and finally closes the bullet. Effect and
// sound handles kept in the bullet link the init, control and destroy callbacks.
const BltMslFireParam blt_mslfire_param[BLT_MSLFIRE_TYPE_MAX] = {
    {5.0f, 1.0f, 0.05f, 0.0f},
    {5.0f, 1.0f, 0.05f, 0.0f},
};

namespace {

constexpr int kBurstHum = 0x10083;
constexpr float kBurstEnd = 438.0f;
constexpr float kBurstGrow = 60.0f;

bool is_player_shot(const Bullet* b) { return (b->args.mask & BLT_MASK_PLAYER) != 0; }
float fire_alpha() { return get_scnenv_param()->etc.msl_fire_alpha; }
// The trail can outlive the missile, so its callback is given the bullet's handle and not its
// address.
void* callback_arg(const Bullet* b) { return reinterpret_cast<void*>(uintptr_t(get_bullet_handle(b))); }

// The nozzle in the own frame: T(pos) · RotZYX(ang) · (0, 0, scl z × ofst_z).
Vector3f nozzle_own(const Bullet* b) {
  Matrix4f m;
  m.setIdentity();
  m.mul_translate(b->pos);
  mul_rotate_zyx(&m, b->ang);
  const Vector3f n = transform_point(m, Vector3f(0, 0, b->info->scl[2] * b->info->ofst_z));
  return n;
}

// What the trail is told at its creation and each frame.
struct TrailArgs {
  EfcSmokeType type;
  Vector3f pos, vel;
  EfcSmokeParam prm;
};

// The parameters point into t itself and into the bullet's base matrix. Both must stay in place
// while prm is in use, and a copied TrailArgs would still point at the original.
void trail_args(Bullet* b, TrailArgs* t) {
  const bool player = is_player_shot(b);
  t->prm = EfcSmokeParam{};
  t->pos = nozzle_own(b);
  t->prm.pos = &t->pos;
  if (b->coord == 5) {
    // Here the position is made world space and no matrix is passed. The other branch keeps it in
    // the own frame and passes base_mat instead, so the base transform must not be applied in both
    // places.
    t->pos = transform_point(b->base_mat, t->pos);
    t->type = player ? EFC_SMOKE_TYPE_MSL_VLY : EFC_SMOKE_TYPE_MSL;
    if (player) {
      Matrix4f r = b->base_mat;
      mul_rotate_zyx(&r, b->ang);
      // Flight runs along -z at zero angles, so +z points out behind the missile. Transforming it
      // as a vector leaves out the translation.
      r.transform(Vector3f(0, 0, 1), &t->vel);
      t->prm.vel = &t->vel;
    }
  } else {
    t->type = EFC_SMOKE_TYPE_MSL;
    t->prm.mat = &b->base_mat;
    if (player) {
      t->vel.set(0, 0, 1);
      t->prm.vel = &t->vel;
    }
  }
  t->prm.flag.b.no_kalder = player ? 1 : 0;
}

void trail_inertia(const Bullet* b) {
  if (b->coord != 5 || !b->efhd_smk) return;
  Vector3f s;
  get_base_speed(&s);
  // The trail gets the reverse of the base motion, without its vertical part: a base speed of (2,
  // 1, -3) gives (-2, 0, 3).
  const Vector3f in(-s.x, 0.0f, -s.z);
  efc_smoke_set_inertia(b->efhd_smk, &in);
}

// Stops, closes the exhaust and starts the burst explosion.
void start_burst(Bullet* b) {
  b->speed = b->accel = 0.0f;
  b->flag.b.burst = 1;
  efc_close(b->efhd_fire);
  b->efhd_burst = efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_BURST00, b->gpos, Vector3f(0, 0, 0));
}

// The two burst kinds differ in the hum's reach, when the blast stops
// hurting and the hit value the explosion is told.
struct BurstRule {
  float hum_near, hum_fade;
  float harmless;  // own time from which coli_r is 0; 0 never
  int hit_value;
};
constexpr BurstRule kBurst{300.0f, 200.0f, 0.0f, 2};
constexpr BurstRule kHmBurst{60.0f, 10.0f, 400.0f, 1};

void burst_hum(Bullet* b, const BurstRule& r) {
  Vector3f p;
  get_player_position(-1, &p);
  const float d = Point3f(p).distance(Point3f(b->gpos));
  // This test keeps the unclamped volume above 0. For the plain burst missile the limit is 500,
  // and a player 400 away hears it at 0.5.
  if (d < r.hum_near + r.hum_fade) {
    const float v = calc_bullet_hum_volume(d, r.hum_near, r.hum_fade);
    if (b->burst_sehd)
      set_sound_volume(b->burst_sehd, v);
    else
      b->burst_sehd = request_sound_handle(kBurstHum, v);
  } else if (b->burst_sehd) {
    stop_sound(b->burst_sehd);
  }
}

void burst_step(Bullet* b, const BurstRule& r) {
  move_bullet(b);  // speed 0: only the drift of the burst frame
  burst_hum(b, r);
  b->burst_timer += b->passage;
  // The radius grows linearly from the table value to burst_size, then keeps its last value. From
  // 10 to 50, it is 30 at timer 30.
  if (b->burst_timer <= kBurstGrow)
    b->coli_r = b->tbl->coli_r + b->burst_timer / kBurstGrow * (b->args.burst_size - b->tbl->coli_r);
  // This comes after the growth so that the zero wins. Growth has ended long before 400, so
  // nothing raises the radius again.
  if (r.harmless > 0.0f && b->burst_timer >= r.harmless) b->coli_r = 0.0f;
  if (b->burst_timer >= kBurstEnd) b->flag.b.close = 1;
  int hit = b->hit_kind_all != 0 ? r.hit_value : 0;
  Matrix4f m;
  calc_bullet_burst_matrix(b, &m);
  efc_update_param(b->efhd_burst, &hit, nullptr, &m);
}

void steer_by_pace(Bullet* b) {
  // The turn limit applies per steering step, so steps are paced by elapsed time, with at most one
  // per call. The remainder is dropped: at a passage of 0.4 the missile steers on every third
  // call.
  b->hm_cnt_timer += b->passage;
  if (b->hm_cnt_timer >= 1.0f) {
    steer_homing_bullet(b);
    b->hm_cnt_timer = 0.0f;
  }
}

// A player missile without a target ends at its far point or off screen.
bool free_target_reached(Bullet* b) {
  // A lockid of -1 also covers a missile whose target was dropped in flight, since the guidance
  // clears it then.
  if (!is_player_shot(b) || b->args.lockid != -1) return false;
  ColiBall ball{b->trg, 20.0f};
  // trg is held in the missile's own frame, while the ball is tested in world space.
  if (b->coord != 0) ball.p = transform_point(b->base_mat, b->trg);
  if (check_bullet_coliball(get_bullet_handle(b), &ball)) return true;
  Matrix4f view;
  // Without a camera matrix the off-screen test cannot be made, so the missile flies on.
  if (!get_camera_matrix(&view)) return false;
  Point3f c;
  view.transform(Point3f(b->gpos), &c);
  return !check_screen_pos_r(&c, 20.0f);
}

void close_burst_effects(Bullet* b) {
  efc_close(b->efhd_fire);
  efc_close(b->efhd_burst);
  if (b->burst_sehd) stop_sound(b->burst_sehd);
}

}  // namespace

// ---- Exhaust model.

float calc_bullet_fire_scale(const Bullet* b, float z) {
  const BltMslFireParam& p =
      blt_mslfire_param[is_player_shot(b) ? BLT_MSLFIRE_TYPE_PLAYER : BLT_MSLFIRE_TYPE_ENEMY];
  if (z >= 0.0f) return (1.0f - 1.0f / p.c0) * p.base_scl;
  const float d = -z;
  // The scale rises from 0 towards base_scl with distance. With the table's values, a depth of -20
  // gives (1 - 1/2) * 5 = 2.5. The c0 term must not be 0, as it is the whole divisor at the
  // camera.
  return (1.0f - 1.0f / (p.c0 + p.c1 * d + p.c2 * d * d)) * p.base_scl;
}

void blt_init_missile_fire(Bullet* b) {
  OSONAME oso = b->info->oso, alpha = b->info->oso_alpha;
  if (is_player_shot(b) && b->args.attr.b.sel_fire) {
    // A shot carrying both player bits takes the first pair of flame models; the second pair needs
    // PLY1 alone.
    const bool seat1 = (b->args.mask & BLT_MASK_PLY1) && !(b->args.mask & BLT_MASK_PLY0);
    oso = seat1 ? 0x2260000 : 0x2250000;
    alpha = seat1 ? 0x2260003 : 0x2250003;
  }
  const Vector3f zero(0, 0, 0), one(1, 1, 1);
  b->efhd_fire = efc_set_oso_msl_fire(oso, alpha, zero, zero, one, fire_alpha());
}

void blt_ctrl_missile_fire(Bullet* b, Vector3f* pos) {
  Matrix4f m;
  m.mul(b->base_mat, b->mat);
  const Vector3f n = transform_point(m, Vector3f(0, 0, b->info->scl[2] * b->info->ofst_z));
  // The nozzle is handed out before the handle test, so the caller's light has a position even
  // when no exhaust exists.
  if (pos) *pos = n;
  if (!b->efhd_fire) return;
  Matrix4f view;
  // If there is no camera matrix, z stays 0 and the flame is given its scale at the camera.
  float z = 0.0f;
  if (get_camera_matrix(&view)) {
    Point3f v;
    view.transform(Point3f(b->gpos), &v);
    z = v.z;
  }
  const float s = calc_bullet_fire_scale(b, z);
  // The order is fixed by position: nozzle, rotation, three scales, then alpha.
  float fp[10] = {n.x, n.y, n.z, b->gang.x, b->gang.y, b->gang.z, s, s, s, fire_alpha()};
  efc_update_param(b->efhd_fire, nullptr, fp, nullptr);
}

// ---- Smoke trail.

void blt_init_missile_smoke(Bullet* b) {
  efc_set_relative_matrix(EFC_RELMAT_BASEMAT, &b->base_mat);
  TrailArgs t;
  trail_args(b, &t);
  const EfHd h = efc_smoke_create(t.type, EFC_RELMAT_NONE, &t.prm);
  // Only a trail that exists can hand the slot back; without one the
  // deletion frees the slot at once.
  if (!h) return;
  b->efhd_smk = h;
  b->flag.b.del_cb = 1;
  efc_smoke_set_delete_callback(h, delete_bullet_callback, callback_arg(b));
  trail_inertia(b);
}

void blt_ctrl_missile_smoke(Bullet* b) {
  if (!b->efhd_smk) return;
  TrailArgs t;
  trail_args(b, &t);
  efc_smoke_update(b->efhd_smk, &t.prm);
  trail_inertia(b);
}

// ---- Missile.

void blt_init_missile(Bullet* b) {
  init_homing_target(b);
  blt_init_missile_fire(b);
  blt_init_missile_smoke(b);
}

void blt_ctrl_missile(Bullet* b) {
  if (b->flag.b.del_req) {
    refresh_bullet_world(b);
    // The bullet no longer moves by itself, but its trail is still updated until the slot is
    // released.
    blt_ctrl_missile_smoke(b);
    return;
  }
  // The order matters: steering reads the homing_target set here, and the move then flies along
  // the new direction. The nozzle is taken after the move so that flame, light and smoke match the
  // final position.
  calc_homing_target(b);
  steer_by_pace(b);
  move_bullet(b);
  check_over_bullet(b);
  if (free_target_reached(b)) b->flag.b.close = 1;
  Vector3f n;
  blt_ctrl_missile_fire(b, &n);
  // Only a missile carrying the current player's mask bit moves the missile light.
  if (b->args.mask & (1u << get_current_player())) {
    const Point3f p(n);
    set_light_effect_point(LETYPE_MISSILE, &p);
  }
  blt_ctrl_missile_smoke(b);
}

void blt_disp_missile(Bullet* b) {
  if (b->lod < 0) return;
  Matrix4f m;
  calc_bullet_missile_matrix(b, &m);
  put_bullet_model(b->info->objid_lod[b->lod], m);
}

void blt_dest_missile(Bullet* b) {
  efc_close(b->efhd_fire);
  efc_close(b->efhd_burst);
  // The particles live out; the trail's end callback frees the slot.
  if (b->efhd_smk) efc_smoke_delete(b->efhd_smk, false);
}

// ---- Burst missile: bursts at a set distance.

void blt_init_burst_missile(Bullet* b) { blt_init_missile_fire(b); }

void blt_ctrl_burst_missile(Bullet* b) {
  if (b->flag.b.del_req) {
    refresh_bullet_world(b);
    return;
  }
  // Returning here keeps the distance test from starting the explosion a second time.
  if (b->flag.b.burst) {
    burst_step(b, kBurst);
    return;
  }
  move_bullet(b);
  // The distance is tested after the move, so the burst can lie up to one move beyond burst_dist.
  // The exhaust is updated only if the missile did not burst, because start_burst closes it.
  if (b->trip >= b->args.burst_dist)
    start_burst(b);
  else
    blt_ctrl_missile_fire(b, nullptr);
}

void blt_disp_burst_missile(Bullet* b) {
  // The body disappears at the burst, and from then on only the explosion effect shows.
  if (!b->flag.b.burst) blt_disp_missile(b);
}

void blt_dest_burst_missile(Bullet* b) { close_burst_effects(b); }

// ---- Homing burst missile: guided, bursts on reaching the player.

void blt_init_hm_burst_missile(Bullet* b) {
  init_homing_target(b);
  blt_init_missile_fire(b);
}

void blt_ctrl_hm_burst_missile(Bullet* b) {
  if (b->flag.b.del_req) {
    refresh_bullet_world(b);
    return;
  }
  // A missile without a burst size skips its flight: it bursts on its first control call and takes
  // its first blast step in that same call.
  if (!b->flag.b.burst && b->args.burst_size <= 0.0f) start_burst(b);
  if (b->flag.b.burst) {
    burst_step(b, kHmBurst);
    return;
  }
  calc_homing_target(b);
  steer_by_pace(b);
  move_bullet(b);
  check_over_bullet(b);
  // Here burst_dist is the radius of a ball around the player, not a distance flown as in the
  // plain burst missile.
  ColiBall ball{Vector3f(0, 0, 0), b->args.burst_dist};
  get_player_position(b->args.pid, &ball.p);
  if (check_bullet_coliball(get_bullet_handle(b), &ball)) start_burst(b);
  blt_ctrl_missile_fire(b, nullptr);
}

void blt_disp_hm_burst_missile(Bullet* b) { blt_disp_burst_missile(b); }
void blt_dest_hm_burst_missile(Bullet* b) { close_burst_effects(b); }
