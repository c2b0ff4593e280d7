// The developer aids in the running application on the placeholder data: the
// resident overlay with its power bar and heap view over the attract, the
// debug menu's colour test, and the game camera's frustum seen from the
// debug camera. Each leaves its picture under the build folder.
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "core/debug.h"
#include "core/screen.h"
#include "core/task.h"
#include "debug/dbg_camera.h"
#include "debug/debug_mode.h"
#include "debug/debug_task.h"
#include "fixtures/fake_clock.h"
#include "fixtures/game_window.h"
#include "fixtures/play_harness.h"
#include "fixtures/play_script.h"
#include "mode/adv.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "mode/mode_env.h"
#include "player/camera_chase.h"
#include "player/player.h"
#include "render/graphics.h"
#include "render/sprite.h"
#include "stage/scene.h"

namespace {

using fixtures::PlayHarness;
using fixtures::PlayScript;

std::string picture(const char* name) { return std::string(KZR_BUILD_DIR) + "/" + name; }

// RGB of the pixel at (x, y) counted from the top left.
struct Rgb {
  int r, g, b;
};
Rgb pixel(const std::vector<unsigned char>& px, int w, int h, int x, int y) {
  const size_t i = (size_t(h - 1 - y) * size_t(w) + size_t(x)) * 4;
  return {px[i], px[i + 1], px[i + 2]};
}

// The start-up runs and loads the resident data; the main mode machine then
// stays in the warning or the maker logo behind a task that never ends, so
// the tests open the screens themselves.
void hold() { open_user_task(fourcc("HOLD"), 0, TASK_PRIO_06); }

// The game mode is the harness's stand-in: it lasts while the seat plays.
const MainModeEnv& held_env() {
  static const MainModeEnv env = [] {
    MainModeEnv e = main_mode_default_env();
    e.entry_task_show_warning = hold;
    e.start_title_task = [](int, int) { hold(); };
    e.is_title_finished = [] { return false; };
    e.is_config_comm_enable = [] { return false; };
    e.entry_task_game_mode = [] {};
    e.is_game_mode_active = [] { return is_player_entering_gamemode() || PlayHarness::game_tasks_open(); };
    return e;
  }();
  return env;
}

class DevAidsRun : public ::testing::Test {
 protected:
  void SetUp() override {
    set_main_mode_env(&held_env());
    if (!PlayHarness::start_on_data_set(KZR_BUILD_DIR, {"-svga"}))
      GTEST_SKIP() << "needs a display (xvfb-run)";
    for (int i = 0; i < 1200 && get_main_mode() == MM_STARTUP; ++i) PlayHarness::run(1);
    ASSERT_NE(get_main_mode(), MM_STARTUP);
  }
  void TearDown() override {
    get_debug_flag()->w = DEBUG_FLAG_START;
    set_main_mode_env(nullptr);
  }
};

TEST_F(DevAidsRun, TheOverlayShowsThePowerBarAndTheHeapViewOverTheAttract) {
  ASSERT_NE(start_advertise(1), nullptr);  // the ranking board
  set_debug_flag(DBGF_ENABLE | DBGF_DISPLAY | DBGF_POWERBAR | DBGF_MEMINFO);
  PlayHarness::run(80, {}, true);
  // The injected clock advances per reading: slower readings give frames of
  // some 20 to 30 ms, past one interval, so the bar shows its scale.
  const uint64_t step = fixtures::fake_step();
  fixtures::fake_step() = 150;
  PlayHarness::run(10, {}, true);
  ASSERT_TRUE(PlayHarness::screenshot(picture("debug_overlay_attract.bmp")));
  fixtures::fake_step() = step;
  ASSERT_TRUE(is_advertise_active());
  const DebugTask* w = static_cast<const DebugTask*>(get_task_work(TID_DEBUG));
  ASSERT_NE(w, nullptr);
  EXPECT_GT(w->exec_time_count, 80u);
  const int sw = int(get_screen_width()), sh = int(get_screen_height());
  const std::vector<unsigned char> px = fixtures::read_pixels(0, 0, sw, sh);
  // The bar's first segment, the control phase, in green at the top right
  // (below the row of the power-on time).
  const Rgb top = pixel(px, sw, sh, sw - 3, 14);
  EXPECT_EQ(top.g, 255);
  EXPECT_EQ(top.r, 0);
  ASSERT_GE(w->powbar_scale, 2u);
  // The first interval's tick, white across the bar's edge.
  const int tick = int(std::lround(float(sh) / float(w->powbar_scale)));
  bool white = false;
  for (int y = tick - 2; y <= tick + 1; ++y) {
    const Rgb c = pixel(px, sw, sh, sw - 8, y);
    white |= c.r > 250 && c.g > 250 && c.b > 250;
  }
  EXPECT_TRUE(white) << "tick at " << tick;
  // The heap view's grey box behind the slot's statistics, queued at its
  // cells with the debug text's priority (the board's layouts, queued above
  // it, cover it where they stand)...
  bool box = false;
  for (int i = 0; i < get_sprite_queue_size(3); ++i) {
    const SprArgs& a = get_sprite_queue_entry(3, i)->args;
    box |= a.id == SPRID_FILL && a.color == 0xC0404040u && a.trans.x == 29 * 12 - 4 &&
           a.trans.y == 26 * 12 - 4 && a.scale.x == 21 * 12 + 8 && a.scale.y == 9 * 12 + 8;
  }
  EXPECT_TRUE(box) << "the heap view's box";
  // ...and its words drawn over the board: the same state drawn again
  // without the heap view differs there.
  clr_debug_flag(DBGF_MEMINFO);
  reset_sprite();
  draw_frame();
  glFinish();
  const std::vector<unsigned char> without = fixtures::read_pixels(0, 0, sw, sh);
  set_debug_flag(DBGF_MEMINFO);
  int words = 0;
  for (int y = 26 * 12; y < 35 * 12; ++y)
    for (int x = 29 * 12; x < 50 * 12; ++x) {
      const Rgb a = pixel(px, sw, sh, x, y), b = pixel(without, sw, sh, x, y);
      words += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 120 ? 1 : 0;
    }
  EXPECT_GT(words, 400) << "the heap view's words over the board";
  if (THD t = find_task_tid(TID_ADVERTISE)) close_task(t);
  PlayHarness::run(2);
}

TEST_F(DevAidsRun, TheColourTestRaisesRedFromTheDebugMenu) {
  set_debug_flag(DBGF_DISPLAY);
  entry_task_debug_mode();  // what main mode 11 opens
  PlayHarness::run(1);
  ColorV before{};  // the menu's grey
  get_background_color(&before);
  PlayScript s;
  for (int i = 0; i < DEBUG_MODE_COLTEST; ++i) s.press(GLUT_KEY_DOWN, 2).frames(1);
  s.key(' ', true).frames(2).key(' ', false).frames(2);
  // The missile button with push switches 6 and 8: up raises red by 4/255 a pulse.
  s.key('x', true).key('s', true).key('f', true).frames(1);
  s.special_key(GLUT_KEY_UP, true).frames(120).special_key(GLUT_KEY_UP, false);
  s.key('x', false).key('s', false).key('f', false).frames(2);
  s.screenshot(picture("debug_colour_test.bmp"));
  std::string failure;
  ASSERT_TRUE(s.run(&failure)) << failure;
  ASSERT_TRUE(is_task_active_uid(fourcc("COLT")));
  ColorV c{};
  get_background_color(&c);
  EXPECT_GT(c.r, 0.9f);
  EXPECT_EQ(c.g, before.g);
  const int sw = int(get_screen_width()), sh = int(get_screen_height());
  const Rgb corner = pixel(fixtures::read_pixels(0, 0, sw, sh), sw, sh, sw - 20, sh - 20);
  EXPECT_GT(corner.r, 220);
  EXPECT_NEAR(corner.g, before.g * 255, 2);
  // START with F2 held ends the test and restores the colour; again, the menu.
  std::string f2;
  PlayScript out;
  out.special_key(GLUT_KEY_F2, true)
      .frames(1)
      .press(GLUT_KEY_F1, 2)
      .special_key(GLUT_KEY_F2, false)
      .frames(2);
  ASSERT_TRUE(out.run(&f2)) << f2;
  EXPECT_FALSE(is_task_active_uid(fourcc("COLT")));
  get_background_color(&c);
  EXPECT_EQ(c.r, before.r);
  EXPECT_TRUE(is_debug_mode_active());
  ASSERT_TRUE(out.run(&f2)) << f2;
  EXPECT_FALSE(is_debug_mode_active());
}

TEST_F(DevAidsRun, TheDebugCameraShowsTheGameCamerasFrustum) {
  init_game_mode_work();
  PlayHarness::set_freeplay(true);
  PlayHarness::begin_game(0, 1);
  set_main_mode_env(&held_env());
  // The stage's world and the chase camera, as the game's start step opens them.
  entry_task_scene(0);
  entry_task_game_camera(0);
  // The warning ends now; the logo that follows sees the seat entering and
  // hands over to the game mode, whose stage the world draws.
  if (get_main_mode() == MM_WARNING) get_main_mode_work()->timer = 1;
  for (int i = 0; i < 30 && get_main_mode() != MM_GAME; ++i) PlayHarness::run(1);
  ASSERT_EQ(get_main_mode(), MM_GAME);
  PlayHarness::run(120, [](int) {
    ObsState& obs = get_game_mode_work()->obs;
    obs.game_stop = false;
    obs.playable = true;
  });
  set_debug_flag(DBGF_DISPLAY);
  // Orbit about the game camera's eye, from its side and a little below,
  // against the sky: the frustum's lines and the cross at the interest.
  const int prev = set_camera(get_secondary_camera());
  Vector3f eye;
  get_camera_position(&eye);
  set_camera(prev);
  const Vector3f rot(0.35f, 1.2f, 0);
  ASSERT_TRUE(start_debug_camera(&eye, &rot, 3.0f, DBGCAM_ATTR_INTEREST));
  PlayHarness::run(2, {}, true);
  EXPECT_EQ(get_switching_camera(), CAMERA_ID_DEBUG);
  ASSERT_TRUE(PlayHarness::screenshot(picture("debug_camera_frustum.bmp")));
  const int sw = int(get_screen_width()), sh = int(get_screen_height());
  const std::vector<unsigned char> px = fixtures::read_pixels(0, 0, sw, sh);
  int white = 0;
  for (int y = sh / 2 - 2; y <= sh / 2 + 2; ++y)
    for (int x = sw / 2 - 2; x <= sw / 2 + 2; ++x) {
      const Rgb c = pixel(px, sw, sh, x, y);
      white += c.r > 245 && c.g > 245 && c.b > 245;
    }
  EXPECT_GT(white, 0) << "the cross at the interest, in the middle";
  close_debug_camera();
  PlayHarness::run(2);
  EXPECT_NE(get_switching_camera(), CAMERA_ID_DEBUG);
  PlayHarness::end_game();
}

}  // namespace
