// Two game processes linked over a veth pair between two network namespaces
// (the master's eth0 and the slave's, each addressed by the game's own
// interface set-up), each on its own X server with a JVS script that the
// test extends as the trace shows each screen. Both pass the connection
// check, warning, maker logo and title in step, choose team play, fly the
// first stage with each other as the rival, clear it and show both seats'
// results; each stage kill is the same kill, scored once, on both; the team
// rankings, each seeded with a row the other lacks, match after the sync.
// A picture of each cabinet at each screen goes to build/shots/link/.
// Runs only as root with the network set-up allowed (KZR_NET_SETUP=1).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cabinet/netns_fixture.h"
#include "fixtures/backup_builder.h"
#include "fixtures/bytes.h"
#include "fixtures/process.h"

namespace {

struct Cabinet {
  const char* role;
  int id;
  std::string ns, dir;
  fixtures::ChildProcess p;
  std::string log() const { return fixtures::read_text(dir + "/debug/kzr.log"); }
};

// Each cabinet's team table holds one row the other's lacks.
RankingScore team_row(const char* a, const char* b, u32 points) {
  RankingScore r{};
  std::snprintf(r.name[0], sizeof r.name[0], "%s", a);
  std::snprintf(r.name[1], sizeof r.name[1], "%s", b);
  r.points = points;
  r.state = 2;
  r.honor_num = 0;
  r.machine[0] = r.machine[1] = 1;
  return r;
}
const RankingScore kTeamRow[2] = {team_row("AAA", "BBB", 9100000), team_row("CCC", "DDD", 9000000)};

BackupDataSram team_ranking(int id) {
  BackupDataSram s;
  make_default_backup_sram(&s);
  RankingScore* t = s.ranking.score_team;
  std::copy_backward(t, t + 19, t + 20);
  t[0] = kTeamRow[id];
  finish_backup_sram(&s);
  return s;
}

// The cabinet's data set and backup: the link switched on with its id.
void prepare(Cabinet& c) {
  c.dir = fixtures::make_temp_dir(c.role);
  ASSERT_EQ(fixtures::put_data_set(KZR_BUILD_DIR, c.dir), "");
  ::mkdir((c.dir + "/debug").c_str(), 0755);
  BackupDataEeprom base;
  make_default_backup_eeprom(&base);
  const NetworkConfig net{1, i8(c.id), 0, 0};
  ASSERT_TRUE(fixtures::write_eeprom_file(c.dir + "/debug/eeprom.bin",
                                          fixtures::eeprom_image(base.config.game.difficulty, &net)));
  ASSERT_TRUE(fixtures::write_sram_file(c.dir + "/debug/lbb_sram.bin", team_ranking(c.id)));
  std::ofstream(c.dir + "/input.txt") << "";
}

// The screen: 320 x 240 keeps the run short; with KZR_SCREENSHOTS=1 it is
// 720 x 480, where the layouts (made for 640 x 480) show whole, and the
// cut-scenes' effects take minutes more.
struct Screen {
  const char* mode;
  int width, height, limit_s;
};
Screen screen() {
  return std::getenv("KZR_SCREENSHOTS") ? Screen{"-s11", 720, 480, 540} : Screen{"-qvga", 320, 240, 280};
}

void start(Cabinet& c) {
  c.p = fixtures::start_process(
      {KZR_BINARY, screen().mode, "-log1", "-free", "-id=" + std::to_string(c.id)}, c.dir,
      {"KZR_SYSTEM_ROOT=" + c.dir, "KZR_JVS_SCRIPT=" + c.dir + "/input.txt", "KZR_NET_SETUP=1"},
      {c.ns, c.dir});
}

// Appends scripted inputs, stamped from the frame the game reads them.
void input(const Cabinet& c, const std::string& lines) {
  std::ofstream(c.dir + "/input.txt", std::ios::app) << lines;
}
// A JVS switch byte of player 1 pressed at the frame `at` frames on.
std::string press(const char* byte0, int at = 0, int hold = 3) {
  return "+" + std::to_string(at) + " sw 1 " + byte0 + " 00\n+" + std::to_string(at + hold) + " sw 1 00 00\n";
}
const char *const kStart = "80", *const kRight = "04";
// The gun held and a missile every 20 frames, for two minutes.
std::string fire() {
  std::string s;
  for (int k = 0; k < 360; ++k)
    s += "+" + std::to_string(k * 20) + " sw 1 03 00\n+" + std::to_string(k * 20 + 3) + " sw 1 02 00\n";
  return s;
}
// START once a second for half a minute: each cut-scene is skipped as it comes.
std::string skip_scenes() {
  std::string s;
  for (int k = 1; k <= 30; ++k) s += press(kStart, k * 60);
  return s;
}

// What one cabinet is shown and given: once its trace holds `after` (looked
// for past the previous step's line; null: at once after the previous step),
// `wait_ms` later the inputs go in and the screen is kept as NN-role-shot.bmp.
struct Step {
  const char* after;
  int wait_ms;
  const char* shot;  // null: no picture
  std::string inputs;
};

std::string shot_dir() { return std::string(KZR_BUILD_DIR) + "/shots/link"; }

struct Driver {
  Cabinet* cab;
  std::vector<Step> steps;
  size_t next = 0, from = 0;
  int shots = 0;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now(), seen{};
  std::vector<std::chrono::steady_clock::time_point> seen_at;  // when each step's line was seen
  bool waiting = false;
  bool done() const { return next >= steps.size(); }
  // One look at the trace; false once a step's picture could not be kept.
  bool poll() {
    if (done()) return true;
    const Step& s = steps[next];
    const auto now = std::chrono::steady_clock::now();
    if (!waiting) {
      if (s.after) {
        const size_t at = cab->log().find(s.after, from);
        if (at == std::string::npos) return true;
        from = at + 1;
      }
      seen = now;
      waiting = true;
      seen_at.push_back(now);
      std::printf("%s: \"%s\" %.1f s\n", cab->role, s.after ? s.after : "",
                  std::chrono::duration<double>(now - start).count());
      std::fflush(stdout);
    }
    if (now - seen < std::chrono::milliseconds(s.wait_ms)) return true;
    waiting = false;
    next += 1;
    if (!s.inputs.empty()) input(*cab, s.inputs);
    if (!s.shot) return true;
    char name[64];
    std::snprintf(name, sizeof name, "/%02d-%s-%s.bmp", ++shots, cab->role, s.shot);
    return fixtures::save_screen(cab->p, shot_dir() + name, screen().width, screen().height);
  }
  std::string waiting_for() const { return done() || !steps[next].after ? "" : steps[next].after; }
};

// Both cabinets the same way: the title's START, team play, the first
// machine, the cut-scenes skipped, then firing through the stage.
std::vector<Step> cabinet_steps() {
  return {
      {"main mode 8 frame", 500, "connection", ""},
      {"main mode 1 frame", 2000, "warning", ""},
      {"main mode 3 frame", 8500, "logo", ""},
      {"main mode 5 frame", 1500, "title", press(kStart)},
      {"game step PLAYMODE_SELECT", 2500, nullptr, press(kRight)},
      {nullptr, 500, "playmode-team", press(kStart)},
      {"game step ENTRY_WAIT", 300, "entry-wait", ""},
      {"game step SELECT", 2500, "select", press(kStart)},
      {"game step LOADING", 1500, "loading", ""},
      {"game step GAME_START", 0, nullptr, skip_scenes()},
      {"game step GAME_LOOP", 1500, "take-off", ""},
      {"obs: stage name", 0, nullptr, fire()},
      {"rival: seat", 8000, "rival", ""},
      {"enemy: down", 300, "kill", ""},
      {"obs: stage 0 id 0 clear", 0, "stage-clear", ""},
      {"result: kind 0", 3000, "results", ""},
  };
}

// The kills a cabinet's trace reports: enemy id, scoring seat and frame.
struct Kill {
  unsigned id;
  int seat;
  unsigned frame;
};
std::vector<Kill> kills(const std::string& log) {
  std::vector<Kill> out;
  std::istringstream in(log);
  std::string line;
  Kill k;
  while (std::getline(in, line))
    if (std::sscanf(line.c_str(), "enemy: down %x seat %d frame %u", &k.id, &k.seat, &k.frame) == 3)
      out.push_back(k);
  return out;
}

// The first stage-clear result: its link kind and both seats' points.
struct Result {
  int link = -1;
  unsigned points[2] = {0, 0};
};
Result stage_clear_result(const std::string& log) {
  Result r;
  const size_t at = log.find("result: kind 0 ");
  if (at != std::string::npos)
    std::sscanf(log.c_str() + at, "result: kind 0 link %d points %u %u", &r.link, &r.points[0], &r.points[1]);
  return r;
}

bool has_row(const RankingScore* t, const RankingScore& row) {
  return std::any_of(t, t + 20, [&](const RankingScore& r) { return std::memcmp(&r, &row, sizeof r) == 0; });
}

class LinkPlayRun : public netnstest::Namespaces {};

TEST_F(LinkPlayRun, TwoCabinetsPlayATeamGameToTheFirstStageClear) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
  Cabinet cab[2] = {{"master", 0, ns("A"), {}, {}}, {"slave", 1, ns("B"), {}, {}}};
  ASSERT_EQ(made.size(), 2u);
  ASSERT_TRUE(wire(cab[0].ns, "eth0", cab[1].ns, "eth0"));
  ::mkdir((std::string(KZR_BUILD_DIR) + "/shots").c_str(), 0755);
  ::mkdir(shot_dir().c_str(), 0755);
  for (Cabinet& c : cab) prepare(c);
  for (Cabinet& c : cab) start(c);
  Driver drive[2] = {{&cab[0], cabinet_steps()}, {&cab[1], cabinet_steps()}};
  const auto t0 = std::chrono::steady_clock::now();
  bool pictures = true;
  while (!(drive[0].done() && drive[1].done()) &&
         std::chrono::steady_clock::now() - t0 < std::chrono::seconds(screen().limit_s)) {
    for (Driver& d : drive) pictures = d.poll() && pictures;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::string log[2];
  for (int i = 0; i < 2; ++i) {
    fixtures::signal_process(cab[i].p, SIGINT);
    const int status = fixtures::wait_process(cab[i].p, 30000);
    log[i] = cab[i].log();
    EXPECT_TRUE(drive[i].done()) << cab[i].role << " waited for \"" << drive[i].waiting_for()
                                 << "\"; trace:\n"
                                 << log[i] << "\nstderr:\n"
                                 << fixtures::read_text(cab[i].p.stderr_path);
    EXPECT_EQ(status, 0) << cab[i].role;
  }
  std::printf("linked run: wall time %.1f s\n", wall);
  EXPECT_TRUE(pictures) << "a screen was not kept";
  ASSERT_TRUE(drive[0].done() && drive[1].done());

  // The maker logo and the title begin together on both (steps 2 and 3).
  for (size_t step : {size_t(2), size_t(3)}) {
    const double apart =
        std::chrono::duration<double>(drive[0].seen_at[step] - drive[1].seen_at[step]).count();
    EXPECT_LT(std::abs(apart), 0.5) << "step " << step << " apart by " << apart << " s";
  }
  // Each plays with the other as its rival, in a game neither leaves.
  EXPECT_NE(log[0].find("rival: seat 1 joins"), std::string::npos);
  EXPECT_NE(log[1].find("rival: seat 0 joins"), std::string::npos);
  for (const std::string& l : log) EXPECT_EQ(l.find("rival: seat 1 leaves"), std::string::npos);
  for (const std::string& l : log) EXPECT_EQ(l.find("rival: seat 0 leaves"), std::string::npos);

  // A kill on one cabinet is the same kill on the other, scored to the seat
  // that made it, once. The last second's kills may not have crossed yet.
  const std::vector<Kill> k[2] = {kills(log[0]), kills(log[1])};
  EXPECT_FALSE(k[0].empty() && k[1].empty()) << "no kill in the stage";
  for (int i = 0; i < 2; ++i) {
    const unsigned last = k[i].empty() ? 0 : k[i].back().frame;
    for (const Kill& a : k[i]) {
      EXPECT_EQ(std::count_if(k[i].begin(), k[i].end(), [&](const Kill& b) { return b.id == a.id; }), 1)
          << cab[i].role << " downs " << std::hex << a.id << " twice";
      if (a.seat != i || a.frame + 60 > last) continue;
      const auto there =
          std::find_if(k[1 - i].begin(), k[1 - i].end(), [&](const Kill& b) { return b.id == a.id; });
      ASSERT_NE(there, k[1 - i].end())
          << cab[i].role << "'s kill " << std::hex << a.id << " not on the other";
      EXPECT_EQ(there->seat, i) << std::hex << a.id;
    }
  }
  // Both clear the stage and show both seats' results with the same points.
  const Result r[2] = {stage_clear_result(log[0]), stage_clear_result(log[1])};
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(log[i].find("obs: stage 0 id 0 clear"), std::string::npos) << cab[i].role;
    EXPECT_EQ(r[i].link, 2) << cab[i].role << ": both seats";
  }
  // A seat's points on the other cabinet are its last record's, a frame or
  // two old: apart by a few frames' speed points at most, never by a kill's.
  for (int seat = 0; seat < 2; ++seat)
    EXPECT_LE(std::abs(i64(r[0].points[seat]) - i64(r[1].points[seat])), 100) << "seat " << seat;

  // The team rankings: each took the other's row, and they match.
  const BackupDataSram sram[2] = {fixtures::read_sram_file(cab[0].dir + "/debug/lbb_sram.bin"),
                                  fixtures::read_sram_file(cab[1].dir + "/debug/lbb_sram.bin")};
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(log[i].find("ranking sync: partner's table taken, 1 new rows"), std::string::npos)
        << cab[i].role;
    for (const RankingScore& row : kTeamRow)
      EXPECT_TRUE(has_row(sram[i].ranking.score_team, row)) << cab[i].role;
  }
  EXPECT_EQ(
      std::memcmp(sram[0].ranking.score_team, sram[1].ranking.score_team, sizeof sram[0].ranking.score_team),
      0);
  if (HasFailure())
    for (int i = 0; i < 2; ++i) std::printf("%s trace:\n%s\n", cab[i].role, log[i].c_str());
}

}  // namespace
