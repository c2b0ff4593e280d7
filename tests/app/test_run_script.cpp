// scripts/run.sh as the cabinet's boot system on a PC: a game that ends
// leaving the test marker is started again with "-t", after the test run
// again without it, until a run ends without the marker or Ctrl+C. Run in a
// copy of the tree whose set-up, build, data writer and game are stand-ins
// that note each start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/bytes.h"
#include "fixtures/process.h"

namespace {

namespace fs = std::filesystem;

using fixtures::put_text;

class RunScript : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixtures::make_temp_dir("run_script");
    ASSERT_FALSE(dir_.empty());
    fs::create_directories(dir_ + "/scripts");
    fs::copy_file(std::string(KZR_SOURCE_DIR) + "/scripts/run.sh", dir_ + "/scripts/run.sh");
    put_text(dir_ + "/scripts/setup.sh", "exit 0\n");
    put_text(dir_ + "/build/run/build.ninja", "");
    put_text(dir_ + "/bin/cmake", "#!/bin/sh\nexit 0\n", true);
    put_text(dir_ + "/bin/xset", "#!/bin/sh\nexit 0\n", true);
    put_text(dir_ + "/build/run/tools/mkrom/mkrom", "#!/bin/sh\nexit 0\n", true);
    // The game: notes its options; the plan's line for this start says
    // whether it leaves the marker and whether Ctrl+C comes while it runs.
    put_text(dir_ + "/build/run/kzr",
        "#!/bin/sh\n"
        "echo \"$*\" >> \"$CALLS\"\n"
        "n=$(wc -l < \"$CALLS\")\n"
        "what=$(sed -n \"${n}p\" \"$PLAN\")\n"
        "case \"$what\" in *marker*) mkdir -p \"$KZR_SYSTEM_ROOT/tmp/orvaboot\" &&"
        " : > \"$KZR_SYSTEM_ROOT/tmp/orvaboot/test\" ;; esac\n"
        "case \"$what\" in *int*) kill -INT $PPID ;; esac\n"
        "exit 0\n",
        true);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // The options of each start of the game.
  std::vector<std::string> run(const std::vector<std::string>& args, const std::string& plan, int* status) {
    put_text(dir_ + "/plan", plan);
    std::vector<std::string> argv = {"/bin/bash", dir_ + "/scripts/run.sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto p = fixtures::start_process(
        argv, dir_,
        {"PATH=" + dir_ + "/bin:/usr/bin:/bin", "DISPLAY=:0", "KZR_SYSTEM_ROOT=" + dir_ + "/root",
         "CALLS=" + dir_ + "/calls", "PLAN=" + dir_ + "/plan"});
    *status = fixtures::wait_process(p, 30000);
    std::vector<std::string> calls;
    std::ifstream in(dir_ + "/calls");
    for (std::string line; std::getline(in, line);) calls.push_back(line);
    fs::remove(dir_ + "/calls");
    return calls;
  }
  std::string dir_;
};

TEST_F(RunScript, TheMarkerStartsTheTestMenuAndItsExitTheGameAgain) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string plan;
    std::vector<std::string> starts;
  };
  const Case cases[] = {
      {"a game without the marker ends the loop", {"-hd"}, "none\n", {"-hd"}},
      {"the TEST switch: test menu, then the game",
       {"-hd", "-free"},
       "marker\nmarker\nnone\n",
       {"-hd -free", "-hd -free -t", "-hd -free"}},
      {"twice", {}, "marker\nmarker\nmarker\nmarker\nnone\n", {"", "-t", "", "-t", ""}},
      {"started in the test menu", {"-t", "-hd"}, "marker\nnone\n", {"-hd -t", "-hd"}},
      {"Ctrl+C in the test menu", {}, "marker\nmarker int\nnone\n", {"", "-t"}},
      {"Ctrl+C in a game", {}, "marker int\nnone\n", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int status = -1;
    EXPECT_EQ(run(c.args, c.plan, &status), c.starts);
    EXPECT_EQ(status, 0);
  }
}

}  // namespace
