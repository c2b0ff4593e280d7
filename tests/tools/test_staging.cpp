// mkrom's staged writing: files are kept in memory until the commit, which
// writes only those whose bytes changed.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/bytes.h"
#include "fixtures/namedb_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct StagingTest : ::testing::Test {
  std::string dir = fixtures::make_temp_dir("staging");
  std::string path(const char* name) const { return dir + "/" + name; }
  static bool exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
  }
};

TEST_F(StagingTest, StagedFilesAreReadBackAndWrittenOnlyAtCommit) {
  fixtures::begin_staging();
  ASSERT_TRUE(fixtures::write_file(path("a.bin"), Bytes{1, 2, 3}));
  EXPECT_FALSE(exists(path("a.bin")));
  EXPECT_EQ(fixtures::read_file(path("a.bin")), (Bytes{1, 2, 3}));
  fixtures::StagingCounts c;
  ASSERT_TRUE(fixtures::commit_staging(&c));
  EXPECT_EQ(c.written, 1u);
  EXPECT_EQ(c.unchanged, 0u);
  EXPECT_EQ(fixtures::read_file(path("a.bin")), (Bytes{1, 2, 3}));
  // After the commit writes go straight to disk again.
  ASSERT_TRUE(fixtures::write_file(path("b.bin"), Bytes{9}));
  EXPECT_TRUE(exists(path("b.bin")));
}

TEST_F(StagingTest, SecondRunRewritesOnlyChangedFiles) {
  struct Case {
    Bytes a, b;
    size_t written, unchanged;
  };
  const Case cases[] = {
      {{1, 2, 3}, {4, 5}, 2, 0},     // first run
      {{1, 2, 3}, {4, 5}, 0, 2},     // nothing changed
      {{1, 2, 3}, {4, 6}, 1, 1},     // same size, other bytes
      {{1, 2, 3}, {4, 6, 7}, 1, 1},  // longer
      {{1}, {4, 6, 7}, 1, 1},        // shorter
  };
  for (const Case& k : cases) {
    fixtures::begin_staging();
    ASSERT_TRUE(fixtures::write_file(path("a.bin"), k.a));
    ASSERT_TRUE(fixtures::write_file(path("b.bin"), k.b));
    fixtures::StagingCounts c;
    ASSERT_TRUE(fixtures::commit_staging(&c));
    EXPECT_EQ(c.written, k.written);
    EXPECT_EQ(c.unchanged, k.unchanged);
    EXPECT_EQ(fixtures::read_file(path("a.bin")), k.a);
    EXPECT_EQ(fixtures::read_file(path("b.bin")), k.b);
  }
}

// A name database written empty and then filled, as mkrom's steps do, is
// left alone when the filled result is the one already on disk.
TEST_F(StagingTest, FileBuiltInTwoStepsIsUnchangedOnSecondRun) {
  const std::string db = path("objdb.bin");
  for (size_t expect_written : {1u, 0u}) {
    fixtures::begin_staging();
    ASSERT_TRUE(fixtures::write_namedb(db, {}, fixtures::DbForm::kDictionary));
    ASSERT_TRUE(fixtures::add_namedb_names(db, {{"ac_plane_a", 7}}));
    fixtures::StagingCounts c;
    ASSERT_TRUE(fixtures::commit_staging(&c));
    EXPECT_EQ(c.written, expect_written);
  }
  std::vector<fixtures::DbEntry> names;
  fixtures::DbForm form;
  ASSERT_TRUE(fixtures::parse_namedb(fixtures::read_file(db), &names, &form));
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].name, "ac_plane_a");
}

TEST_F(StagingTest, CommitReportsAFileThatCannotBeWritten) {
  fixtures::begin_staging();
  ASSERT_TRUE(fixtures::write_file(dir + "/missing/x.bin", Bytes{1}));
  fixtures::StagingCounts c;
  EXPECT_FALSE(fixtures::commit_staging(&c));
  // Staging is over even after a failure.
  fixtures::begin_staging();
  fixtures::commit_staging(&c);
  EXPECT_EQ(c.written + c.unchanged, 0u);
}

}  // namespace
