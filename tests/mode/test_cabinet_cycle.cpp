// The whole cabinet cycle in the running application on the placeholder
// data, split into runs that CTest starts side by side: start-up, warning,
// maker logo, title and each attract step; a free-play game through every
// stage of the main chain to the endings, name entry, ranking and game over;
// a second game lost at the continue prompt and a coin-play game. A flow
// trace records every main mode and game step with its frame and each run
// checks it against its table of frame limits; a picture of each screen is
// kept under build/shots/cycle/ and the wall time is printed. The 2D screens
// (title, selects, hangar, name entry, ranking) are kept again under
// build/shots/vis3/ and checked for their share of near-white pixels.
#include <gtest/gtest.h>

#include <GL/freeglut.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/task.h"
#include "enemy/enemy_query.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/link_peer.h"
#include "fixtures/play_harness.h"
#include "fixtures/play_script.h"
#include "fixtures/process.h"
#include "io/switch.h"
#include "mode/adv.h"
#include "mode/game.h"
#include "mode/game_screen.h"
#include "mode/mode.h"
#include "mode/mode_env.h"
#include "mode/name_entry.h"
#include "mode/observer.h"
#include "mode/ranking.h"
#include "mode/result.h"
#include "mode/select.h"
#include "player/player.h"
#include "player/player_query.h"
#include "player/score.h"
#include "core/screen.h"
#include "scene/autoscene.h"

namespace {

using fixtures::PlayHarness;
using fixtures::PlayScript;

std::string shot_dir() { return std::string(KZR_BUILD_DIR) + "/shots/cycle"; }

// Shots are numbered over all runs so the folder reads in cycle order.
struct Shots {
  int next;
  std::string operator()(const char* name) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "/%02d-%s.bmp", next++, name);
    return shot_dir() + buf;
  }
};

// ---- the screens outside stage play, as a player sees them: each picture
// is kept again under build/shots/vis3/ and its share of near-white pixels
// noted (the frame just drawn, read right after the screenshot).
std::string look_dir() { return std::string(KZR_BUILD_DIR) + "/shots/vis3"; }
struct Looks {
  std::map<std::string, double> white;
  std::map<std::string, std::vector<unsigned char>> pixels;
};
Looks looks;
void look(PlayScript& s, const char* name) {
  s.screenshot(look_dir() + "/" + name + ".bmp").call([name] {
    looks.pixels[name] = fixtures::frame_pixels();
    looks.white[name] = fixtures::near_white_share(looks.pixels[name]);
    std::printf("look: %-20s near-white share %.3f\n", name, looks.white[name]);
  });
}
// Near-white pixels inside a box of the picture (x, y from the top left).
int white_in(const std::vector<unsigned char>& px, int x0, int y0, int w, int h) {
  const int W = int(get_screen_width()), H = int(get_screen_height());
  int n = 0;
  for (int y = y0; y < y0 + h && y < H; ++y)
    for (int x = x0; x < x0 + w && x < W; ++x)
      n += fixtures::is_near_white(&px[(size_t(H - 1 - y) * size_t(W) + size_t(x)) * 4]);
  return n;
}

// ---- the flow trace: each main mode and game step as it begins, seen from
// a task after the mode machine and the game sequence in the same frame.
struct Mark {
  int main_mode, game_step;
  uint64_t frame;
};
std::vector<Mark> trace;
std::set<int> scenes_played;

void watch(void*) {
  const int mm = get_main_mode();
  const int gs = mm == MAIN_MODE_GAME ? get_game_mode_work()->mode : -1;
  if (trace.empty() || trace.back().main_mode != mm || trace.back().game_step != gs)
    trace.push_back({mm, gs, PlayHarness::frames_run()});
  if (const int id = check_autoscene()) scenes_played.insert(id);
}

// One row of a run's table: a main mode (game_step -1) or a game step, to be
// reached after the previous row within limit frames.
struct Limit {
  int main_mode, game_step, limit;
};
Limit mode_row(int mm, int limit) { return {mm, -1, limit}; }
Limit step_row(int gs, int limit) { return {MAIN_MODE_GAME, gs, limit}; }

std::string row_name(const Limit& r) {
  return r.game_step < 0 ? "main mode " + std::to_string(r.main_mode)
                         : std::string("game step ") + get_game_mode_name(r.game_step);
}

// Trace entry i begins the row's main mode, or is the row's game step.
bool reaches(size_t i, const Limit& r) {
  if (trace[i].main_mode != r.main_mode) return false;
  if (r.game_step >= 0) return trace[i].game_step == r.game_step;
  return i == 0 || trace[i - 1].main_mode != r.main_mode;
}

// Every row found in order in the trace, each within its limit of the row before.
void expect_flow(const std::vector<Limit>& table) {
  size_t at = 0;
  uint64_t last = 0;
  for (const Limit& r : table) {
    while (at < trace.size() && !reaches(at, r)) ++at;
    ASSERT_LT(at, trace.size()) << row_name(r) << " never reached";
    EXPECT_LE(trace[at].frame - last, uint64_t(r.limit)) << row_name(r) << " reached late";
    std::printf("flow: %-26s after %5llu frames (limit %d)\n", row_name(r).c_str(),
                static_cast<unsigned long long>(trace[at].frame - last), r.limit);
    last = trace[at].frame;
  }
}

void tap(PlayScript& s, int special) { s.press(special, 2).frames(2); }
void gun(PlayScript& s) { s.key('z', true).frames(3).key('z', false).frames(2); }
void start_button(PlayScript& s) { s.jvs_switch(0, 0x80, 0).frames(3).jvs_switch(0, 0, 0); }

class CabinetCycle : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
    const std::string dir = fixtures::make_temp_dir("cycle");
    ASSERT_EQ(fixtures::put_data_set(KZR_BUILD_DIR, dir), "");
    ASSERT_TRUE(PlayHarness::start(dir));
    set_main_mode_env(nullptr);
    ::mkdir((std::string(KZR_BUILD_DIR) + "/shots").c_str(), 0755);
    ::mkdir(shot_dir().c_str(), 0755);
    ::mkdir(look_dir().c_str(), 0755);
    THD t = open_user_task(fourcc("CWCH"), 0, TASK_PRIO_02);
    set_task_func(t, nullptr, watch, nullptr, nullptr);
    ignore_task_pause(t, true);
    t0_ = std::chrono::steady_clock::now();
  }
  // Runs the script; prints the frames and the wall time of the run.
  void run(const PlayScript& s, const char* what) {
    std::string failure;
    const bool ok = s.run(&failure);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
    std::printf("%s: %llu frames, wall time %.1f s\n", what,
                static_cast<unsigned long long>(PlayHarness::frames_run()), wall);
    ASSERT_TRUE(ok) << failure;
  }
  // Power-on to the title: start-up, warning, the maker logo's movie.
  static void boot(PlayScript& s, Shots& shot, bool shots) {
    s.frames(2);
    if (shots) s.screenshot(shot("startup"));
    s.until_main_mode(MM_WARNING, 1200).frames(30);
    if (shots) s.screenshot(shot("warning"));
    s.until_main_mode(MM_ORVALOGO, 700).frames(60);
    if (shots) s.screenshot(shot("logo-movie"));
    s.while_movie_plays().until_main_mode(MM_TITLE, 400).frames(200);
    if (shots) {
      s.screenshot(shot("title"));
      look(s, "title");
    }
  }

  std::chrono::steady_clock::time_point t0_;
};

// Power-on to the title: the seat's start-up check, the 10 s warning, the logo's movie.
const std::vector<Limit> kBootFlow = {mode_row(MM_STARTUP, 2), mode_row(MM_WARNING, 1200),
                                      mode_row(MM_ORVALOGO, 610), mode_row(MM_TITLE, 1400)};
std::vector<Limit> after_boot(std::vector<Limit> rows) {
  rows.insert(rows.begin(), kBootFlow.begin(), kBootFlow.end());
  return rows;
}

// ---- the attract -----------------------------------------------------------

int attract_mode() {
  const AdvWork* w = get_advertise_work();
  return w ? w->mode : 0;
}

TEST_F(CabinetCycle, StartUpThenEveryAttractStepBackToTheMakerLogo) {
  PlayHarness::set_freeplay(true);
  Shots shot{1};
  int steps_seen[5] = {};
  const auto note_step = [&] { ++steps_seen[attract_mode() % 5]; };
  int demo_cockpit = -1, howto_cockpit = -1, demo_stage = -1;
  bool demo_replays = false;
  PlayScript s;
  boot(s, shot, true);
  // Counter 0: the advertise movie.
  s.until_main_mode(MM_ADVERTISE, 700)
      .frames(20)
      .call(note_step)
      .screenshot(shot("attract-movie"))
      .while_movie_plays()
      .until_main_mode(MM_TITLE, 400)
      // Counter 1: the ranking board.
      .until_main_mode(MM_ADVERTISE, 700)
      .frames(200)
      .call(note_step)
      .screenshot(shot("attract-ranking"))
      .until_main_mode(MM_TITLE, 2900)
      // Counter 2: how to play, with the cockpit shown.
      .until_main_mode(MM_ADVERTISE, 700)
      .frames(1300)
      .call(note_step)
      .call([&] { howto_cockpit = get_player_information_disable(); })
      .screenshot(shot("attract-howto"))
      .until_main_mode(MM_TITLE, 2100)
      // Counter 3: a demo flight on its recorded input, the cockpit hidden.
      .until_main_mode(MM_ADVERTISE, 700)
      .frames(600)
      .call(note_step)
      .call([&] {
        demo_cockpit = get_player_information_disable();
        demo_replays = !is_replay_switch_finished();
        demo_stage = get_stage_id();
      })
      .screenshot(shot("attract-demo"))
      // Four cycles: the maker logo again.
      .until_main_mode(MM_ORVALOGO, 1300)
      .frames(30)
      .screenshot(shot("logo-again"));
  run(s, "attract cycle");
  EXPECT_EQ(steps_seen[ADV_MODE_MOVIE], 1);
  EXPECT_EQ(steps_seen[ADV_MODE_RANKING], 1);
  EXPECT_EQ(steps_seen[ADV_MODE_HOWTO], 1);
  EXPECT_EQ(steps_seen[ADV_MODE_DEMO], 1);
  EXPECT_EQ(howto_cockpit, 0) << "how to play keeps the cockpit";
  EXPECT_GT(demo_cockpit, 0) << "the demo flight hides the cockpit";
  EXPECT_TRUE(demo_replays) << "the demo flight flies on its recorded input";
  EXPECT_EQ(demo_stage, get_adv_demo_data(0).stage_id) << "the first cycle's demo row";
  EXPECT_EQ(scenes_played.count(ASID_R010A010), 1u) << "the 3D board's scene behind the single-play list";
  // Before the placeholder title had its sky, nine tenths of the picture were near white.
  EXPECT_LT(looks.white["title"], 0.5) << "the title's sky has come down over the near-white background";
  // Each step's length: the movie, the ranking board (2800), how to play (55 s), the demo flight (30 s).
  std::vector<Limit> flow = kBootFlow;
  const Limit after[4] = {mode_row(MM_TITLE, 400), mode_row(MM_TITLE, 2900), mode_row(MM_TITLE, 3400),
                          mode_row(MM_ORVALOGO, 1900)};
  for (const Limit& r : after) {
    flow.push_back(mode_row(MM_ADVERTISE, 400));
    flow.push_back(r);
  }
  expect_flow(flow);
}

// ---- a free-play game through the whole main chain --------------------------

const Observer* obs_state() { return get_observer(); }
bool obs_in(int stat) { return is_task_active_tid(TID_OBSERVER) && obs_state()->stat == stat; }
bool obs_flag(u32 bit) { return is_task_active_tid(TID_OBSERVER) && (obs_state()->flag & bit); }
bool playing_stage(int n) { return is_obs_game_playable() && get_stage() == n && !is_obs_stage_connect(); }
bool select_takes_input() {
  const MachineSelectWork* w = get_machine_select_work();
  return w && (w->flag & SEL_FLAG_INPUT);
}
bool playmode_takes_input() {
  const PlayModeSelectWork* w = get_playmode_select_work();
  return w && (w->flag & SEL_FLAG_INPUT);
}

// A partner cabinet idle in its attract, so the play-mode select is offered;
// it goes once single play is chosen.
void partner_up() { linkpeer::link(0, 0); }
void partner_gone() { linkpeer::task()->link.link_count = 1; }

// Rows of the director's stage order that open with a route choice or a fuel supply.
bool chooses_route(int row) { return row == 3 || row == 7 || row == 12; }
bool fuel_supply(int row) { return row == 5 || row == 10; }
constexpr int kStages = 15;

// One stage: played, its enemy scene ended by the scripted player (the
// enemies' own end, as a mission event ends it), the result window, then
// what the next row brings: a route choice (stick right, then the gun), a
// fuel supply with the middle result over the route map, or the cut-scene
// interlude; the last stage lands.
void play_stage(PlayScript& s, Shots& shot, int n, std::vector<int>* routes, std::vector<int>* stage_ids) {
  char name[48];
  std::snprintf(name, sizeof name, "stage %d playable", n);
  s.until([n] { return playing_stage(n); }, n == 0 ? 2400 : 900, name)
      .call([stage_ids] { stage_ids->push_back(get_stage_id()); })
      .frames(90);
  std::snprintf(name, sizeof name, "stage-%02d", n);
  s.screenshot(shot(name));
  if (n == 12 || n == 13)  // the stage's mission succeeds: the chain goes on to rows 13 and 14
    s.call([] {
      set_obs_mission_opened();
      set_obs_mission_success(1);
      set_obs_mission_finished();
    });
  s.call([] { endup_enemy_scene(); });
  std::snprintf(name, sizeof name, "stage %d result", n);
  // The last stage's result follows the landing's 3 s wait and its banner
  // (four seconds in the placeholder data).
  if (n + 1 == kStages) {
    s.until([] { return obs_in(OBS_LANDING) && obs_state()->step == 1; }, 400, "landing banner").frames(60);
    s.screenshot(shot("landing"));
  }
  s.until([] { return get_result_work(0) != nullptr; }, n + 1 < kStages ? 120 : 400, name).frames(100);
  std::snprintf(name, sizeof name, "stage-%02d-result", n);
  s.screenshot(shot(name));
  const int next = n + 1;
  if (next >= kStages) return;
  if (chooses_route(next)) {
    std::snprintf(name, sizeof name, "route choice after stage %d", n);
    s.until([] { return obs_flag(OBSF_ROUTE_SELECT); }, 900, name).frames(70);
    tap(s, GLUT_KEY_RIGHT);
    s.frames(20);
    std::snprintf(name, sizeof name, "stage-%02d-route-choice", n);
    s.screenshot(shot(name));
    gun(s);
    s.until([] { return obs_flag(OBSF_ROUTE_SELECTED) || !obs_flag(OBSF_ROUTE_SELECT); }, 400, "route decided")
        .call([routes] { routes->push_back(get_obs_route()); });
  }
  if (fuel_supply(next)) {
    std::snprintf(name, sizeof name, "fuel supply after stage %d", n);
    // The middle result over the route map: kind 2 at the second supply point (after stage id 13).
    const int kind = next == 10 ? 2 : 1;
    s.until([kind] { return obs_in(OBS_FUEL_SUPPLY) && get_result_work(kind); }, 900, name).frames(200);
    std::snprintf(name, sizeof name, "stage-%02d-fuel-supply-route-map", n);
    s.screenshot(shot(name));
  }
  if (next == 13) {
    s.until([] { return obs_in(OBS_AUTOSCENE); }, 900, "cut-scene interlude").frames(60);
    s.screenshot(shot("stage-12-cut-scene-interlude"));
  }
}

// From the game's start: the seat warning, the aircraft under the cursor
// taken with START, loading, the take-off; then every aircraft lost, the
// continue prompt runs out, game over, the maker logo. at_prompt looks at
// the prompt.
void lose_at_the_continue_prompt(PlayScript& s, Shots& shot, const std::string& game,
                                 std::function<void()> at_prompt = [] {}) {
  s.until_game_step(GAME_MODE_SELECT, 1200)
      .until(select_takes_input, 300, "aircraft select input")
      .press(GLUT_KEY_F1, 3)
      .until_game_step(GAME_MODE_LOOP, 2400)
      .until([] { return is_obs_game_playable(); }, 2400, "playable")
      .frames(30)
      .screenshot(shot((game + "-stage-00").c_str()))
      .call([] { get_player(-1)->remains = 0; })  // the last aircraft is down
      .until_game_step(GAME_MODE_CONTINUE, 10)
      .until([] { return get_show_continue_work() && get_show_continue_work()->stat == 1 && get_result_work(3); },
             120, "continue prompt over the route map")
      .frames(30)
      .call(std::move(at_prompt))
      .screenshot(shot((game + "-continue").c_str()))
      .until_game_step(GAME_MODE_OVER, 1500)
      .frames(60)
      .screenshot(shot((game + "-game-over").c_str()))
      .until_main_mode(MM_ORVALOGO, 1200)
      .frames(30)
      .screenshot(shot((game + "-logo").c_str()));
}

TEST_F(CabinetCycle, FreePlayGameThroughEveryStageToTheRankingAndBackToTheLogo) {
  PlayHarness::set_freeplay(true);
  Shots shot{20};
  std::vector<int> routes, stage_ids;
  int playmode_offered = 0;
  bool own_row_shown = false;
  PlayScript s;
  boot(s, shot, false);
  start_button(s);
  s.until_main_mode(MM_GAME, 60)
      .until_game_step(GAME_MODE_WARNING, 60)
      .frames(60)
      .screenshot(shot("seat-warning"));
  look(s, "seat-warning");
  s.call(partner_up)
      .until_game_step(GAME_MODE_PLAYMODE_SELECT, 1200)
      .call([&] { ++playmode_offered; })
      .until(playmode_takes_input, 300, "play-mode select input")
      .frames(20)
      .screenshot(shot("playmode-select"));
  look(s, "playmode-select");
  s.press(GLUT_KEY_F1, 3)  // single play, under the cursor
      .until_game_step(GAME_MODE_SELECT, 300)
      .call(partner_gone)
      .until(select_takes_input, 300, "aircraft select input")
      .frames(60);
  tap(s, GLUT_KEY_RIGHT);
  s.frames(40).screenshot(shot("aircraft-select"));
  look(s, "aircraft-select");
  s.press(GLUT_KEY_F1, 3)
      .until_game_step(GAME_MODE_LOADING, 300)
      .until([] { return get_game_waiting_work() && get_game_waiting_work()->timer > 90 && get_result_work(4); }, 300,
             "hangar over the route map")
      .screenshot(shot("hangar"));
  look(s, "hangar");
  s.until_game_step(GAME_MODE_START, 1200)
      .until_game_step(GAME_MODE_LOOP, 30)
      .call([] { add_score_points(-1, 4321000); })  // a score that enters the ranking
      .until([] { return is_autoscene_active(); }, 120, "take-off scene")
      .frames(60)
      .screenshot(shot("take-off"));
  for (int n = 0; n < kStages; ++n) {
    play_stage(s, shot, n, &routes, &stage_ids);
  }
  // The last stage lands: its result, the endings with the total result, name entry.
  s.until_game_step(GAME_MODE_CLEAR, 1200)
      .until([] { return is_autoscene_active(); }, 300, "first ending")
      .frames(120)
      .screenshot(shot("ending-1-total-result"))
      .until_game_step(GAME_MODE_ENDING, 3000)
      .until([] { return is_autoscene_active(); }, 300, "second ending")
      .frames(120)
      .screenshot(shot("ending-2"))
      .until_game_step(GAME_MODE_NAME_ENTRY, 4000)
      // The letters fade in from the screen's 110th frame.
      .until([] { return get_name_entry_work() && get_name_entry_work()->state == NE_STATE_ENTRY &&
                         get_name_entry_work()->counter > 130; },
             600, "name entry input")
      .screenshot(shot("name-entry"));
  look(s, "name-entry");
  for (int i = 0; i < 3; ++i) {
    gun(s);
    s.frames(30);
  }
  look(s, "name-entered");
  s.press(GLUT_KEY_F1, 3)
      .until_game_step(GAME_MODE_RANKING, 600)
      .until([] { return is_ranking_active(); }, 60, "ranking board")
      .frames(150)
      .call([&] {
        for (const RankBase& b : get_ranking_work()->base) own_row_shown |= (b.flags & RANKB_OWN) != 0;
      })
      .screenshot(shot("ranking"));
  look(s, "ranking");
  s.until_game_step(GAME_MODE_OVER, 3000)
      .frames(30)
      .screenshot(shot("game-over"));
  look(s, "game-over");
  s.until_main_mode(MM_ORVALOGO, 1200)
      .frames(30)
      .screenshot(shot("logo-after-the-game"));
  // A second game, started on the logo, lost at the continue prompt.
  start_button(s);
  s.until_main_mode(MM_GAME, 60);
  lose_at_the_continue_prompt(s, shot, "second-game");
  run(s, "free-play game and a second game");
  std::printf("stages:");
  for (int id : stage_ids) std::printf(" %d", id);
  std::printf("\nscenes:");
  for (int id : scenes_played) std::printf(" %d", id);
  std::printf("\n");
  EXPECT_EQ(playmode_offered, 1);
  // The 2D screens on their near-white background colour were near white
  // all over before the placeholder backgrounds covered the layout.
  for (const char* name : {"seat-warning", "playmode-select", "aircraft-select", "hangar", "name-entry", "ranking",
                           "game-over"})
    EXPECT_LT(looks.white[name], 0.1) << name << ": the background layout covers the background colour";
  // The first two entered characters (left-top anchored at x 122 and 265,
  // y 196): white letters that stand apart from what lies behind them.
  const std::vector<unsigned char>& entered = looks.pixels["name-entered"];
  ASSERT_FALSE(entered.empty());
  for (int x : {122, 265}) {
    const int white = white_in(entered, x, 196, 32, 32);
    EXPECT_GE(white, 10) << "the character at x " << x << " shows";
    EXPECT_LE(white, 32 * 32 - 100) << "the character at x " << x << " stands apart from its background";
  }
  EXPECT_TRUE(own_row_shown) << "the board shows the game's own row";
  EXPECT_EQ(routes, (std::vector<int>{1, 1, 1})) << "stick right at each choice";
  // Route 1 at each choice; rows 5 and 9 by the game level; the stage-12
  // mission leads on to rows 13 and 14.
  EXPECT_EQ(stage_ids, (std::vector<int>{0, 1, 2, 4, 5, 7, 8, 12, 11, 13, 17, 15, 16, 21, 22}));
  EXPECT_EQ(get_obs_clear_level(), 0) << "the director is gone";
  // The strike machine (2): take-off, launch, fuel supply, cut-scene stage,
  // and the clear-level-2 endings.
  for (int id : {ASID_H010A030, ASID_S010A030, ASID_A010A030, ASID_M010A030, ASID_Z030A030, ASID_Z030A060})
    EXPECT_EQ(scenes_played.count(id), 1u) << "scene " << id;
  expect_flow(after_boot({mode_row(MM_GAME, 260), step_row(GAME_MODE_INIT, 2),
               step_row(GAME_MODE_WARNING, 10), step_row(GAME_MODE_PLAYMODE_SELECT, 1200),
               step_row(GAME_MODE_SELECT, 900), step_row(GAME_MODE_LOADING, 1300), step_row(GAME_MODE_START, 600),
               step_row(GAME_MODE_LOOP, 30), step_row(GAME_MODE_CLEAR, 9000), step_row(GAME_MODE_ENDING, 1000),
               step_row(GAME_MODE_NAME_ENTRY, 2000), step_row(GAME_MODE_RANKING, 1300),
               step_row(GAME_MODE_OVER, 3000), step_row(GAME_MODE_EXIT, 600), mode_row(MM_ORVALOGO, 10),
               // the second game
               mode_row(MM_GAME, 100), step_row(GAME_MODE_INIT, 2), step_row(GAME_MODE_WARNING, 10),
               step_row(GAME_MODE_SELECT, 1200), step_row(GAME_MODE_LOADING, 1300), step_row(GAME_MODE_START, 600),
               step_row(GAME_MODE_LOOP, 30), step_row(GAME_MODE_CONTINUE, 2400), step_row(GAME_MODE_OVER, 1500),
               step_row(GAME_MODE_EXIT, 600), mode_row(MM_ORVALOGO, 10)}));
}

// ---- coin play ---------------------------------------------------------------

TEST_F(CabinetCycle, CoinPlayGameStartsOnScriptedCoins) {
  PlayHarness::set_freeplay(false);
  Shots shot{80};
  bool started_without_credit = true;
  bool continue_offered = true;
  PlayScript s;
  boot(s, shot, false);
  start_button(s);  // no credit: nothing starts
  s.frames(30)
      .call([&] { started_without_credit = get_main_mode() == MAIN_MODE_GAME; })
      .jvs_coin(0, 1)
      .frames(40)
      .screenshot(shot("coin-title-credit"));
  start_button(s);
  s.until_main_mode(MM_GAME, 60);
  lose_at_the_continue_prompt(s, shot, "coin", [&] { continue_offered = get_show_continue_work()->index; });
  run(s, "coin-play game");
  EXPECT_FALSE(started_without_credit) << "START without a credit starts nothing";
  EXPECT_FALSE(continue_offered) << "the one credit went into the start";
  expect_flow(after_boot({mode_row(MM_GAME, 340), step_row(GAME_MODE_INIT, 2),
               step_row(GAME_MODE_WARNING, 10), step_row(GAME_MODE_SELECT, 1200), step_row(GAME_MODE_LOADING, 1300),
               step_row(GAME_MODE_START, 600), step_row(GAME_MODE_LOOP, 30), step_row(GAME_MODE_CONTINUE, 2400),
               step_row(GAME_MODE_OVER, 1500), step_row(GAME_MODE_EXIT, 600), mode_row(MM_ORVALOGO, 10)}));
}

}  // namespace
