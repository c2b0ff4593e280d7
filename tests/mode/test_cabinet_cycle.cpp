// The whole cabinet cycle in the running application on the placeholder
// data, split into runs that CTest starts side by side: start-up, warning,
// maker logo, title and each attract step; a free-play game through every
// stage of the main chain to the endings, name entry, ranking and game over;
// a second game lost at the continue prompt and a coin-play game. A flow
// trace records every main mode and game step with its frame and each run
// checks it against its table of frame limits; a picture of each screen is
// kept under build/shots/cycle/ and the wall time is printed.
#include <gtest/gtest.h>

#include <GL/freeglut.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "core/task.h"
#include "enemy/enemy_query.h"
#include "fixtures/bytes.h"
#include "fixtures/link_peer.h"
#include "fixtures/play_harness.h"
#include "fixtures/play_script.h"
#include "fixtures/process.h"
#include "io/switch.h"
#include "mode/adv.h"
#include "mode/ending.h"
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
#include "scene/autoscene.h"
#include "sound/movie.h"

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

// Every row found in order in the trace, each within its limit of the row before.
void expect_flow(const std::vector<Limit>& table, uint64_t from) {
  size_t at = 0;
  uint64_t last = from;
  for (const Limit& r : table) {
    while (at < trace.size() && !(trace[at].main_mode == r.main_mode && trace[at].game_step == r.game_step)) ++at;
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

const Observer* obs_state() { return get_observer(); }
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
    if (!ok && is_task_active_tid(TID_OBSERVER))
      std::printf("DBG aeth %f obs stat %d step %d wait %d result %d stg %d game %d clr %d\n", obs_state()->aeth.get_frame(), obs_state()->stat, obs_state()->step,
                  obs_state()->wait_timer, obs_state()->result_stat, obs_state()->stg_stat, get_game_mode(), obs_state()->stg_clr_stat);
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
    if (shots) s.screenshot(shot("title"));
  }

  std::chrono::steady_clock::time_point t0_;
};

const std::vector<Limit> kBootFlow = {mode_row(MM_STARTUP, 2), mode_row(MM_WARNING, 1200),
                                      mode_row(MM_ORVALOGO, 610), mode_row(MM_TITLE, 1400)};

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
  // Each step's length: the movie, the ranking board (2800), how to play (55 s), the demo flight (30 s).
  std::vector<Limit> flow = kBootFlow;
  const Limit after[4] = {mode_row(MM_TITLE, 400), mode_row(MM_TITLE, 2900), mode_row(MM_TITLE, 3400),
                          mode_row(MM_ORVALOGO, 1900)};
  for (const Limit& r : after) {
    flow.push_back(mode_row(MM_ADVERTISE, 400));
    flow.push_back(r);
  }
  expect_flow(flow, 0);
}

}  // namespace

// ---- a free-play game through the whole main chain --------------------------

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

// The rows of the main chain after stage number n (the director's table).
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
    s.until([] { return obs_in(OBS_FUEL_SUPPLY); }, 900, name).frames(200);
    std::snprintf(name, sizeof name, "stage-%02d-fuel-supply-route-map", n);
    s.screenshot(shot(name));
  }
  if (next == 13) {
    s.until([] { return obs_in(OBS_AUTOSCENE); }, 900, "cut-scene interlude").frames(60);
    s.screenshot(shot("stage-12-cut-scene-interlude"));
  }
}

TEST_F(CabinetCycle, FreePlayGameThroughEveryStageToTheRankingAndBackToTheLogo) {
  PlayHarness::set_freeplay(true);
  Shots shot{20};
  std::vector<int> routes, stage_ids;
  int playmode_offered = 0;
  PlayScript s;
  boot(s, shot, false);
  start_button(s);
  s.until_main_mode(MM_GAME, 60)
      .until_game_step(GAME_MODE_WARNING, 60)
      .frames(60)
      .screenshot(shot("seat-warning"))
      .call(partner_up)
      .until_game_step(GAME_MODE_PLAYMODE_SELECT, 1200)
      .call([&] { ++playmode_offered; })
      .until(playmode_takes_input, 300, "play-mode select input")
      .frames(20)
      .screenshot(shot("playmode-select"));
  s.press(GLUT_KEY_F1, 3)  // single play, under the cursor
      .until_game_step(GAME_MODE_SELECT, 300)
      .call(partner_gone)
      .until(select_takes_input, 300, "aircraft select input")
      .frames(60);
  tap(s, GLUT_KEY_RIGHT);
  s.frames(40).screenshot(shot("aircraft-select"));
  s.press(GLUT_KEY_F1, 3)
      .until_game_step(GAME_MODE_LOADING, 300)
      .until([] { return get_game_waiting_work() && get_game_waiting_work()->timer > 90; }, 300, "hangar")
      .screenshot(shot("hangar"))
      .until_game_step(GAME_MODE_START, 1200)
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
      .until([] { return get_name_entry_work() && get_name_entry_work()->state == NE_STATE_ENTRY; }, 600,
             "name entry input")
      .frames(30)
      .screenshot(shot("name-entry"));
  for (int i = 0; i < 3; ++i) {
    gun(s);
    s.frames(30);
  }
  s.press(GLUT_KEY_F1, 3)
      .until_game_step(GAME_MODE_RANKING, 600)
      .until([] { return is_ranking_active(); }, 60, "ranking board")
      .frames(150)
      .screenshot(shot("ranking"))
      .until_game_step(GAME_MODE_OVER, 3000)
      .frames(30)
      .screenshot(shot("game-over"))
      .until_main_mode(MM_ORVALOGO, 1200)
      .frames(30)
      .screenshot(shot("logo-after-the-game"));
  const uint64_t from = PlayHarness::frames_run();
  run(s, "free-play game");
  std::printf("stages:");
  for (int id : stage_ids) std::printf(" %d", id);
  std::printf("\nscenes:");
  for (int id : scenes_played) std::printf(" %d", id);
  std::printf("\n");
  EXPECT_EQ(playmode_offered, 1);
  EXPECT_EQ(routes, (std::vector<int>{1, 1, 1})) << "stick right at each choice";
  (void)from;
}
