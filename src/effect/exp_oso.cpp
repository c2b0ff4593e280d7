// The model explosions EXP to EXP4: three fireball models of set 2 shown one
// after another at small offsets in the screen plane, with three falling
// smoking fragments and a refraction shell for EXP and EXP2.
#include <cmath>

#include "camera/camera.h"
#include "core/matrix.h"
#include "core/random.h"
#include "effect/efc_expref.h"
#include "effect/exp_int.h"
#include "mode/game.h"
#include "render/gainctrl.h"
#include "render/object.h"
#include "stage/oso.h"

namespace {

constexpr OSONAME kFireball = 0x02060000;
constexpr OBJID obj_id[3] = {0x0015000F, 0x00150010, 0x00150011};
constexpr float kPi = 3.14159265358979f;

EfcExpOso& P(Effect* e) { return e->param.exp_oso; }

// Each id is zeroed after deletion, so a second call does nothing for it. Entries not created yet
// must be 0, because a set-up that fails halfway calls this too.
void delete_models(EfcExpOso& p) {
  for (OSOID& id : p.oso_id)
    if (id) osoDelete(id), id = 0;
}

// Offsets of models 1 and 2 in the secondary camera's plane, kept as world x and y.
void place_offsets(EfcExpOso& p) {
  Matrix4f inv;
  inv.setIdentity();
  // With a refused push inv stays the identity, so the offsets are then used unrotated.
  if (push_camera(get_secondary_camera())) get_camera_inverse_matrix(&inv);
  pop_camera();  // a refused push takes its entry too
  for (auto& o : p.ofs) {
    const Vector3f w = expx::rotate(inv, Vector3f(o[0], o[1], 0));
    o[0] = w.x, o[1] = w.y;
  }
}

// Model 0 sits at pos itself. ofs has entries for models 1 and 2 only, hence the i - 1.
Vector3f model_pos(const EfcExpOso& p, int i, float kx = 1, float ky = 1) {
  Vector3f at = p.pos;
  if (i > 0) at += Vector3f(p.ofs[i - 1][0] * kx, p.ofs[i - 1][1] * ky, 0);
  return at;
}

void make_fragments(Effect* e) {
  EfcExpOso& p = P(e);
  for (EfcExpSmoke& f : p.smk) {
    EfcSmokeParam sp{};
    sp.pos = &p.pos;
    sp.flag.b.no_kalder = 1;
    f.hd = expx::create(EFC_SMOKE_TYPE_NORMAL00, &sp, 1);
    // Separate declarators fix the order of the three draws, which function arguments would not.
    const float u1 = prj_randf(), u2 = prj_randf(), u3 = prj_randf();
    Vector3f v = expx::normal(Vector3f((u1 - 0.5f) * 2, (u2 - 0.5f) * 2, (u3 - 0.5f) * 2));
    // The unit direction is stretched to twice the speed vertically: straight up gives 5 units a
    // step, straight sideways 2.5.
    f.vec.set(v.x * 2.5f, v.y * 5.0f, v.z * 2.5f);
    f.pos = p.pos;
    f.ofs.set(0, 0, 0);
    f.rot.set(0, 0, 0);
    // Kind 1 leaves this off; ctrl_exp2 hands its smoke the owner's movement through expx::inertia
    // instead.
    if (e->kind == 0) exp_smoke().base_speed_enable(f.hd, true);
  }
  EfcExprefParam rp{&p.pos, nullptr, nullptr, nullptr};
  // The owner-handle form: the shell ends itself after its life and clears
  // efhd_ref, so the destroy never deletes a later shell by an old handle.
  efc_expref_create(EFC_EXPREF_TYPE_DEFAULT, EFC_RELMAT_NONE, &rp, &p.efhd_ref);
  if (e->kind == 0) efc_expref_base_speed_enable(p.efhd_ref, true);
}

bool init_exp_common(Effect* e) {
  EfcExpOso& p = P(e);
  for (int i = 0; i < 3; ++i) {
    p.oso_id[i] = osoCreate(kFireball, nullptr, nullptr);
    // fill_record has not set the dest callback at this point, so the models already made must be
    // deleted here.
    if (!p.oso_id[i]) {
      delete_models(p);
      return false;
    }
  }
  e->flag |= EFC_FLAG_SUICIDE;
  e->type = 1;
  const int r = prj_rand();
  // For a non-negative r, b is 0 to 9. Model 1 then waits 5 to 14 steps and sits 1.5 to 2.4 units
  // off on each axis, with each sign drawn separately.
  const int b = r % 10;
  p.wait[0] = 0;
  p.wait[1] = b + 5;
  p.wait[2] = 0;
  p.ofs[0][0] = (b + 15) * prj_rand_sign() * 0.1f;
  p.ofs[0][1] = (b + 15) * prj_rand_sign() * 0.1f;
  p.ofs[1][0] = p.ofs[1][1] = 0;
  // Only b of 8 or 9 uses the third model. c comes from the same r, so it is 3 or 4: b = 8 gives a
  // wait of 16 and offsets of 2.3. Otherwise wait[2] stays 0 and model 2 is never shown.
  if (b > 7) {
    const int c = r % 5;
    p.wait[2] = b + 5 + c;
    p.ofs[1][0] = (c + 20) * prj_rand_sign() * 0.1f;
    p.ofs[1][1] = (c + 20) * prj_rand_sign() * 0.1f;
  }
  place_offsets(p);
  const Vector3f one(1, 1, 1);
  for (int i = 0; i < 3; ++i) {
    const Vector3f at = model_pos(p, i);
    osoSetTransform(p.oso_id[i], 0, &at, nullptr, &one);
    // All three start hidden; model 0 is shown just below, and the others when model_step has
    // counted their waits down.
    osoSetDisp(p.oso_id[i], 0, 0);
  }
  osoSetDisp(p.oso_id[0], 0, 1);
  osoStartDynamics(p.oso_id[0], 0, 1);
  entry_gainctrl_oso_exp(p.oso_id[0]);
  if (e->kind == 0 || e->kind == 1) make_fragments(e);
  return true;
}

// Counts waits down, shows each model when its wait runs out, and finishes
// the record once no model waits or plays.
void model_step(Effect* e) {
  EfcExpOso& p = P(e);
  bool alive = false;
  for (int i = 0; i < 3; ++i) {
    // Taken before the countdown, so the step that starts a model still counts as alive. A wait
    // that is 0 from the start never shows its model.
    const bool waiting = p.wait[i] > 0;
    if (waiting && --p.wait[i] == 0) {
      osoSetDisp(p.oso_id[i], 0, 1);
      osoStartDynamics(p.oso_id[i], 0, 1);
    }
    if (waiting || osoIsPlayDynamics(p.oso_id[i])) alive = true;
  }
  if (!alive) e->flag |= EFC_FLAG_FINISHED;
}

void fragment_step(Effect* e, const Vector3f& d) {
  EfcExpOso& p = P(e);
  const float g = explosion_prop_exp.g;
  for (EfcExpSmoke& f : p.smk) {
    // Velocities are per step, so with g = 9.8 each call takes about 0.163 off vec.y; a fragment
    // launched at 5 turns downwards after 31 steps.
    f.vec.y -= g * (1.0f / 60.0f);
    f.pos += f.vec;
    // d is the shift from outside: the base movement for kind 0, the movement of pos for kind 1.
    f.pos += d;
    EfcSmokeParam sp{};
    sp.pos = &f.pos;
    sp.flag.b.no_kalder = 1;
    // A fragment whose smoke was not created still flies, as disp_exp_common draws its model
    // regardless.
    if (f.hd) exp_smoke().update(f.hd, &sp, 1);
    for (float* c : {&f.rot.x, &f.rot.y, &f.rot.z}) {
      *c += 0.1f;
      if (*c >= kPi) *c -= kPi;
    }
  }
}

void place_models(EfcExpOso& p) {
  for (int i = 0; i < 3; ++i) {
    const Vector3f at = model_pos(p, i);
    osoSetTransform(p.oso_id[i], 0, &at, nullptr, nullptr);
  }
}

Vector3f base_speed() {
  Vector3f v(0, 0, 0);
  get_base_speed(&v);
  return v;
}

}  // namespace

bool init_exp(Effect* e) {
  e->kind = 0;
  return init_exp_common(e);
}

bool init_exp2(Effect* e) {
  e->kind = 1;
  // For this kind spd holds the previous position, not a speed; starting it at pos makes the first
  // movement relative to the spawn point.
  P(e).spd = P(e).pos;
  if (!init_exp_common(e)) return false;
  // init_exp_common sets this flag, so it can only be cleared after that call.
  e->flag &= ~EFC_FLAG_SUICIDE;
  return true;
}

bool init_exp3(Effect* e) {
  e->kind = 2;
  P(e).spd = P(e).pos;
  return init_exp_common(e);
}

bool init_exp4(Effect* e) {
  // For this kind spd is the drift gathered so far, added to the base position in ctrl_exp4.
  P(e).spd.set(0, 0, 0);
  e->kind = 3;
  if (!init_exp_common(e)) return false;
  // Integer halving turns 5 to 14 into 2 to 7. It cannot reach 0, which would keep model 1 hidden.
  P(e).wait[1] /= 2;
  P(e).wait[2] /= 2;
  return true;
}

void ctrl_exp(Effect* e) {
  EfcExpOso& p = P(e);
  Vector3f v = base_speed();
  // A zero vector has no direction to normalize, so v then stays zero. Otherwise only the
  // direction comes from the base speed and the length from efc_get_base_speed.
  if (v.lengthSquared() > 0) {
    v.normalize();
    v.scale(-efc_get_base_speed());
  }
  // The models carry their own positions here, offsets included. p.pos does not follow them, so
  // place_models would pull them back to the start.
  for (OSOID id : p.oso_id) {
    Vector3f at;
    osoGetTransform(id, 0, &at, nullptr, nullptr);
    at += v;
    osoSetTransform(id, 0, &at, nullptr, nullptr);
  }
  model_step(e);
  fragment_step(e, v);
}

void ctrl_exp2(Effect* e) {
  EfcExpOso& p = P(e);
  place_models(p);
  model_step(e);
  Vector3f d = p.pos;
  d -= p.spd;
  fragment_step(e, d);
  for (EfcExpSmoke& f : p.smk) expx::inertia(f.hd, d);
  // Must come after d has been taken, or the next step would measure no movement.
  p.spd = p.pos;
}

void ctrl_exp3(Effect* e) {
  EfcExpOso& p = P(e);
  place_models(p);
  model_step(e);
  // Moved after place_models, so the shift shows in the models on the next call.
  p.pos -= base_speed();
  p.spd = p.pos;
}

void ctrl_exp4(Effect* e) {
  EfcExpOso& p = P(e);
  Vector3f base(0, 0, 0);
  get_base_position(&base);
  base += p.spd;
  const Vector3f scl(0.4f, 0.4f, 0.4f);
  for (int i = 0; i < 3; ++i) {
    Vector3f at = base;
    // The offsets shrink along with the models: an offset of 2 becomes 0.5 in x and 0.1 in y.
    if (i > 0) at += Vector3f(p.ofs[i - 1][0] * 0.25f, p.ofs[i - 1][1] * 0.05f, 0);
    osoSetTransform(p.oso_id[i], 0, &at, nullptr, &scl);
  }
  model_step(e);
  // Set after model_step so that a model started in this very step also runs at this speed.
  for (OSOID id : p.oso_id) osoSetDynamicsSpeed(id, 2.5f);
  Vector3f v = base_speed();
  if (v.lengthSquared() > 0) {
    v.normalize();
    v.scale(0.9f);
    // The drift grows by 0.9 units a step against the base movement, 9 units after ten steps in
    // one direction.
    p.spd -= v;
  }
}

void disp_exp_common(Effect* e) {
  // Kinds 2 and 3 never call make_fragments, so their smk entries hold nothing to draw.
  if (e->kind != 0 && e->kind != 1) return;
  EfcExpOso& p = P(e);
  for (int k = 0; k < 3; ++k) {
    prj_push_matrix();
    prj_translate(p.smk[k].pos);
    prj_rotate_zyx(p.smk[k].rot);
    prj_apply_matrix_to_gl();
    put_obj(obj_id[k]);
    prj_pop_matrix();
  }
}

// Serves all four kinds. Kinds 2 and 3 create no smoke, and the null test on hd is what skips
// their entries.
void dest_exp_common(Effect* e) {
  EfcExpOso& p = P(e);
  delete_models(p);
  for (EfcExpSmoke& f : p.smk)
    if (f.hd) exp_smoke().del(f.hd, false);
  efc_expref_delete(p.efhd_ref);
}
