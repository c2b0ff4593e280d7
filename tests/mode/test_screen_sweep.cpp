// Every screen of the cabinet cycle as a player meets it, at 1920 x 1080 (the
// layout base), at 1280 x 720, at 1280 x 720 with the screen correction
// (-sc) and at 320 x 240 (-qvga, smaller than the raster), each kept as a
// picture under build/test/shots/sweep/ and checked for where its items are
// drawn and that its words stand out from what is behind them. Two games a
// mode: power-on, the warning, the maker logo (its movie cut short), the
// title, the attract's ranking, how to play and demo (the gun skips each step
// once it is seen), a game from the seat warning through a stage (its
// take-off, flight, a caption, the placement editor over it), its result,
// the placement chain's last stage (a continue there with a coin), the
// landing, name entry, ranking and game over (THE END); a second game given
// up at its continue (GAME OVER), where the base's middle is on the screen;
// then the test menu of a process started with -t.
//
// Where things stand: with the correction every 2D item is laid out on the
// 1920 x 1080 layout base and scaled to the screen exactly once; without it
// each is laid out on the screen itself, so a layout stands one to one (at
// 1280 x 720 the base runs past the edges); what the screens place on the
// 640 x 480 raster takes the raster's share of the frame; full-screen fills,
// pictures and movies cover the screen at every mode. Where a check needs to
// tell one item from what is behind it, the state is drawn again, nothing
// advanced, with and without the item.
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

#include "cabinet/test.h"
#include "camera/camera.h"
#include "camera/coord.h"
#include "core/debug.h"
#include "core/screen.h"
#include "core/task.h"
#include "debug/eneset.h"
#include "debug/eneset_editor.h"
#include "enemy/enemy.h"
#include "enemy/enemy_damage.h"
#include "enemy/enemy_query.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/link_peer.h"
#include "fixtures/play_harness.h"
#include "fixtures/play_script.h"
#include "fixtures/process.h"
#include "fixtures/sprite_builder.h"
#include "mode/adv.h"
#include "mode/game.h"
#include "mode/game_screen.h"
#include "mode/information.h"
#include "mode/mode.h"
#include "mode/name_entry.h"
#include "mode/observer.h"
#include "mode/ranking.h"
#include "mode/result.h"
#include "mode/select.h"
#include "player/cockpit.h"
#include "player/player.h"
#include "player/player_damage.h"
#include "player/score.h"
#include "player/score_task.h"
#include "player/sight.h"
#include "render/filter.h"
#include "render/graphics.h"
#include "render/sprite.h"
#include "scene/autoscene.h"
#include "scene/caption.h"
#include "scene/event.h"
#include "scene/event_sub.h"
#include "sound/movie.h"

namespace {

using fixtures::PlayHarness;
using fixtures::PlayScript;

std::string shot_dir() { return std::string(KZR_BUILD_DIR) + "/shots/sweep"; }

// A drawn frame; (x, y) from the top left, clamped to the frame.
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
bool black(const unsigned char* p) { return std::max({p[0], p[1], p[2]}) < 30; }
bool white(const unsigned char* p) { return std::min({p[0], p[1], p[2]}) > 235; }
// The layouts' dark-blue panel (and the sky of their backgrounds).
bool bluish(const unsigned char* p) { return p[2] > p[0] + 35 && p[2] > p[1] + 20 && p[0] < 100; }
bool reddish(const unsigned char* p) { return p[0] > p[1] + 60 && p[0] > p[2] + 60; }

// The box round the pixels that pass a test.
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
// Over a region of the screen: a test of a pixel's colour, or of its place.
template <class P>
Box box_of(const Frame& f, int rx0, int ry0, int rx1, int ry1, P pred) {
  Box b;
  for (int y = std::max(0, ry0); y < std::min(f.h, ry1); ++y)
    for (int x = std::max(0, rx0); x < std::min(f.w, rx1); ++x)
      if (pred(f.at(x, y))) b.add(x, y);
  return b;
}
template <class P>
Box box_where(int w, int h, P pred) {
  Box b;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (pred(x, y)) b.add(x, y);
  return b;
}
// The share of a grid of points over a region that pass a test.
template <class P>
float grid_share(const Frame& f, int x0, int y0, int x1, int y1, P pred) {
  int n = 0, in = 0;
  for (int j = 0; j < 12; ++j)
    for (int i = 0; i < 16; ++i) {
      const int x = x0 + (x1 - x0) * (2 * i + 1) / 32, y = y0 + (y1 - y0) * (2 * j + 1) / 24;
      ++n;
      in += pred(f.at(x, y)) ? 1 : 0;
    }
  return float(in) / float(n);
}

// Where the mode puts things: a point of the layout base, of the raster.
struct Place {
  bool corrected = false;
  float lx = 1, ly = 1;  // layout base to screen
  float rx = 1, ry = 1;  // raster to screen
  int w = 0, h = 0;
  int bx(float x) const { return int(x * lx); }
  int by(float y) const { return int(y * ly); }
  // Layouts and the raster share the frame (the correction, or the base's own size).
  bool agree() const { return std::fabs(lx * 3 - rx) < 0.01f; }
  // The frame 2D is laid out in: the layout base with the correction, the screen without.
  float frame_h() const { return corrected ? 1080.0f : float(h); }
  float sy(float y) const { return y * float(h) / frame_h(); }
  // A screen smaller than the raster (320 x 240): the layout base's middle
  // and its right half lie past it.
  bool small() const { return h < 480; }
};
Place place;

// The pictures of the running mode: the screens numbered in the cycle's
// order, the drawings of a state again under the state's name.
std::string tag;
int shots = 0;
std::string shot_path(const std::string& name, bool numbered) {
  char n[16] = "";
  if (numbered) std::snprintf(n, sizeof n, "%02d-", ++shots);
  return shot_dir() + "/" + tag + "-" + n + name + ".bmp";
}

Frame drawn_frame() {
  Frame f;
  f.px = fixtures::frame_pixels();
  f.w = int(get_screen_width());
  f.h = int(get_screen_height());
  return f;
}
// The state as it is drawn again, nothing advanced (the control pass
// empties the sprite queue, so the drawing does here); kept under name.
// What `under` queues first is drawn with it.
Frame redraw(const std::string& name = "", void (*under)() = nullptr) {
  reset_sprite();
  if (under) under();
  draw_frame();
  glFinish();
  Frame f = drawn_frame();
  if (!name.empty()) fixtures::write_bmp(shot_path(name, false), f.px, f.w, f.h);
  return f;
}

int change(const unsigned char* a, const unsigned char* b) {
  return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}
// What moves on its own: the pixels two drawings of one state do not agree on.
std::vector<bool> moving(const Frame& a, const Frame& again) {
  std::vector<bool> m(size_t(a.w) * size_t(a.h));
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x)
      m[size_t(y) * size_t(a.w) + size_t(x)] = change(a.at(x, y), again.at(x, y)) > 8;
  return m;
}
// The pixels one item's drawing changed: with differs from without there,
// and nothing moves there on its own.
auto item_of(const Frame& with, const Frame& without, const std::vector<bool>& moves) {
  return [&with, &without, &moves](int x, int y) {
    return change(with.at(x, y), without.at(x, y)) > 24 && !moves[size_t(y) * size_t(with.w) + size_t(x)];
  };
}
// Where nothing moves on its own (a still drawing, its effects left out).
std::vector<bool> nothing_moves(const Frame& f) {
  return std::vector<bool>(size_t(f.w) * size_t(f.h), false);
}
// The mean lightness over a region.
int mean_lum(const Frame& f, int x0, int y0, int x1, int y1) {
  long sum = 0, n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x, ++n) sum += lum(f.at(x, y));
  return n ? int(sum / n) : 0;
}
std::string box_text(const Box& b) {
  return "(" + std::to_string(b.x0) + ", " + std::to_string(b.y0) + ")-(" + std::to_string(b.x1) + ", " +
         std::to_string(b.y1) + ")";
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

// The light strokes inside a box of the screen, and the dark round them.
struct Strokes {
  Box light, shade;
};
Strokes strokes_in(const Frame& f, int x0, int y0, int x1, int y1) {
  Strokes s;
  s.light = box_of(f, x0, y0, x1, y1, bright);
  const Box& l = s.light;
  s.shade = box_of(f, l.x0 - 3, l.y0 - 3, l.x1 + 4, l.y1 + 4, dark);
  return s;
}

// Words centred near (cx, cy) of the screen inside a box of half sizes
// (hw, hh): their light strokes with dark round them (the words read on any
// background), centred where they belong, inside the screen.
void expect_words(const Frame& f, const char* what, float cx, float cy, float hw, float hh) {
  SCOPED_TRACE(what);
  const int x0 = int(cx - hw), y0 = int(cy - hh), x1 = int(cx + hw), y1 = int(cy + hh);
  const Strokes st = strokes_in(f, x0, y0, x1, y1);
  const Box& light = st.light;
  ASSERT_GT(light.n, 30) << "the words' strokes near (" << cx << ", " << cy << ")";
  EXPECT_GT(st.shade.n, light.n / 4)
      << "dark round the light strokes: the words stand out from what is behind";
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
// A fill over the whole screen: its four corners, its centre and a grid over it alike.
void expect_fill(const Frame& f, const char* what, bool (*pred)(const unsigned char*)) {
  SCOPED_TRACE(what);
  for (int y : {f.h / 8, f.h / 2, f.h - f.h / 8})
    for (int x : {f.w / 8, f.w / 2, f.w - f.w / 8}) {
      const unsigned char* p = f.at(x, y);
      EXPECT_TRUE(pred(p)) << "the fill at (" << x << ", " << y << "): " << int(p[0]) << ", " << int(p[1])
                           << ", " << int(p[2]);
    }
  EXPECT_GT(grid_share(f, 0, 0, f.w, f.h, pred), 0.8f) << "the fill over the screen";
}

// The credit line (raster row 456) and the sign above it (438), centred.
void expect_credit_line(const Frame& f, float dy = 0) {
  expect_words(f, "the credit line", f.w / 2.0f, (456 + dy + 12) * place.ry, 220 * place.lx,
               14 * place.ly + 4);
}

// ---- the screens' own checks -------------------------------------------------

void check_startup(const Frame& f) {
  SCOPED_TRACE("start-up");
  // Font 2's 16-pixel glyphs in the top left corner, at the mode's size:
  // light over the start-up's grey (scaled down, a stroke is no longer pure white).
  const auto light = [](const unsigned char* p) { return lum(p) > 200; };
  const Box t = box_of(f, 0, 0, f.w / 2, f.h / 4, light);
  ASSERT_GT(t.n, 20) << "SYSTEM STARTUP";
  EXPECT_LT(t.x0, 40 * place.lx);
  EXPECT_LT(t.y0, 60 * place.ly);
  // Its first line (once the resident data is in, "COMPLETE." follows below).
  int y1 = t.y0;
  while (y1 + 1 < f.h / 4 && box_of(f, t.x0, y1 + 1, t.x1 + 1, y1 + 2, light).n > 0) ++y1;
  EXPECT_LT(y1 - t.y0, 20 * place.ly) << "one line of 16-pixel glyphs at the mode's size";
  EXPECT_GT(y1 - t.y0, 8 * place.ly);
}
// The placeholder warning picture, a white frame round its words on black,
// stretched over the whole screen.
void check_warning(const Frame& f) {
  SCOPED_TRACE("warning picture");
  const Box frame = box_of(f, 0, 0, f.w, f.h, white);
  ASSERT_GT(frame.n, 1000) << "the picture's frame";
  EXPECT_GT(frame.x1 - frame.x0, f.w * 95 / 100) << "the frame spans the screen";
  EXPECT_GT(frame.y1 - frame.y0, f.h * 93 / 100);
  EXPECT_NEAR(frame.cx(), f.w / 2.0f, f.w / 50.0f);
  EXPECT_NEAR(frame.cy(), f.h / 2.0f, f.h / 50.0f);
  for (const int x : {2, f.w - 3})
    for (const int y : {2, f.h - 3})
      EXPECT_TRUE(black(f.at(x, y))) << "the picture's corner at " << x << ", " << y;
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
void check_movie(const Frame& f) {
  SCOPED_TRACE("logo movie");
  const auto bar = [&](int i, int y) {
    const unsigned char* c = f.at(f.w * (2 * i + 1) / 16, y);
    const bool r = c[0] > 150, g = c[1] > 150, b = c[2] > 150;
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
        return c[0] < 60 && c[1] < 60 && c[2] < 60;
    }
  };
  for (const int y : {f.h / 16, f.h / 2, f.h * 3 / 5})
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(bar(i, y)) << "bar " << i << " at row " << y;
  EXPECT_TRUE(bar(0, f.h - 3)) << "the first bar down to the bottom";
  EXPECT_TRUE(bar(7, f.h / 2) && lum(f.at(f.w - 8, f.h / 2)) < 40) << "the last bar at the right edge";
}
void check_logo(const Frame& f) {
  SCOPED_TRACE("logo");
  expect_layout_words(f, "the notice", 960, 540, 400, 60);
  expect_credit_line(f);
}
// Debug text over the logo's pale background: the text's light strokes with
// dark round them, and the screen pale behind them.
void check_debug_text_over_pale() {
  SCOPED_TRACE("debug text over a pale screen");
  set_debug_flag(DBGF_DISPLAY);
  const Frame without = redraw();
  db_lprintf(4, 4, "DEBUG TEXT 0123");
  const Frame with = redraw("debug-text");
  clr_debug_flag(DBGF_DISPLAY);
  const Box text = box_where(with.w, with.h, item_of(with, without, nothing_moves(with)));
  ASSERT_GT(text.n, 50) << "the debug text";
  EXPECT_GT(mean_lum(without, text.x0, text.y0, text.x1 + 1, text.y1 + 1), 200) << "pale behind the text";
  const Strokes st = strokes_in(with, text.x0, text.y0, text.x1 + 1, text.y1 + 1);
  ASSERT_GT(st.light.n, 30) << "the text's strokes";
  EXPECT_GT(st.shade.n, st.light.n / 4)
      << "dark round the light strokes: the text stands out from the screen";
}
// Rows of debug text a cell apart, as the debug menu prints its items: each
// row's letters and the dark ring round them inside the row's own band of
// the cell grid (none in the next row's), and its letters drawn whole: the
// three bars of an E three lines of white. Every other row at a time, so a
// pixel that changes belongs to one row.
void check_debug_rows() {
  SCOPED_TRACE("debug text rows");
  static const char* const kRows[] = {"[ DEBUG MODE MENU ]", "> OBJ TEST", "  EFC TEST", "EEEE SND TEST",
                                      "  EXIT"};
  const int rows = int(sizeof kRows / sizeof kRows[0]), first = 4, e_row = 3;
  const float cell = 12 * place.ly, top = first * cell;
  set_debug_flag(DBGF_DISPLAY);
  const Frame without = redraw();
  for (int parity = 0; parity < 2; ++parity) {
    for (int k = parity; k < rows; k += 2) db_lprintf(4, float(first + k), "%s", kRows[k]);
    const Frame with = redraw(parity ? "debug-rows-odd" : "debug-rows-even");
    const std::vector<bool> still = nothing_moves(with);
    const auto changed = item_of(with, without, still);
    // The ring darkens the pale screen; the white letters barely lighten it.
    const auto drawn = [&](int x, int y) {
      return changed(x, y) || (bright(with.at(x, y)) && !bright(without.at(x, y)));
    };
    std::vector<int> lit(static_cast<size_t>(rows), 0);
    int astray = 0, first_astray = -1;
    for (int y = 0; y < with.h; ++y)
      for (int x = 0; x < with.w; ++x) {
        if (!drawn(x, y)) continue;
        const int band = int(std::floor((float(y) - top) / cell));
        if (band < 0 || band >= rows || band % 2 != parity) {
          if (!astray++) first_astray = y;
          continue;
        }
        lit[size_t(band)] += bright(with.at(x, y)) ? 1 : 0;
      }
    EXPECT_EQ(astray, 0) << "pixels of the rows outside their own bands, the first at y " << first_astray
                         << " (rows from " << top << ", " << cell << " apart)";
    for (int k = parity; k < rows; k += 2) EXPECT_GT(lit[size_t(k)], 20) << "the letters of row " << k;
    if (e_row % 2 != parity) continue;
    // The first E's cell: its rows that hold a bar (three white pixels or more), in runs.
    const int x0 = place.bx(4 * 12), x1 = place.bx(5 * 12), y0 = int(top + e_row * cell);
    int bars = 0;
    bool in_bar = false;
    for (int y = y0; y < int(y0 + cell); ++y) {
      int n = 0;
      for (int x = x0; x < x1; ++x) n += bright(with.at(x, y)) ? 1 : 0;
      if (n >= 3 && !in_bar) ++bars;
      in_bar = n >= 3;
    }
    EXPECT_EQ(bars, 3) << "the three bars of an E, each a line of white";
  }
  clr_debug_flag(DBGF_DISPLAY);
}
void check_title(const Frame& f) {
  SCOPED_TRACE("title");
  // Its sky comes down from the top: the base's top corners are sky.
  for (int x : {2, std::min(f.w, place.bx(1920)) - 2})
    EXPECT_TRUE(bluish(f.at(x, 2))) << "the sky at (" << x << ", 2)";
  expect_credit_line(f);
}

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
    if (sign && r.trans.y < 4 * 69 + 1) {
      EXPECT_LT(row.y1, 438 * place.ry) << "the row clear of the press-start sign";
    }
  }
  EXPECT_EQ(rows, 5);
}
// Before the attract's board scrolls, its fifth row stands whole above the
// press-start sign. The sign is told by the drawing without it.
void check_ranking_above_sign() {
  SCOPED_TRACE("the fifth row and the sign");
  RankingWork* w = get_ranking_work();
  ASSERT_NE(w, nullptr);
  RankBase& r = w->base[4];
  ASSERT_TRUE(r.flags & RANKB_OPEN);
  ASSERT_EQ(w->trans_y, 0.0f) << "the board still";
  ASSERT_EQ(ranking_fade_in(r.base_aetblk.aeth.get_frame()), 1.0f) << "the row shown whole";
  if (!place.agree()) return;  // the plates are the base's, the rows and the sign the raster's
  InformationWork* info = const_cast<InformationWork*>(get_information_work());
  ASSERT_NE(info, nullptr);
  const InformationWork keep = *info;
  info->disp_timer = 22;  // the sign's pulse at its height
  const NoEffects still;
  const Frame all = redraw("attract-ranking-sign");
  const ResultNumPut* puts = nullptr;
  const int n = get_result_num_puts(&puts);  // the rows' figures, as the board put them
  const std::vector<bool> moves = nothing_moves(all);
  info->credit_disable = 2;
  const Frame no_sign = redraw();
  *info = keep;
  const Box sign = box_where(all.w, all.h, item_of(all, no_sign, moves));
  ASSERT_GT(sign.n, 50) << "the sign";
  // The row to its plate's white frame along the bottom (beside the lines,
  // which are centred) or its figures' cells, whichever ends lower.
  int bottom = -1;
  for (const ResultNumPut* d = puts; d < puts + n; ++d)
    if (d->y >= r.trans.y + 100) bottom = std::max(bottom, int((d->y + 16) * place.ry));
  ASSERT_GT(bottom, 0) << "the fifth row's figures";
  for (int y = int((r.trans.y + 140) * place.ry); y < no_sign.h; ++y)
    if (white(no_sign.at(int(100 * place.rx), y)) && white(no_sign.at(int(540 * place.rx), y)))
      bottom = std::max(bottom, y);
  EXPECT_GT(sign.y0, bottom) << "the sign below the row (the row to " << bottom << ")";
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
void check_demo(const Frame& f) {
  SCOPED_TRACE("demo");
  expect_layout_words(f, "DEMO PLAY", 960, 160, 200);
}
// The seat warning's panel (its white frame and words) round the layout
// base's centre: inside the screen with the correction; without it the
// base is drawn one to one, so at 1280 x 720 the panel runs past the right
// edge.
void check_seat_warning(const Frame& f) {
  SCOPED_TRACE("seat warning");
  expect_background_fills(f, "the background");
  expect_layout_words(f, "its words", 960, 540, 560, 160);
  // Above the credit line's row.
  const Box panel = box_of(f, 0, 0, f.w, f.h * 85 / 100,
                           [](const unsigned char* p) { return p[0] > 245 && p[1] > 245 && p[2] > 245; });
  if (place.small()) return;
  ASSERT_GT(panel.n, 1000) << "the panel's frame and words";
  if (place.corrected || f.w == 1920) {
    EXPECT_NEAR(panel.cx(), place.bx(960), 20);
    EXPECT_NEAR(panel.cy(), place.by(540), 20);
    EXPECT_GT(panel.x0, 0) << "inside the screen";
    EXPECT_LT(panel.x1, f.w - 1);
    EXPECT_LT(panel.y1, f.h * 85 / 100 - 1);
  } else {
    EXPECT_GE(panel.x1, f.w - 2) << "past the right edge";
  }
}
void check_playmode(const Frame& f) {
  SCOPED_TRACE("play-mode select");
  expect_background_fills(f, "the background");
  expect_layout_words(f, "play-mode menu", 960, 560, 280, 130);
}
void check_select(const Frame& f) {
  SCOPED_TRACE("aircraft select");
  expect_background_fills(f, "the background");
  expect_layout_words(f, "the prompt", 960, 110, 400);
  expect_layout_words(f, "the machine's name", 960, 900, 400);
}
void check_hangar(const Frame& f) {
  SCOPED_TRACE("hangar");
  expect_background_fills(f, "the background");
  expect_layout_words(f, "the machine's name", 480, 800, 340);
  expect_layout_words(f, "the prompt", 960, 990, 340);
}
void check_fade(const Frame& f) {
  // The hangar's fade to white, half-way: the same over the whole screen.
  SCOPED_TRACE("fade");
  const int a = lum(f.at(f.w / 8, f.h / 8)), b = lum(f.at(f.w - f.w / 16, f.h - f.h / 16));
  EXPECT_GT(a, 180) << "the fade's white";
  EXPECT_GT(b, 180) << "the fade covers the bottom right as the top left";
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
  AS_FILTER& filter = a->filter[AS_FILTER_MAX - 1];
  const AS_FILTER keep = filter;
  filter = AS_FILTER{};
  filter.flag = 1;
  filter.type = 1;  // opaque white
  filter.duration = 60;
  const Frame f = redraw("cutscene-filter");
  filter = keep;
  const float d = (float(f.h) - float(f.w) / 1.85f) * 0.5f * a->vista_ratio;
  ASSERT_GT(d, 6) << "bars to look at";
  const int top = int(d / 2), bottom = f.h - 1 - int(d / 2);
  int bars = 0;
  for (int i = 0; i < 32; ++i) {
    const int x = (f.w - 1) * i / 31;
    bars += black(f.at(x, top)) && black(f.at(x, bottom));
  }
  EXPECT_EQ(bars, 32) << "both bars across the whole width";
  EXPECT_GT(grid_share(f, 0, int(d) + 2, f.w, f.h - int(d) - 2, white), 0.95f) << "the filter between them";
}
// The cut-scene's lock-on marker centred over the aircraft it marks (the
// scene's first track) where the scene's camera shows it on the screen: the
// marker is placed on the 2D frame, so it stands there only through the
// screen correction where there is one.
AS_TRACK* cutscene_marker() {
  AUTOSCN* a = get_autoscene_work();
  if (!a) return nullptr;
  for (AS_TRACK& t : a->tracks)
    if (t.kind == ASD_TRK_SPR2D) return &t;
  return nullptr;
}
bool cutscene_marker_shown() {
  const AS_TRACK* t = cutscene_marker();
  const AS_SPR2D* o = t ? as_track_spr2d(get_autoscene_work(), t->id) : nullptr;
  return o && (o->flag & AS_SPR2D_ACTIVE);
}
void check_cutscene_marker() {
  SCOPED_TRACE("cut-scene lock-on marker");
  AUTOSCN* a = get_autoscene_work();
  ASSERT_NE(a, nullptr);
  AS_TRACK* marker = cutscene_marker();
  ASSERT_TRUE(marker && cutscene_marker_shown()) << "the marker shown";
  Matrix4f root;
  ASSERT_TRUE(get_object_matrix(0, 0, &root));
  Vector3f r(-1, -1, 0);
  ASSERT_TRUE(push_camera(a->cam_id));
  calc_coord_world2raster(Vector3f(root.m03, root.m13, root.m23), &r);
  pop_camera();
  const NoEffects still;
  const Frame with = redraw("cutscene-marker");
  const std::vector<bool> moves = moving(with, redraw());
  marker->flag &= ~1;
  const Frame without = redraw();
  marker->flag |= 1;
  const Box spot = box_where(with.w, with.h, item_of(with, without, moves));
  ASSERT_GT(spot.n, 30) << "the marker's pixels";
  EXPECT_NEAR(spot.cx(), r.x, 4) << "the marker over " << box_text(spot) << ", the aircraft at " << r.x << ", " << r.y;
  EXPECT_NEAR(spot.cy(), r.y, 4) << "the marker over " << box_text(spot) << ", the aircraft at " << r.x << ", " << r.y;
}
// The take-off's letterbox bars, as deep as the screen's width makes them,
// across the whole width.
void check_take_off(const Frame& f) {
  SCOPED_TRACE("take-off");
  const AUTOSCN* a = get_autoscene_work();
  ASSERT_NE(a, nullptr);
  const float d = (float(f.h) - float(f.w) / 1.85f) * 0.5f * a->vista_ratio;
  for (int x : {2, f.w / 4, 3 * f.w / 4, f.w - 3}) {
    EXPECT_TRUE(black(f.at(x, int(d / 2)))) << "the top bar at x " << x;
    EXPECT_TRUE(black(f.at(x, f.h - 1 - int(d / 2)))) << "the bottom bar at x " << x;
  }
}

bool playing() { return is_obs_game_playable() && !is_autoscene_active(); }
void check_flight(const Frame& f) {
  SCOPED_TRACE("flight");
  // The cockpit's gauges stand at both sides of the screen.
  const Box left = box_of(f, 0, f.h / 5, f.w / 30, 4 * f.h / 5, bright);
  const Box right = box_of(f, f.w - f.w / 30, f.h / 5, f.w, 4 * f.h / 5, bright);
  EXPECT_GT(left.n, 100) << "the left gauge's frame";
  EXPECT_GT(right.n, 100) << "the right gauge's frame at the right edge";
}
// The cockpit's vital figure at its point of the raster (right-aligned at
// 590, its digits 16 high from 402) at the raster's share of the screen,
// beside the vital gauge's bar on its row, clear of it when full.
void check_cockpit() {
  SCOPED_TRACE("cockpit");
  Player* p = get_player(-1);
  ASSERT_NE(p, nullptr);
  p->vital = p->vital_disp = p->vital_max;
  p->info2d[PLY_INFO_VITAL].aeth.set_frame(100);
  for (PlayerInfo2D& s : p->info2d) s.level = 1;
  const NoEffects still;
  const Frame all = redraw("cockpit");
  const std::vector<bool> moves = moving(all, redraw());
  p->info_dis_level = 1;  // the layouts without the sprites
  const Frame layouts = redraw();
  p->info2d[PLY_INFO_VITAL].level = 0;  // and without the vital gauge
  const Frame no_gauge = redraw();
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
  const std::string boxes = "the figure " + box_text(figure) + ", its gauge " + box_text(gauge);
  EXPECT_TRUE(figure.y0 <= gauge.y1 && gauge.y0 <= figure.y1) << "on its gauge's row: " << boxes;
  EXPECT_GT(figure.x0, gauge.x1 + 2) << "right of its full gauge, apart: " << boxes;
  EXPECT_LT(figure.x0, gauge.x1 + 30 * kx) << "beside it: " << boxes;
}

// The first stage's mission (its ground targets) counting.
EvtLEK* counting_mission() {
  Evt* e = get_evt(find_EvtHd(EVT_TYPE_LAND_EMY_KILL));
  return e && e->step == EVT_STEP_CTRL && e->work ? static_cast<EvtLEK*>(e->work) : nullptr;
}
// What one item drew inside a box: light strokes with dark round them, so
// that it reads over the sea and the skies, pale or dark.
template <class Item>
void expect_ringed(const Frame& with, const Box& b, Item item) {
  int light = 0, ring = 0;
  for (int py = b.y0; py <= b.y1; ++py)
    for (int px = b.x0; px <= b.x1; ++px) {
      if (!item(px, py)) continue;
      light += lum(with.at(px, py)) > 180;
      ring += dark(with.at(px, py));
    }
  EXPECT_GT(light, 30) << "the light strokes";
  EXPECT_GT(ring, light / 3) << "dark round the light strokes: it stands out from what is behind";
}
// The mission's counter, shown whole: the count right-aligned before raster
// (374, 446) at the raster's share of the screen, the slash and the quota
// after it, in the score's digits (16 apart and 28 high on the layout base);
// light strokes with dark round them, so that it reads over the sea and the
// sky. It is told by the drawing with the mission out of its counting step.
// On a screen smaller than the raster the digits do not fit there: inside
// the screen and off the cockpit's plate (and its other sprites) they stand
// near it.
void check_mission_counter() {
  SCOPED_TRACE("mission counter");
  Evt* e = get_evt(find_EvtHd(EVT_TYPE_LAND_EMY_KILL));
  EvtLEK* w = counting_mission();
  ASSERT_NE(w, nullptr) << "the mission counting";
  Player* p = get_player(-1);
  ASSERT_NE(p, nullptr);
  const NoEffects still;
  w->alpha = 1;
  const Frame with = redraw("mission-counter");
  e->step = EVT_STEP_START;
  const Frame without = redraw();
  p->info_dis_level = 1;  // and without the cockpit's sprites
  const Frame bare = redraw();
  p->info_dis_level = 0;
  e->step = EVT_STEP_CTRL;
  w->alpha = 1;
  const float x = 374 * place.rx, y = 446 * place.ry, feed = 16 * place.lx, high = 28 * place.ly;
  const int digits = w->kill < 10 ? 1 : 2;
  const std::vector<bool> moves = nothing_moves(with);
  const auto item = item_of(with, without, moves);
  const auto cockpit = item_of(without, bare, moves);
  const Box b = box_where(with.w, with.h, [&](int px, int py) {
    return std::fabs(float(px) - x) < 6 * feed && std::fabs(float(py) - y) < 3 * high && item(px, py);
  });
  ASSERT_GT(b.n, 50) << "drawn near (" << x << ", " << y << ")";
  const std::string at = "drawn over " + box_text(b);
  EXPECT_GT(b.y1 - b.y0, high * 0.7f) << "as high as the score's digits, inside the screen: " << at;
  EXPECT_LT(b.y1, with.h - 1) << "above the screen's bottom edge: " << at;
  const Box on = box_where(with.w, with.h, [&](int px, int py) { return item(px, py) && cockpit(px, py); });
  EXPECT_EQ(on.n, 0) << "counter pixels on the cockpit's plate or figures at " << box_text(on) << "; " << at;
  if (place.h >= 480) {  // at the raster's point
    EXPECT_GE(b.x0, x - digits * feed - 3) << at;
    EXPECT_LT(b.x0, x - feed / 2) << "the count before the point: " << at;
    EXPECT_GT(b.x1, x + 2.5f * feed) << "the quota after the slash: " << at;
    EXPECT_LE(b.x1, x + 3 * feed + 3) << at;
    EXPECT_GE(b.y0, y - 3) << at;
    EXPECT_LE(b.y1, y + high + 3) << at;
  }
  expect_ringed(with, b, item);
}

// The cockpit's figures over stage 1's pale sky: the score and the stage
// label at the top of the 2D frame with every star lit between them, apart
// from both, and the vital figure and the lives (a figure from four lives
// on) on the raster. The sky is light behind each, and each stands out from
// it: light strokes with dark round them.
void check_cockpit_over_sky() {
  SCOPED_TRACE("cockpit over the sky");
  Player* p = get_player(-1);
  ASSERT_NE(p, nullptr);
  const int remains = p->remains;
  p->remains = 5;  // the icon, the cross and 4
  const NoEffects still;
  const Frame all = redraw("cockpit-sky");
  p->info_dis_level = 1;  // the figures, the stars and the cockpit's layouts hidden
  const Frame sky = redraw();
  p->info_dis_level = 0;
  p->remains = remains;
  const std::vector<bool> moves = nothing_moves(all);
  const auto shown = item_of(all, sky, moves);
  const struct {
    const char* what;
    float x0, y0, x1, y1;
    bool raster;  // else on the 2D frame
  } kFigures[] = {
      {"the score", 77, 43, 77 + 7 * 16, 75, false},
      {"the stage label", 510, 43, 560, 75, false},
      {"the vital figure", 564, 402, 606, 418, true},
      {"the lives", 508, 425, 524, 441, true},
  };
  for (const auto& c : kFigures) {
    SCOPED_TRACE(c.what);
    const float kx = c.raster ? place.rx : place.lx, ky = c.raster ? place.ry : place.ly;
    const int x0 = int(c.x0 * kx), y0 = int(c.y0 * ky), x1 = int(c.x1 * kx) + 1, y1 = int(c.y1 * ky) + 1;
    if (x1 > all.w) continue;  // past a small screen's edge
    // Drawn at half size on a small screen: no stroke stays pure white.
    if (c.raster && place.small()) continue;
    EXPECT_GT(mean_lum(sky, x0, y0, x1, y1), 140) << "the pale sky behind";
    const Strokes st = strokes_in(all, x0, y0, x1, y1);
    ASSERT_GT(st.light.n, 10) << "the figure's strokes";
    EXPECT_GT(st.shade.n, st.light.n / 4)
        << "dark round the light strokes: the figure stands out from the sky";
  }
  // The stars (the placeholder's are cyan, as nothing else is there) lit
  // between the score and the label, and none over either.
  const auto star = [&](int x, int y) {
    const unsigned char* c = all.at(x, y);
    return shown(x, y) && c[0] < 110 && c[1] > 160 && c[2] > 210;
  };
  const int top = place.by(20), bottom = place.by(80);
  const auto stars_in = [&](int x0, int x1) {
    return box_where(all.w, all.h,
                     [&](int x, int y) { return x >= x0 && x < x1 && y >= top && y < bottom && star(x, y); })
        .n;
  };
  EXPECT_GT(stars_in(place.bx(77 + 7 * 16), place.bx(510)), 100)
      << "the stars lit between the score and the label";
  // Each ringed by dark, so that it reads over the pale sky.
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE("star " + std::to_string(i + 1));
    const int x0 = place.bx(240 + 36 * i - 2), x1 = place.bx(240 + 36 * i + 34);  // its layer's cell
    if (x1 > all.w) break;  // past a small screen's edge
    const Box st = box_where(all.w, all.h, [&](int x, int y) {
      return x >= x0 && x < x1 && y >= top && y < bottom && star(x, y);
    });
    ASSERT_GT(st.n, 10) << "the star";
    const Box ring = box_where(all.w, all.h, [&](int x, int y) {
      return x >= st.x0 - 3 && x <= st.x1 + 3 && y >= st.y0 - 3 && y <= st.y1 + 3 && shown(x, y) &&
             dark(all.at(x, y));
    });
    EXPECT_GT(ring.n, st.n / 3) << "dark round the star";
  }
  EXPECT_EQ(stars_in(place.bx(77), place.bx(77 + 7 * 16)), 0) << "no star over the score";
  EXPECT_EQ(stars_in(place.bx(510), place.bx(560)), 0) << "no star over the stage label";
}
// The enemies ahead of the camera that show no main target's marks.
std::vector<Enemy*> enemies_ahead() {
  std::vector<Enemy*> ahead;
  if (EnemyCtrl* ecw = get_enemy_ctrl(); ecw && ecw->list)
    for (Enemy& e : *ecw->list)
      if (e.pos2d.z < 0 && !e.info_aeth.is_active()) ahead.push_back(&e);
  return ahead;
}
// A lock-on sight of one lock over where the first enemy ahead is now.
SiHd lock_sight = 0;
void open_lock_sight() {
  const std::vector<Enemy*> ahead = enemies_ahead();
  if (ahead.empty()) return;
  lock_sight = set_sight_lockon(nullptr);
  update_sight_param(lock_sight, ahead[0]->pos, 1);
}

// What the flight draws over its world, in its places on a screen other
// than the layout base (at 1920 x 1080 the screen, the 2D frame and the base
// are one): one enemy shown as a main target, its arrow's and its label's
// bottom centres 10 and 25 raster rows above it; in KALDER mode another,
// not locked on, its KALDER mark centred 10 rows above it; a lock-on sight
// centred over its point of the world and the aim cursor centred where the
// player aims (the screen's centre moved by the aim). Each item is told by
// the drawing without it.
void check_marks_and_sight() {
  SCOPED_TRACE("enemy marks and the sight");
  if ((place.w == 1920 && place.h == 1080) || place.small()) {
    lock_sight = close_sight(lock_sight);
    return;
  }
  EnemyCtrl* ecw = get_enemy_ctrl();
  ASSERT_TRUE(ecw && ecw->list);
  const std::vector<Enemy*> ahead = enemies_ahead();
  ASSERT_GE(ahead.size(), 2u) << "two enemies ahead";
  Enemy& target = *ahead[0];
  Enemy& other = *ahead[1];
  const i32 keep_data_flag = target.data_flag;
  const auto keep_target_flag = target.flag, keep_other_flag = other.flag;
  target.data_flag |= ENE_ATTR_MAINTARGET;
  target.flag.event_icon = 1;
  target.flag.wait_event = 0;
  other.flag.lockon = 0;
  Player* p = get_player(-1);
  p->flag.kalder = 1;
  ctrl_enemy_information(ecw, &target);
  ctrl_enemy_information(ecw, &other);
  ASSERT_TRUE(target.info_aeth_visible) << "the main target's marks shown";
  ASSERT_TRUE(other.kdx_aeth.is_active() && other.kdx_aeth.get_opacity() > 0) << "the KALDER mark shown";
  const Sight* lock = get_sight(lock_sight);
  ASSERT_NE(lock, nullptr);
  Vector3f t, o, l;
  calc_coord_world2raster(target.pos, &t);
  calc_coord_world2raster(other.pos, &o);
  calc_coord_world2raster(lock->pos3d, &l);
  const struct {
    const char* what;
    AetHandle* h;
    float x, y;
    bool centred;  // else its bottom centre at (x, y)
  } kItems[] = {
      {"the main target's arrow", &target.info_aeth, t.x, t.y - 10 * place.ry, false},
      {"the main target's label", &target.info_font_aeth, t.x, t.y - 25 * place.ry, false},
      {"the KALDER mark", &other.kdx_aeth, o.x, o.y - 10 * place.ry, true},
      {"the lock-on sight", &const_cast<Sight*>(lock)->aeth, l.x, l.y, true},
      {"the aim cursor", &p->sight_aeth, place.w / 2.0f + p->aimx, place.h / 2.0f - p->aimy, true},
  };
  const NoEffects still;
  const Frame all = redraw("marks-and-sight");
  const std::vector<bool> moves = nothing_moves(all);
  for (const auto& c : kItems) {
    SCOPED_TRACE(c.what);
    c.h->set_opacity(0);
    const Frame without = redraw();
    c.h->set_opacity(1);
    const auto item = item_of(all, without, moves);
    const Box b = box_where(all.w, all.h, [&](int x, int y) {
      return std::fabs(float(x) - c.x) < 60 && std::fabs(float(y) - c.y) < 60 && item(x, y);
    });
    if (b.n <= 10) {
      ADD_FAILURE() << "not drawn near (" << c.x << ", " << c.y << ")";
      continue;
    }
    EXPECT_NEAR(b.cx(), c.x, 4) << "at its place across";
    EXPECT_NEAR(c.centred ? b.cy() : float(b.y1), c.y, 4) << "at its place down";
  }
  lock_sight = close_sight(lock_sight);
  p->flag.kalder = 0;
  for (AetHandle* h : {&target.info_aeth, &target.info_font_aeth, &other.kdx_aeth}) h->dest();
  target.data_flag = keep_data_flag;
  target.flag = keep_target_flag;
  target.info_aeth_visible = false;
  other.flag = keep_other_flag;
}
void check_hit_flash(const Frame& f) { expect_fill(f, "hit flash", reddish); }
// A screen fade (magenta) over the whole screen.
void check_screen_fade(const Frame& f) {
  expect_fill(f, "screen fade", [](const unsigned char* c) { return c[0] > 200 && c[1] < 60 && c[2] > 200; });
}

bool caption_shown() {
  const CaptionWork* w = get_caption_work();
  return w && w->stat == CAPTION_STAT_SHOW;
}
// A caption's text centred on the screen's centre column, at its offset
// from the centre, ringed in dark as the cockpit's figures are. (On a screen
// smaller than the raster the offset puts it past the top edge.)
void check_caption() {
  SCOPED_TRACE("caption");
  CaptionWork* w = get_caption_work();
  ASSERT_TRUE(w && w->stat == CAPTION_STAT_SHOW);
  if (place.small()) return;
  const NoEffects still;
  const Frame with = redraw("caption");
  const std::vector<bool> moves = moving(with, redraw());
  w->stat = CAPTION_STAT_OPENING;  // the window without its text
  const Frame without = redraw();
  w->stat = CAPTION_STAT_SHOW;
  const auto item = item_of(with, without, moves);
  const Box text = box_where(with.w, with.h, item);
  ASSERT_GT(text.n, 50) << "the caption's words";
  const float oy = w->flag.offset ? w->offset.y : w->offset_default.y;
  EXPECT_NEAR(text.cx(), with.w / 2.0f, with.w / 40.0f);
  EXPECT_NEAR(text.y0, place.sy(place.frame_h() / 2 + oy), 10);
  expect_ringed(with, text, item);
}

// The placement editor over the paused stage: its words (debug text) on the
// boxes it queues behind them, the selection bar (the bright box) on its
// line's words.
void check_editor() {
  SCOPED_TRACE("placement editor");
  ASSERT_TRUE(eneset_editor().es.open);
  const THD editor = find_task_uid(fourcc("ENST"));
  ASSERT_TRUE(editor);
  const NoEffects still;
  const Frame all = redraw("placement-editor");
  const std::vector<bool> moves = moving(all, redraw());
  clr_debug_flag(DBGF_DISPLAY);  // the boxes without the words
  const Frame boxes = redraw();
  set_debug_flag(DBGF_DISPLAY);
  sleep_task(editor, 1 << 20);  // neither
  const Frame none = redraw();
  awake_task(editor);
  const auto box = item_of(boxes, none, moves);
  const auto changed = item_of(all, boxes, moves);
  const auto word = [&](int x, int y) { return changed(x, y) && bright(all.at(x, y)); };
  const Box area = box_where(all.w, all.h, box);
  ASSERT_GT(area.n, 500) << "the editor's boxes";
  EXPECT_GT(box_of(all, 0, 0, all.w, all.h, bright).n, 200) << "the editor's text";
  int words = 0, on = 0;
  for (int y = area.y0; y <= area.y1; ++y)
    for (int x = area.x0; x <= area.x1; ++x)
      if (word(x, y)) {
        ++words;
        on += box(x, y) ? 1 : 0;
      }
  ASSERT_GT(words, 40) << "the editor's words";
  EXPECT_GT(float(on) / float(words), 0.9f) << on << " of " << words << " word pixels on their boxes";
  // The bar (0x0FFF00) and the words of its line: inside it, their middle at its middle.
  const auto on_bar = [&](int x, int y) {
    const unsigned char* c = boxes.at(x, y);
    return box(x, y) && c[1] > 200 && c[0] < 100 && c[2] < 100;
  };
  const Box bar = box_where(all.w, all.h, on_bar);
  ASSERT_GT(bar.n, 50) << "the selection bar";
  // The line of words the bar holds most of: rows of word pixels across
  // the bar, a line of them between empty rows.
  std::vector<int> rows(size_t(all.h));
  for (int y = 0; y < all.h; ++y)
    for (int x = bar.x0; x <= bar.x1; ++x) rows[size_t(y)] += word(x, y) ? 1 : 0;
  Box line;
  int held = 0;
  for (int y = 0; y < all.h;) {
    if (!rows[size_t(y)]) {
      ++y;
      continue;
    }
    Box run;
    int in = 0;
    for (; y < all.h && rows[size_t(y)]; ++y) {
      run.add(bar.x0, y);
      in += y >= bar.y0 && y <= bar.y1 ? rows[size_t(y)] : 0;
    }
    if (in > held) held = in, line = run;
  }
  ASSERT_GT(held, 20) << "the selected line's words on the bar";
  EXPECT_GE(line.y0, bar.y0 - 1) << "the line's words inside the bar";
  EXPECT_LE(line.y1, bar.y1 + 1);
  EXPECT_NEAR(line.cy(), bar.cy(), (bar.y1 - bar.y0) / 4.0f + 1) << "the bar on its line";
}

// The panel's own dark blue.
bool panel(const unsigned char* p) { return bluish(p) && lum(p) < 110; }
// Just outside each figure's 16 x 16 raster cell: the panel, not its frame
// or what lies outside it.
void expect_figures_on_panel(const Frame& f, const std::vector<ResultNumPut>& figures) {
  for (const ResultNumPut& d : figures) {
    static const float kRound[4][2] = {{-4, 8}, {20, 8}, {8, -4}, {8, 20}};
    for (const auto& o : kRound) {
      const unsigned char* p = f.at(int((d.x + o[0]) * place.rx), int((d.y + o[1]) * place.ry));
      EXPECT_TRUE(panel(p)) << "round the figure at raster (" << d.x << ", " << d.y << "): " << int(p[0])
                            << ", " << int(p[1]) << ", " << int(p[2]);
    }
  }
}
void check_result(const Frame&) {
  SCOPED_TRACE("result");
  const ResultNumPut* puts = nullptr;
  const int n = get_result_num_puts(&puts);
  ASSERT_GT(n, 5) << "the window's figures";
  const std::vector<ResultNumPut> figures(puts, puts + n);
  ResultWork* w = get_result_work(0);
  ASSERT_NE(w, nullptr);
  RsAet& window = w->window_aet[0];
  ASSERT_EQ(window.step, 3) << "the window shows its figures";
  if (place.small()) return;  // the window is the base's, past a small screen
  // The window drawn again without its figures and signs, and not at all.
  const NoEffects still;
  window.step = 2;
  const Frame bare = redraw("result-window");
  window.aeth.set_opacity(0);
  const Frame none = redraw();
  window.aeth.set_opacity(1);
  window.step = 3;
  // Clean: inside its frame the panel's dark blue alone, whatever the world
  // behind it.
  const Box b = box_where(bare.w, bare.h, item_of(bare, none, nothing_moves(bare)));
  ASSERT_GT(b.n, 1000) << "the window";
  const int dx = (b.x1 - b.x0) / 8, dy = (b.y1 - b.y0) / 6;
  EXPECT_EQ(grid_share(bare, b.x0 + dx, b.y0 + dy, b.x1 - dx, b.y1 - dy, panel), 1.0f)
      << "the window's dark blue inside its frame";
  // Opaque: drawn again over a magenta fill laid under every 2D item, the
  // inside of its frame is the same, though the fill shows round it.
  window.step = 2;
  const Frame over_fill = redraw("result-window-over-fill", [] { put_spr_filter(0xFFFF00FFu, 2); });
  window.step = 3;
  const auto magenta = [](const unsigned char* p) { return p[0] > 200 && p[1] < 60 && p[2] > 200; };
  EXPECT_GT(grid_share(over_fill, 0, 0, over_fill.w, over_fill.h, magenta), 0.2f) << "the fill round the window";
  int same = 0, looked = 0;
  for (int j = 0; j < 12; ++j)
    for (int i = 0; i < 16; ++i, ++looked) {
      const int x = b.x0 + dx + (b.x1 - b.x0 - 2 * dx) * (2 * i + 1) / 32;
      const int y = b.y0 + dy + (b.y1 - b.y0 - 2 * dy) * (2 * j + 1) / 24;
      same += change(bare.at(x, y), over_fill.at(x, y)) <= 8 ? 1 : 0;
    }
  EXPECT_EQ(same, looked) << "nothing behind the window shows through it";
  // Round each figure's cell its panel (where the layouts and the raster
  // share the frame: the panel is the base's, the figures the raster's).
  if (place.agree()) expect_figures_on_panel(bare, figures);
}
// The route map behind the prompt, drawn again without it: none of its
// arrows on the prompt's panel (from (410, 150) to (1510, 900) of the
// layout base) or its frame, nor just round it.
void check_route_off_the_continue_panel() {
  SCOPED_TRACE("the route map behind the continue");
  ResultWork* r = get_result_work(3);
  ASSERT_NE(r, nullptr) << "the route map";
  const NoEffects still;
  const Frame with = redraw();
  std::vector<float> opacity;
  for (RsRtAet& a : r->rt_work.rt_aet) {
    opacity.push_back(a.aeth.get_opacity());
    a.aeth.set_opacity(0);
  }
  const Frame without = redraw("continue-no-route");
  for (size_t i = 0; i < opacity.size(); ++i) r->rt_work.rt_aet[i].aeth.set_opacity(opacity[i]);
  const std::vector<bool> moves = nothing_moves(with);
  const auto route = item_of(with, without, moves);
  const Box all = box_where(with.w, with.h, route);
  ASSERT_GT(all.n, 200) << "the route's arrows drawn";
  constexpr int kRound = 6;
  const Box on = box_where(with.w, with.h, [&](int x, int y) {
    return x >= place.bx(410) - kRound && x <= place.bx(1510) + kRound && y >= place.by(150) - kRound &&
           y <= place.by(900) + kRound && route(x, y);
  });
  EXPECT_EQ(on.n, 0) << "route pixels on the panel at " << box_text(on) << "; the route at " << box_text(all);
  // Nor on the score and hits below it (raster cells of 16 x 16), with a
  // pixel round them.
  const ResultNumPut* puts = nullptr;
  const int n = get_result_num_puts(&puts);
  ASSERT_GT(n, 7) << "the score's and the hits' figures";
  for (const ResultNumPut* d = puts; d < puts + n; ++d) {
    const Box cell = box_where(with.w, with.h, [&](int x, int y) {
      return x >= int(d->x * place.rx) - 1 && x <= int((d->x + 16) * place.rx) + 1 &&
             y >= int(d->y * place.ry) - 1 && y <= int((d->y + 16) * place.ry) + 1 && route(x, y);
    });
    EXPECT_EQ(cell.n, 0) << "route pixels on the figure at raster (" << d->x << ", " << d->y << ") at "
                         << box_text(cell);
  }
}
// With a credit in: the active prompt, its yes and no among its words.
void check_continue(const Frame& f) {
  SCOPED_TRACE("continue");
  check_route_off_the_continue_panel();
  expect_layout_words(f, "CONTINUE", 960, 250, 300, 60);
  if (place.by(500) < f.h) {
    const Box count = box_of(f, place.bx(900), place.by(380), place.bx(1020), place.by(500), bright);
    EXPECT_GT(count.n, 200) << "the countdown's digit";
  }
  expect_layout_words(f, "what START does", 960, 725, 360);
  expect_layout_words(f, "YES", 800, 805, 120);
  expect_layout_words(f, "NO", 1120, 805, 120);
}
// The game's end: its words over the sky at the base's centre, their
// outline as wide as their picture four times its size (so GAME OVER is not
// THE END).
void check_game_over(const Frame& f, const char* words) {
  SCOPED_TRACE(words);
  expect_background_fills(f, "the background");
  expect_layout_words(f, words, 960, 540, 420, 80);
  if ((960 + 420) * place.lx > f.w) return;  // past the screen's edge without the correction
  const Box outline = box_of(f, place.bx(540), place.by(480), place.bx(1380), place.by(600), dark);
  const int text = fixtures::placeholder_layout_text_index(words);
  ASSERT_GE(text, 0) << words;
  const float wide = 4 * fixtures::placeholder_layout_text_width(size_t(text)) * place.lx;
  EXPECT_NEAR(float(outline.x1 - outline.x0 + 1), wide, wide / 10) << "the words' width";
}
// The entry's record (its rank number from raster (543, 27), the score from
// (431, 71), the downs and the honours' tiles to (571, 160)) inside its panel: the
// panel's white frame round it on every side, and apart from it.
void check_name_entry_record(const Frame& f) {
  SCOPED_TRACE("the record");
  const NameEntryWork* w = get_name_entry_work();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->rank_pos >= 0 && w->rank_pos < 20) << "a rank to show";
  if (!place.agree()) return;  // its panel is the base's, the record the raster's
  const auto whites = [&](int x0, int y0, int x1, int y1) {
    return box_of(f, int(x0 * place.rx), int(y0 * place.ry), int(x1 * place.rx), int(y1 * place.ry), white).n;
  };
  const int x0 = 431, y0 = 27, x1 = 573, y1 = 160;
  EXPECT_GT(whites(543, 27, 574, 44), 20) << "the rank number at its place";
  const struct {
    const char* side;
    int near[4], far[4];  // just outside the record, and on to where its frame stands
  } kSides[] = {
      {"left", {x0 - 3, y0, x0, y1}, {x0 - 40, y0, x0 - 3, y1}},
      {"right", {x1 + 1, y0, x1 + 4, y1}, {x1 + 4, y0, x1 + 40, y1}},
      {"top", {x0, y0 - 3, x1, y0}, {x0, std::max(0, y0 - 40), x1, y0 - 3}},
      {"bottom", {x0, y1 + 1, x1, y1 + 4}, {x0, y1 + 4, x1, y1 + 40}},
  };
  for (const auto& c : kSides) {
    SCOPED_TRACE(c.side);
    EXPECT_EQ(whites(c.near[0], c.near[1], c.near[2], c.near[3]), 0) << "the frame apart from the record";
    EXPECT_GT(whites(c.far[0], c.far[1], c.far[2], c.far[3]), 20) << "the panel's frame round it";
  }
}
void check_name_entry(const Frame& f) {
  SCOPED_TRACE("name entry");
  expect_background_fills(f, "the background");
  expect_layout_words(f, "the prompt", 880, 110, 240);
  check_name_entry_record(f);
}
void check_game_ranking(const Frame& f) {
  SCOPED_TRACE("ranking after the game");
  expect_background_fills(f, "the background");
  check_rows(f, false);
}
// The test menu's title at the top and its footer at the bottom, both
// centred on the screen's centre column, the footer inside the screen.
void check_test_menu(const Frame& f) {
  SCOPED_TRACE("test menu");
  if (place.small()) return;
  const auto text = [](const unsigned char* p) {
    return std::abs(p[0] - 0xE0) + std::abs(p[1] - 0xE0) + std::abs(p[2] - 0xE0) < 48;
  };
  const Box title = box_of(f, 0, 0, f.w, f.h / 10, text), foot = box_of(f, 0, f.h * 8 / 10, f.w, f.h, text);
  ASSERT_GT(title.n, 20);
  ASSERT_GT(foot.n, 20);
  EXPECT_NEAR(title.cx(), f.w / 2.0f, f.w / 40.0f) << "the title centred";
  EXPECT_NEAR(foot.cx(), f.w / 2.0f, f.w / 40.0f) << "the footer centred";
  EXPECT_LT(foot.y1, f.h - 2) << "the footer inside the screen";
  // Its two lines on their rows (five and four above the bottom of the
  // frame, a cell apart), read apart: a quarter of a row between them.
  const float cell = 12 * place.ly;
  std::vector<Box> lines;
  bool in_line = false;
  for (int y = int(f.h - 6 * cell); y < f.h; ++y) {
    const Box row = box_of(f, 0, y, f.w, y + 1, text);
    if (row.n && !in_line) lines.emplace_back();
    if (row.n) lines.back().add(row.x0, y), lines.back().add(row.x1, y);
    in_line = row.n > 0;
  }
  ASSERT_EQ(lines.size(), 2u) << "the footer's two lines";
  for (int k = 0; k < 2; ++k) {
    EXPECT_GE(lines[size_t(k)].y0, int(f.h - (5 - k) * cell)) << "footer line " << k << " on its row";
    EXPECT_LT(lines[size_t(k)].y1, int(f.h - (4 - k) * cell)) << "footer line " << k << " on its row";
  }
  EXPECT_GE(lines[1].y0 - lines[0].y1 - 1, cell / 4)
      << "a gap between the footer's lines, rows from " << lines[0].y0 << " to " << lines[0].y1 << " and "
      << lines[1].y0 << " to " << lines[1].y1;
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
  // A picture of the next frame, then its checks.
  static void look(PlayScript& s, const char* name, std::function<void(const Frame&)> check) {
    s.screenshot(shot_path(name, true)).call([check] { check(drawn_frame()); });
  }
  static void start(const std::string& dir, const std::vector<std::string>& options) {
    ASSERT_TRUE(PlayHarness::start(dir, options));
    PlayHarness::set_freeplay(true);
    place.corrected = is_screen_mode_correction();
    place.w = int(get_screen_width()), place.h = int(get_screen_height());
    place.lx = place.corrected ? place.w / 1920.0f : 1, place.ly = place.corrected ? place.h / 1080.0f : 1;
    place.rx = place.w / 640.0f, place.ry = place.h / 480.0f;
  }

  // From the game's end: a second game, given up at its continue (NO, then
  // the gun), to its GAME OVER.
  static void give_up_a_second_game(PlayScript& s) {
    s.until_main_mode(MM_ORVALOGO, 1500).frames(30);
    start_button(s);
    s.until_main_mode(MM_GAME, 60).until(select_takes_input, 1200, "the second game's aircraft select");
    s.press(GLUT_KEY_F1, 3).until_game_step(GAME_MODE_LOOP, 1500);
    for (int i = 0; i < 3; ++i) s.press(GLUT_KEY_F1, 3).frames(27);
    s.until(playing, 2400, "the second game's play").call([] { get_player(-1)->remains = 0; });
    s.until_game_step(GAME_MODE_CONTINUE, 10)
        .until([] { return get_show_continue_work() && get_show_continue_work()->stat == 1; }, 200,
               "the second game's continue")
        .frames(20);  // the countdown takes the answer once its pause is over
    s.press(GLUT_KEY_RIGHT, 2).frames(2);
    gun(s);
    s.until_game_step(GAME_MODE_OVER, 200).frames(60);
    look(s, "game-over-given-up", [](const Frame& f) { check_game_over(f, "GAME OVER"); });
  }

  void sweep(std::vector<std::string> options, const std::string& mode_tag) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
    const auto t0 = std::chrono::steady_clock::now();
    tag = mode_tag;
    shots = 0;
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
    s.until_main_mode(MM_ORVALOGO, 700).until(movie_on_screen, 600, "the movie's first frames, unfaded");
    look(s, "logo-movie", check_movie);
    // Its notices over the logo's pale background.
    s.call([] { quit_movie(); }).frames(100);
    look(s, "logo", check_logo);
    s.call(check_debug_text_over_pale);
    s.call(check_debug_rows);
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
        .until([] { return get_ranking_work()->timer <= 2684; }, 200, "the board whole, before it scrolls")
        .call(check_ranking_above_sign)
        .frames(84);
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
    s.until_game_step(GAME_MODE_LOOP, 100).until(full_letterbox, 600, "the take-off scene's letterbox");
    s.call(check_cutscene);
    s.until(cutscene_marker_shown, 300, "the take-off's marker").call(check_cutscene_marker);
    look(s, "take-off", check_take_off);
    // START skips the take-off and launch scenes.
    for (int i = 0; i < 20; ++i) s.press(GLUT_KEY_F1, 3).frames(27);
    s.until(playing, 2400, "the first stage's play").frames(60);
    s.call(open_lock_sight).frames(2);
    look(s, "flight", check_flight);
    s.call(check_cockpit);
    s.until([] { return counting_mission() != nullptr; }, 600, "the mission counting").call(check_mission_counter);
    s.call(check_marks_and_sight);
    s.call([] {  // a hit by a bullet: the flash
      Player* p = get_player(-1);
      p->damage_dir = PLY_DMG_DIR_FLASH;
      p->damage_alpha = 1.0f;
    });
    s.call([] {  // under the mission's counter, which a small screen has at one of the points looked at
      Evt* e = get_evt(find_EvtHd(EVT_TYPE_LAND_EMY_KILL));
      const i32 step = e ? e->step : 0;
      if (e) e->step = EVT_STEP_START;
      check_hit_flash(redraw("hit-flash"));
      if (e) e->step = step;
    });
    s.call([] {
      Player* p = get_player(-1);
      p->damage_dir = PLY_DMG_DIR_NONE;
      p->damage_alpha = 0;
      set_filter_simple_fade(0xFFFF00FFu, 0xFFFF00FFu, 2, 8);
    });
    s.frames(1).call([] { check_screen_fade(redraw("screen-fade")); }).frames(3);
    s.call([] { set_caption_index(644, 600); })
        .until(caption_shown, 120, "the caption's text")
        .call(check_caption);
    // The placement editor over the stage, its scene screen opened by pausing.
    s.call([] {
      entry_task_eneset();
      eneset_set_enable(true);
      set_debug_flag(DBGF_DISPLAY);
    });
    tap(s, 'p');
    s.until([] { return eneset_editor().es.open; }, 30, "the editor").frames(5).call(check_editor);
    tap(s, 'p');
    s.until([] { return !eneset_editor().es.open; }, 30, "the editor closed").call([] {
      eneset_set_enable(false);
      clr_debug_flag(DBGF_DISPLAY);
    });
    s.call([] { endup_enemy_scene(); });
    s.until([] { return get_result_work(0) != nullptr; }, 300, "the stage's result").frames(130);
    look(s, "result", check_result);
    // On to the chain's last stage: its clear lands, the endings play and a
    // score that ranks in is named.
    // Every star lit beside the score and the stage label.
    static int level = 0;
    s.until([] { return is_obs_game_playable() && get_stage() == 1; }, 900, "the second stage").call([] {
      level = get_game_level();
      set_game_level(6);
    });
    s.frames(60).call(check_cockpit_over_sky).call([] { set_game_level(level); });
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
    // Where the base's middle is on the screen: a second game, given up.
    if (place.corrected || place.w >= 1920) give_up_a_second_game(s);
    std::string failure;
    ASSERT_TRUE(s.run(&failure)) << failure;
    const uint64_t cycle_frames = PlayHarness::frames_run();
    // The test menu of a process started in test mode.
    PlayHarness::stop();
    options.push_back("-t");
    start(dir, options);
    PlayScript t;
    t.until(is_test_mode_active, 1200, "the test menu").frames(30);
    look(t, "test-menu", check_test_menu);
    ASSERT_TRUE(t.run(&failure)) << failure;
    std::printf("%s: %d pictures, %llu frames of the cycle, wall time %.1f s\n", tag.c_str(), shots,
                static_cast<unsigned long long>(cycle_frames),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
};

TEST_F(ScreenSweep, At320x240) { sweep({"-qvga"}, "320x240"); }
TEST_F(ScreenSweep, At1920x1080) { sweep({"-vga"}, "1920x1080"); }
TEST_F(ScreenSweep, At1280x720) { sweep({"-hd"}, "1280x720"); }
TEST_F(ScreenSweep, At1280x720Corrected) { sweep({"-hd", "-sc"}, "1280x720-sc"); }

}  // namespace
