// Every screen of the cabinet cycle as a player meets it, at 1920 x 1080 (the
// layout base), at 1280 x 720 and at 1280 x 720 with the screen correction
// (-sc), each kept as a picture under build/shots/sweep/ and checked for
// where its items are drawn and that its words stand out from what is
// behind them. One run a mode: power-on, the warning, the maker logo (its
// movie cut short), the title, the attract's ranking, how to play and demo
// (the gun skips each step once it is seen), a game from the seat warning
// through a stage, its result, the placement chain's last stage (a continue
// there with a coin), the landing, name entry, ranking and game over; then
// the placement editor over a stage and the test menu of a process started
// with -t.
//
// Where things stand: a layout is drawn on the 1920 x 1080 base, so with the
// correction it is scaled by the screen's share of the base and without it
// it stands one to one (at 1280 x 720 the base runs past the edges); what
// the screens place on the 640 x 480 raster takes the raster's share of the
// frame; full-screen fills cover the screen at every mode.
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/main.h"
#include "core/screen.h"
#include "core/task.h"
#include "enemy/enemy_query.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/link_peer.h"
#include "fixtures/play_harness.h"
#include "fixtures/play_script.h"
#include "fixtures/process.h"
#include "mode/adv.h"
#include "mode/game.h"
#include "mode/game_screen.h"
#include "mode/mode.h"
#include "mode/observer.h"
#include "mode/ranking.h"
#include "mode/result.h"
#include "mode/select.h"
#include "player/player.h"
#include "player/player_damage.h"
#include "player/score.h"
#include "scene/autoscene.h"
#include "sound/movie.h"

namespace {

using fixtures::PlayHarness;
using fixtures::PlayScript;

std::string shot_dir() { return std::string(KZR_BUILD_DIR) + "/shots/sweep"; }

// A kept frame; (x, y) from the top left.
struct Frame {
  std::vector<unsigned char> px;
  int w = 0, h = 0;
  const unsigned char* at(int x, int y) const {
    x = std::clamp(x, 0, w - 1), y = std::clamp(y, 0, h - 1);
    return &px[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4];
  }
};
int lum(const unsigned char* p) { return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000; }
// White strokes; the pale backgrounds (0xF1F1F1) stay below.
bool bright(const unsigned char* p) { return std::min({p[0], p[1], p[2]}) > 248; }
bool dark(const unsigned char* p) { return std::max({p[0], p[1], p[2]}) < 70; }
// The layouts' dark-blue panel (and the sky of their backgrounds).
bool bluish(const unsigned char* p) { return p[2] > p[0] + 35 && p[2] > p[1] + 20 && p[0] < 100; }

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, n = 0;
  float cx() const { return (x0 + x1) * 0.5f; }
  float cy() const { return (y0 + y1) * 0.5f; }
};
template <class P>
Box box_of(const Frame& f, int rx0, int ry0, int rx1, int ry1, P pred) {
  Box b;
  for (int y = std::max(0, ry0); y < std::min(f.h, ry1); ++y)
    for (int x = std::max(0, rx0); x < std::min(f.w, rx1); ++x)
      if (pred(f.at(x, y))) {
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x),
        b.y1 = std::max(b.y1, y);
        ++b.n;
      }
  return b;
}

// Where the mode puts things: a point of the layout base, of the raster.
struct Place {
  float lx = 1, ly = 1;  // layout base to screen
  float rx = 1, ry = 1;  // raster to screen
  int w = 0, h = 0;
  int bx(float x) const { return int(x * lx); }
  // Layouts and the raster share the frame (the correction, or the base's own size).
  bool agree() const { return std::fabs(lx * 3 - rx) < 0.01f; }
  int by(float y) const { return int(y * ly); }
};
Place place;

Frame drawn_frame() {
  Frame f;
  f.px = fixtures::frame_pixels();
  f.w = int(get_screen_width());
  f.h = int(get_screen_height());
  return f;
}

// Words centred near (cx, cy) of the screen inside a box of half sizes
// (hw, hh): their light strokes with dark round them (the words read on any
// background), centred where they belong, inside the screen.
void expect_words(const Frame& f, const char* what, float cx, float cy, float hw, float hh) {
  SCOPED_TRACE(what);
  const int x0 = int(cx - hw), y0 = int(cy - hh), x1 = int(cx + hw), y1 = int(cy + hh);
  const Box light = box_of(f, x0, y0, x1, y1, bright);
  ASSERT_GT(light.n, 30) << "the words' strokes near (" << cx << ", " << cy << ")";
  const Box shade = box_of(f, light.x0 - 3, light.y0 - 3, light.x1 + 4, light.y1 + 4, dark);
  EXPECT_GT(shade.n, light.n / 4) << "dark round the light strokes: the words stand out from what is behind";
  EXPECT_NEAR(light.cx(), cx, hw / 2) << "centred across";
  EXPECT_NEAR(light.cy(), cy, hh / 2 + 4) << "at their row";
  EXPECT_GE(light.x0, 0);
  EXPECT_LT(light.x1, f.w);
}
// Layout words at a point of the base, sized half-width hw there.
// Without the correction a smaller screen shows the base's top left only:
// words beyond it are not looked for.
void expect_layout_words(const Frame& f, const char* what, float x, float y, float hw, float hh = 40) {
  if ((x + hw) * place.lx > f.w || (y + hh) * place.ly > f.h) return;
  expect_words(f, what, x * place.lx, y * place.ly, hw * place.lx, hh * place.ly);
}
// The layout base's background (the sky) reaches every corner of the base
// that lies on the screen.
void expect_background_fills(const Frame& f, const char* what) {
  SCOPED_TRACE(what);
  const int x1 = std::min(f.w, place.bx(1920)) - 2, y1 = std::min(f.h, place.by(1080)) - 2;
  for (int y : {2, y1})
    for (int x : {2, x1})  // the sky, or a panel's white frame over it; never the pale colour behind
      EXPECT_TRUE(bluish(f.at(x, y)) || bright(f.at(x, y))) << "the background at (" << x << ", " << y << ")";
}
// A fill over the whole screen: its four corners and its centre alike.
void expect_fill(const Frame& f, const char* what, bool (*pred)(const unsigned char*)) {
  SCOPED_TRACE(what);
  for (int y : {f.h / 8, f.h / 2, f.h - f.h / 8})
    for (int x : {f.w / 8, f.w / 2, f.w - f.w / 8}) {
      const unsigned char* p = f.at(x, y);
      EXPECT_TRUE(pred(p)) << "the fill at (" << x << ", " << y << "): " << int(p[0]) << ", " << int(p[1])
                           << ", " << int(p[2]);
    }
}
bool reddish(const unsigned char* p) { return p[0] > p[1] + 60 && p[0] > p[2] + 60; }

// The credit line (raster row 456) and the sign above it (438), centred.
void expect_credit_line(const Frame& f, float dy = 0) {
  expect_words(f, "the credit line", f.w / 2.0f, (456 + dy + 12) * place.ry, 220 * place.lx,
               14 * place.ly + 4);
}

// ---- the screens' own checks -------------------------------------------------

void check_startup(const Frame& f) {
  SCOPED_TRACE("start-up");
  // Font 2's 16-pixel glyphs in the top left corner, at the mode's size.
  const Box t = box_of(f, 0, 0, f.w / 2, f.h / 4, bright);
  ASSERT_GT(t.n, 20) << "SYSTEM STARTUP";
  EXPECT_LT(t.x0, 40 * place.lx);
  EXPECT_LT(t.y0, 60 * place.ly);
  EXPECT_LT(t.y1 - t.y0, 20 * place.ly) << "one line of 16-pixel glyphs at the mode's size";
  EXPECT_GT(t.y1 - t.y0, 8 * place.ly);
}
void check_warning(const Frame& f) {
  SCOPED_TRACE("warning");
  // The warning picture fills the screen: its white frame runs round it.
  const Box frame = box_of(f, 0, 0, f.w, f.h, bright);
  ASSERT_GT(frame.n, 100);
  EXPECT_GT(frame.x1, f.w * 9 / 10) << "the picture's frame reaches the right";
  EXPECT_GT(frame.y1, f.h * 7 / 10) << "and the bottom";
}
void check_movie(const Frame& f) {
  SCOPED_TRACE("logo movie");
  // The movie fills the screen: its last bar (black) at the right edge, its
  // first (grey) at the left, down to the bottom.
  EXPECT_LT(lum(f.at(f.w - 8, f.h / 2)), 40) << "the movie's last bar at the right edge";
  EXPECT_LT(lum(f.at(f.w / 2, f.h - 8)), 235) << "the movie down to the bottom";
}
void check_logo(const Frame& f) { expect_credit_line(f); }
void check_title(const Frame& f) { expect_credit_line(f); }

// The ranking rows: each row's points on its plate, readable; the rows apart;
// no row under the press-start sign.
void check_rows(const Frame& f, bool sign) {
  const RankingWork* w = get_ranking_work();
  ASSERT_NE(w, nullptr);
  int rows = 0;
  for (int i = 0; i < 5; ++i) {
    const RankBase& r = w->base[i];
    if (!(r.flags & RANKB_OPEN)) continue;
    ++rows;
    // Rows fading in or scrolling out are not looked at; nor, where the
    // layouts and the raster do not share the frame, the plates under the figures.
    const float shown = (i == 4 ? 1 - w->trans_y / 69 : 1) * w->opacity *
                        ranking_fade_in(const_cast<RankBase&>(r).base_aetblk.aeth.get_frame());
    if (shown < 0.99f || !place.agree()) continue;
    const float top = (r.trans.y + 121) * place.ry, bottom = (r.trans.y + 165) * place.ry;
    SCOPED_TRACE("row at raster y " + std::to_string(int(r.trans.y + 121)));
    // The points, right-aligned at raster x 375 (seven digits, 19 apart).
    const int px0 = int(260 * place.rx), px1 = int(392 * place.rx);
    const int py0 = int((r.trans.y + 124) * place.ry), py1 = int((r.trans.y + 142) * place.ry);
    const Box digits = box_of(f, px0, py0, px1, py1, bright);
    EXPECT_GT(digits.n, 30) << "the points";
    const Box back =
        box_of(f, px0, py0, px1, py1, [](const unsigned char* p) { return bluish(p) && lum(p) < 90; });
    EXPECT_GT(back.n, (px1 - px0) * (py1 - py0) / 3) << "the points on the row's dark plate";
    // Nothing light between this row's plate (to raster 169) and the next
    // one's (from 182): the rows stand apart.
    if (w->trans_y == 0) {  // (while the board scrolls, the rows are refilled)
      const Box gap =
          box_of(f, px0, int((r.trans.y + 173) * place.ry), px1, int((r.trans.y + 178) * place.ry), bright);
      EXPECT_LT(gap.n, 10) << "the rows stand apart";
    }
    // A row that is not scrolling out stays clear of the press-start sign.
    const Box row = box_of(f, px0, int(top), px1, int(bottom), bright);
    if (sign && r.trans.y < 4 * 69 + 1)
      EXPECT_LT(row.y1, 438 * place.ry) << "the row clear of the press-start sign";
  }
  EXPECT_EQ(rows, 5);
}
void check_attract_ranking(const Frame& f) {
  SCOPED_TRACE("attract ranking");
  expect_layout_words(f, "RANKING", 960, 100, 200);
  check_rows(f, true);
}
void check_howto(const Frame& f) {
  SCOPED_TRACE("how to play");
  expect_layout_words(f, "the title", 960, 110, 300);
  expect_layout_words(f, "window a", 960, 300, 380);
  expect_layout_words(f, "window b", 1560, 640, 200, 60);
  expect_layout_words(f, "window c", 420 - 28, 660 - 27, 200, 50);
}
void check_demo(const Frame& f) { expect_layout_words(f, "DEMO PLAY", 960, 160, 200); }
void check_seat_warning(const Frame& f) {
  expect_background_fills(f, "seat warning");
  expect_layout_words(f, "seat warning", 960, 540, 560, 160);
}
void check_playmode(const Frame& f) {
  expect_background_fills(f, "play-mode select");
  expect_layout_words(f, "play-mode menu", 960, 560, 280, 130);
}
void check_select(const Frame& f) {
  expect_background_fills(f, "aircraft select");
  expect_layout_words(f, "the prompt", 960, 110, 400);
  expect_layout_words(f, "the machine's name", 960, 900, 400);
}
void check_hangar(const Frame& f) {
  expect_background_fills(f, "hangar");
  expect_layout_words(f, "the machine's name", 480, 860, 340);
  expect_layout_words(f, "the prompt", 960, 1010, 340);
}
void check_fade(const Frame& f) {
  // The hangar's fade to white, half-way: the same over the whole screen.
  SCOPED_TRACE("fade");
  const int a = lum(f.at(f.w / 8, f.h / 8)), b = lum(f.at(f.w - f.w / 16, f.h - f.h / 16));
  EXPECT_GT(a, 180) << "the fade's white";
  EXPECT_GT(b, 180) << "the fade covers the bottom right as the top left";
}
void check_take_off(const Frame& f) {
  SCOPED_TRACE("take-off");
  const int bar = f.h / 16;
  for (int x : {4, f.w / 4, 3 * f.w / 4, f.w - 5}) {
    EXPECT_TRUE(dark(f.at(x, bar / 2))) << "the top bar at x " << x;
    EXPECT_TRUE(dark(f.at(x, f.h - 1 - bar / 2))) << "the bottom bar at x " << x;
  }
}
void check_flight(const Frame& f) {
  SCOPED_TRACE("flight");
  // The cockpit's gauges stand at both sides of the screen.
  const Box left = box_of(f, 0, f.h / 5, f.w / 30, 4 * f.h / 5, bright);
  const Box right = box_of(f, f.w - f.w / 30, f.h / 5, f.w, 4 * f.h / 5, bright);
  EXPECT_GT(left.n, 100) << "the left gauge's frame";
  EXPECT_GT(right.n, 100) << "the right gauge's frame at the right edge";
}
void check_hit_flash(const Frame& f) { expect_fill(f, "hit flash", reddish); }
void check_result(const Frame& f) {
  SCOPED_TRACE("result");
  const ResultNumPut* puts = nullptr;
  const int n = get_result_num_puts(&puts);
  ASSERT_GT(n, 5) << "the window's figures";
  if (!place.agree()) return;  // its panel is the base's, the figures the raster's
  for (int i = 0; i < n; ++i) {
    // Just outside each figure's 16 x 16 raster cell: the panel, not its
    // frame or what lies outside it.
    const float x = puts[i].x, y = puts[i].y;
    static const float kRound[4][2] = {{-4, 8}, {20, 8}, {8, -4}, {8, 20}};
    for (const auto& d : kRound) {
      const unsigned char* p = f.at(int((x + d[0]) * place.rx), int((y + d[1]) * place.ry));
      EXPECT_TRUE(bluish(p) && lum(p) < 110) << "round the figure at raster (" << x << ", " << y
                                             << "): " << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2]);
    }
  }
}
void check_continue(const Frame& f) {
  SCOPED_TRACE("continue");
  expect_layout_words(f, "CONTINUE", 960, 250, 300, 60);
  if (place.by(500) < f.h) {
    const Box count = box_of(f, place.bx(900), place.by(380), place.bx(1020), place.by(500), bright);
    EXPECT_GT(count.n, 200) << "the countdown's digit";
  }
  expect_layout_words(f, "what START does", 960, 760, 360);
}
void check_game_over(const Frame& f, const char* words) {
  expect_background_fills(f, words);
  expect_layout_words(f, words, 960, 540, 420, 80);
}
void check_name_entry(const Frame& f) {
  expect_background_fills(f, "name entry");
  expect_layout_words(f, "the prompt", 960, 110, 300);
}
void check_game_ranking(const Frame& f) {
  SCOPED_TRACE("ranking after the game");
  expect_background_fills(f, "ranking");
  check_rows(f, false);
}
void check_editor(const Frame& f) {
  SCOPED_TRACE("placement editor");
  const Box t = box_of(f, 0, 0, f.w, f.h, bright);
  ASSERT_GT(t.n, 200) << "the editor's text";
}
void check_test_menu(const Frame& f) {
  SCOPED_TRACE("test menu");
  // Its title at the top and its footer at the bottom, both centred.
  const auto text = [](const unsigned char* p) {
    return std::abs(p[0] - 0xE0) + std::abs(p[1] - 0xE0) + std::abs(p[2] - 0xE0) < 48;
  };
  const Box title = box_of(f, 0, 0, f.w, f.h / 10, text), foot = box_of(f, 0, f.h * 8 / 10, f.w, f.h, text);
  ASSERT_GT(title.n, 20);
  ASSERT_GT(foot.n, 20);
  EXPECT_NEAR(title.cx(), f.w / 2.0f, f.w / 40.0f) << "the title centred";
  EXPECT_NEAR(foot.cx(), f.w / 2.0f, f.w / 40.0f) << "the footer centred";
}

bool playmode_takes_input() {
  const PlayModeSelectWork* w = get_playmode_select_work();
  return w && (w->flag & SEL_FLAG_INPUT);
}
bool select_takes_input() {
  const MachineSelectWork* w = get_machine_select_work();
  return w && (w->flag & SEL_FLAG_INPUT);
}
void gun(PlayScript& s) { s.key('z', true).frames(3).key('z', false).frames(2); }
void start_button(PlayScript& s) { s.jvs_switch(0, 0x80, 0).frames(3).jvs_switch(0, 0, 0); }
void tap(PlayScript& s, unsigned char k) { s.key(k, true).frames(1).key(k, false).frames(2); }

class ScreenSweep : public ::testing::Test {
 protected:
  std::string tag_;
  std::vector<std::string> shots_;
  // A picture of the next frame under the mode's tag, then its checks.
  void look(PlayScript& s, const char* name, std::function<void(const Frame&)> check) {
    char n[8];
    std::snprintf(n, sizeof n, "%02zu", shots_.size() + 1);
    const std::string path = shot_dir() + "/" + tag_ + "-" + n + "-" + name + ".bmp";
    shots_.push_back(name);
    s.screenshot(path).call([check] { check(drawn_frame()); });
  }
  void start(const std::string& dir, const std::vector<std::string>& options) {
    ASSERT_TRUE(PlayHarness::start(dir, options));
    PlayHarness::set_freeplay(true);
    const bool corrected = is_screen_mode_correction();
    place.w = int(get_screen_width()), place.h = int(get_screen_height());
    place.lx = corrected ? place.w / 1920.0f : 1, place.ly = corrected ? place.h / 1080.0f : 1;
    place.rx = place.w / 640.0f, place.ry = place.h / 480.0f;
  }

  void sweep(std::vector<std::string> options, const std::string& tag) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
    const auto t0 = std::chrono::steady_clock::now();
    tag_ = tag;
    const std::string dir = fixtures::make_temp_dir("sweep");
    ASSERT_EQ(fixtures::put_data_set(KZR_BUILD_DIR, dir), "");
    start(dir, options);
    ::mkdir((std::string(KZR_BUILD_DIR) + "/shots").c_str(), 0755);
    ::mkdir(shot_dir().c_str(), 0755);
    PlayScript s;
    s.frames(2);
    look(s, "startup", check_startup);
    s.until_main_mode(MM_WARNING, 1200).frames(30);
    look(s, "warning", check_warning);
    s.until_main_mode(MM_ORVALOGO, 700);
    s.until([] { return is_movie_playing() && get_movie_play_time() > 0.5f; }, 600, "the logo's movie");
    look(s, "logo-movie", check_movie);
    // Its notices over the logo's pale background.
    s.call([] { quit_movie(); }).frames(100);
    look(s, "logo", check_logo);
    s.until_main_mode(MM_TITLE, 900).frames(200);
    look(s, "title", check_title);
    // The gun skips the title and each attract step once it is seen.
    gun(s);
    s.until_main_mode(MM_ADVERTISE, 100).frames(10);  // the attract movie
    gun(s);
    s.until_main_mode(MM_TITLE, 100).frames(10);
    gun(s);
    s.until_main_mode(MM_ADVERTISE, 100)
        .until([] { return is_ranking_active(); }, 200, "attract ranking")
        .frames(200);
    look(s, "attract-ranking", check_attract_ranking);
    gun(s);
    s.until_main_mode(MM_TITLE, 100).frames(10);
    gun(s);
    // Every explanation window is in from the timeline's frame 930.
    s.until_main_mode(MM_ADVERTISE, 100).frames(960);
    look(s, "attract-howto", check_howto);
    gun(s);
    s.until_main_mode(MM_TITLE, 100).frames(10);
    gun(s);
    s.until_main_mode(MM_ADVERTISE, 100).frames(200);
    look(s, "attract-demo", check_demo);
    gun(s);
    // The fourth step led back to the logo: START there.
    s.until_main_mode(MM_ORVALOGO, 200).frames(30);
    start_button(s);
    s.until_main_mode(MM_GAME, 60).until_game_step(GAME_MODE_WARNING, 60).frames(90);
    look(s, "seat-warning", check_seat_warning);
    // A partner idle in its attract: the play-mode select is offered.
    s.call([] { linkpeer::link(0, 0); });
    s.until_game_step(GAME_MODE_PLAYMODE_SELECT, 1200)
        .until(playmode_takes_input, 300, "play-mode input")
        .frames(20);
    look(s, "playmode-select", check_playmode);
    s.press(GLUT_KEY_F1, 3).until_game_step(GAME_MODE_SELECT, 300);
    s.call([] { linkpeer::task()->link.link_count = 1; });
    s.until(select_takes_input, 300, "aircraft select input").frames(100);
    look(s, "aircraft-select", check_select);
    s.press(GLUT_KEY_F1, 3).until_game_step(GAME_MODE_LOADING, 300);
    s.until([] { return get_game_waiting_work() && get_game_waiting_work()->timer > 90; }, 300, "hangar");
    look(s, "hangar", check_hangar);
    s.until_game_step(GAME_MODE_START, 1200).frames(15);
    look(s, "fade", check_fade);
    s.until_game_step(GAME_MODE_LOOP, 100)
        .until([] { return is_autoscene_active(); }, 120, "take-off")
        .frames(100);
    look(s, "take-off", check_take_off);
    for (int i = 0; i < 20; ++i) s.press(GLUT_KEY_F1, 3).frames(27);
    s.until([] { return is_obs_game_playable(); }, 2400, "the first stage's play").frames(100);
    look(s, "flight", check_flight);
    s.call([] {  // a hit by a bullet: the flash
      Player* p = get_player(-1);
      p->damage_dir = PLY_DMG_DIR_FLASH;
      p->damage_alpha = 1.0f;
    });
    look(s, "hit-flash", check_hit_flash);
    s.call([] { endup_enemy_scene(); });
    s.until([] { return get_result_work(0) != nullptr; }, 300, "the stage's result").frames(130);
    look(s, "result", check_result);
    // On to the chain's last stage: its clear lands, the endings play and a
    // score that ranks in is named.
    s.until([] { return is_obs_game_playable() && get_stage() == 1; }, 900, "the second stage").frames(30);
    s.call([] {
      add_score_points(-1, 4321000);
      set_stage(13);
    });
    s.frames(30).call([] {
      set_obs_mission_opened();
      set_obs_mission_success(1);
      set_obs_mission_finished();
      endup_enemy_scene();
    });
    s.until([] { return is_obs_game_playable() && get_stage() == 14; }, 2000, "the last stage").frames(10);
    // The last aircraft lost: the prompt, then a coin and START continue.
    s.call([] { get_player(-1)->remains = 0; });
    s.until_game_step(GAME_MODE_CONTINUE, 10)
        .until([] { return get_show_continue_work() && get_show_continue_work()->stat == 1; }, 200,
               "continue")
        .frames(30);
    s.jvs_coin(0, 1).frames(40);
    look(s, "continue", check_continue);
    start_button(s);
    s.until_game_step(GAME_MODE_LOOP, 200).frames(10).call([] { endup_enemy_scene(); });
    s.until_game_step(GAME_MODE_NAME_ENTRY, 6000).frames(200);
    look(s, "name-entry", check_name_entry);
    s.press(GLUT_KEY_F1, 3).until_game_step(GAME_MODE_RANKING, 600).frames(100);
    look(s, "ranking", check_game_ranking);
    s.until_game_step(GAME_MODE_OVER, 1500).frames(60);
    look(s, "game-over", [](const Frame& f) { check_game_over(f, "THE END"); });
    std::string failure;
    ASSERT_TRUE(s.run(&failure)) << failure;
    const uint64_t cycle_frames = PlayHarness::frames_run();
    // The placement editor over a stage, its scene screen opened by pausing.
    PlayHarness::stop();
    start(dir, options);
    init_game_mode_work();
    PlayHarness::begin_game(0, 0);
    PlayScript e;
    e.frames(60).call([] { apply_eneset_setting("1"); }).frames(2);
    tap(e, 'p');
    e.frames(20);
    look(e, "placement-editor", check_editor);
    tap(e, 'p');
    e.call([] { apply_eneset_setting(nullptr); }).frames(2);
    ASSERT_TRUE(e.run(&failure)) << failure;
    PlayHarness::end_game();
    // The test menu of a process started in test mode.
    PlayHarness::stop();
    options.push_back("-t");
    start(dir, options);
    PlayScript t;
    t.frames(30);
    look(t, "test-menu", check_test_menu);
    ASSERT_TRUE(t.run(&failure)) << failure;
    std::printf("%s: %zu screens, %llu frames of the cycle, wall time %.1f s\n", tag.c_str(), shots_.size(),
                static_cast<unsigned long long>(cycle_frames),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
};

TEST_F(ScreenSweep, At1920x1080) { sweep({"-vga"}, "1920x1080"); }
TEST_F(ScreenSweep, At1280x720) { sweep({"-hd"}, "1280x720"); }
TEST_F(ScreenSweep, At1280x720Corrected) { sweep({"-hd", "-sc"}, "1280x720-sc"); }

}  // namespace
