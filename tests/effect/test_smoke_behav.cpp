// The six smoke behaviours with a fixed seed, read back from the particle
// store and the object queue (the renderer runs; nothing is drawn).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/pause.h"
#include "core/task.h"
#include "effect/effect_view_env.h"
#include "effect/smoke_int.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/view_setup.h"
#include "render/object.h"

namespace {

// Drives smoke emitters with real control passes, then checks their live particles and the batches
// they queue. An effect handle leads to a slot, whose particles form a linked ring anchored at
// disp[atr]; tests walk it by prev, newest first, for cnt steps. Control passes move and emit
// particles but are not relied on to queue anything, so a test calls draw() before reading
// queued(). Each frame() empties the queue first, so a count taken after draw() must be read
// before the next frame().
class SmokeBehav : public efctest::RendererEnv {
 protected:
  SmokeBehav() : RendererEnv("smoke_behav") {}
  // One control pass with a fresh store and queue.
  static void frame() {
    refresh_object();
    ctrl_task();
  }
  static void draw(EfHd h) {
    Effect* e = efc_get_effect(h);
    // A fatal assertion leaves just this helper, not the calling test; it keeps the null pointer
    // from being used below.
    ASSERT_NE(e, nullptr);
    e->disp(e);
  }
  static const ObjectList& queued(int prio) { return object.obj_list[OBJPUT_NORMAL][prio]; }
  static EfcSmokeGlbInfo& slot(EfHd h) { return msmk_stack[efc_get_effect(h)->param.smoke.smk_no]; }
  static EfcSmokeDispInfo& newest(EfHd h) {
    EfcSmokeInfo& s = slot(h).smk;
    // The anchor's prev link is the newest particle, and prev of that one is the next older.
    return s.disp[s.disp[s.atr].prev];
  }
  // Vertex i of this frame's store.
  static Vector3f* store_base() {
    PtclBuffer b;
    // Asks for no vertices because just the current position matters. If at is 40, b.vtx points at
    // vertex 40 and b.vtx - 40 is vertex 0, the base that a batch's start_idx counts from.
    const int at = particle_get_buffer(&b, 0);
    return b.vtx - at;
  }
  static EfHd at(EfcSmokeType t, const Vector3f& pos, const Vector3f* vel = nullptr, u32 flag = 0) {
    // Holds the addresses of the caller's vectors. Temporaries passed in live until the end of the
    // calling expression, so they outlast the create call.
    const EfcSmokeParam p{&pos, vel, nullptr, nullptr, nullptr, {flag}};
    return efc_smoke_create(t, EFC_RELMAT_NONE, &p);
  }
  // The copy a test points the table at.
  template <class Prop>
  struct Tuned {
    // Swaps one table entry for an editable copy and puts the old pointer back on leaving the
    // scope, so later tests see the original values. Prop must be the entry's real type, as the
    // cast from the untyped table is unchecked. The table points into this object, so it must stay
    // where it was built.
    EfcSmokeType t;
    Prop copy;
    const void* saved;
    explicit Tuned(EfcSmokeType type) : t(type), copy(*static_cast<const Prop*>(smoke_prop_tbl[type])) {
      saved = smoke_prop_tbl[t];
      smoke_prop_tbl[t] = &copy;
    }
    ~Tuned() { smoke_prop_tbl[t] = saved; }
  };
};

// ---- Normal.

TEST_F(SmokeBehav, LifeAllMinusOneEmitsEveryFrameAndSixtyStopsAtSixty) {
  const EfHd ever = at(EFC_SMOKE_TYPE_NORMAL00, Vector3f(0, 0, -50));
  Tuned<EfcSmokeNmlProp> tuned(EFC_SMOKE_TYPE_FLARE);  // life 200: nothing dies here
  tuned.copy.cmn_prop.life_all = 60;
  const EfHd sixty = at(EFC_SMOKE_TYPE_FLARE, Vector3f(0, 0, -50));
  // Fifty frames stay below both limits of 60, so neither count has levelled off yet.
  for (int i = 0; i < 50; ++i) frame();
  EXPECT_EQ(slot(ever).smk.cnt, 51);
  EXPECT_EQ(slot(sixty).smk.cnt, 50);  // creation, then times 1..49
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_EQ(slot(sixty).smk.cnt, 60);  // creation and times 1..59
  EXPECT_EQ(slot(ever).smk.cnt, 60);   // life 60: as many die as are born
}

TEST_F(SmokeBehav, NothingBehindTheCameraIsDrawn) {
  const EfHd front = at(EFC_SMOKE_TYPE_FLARE, Vector3f(0, 0, -50));
  const EfHd back = at(EFC_SMOKE_TYPE_FLARE, Vector3f(0, 0, 50));
  frame();
  // The emitter behind the camera is drawn first: once the front one has queued its batches, an
  // empty queue could no longer show that this one added nothing.
  draw(back);
  EXPECT_TRUE(queued(21).empty());
  draw(front);
  ASSERT_EQ(queued(21).size(), size_t(slot(front).smk.cnt));  // one batch a puff
  EXPECT_LT(queued(21)[0]->args.ptcl.view_z, 0.0f);
  EXPECT_EQ(queued(21)[0]->args.ptcl.num_vtx, 4);
}

// ---- Missile trail.

TEST_F(SmokeBehav, ASwitchedOffTrailFadesByWholeStepsAndReportsFireOff) {
  std::srand(5);
  const EfHd h = at(EFC_SMOKE_TYPE_MSL, Vector3f(0, 0, -50));
  for (int i = 1; i < 6; ++i) {
    const Vector3f p(float(i), 0, -50);
    const EfcSmokeParam u{&p, nullptr, nullptr, nullptr, nullptr, {0}};
    efc_smoke_update(h, &u);
    frame();
  }
  // Kept from while the effect is live, since the table entry is read again after the trail has
  // ended.
  const int no = efc_get_effect(h)->param.smoke.smk_no;
  ASSERT_TRUE(efc_smoke_set_sw(h, false));
  // Alphas are saved in array order and compared in the same order after the frame. This pairs up
  // because a switched-off trail adds no particle in between.
  std::vector<float> before;
  for (const EfcSmokeDispInfo& d : slot(h).smk.disp)
    if (d.stat & EFC_SMOKE_STAT_DISP) before.push_back(d.alpha);
  frame();
  size_t k = 0;
  for (const EfcSmokeDispInfo& d : slot(h).smk.disp) {
    if (!(d.stat & EFC_SMOKE_STAT_DISP)) continue;
    ASSERT_LT(k, before.size());
    // The fade drops the fraction as well: 200.7 becomes 196.7 and is stored as 196.
    EXPECT_EQ(d.alpha, std::trunc(before[k++] - 4.0f));
  }
  EXPECT_FALSE(efms_mslNo_tbl[no].fire_off);
  // The cap of 80 ends the loop even if the trail never empties; the count is then checked
  // separately.
  int n = 0;
  while (slot(h).smk.cnt > 0 && n < 80) frame(), ++n;
  EXPECT_EQ(slot(h).smk.cnt, 0);
  EXPECT_LE(n, 64);  // 255 / 4
  // The flag and the finished state are read after one further pass over the empty trail.
  frame();
  EXPECT_TRUE(efms_mslNo_tbl[no].fire_off);
  EXPECT_TRUE(efc_is_finished(h));
}

// Two missile particles d apart along x, the newer one with the given size;
// returns the puffs queued.
int trail_puffs(EfHd h, float d, float newer_size) {
  const Vector3f b(d, 0, -200);
  const EfcSmokeParam u{&b, nullptr, nullptr, nullptr, nullptr, {0}};
  efc_smoke_update(h, &u);
  EfcSmokeInfo& s = msmk_stack[efc_get_effect(h)->param.smoke.smk_no].smk;
  for (EfcSmokeDispInfo& p : s.disp) p.point.y = 0, p.point.z = -200;  // no random offsets
  // Emission scatters the particles, so exact places are written over them: the newest at d and
  // the one before it at 0. With y and z equal, the distance is d itself.
  s.disp[s.disp[s.atr].prev].point.x = d;
  s.disp[s.disp[s.disp[s.atr].prev].prev].point.x = 0;
  s.disp[s.disp[s.atr].prev].scale.x = newer_size;
  // Empties the queue so that the returned size counts this draw alone.
  refresh_object();
  Effect* e = efc_get_effect(h);
  e->disp(e);
  return int(object.obj_list[OBJPUT_NORMAL][21].size());
}

TEST_F(SmokeBehav, APairGivesDistanceOverStepPuffsAndNoneBelowTheSmallestSize) {
  // The leading 2 in each count is the two particles themselves. For d = 16 and size 2.5 the step
  // is 0.6 x 2.5 = 1.5, and 16 / 1.5 = 10.67 gives 10 puffs between; 30.5 / 0.6 = 50.8 gives 50.
  // With size 0.000005 the step would be 0.000003, over five million puffs, which is why tiny
  // sizes get none.
  struct Case {
    float d, size;
    int puffs;
  };
  // H = 0.6 for every particle; step = H x the newer size.
  const Case cases[] = {{16.0f, 2.5f, 2 + 10}, {4.0f, 2.5f, 2 + 2}, {1.0f, 2.5f, 2}, {16.0f, 0.000005f, 2},
                        {30.5f, 1.0f, 2 + 50}};
  for (const Case& c : cases) {
    ctrl_task();
    const EfHd h = at(EFC_SMOKE_TYPE_MSL, Vector3f(0, 0, -200));
    EXPECT_EQ(trail_puffs(h, c.d, c.size), c.puffs) << c.d << " " << c.size;
    efc_smoke_delete(h, true);
  }
}

TEST_F(SmokeBehav, TheNewestPuffIsDrawnWithoutTheBallTest) {
  const EfHd h = at(EFC_SMOKE_TYPE_MSL, Vector3f(0, 0, -60));
  const Vector3f b(5000, 0, -60);  // far outside the view
  const EfcSmokeParam u{&b, nullptr, nullptr, nullptr, nullptr, {0}};
  efc_smoke_update(h, &u);
  EfcSmokeInfo& s = slot(h).smk;
  // Placed by hand after the update, with no control pass before the draw that could move them.
  // Both ends lie far to the side, so any puff between them is out of view too.
  s.disp[s.disp[s.atr].prev].point.set(5000, 0, -60, 1);
  s.disp[s.disp[s.disp[s.atr].prev].prev].point.set(4990, 0, -60, 1);
  refresh_object();
  draw(h);
  EXPECT_EQ(queued(21).size(), 1u);  // the newest only: the others fail the ball test
}

TEST_F(SmokeBehav, TheVapourTrailIsOneBatch) {
  const EfHd h = at(EFC_SMOKE_TYPE_VAPOR2, Vector3f(0, 0, -20));
  for (int i = 1; i < 4; ++i) {
    const Vector3f p(float(i) * 0.2f, 0, -20);
    const EfcSmokeParam u{&p, nullptr, nullptr, nullptr, nullptr, {0}};
    efc_smoke_update(h, &u);
  }
  refresh_object();
  draw(h);
  ASSERT_EQ(queued(22).size(), 1u);
  // Creation and three updates make four particles of four vertices each, hence at least 16; puffs
  // filled in between may add more.
  EXPECT_GE(queued(22)[0]->args.ptcl.num_vtx, 16);
  EXPECT_EQ(queued(22)[0]->args.ptcl.num_vtx % 4, 0);
}

// ---- Heat shimmer.

TEST_F(SmokeBehav, OneShimmerPatternPerEmitterFrame) {
  const Vector3f pos[3] = {{0, 0, -100}, {10, 0, -100}, {-10, 0, -100}};
  EfcSmokeParam p[3];
  for (int i = 0; i < 3; ++i) p[i] = EfcSmokeParam{&pos[i], nullptr, nullptr, nullptr, nullptr, {0}};
  const EfHd h = efc_smoke_create(EFC_SMOKE_TYPE_SHIM_STG_DST, EFC_RELMAT_NONE, p, 3);
  ASSERT_TRUE(h);
  EfcSmokeInfo& s = slot(h).smk;
  ASSERT_EQ(s.cnt, 3);
  // The values are copied because s refers to the live slot and the next frame changes them in
  // place.
  std::vector<std::vector<float>> w0;
  for (int k = 0, i = s.disp[s.atr].prev; k < 3; ++k, i = s.disp[i].prev)
    w0.emplace_back(s.disp[i].work, s.disp[i].work + 8);
  frame();
  std::vector<float> first;
  for (int k = 0, i = s.disp[s.atr].prev; k < 3; ++k, i = s.disp[i].prev) {
    for (int j = 0; j < 8; ++j) {
      // Sizes of the steps are compared, not signs: for each of the eight values, all three
      // particles must move by the same amount as the newest.
      const float step = std::fabs(s.disp[i].work[j] - w0[size_t(k)][size_t(j)]);
      if (k == 0) first.push_back(step);
      EXPECT_NEAR(step, first[size_t(j)], 1e-6f) << k << " " << j;
      EXPECT_GE(step, 0.08f - 1e-6f);
    }
  }
  for (int i = 0; i < 40; ++i) frame();
  EXPECT_EQ(s.cnt, 3);  // life_all 0: they live on
  refresh_object();
  draw(h);
  ASSERT_EQ(queued(17).size(), 1u);
  // Three particles with four vertices each share the single batch.
  EXPECT_EQ(queued(17)[0]->args.ptcl.num_vtx, 12);
}

// ---- Strip.

TEST_F(SmokeBehav, AOneParticleStripIsOneSegmentWithItsClosingCopies) {
  const EfHd h = at(EFC_SMOKE_TYPE_VAPOR, Vector3f(0, 0, -10));
  // Switched off before the first pass, so the particle from creation stays the only one.
  ASSERT_TRUE(efc_smoke_set_sw(h, false));
  frame();
  ASSERT_EQ(slot(h).smk.cnt, 1);
  // Taken in the same frame as the draw, because the next frame() starts a fresh store.
  Vector3f* base = store_base();
  draw(h);
  ASSERT_EQ(queued(22).size(), 1u);
  const PtclArgs& a = queued(22)[0]->args.ptcl;
  ASSERT_NE(a.index, nullptr);
  ASSERT_EQ(a.num_vtx, 4);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(a.index[j], u32(a.start_idx + j));
  // One particle gives one edge, but a segment needs two, so vertices 2 and 3 repeat 0 and 1.
  EXPECT_EQ(base[a.start_idx + 2].x, base[a.start_idx].x);
  EXPECT_EQ(base[a.start_idx + 3].y, base[a.start_idx + 1].y);
}

TEST_F(SmokeBehav, StripSegmentsShareTheirEdges) {
  const EfHd h = at(EFC_SMOKE_TYPE_VAPOR, Vector3f(0, 0, -10));
  for (int i = 0; i < 3; ++i) frame();  // four particles
  ASSERT_EQ(slot(h).smk.cnt, 4);
  refresh_object();
  draw(h);
  ASSERT_EQ(queued(22).size(), 1u);
  const PtclArgs& a = queued(22)[0]->args.ptcl;
  ASSERT_EQ(a.num_vtx, 4 * 5);  // even: one segment more
  // Each segment starts two vertices after the last, so its first edge is the previous one's
  // second. Five segments use 20 indices but only 12 vertices: the last index is 2 x 4 + 3 = 11
  // past the start.
  for (int s = 0; s < 5; ++s)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(a.index[4 * s + j], u32(a.start_idx + 2 * s + j));
}

// ---- Spark.

TEST_F(SmokeBehav, ABounceKeeps95PercentOfVerticalAnd90OfHorizontalSpeed) {
  const auto* p = static_cast<const EfcSmokeSparkProp*>(smoke_prop_tbl[EFC_SMOKE_TYPE_LANDSPARK]);
  EfcSmokeDispInfo d{};
  d.stat = EFC_SMOKE_STAT_DISP;
  // Below life, so the spark is past any initial wait and moves at once.
  d.frame = p->cmn_prop.life - 5;
  d.point.set(0, 0.5f, 0, 1);
  d.vel.set(2, -1, 1, 1);
  d.mul_scale.set(1, 1);
  efc_smoke_current_gtr = 1.0f;
  efc_smoke_spark_set_param(&d, 0, p);
  // Falling by 1 from 0.5 would reach -0.5; the spark is mirrored to 0.5 and scaled by 0.95. Its
  // vertical speed turns from -1 to 0.95 and then loses one frame of gravity, ending near 0.942.
  EXPECT_FLOAT_EQ(d.point.y, 0.5f * 0.95f);
  EXPECT_FLOAT_EQ(d.vel.x, 1.8f);
  EXPECT_FLOAT_EQ(d.vel.z, 0.9f);
  EXPECT_FLOAT_EQ(d.vel.y, 0.95f - 0.49f / 60.0f);
}

TEST_F(SmokeBehav, SparksWaitUpToFiveFramesBeforeAgeing) {
  std::vector<Vector3f> pos(40, Vector3f(0, 0, -30));
  std::vector<EfcSmokeParam> p;
  const Vector3f v(0, 0.1f, 0);
  // q must be a reference: the parameters keep addresses of the elements in pos, and a copy would
  // be gone after each turn.
  for (const Vector3f& q : pos) p.push_back(EfcSmokeParam{&q, &v, nullptr, nullptr, nullptr, {0}});
  std::srand(11);
  const EfHd h = efc_smoke_create(EFC_SMOKE_TYPE_SPARK_PTCL, EFC_RELMAT_NONE, p.data(), int(p.size()));
  const EfcSmokeInfo& s = slot(h).smk;
  const float life = smoke_cmn(EFC_SMOKE_TYPE_SPARK_PTCL)->life;
  std::vector<int> waits;
  for (int k = 0, i = s.disp[s.atr].prev; k < s.cnt; ++k, i = s.disp[i].prev) {
    // The wait is added to the starting frame count. With a life of 20, a start at 24 means 24 -
    // 21 = 3 frames of waiting.
    const float wait = s.disp[i].frame - (life + 1);
    EXPECT_EQ(wait, std::floor(wait));
    EXPECT_GE(wait, 0.0f);
    EXPECT_LE(wait, 5.0f);
    waits.push_back(int(wait));
  }
  EXPECT_GT(*std::max_element(waits.begin(), waits.end()), 1);
  for (int f = 0; f < 2; ++f) frame();
  for (int k = 0, i = s.disp[s.atr].prev; k < s.cnt; ++k, i = s.disp[i].prev) {
    // After two frames a spark with a wait of 3 or more cannot have started. The velocity is
    // upward, so any movement would show in y.
    if (waits[size_t(k)] >= 3) {
      EXPECT_EQ(s.disp[i].point.y, 0.0f) << k;  // still waiting: not moved
    }
  }
}

TEST_F(SmokeBehav, BlurSparksLeaveHalfBrightCopies) {
  const Vector3f v(0.5f, 0, 0);
  const EfHd h = at(EFC_SMOKE_TYPE_SPARK_BLUR, Vector3f(0, 0, -30), &v);
  for (int f = 0; f < 8; ++f) frame();
  int copies = 0;
  // Copies sit in the same particle array as the sparks and are told apart by this status bit.
  for (const EfcSmokeDispInfo& d : slot(h).smk.disp) copies += (d.stat & EFC_SMOKE_STAT_BLUR) != 0;
  EXPECT_GT(copies, 0);
  refresh_object();
  draw(h);
  ASSERT_EQ(queued(24).size(), 1u);  // one batch
}

// ---- Texture animation.

TEST_F(SmokeBehav, RandomStartSequencesEndTogether) {
  std::srand(3);
  std::vector<Vector3f> pos(12, Vector3f(0, 0, -30));
  std::vector<EfcSmokeParam> p;
  for (const Vector3f& q : pos) p.push_back(EfcSmokeParam{&q, nullptr, nullptr, nullptr, nullptr, {0}});
  const EfHd h = efc_smoke_create(EFC_SMOKE_TYPE_CHMFIRE, EFC_RELMAT_NONE, p.data(), int(p.size()));
  const EfcSmokeInfo& s = slot(h).smk;
  const EfcSmokeCommonProp* c = smoke_cmn(EFC_SMOKE_TYPE_CHMFIRE);
  bool varied = false;
  for (int k = 0, i = s.disp[s.atr].prev; k < s.cnt; ++k, i = s.disp[i].prev) {
    // A particle that starts further into the sequence gets that many fewer frames: texture 3 goes
    // with a frame count of life - 2.
    EXPECT_EQ(s.disp[i].frame + float(s.disp[i].tex), c->life + 1);
    varied = varied || s.disp[i].tex != s.disp[s.disp[s.atr].prev].tex;
  }
  EXPECT_TRUE(varied);
  int endings = 0;
  for (int f = 0; f < 22; ++f) {
    frame();
    // Checked after every frame, since expired particles leave the ring and cnt shrinks with them.
    for (int k = 0, i = s.disp[s.atr].prev; k < s.cnt; ++k, i = s.disp[i].prev) {
      if (s.disp[i].frame <= 1.0f) {
        EXPECT_EQ(s.disp[i].tex, c->num_tex - 1);  // the last texture on the last pass
        ++endings;
      }
    }
  }
  EXPECT_GE(endings, 12);
}

TEST_F(SmokeBehav, AZeroVelocityParticleStaysAndPointsUp) {
  const Vector3f zero;
  const EfHd h = at(EFC_SMOKE_TYPE_WATER_BH, Vector3f(0, 0, -40), &zero);
  const EfcSmokeDispInfo& d = newest(h);
  // The direction falls back to straight up while w stays 0, so the particle has a heading but
  // does not travel along it.
  EXPECT_EQ(d.vel.x, 0.0f);
  EXPECT_EQ(d.vel.y, 1.0f);
  EXPECT_EQ(d.vel.w, 0.0f);
  for (int f = 0; f < 10; ++f) frame();
  EXPECT_EQ(d.point.y, 0.0f);
  EXPECT_EQ(d.point.z, -40.0f);
}

TEST_F(SmokeBehav, NoGenUpdatesWithoutEmitting) {
  const EfHd h = at(EFC_SMOKE_TYPE_EXPFIRE, Vector3f(0, 0, -40));
  const Vector3f to(5, 0, -40);
  EfcSmokeParam u{&to, nullptr, nullptr, nullptr, nullptr, {EFC_SMOKE_NO_GEN}};
  EXPECT_TRUE(efc_smoke_update(h, &u));
  // The flagged update moves the emitter to x = 5 but leaves the one particle from creation.
  // Clearing the flag lets the same parameters emit a second.
  EXPECT_EQ(slot(h).smk.cnt, 1);
  EXPECT_EQ(efc_get_effect(h)->param.smoke.pos.x, 5.0f);
  u.flag.w = 0;
  EXPECT_TRUE(efc_smoke_update(h, &u));
  EXPECT_EQ(slot(h).smk.cnt, 2);
  frame();
  refresh_object();
  draw(h);
  ASSERT_EQ(queued(23).size(), 1u);
  // Two particles with four vertices each: the frame in between emitted none of its own.
  EXPECT_EQ(queued(23)[0]->args.ptcl.num_vtx, 8);
}

}  // namespace
