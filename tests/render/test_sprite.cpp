/*
 * Checks how 2D draw requests become entries in the sprite queue's lists 0 to 15, and how sprite
 * sets are loaded, counted, looked up and released. Queue tests call a put function, then read the
 * queued copy back by list and index. Set tests write a small set file, load it and query it; they
 * need a graphics context and are skipped without one. The queue, common alpha, screen size, debug
 * flags and set references outlive a single test, so the fixtures put them in a known state and
 * loops over cases empty the queue again for each case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/debug.h"
#include "fixtures/game_window.h"
#include "fixtures/sprite_builder.h"
#include "core/screen.h"
#include "render/sprite.h"
#include "test_sprite_env.h"

using sprtest::queued;

namespace {

// Starts a test with an empty queue, screen mode 1 and the screen correction off. Expected numbers
// below rest on this start, such as the 1920 x 1080 size of a full-screen fill.
class SpriteQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    // Read before init_screen, or TearDown would restore this test's own mode and size instead of
    // the earlier ones.
    mode_ = get_screen_mode();
    w_ = get_screen_width();
    h_ = get_screen_height();
    reset_sprite();
    init_screen(1);
    // Tests that turn the correction on clear it on their last line, which a failed ASSERT skips
    // by returning early. Clearing it here keeps such a failure from spreading to the next test of
    // this fixture.
    clr_debug_flag(DBGF_SCREENCORRECTION);
  }
  // The screen's mode and size are the process's: render targets made after
  // this test take their size from them.
  void TearDown() override {
    reset_sprite();
    // Mode first, size second: whatever size init_screen leaves, the saved one is what remains.
    init_screen(mode_);
    set_screen_size(w_, h_);
  }
  ScreenMode mode_{};
  float w_ = 0, h_ = 0;
};

// One priority and what must come of it: the list the entry lands in, whether it is marked as
// background, and the value left in the caller's own record.
struct PrioCase {
  float given;
  bool clamping_road;  // put_sprite(args, fprio) rather than put_sprite(args)
  int list;
  bool background;
  float fprio_after;
};

TEST_F(SpriteQueue, PrioritiesLandInTheirListsAndOnlyExactZeroIsBackground) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // With the priority as an argument, it is cut to a whole number within 0 to 15 and written back
  // to the record: 20 becomes 15, and 0.5 becomes 0 and so counts as background. With the priority
  // in the record, only the list index is cut and limited: 7.9 goes to list 7 and 0.5 to list 0,
  // but the record keeps 0.5 and is not background. NaN goes to list 0.
  const PrioCase cases[] = {
      {20.0f, true, 15, false, 15.0f},  {-3.0f, true, 0, true, 0.0f},    {0.5f, true, 0, true, 0.0f},
      {0.5f, false, 0, false, 0.5f},    {7.9f, false, 7, false, 7.9f},   {0.0f, false, 0, true, 0.0f},
      {99.0f, false, 15, false, 99.0f}, {-8.0f, false, 0, false, -8.0f}, {nan, false, 0, false, nan},
      {15.5f, false, 15, false, 15.5f},
  };
  for (const PrioCase& c : cases) {
    SCOPED_TRACE(c.given);
    reset_sprite();
    SprArgs a;
    a.id = 0x20001;
    if (c.clamping_road) {
      put_sprite(&a, c.given);
    } else {
      a.fprio = c.given;
      put_sprite(&a);
    }
    // NaN compares unequal even to itself, so EXPECT_EQ could not check that case.
    if (std::isnan(c.fprio_after))
      EXPECT_TRUE(std::isnan(a.fprio));
    else
      EXPECT_EQ(a.fprio, c.fprio_after);
    // Fatal, because the entry fetched below is dereferenced and must exist.
    ASSERT_EQ(get_sprite_queue_size(c.list), 1);
    EXPECT_EQ(get_sprite_count(), 1);
    const SpriteBuffer* e = get_sprite_queue_entry(c.list, 0);
    EXPECT_EQ((e->args.attr & M_SPR_ATTR_BACKGROUND) != 0, c.background);
  }
}

TEST_F(SpriteQueue, EveryRoadClampsItsListIndex) {
  Vector2f p1(0, 0), p2(10, 0), v(4, 4);
  put_sprite_line(&p1, &p2, 2.0f, 0xFFFFFFFF, 40.0f);
  put_sprite_wrect(&p1, &v, 1.0f, 0.0f, 0xFFFFFFFF, -40.0f);
  Sprite s;
  s.m_args.fprio = 1000.0f;
  s.put();
  SprArgs a;
  // 16 is the first priority past the last list, so it catches a limit that is off by one.
  a.fprio = 16.0f;
  const u32 tbl[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // A null format prints the plain number, so 7 queues a single digit.
  put_spr_num(&a, 7, nullptr, 10, tbl);
  put_spr_filter(0xFF000000, 31.0f);
  put_spr_loading(0, 77.0f);
  EXPECT_EQ(get_sprite_queue_size(0), 1);
  // One line, one Sprite, one digit, one fill and the spinner's 12 bars make 16 here; with the
  // rectangle in list 0 the total is 17.
  EXPECT_EQ(get_sprite_queue_size(15), 1 + 1 + 1 + 1 + 12);
  // Lines and rectangles keep their raw priority.
  EXPECT_EQ(get_sprite_queue_entry(15, 0)->args.fprio, 40.0f);
  EXPECT_EQ(get_sprite_queue_entry(15, 0)->kind, SPRBUF_LINE);
  EXPECT_EQ(get_sprite_queue_entry(0, 0)->kind, SPRBUF_WRECT);
  EXPECT_EQ(get_sprite_count(), 17);
}

TEST_F(SpriteQueue, InvisibleSpritesAreDroppedUnlessTheyGoToACompositeTarget) {
  SprArgs a;
  // The top byte is the alpha, so this is white at zero opacity. It is dropped at queueing, not at
  // drawing, and the count stays 0.
  a.color = 0x00FFFFFF;
  put_sprite(&a);
  EXPECT_EQ(get_sprite_count(), 0);
  a.target = 1;
  put_sprite(&a);
  EXPECT_EQ(get_sprite_count(), 1);
  // The priority was never set in this test, so the entry is in list 3, the default that later
  // tests rely on too.
  EXPECT_EQ(get_sprite_queue_entry(3, 0)->args.target, 1);
}

TEST_F(SpriteQueue, QueuedEntriesAreCopiesWithTheirLayersBehindThem) {
  SprArgs root, l1, l2, l3, l4;
  root.id = 0x20001;
  l1.id = 0x20002;
  l2.id = 0x20003;
  l3.id = 0x20004;
  l4.id = 0x20005;
  EXPECT_TRUE(multi_sprargs(&root, &l1));
  EXPECT_TRUE(multi_sprargs(&root, &l2));
  EXPECT_TRUE(multi_sprargs(&root, &l3));
  // A root takes at most three layers; the fourth is refused and the chain stays as it was.
  EXPECT_FALSE(multi_sprargs(&root, &l4));
  put_sprite(&root, 5);
  // The caller's records may change or go away after queueing.
  root.id = l1.id = 0;
  auto q = queued();
  // The root and its three layers take four entries, yet get_sprite_count counts them as one
  // sprite.
  ASSERT_EQ(q.size(), 4u);
  EXPECT_EQ(get_sprite_count(), 1);
  const SpriteBuffer* e = get_sprite_queue_entry(5, 0);
  EXPECT_EQ(e->kind, SPRBUF_SPRITE);
  EXPECT_EQ(e->args.id, 0x20001u);
  u32 want = 0x20002;
  // Follows the links inside the queue. They must lead to the queued copies: l1 now has id 0, and
  // a link to the caller's record would show that.
  for (const SprArgs* l = e->args.next; l; l = l->next) {
    EXPECT_EQ(l->id, want++);
    EXPECT_NE(l, &l1);
  }
  // Three steps from 0x20002 end at 0x20005. Without this check an empty or short chain would pass
  // the loop unnoticed.
  EXPECT_EQ(want, 0x20005u);
  EXPECT_EQ(get_sprite_queue_entry(5, 1)->kind, SPRBUF_LAYER);
}

TEST_F(SpriteQueue, LinesAndWireRectanglesNeedAWidthAndSize) {
  // z has a height but no width, which is enough for a rectangle to be dropped, as are a null size
  // and a line of zero thickness.
  Vector2f p1(10, 20), p2(13, 24), v(8, 6), z(0, 6);
  put_sprite_line(&p1, &p2, 0.0f, 0xFFFFFFFF, 3);
  put_sprite_wrect(&p1, &z, 1.0f, 0, 0xFFFFFFFF, 3);
  put_sprite_wrect(&p1, nullptr, 1.0f, 0, 0xFFFFFFFF, 3);
  EXPECT_EQ(get_sprite_count(), 0);
  put_sprite_line(&p1, &p2, 2.0f, 0xFF00FF00, 3);
  put_sprite_wrect(&p1, &v, 1.5f, 0.25f, 0xFF0000FF, 3);
  ASSERT_EQ(get_sprite_queue_size(3), 2);
  const SprArgs& l = get_sprite_queue_entry(3, 0)->args;
  // A line is stored as a bar: from (10, 20) to (13, 24) the offset is (3, 4), so its length 5
  // goes into scale.x, its thickness into scale.y and its direction into rot.z.
  EXPECT_FLOAT_EQ(l.scale.x, 5.0f);
  EXPECT_FLOAT_EQ(l.scale.y, 2.0f);
  EXPECT_FLOAT_EQ(l.rot.z, std::atan2(4.0f, 3.0f));
  // Compares just the masked bits, so an entry may carry other attributes as well.
  EXPECT_EQ(l.attr & 0x1820, 0x1820);
  const SprArgs& r = get_sprite_queue_entry(3, 1)->args;
  // The rectangle is stored around its centre: corner (10, 20) plus half of 8 x 6 gives (14, 23),
  // and the edges run from -4 to 4 and -3 to 3. The angle therefore turns it about its middle.
  EXPECT_FLOAT_EQ(r.trans.x, 14.0f);
  EXPECT_FLOAT_EQ(r.trans.y, 23.0f);
  EXPECT_FLOAT_EQ(r.rect.left, -4.0f);
  EXPECT_FLOAT_EQ(r.rect.bottom, 3.0f);
  EXPECT_FLOAT_EQ(r.rot.z, 0.25f);
  EXPECT_EQ(r.attr & 0x1840, 0x1840);
}

// One call of put_spr_num with the x position and sprite id expected for each digit that gets
// queued.
struct NumCase {
  const char* fmt;
  int n;
  int feed;
  std::vector<float> x;  // in queueing order
  std::vector<u32> ids;
};

TEST_F(SpriteQueue, DigitStringsFeedAlignAndCentre) {
  const u32 tbl[10] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109};
  // A positive feed queues from the first digit rightwards, a negative one from the last digit
  // leftwards, so 00042 with feed -16 starts with the 2 at 200. A leading \x02 moves the start
  // left by half the width: four digits at feed 10 take 40, so they start at 180. Ids come from
  // the table by digit value, and a newline queues nothing.
  const NumCase cases[] = {
      {"%05d", 42, 16, {200, 216, 232, 248, 264}, {100, 100, 100, 104, 102}},
      {"%05d", 42, -16, {200, 184, 168, 152, 136}, {102, 104, 100, 100, 100}},
      {nullptr, 1234, 10, {200, 210, 220, 230}, {101, 102, 103, 104}},
      {"\x02%d", 1234, 10, {180, 190, 200, 210}, {101, 102, 103, 104}},
      {"\x02%d", 123, -10, {185, 175, 165}, {103, 102, 101}},
      {"%d", -5, 10, {210}, {105}},  // '-' advances but draws nothing
      {"%d\n", 7, 10, {200}, {107}},
  };
  for (const NumCase& c : cases) {
    SCOPED_TRACE(c.fmt ? c.fmt : "(null)");
    reset_sprite();
    SprArgs a;
    a.trans = Vector3f(200, 50, 0);
    put_spr_num(&a, c.n, c.fmt, c.feed, tbl);
    auto q = queued();
    // Fatal, since the loop below indexes the expected lists by the queue's size.
    ASSERT_EQ(q.size(), c.x.size());
    for (size_t i = 0; i < q.size(); ++i) {
      EXPECT_FLOAT_EQ(q[i].args.trans.x, c.x[i]) << i;
      EXPECT_EQ(q[i].args.id, c.ids[i]) << i;
    }
    // The caller's record is used as the working copy: it ends with the id and position of the
    // last digit queued, not with its starting values.
    EXPECT_EQ(a.id, c.ids.back());
    EXPECT_FLOAT_EQ(a.trans.x, c.x.back());
  }
  // A null record or a null digit table queues nothing.
  reset_sprite();
  put_spr_num(nullptr, 1, nullptr, 1, tbl);
  SprArgs a;
  put_spr_num(&a, 1, nullptr, 1, nullptr);
  EXPECT_EQ(get_sprite_count(), 0);
}

TEST_F(SpriteQueue, LoadingSpinnerStepsAndShadesItsBars) {
  struct {
    // The step moves on every 5 counts and wraps after 12: 59 / 5 is 11, 60 / 5 is 12 and wraps to
    // 0, and 125 / 5 is 25, which wraps to 1.
    int count, step;
  } steps[] = {{0, 0}, {4, 0}, {5, 1}, {59, 11}, {60, 0}, {119, 11}, {125, 1}};
  for (auto s : steps) {
    reset_sprite();
    put_spr_loading(s.count, 4.0f);
    ASSERT_EQ(get_sprite_queue_size(4), 12);
    for (int k = 0; k < 12; ++k) {
      const SprArgs& a = get_sprite_queue_entry(4, k)->args;
      // Bars lie 30 degrees apart, each one behind the bar before it: at step 1, bar 0 is at 30
      // degrees, bar 1 at 0 and bar 2 at -30.
      EXPECT_NEAR(a.rot.z, float(s.step - k) * float(M_PI / 6), 1e-5) << s.count << " bar " << k;
    }
  }
  // Each bar is 0x28 darker than the last, from 0xFF down to 0x0F at bar 6; the next step would go
  // below zero and is held at 0. The alpha stays 0x80. The loop reads the bars left queued by the
  // last case above.
  const u32 colours[12] = {0x80FFFFFF, 0x80D7D7D7, 0x80AFAFAF, 0x80878787, 0x805F5F5F, 0x80373737,
                           0x800F0F0F, 0x80000000, 0x80000000, 0x80000000, 0x80000000, 0x80000000};
  for (int k = 0; k < 12; ++k) {
    const SprArgs& a = get_sprite_queue_entry(4, k)->args;
    EXPECT_EQ(a.color, colours[k]) << k;
    EXPECT_FLOAT_EQ(a.trans.x, 320);
    EXPECT_FLOAT_EQ(a.trans.y, 440);
    EXPECT_FLOAT_EQ(a.center.x, -6);
    EXPECT_FLOAT_EQ(a.center.y, 4);
    EXPECT_EQ(a.id, SPRID_FILL);
  }
}

TEST_F(SpriteQueue, CommonAlphaCompoundsAndResetsEachControlPass) {
  set_common_alpha(0.5f);
  set_common_alpha(0.5f);
  EXPECT_FLOAT_EQ(get_common_alpha(), 0.25f);
  // The product is cut, not rounded: 0xFF is 255, a quarter of it is 63.75, and that gives 0x3F.
  EXPECT_EQ(calc_common_alpha_color(0xFF123456), 0x3F123456u);
  EXPECT_EQ(calc_common_alpha_color(0x80ABCDEF), 0x20ABCDEFu);
  reset_sprite();
  EXPECT_FLOAT_EQ(get_common_alpha(), 1.0f);
  EXPECT_EQ(calc_common_alpha_color(0x80ABCDEF), 0x80ABCDEFu);
}

TEST_F(SpriteQueue, ScreenModeCorrectionScalesPositionAndSizeUnlessAsked) {
  set_screen_size(960, 540);
  set_debug_flag(DBGF_SCREENCORRECTION);
  // 960 x 540 is half of 1920 x 1080, so corrected values are halved: x 100 becomes 50 and scale 2
  // becomes 1. The _P attribute leaves the position alone, _S the size, and NOTCORRECT both.
  struct {
    i32 attr;
    float tx, sx;
  } cases[] = {{0, 50, 1.0f},
               {i32(M_SPR_ATTR_NOTCORRECT_P), 100, 1.0f},
               {i32(M_SPR_ATTR_NOTCORRECT_S), 50, 2.0f},
               {i32(M_SPR_ATTR_NOTCORRECT), 100, 2.0f}};
  for (auto c : cases) {
    reset_sprite();
    SprArgs a;
    a.attr = c.attr;
    a.trans = Vector3f(100, 60, 0);
    a.scale = Vector3f(2, 2, 0);
    put_sprite(&a);
    const SprArgs& q = get_sprite_queue_entry(3, 0)->args;
    EXPECT_FLOAT_EQ(q.trans.x, c.tx) << c.attr;
    EXPECT_FLOAT_EQ(q.scale.x, c.sx) << c.attr;
  }
  clr_debug_flag(DBGF_SCREENCORRECTION);
}

// 2D is placed in the layout base under the correction and scaled to the
// screen once, at queueing: a layout's placement matrix as trans and scale
// are, lines and wire rectangles by their corners, and the fills and bars
// (sized to the base) end at the screen's edges.
TEST_F(SpriteQueue, ScreenModeCorrectionScalesLayoutsLinesAndFillsOnce) {
  set_screen_size(960, 540);
  set_debug_flag(DBGF_SCREENCORRECTION);
  struct {
    i32 attr;
    float m03, m13, m00, m11;
  } cases[] = {{0, 50, 30, 1, 1.5f},
               {i32(M_SPR_ATTR_NOTCORRECT_P), 100, 60, 1, 1.5f},
               {i32(M_SPR_ATTR_NOTCORRECT_S), 50, 30, 2, 3},
               {i32(M_SPR_ATTR_NOTCORRECT), 100, 60, 2, 3}};
  for (auto c : cases) {
    reset_sprite();
    SprArgs a;
    a.attr = c.attr | i32(M_SPR_ATTR_MATRIX);
    a.mat.setIdentity();
    // Translation comes before scale so that the offset stays (100, 60) and is not multiplied by 2
    // and 3. It can then be checked apart from the diagonal.
    a.mat.mul_translate(100, 60, 0);
    a.mat.mul_scale(2, 3, 1);
    put_sprite(&a);
    const Matrix4f& m = get_sprite_queue_entry(3, 0)->args.mat;
    EXPECT_FLOAT_EQ(m.m03, c.m03) << c.attr;
    EXPECT_FLOAT_EQ(m.m13, c.m13) << c.attr;
    EXPECT_FLOAT_EQ(m.m00, c.m00) << c.attr;
    EXPECT_FLOAT_EQ(m.m11, c.m11) << c.attr;
  }
  reset_sprite();
  Vector2f p1(100, 60), p2(300, 60), v(200, 100);
  put_sprite_line(&p1, &p2, 4, 0xFFFFFFFF, 4);
  put_sprite_wrect(&p1, &v, 2, 0, 0xFFFFFFFF, 4);
  ASSERT_EQ(get_sprite_queue_size(4), 2);
  const SprArgs& line = get_sprite_queue_entry(4, 0)->args;
  // The line is 200 long and 4 thick at x 100, so halving once gives 100, 2 and 50. A second
  // correction would show as 50, 1 and 25.
  EXPECT_FLOAT_EQ(line.trans.x, 50);
  EXPECT_FLOAT_EQ(line.trans.y, 30);
  EXPECT_FLOAT_EQ(line.scale.x, 100);
  EXPECT_FLOAT_EQ(line.scale.y, 2);
  const SprArgs& box = get_sprite_queue_entry(4, 1)->args;
  // The centre (200, 110) is halved to (100, 55) and the half size (100, 50) to (50, 25). The
  // scale stays 1, because the correction is already in the edges.
  EXPECT_FLOAT_EQ(box.trans.x, 100);
  EXPECT_FLOAT_EQ(box.trans.y, 55);
  EXPECT_FLOAT_EQ(box.rect.right, 50);
  EXPECT_FLOAT_EQ(box.rect.bottom, 25);
  EXPECT_FLOAT_EQ(box.scale.x, 1);
  put_spr_filter(0xFF102030, 2.0f);
  put_spr_vistaframe(1.0f, 0xFF000000);
  const SprArgs& f = get_sprite_queue_entry(2, 0)->args;
  EXPECT_FLOAT_EQ(f.trans.x, 0);
  EXPECT_FLOAT_EQ(f.scale.x, 960);
  EXPECT_FLOAT_EQ(f.scale.y, 540);
  // The picture keeps a 1.85 : 1 shape: 960 / 1.85 is about 518.92, which leaves two bars of about
  // 10.54. The lower one starts at 540 minus that height.
  const float d = (540 - 960 / 1.85f) * 0.5f;
  ASSERT_EQ(get_sprite_queue_size(9), 2);
  EXPECT_NEAR(get_sprite_queue_entry(9, 0)->args.scale.x, 960, 0.001);
  EXPECT_NEAR(get_sprite_queue_entry(9, 0)->args.scale.y, d, 0.001);
  EXPECT_NEAR(get_sprite_queue_entry(9, 1)->args.trans.y, 540 - d, 0.001);
  clr_debug_flag(DBGF_SCREENCORRECTION);
}

TEST_F(SpriteQueue, FullScreenFillAndLetterboxBarsCoverTheScreen) {
  put_spr_filter(0xFF102030, 2.0f);
  put_spr_vistaframe(1.0f, 0xFF000000);
  ASSERT_EQ(get_sprite_queue_size(2), 1);
  const SprArgs& f = get_sprite_queue_entry(2, 0)->args;
  EXPECT_FLOAT_EQ(f.scale.x, 1920);
  EXPECT_FLOAT_EQ(f.scale.y, 1080);
  EXPECT_EQ(f.attr & i32(M_SPR_ATTR_SCALESIZE), i32(M_SPR_ATTR_SCALESIZE));
  ASSERT_EQ(get_sprite_queue_size(9), 2);
  // At full size the picture is 1920 / 1.85, about 1037.84 high, so each bar is about 21.08.
  float d = (1080 - 1920 / 1.85f) * 0.5f;
  EXPECT_FLOAT_EQ(get_sprite_queue_entry(9, 0)->args.scale.y, d);
  EXPECT_FLOAT_EQ(get_sprite_queue_entry(9, 0)->args.trans.y, 0);
  EXPECT_FLOAT_EQ(get_sprite_queue_entry(9, 1)->args.trans.y, 1080 - d);
}

TEST_F(SpriteQueue, QueriesOnSetsThatAreNotThereGiveNothing) {
  // An id holds the set number from bit 16 up and the entry in the low 16 bits; the top bit asks
  // for a texture instead of a sprite. The list mixes a set that is not loaded, set numbers out of
  // range and negative ids.
  const i32 ids[] = {0x20000, 0x2FFFF, 0xA0000, 0xFF0001, i32(0x80020000u), 0x7FFFFFFF, -1};
  for (i32 id : ids) {
    EXPECT_EQ(get_sprite_sprinfo(id), nullptr) << id;
    EXPECT_EQ(get_sprite_texture(u32(id)), nullptr) << id;
    EXPECT_EQ(get_sprite_width(id), 0);
    EXPECT_EQ(get_sprite_height(id), 0);
    EXPECT_EQ(get_sprite_texture_width(id), 0);
    EXPECT_EQ(get_sprite_name(id), nullptr);
    EXPECT_EQ(get_sprite_texture_name(id), nullptr);
    EXPECT_EQ(get_sprite_attr(id), 0);
    SprArgs a;
    clip_sprargs(&a, id);
    EXPECT_EQ(a.attr, 0);
  }
  for (i32 s : {-1, 2, 10, 200}) {
    EXPECT_EQ(get_sprset_tex_num(s), 0);
    EXPECT_EQ(get_sprset_spr_num(s), 0);
  }
  // The index is held to the nearest valid end: 7 reads as 2 and -3 as 1.
  EXPECT_EQ(get_sprite_composite_texture(7), get_sprite_composite_texture(2));
  EXPECT_EQ(get_sprite_composite_texture(-3), get_sprite_composite_texture(1));
}

// --- sets (their textures need a GL context) -------------------------------------

class SpriteSets : public sprtest::RomDir {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and the test body does not run, but GoogleTest still calls
    // TearDown, which must cope with nothing having been written.
    if (!fixtures::ensure_graphics()) GTEST_SKIP() << "no display";
    RomDir::SetUp();
    using fixtures::SpriteSpec;
    fixtures::SpriteSetSpec s;
    s.texnames = {"tex_a", "tex_b"};
    s.textures = {fixtures::txp_2d(64, 32, 1, fixtures::TXP_RGBA8, 0xFF0000FF),
                  fixtures::txp_2d(16, 16, 1, fixtures::TXP_RGBA8, 0xFF00FF00)};
    // The fractions in spr_one are deliberate test data: they show where position and size are cut
    // to whole numbers. Each sprite uses a different texture, so a mix-up of sprite and texture
    // indexes shows.
    s.sprites = {SpriteSpec{"spr_one", 0, 3.7f, 5.2f, 10.9f, 4.5f, 11},
                 SpriteSpec{"spr_two", 1, 0, 0, 16, 16, 22}};
    spec_ = s;
    write_rom("spr_title.bin", fixtures::build_sprite_set(s));
    reset_sprite();
  }
  // Frees whatever references a test left, since a failed ASSERT can end it before its own frees.
  // Just SPR_TITLE is covered; a test that loads another set must free it itself.
  void TearDown() override {
    while (get_sprset_reference(SPR_TITLE) > 0) free_sprset(SPR_TITLE);
    RomDir::TearDown();
  }
  // The description behind the written file, kept so that tests can build the same bytes or name
  // list again.
  fixtures::SpriteSetSpec spec_;
};

TEST_F(SpriteSets, ASetLoadsOnceAndIsReleasedByItsLastReference) {
  load_sprset(SPR_TITLE);
  load_sprset(SPR_TITLE);
  load_sprset(SPR_TITLE);
  EXPECT_EQ(get_sprset_reference(SPR_TITLE), 3);
  TEXTURE* t = get_sprite_texture(0x40000);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 64);
  EXPECT_EQ(u32(t->id), 0x80040000u);
  // Two of three references go, and the set and its texture must still be there; the third free
  // releases both.
  free_sprset(SPR_TITLE);
  free_sprset(SPR_TITLE);
  EXPECT_TRUE(is_sprset_loaded(SPR_TITLE));
  EXPECT_TRUE(is_texture_available(t));
  free_sprset(SPR_TITLE);
  EXPECT_FALSE(is_sprset_loaded(SPR_TITLE));
  EXPECT_FALSE(is_texture_available(t));
  EXPECT_EQ(get_sprite_texture(0x40000), nullptr);
  // A free with no references left is ignored, so the count stays at 0 and does not go negative.
  free_sprset(SPR_TITLE);
  EXPECT_EQ(get_sprset_reference(SPR_TITLE), 0);
}

TEST_F(SpriteSets, LookupsReadTheSetsTables) {
  load_sprset(SPR_TITLE);
  EXPECT_EQ(get_sprset_tex_num(SPR_TITLE), 2);
  EXPECT_EQ(get_sprset_spr_num(SPR_TITLE), 2);
  EXPECT_STREQ(get_sprite_name(0x40001), "spr_two");
  EXPECT_STREQ(get_sprite_texture_name(0x40001), "tex_b");
  EXPECT_EQ(get_sprite_attr(0x40000), 11);
  EXPECT_EQ(get_sprite_attr(0x40001), 22);
  // The size is cut, not rounded: 10.9 gives 10 and 4.5 gives 4.
  EXPECT_EQ(get_sprite_width(0x40000), 10);
  EXPECT_EQ(get_sprite_height(0x40000), 4);
  EXPECT_EQ(get_sprite_texture_width(0x40001), 16);
  // The first id is a sprite and the second a texture. They meet because spr_two is drawn from
  // texture 1.
  EXPECT_EQ(get_sprite_texture(0x40001), get_sprite_texture(0x80040001));
  // Entries beyond the counts.
  EXPECT_EQ(get_sprite_sprinfo(0x40002), nullptr);
  EXPECT_EQ(get_sprite_name(0x40002), nullptr);
  EXPECT_EQ(get_sprite_attr(0x4FFFF), 0);
  EXPECT_EQ(get_sprite_texture(0x80040002), nullptr);
}

TEST_F(SpriteSets, TheCropRectangleComesFromTheSpriteOrTheTexture) {
  load_sprset(SPR_TITLE);
  // For spr_one, x 3.7 and width 10.9 are cut to 3 and 10, giving a right edge of 13; cutting the
  // sum 14.6 would give 14. Where the lookup fails, the rectangle must keep its old values and not
  // be marked as cropped.
  struct {
    u32 id;
    bool cropped;
    Rectf rect;
  } cases[] = {
      {0x40000, true, {3, 5, 13, 9}},  // each term truncated on its own
      {0x40001, true, {0, 0, 16, 16}},   {0x80040000, true, {0, 0, 64, 32}},  // a texture of the set
      {0x40002, false, {1, 2, 3, 4}},                                         // beyond the sprites
      {0x80040005, false, {1, 2, 3, 4}},                                      // beyond the textures
      {0xC0000, false, {1, 2, 3, 4}},                                         // a set above 9
  };
  for (auto c : cases) {
    SprArgs a;
    a.rect = Rectf{1, 2, 3, 4};
    clip_sprargs(&a, i32(c.id));
    EXPECT_EQ((a.attr & i32(M_SPR_ATTR_CROPPED)) != 0, c.cropped) << std::hex << c.id;
    EXPECT_FLOAT_EQ(a.rect.left, c.rect.left) << std::hex << c.id;
    EXPECT_FLOAT_EQ(a.rect.top, c.rect.top);
    EXPECT_FLOAT_EQ(a.rect.right, c.rect.right);
    EXPECT_FLOAT_EQ(a.rect.bottom, c.rect.bottom);
  }
  // Queueing looks the rectangle up unless it is already final.
  SprArgs a;
  a.id = 0x40000;
  put_sprite(&a);
  EXPECT_FLOAT_EQ(get_sprite_queue_entry(3, 0)->args.rect.right, 13);
  // With the cropped mark set, put_sprite keeps the caller's 2 x 2 rectangle although the id would
  // look up a larger one.
  a.attr = i32(M_SPR_ATTR_CROPPED);
  a.rect = Rectf{0, 0, 2, 2};
  put_sprite(&a);
  EXPECT_FLOAT_EQ(get_sprite_queue_entry(3, 1)->args.rect.right, 2);
}

TEST_F(SpriteSets, CornersFollowPivotScaleSizeAndSlant) {
  load_sprset(SPR_TITLE);
  SprArgs a;
  a.id = 0x40001;  // 16 x 16
  clip_sprargs(&a, i32(a.id));
  a.trans = Vector3f(100, 50, 0);
  Vector3f v[4];
  ASSERT_TRUE(calc_sprite_vertex(&a, v, nullptr));
  EXPECT_FLOAT_EQ(v[0].x, 100);
  EXPECT_FLOAT_EQ(v[2].x, 116);
  EXPECT_FLOAT_EQ(v[2].y, 66);
  // The pivot moves to the centre and scale now means a size in pixels, not a factor: 32 x 8
  // around (100, 50) spans 84 to 116 and 46 to 54.
  a.attr |= i32(M_SPR_ATTR_CTR_CC | M_SPR_ATTR_SCALESIZE);
  a.scale = Vector3f(32, 8, 0);
  ASSERT_TRUE(calc_sprite_vertex(&a, v, nullptr));
  EXPECT_FLOAT_EQ(v[0].x, 84);
  EXPECT_FLOAT_EQ(v[0].y, 46);
  EXPECT_FLOAT_EQ(v[2].x, 116);
  EXPECT_FLOAT_EQ(v[2].y, 54);
  SprArgs none;
  // The set has two sprites, so entry 9 has no corners to compute and the call reports false.
  none.id = 0x40009;
  EXPECT_FALSE(calc_sprite_vertex(&none, v, nullptr));
  // Texture coordinates: v counts from the bottom of the image; flips swap.
  SprArgs t;
  t.id = 0x40000;
  clip_sprargs(&t, i32(t.id));
  TexParam p[4];
  ASSERT_EQ(calc_sprite_texture_param(&t, p, v), 1);
  // The crop from (3, 5) to (13, 9) is divided by the 64 x 32 texture. Counted from the bottom,
  // the top edge 5 becomes 27/32 and the lower edge 9 becomes 23/32.
  EXPECT_FLOAT_EQ(p[0].coord.u[0], 3.0f / 64);
  EXPECT_FLOAT_EQ(p[0].coord.u[1], 13.0f / 64);
  EXPECT_FLOAT_EQ(p[0].coord.v[0], (32.0f - 5) / 32);
  EXPECT_FLOAT_EQ(p[0].coord.v[2], (32.0f - 9) / 32);
  t.attr |= i32(M_SPR_ATTR_FLIP_H | M_SPR_ATTR_FLIP_V);
  calc_sprite_texture_param(&t, p, v);
  EXPECT_FLOAT_EQ(p[0].coord.u[0], 13.0f / 64);
  EXPECT_FLOAT_EQ(p[0].coord.v[0], (32.0f - 9) / 32);
}

TEST_F(SpriteSets, AMissingOrMalformedFileLeavesTheSetCountedButEmpty) {
  load_sprset(SPR_WAIT);
  // A failed load still takes a reference, so callers pair load and free the same way whether or
  // not the file was good.
  EXPECT_EQ(get_sprset_reference(SPR_WAIT), 1);
  EXPECT_FALSE(is_sprset_loaded(SPR_WAIT));
  EXPECT_EQ(get_sprite_sprinfo(0x60000), nullptr);
  free_sprset(SPR_WAIT);
  auto bytes = fixtures::build_sprite_set(spec_);
  struct {
    size_t at;
    u32 value;
  } breaks[] = {{4, 0xFFFFFF}, {12, 5000}, {16, 0xFFFFFFF0}, {24, 3}, {8, 0x80000000}};
  for (auto b : breaks) {
    // A fresh copy for each case, so that just one four-byte value is wrong at a time and a
    // rejection can be traced to it.
    auto bad = bytes;
    std::memcpy(&bad[b.at], &b.value, 4);
    write_rom("spr_wait.bin", bad);
    load_sprset(SPR_WAIT);
    EXPECT_FALSE(is_sprset_loaded(SPR_WAIT)) << b.at;
    EXPECT_EQ(get_sprset_spr_num(SPR_WAIT), 0);
    EXPECT_EQ(get_sprite_name(0x60000), nullptr);
    // Brings the count back to 0 before the next damaged file is loaded. The checks above are not
    // fatal, so this line is reached even when one fails.
    free_sprset(SPR_WAIT);
  }
}

TEST_F(SpriteSets, SpriteNamesResolveThroughTheDatabase) {
  write_sprdb(fixtures::sprite_set_names(spec_, SPR_TITLE));
  // Names resolve from the database alone: no set is loaded in this test.
  ASSERT_TRUE(set_sprite_database("rom/sprdb.bin"));
  EXPECT_EQ(get_sprid("spr_two"), 0x40001);
  EXPECT_EQ(get_sprid("nothing"), -1);
  EXPECT_EQ(get_sprid(nullptr), -1);
  EXPECT_STREQ(get_sprname(0x40000), "spr_one");
  // A null path drops the database, which also keeps these names from reaching later tests.
  set_sprite_database(nullptr);
  EXPECT_EQ(get_sprid("spr_two"), -1);
}

}  // namespace
