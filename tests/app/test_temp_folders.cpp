// Tests leave nothing in the system's temporary folder: what the fixtures
// make there goes when the test process ends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/bytes.h"
#include "fixtures/process.h"

namespace {

namespace fs = std::filesystem;

// A run of tests of this binary that make folders there (their own, a
// system root's, a game process's) with a temporary folder of the test's:
// the folder was written to and is empty again once the run has ended.
TEST(TempFolders, ATestRunLeavesNone) {
  const std::string tmp = fixtures::make_temp_dir("tmp");
  ASSERT_FALSE(tmp.empty());
  struct stat before {}, after {};
  ASSERT_EQ(stat(tmp.c_str(), &before), 0);
  std::error_code ec;
  const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
  auto p = fixtures::start_process(
      {self, "--gtest_filter=CommandLine.WarningOptionRemovesTheMarker:Process.HelpPrintsUsageAndExitsWithOne"}, "",
      {"TMPDIR=" + tmp});
  EXPECT_EQ(fixtures::wait_process(p, 60000), 0) << fixtures::read_text(p.stderr_path);
  ASSERT_EQ(stat(tmp.c_str(), &after), 0);
  EXPECT_NE(after.st_mtim.tv_nsec + after.st_mtim.tv_sec * 1000000000LL,
            before.st_mtim.tv_nsec + before.st_mtim.tv_sec * 1000000000LL)
      << "nothing was made there";
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(tmp, ec)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{});
}

}  // namespace
