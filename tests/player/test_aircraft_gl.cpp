// The aircraft models on screen under Xvfb: every type at level L in a grid,
// and the F14D's wing sweep.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "core/file.h"
#include "core/matrix.h"
#include "core/memheap.h"
#include "core/prjutil.h"
#include "fixtures/aircraft_models.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/view_setup.h"
#include "player/aircraft.h"
#include "player/aircraft_data.h"
#include "render/graphics.h"
#include "core/screen.h"
#include "render/object.h"
#include "render/ogl_util.h"
#include "render/objset.h"
#include "stage/scnenv.h"

namespace {

// The suite writes its generated model sets into one temporary directory, and each test works from
// inside it. SetUp enters the directory, loads the sets and prepares a plain black scene. Tests
// then create aircraft through make, draw them, and call render, which fills px_, w_ and h_ for
// lit and count_lit to measure. The pixel helpers need a render first, since px_ starts empty.
class AircraftScreen : public ::testing::Test {
 protected:
  // The generated sets are written once for the suite.
  static void SetUpTestSuite() {
    root_ = fixtures::make_temp_dir("acscreen");
    // An empty root_ is the mark of a failed preparation: SetUp asserts on it before changing
    // directory, and the suite's teardown then removes nothing.
    if (root_.empty() || std::system(("mkdir -p " + root_ + "/rom " + root_ + "/shader/asm").c_str()) != 0 ||
        !fixtures::write_aircraft_objsets(root_))
      root_.clear();
  }
  static void TearDownTestSuite() {
    if (!root_.empty()) std::system(("rm -rf " + root_).c_str());
  }
  void SetUp() override {
    // A skip leaves entered_ false, so TearDown returns before undoing scene and directory changes
    // that never took place.
    if (!fixtures::ensure_graphics()) GTEST_SKIP() << "no display";
    if (!mh_is_active()) init_heap_manager();
    // Cells and focus follow the screen the frame is drawn in, whatever
    // size an earlier test left the screen at.
    if (RenderTextureP scr = ogl_get_static_render_texture(STREND_TEXTURE_SCREEN))
      set_screen_size(scr->tex.width, scr->tex.height);
    // Saved before the chdir so TearDown can go back. An empty string records that getcwd failed,
    // and TearDown then stays where it is.
    if (!getcwd(cwd_, sizeof cwd_)) cwd_[0] = 0;
    ASSERT_FALSE(root_.empty());
    // From here relative paths resolve under root_, where the generated sets were written.
    ASSERT_EQ(chdir(root_.c_str()), 0);
    entered_ = true;
    init_file_manager();
    init_objset();
    for (const fixtures::PlaceholderObjset& s : fixtures::aircraft_objsets())
      ASSERT_TRUE(load_objset(OBJSET_INDEX(s.set))) << s.name;
    fixtures::setup_camera_at_origin(0.5f, 5000.0f);
    ScnEnv e = get_scnenv_default();
    e.fog.enable = 0;
    set_scnenv_param(&e);
    // Against black, a pixel that is not dark must come from a model, which is what lit relies on.
    set_background_color(Color(0xFF000000));
    refresh_object();
    // glGetError hands back one recorded error per call, so it is repeated until none is left from
    // earlier work.
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override {
    for (AcHd h : made_) destroy_aircraft(h);
    if (!entered_) return;
    set_scnenv_param(nullptr);
    set_background_color(Color(0x007F7F7F));
    // The inner loop frees a set until it reports unavailable, which also covers a set loaded more
    // than once.
    for (int i = 0; i < OBJSET_MAX; ++i)
      while (is_objset_available(OBJSET_INDEX(i))) free_objset(OBJSET_INDEX(i));
    refresh_object();
    init_file_manager();
    dest_objset();
    resolve_ac_objids();
    if (cwd_[0] && chdir(cwd_) != 0) std::perror("chdir");
  }
  void render() { px_ = fixtures::render_screen_pixels(&w_, &h_); }
  // Pixels take four bytes, row after row: with w_ 640, pixel (10, 2) starts at byte (2 * 640 +
  // 10) * 4 = 5160. There is no bounds check, so callers clip first, as count_lit does.
  bool lit(int x, int y) const {
    const unsigned char* p = &px_[(size_t(y) * size_t(w_) + size_t(x)) * 4];
    return p[0] > 8 || p[1] > 8 || p[2] > 8;
  }
  // Pixels of a model in a rectangle, and its horizontal extent.
  int count_lit(int x0, int y0, int x1, int y1, int* span = nullptr) const {
    // lo and hi start at the opposite edges so that the first lit pixel sets both. Lit columns 10
    // and 14 give a span of 5, gaps included; no lit pixel gives 0.
    int n = 0, lo = x1, hi = x0;
    for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(w_, x1); ++x)
        if (lit(x, y)) ++n, lo = std::min(lo, x), hi = std::max(hi, x);
    if (span) *span = n ? hi - lo + 1 : 0;
    return n;
  }
  // Draws an aircraft at a view position seen from above, scaled to fit.
  void draw_at(AcHd h, float x, float y, float z, float scale) {
    prj_push_matrix();
    prj_unit_matrix();
    prj_translate(x, y, z);
    prj_rotate_x(1.2f);
    prj_scale(scale, scale, scale);
    disp_aircraft(h, ACLOD_L);
    prj_pop_matrix();
  }
  // Handles are kept for TearDown to destroy; a failed creation is not recorded.
  AcHd make(ACID acid, u32 attr = 0) {
    AcHd h = create_aircraft(acid, 0, ACPTN_FLIGHT, attr, 0);
    if (h) made_.push_back(h);
    return h;
  }

  static std::string root_;
  char cwd_[4096] = {};
  bool entered_ = false;
  std::vector<AcHd> made_;
  std::vector<unsigned char> px_;
  int w_ = 0, h_ = 0;
};

std::string AircraftScreen::root_;

TEST_F(AircraftScreen, EveryTypeAtLevelLShowsItsModelInItsCell) {
  constexpr int kCols = 7, kRows = 6;
  constexpr float kDepth = 100;
  const float focus = get_camera_focus();
  ASSERT_GT(focus, 0);
  render();  // the target's size
  const float cell_w = float(w_) / kCols, cell_h = float(h_) / kRows;
  refresh_object();
  for (int acid = 1; acid < ACID_NUM; ++acid) {
    const int i = acid - 1, col = i % kCols, row = i / kCols;
    AcHd h = make(ACID(acid));
    ASSERT_NE(h, ACHD_NULL);
    ColiBall ball;
    ASSERT_TRUE(get_aircraft_culling(ACID(acid), &ball)) << acid;
    // The cell's centre in pixels from the middle of the screen, y up. On a 700 by 600 target type
    // 1 gets sx = 50 - 350 = -300 and sy = 300 - 50 = 250.
    const float sx = (float(col) + 0.5f) * cell_w - float(w_) / 2,
                sy = float(h_) / 2 - (float(row) + 0.5f) * cell_h;
    // Multiplying pixels by kDepth / focus undoes the perspective division at that depth. The
    // sphere's radius becomes 0.4 of the cell's shorter side, so the model spans at most about 0.8
    // of it and stays clear of its neighbours.
    const float world_cell = std::min(cell_w, cell_h) * kDepth / focus;
    draw_at(h, sx * kDepth / focus, sy * kDepth / focus, -kDepth, 0.4f * world_cell / ball.r);
  }
  render();
  // Written before the counts are checked, so the picture exists when a cell turns out empty.
  ASSERT_TRUE(fixtures::write_bmp(std::string(KZR_BUILD_DIR) + "/aircraft_grid.bmp", px_, w_, h_));
  for (int acid = 1; acid < ACID_NUM; ++acid) {
    const int i = acid - 1, col = i % kCols, row = kRows - 1 - i / kCols;  // read-back rows run bottom up
    EXPECT_GT(count_lit(int(float(col) * cell_w), int(float(row) * cell_h), int(float(col + 1) * cell_w),
                        int(float(row + 1) * cell_h)),
              20)
        << "type " << acid;
  }
}

TEST_F(AircraftScreen, TheF14DSweepsItsWingsBack) {
  AcHd h = make(ACID_F14D, ACATTR_PLAYER);
  AcState st;
  int spans[2] = {};
  for (int k = 0; k < 2; ++k) {
    st.wing_cnt = k == 0 ? 0 : 1;
    // The same aircraft serves both passes, so the second starts at 22.5 degrees and needs the
    // repeated frames to settle at 50.5.
    for (int i = 0; i < 200; ++i) ctrl_aircraft(h, &st);
    EXPECT_NEAR(get_aircraft(h)->wing_ang, k == 0 ? 22.5f : 50.5f, 1e-3);
    refresh_object();
    prj_push_matrix();
    prj_unit_matrix();
    prj_translate(0, 0, -40);
    prj_rotate_x(1.5707963f);  // seen from above
    disp_aircraft(h, ACLOD_L);
    prj_pop_matrix();
    render();
    const std::string name = k == 0 ? "/aircraft_f14d_22_5.bmp" : "/aircraft_f14d_50_5.bmp";
    ASSERT_TRUE(fixtures::write_bmp(std::string(KZR_BUILD_DIR) + name, px_, w_, h_));
    EXPECT_GT(count_lit(0, 0, w_, h_, &spans[k]), 100);
  }
  EXPECT_GT(spans[0], spans[1] + 4);  // swept back, the span narrows
}

TEST_F(AircraftScreen, TheProjectedSizeComesFromTheModelsSphere) {
  ColiBall ball;
  ASSERT_TRUE(get_aircraft_culling(ACID_F14D, &ball));
  EXPECT_GT(ball.r, 5);
  // The z below solves focus * r / (r - z) = 9.9, so the expected size holds for whatever focus
  // and radius are in use.
  const float focus = get_camera_focus();
  // Straight ahead at the depth where the F14D's projected size is 9.9.
  const float z = ball.r - focus * ball.r / 9.9f;
  ACLOD lod = ACLOD_L;
  EXPECT_NEAR(calc_ac_lod_level(ACID_F14D, Vector3f(0, 0, z), 1, &lod), 9.9f, 1e-3);
  EXPECT_EQ(lod, ACLOD_Z);
  EXPECT_NEAR(calc_ac_lod_level(ACID_F14D, Vector3f(0, 0, z), 2, &lod), 19.8f, 1e-3);
  EXPECT_EQ(lod, ACLOD_M);
  // Behind the camera there is no size and the level stays L.
  EXPECT_EQ(calc_ac_lod_level(ACID_F14D, Vector3f(0, 0, 500), 1, &lod), -1);
  EXPECT_EQ(lod, ACLOD_L);
  // The display scale keeps a minimum projected size.
  float min_size = 20, scl = 0;
  set_aircraft_min_size(&min_size);
  // The level is still judged by 9.9: only the display scale is raised, to 20 / 9.9 or about 2.02.
  EXPECT_EQ(calc_ac_disp_modificator(ACID_F14D, Vector3f(0, 0, z), 1, &scl), ACLOD_Z);
  EXPECT_NEAR(scl, 20 / 9.9f, 1e-3);
  set_aircraft_min_size(nullptr);
  // Without a minimum the scale passes through unchanged, and 9.9 * 1.5 = 14.85 falls in level S,
  // between the Z at 9.9 and the M at 19.8.
  EXPECT_EQ(calc_ac_disp_modificator(ACID_F14D, Vector3f(0, 0, z), 1.5f, &scl), ACLOD_S);
  EXPECT_EQ(scl, 1.5f);
}

}  // namespace
