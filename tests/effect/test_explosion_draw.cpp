// Explosions and impacts on screen under Xvfb with the placeholder effect
// sprites: build/explosion_ac.bmp (an aircraft explosion at frame 20),
// build/explosion_ground.bmp (ground and column explosions) and
// build/impacts.bmp (water column, sand splash, sparks).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/pause.h"
#include "core/task.h"
#include "effect/explosion.h"
#include "effect/particle.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/sprite_builder.h"
#include "fixtures/view_setup.h"
#include "mode/game.h"
#include "render/object.h"
#include "render/sprite.h"

namespace {

// Runs the real particle and effect tasks on placeholder sprites and judges the rendered picture.
// Each scene is rendered twice, without and with its effects, and the two pictures are compared.
// Without a display the tests are skipped.
class ExplosionScreen : public ::testing::Test {
 public:
  void SetUp() override {
    if (!fixtures::ensure_graphics()) GTEST_SKIP() << "no display";
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    // The sprite file is found by a relative path, so the test moves to a directory of its own and
    // writes the file before the tasks that use it are entered.
    ASSERT_EQ(chdir(fixtures::make_temp_dir("explosion_draw").c_str()), 0);
    ::mkdir("rom", 0755);
    ASSERT_TRUE(fixtures::write_file("rom/spr_effect.bin",
                                     fixtures::build_sprite_set(fixtures::placeholder_sprite_set(SPR_EFFECT))));
    init_pause();
    init_global_time();
    init_task(nullptr, nullptr);
    ASSERT_NE(entry_task_particle(0), nullptr);
    ASSERT_NE(entry_task_effect(0), nullptr);
    ctrl_task();
    init_object();
    fixtures::setup_camera_at_origin(0.1f, 10000.0f);
    set_base_speed(Vector3f(0, 0, 0));  // the impacts would drift behind the camera
  }
  void TearDown() override {
    // A skipped set-up has started no tasks and stored no directory to return to.
    if (IsSkipped()) return;
    dest_task();
    refresh_object();
    EXPECT_EQ(chdir(cwd_), 0);
  }
  // Starts the scene, runs it for frames control passes and renders the last.
  static std::vector<unsigned char> shot(const std::function<void()>& start, int frames, int* w, int* h) {
    // Removes what an earlier shot left, with a pass to carry it out, so both pictures start from
    // an empty scene.
    delete_all_effect(0);
    ctrl_task();
    // A fixed seed makes the random parts the same on every run.
    std::srand(11);
    if (start) start();
    for (int f = 0; f < frames; ++f) ctrl_task();
    // What the earlier passes queued for drawing is dropped, and one more pass queues the final
    // state alone. With frames = 20 this is the 21st pass, which is frame 20 counted from 0.
    refresh_object();
    ctrl_task();
    disp_task();
    return fixtures::render_screen_pixels(w, h);
  }
  // Pixels that differ from the empty scene.
  static int lit(const std::vector<unsigned char>& a, const std::vector<unsigned char>& empty) {
    int n = 0;
    // Four bytes per pixel, of which the first three are compared. Differences of 8, 8 and 8 sum
    // to 24 and don't count; 9, 8 and 8 do.
    for (size_t i = 0; i + 3 < a.size() && i + 3 < empty.size(); i += 4)
      if (std::abs(a[i] - empty[i]) + std::abs(a[i + 1] - empty[i + 1]) + std::abs(a[i + 2] - empty[i + 2]) > 24) ++n;
    return n;
  }
  void check(const char* file, const std::function<void()>& start, int frames) {
    int w = 0, h = 0;
    // The empty scene runs for the same number of passes, so the effects are the only intended
    // difference.
    const std::vector<unsigned char> empty = shot(nullptr, frames, &w, &h);
    const std::vector<unsigned char> pic = shot(start, frames, &w, &h);
    ASSERT_GT(w, 0);
    // Written before the comparison, so the picture is there to look at when the check fails.
    EXPECT_TRUE(fixtures::write_bmp(std::string(KZR_BUILD_DIR) + "/" + file, pic, w, h));
    // At least half a percent of the screen has to change: more than 1536 pixels at 640 by 480.
    EXPECT_GT(lit(pic, empty), w * h / 200) << file << ": the effect shows";
  }
  char cwd_[4096] = {};
};

TEST_F(ExplosionScreen, AircraftExplosionAtFrameTwenty) {
  check("explosion_ac.bmp",
        [] {
          EXPECT_TRUE(efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_AC, Vector3f(0, 0, -40), Vector3f(0, 0, 0)));
        },
        20);
}

TEST_F(ExplosionScreen, GroundAndColumnExplosions) {
  check("explosion_ground.bmp",
        [] {
          EXPECT_TRUE(efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_GRD, Vector3f(-90, -40, -420), Vector3f(0, 0, 0)));
          EXPECT_TRUE(efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_SAND01, Vector3f(60, -40, -420), Vector3f(0, 0, 0)));
          EXPECT_TRUE(efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_WATER00, Vector3f(150, -40, -420), Vector3f(0, 0, 0)));
        },
        15);
}

TEST_F(ExplosionScreen, WaterColumnSandSplashAndSparks) {
  check("impacts.bmp",
        [] {
          // The parameters point at these locals, which are gone before the passes run, so the
          // calls must take the values at once.
          Vector3f water(-60, -30, -200), sand(0, -30, -200), spark(50, -10, -200), up(0, 1, 0), side(-1, 0.3f, 0);
          EXPECT_TRUE(efc_set_impact(EFC_IMPACT_TYPE_WATER01, EfcImpactParam{&water, &up, nullptr, 0}));
          EXPECT_TRUE(efc_set_impact(EFC_IMPACT_TYPE_SAND01, EfcImpactParam{&sand, &up, nullptr, 0}));
          EXPECT_TRUE(efc_set_impact(EFC_IMPACT_TYPE_SPARK04, EfcImpactParam{&spark, &side, nullptr, 0}));
        },
        8);
}

}  // namespace
