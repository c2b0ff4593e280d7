/*
 * Tests the debug module: on-screen text, flags, the debug directory, the log and the debug file
 * opener. Text printed while the display bit is set is queued as records, and
 * flush_dbprint_buffer() hands them to drawing hooks, which here record the calls for the tests to
 * compare. Boxes go to their hook at once, without a flush. The file tests run in a temporary
 * directory of their own, because the module works relative to the current directory and changes
 * it while it writes. Both fixtures call init_debug() before and after a test, since flags, cursor
 * and log level are global.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/main.h"
#include "core/debug.h"
#include "core/printer.h"
#include "fixtures/bytes.h"
#include "fixtures/process.h"
#include "io/switch.h"

namespace {

// Keeps its own copy of the text, so it can still be compared after the flush has emptied the
// buffer. x is the scaled position handed to the hook, while rec.locate holds the unscaled one.
struct Drawn {
  DBPRINT_BUFF rec;
  float x;
  std::string text;
};
std::vector<Drawn> drawn;
int begins = 0, ends = 0;
// The begin hook returns this value, and the flush multiplies each record's x by it.
float x_scale = 1.0f;
struct Box {
  float x, y;
  int w, h, margin;
  u32 color;
};
std::vector<Box> boxes;

// The lambdas capture nothing, so what they see goes into the variables above. Begin and end
// enclose the texts of one flush; the box hook is called outside that pair.
const DbPrintHooks kHooks = {
    []() {
      ++begins;
      return x_scale;
    },
    [](const DBPRINT_BUFF& r, float x, const char* t) {
      drawn.push_back({r, x, t});
    },
    []() { ++ends; },
    [](float x, float y, int w, int h, int m, u32 c) {
      boxes.push_back({x, y, w, h, m, c});
    },
};

class DebugText : public ::testing::Test {
 protected:
  void SetUp() override {
    init_debug();
    set_dbprint_hooks(&kHooks);
    drawn.clear();
    boxes.clear();
    begins = ends = 0;
    x_scale = 1.0f;
  }
  void TearDown() override {
    // Flushing while the hooks are still installed empties the buffer, so text a test left behind
    // does not turn up in the next one.
    flush_dbprint_buffer();
    set_dbprint_hooks(nullptr);
    init_debug();
  }
  // init_debug() leaves the display bit clear, so a test has to call this before it prints
  // anything it wants to see.
  void show() { get_debug_flag()->b.display = 1; }
};

TEST_F(DebugText, StartValues) {
  // 0x4000 is bit 14 alone, so taskfault is the one flag that starts out set.
  EXPECT_EQ(get_debug_flag()->w, 0x00004000u);
  EXPECT_TRUE(get_debug_flag()->b.taskfault);
  EXPECT_EQ(get_log_level(), -1);
  EXPECT_EQ(db_get_print_color(), 0xFFFFFFFFu);
  float sx, sy, w, h;
  db_get_font_scale(&sx, &sy);
  db_get_font_size(&w, &h);
  EXPECT_EQ(sx, 1.0f);
  EXPECT_EQ(sy, 1.0f);
  EXPECT_EQ(w, 12.0f);
  EXPECT_EQ(h, 12.0f);
  EXPECT_EQ(db_get_level(), 0);
}

TEST_F(DebugText, FlagBitsMatchTheWord) {
  DebugFlag* f = get_debug_flag();
  f->w = 0;
  // The bit fields and the word share storage: setting a bit on one side has to show on the other,
  // which ties the field order to the DBGF_ masks.
  f->b.syspause = 1;
  EXPECT_EQ(f->w, DBGF_SYSPAUSE);
  EXPECT_EQ(DBGF_SYSPAUSE, 1u << 11);
  EXPECT_TRUE(is_debug_syspause());
  f->w = 0;
  set_debug_flag(DBGF_FREEPLAY | DBGF_KSWAPINFO);
  EXPECT_TRUE(f->b.freeplay);
  EXPECT_TRUE(f->b.kswapinfo);
  EXPECT_FALSE(is_debug_syspause());
  clr_debug_flag(DBGF_FREEPLAY);
  // Called with a mask, get_debug_flag() returns just the flags within it, so the cleared FREEPLAY
  // drops out and KSWAPINFO is left.
  EXPECT_EQ(get_debug_flag(DBGF_FREEPLAY | DBGF_KSWAPINFO), DBGF_KSWAPINFO);
  f->b.autovulcan = 1;
  EXPECT_EQ(f->w, DBGF_KSWAPINFO | DBGF_AUTOVULCAN);
}

TEST_F(DebugText, NothingIsStoredWhileTheDisplayBitIsClear) {
  db_printf("hidden %d", 1);
  db_print("hidden");
  db_put_font_box(2, 2, 4, 0xFF000000u);
  flush_dbprint_buffer();
  EXPECT_TRUE(drawn.empty());
  EXPECT_TRUE(boxes.empty());
  // With nothing queued, the flush does not even call the begin hook.
  EXPECT_EQ(begins, 0);
  float x, y;
  db_get_locate(&x, &y);
  EXPECT_EQ(x, 0.0f);  // the cursor did not move either
}

TEST_F(DebugText, ConsecutiveTextsContinueAndANewlineReturnsToTheStartColumn) {
  show();
  db_locate(2, 1);
  db_printf("AB");
  db_printf("C");
  db_locate(2, 3);
  db_printf("AB\n");
  db_printf("C");
  flush_dbprint_buffer();
  ASSERT_EQ(drawn.size(), 4u);
  // A cell is 12 by 12 at scale 1, so column 2, row 1 is (24, 12). "AB" advances by two cells,
  // which puts "C" at 48.
  EXPECT_EQ(drawn[0].rec.locate[0], 24.0f);
  EXPECT_EQ(drawn[0].rec.locate[1], 12.0f);
  EXPECT_EQ(drawn[1].rec.locate[0], 48.0f);
  EXPECT_EQ(drawn[1].rec.locate[1], 12.0f);
  // This text started at (24, 36). The newline restores x to 24, not to 0, and adds one line of
  // 12, giving y 48.
  EXPECT_EQ(drawn[3].rec.locate[0], 24.0f);
  EXPECT_EQ(drawn[3].rec.locate[1], 48.0f);
  EXPECT_EQ(drawn[2].text, "AB\n");
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(ends, 1);
}

TEST_F(DebugText, CursorAdvance) {
  show();
  struct Case {
    const char* text;
    float sx, sy;
    float x, y;  // cursor after the text, from (10, 20)
  };
  // At scale 1 a character advances 12, a tab four cells (10 + 48 = 58), \x01 half a cell and \x04
  // a quarter. Each two-byte pair counts as one character, so four bytes advance 24. \x7f and \x05
  // do not move the cursor. Scale applies to both axes: "A\n" at (2, 3) returns x to 10 and moves
  // y by 36 to 56.
  const Case cases[] = {
      {"A", 1, 1, 22, 20},
      {"AB C", 1, 1, 58, 20},
      {"\t", 1, 1, 58, 20},
      {"\x01", 1, 1, 16, 20},
      {"\x04", 1, 1, 13, 20},
      {"A\nB", 1, 1, 22, 32},
      {"\xa4\xa2\xa4\xa4", 1, 1, 34, 20},
      {"A", 2, 3, 34, 20},
      {"A\n", 2, 3, 10, 56},
      {"\x7f\x05", 1, 1, 10, 20},
      {"", 1, 1, 10, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    db_set_font_scale(c.sx, c.sy);
    db_locate_p(10, 20);
    db_print(c.text);
    float x, y;
    db_get_locate(&x, &y);
    EXPECT_FLOAT_EQ(x, c.x);
    EXPECT_FLOAT_EQ(y, c.y);
  }
}

// The debug cursor is the printer's context 1: screen anchors and the
// half-width advance of single-byte text in a double-byte font hold for both.
TEST_F(DebugText, TheDebugCursorIsThePrintersSecondContext) {
  show();
  // The font is set while context 1 is selected, then context 0 is selected again, so the db_
  // calls below have to find the second context by themselves.
  prj_change_print_param(1);
  prj_set_font(2);
  prj_change_print_param(0);
  db_locate_p(10, 20);
  db_print("AB");
  float x, y;
  db_get_locate(&x, &y);
  // Font 2 is 16 wide and a single-byte character takes half of that, so "AB" moves x from 10 to
  // 26.
  EXPECT_FLOAT_EQ(x, 10 + 2 * (16 * 0.5f));
  EXPECT_FLOAT_EQ(prj_get_print_work(1)->locate[0], x);
  EXPECT_EQ(prj_get_print_work(0)->locate[0], 0.0f);  // context 0 untouched
  // An anchored position lands where the printer puts it.
  const float anchored = float(0x10000 + 0x8000 + 5);
  prj_change_print_param(1);
  prj_locate_p(anchored, 7);
  float px, py;
  prj_get_locate(&px, &py);
  prj_change_print_param(0);
  // Moving the cursor away first means the comparison below cannot pass on the position that
  // prj_locate_p() left in the shared context.
  db_locate_p(0, 0);
  db_locate_p(anchored, 7);
  db_get_locate(&x, &y);
  EXPECT_FLOAT_EQ(x, px);
  EXPECT_FLOAT_EQ(y, py);
  // The raw argument is 98309, so a result below 65536 shows that the anchor was resolved to a
  // screen position and not stored as passed.
  EXPECT_LT(x, 65536.0f);
}

TEST_F(DebugText, CellPositioning) {
  db_set_font_scale(2, 1);
  // Cells grow with the scale: x is 3 * 12 * 2 = 72 and y is 2 * 12 = 24. The offset of (1, -1)
  // then adds 24 and takes away 12. Explicit positioning works with the display bit clear, unlike
  // the advance after text.
  db_locate_c(3, 2);
  float x, y;
  db_get_locate(&x, &y);
  EXPECT_EQ(x, 72.0f);
  EXPECT_EQ(y, 24.0f);
  db_locate_offset(1, -1);
  db_get_locate(&x, &y);
  EXPECT_EQ(x, 96.0f);
  EXPECT_EQ(y, 12.0f);
  show();
  db_lprintf(1, 1, "x%s", "y");
  flush_dbprint_buffer();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].text, "xy");
  EXPECT_EQ(drawn[0].rec.locate[0], 24.0f);
  EXPECT_EQ(drawn[0].rec.scale[0], 2.0f);
}

TEST_F(DebugText, RecordsCarryTheStyleAndFlushScalesX) {
  show();
  db_print_color(0xFF00FF00u);
  db_set_font_background(0x80000000u);
  db_set_print_attr(5);
  db_locate_p(100, 50);
  db_print("one");
  db_set_font_background(0);
  // db_print_color() returns the colour it replaces. The first record keeps its green, because the
  // style is copied when the text is queued.
  EXPECT_EQ(db_print_color(0xFFFFFFFFu), 0xFF00FF00u);
  db_print("two");
  // Set after both prints, the scale still applies, because it is asked for at the flush: 100 *
  // 0.75 = 75. The record itself keeps 100.
  x_scale = 0.75f;
  flush_dbprint_buffer();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].rec.color, 0xFF00FF00u);
  EXPECT_EQ(drawn[0].rec.background, 0x80000000u);
  EXPECT_EQ(drawn[0].rec.attr, 5u);
  EXPECT_FLOAT_EQ(drawn[0].x, 75.0f);
  EXPECT_EQ(drawn[0].rec.locate[0], 100.0f);
  EXPECT_EQ(drawn[1].rec.color, 0xFFFFFFFFu);
  EXPECT_EQ(drawn[1].rec.background, 0u);
  // The buffer is empty afterwards.
  drawn.clear();
  flush_dbprint_buffer();
  EXPECT_TRUE(drawn.empty());
  EXPECT_EQ(begins, 1);
}

TEST_F(DebugText, ColourStackIsOneLevel) {
  db_print_color(0x11111111u);
  db_push_print_color(0x22222222u);
  EXPECT_EQ(db_get_print_color(), 0x22222222u);
  db_pop_print_color();
  EXPECT_EQ(db_get_print_color(), 0x11111111u);
}

TEST_F(DebugText, LevelStackIsOneLevelAndLowLevelsAreNotDrawn) {
  db_push_level(5);
  EXPECT_EQ(db_get_level(), 5);
  // There is one slot for the saved level, so a push while it is taken is ignored: the level stays
  // 5, and the first pop goes back to 0. A further pop does nothing.
  db_push_level(7);
  EXPECT_EQ(db_get_level(), 5);
  db_pop_level();
  EXPECT_EQ(db_get_level(), 0);
  db_pop_level();
  EXPECT_EQ(db_get_level(), 0);

  show();
  // Text printed at a negative level does not reach the draw hook; level 0 is the lowest one seen
  // to be drawn here.
  db_push_level(-1);
  db_print("below");
  db_pop_level();
  db_print("shown");
  flush_dbprint_buffer();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].text, "shown");
  EXPECT_EQ(drawn[0].rec.level, 0);
}

TEST_F(DebugText, TheBufferDropsWhatDoesNotFit) {
  show();
  // "abc" takes 36 + 4 bytes: 307 records fit in 12,288 bytes.
  for (int i = 0; i < 400; ++i) db_print("abc");
  // The 307 records fill 12,280 bytes and leave 8, so even an empty text is dropped.
  db_print("");  // 40 bytes too
  flush_dbprint_buffer();
  EXPECT_EQ(drawn.size(), 307u);
  drawn.clear();
  // The flush makes the whole buffer free again, so overflow does not block later text.
  db_print("again");
  flush_dbprint_buffer();
  EXPECT_EQ(drawn.size(), 1u);
}

TEST_F(DebugText, FormattedTextIsCutTo255Characters) {
  show();
  std::string longtext(600, 'x');
  db_printf("%s", longtext.c_str());
  db_print(longtext.c_str());  // unformatted text is kept whole
  flush_dbprint_buffer();
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0].text.size(), 255u);
  EXPECT_EQ(drawn[1].text.size(), 600u);
}

TEST_F(DebugText, MatrixLines) {
  show();
  const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, -16.25f};
  db_print_mat(m);
  flush_dbprint_buffer();
  ASSERT_EQ(drawn.size(), 4u);
  // Each number takes six places with two decimals, with a space between them, and -16.25 fills
  // its six exactly. Every row ends in a newline, so the fourth one lands at y = 3 * 12 = 36.
  EXPECT_EQ(drawn[0].text, "  1.00   2.00   3.00   4.00\n");
  EXPECT_EQ(drawn[3].text, " 13.00  14.00  15.00 -16.25\n");
  EXPECT_EQ(drawn[3].rec.locate[1], 36.0f);
}

TEST_F(DebugText, BoxesOnlyWhileDisplayed) {
  db_put_font_box(1, 2, 3, 4, 5, 0xFF0000FFu);
  EXPECT_TRUE(boxes.empty());
  show();
  db_put_font_box(1, 2, 3, 4, 5, 0xFF0000FFu);
  db_locate_p(7, 9);
  // Without a position the box goes to the cursor, (7, 9) in pixels. The longer form takes cells,
  // so (1, 2) arrives as (12, 24), while width and height are passed on unscaled.
  db_put_font_box(6, 1, 0, 0x12345678u);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].x, 12.0f);
  EXPECT_EQ(boxes[0].y, 24.0f);
  EXPECT_EQ(boxes[0].w, 3);
  EXPECT_EQ(boxes[0].margin, 5);
  EXPECT_EQ(boxes[1].x, 7.0f);
  EXPECT_EQ(boxes[1].y, 9.0f);
  EXPECT_EQ(boxes[1].color, 0x12345678u);
}

TEST(DebugTrace, PrintsNothing) {
  EXPECT_EQ(db_assert(0), 0);
  EXPECT_EQ(db_trace("x"), 0);
  EXPECT_EQ(db_tracef("%d", 3), 0);
  // The old content makes it visible that get_asctime() really writes an empty string. Given null,
  // it returns an empty string instead of a null pointer.
  char buf[8] = "junk";
  EXPECT_EQ(get_asctime(buf), buf);
  EXPECT_STREQ(buf, "");
  EXPECT_STREQ(get_asctime(nullptr), "");
}

// Runs in a fresh directory and returns to the previous one afterwards.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    dir = fixtures::make_temp_dir("debugdir");
    ASSERT_FALSE(dir.empty());
    ASSERT_EQ(chdir(dir.c_str()), 0);
    init_debug();
  }
  void TearDown() override {
    init_debug();
    // The process has to leave the directory before it is removed; if that fails, the assertion
    // skips the removal.
    ASSERT_EQ(chdir(saved), 0);
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  static std::string cwd() {
    char b[PATH_MAX];
    return getcwd(b, sizeof b) ? std::string(b) : std::string();
  }
  static bool exists(const std::string& p) {
    struct stat st;
    // lstat() looks at the entry itself, so a dangling link also counts as existing.
    return lstat(p.c_str(), &st) == 0;
  }
  std::string log_text() { return fixtures::read_text(dir + "/debug/kzr.log"); }
  char saved[PATH_MAX];
  std::string dir;
};

void parse_options(std::vector<std::string> args) {
  // The program name goes in before the pointers are taken, because an insert can move the strings
  // and leave earlier pointers dangling.
  args.insert(args.begin(), "kzr");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(&a[0]);
  check_option(int(argv.size()), argv.data());
}

TEST_F(InTempDir, NestedPushesChangeDirectoryOnce) {
  // Taken from getcwd(), not from dir, because getcwd() returns a path without symbolic links and
  // the two could differ as text.
  const std::string real = cwd();
  EXPECT_TRUE(push_debug_dir());
  EXPECT_EQ(cwd(), real + "/debug");
  EXPECT_TRUE(push_debug_dir());
  EXPECT_EQ(cwd(), real + "/debug");
  pop_debug_dir();
  // Pushes are counted: the second one did not enter debug/debug, and only the pop matching the
  // first returns to the start.
  EXPECT_EQ(cwd(), real + "/debug");
  pop_debug_dir();
  EXPECT_EQ(cwd(), real);
  pop_debug_dir();  // without a push: nothing
  EXPECT_EQ(cwd(), real);

  struct stat st;
  ASSERT_EQ(stat("debug", &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(InTempDir, DirectoriesAreCreated0755) {
  // With the umask cleared, the modes checked below are exactly those the module asks for.
  mode_t old = umask(0);
  // Doubled and trailing slashes add no component, and a single pop leaves all three levels again.
  EXPECT_TRUE(push_debug_dir("cap//shots/"));
  umask(old);
  EXPECT_NE(cwd().find("/debug/cap/shots"), std::string::npos);
  pop_debug_dir();
  EXPECT_EQ(cwd().find("/debug"), std::string::npos);
  for (const char* d : {"debug", "debug/cap", "debug/cap/shots"}) {
    struct stat st;
    ASSERT_EQ(stat(d, &st), 0) << d;
    EXPECT_EQ(st.st_mode & 07777, 0755u) << d;
  }
}

TEST_F(InTempDir, ComponentsThatCannotBeUndoneAreRefused) {
  const std::string real = cwd();
  for (const char* d : {"..", "a/../..", "./x"}) {
    SCOPED_TRACE(d);
    EXPECT_FALSE(push_debug_dir(d));
    // A pop after a refused push must not move the process out of its starting directory.
    pop_debug_dir();
    EXPECT_EQ(cwd(), real);
  }
}

TEST_F(InTempDir, AFailedPushDoesNotLeaveTheWorkingDirectory) {
  const std::string real = cwd();
  // A plain file occupies the name, so the directory can be neither created nor entered. Logging
  // then returns 1, its result when nothing is written.
  ASSERT_TRUE(fixtures::write_file("debug", "not a directory", 15));
  EXPECT_FALSE(push_debug_dir());
  pop_debug_dir();
  EXPECT_EQ(cwd(), real);
  set_log_level(5);
  EXPECT_EQ(log_tracef(0, "x\n"), 1);
}

TEST_F(InTempDir, LogLevelsFromTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    int level;
    std::vector<int> written;  // of the levels -1, 0, 2, 3
  };
  // A line is written when its level is at most the log level, so -log2 writes -1, 0 and 2 but not
  // 3. A log level of -1 turns logging off, even for lines of level -1. A bare -log means level 0.
  const Case cases[] = {
      {{}, -1, {}},           {{"-log2"}, 2, {-1, 0, 2}},    {{"-log0"}, 0, {-1, 0}},
      {{"-log"}, 0, {-1, 0}}, {{"-log3"}, 3, {-1, 0, 2, 3}},
  };
  const std::string real = cwd();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "none" : c.args[0]);
    init_debug();
    std::system("rm -rf debug");
    parse_options(c.args);
    EXPECT_EQ(get_log_level(), c.level);
    std::string expect;
    for (int lv : {-1, 0, 2, 3}) {
      bool writes = std::find(c.written.begin(), c.written.end(), lv) != c.written.end();
      int r = log_tracef(lv, "level %d\n", lv);
      // A written line returns its length: 8 for "level 0\n" and 9 for level -1 because of the
      // minus sign. A skipped line returns 1.
      EXPECT_EQ(r, writes ? int(std::strlen("level 0\n")) + (lv < 0 ? 1 : 0) : 1) << lv;
      if (writes) expect += "level " + std::to_string(lv) + "\n";
    }
    if (c.written.empty()) {
      EXPECT_FALSE(exists("debug"));
    } else {
      // The first line is the (empty) time stamp.
      EXPECT_EQ(log_text(), "\n" + expect);
    }
    EXPECT_EQ(cwd(), real);
  }
}

TEST_F(InTempDir, LogIsWrittenInPlaceAndDoesNotFollowALink) {
  ASSERT_EQ(mkdir("debug", 0755), 0);
  ASSERT_TRUE(fixtures::write_file("victim", "keep", 4));
  // The link target is relative to debug/, so it names the victim file next to that directory. The
  // log must refuse to open it and leave "keep" untouched.
  ASSERT_EQ(symlink("../victim", "debug/kzr.log"), 0);
  set_log_level(1);
  EXPECT_EQ(log_tracef(0, "x\n"), 1);
  EXPECT_EQ(fixtures::read_text(dir + "/victim"), "keep");
  const std::string here = cwd();
  EXPECT_EQ(here.find("/debug"), std::string::npos);
}

TEST_F(InTempDir, TheCloseGestureStartsTheLogAnew) {
  set_log_level(0);
  ASSERT_GT(log_tracef(0, "first\n"), 1);
  init_switch();  // publishes port 0 to the debug module
  tag_SwData* sw = get_switch(0);
  const tag_SwData saved_sw = *sw;
  struct Case {
    u32 now, dclick;
    bool closes;
  };
  // Closing needs both bits of 0x101 held and bit 12 in dclick; each of the first four cases lacks
  // one part. The closing case stays last, because it discards the "first" line that the others
  // look for.
  const Case cases[] = {{0x101, 0, false},
                        {0x001, 1u << 12, false},
                        {0x100, 1u << 12, false},
                        {0x101, 1u << 11, false},
                        {0x101, 1u << 12, true}};
  for (const Case& c : cases) {
    sw->now = c.now;
    sw->dclick = c.dclick;
    ctrl_debug();
    log_tracef(0, "more\n");
    std::string text = log_text();
    if (c.closes) {
      EXPECT_EQ(text, "\nmore\n");
    } else {
      // rfind() with position 0 can match only at the start, so this checks that the log still
      // begins with its original lines.
      EXPECT_EQ(text.rfind("\nfirst\n", 0), 0u) << std::hex << c.now << " " << c.dclick;
    }
  }
  // With logging off the gesture does nothing.
  set_log_level(-1);
  // The switch record still holds the closing gesture here, so this runs it with no log in use.
  ctrl_debug();
  *sw = saved_sw;
}

TEST_F(InTempDir, OpenDebugFileModes) {
  FILE* f = open_debug_file("t.txt", "w");
  ASSERT_NE(f, nullptr);
  std::fputs("ab", f);
  std::fclose(f);
  f = open_debug_file("t.txt", "a");
  ASSERT_NE(f, nullptr);
  std::fputs("c", f);
  std::fclose(f);
  f = open_debug_file("t.txt", "rb");
  ASSERT_NE(f, nullptr);
  char buf[8] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 3u);
  std::fclose(f);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(open_debug_file("t.txt", "x"), nullptr);
  EXPECT_EQ(open_debug_file(nullptr, "r"), nullptr);
  // Links are refused for reading and writing alike. The final check shows that the attempt with
  // "w" did not truncate the file behind the link.
  ASSERT_EQ(symlink("t.txt", "link.txt"), 0);
  EXPECT_EQ(open_debug_file("link.txt", "r"), nullptr);
  EXPECT_EQ(open_debug_file("link.txt", "w"), nullptr);
  EXPECT_EQ(fixtures::read_text(dir + "/t.txt"), "abc");
}

}  // namespace
