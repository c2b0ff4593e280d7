// The aircraft effects against a recorder of the effect service's calls.
#include <cmath>
#include <map>
#include <vector>

#include "aircraft_env.h"
#include "player/aircraft_effect.h"

using namespace actest;

namespace {

// One value for each kind of service call that is logged. A soft and an immediate deletion have
// separate values, since the tests tell them apart.
enum Op {
  kCreate,
  kUpdate,
  kDelete,
  kDeleteImm,
  kSetCb,
  kSetAlpha,
  kInertia,
  kBoost,
  kEmyBoost,
  kSplash,
  kOsoMat,
  kMslFire,
  kMuzzle,
  kParam,
  kClose,
  kImpact,
  kExplosion,
  kLight,
  kPush,
  kPop,
};

// One logged call. Fields are shared between kinds: ip holds the priority of a kOsoMat, the stage
// of a kExplosion and the first integer of a kParam. In alpha and fp, -1 marks a value that an
// update did not pass or the recorder did not read.
struct Call {
  Op op;
  int type;  // smoke, impact or explosion type, oso name, light type
  u32 h;
  float alpha;
  Vector3f pos;
  Matrix4f mat;
  int ip;
  float fp[3];
};

// The log together with the answers the recorder gives: a test sets the level, time zone, camera
// or cut-scene here and then runs a frame. Handles count up from 100, so no two creations share an
// id and none is null.
struct World {
  std::vector<Call> calls;
  std::map<u32, std::pair<void (*)(void*), void*>> callbacks;
  u32 next = 100;
  bool cutscene = false;
  ScnEnvTimezone tz = SCN_ENV_TIMEZONE_DAY;
  ACLOD lod = ACLOD_L;
  bool hd = false;
  bool refuse = false;  // creators fail
  Vector3f eye{0, 0, 0};
  Matrix4f view = Matrix4f().setIdentity();
  // Camera pushes minus pops; 0 after a frame means that they balance.
  int depth = 0;
};
// Global because the recorder's functions capture nothing and have no other way to the state.
World w;

// The reference is good only until the next call is logged, since the vector may move its
// elements. Callers fill in the extra fields at once.
Call& rec(Op op, int type = 0, u32 h = 0) {
  Call c{};
  c.op = op, c.type = type, c.h = h;
  c.mat.setIdentity();
  w.calls.push_back(c);
  return w.calls.back();
}
// Gives a null handle while refuse is set. The attempt is still logged, so count() includes
// refused creations.
EfHd make() { return w.refuse ? EfHd() : EfHd(w.next++); }

// The entries are matched by position, so their order must follow the members of AcEfcEnv. Nearly
// all of them log or answer from the world; the bullet attributes come from the real function.
const AcEfcEnv kRecorder = {
    [](EfcSmokeType t, EfcRelMatIndex, const EfcSmokeParam* p) {
      const EfHd h = make();
      Call& c = rec(kCreate, t, h.id);
      // The parameters are optional pointers. What was not passed stays at the zero or identity
      // that rec() put there.
      if (p->alpha) c.alpha = *p->alpha;
      if (p->pos) c.pos = *p->pos;
      if (p->mat) c.mat = *p->mat;
      return h;
    },
    [](EfHd h, const EfcSmokeParam* p) {
      Call& c = rec(kUpdate, 0, h.id);
      c.alpha = p->alpha ? *p->alpha : -1;
      if (p->pos) c.pos = *p->pos;
      return true;
    },
    [](EfHd h, bool imm) {
      rec(imm ? kDeleteImm : kDelete, 0, h.id);
      return true;
    },
    [](EfHd h, void (*f)(void*), void* a) {
      rec(kSetCb, 0, h.id);
      // Keeps the function with its argument, so a test can play the end of a trail by calling it.
      w.callbacks[h.id] = {f, a};
    },
    [](EfHd h, float a) { rec(kSetAlpha, 0, h.id).alpha = a; },
    [](EfHd h, const Vector3f* v) {
      rec(kInertia, 0, h.id).pos = *v;
      return true;
    },
    [](const Matrix4f&, float, const float*, const float*) {
      const EfHd h = make();
      rec(kBoost, 0, h.id);
      return h;
    },
    [](const Matrix4f&, const float*, const float*) {
      const EfHd h = make();
      rec(kEmyBoost, 0, h.id);
      return h;
    },
    [](const Matrix4f&, float, bool) {
      const EfHd h = make();
      rec(kSplash, 0, h.id);
      return h;
    },
    [](OSONAME oso, const Matrix4f* m, const EfcOsoFlag*, ObjPriority prio) {
      const EfHd h = make();
      Call& c = rec(kOsoMat, int(oso), h.id);
      c.ip = prio, c.mat = *m;
      return h;
    },
    [](OSONAME oso, OSONAME, const Vector3f&, const Vector3f&, const Vector3f&, float a) {
      const EfHd h = make();
      rec(kMslFire, int(oso), h.id).alpha = a;
      return h;
    },
    [](const Matrix4f* m, const Vector3f* ofs, float) {
      const EfHd h = make();
      Call& c = rec(kMuzzle, 0, h.id);
      c.mat = *m, c.pos = *ofs;
      return h;
    },
    [](EfHd h, int* ip, float* fp, Matrix4f* mp) {
      Call& c = rec(kParam, 0, h.id);
      c.ip = ip ? *ip : -1;
      // Only a boost flame takes three values.
      bool boost = false;
      // Looks through the log for the creation of this handle. After a test clears the log the
      // flame is no longer known, and the second and third values read -1.
      for (const Call& k : w.calls) boost = boost || (k.op == kBoost && k.h == h.id);
      // Other effects may pass a pointer to a single float, so reading three from them could run
      // past its end.
      for (int i = 0; i < 3; ++i) c.fp[i] = fp && (i == 0 || boost) ? fp[i] : -1;
      if (mp) c.mat = *mp;
    },
    [](EfHd& h) {
      // Only a live handle is logged, so the count of kClose is the count of effects really
      // closed. The caller's handle is cleared either way.
      if (h) rec(kClose, 0, h.id);
      h = nullptr;
    },
    [](EfcImpactType t, const EfcImpactParam& p, EfHd* hd) {
      const EfHd h = make();
      Call& c = rec(kImpact, t, h.id);
      if (p.pos) c.pos = *p.pos;
      *hd = h;
    },
    [](EfcExplosionType t, Vector3f* pos, Vector3f*, Matrix4f*, BaseRelmoveStage stage) {
      Call& c = rec(kExplosion, t);
      c.pos = *pos, c.ip = stage;
      return EfHd();
    },
    [](int type, const Point3f* p) { rec(kLight, type).pos.set(*p); },
    [](int) {
      ++w.depth;
      rec(kPush);
      return true;
    },
    []() {
      --w.depth;
      rec(kPop);
      return true;
    },
    [](Matrix4f* m) { return &(*m = w.view); },
    [](Vector3f* p) { return &(*p = w.eye); },
    []() { return w.cutscene; },
    []() { return w.tz; },
    []() { return 0.75f; },
    []() { return w.hd; },
    [](ACID, const Vector3f&) { return w.lod; },
    [](BaseRelmoveKind kind, Vector3f* s) { s->set(float(kind), 2, 3); },
    get_bullet_attribute,
    []() { return 1.0f; },
};

int count(Op op, int type = -1) {
  int n = 0;
  // A negative type matches any type. The comparison adds 1 or 0.
  for (const Call& c : w.calls) n += c.op == op && (type < 0 || c.type == type);
  return n;
}

// Runs ctrl_effect() by itself on aircraft of the base fixture, with one state that the tests
// adjust between frames.
class AircraftEffect : public AircraftEnv {
 protected:
  void SetUp() override {
    AircraftEnv::SetUp();
    // Drops the log, callbacks and settings of the test before. It comes after the base set-up, so
    // each test starts with an empty log.
    w = World{};
    set_ac_efc_env(&kRecorder);
    // The neutral state: displayed, at the origin, flying along -z at half speed with full vital.
    // Being level and unhurt, it gives no trail and no damage smoke.
    st_.flag = ACST_DISPLAY;
    st_.mat.setIdentity();
    st_.base_mat.setIdentity();
    st_.vel.set(0, 0, -1);
    st_.vital_ratio = 1;
    st_.speed_ratio = 0.5f;
  }
  void TearDown() override {
    // The objects still hold the recorder's handles; without an effect task
    // their closing touches nothing.
    set_ac_efc_env(nullptr);
    AircraftEnv::TearDown();
  }
  AirCraft* object(ACID acid, u32 attr) { return get_aircraft(AircraftEnv::make(acid, attr)); }
  // An enemy of the four-each type at vital 0.6 after its first frame of
  // damage smoke; null when it cannot be made.
  AirCraft* smoking_enemy();
  void frames(AirCraft* ac, int n) {
    // Calls the effect step directly, not ctrl_aircraft(). What the rest of the control would do,
    // such as moving the wing, does not happen unless the test does it.
    for (int i = 0; i < n; ++i) ctrl_effect(ac, &st_);
  }
  AcState st_;
};

// The level decides what an enemy shows: L all three effects, M no shimmer, S and Z none. In a
// cut-scene the S level shows all three again.
TEST_F(AircraftEffect, DistantEnemiesAreThinnedOutsideCutScenes) {
  struct Case {
    ACLOD lod;
    bool cutscene;
    bool flame, vapour, shimmer;
  } cases[] = {
      {ACLOD_L, false, true, true, true},    {ACLOD_M, false, true, true, false},
      {ACLOD_S, false, false, false, false}, {ACLOD_Z, false, false, false, false},
      {ACLOD_S, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "lod " << c.lod << " scene " << c.cutscene);
    // A new aircraft for each case, as handles left from the last one would hide the creations
    // being counted.
    AirCraft* ac = object(ACID_F4E, ACATTR_ENEMY);
    ASSERT_TRUE(ac && ac->efc && ac->efc->boost && ac->efc->vapor);
    w.calls.clear();
    w.lod = c.lod, w.cutscene = c.cutscene;
    st_.rot.set(0, 0, 0.2f);  // banked, for the scripted form of the trail
    // The thinning must work for the frame only. If it cleared bits in the object, the effects
    // would stay off when the enemy came near again.
    const u32 attr = ac->attr;
    ctrl_effect(ac, &st_);
    EXPECT_EQ(ac->attr, attr);
    EXPECT_EQ(count(kEmyBoost) > 0, c.flame);
    // Inside a cut-scene an enemy's trail is the scripted form.
    EXPECT_EQ(count(kCreate, c.cutscene ? EFC_SMOKE_TYPE_VAPOR2 : EFC_SMOKE_TYPE_VAPOR_ENMY) > 0, c.vapour);
    EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_SHIM_BOOST) > 0, c.shimmer);
  }
}

TEST_F(AircraftEffect, PlayerVapourFollowsBankAndPitch) {
  AirCraft* ac = object(ACID_F14D, ACATTR_PLAYER);
  ASSERT_TRUE(ac);
  // A bank of -0.09 with a pitch of 0.05 is still too little for a trail. A bank of 0.12 starts
  // both, and the second frame must not create them again.
  st_.rot.set(0.05f, 0, -0.09f);
  frames(ac, 3);
  EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_VAPOR2), 0);
  st_.rot.set(0, 0, 0.12f);
  frames(ac, 2);
  EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_VAPOR2), 2);
  ASSERT_TRUE(ac->efhd_vapor[0] && ac->efhd_vapor[1]);
  // The callback's argument is the address of the aircraft's own slot, which is how the end of a
  // trail can clear the handle there.
  EXPECT_EQ(w.callbacks[ac->efhd_vapor[0].id].second, &ac->efhd_vapor[0]);
  EXPECT_EQ(w.callbacks[ac->efhd_vapor[1].id].second, &ac->efhd_vapor[1]);
  // Pitch alone keeps them going.
  st_.rot.set(-0.3f, 0, 0);
  w.calls.clear();
  ctrl_effect(ac, &st_);
  // Counts only the updates of the two trails, since other effects are updated in the same frame.
  int trail_updates = 0;
  for (const Call& c : w.calls)
    trail_updates += c.op == kUpdate && (c.h == ac->efhd_vapor[0].id || c.h == ac->efhd_vapor[1].id);
  EXPECT_EQ(trail_updates, 2);
  EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_VAPOR2), 0);
  // Level flight: soft deletion; the trail's end frees the slot.
  st_.rot.set(0, 0, 0);
  w.calls.clear();
  ctrl_effect(ac, &st_);
  // After a soft deletion the trail is still fading, so both slots keep their handles until the
  // callback runs.
  EXPECT_EQ(count(kDelete), 2);
  EXPECT_EQ(count(kDeleteImm), 0);
  ASSERT_TRUE(ac->efhd_vapor[0] && ac->efhd_vapor[1]);
  for (int i = 0; i < 2; ++i) {
    // Stands in for the service reporting the end of each trail. Only this clears the slots.
    const auto cb = w.callbacks[ac->efhd_vapor[i].id];
    cb.first(cb.second);
  }
  EXPECT_FALSE(ac->efhd_vapor[0]);
  EXPECT_FALSE(ac->efhd_vapor[1]);
}

TEST_F(AircraftEffect, VapourPointsRideTheSweptWing) {
  AirCraft* ac = object(ACID_F14D, ACATTR_PLAYER);
  ASSERT_TRUE(ac);
  st_.rot.set(0, 0, 0.5f);
  ac->wing_ang = 0;
  ctrl_effect(ac, &st_);
  std::vector<Vector3f> open, swept;
  for (const Call& c : w.calls)
    if (c.op == kCreate && c.type == EFC_SMOKE_TYPE_VAPOR2) open.push_back(c.pos);
  ASSERT_EQ(open.size(), 2u);
  // Clearing the slots makes the next frame create the trails anew, so both sets of points can be
  // read from creations.
  for (EfHd& h : ac->efhd_vapor) h = nullptr;
  w.calls.clear();
  ac->wing_ang = 60;
  ctrl_effect(ac, &st_);
  for (const Call& c : w.calls)
    if (c.op == kCreate && c.type == EFC_SMOKE_TYPE_VAPOR2) swept.push_back(c.pos);
  ASSERT_EQ(swept.size(), 2u);
  // Swept back: the tips come in towards the body and move aft (+z), mirrored.
  EXPECT_LT(std::fabs(swept[0].x), std::fabs(open[0].x));
  // The body's aft is +z, so a larger z means that the tip moved back. The pair must stay
  // mirrored: x with opposite signs, z equal.
  EXPECT_GT(swept[0].z, open[0].z);
  EXPECT_NEAR(swept[0].x, -swept[1].x, 1e-3f);
  EXPECT_NEAR(swept[0].z, swept[1].z, 1e-3f);
}

// The ratio moves by a tenth a frame upwards and a hundredth downwards. After 9 frames it is still
// below 1 and after 10 exactly 1, so it must be held at the limit; the same goes for 0 after 100
// frames.
TEST_F(AircraftEffect, BoostRatioTakesTenFramesUpAndHundredDown) {
  AirCraft* ac = object(ACID_F14D, ACATTR_PLAYER);
  ASSERT_TRUE(ac);
  st_.flag |= ACST_BOOST;
  frames(ac, 9);
  EXPECT_LT(ac->boost_ratio, 1.0f);
  frames(ac, 1);
  EXPECT_EQ(ac->boost_ratio, 1.0f);
  st_.flag &= ~ACST_BOOST;
  frames(ac, 99);
  EXPECT_GT(ac->boost_ratio, 0.0f);
  frames(ac, 1);
  EXPECT_EQ(ac->boost_ratio, 0.0f);
  // Two flames made once, each updated every frame with its level.
  EXPECT_EQ(count(kBoost), 2);
  // Ends as the last update of the first flame, from the frame in which the ratio reached 0. The
  // log has not been cleared since the flame was made, which the recorder needs to read all three
  // values.
  const Call* last = nullptr;
  for (const Call& c : w.calls)
    if (c.op == kParam && c.h == ac->efhd_boost[0].id) last = &c;
  ASSERT_TRUE(last);
  EXPECT_EQ(last->ip, 1);
  EXPECT_FLOAT_EQ(last->fp[0], 0.5f);
  EXPECT_FLOAT_EQ(last->fp[1], 1.0f);
  // A fifth of the first value: 0.5 * 0.2 is 0.1.
  EXPECT_FLOAT_EQ(last->fp[2], 0.5f * 0.2f);
  // Switched off: the flames close and the ratio is cleared.
  ac->boost_ratio = 0.7f;
  // With the bit gone the ratio drops from 0.7 to 0 in one frame, not by a hundredth at a time as
  // when boost ends.
  ac->attr &= ~ACATTR_EFCT_BOOST;
  w.calls.clear();
  ctrl_effect(ac, &st_);
  EXPECT_EQ(count(kClose), 2);
  EXPECT_EQ(ac->boost_ratio, 0.0f);
}

// The alpha goes up and down like a triangle, 20 frames each way. It is exactly 1 after frame 20,
// exactly 0 after frame 40, and rises again in frame 41.
TEST_F(AircraftEffect, BlinkingLightRisesInTwentyFrames) {
  AirCraft* ac = object(ACID_F14D, ACATTR_PLAYER);
  ASSERT_TRUE(ac);
  frames(ac, 19);
  EXPECT_LT(ac->light_alpha, 1.0f);
  frames(ac, 1);
  EXPECT_EQ(ac->light_alpha, 1.0f);
  frames(ac, 20);
  EXPECT_EQ(ac->light_alpha, 0.0f);
  frames(ac, 1);
  EXPECT_GT(ac->light_alpha, 0.0f);
}

TEST_F(AircraftEffect, TimeZoneChangeRecreatesEveryLightWithItsNewType) {
  AirCraft* ac = object(ACID_F14D, ACATTR_PLAYER);
  ASSERT_TRUE(ac);
  frames(ac, 2);
  // Five red, four green and one white make ten lights. Two frames have run, so the counts also
  // show that a light is created once and then kept.
  EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_POINT_RED_D), 5);
  EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_POINT_GREEN_D), 4);
  EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_POINT_WHITE_D), 1);
  w.calls.clear();
  w.tz = SCN_ENV_TIMEZONE_NIGHT;
  ctrl_effect(ac, &st_);
  // All ten go at once and are replaced in the same frame, so no frame is without lights. The
  // counts by colour stay the same; only the types change.
  EXPECT_EQ(count(kDeleteImm), 10);
  EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_POINT_RED), 5);
  EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_POINT_GREEN), 4);
  EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_POINT_WHITE), 1);
  EXPECT_EQ(ac->cur_tz, SCN_ENV_TIMEZONE_NIGHT);
  // The player's glows need the glow bit: none here.
  EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_BLUR_RED), 0);
}

TEST_F(AircraftEffect, GlowsAtNightPopEveryCameraPush) {
  AirCraft* ac = object(ACID_F14D, ACATTR_PLAYER | ACATTR_EFCT_LIGHT_B);
  ASSERT_TRUE(ac);
  w.tz = SCN_ENV_TIMEZONE_NIGHT;
  frames(ac, 50);
  // The glows work inside a pushed camera. A way out of that code without its pop would add up
  // over 50 frames, while a balanced one leaves 0.
  EXPECT_EQ(w.depth, 0);
  EXPECT_EQ(count(kPush), count(kPop));
  EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_BLUR_RED), 5);
  EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_BLUR_GREEN), 4);
  EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_BLUR_WHITE), 1);
  // By day the glows go at once.
  w.calls.clear();
  w.tz = SCN_ENV_TIMEZONE_TWILIGHT;
  ctrl_effect(ac, &st_);
  // Ten glows, and the ten lights that are recreated because the time zone changed.
  EXPECT_EQ(count(kDeleteImm), 20);
}

// Places the camera 100 units from one light, first on the side it shines to and then on the
// opposite side. The alpha at creation must be 1 and then 0.
TEST_F(AircraftEffect, DirectionalLightFadesAwayFromTheCamera) {
  AirCraft* ac = object(ACID_F14D, ACATTR_PLAYER);
  ASSERT_TRUE(ac);
  const AcEfcPntCol& nose = ac->efc->light[ACEFCLGT_NOSE];
  // The two checks on type make sure that the table still has a light of each sort, and that the
  // one measured is directional.
  ASSERT_EQ(nose.type, 0);
  const AcEfcPntCol& ul = ac->efc->light[ACEFCLGT_BODY_UL];
  ASSERT_NE(ul.type, 0);
  struct Case {
    Vector3f eye_dir;  // from the light
    float alpha;
  } cases[] = {{Vector3f(-2, 4, -1), 1.0f}, {Vector3f(2, -4, 1), 0.0f}};
  for (const Case& c : cases) {
    // The alpha is read from a creation, so the lights have to be made again for each camera
    // position.
    for (EfHd& h : ac->efhd_light) h = nullptr;
    Vector3f d = c.eye_dir;
    d.normalize();
    w.eye.set(ul.x + d.x * 100, ul.y + d.y * 100, ul.z + d.z * 100);
    w.calls.clear();
    ctrl_effect(ac, &st_);
    const Call* made = nullptr;
    int seen = 0;
    // The log does not name the light, so it is found by counting: the creation at
    // ACEFCLGT_BODY_UL + 1 is taken as that light's. This holds only while lights are created in
    // table order and no other logged type reaches the first point type.
    for (const Call& k : w.calls)
      if (k.op == kCreate && k.type >= EFC_SMOKE_TYPE_POINT_RED_D && ++seen == ACEFCLGT_BODY_UL + 1)
        made = &k;
    ASSERT_TRUE(made);
    EXPECT_NEAR(made->alpha, c.alpha, 1e-4f);
  }
}

// A type with four fire and four smoke points.
const AcEfcPntDmg kFourEach[] = {
    {0, ACEFCDMG_FIRE, {0, 0, 0}, {0, 1, 0}},  {0, ACEFCDMG_SMOKE, {1, 0, 0}, {0, 1, 0}},
    {0, ACEFCDMG_FIRE, {2, 0, 0}, {0, 1, 0}},  {0, ACEFCDMG_SMOKE, {3, 0, 0}, {0, 1, 0}},
    {0, ACEFCDMG_FIRE, {4, 0, 0}, {0, 1, 0}},  {0, ACEFCDMG_SMOKE, {5, 0, 0}, {0, 1, 0}},
    {0, ACEFCDMG_FIRE, {6, 0, 0}, {0, 1, 0}},  {0, ACEFCDMG_SMOKE, {7, 0, 0}, {0, 1, 0}},
    {1, ACEFCDMG_SPARK, {0, 0, 0}, {0, 1, 0}}, {-1, 0, {0, 0, 0}, {0, 0, 0}},
};
// The other tables are null, so nothing but the damage points comes from this set.
const AcEfc kFourEachEfc = {nullptr, nullptr, nullptr, nullptr, kFourEach, nullptr};

// The lower the vital, the more points burn: none at 1.0, then 1 at 0.8, 2 at 0.6, 3 at 0.4 and
// all 4 at 0.1. At 0 it stays 4, as there are no more points. Three frames must not create any of
// them twice.
TEST_F(AircraftEffect, VitalLimitsTheEnemysFiresAndSmokes) {
  struct Case {
    float vital;
    int shown;
  } cases[] = {{1.0f, 0}, {0.8f, 1}, {0.6f, 2}, {0.4f, 3}, {0.1f, 4}, {0.0f, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vital);
    AirCraft* ac = object(ACID_F4E, ACATTR_ENEMY);
    ASSERT_TRUE(ac);
    // Swapped in before the first effect frame, so no damage effect has yet been made from the
    // type's own table.
    ac->efc = &kFourEachEfc;
    st_.vital_ratio = c.vital;
    w.calls.clear();
    frames(ac, 3);
    EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_DMGFIRE), c.shown);
    EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_DMGSMK), c.shown);
    EXPECT_EQ(ac->nb_dmg_pnt, c.shown);
  }
}

AirCraft* AircraftEffect::smoking_enemy() {
  AirCraft* ac = object(ACID_F4E, ACATTR_ENEMY);
  if (!ac) return nullptr;
  ac->efc = &kFourEachEfc;
  st_.vital_ratio = 0.6f;
  // One frame at 0.6 is enough for two fires and two smokes, four handles in all.
  ctrl_effect(ac, &st_);
  return ac;
}

TEST_F(AircraftEffect, DamageSmokesGoSoftlyWhenDisabled) {
  AirCraft* ac = smoking_enemy();
  ASSERT_TRUE(ac);
  st_.flag |= ACST_DMGSMK_DISABLE;
  w.calls.clear();
  frames(ac, 2);
  // Two fires and two smokes, each deleted once although two frames run, and none by the immediate
  // form.
  EXPECT_EQ(count(kDelete), 4);
  EXPECT_EQ(count(kCreate), 0);
}

TEST_F(AircraftEffect, AReenteringChaserShowsNoDamage) {
  AirCraft* ac = smoking_enemy();
  ASSERT_TRUE(ac);
  ASSERT_EQ(count(kCreate, EFC_SMOKE_TYPE_DMGSMK), 2);
  st_.flag |= ACST_REENT_NODMG;
  w.calls.clear();
  frames(ac, 2);
  EXPECT_EQ(count(kCreate), 0);
  // The flag has to empty the slots as well as stop new creations.
  for (const EfHd& h : ac->efhd_dmg) EXPECT_FALSE(h);
  st_.flag &= ~ACST_REENT_NODMG;  // the first hit clears it
  frames(ac, 1);
  // The vital is still 0.6, so both smokes return in the first frame without the flag.
  EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_DMGSMK), 2);
}

// Three points handed in leave 2, 1 and 0 after the following frames. A fourth frame must leave
// the count at 0 and not take it below.
TEST_F(AircraftEffect, HandedInDamagePointsAreConsumedOneAFrame) {
  AcHd hd = AircraftEnv::make(ACID_F4E, ACATTR_ENEMY);
  AirCraft* ac = get_aircraft(hd);
  ASSERT_TRUE(ac);
  ac->efc = &kFourEachEfc;
  const Vector3f pts[3] = {Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(3, 0, 0)};
  ASSERT_EQ(set_ac_dmg_pnt(hd, pts, 3), 3);
  for (int left = 2; left >= 0; --left) {
    ctrl_effect(ac, &st_);
    EXPECT_EQ(ac->nb_set_dmg_pnt, left);
  }
  // The first point was placed at full vital: one fire and one smoke.
  EXPECT_GE(count(kCreate, EFC_SMOKE_TYPE_DMGFIRE), 1);
  ctrl_effect(ac, &st_);
  EXPECT_EQ(ac->nb_set_dmg_pnt, 0);
}

// The effect depends on who was hit and by what kind. Kinds without an entry for that side, and
// numbers outside the table such as -1, 15 and 99, must give no impact at all.
TEST_F(AircraftEffect, ImpactFollowsTheBulletKind) {
  struct Case {
    u32 attr;
    i32 kind;
    int impact;  // -1 none
  } cases[] = {
      {ACATTR_ENEMY, BLT_KIND_VULCAN_UMI, EFC_IMPACT_TYPE_SPARK02},
      {ACATTR_ENEMY, BLT_KIND_VULCAN_AUTH, EFC_IMPACT_TYPE_SAND00},
      {ACATTR_ENEMY, BLT_KIND_VULCAN_EMY, -1},
      {ACATTR_ENEMY, 15, -1},
      {ACATTR_ENEMY, -1, -1},
      {ACATTR_PLAYER, BLT_KIND_VULCAN_EMY, EFC_IMPACT_TYPE_SPARK01},
      {ACATTR_PLAYER, BLT_KIND_MISSILE, -1},
      {ACATTR_PLAYER, 99, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.attr << " kind " << c.kind);
    AirCraft* ac = object(c.attr == ACATTR_ENEMY ? ACID_F4E : ACID_F14D, c.attr);
    ASSERT_TRUE(ac);
    st_.flag = ACST_DISPLAY | ACST_IS_HIT_BULLET;
    st_.hit_bullet_kind = c.kind;
    st_.hit_bullet_gpos.set(0, 1, -2);
    w.calls.clear();
    ctrl_effect(ac, &st_);
    if (c.impact < 0) {
      EXPECT_EQ(count(kImpact), 0);
    } else {
      EXPECT_GE(count(kImpact, c.impact), 1);
      // All impacts logged are of the expected type, so no second kind came along with it.
      EXPECT_EQ(count(kImpact), count(kImpact, c.impact));
    }
  }
}

TEST_F(AircraftEffect, PlayerHitByAMissileSparksSmokesAndExplodes) {
  AirCraft* ac = object(ACID_F14D, ACATTR_PLAYER);
  ASSERT_TRUE(ac);
  st_.flag = ACST_DISPLAY | ACST_IS_HIT_BULLET | ACST_HITSMK;
  st_.hit_bullet_kind = BLT_KIND_MISSILE_EMY_UMI;
  st_.pos.set(0, 0, -50);
  ctrl_effect(ac, &st_);
  EXPECT_EQ(count(kImpact, EFC_IMPACT_TYPE_SPARK01), 1);
  EXPECT_EQ(count(kExplosion, EFC_EXPLOSION_TYPE_EXP4), 1);
  EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_DMGSMK), 1);
  EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_DMGFIRE), 1);
  // The smoke gets 20 frames and the fire 30. The frame counts further down follow from these two.
  EXPECT_EQ(ac->hitsmk_cnt, 20.0f);
  EXPECT_EQ(ac->hitfire_cnt, 30.0f);
  // Between hits the spark keeps emitting five frames, then stops.
  st_.flag = ACST_DISPLAY;
  w.calls.clear();
  frames(ac, 7);
  std::vector<int> modes;
  // Slot 2 holds the spark. The handle is noted before the frames run, to pick its updates out of
  // the log.
  const u32 spark = ac->efhd_dmg[2].id;
  for (const Call& c : w.calls)
    if (c.op == kParam && c.h == spark) modes.push_back(c.ip);
  // The first integer is 1 for the five frames that the spark still emits and 3 from the sixth on.
  EXPECT_EQ(modes, (std::vector<int>{1, 1, 1, 1, 1, 3, 3}));
  // The hit smoke runs out after 20 frames and goes softly.
  frames(ac, 13);
  EXPECT_FALSE(ac->efhd_dmg[6]);
  EXPECT_TRUE(ac->efhd_dmg[7]);
  frames(ac, 10);
  EXPECT_FALSE(ac->efhd_dmg[7]);
}

TEST_F(AircraftEffect, FieldHitSparksOnTheTouchingSide) {
  AirCraft* ac = object(ACID_F14D, ACATTR_PLAYER);
  ASSERT_TRUE(ac);
  // The direction number is also the index into the type's damage table and the slot of the
  // handle, so one value checks all three.
  for (int dir : {ACEFCDMG_FLD_F, ACEFCDMG_FLD_L, ACEFCDMG_FLD_R}) {
    SCOPED_TRACE(dir);
    // Empties the slots, so the spark found afterwards was made by this direction's hit.
    for (EfHd& h : ac->efhd_dmg) h = nullptr;
    st_.flag = ACST_DISPLAY | ACST_IS_HIT_FIELD;
    st_.hit_field_dir = dir;
    w.calls.clear();
    ctrl_effect(ac, &st_);
    ASSERT_EQ(count(kImpact, EFC_IMPACT_TYPE_SPARK01), 1);
    const AcEfcPntDmg& p = ac->efc->dmg[dir];
    ASSERT_EQ(p.type, dir);
    EXPECT_TRUE(ac->efhd_dmg[dir]);
    EXPECT_EQ(ac->dmg_keep[dir], 5);
  }
}

TEST_F(AircraftEffect, CruiseMissilePhaseOneReplacesFireAndDropsSmokes) {
  AirCraft* ac = object(ACID_CM, ACATTR_ENEMY | ACATTR_EFCT_FIRE);
  ASSERT_TRUE(ac && ac->efc && ac->efc->boost);
  frames(ac, 2);
  // The test sets the previous phase itself, as ctrl_effect() is called alone. The step below then
  // sees a change from the old phase to 1.
  ac->fire_phase_pre = ac->fire_phase;
  EXPECT_EQ(count(kOsoMat, 0x2280000), 1);
  EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_MSL_CM), 1);
  EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_MSL_CM3), 1);
  // The light is asked for in every frame and not kept like a handle: two frames, two calls.
  EXPECT_EQ(count(kLight, LETYPE_MISSILE), 2);
  for (const Call& c : w.calls)
    if (c.op == kOsoMat) {
      EXPECT_EQ(c.ip, 21);
    }
  const EfHd fire0 = ac->efhd_fire;
  w.calls.clear();
  ac->fire_phase = 1;
  ctrl_effect(ac, &st_);
  EXPECT_EQ(count(kOsoMat, 0x2290000), 1);
  EXPECT_FALSE(ac->efhd_smk);
  EXPECT_FALSE(ac->efhd_smk2);
  EXPECT_NE(ac->efhd_fire, fire0);
  // The old fire and both smokes. The new fire is created in the same frame, hence a different
  // handle.
  EXPECT_EQ(count(kClose), 3);
  EXPECT_EQ(count(kLight), 0);
  // Phase 2: the late trail with its own kind.
  ac->fire_phase_pre = 1;
  ac->fire_phase = 2;
  w.calls.clear();
  ctrl_effect(ac, &st_);
  EXPECT_EQ(count(kOsoMat, 0x2270000), 1);
  EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_MSL_CM2), 1);
  EXPECT_EQ(count(kInertia), 2);
  // Switched off: fire and smokes closed.
  ac->attr &= ~ACATTR_EFCT_FIRE;
  // The log is cleared, but the aircraft still holds the effects of phase 2; clearing the bit must
  // empty all three slots.
  w.calls.clear();
  ctrl_effect(ac, &st_);
  EXPECT_FALSE(ac->efhd_fire || ac->efhd_smk || ac->efhd_smk2);
}

TEST_F(AircraftEffect, MissileExhaustUsesTheScenesFireAlpha) {
  AirCraft* ac = object(ACID_AIMX, ACATTR_ENEMY | ACATTR_EFCT_FIRE);
  ASSERT_TRUE(ac && ac->efc && ac->efc->boost);
  frames(ac, 3);
  EXPECT_EQ(count(kMslFire, int(efc_oso_name(7))), 1);
  EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_MSL), 1);
  for (const Call& c : w.calls)
    if (c.op == kMslFire) {
      // The recorder answers 0.75 for the scene's fire alpha, so this shows that the value is
      // asked for and passed on unchanged.
      EXPECT_EQ(c.alpha, 0.75f);
    }
  // The exhaust smoke drifts with the enemy kind's relative move.
  for (const Call& c : w.calls)
    if (c.op == kInertia) {
      // The recorder puts the kind it was asked about into x, so x tells which relative move was
      // used.
      EXPECT_EQ(c.pos.x, float(BASE_RELMOVE_KIND_ENEMY));
    }
}

TEST_F(AircraftEffect, GroundUnitsMuzzleFollowsItsBarrel) {
  AcHd hd = AircraftEnv::make(ACID_AAA, ACATTR_ENEMY);
  AirCraft* ac = get_aircraft(hd);
  ASSERT_TRUE(ac);
  const AcWpn* wpn = get_ac_wpn_pos(ACID_AAA);
  // The shot comes from launcher 1, so the gun list needs a second entry that is not its end mark.
  ASSERT_TRUE(wpn && wpn->gun && wpn->gun[1].flag != -1);
  Vector3f t, r;
  ASSERT_TRUE(get_ac_parts_ofst(ACID_AAA, ACPTN_FLIGHT, ACPRTS_BARREL, &t, &r));
  const AcActPrts over[] = {{ACPRTS_BARREL, ACPRTS_ATTR_ROTX, 1, Vector3f(), Vector3f(30, 0, 0)},
                            {-1, 0, 0, Vector3f(), Vector3f()}};
  st_.act_prts = over;
  st_.flag = ACST_DISPLAY | ACST_IS_SHOT_BULLET;
  st_.shot_bullet_kind = BLT_KIND_VULCAN_LAND_EMY;
  st_.shot_lau_idx = 1;
  st_.mat.setIdentity();
  st_.mat.setTranslation(Vector3f(10, 0, -40));
  ctrl_effect(ac, &st_);
  ASSERT_EQ(count(kMuzzle), 1);
  // Builds the expected muzzle by hand: the unit's matrix, the barrel's table offset, its table
  // angles in the order z, y, x, and then the override of 30 degrees about x. Another order would
  // give another matrix.
  Matrix4f want = st_.mat;
  // The part tables hold degrees and the matrix calls take radians: 30 * k is about 0.524.
  const float k = 3.14159265f / 180;
  want.mul_translate(t);
  want.mul_rotate_z(r.z * k);
  want.mul_rotate_y(r.y * k);
  want.mul_rotate_x(r.x * k);
  want.mul_rotate_x(30 * k);
  for (const Call& c : w.calls) {
    if (c.op != kMuzzle) continue;
    const float* a = &c.mat.m00;
    const float* b = &want.m00;
    // Walks the sixteen elements as one run of floats starting at m00.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], 1e-4f) << i;
    // The gun's own position is handed over as a separate offset and is not yet part of the
    // matrix.
    EXPECT_EQ(c.pos.x, wpn->gun[1].x);
  }
  EXPECT_EQ(ac->gun_intr, 5.0f);
  // No gun smoke and no vulcan light for an enemy.
  EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_GUN), 0);
  EXPECT_EQ(count(kLight), 0);
}

TEST_F(AircraftEffect, BurstGunFiresOnTheValleySet) {
  AirCraft* ac = object(ACID_AAA, ACATTR_ENEMY);
  ASSERT_TRUE(ac);
  st_.flag = ACST_DISPLAY | ACST_IS_SHOT_BULLET;
  st_.shot_bullet_kind = BLT_KIND_BURST_MISSILE_EMY;
  st_.shot_lau_idx = 0;
  ctrl_effect(ac, &st_);
  // The recorder passes on the real bullet attributes, so the test first makes sure that this kind
  // has the burst bit. With it the shot gives an explosion in place of a muzzle flash.
  ASSERT_EQ(get_bullet_attribute(BLT_KIND_BURST_MISSILE_EMY) & BLT_TBL_BURST, BLT_TBL_BURST);
  ASSERT_EQ(count(kExplosion, EFC_EXPLOSION_TYPE_EXP_BATFIRE), 1);
  for (const Call& c : w.calls)
    if (c.op == kExplosion) {
      EXPECT_EQ(c.ip, BASE_RELMOVE_STAGE_VLY);
    }
  EXPECT_EQ(count(kMuzzle), 0);
}

TEST_F(AircraftEffect, PlayerGunSmokeLastsWhileTheGunRuns) {
  AirCraft* ac = object(ACID_F14D, ACATTR_PLAYER);
  ASSERT_TRUE(ac);
  st_.flag = ACST_DISPLAY | ACST_IS_SHOT_BULLET;
  st_.shot_bullet_kind = BLT_KIND_VULCAN_UMI;
  st_.shot_lau_idx = 0;
  ctrl_effect(ac, &st_);
  EXPECT_EQ(count(kMuzzle), 1);
  EXPECT_EQ(count(kLight, LETYPE_VULCAN), 1);
  EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_GUN), 1);
  st_.flag = ACST_DISPLAY;
  // Four frames without a shot keep the smoke. The fifth deletes it, softly, so it fades out.
  frames(ac, 4);
  EXPECT_TRUE(ac->efhd_gun_smoke);
  w.calls.clear();
  ctrl_effect(ac, &st_);
  EXPECT_FALSE(ac->efhd_gun_smoke);
  EXPECT_EQ(count(kDelete), 1);
  // A shot of a kind outside the table makes no flash.
  st_.flag = ACST_DISPLAY | ACST_IS_SHOT_BULLET;
  st_.shot_bullet_kind = 15;
  w.calls.clear();
  ctrl_effect(ac, &st_);
  EXPECT_EQ(count(kMuzzle), 0);
}

// The alpha is the cosine between the light's -z axis and the way to the camera, not below 0:
// straight ahead 1, at the side 0, and behind also 0. The last camera is 20 away, as the root of
// 300 + 100, with 10 of that along the axis, so 10 / 20 gives 0.5.
TEST_F(AircraftEffect, SearchlightLensFollowsTheCamerasCosine) {
  AirCraft* ac = object(ACID_SL, ACATTR_ENEMY);
  ASSERT_TRUE(ac);
  Vector3f t, r;
  ASSERT_TRUE(get_ac_parts_ofst(ACID_SL, ACPTN_FLIGHT, ACPRTS_BARREL, &t, &r));
  // The lens's place in the world, put together from the barrel's offset and its angles in the
  // order z, y, x. The aircraft's own matrix is the identity and can be left out.
  Matrix4f light;
  light.setIdentity();
  light.mul_translate(t);
  const float k = 3.14159265f / 180;
  light.mul_rotate_z(r.z * k);
  light.mul_rotate_y(r.y * k);
  light.mul_rotate_x(r.x * k);
  struct Case {
    Vector3f local;  // camera in the light's space
    float alpha;
  } cases[] = {{Vector3f(0, 0, -10), 1.0f},
               {Vector3f(10, 0, 0), 0.0f},
               {Vector3f(0, 0, 10), 0.0f},
               {Vector3f(0, 10 * std::sqrt(3.0f), -10), 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local.x);
    Point3f p(c.local);
    // Takes the camera from the light's space to the world, where the effect code reads it.
    light.transform(p, &p);
    w.eye.set(p);
    ctrl_effect(ac, &st_);
    EXPECT_NEAR(ac->efcprm.sl.plane_alpha, c.alpha, 1e-3f);
    EXPECT_EQ(ac->efcprm.sl.cone_alpha, 1.0f);
  }
  EXPECT_EQ(w.depth, 0);
}

TEST_F(AircraftEffect, AlarmAngleWrapsAboveTwoPi) {
  AirCraft* ac = object(ACID_ALARM, ACATTR_ENEMY);
  ASSERT_TRUE(ac);
  int wraps = 0;
  float prev = 0;
  for (int i = 0; i < 130; ++i) {
    ctrl_effect(ac, &st_);
    EXPECT_LE(ac->efcprm.alarm.rot_y, 2 * 3.14159265f);
    // The angle only grows between wraps, so a value below the last one is a wrap.
    wraps += ac->efcprm.alarm.rot_y < prev;
    prev = ac->efcprm.alarm.rot_y;
  }
  EXPECT_EQ(wraps, 2);
  EXPECT_EQ(ac->efcprm.alarm.alpha, 0.0f);
  st_.flag |= ACST_SP_EFCT;
  ctrl_effect(ac, &st_);
  // The lamp is lit in the same frame in which the flag appears, without a fade.
  EXPECT_EQ(ac->efcprm.alarm.alpha, 1.0f);
  // The billboard faces the camera: its -Z points from the camera to the lamp.
  w.eye.set(30, 5.5f, 0);
  ctrl_effect(ac, &st_);
  // Stored row by row, so elements 3 and 7 are the x and y of the position. The camera is at the
  // lamp's height of 5.5 and out on +x, so the way from it to the lamp is along -x.
  const float* m = ac->efcprm.alarm.mat_bbd;
  EXPECT_NEAR(-m[2], -1.0f, 1e-4f);  // -Z axis x component (column 2, row 0)
  EXPECT_NEAR(m[3], 0.0f, 1e-4f);
  EXPECT_NEAR(m[7], 5.5f, 1e-4f);
}

TEST_F(AircraftEffect, LaserTakesTheStateWhileAttached) {
  AirCraft* ac = object(ACID_LASER, ACATTR_ENEMY);
  ASSERT_TRUE(ac);
  st_.flag = ACST_DISPLAY | ACST_PARENT | ACST_SP_LASER;
  st_.child_pos.set(1, 2, 3);
  ctrl_effect(ac, &st_);
  const AcLaserParam& lz = ac->efcprm.laser;
  // With both the parent and the laser flag set in the state, the parameter's flag reads 3.
  EXPECT_EQ(lz.flag, 3u);
  EXPECT_EQ(lz.child_pos[2], 3.0f);
  EXPECT_EQ(lz.alpha[0], 1.0f);
  EXPECT_EQ(lz.size[1], 7.0f);
}

TEST_F(AircraftEffect, ShimmerTypeFollowsTheScreenMode) {
  for (bool hd : {false, true}) {
    // A new aircraft for each mode, because one that already has its shimmer would keep it and
    // create nothing.
    AirCraft* ac = object(ACID_F14D, ACATTR_PLAYER);
    ASSERT_TRUE(ac);
    w.hd = hd;
    w.calls.clear();
    frames(ac, 2);
    EXPECT_EQ(count(kCreate, hd ? EFC_SMOKE_TYPE_SHIM_BOOST_HD : EFC_SMOKE_TYPE_SHIM_BOOST), 2);
    EXPECT_EQ(count(kCreate, EFC_SMOKE_TYPE_JETSMK), 0);
  }
}

// A refused creation leaves the slot null, and a null slot is what makes the next frame try again.
// No counter or flag stands in the way.
TEST_F(AircraftEffect, RefusedCreationsAreTriedAgainNextFrame) {
  AirCraft* ac = object(ACID_F14D, ACATTR_PLAYER);
  ASSERT_TRUE(ac);
  w.refuse = true;
  ctrl_effect(ac, &st_);
  EXPECT_FALSE(ac->efhd_light[0]);
  EXPECT_FALSE(ac->efhd_shim[0]);
  w.refuse = false;
  ctrl_effect(ac, &st_);
  EXPECT_TRUE(ac->efhd_light[0]);
  EXPECT_TRUE(ac->efhd_shim[0]);
}

TEST_F(AircraftEffect, NullInputsDoNothing) {
  ctrl_effect(nullptr, &st_);
  AirCraft* ac = object(ACID_F14D, ACATTR_PLAYER);
  ASSERT_TRUE(ac);
  ctrl_effect(ac, nullptr);
  dest_effect_fire(nullptr);
  delete_vapor_callback(nullptr);
  ctrl_aircraft(ACHD_NULL, &st_);
  // An aircraft was created in this test, so the empty log also shows that creation alone starts
  // no effect.
  EXPECT_TRUE(w.calls.empty());
  EXPECT_EQ(get_damefc(nullptr, 0).type, EFC_IMPACT_TYPE_NULL);
}

// The kinds fall into three groups. Kinds 0 to 2 hurt enemies only, 3 to 12 the player only, and
// 13 and 14 throw up sand on either side. The player's flag is set from kind 6 to 12.
TEST_F(AircraftEffect, DamageTablesByBulletKind) {
  const AcEfcDamEfc* ply = damefc_default_tbl.de_ply;
  const AcEfcDamEfc* ene = damefc_default_tbl.de_ene;
  for (int k : {0, 1, 2}) {
    EXPECT_EQ(ply[k].type, EFC_IMPACT_TYPE_NULL) << k;
    EXPECT_EQ(ene[k].type, EFC_IMPACT_TYPE_SPARK02) << k;
  }
  for (int k = 3; k <= 12; ++k) {
    EXPECT_EQ(ply[k].type, EFC_IMPACT_TYPE_SPARK01) << k;
    EXPECT_EQ(ply[k].flag, k >= 6 ? 1 : 0) << k;
    EXPECT_EQ(ene[k].type, EFC_IMPACT_TYPE_NULL) << k;
  }
  for (int k : {13, 14}) {
    EXPECT_EQ(ply[k].type, EFC_IMPACT_TYPE_SAND00) << k;
    EXPECT_EQ(ene[k].type, EFC_IMPACT_TYPE_SAND00) << k;
  }
  struct Case {
    ACID acid;
    int spark;
  } cases[] = {{ACID_B2A, EFC_IMPACT_TYPE_SPARK03},
               {ACID_B2A_AU, EFC_IMPACT_TYPE_SPARK03},
               {ACID_CM, EFC_IMPACT_TYPE_SPARK04}};
  for (const Case& c : cases) {
    const AcEfc* efc = get_ac_efc(c.acid, ACPTN_FLIGHT);
    ASSERT_TRUE(efc && efc->damefc) << c.acid;
    // These types have a table of their own, in which the first three kinds get another spark.
    // Kinds 3 and 13 are checked too, and give the same types as the default enemy table.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(efc->damefc[k].type, c.spark) << c.acid;
    EXPECT_EQ(efc->damefc[3].type, EFC_IMPACT_TYPE_NULL);
    EXPECT_EQ(efc->damefc[13].type, EFC_IMPACT_TYPE_SAND00);
  }
}

}  // namespace
