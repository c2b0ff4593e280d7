/*
 * Exercises camera paths read from rom/pmd.bin: a reference-counted global table holds the paths,
 * and a PathMotHandle binds to one by index, moves its frame and evaluates position and rotation
 * there. The usual order is write, load, set, then a frame change and calc. Since the loader uses
 * a relative name, the fixture works by changing the directory of the whole process, and both that
 * and the table must be restored after each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "camera/pathmot.h"
#include "core/file.h"
#include "fixtures/bytes.h"
#include "fixtures/pmd_builder.h"

namespace {

using fixtures::PathSpec;

// Each test writes its own "rom/pmd.bin" in a fresh directory.
class PathMotion : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
    dir_ = fixtures::make_temp_dir("pathmot");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    ::mkdir("rom", 0755);
    init_file_manager();
  }
  void TearDown() override {
    while (path_motion_manager.get_count() > 0) free_path_motion();
    ASSERT_EQ(chdir(old_), 0);
  }
  // ASSERT macros return from the function they stand in, which is why this helper returns void. A
  // failure here ends the helper, not the test that called it.
  static void write(const std::vector<uint8_t>& d) { ASSERT_TRUE(fixtures::write_file("rom/pmd.bin", d)); }
  // A straight path from the origin to (100, 50, -300). The start frame is set afterwards because
  // path_line takes only the end frame and the rate.
  static PathSpec line(int32_t start, int32_t end, int32_t fps) {
    const float a[3] = {0, 0, 0}, b[3] = {100, 50, -300};
    PathSpec p = fixtures::path_line("line", a, b, end, fps);
    p.start = start;
    return p;
  }
  char old_[4096];
  std::string dir_;
};

TEST_F(PathMotion, MissingFileFailsAndEveryQueryAnswersNothing) {
  EXPECT_FALSE(load_path_motion());
  EXPECT_EQ(get_pmd_num(), 0);
  EXPECT_EQ(get_pmd_name(0), nullptr);
  PathMotHandle h;
  EXPECT_FALSE(h.set(0));
  EXPECT_FALSE(h.ctrl(1));
  EXPECT_FALSE(h.calc(nullptr, nullptr));
  EXPECT_EQ(h.frame(), 0.0f);
  EXPECT_EQ(h.max_frame(), 0.0f);
  EXPECT_FALSE(h.is_end());
}

TEST_F(PathMotion, EmptyTableLoadsWithNoPaths) {
  write(fixtures::build_pmd({}));
  ASSERT_TRUE(load_path_motion());
  EXPECT_EQ(get_pmd_num(), 0);
  // A file with no paths is a successful load, unlike an absent one, yet binding fails in both
  // cases.
  PathMotHandle h;
  EXPECT_FALSE(h.set(0));
}

TEST_F(PathMotion, ReferenceCountKeepsTheTableUntilTheLastFree) {
  PathSpec p = line(0, 120, 60);
  p.name = "route_a";
  write(fixtures::build_pmd({p, line(0, 60, 30)}));
  ASSERT_TRUE(load_path_motion());
  ASSERT_TRUE(load_path_motion());
  EXPECT_EQ(get_pmd_num(), 2);
  EXPECT_STREQ(get_pmd_name(0), "route_a");
  EXPECT_EQ(get_pmd_name(2), nullptr);
  EXPECT_EQ(get_pmd_name(-1), nullptr);
  free_path_motion();
  EXPECT_EQ(get_pmd_num(), 2);
  free_path_motion();
  EXPECT_EQ(get_pmd_num(), 0);
  EXPECT_EQ(get_pmd_name(0), nullptr);
  // A free beyond the last reference must not take the count below 0, or the next load would be
  // miscounted.
  free_path_motion();  // nothing left to drop
  EXPECT_EQ(path_motion_manager.get_count(), 0);
}

TEST_F(PathMotion, FramesClampToTheEndAndRatioSpansThePath) {
  write(fixtures::build_pmd({line(10, 120, 60), line(0, 120, 60)}));
  ASSERT_TRUE(load_path_motion());
  PathMotHandle h;
  ASSERT_TRUE(h.set(0));
  EXPECT_EQ(h.frame(), 0.0f);  // binding leaves frame 0 until it moves
  // Even a step of 0 applies the range, lifting frame 0 to the path's start at 10.
  h.ctrl(0);
  EXPECT_EQ(h.frame(), 10.0f);
  ASSERT_TRUE(h.set(1));
  // 119.5 + 1 is 120.5, cut to the end at 120, and further steps stay there. Ratios are cut as
  // well: 2 gives 120, -1 gives 0 and 0.5 gives 60.
  h.frame(119.5f);
  h.ctrl(1.0f);
  EXPECT_EQ(h.frame(), 120.0f);
  EXPECT_TRUE(h.is_end());
  h.ctrl(1.0f);
  EXPECT_EQ(h.frame(), 120.0f);
  const struct {
    float r, frame;
  } cases[] = {{2.0f, 120}, {-1.0f, 0}, {0.5f, 60}};
  for (const auto& c : cases) {
    h.ratio(c.r);
    EXPECT_EQ(h.frame(), c.frame) << c.r;
  }
  EXPECT_FALSE(h.set(7));
  EXPECT_TRUE(h.is_valid());  // a failed set keeps the binding
}

TEST_F(PathMotion, ReversedFramesClampToTheEnd) {
  // With the end below the start the two bounds contradict each other, and the end must win.
  // Raising 50 to 100 and then cutting to 20 gives the expected result; the reverse order would
  // leave 100.
  write(fixtures::build_pmd({line(100, 20, 60)}));
  ASSERT_TRUE(load_path_motion());
  PathMotHandle h;
  ASSERT_TRUE(h.set(0));
  h.frame(50);
  EXPECT_EQ(h.frame(), 20.0f);
}

TEST_F(PathMotion, CurvesEvaluateInSecondsAndRotationsInRadians) {
  PathSpec p = line(0, 90, 30);
  // Curve 4 comes out as rot.y. The keys' 60s equal the slope 180 / 3, so the curve is a straight
  // line and its middle is 90 degrees, half of pi in radians.
  p.curve[4] = {{0, 0, 60, 60}, {3, 180, 60, 60}};  // degrees, 90 at 1.5 s
  write(fixtures::build_pmd({p}));
  ASSERT_TRUE(load_path_motion());
  PathMotHandle h;
  ASSERT_TRUE(h.set(0));
  h.frame(45);  // 1.5 s at 30 frames per second
  Vector3f pos, rot;
  ASSERT_TRUE(h.calc(&pos, &rot));
  EXPECT_NEAR(rot.y, 1.5707963f, 1e-4f);
  EXPECT_NEAR(pos.x, 50.0f, 1e-2f);
  EXPECT_NEAR(pos.z, -150.0f, 1e-2f);
  Vector3f s, e, v;
  ASSERT_TRUE(h.get_edge(&s, &e));
  ASSERT_TRUE(h.get_vector(&v));
  EXPECT_EQ(e.x, 100.0f);
  EXPECT_EQ(v.z, -300.0f);
  EXPECT_EQ(h.max_frame(), 90.0f);
}

// Every offset of the file is checked at load; a damaged file is refused whole.
TEST_F(PathMotion, DamagedFilesAreRefused) {
  fixtures::PmdLayout lay;
  const std::vector<uint8_t> good = fixtures::build_pmd({line(0, 60, 60)}, &lay);
  const uint32_t rec = lay.record[0];
  struct Case {
    const char* what;
    // Several cases capture the record's offset, and a lambda with a capture doesn't convert to a
    // plain function pointer, so std::function is used.
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"record out of the file", [](std::vector<uint8_t>& d) { std::memcpy(&d[0], "\xff\xff\x00\x00", 4); }},
      {"table not ended", [](std::vector<uint8_t>& d) { d.resize(4); }},
      {"curves out of the file", [rec](std::vector<uint8_t>& d) { std::memcpy(&d[rec + 52], "\xf0\xff\x00\x00", 4); }},
      {"name not ended", [rec](std::vector<uint8_t>& d) { d.resize(d.size() - 1); (void)rec; }},
      {"key count too big", [rec](std::vector<uint8_t>& d) {
         // Offset 52 of the record leads to the curves. Their first word is then overwritten with
         // 65536, more keys than the rule allows.
         uint32_t fcd;
         std::memcpy(&fcd, &d[rec + 52], 4);
         std::memcpy(&d[fcd], "\x00\x00\x01\x00", 4);
       }},
      {"zero frame rate", [rec](std::vector<uint8_t>& d) { std::memset(&d[rec + 12], 0, 4); }},
  };
  for (const Case& c : cases) {
    // Each case damages its own copy, so one change is tested at a time.
    std::vector<uint8_t> d = good;
    c.damage(d);
    write(d);
    EXPECT_FALSE(load_path_motion()) << c.what;
    EXPECT_EQ(get_pmd_num(), 0) << c.what;
  }
}

}  // namespace
