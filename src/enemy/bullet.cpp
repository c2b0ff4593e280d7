/*
 * Runs the pool that holds the shots of both sides, from firing to the closing of the task.
 * shot_bullet claims a free slot, fills it from the kind table and the caller's arguments, links
 * it into the ALL list and hands back a handle; the control and display tasks then walk the slots
 * and call the callbacks of the kind. Outside code holds handles, not pointers, and a handle stops
 * resolving once its slot's generation moves on. The task must be open first: without it shots are
 * refused and accessors give neutral values.
 */
#include "enemy/bullet.h"

#include "core/angle.h"
#include "core/config.h"
#include "core/handle.h"
#include "core/matrix.h"
#include "core/random.h"
#include "core/task.h"
#include "enemy/bullet_kind.h"
#include "enemy/enemy.h"
#include "enemy/enemy_query.h"
#include "mode/game.h"
#include "player/player_query.h"
#include "render/light.h"
#include "stage/field.h"

namespace {

// The pool lives here; the task's work points at it while the task is open.
BltCtrl bullet_ctrl;
// The work while the task is open (set by its open, cleared by its destroy),
// so the accessors that hit tests call per bullet find it at once.
BltCtrl* active = nullptr;
// Generations outlive the task, so a handle from an earlier opening stays stale.
u16 slot_gen[BLT_POOL_MAX];

// The test starts at b itself, so a caller that wants to step onward passes b->next. An empty list
// or the end of the list gives null.
Bullet* list_next_match(Bullet* b, u32 mask) {
  for (; b; b = b->next)
    if (b->args.mask & mask) return b;
  return nullptr;
}

// Reads and writes through one call: a null r leaves the field alone and returns it, otherwise the
// new value is stored and returned. Without the task nothing is stored and the answer is 1.0, a
// neutral factor.
float ratio_param(float* field, const float* r) {
  BltCtrl* w = get_bullet_work();
  if (!w) return 1.0f;
  if (r) *field = *r;
  return *field;
}

// The callbacks of each behaviour.
struct KindCalls {
  // dest may be null, as it is for the shells, so it is tested before the call.
  BltFunc init, ctrl, disp, dest;
};
constexpr KindCalls kShell{blt_init_vulcan, blt_ctrl_vulcan, blt_disp_vulcan, nullptr};
constexpr KindCalls kScripted{blt_init_auth_vulcan, blt_ctrl_auth_vulcan, blt_disp_auth_vulcan, nullptr};
constexpr KindCalls kMissile{blt_init_missile, blt_ctrl_missile, blt_disp_missile, blt_dest_missile};
constexpr KindCalls kBurst{blt_init_burst_missile, blt_ctrl_burst_missile, blt_disp_burst_missile,
                           blt_dest_burst_missile};
constexpr KindCalls kHmBurst{blt_init_hm_burst_missile, blt_ctrl_hm_burst_missile, blt_disp_hm_burst_missile,
                             blt_dest_hm_burst_missile};
constexpr KindCalls kBomb{blt_init_capert_bomb, blt_ctrl_capert_bomb, blt_disp_capert_bomb,
                          blt_dest_capert_bomb};

// Energy and hardness are 1 and limit is 0 for all kinds. The first row of the table, for
// instance, has attr 0x09, which is BLT_TBL_GUN | BLT_TBL_PLAYER, with power 2 and a range of 180
// at speed 15.
constexpr BltTbl row(i32 power, float coli_r, float length, float spd, float acc, float max_spd, KindCalls c,
                     i32 attr) {
  // The values are matched to BltTbl by position, so a field added or moved there must be followed
  // here.
  return BltTbl{power, 1, 1, coli_r, length, 0, spd, acc, max_spd, c.init, c.ctrl, c.disp, c.dest, attr};
}

}  // namespace

// clang-format off
const BltTbl st_blttbl[BLT_KIND_MAX] = {
    row(2, 1.5f, 180, 15, 0, 15, kShell, 0x09),
    row(2, 1.5f, 350, 20, 0, 20, kShell, 0x09),
    row(10, 1.0f, 2000, 1, 0.3f, 7, kMissile, 0x0A),
    row(3, 1.5f, 180, 10, 0, 10, kShell, 0x01),
    row(10, 5.0f, 500, 15, 0, 15, kShell, 0x01),
    row(3, 1.5f, 180, 10, 0, 10, kShell, 0x01),
    row(70, 1.0f, 2000, 1, 0.3f, 3, kMissile, 0x02),
    row(70, 1.0f, 2000, 1, 0.3f, 3, kMissile, 0x02),
    row(70, 1.0f, 2000, 1, 0.3f, 3, kMissile, 0x02),
    row(70, 1.0f, 2000, 1, 0.3f, 3, kMissile, 0x02),
    row(50, 1.0f, 2000, 1, 0.3f, 4, kBurst, 0x22),
    row(50, 1.0f, 2000, 1, 0.3f, 3, kHmBurst, 0x42),
    row(0, 1.5f, 2000, 0.4f, 0, 0, kBomb, 0x04),
    row(0, 1.5f, 2000, 20, 0, 20, kScripted, 0x01),
    row(0, 1.5f, 2000, 15, 0, 15, kScripted, 0x01),
};
// clang-format on

const EmisDif emisdif_table[5] = {
    {1.0f, 1.3f, 0.58f}, {1.0f, 1.3f, 0.79f}, {1.0f, 1.0f, 1.0f}, {1.5f, 0.7f, 1.0f}, {1.5f, 0.7f, 1.5f},
};

// Filled by init_bullet_info when the task opens. Bullets keep a pointer into it, so it has to
// stay in place while they live.
BltInfo st_bltinfo[BLT_STR_TYPE_MAX][BLT_KIND_MAX];

namespace {

// Null model names mark detail levels the kind does not have; they become OBJ_NULL.
struct InfoRow {
  const char* model[3];
  float scl[3];
  float ofst_z;
  OSONAME oso, oso_alpha;
};

// Rows are indexed by BltKind, so their order must follow the enum.
const InfoRow kInfoNormal[BLT_KIND_MAX] = {
    {{"O_EF_BULLET", nullptr, nullptr}, {0.45f, 0.45f, 20}, 0, 0, 0},
    {{"O_EF_BULLET", nullptr, nullptr}, {0.45f, 0.45f, 20}, 0, 0, 0},
    {{"O_WP_AIMXM_L", "O_WP_AIMXM_M", "O_WP_AIMXM_S"}, {5, 5, 5}, 1.421f, 0x2070000, 0x2070003},
    {{"O_EF_BULLET_E", nullptr, nullptr}, {0.3f, 0.3f, 6}, 0, 0, 0},
    {{"O_EF_BULLET_AA", nullptr, nullptr}, {2, 2, 12}, 0, 0, 0},
    {{"O_EF_BULLET_B52G", nullptr, nullptr}, {0.4f, 0.4f, 6}, 0, 0, 0},
    {{"O_WP_AIMXM_L", "O_WP_AIMXM_M", "O_WP_AIMXM_S"}, {5, 5, 5}, 1.421f, 0x21A0000, 0x21A0003},
    {{"O_WP_AIMXM_L", "O_WP_AIMXM_M", "O_WP_AIMXM_S"}, {5, 5, 5}, 1.421f, 0x21A0000, 0x21A0003},
    {{"O_WP_SAM_L", nullptr, nullptr}, {5, 5, 5}, 2.935f, 0x21A0000, 0x21A0003},
    {{"O_WP_SAM_L", nullptr, nullptr}, {5, 5, 5}, 2.935f, 0x21A0000, 0x21A0003},
    {{"O_WP_EXP_L", "O_WP_EXP_M", "O_WP_EXP_S"}, {5, 5, 5}, 1.421f, 0x2190000, 0x2190003},
    {{"O_WP_EXP_L", "O_WP_EXP_M", "O_WP_EXP_S"}, {5, 5, 5}, 1.421f, 0x2190000, 0x2190003},
    {{"O_WP_HDGP_L", "O_WP_HDGP_M", "O_WP_HDGP_S"}, {2, 2, 2}, 0, 0, 0},
    {{"O_EF_BULLET", nullptr, nullptr}, {0.4f, 0.4f, 6}, 0, 0, 0},
    {{"O_EF_BULLET", nullptr, nullptr}, {0.55f, 0.55f, 5}, 0, 0, 0},
};

}  // namespace

// Copies the same row to the three strengths, then replaces the exhaust names for kinds 6 to 9
// where the strength calls for it. Model names are looked up here once, so a shot needs only an
// index.
void init_bullet_info() {
  for (int s = 0; s < BLT_STR_TYPE_MAX; ++s) {
    for (int k = 0; k < BLT_KIND_MAX; ++k) {
      const InfoRow& r = kInfoNormal[k];
      BltInfo& i = st_bltinfo[s][k];
      for (int l = 0; l < 3; ++l) {
        i.objid_lod[l] = r.model[l] ? get_objid(r.model[l]) : OBJ_NULL;
        i.scl[l] = r.scl[l];
      }
      i.ofst_z = r.ofst_z;
      i.oso = r.oso;
      i.oso_alpha = r.oso_alpha;
      // Enemy missiles' exhaust grows with the strength.
      if (k >= BLT_KIND_MISSILE_EMY_UMI && k <= BLT_KIND_MISSILE_EMY_SHIP_KEI) {
        if (s == BLT_STR_TYPE_STRONG) i.oso = 0x21B0000, i.oso_alpha = 0x21B0003;
        // The strongest exhaust has no alpha part, so the value copied from the row is cleared.
        if (s == BLT_STR_TYPE_STRONGEST) i.oso = 0x22B0000, i.oso_alpha = 0;
      }
    }
  }
}

BltCtrl* get_bullet_work() { return active; }

// Three tests must pass: the slot is in range, its generation equals the handle's, and it is open.
// A bullet with del_req set still resolves, so callers that care must test that flag themselves.
Bullet* get_bullet_record(BLTH h) {
  if (!h) return nullptr;
  BltCtrl* w = get_bullet_work();
  const u32 slot = prj::SlotHandle::slot(h);
  if (!w || slot >= BLT_POOL_MAX || slot_gen[slot] != prj::SlotHandle::gen(h)) return nullptr;
  Bullet* b = &w->bullets[slot];
  return b->flag.b.open ? b : nullptr;
}

// The reverse of get_bullet_record. A null pointer gives 0, which lets the list walks pass in the
// result of a search that found nothing; a record outside the pool is refused because the slot
// comes from pointer distance.
BLTH get_bullet_handle(const Bullet* blt) {
  BltCtrl* w = get_bullet_work();
  if (!blt || !w || blt < w->bullets || blt >= w->bullets + BLT_POOL_MAX) return 0;
  const u32 slot = u32(blt - w->bullets);
  return blt->flag.b.open ? prj::SlotHandle::make(slot, slot_gen[slot]) : 0;
}

// ---- Task.

void entry_task_bullet(u32 attr) {
  // Opening closes an open bullet task at once (its destroy ends the trails).
  THD t = open_task(TID_BULLET, 0, TASK_PRIO_10);
  if (!t) return;
  set_task_work(t, &bullet_ctrl);
  set_task_func(t, init_bullet_task, ctrl_bullet_task, dest_bullet_task, disp_bullet_task);
  set_task_attribute(t, attr);
}

void init_bullet_task(void*) {
  // Being static, the zeroed image keeps a copy of the whole 512-slot pool off the stack.
  static const BltCtrl kZero{};
  bullet_ctrl = kZero;
  bullet_ctrl.kldr_pmis_tr = 0.6f;
  bullet_ctrl.kldr_emis_tr = 0.52f;
  const int d = get_config_difficulty();
  // Wraps a difficulty from outside 0..4 back into the table: 7 gives 2, and -1 gives -1 + 5 = 4.
  // Without the + 5 a negative value would index before the table.
  bullet_ctrl.emisdif = emisdif_table[((d % 5) + 5) % 5];
  init_bullet_info();
  // Set last, so the accessors find the pool only once it is reset and its tables are filled.
  active = &bullet_ctrl;
}

// Sets the base matrix for relative effects before the bullets move, so effects they touch in this
// pass see the current base. Only the yaw of the base rotation goes into it.
void ctrl_bullet_task(void* work) {
  BltCtrl* w = static_cast<BltCtrl*>(work);
  if (!w) return;
  Vector3f p, r;
  get_base_position(&p);
  get_base_rotation(&r);
  Matrix4f m;
  m.setIdentity();
  m.mul_translate(p);
  m.mul_rotate_y(r.y);
  efc_set_relative_matrix(EFC_RELMAT_BASEMAT, &m);
  // Goes by slot rather than by list, so a bullet unlinked during its update cannot break the
  // loop. Closed slots are passed on too.
  for (Bullet& b : w->bullets) ctrl_bullet_internal(w, &b);
}

// Trails still hold our callback: end them before the pool goes, so none
// reaches a slot of a later opening.
void dest_bullet_task(void* work) {
  BltCtrl* w = static_cast<BltCtrl*>(work);
  if (!w) return;
  for (int i = 0; i < BLT_POOL_MAX; ++i) {
    Bullet& b = w->bullets[i];
    if (!b.flag.b.open) continue;
    // Exhausts, bursts and hums end with their bullets.
    if (!b.flag.b.del_req && b.tbl && b.tbl->dest) b.tbl->dest(&b);
    if (b.efhd_smk) efc_smoke_delete(b.efhd_smk, true);
    b.efhd_smk = 0;
    b.flag.w = 0;
    // Moving the generation on makes handles to this bullet stale at once, even if the slot is
    // used again later.
    slot_gen[i] = prj::SlotHandle::next_gen(slot_gen[i]);
  }
  w->list[BLT_GROUP_ALL] = BulletList{};
  active = nullptr;
}

void disp_bullet_task(void* work) {
  BltCtrl* w = static_cast<BltCtrl*>(work);
  if (!w) return;
  prj_push_matrix();
  for (Bullet& b : w->bullets) {
    // A bullet waiting for deletion keeps its slot but is no longer drawn.
    if (!b.flag.b.open || b.flag.b.del_req) continue;
    push_set_light(LIGHT_ID_ENEMY);
    if (b.tbl && b.tbl->disp) b.tbl->disp(&b);
    pop_light();
  }
  prj_pop_matrix();
}

// ---- Shot.

void init_bullet_args(BltArgs* a) {
  if (!a) return;
  *a = BltArgs{};
  a->pid = -1;
  a->lockid = -1;
  a->missile_lr = -1;
  a->def_rel = 1.0f;
  a->kdx_rel = 1.0f;
}

namespace {

// Starts from the table values; with base_coord 5 the shooter's speed is added. The test uses the
// shot's own base_coord, not the pool-wide one that shot_bullet applies afterwards.
void set_speed_and_range(Bullet* b, const BltArgs& a) {
  const BltTbl& t = *b->tbl;
  b->speed = t.spd, b->max_spd = t.max_spd, b->length = t.length;
  if (a.base_coord != 5) return;
  if (a.mask & BLT_MASK_PLAYER) {
    float m = 0.0f;
    get_player_spd_limit(nullptr, &m);
    b->speed = t.spd + m;
    b->max_spd = t.max_spd + m;
    // Range grows with speed so that the flight time holds. With length 180, max_spd 15 and m = 5,
    // it becomes 180 + 5 * 12 = 240 at speed 20, still 12 steps. The test avoids dividing by a
    // max_spd of 0.
    b->length = t.length + (t.max_spd > 0.0f ? m * (t.length / t.max_spd) : 0.0f);
  } else if (a.mask & BLT_MASK_ENEMY) {
    Vector3f v;
    // Enemy shots gain the speed only when fired toward negative z and the enemy's speed can be
    // read; their range stays as in the table.
    if (a.dir.z < 0.0f && get_enemy_speed(a.eid, &v)) {
      const float s = v.length();
      b->speed = t.spd + s;
      b->max_spd = t.max_spd + s;
    }
  } else {
    // A shot of neither side gets no speed and no range.
    b->speed = b->max_spd = b->length = 0.0f;
  }
}

void angles_of(const Vector3f& d, Vector3f* ang) {
  float a[2] = {0.0f, 0.0f};
  prj_calc_vector_angle(d, a);
  ang->set(a[0], a[1], 0.0f);
}

// Blends the aim with a random unit vector and normalizes the result. A vib of 0.1 takes a tenth
// from the random vector and nine tenths from the aim; 1 drops the aim altogether. The negated
// test also turns away NaN.
void scatter(Bullet* b, float vib) {
  if (!(vib > 0.00001f)) return;
  Vector3f r(prj_calib_randf(-1, 1), prj_calib_randf(-1, 1), prj_calib_randf(-1, 1));
  r.normalize();
  Vector3f d;
  d.x = vib * r.x + (1.0f - vib) * b->dir.x;
  d.y = vib * r.y + (1.0f - vib) * b->dir.y;
  d.z = vib * r.z + (1.0f - vib) * b->dir.z;
  d.normalize();
  b->dir = d;
}

// Turns the world position and direction of a new shot into the frame it moves in. base_imat must
// be ready, so init_bullet_base_matrix comes first. In frame 0 the two are the same and are simply
// copied.
void to_own_frame(Bullet* b) {
  if (b->coord == 0) {
    b->fgpos_last = b->gpos = b->pos;
    b->gang = b->ang;
    b->gdir = b->dir;
    return;
  }
  // A point is moved by the matrix's translation as well as turned, while the direction below is a
  // vector and is only turned.
  Point3f p(b->pos);
  b->base_imat.transform(p, &p);
  b->pos = b->pos_last = p;
  b->base_imat.transform(&b->dir);
  angles_of(b->dir, &b->ang);
  refresh_bullet_world(b);
}

// Casts one ray over the whole path at firing time and cuts the range to the hit. With length 180
// and coli_r 1.5 the ray reaches 181.5; a hit at 60 leaves a length of 60. It needs both nchk_fld
// and fld_hit, and gpos and gdir must already be set.
void precheck_field(Bullet* b) {
  if (!(b->args.attr.b.nchk_fld && b->args.attr.b.fld_hit)) return;
  Vector3f end;
  end.scaleAdd(b->coli_r + b->length, b->gdir, b->gpos);
  Pos3 cp;
  if (!fldFieldHitCheckNew(&cp, &end, &b->gpos)) return;
  b->length = Point3f(b->gpos).distance(Point3f(cp));
  b->field_pos = cp;
  // The face id belongs to the check just made, so no other field check may come between.
  b->field_id = fldGetHitFaceId();
}

}  // namespace

// Builds the shot in a fixed order: table values, difficulty, aim, frame, list, then the kind's
// init. Returning 0 leaves the pool as it was.
BLTH shot_bullet(const BltArgs* args) {
  BltCtrl* w = get_bullet_work();
  if (!w || !args) return 0;
  // Kind and strength index the tables: refuse what lies outside them.
  if (args->kind < 0 || args->kind >= BLT_KIND_MAX || args->type < 0 || args->type >= BLT_STR_TYPE_MAX)
    return 0;
  int slot = 0;
  while (slot < BLT_POOL_MAX && w->bullets[slot].flag.b.open) ++slot;
  if (slot == BLT_POOL_MAX) return 0;
  // Done before the record is reused, so handles to the slot's former bullet cannot reach the new
  // one.
  slot_gen[slot] = prj::SlotHandle::next_gen(slot_gen[slot]);

  Bullet* b = &w->bullets[slot];
  *b = Bullet{};
  // The arguments are copied, so the caller's struct need not outlive the call.
  b->args = *args;
  const BltArgs& a = b->args;
  b->tbl = &st_blttbl[a.kind];
  b->flag.b.open = 1;
  b->flag.b.init = 1;
  const BltTbl& t = *b->tbl;
  b->power = t.power, b->coli_r = t.coli_r, b->energy = t.energy, b->accel = t.acc;
  b->alpha = 1.0f;
  b->limit = a.frame;
  b->coord = a.base_coord;
  set_speed_and_range(b, a);
  if (a.mask & BLT_MASK_ENEMY) {
    if (a.mask & BLT_MASK_MISSILE) b->speed *= w->emisdif.spd_rt;
    // The fraction is dropped: power 3 at a rate of 0.58 is 1.74 and becomes 1.
    b->power = int(float(b->power) * w->emisdif.dam_rt);
    b->av_rt = w->emisdif.avo_rt;
  }
  b->flag.b.slow = 1;
  b->pos = b->pos_last = a.pos;
  b->dir = a.dir;
  // Must come before the lines below, which derive the acceleration, velocity and angles from dir.
  scatter(b, a.vib);
  b->shot_zdir = b->dir.z;
  b->acc.scale(b->accel, b->dir);
  b->vel.scale(b->speed, b->dir);
  angles_of(b->dir, &b->ang);
  b->roll = 0.0f;
  // A nonzero pool-wide frame overrides the one the shot asked for.
  if (w->base_coord != 0) b->coord = w->base_coord;
  b->info = &st_bltinfo[a.type][a.kind];
  b->lod = -1;
  init_bullet_base_matrix(b);
  to_own_frame(b);
  // Equal start values give the first sweep from last to current position no length.
  b->gpos_last = b->gpos;

  BulletList& all = w->list[BLT_GROUP_ALL];
  b->next = all.head;
  b->prev = nullptr;
  if (all.head) all.head->prev = b;
  all.head = b;
  ++all.count;

  // Runs before the kind's init, so that callback already sees the shortened range.
  precheck_field(b);
  if (t.init) t.init(b);
  return prj::SlotHandle::make(u32(slot), slot_gen[slot]);
}

// ---- Lists.

int get_bullet_list(BLTH* blth, u32 mask) {
  if (!blth) return 0;
  *blth = 0;
  BltCtrl* w = get_bullet_work();
  if (!w) return 0;
  *blth = get_bullet_handle(list_next_match(w->list[BLT_GROUP_ALL].head, mask));
  // Counts the whole list, not the matches: with three enemy shots and a player mask the result is
  // 3 while *blth is 0. Loop on the handle, not on this number.
  return w->list[BLT_GROUP_ALL].count;
}

// A stale handle or one awaiting deletion ends the walk, so fetch the next handle before deleting
// the current bullet.
BLTH get_bullet_next(BLTH blth, u32 mask) {
  Bullet* b = get_bullet_record(blth);
  if (!b || b->flag.b.del_req) return 0;
  return get_bullet_handle(list_next_match(b->next, mask));
}

// ---- Accessors.

int get_bullet_pid(BLTH h) {
  Bullet* b = get_bullet_record(h);
  return b ? b->args.pid : -1;
}
int get_bullet_lockid(BLTH h) {
  Bullet* b = get_bullet_record(h);
  return b ? b->args.lockid : -1;
}
float get_bullet_lockon_rate(BLTH h) {
  Bullet* b = get_bullet_record(h);
  return b ? b->args.lockon_rate : 0.0f;
}
BltKind get_bullet_kind(BLTH h) {
  Bullet* b = get_bullet_record(h);
  // The fallback equals a real kind, 0, so the result alone does not show that the handle was
  // stale.
  return b ? b->args.kind : BltKind(BLT_KIND_VULCAN_UMI);
}
int get_bullet_power(BLTH h) {
  Bullet* b = get_bullet_record(h);
  return b ? b->power : 0;
}
int get_bullet_energy(BLTH h) {
  Bullet* b = get_bullet_record(h);
  return b ? b->energy : 0;
}
void set_bullet_energy(BLTH h, int energy) {
  if (Bullet* b = get_bullet_record(h)) b->energy = energy;
}
void* get_bullet_hitentry(BLTH h) {
  Bullet* b = get_bullet_record(h);
  return b ? b->hit_head : nullptr;
}
void* set_bullet_hitentry(BLTH h, void* hitentry) {
  Bullet* b = get_bullet_record(h);
  if (!b) return nullptr;
  b->hit_head = hitentry;
  return hitentry;
}
// Bits add up over several hits: a player hit 0x01 and a field hit 0x08 leave 0x09. The last
// argument is ignored.
void set_bullet_hitflag(BLTH h, u32 hit_kind, void*) {
  if (Bullet* b = get_bullet_record(h)) {
    b->hit_kind |= hit_kind;
    b->hit_kind_all |= hit_kind;
  }
}
// The return value tells whether the handle resolved; pos may be null when only that is wanted,
// and is left untouched on failure.
int get_bullet_gpos(BLTH h, Vector3f* pos) {
  Bullet* b = get_bullet_record(h);
  if (!b) return 0;
  if (pos) *pos = b->gpos;
  return 1;
}
int get_bullet_gpos_last(BLTH h, Vector3f* pos) {
  Bullet* b = get_bullet_record(h);
  if (!b) return 0;
  if (pos) *pos = b->gpos_last;
  return 1;
}
bool is_bullet_in_kalder(BLTH h) {
  Bullet* b = get_bullet_record(h);
  return b && b->args.attr.b.kalder;
}
bool is_bullet_in_all(BLTH h) {
  Bullet* b = get_bullet_record(h);
  return b && b->args.attr.b.all;
}
bool is_bullet_in_roll(BLTH h) {
  Bullet* b = get_bullet_record(h);
  return b && b->args.attr.b.roll;
}

// Keeps table lookups in bounds: -3 reads row 0 and 20 reads row 14.
static int clamp_kind(int kind) { return kind < 0 ? 0 : kind >= BLT_KIND_MAX ? BLT_KIND_MAX - 1 : kind; }
int get_bullet_default_power(int kind) { return st_blttbl[clamp_kind(kind)].power; }
int get_bullet_attribute(int kind) { return st_blttbl[clamp_kind(kind)].attr; }

// ---- Pool settings.

int set_bullet_base_coord(int flag) {
  BltCtrl* w = get_bullet_work();
  if (!w) return 0;
  // Affects later shots only, and 0 gives them back their own frame.
  w->base_coord = flag;
  return 1;
}
int reset_bullet_count(int type) {
  BltCtrl* w = get_bullet_work();
  if (!w || type < 0 || type > 1) return 0;
  w->count[type] = 0;
  return 1;
}
int get_bullet_count(int type) {
  BltCtrl* w = get_bullet_work();
  if (!w || type < 0 || type > 1) return 0;
  return w->count[type];
}
float bullet_param_pmis_time_ratio(const float* r) { return ratio_param(&bullet_ctrl.kldr_pmis_tr, r); }
float bullet_param_emis_time_ratio(const float* r) { return ratio_param(&bullet_ctrl.kldr_emis_tr, r); }
// This ratio and the two below are read when an enemy shot is fired, so a change leaves bullets
// already in flight alone. Opening the task again restores the values for the difficulty.
float bullet_emis_spd_param(const float* r) { return ratio_param(&bullet_ctrl.emisdif.spd_rt, r); }
float bullet_emis_avo_param(const float* r) { return ratio_param(&bullet_ctrl.emisdif.avo_rt, r); }
float bullet_emis_dam_param(const float* r) { return ratio_param(&bullet_ctrl.emisdif.dam_rt, r); }
