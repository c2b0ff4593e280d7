// The candidate-cell walkers on a plain grid: order, ties, clamping and the
// 127-cell cap.
#include <gtest/gtest.h>

#include <vector>

#include "stage/field_cells.h"

namespace {

// Builds a cube of n cells a side; with the defaults a cell is one unit wide. Cells are numbered x
// + n * (z + n * y), so for n = 4 a step in z adds 4 and a step in y adds 16.
FieldData grid(int n, float origin = 0, float sr = 1) {
  FieldData fd;
  fd.grid = true;
  fd.sx = fd.sy = fd.sz = origin;
  fd.sr = sr;
  fd.nx = fd.ny = fd.nz = n;
  fd.cells = n * n * n;
  return fd;
}

// Reads up to the negative end mark, so the list must be terminated.
std::vector<i32> cells(const i32* buf) {
  std::vector<i32> v;
  while (*buf >= 0) v.push_back(*buf++);
  return v;
}

// Shared by all tests here and overwritten by each walker call, so a result has to be read before
// the next call.
i32 buf[FLD_AREA_BUF];

TEST(FieldCells, TheWalkVisitsCellsInOrderWithTiesToZOverYOverX) {
  const FieldData fd = grid(4);
  struct Case {
    Vec3 a, b;
    std::vector<i32> want;
  } cases[] = {
      {{0.5f, 0.5f, 0.5f}, {2.5f, 0.5f, 0.5f}, {0, 1, 2}},
      {{2.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {2, 1, 0}},
      {{0.5f, 0.5f, 0.5f}, {1.5f, 1.5f, 0.5f}, {0, 16, 17}},  // tie: y before x
      {{0.5f, 0.5f, 0.5f}, {0.5f, 1.5f, 1.5f}, {0, 4, 20}},   // tie: z before y
      {{-2.5f, 0.5f, 0.5f}, {1.5f, 0.5f, 0.5f}, {0, 1}},      // starts outside
      {{1.5f, 0.5f, 0.5f}, {9.5f, 0.5f, 0.5f}, {1, 2, 3}},    // ends outside
      {{-2, 0.5f, 0.5f}, {-1, 3.5f, 3.5f}, {}},               // both ends below on x
      {{0.5f, 5, 0.5f}, {3.5f, 4.5f, 0.5f}, {}},              // both above on y
      {{1e30f, 0.5f, 0.5f}, {-1e30f, 0.5f, 0.5f}, {3, 2, 1, 0}},  // far ends are clamped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.x << "," << c.a.y << "," << c.a.z << " to " << c.b.x << "," << c.b.y);
    // The count and the end mark are checked separately, since callers can rely on either.
    EXPECT_EQ(fld_area_walk(fd, c.a, c.b, buf), int(c.want.size()));
    EXPECT_EQ(cells(buf), c.want);
  }
}

// 1.5 +- 0.6 spans 0.9 to 2.1, cells 0 to 2 on each axis, hence 27. An FLD_OWN flag narrows its
// axis to the point's own layer: y alone leaves 9 cells from 16 on, x and z together leave the
// column 1 + 4 * 1 = 5, 21, 37.
TEST(FieldCells, BoxesRunYOuterThenZThenX) {
  const FieldData fd = grid(4);
  const Vec3 p(1.5f, 1.5f, 1.5f);
  ASSERT_EQ(fld_area_box(fd, p, 0.6f, 0, buf), 27);
  EXPECT_EQ(std::vector<i32>(buf, buf + 4), (std::vector<i32>{0, 1, 2, 4}));
  EXPECT_EQ(buf[26], 2 + 4 * (2 + 4 * 2));
  EXPECT_EQ(fld_area_box(fd, p, 0.6f, FLD_OWN_Y, buf), 9);
  EXPECT_EQ(buf[0], 16);
  EXPECT_EQ(fld_area_box(fd, p, 0.6f, FLD_OWN_X | FLD_OWN_Z, buf), 3);
  EXPECT_EQ(cells(buf), (std::vector<i32>{5, 21, 37}));
  // The own layer outside the grid gives nothing; a box reaching out is cut.
  EXPECT_EQ(fld_area_box(fd, Vec3(1.5f, 7, 1.5f), 0.6f, FLD_OWN_Y, buf), 0);
  EXPECT_EQ(fld_area_box(fd, Vec3(-0.5f, -0.5f, -0.5f), 0.2f, 0, buf), 1);  // truncation: cell 0
  EXPECT_EQ(fld_area_box(fd, Vec3(-3, 1, 1), 1, 0, buf), 0);
}

// A start beyond the grid is moved to the nearest layer only if the column then runs into the
// grid; running away from it gives nothing. The starting layer itself is included.
TEST(FieldCells, ColumnsRunDownFromTheLayerOrUpFromIt) {
  const FieldData fd = grid(4);
  fld_area_column(fd, Vec3(1.5f, 9, 1.5f), true, buf);  // above: from the top layer
  EXPECT_EQ(cells(buf), (std::vector<i32>{53, 37, 21, 5}));
  fld_area_column(fd, Vec3(1.5f, 1.5f, 1.5f), true, buf);
  EXPECT_EQ(cells(buf), (std::vector<i32>{21, 5}));
  EXPECT_EQ(fld_area_column(fd, Vec3(1.5f, -3, 1.5f), true, buf), 0);
  fld_area_column(fd, Vec3(1.5f, -3, 1.5f), false, buf);  // below: from layer 0
  EXPECT_EQ(cells(buf), (std::vector<i32>{5, 21, 37, 53}));
  EXPECT_EQ(fld_area_column(fd, Vec3(1.5f, 9, 1.5f), false, buf), 0);
  EXPECT_EQ(fld_area_column(fd, Vec3(7, 1, 1), true, buf), 0);
}

// Unlike the walk, a point outside is not clamped to an edge cell. A field without a grid answers
// cell 0 for any position.
TEST(FieldCells, APointCellAndTheFieldWithoutAGrid) {
  const FieldData fd = grid(4);
  fld_area(fd, Vec3(3.5f, 0.5f, 2.5f), buf);
  EXPECT_EQ(cells(buf), (std::vector<i32>{3 + 4 * 2}));
  EXPECT_EQ(fld_area(fd, Vec3(4.5f, 0.5f, 0.5f), buf), 0);
  EXPECT_EQ(fld_area(fd, Vec3(1e30f, -1e30f, 0), buf), 0);
  const FieldData none;
  for (int n : {fld_area(none, Vec3(1e9f, 0, 0), buf), fld_area_box(none, Vec3(), 5, 0, buf),
                fld_area_column(none, Vec3(), true, buf), fld_area_walk(none, Vec3(), Vec3(9, 9, 9), buf)}) {
    EXPECT_EQ(n, 1);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], -1);
  }
}

// The end mark takes element 127, so the cap leaves room for it. All three requests exceed it: 16
// * 16 * 16 = 4096 cells, a walk of 199 + 199 + 150 steps, and a column of 200 layers.
TEST(FieldCells, NoWalkerWritesMoreThan127Cells) {
  const FieldData fd = grid(16, 0, 1);
  EXPECT_EQ(fld_area_box(fd, Vec3(8, 8, 8), 100, 0, buf), 127);
  EXPECT_EQ(buf[127], -1);
  const FieldData fine = grid(200, 0, 1);
  EXPECT_EQ(fld_area_walk(fine, Vec3(0.5f, 0.5f, 0.5f), Vec3(199.5f, 199.5f, 150.5f), buf), 127);
  EXPECT_EQ(buf[127], -1);
  EXPECT_EQ(fld_area_column(fine, Vec3(3, 199, 3), true, buf), 127);
  EXPECT_EQ(buf[127], -1);
}

}  // namespace
