/*
 * Covers what happens between a set file and a live object: checking and loading the image,
 * matching model names, entering collision fields, and handing out serials and nodes. Tests write
 * the common set, which is set 2, into the test directory, open the task and then create objects
 * by name. An id is that name with a serial added from bit 8 up. Refusals show as 0 from the load
 * and create calls, and as a negative result from oso_check_image.
 */
#include <cstring>

#include "fixtures/field_builder.h"
#include "oso_env.h"
#include "stage/field.h"

namespace {

using fixtures::OsoColiSpec;
using fixtures::OsoRecordSpec;
using oso_spec::model;
using oso_spec::record;

using OsoLoad = OsoEnv;

// A return of 0 is also the answer for a failed load, so the loaded flag is what tells an empty
// set from a refused one.
TEST_F(OsoLoad, AnEmptyTableLoadsAsASetOfNoRecords) {
  write_common(std::vector<OsoRecordSpec>{});
  open_task();
  EXPECT_EQ(osoLoadSet(2), 0);
  EXPECT_EQ(oso_work()->ososet[2].loaded, 1);
  EXPECT_EQ(osoCreate(common(0), nullptr, nullptr), 0u);
}

TEST_F(OsoLoad, ASecondLoadDoesNotReadAgain) {
  write_common({record({model("box")}), record({model("box")})});
  open_task();
  EXPECT_EQ(osoLoadSet(2), 2);
  // The file now has three records, but the loaded set keeps answering 2 until osoFreeSetAll drops
  // it; only then is the file read again.
  write_common({record({model("box")}), record({model("box")}), record({model("box")})});
  EXPECT_EQ(osoLoadSet(2), 2);
  EXPECT_EQ(osoFreeSetAll(), 1);
  EXPECT_EQ(osoLoadSet(2), 3);
  EXPECT_EQ(osoLoadSet(1), 0) << "no view set file";
  EXPECT_EQ(osoLoadSet(0), 0);
}

// Models that match no name still get their node, with OBJ_NULL as the object, so the numbering of
// the tree does not depend on which models exist.
TEST_F(OsoLoad, ModelNamesAreMatchedLowerCased) {
  write_common({record({model("BoX", {model("Part"), model("nothing"), model("")})})});
  open_task();
  Oso* o = find(osoCreate(common(0), nullptr, nullptr));
  ASSERT_NE(o, nullptr);
  const OBJID want[] = {0x160000u, 0x160001u, OBJ_NULL, OBJ_NULL};
  for (int n = 1; n <= 4; ++n) {
    const OsoMdl* m = oso_node_mdl(*o, *oso_node(*o, n));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->obj, want[n - 1]) << n;
  }
}

// Box (radius 1) at x 10 with a part (radius 0.5) 4 above it.
TEST_F(OsoLoad, TheCullingBallCoversTheShownTree) {
  // The box spans y -1 to 1 and the part 3.5 to 4.5. The ball around both spans -1 to 4.5, which
  // gives radius 2.75 and centre 1.75; x stays at 10.
  fixtures::OsoModelSpec box = model("box", {model("part")});
  box.pos[0] = 10;
  box.children[0].pos[1] = 4;
  OsoRecordSpec whole = record({box});
  // Neither BEFORE nor DYN: the stored ball stays.
  OsoRecordSpec none = record({}, {}, {model("box")});
  none.culling[0] = 1, none.culling[1] = 2, none.culling[2] = 3, none.culling[3] = 4;
  // A model without a sphere ends the walk: the part after it is not counted.
  fixtures::OsoModelSpec cut = box;
  // The slab stands before the part, so only the box is counted and the ball stays at its centre
  // with radius 1. Were the part at y 40 included, the radius would be far larger.
  cut.children = {model("slab"), model("part")};
  cut.children[1].pos[1] = 40;
  // Only DYN: its tree is used.
  OsoRecordSpec dyn_only = record({}, {box});
  write_common({whole, none, record({cut}), dyn_only});
  open_task();
  struct Case {
    int rec;
    float x, y, z, r;
  } cases[] = {{0, 10, 1.75f, 0, 2.75f}, {1, 1, 2, 3, 4}, {2, 10, 0, 0, 1}, {3, 10, 1.75f, 0, 2.75f}};
  for (const Case& c : cases) {
    const OSOID id = osoCreate(common(c.rec), nullptr, nullptr);
    ColiBall b;
    ASSERT_NE(osoGetCulling(id, &b), nullptr) << c.rec;
    EXPECT_NEAR(b.p.x, c.x, 1e-5f) << c.rec;
    EXPECT_NEAR(b.p.y, c.y, 1e-5f) << c.rec;
    EXPECT_NEAR(b.p.z, c.z, 1e-5f) << c.rec;
    EXPECT_NEAR(b.r, c.r, 1e-5f) << c.rec;
  }
  // The world ball follows the root placement.
  const Vector3f at(0, 100, 0);
  // Moving the root up by 100 shifts the centre from 1.75 to 101.75 and leaves the radius alone.
  const OSOID moved = osoCreate(common(0), &at, nullptr);
  ColiBall g;
  ASSERT_NE(osoGetCullingGlobal(moved, &g), nullptr);
  EXPECT_NEAR(g.p.y, 101.75f, 1e-4f);
  EXPECT_NEAR(g.r, 2.75f, 1e-5f);
}

TEST_F(OsoLoad, NamesOutsideTheSetsNameNothing) {
  write_common({record({model("box")}, {}, {})});
  open_task();
  EXPECT_NE(osoCreate(common(0), nullptr, nullptr), 0u);
  // common(1) is one past the only record. The others name set 0, set 3 and set 1, which has no
  // file here.
  const OSONAME bad[] = {common(1), 0x00FF0000u, 0x03000000u, 0x01000000u, 0};
  for (OSONAME n : bad) EXPECT_EQ(osoCreate(n, nullptr, nullptr), 0u) << std::hex << n;
}

// The serial takes bits 8 to 15 of the id, which gives 256 values, one for each object of the full
// pool.
TEST_F(OsoLoad, TheObjectPoolHolds256) {
  write_common({record({model("box")})});
  open_task();
  std::vector<OSOID> ids;
  for (int i = 0; i < 256; ++i) {
    ids.push_back(osoCreate(common(0), nullptr, nullptr));
    ASSERT_NE(ids.back(), 0u) << i;
  }
  EXPECT_EQ(osoCreate(common(0), nullptr, nullptr), 0u);
  EXPECT_EQ(oso_work()->nb_oso, 256);
  EXPECT_EQ(osoDelete(ids[100]), 1);
  // The id is dead after the first delete, so a second one answers 0 and frees nothing.
  EXPECT_EQ(osoDelete(ids[100]), 0);
  // Same record and same serial give the very same id, so an id kept from before the delete now
  // reaches the new object.
  const OSOID again = osoCreate(common(0), nullptr, nullptr);
  EXPECT_EQ(again, ids[100]) << "serial 100 is the smallest free one";
}

TEST_F(OsoLoad, TheSmallestFreeSerialIsReused) {
  write_common({record({model("box")}), record({model("box"), model("part")})});
  open_task();
  const OSOID a = osoCreate(common(0), nullptr, nullptr), b = osoCreate(common(1), nullptr, nullptr),
              c = osoCreate(common(0), nullptr, nullptr);
  EXPECT_EQ(a, common(0) | 0x000u);
  EXPECT_EQ(b, common(1) | 0x100u);
  EXPECT_EQ(c, common(0) | 0x200u);
  osoDelete(a);
  osoDelete(b);
  // Serials 0 and 1 are free again and are taken in that order, although serial 2 is still in use.
  EXPECT_EQ(osoCreate(common(1), nullptr, nullptr), common(1) | 0x000u);
  EXPECT_EQ(osoCreate(common(1), nullptr, nullptr), common(1) | 0x100u);
  // c holds the highest serial but is the oldest object left, so a walk ordered by serial would
  // not start with it.
  EXPECT_EQ(osoGetNextIdDebug(0, 1), c) << "creation order";
}

// FIELD entries name their collision field by their data value; a kept entry
// survives the start of an animation, the others are released.
TEST_F(OsoLoad, CollisionFieldsAreEnteredByName) {
  ASSERT_TRUE(fixtures::write_file(dir_ + "/rom/fld_test.bin", fixtures::build_field_set(fixtures::fld_sea_plane())));
  // The field set has to be loaded before osoCreate, which enters the fields while it builds the
  // object.
  ASSERT_EQ(fldInit(), 1);
  ASSERT_EQ(fldLoadSet(1), 1);
  OsoRecordSpec r = record({model("box", {model("part")})}, {model("box")});
  // Field 64 is entry 0 of set 1, since a field name is set * 64 + index. The first entry puts it
  // on node 2 and is kept; the second puts it on the root and is released.
  r.coli = {OsoColiSpec{OSO_COLI_FIELD, 1, 64, 2}, OsoColiSpec{OSO_COLI_FIELD, 0, 64, 0},
            OsoColiSpec{OSO_COLI_BALL, 1, 0, 1}};
  write_common({r});
  open_task();
  const OSOID id = osoCreate(common(0), nullptr, nullptr);
  Oso* o = find(id);
  ASSERT_NE(o, nullptr);
  const OsoColi* c = osoGetColi(id);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c[0].data, 64u);
  const OsoNode* part = oso_node(*o, 2);
  ASSERT_NE(part->fld_id, 0);
  ASSERT_NE(o->root.fld_id, 0);
  // The low ten bits of a field id hold the field's name; both entries use the same field under
  // separate ids.
  EXPECT_EQ(part->fld_id & 0x3FF, 64);
  EXPECT_EQ(o->root.fld_id & 0x3FF, 64);
  EXPECT_EQ(fldGetNbField(), 2);
  EXPECT_EQ(osoStartDynamics(id, -1, 1), 1);
  EXPECT_NE(part->fld_id, 0) << "kept while animating";
  EXPECT_EQ(o->root.fld_id, 0);
  // Deleting the object releases the kept field as well, so none is left when the field set is
  // freed.
  EXPECT_EQ(osoDelete(id), 1);
  EXPECT_EQ(fldGetNbField(), 0);
  fldFreeSet(1);
}

// A record whose trees hold more models than it asks nodes for is not created.
TEST_F(OsoLoad, ARecordShortOfNodesIsRefused) {
  OsoRecordSpec shortr = record({model("box", {model("part"), model("part")})});
  // The trees hold three models, so two nodes are one short. The second record shows that the
  // refusal concerns the record and not the whole set.
  shortr.nb_all_node = 2;
  write_common({shortr, record({model("box")})});
  open_task();
  EXPECT_EQ(osoCreate(common(0), nullptr, nullptr), 0u);
  EXPECT_NE(osoCreate(common(1), nullptr, nullptr), 0u);
}

// Each case overwrites one 32-bit word of a good image. The offsets come from the builder's
// layout, and those of the curve data are read out of the image itself.
TEST_F(OsoLoad, AMalformedFileIsRefused) {
  fixtures::OsoModelSpec m = model("box", {model("part"), model("part")});
  m.curves = {{OSO_FC_TX, {{0, 0, 0, 0}, {1, 1, 0, 0}}}};
  OsoRecordSpec r = record({m});
  r.coli = {OsoColiSpec{OSO_COLI_BALL, 0, 0, 0}};
  r.name = "rec";
  fixtures::OsoLayout lay;
  const std::vector<uint8_t> good = fixtures::build_oso_set({r}, &lay);
  const uint32_t rec = lay.record[0], top = lay.mdl[0][1][0], kid = lay.mdl[0][1][1];
  u32 dyn = 0, keys = 0;
  std::memcpy(&dyn, &good[top + 60], 4);
  std::memcpy(&keys, &good[dyn + 8], 4);
  const u32 size = u32(good.size());
  struct Case {
    const char* what;
    uint32_t at, value;
  } cases[] = {
      {"record past the end", 0, size},
      {"misaligned record", 0, rec + 2},
      {"model past the end", rec + 20, size - 8},
      {"child loops to its parent", kid + 52, top},
      {"sibling loops to itself", kid + 56, kid},
      {"curve keys past the end", dyn + 8, size - 4},
      {"curve without keys", dyn + 8, 0},
      {"collision type 9", 0, 0},
      {"name unterminated", rec + 76, size - 1},
  };
  u32 coli = 0;
  std::memcpy(&coli, &good[rec + 48], 4);
  // The collision entry's offset is known only now. Index 7 must stay the place of "collision type
  // 9" in the table, so a case added before it moves this index.
  cases[7].at = coli, cases[7].value = 9;
  (void)keys;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    std::memcpy(&bad[c.at], &c.value, 4);
    // The name now points at the last byte; without a zero there the string would run past the end
    // of the image.
    if (std::string(c.what) == "name unterminated") bad.back() = 'x';
    EXPECT_LT(oso_check_image(bad.data(), bad.size(), nullptr), 0);
    write_common(bad);
    open_task();
    EXPECT_EQ(osoLoadSet(2), 0);
    // A refused image must leave the set unloaded, unlike the empty table, which counts as loaded.
    EXPECT_EQ(oso_work()->ososet[2].loaded, 0);
    EXPECT_EQ(osoCreate(common(0), nullptr, nullptr), 0u);
  }
  // The unpatched image passes with its one record, so the refusals above come from the patched
  // words.
  EXPECT_EQ(oso_check_image(good.data(), good.size(), nullptr), 1);
  // A table that runs off the end, and more than 256 records.
  const uint8_t stub[3] = {8, 0, 0};
  EXPECT_LT(oso_check_image(stub, sizeof stub, nullptr), 0);
  // 257 is one more than the eight-bit record index of a name can reach.
  const std::vector<uint8_t> many = fixtures::build_oso_set(std::vector<OsoRecordSpec>(257, record({model("box")})));
  EXPECT_LT(oso_check_image(many.data(), many.size(), nullptr), 0);
}

TEST_F(OsoLoad, NamesAndEnumeration) {
  OsoRecordSpec a = record({model("box")});
  a.name = "first";
  write_common({a, record({model("box")})});
  open_task();
  // The low 16 bits of a name are ignored, so an object id works here too.
  EXPECT_STREQ(osoGetNameString(common(0) | 0x1234), "first");
  EXPECT_EQ(osoGetNameString(common(1)), nullptr);
  // From 0 the walk forward starts at the first record and the walk backward at the last; stepping
  // on from the last wraps to the first.
  EXPECT_EQ(osoGetNextNameDebug(0, 1), common(0));
  EXPECT_EQ(osoGetNextNameDebug(common(1), 1), common(0));
  EXPECT_EQ(osoGetNextNameDebug(0, 0), common(1));
  EXPECT_STREQ(osoGetSrcNameDebug(osoCreate(common(0), nullptr, nullptr)), "BEFORE");
  // No object has serial 5, so there is no source to name.
  EXPECT_STREQ(osoGetSrcNameDebug(common(1) | 0x500u), "NONE");
}

// open_task is left out on purpose: the file is there, yet every call answers 0.
TEST_F(OsoLoad, NothingWithoutTheTask) {
  write_common({record({model("box")})});
  EXPECT_EQ(osoLoadSet(2), 0);
  EXPECT_EQ(osoCreate(common(0), nullptr, nullptr), 0u);
  EXPECT_EQ(osoDeleteAll(), 0);
  EXPECT_EQ(osoFreeSetAll(), 0);
}

}  // namespace
