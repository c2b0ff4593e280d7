// The resident debug overlay under the scheduler on an injected clock: the
// frame-time average, the corner texts, the power bar as queued line
// sprites, the heap view's control and text, the "u" key's window, and the
// two flag views; debug text is caught by recording print hooks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/debug.h"
#include "core/main.h"
#include "core/memheap.h"
#include "core/printer.h"
#include "core/system.h"
#include "core/task.h"
#include "debug/debug_task.h"
#include "fixtures/fake_clock.h"
#include "fixtures/jvs_builder.h"
#include "io/backup.h"
#include "io/io.h"
#include "io/switch.h"
#include "kxlib/kx_backup.h"
#include "kxlib/kx_eeprom.h"
#include "kxlib/kx_lib.h"
#include "platform/clock.h"
#include "platform/lbb.h"
#include "platform/smbus.h"
#include "core/screen.h"
#include "render/sprite.h"

namespace {

// The y is taken from the print record, but x is the separate value handed to the hook, which for
// aligned text is known only when the printer draws. Tests that check alignment rely on this x.
struct Text {
  float x, y;
  std::string text;
};
std::vector<Text> texts;
struct Box {
  float x, y;
  int w, h, margin;
  u32 color;
};
std::vector<Box> boxes;

// The hooks have no captures, so they write to the globals texts and boxes. display() clears both
// before it draws; a test that calls a drawing function directly must clear texts itself.
const DbPrintHooks kHooks = {
    [] { return 1.0f; },
    [](const DBPRINT_BUFF& r, float x, const char* t) {
      // Trailing newlines are dropped so that has_text can compare whole strings. Leading
      // alignment marks such as \x03 stay in the text.
      std::string s = t;
      while (!s.empty() && s.back() == '\n') s.pop_back();
      texts.push_back({x, r.locate[1], s});
    },
    [] {},
    [](float x, float y, int w, int h, int m, u32 c) {
      boxes.push_back({x, y, w, h, m, c});
    },
};

// The drawn texts of one display pass, joined.
std::string joined() {
  // Joined without separators, for searches where only part of a text is known or where a text
  // must be absent.
  std::string s;
  for (const Text& t : texts) s += t.text;
  return s;
}
bool has_text(const std::string& want) {
  for (const Text& t : texts)
    if (t.text == want) return true;
  return false;
}

struct Line {
  float x0, y0, x1, y1, width;
  u32 color;
};
// Reads the queue that the last display() left, in queue order. Tests pick lines by index, so the
// order in which the bar's parts are queued matters.
std::vector<Line> lines_of(int list) {
  std::vector<Line> out;
  for (int i = 0; i < get_sprite_queue_size(list); ++i) {
    const SpriteBuffer* e = get_sprite_queue_entry(list, i);
    if (e->kind != SPRBUF_LINE) continue;
    const SprArgs& a = e->args;
    // A line sprite holds its start in trans, its length in scale.x, its angle in rot.z and its
    // width in scale.y. The far end is worked out from these so that tests can compare plain end
    // points.
    out.push_back({a.trans.x, a.trans.y, a.trans.x + a.scale.x * std::cos(a.rot.z),
                   a.trans.y + a.scale.x * std::sin(a.rot.z), a.scale.y, a.color});
  }
  return out;
}

const PrintScreen kScreen = {get_screen_width, get_screen_height};

class DebugOverlay : public ::testing::Test {
 protected:
  void SetUp() override {
    // The heap manager outlives a test, so it is started only if an earlier test has not done so.
    if (!mh_is_active()) init_heap_manager();
    platform::set_clock(fixtures::fake_clock);
    // The clock is put in place and set before init_system_work, and frame_start takes the same
    // value, so the first frame begins at a known time. After that frame() moves the time by hand.
    fixtures::fake_now() = 1000000;
    fixtures::fake_step() = 0;
    init_system_work();
    frame_start() = fixtures::fake_now();
    init_debug();
    set_dbprint_hooks(&kHooks);
    set_print_screen(&kScreen);
    io_set_modifier_source([] { return 0; });
    init_io();
    init_switch();
    init_task(nullptr, nullptr);
    set_screen_size(640, 480);
    reset_sprite();
    entry_task_debug_task(0);
    // Run here so that the first frame() of a test is also the first entry: ten frames then give a
    // count of ten.
    frame(0);  // the opening pass records nothing
  }
  void TearDown() override {
    dest_task();
    reset_sprite();
    // Text still waiting is flushed while the recording hooks are set, so nothing queued by this
    // test is left for the next one.
    flush_dbprint_buffer();
    set_dbprint_hooks(nullptr);
    set_print_screen(nullptr);
    init_debug();
    dest_io();
    io_set_modifier_source(nullptr);
    platform::set_clock(nullptr);
  }
  // The time at which the next frame begins. It is static because frame() is, and SetUp sets it
  // anew for each test.
  static u64& frame_start() {
    static u64 t = 0;
    return t;
  }
  static DebugTask* w() { return static_cast<DebugTask*>(get_task_work(TID_DEBUG)); }
  // One frame whose work took exec_us (control calc_us, display disp_us of it),
  // then the control pass with port 0's held, pressed and repeat bits.
  // Frames start 16,667 us apart whatever they took, so none counts as an
  // overrun with catch-up passes.
  static void frame(u32 exec_us, u32 now = 0, u32 trg = 0, u32 repeat = 0, u32 calc_us = 0, u32 disp_us = 0) {
    // Time is set to the planned start, not carried on from the end of the last frame. After a
    // frame of 40,000 us the clock therefore steps back to a start 16,667 us after the previous
    // one.
    fixtures::fake_now() = frame_start();
    frame_start() += get_vblank_intvl();
    start_frame_process();
    start_calc_process();
    fixtures::fake_now() += calc_us;
    finish_calc_process();
    start_disp_process();
    fixtures::fake_now() += disp_us;
    finish_disp_process();
    // The rest of the frame after control and display. The values are unsigned, so calc_us +
    // disp_us must not exceed exec_us or the difference wraps to a huge time. With 40000, 10000
    // and 5000 it is 25000.
    fixtures::fake_now() += exec_us - calc_us - disp_us;
    finish_frame_process();
    tag_SwData* s = get_switch(0);
    s->now = now | trg, s->trg = trg, s->repeat = repeat;
    // The control pass runs after the frame has been finished, so the overlay records the time of
    // this very frame and a test can check it as soon as frame() returns.
    ctrl_task();
    s->now = s->trg = s->repeat = 0;
  }
  // A key through the keyboard path: down for one control pass, then up.
  static void key_frame(unsigned char key) {
    // The callback only notes the key; ctrl_io and ctrl_switch must run before the control pass
    // for the overlay to see it. The same pair after the release takes it away again, so a second
    // call counts as a new press. One call uses up one frame.
    glut_keyboard_callback(key, 0, 0);
    ctrl_io();
    ctrl_switch();
    frame(0);
    glut_keyboard_up_callback(key, 0, 0);
    ctrl_io();
    ctrl_switch();
  }
  // One display pass: the texts drawn and the sprites queued.
  static void display() {
    texts.clear();
    boxes.clear();
    reset_sprite();
    disp_task();
    // The print calls only queue their text; the hooks are called by this flush, so texts and
    // boxes are filled from here on. The sprites stay queued until the next reset, for lines_of to
    // read.
    flush_dbprint_buffer();
  }
};

TEST_F(DebugOverlay, OpensAsTask58AtPriority14RunningThroughPauses) {
  const task_t* t = get_task_entry(get_task_tid(TID_DEBUG));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->id, 58);
  EXPECT_EQ(t->priority, TASK_PRIO_14);
  EXPECT_EQ(t->worksize, 336);
  EXPECT_NE(t->flag & TASK_FLAG_IGNORE_PAUSE, 0u);
}

TEST_F(DebugOverlay, TheAverageIsOfTheEntriesRecordedUpToTheLast64) {
  std::vector<u32> times;
  for (int i = 1; i <= 100; ++i) {
    // The small uneven term keeps the times from rising by equal steps. The first ten add up to
    // 55140, an average of 5514.
    times.push_back(u32(1000 * i + 7 * (i % 5)));
    frame(times.back());
    if (i == 10) {
      EXPECT_EQ(w()->exec_time_count, 10u);
      EXPECT_EQ(w()->exec_time_ave, std::accumulate(times.begin(), times.end(), 0u) / 10);
    }
  }
  EXPECT_EQ(w()->exec_time_count, 100u);
  // Entries 37 to 100 are the last 64. They add up to 4384903, and the whole-number division gives
  // 68514. The count goes on to 100 although only 64 times are kept.
  EXPECT_EQ(w()->exec_time_ave, std::accumulate(times.end() - 64, times.end(), 0u) / 64);
  EXPECT_EQ(w()->exec_time_total, std::accumulate(times.end() - 64, times.end(), 0u));
}

TEST_F(DebugOverlay, TheCornerTextsShowTimesCountsAndThePowerOnTime) {
  // Two equal frames, so the plain time and the one in brackets both read 12.34, which is 12340 us
  // in milliseconds.
  frame(12340);
  frame(12340);
  display();
  EXPECT_TRUE(texts.empty()) << "debug text needs the display flag";
  set_debug_flag(DBGF_DISPLAY);
  display();
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts[0].text, "12.34");
  EXPECT_EQ(texts[1].text, "(12.34)");
  EXPECT_EQ(texts[2].text, "[0/0]");
  EXPECT_EQ(texts[0].y, 0.0f);
  // The marks align when the printer draws: right to the edge, centred.
  const Text& right = texts[3];
  EXPECT_EQ(right.text, "\x03" + std::to_string(get_power_on_timer()));
  // The x of a right-aligned text is the edge it ends at, here the screen width, and not its first
  // character. The centred mark below likewise has the middle, 320.
  EXPECT_EQ(right.x, 640.0f);
  EXPECT_EQ(right.y, 0.0f);
  EXPECT_FALSE(has_text("\x02ms"));
  set_debug_flag(DBGF_MILESTONE);
  display();
  ASSERT_TRUE(has_text("\x02ms"));
  for (const Text& t : texts) {
    if (t.text != "\x02ms") continue;
    EXPECT_EQ(t.x, 320.0f);
    EXPECT_EQ(t.y, 480.0f - 12.0f) << "one row above the bottom";
  }
}

TEST_F(DebugOverlay, ThePowerBarNeedsEnableAndPowerbar) {
  frame(40000);
  set_debug_flag(DBGF_POWERBAR);
  display();
  EXPECT_TRUE(lines_of(15).empty());
  EXPECT_TRUE(lines_of(14).empty());
  set_debug_flag(DBGF_ENABLE);
  display();
  // List 15 holds the bar and list 14 the marks over it. All 13 parts are queued even here, where
  // control and display took no time and their lines have no length.
  EXPECT_EQ(lines_of(15).size(), 13u);
}

TEST_F(DebugOverlay, AFortyMillisecondFrameGivesScaleThreeWithTheRedLineAndTwoTicks) {
  set_debug_flag(DBGF_ENABLE | DBGF_POWERBAR);
  frame(40000, 0, 0, 0, 10000, 5000);
  display();
  // 40000 / 16667 is 2.4, rounded up to 3 intervals over the height of the screen.
  EXPECT_EQ(w()->powbar_scale, 3u);
  // Pixels per microsecond, about 0.0096: control ends at 96, display at 144 and the whole frame
  // at 384.
  const float unit = 480.0f / (16667.0f * 3);
  const std::vector<Line> bar = lines_of(15);
  ASSERT_EQ(bar.size(), 13u);
  EXPECT_EQ(bar[0].color, 0xFF00FF00u);
  EXPECT_FLOAT_EQ(bar[0].x0, 637.0f);
  EXPECT_FLOAT_EQ(bar[0].width, 6.0f);
  EXPECT_FLOAT_EQ(bar[0].y0, 0.0f);
  EXPECT_NEAR(bar[0].y1, 10000 * unit, 1e-3f);
  EXPECT_EQ(bar[1].color, 0xFF00FFFFu);
  EXPECT_NEAR(bar[1].y1, 15000 * unit, 1e-3f);
  EXPECT_EQ(bar[12].color, 0xFF800000u) << "the rest last";
  EXPECT_NEAR(bar[12].y0, 15000 * unit, 1e-3f) << "the passes took nothing here";
  EXPECT_NEAR(bar[12].y1, 40000 * unit, 1e-3f);
  const std::vector<Line> marks = lines_of(14);
  // One red line and two ticks. The ticks stand at the inner interval borders, 160 and 320; the
  // third border is the bottom of the screen. The red line covers only the time past the first
  // interval.
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks[0].color, 0xFFFF0000u);
  EXPECT_FLOAT_EQ(marks[0].x0, 634.0f);
  EXPECT_FLOAT_EQ(marks[0].width, 4.0f);
  EXPECT_NEAR(marks[0].y0, 160.0f, 1e-3f) << "from a third of the height";
  EXPECT_NEAR(marks[0].y1, 40000 * unit, 1e-3f) << "to the end of the bar";
  for (int i = 1; i <= 2; ++i) {
    EXPECT_EQ(marks[i].color, 0xFFFFFFFFu);
    EXPECT_NEAR(marks[i].y0, 160.0f * i, 1e-3f);
    EXPECT_NEAR(marks[i].y1, 160.0f * i, 1e-3f);
    EXPECT_FLOAT_EQ(marks[i].x0, 630.0f);
    EXPECT_NEAR(marks[i].x1, 640.0f, 1e-3f);
  }
}

TEST_F(DebugOverlay, TheScaleHolds120FramesWithin20IntervalsAndDropsAtOnceBeyond) {
  set_debug_flag(DBGF_ENABLE | DBGF_POWERBAR);
  frame(40000);
  display();
  ASSERT_EQ(w()->powbar_scale, 3u);
  // A frame of 5000 us needs a scale of only 1, a drop of two from 3, so the bar keeps its old
  // scale for all of these frames. The light frame after the loop is number 121 and lets it fall.
  for (int i = 1; i <= 120; ++i) {
    frame(5000);
    display();
    ASSERT_EQ(w()->powbar_scale, 3u) << "light frame " << i;
  }
  // The held bar fits one interval: ticks, but no red line.
  const std::vector<Line> marks = lines_of(14);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].color, 0xFFFFFFFFu);
  frame(5000);
  display();
  EXPECT_EQ(w()->powbar_scale, 1u);
  EXPECT_TRUE(lines_of(14).empty());
  // Down 20 intervals still holds, down 21 does not.
  frame(16667 * 20 + 100);
  display();
  // 333440 / 16667 is just over 20, so the scale is 21, and the light frame that follows asks for
  // a drop of exactly 20.
  ASSERT_EQ(w()->powbar_scale, 21u);
  ASSERT_EQ(lines_of(14).size(), 1u + 9u) << "ticks stop at ten intervals";
  frame(5000);
  display();
  EXPECT_EQ(w()->powbar_scale, 21u);
  frame(16667 * 21 + 100);
  display();
  // A rise is taken at once, even while the old scale is being held. From 22 the light frame asks
  // for a drop of 21, which is not held.
  ASSERT_EQ(w()->powbar_scale, 22u);
  frame(5000);
  display();
  EXPECT_EQ(w()->powbar_scale, 1u);
}

TEST_F(DebugOverlay, TheHeapSlotStaysWithinItsRangeAndASlotChangeResetsThePage) {
  // These two bits must be held while an arrow repeats before the heap view moves; the arrows
  // alone may have other uses.
  const u32 choose = SW_PUSH6 | SW_PUSH8;
  frame(0, choose, 0, SW_UP);
  EXPECT_EQ(w()->heap_group, 0) << "without meminfo nothing moves";
  set_debug_flag(DBGF_MEMINFO);
  frame(0, SW_PUSH6, 0, SW_UP);
  EXPECT_EQ(w()->heap_group, 0) << "both held bits are needed";
  frame(0, choose, 0, SW_DOWN);
  EXPECT_EQ(w()->heap_group, 0);
  // More presses than there are slots, to show that the slot stops at 7 and does not wrap.
  for (int i = 0; i < 10; ++i) frame(0, choose, 0, SW_UP);
  EXPECT_EQ(w()->heap_group, 7);
  // Slot 7 is not configured: its page is not held to an arena.
  w()->heap_page = 5;
  frame(0, choose, 0, SW_UP);
  EXPECT_EQ(w()->heap_group, 7);
  EXPECT_EQ(w()->heap_page, 5) << "no slot change, no reset";
  frame(0, choose, 0, SW_DOWN);
  EXPECT_EQ(w()->heap_group, 6);
  EXPECT_EQ(w()->heap_page, 0) << "a slot change resets the page";
  // A configured slot's pages run to its arena in MiB (its ring is smaller).
  while (w()->heap_group > MH_GRP_TEXTURE) frame(0, choose, 0, SW_DOWN);
  mh_info info;
  ASSERT_NE(mhHeapInfo(MH_GRP_TEXTURE, &info), nullptr);
  for (int i = 0; i < 3; ++i) frame(0, choose, 0, 0x2000000);
  EXPECT_EQ(w()->heap_page, i32(info.arena >> 20));
  // One step back from the last page lands on 0, so this check holds only while the arena is no
  // larger than one page step.
  frame(0, choose, 0, 0x1000000);
  EXPECT_EQ(w()->heap_page, 0);
  // All four held: only the trace, no slot move.
  frame(0, choose | SW_PUSH5 | SW_PUSH7, 0x10000, SW_UP);
  // Still the texture slot where the loop above stopped, although SW_UP was repeating.
  EXPECT_EQ(w()->heap_group, 1);
  frame(0, choose, 0x20000);
  EXPECT_TRUE(w()->heap_disp_image);
  frame(0, choose, 0x20000);
  EXPECT_FALSE(w()->heap_disp_image);
}

TEST_F(DebugOverlay, TheHeapViewShowsTheSlotTheMaximumAndTheProcessHeap) {
  set_debug_flag(DBGF_DISPLAY | DBGF_MEMINFO);
  display();
  const std::string s = joined();
  mh_info in;
  ASSERT_NE(mhHeapInfo(MH_GRP_DEFAULT, &in), nullptr);
  char want[64];
  std::snprintf(want, sizeof want, "ARENA:%08X(%5.1f)", in.arena, in.arena / 1048576.0);
  EXPECT_TRUE(has_text("---- HEAP[0] --MHDF--")) << s;
  EXPECT_TRUE(has_text(want)) << s;
  std::snprintf(want, sizeof want, "MEMCT:%-8d", int(in.memcount));
  EXPECT_TRUE(has_text(want)) << s;
  std::snprintf(want, sizeof want, "RATIO:%.1f%%(%.1f%%)", in.uordblks * 100.0 / in.arena,
                double(w()->heap_max_use_ratio[0]));
  EXPECT_TRUE(has_text(want)) << s;
  EXPECT_NE(s.find("---- SYSTEM ----"), std::string::npos);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].w, 21);
  EXPECT_EQ(boxes[0].h, 9);
  EXPECT_EQ(boxes[0].margin, 4);
  EXPECT_EQ(boxes[0].color, 0xC0404040u);
  EXPECT_EQ(boxes[1].w, 24);
  EXPECT_GT(w()->heap_max_use_ratio[0], 0.0f);
  // Set by hand above any real use, to show that the display raises the stored maximum but does
  // not replace it with a lower current ratio.
  w()->heap_max_use_ratio[0] = 99.0f;
  display();
  std::snprintf(want, sizeof want, "RATIO:%.1f%%(99.0%%)", in.uordblks * 100.0 / in.arena);
  EXPECT_TRUE(has_text(want)) << "the maximum stays";
  // A slot that is not configured shows its header alone.
  w()->heap_group = 7;
  display();
  EXPECT_TRUE(has_text("---- HEAP[7] --------"));
  EXPECT_EQ(joined().find("ARENA:"), std::string::npos);
  // The image replaces the statistics.
  w()->heap_group = 0;
  w()->heap_disp_image = true;
  display();
  // The image takes away the process heap's box as well as the slot's.
  EXPECT_TRUE(boxes.empty());
  EXPECT_NE(joined().find("HEAP: 0 MHDF"), std::string::npos);
}

TEST_F(DebugOverlay, TheProcessHeapBoxKeepsSizesPastFourGiB) {
  set_debug_flag(DBGF_DISPLAY);
  struct mallinfo2 mi = {};
  // 5 GiB is 0x140000000, or 5120.0 MiB; cut to 32 bits it would print as 40000000. The block
  // count is likewise above the largest signed 32-bit number, 2147483647.
  mi.arena = size_t(5) << 30;
  mi.ordblks = 3000000000u;
  mi.uordblks = size_t(0x123456789);
  texts.clear();
  disp_process_heap_info(mi);
  flush_dbprint_buffer();
  EXPECT_TRUE(has_text("   arena:140000000(5120.0)")) << joined();
  EXPECT_TRUE(has_text(" ordblks:3000000000"));
  EXPECT_TRUE(has_text("uordblks:123456789"));
  EXPECT_TRUE(has_text("  hblkhd:00000000"));
}

TEST_F(DebugOverlay, USetsUsbcheckForExactly600FramesAndASecondPressRestarts) {
  key_frame('u');
  EXPECT_TRUE(get_debug_flag(DBGF_USBCHECK));
  // The first window is now at frame 300. Had the second press not restarted it, the flag would be
  // gone halfway through the next loop.
  for (int i = 2; i <= 300; ++i) frame(0);
  key_frame('u');  // frame 1 of a new window
  for (int i = 2; i <= 599; ++i) frame(0);
  EXPECT_TRUE(get_debug_flag(DBGF_USBCHECK));
  frame(0);
  EXPECT_FALSE(get_debug_flag(DBGF_USBCHECK)) << "cleared in the 600th frame";
  EXPECT_EQ(w()->usb_check_timer, 0);
}

TEST_F(DebugOverlay, TheDebugFlagViewDrawsWithTheDisplayFlagOff) {
  set_debug_flag(DBGF_POWERBAR);
  DMEditFlag v{2};
  texts.clear();
  disp_dm_edit_flag(&v);
  EXPECT_FALSE(get_debug_flag(DBGF_DISPLAY)) << "restored";
  // The flag was already off again before this flush, yet the text is drawn: the display flag
  // counts when text is queued, not when it is printed.
  flush_dbprint_buffer();
  // The title, the cursor, 27 flags and the exit line. The cursor is queued before the flags, so
  // flag n is texts[n + 2] and the last is texts[28].
  ASSERT_EQ(texts.size(), 2u + 27u + 1u);
  EXPECT_EQ(texts[0].text, "--DEBUG FLAG--");
  EXPECT_EQ(texts[1].text, ">");
  EXPECT_EQ(texts[1].y, 6 * 12.0f) << "on the line of the cursor";
  EXPECT_EQ(texts[2].text, "debug display    : [OFF]");
  EXPECT_EQ(texts[7].text, "powerbar         : [ ON]");
  EXPECT_EQ(texts[13].text, "task fault       : [ ON]") << "its start value";
  EXPECT_EQ(texts[28].text, "autovulcan       : [OFF]");
  EXPECT_EQ(texts[29].text, "exit");
  set_debug_flag(DBGF_DISPLAY);
  texts.clear();
  disp_dm_edit_flag(&v);
  flush_dbprint_buffer();
  EXPECT_EQ(texts[2].text, "debug display    : [ ON]");
  EXPECT_TRUE(get_debug_flag(DBGF_DISPLAY));
}

// The config view under the scheduler: a child of a sleeping parent, with
// the backup devices' stand-ins.
class ConfigFlagView : public DebugOverlay {
 protected:
  void SetUp() override {
    DebugOverlay::SetUp();
    env.reset();
    platform::smbus_standin().busy_us = 0;
    init_config();
    ASSERT_EQ(kxLibInit(nullptr), 0);
    ASSERT_EQ(kxEepromInit(), 0);
    kxBackupInit();
    init_backup();
  }
  void TearDown() override {
    // Closed in the reverse order of their opening, with the base last because it takes away the
    // clock and the tasks.
    kxBackupExit();
    kxEepromExit();
    kxLibExit();
    DebugOverlay::TearDown();
  }
  // Opens the view as the child of a parent task, asleep while it shows.
  static THD open_view(THD* parent) {
    *parent = open_user_task(fourcc("PRNT"), 0, TASK_PRIO_06);
    // The parent's control function opens the view, puts the parent to sleep and then clears
    // itself, so a woken parent does not open a second view. The view's first function copies the
    // game config into its work, and that copy is what its closing function has to compare with.
    set_task_func(
        *parent, nullptr,
        [](void*) {
          THD v = open_user_task(fourcc("CFGV"), int(sizeof(DMConfigFlag)), TASK_PRIO_06);
          set_task_func(
              v, [](void* p) { get_game_config(&static_cast<DMConfigFlag*>(p)->conf); }, nullptr,
              [](void* p) { dest_dm_config_flag(static_cast<DMConfigFlag*>(p)); },
              [](void* p) { disp_dm_config_flag(static_cast<DMConfigFlag*>(p)); });
          sleep_task(get_task_current(), 0);
          set_task_func_ctrl(get_task_current(), nullptr);
        },
        nullptr, nullptr);
    // Two passes: the first runs the parent, which opens the view, and the second gives the view
    // its start, so that its copy of the config is taken before the test changes anything.
    ctrl_task();
    ctrl_task();
    return find_task_uid(fourcc("CFGV"));
  }
  fixtures::BoardEnv env;
};

TEST_F(ConfigFlagView, ShowsTheSettingsBitsAndWritesTheBackupOnlyWhenTheyChanged) {
  for (bool change : {false, true}) {
    SCOPED_TRACE(change);
    THD parent = nullptr;
    const THD v = open_view(&parent);
    ASSERT_TRUE(is_task_active(v));
    GameConfig g;
    get_game_config(&g);
    g.debug_flag.f.barrack = !g.debug_flag.f.barrack;
    set_game_config(&g);
    set_debug_flag(DBGF_DISPLAY);
    display();
    // The overlay's own corner texts are in the list too, so the title is searched for and the
    // rest is read relative to it.
    size_t i = 0;
    while (i < texts.size() && texts[i].text != "--CONFIG FLAG--") ++i;
    ASSERT_LE(i + 7, texts.size());
    EXPECT_EQ(texts[i + 1].text, ">");
    EXPECT_EQ(texts[i + 3].text,
              std::string("barrack          : [") + (g.debug_flag.f.barrack ? " ON]" : "OFF]"));
    EXPECT_EQ(texts[i + 6].text, "exit");
    if (!change) {
      // Put back to the value the view copied at its start. The config has been written twice by
      // now but is equal to the copy, so closing must not touch the backup.
      g.debug_flag.f.barrack = !g.debug_flag.f.barrack;
      set_game_config(&g);
    }
    const uint64_t before = platform::lbb_standin().sram_bytes_written;
    close_task(v);
    // Closing takes effect in this pass, so the bytes are counted before it and compared after it.
    ctrl_task();
    EXPECT_EQ(platform::lbb_standin().sram_bytes_written > before, change);
    EXPECT_FALSE(is_task_active(v));
    const task_t* pe = get_task_entry(parent);
    ASSERT_NE(pe, nullptr);
    EXPECT_EQ(pe->flag & TASK_FLAG_SLEEP, 0u) << "the parent wakes";
    // The parent must go too, because the next turn opens tasks with the same names and looks the
    // view up by name.
    close_task(parent);
    ctrl_task();
  }
}

}  // namespace
