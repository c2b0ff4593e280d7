// Two game processes linked over a veth pair between two network namespaces
// (the master's eth0 and the slave's, each addressed by the game's own
// interface set-up), each on its own X server with a JVS script that the
// test extends as the trace shows each screen. Both pass the connection
// check, warning, maker logo and title in step, choose team play and fly
// the whole main chain with each other as the rival: each stage is cleared
// with one winner and one route owner on both and the stage's own figures
// in its result window, both follow the owner's route 1 at the first
// branch, and at the landing both show the total result, enter the team's
// name, show the team ranking board and end with the game over; each kill
// is the same kill, scored once, on both; the team rankings, each seeded
// with a row the other lacks, match after the sync and hold the team's
// result. A second run has the slave join the master's game in play at the
// master's stage and trip.
// The stages carry their first two enemy cuts only, and in the first run
// only the first stage carries any, which keeps the runs short. A picture of
// each cabinet at each screen goes to build/shots/link/.
// Runs only as root with the network set-up allowed (KZR_NET_SETUP=1).
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cabinet/netns_fixture.h"
#include "fixtures/backup_builder.h"
#include "fixtures/bytes.h"
#include "fixtures/enedat_builder.h"
#include "fixtures/process.h"
#include "fixtures/trace_driver.h"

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

// The table's last five rows hold low scores, which the team's result of
// the short stages beats.
BackupDataSram team_ranking(int id) {
  BackupDataSram s;
  make_default_backup_sram(&s);
  RankingScore* t = s.ranking.score_team;
  std::copy_backward(t, t + 19, t + 20);
  t[0] = kTeamRow[id];
  for (int r = 15; r < 20; ++r) t[r].points = u32(100 * (20 - r));
  finish_backup_sram(&s);
  return s;
}

// The placeholder data set with each stage's enemy placement cut to its
// first two cuts: rom/ holds links to the built data but its own enedat.bin.
// Only the stage ids whose bits `fought` has keep those cuts and the others
// carry no enemies: each is flown until its first cut's count is reached and
// cleared, so a run reaches the landing without fighting every stage.
std::string put_short_stages(const std::string& dir, u64 fought = ~u64(0)) {
  const std::string game = std::string(KZR_BUILD_DIR) + "/game";
  if (::access((game + "/rom/enedat.bin").c_str(), R_OK) != 0) return "no built data set";
  if (::symlink((game + "/shader").c_str(), (dir + "/shader").c_str()) != 0) return "cannot link shader";
  const std::string rom = dir + "/rom";
  ::mkdir(rom.c_str(), 0755);
  DIR* d = ::opendir((game + "/rom").c_str());
  if (!d) return "cannot read rom";
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || name == "enedat.bin") continue;
    if (::symlink((game + "/rom/" + name).c_str(), (rom + "/" + name).c_str()) != 0) {
      ::closedir(d);
      return "cannot link rom/" + name;
    }
  }
  ::closedir(d);
  fixtures::EneFileDesc placement = fixtures::enedat_placeholder();
  // An empty stage keeps its first cut, with no records: the scene ends once
  // that cut's count is reached.
  placement.dats.emplace_back();
  const int none = int(placement.dats.size() - 1);
  for (size_t id = 0; id < placement.cuts.size(); ++id) {
    std::vector<fixtures::EneCutDesc>& cuts = placement.cuts[id];
    const bool kept = id < 64 && ((fought >> id) & 1);
    cuts.resize(std::min<size_t>(cuts.size(), kept ? 2 : 1));
    if (!kept)
      for (fixtures::EneCutDesc& c : cuts) c.dats = none;
  }
  return fixtures::write_file(rom + "/enedat.bin", fixtures::build_enedat(placement)) ? ""
                                                                                      : "cannot write enedat";
}

// The cabinet's data set and backup: the link switched on with its id.
void prepare(Cabinet& c, u64 fought) {
  c.dir = fixtures::make_temp_dir(c.role);
  ASSERT_EQ(put_short_stages(c.dir, fought), "");
  ::mkdir((c.dir + "/debug").c_str(), 0755);
  BackupDataEeprom base;
  make_default_backup_eeprom(&base);
  const NetworkConfig net{1, i8(c.id), 0, 0};
  ASSERT_TRUE(fixtures::write_eeprom_file(c.dir + "/debug/eeprom.bin",
                                          fixtures::eeprom_image(base.config.game.difficulty, &net)));
  ASSERT_TRUE(fixtures::write_sram_file(c.dir + "/debug/lbb_sram.bin", team_ranking(c.id)));
  fixtures::start_jvs_script(c.dir);
}

// The screen: 320 x 240 keeps the run short; with KZR_SCREENSHOTS=1 it is
// 720 x 480, where the layouts (made for 640 x 480) show whole, and the
// cut-scenes' effects take minutes more.
struct Screen {
  const char* mode;
  int width, height, limit_s;
};
Screen screen() {
  return std::getenv("KZR_SCREENSHOTS") ? Screen{"-s11", 720, 480, 1500} : Screen{"-qvga", 320, 240, 1500};
}

void start(Cabinet& c) {
  c.p = fixtures::start_process(
      {KZR_BINARY, screen().mode, "-log1", "-free", "-id=" + std::to_string(c.id)}, c.dir,
      {"KZR_SYSTEM_ROOT=" + c.dir, "KZR_JVS_SCRIPT=" + c.dir + "/input.txt", "KZR_NET_SETUP=1"},
      {c.ns, c.dir});
}

using fixtures::jvs_fire;
using fixtures::jvs_press;
using fixtures::jvs_skip_scenes;
using fixtures::kJvsGun;
using fixtures::kJvsRight;
using fixtures::kJvsStart;
using Step = fixtures::TraceStep;

std::string shot_dir() { return std::string(KZR_BUILD_DIR) + "/shots/link"; }

// The driver of a cabinet: its trace, its script, its pictures.
fixtures::TraceDriver driver(const Cabinet& c, std::vector<Step> steps, const fixtures::TraceDriver* partner) {
  fixtures::TraceDriver d;
  d.role = c.role;
  d.dir = c.dir;
  d.process = &c.p;
  d.steps = std::move(steps);
  d.partner = partner;
  d.shot_dir = shot_dir();
  d.shot_width = screen().width;
  d.shot_height = screen().height;
  return d;
}

// From the stage after the route choice to the end of the game: START once
// a second (the interludes' and the ending's cut-scenes are skipped where
// they allow it) and the gun every second, which also decides the later
// route choices at their cursor and enters the letter under the name
// entry's cursor until the name is complete; START also ends the entry.
std::string to_the_end() {
  std::string s;
  for (int k = 1; k <= 300; ++k) s += jvs_press(kJvsStart, k * 60) + jvs_press(kJvsGun, k * 60 + 30);
  return s;
}

// The start-up screens both cabinets pass in step.
std::vector<Step> attract_steps() {
  return {
      {"main mode 8 frame", 500, "connection", ""},
      {"main mode 1 frame", 2000, "warning", ""},
      {"main mode 3 frame", 8500, "logo", ""},
  };
}
// From the title's START to the first stage, firing from its name on.
std::vector<Step> game_steps(const char* after_partner = nullptr) {
  Step title{"main mode 5 frame", 1500, "title", jvs_press(kJvsStart)};
  title.other = after_partner;
  return {
      title,
      {"game step PLAYMODE_SELECT", 2500, nullptr, jvs_press(kJvsRight)},
      {nullptr, 500, "playmode-team", jvs_press(kJvsStart)},
      {"game step ENTRY_WAIT", 300, "entry-wait", ""},
      {"game step SELECT", 2500, "select", jvs_press(kJvsStart)},
      {"game step LOADING", 1500, "loading", ""},
      {"game step GAME_START", 0, nullptr, jvs_skip_scenes()},
      {"game step GAME_LOOP", 1500, "take-off", ""},
      {"obs: stage name", 0, nullptr, jvs_fire()},
  };
}

// Both cabinets the same way: the title's START, team play, the first
// machine, the cut-scenes skipped, then firing through stage 0 and on
// through stages 1 and 2; at the route choice stick right and the trigger
// (only the owner's count), then the next stage and the rest of the main
// chain to the landing, the ending, the name entry, the ranking board and
// the game over.
std::vector<Step> cabinet_steps() {
  std::vector<Step> s = attract_steps();
  for (Step& g : game_steps()) s.push_back(g);
  const std::vector<Step> chain = {
      {"rival: seat", 2000, "rival", ""},
      {"enemy: down", 300, "kill", ""},
      {"obs: stage 0 id 0 clear", 0, "stage-clear", ""},
      {"result: kind 0", 3000, "results", ""},
      // The later stages carry no enemies: each clears once its first
      // cut's count is reached.
      {"obs: stage 1 id 1 begins", 0, nullptr, ""},
      {"obs: stage 1 id 1 clear", 0, nullptr, ""},
      {"obs: stage 2 id 2 begins", 0, nullptr, ""},
      {"obs: stage 2 id 2 clear", 0, nullptr, ""},
      {"obs: route choice", 300, "route-choice", jvs_press(kJvsRight) + jvs_press(kJvsGun, 75)},
      {"obs: route ", 0, nullptr, ""},
      {"obs: stage 3 id ", 2000, "next-stage", to_the_end()},
      {"obs: landing clear level", 0, nullptr, ""},
      {"result: kind 5", 2500, "total-result", ""},
      {"game step NAME_ENTRY", 1500, "name-entry", ""},
      {"game step RANKING", 1000, "ranking", ""},
      {"game step GAMEOVER", 1000, "game-over", ""},
      {"game step GAME_EXIT", 0, nullptr, ""},
      {"main mode ", 1000, "after-the-game", ""},
  };
  s.insert(s.end(), chain.begin(), chain.end());
  return s;
}

// The kills a cabinet's trace reports: enemy id, scoring seat, frame and
// the monotonic clock, which both processes of this machine read alike.
struct Kill {
  unsigned id;
  int seat;
  unsigned frame;
  u32 us;
};
// A trace's own kills ("enemy: down"), or the partner's as their down lists
// reached it ("link: down ... of seat S": S the partner's), in order.
std::vector<Kill> kills(const std::string& log, const char* format = "enemy: down %x seat %d frame %u us %u") {
  std::vector<Kill> out;
  const std::string prefix(format, std::strstr(format, "%x"));
  for (const std::string& line : fixtures::trace_lines(log, prefix)) {
    Kill k;
    if (std::sscanf(line.c_str(), format, &k.id, &k.seat, &k.frame, &k.us) == 4) out.push_back(k);
  }
  return out;
}
std::vector<Kill> heard(const std::string& log) { return kills(log, "link: down %x of seat %d frame %u us %u"); }
const Kill* first_of(const std::vector<Kill>& k, unsigned id) {
  const auto at = std::find_if(k.begin(), k.end(), [&](const Kill& b) { return b.id == id; });
  return at == k.end() ? nullptr : &*at;
}
// Microseconds from a to b on the shared clock.
i32 us_between(const Kill& a, const Kill& b) { return i32(b.us - a.us); }

// The link's delay in a run: the longest time a seat's kill took to reach
// the other cabinet in its down list (sent with the next frame's record,
// applied in the partner's first frame after it comes), on the clock both
// cabinets read; 0 when no down list crossed.
i32 link_delay_us(const std::vector<Kill> (&k)[2], const std::vector<Kill> (&h)[2]) {
  i32 delay = 0;
  for (int i = 0; i < 2; ++i)
    for (const Kill& a : k[i])
      if (const Kill* w = a.seat == i ? first_of(h[1 - i], a.id) : nullptr) delay = std::max(delay, us_between(a, *w));
  return delay;
}
// Two frames on an idle machine; what a busy one adds to that stays well
// below a quarter second.
constexpr i32 kLinkDelayBoundUs = 250000;
// A claim made in the frame a word came in comes after it in that frame.
constexpr i32 kFrameUs = 16667;

// A kill that both seats claim (claim[i]: cabinet i's, by its seat). Both
// downing it before either hears of the other's kill is a kill on each:
// the exchange has no one to decide between them; so each claim came
// before the partner's word of it reached its cabinet (on the clock both
// read), and the two within the link's delay of each other. Or one seat's locked
// missile finished what it had heard of (the vanish waits for a locked
// missile), and a kill heard of first is not told back.
void expect_a_kill_on_each(const Kill (&claim)[2], const std::vector<Kill> (&h)[2], i32 delay) {
  bool after[2];
  for (int c = 0; c < 2; ++c) {
    const Kill* word = first_of(h[c], claim[c].id);
    after[c] = word && us_between(*word, claim[c]) > 0;
    if (after[c]) {
      EXPECT_EQ(first_of(h[1 - c], claim[c].id), nullptr)
          << std::hex << claim[c].id << std::dec << ": seat " << c << " claimed it in frame " << claim[c].frame
          << ", after the partner's word of it in frame " << word->frame << ", and told it back";
    }
  }
  if (!after[0] && !after[1]) {
    EXPECT_LE(std::abs(us_between(claim[0], claim[1])), delay + kFrameUs)
        << std::hex << claim[0].id << std::dec << " claimed by both seats " << us_between(claim[0], claim[1]) / 1000
        << " ms apart, the link's delay " << delay / 1000 << " ms";
  }
}

// A kill on one cabinet is the same kill on the other, scored to the seat
// that made it, once; of the kills `counted` takes (cabinet, kill), whose
// down lists are the ones `delay` bounds. A counted kill that the other
// cabinet's seat claims too is a kill on each only when both claimed it at
// once, whether or not the other claim counts: never a kill that one seat
// made and the other made again later. The last second's kills may not have
// crossed yet.
// After a silence the kills the stalled cabinet had not yet heard of reach
// it late, and one that the other downed after it was behind, on enemies it
// had not met yet, it only hears of: with `after_silence` neither is a fault.
void expect_kills_agree(const std::vector<Kill> (&all)[2], const std::vector<Kill> (&h)[2],
                        const std::function<bool(int, const Kill&)>& counted, bool after_silence = false) {
  static const char* const role[2] = {"master", "slave"};
  std::vector<Kill> k[2];
  for (int i = 0; i < 2; ++i)
    for (const Kill& a : all[i])
      if (counted(i, a)) k[i].push_back(a);
  EXPECT_FALSE(k[0].empty() && k[1].empty()) << "no kill in the stages";
  // Claims at once are within a sound link's delay of each other, however
  // late a silence made some words.
  const i32 measured = link_delay_us(k, h);
  EXPECT_GT(measured, 0) << "no down list reached the other cabinet";
  if (!after_silence) {
    EXPECT_LE(measured, kLinkDelayBoundUs) << "a down list took " << measured / 1000 << " ms";
  }
  const i32 delay = after_silence ? std::min(measured, kLinkDelayBoundUs) : measured;
  std::printf("linked run: down lists crossed within %d ms\n", measured / 1000);
  for (int i = 0; i < 2; ++i) {
    const unsigned last = k[i].empty() ? 0 : k[i].back().frame;
    for (const Kill& a : k[i]) {
      EXPECT_EQ(std::count_if(all[i].begin(), all[i].end(), [&](const Kill& b) { return b.id == a.id; }), 1)
          << role[i] << " downs " << std::hex << a.id << " twice";
      if (a.seat != i || a.frame + 60 > last) continue;
      const Kill* there = first_of(all[1 - i], a.id);
      if (!there && after_silence && first_of(h[1 - i], a.id)) continue;
      ASSERT_NE(there, nullptr) << role[i] << "'s kill " << std::hex << a.id << " not on the other";
      if (there->seat != 1 - i) {
        EXPECT_EQ(there->seat, i) << std::hex << a.id;
      } else if (i == 0) {
        expect_a_kill_on_each({a, *there}, h, delay);
      } else if (!counted(0, *there)) {
        expect_a_kill_on_each({*there, a}, h, delay);
      }
    }
  }
}

// The stage-clear results in order: link kind, both seats' game points,
// the stage's own points and hits.
struct Result {
  int link = -1;
  unsigned points[2] = {0, 0}, split[2] = {0, 0}, hits[2] = {0, 0};
};
std::vector<Result> stage_clear_results(const std::string& log) {
  std::vector<Result> out;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    Result r;
    if (std::sscanf(line.c_str(), "result: kind 0 link %d points %u %u split %u %u hits %u %u", &r.link,
                    &r.points[0], &r.points[1], &r.split[0], &r.split[1], &r.hits[0], &r.hits[1]) == 7)
      out.push_back(r);
  }
  return out;
}

// Each stage's winner and route owner as a cabinet's director judged them.
struct Judged {
  int stage, winner, owner;
};
std::vector<Judged> judged(const std::string& log) {
  std::vector<Judged> out;
  std::istringstream in(log);
  std::string line;
  Judged j;
  while (std::getline(in, line))
    if (std::sscanf(line.c_str(), "obs: stage %d winner seat %d route owner seat %d", &j.stage, &j.winner,
                    &j.owner) == 3)
      out.push_back(j);
  return out;
}

// The first number after `key` in the trace (-1 when absent).
int number_after(const std::string& log, const std::string& key) {
  const size_t at = log.find(key);
  int v = -1;
  if (at != std::string::npos) std::sscanf(log.c_str() + at + key.size(), "%d", &v);
  return v;
}

// The trace's lines that begin with `prefix`, each without its frame stamp
// (" frame F"), in order: what must read the same on both cabinets.
std::vector<std::string> lines_with(const std::string& log, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t at = line.rfind(" frame ");
    out.push_back(at == std::string::npos ? line : line.substr(0, at));
  }
  return out;
}

// The total result: link kind and both seats' game points.
struct Total {
  int link = -1;
  unsigned points[2] = {0, 0};
};
std::vector<Total> total_results(const std::string& log) {
  std::vector<Total> out;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    Total t;
    if (std::sscanf(line.c_str(), "result: kind 5 link %d points %u %u", &t.link, &t.points[0],
                    &t.points[1]) == 3)
      out.push_back(t);
  }
  return out;
}

bool has_row(const RankingScore* t, const RankingScore& row) {
  return std::any_of(t, t + 20, [&](const RankingScore& r) { return std::memcmp(&r, &row, sizeof r) == 0; });
}

class LinkPlayRun : public netnstest::Namespaces {
 protected:
  // Both cabinets end with the same team table, the seeded rows kept, and
  // the game's team row of both seats in it once, with the team's points.
  void expect_one_team_row(const Total& total) {
    const BackupDataSram sram[2] = {fixtures::read_sram_file(cab[0].dir + "/debug/lbb_sram.bin"),
                                    fixtures::read_sram_file(cab[1].dir + "/debug/lbb_sram.bin")};
    for (int i = 0; i < 2; ++i)
      for (const RankingScore& row : kTeamRow) EXPECT_TRUE(has_row(sram[i].ranking.score_team, row)) << i;
    EXPECT_EQ(std::memcmp(sram[0].ranking.score_team, sram[1].ranking.score_team,
                          sizeof sram[0].ranking.score_team),
              0)
        << "the same team table on both";
    const u32 team = total.points[0] / 10 * 10 + total.points[1] / 10 * 10;
    const RankingScore* t = sram[0].ranking.score_team;
    // Among the low rows the game's result goes to.
    const long rows = std::count_if(t + 15, t + 20,
                                    [&](const RankingScore& r) { return r.state == 2 && r.points >= team; });
    EXPECT_EQ(rows, 1) << "the team's row of " << team << " points, once";
  }
  Cabinet cab[2] = {{"master", 0, {}, {}, {}}, {"slave", 1, {}, {}, {}}};
  std::string log[2];
  double wall = 0;
  // Starts both cabinets wired together and drives them until both scripts
  // are done or the time is up; stops them and keeps their traces.
  // Only the stage ids whose bits `fought` has carry enemies.
  void run(std::vector<Step> master, std::vector<Step> slave, u64 fought = ~u64(0)) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
    cab[0].ns = ns("A");
    cab[1].ns = ns("B");
    ASSERT_EQ(made.size(), 2u);
    ASSERT_TRUE(wire(cab[0].ns, "eth0", cab[1].ns, "eth0"));
    ::mkdir((std::string(KZR_BUILD_DIR) + "/shots").c_str(), 0755);
    ::mkdir(shot_dir().c_str(), 0755);
    for (Cabinet& c : cab) prepare(c, fought);
    for (Cabinet& c : cab) start(c);
    drive[0] = driver(cab[0], std::move(master), &drive[1]);
    drive[1] = driver(cab[1], std::move(slave), &drive[0]);
    const auto t0 = std::chrono::steady_clock::now();
    bool pictures = true;
    while (!(drive[0].done() && drive[1].done()) &&
           std::chrono::steady_clock::now() - t0 < std::chrono::seconds(screen().limit_s)) {
      for (fixtures::TraceDriver& d : drive) pictures = d.poll() && pictures;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (int i = 0; i < 2; ++i) {
      fixtures::signal_process(cab[i].p, SIGCONT);  // one a step left stopped
      fixtures::signal_process(cab[i].p, SIGINT);
      const int status = fixtures::wait_process(cab[i].p, 30000);
      log[i] = cab[i].log();
      EXPECT_TRUE(drive[i].done()) << cab[i].role << " waited for \"" << drive[i].waiting_for()
                                   << "\"; trace:\n"
                                   << log[i] << "\nstderr:\n"
                                   << fixtures::read_text(cab[i].p.stderr_path);
      EXPECT_EQ(status, 0) << cab[i].role << " stderr:\n" << fixtures::read_text(cab[i].p.stderr_path);
    }
    std::printf("linked run: wall time %.1f s\n", wall);
    EXPECT_TRUE(pictures) << "a screen was not kept";
  }
  void TearDown() override {
    if (HasFailure())
      for (int i = 0; i < 2; ++i) std::printf("%s trace:\n%s\n", cab[i].role, log[i].c_str());
    Namespaces::TearDown();
  }
  fixtures::TraceDriver drive[2];
};

TEST_F(LinkPlayRun, TwoCabinetsPlayTheMainChainToTheGameOver) {
  run(cabinet_steps(), cabinet_steps(), 1);
  if (IsSkipped()) return;
  ASSERT_TRUE(drive[0].done() && drive[1].done());

  // The maker logo and the title begin together on both (steps 2 and 3).
  for (size_t step : {size_t(2), size_t(3)}) {
    const double apart =
        std::chrono::duration<double>(drive[0].seen_at[step] - drive[1].seen_at[step]).count();
    EXPECT_LT(std::abs(apart), 0.5) << "step " << step << " apart by " << apart << " s";
  }
  // Each plays with the other as its rival, in a game neither leaves
  // before the landing.
  EXPECT_NE(log[0].find("rival: seat 1 joins"), std::string::npos);
  EXPECT_NE(log[1].find("rival: seat 0 joins"), std::string::npos);
  for (const std::string& l : log) {
    const std::string played = l.substr(0, l.find("obs: landing"));
    EXPECT_EQ(played.find("rival: seat 1 leaves"), std::string::npos);
    EXPECT_EQ(played.find("rival: seat 0 leaves"), std::string::npos);
  }

  // A kill on one cabinet is the same kill on the other, scored to the seat
  // that made it, once. The last second's kills may not have crossed yet.
  const std::vector<Kill> k[2] = {kills(log[0]), kills(log[1])}, h[2] = {heard(log[0]), heard(log[1])};
  expect_kills_agree(k, h, [](int, const Kill&) { return true; });

  // Both fly the same chain of stages to the landing, every stage cleared on
  // both with one winner and one route owner, and take the same route at
  // every branch: the stages, routes, judgements and the landing's clear
  // level read the same in both traces.
  const std::vector<Judged> j[2] = {judged(log[0]), judged(log[1])};
  ASSERT_EQ(j[0].size(), j[1].size());
  // The landing too: each cabinet clears all there, and the one that judges
  // second already sees the partner's clear of all.
  for (const char* what : {"obs: stage ", "obs: route ", "obs: landing "})
    EXPECT_EQ(lines_with(log[0], what), lines_with(log[1], what)) << what;
  const std::vector<std::string> begun = lines_with(log[0], "obs: stage name ");
  ASSERT_GE(j[0].size(), 10u) << "the main chain to its landing";
  EXPECT_EQ(j[0].size(), begun.size()) << "each stage begun is cleared";
  for (size_t n = 0; n < j[0].size(); ++n) {
    EXPECT_EQ(j[0][n].stage, int(n));
    EXPECT_EQ(j[1][n].stage, int(n));
    EXPECT_EQ(j[0][n].winner, j[1][n].winner) << "stage " << n << ": one winner";
    EXPECT_EQ(j[0][n].owner, j[1][n].owner) << "stage " << n << ": one route owner";
  }
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(number_after(log[i], "obs: landing clear level "), 0)
        << cab[i].role << ": the stage-12 mission not won, the game ends before row 13";
  // The owner chose route 1 and the other followed into the same stage.
  const int owner = j[0][2].owner;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(number_after(log[i], "obs: route choice owner seat "), owner) << cab[i].role;
    std::vector<std::string> taken;
    for (const std::string& l : lines_with(log[i], "obs: route "))
      if (l.find("choice") == std::string::npos) taken.push_back(l);
    ASSERT_FALSE(taken.empty()) << cab[i].role;
    EXPECT_EQ(taken[0], "obs: route 1") << cab[i].role << ": the first branch";
    EXPECT_EQ(number_after(log[i], "obs: stage 3 id "), 4) << cab[i].role << ": route 1's stage";
  }

  // Each stage's result window shows that stage's own figures: its points
  // are what the seat won since the last window, below the game's points,
  // and both cabinets show the same.
  const std::vector<Result> r[2] = {stage_clear_results(log[0]), stage_clear_results(log[1])};
  // One window per stage cleared (the last stage's at the landing).
  ASSERT_EQ(r[0].size(), j[0].size());
  ASSERT_EQ(r[1].size(), r[0].size());
  for (int i = 0; i < 2; ++i) {
    for (size_t n = 0; n < r[i].size(); ++n) {
      EXPECT_EQ(r[i][n].link, 2) << cab[i].role << ": both seats";
      for (int seat = 0; seat < 2; ++seat) {
        const unsigned before = n ? r[i][n - 1].points[seat] : 0;
        EXPECT_LE(r[i][n].split[seat], r[i][n].points[seat] - before)
            << cab[i].role << " stage " << n << " seat " << seat;
        if (n) {
          EXPECT_LT(r[i][n].split[seat], r[i][n].points[seat]) << cab[i].role << " stage " << n;
        }
      }
    }
  }
  // A seat's figures on the other cabinet are its last record's, a frame or
  // two old: apart by a few frames' speed points at most, never by a kill's.
  for (size_t n = 0; n < r[0].size(); ++n)
    for (int seat = 0; seat < 2; ++seat) {
      EXPECT_LE(std::abs(i64(r[0][n].points[seat]) - i64(r[1][n].points[seat])), 100) << n << " " << seat;
      EXPECT_LE(std::abs(i64(r[0][n].split[seat]) - i64(r[1][n].split[seat])), 100) << n << " " << seat;
    }

  // The end on both: the landing's total result with both seats' final
  // points, the same on both; the ending, the team's name entry, the team
  // ranking board, the game over and the sequence's exit, in that order;
  // then the main mode leaves the game.
  const std::vector<std::string> end = {"GAME_LOOP", "GAME_CLEAR", "ENDING",   "NAME_ENTRY",
                                        "RANKING",   "GAMEOVER",   "GAME_EXIT"};
  const std::vector<Total> total[2] = {total_results(log[0]), total_results(log[1])};
  for (int i = 0; i < 2; ++i) {
    std::vector<std::string> steps;
    // Up to the first exit: the attract's START presses may begin another game.
    for (const std::string& l : lines_with(log[i], "game step ")) {
      steps.push_back(l.substr(10, l.find(' ', 10) - 10));
      if (steps.back() == "GAME_EXIT") break;
    }
    ASSERT_GE(steps.size(), end.size()) << cab[i].role;
    EXPECT_EQ(std::vector<std::string>(steps.end() - long(end.size()), steps.end()), end) << cab[i].role;
    ASSERT_EQ(total[i].size(), 1u) << cab[i].role;
    EXPECT_EQ(total[i][0].link, 2) << cab[i].role;
    const size_t exit = log[i].find("game step GAME_EXIT");
    const int after = number_after(log[i].substr(exit), "main mode ");
    EXPECT_GE(after, 0) << cab[i].role;
    EXPECT_NE(after, 7) << cab[i].role << ": the main mode leaves the game";
  }
  for (int seat = 0; seat < 2; ++seat)
    EXPECT_EQ(total[0][0].points[seat], total[1][0].points[seat]) << "seat " << seat << "'s final points";

  // The team rankings: at the start each took the other's row over the
  // link; at the end both hold the same table with the team's row of both
  // seats once.
  for (int i = 0; i < 2; ++i)
    EXPECT_NE(log[i].find("ranking sync: partner's table taken, 1 new rows"), std::string::npos)
        << cab[i].role;
  expect_one_team_row(total[0][0]);
}

// The id of the stage flown as stage number n (-1 when none began).
int stage_id_of(const std::string& log, int n) {
  return number_after(log, "obs: stage " + std::to_string(n) + " id ");
}

// The frames in which the trace's cabinet saw its partner in the game: from
// each "rival: seat S joins" to the "leaves" after it.
std::vector<std::pair<unsigned, unsigned>> rival_spans(const std::string& log) {
  std::vector<std::pair<unsigned, unsigned>> out;
  for (const std::string& l : fixtures::trace_lines(log, "rival: seat ")) {
    const size_t at = l.rfind(" frame ");
    const unsigned f = at == std::string::npos ? 0 : unsigned(std::strtoul(l.c_str() + at + 7, nullptr, 10));
    if (l.find(" joins ") != std::string::npos && (out.empty() || out.back().second != ~0u)) out.push_back({f, ~0u});
    else if (l.find(" leaves ") != std::string::npos && !out.empty()) out.back().second = f;
  }
  return out;
}

// The trace's stage lines that both cabinets of one game show alike: each
// stage begun and cleared, by number and id.
std::vector<std::string> stages_flown(const std::string& log) {
  std::vector<std::string> out;
  for (const std::string& l : lines_with(log, "obs: stage "))
    if (l.find(" begins") != std::string::npos || l.find(" clear") != std::string::npos) out.push_back(l);
  return out;
}

// Every mission event a trace opens ends once before it opens again, and
// none ends that did not open: what it failed is said ("" none).
std::string mission_ends(const std::string& log) {
  std::map<unsigned, int> open;  // event id: ends since it opened
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    unsigned id = 0;
    int result = 0;
    if (line.compare(0, 7, "event: ") != 0 || std::sscanf(line.c_str(), "event: %x", &id) != 1) continue;
    if (line.find(" opens ") != std::string::npos) {
      if (open.count(id) && open[id] == 0) return line + ": opened again before it ended";
      open[id] = 0;
    } else if (std::sscanf(line.c_str(), "event: %x ends result %d", &id, &result) == 2) {
      if (!open.count(id)) return line + ": never opened";
      if (++open[id] > 1) return line + ": ended twice";
    }
  }
  for (const auto& [id, ends] : open)
    if (ends == 0) return "event " + std::to_string(id) + " never ended";
  return "";
}

// Silences of one cabinet at moments spread over one game, each timed by the
// other cabinet's trace. The slave stands still from its start of stage 1
// until the master, which let its link go, has cleared stage 1 alone and
// begun stage 2: back, the slave flies its stage 1 alone, as the master does
// stage 2. The master stands still as it begins stage 3 until the slave
// begins it too: they meet in it. The slave stands still from its start of
// stage 4 until the master has cleared it alone and entered the fuel supply
// before stage 5, and the master there until the slave has cleared stage 4
// alone and chosen stage 5's route: they meet between the two stages. The
// slave stands still 2 s in stage 6, too short to lose the link. The master
// stands still as its ending begins until the slave has let it go, and 4 s
// more, so that the slave reaches its name entry long before it and would go
// on to its game over. A cabinet back from a silence plays alone wherever
// the two are at different points of the game, and the game data flow again
// where they meet: every stage is judged once on each, apart on both or
// together on both with one winner and one route owner, its result with its
// own figures; every mission ends once; a kill made while the cabinet saw
// its partner is scored to one seat on both, also where the other flew that
// stage alone after; both end with one team row holding both seats, the
// master's name as it entered it. Stages 3 and 4 (ids 4 and 5) carry
// enemies, stage 4 its mission.
TEST_F(LinkPlayRun, SilencesInTheGamePlayApartUntilTheCabinetsMeetAndGiveOneTeamRow) {
  auto sig = [this](int i, int signal) -> std::function<void()> {
    return [this, i, signal] { fixtures::signal_process(cab[i].p, signal); };
  };
  auto steps = [&](int i) {
    const bool master = i == 0;
    std::vector<Step> s = attract_steps();
    for (Step& g : game_steps()) s.push_back(g);
    auto add = [&s](std::vector<Step> more) { s.insert(s.end(), more.begin(), more.end()); };
    if (!master)
      add({{"obs: stage 1 id 1 begins", 0, nullptr, "", nullptr, sig(1, SIGSTOP)},
           {nullptr, 0, nullptr, "", "obs: stage 2 id 2 begins", sig(1, SIGCONT)}});
    add({{"obs: stage 2 id 2 clear", 0, nullptr, ""},
         {"obs: route choice", 300, nullptr, jvs_press(kJvsRight) + jvs_press(kJvsGun, 75)},
         {"obs: stage 3 id ", 0, nullptr, to_the_end(), nullptr, master ? sig(0, SIGSTOP) : nullptr}});
    if (master) {
      add({{nullptr, 0, nullptr, "", "obs: stage 3 id 4 begins", sig(0, SIGCONT)},
           {"result: kind 1", 0, nullptr, "", nullptr, sig(0, SIGSTOP)},
           {nullptr, 0, nullptr, "", "obs: row 5 route", sig(0, SIGCONT)},
           {"game step ENDING", 0, nullptr, "", nullptr, sig(0, SIGSTOP)},
           {nullptr, 0, nullptr, "", "game step ENDING"},
           {nullptr, 4000, nullptr, "", "network: link lost", sig(0, SIGCONT)}});
    } else {
      add({{"obs: stage 4 id 5 begins", 0, nullptr, "", nullptr, sig(1, SIGSTOP)},
           {nullptr, 0, nullptr, "", "result: kind 1", sig(1, SIGCONT)},
           {"obs: stage 6 id 8 begins", 0, nullptr, "", nullptr, sig(1, SIGSTOP)},
           {nullptr, 2000, nullptr, "", nullptr, sig(1, SIGCONT)},
           {"game step ENDING", 0, nullptr, ""}});
    }
    add({{"game step NAME_ENTRY", 1500, "silence-name-entry", ""},
         {"game step RANKING", 1000, "silence-ranking", ""},
         {"game step GAME_EXIT", 0, nullptr, ""},
         {"main mode ", 0, nullptr, ""}});
    return s;
  };
  run(steps(0), steps(1), (1u << 4) | (1u << 5));
  if (IsSkipped()) return;
  ASSERT_TRUE(drive[0].done() && drive[1].done());

  // The same stages flown on both, each judged once, in order.
  EXPECT_EQ(stages_flown(log[0]), stages_flown(log[1]));
  const std::vector<Judged> j[2] = {judged(log[0]), judged(log[1])};
  const std::vector<Result> r[2] = {stage_clear_results(log[0]), stage_clear_results(log[1])};
  for (int i = 0; i < 2; ++i) {
    ASSERT_GE(j[i].size(), 10u) << cab[i].role << ": the main chain to its landing";
    ASSERT_EQ(r[i].size(), j[i].size()) << cab[i].role << ": one result window a stage";
    for (size_t n = 0; n < j[i].size(); ++n) EXPECT_EQ(j[i][n].stage, int(n)) << cab[i].role;
  }
  ASSERT_EQ(j[0].size(), j[1].size());
  // A stage judged together on one cabinet is judged together on the other,
  // with one winner and one route owner and the same figures; a stage one
  // flew alone the other flew alone too, each its own winner and owner.
  std::string how;
  for (size_t n = 0; n < j[0].size(); ++n) {
    how += r[0][n].link == 2 ? 'T' : 'A';
    ASSERT_EQ(r[0][n].link, r[1][n].link) << "stage " << n << " judged together on one cabinet only";
    if (r[0][n].link == 2) {
      EXPECT_EQ(j[0][n].winner, j[1][n].winner) << "stage " << n << ": one winner";
      EXPECT_EQ(j[0][n].owner, j[1][n].owner) << "stage " << n << ": one route owner";
      for (int seat = 0; seat < 2; ++seat) {
        EXPECT_LE(std::abs(i64(r[0][n].points[seat]) - i64(r[1][n].points[seat])), 100) << n << " " << seat;
        EXPECT_LE(std::abs(i64(r[0][n].split[seat]) - i64(r[1][n].split[seat])), 100) << n << " " << seat;
      }
    } else {
      for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(j[i][n].winner, i) << cab[i].role << " stage " << n << " alone";
        EXPECT_EQ(j[i][n].owner, i) << cab[i].role << " stage " << n << " alone";
      }
    }
  }
  std::printf("linked run: stages judged together (T) and apart (A): %s\n", how.c_str());
  // Each result window shows its own stage's figures: the seat's stage
  // points are what it won since the window before, within the game's.
  for (int i = 0; i < 2; ++i)
    for (size_t n = 0; n < r[i].size(); ++n)
      for (int seat = 0; seat < 2; ++seat) {
        const unsigned before = n ? r[i][n - 1].points[seat] : 0;
        if (r[i][n].link != 2 && seat != i) continue;
        EXPECT_LE(r[i][n].split[seat], r[i][n].points[seat] - before)
            << cab[i].role << " stage " << n << " seat " << seat;
      }
  // The silence across a clear left stages judged apart, and the two met
  // again later in the game.
  EXPECT_EQ(how[0], 'T') << "stage 0";
  const size_t apart = how.find('A');
  EXPECT_NE(apart, std::string::npos) << "a stage flown apart";
  EXPECT_NE(how.find('T', apart), std::string::npos) << "the two met again";
  // On each cabinet the game data came back after every link back (where a
  // silence came first, after the link back that followed it).
  for (int i = 0; i < 2; ++i) {
    int holds = 0;
    for (size_t at = log[i].find("network: link back"); at != std::string::npos;
         at = log[i].find("network: link back", at + 1)) {
      ++holds;
      EXPECT_NE(log[i].find("network: game data back", at), std::string::npos)
          << cab[i].role << ": a hold that never ended, link back " << holds;
    }
    EXPECT_GE(holds, 2) << cab[i].role;
  }
  // Every mission opened ends once, on each cabinet.
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(log[i].find("event: "), std::string::npos) << cab[i].role << ": stage 4's mission";
    EXPECT_EQ(mission_ends(log[i]), "") << cab[i].role;
  }
  // The kills made while the cabinet saw its partner agree on both, in the
  // stages flown together and in those the other then flew alone after a
  // silence (what was downed before the partner let it go is not met alive
  // there again): no kill scored to both seats.
  const std::vector<std::pair<unsigned, unsigned>> seen[2] = {rival_spans(log[0]), rival_spans(log[1])};
  const std::vector<Kill> k[2] = {kills(log[0]), kills(log[1])}, h[2] = {heard(log[0]), heard(log[1])};
  expect_kills_agree(
      k, h,
      [&](int i, const Kill& a) {
        return std::any_of(seen[i].begin(), seen[i].end(),
                           [&](const auto& s) { return a.frame >= s.first && a.frame < s.second; });
      },
      true);

  // Both took the other as the team's partner and wrote one row.
  const std::vector<Total> total[2] = {total_results(log[0]), total_results(log[1])};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(total[i].size(), 1u) << cab[i].role;
    EXPECT_NE(log[i].find("game: team partner 2"), std::string::npos) << cab[i].role;
    EXPECT_NE(log[i].find("game step RANKING"), std::string::npos) << cab[i].role;
  }
  expect_one_team_row(total[0][0]);
  // Each side lost the link and had it back.
  for (int i = 0; i < 2; ++i) {
    const size_t lost = log[i].find("network: link lost");
    EXPECT_NE(lost, std::string::npos) << cab[i].role;
    if (lost != std::string::npos) {
      EXPECT_NE(log[i].find("network: link back", lost), std::string::npos) << cab[i].role;
    }
  }
  const size_t back = log[0].find("network: game data back");
  ASSERT_NE(back, std::string::npos);
  EXPECT_NE(log[0].find("rival: seat 1 joins", back), std::string::npos) << "the game data flow again";
  EXPECT_LT(back, log[0].find("game step ENDING")) << "back in the game";
}

// The master starts a team game alone; once it flies its first stage the
// slave starts its own from the title and joins it: it takes the master's
// stage, skips the take-off, flies in at the master's trip and level, and
// each sees the other as its rival.
TEST_F(LinkPlayRun, ACabinetJoinsTheGameInPlayAtThePartnersStageAndTrip) {
  std::vector<Step> master = attract_steps(), slave = attract_steps();
  for (Step& g : game_steps()) master.push_back(g);
  master.push_back({"rival: seat 1 joins", 3000, "joined", ""});
  // Joined, the slave skips the take-off: the stage name, its rival and its
  // entry come in the start's frames.
  std::vector<Step> g = game_steps("obs: stage name");
  g.resize(g.size() - 2);
  slave.insert(slave.end(), g.begin(), g.end());
  slave.push_back({"player: joins at trip", 3000, "joining", jvs_fire()});
  run(master, slave);
  if (IsSkipped()) return;
  ASSERT_TRUE(drive[0].done() && drive[1].done());
  // The slave's game starts at the stage the master flies when it joins.
  const size_t joined = log[0].find("rival: seat 1 joins");
  ASSERT_NE(joined, std::string::npos);
  int master_stage = 0;
  for (size_t at = log[0].find(" begins frame"); at < joined; at = log[0].find(" begins frame", at + 1))
    ++master_stage;
  EXPECT_EQ(number_after(log[1], "game step GAME_START stage "), master_stage);
  // It flies in where the master is: far along the stage, not at its start.
  float x = 0, y = 0, z = 0;
  int level = -1;
  const size_t at = log[1].find("player: joins at trip ");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(std::sscanf(log[1].c_str() + at, "player: joins at trip %f %f %f level %d", &x, &y, &z, &level),
            4);
  EXPECT_GT(std::abs(z), 100.0f) << "the master's trip, not the stage start";
  EXPECT_GE(level, 0);
  EXPECT_NE(log[0].find("rival: seat 1 joins"), std::string::npos);
  EXPECT_NE(log[1].find("rival: seat 0 joins"), std::string::npos);
}

}  // namespace
