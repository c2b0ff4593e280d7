/*
 * Runs text through the prj_ print calls and checks which sprites end up in the queue or where the
 * cursor stops. A test sets up the print context (position, font, alignment, gap, priority),
 * prints, then reads back the queued arguments or the position. The context, the sprite queue, the
 * screen size and the debug flags are global, so the fixture resets them around each test and
 * loops that count sprites empty the queue between cases. Expected numbers assume a 640 by 480
 * screen and 12 by 12 cells unless a test picks another size or font.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/debug.h"
#include "render/print.h"
#include "core/screen.h"
#include "render/sprite.h"

namespace {

// Flattens the per-priority lists into one vector, lowest priority number first and in queue order
// within a list. The entries are copied, so the result stays usable after reset_sprite.
std::vector<SpriteBuffer> queued() {
  std::vector<SpriteBuffer> out;
  for (int p = 0; p < SPR_PRIO_MAX; ++p)
    for (int i = 0; i < get_sprite_queue_size(p); ++i) out.push_back(*get_sprite_queue_entry(p, i));
  return out;
}

class Printer : public ::testing::Test {
 protected:
  void SetUp() override {
    init_screen(1);
    // Has to follow init_screen, which puts in the size that belongs to the mode.
    set_screen_size(640, 480);
    // A test that stops at a failed ASSERT never reaches its own clear, and with the flag still
    // set anchors would count from 1920 by 1080.
    clr_debug_flag(DBGF_SCREENCORRECTION);
    prj_init_print();
    init_print_output();
    reset_sprite();
  }
  void TearDown() override {
    reset_sprite();
    init_screen(1);
  }
};

// Anchors count from the centre and edges of the frame text is placed in:
// the screen, or under the correction the layout base (which the sprite
// queue scales to the screen), one axis anchored or both.
TEST_F(Printer, AnchoredPositionsCountFromTheFrameTextIsPlacedIn) {
  // An anchored value is an anchor bit plus 0x8000 plus a signed offset. On a width of 640,
  // 0x10000 + 0x8000 - 40 is 320 - 40 = 280 and 0x80000 + 0x8000 - 10 is 640 - 10 = 630. In y,
  // 0x20000 is the middle and 0x40000 the bottom: 480 - 20 = 460. Under the correction the frame
  // is 1920 by 1080, so the same -40 gives 920.
  struct {
    bool corrected;
    float x, y, want_x, want_y;
  } cases[] = {
      {false, 0x10000 + 0x8000 - 40, 100, 280, 100},
      {false, 0x80000 + 0x8000 - 10, 0x40000 + 0x8000 - 20, 630, 460},
      {false, 15, 0x20000 + 0x8000 + 5, 15, 245},
      {false, 65536, 65536, 65536, 65536},  // not above 65,536: plain pixels
      {true, 0x10000 + 0x8000, 100, 960, 100},
      {true, 0x10000 + 0x8000, 0x20000 + 0x8000, 960, 540},
      {true, 0x10000 + 0x8000 - 40, 0x40000 + 0x8000 - 60, 920, 1020},
      {true, 0x80000 + 0x8000, 0x20000 + 0x8000 + 5, 1920, 545},
  };
  for (auto c : cases) {
    if (c.corrected)
      set_debug_flag(DBGF_SCREENCORRECTION);
    else
      clr_debug_flag(DBGF_SCREENCORRECTION);
    prj_locate_p(c.x, c.y);
    float x, y;
    // The position comes back in plain pixels, with the anchor already resolved.
    prj_get_locate(&x, &y);
    EXPECT_FLOAT_EQ(x, c.want_x) << c.x;
    EXPECT_FLOAT_EQ(y, c.want_y) << c.y;
  }
  clr_debug_flag(DBGF_SCREENCORRECTION);
  // Cells scale only the offset of an anchored value.
  prj_locate_c(0x10000 + 0x8000 + 2, 3);
  float x, y;
  prj_get_locate(&x, &y);
  EXPECT_FLOAT_EQ(x, 320 + 24);
  EXPECT_FLOAT_EQ(y, 36);
}

// Under the correction a glyph placed at the layout base's centre is queued
// at the screen's centre: scaled once.
TEST_F(Printer, UnderCorrectionTextAtTheBasesCentreIsQueuedAtTheScreensCentre) {
  // The screen is half the 1920 by 1080 base, so the centre (960, 540) must arrive as (480, 270).
  // Scaling twice would give (240, 135), and not scaling would leave (960, 540).
  set_screen_size(960, 540);
  set_debug_flag(DBGF_SCREENCORRECTION);
  prj_locate_p(0x10000 + 0x8000, 0x20000 + 0x8000);
  prj_put_char('A');
  const std::vector<SpriteBuffer> q = queued();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_FLOAT_EQ(q[0].args.trans.x, 480);
  EXPECT_FLOAT_EQ(q[0].args.trans.y, 270);
  clr_debug_flag(DBGF_SCREENCORRECTION);
}

TEST_F(Printer, CentredAndRightAlignedLinesAlignOnThePositionLastSet) {
  // Glyphs are 12 wide, so "ab" takes 24: centring starts it at 320 - 12 = 308, right alignment at
  // 320 - 24 = 296. The line "c" is measured by itself, which gives 314 and 308. The codes \002
  // and \003 do the same from inside the text while the alignment setting is 0.
  struct {
    int alignment;
    const char* text;
    std::vector<float> x;
  } cases[] = {
      {1, "ab\nc", {308, 320, 314}},     {2, "ab\nc", {296, 308, 308}},
      {0, "\002ab\nc", {308, 320, 320}},  // the code centres only its own line
      {0, "\003ab", {296, 308}},         {0, "ab\nc", {320, 332, 320}},
  };
  for (const auto& c : cases) {
    reset_sprite();
    prj_set_font(0);
    // Set again for each case, because printing moves the position that the lines align on.
    prj_locate_p(320, 100);
    prj_set_print_alignment(c.alignment);
    prj_print(c.text);
    auto q = queued();
    ASSERT_EQ(q.size(), c.x.size()) << c.text;
    for (size_t i = 0; i < q.size(); ++i) EXPECT_FLOAT_EQ(q[i].args.trans.x, c.x[i]) << c.text << " " << i;
    // Three glyphs mean a second line, one cell lower at 100 + 12.
    EXPECT_FLOAT_EQ(q.back().args.trans.y, q.size() == 3 ? 112 : 100);
  }
}

TEST_F(Printer, ThePriorityHoldsForOnePrintAndStaysInTheLists) {
  prj_set_font_priority(9);
  // This print uses up priority 9, so the next one falls back to the default list, 3.
  prj_print("A");
  prj_print("B");
  EXPECT_EQ(get_sprite_queue_size(9), 1);
  EXPECT_EQ(get_sprite_queue_size(3), 1);
  struct {
    float prio;
    int list;
  } cases[] = {{99, 15}, {-5, 0}, {15.9f, 15}, {2.5f, 2}};
  // Values are clamped to lists 0 to 15 and fractions are dropped: 99 goes to 15, -5 to 0 and 2.5
  // to 2.
  for (auto c : cases) {
    reset_sprite();
    prj_set_font_priority(c.prio);
    prj_print("A");
    EXPECT_EQ(get_sprite_queue_size(c.list), 1) << c.prio;
  }
  prj_set_font_priority_default(6);
  EXPECT_FLOAT_EQ(prj_set_font_priority_default(), 6);
  EXPECT_FLOAT_EQ(prj_get_font_priority(), 6);
}

TEST_F(Printer, CursorCodesMoveByCellsAndGaps) {
  // The gap is added to each cell passed: a tab is 4 x (12 + 2) = 56, a letter 12 + 2 = 14, and a
  // newline goes down 12 + 3 = 15 and returns x to the line start before C adds its 14.
  prj_set_font_gap(2, 3);
  struct {
    const char* text;
    float x, y;
  } cases[] = {
      {"\t", 56, 0},  // four cells plus four gaps
      {"A", 14, 0},      {"\001", 8, 0}, {"\004", 5, 0},
      {"AB\nC", 14, 15}, {"\x7f", 0, 0},  // unprintable: no move
  };
  for (auto c : cases) {
    prj_locate_p(0, 0);
    prj_move_cursor_str(c.text);
    float x, y;
    prj_get_locate(&x, &y);
    EXPECT_FLOAT_EQ(x, c.x) << int(c.text[0]);
    EXPECT_FLOAT_EQ(y, c.y) << int(c.text[0]);
  }
  reset_sprite();
  prj_locate_p(0, 0);
  prj_print("\tA");
  // One sprite for two characters: the tab shifts the A and draws nothing itself.
  ASSERT_EQ(get_sprite_count(), 1);
  EXPECT_FLOAT_EQ(get_sprite_queue_entry(3, 0)->args.trans.x, 56);
}

TEST_F(Printer, SheetGlyphsCropTheirCellAndCarryTheStyle) {
  // The sheet has 16 columns of 12 by 12 cells and starts at the space, 0x20. 'Z' is 0x5A - 0x20 =
  // 58 = 3 x 16 + 10, hence row 3, column 10, with its left edge at 120 and its top at 36.
  prj_set_font(1);
  prj_set_font_scale(2, 3);
  prj_set_print_color(0x80FF0000);
  prj_set_font_slant(0.25f);
  prj_locate_p(10, 20);
  prj_print("!Z");
  auto q = queued();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0].args.id, 0x3000Bu);
  EXPECT_TRUE(q[0].args.attr & i32(M_SPR_ATTR_CROPPED));
  EXPECT_FLOAT_EQ(q[0].args.rect.left, 12);  // '!' is column 1, row 0
  EXPECT_FLOAT_EQ(q[0].args.rect.top, 0);
  EXPECT_FLOAT_EQ(q[0].args.rect.right, 24);
  EXPECT_FLOAT_EQ(q[1].args.rect.left, 10 * 12);  // 'Z' is column 10, row 3
  EXPECT_FLOAT_EQ(q[1].args.rect.top, 36);
  // The scale widens the advance to 12 x 2 = 24, while the crop rectangle stays in unscaled sheet
  // pixels.
  EXPECT_FLOAT_EQ(q[1].args.trans.x, 10 + 24);
  EXPECT_FLOAT_EQ(q[0].args.scale.y, 3);
  EXPECT_EQ(q[0].args.color, 0x80FF0000u);
  EXPECT_FLOAT_EQ(q[0].args.slant, 0.25f);
  // prj_set_font resets the style but keeps the gap.
  prj_set_font_gap(4, 0);
  prj_set_font(0);
  float sx, sy;
  prj_get_font_scale(&sx, &sy);
  EXPECT_EQ(prj_get_print_color(), 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(sx, 1);
  prj_locate_p(0, 0);
  prj_move_cursor('A');
  float x;
  prj_get_locate(&x, nullptr);
  // The 12 pixel cell plus the kept gap of 4. A leftover x scale of 2 would move the cursor
  // further.
  EXPECT_FLOAT_EQ(x, 16);
}

// One character as raw bytes, with the sprite id, crop edges and cursor advance it must produce.
struct WideCase {
  const char* what;
  std::string text;
  u32 id;
  float left, top, right, advance;
};

TEST_F(Printer, DoubleByteCharactersLandOnTheirPages) {
  const WideCase cases[] = {
      {"first hiragana", "\xA4\xA1", 0x30000, 448, 128, 464, 16},
      {"first kanji of level one", "\xB0\xA1", 0x30001, 0, 0, 16, 16},
      {"ASCII letter", "A", 0x30008, 8, 32, 16, 8},
  };
  for (const WideCase& c : cases) {
    reset_sprite();
    prj_set_font(2);
    prj_locate_p(0, 0);
    prj_print(c.text.c_str());
    ASSERT_EQ(get_sprite_count(), 1) << c.what;
    const SprArgs& a = get_sprite_queue_entry(3, 0)->args;
    EXPECT_EQ(a.id, c.id) << c.what;
    EXPECT_FLOAT_EQ(a.rect.left, c.left) << c.what;
    EXPECT_FLOAT_EQ(a.rect.top, c.top) << c.what;
    EXPECT_FLOAT_EQ(a.rect.right, c.right) << c.what;
    float x;
    prj_get_locate(&x, nullptr);
    EXPECT_FLOAT_EQ(x, c.advance) << c.what;
  }
  LetterPos pos;
  int kind = -1;
  // The code holds the first byte of the pair in its low half, so the bytes A4 A1 become 0xA1A4.
  // The page number is not the low digit of the sprite id: 0xA1B0 is on page 3 but is drawn with
  // sprite 0x30001.
  ASSERT_TRUE(prj_calc_letter_pos(0xA1A4, &pos, &kind));
  EXPECT_EQ(kind, LETTER_TYPE_KANA);
  ASSERT_TRUE(prj_calc_letter_pos(0xA1B0, &pos, &kind));
  EXPECT_EQ(kind, LETTER_TYPE_KANJI1);
  EXPECT_EQ(pos.page, 3);
  ASSERT_TRUE(prj_calc_letter_pos(0x01, &pos, &kind));  // other single bytes: cell (0, 14)
  EXPECT_EQ(pos.page, 0);
  EXPECT_EQ(pos.x, 0);
  EXPECT_EQ(pos.y, 14);
  EXPECT_FALSE(prj_calc_letter_pos(0xA1A9, &pos, &kind));  // outside every range
  // Half-width kana (page 1) are never reached: a byte above 0x80 is always
  // taken as the first of an EUC pair, so their two-byte form draws nothing.
  reset_sprite();
  prj_print("\x8E\xB1");
  EXPECT_EQ(get_sprite_count(), 0);
}

TEST_F(Printer, TextsAreCutAt511Characters) {
  // Characters past the limit are dropped and the rest is still handled. Plain printing, formatted
  // printing and cursor movement share the limit, so the cursor stops at 511 x 12 = 6132.
  std::string longer(600, 'A');
  prj_print(longer.c_str());
  EXPECT_EQ(get_sprite_count(), 511);
  reset_sprite();
  prj_printf("%s%s", longer.c_str(), "B");
  EXPECT_EQ(get_sprite_count(), 511);
  prj_locate_p(0, 0);
  prj_move_cursor_str(longer.c_str());
  float x;
  prj_get_locate(&x, nullptr);
  EXPECT_FLOAT_EQ(x, 511 * 12);
}

TEST_F(Printer, BoxesMeasureTextAndCells) {
  prj_locate_p(100.7f, 50.2f);
  Rect r;
  // Edges are truncated to whole pixels: 100.7 + 24 = 124.7 gives 124. The trailing newline adds
  // no third line, so the bottom is 50.2 + 2 x 12 = 74.2, cut to 74.
  prj_calc_box_str(&r, "ab\ncd\n");
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 50);
  EXPECT_EQ(r.right, 124);
  EXPECT_EQ(r.bottom, 74);
  float x, y;
  prj_get_locate(&x, &y);
  EXPECT_FLOAT_EQ(x, 100.7f);  // measuring leaves the context as it was
  prj_set_print_alignment(1);
  prj_calc_box_strf(&r, "%d", 1234);
  // "1234" is 48 wide, so centring moves the left edge back by 24, to 76.7, cut to 76.
  EXPECT_EQ(r.left, int(100.7f - 24));
  prj_set_font_gap(2, 1);
  // The border of 4 goes round all sides, so the box starts at (6, 16). Three columns have two
  // gaps between them and none after the last: 14 x 2 + 12 + 8 = 48.
  prj_put_font_box_p(10, 20, 3, 1, 4, 0xFF00FF00);
  prj_put_font_box_c(1, 2, 1, 2, 0, 0xFF00FF00);
  ASSERT_EQ(get_sprite_queue_size(3), 2);
  const SprArgs& b = get_sprite_queue_entry(3, 0)->args;
  EXPECT_EQ(b.id, SPRID_FILL);
  EXPECT_FLOAT_EQ(b.trans.x, 6);
  EXPECT_FLOAT_EQ(b.trans.y, 16);
  EXPECT_FLOAT_EQ(b.scale.x, (12 + 2) * 2 + 12 + 8);
  EXPECT_FLOAT_EQ(b.scale.y, 12 + 8);
  const SprArgs& c = get_sprite_queue_entry(3, 1)->args;
  // A position in cells ignores the gap, so column 1 is at 12 and not 14, but the height of two
  // rows includes it: 12 + 1 + 12 = 25.
  EXPECT_FLOAT_EQ(c.trans.x, 12);
  EXPECT_FLOAT_EQ(c.trans.y, 24);
  EXPECT_FLOAT_EQ(c.scale.y, 12 + 1 + 12);
}

TEST_F(Printer, TheTwoContextsKeepTheirOwnSettings) {
  prj_locate_p(5, 6);
  // From here the setters act on context 1, until the switch back finds context 0 as it was left.
  prj_change_print_param(1);
  prj_set_font(4);
  prj_locate_p(50, 60);
  EXPECT_FLOAT_EQ(prj_get_font_width(), 8);
  EXPECT_FLOAT_EQ(prj_get_font_height(), 13);
  prj_change_print_param(0);
  float x;
  prj_get_locate(&x, nullptr);
  EXPECT_FLOAT_EQ(x, 5);
  EXPECT_EQ(prj_get_font(), 0);
  EXPECT_EQ(prj_get_print_work(1)->font_id, 4);
  // The bitmap fonts only draw immediately: queueing them gives nothing.
  prj_set_font(3);
  prj_print("AB");
  EXPECT_EQ(get_sprite_count(), 0);
}

TEST_F(Printer, DebugBoxesAreQueuedInTheDebugContextWhileDisplayed) {
  init_debug();
  prj_init_print();
  db_put_font_box(1, 1, 2, 1, 0, 0xFF0000FF);
  // A box asked for while the display is off is dropped and not held back: the count after the
  // second call is 1.
  EXPECT_EQ(get_sprite_count(), 0);
  set_debug_flag(DBGF_DISPLAY);
  db_put_font_box(1, 1, 2, 1, 0, 0xFF0000FF);
  clr_debug_flag(DBGF_DISPLAY);
  ASSERT_EQ(get_sprite_count(), 1);
  const SprArgs& b = get_sprite_queue_entry(3, 0)->args;
  EXPECT_FLOAT_EQ(b.trans.x, 12);
  EXPECT_FLOAT_EQ(b.scale.x, 24);
  EXPECT_EQ(prj_get_font(), 0);
}

}  // namespace
