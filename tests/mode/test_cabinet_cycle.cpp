// The whole cabinet cycle in the running application on the placeholder
// data, split into runs that CTest starts side by side: start-up, warning,
// maker logo, title and each attract step; a free-play game through every
// stage of the main chain to the endings, name entry, ranking and game over,
// its first stage flown to its clear by a scripted pilot whose weapons kill
// the enemies; a second game lost at the continue prompt and a coin-play
// game. A flow trace records every change of main mode and game step with
// its frame, and each run matches it row by row against its table (nothing
// left out, nothing between), each row within a lower and an upper frame
// bound. A picture of each screen is kept under build/shots/cycle/ and
// checked for what that screen shows: its colours in known regions, and the
// sprites the frame queued; the wall time is printed.
#include <gtest/gtest.h>

#include <GL/freeglut.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/task.h"
#include "enemy/enemy.h"
#include "io/io.h"
#include "render/filter.h"
#include "render/sprite.h"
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
#include "mode/information.h"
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

// ---- what each kept picture must show ----------------------------------------

// Pixels are RGBA rows from the bottom; (x, y) counts from the top left.
struct Picture {
  std::vector<unsigned char> px;
  int w = 0, h = 0;
  int sprites = 0;  // sprites, layers and rectangles the frame queued
  bool movie_drawn = false;  // the movie's picture was on the screen
  int fades = 0;             // screen fades over the frame
  float movie_time = 0;
  int message[4] = {0, 0, 0, 0};  // the box of the seat's message printed over the frame, if any
  const unsigned char* at(int x, int y) const { return &px[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4]; }
  template <class P>
  double share(int x0, int y0, int x1, int y1, P pred) const {
    size_t n = 0, all = 0;
    for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w, x1); ++x, ++all) n += pred(at(x, y));
    return all ? double(n) / double(all) : 0;
  }
  template <class P>
  double share(P pred) const { return share(0, 0, w, h, pred); }
  // Colours counted at 4 bits a channel: a drawn view has many, a blank screen one.
  int colours() const {
    std::set<int> c;
    for (size_t i = 0; i < px.size(); i += 4) c.insert((px[i] >> 4) << 8 | (px[i + 1] >> 4) << 4 | (px[i + 2] >> 4));
    return int(c.size());
  }
  double luminance() const {
    double sum = 0;
    for (size_t i = 0; i < px.size(); i += 4) sum += 0.299 * px[i] + 0.587 * px[i + 1] + 0.114 * px[i + 2];
    return px.empty() ? 0 : sum / double(px.size() / 4);
  }
};
bool white(const unsigned char* p) { return fixtures::is_near_white(p); }
bool black(const unsigned char* p) { return p[0] < 16 && p[1] < 16 && p[2] < 16; }
bool mid_grey(const unsigned char* p) {
  return std::abs(p[0] - 127) < 12 && std::abs(p[1] - 127) < 12 && std::abs(p[2] - 127) < 12;
}
// The dark blue of the layouts' placeholder panel.
bool panel(const unsigned char* p) { return p[2] > p[0] + 35 && p[2] > p[1] + 25 && p[0] < 90 && p[2] < 150; }
// The cockpit gauges' translucent blue, whatever the view behind them.
bool gauge(const unsigned char* p) { return p[2] > p[0] + 30 && p[2] > p[1] && p[0] < 90 && p[2] < 160; }

// The box the seat's message's glyphs (the font's sprites at the
// message's priority, 11) are queued over; all zero without one.
void message_box(int box[4]) {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (int i = 0; i < get_sprite_queue_size(11); ++i) {
    const SprArgs& a = get_sprite_queue_entry(11, i)->args;
    if ((a.id >> 16 & 0xFF) != SPR_FONT) continue;
    x0 = std::min(x0, a.trans.x), y0 = std::min(y0, a.trans.y);
    x1 = std::max(x1, a.trans.x + (a.rect.right - a.rect.left) * a.scale.x);
    y1 = std::max(y1, a.trans.y + (a.rect.bottom - a.rect.top) * a.scale.y);
  }
  if (x1 < x0) return;
  const int b[4] = {int(std::floor(x0)) - 1, int(std::floor(y0)) - 1, int(std::ceil(x1)) + 1,
                    int(std::ceil(y1)) + 1};
  std::copy(b, b + 4, box);
}

int queued_sprites() {
  int n = 0;
  for (int prio = 0; prio < SPR_PRIO_MAX; ++prio) n += get_sprite_queue_size(prio);
  return n;
}

// What a screen shows.
enum Look {
  kStartupText,  // mid grey with the start-up line at the top left
  kWarningText,  // black with the white frame and text, over the whole screen
  kMovieBars,    // the placeholder movie's eight bars over the whole screen: grey, yellow, cyan, green first
  kLayout,       // a 2D screen on the layouts' dark blue panel, its sprites queued
  kView,         // a drawn 3D view: many colours, neither dark nor washed out
  kCockpit,      // a view under the cockpit: the score digits at the top, the gauges at the sides
  kLetterbox,    // a cut-scene: black bands above and below a drawn view
};
const char* look_name(Look l) {
  static const char* const n[] = {"start-up text", "warning text", "movie bars", "layout", "view", "cockpit", "letterbox"};
  return n[l];
}

// The movie's picture on the screen in the frame just run.
bool movie_drawn() {
  const Movie* m = static_cast<const Movie*>(get_task_work(find_task_tid(TID_MOVIE)));
  return m && (m->stat == MOVIE_STAT_PLAY || m->stat == MOVIE_STAT_FINISH) && m->calced && !m->pause_start;
}
// Screen fades running (a mode's change in or out), which tint the whole screen.
int screen_fades() {
  const Filter* f = get_filter_work();
  int n = 0;
  for (int i = 0; f && i < f->filter_count; ++i) n += f->filter[i].type == FILTER_TYPE_FADE ? 1 : 0;
  return n;
}

std::map<std::string, Picture> pictures;

void expect_look(const std::string& name, const Picture& p, Look look, int min_sprites) {
  SCOPED_TRACE(name + " (" + look_name(look) + ")");
  ASSERT_EQ(p.px.size(), size_t(p.w) * size_t(p.h) * 4);
  EXPECT_GE(p.sprites, min_sprites) << "the screen's sprites queued";
  switch (look) {
    case kStartupText:
      EXPECT_GT(p.share(mid_grey), 0.8);
      EXPECT_GT(p.share(0, 0, p.w / 2, 14, white), 0.05) << "the start-up line";
      break;
    case kWarningText:
      EXPECT_GT(p.share(black), 0.5);
      EXPECT_GT(p.share(0, 0, p.w, 14, white), 0.1) << "the frame's top edge";
      EXPECT_GT(p.share(p.w / 4, 2 * p.h / 5, 3 * p.w / 4, 11 * p.h / 20, white), 0.04)
          << "the warning's text";
      break;
    case kMovieBars: {
      // The screen shows the movie's own picture: drawn, no fade over it.
      EXPECT_TRUE(p.movie_drawn) << "the movie's picture on the screen at " << p.movie_time << " s";
      EXPECT_EQ(p.fades, 0) << "no screen fade over the movie";
      const int y = p.h / 2;
      const unsigned char *g = p.at(p.w / 16, y), *ye = p.at(3 * p.w / 16, y), *cy = p.at(5 * p.w / 16, y),
                          *gr = p.at(7 * p.w / 16, y);
      EXPECT_TRUE(std::abs(g[0] - g[2]) < 20 && g[1] > 150) << "grey bar";
      EXPECT_TRUE(ye[0] > 150 && ye[1] > 150 && ye[2] < 80) << "yellow bar";
      EXPECT_TRUE(cy[0] < 80 && cy[1] > 150 && cy[2] > 150) << "cyan bar";
      EXPECT_TRUE(gr[0] < 80 && gr[1] > 150 && gr[2] < 80) << "green bar";
      break;
    }
    case kLayout:
      EXPECT_GT(p.share(panel), 0.5) << "the layout's panel";
      break;
    case kView:
    case kCockpit:
      EXPECT_GE(p.colours(), 16) << "a drawn view";
      EXPECT_GT(p.luminance(), 30);
      EXPECT_LT(p.luminance(), 240);
      EXPECT_LT(p.share(black), 0.5);
      if (look == kCockpit) {
        EXPECT_GT(p.share(p.w / 4, p.h / 6, 5 * p.w / 8, p.h / 4, white), 0.05) << "the score digits";
        EXPECT_GT(p.share(0, p.h / 5, p.w / 30, 4 * p.h / 5, gauge), 0.1) << "the left gauge";
        EXPECT_GT(p.share(0, p.h / 5, p.w / 30, 4 * p.h / 5, white), 0.05) << "the left gauge's frame";
      }
      break;
    case kLetterbox: {
      // The top band black but where the seat's message is printed over it.
      size_t n = 0, all = 0;
      for (int y = 0; y < p.h / 8; ++y)
        for (int x = 0; x < p.w; ++x)
          if (x < p.message[0] || x >= p.message[2] || y < p.message[1] || y >= p.message[3]) {
            ++all;
            n += black(p.at(x, y)) ? 1 : 0;
          }
      EXPECT_GT(all ? double(n) / double(all) : 0, 0.95) << "the top band";
      EXPECT_GT(p.share(0, 7 * p.h / 8, p.w, p.h, black), 0.95) << "the bottom band";
      EXPECT_LT(p.share(0, p.h / 4, p.w, 3 * p.h / 4, black), 0.2) << "the view between";
      break;
    }
  }
}

// A picture of the next frame kept and checked; its pixels kept under name.
void look(PlayScript& s, const std::string& path, const std::string& name, Look l, int min_sprites = 0) {
  s.screenshot(path).call([path, name, l, min_sprites] {
    Picture p;
    p.px = fixtures::frame_pixels();
    p.w = int(get_screen_width());
    p.h = int(get_screen_height());
    p.sprites = queued_sprites();
    p.movie_drawn = movie_drawn();
    p.fades = screen_fades();
    p.movie_time = get_movie_play_time();
    message_box(p.message);
    std::printf("picture %-40s %-13s sprites %3d colours %4d luminance %5.1f movie %d at %.2f s fades %d\n",
                name.c_str(), look_name(l), p.sprites, p.colours(), p.luminance(), p.movie_drawn, p.movie_time,
                p.fades);
    expect_look(name, p, l, min_sprites);
    pictures[name] = std::move(p);
  });
}

// Pixels inside a box of the picture (x, y from the top left) that pass a test.
int count_in(const Picture& p, int x0, int y0, int w, int h, bool (*pred)(const unsigned char*)) {
  int n = 0;
  for (int y = y0; y < y0 + h && y < p.h; ++y)
    for (int x = x0; x < x0 + w && x < p.w; ++x) n += pred(p.at(x, y));
  return n;
}
// A letter's light strokes against the dark sky; a font's smoothed strokes
// drawn small are light grey rather than white.
bool lit(const unsigned char* p) { return p[0] >= 120 && p[1] >= 120 && p[2] >= 120; }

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
  // The exit step closes the sequence in its own frame: seen through the step it leaves behind.
  int gs = -1;
  if (mm == MAIN_MODE_GAME) {
    const int step = get_game_mode_work()->mode;
    const bool in_game = !trace.empty() && trace.back().main_mode == MAIN_MODE_GAME;
    if (is_game_mode_active() || (step == GAME_MODE_EXIT && in_game)) gs = step;
  }
  if (trace.empty() || trace.back().main_mode != mm || trace.back().game_step != gs)
    trace.push_back({mm, gs, PlayHarness::frames_run()});
  if (const int id = check_autoscene()) scenes_played.insert(id);
}

// One row of a run's table: a main mode other than the game (game_step -1)
// or a step of the game, reached at least lo and at most hi frames after the
// row before (the first row: after power-on).
struct Row {
  int main_mode, game_step, lo, hi;
};
Row mode_row(int mm, int lo, int hi) { return {mm, -1, lo, hi}; }
Row step_row(int gs, int lo, int hi) { return {MAIN_MODE_GAME, gs, lo, hi}; }

std::string row_name(int mm, int gs) {
  return gs < 0 ? "main mode " + std::to_string(mm) : std::string("game step ") + get_game_mode_name(gs);
}

// The trace is the table: the same changes in the same order, nothing left
// out and nothing between, each within its bounds.
void expect_flow(const std::vector<Row>& table) {
  uint64_t last = 0;
  for (size_t i = 0; i < std::max(table.size(), trace.size()); ++i) {
    const bool have = i < trace.size(), want = i < table.size();
    const uint64_t gap = have ? trace[i].frame - last : 0;
    std::printf("flow %2zu: %-26s after %5llu frames   expected %-26s in [%d, %d]\n", i,
                have ? row_name(trace[i].main_mode, trace[i].game_step).c_str() : "-",
                static_cast<unsigned long long>(gap),
                want ? row_name(table[i].main_mode, table[i].game_step).c_str() : "-", want ? table[i].lo : 0,
                want ? table[i].hi : 0);
    if (!have || !want) {
      ADD_FAILURE() << (have ? "an extra change: " + row_name(trace[i].main_mode, trace[i].game_step)
                             : "never reached: " + row_name(table[i].main_mode, table[i].game_step));
      continue;
    }
    const Row& r = table[i];
    EXPECT_TRUE(trace[i].main_mode == r.main_mode && trace[i].game_step == r.game_step)
        << "change " << i << ": " << row_name(trace[i].main_mode, trace[i].game_step) << " where "
        << row_name(r.main_mode, r.game_step) << " belongs";
    EXPECT_GE(gap, uint64_t(r.lo)) << row_name(r.main_mode, r.game_step) << " came early";
    EXPECT_LE(gap, uint64_t(r.hi)) << row_name(r.main_mode, r.game_step) << " came late";
    last = trace[i].frame;
  }
}

void tap(PlayScript& s, int special) { s.press(special, 2).frames(2); }
void gun(PlayScript& s) { s.key('z', true).frames(3).key('z', false).frames(2); }
void start_button(PlayScript& s) { s.jvs_switch(0, 0x80, 0).frames(3).jvs_switch(0, 0, 0); }

// ---- the pilot: flies a stage by play -----------------------------------------

// While on, a task after the seat's control (priority 6) and before the
// enemies and weapons (10) puts the aim on the enemy nearest the screen's
// centre and works the weapons: the gun in bursts (50 frames held, 10
// released), a missile every 10 frames.
struct Pilot {
  bool on = false;
  int frame = 0, kills = 0;
} pilot;

void pilot_task(void*) {
  if (!pilot.on) return;
  const int f = pilot.frame++;
  if (f % 60 == 0) glut_keyboard_callback('z', 0, 0);
  if (f % 60 == 50) glut_keyboard_up_callback('z', 0, 0);
  if (f % 10 == 0) glut_keyboard_callback('x', 0, 0);
  if (f % 10 == 2) glut_keyboard_up_callback('x', 0, 0);
  if (EnemyCtrl* ecw = get_enemy_ctrl()) pilot.kills += ecw->down_count;
  PlayHarness::aim_at_nearest_enemy();
}
void pilot_off() {
  pilot.on = false;
  glut_keyboard_up_callback('z', 0, 0);
  glut_keyboard_up_callback('x', 0, 0);
}

// The press-start sign lit: it pulses through nothing every 45 frames, and a
// sign with no alpha is not queued, so a picture that counts its sprites is
// taken while it is lit.
bool press_start_lit() {
  const InformationWork* info = get_information_work();
  const int pulse = info ? info->disp_timer % 45 : 0;
  return pulse >= 10 && pulse <= 35;
}
void sign_lit(PlayScript& s) { s.until(press_start_lit, 45, "the press-start sign lit"); }

// The movie on screen as it is: its picture drawn, no fade over it. Its
// clock counts the game's frames, but the sound output's thread decodes its
// pictures at the wall clock's pace: on a busy machine (or frames faster than
// real time) the clock passes its first pictures before one is decoded, and
// until then the screen shows no movie at all.
// The press-start sign over it is lit (press_start_lit).
void movie_shows(PlayScript& s) {
  s.until(
      [] {
        return is_movie_playing() && get_movie_play_time() > 0.5f && movie_drawn() && screen_fades() == 0 &&
               press_start_lit();
      },
      600, "the movie's first frames, unfaded, the sign lit");
}

class CabinetCycle : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
    const std::string dir = fixtures::make_temp_dir("cycle");
    ASSERT_EQ(fixtures::put_data_set(KZR_BUILD_DIR, dir), "");
    ASSERT_TRUE(PlayHarness::start(dir));
    set_main_mode_env(nullptr);
    // Each run's flow and pictures are its own, when the runs share a process.
    trace.clear();
    scenes_played.clear();
    pictures.clear();
    pilot = Pilot{};
    ::mkdir((std::string(KZR_BUILD_DIR) + "/shots").c_str(), 0755);
    ::mkdir(shot_dir().c_str(), 0755);
    THD t = open_user_task(fourcc("CWCH"), 0, TASK_PRIO_02);
    set_task_func(t, nullptr, watch, nullptr, nullptr);
    ignore_task_pause(t, true);
    THD p = open_user_task(fourcc("CPLT"), 0, TASK_PRIO_07);
    set_task_func(p, nullptr, pilot_task, nullptr, nullptr);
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
    if (shots) look(s, shot("startup"), "startup", kStartupText);
    s.until_main_mode(MM_WARNING, 1200).frames(30);
    if (shots) look(s, shot("warning"), "warning", kWarningText, 1);
    s.until_main_mode(MM_ORVALOGO, 700).frames(60);
    if (shots) movie_shows(s);
    if (shots) look(s, shot("logo-movie"), "logo-movie", kMovieBars, 3);
    s.while_movie_plays().until_main_mode(MM_TITLE, 400).frames(200);
    if (shots) sign_lit(s);
    if (shots) look(s, shot("title"), "title", kLayout, 3);
  }

  std::chrono::steady_clock::time_point t0_;
};

// Power-on to the title.
const std::vector<Row> kBootFlow = {
    mode_row(MM_STARTUP, 0, 2),
    // The seat check and the loads, then the start-up closes 2 s after them.
    mode_row(MM_WARNING, 600, 1000),
    // The warning shows for 10 s.
    mode_row(MM_ORVALOGO, 600, 602),
    // The logo's movie shows the board ids from 7.75 s to 10.75 s, then its notices play.
    mode_row(MM_TITLE, 645, 1500),
};
std::vector<Row> after_boot(std::vector<Row> rows) {
  rows.insert(rows.begin(), kBootFlow.begin(), kBootFlow.end());
  return rows;
}
// The title: its animation says the voice at frame 316, then a 0.5 s fade to white.
constexpr int kTitleLo = 316 + 30, kTitleHi = 420;
// A START the script gives at the title's frame 200 (and 3 frames held):
// the game's first step in the frames after.
constexpr int kStartLo = 200, kStartHi = 215;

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
  s.until_main_mode(MM_ADVERTISE, 700).frames(20).call(note_step);
  movie_shows(s);
  look(s, shot("attract-movie"), "attract-movie", kMovieBars, 3);
  s.while_movie_plays()
      .until_main_mode(MM_TITLE, 400)
      // Counter 1: the ranking board.
      .until_main_mode(MM_ADVERTISE, 700)
      .frames(200)
      .call(note_step);
  look(s, shot("attract-ranking"), "attract-ranking", kView, 40);
  s.until_main_mode(MM_TITLE, 2900)
      // Counter 2: how to play, with the cockpit shown.
      .until_main_mode(MM_ADVERTISE, 700)
      .frames(1300)
      .call(note_step)
      .call([&] { howto_cockpit = get_player_information_disable(); });
  look(s, shot("attract-howto"), "attract-howto", kCockpit, 20);
  s.until_main_mode(MM_TITLE, 2100)
      // Counter 3: a demo flight on its recorded input, the cockpit hidden.
      .until_main_mode(MM_ADVERTISE, 700)
      .frames(600)
      .call(note_step)
      .call([&] {
        demo_cockpit = get_player_information_disable();
        demo_replays = !is_replay_switch_finished();
        demo_stage = get_stage_id();
      });
  look(s, shot("attract-demo"), "attract-demo", kView, 5);
  // Four cycles: the maker logo again.
  s.until_main_mode(MM_ORVALOGO, 1300).frames(30);
  movie_shows(s);
  look(s, shot("logo-again"), "logo-again", kMovieBars, 3);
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
  // The ranking board's letters over its scene (the first rows' names and scores).
  EXPECT_GT(pictures["attract-ranking"].share(pictures["attract-ranking"].w / 4, 0, pictures["attract-ranking"].w,
                                              pictures["attract-ranking"].h, white),
            0.01);
  std::vector<Row> flow = kBootFlow;
  // Each step: the placeholder movie (2 s), the ranking board (2800 frames),
  // how to play (55 s), the demo flight (30 s); the title after each.
  const int step_lo[4] = {100, 2800, 55 * 60, 30 * 60}, step_hi[4] = {400, 2830, 55 * 60 + 30, 30 * 60 + 30};
  for (int i = 0; i < 4; ++i) {
    flow.push_back(mode_row(MM_ADVERTISE, kTitleLo, kTitleHi));
    flow.push_back(mode_row(i < 3 ? MM_TITLE : MM_ORVALOGO, step_lo[i], step_hi[i]));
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

// What the flown stage did.
struct Flight {
  int score_before = 0, score_after = 0, kills = 0;
  uint64_t playable_at = 0, result_at = 0;
} flight;

// One stage: played, the result window, then what the next row brings: a
// route choice (stick right, then the gun), a fuel supply with the middle
// result over the route map, or the cut-scene interlude; the last stage
// lands. The first stage is flown by the pilot until its enemies' scene
// ends by itself; the others end their enemy scene by script (the enemies'
// own end, as a mission event ends it).
void play_stage(PlayScript& s, Shots& shot, int n, std::vector<int>* routes, std::vector<int>* stage_ids) {
  char name[48];
  std::snprintf(name, sizeof name, "stage %d playable", n);
  s.until([n] { return playing_stage(n); }, n == 0 ? 2400 : 900, name)
      .call([stage_ids] { stage_ids->push_back(get_stage_id()); })
      .frames(90);
  std::snprintf(name, sizeof name, "stage-%02d", n);
  look(s, shot(name), name, kCockpit, 25);
  if (n == 12 || n == 13)  // the stage's mission succeeds: the chain goes on to rows 13 and 14
    s.call([] {
      set_obs_mission_opened();
      set_obs_mission_success(1);
      set_obs_mission_finished();
    });
  std::snprintf(name, sizeof name, "stage %d result", n);
  if (n == 0) {
    s.call([] {
      flight.score_before = get_score(0);
      flight.playable_at = PlayHarness::frames_run();
      pilot = Pilot{};
      pilot.on = true;
    });
    s.until([] { return get_result_work(0) != nullptr; }, 7200, name).call([] {
      pilot_off();
      flight.kills = pilot.kills;
      flight.score_after = get_score(0);
      flight.result_at = PlayHarness::frames_run();
    });
  } else {
    s.call([] { endup_enemy_scene(); });
  }
  // The last stage's result follows the landing's 3 s wait and its banner
  // (four seconds in the placeholder data).
  if (n + 1 == kStages) {
    s.until([] { return obs_in(OBS_LANDING) && obs_state()->step == 1; }, 400, "landing banner").frames(60);
    look(s, shot("landing"), "landing", kCockpit, 25);
  }
  s.until([] { return get_result_work(0) != nullptr; }, n + 1 < kStages ? 120 : 400, name).frames(100);
  std::snprintf(name, sizeof name, "stage-%02d-result", n);
  look(s, shot(name), name, kCockpit, 25);
  const int next = n + 1;
  if (next >= kStages) return;
  if (chooses_route(next)) {
    std::snprintf(name, sizeof name, "route choice after stage %d", n);
    s.until([] { return obs_flag(OBSF_ROUTE_SELECT); }, 900, name).frames(70);
    tap(s, GLUT_KEY_RIGHT);
    s.frames(20);
    std::snprintf(name, sizeof name, "stage-%02d-route-choice", n);
    look(s, shot(name), name, kCockpit, 25);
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
    look(s, shot(name), name, kLetterbox, 30);
  }
  if (next == 13) {
    s.until([] { return obs_in(OBS_AUTOSCENE); }, 900, "cut-scene interlude").frames(60);
    look(s, shot("stage-12-cut-scene-interlude"), "stage-12-cut-scene-interlude", kLetterbox, 8);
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
      .frames(30);
  look(s, shot((game + "-stage-00").c_str()), game + "-stage-00", kCockpit, 25);
  s.call([] { get_player(-1)->remains = 0; })  // the last aircraft is down
      .until_game_step(GAME_MODE_CONTINUE, 10)
      .until([] { return get_show_continue_work() && get_show_continue_work()->stat == 1 && get_result_work(3); },
             120, "continue prompt over the route map")
      .frames(30)
      .call(std::move(at_prompt));
  look(s, shot((game + "-continue").c_str()), game + "-continue", kView, 40);
  s.until_game_step(GAME_MODE_OVER, 1500).frames(60);
  look(s, shot((game + "-game-over").c_str()), game + "-game-over", kLayout, 2);
  s.until_main_mode(MM_ORVALOGO, 1200).frames(30);
  movie_shows(s);
  look(s, shot((game + "-logo").c_str()), game + "-logo", kMovieBars, 3);
}

// A game from its start to the first stage's play: the steps up to the
// loop. warning_lo/hi: the seat warning's length.
std::vector<Row> game_start_rows(bool playmode, int start_lo = kStartLo, int start_hi = kStartHi) {
  std::vector<Row> r = {
      step_row(GAME_MODE_INIT, start_lo, start_hi),
      step_row(GAME_MODE_WARNING, 1, 2),
  };
  // The seat warning with the belt fastened and no sensor response ends after 3 s.
  if (playmode) {
    r.push_back(step_row(GAME_MODE_PLAYMODE_SELECT, 180, 200));
    // Single play, picked 20 frames after the select takes input.
    r.push_back(step_row(GAME_MODE_SELECT, 30, 120));
  } else {
    r.push_back(step_row(GAME_MODE_SELECT, 180, 200));
  }
  return r;
}

// From the aircraft taken to the first stage's play: loading behind the
// hangar (421 frames on the placeholder data), then the start step's
// opening of the in-game tasks and its 20 frames.
const Row kLoadingDone = step_row(GAME_MODE_START, 360, 600);
const Row kLoopBegins = step_row(GAME_MODE_LOOP, 18, 30);
// Lost at the continue prompt: the take-off scene, the last aircraft down
// 30 frames into play, then the prompt's countdown runs out; the game-over
// screen, and the logo two frames after the exit.
std::vector<Row> lost_at_the_prompt_rows() {
  return {step_row(GAME_MODE_CONTINUE, 600, 1000), step_row(GAME_MODE_OVER, 1200, 1300),
          step_row(GAME_MODE_EXIT, 220, 270), mode_row(MM_GAME, 1, 1), mode_row(MM_ORVALOGO, 1, 2)};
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
  s.until_main_mode(MM_GAME, 60).until_game_step(GAME_MODE_WARNING, 60).frames(60);
  look(s, shot("seat-warning"), "seat-warning", kLayout, 1);
  s.call(partner_up)
      .until_game_step(GAME_MODE_PLAYMODE_SELECT, 1200)
      .call([&] { ++playmode_offered; })
      .until(playmode_takes_input, 300, "play-mode select input")
      .frames(20);
  look(s, shot("playmode-select"), "playmode-select", kLayout, 3);
  s.press(GLUT_KEY_F1, 3)  // single play, under the cursor
      .until_game_step(GAME_MODE_SELECT, 300)
      .call(partner_gone)
      .until(select_takes_input, 300, "aircraft select input")
      .frames(60);
  tap(s, GLUT_KEY_RIGHT);
  s.frames(40);
  look(s, shot("aircraft-select"), "aircraft-select", kLayout, 2);
  s.press(GLUT_KEY_F1, 3)
      .until_game_step(GAME_MODE_LOADING, 300)
      .until([] { return get_game_waiting_work() && get_game_waiting_work()->timer > 90 && get_result_work(4); }, 300,
             "hangar over the route map");
  look(s, shot("hangar"), "hangar", kLayout, 20);
  s.until_game_step(GAME_MODE_START, 1200)
      .until_game_step(GAME_MODE_LOOP, 30)
      .call([] { add_score_points(-1, 4321000); })  // a score that enters the ranking
      .until([] { return is_autoscene_active(); }, 120, "take-off scene")
      .frames(60);
  look(s, shot("take-off"), "take-off", kLetterbox, 8);
  for (int n = 0; n < kStages; ++n) play_stage(s, shot, n, &routes, &stage_ids);
  // The last stage lands: its result, the endings with the total result, name entry.
  s.until_game_step(GAME_MODE_CLEAR, 1200)
      .until([] { return is_autoscene_active(); }, 300, "first ending")
      .frames(120);
  look(s, shot("ending-1-total-result"), "ending-1-total-result", kLetterbox, 40);
  s.until_game_step(GAME_MODE_ENDING, 3000)
      .until([] { return is_autoscene_active(); }, 300, "second ending")
      .frames(120);
  look(s, shot("ending-2"), "ending-2", kLetterbox, 30);
  s.until_game_step(GAME_MODE_NAME_ENTRY, 4000)
      // The letters fade in from the screen's 110th frame.
      .until([] { return get_name_entry_work() && get_name_entry_work()->state == NE_STATE_ENTRY &&
                         get_name_entry_work()->counter > 130; },
             600, "name entry input");
  look(s, shot("name-entry"), "name-entry", kLayout, 15);
  for (int i = 0; i < 3; ++i) {
    gun(s);
    s.frames(30);
  }
  look(s, shot("name-entered"), "name-entered", kLayout, 15);
  s.press(GLUT_KEY_F1, 3)
      .until_game_step(GAME_MODE_RANKING, 600)
      .until([] { return is_ranking_active(); }, 60, "ranking board")
      .frames(150)
      .call([&] {
        for (const RankBase& b : get_ranking_work()->base) own_row_shown |= (b.flags & RANKB_OWN) != 0;
      });
  look(s, shot("ranking"), "ranking", kLayout, 50);
  s.until_game_step(GAME_MODE_OVER, 3000).frames(30);
  look(s, shot("game-over"), "game-over", kLayout, 2);
  s.until_main_mode(MM_ORVALOGO, 1200).frames(30);
  movie_shows(s);
  look(s, shot("logo-after-the-game"), "logo-after-the-game", kMovieBars, 3);
  // A second game, started on the logo, lost at the continue prompt.
  start_button(s);
  s.until_main_mode(MM_GAME, 60);
  lose_at_the_continue_prompt(s, shot, "second-game");
  run(s, "free-play game and a second game");
  std::printf("stages:");
  for (int id : stage_ids) std::printf(" %d", id);
  std::printf("\nscenes:");
  for (int id : scenes_played) std::printf(" %d", id);
  std::printf("\nflown stage: %d kills, score %d -> %d, result %llu frames after play began\n", flight.kills,
              flight.score_before, flight.score_after,
              static_cast<unsigned long long>(flight.result_at - flight.playable_at));
  EXPECT_EQ(playmode_offered, 1);
  // The first stage flown: its enemies killed by the weapons and scored.
  EXPECT_GE(flight.kills, 3);
  EXPECT_GT(flight.score_after, flight.score_before);
  // The first two entered characters (left-top anchored at x 122 and 265,
  // y 196 of the 640 x 480 raster, which the screen scales): light letters
  // that stand apart from what lies behind them.
  const Picture& entered = pictures["name-entered"];
  ASSERT_FALSE(entered.px.empty());
  Vector2f k;
  get_raster_scale(&k);
  const int box = int(32 * k.x + 0.5f), top = int(196 * k.y + 0.5f);
  for (int x : {int(122 * k.x + 0.5f), int(265 * k.x + 0.5f)}) {
    const int w = count_in(entered, x, top, box, box, lit);
    EXPECT_GE(w, 10) << "the character at x " << x << " shows";
    EXPECT_LE(w, box * box * 9 / 10) << "the character at x " << x << " stands apart from its background";
    EXPECT_LT(count_in(pictures["name-entry"], x, top, box, box, lit), w) << "no letter before the gun";
  }
  // The ranking board's own rows: letters and digits in the right half.
  EXPECT_GT(pictures["ranking"].share(pictures["ranking"].w / 2, 0, pictures["ranking"].w, pictures["ranking"].h, white),
            0.01);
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
  std::vector<Row> flow = after_boot({});
  for (const Row& r : game_start_rows(true)) flow.push_back(r);
  std::vector<Row> rest = {
      // The aircraft taken 100 frames after the select takes input.
      step_row(GAME_MODE_LOADING, 100, 200),
      kLoadingDone,
      kLoopBegins,
      // Fifteen stages: the flown one (about 4500 frames: its attackers, its
      // ships and its chaser's cut), then each one's 90 frames of play, its
      // result window, the route choices and supplies.
      step_row(GAME_MODE_CLEAR, 11000, 14000),
      // The landing's result and the first ending.
      step_row(GAME_MODE_ENDING, 600, 800),
      // The second ending, then name entry.
      step_row(GAME_MODE_NAME_ENTRY, 1400, 1700),
      // Three letters by the gun once the letters take input, then START.
      step_row(GAME_MODE_RANKING, 240, 330),
      // The game's ranking board shows for 300 frames.
      step_row(GAME_MODE_OVER, 300, 330),
      // The game-over screen.
      step_row(GAME_MODE_EXIT, 330, 400),
      // The machine sees the sequence gone the frame after its exit, and leaves.
      mode_row(MM_GAME, 1, 1),
      mode_row(MM_ORVALOGO, 1, 2),
      // The second game, started 30 frames into the logo once its movie shows.
      step_row(GAME_MODE_INIT, 30, 120),
      step_row(GAME_MODE_WARNING, 1, 2),
      // The seat warning's 3 s.
      step_row(GAME_MODE_SELECT, 180, 200),
      // The aircraft taken as soon as the select takes input.
      step_row(GAME_MODE_LOADING, 20, 60),
      kLoadingDone,
      kLoopBegins,
  };
  for (const Row& r : lost_at_the_prompt_rows()) rest.push_back(r);
  flow.insert(flow.end(), rest.begin(), rest.end());
  expect_flow(flow);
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
      .frames(40);
  sign_lit(s);
  look(s, shot("coin-title-credit"), "coin-title-credit", kLayout, 3);
  start_button(s);
  s.until_main_mode(MM_GAME, 60);
  lose_at_the_continue_prompt(s, shot, "coin", [&] { continue_offered = get_show_continue_work()->index; });
  run(s, "coin-play game");
  EXPECT_FALSE(started_without_credit) << "START without a credit starts nothing";
  EXPECT_FALSE(continue_offered) << "the one credit went into the start";
  std::vector<Row> flow = after_boot({});
  // START without a credit at the title's frame 200, the coin 30 frames
  // later, START again after 40 more.
  for (const Row& r : game_start_rows(false, kStartLo + 70, kStartHi + 75)) flow.push_back(r);
  // The aircraft taken as soon as the select takes input.
  std::vector<Row> rest = {step_row(GAME_MODE_LOADING, 20, 60), kLoadingDone, kLoopBegins};
  for (const Row& r : lost_at_the_prompt_rows()) rest.push_back(r);
  flow.insert(flow.end(), rest.begin(), rest.end());
  expect_flow(flow);
}

}  // namespace
