// Sprites, text and layouts drawn by the render passes, read back from the
// screen target.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "camera/camera.h"
#include "core/debug.h"
#include "core/matrix.h"
#include "render/print.h"
#include "core/namedb.h"
#include "fixtures/aet_builder.h"
#include "fixtures/game_window.h"
#include "fixtures/process.h"
#include "fixtures/sprite_builder.h"
#include "render/aet.h"
#include "render/ogl_util.h"
#include "render/rndpass.h"
#include "core/screen.h"
#include "scene/caption.h"
#include "test_sprite_env.h"

namespace {

struct Px {
  int r, g, b, a;
};

class SpriteDrawing : public sprtest::RomDir {
 protected:
  void SetUp() override {
    if (!fixtures::ensure_graphics()) GTEST_SKIP() << "no display";
    RomDir::SetUp();
    for (int s : {2, 3, 7})
      write_rom(fixtures::kSpriteSetFiles[s],
                fixtures::build_sprite_set(fixtures::placeholder_sprite_set(s)));
    std::vector<fixtures::DbEntry> names;
    for (int s : {2, 3, 7}) {
      auto n = fixtures::sprite_set_names(fixtures::placeholder_sprite_set(s), s);
      names.insert(names.end(), n.begin(), n.end());
    }
    write_sprdb(names);
    init_debug();
    mode_ = get_screen_mode();
    w_ = get_screen_width();
    h_ = get_screen_height();
    screen_kept_ = true;
    init_screen(1);
    init_camera();
    prj_init_matrix();
    init_sprite();
    ASSERT_TRUE(is_sprset_loaded(SPR_COMMON));
    screen_ = ogl_get_static_render_texture(STREND_TEXTURE_SCREEN);
    ASSERT_NE(screen_, nullptr);
    ogl_set_render_target(screen_);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void TearDown() override {
    if (screen_) {
      ogl_set_render_target(nullptr);
      reset_sprite();
      dest_sprite();
      clr_debug_flag(DBGF_DISPLAY);
    }
    // The screen's mode and size are the process's: a later reshape or
    // render target takes them.
    if (screen_kept_) {
      init_screen(mode_);
      set_screen_size(w_, h_);
    }
    RomDir::TearDown();
  }
  // A pixel of the screen target, y counted from the top.
  Px at(int x, int y) {
    auto p = region(x, y, 1, 1);
    return Px{p[0], p[1], p[2], p[3]};
  }
  // Reads the screen target (bottom row first) and makes it current again.
  std::vector<unsigned char> region(int x, int y, int w, int h) {
    glFinish();
    ogl_set_render_target(nullptr);
    screen_->accume.begin_render();
    auto p = fixtures::read_pixels(x, screen_->accume.height - y - h, w, h);
    screen_->accume.end_render();
    ogl_set_render_target(screen_);
    return p;
  }
  // Pixels of a grey level above 60 (filtered one-pixel glyph dots included).
  int lit_in(int x, int y, int w, int h) {
    auto p = region(x, y, w, h);
    int n = 0;
    for (size_t i = 0; i < p.size(); i += 4)
      if (p[i] > 60 && p[i + 1] > 60 && p[i + 2] > 60) ++n;
    return n;
  }
  void fill_sprite(float x, float y, float w, float h, Color c, float prio) {
    SprArgs a;
    a.id = SPRID_FILL;
    a.attr |= i32(M_SPR_ATTR_SCALESIZE);
    a.trans = Vector3f(x, y, 0);
    a.scale = Vector3f(w, h, 0);
    a.color = c;
    put_sprite(&a, prio);
  }
  RenderTextureP screen_ = nullptr;
  bool screen_kept_ = false;
  ScreenMode mode_{};
  float w_ = 0, h_ = 0;
};

TEST_F(SpriteDrawing, AFlushedSpriteAppearsAtItsPosition) {
  fill_sprite(100, 50, 40, 20, 0xFFFF0000, 5);
  rndpass_render_single_pass(RP_PASSID_SPRITE_FG);
  Px in = at(120, 60), left = at(95, 60), below = at(120, 75);
  EXPECT_GT(in.r, 240);
  EXPECT_LT(in.g, 16);
  EXPECT_LT(left.r, 16);
  EXPECT_LT(below.r, 16);
  EXPECT_GT(at(101, 51).r, 240);
  EXPECT_GT(at(138, 68).r, 240);
}

TEST_F(SpriteDrawing, EachSpritePassDrawsItsOwnShareAndLaterListsCoverEarlierOnes) {
  fill_sprite(10, 10, 20, 20, 0xFF00FF00, 0);  // background
  fill_sprite(50, 10, 20, 20, 0xFF0000FF, 4);
  fill_sprite(50, 10, 10, 20, 0xFFFF0000, 9);  // over the blue one
  rndpass_render_single_pass(RP_PASSID_SPRITE_BG);
  EXPECT_GT(at(20, 20).g, 240);
  EXPECT_LT(at(60, 20).b, 16);
  rndpass_render_single_pass(RP_PASSID_SPRITE_FG);
  EXPECT_GT(at(65, 20).b, 240);
  EXPECT_GT(at(55, 20).r, 240);
  EXPECT_LT(at(55, 20).b, 16);
}

TEST_F(SpriteDrawing, HalfAlphaBlendsAndLinesDrawUntextured) {
  fill_sprite(0, 0, 1920, 1080, 0xFFFFFFFF, 1);
  fill_sprite(100, 100, 50, 50, 0x80000000, 2);
  Vector2f p1(200, 300), p2(400, 300);
  put_sprite_line(&p1, &p2, 6, 0xFF0000FF, 3);
  rndpass_render_single_pass(RP_PASSID_SPRITE_FG);
  Px half = at(125, 125);
  EXPECT_NEAR(half.r, 127, 3);
  Px line = at(300, 300);
  EXPECT_LT(line.r, 16);
  EXPECT_GT(line.b, 240);
  EXPECT_GT(at(300, 310).r, 240);
}

TEST_F(SpriteDrawing, AnInvisibleSpriteForACompositeTargetStillClearsIt) {
  RenderTextureP comp = ogl_get_static_render_texture(STREND_TEXTURE_COMP_SPRITE0);
  ASSERT_NE(comp, nullptr);
  ogl_clear_render_texture(comp, 1, 1, 1, 1);
  ogl_set_render_target(screen_);
  SprArgs a;
  a.id = SPRID_FILL;
  a.color = 0x00FFFFFF;
  a.target = 1;
  put_sprite(&a);
  ASSERT_EQ(get_sprite_count(), 1);
  rndpass_render_single_pass(RP_PASSID_SPRITE_FG);
  EXPECT_EQ(ogl_get_render_target(), screen_);
  comp->accume.begin_render();
  auto p = fixtures::read_pixels(2, 2, 1, 1);
  comp->accume.end_render();
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[3], 0);
}

TEST_F(SpriteDrawing, DebugTextIsDrawnByItsPassOnlyWhileTheDisplayBitIsSet) {
  db_locate_p(200, 100);
  db_printf("HELLO");
  rndpass_render_single_pass(RP_PASSID_DEBUG_PRINT);
  EXPECT_EQ(lit_in(200, 100, 60, 12), 0);
  set_debug_flag(DBGF_DISPLAY);
  db_locate_p(200, 100);
  db_printf("HELLO");
  db_set_font_background(0xFF0000FF);
  db_locate_p(200, 200);
  db_printf(" BOX");
  rndpass_render_single_pass(RP_PASSID_DEBUG_PRINT);
  EXPECT_GT(lit_in(200, 100, 60, 12), 40);
  EXPECT_EQ(lit_in(262, 100, 40, 12), 0);
  // The box sits behind the text's cells (the leading space's cell, before
  // the first glyph and its dark ring).
  Px corner = at(204, 205);
  EXPECT_GT(corner.b, 240);
  EXPECT_LT(corner.r, 16);
  EXPECT_GT(lit_in(200, 200, 48, 12), 20);
  // The buffer is empty after its flush.
  glClear(GL_COLOR_BUFFER_BIT);
  rndpass_render_single_pass(RP_PASSID_DEBUG_PRINT);
  EXPECT_EQ(lit_in(200, 100, 60, 12), 0);
}

// Under the correction the debug text is drawn scaled to the screen, and its
// context is left as the callers set it: the next frame's records take its
// cursor and scale, which must not carry the drawing's screen units.
TEST_F(SpriteDrawing, DebugTextUnderTheCorrectionLeavesItsContextAsItsCallersSetIt) {
  set_screen_size(960, 540);
  set_debug_flag(DBGF_SCREENCORRECTION | DBGF_DISPLAY);
  for (int frame = 0; frame < 2; ++frame) {
    db_locate(2, 3);
    db_printf("AB");
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0, sx = 0, sy = 0;
    db_get_locate(&x0, &y0);
    rndpass_render_single_pass(RP_PASSID_DEBUG_PRINT);
    db_get_locate(&x1, &y1);
    db_get_font_scale(&sx, &sy);
    EXPECT_FLOAT_EQ(x1, x0) << frame;
    EXPECT_FLOAT_EQ(y1, y0) << frame;
    EXPECT_FLOAT_EQ(sx, 1) << frame;
    EXPECT_FLOAT_EQ(sy, 1) << frame;
  }
  clr_debug_flag(DBGF_SCREENCORRECTION | DBGF_DISPLAY);
}

TEST_F(SpriteDrawing, GameTextIsQueuedAndTheBitmapFontsDrawAtOnce) {
  prj_set_font(0);
  prj_locate_p(300, 400);
  prj_print("42");
  rndpass_render_single_pass(RP_PASSID_SPRITE_FG);
  EXPECT_GT(lit_in(300, 400, 24, 12), 10);
  EXPECT_EQ(lit_in(330, 400, 24, 12), 0);
  // Font 2 draws its ASCII from the half-width page, font 3 with GLUT.
  rndpass_render_single_pass(RP_PASSID_SPRITE_FG);
  // The state a 2D render pass sets.
  set_camera_transform(1);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  for (int f : {2, 3}) {
    prj_change_print_param(0);
    prj_set_font(f);
    prj_start_draw_print(0);
    prj_locate_p(500, 400 + 40 * (f - 2));
    prj_set_print_color(0xFFFFFFFF);
    prj_draw_print("MM");
    prj_end_draw_print(0);
  }
  EXPECT_GT(lit_in(500, 400, 20, 16), 5);
  EXPECT_GT(lit_in(500, 440, 20, 16), 5);
  prj_set_font(0);
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
}

// Fonts 0 and 1 are drawn from their 8-pixel letters where a queued cell
// comes out nearer 8 pixels high than 12 on the screen, at the scale that
// keeps the cell's size, and from their own 12-pixel sheet otherwise, or
// when the font set has no small letters.
TEST_F(SpriteDrawing, SmallTextIsQueuedFromTheFontsEightPixelLetters) {
  struct {
    const char* what;
    float w, h;
    bool corrected;
    int font;
    float scale;
    u32 id;
    float cell, drawn_scale;
  } cases[] = {
      {"1920 x 1080 with the correction", 1920, 1080, true, 1, 1, 0x3000B, 12, 1},
      {"1280 x 720", 1280, 720, false, 1, 1, 0x3000B, 12, 1},
      {"1280 x 720 with the correction", 1280, 720, true, 1, 1, 0x30017, 8, 1.5f},
      {"font 0 there", 1280, 720, true, 0, 1, 0x30016, 8, 1.5f},
      {"twice the size there", 1280, 720, true, 1, 2, 0x3000B, 12, 2},
      {"1920 x 1080 at two thirds", 1920, 1080, false, 0, 2.0f / 3, 0x30016, 8, 1},
  };
  struct Restore {
    ~Restore() {
      clr_debug_flag(DBGF_SCREENCORRECTION);
      prj_init_print();
    }
  } restore;
  for (const auto& c : cases) {
    set_screen_size(c.w, c.h);
    if (c.corrected)
      set_debug_flag(DBGF_SCREENCORRECTION);
    else
      clr_debug_flag(DBGF_SCREENCORRECTION);
    reset_sprite();
    prj_init_print();
    prj_set_font(c.font);
    prj_set_font_scale(c.scale, c.scale);
    prj_locate_p(120, 48);
    prj_print("!");  // column 1, row 0
    const std::vector<SpriteBuffer> q = sprtest::queued();
    ASSERT_EQ(q.size(), 1u) << c.what;
    const SprArgs& a = q[0].args;
    EXPECT_EQ(a.id, c.id) << c.what;
    EXPECT_FLOAT_EQ(a.rect.left, c.cell) << c.what;
    EXPECT_FLOAT_EQ(a.rect.right, 2 * c.cell) << c.what;
    EXPECT_FLOAT_EQ(a.rect.bottom, c.cell) << c.what;
    // The drawn size is the context's cell either way (the queue scales it to the screen).
    const Vector2f k = get_sprite_correction_scale();
    EXPECT_FLOAT_EQ(a.scale.y, c.drawn_scale * k.y) << c.what;
    EXPECT_FLOAT_EQ(a.trans.x, 120 * k.x) << c.what;
  }
  // A font set without the small letters: the 12-pixel sheet, scaled down.
  fixtures::SpriteSetSpec font = fixtures::placeholder_sprite_set(3);
  font.sprites.resize(22);
  write_rom(fixtures::kSpriteSetFiles[3], fixtures::build_sprite_set(font));
  free_sprset(3);
  load_sprset(3);
  ASSERT_TRUE(is_sprset_loaded(3));
  set_screen_size(1280, 720);
  set_debug_flag(DBGF_SCREENCORRECTION);
  reset_sprite();
  prj_set_font(1);
  prj_print("!");
  ASSERT_EQ(get_sprite_count(), 1);
  EXPECT_EQ(get_sprite_queue_entry(3, 0)->args.id, 0x3000Bu);
  EXPECT_FLOAT_EQ(get_sprite_queue_entry(3, 0)->args.scale.y, 720.0f / 1080);
}

TEST_F(SpriteDrawing, APlaceholderLayoutFrameIsDrawnAndKeptAsAScreenshot) {
  write_rom(fixtures::kAetSetFiles[3], fixtures::build_aet_set(fixtures::placeholder_aet_set(3)));
  ASSERT_EQ(load_aetset(3), SPR_TITLE);
  ASSERT_GT(get_aet_num(3), 0);
  AetHandle h;
  h.set(0x30000, nullptr, "sta_s", "sta_e", 4.0f);
  for (int i = 0; i < 8; ++i) h.ctrl();
  h.disp();
  prj_set_font(0);
  prj_locate_p(320, 120);
  prj_set_print_alignment(1);
  prj_print("PLACEHOLDER LAYOUT 3:0");
  EXPECT_GT(get_sprite_count(), 3);
  rndpass_render_single_pass(RP_PASSID_SPRITE_FG);
  // The panel's inside, its border and the title text.
  Px inside = at(150, 200);
  EXPECT_GT(inside.b, 40);
  EXPECT_GT(inside.b, inside.r);
  // The border is light; a minified sprite is filtered, so not full white.
  Px border = at(129, 240);
  EXPECT_GT(border.r, 120) << border.g << " " << border.b << " inside " << inside.r << " " << inside.g;
  EXPECT_GT(border.r, inside.r + 60);
  EXPECT_GT(lit_in(188, 120, 264, 12), 50);
  auto rgba = region(0, 0, 640, 480);
  // region() reads bottom row first, as the picture file wants.
  std::string dir = std::string(KZR_BUILD_DIR) + "/screenshots";
  ::mkdir(dir.c_str(), 0755);
  EXPECT_TRUE(fixtures::write_bmp(dir + "/layout_placeholder.bmp", rgba, 640, 480));
  h.dest();
  free_aetset(3);
}

// A layout drawn through a track matte, with a video fill and with a
// composition fill (which goes through the composite targets): the fill, a
// red cell over 160 x 160 round (300, 200), shows inside its matte, a white
// square of 100 x 100 round the same point, and nowhere else.
TEST_F(SpriteDrawing, ATrackMatteShowsItsFillOnlyInsideTheMatte) {
  auto square = [](const char* name, int video, float half_texels, float scale) {
    fixtures::AetLayerSpec l;
    l.name = name;
    l.item = video;
    l.video.posX = fixtures::aet_const(300);
    l.video.posY = fixtures::aet_const(200);
    l.video.anchorX = l.video.anchorY = fixtures::aet_const(half_texels);
    l.video.scaleX = l.video.scaleY = fixtures::aet_const(scale);
    return l;
  };
  std::vector<fixtures::AetSceneSpec> scenes;
  for (const bool comp : {false, true}) {
    fixtures::AetSceneSpec s;
    s.name = comp ? "composition_fill" : "video_fill";
    s.videos = {fixtures::AetVideoSpec{16, 16, 1, {{"", 0x20001}}},
                fixtures::AetVideoSpec{8, 8, 1, {{"", SPRID_FILL}}}};
    fixtures::AetLayerSpec fill = square("fill", 0, 8, 10);
    if (comp) {
      s.comps.push_back(fixtures::AetCompSpec{{fill}});
      fill = fixtures::AetLayerSpec{};
      fill.name = "fill";
      fill.item_type = 3;
      fill.item = 0;
    }
    fill.video.matte = 1;
    // Layers are drawn last to first: the fill, then its matte.
    s.comps.push_back(fixtures::AetCompSpec{{square("matte", 1, 4, 12.5f), fill}});
    scenes.push_back(s);
  }
  write_rom(fixtures::kAetSetFiles[5], fixtures::build_aet_set(scenes));
  load_aetset(5);
  ASSERT_EQ(get_aet_num(5), 2);
  const auto red = [](Px p) { return p.r > 180 && p.g < 90 && p.b < 90; };
  const auto blank = [](Px p) { return p.r < 16 && p.g < 16 && p.b < 16; };
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(scenes[size_t(k)].name);
    glClear(GL_COLOR_BUFFER_BIT);
    AetHandle h;
    h.set(0x50000 + k, 4.0f);
    h.disp();
    rndpass_render_single_pass(RP_PASSID_SPRITE_FG);
    for (const auto& xy : {std::pair{300, 200}, {258, 160}, {342, 240}}) {
      const Px p = at(xy.first, xy.second);
      EXPECT_TRUE(red(p)) << "inside the matte at " << xy.first << ", " << xy.second << ": " << p.r << " "
                          << p.g << " " << p.b;
    }
    for (const auto& xy : {std::pair{235, 200}, {365, 200}, {300, 135}, {300, 265}, {420, 200}}) {
      const Px p = at(xy.first, xy.second);
      EXPECT_TRUE(blank(p)) << "outside the matte at " << xy.first << ", " << xy.second << ": " << p.r << " "
                            << p.g << " " << p.b;
    }
    h.dest();
    reset_sprite();
  }
  free_aetset(5);
}

// A caption of the default language drawn with the data set's font (the one
// mkrom writes): each double-byte character shows strokes off the outline a
// box would draw; the built-in font, which has no such glyphs, shows boxes.
TEST_F(SpriteDrawing, ACaptionDrawsAsGlyphsNotBoxes) {
  const std::string data = fixtures::make_temp_dir("fontdata");
  ASSERT_EQ(fixtures::put_data_set(KZR_BUILD_DIR, data), "");
  const std::vector<uint8_t> font = fixtures::read_file(data + "/rom/" + fixtures::kSpriteSetFiles[3]);
  ASSERT_FALSE(font.empty());
  const char* text = nullptr;
  for (int i = 0; i < CAPTION_ROWS && !text; ++i) {
    const char* t = get_caption_text(i, 0);
    if (t && uint8_t(t[0]) >= 0xA1) text = t;
  }
  ASSERT_NE(text, nullptr);
  prj::wchar wide[512];
  const size_t n = prj::mbstowcs(wide, text, 511);
  ASSERT_GT(n, 2u);
  // Lit pixels of each double-byte cell that a box's outline (rows and
  // columns 2 and 13 of the cell) would not cover.
  auto strokes = [&]() {
    prj_init_print();
    prj_set_font(2);
    prj_locate_p(40, 100);
    prj_print(text);
    rndpass_render_single_pass(RP_PASSID_SPRITE_FG);
    std::vector<int> out;
    float x = 40;
    for (size_t k = 0; k < n && wide[k] != '\n'; ++k) {
      if (wide[k] < 0x80) {
        x += 8;
        continue;
      }
      const auto px = region(int(x), 100, 16, 16);
      int lit = 0;
      for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i) {
          const unsigned char* p = &px[size_t((15 - j) * 16 + i) * 4];
          if (i != 2 && i != 13 && j != 2 && j != 13 && p[0] > 100 && p[1] > 100 && p[2] > 100) ++lit;
        }
      out.push_back(lit);
      x += 16;
    }
    glClear(GL_COLOR_BUFFER_BIT);
    return out;
  };
  for (int v : strokes()) EXPECT_LE(v, 2) << "the built-in font's boxes";
  write_rom(fixtures::kSpriteSetFiles[3], font);
  free_sprset(3);
  load_sprset(3);
  ASSERT_TRUE(is_sprset_loaded(3));
  const std::vector<int> glyphs = strokes();
  ASSERT_FALSE(glyphs.empty());
  for (size_t k = 0; k < glyphs.size(); ++k) EXPECT_GT(glyphs[k], 3) << "character " << k << " of " << text;
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
}

}  // namespace
