// The stage field sets as tools/mkrom writes them: loaded through the stage
// lists and entered as the terrain ring enters them, each field answers the
// height of the tile drawn for its unit.
#include <cmath>
#include <map>
#include <memory>

#include "camera/camera.h"
#include "fixtures/terrain_builder.h"
#include "fixtures/terrain_fields.h"
#include "render/objset.h"
#include "core/screen.h"
#include "stage/field_env.h"
#include "stage/scnfld.h"

namespace {

// Sample points in tile fractions: off the mesh vertices by half a unit, so
// the drawn triangles and the generator's surface differ by well under one.
struct Sample {
  float fx, fz;
  int group;  // parameter type of the face found: 1 floor, 2 wall
};
const Sample kSamples[] = {{0, 0, 1}, {-0.125f, 0.25f, 1}, {0.1875f, -0.3125f, 1}, {0.4375f, 0.0625f, 2},
                           {-0.4375f, -0.125f, 2}};
constexpr float kOffset = 0.5f, kTolerance = 1.0f;

class TerrainFields : public FieldEnv {
 protected:
  void SetUp() override {
    FieldEnv::SetUp();
    if (HasFatalFailure()) return;
    for (const fixtures::TerrainFieldSet& s : fixtures::kTerrainFieldSets) write(s.file, set_bytes(s.set));
    screen_w_ = get_screen_width();
    screen_h_ = get_screen_height();
    set_screen_size(1280, 720);
    init_camera();
  }
  // The screen size is the process's: the next test finds the one it had.
  void TearDown() override {
    if (screen_w_ > 0) set_screen_size(screen_w_, screen_h_);
    FieldEnv::TearDown();
  }
  float screen_w_ = 0, screen_h_ = 0;
  static const std::vector<uint8_t>& set_bytes(int set) {
    static std::map<int, std::vector<uint8_t>> built;
    auto it = built.find(set);
    if (it == built.end()) it = built.emplace(set, fixtures::build_field_set(fixtures::terrain_field_set(set))).first;
    return it->second;
  }
  static const fixtures::TerrainFieldUnit* unit_of(int fldname) {
    static std::map<int, std::vector<fixtures::TerrainFieldUnit>> units;
    const int set = fldname >> 6;
    auto it = units.find(set);
    if (it == units.end()) it = units.emplace(set, fixtures::terrain_field_units(set)).first;
    for (const fixtures::TerrainFieldUnit& u : it->second)
      if (u.fldname == fldname) return &u;
    return nullptr;
  }
  // Downward queries over the unit placed by `mat` find the tile's heights,
  // on faces of the set's surface class and parameter groups.
  static void expect_heights(const fixtures::TerrainFieldUnit& u, const Matrix4f& mat, int16_t surface) {
    for (const Sample& s : kSamples) {
      const float x = s.fx * u.size_x + kOffset, z = s.fz * u.size_z + kOffset;
      const float h = fixtures::terrain_height(u.model, x, z, u.size_x, u.size_z);
      Point3f above(x, 5000, z), at(x, h, z);
      mat.transform(above, &above);
      mat.transform(at, &at);
      const Pos3 p(above.x, above.y, above.z);
      EXPECT_NEAR(fldGetBelowYpos(&p), at.y, kTolerance) << u.model << " at " << x << ", " << z;
      EXPECT_EQ(fldGetHitAttribute(), i16(fixtures::FLD_FACE_ON | surface)) << u.model;
      EXPECT_EQ(fldGetFaceParam(fldGetHitFaceId(), s.group), u.fldname & 63) << u.model << " at " << x;
    }
  }
};

std::string model_name(OBJID id) {
  const std::vector<std::string>& n = stage_model_names(OBJSET_INDEX(get_objset_from_objid(id)));
  return (id & 0xFFFFu) < n.size() ? n[id & 0xFFFFu] : std::string();
}

TEST_F(TerrainFields, EveryFieldEnteredByNameIsItsUnitsTile) {
  for (const fixtures::TerrainFieldSet& s : fixtures::kTerrainFieldSets) {
    ASSERT_EQ(fldLoadSet(s.set), 1) << s.file;
    const std::vector<fixtures::TerrainFieldUnit> units = fixtures::terrain_field_units(s.set);
    ASSERT_EQ(fldGetNbDataInSet(s.set), int(units.size())) << s.file;
    for (size_t i = 0; i < units.size(); ++i) {
      ASSERT_EQ(units[i].fldname, s.set * 64 + int(i)) << s.file;
      const int id = fldEntry(units[i].fldname, 1, 1);
      ASSERT_NE(id, 0) << units[i].model;
      Matrix4f identity;
      identity.setIdentity();
      expect_heights(units[i], identity, fixtures::terrain_field_surface(s.set));
      EXPECT_EQ(fldDelete(id), 1);
    }
    EXPECT_EQ(fldFreeSet(s.set), 1);
  }
}

TEST_F(TerrainFields, TheRingEntersTheFieldsOfTheTilesItDraws) {
  for (int stage : {2, 6, 7, 9, 12, 16, 17, 19}) {
    SCOPED_TRACE(stage);
    ASSERT_EQ(fldLoadData(stage), 1);
    auto f = std::make_unique<SceneField>();
    init_field(f.get(), get_stage_data(stage), true);
    make_field_matrix(f.get());
    entry_field_collision(f.get());
    EXPECT_GT(fldGetNbField(), 0);
    int checked = 0;
    for (int x = 0; x < f->unit_num_x; ++x)
      for (int z = 0; z < f->unit_num_z; ++z) {
        const UnitInfo& u = f->unit[x][z];
        if (u.colifld == 0) continue;
        const fixtures::TerrainFieldUnit* tu = unit_of(u.colifld);
        ASSERT_NE(tu, nullptr) << u.colifld;
        EXPECT_EQ(model_name(u.lod_ptr ? u.lod_ptr[0] : u.objid), tu->model) << x << ", " << z;
        // Units of the collision window only: the rest entered nothing.
        if (z < f->base_z || z >= f->base_z + f->unit_coli_z || std::abs(x - f->base_x) >= f->unit_coli_x) continue;
        expect_heights(*tu, u.mat, fixtures::terrain_field_surface(u.colifld >> 6));
        ++checked;
      }
    EXPECT_EQ(checked, fldGetNbField());
    fld_stage_delete_all();
    dest_field(f.get());
    EXPECT_EQ(fldFreeData(stage), 1);
  }
}

}  // namespace
