// The smoke system's own records: the emitter pool, the particle ring, the
// type table and the behaviour rows. Shared by the smoke sources and tests.
#pragma once
#include <array>
#include <cstring>

#include "effect/billboard.h"
#include "effect/particle.h"
#include "render/object.h"
#include "effect/smoke.h"

constexpr int EFC_SMOKE_SLOT_MAX = 600;
constexpr int EFC_SMOKE_PTCL_MAX = 1000;

// ---- Particles and slots.

enum : u32 { EFC_SMOKE_STAT_DISP = 1u << 0, EFC_SMOKE_STAT_BLUR = 1u << 1 };

// One particle. The ring links are record indexes inside the slot. What
// every control and display pass reads comes first (the first 100 bytes);
// the shimmer's work last.
struct EfcSmokeDispInfo {
  Vector4f point, vel;
  u32 stat;
  float frame;  // remaining life; > 0 live
  float rotate;
  Vector2f scale;
  float alpha;  // 0..255
  float dist, intr_k;
  i16 prev, next;
  Vector4f color;
  i32 tex;
  u32 start_frame;
  Vector2f mul_scale;
  float work[16];
};

typedef void (*EfcSmokeCbFunc)(void*);
typedef i32 (*SmokeFunc)(int smk_no);
typedef bool (*SmokeInitFunc)(Effect* e);

// The quad builder columns (the property flag's bbd, or the behaviour's own).
enum { SMOKE_BUILD_BBD, SMOKE_BUILD_BBY, SMOKE_BUILD_BBZ, SMOKE_BUILD_BBO, SMOKE_BUILD_STRIP, SMOKE_BUILD_LINE };

struct EfcSmokeInfo {
  i32 atr, etr;  // allocation cursor, tail of the free run
  i32 cnt;
  float frame;
  EfcSmokeType type;
  float dist;
  i32 index;  // relative frame, -1 none
  Vector3f inertia;
  bool base_speed;
  Matrix4f matrix;
  float alpha;
  EfcSmokeCbFunc del_cb_func;
  void* del_cb_func_args;
  SmokeFunc ctrl_func, disp_func;
  i32 ptcl_func;  // builder column
  bool ptcl_nml;  // builder row: with normal and tangent
  EfcSmokeDispInfo disp[EFC_SMOKE_PTCL_MAX];
};

struct EfcSmokeGlbInfo {
  bool sw, pre_sw;
  i32 set;
  bool del_req;
  EfcSmokeInfo smk;
};

struct EfcSmokeTable {
  bool flag;
  EfHd efc;
  bool fire_off;
};

// ---- Type table.

enum : u32 {
  EFC_SMOKE_FLAG_GRAVITY = 1u << 0,
  EFC_SMOKE_FLAG_RESIST = 1u << 1,
  EFC_SMOKE_FLAG_VIEW_COORD = 1u << 2,
  EFC_SMOKE_FLAG_RAND_POS = 1u << 3,
  EFC_SMOKE_FLAG_RAND_SCL = 1u << 4,
  EFC_SMOKE_FLAG_RAND_ROT = 1u << 5,
  EFC_SMOKE_FLAG_BLUR = 1u << 6,
  EFC_SMOKE_FLAG_BLUR_PERT = 1u << 7,
  EFC_SMOKE_FLAG_PTCL_SORT = 1u << 8,
  EFC_SMOKE_FLAG_BBD_SHIFT = 9,
};
struct tag_EfcSmokeFlagBit {
  u32 is_gravity : 1;
  u32 is_resist : 1;
  u32 view_coord : 1;
  u32 rand_pos : 1;
  u32 rand_scl : 1;
  u32 rand_rot : 1;
  u32 blur : 1;
  u32 blur_pert : 1;
  u32 ptcl_sort : 1;
  u32 bbd : 2;
  u32 dummy : 21;
};
union EfcSmokeFlag {
  u32 w;
  tag_EfcSmokeFlagBit b;
};

enum : u32 { EFC_TEXANIM_RANDOM = 1u << 0, EFC_TEXANIM_RANDOM_START = 1u << 1 };
typedef u32 TexanimFlag;

// Two coordinate sets of four corners: one texture's UV block (64 bytes).
struct UvTbl {
  Vector2f uv[2][4];
};

struct tag_EfcSmokeCommonProp {
  EfcSmokeFlag flag;
  float vel[3], acc[3], mass;
  float life, ratio;
  float scale[2], pertur[2];
  PtclFlag ptcl_flag;
  i32 texd[2];
  float life_all;
  ObjPriority prio;
  i32 num_tex;
  float anim_speed;
  TexanimFlag anim_flag;
  const i32* tex[2];
  UvTbl* tex_uv;
  PtclContext** ctxt;
};
typedef tag_EfcSmokeCommonProp EfcSmokeCommonProp;

struct tag_EfcSmokeNmlProp {
  EfcSmokeCommonProp cmn_prop;
  float init_scale, init_alpha;
  COLORV init_color, sust_color, base_color;
  float init_frm, sust_frm, disa_frm;
  float init_scl_add, sust_scl_add, disa_scl_add;
  float init_alpha_add, sust_alpha_add, disa_alpha_add;
  float cam_alpha_max;
  float init_tv;
  i32 smk_max;
};
typedef tag_EfcSmokeNmlProp EfcSmokeNmlProp;

struct EfcSmokeMinMax {
  float min, max;
};
struct EfcSmokeMinAprMax {
  float min, apr, max;
};

struct EfcSmokeMslProp {
  EfcSmokeCommonProp cmn_prop;
  i32 smk_smp;
  float intr_k;
  i32 smk_max;
  float smk_dmax;
  EfcSmokeMinMax smk_dist;
  EfcSmokeMinAprMax smk_dist_r;
  EfcSmokeMinMax smk_inner, smk_intr_d;
  float smk_intr_m;
  bool smk_bgn;
  float disap_k;
  i32 ita_hokan;
  float ita_v, ita_u, ita_al;
  EfcSmokeMinMax ita_dist_r;
  float tmp_dist, hokan_dist;
  float init_scale, init_alpha;
  COLORV init_color, sust_color;
  float appr_frm, init_frm, sust_frm, disa_frm;
  float init_scl_add, sust_scl_add, disa_scl_add;
  float init_alpha_add, sust_alpha_add, disa_alpha_add;
  float rand_scl_min, rand_scl_max;
  float smk_rot, smk_alpha_min;
  float trans_frm, trans_max;
  float cam_alpha_max;
  COLORV base_color, disa_color;
};

enum : u32 { EFC_SMOKE_SHIM_SIN = 1u << 0 };
struct tag_EfcSmokeShimProp {
  EfcSmokeCommonProp cmn_prop;
  u32 flag;
  float init_scale, init_alpha;
  float init_frm, sust_frm, disa_frm;
  float init_scl_add, sust_scl_add, disa_scl_add;
  float init_alpha_add, sust_alpha_add, disa_alpha_add;
  float cam_alpha_max, dist_max, dist_speed;
  i32 smk_max;
};
typedef tag_EfcSmokeShimProp EfcSmokeShimProp;

enum : u32 { EFC_SMOKE_SPARK_BOUNCE_Y = 1u << 0 };
struct tag_EfcSmokeSparkProp {
  EfcSmokeCommonProp cmn_prop;
  float init_scale, init_alpha;
  float init_frm, sust_frm, disa_frm;
  float init_scl_add, sust_scl_add, disa_scl_add;
  float init_alpha_add, sust_alpha_add, disa_alpha_add;
  COLORV base_color, init_color, sust_color, disa_color;
  float cam_alpha_max;
  i32 smk_max;
  float wait, trans_r, init_mov, sust_mov, length_scl;
  u32 flag;
  float k;
};
typedef tag_EfcSmokeSparkProp EfcSmokeSparkProp;

struct tag_EfcSmokeTexanimProp {
  EfcSmokeCommonProp cmn_prop;
  float init_scale_x, init_scale_y, init_alpha;
  float init_frm, sust_frm, disa_frm;
  float init_scl_x_add, sust_scl_x_add, disa_scl_x_add;
  float init_scl_y_add, sust_scl_y_add, disa_scl_y_add;
  float init_alpha_add, sust_alpha_add, disa_alpha_add;
  COLORV base_color, init_color, sust_color, disa_color;
  float cam_alpha_max;
  i32 smk_max;
  float rot_z;
};
typedef tag_EfcSmokeTexanimProp EfcSmokeTexanimProp;

enum SmokeBehaviour {
  SMOKE_BHV_MISSILE,
  SMOKE_BHV_NORMAL,
  SMOKE_BHV_SHIMMER,
  SMOKE_BHV_STRIP,
  SMOKE_BHV_SPARK,
  SMOKE_BHV_TEXANIM,
};

typedef void (*SmokeBirthFunc)(EfcSmokeDispInfo* d, const Vector3f& point, const Vector3f& vel, float alpha,
                               const void* prop);

struct tag_SmokeFuncTbl {
  SmokeInitFunc init;
  SmokeFunc ctrl, disp, disp_unsort, dest;
  SmokeInitFunc update;
};
typedef tag_SmokeFuncTbl SmokeFuncTbl;

// Fixed at build time; tests may point an entry at a tuned copy for one case.
extern const void* smoke_prop_tbl[EFC_SMOKE_TYPE_MAX];
extern const std::array<SmokeFuncTbl, EFC_SMOKE_TYPE_MAX> smoke_func_tbl;
extern const std::array<SmokeBirthFunc, EFC_SMOKE_TYPE_MAX> efms_init_param_func;
extern PtclArgs smoke_ptcl_args[EFC_SMOKE_TYPE_MAX];
extern PtclArgs* const smoke_ptcl_args_ptr[EFC_SMOKE_TYPE_MAX];

SmokeBehaviour smoke_behaviour(EfcSmokeType type);
inline const EfcSmokeCommonProp* smoke_cmn(EfcSmokeType type) {
  return static_cast<const EfcSmokeCommonProp*>(smoke_prop_tbl[type]);
}
// The type's default context (its texd), made at start.
const PtclContext* smoke_default_context(EfcSmokeType type);
// Builds every type's contexts, texture coordinates and draw arguments.
void smoke_build_type_contexts();

// ---- Module state.

extern EfcSmokeGlbInfo* msmk_stack;
extern EfcSmokeTable efms_mslNo_tbl[EFC_SMOKE_SLOT_MAX];
extern u32 efc_smoke_ctrl_frame;
extern float efc_smoke_current_gtr;
extern float efc_smoke_cam_rot_z;

// ---- Common operations of the behaviours.
int efc_smoke_get_no(const Effect* e);
EfcSmokeDispInfo* efc_smoke_add_one(int smk_no, EfcSmokeType type, const Vector3f& point, const Vector3f& vel,
                                    const Vector2f& mul_scale);
bool efc_smoke_delete_one(EfcSmokeInfo* smk, EfcSmokeDispInfo* disp);
bool smoke_common_init(Effect* e);
inline EfcSmokeDispInfo* smoke_rec(EfcSmokeInfo* s, int i) { return i < 0 ? nullptr : &s->disp[i]; }
inline int smoke_index(const EfcSmokeInfo* s, const EfcSmokeDispInfo* d) { return int(d - s->disp); }
// The slot of a control or display call; null above 599 or before the pool.
EfcSmokeGlbInfo* smoke_slot(int smk_no);
Effect* smoke_slot_effect(int smk_no);

// Base drift and inertia for one particle at least one frame old.
struct SmokeCarry {
  Vector3f drift;  // per frame, time ratio applied
  bool any;
};
SmokeCarry smoke_carry(const EfcSmokeInfo* s, bool missile);
inline void smoke_apply_carry(const SmokeCarry& c, EfcSmokeDispInfo* d) {
  if (!c.any) return;
  d->point.x += c.drift.x, d->point.y += c.drift.y, d->point.z += c.drift.z;
}
// The walks follow the ring links, one cache miss after the other. The links
// mostly run through neighbouring records (emission takes them in order), so
// the record a few steps further in the walk's direction (-1 towards older
// ones, +1 towards newer) is asked for ahead; a wrong guess costs nothing but
// the fetch.
inline void smoke_prefetch(const EfcSmokeInfo* s, int idx, int dir) {
  const int a = idx + 6 * dir;
  if (a < 0 || a >= EFC_SMOKE_PTCL_MAX) return;
  const char* r = reinterpret_cast<const char*>(&s->disp[a]);
  __builtin_prefetch(r);
  __builtin_prefetch(r + 50);
  __builtin_prefetch(r + 99);  // the last byte the passes read (the texture)
}
// The ring walk of the controls: newest first, at most limit records. A
// particle whose life runs out is freed, or restarted at its life when
// restart is set; step is the parameter step of the live ones.
template <class Step>
i32 smoke_age_ring(EfcSmokeInfo* s, int limit, bool restart, bool missile, Step step) {
  const float gtr = efc_smoke_current_gtr, life = smoke_cmn(s->type)->life;
  const SmokeCarry carry = smoke_carry(s, missile);
  const int n = s->cnt < limit ? s->cnt : limit;
  i32 count = 0;
  int idx = s->disp[s->atr].prev;
  for (int k = 0; k < n; ++k) {
    EfcSmokeDispInfo* d = &s->disp[idx];
    smoke_prefetch(s, idx, -1);
    idx = d->prev;  // read before a free relinks it
    if (!(d->stat & EFC_SMOKE_STAT_DISP) || d->frame <= 0.0f) continue;
    d->frame -= gtr;
    if (d->frame <= 0.0f) {
      if (!restart) {
        efc_smoke_delete_one(s, d);
        continue;
      }
      d->frame = life;
    }
    step(d);
    if (d->frame < life) smoke_apply_carry(carry, d);
    ++count;
  }
  return count;
}
// The display matrix M = V x E x R of a slot.
Matrix4f smoke_disp_matrix(const EfcSmokeInfo* s, bool view_coord);
// The colour alpha with the near fade; 0 when not in front of the camera.
inline float smoke_near_fade(float view_z, float cam_alpha_max) {
  if (view_z >= 0.0f) return 0.0f;
  const float d = -view_z;
  return cam_alpha_max < d || cam_alpha_max <= 0.0f ? 1.0f : d / cam_alpha_max;
}
// The phase of an age: 0 first, 1 second, 2 third, 3 beyond.
inline int smoke_phase(float age, float init_frm, float sust_frm, float disa_frm) {
  return age <= init_frm ? 0 : age <= sust_frm ? 1 : age <= disa_frm ? 2 : 3;
}
inline void smoke_move(EfcSmokeDispInfo* d, float age, float gtr) {
  if (age > 0.0f && d->vel.w > 0.0f) d->point.x += d->vel.x * gtr, d->point.y += d->vel.y * gtr, d->point.z += d->vel.z * gtr;
}
inline float smoke_clamp255(float a) { return a < 0.0f ? 0.0f : a > 255.0f ? 255.0f : a; }
// Colour by the two keys (4th components of init and sust): every control
// pass of a trail or animation particle, so inline.
inline void smoke_key_color(Vector4f* out, float age, const COLORV& ic, const COLORV& sc, const COLORV& dc) {
  if (age <= 0.0f) {
    out->set(ic.r, ic.g, ic.b, ic.a);
    return;
  }
  const float k1 = ic.a, k2 = sc.a;
  const COLORV *from = &dc, *to = &dc;
  float r = 0.0f;
  if (age <= k1)
    from = &ic, to = &sc, r = age / k1;
  else if (age <= k2)
    from = &sc, r = (age - k1) / (k2 - k1);
  out->x = from->r + (to->r - from->r) * r;
  out->y = from->g + (to->g - from->g) * r;
  out->z = from->b + (to->b - from->b) * r;
}

// A reserved batch being gathered: one put at the end.
struct SmokeBatch {
  PtclArgs args;
  int first = -1, count = 0;
  float view_z = 0.0f;
};
// The per-quad helpers below run for every puff drawn: inline.
void smoke_count_refusal();
// Four (or n) vertices for one quad; false when the store is full.
inline bool smoke_reserve(PtclBuffer* b, int n, int* start) {
  *start = particle_get_buffer(b, n);
  if (*start >= 0) return true;
  smoke_count_refusal();
  return false;
}
// n vertices of the producer's run, the same refusal as a reservation.
inline bool smoke_take(PtclRun* r, int n, int* start) {
  *start = particle_run_take(r, n);
  if (*start >= 0) return true;
  smoke_count_refusal();
  return false;
}
// Both coordinate sets of a quad: a fixed size, so the copy is a few wide moves.
inline void smoke_copy_uv(PtclBuffer* b, const UvTbl& uv) {
  for (int k = 0; k < 2; ++k) std::memcpy(static_cast<void*>(b->uv[k]), uv.uv[k], sizeof uv.uv[k]);
}
inline void smoke_put(const PtclArgs& base, const PtclContext* c, int start, int num, float view_z,
                      ObjPriority prio, u32* index = nullptr) {
  // Built in place: a copy of base then four fields over it costs more, a quad at a time.
  PtclArgs a{c ? c : base.ctxt, base.vs, base.fs, index, start, view_z, num};
  if (!a.ctxt) return;
  if (!a.vs && !a.fs) particle_make_args(&a, static_cast<const PtclContext*>(a.ctxt));
  put_particle(&a, u8(prio));
}
// The slot's screen-facing builder at the view position c, into a quad
// taken from a run (every stream is there).
// The turn as its half sine sn and half cosine cs (efc_billboard_half_turn).
inline void smoke_build_bbd_turned(const EfcSmokeInfo* s, PtclBuffer* b, const Vector3f& c, const COLORV& col,
                                   float w, float h, float sn, float cs) {
  const bool nml = s->ptcl_nml;
  efc_billboard_corners_turned(c.x, c.y, c.z, w, h, sn, cs, b->vtx, nml ? b->nml : nullptr, nml ? b->tan : nullptr);
  efc_fill_colour(b->col, &col, 4);
}
inline void smoke_build_bbd(const EfcSmokeInfo* s, PtclBuffer* b, const Vector3f& c, const COLORV& col, float w,
                            float h, float rot) {
  float sn, cs;
  efc_billboard_half_turn(rot, &sn, &cs);
  smoke_build_bbd_turned(s, b, c, col, w, h, sn, cs);
}
void smoke_texture_rect(i32 sprite, float* su, float* sv, float* eu, float* ev);
void smoke_reseed_if_paused();

// ---- Behaviours.
#define SMOKE_BHV_DECL(name)          \
  bool smoke_##name##_init(Effect* e);   \
  i32 smoke_##name##_ctrl(int smk_no);   \
  i32 smoke_##name##_disp(int smk_no);   \
  i32 smoke_##name##_disp_unsort(int smk_no); \
  i32 smoke_##name##_dest(int smk_no);   \
  bool smoke_##name##_update(Effect* e);
SMOKE_BHV_DECL(missile)
SMOKE_BHV_DECL(normal)
SMOKE_BHV_DECL(shimmer)
SMOKE_BHV_DECL(strip)
SMOKE_BHV_DECL(spark)
SMOKE_BHV_DECL(texanim)
#undef SMOKE_BHV_DECL

void efc_smoke_missile_init_param(EfcSmokeDispInfo* d, const Vector3f& point, const Vector3f& vel, float alpha,
                                  const void* prop);
void efc_smoke_normal_common_init_param(EfcSmokeDispInfo* d, const Vector3f& point, const Vector3f& vel,
                                        float alpha, const void* prop);
void efc_smoke_shimmer_init_param(EfcSmokeDispInfo* d, const Vector3f& point, const Vector3f& vel, float alpha,
                                  const void* prop);
void efc_smoke_spark_init_param(EfcSmokeDispInfo* d, const Vector3f& point, const Vector3f& vel, float alpha,
                                const void* prop);
void efc_smoke_texanim_init_param(EfcSmokeDispInfo* d, const Vector3f& point, const Vector3f& vel, float alpha,
                                  const void* prop);
int efc_smoke_missile_set_param(EfcSmokeDispInfo* d, float time, const EfcSmokeMslProp* p);
void efc_smoke_normal_common_set_param(EfcSmokeDispInfo* d, float time, const EfcSmokeNmlProp* p);
void efc_smoke_shimmer_set_param(EfcSmokeDispInfo* d, float time, const EfcSmokeShimProp* p);
void efc_smoke_spark_set_param(EfcSmokeDispInfo* d, float time, const EfcSmokeSparkProp* p);
void efc_smoke_texanim_set_param(EfcSmokeDispInfo* d, float time, const EfcSmokeTexanimProp* p);
void make_shimmer_uv(PtclBuffer* b, const EfcSmokeDispInfo* d, const EfcSmokeShimProp* p);
void make_strip_uv(Vector2f* uv, float tv, bool reverse, i32 tex);

// Test hooks: a pool that cannot be had (the next init), and the pool's presence.
void efc_smoke_fail_next_alloc(bool fail);
bool efc_smoke_is_on();
// Measuring aid: particles and puffs the full store refused since the reset.
int efc_smoke_refusals();
void efc_smoke_reset_refusals();
