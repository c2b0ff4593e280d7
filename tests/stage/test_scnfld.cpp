#include <gtest/gtest.h>

#include <memory>

#include "camera/camera.h"
#include "core/random.h"
#include "core/screen.h"
#include "field_env.h"
#include "stage/field.h"
#include "stage/scnfld.h"

namespace {

// A field of nx x nz units, each unit's objid naming its place (x * 100 + z).
std::unique_ptr<SceneField> make_ring(int nx, int nz, float size = 1000) {
  auto f = std::make_unique<SceneField>();
  clear_field(f.get());
  f->flag = SCN_FLD_USE;
  f->unit_num_x = f->unit_disp_x = nx;
  f->unit_num_z = f->unit_disp_z = nz;
  f->unit_size_x = f->unit_size_z = size;
  f->scl = Vector3f(1, 1, 1);
  for (int x = 0; x < nx; ++x)
    for (int z = 0; z < nz; ++z) f->unit[x][z].objid = OBJID(x * 100 + z);
  return f;
}

TEST(Ring, NoCrossingMovesNothing) {
  auto f = make_ring(7, 7);
  f->unit[2][3].is_rotate = true;
  EXPECT_FALSE(move_area(f.get()));
  EXPECT_TRUE(f->unit[2][3].is_rotate);
  EXPECT_EQ(f->unit[2][3].objid, 203u);
}

TEST(Ring, OneStepForwardMovesTheRowsNearer) {
  auto f = make_ring(7, 7);
  f->pos.z = -501;  // past half a unit ahead
  check_area(f.get());
  EXPECT_EQ(f->area_move_z, 1);
  EXPECT_EQ(f->area_z, 1);
  EXPECT_FLOAT_EQ(f->pos.z, 499);
  ASSERT_TRUE(move_area(f.get()));
  for (int x = 0; x < 7; ++x)
    for (int z = 0; z < 7; ++z) {
      EXPECT_EQ(f->unit[x][z].objid, OBJID(x * 100 + (z + 1) % 7)) << x << "," << z;
      EXPECT_EQ(f->unit[x][z].is_rotate, z == 6) << x << "," << z;
    }
}

TEST(Ring, SidewaysShiftsWrapOneColumn) {
  struct Case {
    float pos_x;
    int move, wrapped_to, from;
  } cases[] = {{501, 1, 6, 0}, {-501, -1, 0, 6}};
  for (const Case& c : cases) {
    auto f = make_ring(7, 7);
    f->pos.x = c.pos_x;
    check_area(f.get());
    EXPECT_EQ(f->area_move_x, c.move);
    ASSERT_TRUE(move_area(f.get()));
    for (int x = 0; x < 7; ++x) {
      EXPECT_EQ(f->unit[x][0].is_rotate, x == c.wrapped_to) << x;
      if (x == c.wrapped_to) {
        EXPECT_EQ(f->unit[x][3].objid, OBJID(c.from * 100 + 3));
      }
    }
  }
}

// A unit of size 0 never crosses, so a skip over such a stage settles at once.
TEST(Ring, ZeroSizeUnitsNeverCross) {
  auto f = make_ring(1, 6, 0);
  f->pos = Vector3f(5000, 0, -90000);
  check_area(f.get());
  EXPECT_EQ(f->area_move_x, 0);
  EXPECT_EQ(f->area_move_z, 0);
  EXPECT_FALSE(move_area(f.get()));
}

TEST(Ring, MountainShiftsOnlyTheLeadingRows) {
  struct Case {
    int area_z, rows;
  } cases[] = {{12, 23 - 11}, {5, 23 - 4}, {0, 23}, {-3, 23}};
  for (const Case& c : cases) {
    auto f = make_ring(8, 23);
    const StageData* sd = get_stage_data(1);
    f->sd = sd;
    f->area_z = c.area_z;
    f->area_move_z = 1;
    ASSERT_TRUE(move_area(f.get()));
    for (int z = 0; z < 23; ++z) EXPECT_EQ(f->unit[0][z].is_rotate, z == c.rows - 1) << c.area_z << " row " << z;
    EXPECT_EQ(f->unit[0][c.rows - 1].objid, 0u);
    if (c.rows < 23) {
      EXPECT_EQ(f->unit[0][22].objid, 22u);
    }
  }
}

TEST(Ring, RowFadesFollowDistance) {
  auto f = make_ring(1, 7);
  f->base_z = 0;
  f->popup = AlphaPopup{-2000, -4000, 0x00FFFFFF, true};
  f->popup_disp_func = AlphaPopup{-1000, -1000, 0, true};
  ctrl_popup(f.get());
  const float expect[7] = {1, 1, 1, 0.5f, 0, 0, 0};
  for (int z = 0; z < 7; ++z) {
    EXPECT_FLOAT_EQ(f->unit[0][z].popup_alpha, expect[z]) << z;
    EXPECT_FLOAT_EQ(f->unit[0][z].popup_disp_func_alpha, 1.0f) << z;  // equal near and far: no fade
  }
}

// The plane hull set is resident, so its names can be entered from any unit.
class RingCollision : public FieldEnv {
 protected:
  // Units inside the expected window get name `in`, the others `out`; the
  // count of fields the window enters.
  int entered(int in, int out) {
    auto f = make_ring(7, 7);
    f->base_x = 3;
    f->base_z = 2;
    f->unit_coli_x = f->unit_coli_z = 2;
    for (int x = 0; x < 7; ++x)
      for (int z = 0; z < 7; ++z) f->unit[x][z].colifld = (x >= 2 && x <= 4 && z >= 2 && z <= 3) ? in : out;
    const int before = fldGetNbField();
    entry_field_collision(f.get());
    const int n = fldGetNbField() - before;
    f->unit_coli_x = 0;
    entry_field_collision(f.get());
    EXPECT_EQ(fldGetNbField() - before, n) << "a window of width 0 enters nothing";
    return n;
  }
};

TEST_F(RingCollision, WindowCoversThePointOfViewAndAhead) {
  EXPECT_EQ(entered(448, 0), 6);  // the view's column and one each side, its row and the next
  fld_stage_delete_all();
  EXPECT_EQ(entered(0, 448), 0);  // and nothing outside it
}

TEST(Ring, LevelOfDetailByRow) {
  auto f = make_ring(1, 7);
  static const OBJID pair[2] = {11, 22};
  for (int z = 0; z < 7; ++z) f->unit[0][z].lod_ptr = pair;
  f->unit[0][6].lod_ptr = nullptr;
  set_scene_lod(f.get(), 4);
  for (int z = 0; z < 6; ++z) EXPECT_EQ(f->unit[0][z].objid, z < 4 ? 11u : 22u) << z;
  EXPECT_EQ(f->unit[0][6].objid, 6u);
}

TEST(Ring, WeightedChoice) {
  const UnitTables& t = unit_tables();
  for (int i = 0; i < 200; ++i) {
    const int n = get_unit_number_random_part(t.desert, 6, 8);
    EXPECT_TRUE(n >= 6 && n <= 8) << n;
  }
  // A table whose weights sum below 100 can answer none.
  UnitDataRand low[2] = {{1, {1, 1}, OBJ_NULL, 0}, {1, {2, 2}, OBJ_NULL, 0}};
  int none = 0;
  for (int i = 0; i < 200; ++i) none += get_unit_random(low, 2) == nullptr;
  EXPECT_GT(none, 150);
}

class FieldInit : public ::testing::Test {
 protected:
  void SetUp() override {
    set_screen_size(1280, 720);
    init_camera();
  }
};

// Every stage builds (its models are missing here: sets fail to load, the units stay named).
TEST_F(FieldInit, EveryStageBuildsAndTearsDown) {
  auto f = std::make_unique<SceneField>();
  for (int id = -2; id < STAGE_ID_MAX; ++id) {
    init_field(f.get(), get_stage_data(id), true);
    EXPECT_TRUE(f->flag & SCN_FLD_USE) << id;
    EXPECT_EQ(f->stage_id, id < 0 ? -1 : id);
    EXPECT_EQ(f->ctrl == nullptr, id == 24 || id == 27) << id;
    EXPECT_LE(f->unit_num_z, SCN_UNIT_MAX);
    dest_field(f.get());
    EXPECT_EQ(f->flag, 0u) << id;
  }
}

TEST_F(FieldInit, FarFadeReplacedAtStart) {
  auto f = std::make_unique<SceneField>();
  set_camera_clip_plane(1, 50000);
  init_field(f.get(), get_stage_data(0), true);  // fade off: far taken from the window
  const float L = 15000;
  EXPECT_FLOAT_EQ(f->popup.far_alpha_clip, std::max(-50000.0f, (2 - 7) * L) - L / 2);
  dest_field(f.get());
  init_field(f.get(), get_stage_data(4), true);  // its own far fade stays
  EXPECT_FLOAT_EQ(f->popup.far_alpha_clip, -72500.0f);
  EXPECT_FLOAT_EQ(f->yrot, 0.0f);
  dest_field(f.get());
  init_field(f.get(), get_stage_data(15), true);
  EXPECT_NEAR(f->yrot, 45 * 0.017453292f, 1e-6f);
  dest_field(f.get());
}

TEST_F(FieldInit, StageLayouts) {
  auto f = std::make_unique<SceneField>();
  const UnitTables& t = unit_tables();
  init_field(f.get(), get_stage_data(8), true);  // desert bands by row
  for (int x = 0; x < f->unit_num_x; ++x) {
    EXPECT_EQ(f->unit[x][0].objid, t.desert[5].objid[0]);
    EXPECT_EQ(f->unit[x][4].objid, t.desert[4].objid[0]);
  }
  dest_field(f.get());
  init_field(f.get(), get_stage_data(1), true);  // mountain: the first seven rows empty
  EXPECT_EQ(f->unit[0][6].objid, OBJ_NULL);
  EXPECT_EQ(f->unit[1][7].objid, t.mountain[5].objid);
  EXPECT_FLOAT_EQ(f->pos.x, 17500);
  dest_field(f.get());
  init_field(f.get(), get_stage_data(15), true);  // city pattern
  EXPECT_EQ(f->unit[1][2].objid, t.cty01[7].objid[0]);
  EXPECT_EQ(f->unit[1][2].ue->num, 0);
  EXPECT_EQ(f->unit[1][3].ue->num, 1);
  dest_field(f.get());
}

// The sea field never holds two large islands, at start or after any refill.
TEST_F(FieldInit, SeaNeverBringsASecondLargeIsland) {
  auto f = std::make_unique<SceneField>();
  const UnitTables& t = unit_tables();
  auto large = [&](const SceneField& s) {
    int n = 0;
    for (int x = 0; x < s.unit_num_x; ++x)
      for (int z = 0; z < s.unit_num_z; ++z)
        for (int k : {9, 10})
          n += s.unit[x][z].objid == t.sea01[k].objid[0] || s.unit[x][z].objid == t.sea01[k].objid[1];
    return n;
  };
  for (int round = 0; round < 20; ++round) {
    init_field(f.get(), get_stage_data(0), true);
    EXPECT_LE(large(*f), 1);
    dest_field(f.get());
  }
}

}  // namespace
