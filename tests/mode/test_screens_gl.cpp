// The start-up, warning, rating and error screens drawn by the render passes;
// each frame is kept as a BMP under the build tree (build/.../screens/).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "camera/camera.h"
#include "core/debug.h"
#include "core/main.h"
#include "core/matrix.h"
#include "core/pause.h"
#include "core/screen.h"
#include "core/system.h"
#include "core/task.h"
#include "fixtures/aet_builder.h"
#include "fixtures/game_window.h"
#include "fixtures/sprite_builder.h"
#include "io/backup.h"
#include "io/credit.h"
#include "io/io.h"
#include "kxlib/kx_credit.h"
#include "mode/game.h"
#include "mode/information.h"
#include "mode/mode.h"
#include "mode/name_entry.h"
#include "mode/ranking.h"
#include "mode/result.h"
#include "mode/startup.h"
#include "player/player.h"
#include "player/score.h"
#include "render/aetctrl.h"
#include "render/ogl_util.h"
#include "render/print.h"
#include "render/rndpass.h"
#include "render/test_sprite_env.h"
#include "scene/event.h"

namespace {

class ScreenShots : public sprtest::RomDir {
 protected:
  void SetUp() override {
    if (!fixtures::ensure_graphics()) GTEST_SKIP() << "no display";
    RomDir::SetUp();
    std::vector<fixtures::DbEntry> names;
    for (int s : {2, 3, 4}) {
      auto spec = fixtures::placeholder_sprite_set(s);
      write_rom(fixtures::kSpriteSetFiles[s], fixtures::build_sprite_set(spec));
      auto n = fixtures::sprite_set_names(spec, s);
      names.insert(names.end(), n.begin(), n.end());
    }
    write_sprdb(names);
    write_rom(fixtures::kAetSetFiles[3], fixtures::build_aet_set(fixtures::placeholder_aet_set(3)));
    init_application(0, nullptr);
    init_debug();
    init_screen(1);
    // A game run before in this process left the renderer's textures at its
    // own screen size: they are made again at this one's.
    RenderTextureP scr = ogl_get_static_render_texture(STREND_TEXTURE_SCREEN);
    if (scr && (scr->tex.width != int(get_screen_width()) || scr->tex.height != int(get_screen_height()))) {
      ogl_dest_static_render_texture();
      ogl_init_static_render_texture();
    }
    init_camera();
    prj_init_matrix();
    init_sprite();
    prj_init_print();
    init_aetctrl();
    init_pause();
    init_task(nullptr, nullptr);
    screen_ = ogl_get_static_render_texture(STREND_TEXTURE_SCREEN);
    ASSERT_NE(screen_, nullptr);
  }
  void TearDown() override {
    if (screen_) {
      dest_task();
      ogl_set_render_target(nullptr);
      reset_sprite();
      dest_aetctrl();
      dest_sprite();
      set_error(0);
      set_io_error(0);
    }
    RomDir::TearDown();
  }
  // Runs frames of the open screens, draws the last one and keeps it as name.bmp.
  std::vector<unsigned char> shoot(const char* name, int frames = 2) {
    for (int i = 0; i < frames; ++i) {
      reset_sprite();
      ctrl_task();
    }
    ogl_set_render_target(screen_);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    display_task();
    rndpass_render_single_pass(RP_PASSID_SPRITE_FG);
    glFinish();
    ogl_set_render_target(nullptr);
    screen_->accume.begin_render();
    int w = screen_->accume.width, h = screen_->accume.height;
    auto px = fixtures::read_pixels(0, 0, w, h);
    screen_->accume.end_render();
    std::string dir = std::string(KZR_BUILD_DIR) + "/screens";
    ::mkdir(dir.c_str(), 0755);
    EXPECT_TRUE(fixtures::write_bmp(dir + "/" + name + ".bmp", px, w, h));
    width_ = w;
    height_ = h;
    return px;
  }
  // The first and last rows (from the top) where two shots differ; -1 for none.
  std::pair<int, int> changed_rows(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    std::pair<int, int> rows(-1, -1);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        const size_t i = size_t((height_ - 1 - y) * width_ + x) * 4;
        if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 60) {
          if (rows.first < 0) rows.first = y;
          rows.second = y;
        }
      }
    return rows;
  }
  // Lit pixels (white, or yellow) in rows [top, bottom) counted from the top.
  int bright(const std::vector<unsigned char>& px, int top, int bottom, bool yellow = false) {
    int n = 0;
    for (int y = top; y < bottom && y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        const unsigned char* p = &px[size_t((height_ - 1 - y) * width_ + x) * 4];
        bool lit = p[0] > 120 && p[1] > 120 && (yellow ? p[2] < 60 : p[2] > 120);
        if (lit) ++n;
      }
    return n;
  }
  RenderTextureP screen_ = nullptr;
  int width_ = 0, height_ = 0;
};

TEST_F(ScreenShots, Warning) {
  entry_task_show_warning();
  auto px = shoot("warning");
  // The picture (its frame 8 rows down its 384) stretched over the screen.
  const int top = 8 * height_ / 384;
  EXPECT_GT(bright(px, top, top + 4), width_ * 3) << "the picture's frame along the top";
}

TEST_F(ScreenShots, ErrorScreenTitleIsYellow) {
  set_error(7);
  set_error_factor(3);
  entry_task_show_error();
  auto px = shoot("error");
  EXPECT_GT(bright(px, 0, height_, true), 5) << "the yellow title";
  EXPECT_GT(bright(px, 0, height_), 5) << "the white message";
}

TEST_F(ScreenShots, StartupText) {
  ScreenEnv env = screen_default_env();
  env.load_objset = [](int) { return true; };
  set_screen_env(&env);
  entry_task_startup();
  auto px = shoot("startup", 1);
  EXPECT_GT(bright(px, 0, height_ / 3), 5) << "SYSTEM STARTUP ...";
  set_screen_env(nullptr);
}

TEST_F(ScreenShots, Rating) {
  entry_task_show_rating();
  auto px = shoot("rating", 3);
  EXPECT_GT(bright(px, 0, height_) + bright(px, 0, height_, true), 0) << "the layout draws";
}

// The attract's press-start sign (INSERT COIN without a credit) and the
// credit line below it (CREDIT 0): at the raster's rows 438 and 456 where
// the sprites, drawn for the layout base, fit them; at 320 x 240 without
// the correction, where the sign stands taller than the 18 rows between,
// the line below the sign and both on the screen.
TEST_F(ScreenShots, TheSignAndTheCreditLineStandApartAtEveryScreenSize) {
  kxCreditInit(nullptr, nullptr, nullptr);  // the library's own settings: coin play, no credit
  init_credit();
  clr_debug_flag(DBGF_FREEPLAY | DBGF_SCREENCORRECTION);
  init_system_work();
  get_main_mode_work()->mode = MM_TITLE;
  const struct {
    int mode;
    bool rows;  // at the raster's rows, else moved apart
  } kModes[] = {{SCREEN_MODE_QVGA, false}, {SCREEN_MODE_HD, true}, {SCREEN_MODE_VGA, true}};
  for (const auto& m : kModes) {
    SCOPED_TRACE(m.mode);
    init_screen(m.mode);
    ogl_dest_static_render_texture();
    ogl_init_static_render_texture();
    screen_ = ogl_get_static_render_texture(STREND_TEXTURE_SCREEN);
    init_camera();  // the 2D projection of this screen
    entry_task_information();
    const std::string name = "information_" + std::to_string(m.mode);
    const auto both = shoot(name.c_str(), 22);  // the sign's pulse at its height
    disable_credit_display(2);
    const auto line = shoot((name + "_line").c_str(), 1);
    disable_credit_display(3);
    const auto none = shoot((name + "_none").c_str(), 1);
    const auto [sign_top, sign_bottom] = changed_rows(both, line);
    const auto [line_top, line_bottom] = changed_rows(line, none);
    ASSERT_GE(sign_top, 0) << "the sign";
    ASSERT_GE(line_top, 0) << "the credit line";
    EXPECT_GT(line_top, sign_bottom) << "the credit line below the sign";
    EXPECT_GE(line_bottom - line_top, sign_bottom - sign_top - 2)
        << "the line whole on the screen, as tall as the sign";
    if (m.rows) {
      const float ry = float(height_) / 480.0f;
      EXPECT_NEAR(sign_top, 438 * ry + 2, 3) << "the sign at its row";
      EXPECT_NEAR(line_top, 456 * ry + 2, 3) << "the credit line at its row";
    }
    close_task(find_task_tid(TID_INFORMATION));
    ctrl_task();
  }
  get_main_mode_work()->mode = 0;
  kxCreditExit();
}

// The in-flight score: seven digits at the top left, a combo of 25 and three stars.
TEST_F(ScreenShots, ScoreComboAndStars) {
  write_rom(fixtures::kAetSetFiles[2], fixtures::build_aet_set(fixtures::placeholder_aet_set(2)));
  load_sprset(2);
  load_aetset(2);
  init_system_work();
  init_game_mode_work();
  init_player(0);
  entry_task_score(0);
  ctrl_task();
  add_score_points(0, 1234567);
  for (int i = 0; i < 25; ++i) add_score_combo(0, true);
  set_game_level(3);
  auto px = shoot("score", 40);
  EXPECT_GT(bright(px, 0, height_ / 10), 20) << "the score digits";
  EXPECT_GT(bright(px, 0, height_), 200) << "the combo and the stars";
  free_aetset(2);
  free_sprset(2);
}

// The mission event window over land emy kill's counter; kept also as
// build/mission_window.bmp (icon window and counter) and mission_result.bmp.
TEST_F(ScreenShots, MissionWindowAndCounter) {
  write_rom(fixtures::kAetSetFiles[2], fixtures::build_aet_set(fixtures::placeholder_aet_set(2)));
  load_sprset(2);
  load_aetset(2);
  init_system_work();
  init_game_mode_work();
  entry_task_event(0);
  const EvtHd h = set_evt(EVT_ID_LAND_EMY_KILL);
  ASSERT_EQ(h, 0);
  auto px = shoot("mission_window", 150);  // the counter fades in
  ASSERT_EQ(get_evt(h)->step, EVT_STEP_CTRL);
  EXPECT_EQ(get_evt(h)->win_aetblk.step, 1);
  EXPECT_TRUE(fixtures::write_bmp(std::string(KZR_BUILD_DIR) + "/mission_window.bmp", px, width_, height_));
  EXPECT_GT(bright(px, 0, height_, true), 5) << "the window's layout draws";
  // The counter's glyphs ("/10" and "0") are queued with the window's sprites.
  reset_sprite();
  disp_task();
  EXPECT_GE(sprtest::queued().size(), 4u);
  set_evt_result(h, EVT_RESULT_FAILED, EVT_RE_FAILED);
  px = shoot("mission_result", 3);
  EXPECT_GE(get_evt(h)->win_aetblk.step, 2);
  EXPECT_TRUE(fixtures::write_bmp(std::string(KZR_BUILD_DIR) + "/mission_result.bmp", px, width_, height_));
  free_aetset(2);
  free_sprset(2);
}

// ---- Results, the route map, the ranking boards and name entry.

class ResultShots : public ScreenShots {
 protected:
  void SetUp() override {
    ScreenShots::SetUp();
    if (IsSkipped()) return;
    std::vector<fixtures::DbEntry> names;
    for (int s : {2, 3, 4, 8}) {
      auto n = fixtures::sprite_set_names(fixtures::placeholder_sprite_set(s), s);
      names.insert(names.end(), n.begin(), n.end());
    }
    write_rom(fixtures::kSpriteSetFiles[8], fixtures::build_sprite_set(fixtures::placeholder_sprite_set(8)));
    write_sprdb(names);
    for (int s : {2, 6})
      write_rom(fixtures::kAetSetFiles[s], fixtures::build_aet_set(fixtures::placeholder_aet_set(s)));
    load_sprset(2);
    load_sprset(8);
    load_aetset(2);
    load_aetset(6);
    init_system_work();
    init_game_mode_work();
    env_ = result_default_env();
    env_.get_current_player = [] { return 0; };
    env_.get_score = [](int) { return 1234560; };
    env_.get_score_split_points = [](int) { return 123450; };
    env_.get_score_hits = [](int) { return 45; };
    env_.get_score_total_hits = [](int) { return 321; };
    env_.get_score_combo_max = [](int) { return 42; };
    env_.get_score_enemies = [](int) { return 60; };
    env_.get_obs_playtime_total = [] { return u32(4 * 3600 + 12 * 60 + 30); };
    env_.get_obs_trail_info = [](TrailInfo* t) {
      *t = TrailInfo{};
      const int ids[] = {0, 1, 2, 3, 5, 7, 8, 10, 9, 13};
      for (int k = 0; k < 10; ++k) t->stage[k] = TrailStage{i8(ids[k]), u8(k == 3 ? 0xB3 : 3)};
      t->past = 10;
      return 10;
    };
    env_.check_autoscene = [] { return 1; };
    env_.get_backup_ranking = [](Ranking* r) {
      *r = *get_ranking_default();
      return 0;
    };
    set_result_env(&env_);
    entry_task_result(0);
  }
  void TearDown() override {
    if (!IsSkipped()) {
      dest_task();
      set_result_env(nullptr);
      free_aetset(6);
      free_aetset(2);
      free_sprset(8);
      free_sprset(2);
    }
    ScreenShots::TearDown();
  }
  ResultEnv env_;
};

TEST_F(ResultShots, StageClear) {
  ctrl_task();
  ASSERT_EQ(start_result(0), 1);
  auto px = shoot("result_stage_clear", 130);
  EXPECT_GT(bright(px, 0, height_), 50) << "the score digits";
}

TEST_F(ResultShots, MiddleResultWithTheRouteMap) {
  ctrl_task();
  ASSERT_EQ(start_result(1), 1);
  auto px = shoot("result_middle_map", 400);
  EXPECT_GT(bright(px, 0, height_), 50);
  EXPECT_GT(get_result_work(1)->rt_work.stg_num, 5) << "the legs light one after the other";
}

TEST_F(ResultShots, TotalWithRankIn) {
  ctrl_task();
  ASSERT_EQ(start_result(5), 1);
  auto px = shoot("result_total_rankin", 60);
  EXPECT_GE(get_result_work(5)->rankin, 0) << "1234560 points rank in";
  EXPECT_GT(bright(px, 0, height_), 50);
}

TEST_F(ResultShots, RankingBoards) {
  ctrl_task();
  set_backup_ranking(get_ranking_default());
  start_ranking(0);
  auto px = shoot("ranking_2d", 120);
  EXPECT_GT(bright(px, 0, height_), 50) << "names and scores of five rows";
  endup_ranking();
  ctrl_task();
  start_ranking(2);
  px = shoot("ranking_3d", 300);
  EXPECT_GT(bright(px, 0, height_), 50);
}

TEST_F(ResultShots, NameEntry) {
  ctrl_task();
  entry_task_name_entry();
  auto px = shoot("name_entry", 150);
  EXPECT_GT(bright(px, 0, height_), 50) << "the ring of letters";
}

}  // namespace
