// Smoke behaviours: the strip, the spark and the texture animation.
#include <cmath>

#include "camera/camera.h"
#include "core/prjutil.h"
#include "core/random.h"
#include "effect/smoke_int.h"

namespace {

// Ages and draws three kinds of particle held in a slot's linked ring: ribbons joined through
// neighbouring particles, flying sparks, and quads that step through a list of images. A birth
// function fills a new particle, a control pass changes it as it ages, and the draw code walks the
// ring from the newest particle back over prev, builds vertices and queues them. The passes share
// frame as time left, so a particle's age is the record's life minus frame. Tuning comes from the
// type's record in smoke_prop_tbl; ribbons borrow the normal smoke's control pass.
constexpr float kPi = 3.14159265358979f;

// The table holds untyped pointers, so nothing checks this cast. Call it just for types whose
// behaviour is normal or strip, the two that share this record layout; the two helpers below
// likewise need spark and texture animation types.
const EfcSmokeNmlProp* nml_prop(EfcSmokeType t) { return static_cast<const EfcSmokeNmlProp*>(smoke_prop_tbl[t]); }
const EfcSmokeSparkProp* spark_prop(EfcSmokeType t) {
  return static_cast<const EfcSmokeSparkProp*>(smoke_prop_tbl[t]);
}
const EfcSmokeTexanimProp* texanim_prop(EfcSmokeType t) {
  return static_cast<const EfcSmokeTexanimProp*>(smoke_prop_tbl[t]);
}

// Point3f picks the transform for positions, which includes the matrix's translation. The spark's
// direction goes through the Vector3f form instead, so it is turned and scaled but not moved. The
// point's w is ignored.
Vector3f map_point(const Matrix4f& m, const Vector4f& p) {
  Point3f c(p.x, p.y, p.z);
  m.transform(c, &c);
  return Vector3f(c);
}

// Emits one particle on update unless the record asks for none.
bool emit_on_update(Effect* e) {
  // The flag sits in the effect's own parameters, so one effect can be kept from emitting while
  // others of the same type go on.
  if (e->param.smoke.flag & EFC_SMOKE_NO_GEN) return true;
  return smoke_common_init(e);
}

}  // namespace

// ---- Strip.

bool smoke_strip_init(Effect* e) { return smoke_common_init(e); }
// Adds no particle, unlike the spark and texture animation updates, so a ribbon does not grow from
// here.
bool smoke_strip_update(Effect*) { return true; }
// Sharing the normal control works because strip types carry the same record type and are born by
// the normal birth function.
i32 smoke_strip_ctrl(int smk_no) { return smoke_normal_ctrl(smk_no); }
i32 smoke_strip_dest(int) { return 1; }

namespace {

// One ribbon through the particles, newest first. With sorted set every
// segment is queued alone; otherwise one indexed batch.
void strip_draw(int smk_no, bool sorted) {
  EfcSmokeGlbInfo* g = smoke_slot(smk_no);
  if (!g || g->smk.cnt <= 0) return;
  EfcSmokeInfo* s = &g->smk;
  const EfcSmokeNmlProp* p = nml_prop(s->type);
  const EfcSmokeCommonProp& c = p->cmn_prop;
  const Matrix4f m = smoke_disp_matrix(s, c.flag.b.view_coord);
  PtclBuffer b;
  if (particle_get_buffer(&b, 0) < 0) return;
  // Spreads one unit of texture over the particle count. With 20 particles and init_tv 0.05 the
  // pairs get 0.05, 0.10, 0.15 and so on. A hidden particle still advances tv, since the loop
  // header does it.
  const float step = 1.0f / float(s->cnt);
  float tv = p->init_tv, deepest = 0.0f, newest_z = 0.0f;
  int drawn = 0, first = -1, last = -1, idx = s->disp[s->atr].prev;
  Vector3f prev, cur, next;
  for (int k = 0; k < s->cnt; ++k, idx = s->disp[idx].prev, tv += step) {
    const EfcSmokeDispInfo& d = s->disp[idx];
    if (!(d.stat & EFC_SMOKE_STAT_DISP)) continue;
    if (drawn == 0) {
      cur = map_point(m, d.point);
      prev = cur;
      newest_z = cur.z;
    } else {
      prev = cur;
      cur = next;
    }
    // The oldest particle has no older neighbour, so it stands in for its own next point, just as
    // the newest one serves as its own prev. The window prev, cur, next then slides one particle
    // back per pass, and each point is transformed once.
    next = d.prev == s->etr || k == s->cnt - 1 ? cur : map_point(m, s->disp[d.prev].point);
    if (drawn >= p->smk_max) break;
    int start;
    if (!smoke_reserve(&b, 2, &start)) break;
    const bool reverse = (drawn & 1) != 0;
    const COLORV col{d.color.x, d.color.y, d.color.z, smoke_near_fade(cur.z, p->cam_alpha_max) * d.alpha / 255.0f};
    if (s->ptcl_nml)
      efc_make_billboard_strip_nml(&b, &prev, &cur, &next, &col, d.scale.x, nullptr, reverse);
    else
      efc_make_billboard_strip(&b, &prev, &cur, &next, &col, d.scale.x, nullptr, reverse);
    make_strip_uv(b.uv[0], tv, reverse, c.texd[0]);
    // The second texture set reuses the first set's coordinates, so both textures line up along
    // the ribbon.
    b.uv[1][0] = b.uv[0][0], b.uv[1][1] = b.uv[0][1];
    if (first < 0 || cur.z < deepest) deepest = cur.z;
    if (first < 0) first = start;
    last = start;
    ++drawn;
  }
  if (drawn == 0) return;
  // Closing copies of the last pair: two for an odd count, four for an even
  // one (which also closes one segment more).
  const int extra = (drawn & 1) ? 2 : 4;
  PtclBuffer base;
  int at;
  if (!smoke_reserve(&base, extra, &at)) return;
  // Steps back from the new block to the last drawn pair. This relies on the buffer being
  // contiguous, with base.vtx standing at vertex number at: if last is 4 and at is 6, the pointer
  // moves back two vertices.
  Vector3f* vtx = base.vtx - (at - last);
  COLORV* col = base.col - (at - last);
  Vector2f* uv0 = base.uv[0] - (at - last);
  Vector2f* uv1 = base.uv[1] - (at - last);
  for (int i = 0; i < extra; ++i) {
    const int src = i & 1;
    base.vtx[i] = vtx[src], base.col[i] = col[src], base.uv[0][i] = uv0[src], base.uv[1][i] = uv1[src];
  }
  // Neighbouring segments share a pair, so each takes four vertices but advances by two. Three
  // drawn pairs plus one closing pair make 8 vertices and 3 segments; four drawn plus two closing
  // make 12 vertices and 5 segments.
  const int verts = at + extra - first, segs = (verts - 2) / 2;
  if (sorted) {
    // The segments get one common depth, that of the newest particle, so the ribbon is sorted
    // against other effects as a unit.
    for (int sg = 0; sg < segs; ++sg)
      smoke_put(smoke_ptcl_args[s->type], smoke_default_context(s->type), first + 2 * sg, 4, newest_z, c.prio);
    return;
  }
  // Room is checked before the index buffer is opened, so the begin and end calls stay paired and
  // a ribbon that does not fit is left out whole.
  if (particle_index_room() < 4 * segs) return;
  u32* index = particle_begin_get_index_buffer();
  if (!index) return;
  // Three segments give the indices 0 1 2 3, 2 3 4 5 and 4 5 6 7, each offset by first.
  for (int sg = 0; sg < segs; ++sg)
    for (int j = 0; j < 4; ++j) index[4 * sg + j] = u32(first + 2 * sg + j);
  particle_end_get_index_buffer(4 * segs);
  smoke_put(smoke_ptcl_args[s->type], smoke_default_context(s->type), first, 4 * segs, deepest, c.prio, index);
}

}  // namespace

i32 smoke_strip_disp_unsort(int smk_no) {
  strip_draw(smk_no, false);
  return 1;
}
i32 smoke_strip_disp(int smk_no) {
  strip_draw(smk_no, true);
  return 1;
}

// ---- Spark.

void efc_smoke_spark_init_param(EfcSmokeDispInfo* d, const Vector3f& point, const Vector3f& vel, float,
                                const void* prop) {
  const EfcSmokeSparkProp* p = static_cast<const EfcSmokeSparkProp*>(prop);
  const EfcSmokeCommonProp& c = p->cmn_prop;
  d->stat = EFC_SMOKE_STAT_DISP;
  // Birth sets the age to -1 or lower. With life 30 and a random product of 3.2 the frame is 34,
  // hence age -4. The floor keeps the delay whole, so that whole steps land exactly on the age 0
  // that efc_smoke_spark_set_param tests for.
  d->frame = c.life + 1.0f + std::floor(prj_randf() * p->wait);
  d->rotate = prj_randf() * 2.0f * kPi;
  d->point.set(point.x, point.y, point.z, 1.0f);
  d->vel.set(vel.x, vel.y, vel.z, 1.0f);
  // Reads mul_scale without setting it, so the caller must have filled it before the birth
  // function runs.
  float size = d->mul_scale.x * p->init_scale;
  if (c.flag.b.rand_scl) size *= prj_calib_randf(0.5f, 1.5f);
  d->scale.set(size, size);
  d->tex = 0;
  d->alpha = p->init_alpha;
  d->color.set(p->init_color.r + p->base_color.r, p->init_color.g + p->base_color.g,
               p->init_color.b + p->base_color.b, p->init_color.a + p->base_color.a);
}

void efc_smoke_spark_set_param(EfcSmokeDispInfo* d, float, const EfcSmokeSparkProp* p) {
  const EfcSmokeCommonProp& c = p->cmn_prop;
  const float gtr = efc_smoke_current_gtr, age = c.life - d->frame;
  // Returning before the move keeps a waiting spark at its birth point with its birth size and
  // alpha.
  if (age < 0.0f) return;  // still waiting
  if (age == 0.0f) {
    d->scale.x = d->mul_scale.x * p->init_scale;
    d->alpha = p->init_alpha;
  } else if (age <= p->init_frm) {
    d->scale.x += p->init_scl_add * gtr;
    d->alpha += p->init_alpha_add * gtr;
  } else if (age <= p->sust_frm) {
    // Drawn once, on the last frame of the second phase: about half the sparks keep the birth
    // colour and the rest turn to sust_color. The test needs an age that equals sust_frm exactly.
    if (age == p->sust_frm) {
      const COLORV& k = prj_randf() < 0.5f ? p->init_color : p->sust_color;
      const COLORV& b = p->base_color;
      d->color.set(k.r + b.r, k.g + b.g, k.b + b.b, k.a + b.a);
    }
    d->scale.x += p->sust_scl_add * gtr;
    d->alpha += p->sust_alpha_add * gtr;
  } else if (age <= p->disa_frm) {
    d->scale.x += p->disa_scl_add * gtr;
    d->alpha += p->disa_alpha_add * gtr;
  }
  d->scale.y = d->scale.x;
  smoke_move(d, age, gtr);
  // Tested after the move, against the plane y = 0 of the particle's own coordinates. With k 0.95
  // a spark at y -0.2 falling at 0.3 comes back at y 0.19 rising at 0.285, and loses a tenth of
  // its sideways speed.
  if ((p->flag & EFC_SMOKE_SPARK_BOUNCE_Y) && d->point.y < 0.0f) {
    d->point.y *= -p->k;
    d->vel.x *= 0.9f, d->vel.z *= 0.9f;
    d->vel.y *= -p->k;
  }
  // Added after the bounce, so this pass's pull is not reflected with the speed. It is a twentieth
  // of what the texture animation uses.
  if (c.flag.b.is_gravity) d->vel.y -= gtr * 0.49f / 60.0f;
  // Extra fade for blur copies. One that starts at half of 255 is down to zero after 16 passes
  // even without the phase fades.
  if (d->stat & EFC_SMOKE_STAT_BLUR) d->alpha -= 8.0f;
  d->alpha = smoke_clamp255(d->alpha);
}

bool smoke_spark_init(Effect* e) { return smoke_common_init(e); }
bool smoke_spark_update(Effect* e) { return emit_on_update(e); }
i32 smoke_spark_dest(int) { return 1; }

namespace {

// Blur copies: each particle at least one pass old leaves a half-bright copy
// where it is, while the slot has room under its limit.
void spark_blur(int smk_no, EfcSmokeInfo* s, const EfcSmokeSparkProp* p) {
  const float gtr = efc_smoke_current_gtr, life = p->cmn_prop.life;
  // The count is taken before copying because efc_smoke_add_one raises s->cnt; a live bound would
  // carry the walk past the oldest particle.
  const int n = s->cnt < p->smk_max ? s->cnt : p->smk_max;
  int idx = s->disp[s->atr].prev;
  for (int k = 0; k < n && s->cnt < p->smk_max; ++k) {
    EfcSmokeDispInfo* src = &s->disp[idx];
    idx = src->prev;
    // Skipping copies stops them from being copied in turn, which would multiply them on each
    // pass. The frame test leaves out sparks still waiting or at age 0.
    if (!(src->stat & EFC_SMOKE_STAT_DISP) || (src->stat & EFC_SMOKE_STAT_BLUR) || !(src->frame < life)) continue;
    const Vector3f at(src->point.x, src->point.y, src->point.z);
    EfcSmokeDispInfo* cp = efc_smoke_add_one(smk_no, s->type, at, Vector3f(), Vector2f(1, 1));
    if (!cp) return;
    cp->stat |= EFC_SMOKE_STAT_BLUR;
    // One step older than its source: a source at frame 20 with a step of 1 gives a copy at 19.
    // Its age is therefore above zero, which keeps it out of the age 0 branch that would restore
    // full alpha.
    cp->frame = src->frame - gtr;
    cp->alpha = src->alpha * 0.5f;
    cp->scale = src->scale;
    cp->point = src->point;
    cp->vel.set(0, 0, 0, 1);
    // Instead of resting, the copy drifts roughly along the source's course. A random value of 0.8
    // shifts an axis by 0.03.
    if (p->cmn_prop.flag.b.blur_pert) {
      Vector4f v(src->vel.x + (prj_randf() - 0.5f) * 0.1f, src->vel.y + (prj_randf() - 0.5f) * 0.1f,
                 src->vel.z + (prj_randf() - 0.5f) * 0.1f, src->vel.w);
      v.normalize();
      v.scale(p->sust_mov);
      cp->vel = v;
    }
  }
}

}  // namespace

i32 smoke_spark_ctrl(int smk_no) {
  EfcSmokeGlbInfo* g = smoke_slot(smk_no);
  if (!g) return 0;
  EfcSmokeInfo* s = &g->smk;
  const EfcSmokeSparkProp* p = spark_prop(s->type);
  // Copies are made before ageing, so they mark where the sparks stood before this pass moves
  // them.
  if (p->cmn_prop.flag.b.blur && s->cnt > 0) spark_blur(smk_no, s, p);
  const float time = s->frame;
  return smoke_age_ring(s, p->smk_max, p->cmn_prop.life_all <= 0.0f, false,
                        [&](EfcSmokeDispInfo* d) { efc_smoke_spark_set_param(d, time, p); });
}

i32 smoke_spark_disp(int smk_no) {
  EfcSmokeGlbInfo* g = smoke_slot(smk_no);
  if (!g || g->smk.cnt <= 0) return g ? 1 : 0;
  EfcSmokeInfo* s = &g->smk;
  const EfcSmokeSparkProp* p = spark_prop(s->type);
  const EfcSmokeCommonProp& c = p->cmn_prop;
  // The camera goes on before the display matrix is made and stays for the whole draw. Keep the
  // path down to pop_camera free of returns, which is why a failed particle_run_begin just skips
  // the block.
  const bool pushed = push_camera(CAMERA_ID_SWITCHING);
  const Matrix4f m = smoke_disp_matrix(s, c.flag.b.view_coord);
  PtclRun run;
  int drawn = 0, first = -1, idx = s->disp[s->atr].prev;
  float deepest = 0.0f;
  const PtclContext* last = nullptr;
  if (particle_run_begin(&run, 4 * (s->cnt < p->smk_max ? s->cnt : p->smk_max)) >= 0) {
    PtclBuffer& b = run.b;
    for (int k = 0; k < s->cnt; ++k, idx = s->disp[idx].prev) {
      const EfcSmokeDispInfo& d = s->disp[idx];
      if (!(d.stat & EFC_SMOKE_STAT_DISP) || d.alpha <= 0.0f) continue;
      const Vector3f cp = map_point(m, d.point);
      // Points in front of the camera have negative z. Written as a negated test, it drops NaN as
      // well.
      if (!(cp.z < 0.0f) || drawn >= p->smk_max) continue;
      int start;
      if (!smoke_take(&run, 4, &start)) continue;
      const COLORV col{d.color.x, d.color.y, d.color.z, smoke_near_fade(cp.z, p->cam_alpha_max) * d.alpha / 255.0f};
      // Types with blur draw round-on sprites for sparks and copies alike; the others draw a
      // streak from the particle along its velocity, length_scl long times the particle's own
      // scale.
      if (c.flag.b.blur) {
        smoke_build_bbd(s, &b, cp, col, d.scale.x, d.scale.x, d.rotate);
      } else {
        Vector3f dir(d.vel.x, d.vel.y, d.vel.z);
        dir.normalize();
        dir.scale(d.mul_scale.x * p->length_scl);
        m.transform(dir, &dir);
        Vector3f end = cp;
        end += dir;
        if (s->ptcl_nml)
          efc_make_billboard_line_nml(&b, &cp, &end, &col, d.scale.x, nullptr);
        else
          efc_make_billboard_line(&b, &cp, &end, &col, d.scale.x, nullptr);
      }
      smoke_copy_uv(&b, c.tex_uv[d.tex]);
      // The batch has room for one context. Birth sets tex to 0 for sparks, so the last one's
      // context is also that of the others.
      last = c.ctxt[d.tex];
      if (first < 0 || cp.z < deepest) deepest = cp.z;
      if (first < 0) first = start;
      ++drawn;
    }
    particle_run_end(&run);
  }
  if (drawn > 0) smoke_put(smoke_ptcl_args[s->type], last, first, 4 * drawn, deepest, c.prio);
  if (pushed) pop_camera();
  return 1;
}

// Sparks already go out as a single batch, so both entry points can share one routine.
i32 smoke_spark_disp_unsort(int smk_no) { return smoke_spark_disp(smk_no); }

// ---- Texture animation.

void efc_smoke_texanim_init_param(EfcSmokeDispInfo* d, const Vector3f& point, const Vector3f& vel, float,
                                  const void* prop) {
  const EfcSmokeTexanimProp* p = static_cast<const EfcSmokeTexanimProp*>(prop);
  const EfcSmokeCommonProp& c = p->cmn_prop;
  d->point.set(point.x, point.y, point.z, 1.0f);
  d->stat = EFC_SMOKE_STAT_DISP;
  d->frame = c.life + 1.0f;
  const float r = c.flag.b.rand_scl ? prj_calib_randf(0.5f, 1.5f) : 1.0f;
  d->scale.set(d->mul_scale.x * p->init_scale_x * r, d->mul_scale.y * p->init_scale_y * r);
  d->alpha = p->init_alpha;
  d->rotate = c.flag.b.rand_rot ? prj_calib_randf(-kPi, kPi) : 0.0f;
  if (c.anim_flag & EFC_TEXANIM_RANDOM) {
    d->tex = prj_calib_rand(0, c.num_tex - 1);
  } else {
    d->tex = (c.anim_flag & EFC_TEXANIM_RANDOM_START) ? prj_calib_rand(0, c.num_tex - 1) : 0;
    // With life 21 and start image 5 the frame is 17 and the age 4; one step later the age is 5,
    // which at speed 1 selects image 5 again.
    d->frame -= float(d->tex);  // a late start ends on time
  }
  if (vel.x != 0.0f || vel.y != 0.0f || vel.z != 0.0f)
    d->vel.set(vel.x, vel.y, vel.z, 1.0f);
  else
    d->vel.set(0, 1, 0, 0);  // up, not moving: the oriented quads stand upright
  d->color.set(p->init_color.r + p->base_color.r, p->init_color.g + p->base_color.g,
               p->init_color.b + p->base_color.b, p->init_color.a + p->base_color.a);
}

void efc_smoke_texanim_set_param(EfcSmokeDispInfo* d, float, const EfcSmokeTexanimProp* p) {
  const EfcSmokeCommonProp& c = p->cmn_prop;
  const float gtr = efc_smoke_current_gtr, age = c.life - d->frame;
  const int ph = smoke_phase(age, p->init_frm, p->sust_frm, p->disa_frm);
  // From phase 3 on, size and alpha stand still while colour, movement and image go on.
  if (ph < 3) {
    const float xa[3] = {p->init_scl_x_add, p->sust_scl_x_add, p->disa_scl_x_add};
    const float ya[3] = {p->init_scl_y_add, p->sust_scl_y_add, p->disa_scl_y_add};
    const float aa[3] = {p->init_alpha_add, p->sust_alpha_add, p->disa_alpha_add};
    d->scale.x += d->mul_scale.x * xa[ph] * gtr;
    d->scale.y += d->mul_scale.y * ya[ph] * gtr;
    d->alpha += aa[ph] * gtr;
  }
  smoke_key_color(&d->color, age, p->init_color, p->sust_color, p->disa_color);
  smoke_move(d, age, gtr);
  d->alpha = smoke_clamp255(d->alpha);
  // The sign of the birth angle picks the direction of spin, and turning away from zero keeps that
  // sign: with rot_z 0.005, -0.3 becomes -0.305 and 0.3 becomes 0.305.
  if (c.flag.b.rand_rot) d->rotate += (d->rotate < 0.0f ? -p->rot_z : p->rot_z) * gtr;
  if (c.anim_flag & EFC_TEXANIM_RANDOM) {
    d->tex = prj_calib_rand(0, c.num_tex - 1);
  } else {
    const int n = int(age * c.anim_speed);
    // Ages below zero show the first image and a finished list starts again: with 64 images at
    // speed 1, age 64 gives image 0.
    d->tex = n < 0 ? 0 : n < c.num_tex ? n : n % c.num_tex;  // mostly no division
  }
  if (c.flag.b.is_gravity) d->vel.y -= gtr / 60.0f * 9.8f;
  if (c.flag.b.is_resist) {
    // The share of speed lost this pass. A ratio of 20 at step 1 takes a third; ratio times gtr
    // has to stay below 60 or the velocity would change sign.
    const float k = c.ratio * gtr / 60.0f;
    d->vel.x -= d->vel.x * k, d->vel.y -= d->vel.y * k, d->vel.z -= d->vel.z * k;
  }
}

bool smoke_texanim_init(Effect* e) { return smoke_common_init(e); }
bool smoke_texanim_update(Effect* e) { return emit_on_update(e); }
i32 smoke_texanim_dest(int) { return 1; }

i32 smoke_texanim_ctrl(int smk_no) {
  EfcSmokeGlbInfo* g = smoke_slot(smk_no);
  if (!g) return 0;
  EfcSmokeInfo* s = &g->smk;
  const EfcSmokeTexanimProp* p = texanim_prop(s->type);
  const float time = s->frame;
  return smoke_age_ring(s, p->smk_max, p->cmn_prop.life_all <= 0.0f, false,
                        [&](EfcSmokeDispInfo* d) { efc_smoke_texanim_set_param(d, time, p); });
}

namespace {

// The build modes work in different spaces. The plain billboard starts from the already
// transformed centre, so the matrix scale must be put on its size by hand; the oriented one hands
// the local point and the matrix to the builder; the axis ones place the point with the slot's
// matrix and pass the camera separately.
void texanim_quad(const EfcSmokeInfo* s, PtclBuffer* b, const EfcSmokeDispInfo& d, const Vector3f& c,
                  const COLORV& col, const Matrix4f& m, const Vector3f& scl) {
  const int bbd = s->ptcl_func;
  const Vector3f pt(d.point.x, d.point.y, d.point.z);
  if (bbd == SMOKE_BUILD_BBD) {
    smoke_build_bbd(s, b, c, col, scl.x * d.scale.x, scl.y * d.scale.y, efc_smoke_cam_rot_z + d.rotate);
    return;
  }
  if (bbd == SMOKE_BUILD_BBO) {
    Vector3f to = pt;
    to += Vector3f(d.vel.x, d.vel.y, d.vel.z);
    if (s->ptcl_nml)
      efc_make_billboard_particle_nml(b, &pt, &col, d.scale.x, d.scale.y, d.rotate, &to, &m);
    else
      efc_make_billboard_particle(b, &pt, &col, d.scale.x, d.scale.y, d.rotate, &to, &m);
    return;
  }
  Matrix4f cam;
  cam.setIdentity();
  get_camera_matrix(&cam);
  Vector3f cpos;
  get_camera_position(&cpos);
  Point3f e(pt);
  s->matrix.transform(e, &e);
  const Vector3f at(e);
  if (bbd == SMOKE_BUILD_BBY) {
    const Vector3f up(d.vel.x, d.vel.y, d.vel.z);
    if (s->ptcl_nml)
      efc_make_yaxis_billboard_particle_nml(b, &at, &col, d.scale.x, d.scale.y, &cpos, &up, &cam);
    else
      efc_make_yaxis_billboard_particle(b, &at, &col, d.scale.x, d.scale.y, &cpos, &up, &cam);
  } else if (s->ptcl_nml) {
    efc_make_zaxis_billboard_particle_nml(b, &at, &col, d.scale.x, d.scale.y, &cpos, &cam);
  } else {
    efc_make_zaxis_billboard_particle(b, &at, &col, d.scale.x, d.scale.y, &cpos, &cam);
  }
}

void texanim_draw(int smk_no, bool sorted) {
  EfcSmokeGlbInfo* g = smoke_slot(smk_no);
  if (!g || g->smk.cnt <= 0) return;
  EfcSmokeInfo* s = &g->smk;
  const EfcSmokeTexanimProp* p = texanim_prop(s->type);
  const EfcSmokeCommonProp& c = p->cmn_prop;
  const Matrix4f m = smoke_disp_matrix(s, c.flag.b.view_coord);
  Vector3f scl(1, 1, 1);
  Matrix4f e = s->matrix;
  get_matrix_scale(&scl, &e);
  PtclRun run;
  if (particle_run_begin(&run, 4 * (s->cnt < p->smk_max ? s->cnt : p->smk_max)) < 0) return;
  int drawn = 0, first = -1, idx = s->disp[s->atr].prev;
  float deepest = 0.0f;
  const PtclContext* last = nullptr;
  for (int k = 0; k < s->cnt; ++k, idx = s->disp[idx].prev) {
    const EfcSmokeDispInfo& d = s->disp[idx];
    smoke_prefetch(s, idx, -1);
    // The slot's alpha fades its particles together on top of their own fade.
    const float a = s->alpha * d.alpha;
    if (!(d.stat & EFC_SMOKE_STAT_DISP) || !(a > 0.0f) || drawn >= p->smk_max) continue;
    const Vector3f cp = map_point(m, d.point);
    const Point3f pc(cp);
    // Half the longer side serves as the radius for the screen test, so an 8 by 4 quad is tested
    // with 4.
    const float r = (d.scale.x > d.scale.y ? d.scale.x : d.scale.y) * 0.5f;
    if (!(cp.z < 0.0f) || !check_screen_pos_r_nd(&pc, r)) continue;
    int start;
    if (!smoke_take(&run, 4, &start)) continue;
    const COLORV col{d.color.x, d.color.y, d.color.z, smoke_near_fade(cp.z, p->cam_alpha_max) * a / 255.0f};
    texanim_quad(s, &run.b, d, cp, col, m, scl);
    smoke_copy_uv(&run.b, c.tex_uv[d.tex]);
    last = c.ctxt[d.tex];
    ++drawn;
    if (sorted) {
      // Sorted quads are queued one by one with their own depth and context. The unsorted path
      // makes one entry after the loop, with the deepest z and the last quad's context.
      smoke_put(smoke_ptcl_args[s->type], last, start, 4, cp.z, c.prio);
      continue;
    }
    if (first < 0 || cp.z < deepest) deepest = cp.z;
    if (first < 0) first = start;
  }
  particle_run_end(&run);
  if (!sorted && drawn > 0) smoke_put(smoke_ptcl_args[s->type], last, first, 4 * drawn, deepest, c.prio);
}

}  // namespace

i32 smoke_texanim_disp_unsort(int smk_no) {
  texanim_draw(smk_no, false);
  return 1;
}
i32 smoke_texanim_disp(int smk_no) {
  texanim_draw(smk_no, true);
  return 1;
}
