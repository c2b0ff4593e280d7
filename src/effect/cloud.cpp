// The clouds: the type table, the 800 slots and the kind-9 records bound to them.
#include "effect/cloud.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "camera/camera.h"
#include "core/pause.h"
#include "core/random.h"
#include "core/system.h"
#include "render/sprite.h"

namespace {

// Builds each cloud as a chain of randomly placed billboards and keeps it in a slot of g_slots.
// efc_cloud_create takes an effect record, cloud_default_init ties it to a slot, and the record's
// ctrl, disp and dest callbacks then move, draw and free that cloud. Record and slot name each
// other, and held checks both directions before the callbacks or the setters touch a slot.
// efc_cloud_init must run first, as it allocates the slots and prepares the texture contexts.
constexpr int spr7(int e) { return (SPR_EFFECT << 16) | e; }
constexpr PtclFlag kCloudFlag = PTCL_FLAG_NORMALMAP | PTCL_FLAG_ZSORT | PTCL_FLAG_LIGHTING | PTCL_FLAG_ALPHA_BLEND;
constexpr ObjPriority kCloudPrio = OBJ_PRIO_DEFAULT;  // 16
const int kTex0[EFC_CLOUD_TEX_MAX] = {spr7(5), spr7(6), spr7(7), spr7(8), spr7(9)};
const int kTex1[EFC_CLOUD_TEX_MAX] = {spr7(352), spr7(354), spr7(355), spr7(356), spr7(357)};

// The braces fill the members by position, so the order here must follow the struct's. The texture
// tables are shared by all types.
EfcCloudDefaultProp prop(float density, float wmax, float hmax, float wmin, float hmin, float lo, float hi,
                                   float alpha, int num, bool b_rand) {
  return EfcCloudDefaultProp{{density,
                              {wmax, hmax},
                              {wmin, hmin},
                              {lo, hi},
                              alpha,
                              20.0f,
                              num,
                              b_rand,
                              0.0f,
                              kCloudFlag,
                              EFC_CLOUD_TEX_MAX,
                              1.0f,
                              0,
                              {kTex0, kTex1},
                              {},
                              {}}};
}

// Null before efc_cloud_init and after efc_cloud_dest, so code reached from outside tests it
// before indexing.
std::unique_ptr<EfcCloudGlbInfo[]> g_slots;
PtclArgs g_args[EFC_CLOUD_TYPE_MAX];

EfcCloudBlock* block(Effect* e) { return e && e->kind == 9 ? &e->param.cloud : nullptr; }

// The slot a live record holds: the one it names, when that slot names it back.
EfcCloudGlbInfo* held(EfHd h) {
  EfcCloudBlock* b = block(efc_get_effect(h));
  if (!b || !g_slots || b->id < 0 || b->id >= EFC_CLOUD_SLOT_MAX) return nullptr;
  EfcCloudGlbInfo& g = g_slots[b->id];
  // The slot may have been freed or given to another record since, so the id alone proves nothing.
  return g.flag && g.efhd == h ? &g : nullptr;
}

void set_sw(EfcCloudGlbInfo* g, bool sw) {
  g->pre_sw = g->sw;
  g->sw = sw;
}

void free_slot(EfcCloudGlbInfo* g) {
  g->cloud.cnt = 0;
  g->sw = g->pre_sw = g->flag = false;
  g->efhd = nullptr;
}

void efc_cloud_add_one(int id, int type, const Vector3f& point) {
  EfcCloudInfo& c = g_slots[id].cloud;
  if (c.cnt >= EFC_CLOUD_PTCL_MAX) return;
  if (c.cnt == 0) c.type = type;
  const EfcCloudCommonProp& p = cloud_prop_tbl[type].cmn_prop;
  EfcCloudOneDispInfo& d = c.disp[c.cnt++];
  d.point.set(point.x, point.y, point.z, 1.0f);
  d.vel.set(0, 0, 0, 0);
  d.stat = true;
  // The draw order is part of the shape: width, height, rotation, texture.
  d.scale.x = p.size_min[0] + prj_randf() * (p.size_max[0] - p.size_min[0]);
  d.scale.y = p.size_min[1] + prj_randf() * (p.size_max[1] - p.size_min[1]);
  d.rotate = prj_randf() * float(M_PI);
  d.alpha = p.alpha;
  d.tex = prj_calib_rand(0, p.num_tex - 1);
}

// Without b_rand the generator starts from the type's fixed seed; the second srand takes it off
// that fixed sequence for later users. The flag and handle are set last, so held does not find the
// slot until it is filled. Returns false when no slot is free.
bool cloud_default_init(Effect* e) {
  EfcCloudBlock& b = e->param.cloud;
  const EfHd h = efc_get_handle(e);
  const int id = efc_cloud_get_id(h);
  if (id < 0) return false;
  b.id = id;
  EfcCloudGlbInfo& g = g_slots[id];
  free_slot(&g);
  set_sw(&g, true);
  EfcCloudInfo& c = g.cloud;
  c.inertia.set(0, 0, 0);
  c.type = b.type;
  c.index = b.rel_mat;
  c.frame = 0;
  c.base_alpha = b.base_alpha;
  c.matrix.setIdentity();
  c.ctxt = nullptr;
  const EfcCloudCommonProp& p = cloud_prop_tbl[b.type].cmn_prop;
  std::srand(p.b_rand ? get_cpu_timer() : unsigned(std::trunc(p.seed)));
  Vector3f pts[EFC_CLOUD_PTCL_MAX];
  const int n = p.num_max < EFC_CLOUD_PTCL_MAX ? p.num_max : EFC_CLOUD_PTCL_MAX;
  make_cloud_point(pts, b.pos, p.h_limit, p.density, n);
  const EfcRelMat* r = c.index >= 0 ? efc_get_relative_matrix(c.index) : nullptr;
  for (int i = 0; i < n; ++i) {
    Point3f q(pts[i]);
    // The points are made in the world and stored in the relative matrix's frame;
    // cloud_common_disp multiplies by r->mat to bring them back.
    if (r) r->inv_mat.transform(q, &q);
    efc_cloud_add_one(id, b.type, Vector3f(q));
  }
  g.flag = true;
  g.efhd = h;
  std::srand(get_cpu_timer());
  return true;
}

void cloud_common_ctrl(Effect* e) {
  EfcCloudGlbInfo* g = held(efc_get_handle(e));
  if (!g || !g->sw) return;
  EfcCloudInfo& c = g->cloud;
  for (int i = 0; i < c.cnt; ++i) {
    c.disp[i].point.x += c.inertia.x;
    c.disp[i].point.y += c.inertia.y;
    c.disp[i].point.z += c.inertia.z;
  }
  ++c.frame;
}

// One billboard at view-space c: faded inside cam_alpha_dist, lit through
// the normal map, queued with its variant's context.
void put_one(PtclRun* run, const EfcCloudOneDispInfo& d, const Vector3f& c, float a, float rot,
             const EfcCloudCommonProp& p) {
  const int start = particle_run_take(run, 4);
  if (start < 0) return;
  PtclBuffer& b = run->b;
  // c.z is negative in front of the camera. With a cam_alpha_dist of 20, a puff at z -5 gets f =
  // 0.25, so it fades out as the camera flies into it.
  const float f = -c.z > p.cam_alpha_dist ? 1.0f : -c.z / p.cam_alpha_dist;
  const COLORV col{0, 0, 0, f * a / 255.0f};
  Matrix4f id;
  id.setIdentity();
  efc_make_billboard_particle_nml(&b, &c, &col, d.scale.x, d.scale.y, rot + d.rotate, &id);
  const int v = d.tex >= 0 && d.tex < p.num_tex ? d.tex : 0;
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 4; ++i) b.uv[k][i] = p.tex_uv[v][k][i];
  PtclArgs args = g_args[0];  // every type draws with the same flags
  args.ctxt = p.ctxt[v];
  args.index = nullptr;
  args.start_idx = start;
  args.view_z = c.z;
  args.num_vtx = 4;
  if (!args.ctxt) return;
  // The start-up may have prepared the arguments before the renderer ran.
  if (!args.vs && !args.fs) particle_make_args(&args, static_cast<const PtclContext*>(args.ctxt));
  put_particle(&args, u8(kCloudPrio));
}

void cloud_common_disp(Effect* e) {
  EfcCloudGlbInfo* g = held(efc_get_handle(e));
  if (!g || !g->sw || g->cloud.cnt == 0 || !particle_is_running()) return;
  const EfcCloudInfo& c = g->cloud;
  const EfcCloudCommonProp& p = cloud_prop_tbl[c.type].cmn_prop;
  push_camera(CAMERA_ID_SWITCHING);
  PrjMatrix m;
  m.setIdentity();
  get_camera_matrix(&m);
  // The cloud's own matrix goes between the camera's and the relative one, so it acts on points
  // already placed by the latter.
  m.mul(c.matrix);
  if (const EfcRelMat* r = c.index >= 0 ? efc_get_relative_matrix(c.index) : nullptr) m.mul(r->mat);
  Vector3f rot;
  const float rz = get_camera_rotation(&rot) ? rot.z : 0.0f;
  PtclRun run;
  particle_run_begin(&run, 4 * c.cnt);
  for (int i = 0; i < c.cnt; ++i) {
    const EfcCloudOneDispInfo& d = c.disp[i];
    const float a = c.base_alpha * d.alpha;
    Point3f v;
    m.calc_point(Point3f(d.point.x, d.point.y, d.point.z), &v);
    if (a <= 0.0f || v.z >= 0.0f) continue;
    // The radius is half the diagonal, which covers the quad at any rotation: 3000 by 4000 gives
    // 2500.
    if (!check_screen_pos_r(&v, std::sqrt(d.scale.x * d.scale.x + d.scale.y * d.scale.y) * 0.5f)) continue;
    put_one(&run, d, Vector3f(v.x, v.y, v.z), a, rz, p);
  }
  particle_run_end(&run);
  pop_camera();
}

// Closing the record by any path gives its slot back.
void cloud_common_dest(Effect* e) {
  // After efc_cloud_delete the slot is already free and held returns null, so it is not released
  // twice.
  if (EfcCloudGlbInfo* g = held(efc_get_handle(e))) free_slot(g);
}

}  // namespace

// Indexed by cloud type. The table is not const because efc_cloud_init writes the contexts and
// texture coordinates into it.
EfcCloudDefaultProp cloud_prop_tbl[EFC_CLOUD_TYPE_MAX] = {
    prop(1000, 5000, 5000, 4000, 4000, -20000, 20000, 255, 32, true),
    prop(5, 30, 30, 20, 20, 0, 100, 255, 32, false),
    prop(3000, 5000, 5000, 4000, 4000, 2000, 6000, 170, 12, true),
    prop(3000, 7000, 6000, 6000, 5000, 4000, 11410, 8, 12, true),
    prop(1000, 2800, 1800, 2200, 1200, -100, 100, 250, 32, false),
    prop(1000, 240, 160, 192, 112, -8, 8, 250, 32, false),
    prop(3000, 6000, 6000, 5000, 5000, 2000, 6000, 255, 16, true),
    prop(2000, 5000, 5000, 4000, 4000, 13000, 20000, 113, 6, true),
};

// A random walk: the first point is the centre, and each next one lies density away in a random
// direction before its height is clamped. The clamped height carries on into the next step. With
// limits 13000 and 20000, a centre at height 0 starts at 13000. A zero-length direction repeats
// the point.
void make_cloud_point(Vector3f* points, const Vector3f& centre, const float* h_limit, float density, int n) {
  Vector3f c = centre;
  for (int i = 0; i < n; ++i) {
    c.y = std::fmin(std::fmax(c.y, h_limit[0]), h_limit[1]);
    points[i] = c;
    Vector3f v;
    v.x = (prj_randf() - 0.5f) * 2.0f;
    v.y = (prj_randf() - 0.5f) * 2.0f;
    v.z = (prj_randf() - 0.5f) * 2.0f;
    const float len = v.length();
    if (len > 0.0f) v.scale(density / len);
    c += v;
  }
}

void efc_cloud_init() {
  g_slots.reset(new EfcCloudGlbInfo[EFC_CLOUD_SLOT_MAX]());
  for (int t = 0; t < EFC_CLOUD_TYPE_MAX; ++t) {
    EfcCloudCommonProp& p = cloud_prop_tbl[t].cmn_prop;
    for (int j = 0; j < p.num_tex; ++j) {
      const int tex[2] = {p.tex[0][j], p.tex[1][j]};
      Vector2f* uv[2] = {p.tex_uv[j][0], p.tex_uv[j][1]};
      efc_make_ptcl_context(&p.ctxt[j], p.ptcl_flag, tex);
      efc_make_ptcl_texcoord(uv, tex);
    }
    g_args[t] = PtclArgs{};
    if (p.ctxt[0]) particle_make_args(&g_args[t], p.ctxt[0]);
  }
}
// Empty because each cloud runs through the callbacks that efc_cloud_create sets on its record.
void efc_cloud_ctrl() {}
void efc_cloud_disp() {}
void efc_cloud_dest() { g_slots.reset(); }

// Returns null for bad arguments, during a pause, or when no record or slot is free. A rel of -1
// means no relative matrix. The callbacks are set only once the slot is filled; on failure the
// record is given back.
EfHd efc_cloud_create(EfcCloudType t, EfcRelMatIndex rel, const EfcCloudParam* p) {
  if (!p || t < 0 || t >= EFC_CLOUD_TYPE_MAX || rel < -1 || rel >= EFC_RELMAT_MAX || is_pause() || !g_slots)
    return nullptr;
  Effect* e = efc_alloc_effect_buffer();
  if (!e) return nullptr;
  e->kind = 9;
  EfcCloudBlock& b = e->param.cloud;
  b.type = t;
  b.rel_mat = rel;
  b.id = -1;
  b.base_alpha = p->base_alpha ? *p->base_alpha : 1.0f;
  b.pos = p->pos ? *p->pos : Vector3f(0, 0, 0);
  if (!cloud_default_init(e)) {
    efc_release_effect_buffer(e);
    return nullptr;
  }
  e->type = 0;
  e->ctrl = cloud_common_ctrl;
  e->disp = cloud_common_disp;
  e->dest = cloud_common_dest;
  return efc_get_handle(e);
}

int efc_cloud_update(EfHd h, const EfcCloudParam* p) {
  EfcCloudGlbInfo* g = held(h);
  if (!g || !p) return 0;
  EfcCloudInfo& c = g->cloud;
  if (p->pos && c.cnt > 0) {
    // The shift is worked out once, before the loop moves disp[0] itself. The first puff lands on
    // pos and the others keep their places around it.
    const Vector3f d(p->pos->x - c.disp[0].point.x, p->pos->y - c.disp[0].point.y, p->pos->z - c.disp[0].point.z);
    for (int i = 0; i < c.cnt; ++i) {
      c.disp[i].point.x += d.x;
      c.disp[i].point.y += d.y;
      c.disp[i].point.z += d.z;
    }
  }
  if (p->base_alpha) c.base_alpha = *p->base_alpha;
  return 1;
}

// Returns 1 for any handle that is not null, even one that no longer holds a slot.
int efc_cloud_delete(EfHd h) {
  if (!h) return 0;
  if (EfcCloudGlbInfo* g = held(h)) free_slot(g);
  EfHd copy = h;
  efc_close(copy);
  return 1;
}

void efc_cloud_delete_all() {
  if (!g_slots) return;
  for (int i = 0; i < EFC_CLOUD_SLOT_MAX; ++i)
    if (g_slots[i].flag) efc_cloud_delete(g_slots[i].efhd);
}

// Switching off stops both movement and drawing, but the cloud keeps its slot and puffs.
int efc_cloud_set_sw(EfHd h, bool sw) {
  EfcCloudGlbInfo* g = held(h);
  if (!g) return 0;
  set_sw(g, sw);
  return 1;
}

// The vector is added to every puff on each ctrl call and does not fade with time.
int efc_cloud_set_inertia(EfHd h, const Vector3f* v) {
  EfcCloudGlbInfo* g = held(h);
  if (!g || !v) return 0;
  g->cloud.inertia = *v;
  return 1;
}

int efc_cloud_set_matrix(EfHd h, const Matrix4f* m) {
  EfcCloudGlbInfo* g = held(h);
  if (!g || !m) return 0;
  g->cloud.matrix = *m;
  return 1;
}

// Returns the slot h already holds, otherwise the highest free one, or -1 when all are taken. The
// scan goes on past free slots because h's own may come later. An id of 0 or more therefore does
// not prove that h has a cloud.
int efc_cloud_get_id(EfHd h) {
  if (!g_slots) return -1;
  int free_id = -1;
  for (int i = 0; i < EFC_CLOUD_SLOT_MAX; ++i) {
    if (g_slots[i].flag && g_slots[i].efhd == h && h) return i;
    if (!g_slots[i].flag) free_id = i;
  }
  return free_id;
}

// The pointer leads into g_slots, so it must not be kept past efc_cloud_init or efc_cloud_dest.
const EfcCloudGlbInfo* efc_cloud_slot(EfHd h) { return held(h); }

int efc_cloud_slots_in_use() {
  int n = 0;
  if (g_slots)
    for (int i = 0; i < EFC_CLOUD_SLOT_MAX; ++i) n += g_slots[i].flag;
  return n;
}
