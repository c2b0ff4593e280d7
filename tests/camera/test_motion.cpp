/*
 * Loads motion sets and skeletons from the placeholder files that the fixture puts under rom/,
 * then reads them back through the global query functions. The loaded tables are shared by those
 * functions, so a query answers with data only between a successful load and the last matching
 * free. The refusal tests build a good image, change a few bytes with the help of the offsets in
 * MotLayout, and pass the result first to the checker in memory and then, through the file, to the
 * loader.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "camera/motion.h"
#include "camera/motion_env.h"
#include "core/file.h"
#include "core/memheap.h"
#include "fixtures/bytes.h"
#include "fixtures/motion_builder.h"
#include "fixtures/namedb_builder.h"

namespace {

using fixtures::MotBoneDesc;
using fixtures::MotLayout;

using MotionFiles = MotionEnv;

TEST_F(MotionFiles, PlaceholderSetLoads) {
  EXPECT_EQ(get_motion_num(0), 0);  // before loading
  ASSERT_NE(init_motion(), nullptr);
  EXPECT_EQ(get_motion_num(XMB_MAN), 3);
  EXPECT_STREQ(get_motion_name(get_motion(0, 1)), "walk");
  EXPECT_FLOAT_EQ(get_motion_length(get_motion(0, 2)), 60.0f);
  EXPECT_STREQ(get_motion_name(get_motion(0, 99)), "wave");  // index clamped
  EXPECT_STREQ(get_motion_name(get_motion(7, 0)), "idle");   // set clamped
  EXPECT_STREQ(get_xmb_name(0), "MAN");
  EXPECT_EQ(get_motid("walk"), 1);
  EXPECT_EQ(get_motid("run"), -1);
  MotionStreams s;
  ASSERT_TRUE(get_motion_streams(get_motion(0, 1), &s));
  EXPECT_EQ(s.curve_num, 5u);
  EXPECT_EQ(s.curve[0], 2);  // the hip's node
  EXPECT_EQ(s.value[s.value_num - 1], 0x2001);

  // Bone lookups don't clamp as get_motion does: set 1 and node 53 lie just past the last valid
  // index and give null, so callers have to test the pointer.
  EXPECT_EQ(get_bone_num(), 1);
  const BoneData* b = get_bone_data(0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->modelnum, 53);
  EXPECT_EQ(b->hara_node, 5);
  EXPECT_STREQ(get_bone_node_name(0, 15), "n_kao");
  const u16* ch = get_bone_node_children(0, 5);
  ASSERT_NE(ch, nullptr);
  EXPECT_EQ(ch[0], 6);
  EXPECT_EQ(ch[1], 35);
  EXPECT_EQ(get_bone_node(0, 53), nullptr);
  EXPECT_EQ(get_bone_data(1), nullptr);
}

TEST_F(MotionFiles, ReferencesCount) {
  EXPECT_TRUE(load_motion(0));
  // The refused request takes no reference. Only the two load_motion calls count, so the first
  // free leaves the set loaded and the second empties it.
  EXPECT_FALSE(load_motion_request(0));  // already loaded
  EXPECT_TRUE(load_motion(0));
  free_motion(0);
  EXPECT_EQ(get_motion_num(0), 3);
  free_motion(0);
  EXPECT_EQ(get_motion_num(0), 0);
  EXPECT_TRUE(load_motion_request(0));
}

TEST_F(MotionFiles, MissingFileLoadsNothing) {
  (void)std::remove((dir_ + "/rom/mot_man.bin").c_str());
  EXPECT_FALSE(load_motion(0));
  EXPECT_EQ(get_motion_num(0), 0);
  EXPECT_EQ(get_motion_name(0), nullptr);
  EXPECT_EQ(get_motion_length(0), 0.0f);
}

// Damaged motion sets, each refused.
TEST_F(MotionFiles, BadMotionSetsRefused) {
  struct Case {
    const char* what;
    void (*damage)(std::vector<uint8_t>&, const MotLayout&);
  } cases[] = {
      {"table past the end",
       [](std::vector<uint8_t>& b, const MotLayout&) { std::memcpy(&b[8], "\xff\xff\x00\x00", 4); }},
      {"record past the end",
       [](std::vector<uint8_t>& b, const MotLayout& l) {
         // An offset equal to the size is the smallest one that points at no byte of the file, so
         // a bound tested with > in place of >= would let it through.
         uint32_t v = uint32_t(b.size());
         std::memcpy(&b[l.data_table + 4], &v, 4);
       }},
      {"name past the end",
       [](std::vector<uint8_t>& b, const MotLayout& l) {
         uint32_t v = uint32_t(b.size()) + 10;
         std::memcpy(&b[l.name_table], &v, 4);
       }},
      {"values past the end",
       [](std::vector<uint8_t>& b, const MotLayout& l) {
         uint32_t v = 100000;
         std::memcpy(&b[l.record[1] + 16], &v, 4);
       }},
      {"channel flags past the end",
       [](std::vector<uint8_t>& b, const MotLayout& l) {
         // So near the top of 32 bits that adding a length wraps round: 0xFFFFFFF0 + 0x20 is 0x10,
         // which looks like a valid end. The bounds check must not rely on such a sum.
         uint32_t v = 0xFFFFFFF0u;
         std::memcpy(&b[l.record[2] + 12], &v, 4);
       }},
      {"cut", [](std::vector<uint8_t>& b, const MotLayout&) { b.resize(b.size() / 2); }},
  };
  for (const Case& c : cases) {
    // Image and layout are built anew for each case, so damage doesn't pile up. The undamaged
    // image has to pass first, which ties the later refusal to the one change.
    MotLayout lay;
    std::vector<uint8_t> bytes = fixtures::build_motion_set(fixtures::mot_man_motions(), &lay);
    const char* why = nullptr;
    EXPECT_TRUE(check_motion_set_image(bytes.data(), bytes.size(), &why));
    c.damage(bytes, lay);
    EXPECT_FALSE(check_motion_set_image(bytes.data(), bytes.size(), &why)) << c.what;
    write("mot_man.bin", bytes);
    EXPECT_FALSE(load_motion(0)) << c.what;
    // A refused load must leave nothing behind, or the next case would start with a set already
    // loaded.
    EXPECT_EQ(get_motion_num(0), 0) << c.what;
  }
}

TEST_F(MotionFiles, BadSkeletonsRefused) {
  // The text in what is also the reason expected from check_bone_image, so the two must match word
  // for word. The damage works on the description before the file is built, which lets a stored
  // child count differ from the links given, as with -1000.
  struct Case {
    const char* what;
    void (*damage)(MotBoneDesc&);
  } cases[] = {
      {"cycle in the node links", [](MotBoneDesc& b) { b.nodes[15].children.push_back(9); }},
      {"cycle in the node links", [](MotBoneDesc& b) { b.nodes[48].children.push_back(0); }},
      {"cycle in the node links", [](MotBoneDesc& b) { b.nodes[8].children.push_back(36); }},  // shared child
      {"too many children",
       [](MotBoneDesc& b) {
         // All 17 links name the same child, which would also break the rule on shared children.
         // The expected reason shows that the count is tested before the links are followed.
         for (int i = 0; i < 17; ++i) b.nodes[33].children.push_back(uint16_t(34));
       }},
      {"too many children", [](MotBoneDesc& b) { b.nodes[40].nb_children = -1000; }},
      {"child index out of range", [](MotBoneDesc& b) { b.nodes[3].children.push_back(53); }},
      {"children past the end", [](MotBoneDesc& b) { b.nodes[3].nb_children = 16; }},
      {"hip node out of range", [](MotBoneDesc& b) { b.hara_node = 60; }},
  };
  for (const Case& c : cases) {
    MotBoneDesc b = fixtures::mot_man_skeleton();
    c.damage(b);
    std::vector<uint8_t> bytes = fixtures::build_bone_file({b});
    const char* why = "";
    EXPECT_FALSE(check_bone_image(bytes.data(), bytes.size(), &why)) << c.what;
    // This case raises the count to 16 without adding links, and only the refusal is required of
    // it, not a particular reason.
    if (std::strcmp(c.what, "children past the end") != 0) {
      EXPECT_STREQ(why, c.what);
    }
    write("mot_bone.bin", bytes);
    init_motion();
    EXPECT_EQ(get_bone_num(), 0) << c.what;
    // Skeletons and motions fail apart from each other: a refused mot_bone.bin leaves no bones but
    // doesn't undo the motion set.
    EXPECT_EQ(get_motion_num(0), 3);  // the motion set still loads
  }
}

TEST_F(MotionFiles, SkeletonOffsetPastEndRefused) {
  MotLayout lay;
  std::vector<uint8_t> bytes = fixtures::build_bone_file({fixtures::mot_man_skeleton()}, &lay);
  // The offset itself is still inside the file, with four bytes left after it. The check has to
  // cover the whole node table, not just its start.
  uint32_t v = uint32_t(bytes.size()) - 4;
  std::memcpy(&bytes[lay.record[0] + 8], &v, 4);  // the nodes' offset
  const char* why = "";
  EXPECT_FALSE(check_bone_image(bytes.data(), bytes.size(), &why));
  EXPECT_STREQ(why, "nodes past the end");
}

// Half floats have a sign bit, five exponent bits biased by 15 and ten mantissa bits. 1.0 is 15 <<
// 10 = 0x3C00, and -2.0 is 0x8000 | 16 << 10 = 0xC000.
TEST(MotionHalf, RoundTripsThroughBuilder) {
  EXPECT_EQ(fixtures::mot_half(0.0f), 0);
  EXPECT_EQ(fixtures::mot_half(1.0f), 0x3C00);
  EXPECT_EQ(fixtures::mot_half(-2.0f), 0xC000);
}

}  // namespace
