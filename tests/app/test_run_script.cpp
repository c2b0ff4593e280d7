// scripts/run.sh as the cabinet's boot system on a PC: a game that ends
// leaving the test marker is started again with "-t", after the test run
// again without it, until a run ends without the marker or Ctrl+C. Run in a
// copy of the tree whose set-up, build, data writer and game are stand-ins
// that note each start; Ctrl+C comes as a terminal sends it, SIGINT to the
// script's process group, also where the test itself ignores it (run as a
// background job).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/bytes.h"
#include "fixtures/process.h"

namespace {

namespace fs = std::filesystem;

using fixtures::put_text;

// The script in a session of its own (setsid made it its session's and
// process group's leader), with a terminal that sends the group Ctrl+C each
// time the game says it is ready. Its end stops the terminal and kills the
// group with all it started, on every way out of a run: no stand-in game
// waits on for good for a Ctrl+C that never came.
class Session {
 public:
  Session(const fixtures::ChildProcess& p, const std::string& ready)
      : p_(p), terminal_([this, ready] {
          while (!ended_) {
            std::error_code ec;
            if (fs::remove(ready, ec) && group_ > 0) kill(-group_, SIGINT);
            usleep(20000);
          }
        }) {}
  ~Session() {
    ended_ = true;
    terminal_.join();
    if (group_ > 0) kill(-group_, SIGKILL);
    if (p_.pid > 0) waitpid(p_.pid, nullptr, 0);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  int wait(int timeout_ms) { return fixtures::wait_process(p_, timeout_ms); }

 private:
  fixtures::ChildProcess p_;
  const int group_ = p_.pid;
  std::atomic<bool> ended_{false};
  std::thread terminal_;
};

// SIGINT ignored in this process while it lives, as in a background job.
class IgnoredInterrupt {
 public:
  IgnoredInterrupt() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &before_);
  }
  ~IgnoredInterrupt() { sigaction(SIGINT, &before_, nullptr); }
  IgnoredInterrupt(const IgnoredInterrupt&) = delete;
  IgnoredInterrupt& operator=(const IgnoredInterrupt&) = delete;

 private:
  struct sigaction before_ {};
};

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
    // The game: notes its options and its system root; the plan's line for
    // this start says whether it leaves the marker and whether it waits for
    // Ctrl+C ("int=N": it then ends with status N, "int=die": killed by it).
    put_text(dir_ + "/build/run/kzr",
        "#!/bin/sh\n"
        "echo \"$*\" >> \"$CALLS\"\n"
        "echo \"$KZR_SYSTEM_ROOT\" >> \"$ROOTS\"\n"
        "n=$(wc -l < \"$CALLS\")\n"
        "what=$(sed -n \"${n}p\" \"$PLAN\")\n"
        "case \"$what\" in *marker*) mkdir -p \"$KZR_SYSTEM_ROOT/tmp/orvaboot\" &&"
        " : > \"$KZR_SYSTEM_ROOT/tmp/orvaboot/test\" ;; esac\n"
        "case \"$what\" in *int=die*) ;; *int=*) trap \"exit ${what##*int=}\" INT ;; esac\n"
        "case \"$what\" in *int=*) : > \"$READY\"; while :; do sleep 0.05; done ;; esac\n"
        "exit 0\n",
        true);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // The options of each start of the game, and the system root each got;
  // `root` is the caller's KZR_SYSTEM_ROOT ("" none). A game that waits for
  // Ctrl+C gets it once it is ready.
  std::vector<std::string> run(const std::vector<std::string>& args, const std::string& plan,
                               const std::string& root, int* status, std::vector<std::string>* roots) {
    put_text(dir_ + "/plan", plan);
    std::vector<std::string> argv = {"/usr/bin/setsid", "/bin/bash", dir_ + "/scripts/run.sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string ready = dir_ + "/ready";
    {
      Session session(fixtures::start_process(argv, dir_,
                                              {"PATH=" + dir_ + "/bin:/usr/bin:/bin", "DISPLAY=:0",
                                               "KZR_SYSTEM_ROOT=" + root, "CALLS=" + dir_ + "/calls",
                                               "ROOTS=" + dir_ + "/roots", "PLAN=" + dir_ + "/plan",
                                               "READY=" + ready}),
                      ready);
      *status = session.wait(30000);
    }
    const auto lines = [](const std::string& path) {
      std::vector<std::string> out;
      std::ifstream in(path);
      for (std::string line; std::getline(in, line);) out.push_back(line);
      fs::remove(path);
      return out;
    };
    *roots = lines(dir_ + "/roots");
    return lines(dir_ + "/calls");
  }
  std::string dir_;
};

TEST_F(RunScript, TheMarkerStartsTheTestMenuAndItsExitTheGameAgain) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string plan;
    std::vector<std::string> starts;
    int status;
  };
  const Case cases[] = {
      {"a game without the marker ends the loop", {"-hd"}, "none\n", {"-hd"}, 0},
      {"the TEST switch: test menu, then the game",
       {"-hd", "-free"},
       "marker\nmarker\nnone\n",
       {"-hd -free", "-hd -free -t", "-hd -free"},
       0},
      {"twice", {}, "marker\nmarker\nmarker\nmarker\nnone\n", {"", "-t", "", "-t", ""}, 0},
      {"started in the test menu", {"-t", "-hd"}, "marker\nnone\n", {"-hd -t", "-hd"}, 0},
      {"Ctrl+C in the test menu", {}, "marker\nmarker int=0\nnone\n", {"", "-t"}, 0},
      {"Ctrl+C in the test menu, which ends with status 1", {}, "marker\nmarker int=1\nnone\n", {"", "-t"}, 1},
      {"Ctrl+C in a game that left the marker", {}, "marker int=0\nnone\n", {""}, 0},
      {"Ctrl+C in a game, which ends with status 3", {}, "int=3\nnone\n", {""}, 3},
      {"Ctrl+C in a game before its handler is in", {}, "int=die\nnone\n", {""}, 128 + SIGINT},
  };
  const std::string root = dir_ + "/root";
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "the test run where SIGINT is ignored" : "the test run from a terminal");
    std::optional<IgnoredInterrupt> ignored;
    if (background) ignored.emplace();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      int status = -1;
      std::vector<std::string> roots;
      EXPECT_EQ(run(c.args, c.plan, root, &status, &roots), c.starts);
      EXPECT_EQ(status, c.status);
      EXPECT_EQ(roots, std::vector<std::string>(c.starts.size(), root)) << "the caller's system root";
    }
  }
}

// Without a system root of the caller's, the game's is the checkout's own
// under build/run (the machine's /proc read through it), so the marker that
// starts the test menu is one that this checkout's run left.
TEST_F(RunScript, WithoutASystemRootTheRunsMarkerIsItsOwn) {
  int status = -1;
  std::vector<std::string> roots;
  EXPECT_EQ(run({}, "marker\nmarker\nnone\n", "", &status, &roots), (std::vector<std::string>{"", "-t", ""}));
  EXPECT_EQ(status, 0);
  const std::string own = dir_ + "/build/run/sysroot";
  EXPECT_EQ(roots, std::vector<std::string>(3, own));
  std::error_code ec;
  EXPECT_EQ(fs::read_symlink(own + "/proc", ec), "/proc");
}

}  // namespace
