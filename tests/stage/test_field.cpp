// Field sets, the entry table, ids and the loader's refusals.
#include <cfloat>

#include "stage/field_env.h"

namespace {

using fixtures::FldDamage;

// Loading a set brings in its data; fldEntry then gives one piece of that data a place in the
// entry table. A data name is set * 64 + index, so 64 is the first piece of set 1 and 448 the
// first of set 7. fldGetNbDataInSet tells three states apart: -1 for a set not loaded, 0 for one
// counted but without data, otherwise the number of pieces.
class FieldSets : public FieldEnv {};

TEST_F(FieldSets, InitLoadsTheResidentAircraftSet) {
  EXPECT_EQ(fldGetNbDataInSet(7), 4);
  EXPECT_EQ(fldGetNbField(), 0);
  // The low 10 bits of an id hold the name, here 7 * 64 + 0 to 7 * 64 + 3; an id of 0 means
  // failure.
  for (int name = 448; name <= 451; ++name) {
    const int id = fldEntry(name, 0, 2);
    ASSERT_NE(id, 0) << name;
    EXPECT_EQ(id & 1023, name);
  }
  // Aircraft fields are not examined until the callers switch to them.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fldGetFieldWork()[i].cflag, 0);
}

// Loads are counted per set. The second load only raises the count, so it succeeds with the file
// gone, and the data stays usable until the second free.
TEST_F(FieldSets, ASetLoadedTwiceIsReadOnceAndFreedBySecondFree) {
  EXPECT_EQ(fldGetNbDataInSet(1), -1);
  ASSERT_EQ(fldLoadSet(1), 1);
  EXPECT_EQ(fldGetNbDataInSet(1), fixtures::kFldTestCount);
  remove_file("fld_test.bin");  // a second read would fail now
  EXPECT_EQ(fldLoadSet(1), 1);
  EXPECT_EQ(fldFreeSet(1), 1);
  EXPECT_EQ(fldGetNbDataInSet(1), fixtures::kFldTestCount);
  EXPECT_NE(fldEntry(64, 0, 1), 0);
  EXPECT_EQ(fldFreeSet(1), 1);
  EXPECT_EQ(fldGetNbDataInSet(1), -1);
}

// An entry outlives its data: queries pass over it and its faces read as attribute 0, yet the id
// still takes flag changes and must still be deleted to give up its place.
TEST_F(FieldSets, FreeingASetTakesTheDataFromItsEntries) {
  const int id = enter_scene(fixtures::kFldFloor);
  ASSERT_NE(id, 0);
  ASSERT_EQ(fldFreeSet(1), 1);
  const Pos3 p(0, 10, 0);
  EXPECT_EQ(fldGetBelowYpos(&p), -FLT_MAX);
  EXPECT_EQ(fldSetCheckFlag(id, 1), 1);
  EXPECT_EQ(fldGetBelowYpos(&p), -FLT_MAX);
  EXPECT_EQ(fldGetFaceAttribute(id << 16), 0);
  EXPECT_EQ(fldDelete(id), 1);
}

// A load whose file is missing still counts, which keeps loads and frees in pairs whatever the
// outcome. Two failures and one success therefore need three frees before the set reads as -1.
TEST_F(FieldSets, AFailedReadCountsButRetriesLater) {
  remove_file("fld_sea.bin");
  EXPECT_EQ(fldLoadSet(2), 0);
  EXPECT_EQ(fldGetNbDataInSet(2), 0);
  EXPECT_EQ(fldEntry(128, 0, 1), 0);
  EXPECT_EQ(fldLoadSet(2), 0);  // still missing
  write("fld_sea.bin", fixtures::build_field_set(fixtures::fld_sea_plane()));
  EXPECT_EQ(fldLoadSet(2), 1);  // read now
  EXPECT_EQ(fldGetNbDataInSet(2), 1);
  EXPECT_NE(fldEntry(128, 0, 1), 0);
  // Three loads, three frees.
  EXPECT_EQ(fldFreeSet(2), 1);
  EXPECT_EQ(fldFreeSet(2), 1);
  EXPECT_EQ(fldGetNbDataInSet(2), 1);
  EXPECT_EQ(fldFreeSet(2), 1);
  EXPECT_EQ(fldGetNbDataInSet(2), -1);
  EXPECT_EQ(fldFreeSet(2), 0);  // nothing loaded
}

TEST_F(FieldSets, SetsOutsideOneToNineAreRefused) {
  for (int set : {-1, 0, 10, 15}) {
    EXPECT_EQ(fldLoadSet(set), 0) << set;
    EXPECT_EQ(fldFreeSet(set), 0) << set;
  }
  EXPECT_EQ(fldGetNbDataInSet(0), -1);
  EXPECT_EQ(fldGetNbDataInSet(10), -1);
  // 640 names set 10 and 0 names set 0, both out of range. The last name has valid low bits (448)
  // plus a bit above the 10-bit name, and must not be masked into a valid one.
  EXPECT_EQ(fldEntry(10 * 64, 0, 1), 0);
  EXPECT_EQ(fldEntry(0, 0, 1), 0);
  EXPECT_EQ(fldEntry(-1, 0, 1), 0);
  EXPECT_EQ(fldEntry(448 | 4096, 0, 1), 0);
}

// Stage ids clamp to 0..27. Stages 6 and 7 both use set 3, and the failed load for stage 6 is
// counted, so it needs its own fldFreeData.
TEST_F(FieldSets, StageListsClampTheStageId) {
  EXPECT_EQ(fldLoadData(99), 1);  // stage 27: nothing
  EXPECT_EQ(fldLoadData(-5), 1);  // stage 0: nothing
  EXPECT_EQ(fldFreeData(99), 1);
  // Stage 6 loads set 3, which this root does not have.
  EXPECT_EQ(fldLoadData(6), 0);
  EXPECT_EQ(fldGetNbDataInSet(3), 0);
  EXPECT_EQ(fldFreeData(6), 1);
  EXPECT_EQ(fldGetNbDataInSet(3), -1);
  write("fld_vly.bin", test_set());
  EXPECT_EQ(fldLoadData(7), 1);
  EXPECT_EQ(fldGetNbDataInSet(3), fixtures::kFldTestCount);
  EXPECT_EQ(fldFreeData(7), 1);
  EXPECT_EQ(fldGetNbDataInSet(3), -1);
}

class FieldEntries : public FieldEnv {};

// The bits above the name number the entries that share it: 67 in slot 0 is 67, in slot 1 it is 67
// + 1024 = 1091. Deleting 67 moves 1091 to table position 0; the next entry reuses slot 0 but is
// appended at position 1. An id therefore says nothing about position.
TEST_F(FieldEntries, IdsTakeTheSmallestFreeSlotAndTheTableStaysInOrder) {
  ASSERT_EQ(fldLoadSet(1), 1);
  EXPECT_EQ(fldEntry(67, 0, 1), 67);
  EXPECT_EQ(fldEntry(67, 0, 1), 1091);
  ASSERT_EQ(fldDelete(67), 1);
  EXPECT_EQ(fldGetNbField(), 1);
  EXPECT_EQ(fldGetFieldWork()[0].id, 1091);
  EXPECT_EQ(fldGetFieldWork()[1].id, 0);  // the last place is cleared
  EXPECT_EQ(fldEntry(67, 0, 1), 67);
  EXPECT_EQ(fldGetFieldWork()[1].id, 67);
  EXPECT_EQ(fldDelete(67), 1);
  EXPECT_EQ(fldDelete(67), 0);
}

TEST_F(FieldEntries, StageDeleteAllKeepsTheOthersInOrder) {
  const int s1 = enter_scene(fixtures::kFldFloor, 1), s2 = enter_scene(fixtures::kFldWall, 1);
  const int obj = enter_scene(fixtures::kFldStacked, 0);
  ASSERT_TRUE(s1 && s2 && obj);
  fld_stage_delete_all();
  ASSERT_EQ(fldGetNbField(), 1);
  EXPECT_EQ(fldGetFieldWork()[0].id, obj);
  // Face ids are the entry id shifted up 16 bits, with the face index in the low half.
  EXPECT_EQ(fldIsStage(obj << 16), 0);
  EXPECT_EQ(fldSetStageFlag(obj, 1), 1);
  EXPECT_EQ(fldIsStage(obj << 16 | 1), 1);
  fld_stage_delete_all();
  EXPECT_EQ(fldGetNbField(), 0);
}

// The last argument of fldEntry puts an entry in group 1 (stage) or 2 (aircraft). fldSwitchData(n)
// sets cflag on group n and clears it on the other, and queries examine only entries whose cflag
// is set.
TEST_F(FieldEntries, SwitchDataSelectsAircraftOrStageFields) {
  const int stage = enter_scene(fixtures::kFldFloor, 1, 1);
  const int plane = fldEntry(448, 0, 2);
  ASSERT_TRUE(stage && plane);
  const FIELD* w = fldGetFieldWork();
  EXPECT_EQ(w[0].cflag, 1);
  EXPECT_EQ(w[1].cflag, 0);
  fldSwitchData(2);
  EXPECT_EQ(w[0].cflag, 0);
  EXPECT_EQ(w[1].cflag, 1);
  fldSwitchData(1);
  EXPECT_EQ(w[0].cflag, 1);
  EXPECT_EQ(w[1].cflag, 0);
}

TEST_F(FieldEntries, SixtyFourEntriesFillTheTable) {
  for (int i = 0; i < 64; ++i) ASSERT_NE(enter_scene(fixtures::kFldFloor), 0) << i;
  EXPECT_EQ(enter_scene(fixtures::kFldFloor), 0);
  EXPECT_EQ(fldGetFieldWork()[63].entry, 63);
}

TEST_F(FieldEntries, UnknownIdsDoNothing) {
  Matrix4f m;
  m.setIdentity();
  const Pos3 p;
  const Rot3 r;
  const int id = enter_scene(fixtures::kFldFloor);
  // 12345 was never handed out, and id + 1 is the neighbouring name, loaded but not entered.
  for (int bad : {0, 12345, id + 1}) {
    EXPECT_EQ(fldDelete(bad), 0);
    EXPECT_EQ(fldSetMatrix(bad, &m), 0);
    EXPECT_EQ(fldSetTransform(bad, &p, &r), 0);
    EXPECT_EQ(fldSetCheckFlag(bad, 1), 0);
    EXPECT_EQ(fldSetStageFlag(bad, 1), 0);
    EXPECT_EQ(fldSetFaceGroupEnable(bad, 1, 7, 0), 0);
    EXPECT_EQ(fldSetFaceEnable(bad << 16, 0), 0);
    EXPECT_EQ(fldIsStage(bad << 16), 0);
  }
  EXPECT_EQ(fldSetMatrix(id, nullptr), 0);
  EXPECT_EQ(fldSetTransform(id, &p, nullptr), 0);
  EXPECT_EQ(fldSetFaceEnable(id << 16 | 2, 0), 0);  // the floor has two faces
  EXPECT_EQ(fldGetNbField(), 1);
}

// The on bit (bit 0 of the attribute) lives in the shared data, not in the entry, so switching a
// face off through a also hides it in b, and b can switch it back on for a.
TEST_F(FieldEntries, ADisabledFaceIsOffInEveryEntryOfItsData) {
  const int a = enter_scene(fixtures::kFldFloor), b = enter_scene(fixtures::kFldFloor);
  const Pos3 over0(-50, 10, 50);  // above face 0 only
  ASSERT_EQ(fldSetFaceEnable(a << 16 | 0, 0), 1);
  EXPECT_EQ(fldGetFaceAttribute(b << 16 | 0) & 1, 0);
  fldSelectId(b);
  EXPECT_EQ(fldGetBelowYpos(&over0), -FLT_MAX);
  // The selection of b was used up by the query before, so this one looks at both entries.
  EXPECT_EQ(fldGetBelowYpos(&over0), -FLT_MAX);
  ASSERT_EQ(fldSetFaceEnable(b << 16 | 0, 1), 1);
  fldSelectId(a);
  EXPECT_EQ(fldGetBelowYpos(&over0), 0.0f);
}

// Face 0 carries value 7 under type 1, face 1 carries 4095 under type 2. Both type and value must
// match, and 0 comes back when no face does. Only bit 0 changes: 0x9 becomes 0x8, 0x11 becomes
// 0x10.
TEST_F(FieldEntries, GroupEnableMatchesTypeAndValue) {
  const int id = enter_scene(fixtures::kFldFloor);
  EXPECT_EQ(fldSetFaceGroupEnable(id, 1, 8, 0), 0);
  EXPECT_EQ(fldSetFaceGroupEnable(id, 2, 7, 0), 0);
  ASSERT_EQ(fldSetFaceGroupEnable(id, 1, 7, 0), 1);
  EXPECT_EQ(fldGetFaceAttribute(id << 16 | 0), 0x8);
  EXPECT_EQ(fldGetFaceAttribute(id << 16 | 1), 0x11);
  ASSERT_EQ(fldSetFaceGroupEnable(id, 2, 4095, 0), 1);
  EXPECT_EQ(fldGetFaceAttribute(id << 16 | 1), 0x10);
  ASSERT_EQ(fldSetFaceGroupEnable(id, 1, 7, 1), 1);
  EXPECT_EQ(fldGetFaceAttribute(id << 16 | 0), 0x9);
}

TEST_F(FieldEntries, TransformBuildsTheMatrixAndItsInverse) {
  const int id = enter_scene(fixtures::kFldWall);
  const Pos3 pos(10, 20, 30);
  const Rot3 rot(0.3f, 1.2f, -0.4f);
  ASSERT_EQ(fldSetTransform(id, &pos, &rot), 1);
  const FIELD& f = fldGetFieldWork()[0];
  EXPECT_EQ(f.tflag, 1);
  // Rebuilds the expected matrix step by step: translation first, then z, y, x. Another order
  // gives a different matrix for these angles.
  PrjMatrix m;
  m.init();
  m.translate(pos);
  m.mul_rotate_z(rot.z);
  m.mul_rotate_y(rot.y);
  m.mul_rotate_x(rot.x);
  Matrix4f id4;
  id4.mul(f.mat, f.imat);
  const float* a = f.mat.ref();
  const float* b = m.ref();
  const float* e = id4.ref();
  for (int k = 0; k < 16; ++k) {
    EXPECT_NEAR(a[k], b[k], 1e-5f) << k;
    // Elements 0, 5, 10 and 15 are the diagonal of a 4x4 matrix.
    EXPECT_NEAR(e[k], k % 5 == 0 ? 1.0f : 0.0f, 1e-5f) << k;
  }
}

// ---- The loader refuses a damaged file.

struct Damage {
  FldDamage kind;
  // Also becomes the test's name, so it must be unique among the cases.
  const char* what;
};

class FieldDamage : public FieldEnv, public ::testing::WithParamInterface<Damage> {};

TEST_P(FieldDamage, IsRefusedWithATrace) {
  write("fld_test.bin", fixtures::build_field_set_damaged(scenes(), GetParam().kind));
  testing::internal::CaptureStderr();
  EXPECT_EQ(fldLoadSet(1), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("fld_test.bin refused"), std::string::npos) << err;
  // A refused file leaves the set like a missing one: counted, with no data to enter.
  EXPECT_EQ(fldGetNbDataInSet(1), 0);
  EXPECT_EQ(fldEntry(64, 0, 1), 0);
  EXPECT_EQ(fldFreeSet(1), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FieldDamage,
    ::testing::Values(Damage{FldDamage::kFieldOffset, "field offset"}, Damage{FldDamage::kMisaligned, "misaligned"},
                      Damage{FldDamage::kTableOpen, "open table"}, Damage{FldDamage::kFaceCount, "face count"},
                      Damage{FldDamage::kVertexIndex, "vertex index"},
                      Damage{FldDamage::kNormalIndex, "normal index"}, Damage{FldDamage::kCellFace, "cell face"},
                      Damage{FldDamage::kCellOpen, "open cell list"}, Damage{FldDamage::kAreaOffset, "area offset"},
                      Damage{FldDamage::kGridHuge, "huge grid"}, Damage{FldDamage::kTooManyFields, "65 fields"}),
    [](const ::testing::TestParamInfo<Damage>& i) {
      // Test names may hold only letters, digits and underscores, so "65 fields" becomes
      // "65_fields".
      std::string s = i.param.what;
      for (char& c : s)
        if (c == ' ') c = '_';
      return s;
    });

TEST_F(FieldSets, EveryPrefixOfAValidFileIsRefused) {
  const std::vector<uint8_t> whole = fixtures::build_field_set({fixtures::fld_box_hull(1, 2, 3)});
  // Starts with an empty file. Because 7 is odd, the cuts fall at every offset within a 4-byte
  // word, not just on word boundaries.
  for (size_t n = 0; n < whole.size(); n += 7) {
    write("fld_test.bin", std::vector<uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(n)));
    testing::internal::CaptureStderr();
    EXPECT_EQ(fldLoadSet(1), 0) << n;
    // Ends the capture; starting another while one is open is a fatal error in the test library.
    testing::internal::GetCapturedStderr();
    fldFreeSet(1);
  }
  write("fld_test.bin", whole);
  EXPECT_EQ(fldLoadSet(1), 1);
}

TEST_F(FieldSets, ThePlaceholderSetsLoadAndEveryFieldEnters) {
  for (int set : {1, 2, 7}) {
    // Set 7 is already resident after init.
    if (set != 7) {
      ASSERT_EQ(fldLoadSet(set), 1) << set;
    }
    const int n = fldGetNbDataInSet(set);
    ASSERT_GT(n, 0) << set;
    for (int i = 0; i < n; ++i) {
      const int id = fldEntry(set * 64 + i, 0, 1);
      EXPECT_NE(id, 0) << set << " " << i;
      // Deleting at once keeps the 64-place table from filling up.
      EXPECT_EQ(fldDelete(id), 1);
    }
  }
  for (int stage = 0; stage < 28; ++stage) {
    // Stages whose sets come from the terrain generator are not in this root.
    if (stage == 2 || stage == 6 || stage == 7 || stage == 9 || stage == 12 || stage == 16 || stage == 17 ||
        stage == 19)
      continue;
    EXPECT_EQ(fldLoadData(stage), 1) << stage;
    EXPECT_EQ(fldFreeData(stage), 1);
  }
}

}  // namespace
