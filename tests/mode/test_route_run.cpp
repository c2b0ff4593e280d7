// Whole games of the game process on the placeholder data, every stage
// flown to its clear by a pilot who holds the gun and fires a missile at the
// lock-on three times a second, through the stand-in JVS board on the
// back-to-back clock, taking each continue with a coin: route 0 at every
// choice through the landing, the endings, the name entry and the ranking
// board; route 1 at every choice through the stage of row 12. Between them
// they clear every stage of the chain once, but for stages 6 and 14, which
// route 0 flies only when its pilot has kept the game level up (below). Each run is read back from its
// trace (debug/kzr.log): every stage's clear and its downs, the mission
// events' results, the game level that picks rows 5 and 9, and the name
// entry's figures against the score. Nothing reads their pictures, so the
// software renderer fills none of them: most of a drawn run's time is that
// filling, and a game left unfilled plays as a drawn one (the last test).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/process.h"
#include "fixtures/trace_driver.h"
#include "io/backup.h"
// The test command runs the suites of the files that include the play
// harness one test a process with their own time limits, as these long
// runs need (tests/CMakeLists.txt gives them theirs).
#include "fixtures/play_harness.h"

namespace {

using fixtures::append_jvs_script;
using fixtures::trace_lines;
using Clock = std::chrono::steady_clock;

// A trace line read by a scanf format that the whole format matches (scanf
// alone answers its count at the first text that differs: "stage 3 id 3
// clear" reads as "stage %d id %d begins").
template <class... Args>
bool scan(const std::string& l, const char* format, Args*... args) {
  int end = -1;
  std::sscanf(l.c_str(), (std::string(format) + "%n").c_str(), args..., &end);
  return end >= 0;
}

// ---- The pilot ---------------------------------------------------------------

// Answers the trace as a player would: START at the title and at the
// aircraft select; the gun held and a missile every 20 frames in flight;
// START three times a second through the cut-scenes (the take-off, the
// fuel supplies); at each route choice the stick toward its route and the
// gun after the choice's first second; a coin and START at the continue
// prompt; three letters with the gun and START at the name entry. The
// inputs of flight and scenes go in 240 frames at a time, paced by the
// frame rate the trace shows, so a few seconds of them are ever ahead.
// `fires(row, level)` says whether the pilot fires in the stage of that row,
// given the game level as it begins: a stage flown without firing raises
// no level.
using FireRule = bool (*)(int row, int level);

class Pilot {
 public:
  Pilot(std::string dir, std::vector<int> routes, FireRule fires)
      : dir_(std::move(dir)), routes_(std::move(routes)), fires_(fires) {}

  void poll() {
    log_ = fixtures::read_text(dir_ + "/debug/kzr.log");
    size_t end;
    while ((end = log_.find('\n', read_)) != std::string::npos) {
      answer(log_.substr(read_, end - read_));
      read_ = end + 1;
    }
    keep_hands_going();
  }
  const std::string& log() const { return log_; }
  int choices() const { return int(choice_); }

 private:
  enum Hands { kIdle, kScenes, kFlight };
  static constexpr int kChunk = 240;

  void answer(const std::string& l) {
    unsigned frame = 0;
    const size_t at = l.rfind(" frame ");
    if (at != std::string::npos && std::sscanf(l.c_str() + at, " frame %u", &frame) == 1) time_frame(frame);
    auto is = [&](const char* prefix) { return l.rfind(prefix, 0) == 0; };
    if (is("main mode 5 frame") && !started_) {
      started_ = true;
      append_jvs_script(dir_, fixtures::jvs_press(fixtures::kJvsStart, 30));
    } else if (is("game step SELECT")) {
      append_jvs_script(dir_, fixtures::jvs_press(fixtures::kJvsStart, 120));
    } else if (is("game step GAME_START") ||
               (is("obs: stage ") && l.find(" clear frame ") != std::string::npos)) {
      set_hands(kScenes);
    } else if (scan(l, "game: level %d", &level_)) {
    } else if (scan(l, "obs: stage %d id %*d begins", &row_)) {
    } else if (is("obs: stage name ")) {
      set_hands(fires_(row_, level_) ? kFlight : kIdle);
    } else if (is("obs: route choice owner")) {
      route();
    } else if (is("game step CONTINUE")) {
      append_jvs_script(dir_,
                        "+20 coin 1 1\n" + fixtures::jvs_press("82", 40) + fixtures::jvs_press("82", 100));
    } else if (is("obs: landing ")) {
      set_hands(kIdle);
    } else if (is("game step NAME_ENTRY")) {
      set_hands(kIdle);
      // The letters take the gun once they have faded in (the screen's 110th frame on).
      std::string s;
      for (int k = 0; k < 3; ++k) s += fixtures::jvs_press(fixtures::kJvsGun, 200 + 30 * k);
      append_jvs_script(dir_, s + fixtures::jvs_press(fixtures::kJvsStart, 320));
    }
  }

  // Stick right twice for route 1 (a scene's START can hide one press), then
  // the gun twice once the choice takes it (after its first second).
  void route() {
    const int r = choice_ < routes_.size() ? routes_[choice_] : 0;
    ++choice_;
    std::string s;
    if (r == 1)
      s += fixtures::jvs_press(fixtures::kJvsRight, 62, 1) + fixtures::jvs_press(fixtures::kJvsRight, 66, 1);
    append_jvs_script(
        dir_, s + fixtures::jvs_press(fixtures::kJvsGun, 74) + fixtures::jvs_press(fixtures::kJvsGun, 84));
  }

  void set_hands(Hands h) {
    if (h == hands_) return;
    hands_ = h;
    fed_at_ = Clock::time_point{};
    keep_hands_going();
  }

  // The frame rate from trace lines at least two seconds apart.
  void time_frame(unsigned frame) {
    const Clock::time_point now = Clock::now();
    if (ref_at_ == Clock::time_point{}) {
      ref_frame_ = frame;
      ref_at_ = now;
      return;
    }
    const double s = std::chrono::duration<double>(now - ref_at_).count();
    if (s < 2.0) return;
    if (frame > ref_frame_) fps_ = std::clamp((frame - ref_frame_) / s, 5.0, 1000.0);
    ref_frame_ = frame;
    ref_at_ = now;
  }

  // A new chunk once half of the last one has been played.
  void keep_hands_going() {
    if (hands_ == kIdle) return;
    const Clock::time_point now = Clock::now();
    if (fed_at_ != Clock::time_point{} &&
        std::chrono::duration<double>(now - fed_at_).count() * fps_ < kChunk / 2.0)
      return;
    fed_at_ = now;
    std::string s;
    char line[64];
    for (int k = 0; k < kChunk; k += 20) {
      if (hands_ == kFlight)
        std::snprintf(line, sizeof line, "+%d sw 1 03 00\n+%d sw 1 02 00\n", k, k + 3);
      else
        std::snprintf(line, sizeof line, "+%d sw 1 80 00\n+%d sw 1 00 00\n", k + 10, k + 13);
      s += line;
    }
    append_jvs_script(dir_, s);
  }

  std::string dir_, log_;
  std::vector<int> routes_;
  FireRule fires_;
  int row_ = 0, level_ = 0;
  size_t choice_ = 0, read_ = 0;
  bool started_ = false;
  Hands hands_ = kIdle;
  Clock::time_point fed_at_{}, ref_at_{};
  unsigned ref_frame_ = 0;
  double fps_ = 60;
};

// ---- The trace read back -------------------------------------------------------

struct Event {
  unsigned id = 0;
  bool opened = false;  // the mission opened in the stage's trail
  int result = -2;      // the result it ended with; -2 while it has not ended
  int estimate = 0;
  int won = -1;    // the stage's trail status as it marked the mission won
  int trail = -1;  // and as it marked it finished
};

struct Stage {
  int number = -1, id = -1;
  int level = 0;  // the game level as the stage began
  bool cleared = false;
  std::vector<std::string> downs;  // the kills scored to seat 0 before the clear
  int result_hits = -1;            // the stage's result window: seat 0's hits
  std::vector<Event> events;
};

struct Game {
  std::vector<Stage> stages;
  std::map<int, int> rule_levels;  // row -> the game level its rule read
  int clear_level = -1, final_points = -1, downs = 0;
  std::string name_entry, ranking;  // their lines without the frame
};

bool starts(const std::string& l, const char* prefix) { return l.rfind(prefix, 0) == 0; }
std::string without_frame(const std::string& l) { return l.substr(0, l.rfind(" frame ")); }

Game read_game(const std::string& log) {
  Game g;
  int level = 0;
  bool cleared = false;
  // The event a line names: the last one opened with its id.
  auto event = [&](unsigned id) -> Event* {
    for (auto s = g.stages.rbegin(); s != g.stages.rend(); ++s)
      for (auto e = s->events.rbegin(); e != s->events.rend(); ++e)
        if (e->id == id) return &*e;
    return nullptr;
  };
  auto stage = [&](int number) -> Stage* {
    for (Stage& s : g.stages)
      if (s.number == number) return &s;
    return nullptr;
  };
  std::istringstream in(log);
  std::string l;
  while (std::getline(in, l)) {
    int a, b, c;
    unsigned u;
    if (scan(l, "game: level %d", &a)) {
      level = a;
    } else if (starts(l, "obs: stage name ") && g.stages.empty()) {
      g.stages.push_back(Stage{0, 0, level, false, {}, -1, {}});  // the first stage begins with its banner
    } else if (scan(l, "obs: stage %d id %d begins", &a, &b)) {
      g.stages.push_back(Stage{a, b, level, false, {}, -1, {}});
      cleared = false;
    } else if (scan(l, "obs: stage %d id %d clear", &a, &b)) {
      if (Stage* s = stage(a); s && s->id == b) s->cleared = true;
      cleared = true;
    } else if (scan(l, "obs: row %d route %*d by level %d", &a, &b)) {
      g.rule_levels[a] = b;
    } else if (starts(l, "enemy: down ") && l.find(" seat 0 ") != std::string::npos) {
      ++g.downs;
      if (!g.stages.empty() && !cleared) g.stages.back().downs.push_back(l.substr(0, l.find(" seat ")));
    } else if (scan(l, "result: kind %d link %*d points %d %*d split %*d %*d hits %d", &a, &b, &c)) {
      if (a == 0 && !g.stages.empty() && g.stages.back().result_hits < 0) g.stages.back().result_hits = c;
      if (a == 5) g.final_points = b;
    } else if (scan(l, "event: %x opens", &u)) {
      if (!g.stages.empty()) g.stages.back().events.push_back(Event{u});
    } else if (scan(l, "event: %x ends result %d estimate %d", &u, &a, &b)) {
      if (Event* e = event(u)) {
        e->result = a;
        e->estimate = b;
      }
    } else if (scan(l, "obs: mission stage %d id %*d opened", &a)) {
      if (Stage* s = stage(a); s && !s->events.empty()) s->events.back().opened = true;
    } else if (scan(l, "obs: mission stage %d id %*d won trail %x", &a, &u)) {
      if (Stage* s = stage(a); s && !s->events.empty()) s->events.back().won = int(u);
    } else if (scan(l, "obs: mission stage %d id %*d finished trail %x", &a, &u)) {
      if (Stage* s = stage(a); s && !s->events.empty()) s->events.back().trail = int(u);
    } else if (scan(l, "obs: landing clear level %d", &a)) {
      g.clear_level = a;
    } else if (starts(l, "name entry: ")) {
      g.name_entry = without_frame(l);
    } else if (starts(l, "ranking: board ")) {
      g.ranking = without_frame(l);
    }
  }
  return g;
}

// ---- What the chain and its missions should give ---------------------------------

// The stage of each row, from the routes taken at the three choices and the
// game levels rows 5 and 9 read.
int row_stage(int row, const std::vector<int>& routes, const std::map<int, int>& rule_levels) {
  auto level = [&](int r) {
    const auto it = rule_levels.find(r);
    return it == rule_levels.end() ? -1 : it->second;
  };
  switch (row) {
    case 0:
      return 0;
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
      return routes[0] ? 4 : 3;
    case 4:
      return 5;
    case 5:
      return level(5) >= 4 ? 6 : 7;
    case 6:
      return 8;
    case 7:
      return routes[1] ? 12 : 10;
    case 8:
      return routes[1] ? 11 : 9;
    case 9:
      return level(9) >= 5 ? 14 : 13;
    case 10:
      return 17;
    case 11:
      return 15;
    case 12:
      return routes[2] ? 16 : 19;
    case 13:
      return 21;
    case 14:
      return 22;
    default:
      return -1;
  }
}

// The mission event each stage's records open (0: none).
unsigned stage_mission(int id) {
  switch (id) {
    case 0:
      return 0x60000;  // land emy kill
    case 1:
    case 16:
    case 19:
      return 0x20000;  // pursuit emy
    case 2:
      return 0x70000;  // search light
    case 5:
      return 0x80000;  // covering
    case 6:
    case 7:
    case 8:
      return 0x10000;  // pursuit and kill, legs 0 and 1
    case 10:
      return 0x50000;  // land XB70 kill
    case 13:
    case 14:
      return 0x30000;  // fly XB70 kill
    case 21:
    case 22:
      return 0x40000;  // missile kill, legs 0 and 1
    default:
      return 0;
  }
}

bool won(const Event& e) { return e.result == 1; }

// ---- The runs ------------------------------------------------------------------

struct Played {
  std::string dir, log;
  bool reached = false;
  int status = -1, choices = 0;
  double seconds = 0;
};

// One game from the title, the pilot taking `routes` at the choices, until
// `done` holds for the trace or limit_s have passed; then SIGINT.
template <class Done>
Played play(const std::vector<int>& routes, FireRule fires, int difficulty, int limit_s, Done done) {
  Played r;
  // Nine lives: the enemies shoot back all the way.
  fixtures::PlayProcess g =
      fixtures::start_play_process(KZR_BUILD_DIR, KZR_BINARY, "routerun", 9, difficulty, true);
  r.dir = g.dir;
  EXPECT_EQ(g.error, "");
  Pilot pilot(g.dir, routes, fires);
  const Clock::time_point t0 = Clock::now();
  while (Clock::now() - t0 < std::chrono::seconds(limit_s)) {
    pilot.poll();
    if ((r.reached = done(pilot.log()))) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  r.choices = pilot.choices();
  fixtures::signal_process(g.process, SIGINT);
  r.status = fixtures::wait_process(g.process, 60000);
  r.log = fixtures::read_text(g.dir + "/debug/kzr.log");
  if (!r.reached || r.status != 0) r.log += "\nstderr:\n" + fixtures::read_text(g.process.stderr_path);
  return r;
}

// One line a stage: what the run flew, for the test's output.
void print_stages(const char* what, const Played& r, const Game& g) {
  std::printf("%s: %.0f s\n", what, r.seconds);
  for (const Stage& s : g.stages) {
    std::printf("  stage %d id %d level %d: %s, %zu downs, result hits %d", s.number, s.id, s.level,
                s.cleared ? "cleared" : "not cleared", s.downs.size(), s.result_hits);
    for (const Event& e : s.events)
      std::printf(", event %#x %s result %d estimate %d trail %#x", e.id, e.opened ? "opened" : "not opened",
                  e.result, e.estimate, unsigned(e.trail));
    std::printf("\n");
  }
  std::fflush(stdout);
}

// Rows 0 to rows - 1 flown in order, each on the stage the route table gives
// it, each cleared, its downs in the trace the hits of its result window,
// no enemy downed twice; each stage's mission opened there and ended with a
// result that its trail carries; the XB70 missions run only after more than
// three won.
void expect_chain(const Game& g, const std::vector<int>& routes, size_t rows) {
  ASSERT_GE(g.stages.size(), rows);
  int won_before = 0;
  for (size_t n = 0; n < rows; ++n) {
    const Stage& s = g.stages[n];
    SCOPED_TRACE("row " + std::to_string(n) + " stage " + std::to_string(s.id));
    EXPECT_EQ(s.number, int(n));
    if (n == 5 || n == 9) {
      ASSERT_TRUE(g.rule_levels.count(int(n))) << "the row's rule read the level";
    }
    EXPECT_EQ(s.id, row_stage(int(n), routes, g.rule_levels));
    EXPECT_TRUE(s.cleared);
    EXPECT_EQ(int(s.downs.size()), s.result_hits) << "the kills traced are the hits of the stage's result";
    EXPECT_EQ(std::set<std::string>(s.downs.begin(), s.downs.end()).size(), s.downs.size())
        << "each downed once";
    const unsigned m = stage_mission(s.id);
    const auto e = std::find_if(s.events.begin(), s.events.end(), [&](const Event& x) { return x.id == m; });
    if (!m) {
      EXPECT_TRUE(s.events.empty()) << "no mission on this stage";
      continue;
    }
    // A two-leg mission still running as its first stage clears goes on in
    // the second (8, 22) without opening again, its result the first leg's.
    if (e == s.events.end() && n > 0 && (s.id == 8 || s.id == 22)) {
      const std::vector<Event>& before = g.stages[n - 1].events;
      EXPECT_TRUE(std::any_of(before.begin(), before.end(), [&](const Event& x) {
        return x.id == m && x.opened;
      })) << "the first leg's mission ran on into this stage";
      continue;
    }
    ASSERT_NE(e, s.events.end()) << "its mission event opens";
    if (m == 0x30000 || m == 0x50000) {
      EXPECT_EQ(e->opened, won_before > 3) << won_before << " missions won before";
    }
    if (e->opened) {
      ASSERT_TRUE(e->result == 0 || e->result == 1) << "a mission that ran ends with a result";
      EXPECT_EQ(e->estimate, e->result ? (e->estimate == 3 ? 3 : 2) : 1) << "its rating";
      EXPECT_EQ(e->trail & 0x90, 0x90) << "the trail marks the mission opened and finished";
      EXPECT_EQ(e->won >= 0, won(*e)) << "the trail keeps a mission won";
      EXPECT_EQ(e->won >= 0 && (e->won & 0x40), e->estimate == 3) << "and one won excellently";
      if (won(*e)) ++won_before;
    } else {
      EXPECT_EQ(e->result, -1) << "a mission that did not run has no result";
    }
  }
}

class RouteRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  }
  // A passed run's directory goes; a failed one's stays to be looked at.
  void TearDown() override {
    if (!HasFailure() && !dir.empty()) std::filesystem::remove_all(dir);
  }
  std::string dir;
};

bool has_after(const std::string& log, const char* first, const char* then) {
  const size_t a = log.find(first);
  return a != std::string::npos && log.find(then, a) != std::string::npos;
}

// Route 0 at the choices: stages 0, 1, 2, 3, 5, 6, 8, 10, 9, 14, 17, 15,
// 19, and 21 and 22 when stage 19's mission is won; then the landing, the
// endings, the name entry and the board. Rows 5 and 9 take stages 6 and 14
// at game levels 4 and 5 (else 7 and 13, which route 1 flies): each stage
// cleared with at least half of its enemies down (three in ten on an
// absolute stage) raises the level by one, each life lost lowers it by one;
// the pilot fires at every stage and plays at the lowest difficulty, where
// fewer of the enemies' weapons fire.
TEST_F(RouteRun, AFiringPilotFliesRoute0ToTheLandingTheEndingTheNameEntryAndTheRankingBoard) {
  const std::vector<int> routes = {0, 0, 0};
  const Played r = play(
      routes, [](int, int) { return true; }, 0, 2400,
      [](const std::string& log) { return has_after(log, "game step GAME_EXIT", "main mode "); });
  dir = r.dir;
  const Game g = read_game(r.log);
  print_stages("route 0", r, g);
  ASSERT_TRUE(r.reached) << "the game did not end in time; trace:\n" << r.log;
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(r.choices, 3);
  const Stage* row12 = g.stages.size() > 12 ? &g.stages[12] : nullptr;
  ASSERT_NE(row12, nullptr) << r.log;
  const bool on = !row12->events.empty() && won(row12->events.front());
  EXPECT_TRUE(on) << "row 12's mission won: stages 21 and 22 are flown only then";
  expect_chain(g, routes, on ? 15 : 13);
  EXPECT_EQ(g.stages.size(), on ? 15u : 13u) << "rows 13 and 14 follow the row-12 mission won, and only then";
  // Rows 5 and 9 take stages 6 and 14 where the level has reached 4 and 5
  // (expect_chain checks the stage the rule's level gives): a life lost
  // takes one off, and the enemies' guns, free to fire once stage 2's
  // searchlight has found the player, often take one there.
  std::printf("route 0: row 5 stage %d at level %d, row 9 stage %d at level %d\n", g.stages[5].id,
              g.rule_levels.count(5) ? g.rule_levels.at(5) : -1, g.stages[9].id,
              g.rule_levels.count(9) ? g.rule_levels.at(9) : -1);
  // The landing's clear level: 0 after the row-12 mission lost, else 2 with
  // row 13's won, 1 without.
  const bool row13 = on && !g.stages[13].events.empty() && won(g.stages[13].events.front());
  EXPECT_EQ(g.clear_level, !on ? 0 : row13 ? 2 : 1);
  for (const char* step :
       {"game step ENDING", "game step NAME_ENTRY", "game step RANKING", "game step GAMEOVER"})
    EXPECT_NE(r.log.find(step), std::string::npos) << step;

  // The name entry shows this seat's game: the points of the total result,
  // every kill scored to it, the rank those points take in the table (a
  // fresh backup: the default one) and the single-play plate; the board
  // shows that row as its own.
  ASSERT_GT(g.final_points, 0);
  const Ranking* table = get_ranking_default();
  int rank = 1;
  while (rank <= 20 && table->score[rank - 1].points >= u32(g.final_points)) ++rank;
  ASSERT_LE(rank, 20) << "the game's points enter the table";
  int seat, points, downs, shown_rank, honours;
  char plate[16];
  ASSERT_EQ(std::sscanf(g.name_entry.c_str(),
                        "name entry: seat %d points %d downs %d rank %d plate %15s honours %d", &seat,
                        &points, &downs, &shown_rank, plate, &honours),
            6)
      << g.name_entry;
  EXPECT_EQ(seat, 0);
  EXPECT_EQ(points, g.final_points);
  EXPECT_EQ(downs, g.downs);
  EXPECT_EQ(shown_rank, rank);
  EXPECT_STREQ(plate, "single");
  EXPECT_EQ(g.ranking, "ranking: board single rows " + std::to_string(std::max(1, rank - 2)) + " to " +
                           std::to_string(std::max(1, rank - 2) + 4) + " own rank " + std::to_string(rank) +
                           " points " + std::to_string(g.final_points) + " downs " + std::to_string(g.downs));
}

// Route 1 at the choices: stages 0, 1, 2, 4, 5, 7, 8, 12, 11, 13, 17, 15
// and 16, to its clear. The pilot holds its fire over stage 2, so the level
// is at most 3 at row 5 (stage 0 never sees half of its enemies down), over
// stages 7 and 12, and over 8 and 11 once the level is 4, so it stays below
// 5 at row 9; at the default difficulty.
TEST_F(RouteRun, AFiringPilotFliesRoute1ThroughTheStageOfRow12) {
  const std::vector<int> routes = {1, 1, 1};
  const FireRule fires = [](int row, int level) {
    return row != 2 && row != 5 && row != 7 && !((row == 6 || row == 8) && level >= 4);
  };
  const Played r = play(routes, fires, -1, 2400, [](const std::string& log) {
    return log.find("obs: stage 12 id 16 clear") != std::string::npos ||
           log.find("game step GAME_EXIT") != std::string::npos;
  });
  dir = r.dir;
  const Game g = read_game(r.log);
  print_stages("route 1", r, g);
  ASSERT_TRUE(r.reached) << "stage 16 not cleared in time; trace:\n" << r.log;
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(r.choices, 3);
  expect_chain(g, routes, 13);
  ASSERT_GE(g.stages.size(), 13u);
  EXPECT_EQ(g.stages[5].id, 7) << "the level below 4 at row 5";
  EXPECT_EQ(g.stages[9].id, 13) << "and below 5 at row 9";
}

// The route runs leave their pictures unfilled (they read the trace alone):
// the game they play must be the one a drawn game plays. The same inputs at
// the same frames to a drawn game and to one whose pixels are not filled,
// from the title through the first fights of stage 0: START three times a
// second to the flight, then the gun held and a missile three times a
// second. Their traces agree line for line up to a frame both have passed.
TEST_F(RouteRun, AGameWhosePixelsAreNotFilledPlaysAsADrawnOne) {
  constexpr int kUntil = 4000, kFlight = 2300;
  std::string script;
  for (int f = 700; f < kFlight; f += 20)
    script += std::to_string(f) + " sw 1 80 00\n" + std::to_string(f + 3) + " sw 1 00 00\n";
  for (int f = kFlight; f < kUntil + 600; f += 20)
    script += std::to_string(f) + " sw 1 03 00\n" + std::to_string(f + 3) + " sw 1 02 00\n";
  // The frame a trace line is stamped with, -1 for none.
  auto frame_of = [](const std::string& l) {
    const size_t at = l.rfind(" frame ");
    return at == std::string::npos ? -1 : std::atoi(l.c_str() + at + 7);
  };
  // The lines before the first stamped at kUntil or later; false while
  // there is none such yet.
  auto before_until = [&](const std::string& log, std::vector<std::string>* out) {
    std::istringstream in(log);
    out->clear();
    for (std::string l; std::getline(in, l);) {
      if (frame_of(l) >= kUntil) return true;
      out->push_back(l);
    }
    return false;
  };
  fixtures::PlayProcess g[2];
  for (int i = 0; i < 2; ++i) {
    g[i] = fixtures::start_play_process(KZR_BUILD_DIR, KZR_BINARY, "routerun", 9, 0, i == 1);
    EXPECT_EQ(g[i].error, "");
    append_jvs_script(g[i].dir, script);
  }
  std::vector<std::string> lines[2];
  bool passed[2] = {false, false};
  const Clock::time_point t0 = Clock::now();
  while (!(passed[0] && passed[1]) && Clock::now() - t0 < std::chrono::seconds(900)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int i = 0; i < 2; ++i)
      if (!passed[i]) passed[i] = before_until(fixtures::read_text(g[i].dir + "/debug/kzr.log"), &lines[i]);
  }
  std::string logs[2];
  for (int i = 0; i < 2; ++i) {
    fixtures::signal_process(g[i].process, SIGINT);
    EXPECT_EQ(fixtures::wait_process(g[i].process, 60000), 0) << fixtures::read_text(g[i].process.stderr_path);
    logs[i] = fixtures::read_text(g[i].dir + "/debug/kzr.log");
  }
  ASSERT_TRUE(passed[0] && passed[1]) << "frame " << kUntil << " not reached in time; drawn:\n"
                                      << logs[0] << "\nnot filled:\n"
                                      << logs[1];
  EXPECT_FALSE(trace_lines(logs[0], "enemy: down ").empty()) << "the pilot met the enemies:\n" << logs[0];
  EXPECT_EQ(lines[1], lines[0]);
  if (!HasFailure())
    for (const fixtures::PlayProcess& p : g) std::filesystem::remove_all(p.dir);
}

}  // namespace
