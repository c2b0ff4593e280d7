// Field queries over the fixture scenes, and what they report afterwards.
#include <cfloat>
#include <cmath>

#include "core/matrix.h"
#include "stage/field_env.h"

namespace {

using namespace fixtures;

constexpr float kPi = 3.14159265358979323846f;

// Takes a Vec3, so positions, normals and angles can all be compared; eps is an absolute tolerance
// per component.
void expect_pos(const Vec3& v, float x, float y, float z, float eps = 1e-3f) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

// A query examines the entered scenes and leaves a hit record, which the fldGetHit functions then
// read. Selections and attribute filters set beforehand apply to the next query alone, so the
// order of calls matters throughout these tests.
class FieldQuery : public FieldEnv {};

// The variants differ in how they report a miss: fldGetBelowYpos returns -FLT_MAX,
// fldGetBelowYposWB leaves the height in its argument alone, and fldCalcBelowYpos copies the
// source point to the destination. A point lying exactly on the floor counts as above it.
TEST_F(FieldQuery, BelowFindsTheFloorAndAPointOnItIsInFront) {
  ASSERT_NE(enter_scene(kFldFloor), 0);
  const Pos3 above(10, 5, 20), on(10, 0, 20), off(500, 5, 0);
  EXPECT_EQ(fldGetBelowYpos(&above), 0.0f);
  EXPECT_EQ(fldGetBelowYpos(&on), 0.0f);
  EXPECT_EQ(fldGetBelowYpos(&off), -FLT_MAX);
  Pos3 p = above, floor;
  EXPECT_EQ(fldGetBelowYposWB(&p), 1);
  EXPECT_EQ(p.y, 0.0f);
  EXPECT_EQ(fldCalcBelowYpos(&floor, &above), 1);
  expect_pos(floor, 10, 0, 20);
  p = off;
  EXPECT_EQ(fldGetBelowYposWB(&p), 0);
  EXPECT_EQ(p.y, 5.0f);
  EXPECT_EQ(fldCalcBelowYpos(&floor, &off), 0);
  expect_pos(floor, 500, 5, 0);
}

TEST_F(FieldQuery, StackedFloorsBelowTakesTheUpperBottomTheLower) {
  ASSERT_NE(enter_scene(kFldStacked), 0);
  const Pos3 high(0, 100, 0), between(0, 20, 0), under(0, -500, 0);
  EXPECT_EQ(fldGetBelowYpos(&high), 50.0f);
  EXPECT_EQ(fldGetBelowYpos(&between), 0.0f);
  EXPECT_EQ(fldGetBottomYpos(&high), 0.0f);
  // The lowest-floor search reports a miss as FLT_MAX, the opposite sign to the below search.
  EXPECT_EQ(fldGetBottomYpos(&under), FLT_MAX);
  EXPECT_NEAR(fldGetBottomYposXZ(&under), 0.0f, 1e-2f);  // probed from 5000 down
  // The hit check keeps the crossing nearest to the old position.
  const Pos3 from(0, 55, 0), to(0, -5, 0);
  Pos3 dst;
  // Arguments run destination, new position, old position. The path from 55 to -5 crosses both
  // floors, and 50 is met first.
  EXPECT_EQ(fldFieldHitCheckNew(&dst, &to, &from), 1);
  expect_pos(dst, 0, 50, 0);
  EXPECT_EQ(fldFieldHitCheck(&dst, &to, &from), 1);
  expect_pos(dst, 0, 50, 0);
}

TEST_F(FieldQuery, FacesAreOneSidedForHitChecksButNotForTheCrossCheck) {
  ASSERT_NE(enter_scene(kFldFloor), 0);
  const Pos3 up(3, 10, 4), down(3, -10, 4);
  Pos3 dst;
  EXPECT_EQ(fldFieldHitCheckNew(&dst, &down, &up), 1);
  expect_pos(dst, 3, 0, 4);
  // Coming from behind, the move is let through: the result is 0 and dst receives the new position
  // unchanged.
  EXPECT_EQ(fldFieldHitCheckNew(&dst, &up, &down), 0);
  expect_pos(dst, 3, 10, 4);
  EXPECT_EQ(fldFieldCrossCheck(&down, &up), 1);
  EXPECT_EQ(fldFieldCrossCheck(&up, &down), 1);
  EXPECT_EQ(fldFieldCylinderHitCheck(&down, &up, 1), 1);
  // Just past the floor's edge the cylinder still touches it; the cross check does not.
  const Pos3 up2(100.5f, 10, 0), down2(100.5f, -10, 0);
  EXPECT_EQ(fldFieldCrossCheck(&up2, &down2), 0);
  // The axis passes 0.5 beyond the edge at x = 100, inside the radius of 1, and the reported point
  // lies on that edge rather than on the axis.
  EXPECT_EQ(fldFieldCylinderHitCheck(&up2, &down2, 1), 1);
  Pos3 cp;
  ASSERT_EQ(fldGetHitCrossPoint(&cp), 1);
  expect_pos(cp, 100, 0, 0);
}

TEST_F(FieldQuery, SegmentsOutsideTheGridFindNothing) {
  ASSERT_NE(enter_scene(kFldFloor), 0);
  const Pos3 a(300, 10, 0), b(300, -10, 0), c(-150, 10, 0), d(50, -10, 0);
  Pos3 dst;
  EXPECT_EQ(fldFieldCrossCheck(&a, &b), 0);
  EXPECT_EQ(fldFieldHitCheckNew(&dst, &b, &a), 0);
  expect_pos(dst, 300, -10, 0);
  // Starting outside and ending inside walks into the grid.
  EXPECT_EQ(fldFieldHitCheckNew(&dst, &d, &c), 1);
  EXPECT_NEAR(dst.y, 0.0f, 1e-3f);
  // Far points are clamped before they become cell numbers.
  const Pos3 far(1e30f, 1e30f, -1e30f), nan(NAN, 0, 0);
  EXPECT_EQ(fldGetBelowYpos(&far), -FLT_MAX);
  EXPECT_EQ(fldFieldCrossCheck(&far, &d), 0);
  // A NaN coordinate must end as no hit and not as a cell number.
  EXPECT_EQ(fldFieldBallHitCheck(&nan, 3), 0);
}

// At a distance equal to the radius the hit check says no and the inner check yes. The inner check
// also reports a signed distance, so a centre 2 below the floor gives -2.
TEST_F(FieldQuery, BallAtItsRadiusTouchesOnlyForTheInnerCheck) {
  const int id = enter_scene(kFldFloor);
  const Pos3 c(-50, 5, 50);  // over face 0
  EXPECT_EQ(fldFieldBallHitCheck(&c, 5), 0);
  FLDHB* buf = nullptr;
  // The query points buf at its own result list; the caller does not release it.
  ASSERT_EQ(fldFieldBallInnerCheck(&c, 5, &buf), 1);
  EXPECT_EQ(buf[0].id, id << 16 | 0);
  EXPECT_EQ(buf[0].dist, 5.0f);
  EXPECT_EQ(fldFieldBallHitCheck(&c, 5.5f), 1);
  EXPECT_EQ(fldGetHitFaceId(), id << 16 | 0);
  // Below the floor counts for the inner check only.
  const Pos3 under(-50, -2, 50);
  EXPECT_EQ(fldFieldBallHitCheck(&under, 5), 0);
  ASSERT_EQ(fldFieldBallInnerCheck(&under, 5, &buf), 1);
  EXPECT_EQ(buf[0].dist, -2.0f);
}

// Both pits together hold more faces than the list takes. It fills in face order, so the low
// halves of the ids run from 0 to 63.
TEST_F(FieldQuery, TheInnerCheckStopsAtSixtyFourEntries) {
  ASSERT_NE(enter_scene(kFldPit), 0);
  ASSERT_NE(enter_scene(kFldPit), 0);
  const Pos3 c(0, 0, 0);
  FLDHB* buf = nullptr;
  EXPECT_EQ(fldFieldBallInnerCheck(&c, 1, &buf), 64);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(buf[k].id & 0xFFFF, k);
  // It leaves the hit record as the last query left it.
  const Pos3 top(0, 5, 0);
  // The probe from y = 5 stops at the uppermost layer, 0.5 - 0.0125 = 0.4875.
  EXPECT_NEAR(fldGetBelowYpos(&top), 0.5f - 1 / 80.0f, 1e-6f);
  const int face = fldGetHitFaceId();
  EXPECT_EQ(fldFieldBallInnerCheck(&c, 1, &buf), 64);
  EXPECT_EQ(fldGetHitFaceId(), face);
}

TEST_F(FieldQuery, AHugeBallOnAFineGridStaysInsideTheCellBuffer) {
  ASSERT_NE(enter_scene(kFldFine), 0);
  const Pos3 c(0, 0, 0);
  FLDHB* buf = nullptr;
  // The ball covers the whole grid, so the cell cap and the 64-result cap both have to hold.
  EXPECT_EQ(fldFieldBallInnerCheck(&c, 1000, &buf), 64);
  Pos3 dst;
  // The long diagonal meets y = 0 half way, at the origin.
  const Pos3 a(-31, 10, -31), b(31, -10, 31);
  EXPECT_EQ(fldFieldHitCheckNew(&dst, &b, &a), 1);
  expect_pos(dst, 0, 0, 0);
  const Pos3 e(-31.5f, 0.5f, -31.5f), f(31.5f, 0.5f, 31.5f);
  // The cylinder runs 0.5 above the floor with radius 0.1, so it clears it by 0.4.
  EXPECT_EQ(fldFieldCylinderHitCheck(&e, &f, 0.1f), 0);
  EXPECT_EQ(fldGetBelowYpos(&f), 0.0f);
}

// Each push-out moves along its own axes only: on a floor the horizontal
// push changes nothing, on a wall the vertical one.
struct DriveCase {
  int scene;
  int (*drive)(Pos3*, const Pos3*, float);
  Pos3 from;
  // Expected return value; with 0 the destination must equal the starting point.
  int moved;
  Pos3 to;
};

// With size 5, a point 1 above the floor rises to y = 5 and one 2 in front of the wall moves to x
// = 5; points behind a face stay put. On the slope, whose height at z = 25 is 25, the vertical
// push leads to 25 + 5 = 30: the distance is measured along y, not along the face normal.
TEST_F(FieldQuery, DrivesPushOutAlongTheirAxesOnly) {
  const DriveCase cases[] = {
      {kFldFloor, fldFieldDriveXZ, {0, 1, 0}, 0, {0, 1, 0}},
      {kFldFloor, fldFieldDriveY, {0, 1, 0}, 1, {0, 5, 0}},
      {kFldFloor, fldFieldDriveXYZ, {0, 1, 0}, 1, {0, 5, 0}},
      {kFldFloor, fldFieldDriveY, {0, -1, 0}, 0, {0, -1, 0}},  // behind the face
      {kFldWall, fldFieldDriveY, {2, 50, 0}, 0, {2, 50, 0}},
      {kFldWall, fldFieldDriveXZ, {2, 50, 0}, 1, {5, 50, 0}},
      {kFldWall, fldFieldDriveXYZ, {2, 50, 0}, 1, {5, 50, 0}},
      {kFldWall, fldFieldDriveXZ, {-2, 50, 0}, 0, {-2, 50, 0}},
      {kFldTilted, fldFieldDriveY, {0, 27, 25}, 1, {0, 30, 25}},
  };
  for (const DriveCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "scene " << c.scene << " from " << c.from.x << "," << c.from.y);
    const int id = enter_scene(c.scene);
    Pos3 dst;
    EXPECT_EQ(c.drive(&dst, &c.from, 5), c.moved);
    expect_pos(dst, c.to.x, c.to.y, c.to.z);
    // Removed before the next case, or the scenes would push together.
    fldDelete(id);
  }
  // Off the floor's edge the 3D push goes away from the edge, to siz from it.
  ASSERT_NE(enter_scene(kFldFloor), 0);
  // The nearest floor point is (100, 0, 0), so the push follows (2, 1, 0) until its length is 5,
  // ending near (104.47, 2.24, 0).
  const Pos3 q(102, 1, 0);
  Pos3 dst;
  EXPECT_EQ(fldFieldDriveXYZ(&dst, &q, 5), 1);
  Vec3 d;
  d.sub(dst, Vec3(100, 0, 0));
  EXPECT_NEAR(d.length(), 5.0f, 1e-3f);
}

TEST_F(FieldQuery, OneQuerySpendsTheSelection) {
  const int a = enter_scene(kFldFloor);
  const int b = enter_scene(kFldStacked);
  const Pos3 p(0, 100, 0);
  fldSelectId(a);
  EXPECT_EQ(fldGetBelowYpos(&p), 0.0f);
  EXPECT_EQ(fldGetBelowYpos(&p), 50.0f);
  // An id that is not in the table selects nothing; it does not fall back to all entries.
  fldSelectId(b + 1);
  EXPECT_EQ(fldGetBelowYpos(&p), -FLT_MAX);
  EXPECT_EQ(fldGetBelowYpos(&p), 50.0f);
  ASSERT_EQ(fldDelete(b), 1);
  // Mask: every mask bit must be set; disable: none of its bits may be.
  const Pos3 over0(-50, 10, 50), over1(50, 10, -50);  // attributes 0x9 and 0x11
  // Face 0 has 0x9, which lacks 0x10, so the mask hides it from one query. Face 1 with 0x11 passes
  // the mask, and also passes the 0x8 filter that hides face 0.
  fldSetAttrMask(0x10);
  EXPECT_EQ(fldGetBelowYpos(&over0), -FLT_MAX);
  EXPECT_EQ(fldGetBelowYpos(&over0), 0.0f);
  fldSetAttrMask(0x10);
  EXPECT_EQ(fldGetBelowYpos(&over1), 0.0f);
  fldSetAttrDisable(0x8);
  EXPECT_EQ(fldGetBelowYpos(&over0), -FLT_MAX);
  fldSetAttrDisable(0x8);
  EXPECT_EQ(fldGetBelowYpos(&over1), 0.0f);
  // Spent even by a query that had nothing to examine.
  ASSERT_EQ(fldDelete(a), 1);
  // If either setting survived the query on the empty table, the final probe would miss: face 0
  // lacks 0x10, and 77 is not an entered id.
  fldSetAttrMask(0x10);
  fldSelectId(77);
  EXPECT_EQ(fldFieldBallInnerCheck(&p, 1, nullptr), 0);
  const int c = enter_scene(kFldFloor);
  ASSERT_NE(c, 0);
  EXPECT_EQ(fldGetBelowYpos(&over0), 0.0f);
}

// The wall stands at x = 0 and faces +x. A quarter turn about y sends +x to -z and its z range of
// -50..50 to x, which the move by 10 shifts to -40..60. Results must come back in world space.
TEST_F(FieldQuery, AFieldTurnedAboutYIsQueriedInItsOwnSpace) {
  const int id = enter_scene(kFldWall);
  const Pos3 pos(10, 0, 0);
  const Rot3 rot(0, kPi / 2, 0);
  ASSERT_EQ(fldSetTransform(id, &pos, &rot), 1);
  // The wall now lies in z = 0 over x -40..60, facing -z.
  const Pos3 old(20, 50, -10), now(20, 50, 10);
  Pos3 dst;
  // The query may use the matrix stack but has to leave it at the depth it found.
  const int depth = prj_get_matrix_stack_count();
  ASSERT_EQ(fldFieldHitCheckNew(&dst, &now, &old), 1);
  EXPECT_EQ(prj_get_matrix_stack_count(), depth);
  expect_pos(dst, 20, 50, 0);
  Pos3 cp;
  ASSERT_EQ(fldGetHitCrossPoint(&cp), 1);
  expect_pos(cp, 20, 50, 0);
  Vec3 n;
  ASSERT_EQ(fldGetHitNormalVector(&n), 1);
  expect_pos(n, 0, 0, -1);  // rotated, not moved
  EXPECT_NEAR(fldGetHitNormalVectorY(), 0.0f, 1e-6f);
  Pos3 v[4];
  // Wall faces are quads, so callers need room for four vertices.
  ASSERT_EQ(fldGetHitVertexInfo(v), 4);
  for (const Pos3& p : v) {
    EXPECT_NEAR(p.z, 0.0f, 1e-3f);
    EXPECT_TRUE(std::fabs(p.x - 60) < 1e-3f || std::fabs(p.x + 40) < 1e-3f) << p.x;
  }
  // The reversed normal (0, 0, 1) heads 0 (or 2 pi).
  EXPECT_NEAR(std::remainder(fldGetHitPlaneAngleY(), 2 * kPi), 0.0f, 1e-5f);
  Pos3 pushed;
  const Pos3 near(20, 50, -2);
  EXPECT_EQ(fldFieldDriveXZ(&pushed, &near, 5), 1);
  expect_pos(pushed, 20, 50, -5);
}

TEST_F(FieldQuery, ATiltedFieldAndItsMatrixOnlyCarryFoundHeightsBack) {
  ASSERT_NE(enter_scene(kFldTilted), 0);
  const Pos3 p(0, 100, 25);
  EXPECT_NEAR(fldGetBelowYpos(&p), 25.0f, 1e-3f);
  Rot3 r;
  ASSERT_EQ(fldGetHitPlaneAngle(&r), 1);
  EXPECT_NEAR(r.x, kPi / 4, 1e-5f);
  EXPECT_NEAR(r.y, kPi, 1e-5f);
  EXPECT_EQ(r.z, 0.0f);
  // A floor turned about x: no surface under a far point stays -FLT_MAX.
  const int id = enter_scene(kFldFloor);
  const Pos3 at(0, 0, 0);
  const Rot3 tilt(0.5f, 0, 0);
  ASSERT_EQ(fldSetTransform(id, &at, &tilt), 1);
  // The slope from before is still entered, so the floor is selected again for each probe.
  fldSelectId(id);
  const Pos3 far(1000, 10, 0);
  // The no-surface value must skip the way back to world space, or callers comparing with -FLT_MAX
  // would take it for a height.
  EXPECT_EQ(fldGetBelowYpos(&far), -FLT_MAX);
  // Probed along the field's own vertical: (0, 10, 10) is at z' = 10 (cos - sin) there.
  fldSelectId(id);
  const Pos3 above(0, 10, 10);
  // Traced: z' = 10 * (0.878 - 0.479) = 3.98; that floor point, turned back, lies at y = -0.479 *
  // 3.98, about -1.91. It is not the height straight below the point in world space.
  EXPECT_NEAR(fldGetBelowYpos(&above), -10 * std::sin(0.5f) * (std::cos(0.5f) - std::sin(0.5f)), 1e-3f);
}

// A query that misses clears the record, and getters with output arguments then return 0 and write
// nothing, which the sevens show. An angle of 0 can also be a real answer, so test the face id or
// a return value to tell a miss from a hit.
TEST_F(FieldQuery, NoHitAnswersTheNoHitValues) {
  ASSERT_NE(enter_scene(kFldFloor), 0);
  const Pos3 off(500, 5, 0);
  EXPECT_EQ(fldGetBelowYpos(&off), -FLT_MAX);
  Pos3 out(7, 7, 7), vtx[4];
  Rot3 r(7, 7, 7);
  float len[4] = {7, 7, 7, 7};
  EXPECT_EQ(fldGetHitFaceId(), 0);
  EXPECT_EQ(fldGetHitNormalVectorY(), FLT_MAX);
  EXPECT_EQ(fldGetHitPlaneAngleY(), 0.0f);
  EXPECT_EQ(fldGetHitAttribute(), 0);
  EXPECT_EQ(fldGetHitCrossPoint(&out), 0);
  EXPECT_EQ(fldGetHitNormalVector(&out), 0);
  EXPECT_EQ(fldGetHitPlaneAngle(&r), 0);
  EXPECT_EQ(fldGetHitVertexInfo(vtx), 0);
  EXPECT_EQ(fldGetHitEdgeInfo(vtx, nullptr, len), 0);
  expect_pos(out, 7, 7, 7);
  expect_pos(r, 7, 7, 7);
  EXPECT_EQ(len[0], 7.0f);
}

// Face 0 is the half of the floor where z >= x. For a level floor fldGetHitPlaneAngleY gives pi
// while the y part of fldGetHitPlaneAngle is 0, so the two cannot stand in for each other.
TEST_F(FieldQuery, AFloorHitGivesItsAnglesTriangleAndParameters) {
  const int id = enter_scene(kFldFloor);
  const Pos3 p(-50, 10, 50);
  ASSERT_EQ(fldGetBelowYpos(&p), 0.0f);
  EXPECT_EQ(fldGetHitFaceId(), id << 16 | 0);
  EXPECT_EQ(fldGetHitAttribute(), 0x9);
  Rot3 r;
  ASSERT_EQ(fldGetHitPlaneAngle(&r), 1);
  EXPECT_NEAR(r.x, kPi / 2, 1e-6f);
  EXPECT_EQ(r.y, 0.0f);
  EXPECT_EQ(r.z, 0.0f);
  EXPECT_NEAR(fldGetHitPlaneAngleY(), kPi, 1e-6f);
  EXPECT_EQ(fldGetHitNormalVectorY(), 1.0f);
  Pos3 vtx[4], dst[4], sentinel(9, 9, 9);
  Vec3 vec[4];
  float len[4] = {-1, -1, -1, -1};
  // A triangle fills three of the four places; the sentinel shows that the fourth is left alone.
  vtx[3] = dst[3] = vec[3] = sentinel;
  ASSERT_EQ(fldGetHitVertexInfo(vtx), 3);
  expect_pos(vtx[0], -100, 0, -100);
  expect_pos(vtx[1], -100, 0, 100);
  expect_pos(vtx[2], 100, 0, 100);
  expect_pos(vtx[3], 9, 9, 9);
  ASSERT_EQ(fldGetHitEdgeInfo(dst, vec, len), 3);
  expect_pos(dst[0], -100, 0, 50);  // nearest point of the edge x = -100
  // Vectors start at the point of contact (-50, 0, 50), not at the query position, hence y = 0.
  // Lengths are squared: 50 * 50 = 2500.
  expect_pos(vec[0], -50, 0, 0);
  EXPECT_NEAR(len[0], 2500, 1e-2f);
  expect_pos(dst[1], -50, 0, 100);
  EXPECT_NEAR(len[1], 2500, 1e-2f);
  expect_pos(dst[3], 9, 9, 9);
  EXPECT_EQ(len[3], -1.0f);
  // Outputs the caller does not want may be null.
  EXPECT_EQ(fldGetHitEdgeInfo(nullptr, nullptr, nullptr), 3);
  // The same facts by face id.
  EXPECT_EQ(fldGetFaceParam(id << 16 | 0, 1), 7);
  EXPECT_EQ(fldGetFaceParam(id << 16 | 0, 2), -1);
  EXPECT_EQ(fldGetFaceParam(id << 16 | 1, 2), 4095);
  EXPECT_EQ(fldGetFaceParam(id << 16 | 2, 2), -1);
  EXPECT_EQ(fldGetFaceAttribute(id << 16 | 1), 0x11);
  EXPECT_EQ(fldGetFaceNormalVectorY(id << 16 | 1), 1.0f);
  EXPECT_EQ(fldGetFaceNormalVectorY(id << 16 | 2), FLT_MAX);
  EXPECT_NEAR(fldGetFacePlaneAngleY(id << 16 | 1), kPi, 1e-6f);
  EXPECT_EQ(fldGetFacePlaneAngleY(id << 16 | 2), 0.0f);
  ASSERT_EQ(fldGetFacePlaneAngle(id << 16 | 1, &r), 1);
  EXPECT_NEAR(r.x, kPi / 2, 1e-6f);
  Vec3 n;
  ASSERT_EQ(fldGetFaceNormalVector(id << 16 | 1, &n), 1);
  expect_pos(n, 0, 1, 0);
  EXPECT_EQ(fldGetFaceVertexInfo(id << 16 | 1, vtx), 3);
  const Pos3 ref(50, 0, -50);
  // No hit is involved, so the caller supplies the reference point that the edges are measured
  // from.
  EXPECT_EQ(fldGetFaceEdgeInfo(id << 16 | 1, &ref, dst, nullptr, len), 3);
  expect_pos(dst[2], 50, 0, -100);
  EXPECT_EQ(fldGetFaceVertexInfo(id << 16 | 2, vtx), 0);
  EXPECT_EQ(fldGetFaceEdgeInfo(id << 16 | 2, &ref, dst, nullptr, len), 0);
}

// The record remembers a table position along with the id. After the deletion shifts b, the two no
// longer agree, and the getters answer no hit instead of describing another face. Read a hit
// before deleting entries.
TEST_F(FieldQuery, AHitRecordWhoseEntryMovedAnswersNoHit) {
  const int a = enter_scene(kFldFloor), b = enter_scene(kFldStacked);
  const Pos3 p(0, 100, 0);
  EXPECT_EQ(fldGetBelowYpos(&p), 50.0f);
  EXPECT_EQ(fldGetHitFaceId() >> 16, b);
  ASSERT_EQ(fldDelete(a), 1);  // b moves to position 0
  EXPECT_EQ(fldGetHitFaceId(), 0);
  Pos3 v[4];
  EXPECT_EQ(fldGetHitVertexInfo(v), 0);
}

// An aircraft entry can be placed while switched off, but queries pass over it until
// fldSwitchData(2). Raised to 1000, its surface is met from above at 1002.5, so the transform
// applies to this group too.
TEST_F(FieldQuery, AircraftFieldsAnswerOnlyWhileSwitchedOn) {
  const int id = fldEntry(448, 0, 2);  // the B2A hull
  ASSERT_NE(id, 0);
  const Pos3 at(0, 1000, 0);
  const Rot3 rot;
  ASSERT_EQ(fldSetTransform(id, &at, &rot), 1);
  const Pos3 a(0, 1100, 0), b(0, 900, 0);
  EXPECT_EQ(fldFieldCrossCheck(&a, &b), 0);
  fldSwitchData(2);
  EXPECT_EQ(fldFieldCrossCheck(&a, &b), 1);
  Pos3 dst;
  EXPECT_EQ(fldFieldHitCheckNew(&dst, &b, &a), 1);
  expect_pos(dst, 0, 1002.5f, 0);
  EXPECT_EQ(fldGetHitAttribute(), 1 | 0x80);
  EXPECT_EQ(fldFieldOvalHitCheck(&a, &b, 1), 1);
  fldSwitchData(1);
  EXPECT_EQ(fldFieldOvalHitCheck(&a, &b, 1), 0);
}

}  // namespace

namespace {

class FieldMesh : public FieldEnv {};

TEST_F(FieldMesh, AFieldFromATriangleMeshCollidesWhereTheMeshLies) {
  // A square on y = 0 with one raised corner at (10, 5, 10).
  const std::vector<fixtures::FldV> v = {{0, 0, 0}, {0, 0, 10}, {10, 5, 10}, {10, 0, 0}};
  // Indices are taken three at a time, and the cross product of the first two edges points up for
  // both triangles.
  write("fld_sea.bin", fixtures::build_field_set({fixtures::fld_from_triangles(
                           v, {0, 1, 2, 0, 2, 3}, fixtures::FLD_FACE_ON | fixtures::FLD_FACE_DIRT, 4)}));
  ASSERT_EQ(fldLoadSet(2), 1);
  const int id = fldEntry(128, 1, 1);
  ASSERT_NE(id, 0);
  // The triangles share the diagonal x = z. At (8, 9) z is larger, giving 8 / 2 = 4; at (9, 2) x
  // is larger, giving 2 / 2 = 1. A wrong split of the square would change both heights.
  const Pos3 p(8, 20, 9);  // over the triangle 0-1-2: y = x / 2
  EXPECT_NEAR(fldGetBelowYpos(&p), 4.0f, 1e-4f);
  EXPECT_EQ(fldGetHitAttribute(), 0x9);
  const Pos3 q(9, 20, 2);  // over 0-2-3: y = z / 2
  EXPECT_NEAR(fldGetBelowYpos(&q), 1.0f, 1e-4f);
}

}  // namespace
