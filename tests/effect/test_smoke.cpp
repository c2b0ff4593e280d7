// The smoke emitters, their particle rings and the type table, on the
// manager alone (no renderer): control passes only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/pause.h"
#include "effect/smoke_int.h"
#include "render/sprite.h"
#include "effect_env.h"

namespace {

// Works on a handle from two sides: the effect record reached through efc_get_effect, and the
// smoke slot in msmk_stack whose index that record carries in smk_no. Tests that look at particles
// need the slot; tests that look at closing check both the record and the slot table.
class Smoke : public efctest::EffectEnv {
 protected:
  // The time ratio is global and would leak slow motion into the next test. ctrl_global_time
  // follows the setter, as in the slow-motion test, so that the new ratio is taken up.
  void TearDown() override {
    set_global_time_ratio(1.0f);
    ctrl_global_time();
    EffectEnv::TearDown();
  }
  // The parameter block holds a pointer to pos, which may be a temporary from the call, so it is
  // usable only during the create call. Null members stand for inputs that are not given.
  static EfHd make(EfcSmokeType t, const Vector3f& pos = Vector3f(0, 0, -50), u32 flag = 0,
                   EfcRelMatIndex rel = EFC_RELMAT_NONE) {
    EfcSmokeParam p{&pos, nullptr, nullptr, nullptr, nullptr, {flag}};
    return efc_smoke_create(t, rel, &p);
  }
  // Gives -1 once the effect is gone, so a slot index can be compared without checking the handle
  // first.
  static int slot_of(EfHd h) {
    const Effect* e = efc_get_effect(h);
    return e ? e->param.smoke.smk_no : -1;
  }
  // Needs a live handle, because the -1 of a closed one is no index. Read what you need from the
  // slot before the emitter closes.
  static EfcSmokeGlbInfo& slot(EfHd h) { return msmk_stack[slot_of(h)]; }
  // Sums the in-use flags of the slot table. This is separate from the effect list count, so a
  // slot left taken after its effect has gone still shows up.
  static int open_records() {
    int n = 0;
    for (const EfcSmokeTable& t : efms_mslNo_tbl) n += t.flag;
    return n;
  }
};

TEST_F(Smoke, CreationRefusesBadTypesFramesNullRecordsAndPauseKeepingNothing) {
  const Vector3f pos(0, 0, -10);
  const EfcSmokeParam p{&pos, nullptr, nullptr, nullptr, nullptr, {0}};
  EXPECT_FALSE(efc_smoke_create(EFC_SMOKE_TYPE_MAX, EFC_RELMAT_NONE, &p));
  // The two frame indices lie on either side of the accepted range, one too high and one too low.
  EXPECT_FALSE(efc_smoke_create(EFC_SMOKE_TYPE_NORMAL00, EfcRelMatIndex(12), &p));
  EXPECT_FALSE(efc_smoke_create(EFC_SMOKE_TYPE_NORMAL00, EfcRelMatIndex(-2), &p));
  EXPECT_FALSE(efc_smoke_create(EFC_SMOKE_TYPE_NORMAL00, EFC_RELMAT_NONE, nullptr));
  // The request takes effect only in check_pause. Here set_pause(0) pauses and set_pause(1)
  // resumes.
  enable_pause();
  set_pause(0);
  check_pause();
  ASSERT_TRUE(is_pause());
  EXPECT_FALSE(efc_smoke_create(EFC_SMOKE_TYPE_NORMAL00, EFC_RELMAT_NONE, &p));
  set_pause(1);
  check_pause();
  disable_pause();
  // The pause must be over before the pass below, and it is global, so it would also reach later
  // tests.
  ASSERT_FALSE(is_pause());
  // A pass runs before counting, so a refused create that left a record or slot behind would be
  // seen.
  passes(1);
  EXPECT_EQ(efc_get_work()->list_count, 0);
  EXPECT_EQ(open_records(), 0);
  // The same parameters now succeed, which shows that the refusals came from the type, the frame,
  // the null pointer and the pause, not from p.
  const EfHd h = efc_smoke_create(EFC_SMOKE_TYPE_NORMAL00, EFC_RELMAT_NONE, &p);
  EXPECT_TRUE(h);
  EXPECT_EQ(open_records(), 1);
}

// Slots are handed out from the top down, so hs[i] holds slot EFC_SMOKE_SLOT_MAX - 1 - i. With 600
// slots, slot 100 belongs to hs[499] and slot 300 to hs[299], which is why the deletes below use
// the mirrored index.
TEST_F(Smoke, The601stIsRefusedAndTheHighestFreeSlotIsReusedNext) {
  std::vector<EfHd> hs;
  for (int i = 0; i < EFC_SMOKE_SLOT_MAX; ++i) {
    hs.push_back(make(EFC_SMOKE_TYPE_GUN));
    ASSERT_TRUE(hs.back());
    EXPECT_EQ(slot_of(hs.back()), EFC_SMOKE_SLOT_MAX - 1 - i);  // each takes the highest free
  }
  EXPECT_FALSE(make(EFC_SMOKE_TYPE_GUN));
  // Free slots 100 and 300; the next emitter takes 300.
  EXPECT_TRUE(efc_smoke_delete(hs[EFC_SMOKE_SLOT_MAX - 1 - 100], true));
  EXPECT_TRUE(efc_smoke_delete(hs[EFC_SMOKE_SLOT_MAX - 1 - 300], true));
  // Lets the deletes finish before the slots are asked for again.
  passes(1);
  // Declarators are evaluated left to right, so a is created first and must get the higher slot.
  const EfHd a = make(EFC_SMOKE_TYPE_GUN), b = make(EFC_SMOKE_TYPE_GUN);
  EXPECT_EQ(slot_of(a), 300);
  EXPECT_EQ(slot_of(b), 100);
  // Both holes are filled again, so the table is full and refuses as before.
  EXPECT_FALSE(make(EFC_SMOKE_TYPE_GUN));
}

TEST_F(Smoke, SlowMotionEmitsAtWholeEmitterFramesUnlessNoKalder) {
  // Set before the emitters exist, so they run at a quarter of normal speed from their first pass.
  set_global_time_ratio(0.25f);
  ctrl_global_time();
  const EfHd slow = make(EFC_SMOKE_TYPE_NORMAL00), fast = make(EFC_SMOKE_TYPE_NORMAL00, Vector3f(0, 0, -50),
                                                                 EFC_SMOKE_NO_KALDER);
  passes(1);  // both emit at emitter time 0
  // Counts are compared with a baseline, so particles emitted before this point do not matter. cnt
  // counts live particles, so the difference equals the emissions only while none has died.
  const int s0 = slot(slow).smk.cnt, f0 = slot(fast).smk.cnt;
  passes(8);
  // The slow emitter goes from time 0.25 to 2.25 in these eight passes and crosses 1 and 2. The
  // other one ignores the ratio and emits on every pass.
  EXPECT_EQ(slot(slow).smk.cnt - s0, 2);  // at times 1 and 2
  EXPECT_EQ(slot(fast).smk.cnt - f0, 8);
  // Nine passes of 0.25 each.
  EXPECT_FLOAT_EQ(slot(slow).smk.frame, 2.25f);
}

TEST_F(Smoke, AGentleDeleteStopsEmissionAndClosesAfterTheLastParticleWithOneCallback) {
  static int calls;
  // The counter is static, so it keeps its value if the test is repeated in one process.
  calls = 0;
  const EfHd h = make(EFC_SMOKE_TYPE_GUN);  // life 8
  efc_smoke_set_delete_callback(h, [](void* a) { ++*static_cast<int*>(a); }, &calls);
  passes(3);
  const int before = slot(h).smk.cnt;
  EXPECT_GT(before, 1);
  EXPECT_TRUE(efc_smoke_delete(h, false));
  passes(1);
  // The slot can still be read here because a gentle delete keeps the emitter open while particles
  // remain. The count may fall but must not rise.
  EXPECT_LE(slot(h).smk.cnt, before);
  // The limit of 20 turns an emitter that never closes into a failed check instead of an endless
  // loop.
  int n = 0;
  while (efc_get_effect(h) && n < 20) passes(1), ++n;
  EXPECT_FALSE(efc_get_effect(h));
  // The newest particle dates from about the last pass before the delete and lives 8 frames. One
  // pass has been used since, so closing sooner than five more would cut it short.
  EXPECT_GE(n, 5);
  // Closing is spread over several passes, yet the callback must run once only.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(open_records(), 0);
  EXPECT_FALSE(efc_smoke_delete(h, false));  // stale handle: no slot
}

TEST_F(Smoke, UpdateIsRefusedWhilePausedAndAnEmptyArrayIsTrue) {
  const EfHd h = make(EFC_SMOKE_TYPE_MSL);
  const Vector3f to(5, 0, -50);
  const EfcSmokeParam p{&to, nullptr, nullptr, nullptr, nullptr, {0}};
  enable_pause();
  set_pause(0);
  check_pause();
  EXPECT_FALSE(efc_smoke_update(h, &p));
  EXPECT_EQ(efc_get_effect(h)->param.smoke.pos.x, 0.0f);  // nothing changed
  // The one particle comes from creation; the refused update added none.
  EXPECT_EQ(slot(h).smk.cnt, 1);
  set_pause(1);
  check_pause();
  disable_pause();
  // A count of zero succeeds without emitting. The count of 2 after the next update would be 3 if
  // this call had emitted.
  EXPECT_TRUE(efc_smoke_update(h, &p, 0));
  EXPECT_TRUE(efc_smoke_update(h, &p));
  EXPECT_EQ(slot(h).smk.cnt, 2);  // a missile update emits
  EXPECT_FALSE(efc_smoke_update(nullptr, &p));
}

// A particle's position is stored relative to the frame. World 103 in a frame at 100 is stored as
// 3; when the frame moves to 200 the particle appears at 203, and its y goes from 2 to 12, with
// the stored point unchanged.
TEST_F(Smoke, ParticlesStayFixedInAMovingRelativeFrame) {
  Matrix4f f;
  f.setIdentity();
  f.setTranslation(Vector3f(100, 0, 0));
  efc_set_relative_matrix(EFC_RELMAT_00, &f);
  const EfHd h = make(EFC_SMOKE_TYPE_FLARE, Vector3f(103, 2, -50), 0, EFC_RELMAT_00);
  EfcSmokeInfo& s = slot(h).smk;
  // atr is where the free run starts, so the record before it is the newest particle.
  const EfcSmokeDispInfo& d = s.disp[s.disp[s.atr].prev];
  EXPECT_FLOAT_EQ(d.point.x, 3.0f);  // in the frame's coordinates
  // The matrix has to be set again after the change, since the test hands over the frame's new
  // position explicitly.
  f.setTranslation(Vector3f(200, 10, 0));
  efc_set_relative_matrix(EFC_RELMAT_00, &f);
  passes(3);
  Point3f at(d.point.x, d.point.y, d.point.z);
  // Converts from the frame's coordinates to the world using the frame as it is now, not as it was
  // at emission.
  const Matrix4f m = smoke_disp_matrix(&s, true);
  m.transform(at, &at);
  EXPECT_FLOAT_EQ(at.x, 203.0f);
  EXPECT_FLOAT_EQ(at.y, 12.0f);
}

// This type bends the direction of its sparks at random. A zero velocity must come out exactly
// zero, while (0,3,-4) may turn but must keep its length of 5.
TEST_F(Smoke, ZeroVelocityIgnoresThePerturbationAndOtherVelocitiesKeepTheirLength) {
  const Vector3f pos(0, 0, -50), zero, v(0, 3, -4);
  EfcSmokeParam p{&pos, &zero, nullptr, nullptr, nullptr, {0}};
  const EfHd a = efc_smoke_create(EFC_SMOKE_TYPE_SPARK_BLUR, EFC_RELMAT_NONE, &p);
  p.vel = &v;
  const EfHd b = efc_smoke_create(EFC_SMOKE_TYPE_SPARK_BLUR, EFC_RELMAT_NONE, &p);
  // Follows the link back from atr to the particle emitted by the create call.
  const EfcSmokeDispInfo& da = slot(a).smk.disp[slot(a).smk.disp[slot(a).smk.atr].prev];
  const EfcSmokeDispInfo& db = slot(b).smk.disp[slot(b).smk.disp[slot(b).smk.atr].prev];
  EXPECT_EQ(da.vel.x, 0.0f);
  EXPECT_EQ(da.vel.y, 0.0f);
  EXPECT_EQ(da.vel.z, 0.0f);
  EXPECT_NEAR(Vector3f(db.vel.x, db.vel.y, db.vel.z).length(), 5.0f, 1e-4f);
}

// Finished is a lasting mark, not a test for an empty emitter: after emission is switched on again
// there are live particles and the mark is still set.
TEST_F(Smoke, TheFinishMarkNeverClears) {
  const EfHd h = make(EFC_SMOKE_TYPE_GUN);
  // With emission off, the particles run out and the emitter becomes finished while its record
  // stays open.
  ASSERT_TRUE(efc_smoke_set_sw(h, false));
  int n = 0;
  while (!efc_is_finished(h) && n < 20) passes(1), ++n;
  ASSERT_TRUE(efc_is_finished(h));
  ASSERT_TRUE(efc_smoke_set_sw(h, true));  // emits again from control
  passes(2);
  EXPECT_GT(slot(h).smk.cnt, 0);
  EXPECT_TRUE(efc_is_finished(h));
  // Even a gentle delete closes at the next pass here, whereas an emitter that has not finished
  // waits for its particles.
  EXPECT_TRUE(efc_smoke_delete(h, false));
  passes(1);  // closed with its particles
  EXPECT_FALSE(efc_get_effect(h));
  EXPECT_EQ(open_records(), 0);
}

TEST_F(Smoke, SettersRefuseRecordsWithoutASlot) {
  EXPECT_FALSE(efc_smoke_set_sw(nullptr, true));
  EXPECT_FALSE(efc_smoke_set_inertia(nullptr, nullptr));
  EXPECT_FALSE(efc_smoke_base_speed_enable(nullptr, true));
  const EfHd h = make(EFC_SMOKE_TYPE_GUN);
  const Vector3f in(1, 2, 3);
  EXPECT_TRUE(efc_smoke_set_inertia(h, &in));
  EXPECT_TRUE(efc_smoke_base_speed_enable(h, true));
  // The setter changes the running slot and not the creation parameters in the effect record, so
  // the two alphas differ afterwards.
  efc_smoke_set_alpha(h, 0.5f);
  EXPECT_EQ(slot(h).smk.inertia.y, 2.0f);
  EXPECT_EQ(slot(h).smk.alpha, 0.5f);
  EXPECT_EQ(efc_get_effect(h)->param.smoke.alpha, 1.0f);  // the record's copy stays
}

TEST_F(Smoke, DeleteAllClosesEveryEmitterAndFreesTheirSlots) {
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(make(EFC_SMOKE_TYPE_NORMAL00));
  delete_all_effect(0);
  // The emitters are closed by the time one control pass has run, so the counts are read after it.
  passes(1);
  EXPECT_EQ(open_records(), 0);
  EXPECT_EQ(efc_get_work()->list_count, 0);
}

// ---- The ring.

// One ring of 1000 records; the live ones contiguous in emission order
// (serials in work[0]), then the free run; cnt equal to the live records.
// Returns what is wrong, empty when nothing is.
std::string ring_fault(const EfcSmokeInfo& s) {
  // Marks the records met on the walk. Returning to the start is not proof enough: a loop of 500
  // records would also be back at 0 after 1000 steps.
  std::vector<char> seen(EFC_SMOKE_PTCL_MAX, 0);
  int i = 0;
  for (int k = 0; k < EFC_SMOKE_PTCL_MAX; ++k) {
    // Each forward link must be matched by the backward link of the record it leads to.
    if (s.disp[s.disp[i].next].prev != i) return "links disagree at " + std::to_string(i);
    seen[size_t(i)] = 1;
    i = s.disp[i].next;
  }
  if (i != 0) return "not one ring";
  for (char c : seen)
    if (!c) return "a record outside the ring";
  // Counted over the whole array rather than along the links, so it does not depend on the ring
  // being right.
  int live = 0;
  for (const EfcSmokeDispInfo& d : s.disp) live += (d.stat & EFC_SMOKE_STAT_DISP) != 0;
  if (live != s.cnt) return "cnt " + std::to_string(s.cnt) + ", live " + std::to_string(live);
  // In a full ring there is no free run, so both indices must meet on the same record.
  const bool full = s.cnt == EFC_SMOKE_PTCL_MAX;
  if (full && s.atr != s.etr) return "full ring with atr apart from etr";
  // Finds the oldest live particle. Normally etr is the last free record and the oldest follows
  // it; in a full ring it is atr itself. With three live particles the order is etr, oldest,
  // middle, newest, atr.
  int r = full ? s.atr : s.disp[s.etr].next;
  // Starts below zero so that serial 0 is accepted as the first.
  float serial = -1;
  for (int k = 0; k < s.cnt; ++k, r = s.disp[r].next) {
    if (!(s.disp[r].stat & EFC_SMOKE_STAT_DISP)) return "a gap in the live run";
    if (!(s.disp[r].work[0] > serial)) return "live run out of emission order";
    serial = s.disp[r].work[0];
  }
  // After cnt steps the walk stands on the first free record. In an empty ring no step is taken,
  // so the record after etr must already be atr.
  if (!full && r != s.atr) return "the free run does not start at atr";
  return "";
}

// Changes the ring only through add and delete calls and runs no control pass, so no particle ages
// or dies on its own. The whole ring is checked after every step, which pins a failure to the step
// that caused it.
TEST_F(Smoke, RandomEmitsAndFreesKeepOneRingWithTheLiveParticlesTogether) {
  const EfHd h = make(EFC_SMOKE_TYPE_FLARE);
  const int n = slot_of(h);
  EfcSmokeInfo& s = msmk_stack[n].smk;
  // The particle emitted at creation gets serial 0, so it too has a place in the order.
  s.disp[s.disp[s.atr].prev].work[0] = 0;
  // A fixed seed repeats the same sequence under the same C library.
  std::srand(37);
  float serial = 1;
  bool was_full = false, freed_tail = false;
  // At 90 percent adds the ring gains about 0.8 per step, so 1500 steps pass the 1000 needed to
  // fill it. At 20 percent it loses about 0.6 per step and nearly empties.
  for (int step = 0; step < 6000; ++step) {
    // Phases: fill past full, then mostly free, then mixed.
    const int bias = step < 1500 ? 90 : step < 3000 ? 20 : 55;
    // An empty ring has nothing to free, so it adds; this also guarantees that the search for a
    // live record below ends.
    if (std::rand() % 100 < bias || s.cnt == 0) {
      EfcSmokeDispInfo* d = efc_smoke_add_one(n, EFC_SMOKE_TYPE_FLARE, Vector3f(), Vector3f(), Vector2f(1, 1));
      // Adding to a full ring must also return a record, so a live one has to be recycled.
      ASSERT_NE(d, nullptr);
      d->work[0] = serial++;
    } else {
      int pick;
      // In a full ring atr and etr coincide, and a random pick would hit that record only once in
      // a thousand tries. One free in three aims at it.
      if (s.cnt == EFC_SMOKE_PTCL_MAX && std::rand() % 3 == 0) {
        pick = s.etr;  // the live tail of a full ring
        freed_tail = true;
      } else {
        do pick = std::rand() % EFC_SMOKE_PTCL_MAX;
        while (!(s.disp[pick].stat & EFC_SMOKE_STAT_DISP));
      }
      ASSERT_TRUE(efc_smoke_delete_one(&s, &s.disp[pick]));
      // Freeing a record twice must be refused, and the check below shows that the refusal left
      // the ring and its count intact.
      EXPECT_FALSE(efc_smoke_delete_one(&s, &s.disp[pick]));
    }
    was_full = was_full || s.cnt == EFC_SMOKE_PTCL_MAX;
    const std::string fault = ring_fault(s);
    ASSERT_EQ(fault, "") << "step " << step;
  }
  // Guards the test itself: the random run must really have filled the ring and freed its tail.
  EXPECT_TRUE(was_full);
  EXPECT_TRUE(freed_tail);
}

// ---- The type table.

TEST_F(Smoke, EveryTypeResolvesAndOnlyTheMissileTypesSort) {
  for (int t = 0; t < EFC_SMOKE_TYPE_MAX; ++t) {
    // Every table is indexed by the type number, so a new type needs an entry in each of them.
    const EfcSmokeCommonProp* c = smoke_cmn(EfcSmokeType(t));
    ASSERT_NE(c, nullptr) << t;
    const SmokeFuncTbl& f = smoke_func_tbl[size_t(t)];
    EXPECT_TRUE(f.init && f.ctrl && f.disp && f.disp_unsort && f.dest && f.update) << t;
    EXPECT_NE(efms_init_param_func[size_t(t)], nullptr) << t;
    // The sorting types are the block numbered 1 to 8, so inserting a type among them shifts this
    // range.
    EXPECT_EQ(c->flag.b.ptcl_sort != 0, t >= 1 && t <= 8) << t;
    EXPECT_GE(c->num_tex, 1) << t;
    // The upper 16 bits of a texture word select the sprite group and the lower bits the sprite.
    for (int k = 0; k < c->num_tex; ++k) EXPECT_EQ(c->tex[0][k] >> 16, SPR_EFFECT) << t;
  }
}

TEST_F(Smoke, StripTypesDrawRibbonsFromTheNormalRecord) {
  // Relies on the strip types being consecutive in the enumeration.
  for (int t = EFC_SMOKE_TYPE_VAPOR; t <= EFC_SMOKE_TYPE_BLUR_WHITE; ++t) {
    EXPECT_EQ(smoke_behaviour(EfcSmokeType(t)), SMOKE_BHV_STRIP);
    EXPECT_EQ(smoke_func_tbl[size_t(t)].disp_unsort, smoke_strip_disp_unsort);
    // Strips share the parameter setup of the normal types and differ in how they build and draw,
    // which is checked both in the table and in a created emitter.
    EXPECT_EQ(efms_init_param_func[size_t(t)], efc_smoke_normal_common_init_param);
    const EfHd h = make(EfcSmokeType(t));
    ASSERT_TRUE(h);
    EXPECT_EQ(slot(h).smk.ptcl_func, SMOKE_BUILD_STRIP);
    EXPECT_EQ(slot(h).smk.disp_func, smoke_strip_disp_unsort);
  }
}

// One expected row for a type. All fields but behav and smk_max are read from the common record;
// the limit sits in the record specific to the behaviour.
struct RowCase {
  EfcSmokeType type;
  SmokeBehaviour behav;
  u32 flag;
  PtclFlag ptcl;
  float life, life_all;
  int smk_max, prio, num_tex;
  float anim_speed;
  u32 anim;
};

// The table holds untyped pointers, so the behaviour decides the cast; a wrong one would read
// another field. Normal and strip types share the default branch.
int smk_max_of(EfcSmokeType t) {
  const void* p = smoke_prop_tbl[t];
  switch (smoke_behaviour(t)) {
    case SMOKE_BHV_MISSILE: return static_cast<const EfcSmokeMslProp*>(p)->smk_max;
    case SMOKE_BHV_SHIMMER: return static_cast<const EfcSmokeShimProp*>(p)->smk_max;
    case SMOKE_BHV_SPARK: return static_cast<const EfcSmokeSparkProp*>(p)->smk_max;
    case SMOKE_BHV_TEXANIM: return static_cast<const EfcSmokeTexanimProp*>(p)->smk_max;
    default: return static_cast<const EfcSmokeNmlProp*>(p)->smk_max;
  }
}

TEST_F(Smoke, SummaryRowsAreAsWritten) {
  // The billboard mode is a number inside the flag word, not a single bit, so it is shifted into
  // place.
  const u32 bbd1 = 1u << EFC_SMOKE_FLAG_BBD_SHIFT, bbd3 = 3u << EFC_SMOKE_FLAG_BBD_SHIFT;
  const PtclFlag nzl = PTCL_FLAG_NORMALMAP | PTCL_FLAG_ZSORT | PTCL_FLAG_LIGHTING;
  const RowCase rows[] = {
      {EFC_SMOKE_TYPE_TEST, SMOKE_BHV_NORMAL, EFC_SMOKE_FLAG_RAND_ROT, nzl, 90, -1, 100, 21, 1, 1, 0},
      {EFC_SMOKE_TYPE_MSL_AUTH, SMOKE_BHV_MISSILE,
       EFC_SMOKE_FLAG_RAND_POS | EFC_SMOKE_FLAG_RAND_SCL | EFC_SMOKE_FLAG_PTCL_SORT, nzl, 90, 0, 2000, 21, 185, 1, 0},
      {EFC_SMOKE_TYPE_SHIM_STG_VLC, SMOKE_BHV_SHIMMER, 0, PTCL_FLAG_SHIMMER | PTCL_FLAG_ZSORT, 30, 0, 200, 17, 1, 1, 0},
      {EFC_SMOKE_TYPE_BLUR_GREEN, SMOKE_BHV_STRIP, EFC_SMOKE_FLAG_VIEW_COORD, PTCL_FLAG_ADDITIVE | PTCL_FLAG_STRIP,
       10, -1, 30, 23, 1, 1, 0},
      {EFC_SMOKE_TYPE_POINT_RED_D, SMOKE_BHV_NORMAL, 0, ptcl_flag_with_zbias(PTCL_FLAG_ADDITIVE, -200), 1, -1, 30, 22,
       1, 1, 0},
      {EFC_SMOKE_TYPE_SAND_SPLASH, SMOKE_BHV_TEXANIM,
       EFC_SMOKE_FLAG_GRAVITY | EFC_SMOKE_FLAG_RESIST | EFC_SMOKE_FLAG_RAND_ROT, PTCL_FLAG_ZSORT, 130, 1, 16, 20, 1, 1,
       0},
      {EFC_SMOKE_TYPE_WATER_BH, SMOKE_BHV_TEXANIM, bbd3, PTCL_FLAG_ADDITIVE | PTCL_FLAG_ZSORT, 130, 1, 1, 20, 1, 1, 0},
      {EFC_SMOKE_TYPE_DMGFIRE, SMOKE_BHV_TEXANIM, 0, PTCL_FLAG_ADDITIVE | PTCL_FLAG_ZSORT, 21, 1, 21, 21, 21, 1, 0},
      {EFC_SMOKE_TYPE_SPARK_BLUR, SMOKE_BHV_SPARK, EFC_SMOKE_FLAG_BLUR | EFC_SMOKE_FLAG_BLUR_PERT,
       PTCL_FLAG_ADDITIVE | PTCL_FLAG_ZSORT, 30, 1, 990, 24, 1, 1, 0},
      {EFC_SMOKE_TYPE_ERPSMK, SMOKE_BHV_TEXANIM, EFC_SMOKE_FLAG_RESIST | EFC_SMOKE_FLAG_RAND_ROT, PTCL_FLAG_ZSORT, 900,
       1, 100, 15, 121, 0.1f, 0},
      {EFC_SMOKE_TYPE_CHMFIRE, SMOKE_BHV_TEXANIM, bbd1, PTCL_FLAG_ADDITIVE | PTCL_FLAG_ZSORT, 21, 0, 21, 16, 21, 1,
       EFC_TEXANIM_RANDOM_START},
      {EFC_SMOKE_TYPE_UNDCLD, SMOKE_BHV_TEXANIM, bbd3, nzl, 130, 0, 130, 16, 1, 1, 0},
      {EFC_SMOKE_TYPE_VAPOR2, SMOKE_BHV_MISSILE, EFC_SMOKE_FLAG_RAND_SCL, PTCL_FLAG_ZSORT, 20, 0, 300, 22, 1, 1, 0},
      {EFC_SMOKE_TYPE_EXPBSMK_AU, SMOKE_BHV_TEXANIM, EFC_SMOKE_FLAG_RESIST | EFC_SMOKE_FLAG_RAND_ROT, PTCL_FLAG_ZSORT,
       300, 1, 999, 16, 337, 1, 0},
      {EFC_SMOKE_TYPE_EXPFIRE_SAND, SMOKE_BHV_TEXANIM, bbd1, PTCL_FLAG_ADDITIVE | PTCL_FLAG_ZSORT, 90, 1, 10, 20, 90, 1,
       0},
      {EFC_SMOKE_TYPE_BURSTFIRE, SMOKE_BHV_TEXANIM, 0, PTCL_FLAG_ADDITIVE | PTCL_FLAG_ZSORT, 32, 1, 32, 21, 32, 1, 0},
      {EFC_SMOKE_TYPE_LANDSPARK, SMOKE_BHV_SPARK, EFC_SMOKE_FLAG_GRAVITY | EFC_SMOKE_FLAG_BLUR,
       PTCL_FLAG_ADDITIVE | PTCL_FLAG_ZSORT, 60, 1, 999, 24, 1, 1, 0},
      {EFC_SMOKE_TYPE_EXPBLGT2_B, SMOKE_BHV_TEXANIM, EFC_SMOKE_FLAG_RESIST,
       ptcl_flag_with_zbias(PTCL_FLAG_ADDITIVE, -4000), 90, 1, 20, 23, 1, 1, 0},
  };
  // Each check prints the type, since the loop would otherwise not tell which row failed.
  for (const RowCase& r : rows) {
    const EfcSmokeCommonProp* c = smoke_cmn(r.type);
    EXPECT_EQ(smoke_behaviour(r.type), r.behav) << r.type;
    EXPECT_EQ(c->flag.w, r.flag) << r.type;
    EXPECT_EQ(c->ptcl_flag, r.ptcl) << r.type;
    EXPECT_EQ(c->life, r.life) << r.type;
    EXPECT_EQ(c->life_all, r.life_all) << r.type;
    EXPECT_EQ(smk_max_of(r.type), r.smk_max) << r.type;
    EXPECT_EQ(int(c->prio), r.prio) << r.type;
    EXPECT_EQ(c->num_tex, r.num_tex) << r.type;
    EXPECT_EQ(c->anim_speed, r.anim_speed) << r.type;
    EXPECT_EQ(c->anim_flag, r.anim) << r.type;
  }
}

TEST_F(Smoke, TheFullRecordsAreAsWritten) {
  // Each cast must match the behaviour of its type, as the table itself carries no type
  // information.
  const auto* msl = static_cast<const EfcSmokeMslProp*>(smoke_prop_tbl[EFC_SMOKE_TYPE_MSL]);
  EXPECT_EQ(msl->cmn_prop.texd[0], (SPR_EFFECT << 16) | 13);
  EXPECT_EQ(msl->cmn_prop.texd[1], (SPR_EFFECT << 16) | 351);
  EXPECT_EQ(msl->cmn_prop.tex[0][0], (SPR_EFFECT << 16) | 58);
  // Frames use consecutive sprites: frame 120 is 58 + 120 = 178.
  EXPECT_EQ(msl->cmn_prop.tex[0][120], (SPR_EFFECT << 16) | 178);
  EXPECT_EQ(msl->cmn_prop.tex[1][60], (SPR_EFFECT << 16) | 351);
  EXPECT_FLOAT_EQ(msl->cmn_prop.pertur[0], 0.03f);
  EXPECT_EQ(msl->intr_k, 6.0f);
  EXPECT_EQ(msl->smk_intr_d.min, 1.5f);
  EXPECT_EQ(msl->smk_intr_d.max, 100.0f);
  EXPECT_FLOAT_EQ(msl->smk_intr_m, 0.6f);
  EXPECT_EQ(msl->disap_k, 4.0f);
  EXPECT_EQ(msl->sust_color.a, 10.0f);
  EXPECT_EQ(msl->disa_frm, 90.0f);
  EXPECT_FLOAT_EQ(msl->smk_rot, 0.8f);
  EXPECT_EQ(msl->rand_scl_max, 2.0f);
  const auto* cm2 = static_cast<const EfcSmokeMslProp*>(smoke_prop_tbl[EFC_SMOKE_TYPE_MSL_CM2]);
  EXPECT_EQ(cm2->disap_k, 10.0f);
  const auto* v2 = static_cast<const EfcSmokeMslProp*>(smoke_prop_tbl[EFC_SMOKE_TYPE_VAPOR2]);
  EXPECT_FLOAT_EQ(v2->init_scale, 0.1f);
  EXPECT_EQ(v2->init_alpha, 100.0f);
  EXPECT_EQ(v2->disap_k, 6.0f);
  const auto* n = static_cast<const EfcSmokeNmlProp*>(smoke_prop_tbl[EFC_SMOKE_TYPE_NORMAL00]);
  EXPECT_FLOAT_EQ(n->base_color.r, -0.4f);
  EXPECT_EQ(n->init_alpha_add, 12.0f);
  EXPECT_EQ(n->disa_alpha_add, -8.0f);
  EXPECT_FLOAT_EQ(n->disa_scl_add, 0.3f);
  const auto* sh = static_cast<const EfcSmokeShimProp*>(smoke_prop_tbl[EFC_SMOKE_TYPE_SHIM_BOOST]);
  EXPECT_EQ(sh->cmn_prop.texd[0], (SPR_EFFECT << 16) | 116);
  EXPECT_EQ(sh->dist_max, 4.0f);
  EXPECT_FLOAT_EQ(sh->dist_speed, 0.1f);
  const auto* stg = static_cast<const EfcSmokeShimProp*>(smoke_prop_tbl[EFC_SMOKE_TYPE_SHIM_STG_VLC]);
  EXPECT_EQ(stg->flag, EFC_SMOKE_SHIM_SIN);
  EXPECT_EQ(stg->init_scale, 8000.0f);
  EXPECT_FLOAT_EQ(stg->dist_max, 1.4f);
  const auto* va = static_cast<const EfcSmokeNmlProp*>(smoke_prop_tbl[EFC_SMOKE_TYPE_VAPOR]);
  EXPECT_FLOAT_EQ(va->init_scale, 0.03f);
  EXPECT_EQ(va->init_alpha, 128.0f);
  EXPECT_FLOAT_EQ(va->init_tv, 0.05f);
  const auto* br = static_cast<const EfcSmokeNmlProp*>(smoke_prop_tbl[EFC_SMOKE_TYPE_BLUR_RED]);
  EXPECT_FLOAT_EQ(br->init_tv, 0.5f);
  EXPECT_EQ(br->init_alpha_add, -25.0f);
  const auto* sp = static_cast<const EfcSmokeSparkProp*>(smoke_prop_tbl[EFC_SMOKE_TYPE_SPARK_BLUR]);
  EXPECT_EQ(sp->wait, 5.0f);
  EXPECT_FLOAT_EQ(sp->sust_mov, 0.5f);
  EXPECT_FLOAT_EQ(sp->sust_color.g, 0.2f);
  const auto* ls = static_cast<const EfcSmokeSparkProp*>(smoke_prop_tbl[EFC_SMOKE_TYPE_LANDSPARK]);
  EXPECT_EQ(ls->flag, EFC_SMOKE_SPARK_BOUNCE_Y);
  EXPECT_FLOAT_EQ(ls->k, 0.95f);
  const auto* ex = static_cast<const EfcSmokeTexanimProp*>(smoke_prop_tbl[EFC_SMOKE_TYPE_EXPFIRE]);
  EXPECT_EQ(ex->cmn_prop.ratio, 20.0f);
  EXPECT_EQ(ex->cmn_prop.tex[0][0], (SPR_EFFECT << 16) | 18);
  EXPECT_EQ(ex->cmn_prop.tex[0][1], (SPR_EFFECT << 16) | 18);  // two frames a sprite
  // With two frames to a sprite, frame 63 uses 18 + 63 / 2 = 49 in integer division.
  EXPECT_EQ(ex->cmn_prop.tex[0][63], (SPR_EFFECT << 16) | 49);
  EXPECT_EQ(ex->init_scale_x, 16.0f);
  EXPECT_FLOAT_EQ(ex->init_scl_x_add, 0.9f);
  EXPECT_FLOAT_EQ(ex->rot_z, 0.005f);
}

// Sizes over a whole life of the generated texture animations: a long life
// grows no more than the explosion does over its own, and the deck steam
// stays steam-sized (grown like an explosion it wrapped the carrier in cloud
// and a cut-scene fell to one frame a second).
float texanim_final_size(const EfcSmokeTexanimProp& p) {
  const float life = p.cmn_prop.life;
  // The three values are end frames counted from birth, not durations, and are cut off at the
  // life. With life 30 and ends at 10, 50 and 80 they become 10, 30 and 30: ten frames of the
  // first growth rate, twenty of the second and none of the third.
  const float a = std::min(p.init_frm, life), b = std::min(p.sust_frm, life), c = std::min(p.disa_frm, life);
  return p.init_scale_x + p.init_scl_x_add * a + p.sust_scl_x_add * (b - a) + p.disa_scl_x_add * (c - b);
}

TEST_F(Smoke, GeneratedTextureAnimationsGrowNoMoreThanTheExplosion) {
  const auto* fire = static_cast<const EfcSmokeTexanimProp*>(smoke_prop_tbl[EFC_SMOKE_TYPE_EXPFIRE]);
  const float fire_final = texanim_final_size(*fire);
  for (int t = 0; t < EFC_SMOKE_TYPE_MAX; ++t) {
    if (smoke_behaviour(EfcSmokeType(t)) != SMOKE_BHV_TEXANIM) continue;
    const auto* p = static_cast<const EfcSmokeTexanimProp*>(smoke_prop_tbl[t]);
    // The one percent margin absorbs rounding, which also matters when the explosion is compared
    // with itself.
    EXPECT_LE(texanim_final_size(*p), fire_final * 1.01f) << t;
    // The fade may not take away more alpha than the particle started with. From 100, a rate of
    // -10 over 10 frames just passes and -11 does not.
    EXPECT_GE(p->disa_alpha_add * (p->disa_frm - p->sust_frm), -p->init_alpha - 0.01f) << t;
  }
  // The steam types get a much tighter, absolute limit on size and must also start fainter than
  // 128.
  for (EfcSmokeType t : {EFC_SMOKE_TYPE_CATSMK, EFC_SMOKE_TYPE_CATSMK2}) {
    const auto* p = static_cast<const EfcSmokeTexanimProp*>(smoke_prop_tbl[t]);
    EXPECT_LE(texanim_final_size(*p), 6.0f) << t;
    EXPECT_LT(p->init_alpha, 128.0f) << t;
  }
}

// ---- A pool that cannot be had.

TEST_F(Smoke, WithoutItsPoolSmokeIsOffAndEveryCreateIsNull) {
  // The fixture has already started the effect task, so the task system is torn down and set up
  // again to make the pool allocation happen once more.
  dest_task();
  init_task(nullptr, nullptr);
  // Has to come before entry_task_effect, where the allocation is attempted.
  efc_smoke_fail_next_alloc(true);
  testing::internal::CaptureStderr();
  // Losing the pool turns off smoke alone; the effect task itself must still start.
  ASSERT_NE(entry_task_effect(0), nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("smoke"), std::string::npos);
  EXPECT_FALSE(efc_smoke_is_on());
  const Vector3f pos(0, 0, -10);
  const EfcSmokeParam p{&pos, nullptr, nullptr, nullptr, nullptr, {0}};
  for (int t = 0; t < EFC_SMOKE_TYPE_MAX; ++t) EXPECT_FALSE(efc_smoke_create(EfcSmokeType(t), EFC_RELMAT_NONE, &p));
  EXPECT_FALSE(efc_smoke_create(EFC_SMOKE_TYPE_CHMSMK, EFC_RELMAT_NONE, &p, 4));
  // Control passes and the delete-all call must also cope with the pool being absent.
  passes(2);
  efc_smoke_delete_all();
  EXPECT_EQ(efc_get_work()->list_count, 0);
}

}  // namespace
