// A placeholder stage (a lit floor running into the distance) drawn by the
// renderer with the environments of two stages; the pictures are kept under
// the build directory.
#include <cmath>

#include "fixtures/game_window.h"
#include "mode/game.h"
#include "mode/mode.h"
#include "render/light.h"
#include "render/objput.h"
#include "render/ogl_util.h"
#include "render/rndpass.h"
#include "render/test_objset_env.h"
#include "stage/scnenv.h"

using namespace objtest;
using namespace fixtures;

namespace {

constexpr int MODE_GAME = 7;
constexpr float kFloorHalf = 30000.0f;

// The fixture set with its first object replaced by a white floor lit by the
// stage lights (no emission).
fixtures::ObjsetSpec floor_set() {
  fixtures::MaterialSpec m = fixtures::material_textured(4, 0, "FFP");
  for (int k = 0; k < 3; ++k) m.diffuse[k] = 1, m.ambient[k] = 1, m.emission[k] = 0;
  m.diffuse[3] = 1;
  fixtures::ObjsetSpec s = fixture_set("enm");
  s.objects[kQuad] = fixtures::object_of("enm_quad", {fixtures::mesh_quad(kFloorHalf)}, {m});
  return s;
}

struct Frame {
  std::vector<unsigned char> px;
  int w = 0, h = 0;
  const unsigned char* at(int x, int y) const { return &px[(size_t(y) * size_t(w) + size_t(x)) * 4]; }
};

class ScnEnvFrame : public ObjsetEnv {
 protected:
  void SetUp() override {
    if (!fixtures::ensure_graphics()) GTEST_SKIP() << "no display";
    ObjsetEnv::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(fixtures::write_objset(root_, "enm", kSet, floor_set(), fixture_textures()));
    ASSERT_TRUE(load_objset(kSet));
    set_camera_clip_plane(0.5f, 100000.0f);
    ctrl_camera();
    get_camera_matrix(get_disp_camera_matrix(nullptr));
    init_light();
    set_background_color(Color(0xFF000000));
  }
  void TearDown() override {
    get_main_mode_work()->mode = 0;
    init_game_mode_work();
    init_scnenv();
    init_light();
    set_background_color(Color(0x007F7F7F));
    ObjsetEnv::TearDown();
  }

  // The environment of the stage, through the task and the light manager as a
  // frame sees them, then the floor below the eye drawn by the 3D passes.
  Frame draw_stage(int stage, const char* bmp) {
    get_main_mode_work()->mode = MODE_GAME;
    get_game_mode_work()->stage_id = stage;
    ctrl_scnenv();
    ctrl_light();
    refresh_object();
    set_light(LIGHT_ID_DEFAULT);
    Matrix4f m;
    m.setIdentity();
    m.mul_translate(0, -20, -kFloorHalf);
    m.mul_rotate_x(float(-M_PI / 2));
    prj_apply_matrix_to_gl(m);
    put_obj(id(kQuad));
    rndpass_render_single_pass(RP_PASSID_BGN_SCREEN);
    rndpass_render_single_pass(RP_PASSID_ALL_3D);
    ogl_set_render_target(nullptr);
    RenderTextureP t = ogl_get_static_render_texture(STREND_TEXTURE_SCREEN);
    Frame f;
    f.w = t->accume.width;
    f.h = t->accume.height;
    t->accume.begin_render();
    f.px = read_pixels(0, 0, f.w, f.h);
    t->accume.end_render();
    EXPECT_TRUE(write_bmp(std::string(KZR_BUILD_DIR) + "/" + bmp, f.px, f.w, f.h));
    return f;
  }
};

Vector4f fog_color_param() {
  GLfloat v[4] = {0, 0, 0, 0};
  glGetProgramEnvParameterfvARB(GL_FRAGMENT_PROGRAM_ARB, 11, v);
  return Vector4f(v[0], v[1], v[2], v[3]);
}

void expect_fog_of(const ScnEnv& e) {
  GLfloat start = 0, end = 0;
  glGetFloatv(GL_FOG_START, &start);
  glGetFloatv(GL_FOG_END, &end);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  EXPECT_FLOAT_EQ(start, e.fog.start);
  EXPECT_FLOAT_EQ(end, e.fog.end);
  const Vector4f c = fog_color_param();
  EXPECT_FLOAT_EQ(c.x, e.fog.color[0]);
  EXPECT_FLOAT_EQ(c.y, e.fog.color[1]);
  EXPECT_FLOAT_EQ(c.z, e.fog.color[2]);
  EXPECT_FLOAT_EQ(c.w, e.fog.color[3]);
}

int sum(const unsigned char* p) { return p[0] + p[1] + p[2]; }

TEST_F(ScnEnvFrame, NightAndDayStagesDifferInFogAndLightColour) {
  const ScnEnv& day = scnenv_data_id_table[SCNENV_ID_SEA01].param;
  const ScnEnv& night = scnenv_data_id_table[SCNENV_ID_CYN02].param;
  Frame a = draw_stage(0, "scnenv_stage00.bmp");
  expect_fog_of(day);
  Frame b = draw_stage(17, "scnenv_stage17.bmp");
  expect_fog_of(night);
  ASSERT_EQ(a.w, b.w);
  ASSERT_EQ(a.h, b.h);
  // The floor's near edge at the bottom row, its distance just below the horizon.
  const int x = a.w / 2, near_y = 2, far_y = a.h / 2 - 3;
  const unsigned char *day_near = a.at(x, near_y), *night_near = b.at(x, near_y);
  const unsigned char *day_far = a.at(x, far_y), *night_far = b.at(x, far_y);
  // Day light is white, night light dim blue.
  EXPECT_GT(sum(day_near), 3 * 200);
  EXPECT_NEAR(day_near[0], day_near[2], 8);
  EXPECT_LT(sum(night_near), sum(day_near) * 3 / 4);
  EXPECT_GT(night_near[2], night_near[0] + 30);
  // The night fog (0..5000) swallows the distance; the day fog starts at 15000.
  EXPECT_GT(sum(day_far), sum(day_near) * 9 / 10);
  EXPECT_LT(sum(night_far), sum(night_near) / 4);
}

}  // namespace
