// The game as the run command starts it, with a scripted JVS board and
// frames back to back; the flow is read back from the trace in debug/kzr.log.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/bytes.h"
#include "fixtures/process.h"

namespace {

struct Change {
  int mode;
  unsigned frame;
};

struct GameRun {
  std::string dir, log, err;
  std::vector<Change> modes;
  int status = 0;
};

std::vector<Change> parse_modes(const std::string& log) {
  std::vector<Change> out;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    int m;
    unsigned f;
    if (std::sscanf(line.c_str(), "main mode %d frame %u", &m, &f) == 2) out.push_back({m, f});
  }
  return out;
}

// Starts the game in a fresh data set with the script; ends it once the
// trace satisfies `until`, or as a failure naming the wait once the trace
// has passed the frame limit or the time limit ran out.
std::vector<int> mode_list(const GameRun& r) {
  std::vector<int> m;
  for (const Change& c : r.modes) m.push_back(c.mode);
  return m;
}

int first_index(const GameRun& r, int mode, size_t from = 0) {
  for (size_t i = from; i < r.modes.size(); ++i)
    if (r.modes[i].mode == mode) return int(i);
  return -1;
}

using Until = bool (*)(const GameRun& r);
GameRun run_game(const std::string& script, const std::vector<std::string>& args, const char* what, Until until,
                 int limit_s = 240, unsigned frame_limit = 6000) {
  GameRun r;
  r.dir = fixtures::make_temp_dir("flow");
  EXPECT_EQ(fixtures::put_data_set(KZR_BUILD_DIR, r.dir), "");
  {
    std::ofstream(r.dir + "/input.txt") << script;
  }
  std::vector<std::string> argv = {KZR_BINARY, "-qvga", "-log1"};
  argv.insert(argv.end(), args.begin(), args.end());
  auto p = fixtures::start_process(argv, r.dir,
                                   {"KZR_SYSTEM_ROOT=" + r.dir, "KZR_JVS_SCRIPT=" + r.dir + "/input.txt",
                                    "KZR_CLOCK_BACK_TO_BACK=1"});
  auto t0 = std::chrono::steady_clock::now();
  bool seen = false;
  while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(limit_s)) {
    r.log = fixtures::read_text(r.dir + "/debug/kzr.log");
    r.modes = parse_modes(r.log);
    if (until(r)) {
      seen = true;
      break;
    }
    if (!r.modes.empty() && r.modes.back().frame > frame_limit) break;
    usleep(200000);
  }
  EXPECT_TRUE(seen) << "waited for " << what << " (frame limit " << frame_limit << "); trace:\n"
                    << r.log << "\nstderr:\n"
                    << fixtures::read_text(p.stderr_path);
  fixtures::signal_process(p, SIGINT);
  r.status = fixtures::wait_process(p, 30000);
  r.err = fixtures::read_text(p.stderr_path);
  r.log = fixtures::read_text(r.dir + "/debug/kzr.log");
  r.modes = parse_modes(r.log);
  return r;
}

class FlowRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  }
};

bool has(const GameRun& r, int mode, int after = -1) {
  return first_index(r, mode, after < 0 ? 0 : size_t(first_index(r, after) < 0 ? 1 << 20 : first_index(r, after))) >= 0;
}

TEST_F(FlowRun, StartupWarningLogoTitleAttractEachInItsTime) {
  GameRun r = run_game("", {}, "the attract after the title", [](const GameRun& g) { return has(g, 4, 5); });
  std::vector<int> m = mode_list(r);
  ASSERT_GE(m.size(), 5u) << r.log;
  EXPECT_EQ(std::vector<int>(m.begin(), m.begin() + 5), (std::vector<int>{0, 1, 3, 5, 4})) << r.log;
  EXPECT_LE(r.modes[1].frame - r.modes[0].frame, 20u * 60) << "start-up inside 20 s";
  unsigned warning = r.modes[2].frame - r.modes[1].frame;
  EXPECT_GE(warning, 599u);
  EXPECT_LE(warning, 601u) << "the warning runs 10 s";
  // Back to back, the movie keeps the game's time (its clock is the
  // sound's, which follows the frames): the logo's movie and its notices.
  const unsigned logo = r.modes[3].frame - r.modes[2].frame;
  EXPECT_GE(logo, 645u) << r.log;
  EXPECT_LE(logo, 1500u) << r.log;
  EXPECT_EQ(r.status, 0) << r.err;
}

std::vector<std::string> game_steps(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream in(log);
  std::string line;
  char name[32];
  while (std::getline(in, line))
    if (std::sscanf(line.c_str(), "game step %31s", name) == 1) out.push_back(name);
  return out;
}

TEST_F(FlowRun, StartInFreePlayLeadsThroughLoadingIntoTheFirstStage) {
  // The seat's start-up calibration takes about 600 frames before the warning.
  // A second START decides the aircraft select; two more skip the take-off
  // and launch scenes (their deck steam is slow in the sanitizer build).
  GameRun r = run_game("1500 sw 1 80 00\n1503 sw 1 00 00\n1800 sw 1 80 00\n1803 sw 1 00 00\n"
                       "2340 sw 1 80 00\n2343 sw 1 00 00\n2440 sw 1 80 00\n2443 sw 1 00 00\n",
                       {"-free"},
                       "the first stage's banner",
                       [](const GameRun& g) { return g.log.find("obs: stage name") != std::string::npos; });
  ASSERT_GE(first_index(r, 7), 0) << r.log;
  EXPECT_EQ(game_steps(r.log),
            (std::vector<std::string>{"GAME_INIT", "WARNING", "SELECT", "LOADING", "GAME_START", "GAME_LOOP"}))
      << r.log;
  EXPECT_NE(r.log.find("obs: stage name 0 st_01"), std::string::npos) << "the first stage's banner";
}

TEST_F(FlowRun, CoinInCoinPlayBecomesTheCreditThatStarts) {
  GameRun r = run_game("1550 sw 1 80 00\n1553 sw 1 00 00\n1600 coin 1 1\n1650 sw 1 80 00\n1653 sw 1 00 00\n", {},
                       "the game", [](const GameRun& g) { return has(g, 7); });
  int g = first_index(r, 7);
  ASSERT_GE(g, 0) << r.log;
  EXPECT_GE(r.modes[g].frame, 1600u) << "START without a credit does not start";
}

TEST_F(FlowRun, SilentJvsBoardGivesTheErrorScreen) {
  GameRun r = run_game("1500 noanswer\n", {}, "the error screen",
                       [](const GameRun& g) { return g.log.find("error screen") != std::string::npos; });
  EXPECT_GE(first_index(r, 10), 0) << r.log;
  EXPECT_NE(r.log.find("error screen \"Error 11\" \"JVS I/O board is not connected to main board.\""),
            std::string::npos)
      << r.log;
}

// The menu stays until the operator leaves it (its own run walks it).
TEST_F(FlowRun, TestRunStartsInTheTestMenu) {
  GameRun r = run_game("", {"-t"}, "the test menu", [](const GameRun& g) { return has(g, 9); }, 120);
  EXPECT_EQ(mode_list(r), std::vector<int>{9}) << r.log;
}

}  // namespace
