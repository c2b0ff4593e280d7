#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/dataimage.h"

namespace {

struct Rec {
  uint32_t a;
  uint32_t b;
};

TEST(DataImage, RefusesWhatDoesNotFit) {
  alignas(8) uint8_t buf[64] = {};
  prj::DataImage img(buf, sizeof buf);
  const struct {
    uint64_t off, count, elem, align;
    bool ok;
  } cases[] = {
      {0, 8, 8, 4, true},               // exactly the image
      {56, 1, 8, 4, true},              // last record
      {60, 1, 8, 4, false},             // runs past the end
      {64, 0, 8, 4, true},              // empty array at the end
      {65, 0, 8, 4, false},             // offset past the end
      {0, 0x20000000ull, 8, 4, false},  // count that overflows 32-bit size arithmetic
      {8, UINT64_MAX / 8, 8, 1, false},
      {2, 1, 4, 4, false},  // misaligned
      {0xFFFFFFFFull, 1, 1, 1, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(img.check(c.off, c.count, c.elem, c.align), c.ok) << c.off << " " << c.count;
}

TEST(DataImage, TypedAccessorsNeverLeaveTheImage) {
  alignas(8) uint8_t buf[20] = {1, 0, 0, 0, 2, 0, 0, 0, 'h', 'i', 0};
  buf[19] = 'x';
  prj::DataImage img(buf, sizeof buf);
  const Rec* r = img.at<Rec>(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->a, 1u);
  EXPECT_EQ(r->b, 2u);
  EXPECT_EQ(img.at<Rec>(16), nullptr);
  EXPECT_EQ(img.at<Rec>(2), nullptr);
  EXPECT_EQ(img.array<Rec>(0, 3), nullptr);
  EXPECT_NE(img.array<Rec>(0, 2), nullptr);
  EXPECT_STREQ(img.cstr(8), "hi");
  EXPECT_EQ(img.cstr(19), nullptr);  // not terminated inside the image
  EXPECT_EQ(img.cstr(20), nullptr);
  uint32_t v = 0;
  EXPECT_TRUE(img.read(1, &v));  // unaligned copy is fine
  EXPECT_FALSE(img.read(17, &v));
  EXPECT_FALSE(img.sub(10, 11).valid());
  EXPECT_EQ(img.sub(8, 4).size(), 4u);
  prj::DataImage none(nullptr, 100);
  EXPECT_EQ(none.at<Rec>(0), nullptr);
  EXPECT_EQ(none.cstr(0), nullptr);
}

}  // namespace
