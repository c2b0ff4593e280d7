// The screens a player meets from the title into the first stage's flight,
// at 1920 x 1080 (the layout base) and 1280 x 720, each kept as a picture
// under build/shots/sweep/ and checked for where its key things are drawn:
// the credit line's words on the title across the raster's row 456, centred;
// the seat warning's panel and words round the layout base's centre (at
// 1280 x 720 without the correction the base is drawn one to one, so its
// centre lies right of the screen's); the play-mode menu's words on their
// panel; the score and the left gauge in flight. (The mission counter's
// place is EventCounter's, tests/scene/test_event.cpp: the first mission
// shows none.)
#include <gtest/gtest.h>
#include <GL/freeglut.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/screen.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/link_peer.h"
#include "fixtures/play_harness.h"
#include "fixtures/play_script.h"
#include "fixtures/process.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "mode/observer.h"
#include "mode/select.h"
#include "scene/event.h"

namespace {

using fixtures::PlayHarness;
using fixtures::PlayScript;

std::string shot_dir() { return std::string(KZR_BUILD_DIR) + "/shots/sweep"; }

// A kept frame; (x, y) from the top left.
struct Frame {
  std::vector<unsigned char> px;
  int w = 0, h = 0;
  const unsigned char* at(int x, int y) const { return &px[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4]; }
};

// The box round the pixels that pass pred inside a region; empty: n == 0.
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
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
        ++b.n;
      }
  return b;
}

// Glyphs and frames; the sky and the clear colour stay below 245.
bool white(const unsigned char* p) { return p[0] > 245 && p[1] > 245 && p[2] > 245; }
// The layouts' dark-blue panel (about 20, 41, 104 over the sky).
bool panel(const unsigned char* p) {
  return std::abs(p[0] - 20) <= 4 && std::abs(p[1] - 41) <= 4 && std::abs(p[2] - 104) <= 4;
}

// The frame the script's screenshot just drew (and kept under name).
Frame drawn_frame() {
  Frame f;
  f.px = fixtures::frame_pixels();
  f.w = int(get_screen_width());
  f.h = int(get_screen_height());
  return f;
}
std::string shot(const std::string& name) { return shot_dir() + "/" + name + ".bmp"; }

bool playmode_takes_input() {
  const PlayModeSelectWork* w = get_playmode_select_work();
  return w && (w->flag & SEL_FLAG_INPUT);
}

class ScreenSweep : public ::testing::Test {
 protected:
  // Power-on to the first stage's flight on the placeholder data at a
  // screen mode; each screen's checks run on its frame.
  void sweep(const char* option, const char* tag) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
    const std::string dir = fixtures::make_temp_dir("sweep");
    ASSERT_EQ(fixtures::put_data_set(KZR_BUILD_DIR, dir), "");
    ASSERT_TRUE(PlayHarness::start(dir, {option}));
    PlayHarness::set_freeplay(true);
    ::mkdir((std::string(KZR_BUILD_DIR) + "/shots").c_str(), 0755);
    ::mkdir(shot_dir().c_str(), 0755);
    const std::string t = tag;
    PlayScript s;
    s.frames(2).until_main_mode(MM_WARNING, 1200).until_main_mode(MM_ORVALOGO, 700);
    s.while_movie_plays().until_main_mode(MM_TITLE, 400).frames(200);
    s.screenshot(shot(t + "-title")).call([] { check_title(drawn_frame()); });
    s.jvs_switch(0, 0x80, 0).frames(3).jvs_switch(0, 0, 0);
    s.until_main_mode(MM_GAME, 60).until_game_step(GAME_MODE_WARNING, 60).frames(90);
    s.screenshot(shot(t + "-seat-warning")).call([] { check_seat_warning(drawn_frame()); });
    // A partner idle in its attract: the play-mode select is offered.
    s.call([] { linkpeer::link(0, 0); });
    s.until_game_step(GAME_MODE_PLAYMODE_SELECT, 1200).until(playmode_takes_input, 300, "play-mode input").frames(20);
    s.screenshot(shot(t + "-playmode-select")).call([] { check_playmode(drawn_frame()); });
    s.press(GLUT_KEY_F1, 3).until_game_step(GAME_MODE_SELECT, 300);
    s.call([] { linkpeer::task()->link.link_count = 1; });
    s.frames(90).press(GLUT_KEY_F1, 3).until_game_step(GAME_MODE_LOOP, 2400);
    // START skips the take-off and launch scenes; the counter fades in.
    for (int i = 0; i < 20; ++i) s.press(GLUT_KEY_F1, 3).frames(27);
    s.until([] { return is_obs_game_playable() && is_evt_start(); }, 2400, "the mission event in flight").frames(150);
    s.screenshot(shot(t + "-flight")).call([] { check_flight(drawn_frame()); });
    std::string failure;
    ASSERT_TRUE(s.run(&failure)) << failure;
  }

  // The credit line on the raster's row 456 (its share of the frame), centred.
  static void check_title(const Frame& f) {
    SCOPED_TRACE("title");
    const float row = 456.0f * float(f.h) / 480.0f;
    const Box b = box_of(f, 0, int(row) - 4, f.w, int(row) + 30, white);
    ASSERT_GT(b.n, 50) << "the credit line's words";
    EXPECT_NEAR(b.cx(), f.w / 2.0f, f.w / 40.0f);
    EXPECT_GT(b.x1 - b.x0, 60) << "words, not a cell";
    EXPECT_NEAR(b.y0, row, 8);
  }
  // The warning's framed panel round the layout base's centre (960, 540),
  // drawn one to one (no correction): its top left corner at (416, 358) of
  // the base at every mode, its words inside on the panel's blue.
  static void check_seat_warning(const Frame& f) {
    SCOPED_TRACE("seat warning");
    const Box frame = box_of(f, 200, 200, f.w, f.h, white);
    ASSERT_GT(frame.n, 2000) << "the frame and the words";
    EXPECT_NEAR(frame.x0, 416, 8);
    EXPECT_NEAR(frame.y0, 358, 8);
    if (f.w >= 1920) {
      EXPECT_NEAR(frame.cx(), 960, 20);
      EXPECT_NEAR(frame.cy(), 540, 20);
    }
    const int x = frame.x0 + 60, y = frame.y0 + 25;  // inside the frame's white edge
    const Box back = box_of(f, x, y, x + 40, y + 150, panel);
    EXPECT_GT(back.n, 40 * 150 * 8 / 10) << "the panel inside the frame";
  }
  // Three rows of the menu's words.
  static void check_playmode(const Frame& f) {
    SCOPED_TRACE("play-mode select");
    const Box words = box_of(f, 0, 0, f.w, f.h, white);
    ASSERT_GT(words.n, 1000) << "the menu's words";
    EXPECT_GT(words.y1 - words.y0, 100) << "three rows";
    EXPECT_GT(box_of(f, words.x0 + 60, words.y0 + 25, words.x0 + 100, words.y0 + 45, panel).n, 40 * 20 * 8 / 10)
        << "the panel";
  }
  // The score's digits at (77, 43) of the layout base, one to one; the
  // cockpit's left gauge frame down the frame's left side.
  static void check_flight(const Frame& f) {
    SCOPED_TRACE("flight");
    const Box score = box_of(f, 0, 0, f.w / 3, 120, [](const unsigned char* p) {
      return std::min({p[0], p[1], p[2]}) > 180 && std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) < 30;
    });
    ASSERT_GT(score.n, 100) << "the score";
    EXPECT_NEAR(score.x0, 80, 6);
    EXPECT_NEAR(score.y0, 44, 6);
    const Box gauge = box_of(f, 0, 0, f.w / 30, f.h, white);
    ASSERT_GT(gauge.n, 500) << "the left gauge's frame";
    EXPECT_GT(gauge.y1 - gauge.y0, f.h / 2);
  }
};

TEST_F(ScreenSweep, At1920x1080) { sweep("-vga", "1920x1080"); }
TEST_F(ScreenSweep, At1280x720) { sweep("-hd", "1280x720"); }

}  // namespace
