// The debug menu in the real game on the placeholder data: entered from the
// start-up through KZR_DEBUG_MENU, every test screen started from its item,
// shown with its item, photographed and left with the exit gesture; after
// each, the set references are as before and the menu runs again.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "cabinet/seat.h"
#include "core/angle.h"
#include "core/debug.h"
#include "core/main.h"
#include "core/pause.h"
#include "core/task.h"
#include "debug/dbg_camera.h"
#include "debug/dbg_mottest.h"
#include "debug/debug_mode.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/play_harness.h"
#include "fixtures/play_script.h"
#include "fixtures/process.h"
#include "io/switch.h"
#include "mode/mode.h"
#include "platform/motor.h"
#include "player/aircraft.h"
#include "render/aetctrl.h"
#include "render/graphics.h"
#include "render/objset.h"
#include "core/screen.h"
#include "render/sprite.h"
#include "scene/autoscene.h"
#include "stage/field.h"

namespace {

using fixtures::PlayHarness;
using fixtures::PlayScript;

// The reference counts of every object, sprite and layout set.
std::vector<int> set_references() {
  std::vector<int> r;
  for (int i = 0; i < OBJSET_MAX; ++i) r.push_back(get_objset_info(OBJSET_INDEX(i))->reference);
  for (int i = 0; i < SPRSET_MAX; ++i) r.push_back(get_sprset_reference(i));
  for (int i = 0; i < AETSET_MAX; ++i) r.push_back(get_aetset_reference(i));
  return r;
}

// A region in character cells of the debug text (column, row, columns, rows).
struct Cells {
  float col, row, cols, rows;
};
constexpr Cells kScreenCentre = {-1, -1, 0, 0};  // the middle quarter of the screen

struct Shot {
  std::vector<unsigned char> rgba;
  int w = 0, h = 0;
  u32 background = 0;
};

// Pixels of the region that differ from the background colour.
int differing(const Shot& s, const Cells& c) {
  float fw = 0, fh = 0;
  db_get_font_size(&fw, &fh);
  int x0, y0, x1, y1;  // top-down pixel rows
  if (c.col < 0) {
    x0 = s.w * 3 / 8, x1 = s.w * 5 / 8, y0 = s.h * 3 / 8, y1 = s.h * 5 / 8;
  } else {
    x0 = int(c.col * fw), x1 = int((c.col + c.cols) * fw), y0 = int(c.row * fh),
    y1 = int((c.row + c.rows) * fh);
  }
  const int br = (s.background >> 16) & 0xFF, bg = (s.background >> 8) & 0xFF, bb = s.background & 0xFF;
  int n = 0;
  for (int y = y0; y < y1 && y < s.h; ++y)
    for (int x = x0; x < x1 && x < s.w; ++x) {
      const unsigned char* p = &s.rgba[size_t(((s.h - 1 - y) * s.w + x) * 4)];
      if (std::abs(p[0] - br) + std::abs(p[1] - bg) + std::abs(p[2] - bb) > 24) ++n;
    }
  return n;
}

PlayScript& tap_key(PlayScript& s, unsigned char k) {
  return s.key(k, true).frames(2).key(k, false).frames(1);
}
PlayScript& tap_special(PlayScript& s, int k) { return s.press(k, 2).frames(1); }
// START newly pressed while F2 (port 0's bit 0x8) is held.
PlayScript& exit_gesture(PlayScript& s) {
  return s.special_key(GLUT_KEY_F2, true)
      .frames(1)
      .special_key(GLUT_KEY_F1, true)
      .frames(2)
      .special_key(GLUT_KEY_F1, false)
      .special_key(GLUT_KEY_F2, false)
      .frames(2);
}

// Port 0's bit 0x800 is the seat belt on the cabinet. This run starts the
// seat stand-in with it open; its belt key fastens and opens it.
PlayScript& slow_motion_while_held(PlayScript& s) {
  s.frames(3).call([] {
    EXPECT_FALSE(get_switch(0)->now & SW_PUSH4) << "the open belt holds no 0x800";
    EXPECT_FLOAT_EQ(get_global_time_ratio(), 1.0f) << "full speed";
  });
  tap_key(s, platform::kMotorBeltKey).frames(3).call([] {
    EXPECT_TRUE(get_switch(0)->now & SW_PUSH4) << "the fastened belt holds 0x800";
    EXPECT_FLOAT_EQ(get_global_time_ratio(), 0.25f) << "slow motion while 0x800 is held";
  });
  tap_key(s, platform::kMotorBeltKey).frames(3).call([] {
    EXPECT_FALSE(get_switch(0)->now & SW_PUSH4);
    EXPECT_FLOAT_EQ(get_global_time_ratio(), 1.0f) << "full speed once 0x800 is released";
  });
  return s.frames(30);
}

// The colour test changes a channel only while its button is held: nothing
// without one, alpha with 0x800 ("v"), red with the missile button ("x").
PlayScript& colour_channels(PlayScript& s) {
  static ColorV start;
  auto now = [] {
    ColorV c;
    get_background_color(&c);
    return c;
  };
  s.frames(3).call([=] { start = now(); });
  for (int i = 0; i < 3; ++i) tap_special(s, GLUT_KEY_UP);
  s.frames(30).call([=] {
    const ColorV c = now();
    EXPECT_FLOAT_EQ(c.a, start.a) << "alpha stays without its button";
    EXPECT_FLOAT_EQ(c.r, start.r);
    EXPECT_FLOAT_EQ(c.g, start.g);
    EXPECT_FLOAT_EQ(c.b, start.b);
  });
  s.key('v', true).frames(1);
  tap_special(s, GLUT_KEY_UP);
  s.key('v', false).frames(1).call([=] {
    EXPECT_NEAR(now().a, std::min(1.0f, start.a + 1.0f / 255), 1e-5f) << "one step of alpha";
    EXPECT_FLOAT_EQ(now().r, start.r);
  });
  s.key('x', true).frames(1);
  tap_special(s, GLUT_KEY_UP);
  return s.key('x', false).frames(2).call([=] {
    EXPECT_NEAR(now().r, start.r + 1.0f / 255, 1e-5f) << "one step of red";
  });
}

// The debug camera flown from the keyboard: Shift+I forward along the view
// (channel 1), Shift+W pitches up (channel 3), Shift+D turns right (channel 2).
PlayScript& fly_debug_camera(PlayScript& s) {
  static Vector3f p0, r0;
  auto hold = [&](unsigned char k) { s.key(k, true).frames(10).key(k, false).frames(2); };
  s.call([] {
    const DebugCamera* c = get_debug_camera();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->flags & DBGCAM_ACTIVE);
    p0 = c->pos, r0 = c->rot;
  });
  hold('I');
  s.call([] {
    const Vector3f& p = get_debug_camera()->pos;
    const float dx = p.x - p0.x, dy = p.y - p0.y, dz = p.z - p0.z;
    const float moved = std::sqrt(dx * dx + dy * dy + dz * dz);
    EXPECT_GT(moved, 5.0f) << "flown forward";
    EXPECT_LT(moved, 15.0f);
    r0 = get_debug_camera()->rot;
  });
  hold('W');
  s.call([] {
    EXPECT_NEAR(get_debug_camera()->rot.x - r0.x, 10 * 0.0349066f, 0.08f) << "pitched up";
    r0 = get_debug_camera()->rot;
  });
  hold('D');
  return s.call([] {
    const float turn = prj_normalize_radian(get_debug_camera()->rot.y - r0.y);
    EXPECT_NEAR(turn, -10 * 0.0349066f, 0.08f) << "turned";
  });
}

// The motion test's frame-stepping line (four lines below the motion line)
// holds the frame; one line up it plays on.
PlayScript& hold_and_release_motion(PlayScript& s) {
  static float held = 0;
  auto frame = [] {
    const MOTTEST* w = static_cast<MOTTEST*>(get_task_work(find_task_uid(TID_DEBUG_MOT)));
    return w ? rob_get_motion_frame(w->rob) : -1.0f;
  };
  s.frames(3);
  for (int i = 0; i < 4; ++i) tap_special(s, GLUT_KEY_DOWN);
  s.frames(2).call([=] { held = frame(); }).frames(10).call([=] {
    EXPECT_GE(held, 0.0f);
    EXPECT_FLOAT_EQ(frame(), held) << "the motion is held on the frame-stepping line";
  });
  tap_special(s, GLUT_KEY_UP);
  return s.frames(10).call([=] { EXPECT_NE(frame(), held) << "off the line it plays on"; });
}

// One row per test screen of the menu: what brings its item on view, where
// it is drawn, and how many exit gestures lead back to the menu.
struct Row {
  int item;
  const char* file;
  std::function<void(PlayScript&)> show;
  Cells where;
  int exits;
  // What the screen changes while it runs and must give back.
  std::function<void()> during = [] {};
  std::function<void()> after = [] {};
};

bool cabinet_debug() { return get_cabinet_work() && (get_cabinet_work()->flag & CF_DEBUG); }

const std::vector<Row>& rows() {
  static const std::vector<Row> r = {
      // The first set by name, its first object at the origin under the camera.
      {0, "obj_test", [](PlayScript& s) { tap_key(tap_key(s.frames(2), ' ').frames(3), ' ').frames(3); },
       kScreenCentre, 3},
      // Sprite mode: sprite 0 of set 0 in the screen's centre.
      {1, "spr_test", [](PlayScript& s) { tap_key(s.frames(2), ' ').frames(3); }, kScreenCentre, 1},
      // Set 1: its first stage object at the origin.
      {2, "oso_test", [](PlayScript& s) { tap_key(s.frames(2), ' ').frames(5); }, kScreenCentre, 1},
      // Smoke kind 0 rising from the origin; slow motion only while 0x800 is
      // held, which the seat stand-in's belt gives while it is fastened.
      {3, "efc_test", [](PlayScript& s) { slow_motion_while_held(s); }, kScreenCentre, 1, [] {},
       [] { EXPECT_FLOAT_EQ(get_global_time_ratio(), 1.0f) << "full speed after the test"; }},
      // Field set 1's first field in grey under the white grid, seen from above.
      // The debug camera it opens is flown from the keyboard (then the picture).
      {4, "fld_test", [](PlayScript& s) { fly_debug_camera(s.frames(5)).frames(2); }, kScreenCentre, 1, [] {},
       [] { EXPECT_EQ(fldGetNbField(), 0) << "the entered field deleted"; }},
      // The character playing; the frame-stepping line holds its motion and
      // leaving the line lets it play on.
      {5, "mot_test", [](PlayScript& s) { hold_and_release_motion(s); }, kScreenCentre, 1},
      // Path 0 flown with its name and frame.
      {6,
       "pmd_test",
       [](PlayScript& s) { s.frames(20); },
       {3, 3, 22, 5},
       1,
       [] { EXPECT_GT(get_object_num_binary(OBJSET_ACENM), 64u) << "the model flown exists"; }},
      // Row 0's aircraft turning at the origin.
      {7, "pln_test", [](PlayScript& s) { s.frames(20); }, kScreenCentre, 1,
       [] { EXPECT_EQ(get_aircraft_count(), 1); }, [] { EXPECT_EQ(get_aircraft_count(), 0); }},
      // Cut-scene 1 playing; its debug flags changed while it runs.
      {8,
       "asv_test",
       [](PlayScript& s) { tap_key(s.frames(3), ' ').frames(30); },
       {3, 4, 18, 9},
       1,
       [] {
         EXPECT_TRUE(is_autoscene_active());
         clr_debug_flag(DBGF_DISPLAY);
         set_debug_flag(DBGF_POWERBAR);
       },
       [] { EXPECT_FALSE(is_autoscene_active()); }},
      // The background in the edited colour; the colour back on leaving.
      {9,
       "col_test",
       [](PlayScript& s) { colour_channels(s); },
       {3, 3, 14, 7},
       1,
       [] {},
       [] { EXPECT_EQ(get_background_color() & 0xFFFFFF, 0x7F7F7Fu) << "the menu's grey again"; }},
      // The stream mode playing stream 0.
      {10,
       "snd_test",
       [](PlayScript& s) { tap_key(tap_key(s.frames(3), ' '), ' ').frames(3); },
       {5, 5, 16, 8},
       2},
      {11, "mov_test", [](PlayScript& s) { tap_key(s.frames(3), ' ').frames(10); }, {5, 5, 14, 6}, 1},
      // Index 0 played with its subtitle; the language switched while it runs.
      {12,
       "cap_test",
       [](PlayScript& s) { tap_key(s.frames(3), ' ').frames(10); },
       {5, 5, 16, 7},
       1,
       [] { set_language(1 - get_language()); },
       [] { EXPECT_EQ(get_language(), 0) << "the language restored"; }},
      {13,
       "cab_test",
       [](PlayScript& s) { s.frames(3); },
       {5, 5, 16, 1},
       1,
       [] { EXPECT_TRUE(cabinet_debug()); },
       [] { EXPECT_FALSE(cabinet_debug()); }},
  };
  return r;
}

TEST(DebugRun, EveryTestScreenShowsItsItemAndGivesBackWhatItTook) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (xvfb-run)";
  const std::string dir = fixtures::make_temp_dir("debug_run");
  ASSERT_EQ(fixtures::put_data_set(KZR_BUILD_DIR, dir), "");
  const std::string shots = std::string(KZR_BUILD_DIR) + "/debug_screens";
  ASSERT_EQ(std::system(("mkdir -p " + shots).c_str()), 0);
  setenv("KZR_DEBUG_MENU", "1", 1);
  // The tests after this one start without it.
  struct Unset {
    ~Unset() { unsetenv("KZR_DEBUG_MENU"); }
  } unset;
  PlayHarness::set_player_seated(false);  // nobody in the seat: the belt open
  if (!PlayHarness::start(dir, {"-vga"})) {
    // Skipped (and said why) where this process's application cannot serve.
    ASSERT_TRUE(IsSkipped()) << "the application did not start";
    return;
  }
  std::string failure;
  ASSERT_TRUE(PlayScript().until_main_mode(MM_DEBUG, 1200).frames(2).run(&failure)) << failure;
  ASSERT_TRUE(is_debug_mode_active());
  EXPECT_FALSE(platform::motor_model().belt) << "the belt starts open";
  EXPECT_TRUE(get_debug_flag(DBGF_DISPLAY)) << "the setting shows the menu's text";
  auto take = [&](Shot& shot, const std::string& file) {
    PlayHarness::run(1, {}, true);
    shot.w = int(get_screen_width()), shot.h = int(get_screen_height());
    shot.rgba = fixtures::read_pixels(0, 0, shot.w, shot.h);
    shot.background = get_background_color() & 0xFFFFFF;
    fixtures::write_bmp(shots + "/" + file + ".bmp", shot.rgba, shot.w, shot.h);
  };
  Shot menu_shot;
  take(menu_shot, "menu");
  EXPECT_GT(differing(menu_shot, {3, 3, 20, 17}), 400) << "the menu's title and items are drawn";
  int cursor = 0;
  for (const Row& row : rows()) {
    SCOPED_TRACE(debug_mode_item(row.item));
    const std::vector<int> before = set_references();
    const u32 flags = get_debug_flag(DBGF_DISPLAY | DBGF_POWERBAR);
    PlayScript s;
    for (; cursor < row.item; ++cursor) tap_special(s, GLUT_KEY_DOWN);
    tap_key(s, ' ');
    row.show(s);
    Shot shot;
    s.call([&] { take(shot, row.file); });
    bool asleep = false;
    s.call([&] {
      const task_t* e = get_task_entry(get_task_tid(TID_DEBUG_MODE));
      asleep = e && (e->flag & TASK_FLAG_SLEEP);
      row.during();
    });
    for (int i = 0; i < row.exits; ++i) exit_gesture(s);
    s.frames(3);
    ASSERT_TRUE(s.run(&failure)) << failure;
    EXPECT_TRUE(asleep) << "the menu sleeps while the test runs";
    EXPECT_GT(differing(shot, row.where), 40) << "the item is drawn";
    ASSERT_TRUE(is_debug_mode_active());
    const task_t* menu = get_task_entry(get_task_tid(TID_DEBUG_MODE));
    EXPECT_FALSE(menu->flag & TASK_FLAG_SLEEP) << "the menu runs again";
    EXPECT_EQ(static_cast<DebugMode*>(get_task_work(TID_DEBUG_MODE))->mode, row.item);
    EXPECT_EQ(set_references(), before);
    EXPECT_EQ(get_debug_flag(DBGF_DISPLAY | DBGF_POWERBAR), flags) << "the debug text flags as before";
    row.after();
  }
}

}  // namespace
