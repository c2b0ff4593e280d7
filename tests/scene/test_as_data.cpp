// The scene table, the depth-of-field windows, the clamping accessors and
// the point and frame services.
#include "as_harness.h"
#include "core/matrix.h"

using namespace astest;

// Checks the lookups that scenes rest on: table rows by id, depth-of-field windows by id and
// frame, the small accessors, and the services that report passed frames and points. The first
// three tests read constant tables and need no scene. The AsServices tests place and start one in
// the shared record, and its points and frames are checked after pass has stepped it.
TEST(AsData, SceneTableRows) {
  EXPECT_EQ(get_autoscene_data(0).type, 0);
  EXPECT_EQ(get_autoscene_data(60).type, 0);
  EXPECT_EQ(get_autoscene_data(-4).data, nullptr);
  const struct {
    int id;
    i16 attr;
    const char* file;
  } rows[] = {{ASID_TEST, 0x2, "as_test.bin"},         {ASID_A000A150, 0x2, "as_a000a150.bin"},
              {ASID_H010A020, 0x181, "as_h010a020.bin"}, {ASID_M010A030, 0x281, "as_m010a030.bin"},
              {ASID_Z010A040, 0x381, "as_z010a040.bin"}, {ASID_Z020A030, 0x2, "as_z020a030.bin"},
              {ASID_Z030A060, 0x381, "as_z030a060.bin"}, {ASID_R020A010, 0x2, "as_r020a010.bin"}};
  for (const auto& r : rows) {
    const ASDTBL t = get_autoscene_data(r.id);
    EXPECT_EQ(t.type, ASDTBL_FILE) << r.id;
    EXPECT_EQ(t.attr, r.attr) << r.id;
    EXPECT_STREQ(static_cast<const char*>(t.data), r.file) << r.id;
    EXPECT_EQ(t.next, 0);
  }
}

TEST(AsData, DepthOfFieldWindows) {
  AsFltDofData d;
  ASSERT_TRUE(get_as_flt_dof_data_by_frame(ASID_H010A020, 455, &d));
  EXPECT_FLOAT_EQ(d.start, 451);
  EXPECT_FLOAT_EQ(d.end, 600);
  EXPECT_FALSE(get_as_flt_dof_data_by_frame(ASID_A000A010, 120.5f, &d));
  ASSERT_TRUE(get_as_flt_dof_data_by_frame(ASID_Z020A050, 700, &d));
  EXPECT_TRUE(d.sw);
  EXPECT_EQ(d.b_dof_max, 500u);
  EXPECT_FALSE(get_as_flt_dof_data_by_frame(ASID_TEST, 0, &d));
  // ASID_MAX is one past the last scene id, so it must be refused before it is used as an index
  // into the table.
  EXPECT_FALSE(get_as_flt_dof_data_by_frame(ASID_MAX, 0, &d));
  EXPECT_FALSE(get_as_flt_dof_data_by_frame(ASID_H010A010, 10, nullptr));
  EXPECT_EQ(as_flt_dof_data_tbl[ASID_H010A030].num, 16);
}

TEST(AsData, AccessorsClamp) {
  // An index out of range must not read outside the table: 20 gives 4 and -3 gives 0, while the
  // valid index 2 gives its own entry, 5.
  EXPECT_EQ(asd_get_hand_kind(20), 4);
  EXPECT_EQ(asd_get_hand_kind(-3), 0);
  EXPECT_EQ(asd_get_hand_kind(2), 5);
  EXPECT_EQ(asd_get_weapon(99), 0);
  EXPECT_EQ(asd_get_face_look(-1), 0);
}

class AsServices : public SceneTest {};

TEST_F(AsServices, CheckPastFrameAtSpeeds1And2) {
  for (float speed : {1.0f, 2.0f}) {
    fixtures::AsSceneSpec s = plain_scene(300);
    fixtures::AsTrackSpec t;
    t.kind = ASD_TRK_TIME;
    // The second curve is a constant 1 on purpose; if it were empty, the first would count twice
    // in the global time ratio.
    t.curves = {fixtures::as_const(speed), fixtures::as_const(1)};
    s.tracks.push_back(t);
    place(ASID_TEST, s);
    as_start(&rec, ASID_TEST);
    // One even and one odd frame are needed. At speed 2 the scene goes 1, 3, 5 and so on to 29 and
    // 31: it lands on 31 with a lateness of 0 but steps over 30 and reports it 1 late. Both must
    // be reported exactly once, and a negative result means not in this step.
    for (float f : {30.0f, 31.0f}) {
      as_finish(&rec);
      as_start(&rec, ASID_TEST);
      int hits = 0;
      float late = -1;
      for (int i = 0; i < 40; ++i) {
        pass();
        const float r = check_past_frame(&rec, f);
        if (r >= 0) ++hits, late = r;
      }
      EXPECT_EQ(hits, 1) << speed << " " << f;
      EXPECT_GE(late, 0);
      EXPECT_LE(late, speed - 1);
    }
    as_finish(&rec);
  }
}

TEST_F(AsServices, PointsAndEffectMatrices) {
  place(ASID_TEST, fixtures::as_every_kind_scene());
  as_start(&rec, ASID_TEST);
  pass(60);  // time 1 s
  // The points are asked for under a unit matrix, so the values come out in scene coordinates; the
  // pop at the end restores the stack.
  prj_push_unit_matrix();
  Vector3f pos, rot;
  ASSERT_EQ(get_point(&rec, 0, &pos, nullptr), 1);
  EXPECT_FLOAT_EQ(pos.y, 20);
  ASSERT_EQ(get_point(&rec, 1, &pos, &rot), 1);
  EXPECT_NEAR(pos.x, 10, 1e-3);
  EXPECT_NEAR(rot.x, 0.5f, 1e-6);
  EXPECT_EQ(get_point(&rec, 2, &pos, nullptr), 0);
  EXPECT_EQ(get_point(&rec, 0, nullptr, nullptr), 0);
  Matrix4f m;
  ASSERT_EQ(as_effect_matrix(&rec, 0x080700, &m), &m);
  EXPECT_FLOAT_EQ(m.m03, 10);
  EXPECT_FLOAT_EQ(m.m11, 1);
  ASSERT_EQ(as_effect_matrix(&rec, 0x080401, &m), &m);
  EXPECT_NEAR(m.m03, 10, 1e-3);
  EXPECT_NE(m.m11, 1);  // turned about x
  // The remaining codes each change one part of a working one, the last digit, the 08 or a bit
  // above it, and must give a null pointer instead of a matrix.
  EXPECT_EQ(as_effect_matrix(&rec, 0x080402, &m), nullptr);
  EXPECT_EQ(as_effect_matrix(&rec, 0x070400, &m), nullptr);
  EXPECT_EQ(as_effect_matrix(&rec, 0x1080400, &m), nullptr);
  prj_pop_matrix();
}
