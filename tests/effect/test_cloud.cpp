// The clouds with the renderer running (nothing drawn): shapes, slots,
// updates, frames and the billboards queued from them.
#include <cmath>
#include <vector>

#include "effect/cloud.h"
#include "effect/effect_view_env.h"

namespace {

// Fixture for tests that read a cloud in two places: its slot, for the shape and frame count, and
// the object list and particle buffers, for what a display call produced. The helpers dereference
// the slot without a check, so a test has to assert its handle first.
class Clouds : public efctest::RendererEnv {
 protected:
  Clouds() : RendererEnv("cloud") {}
  static EfHd make(EfcCloudType t, const Vector3f& pos, const float* alpha = nullptr,
                   EfcRelMatIndex rel = EFC_RELMAT_NONE) {
    // The parameters hold pointers, here to the caller's position and alpha; a null alpha means
    // none is given.
    const EfcCloudParam p{&pos, alpha};
    return efc_cloud_create(t, rel, &p);
  }
  static const EfcCloudInfo& info(EfHd h) { return efc_cloud_slot(h)->cloud; }
  // Casts the const away so that a test can force a shape, such as a single billboard, directly in
  // the slot. The next draw works from the edited values.
  static EfcCloudInfo& edit(EfHd h) { return const_cast<EfcCloudGlbInfo*>(efc_cloud_slot(h))->cloud; }
  // Empties the object lists, runs one control pass and then calls the record's own display
  // function, so the list read afterwards holds this display's output instead of the last one's.
  // Each call advances a switched-on cloud by one frame, which the frame counts in the tests rely
  // on. The assertion only leaves this helper; the calling test runs on.
  static void draw(EfHd h) {
    Effect* e = efc_get_effect(h);
    ASSERT_NE(e, nullptr);
    refresh_object();
    ctrl_task();
    e->disp(e);
  }
  static const ObjectList& queued() { return object.obj_list[OBJPUT_NORMAL][OBJ_PRIO_DEFAULT]; }
  // Asks for zero entries, which yields the current position in the shared buffer. Stepping back
  // by that index gives the start of the array, so a queued object's start_idx can be used on it
  // directly.
  static COLORV* colours() {
    PtclBuffer b;
    const int at = particle_get_buffer(&b, 0);
    return b.col - at;
  }
  static Vector3f* vertices() {
    PtclBuffer b;
    const int at = particle_get_buffer(&b, 0);
    return b.vtx - at;
  }
};

// Comparing with exact equality is deliberate: both clouds must be built from the same random
// sequence, and a generator state carried over from the first to the second would show in the
// first differing billboard.
TEST_F(Clouds, TwoFixedSeedCloudsAtOneCentreAreIdentical) {
  const Vector3f c(100, 20, -3000);
  const EfHd a = make(EFC_CLOUD_TYPE_CNCT_CLOUD, c), b = make(EFC_CLOUD_TYPE_CNCT_CLOUD, c);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(info(a).cnt, 32);
  ASSERT_EQ(info(b).cnt, 32);
  for (int i = 0; i < 32; ++i) {
    const EfcCloudOneDispInfo &p = info(a).disp[i], &q = info(b).disp[i];
    EXPECT_EQ(p.point.x, q.point.x);
    EXPECT_EQ(p.point.y, q.point.y);
    EXPECT_EQ(p.point.z, q.point.z);
    EXPECT_EQ(p.scale.x, q.scale.x);
    EXPECT_EQ(p.rotate, q.rotate);
    EXPECT_EQ(p.tex, q.tex);
    // Inside the type's ranges.
    EXPECT_GE(p.scale.x, 2200.0f);
    EXPECT_LE(p.scale.x, 2800.0f);
    EXPECT_GE(p.scale.y, 1200.0f);
    EXPECT_LE(p.scale.y, 1800.0f);
    EXPECT_GE(p.point.y, -100.0f);
    EXPECT_LE(p.point.y, 100.0f);
    EXPECT_EQ(p.alpha, 250.0f);
  }
  EXPECT_EQ(info(a).disp[0].point.x, c.x);  // the walk starts on the centre (height clamped)
  EXPECT_EQ(info(a).disp[0].point.y, c.y);
}

TEST_F(Clouds, TheWalkTakesStepsOfTheDensityInsideTheBand) {
  std::vector<Vector3f> p(32);
  // The band is far wider than the walk can reach: 31 steps of 1000 cover at most 31000 units. No
  // height is clamped, so each step keeps its full length.
  const float band[2] = {-1e9f, 1e9f};
  make_cloud_point(p.data(), Vector3f(0, 0, 0), band, 1000.0f, 32);
  for (int i = 1; i < 32; ++i) {
    Vector3f d = p[size_t(i)];
    d -= p[size_t(i) - 1];
    EXPECT_NEAR(d.length(), 1000.0f, 0.5f) << i;
  }
  // Here the centre height of 100 lies outside the band of 5 to 6, so even the first point has to
  // be pulled into it.
  const float low[2] = {5, 6};
  make_cloud_point(p.data(), Vector3f(0, 100, 0), low, 50.0f, 32);
  for (const Vector3f& q : p) {
    EXPECT_GE(q.y, 5.0f);
    EXPECT_LE(q.y, 6.0f);
  }
}

TEST_F(Clouds, UpdateMovesTheShapeSoItsFirstBillboardSitsOnThePosition) {
  const EfHd h = make(EFC_CLOUD_TYPE_CNCT_VALLEY, Vector3f(0, 0, -500));
  ASSERT_TRUE(h);
  // A copy, because the update changes the slot in place; a reference would compare the moved
  // shape with itself.
  const EfcCloudInfo before = info(h);
  const Vector3f to(300, -40, -900);
  const float alpha = 0.25f;
  const EfcCloudParam p{&to, &alpha};
  EXPECT_EQ(efc_cloud_update(h, &p), 1);
  const EfcCloudInfo& after = info(h);
  EXPECT_EQ(after.disp[0].point.x, to.x);
  EXPECT_EQ(after.disp[0].point.y, to.y);
  EXPECT_EQ(after.disp[0].point.z, to.z);
  // The offsets from the first billboard must survive the move. They are compared with a
  // tolerance, since adding the shift to each point rounds differently.
  for (int i = 1; i < after.cnt; ++i) {
    EXPECT_NEAR(after.disp[i].point.x - after.disp[0].point.x, before.disp[i].point.x - before.disp[0].point.x, 1e-2f);
    EXPECT_NEAR(after.disp[i].point.z - after.disp[0].point.z, before.disp[i].point.z - before.disp[0].point.z, 1e-2f);
  }
  EXPECT_EQ(after.base_alpha, 0.25f);
  EXPECT_EQ(efc_cloud_update(h, nullptr), 0);
  EXPECT_EQ(efc_cloud_update(nullptr, &p), 0);
}

TEST_F(Clouds, BaseAlphaZeroIsControlledButDrawsNothing) {
  const float zero = 0.0f;
  const EfHd h = make(EFC_CLOUD_TYPE_NORMAL00, Vector3f(0, 50, -300), &zero);
  ASSERT_TRUE(h);
  const Vector3f drift(1, 0, 0);
  ASSERT_EQ(efc_cloud_set_inertia(h, &drift), 1);
  // Billboard 3 stands for the whole shape: one control pass with a drift of 1 along x must move
  // it by exactly 1, although nothing is drawn at alpha zero.
  const float x0 = info(h).disp[3].point.x;
  draw(h);
  EXPECT_EQ(info(h).frame, 1);
  EXPECT_EQ(info(h).disp[3].point.x, x0 + 1.0f);
  EXPECT_TRUE(queued().empty());
  const float one = 1.0f;
  const EfcCloudParam p{nullptr, &one};
  efc_cloud_update(h, &p);
  draw(h);
  EXPECT_FALSE(queued().empty());
  // Switched off: neither moved nor drawn.
  ASSERT_EQ(efc_cloud_set_sw(h, false), 1);
  EXPECT_TRUE(efc_cloud_slot(h)->pre_sw);
  draw(h);
  // Two passes ran while the cloud was on, and the third, with the switch off, must leave the
  // count at 2.
  EXPECT_EQ(info(h).frame, 2);
  EXPECT_TRUE(queued().empty());
}

// Below a depth of 20 the expected alpha is depth / 20: 10 gives 0.5, 5 gives 0.25 and 1 gives
// 0.05. At 20 and beyond it stays 1.
TEST_F(Clouds, BillboardsFadeLinearlyInsideTwentyUnits) {
  const EfHd h = make(EFC_CLOUD_TYPE_NORMAL00, Vector3f(0, 0, 0));
  ASSERT_TRUE(h);
  EfcCloudInfo& c = edit(h);
  c.cnt = 1;  // one billboard on the view axis
  const struct {
    float depth, alpha;
  } rows[] = {{40, 1.0f}, {20, 1.0f}, {10, 0.5f}, {5, 0.25f}, {1, 0.05f}};
  for (const auto& r : rows) {
    // The depth is negated because the camera at the origin looks down -z.
    c.disp[0].point.set(0, 0, -r.depth, 1);
    c.disp[0].scale.set(2, 2);
    draw(h);
    ASSERT_EQ(queued().size(), 1u) << r.depth;
    const PtclArgs& a = queued()[0]->args.ptcl;
    EXPECT_EQ(a.num_vtx, 4);
    EXPECT_FLOAT_EQ(a.view_z, -r.depth);
    EXPECT_NEAR(colours()[a.start_idx].a, r.alpha * 255.0f / 255.0f, 1e-5f) << r.depth;
    EXPECT_EQ(a.ctxt, cloud_prop_tbl[EFC_CLOUD_TYPE_NORMAL00].cmn_prop.ctxt[c.disp[0].tex]);
  }
  c.disp[0].point.set(0, 0, 1, 1);  // behind the eye
  draw(h);
  EXPECT_TRUE(queued().empty());
}

// The frame is shifted by 100 along x, so a cloud created at world x 100 is stored at x 0, through
// the inverse matrix. Drawing applies the frame again and gives 100.
TEST_F(Clouds, ACloudInARelativeFrameFollowsIt) {
  Matrix4f m;
  m.setIdentity();
  m.mul_translate(100, 0, 0);
  ASSERT_EQ(efc_set_relative_matrix(EFC_RELMAT_00, &m), 1);
  const EfHd h = make(EFC_CLOUD_TYPE_NORMAL00, Vector3f(100, 50, -400), nullptr, EFC_RELMAT_00);
  ASSERT_TRUE(h);
  EXPECT_EQ(info(h).disp[0].point.x, 0.0f);  // stored in the frame
  EXPECT_EQ(info(h).disp[0].point.z, -400.0f);
  edit(h).cnt = 1;
  // With one billboard queued, the mean of its four corners is its centre. An empty list returns
  // early because the expectation above does not stop the lambda, and indexing would then read
  // past the list.
  const auto centre_x = [&]() {
    draw(h);
    EXPECT_EQ(queued().size(), 1u);
    if (queued().empty()) return 0.0f;
    const Vector3f* v = vertices() + queued()[0]->args.ptcl.start_idx;
    return (v[0].x + v[1].x + v[2].x + v[3].x) / 4;
  };
  EXPECT_NEAR(centre_x(), 100.0f, 1e-2f);
  m.mul_translate(-150, 0, 0);  // the frame moves to x = -50
  // The cloud itself is not updated: the new matrix has to be picked up when drawing, giving 0 -
  // 50 = -50.
  efc_set_relative_matrix(EFC_RELMAT_00, &m);
  EXPECT_NEAR(centre_x(), -50.0f, 1e-2f);
}

TEST_F(Clouds, SlotsAreTakenFromTheTopAndTheEightHundredFirstIsRefused) {
  std::vector<EfHd> all;
  for (int i = 0; i < EFC_CLOUD_SLOT_MAX; ++i) {
    all.push_back(make(EFC_CLOUD_TYPE_STG_CLD02B, Vector3f(0, 0, 0)));
    ASSERT_TRUE(all.back()) << i;
  }
  EXPECT_EQ(efc_cloud_get_id(all[0]), EFC_CLOUD_SLOT_MAX - 1);
  EXPECT_EQ(efc_cloud_get_id(all[1]), EFC_CLOUD_SLOT_MAX - 2);
  EXPECT_EQ(efc_cloud_slots_in_use(), EFC_CLOUD_SLOT_MAX);
  EXPECT_EQ(efc_get_work()->list_count, EFC_CLOUD_SLOT_MAX);
  // With the slots used up, creation gives a null handle. The record it had taken leaves the list
  // in the next control pass, so the count is checked after one.
  EXPECT_FALSE(make(EFC_CLOUD_TYPE_STG_CLD02B, Vector3f(0, 0, 0)));
  ctrl_task();
  EXPECT_EQ(efc_get_work()->list_count, EFC_CLOUD_SLOT_MAX);  // the refused record went
  // The slots are free at once, while the records stay in the list until the control pass sweeps
  // them.
  efc_cloud_delete_all();
  EXPECT_EQ(efc_cloud_slots_in_use(), 0);
  ctrl_task();
  EXPECT_EQ(efc_get_work()->list_count, 0);
}

TEST_F(Clouds, ClosingARecordByAnyPathFreesItsSlotOnce) {
  EfHd a = make(EFC_CLOUD_TYPE_TEST, Vector3f(0, 0, 0));
  ASSERT_TRUE(a);
  // Closing clears the handle passed to it, so a copy is needed to try the stale one.
  const EfHd keep = a;
  efc_close(a);  // not through efc_cloud_delete
  ctrl_task();
  EXPECT_EQ(efc_cloud_slots_in_use(), 0);
  EXPECT_EQ(efc_cloud_set_sw(keep, true), 0);
  // Deleted, then closed by the sweep: the slot's next owner keeps it.
  const EfHd b = make(EFC_CLOUD_TYPE_TEST, Vector3f(0, 0, 0));
  EXPECT_EQ(efc_cloud_delete(b), 1);
  // The record is still waiting for the sweep, so a second delete succeeds again but must not free
  // the slot twice.
  EXPECT_EQ(efc_cloud_delete(b), 1);
  const EfHd c = make(EFC_CLOUD_TYPE_TEST, Vector3f(0, 0, 0));
  ASSERT_TRUE(c);
  // The new cloud already owns the top slot that b gave up. When the sweep then ends b's record,
  // it must leave that slot alone, so one stays in use.
  EXPECT_EQ(efc_cloud_get_id(c), EFC_CLOUD_SLOT_MAX - 1);
  ctrl_task();
  EXPECT_EQ(efc_cloud_slots_in_use(), 1);
  EXPECT_EQ(efc_cloud_set_sw(c, false), 1);
  EXPECT_EQ(efc_cloud_delete(nullptr), 0);
}

TEST_F(Clouds, BadArgumentsAndPauseGiveNull) {
  const Vector3f at(0, 0, 0);
  const EfcCloudParam p{&at, nullptr};
  EXPECT_FALSE(efc_cloud_create(EfcCloudType(8), EFC_RELMAT_NONE, &p));
  EXPECT_FALSE(efc_cloud_create(EfcCloudType(-1), EFC_RELMAT_NONE, &p));
  EXPECT_FALSE(efc_cloud_create(EFC_CLOUD_TYPE_TEST, EfcRelMatIndex(12), &p));
  EXPECT_FALSE(efc_cloud_create(EFC_CLOUD_TYPE_TEST, EfcRelMatIndex(-2), &p));
  EXPECT_FALSE(efc_cloud_create(EFC_CLOUD_TYPE_TEST, EFC_RELMAT_NONE, nullptr));
  // A parameter block with null members is valid and takes defaults; only a null block is refused.
  const EfcCloudParam none{nullptr, nullptr};
  const EfHd h = efc_cloud_create(EFC_CLOUD_TYPE_TEST, EFC_RELMAT_03, &none);  // the origin, alpha 1
  ASSERT_TRUE(h);
  EXPECT_EQ(info(h).base_alpha, 1.0f);
  EXPECT_EQ(efc_cloud_set_matrix(nullptr, nullptr), 0);
  EXPECT_EQ(efc_cloud_set_inertia(h, nullptr), 0);
  enable_pause();
  // Argument 0 requests the pause, and check_pause has to run before is_pause reports it.
  set_pause(0);
  check_pause();
  ASSERT_TRUE(is_pause());
  EXPECT_FALSE(efc_cloud_create(EFC_CLOUD_TYPE_TEST, EFC_RELMAT_NONE, &p));
  set_pause(1);
  check_pause();
}

}  // namespace
