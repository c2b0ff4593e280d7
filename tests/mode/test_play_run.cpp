// Whole games of the game process on the placeholder data, as a player
// plays them through the stand-in JVS board, on the back-to-back clock:
// a pilot who neither steers nor fires is shot down in stage 0 and meets
// the continue prompt and the game over; a pilot who holds the gun and fires
// a missile at whatever the lock-on finds downs ten of stage 0's enemies.
// Each is read back from its trace (debug/kzr.log), its pictures left
// unfilled.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/process.h"
#include "fixtures/trace_driver.h"

namespace {

using fixtures::jvs_press;
using fixtures::kJvsStart;
using Step = fixtures::TraceStep;

struct Played {
  std::string dir, log;
  bool done = false;
  std::string waiting_for;
  int status = 0;
};

// The title's START, the first machine, the cut-scenes skipped, then the
// pilot's own steps from the first stage's banner on. The skip presses
// START for the first 5 s of the game's start only: the scenes before stage
// 0 are gone by then, and no press is left in the script to take a continue
// (free play takes one on START) at whatever frame the pilot's own steps
// come in.
Played play_game(std::vector<Step> pilot, int lives, int limit_s) {
  Played out;
  fixtures::PlayProcess g = fixtures::start_play_process(KZR_BUILD_DIR, KZR_BINARY, "playrun", lives, -1, true);
  out.dir = g.dir;
  EXPECT_EQ(g.error, "");
  std::vector<Step> steps = {
      {"main mode 5 frame", 0, nullptr, jvs_press(kJvsStart, 30)},
      {"game step SELECT", 0, nullptr, jvs_press(kJvsStart, 120)},
      {"game step GAME_START", 0, nullptr, fixtures::jvs_skip_scenes(5)},
      {"obs: stage name 0", 0, nullptr, ""},
  };
  steps.insert(steps.end(), pilot.begin(), pilot.end());
  fixtures::TraceDriver d;
  d.role = "pilot";
  d.dir = g.dir;
  d.steps = std::move(steps);
  const auto t0 = std::chrono::steady_clock::now();
  while (!d.done() && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(limit_s)) {
    d.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  out.done = d.done();
  out.waiting_for = d.waiting_for();
  fixtures::signal_process(g.process, SIGINT);
  out.status = fixtures::wait_process(g.process, 30000);
  out.log = d.log();
  if (!out.done || out.status != 0) out.log += "\nstderr:\n" + fixtures::read_text(g.process.stderr_path);
  return out;
}

using fixtures::trace_lines;

// The trace's text between the first line holding `from` and the first
// after it holding `to` (to the end without one).
std::string between(const std::string& log, const std::string& from, const std::string& to) {
  const size_t a = log.find(from);
  if (a == std::string::npos) return "";
  const size_t b = log.find(to, a);
  return log.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

class PlayRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  }
  // A passed run's directory goes; a failed one's stays to be looked at.
  void TearDown() override {
    if (!HasFailure() && !dir.empty()) std::filesystem::remove_all(dir);
  }
  Played play(std::vector<Step> pilot, int lives, int limit_s) {
    Played r = play_game(std::move(pilot), lives, limit_s);
    dir = r.dir;
    return r;
  }
  std::string dir;
};

// One life; no START taken after the scenes, so the continue prompt runs out
// into the game over.
TEST_F(PlayRun, APilotWhoNeitherSteersNorFiresIsShotDownToTheContinueAndTheGameOver) {
  const Played r = play(
      {
          {"player: hit seat 0", 0, nullptr, ""},
          {"player: down seat 0 lives 0", 0, nullptr, ""},
          {"game step CONTINUE", 0, nullptr, ""},
          {"game step GAMEOVER", 0, nullptr, ""},
          {"main mode ", 0, nullptr, ""},
      },
      1, 280);
  ASSERT_TRUE(r.done) << "waited for \"" << r.waiting_for << "\"; trace:\n" << r.log;
  EXPECT_EQ(r.status, 0) << r.log;
  // The life ends with the vital at 0 after hits that took it down.
  const std::vector<std::string> hits = trace_lines(r.log, "player: hit seat 0 vital ");
  const std::vector<std::string> downs = trace_lines(r.log, "player: down seat 0 lives ");
  ASSERT_EQ(downs.size(), 1u) << r.log;
  EXPECT_GE(hits.size(), 2u) << "hit, then shot down; trace:\n" << r.log;
  EXPECT_EQ(trace_lines(r.log, "player: hit seat 0 vital 0 ").size(), 1u) << "shot down; trace:\n" << r.log;
  EXPECT_EQ(r.log.find("obs: stage 0 id 0 clear"), std::string::npos) << "down in stage 0; trace:\n" << r.log;
  EXPECT_TRUE(trace_lines(r.log, "enemy: down ").empty())
      << "nothing fired, nothing downed; trace:\n" << r.log;
}

// The gun held and a missile every third of a second from stage 0's banner
// on, until ten enemies are down; five lives, as the enemies shoot back.
TEST_F(PlayRun, APilotWhoHoldsTheGunAndFiresAtTheLockOnDownsTheEnemiesOfStage0) {
  std::vector<Step> pilot = {{nullptr, 0, nullptr, fixtures::jvs_fire(90)}};
  for (int i = 0; i < 10; ++i) pilot.push_back({"enemy: down", 0, nullptr, ""});
  const Played r = play(std::move(pilot), 5, 280);
  ASSERT_TRUE(r.done) << "waited for \"" << r.waiting_for << "\"; trace:\n" << r.log;
  EXPECT_EQ(r.status, 0) << r.log;
  const std::string stage0 = between(r.log, "obs: stage name 0", "obs: stage 0 id 0 clear");
  const std::vector<std::string> downs = trace_lines(stage0, "enemy: down ");
  std::set<std::string> enemies;
  for (const std::string& l : downs) {
    EXPECT_NE(l.find(" seat 0 frame "), std::string::npos) << l;
    enemies.insert(l.substr(0, l.find(" seat ")));
  }
  EXPECT_EQ(enemies.size(), downs.size()) << "each enemy downed once; trace:\n" << r.log;
  EXPECT_GE(downs.size(), 10u) << "ten downed within stage 0; trace:\n" << r.log;
}

}  // namespace
