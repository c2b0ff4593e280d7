// Where 2D is drawn at a screen mode. With the screen correction (-sc) every
// 2D item is laid out on the 1920 x 1080 layout base and scaled to the screen
// exactly once; without it each is laid out on the screen itself (what is
// placed on the layout base then stands one to one, what is placed on the
// 640 x 480 raster or round the screen's centre takes the screen's share).
// Pictures and movies drawn full screen fill it at every mode. Each mode runs
// the game on the placeholder data from power-on into the first stage's
// flight, and the test menu, and checks: the warning picture and the logo's
// movie over the whole screen; the seat warning's panel round the layout
// base's centre; a cut-scene's colour filter and letterbox bars across the
// whole screen; the cockpit's vital figure in its gauge; the hit flash and a
// screen fade over the whole screen; a caption centred; the placement
// editor's words on their boxes; the test menu's footer centred under its
// title. Pictures under build/shots/scale/.
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cabinet/test.h"
#include "core/debug.h"
#include "core/screen.h"
#include "core/task.h"
#include "debug/eneset.h"
#include "debug/eneset_editor.h"
#include "fixtures/game_window.h"
#include "fixtures/play_harness.h"
#include "fixtures/play_script.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "mode/select.h"
#include "player/cockpit.h"
#include "player/player.h"
#include "player/player_damage.h"
#include "render/filter.h"
#include "render/graphics.h"
#include "render/sprite.h"
#include "scene/autoscene.h"
#include "scene/caption.h"
#include "sound/movie.h"

namespace {

using fixtures::PlayHarness;
using fixtures::PlayScript;

struct Mode {
  const char* tag;
  std::vector<std::string> options;
  bool corrected;  // -sc at a mode other than the layout base
};
const Mode kModes[] = {
    {"1280x720-sc", {"-hd", "-sc"}, true},
    {"1280x720", {"-hd"}, false},
    {"1920x1080", {"-vga"}, false},
};

const Mode* mode = nullptr;  // the running test's

// A drawn frame, (x, y) from the top left.
struct Picture {
  std::vector<unsigned char> px;
  int w = 0, h = 0;
  const unsigned char* at(int x, int y) const { return &px[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4]; }
};

std::string shot_path(const std::string& name) {
  const std::string dir = std::string(KZR_BUILD_DIR) + "/shots/scale";
  ::mkdir((std::string(KZR_BUILD_DIR) + "/shots").c_str(), 0755);
  ::mkdir(dir.c_str(), 0755);
  return dir + "/" + mode->tag + "-" + name + ".bmp";
}

// The state as it is drawn again, nothing advanced (the control pass
// empties the sprite queue, so the drawing does here); kept under name.
Picture redraw(const std::string& name = "") {
  reset_sprite();
  draw_frame();
  glFinish();
  Picture p;
  p.w = int(get_screen_width());
  p.h = int(get_screen_height());
  p.px = fixtures::frame_pixels();
  if (!name.empty()) fixtures::write_bmp(shot_path(name), p.px, p.w, p.h);
  return p;
}

// The box round the pixels of a picture (or a pair) that pass a test.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, n = 0;
  void add(int x, int y) {
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    ++n;
  }
  float cx() const { return (x0 + x1) * 0.5f; }
  float cy() const { return (y0 + y1) * 0.5f; }
  bool meets(const Box& o) const { return n && o.n && x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};
template <class P>
Box box_where(int w, int h, P pred) {
  Box b;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (pred(x, y)) b.add(x, y);
  return b;
}

int change(const unsigned char* a, const unsigned char* b) {
  return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}
// What moves on its own: the pixels two drawings of one state do not agree on.
std::vector<bool> moving(const Picture& a, const Picture& again) {
  std::vector<bool> m(size_t(a.w) * size_t(a.h));
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x)
      m[size_t(y) * size_t(a.w) + size_t(x)] = change(a.at(x, y), again.at(x, y)) > 8;
  return m;
}
// The pixels one item's drawing changed: with differs from without there,
// and nothing moves there on its own.
auto item_of(const Picture& with, const Picture& without, const std::vector<bool>& moves) {
  return [&with, &without, &moves](int x, int y) {
    return change(with.at(x, y), without.at(x, y)) > 24 && !moves[size_t(y) * size_t(with.w) + size_t(x)];
  };
}
// The particles and effects, which change from one drawing to the next,
// are left out of the drawings while one lives.
struct NoEffects {
  NoEffects() {
    for (int tid : {TID_PARTICLE, TID_EFFECT})
      if (THD t = find_task_tid(tid)) sleep_task(t, 1 << 20);
  }
  ~NoEffects() {
    for (int tid : {TID_PARTICLE, TID_EFFECT})
      if (THD t = find_task_tid(tid)) awake_task(t);
  }
};

// The share of a grid of points over a region that pass a test.
template <class P>
float grid_share(const Picture& p, int x0, int y0, int x1, int y1, P pred) {
  int n = 0, in = 0;
  for (int j = 0; j < 12; ++j)
    for (int i = 0; i < 16; ++i) {
      const int x = x0 + (x1 - x0) * (2 * i + 1) / 32, y = y0 + (y1 - y0) * (2 * j + 1) / 24;
      ++n;
      in += pred(p.at(x, y)) ? 1 : 0;
    }
  return float(in) / float(n);
}

bool white(const unsigned char* p) { return p[0] > 235 && p[1] > 235 && p[2] > 235; }
// Glyphs and frames, above the pale backgrounds.
bool glyph(const unsigned char* p) { return p[0] > 245 && p[1] > 245 && p[2] > 245; }
bool black(const unsigned char* p) { return p[0] < 30 && p[1] < 30 && p[2] < 30; }
bool lit(const unsigned char* p) { return p[0] > 170 && p[1] > 170 && p[2] > 170; }

// The screen point of a point of the frame 2D is laid out in: the layout
// base scaled to the screen with the correction, the screen itself without.
float frame_w() { return mode->corrected ? 1920.0f : get_screen_width(); }
float frame_h() { return mode->corrected ? 1080.0f : get_screen_height(); }
float sx(float x) { return x * get_screen_width() / frame_w(); }
float sy(float y) { return y * get_screen_height() / frame_h(); }

// ---- the checks ---------------------------------------------------------------

// The placeholder warning picture, a white frame round its words on black,
// stretched over the whole screen.
void check_warning() {
  SCOPED_TRACE("warning picture");
  const Picture p = redraw("warning");
  const Box frame = box_where(p.w, p.h, [&](int x, int y) { return white(p.at(x, y)); });
  ASSERT_GT(frame.n, 1000) << "the picture's frame";
  EXPECT_GT(frame.x1 - frame.x0, p.w * 95 / 100) << "the frame spans the screen";
  EXPECT_GT(frame.y1 - frame.y0, p.h * 93 / 100);
  EXPECT_NEAR(frame.cx(), p.w / 2.0f, p.w / 50.0f);
  EXPECT_NEAR(frame.cy(), p.h / 2.0f, p.h / 50.0f);
  for (const int x : {2, p.w - 3})
    for (const int y : {2, p.h - 3})
      EXPECT_TRUE(black(p.at(x, y))) << "the picture's corner at " << x << ", " << y;
}

bool movie_on_screen() {
  const Movie* m = static_cast<const Movie*>(get_task_work(find_task_tid(TID_MOVIE)));
  const Filter* f = get_filter_work();
  bool fading = false;
  for (int i = 0; f && i < f->filter_count; ++i) fading |= f->filter[i].type == FILTER_TYPE_FADE;
  return m && m->stat == MOVIE_STAT_PLAY && m->calced && get_movie_play_time() > 0.5f && !fading;
}

// The placeholder movie's eight bars (grey, yellow, cyan, green, magenta,
// red, blue, black) side by side over the whole screen, top to bottom.
void check_movie() {
  SCOPED_TRACE("logo movie");
  const Picture p = redraw("movie");
  const auto bar = [&](int i, int y) {
    const unsigned char* c = p.at(p.w * (2 * i + 1) / 16, y);
    const bool r = c[0] > 150, g = c[1] > 150, b = c[2] > 150, dark = c[0] < 60 && c[1] < 60 && c[2] < 60;
    switch (i) {
      case 0:
        return r && g && b;
      case 1:
        return r && g && c[2] < 80;
      case 2:
        return c[0] < 80 && g && b;
      case 3:
        return c[0] < 80 && g && c[2] < 80;
      case 4:
        return r && c[1] < 80 && b;
      case 5:
        return r && c[1] < 80 && c[2] < 80;
      case 6:
        return c[0] < 80 && c[1] < 80 && b;
      default:
        return dark;
    }
  };
  for (const int y : {p.h / 16, p.h / 2, p.h * 3 / 5})
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(bar(i, y)) << "bar " << i << " at row " << y;
  EXPECT_TRUE(bar(0, p.h - 3)) << "the first bar down to the bottom";
}

// The seat warning's panel (its white frame and words) round the layout
// base's centre: inside the screen with the correction; without it the
// base is drawn one to one, so at 1280 x 720 the panel runs past the right
// edge.
void check_seat_warning() {
  SCOPED_TRACE("seat warning");
  const Picture p = redraw("seat-warning");
  // Above the credit line's row.
  const Box panel = box_where(p.w, p.h * 85 / 100, [&](int x, int y) { return glyph(p.at(x, y)); });
  ASSERT_GT(panel.n, 1000) << "the panel's frame and words";
  if (mode->corrected || p.w == 1920) {
    EXPECT_NEAR(panel.cx(), sx(960), 20);
    EXPECT_NEAR(panel.cy(), sy(540), 20);
    EXPECT_GT(panel.x0, 0) << "inside the screen";
    EXPECT_LT(panel.x1, p.w - 1);
    EXPECT_LT(panel.y1, p.h * 85 / 100 - 1);
  } else {
    EXPECT_GE(panel.x1, p.w - 2) << "past the right edge";
  }
}

bool full_letterbox() {
  const AUTOSCN* a = get_autoscene_work();
  return is_autoscene_active() && a && (a->flag & AS_FLAG_VISTA) && a->vista_ratio > 0.99f;
}

// A cut-scene's opaque white filter over the whole screen and its letterbox
// bars across the screen's whole width above and below it.
void check_cutscene() {
  SCOPED_TRACE("cut-scene filter and letterbox");
  AUTOSCN* a = get_autoscene_work();
  ASSERT_NE(a, nullptr);
  AS_FILTER& f = a->filter[AS_FILTER_MAX - 1];
  const AS_FILTER keep = f;
  f = AS_FILTER{};
  f.flag = 1;
  f.type = 1;  // opaque white
  f.duration = 60;
  const Picture p = redraw("cutscene-filter");
  f = keep;
  const float d = (float(p.h) - float(p.w) / 1.85f) * 0.5f * a->vista_ratio;
  ASSERT_GT(d, 6) << "bars to look at";
  const int top = int(d / 2), bottom = p.h - 1 - int(d / 2);
  int bars = 0;
  for (int i = 0; i < 32; ++i) {
    const int x = (p.w - 1) * i / 31;
    bars += black(p.at(x, top)) && black(p.at(x, bottom));
  }
  EXPECT_EQ(bars, 32) << "both bars across the whole width";
  EXPECT_GT(grid_share(p, 0, int(d) + 2, p.w, p.h - int(d) - 2, white), 0.95f) << "the filter between them";
}

bool playing() { return is_obs_game_playable() && !is_autoscene_active(); }

// The cockpit's vital figure at its point of the raster (right-aligned at
// 590, its digits 16 high from 402) at the raster's share of the screen,
// on the vital gauge's bar.
void check_cockpit() {
  SCOPED_TRACE("cockpit");
  Player* p = get_player(-1);
  ASSERT_NE(p, nullptr);
  p->vital = p->vital_disp = p->vital_max;
  for (PlayerInfo2D& s : p->info2d) s.level = 1;
  const NoEffects still;
  const Picture all = redraw("cockpit");
  const std::vector<bool> moves = moving(all, redraw());
  p->info_dis_level = 1;  // the layouts without the sprites
  const Picture layouts = redraw();
  p->info2d[PLY_INFO_VITAL].level = 0;  // and without the vital gauge
  const Picture no_gauge = redraw();
  p->info_dis_level = 0;
  for (PlayerInfo2D& s : p->info2d) s.level = 0;
  const float kx = float(all.w) / 640.0f, ky = float(all.h) / 480.0f;
  const auto sprite = item_of(all, layouts, moves);
  // In the lower right quarter the figure is the only sprite above the lives' row (423).
  const Box figure = box_where(
      all.w, int(421 * ky), [&](int x, int y) { return x >= all.w / 2 && y >= all.h / 2 && sprite(x, y); });
  const Box gauge = box_where(all.w, all.h, item_of(layouts, no_gauge, moves));
  ASSERT_GT(figure.n, 20) << "the vital figure";
  ASSERT_GT(gauge.n, 20) << "the vital gauge";
  EXPECT_GE(figure.x0, (590 - 26) * kx - 3);
  EXPECT_LE(figure.x1, (590 + 16) * kx + 3);
  EXPECT_GE(figure.y0, 402 * ky - 3);
  EXPECT_LE(figure.y1, (402 + 16) * ky + 3);
  EXPECT_TRUE(figure.meets(gauge)) << "the figure (" << figure.x0 << ", " << figure.y0 << ")-(" << figure.x1
                                   << ", " << figure.y1 << ") on its gauge (" << gauge.x0 << ", " << gauge.y0
                                   << ")-(" << gauge.x1 << ", " << gauge.y1 << ")";
}

// The hit flash (red) and a screen fade (magenta) over the whole screen.
void check_fills() {
  SCOPED_TRACE("hit flash and fade");
  Player* p = get_player(-1);
  ASSERT_NE(p, nullptr);
  p->damage_dir = PLY_DMG_DIR_FLASH;
  p->damage_alpha = 1.0f;
  const Picture flash = redraw("hit-flash");
  p->damage_dir = PLY_DMG_DIR_NONE;
  p->damage_alpha = 0;
  EXPECT_GT(grid_share(flash, 0, 0, flash.w, flash.h,
                       [](const unsigned char* c) { return c[0] > 200 && c[1] < 80 && c[2] < 80; }),
            0.8f)
      << "the flash";
  set_filter_simple_fade(0xFFFF00FFu, 0xFFFF00FFu, 2, 8);
  PlayHarness::run(1);
  const Picture fade = redraw("fade");
  EXPECT_GT(grid_share(fade, 0, 0, fade.w, fade.h,
                       [](const unsigned char* c) { return c[0] > 200 && c[1] < 60 && c[2] > 200; }),
            0.95f)
      << "the fade";
  PlayHarness::run(3);
}

bool caption_shown() {
  const CaptionWork* w = get_caption_work();
  return w && w->stat == CAPTION_STAT_SHOW;
}

// A caption's text centred on the screen's centre column, at its offset
// from the centre.
void check_caption() {
  SCOPED_TRACE("caption");
  CaptionWork* w = get_caption_work();
  ASSERT_TRUE(w && w->stat == CAPTION_STAT_SHOW);
  const NoEffects still;
  const Picture with = redraw("caption");
  const std::vector<bool> moves = moving(with, redraw());
  w->stat = CAPTION_STAT_OPENING;  // the window without its text
  const Picture without = redraw();
  w->stat = CAPTION_STAT_SHOW;
  const Box text = box_where(with.w, with.h, item_of(with, without, moves));
  ASSERT_GT(text.n, 50) << "the caption's words";
  const float oy = w->flag.offset ? w->offset.y : w->offset_default.y;
  EXPECT_NEAR(text.cx(), with.w / 2.0f, with.w / 40.0f);
  EXPECT_NEAR(text.y0, sy(frame_h() / 2 + oy), 10);
}

// The placement editor over the paused stage: its words (debug text) on the
// boxes it queues behind them.
void check_editor() {
  SCOPED_TRACE("placement editor");
  ASSERT_TRUE(eneset_editor().es.open);
  const THD editor = find_task_uid(fourcc("ENST"));
  ASSERT_TRUE(editor);
  const NoEffects still;
  const Picture all = redraw("editor");
  const std::vector<bool> moves = moving(all, redraw());
  clr_debug_flag(DBGF_DISPLAY);  // the boxes without the words
  const Picture boxes = redraw();
  set_debug_flag(DBGF_DISPLAY);
  sleep_task(editor, 1 << 20);  // neither
  const Picture none = redraw();
  awake_task(editor);
  const auto box = item_of(boxes, none, moves);
  const auto word = item_of(all, boxes, moves);
  const Box area = box_where(all.w, all.h, box);
  ASSERT_GT(area.n, 500) << "the editor's boxes";
  int words = 0, on = 0;
  for (int y = area.y0; y <= area.y1; ++y)
    for (int x = area.x0; x <= area.x1; ++x)
      if (word(x, y)) {
        ++words;
        on += box(x, y) ? 1 : 0;
      }
  ASSERT_GT(words, 40) << "the editor's words";
  EXPECT_GT(float(on) / float(words), 0.9f) << on << " of " << words << " word pixels on their boxes";
}

// The test menu's title and its footer centred on the screen's centre
// column, the footer inside the screen near its bottom.
void check_test_menu() {
  SCOPED_TRACE("test menu");
  const Picture p = redraw("test-menu");
  const auto text = [&](int x, int y) { return lit(p.at(x, y)); };
  // Above the items (from row 10).
  const Box title = box_where(p.w, int(sy(7 * 12)), text);
  Box footer;
  for (int y = p.h * 80 / 100; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x)
      if (text(x, y)) footer.add(x, y);
  ASSERT_GT(title.n, 50) << "the title";
  ASSERT_GT(footer.n, 50) << "the footer";
  EXPECT_NEAR(title.cx(), p.w / 2.0f, p.w / 50.0f);
  EXPECT_NEAR(footer.cx(), p.w / 2.0f, p.w / 50.0f);
  EXPECT_LT(footer.y1, p.h - 2);
}

class ScreenScale : public ::testing::Test {
 protected:
  void start(const Mode& m, bool test_menu) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
    mode = &m;
    std::vector<std::string> options = m.options;
    if (test_menu) options.push_back("-t");
    ASSERT_TRUE(PlayHarness::start_on_data_set(KZR_BUILD_DIR, options));
    PlayHarness::set_freeplay(true);
  }
  static void run(const PlayScript& s) {
    std::string failure;
    ASSERT_TRUE(s.run(&failure)) << failure;
  }
  // Power-on into the first stage's flight.
  void game(const Mode& m) {
    start(m, false);
    if (IsSkipped() || HasFatalFailure()) return;
    PlayScript s;
    s.frames(2).until_main_mode(MM_WARNING, 1200).frames(30).call(check_warning);
    s.until_main_mode(MM_ORVALOGO, 700).until(movie_on_screen, 600, "the movie's first frames, unfaded");
    s.call(check_movie);
    s.while_movie_plays().until_main_mode(MM_TITLE, 400).frames(200);
    s.jvs_switch(0, 0x80, 0).frames(3).jvs_switch(0, 0, 0);
    s.until_main_mode(MM_GAME, 60).until_game_step(GAME_MODE_WARNING, 60).frames(90).call(check_seat_warning);
    s.until_game_step(GAME_MODE_SELECT, 1200)
        .until(
            [] {
              const MachineSelectWork* w = get_machine_select_work();
              return w && (w->flag & SEL_FLAG_INPUT);
            },
            300, "aircraft select input");
    s.press(GLUT_KEY_F1, 3).until_game_step(GAME_MODE_LOOP, 2400);
    s.until(full_letterbox, 600, "the take-off scene's letterbox").call(check_cutscene);
    // START skips the take-off and launch scenes.
    for (int i = 0; i < 20; ++i) s.press(GLUT_KEY_F1, 3).frames(27);
    s.until(playing, 2400, "play").frames(60).call(check_cockpit).call(check_fills);
    s.call([] { set_caption_index(644, 600); })
        .until(caption_shown, 120, "the caption's text")
        .call(check_caption);
    s.call([] {
      entry_task_eneset();
      eneset_set_enable(true);
      set_debug_flag(DBGF_DISPLAY);
    });
    s.key('p', true)
        .frames(2)
        .key('p', false)
        .until([] { return eneset_editor().es.open; }, 30, "the editor");
    s.frames(5).call(check_editor);
    s.call([] {
      eneset_set_enable(false);
      clr_debug_flag(DBGF_DISPLAY);
    });
    run(s);
  }
  // A process started in test mode.
  void test_menu(const Mode& m) {
    start(m, true);
    if (IsSkipped() || HasFatalFailure()) return;
    PlayScript s;
    s.until(is_test_mode_active, 1200, "the test menu").frames(30).call(check_test_menu);
    run(s);
  }
};

TEST_F(ScreenScale, GameAt1280x720Corrected) { game(kModes[0]); }
TEST_F(ScreenScale, GameAt1280x720) { game(kModes[1]); }
TEST_F(ScreenScale, GameAt1920x1080) { game(kModes[2]); }
TEST_F(ScreenScale, TestMenuAt1280x720Corrected) { test_menu(kModes[0]); }
TEST_F(ScreenScale, TestMenuAt1280x720) { test_menu(kModes[1]); }
TEST_F(ScreenScale, TestMenuAt1920x1080) { test_menu(kModes[2]); }

}  // namespace
