// Bullet motion in its own frame, ending, deletion and the hit queries.
#include <cstdint>

#include "camera/camera.h"
#include "core/angle.h"
#include "core/handle.h"
#include "enemy/bullet.h"
#include "enemy/enemy.h"
#include "enemy/enemy_damage.h"
#include "enemy/enemy_query.h"
#include "mode/game.h"
#include "player/kalder.h"
#include "player/player_query.h"
#include "player/relmove.h"
#include "sound/sound.h"
#include "stage/field.h"

namespace {

bool is_player_shot(const Bullet* b) { return (b->args.mask & BLT_MASK_PLAYER) != 0; }
bool is_enemy_shot(const Bullet* b) { return (b->args.mask & BLT_MASK_ENEMY) != 0; }
bool is_burst_kind(const Bullet* b) { return (b->tbl->attr & (BLT_TBL_BURST | BLT_TBL_HM_BURST)) != 0; }

void angles_of(const Vector3f& d, Vector3f* ang) {
  float a[2] = {0.0f, 0.0f};
  prj_calc_vector_angle(d, a);
  ang->set(a[0], a[1], 0.0f);
}

void base_rot_matrix(Matrix4f* m) {
  Vector3f p, r;
  get_base_position(&p);
  get_base_rotation(&r);
  m->setIdentity();
  m->mul_translate(p);
  m->mul_rotate_y(r.y);
}

// Both directions come from the camera, so nothing is inverted here. If either call fails, both
// matrices are reset, which keeps them inverses of each other even when the first was already
// filled.
void camera_frame(Bullet* b) {
  if (!get_camera_inverse_matrix(&b->base_mat) || !get_camera_matrix(&b->base_imat)) {
    b->base_mat.setIdentity();
    b->base_imat.setIdentity();
  }
}

void relmove_frame(Bullet* b) {
  Vector3f s, p, r;
  get_base_relmove_speed(BaseRelmoveKind(get_bullet_relmove_kind(b)),
                         is_stage_absolute(-1) ? BASE_RELMOVE_STAGE_LAST : BASE_RELMOVE_STAGE_SEA, &s);
  s.x *= get_enemy_relmove_adjust_x();
  get_player_speed(&p);
  const BltArgs& a = b->args;
  if (is_player_kalder_mode()) {
    s.x *= a.kdx_rel;
    s.z *= a.kdx_rel;
    // Height blends the base's drift with the player's speed: with kdx_rel 0.4 it takes 40 % of
    // s.y and 60 % of p.y; at 1 it is s.y alone, at 0 p.y alone.
    s.y = s.y + (p.y - s.y) * (1.0f - a.kdx_rel);
  } else {
    s.x *= a.def_rel;
    s.y = s.y + (p.y - s.y) * (1.0f - a.def_rel);
    s.z *= a.kdx_rel;
  }
  Vector3f t;
  // The frame's position is saved before the reset and put back, so drift adds up over the frames
  // while the yaw is taken fresh from the base and does not pile up.
  b->base_mat.get(&t);
  get_base_rotation(&r);
  b->base_mat.setIdentity();
  b->base_mat.mul_translate(t);
  b->base_mat.mul_translate(s);
  b->base_mat.mul_rotate_y(r.y);
}

// The path of this frame: from the start of the swept segment to the nose.
int field_path(const Bullet* b, Vector3f* hit) {
  Vector3f now;
  now.scaleAdd(b->coli_r, b->gdir, b->gpos);
  Pos3 cp;
  if (!fldFieldHitCheckNew(&cp, &now, &b->fgpos_last)) return 0;
  if (hit) *hit = cp;
  return fldGetHitFaceId();
}

// Whether a bullet may answer a query at all.
bool may_answer(const Bullet* b) {
  // hit_kind_all keeps the bits of earlier frames, so a burst kind stops answering after its first
  // hit although hit_kind is cleared. Null is refused, so callers may pass a lookup's result
  // unchecked.
  return b && !b->flag.b.del_req && !(is_burst_kind(b) && b->hit_kind_all != 0);
}

int field_query(Bullet* b, Vector3f* hit) {
  if (!may_answer(b) || !b->args.attr.b.fld_hit) return 0;
  return field_path(b, hit);
}

// True means the slot is free and the caller must leave at once. False also covers a deletion
// waiting for its callback: the step then runs on, and may_answer refuses the bullet because
// del_req is set.
bool delete_and_freed(BltCtrl* w, Bullet* b) { return delete_bullet(w, b); }

}  // namespace

int get_bullet_relmove_kind(const Bullet* b) {
  if (b->flag.b.burst) return BASE_RELMOVE_KIND_BURST;
  if (is_player_shot(b)) return BASE_RELMOVE_KIND_MSLPLY;
  if (is_enemy_shot(b)) return BASE_RELMOVE_KIND_MSLENM;
  return BASE_RELMOVE_KIND_MSLPLY;
}

// base_mat leads from the bullet's frame to the world, base_imat back. Coords 2 and 4 start with
// the same turned matrix, 3 and 5 with the same unturned one; they part only in
// calc_bullet_base_matrix.
void init_bullet_base_matrix(Bullet* b) {
  Vector3f p;
  switch (b->coord) {
    case 1:
      camera_frame(b);
      return;
    case 2:
    case 4:
      base_rot_matrix(&b->base_mat);
      break;
    case 3:
    case 5:
      get_base_position(&p);
      b->base_mat.setIdentity();
      b->base_mat.setTranslation(p);
      break;
    default:
      b->base_mat.setIdentity();
      b->base_imat.setIdentity();
      return;
  }
  b->base_imat.invert(b->base_mat);
}

void calc_bullet_base_matrix(Bullet* b) {
  Vector3f v;
  switch (b->coord) {
    case 1:
      camera_frame(b);
      return;
    case 2:
      base_rot_matrix(&b->base_mat);
      break;
    case 3:
      get_base_speed(&v);
      b->base_mat.mul_translate(-v.x, 0.0f, -v.z);
      break;
    case 4:
      relmove_frame(b);
      break;
    case 5:
      get_base_relmove_speed(BaseRelmoveKind(get_bullet_relmove_kind(b)), BASE_RELMOVE_STAGE_VLY, &v);
      b->base_mat.mul_translate(v);
      break;
    default:
      return;
  }
  b->base_imat.invert(b->base_mat);
}

int calc_bullet_lod(Bullet* b) {
  Matrix4f view;
  if (!get_camera_matrix(&view)) return 0;  // no camera: nothing is behind it
  Point3f v;
  view.transform(Point3f(b->gpos), &v);
  // The view looks down negative z, so a depth of 0 or above is behind the lens. With both further
  // models present, -50 gives 0, -200 gives 1 and -400 gives 2.
  if (v.z >= 0.0f) return -1;
  const BltInfo* i = b->info;
  if (!i || i->objid_lod[1] == OBJ_NULL || v.z > -100.0f) return 0;
  if (v.z > -300.0f) return 1;
  return i->objid_lod[2] != OBJ_NULL ? 2 : 0;
}

void refresh_bullet_world(Bullet* b) {
  if (b->coord != 0) {
    Point3f p;
    b->base_mat.transform(Point3f(b->pos_last), &p);
    // fgpos_last is last frame's local position under this frame's matrix, so the swept segment
    // holds the bullet's own step without the frame's drift. gpos_last, in contrast, is the world
    // position it had last frame.
    b->fgpos_last = p;
    b->base_mat.transform(Point3f(b->pos), &p);
    b->gpos = p;
    b->base_mat.transform(b->dir, &b->gdir);
    angles_of(b->gdir, &b->gang);
  } else {
    b->fgpos_last = b->gpos_last;
    b->gpos = b->pos;
    b->gang = b->ang;
    b->gdir = b->dir;
  }
}

void calc_bullet_model_matrix(Bullet* b) {
  b->mat.setIdentity();
  b->mat.mul_translate(b->pos);
  // Shells never roll: skip the turns that are zero.
  if (b->ang.z != 0.0f) b->mat.mul_rotate_z(b->ang.z);
  b->mat.mul_rotate_y(b->ang.y);
  b->mat.mul_rotate_x(b->ang.x);
  if (b->roll != 0.0f) b->mat.mul_rotate_z(b->roll);
}

void move_bullet(Bullet* b) {
  if (b->speed < b->max_spd) {
    b->speed += b->accel * b->passage;
    if (b->speed > b->max_spd) b->speed = b->max_spd;
  }
  b->acc.scale(b->accel, b->dir);
  b->vel.scale(b->speed, b->dir);
  // passage scales the step and the trip but not vel: at speed 10 and passage 0.5 the bullet moves
  // 5 while vel still reads 10.
  b->pos.scaleAdd(b->speed * b->passage, b->dir, b->pos);
  b->trip += b->speed * b->passage;
  calc_bullet_model_matrix(b);
  refresh_bullet_world(b);
}

// Decides by the sign of the z distance whether the bullet has passed its target. World positions
// go through base_imat first because pos is in the bullet's own frame.
void check_over_bullet(Bullet* b) {
  Vector3f t;
  bool side = true;
  if (is_player_shot(b)) {
    t = b->trg;
    Vector3f l;
    if (b->args.lockid != -1 && get_enemy_lockon_position(b->args.lockid, &l)) {
      t = l;
      if (b->coord != 0) {
        Point3f p(t);
        b->base_imat.transform(p, &p);
        t = p;
      }
    }
  } else if (is_enemy_shot(b)) {
    get_player_position(b->args.pid, &t);
    if (b->coord != 0) {
      Point3f p(t);
      b->base_imat.transform(p, &p);
      t = p;
    }
    if (Point3f(b->pos).distance(Point3f(t)) < 30.0f && !b->flag.b.snd_req) {
      request_sound(0x10065);
      b->flag.b.snd_req = 1;
    }
  } else {
    side = false;
  }
  // side guards t, which stays unset for a bullet of neither side. With shot_zdir -1 and a target
  // at -500, a bullet at -480 gives -20 and flies on; at -510 it gives +10 and has passed.
  if (side && ((t.z - b->pos.z) >= 0.0f) != (b->shot_zdir >= 0.0f)) {
    if (is_player_shot(b) && b->args.lockon_rate >= 1.0f)
      b->pos = t;
    else
      b->homing_ratio = 0.0f;
  }
  calc_bullet_model_matrix(b);
  refresh_bullet_world(b);
}

// Hits are handled one step late: the impact effect and the deletion tests read the hit_kind left
// since the previous step, then it is cleared and the field is swept anew. The positions must be
// saved before the kind's ctrl, which may move the bullet.
void ctrl_bullet_internal(BltCtrl* w, Bullet* b) {
  if (!b->flag.b.open) return;
  if (b->frame > 0) b->flag.b.init = 0;
  b->pos_last = b->pos;
  b->gpos_last = b->gpos;
  if (!b->flag.b.init) calc_bullet_base_matrix(b);
  b->hit_head = nullptr;
  b->passage = 1.0f;
  if (b->flag.b.slow && is_player_kalder_mode()) {
    if (is_player_shot(b))
      b->passage *= w->kldr_pmis_tr;
    else if (is_enemy_shot(b))
      b->passage *= w->kldr_emis_tr;
  }
  const BltArgs& a = b->args;
  if ((b->hit_kind & BLT_HIT_FIELD) && !a.attr.b.nchk_fld) set_impact_effect_field(b);

  // A limit of 0 means no time limit. ftime counts passage, so a limit of 60 at passage 0.5 lasts
  // 120 frames.
  if (b->limit > 0.00001f && b->ftime >= b->limit && delete_and_freed(w, b)) return;
  if (b->energy <= 0 && delete_and_freed(w, b)) return;
  if (b->tbl->ctrl) {
    b->tbl->ctrl(b);
    b->lod = calc_bullet_lod(b);
    if (is_enemy_shot(b) && b->lod == -1 && delete_and_freed(w, b)) return;
  }
  if (b->hit_kind != 0 && !(b->hit_kind & BLT_HIT_DECOY) && !is_burst_kind(b) && delete_and_freed(w, b))
    return;
  // A non-zero field_id holds back the end of range. A nchk_fld shot raises its field hit below
  // instead, and unless it is a burst kind the hit test above removes it on the next step.
  if (b->trip >= b->length && b->field_id == 0 && delete_and_freed(w, b)) return;
  if (b->flag.b.close && delete_and_freed(w, b)) return;

  b->hit_kind = 0;
  if (!a.attr.b.nchk_fld) {
    b->field_id = field_query(b, &b->field_pos);
    if (b->field_id) {
      b->hit_kind |= BLT_HIT_FIELD;
      b->hit_kind_all |= BLT_HIT_FIELD;
    }
  } else if (b->field_id != 0) {
    Vector3f s;
    const bool enemy_only = (a.mask & BLT_MASK_ENEMY) && !(a.mask & BLT_MASK_PLAYER);
    get_base_relmove_speed(enemy_only ? BASE_RELMOVE_KIND_MSLENM : BASE_RELMOVE_KIND_MSLPLY, &s);
    b->field_pos += s;
    if (b->trip >= b->length) {
      b->hit_kind |= BLT_HIT_FIELD;
      b->hit_kind_all |= BLT_HIT_FIELD;
    }
  }
  b->frame += 1;
  b->ftime += b->passage;
}

void unlink_bullet(Bullet* b, BulletList* list) {
  if (!b || !list) return;
  if (b->prev) b->prev->next = b->next;
  if (b->next) b->next->prev = b->prev;
  if (list->head == b) list->head = b->next;
  --list->count;
}

bool delete_bullet(BltCtrl* w, Bullet* b) {
  if (!w || !b || b->flag.b.del_req) return false;
  if (b->tbl && b->tbl->dest) b->tbl->dest(b);
  unlink_bullet(b, &w->list[BLT_GROUP_ALL]);
  if (b->args.lockid != -1 && !(b->hit_kind & BLT_HIT_ENEMY) && is_player_shot(b))
    set_enemy_locked(b->args.lockid, false);
  if (b->flag.b.del_cb) {
    // The slot stays open until delete_bullet_callback clears it, so the pending callback still
    // finds this bullet. del_req makes a second call return at the top, before the bullet could be
    // unlinked twice.
    b->flag.b.del_req = 1;
    return false;
  }
  b->flag.b.open = 0;
  b->flag.b.close = 0;
  return true;
}

// A trail may run empty while its missile still flies: then only the trail
// is forgotten; the slot is freed only once the bullet was deleted.
void delete_bullet_callback(void* arg) {
  // arg carries the handle's value, not an address, so the bullet is looked up again and a failed
  // lookup ends here.
  Bullet* b = get_bullet_record(BLTH(reinterpret_cast<uintptr_t>(arg)));
  if (!b || !b->flag.b.del_cb) return;
  b->efhd_smk = 0;
  if (b->flag.b.del_req) {
    b->flag.b.open = 0;
    b->flag.b.close = 0;
    b->flag.b.del_req = 0;
  }
  b->flag.b.del_cb = 0;
}

void get_bullet_impact(i16 attr, bool missile, EfcImpactType* type, int* sound) {
  struct Row {
    i16 bit;
    EfcImpactType gun;
    int sound;
    EfcImpactType missile;
  };
  static const Row rows[] = {
      {0x008, EFC_IMPACT_TYPE_DIRT00, 0x10062, EFC_IMPACT_TYPE_DIRT01},
      {0x010, EFC_IMPACT_TYPE_CONC00, 0x100C6, EFC_IMPACT_TYPE_CONC01},
      {0x020, EFC_IMPACT_TYPE_WATER00, 0x1005B, EFC_IMPACT_TYPE_WATER01},
      {0x040, EFC_IMPACT_TYPE_SAND00, 0x10062, EFC_IMPACT_TYPE_SAND01},
      {0x080, EFC_IMPACT_TYPE_SPARK00, 0x10060, EFC_IMPACT_TYPE_SPARK00},
      {0x100, EFC_IMPACT_TYPE_ICE00, 0x1005D, EFC_IMPACT_TYPE_ICE01},
  };
  EfcImpactType t = EFC_IMPACT_TYPE_SAND00;
  int s = -1;
  // The first matching row wins: 0x018 holds two bits and gives the 0x008 row. With no match a gun
  // keeps SAND00 and sound -1.
  for (const Row& r : rows) {
    if (attr & r.bit) {
      t = missile ? r.missile : r.gun;
      s = r.sound;
      break;
    }
  }
  if (missile) s = 0x10014;
  if (type) *type = t;
  if (sound) *sound = s;
}

void set_impact_effect_field(Bullet* b) {
  const bool missile = (b->args.mask & BLT_MASK_MISSILE) != 0;
  EfcImpactType type;
  int sound;
  get_bullet_impact(fldGetFaceAttribute(b->field_id), missile, &type, &sound);
  Vec3 nml(0.0f, 1.0f, 0.0f);
  fldGetFaceNormalVector(b->field_id, &nml);
  b->field_nml = nml;
  EfcImpactParam prm{&b->field_pos, &b->field_nml, nullptr, 0};
  efc_set_impact(type, prm);
  if (missile) efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_AC3, b->field_pos, Vector3f(0, 0, 0));
  request_sound(sound);
}

// ---- Queries.

bool check_bullet_coliball(BLTH h, const ColiBall* ball) {
  Bullet* b = get_bullet_record(h);
  if (!ball || !may_answer(b) || !b->args.attr.b.obj_hit) return false;
  const float rr = b->coli_r + ball->r;
  // Both tests lie inside the capsule's bounding ball: most balls miss that.
  Vector3f mid, seg, d;
  mid.add(b->gpos, b->fgpos_last);
  mid.scale(0.5f);
  seg.sub(b->gpos, b->fgpos_last);
  d.sub(ball->p, mid);
  const float reach = rr + 0.5f * seg.length();
  if (d.lengthSquared() > reach * reach) return false;
  Vector3f s;
  get_base_relmove_speed(BASE_RELMOVE_KIND_MSLPLY, &s);
  s += b->vel;
  // When one frame's relative travel is shorter than the joined radii, the bullet cannot jump past
  // the ball, so its end position is enough. Radii summing to 5 use the ball for a speed of 4 and
  // the swept line for 6.
  if (rr * rr > s.lengthSquared()) {
    ColiBall own{b->gpos, b->coli_r};
    return is_hit_coliball(&own, ball);
  }
  ColiLine line{b->gpos, b->coli_r, b->fgpos_last};
  return is_hit_coliball_coliline(ball, &line);
}

bool check_bullet_field_select(BLTH h, int fldid) {
  Bullet* b = get_bullet_record(h);
  if (!may_answer(b) || !b->args.attr.b.obj_hit) return false;
  fldSelectId(fldid);
  return field_path(b, nullptr) != 0;
}

int check_bullet_field(BLTH h, Vector3f* hit) { return field_query(get_bullet_record(h), hit); }

int check_bullet_field_id(BLTH h, int field_data_id, Vector3f* hit) {
  Bullet* b = get_bullet_record(h);
  if (!may_answer(b) || !b->args.attr.b.fld_hit || b->field_id == 0) return 0;
  // Reads the result of the last step instead of sweeping again. The upper half of the id is
  // compared with the field data: 0x00030012 matches 3.
  if (int(u32(b->field_id) >> 16) != field_data_id) return 0;
  if (hit) *hit = b->field_pos;
  return b->field_id;
}
