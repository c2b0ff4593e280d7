// Smoke on screen under Xvfb: a curving missile trail, a vapour ribbon,
// bouncing sparks, fire and a heat shimmer over a striped background, with
// the placeholder effect sprites. Written to build/smoke_trails.bmp.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/pause.h"
#include "core/task.h"
#include "effect/smoke_int.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/sprite_builder.h"
#include "fixtures/view_setup.h"
#include "render/object.h"
#include "render/sprite.h"

namespace {

// Renders one smoke scene twice from the same seed, with and without the heat shimmer, and
// compares the pixels. SetUp prepares graphics, a temporary directory with the sprite file, the
// tasks, the camera and a striped texture. scene() then creates the emitters, moves them for 30
// frames, queues the background and draws. Since the shimmer stands alone on the right,
// differences may appear only in that half.
class SmokeScreen : public ::testing::Test {
 public:
  void SetUp() override {
    if (!fixtures::ensure_graphics()) GTEST_SKIP() << "no display";
    // Saved before the directory changes, so that TearDown can return to it.
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(fixtures::make_temp_dir("smoke_draw").c_str()), 0);
    ::mkdir("rom", 0755);
    // The path is relative, so the change of directory has to come first; the file is in place
    // before the effect task is entered.
    ASSERT_TRUE(fixtures::write_file("rom/spr_effect.bin",
                                     fixtures::build_sprite_set(fixtures::placeholder_sprite_set(SPR_EFFECT))));
    init_pause();
    init_global_time();
    init_task(nullptr, nullptr);
    ASSERT_NE(entry_task_particle(0), nullptr);
    ASSERT_NE(entry_task_effect(0), nullptr);
    // Runs the opening step of the tasks just entered, before anything creates an effect.
    ctrl_task();
    init_object();
    fixtures::setup_camera_at_origin(0.1f, 10000.0f);
    // Vertical stripes, 4 texels each, for the shimmer to bend.
    std::vector<unsigned char> px(256 * 4 * 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 256; ++x) {
        unsigned char* p = &px[size_t(y * 256 + x) * 4];
        // Texels 0 to 3 are bright, 4 to 7 dark and so on, giving 32 pairs across the 256 texels.
        const bool on = (x / 4) % 2 == 0;
        p[0] = on ? 200 : 30, p[1] = on ? 120 : 40, p[2] = on ? 40 : 140, p[3] = 255;
      }
    glGenTextures(1, &glid_);
    glBindTexture(GL_TEXTURE_2D, glid_);
    // Needed because only level 0 is uploaded: the default minifying filter expects mipmaps, and
    // the texture would count as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    tex_.glid = glid_;
    tex_.target = GL_TEXTURE_2D;
    tex_.width = 256;
    tex_.height = 4;
    // Keeps a pointer to the member tex_, so the fixture must outlive any drawing that uses this
    // context.
    bg_ctxt_ = PtclContext{PTCL_FLAG_ALPHA_BLEND, {&tex_, nullptr}};
  }
  void TearDown() override {
    // A skipped SetUp opened no tasks and saved no directory, so there is nothing to undo.
    if (IsSkipped()) return;
    dest_task();
    refresh_object();
    if (glid_) glDeleteTextures(1, &glid_);
    EXPECT_EQ(chdir(cwd_), 0);
  }
  // The background: one striped quad far away filling the view.
  void background() {
    Vector2f uv0[4] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}}, uv1[4];
    Vector2f* uv[2] = {uv0, uv1};
    // Behind all the smoke, yet inside the far plane of 10000.
    const Vector3f at(0, 0, -5000);
    const COLORV col{1, 1, 1, 1};
    const Vector2f size(14000, 8000);
    efc_put_billboard_particle(&bg_ctxt_, uv, &at, &col, &size, 0.0f, OBJ_PRIO_00);
  }
  static void update(EfHd h, const Vector3f& p) {
    const EfcSmokeParam u{&p, nullptr, nullptr, nullptr, nullptr, {0}};
    efc_smoke_update(h, &u);
  }
  static EfHd make(EfcSmokeType t, const Vector3f& p, const Vector3f* v = nullptr) {
    const EfcSmokeParam sp{&p, v, nullptr, nullptr, nullptr, {0}};
    return efc_smoke_create(t, EFC_RELMAT_NONE, &sp);
  }
  char cwd_[4096] = {};
  GLuint glid_ = 0;
  TEXTURE tex_{};
  PtclContext bg_ctxt_{};
};

// Runs the scene from the same seed and renders its last frame; the shimmer
// is drawn or not. Returns the pixels.
std::vector<unsigned char> scene(SmokeScreen* t, bool shimmer_shown, int* w, int* h) {
  // Clears the effects of the previous run. The seed is set after the pass that follows, so that
  // both runs start from the same random sequence.
  delete_all_effect(0);
  ctrl_task();
  std::srand(37);
  // Everything but the shimmer on the left half of the view, the shimmer on the right.
  const EfHd trail = SmokeScreen::make(EFC_SMOKE_TYPE_MSL, Vector3f(-60, -20, -200));
  const EfHd vapour = SmokeScreen::make(EFC_SMOKE_TYPE_VAPOR, Vector3f(-3, 1, -10));
  const EfHd fire = SmokeScreen::make(EFC_SMOKE_TYPE_EXPFIRE, Vector3f(-50, -30, -250));
  std::vector<Vector3f> at(24, Vector3f(-30, 2, -120)), vel;
  // vel is filled completely before the parameters take addresses of its elements, because a
  // growing vector may move them.
  for (int i = 0; i < 24; ++i) vel.push_back(Vector3f(0.3f * std::cos(float(i)), 0.6f, 0.3f * std::sin(float(i))));
  std::vector<EfcSmokeParam> sp;
  for (int i = 0; i < 24; ++i)
    sp.push_back(EfcSmokeParam{&at[size_t(i)], &vel[size_t(i)], nullptr, nullptr, nullptr, {0}});
  const EfHd sparks = efc_smoke_create(EFC_SMOKE_TYPE_LANDSPARK, EFC_RELMAT_NONE, sp.data(), 24);
  const EfHd shimmer = SmokeScreen::make(EFC_SMOKE_TYPE_SHIM_BOOST, Vector3f(6, 0, -20));
  EXPECT_TRUE(trail && vapour && fire && sparks && shimmer);
  for (int f = 0; f < 30; ++f) {
    const float a = float(f) * 0.08f;
    // Follows an arc from (-60, -20) to about (-31, 30) at f = 29. Its x never passes -20, which
    // keeps the trail in the left half.
    SmokeScreen::update(trail, Vector3f(-60 + 40 * std::sin(a), -20 + 30 * (1 - std::cos(a)), -200));
    SmokeScreen::update(vapour, Vector3f(-3 + 0.05f * float(f), 1 - 0.02f * float(f), -10));
    // Adds fire on frames 0, 6, 12, 18 and 24.
    if (f % 6 == 0) SmokeScreen::update(fire, Vector3f(-50, -30, -250));
    ctrl_task();
  }
  // Hidden only after the 30 frames, so the shimmer has been simulated alike in both runs and has
  // used the same random numbers.
  if (!shimmer_shown) efc_get_effect(shimmer)->param.smoke.flag |= EFC_SMOKE_NO_DISP;
  refresh_object();
  ctrl_task();
  // Queued after the refresh above, which would otherwise discard it.
  t->background();
  disp_task();  // the shimmer is the last record: its random offsets change nothing before it
  if (shimmer_shown) {
    for (int p : {21, 22, 23, 24, 31}) EXPECT_FALSE(object.obj_list[OBJPUT_NORMAL][p].empty()) << p;
  }
  return fixtures::render_screen_pixels(w, h);
}

TEST_F(SmokeScreen, TrailsRibbonSparksFireAndShimmerOverABackground) {
  int w = 0, h = 0;
  const std::vector<unsigned char> with = scene(this, true, &w, &h);
  ASSERT_GT(w, 0);
  // Written before the comparison, so the picture is there to look at even when a check below
  // fails.
  EXPECT_TRUE(fixtures::write_bmp(std::string(KZR_BUILD_DIR) + "/smoke_trails.bmp", with, w, h));
  const std::vector<unsigned char> without = scene(this, false, &w, &h);
  // Equal sizes make one byte index valid in both images.
  ASSERT_EQ(with.size(), without.size());
  int left = 0, right = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = (size_t(y) * size_t(w) + size_t(x)) * 4;
      // Compares red, green and blue; the fourth byte of each pixel is ignored.
      const bool differs = with[i] != without[i] || with[i + 1] != without[i + 1] || with[i + 2] != without[i + 2];
      (x < w / 2 ? left : right) += differs;
    }
  // Not one pixel may differ here: this also shows that trail, ribbon, sparks and fire repeat
  // exactly from the seed.
  EXPECT_EQ(left, 0);
  EXPECT_GT(right, 20);
}

}  // namespace
