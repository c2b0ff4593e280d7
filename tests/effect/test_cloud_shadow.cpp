// The cloud shadow: the projection against the one the GL matrix stack
// builds, the scroll with the flight and the wind, the texture choice and
// the GL state a bind leaves.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/file.h"
#include "core/pause.h"
#include "core/task.h"
#include "effect/cloud_shadow.h"
#include "effect/effect.h"
#include "effect/effect_view_env.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/objset_builder.h"
#include "mode/game.h"
#include "render/objset.h"
#include "stage/scnenv.h"

namespace {

// Fixture with a GL context and the files of the effect set on disk but not loaded, so each test
// decides whether a texture exists. The scene environment and the base speed are global, which is
// why SetUp gives both known values.
class CloudShadow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fixtures::ensure_graphics()) GTEST_SKIP() << "no display";
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    const std::string root = efctest::effect_set_dir("cloud_shadow", false);
    ASSERT_FALSE(root.empty());
    // The working directory changes before the file and object set managers start, because the set
    // is read from the new directory.
    ASSERT_EQ(chdir(root.c_str()), 0);
    init_file_manager();
    init_objset();
    init_pause();
    init_global_time();
    init_task(nullptr, nullptr);
    entry_task_cloud_shadow(0);
    env(0, 4000, Vector3f(0, 1, 0), Vector3f(0, 0, -2));
    set_base_speed(Vector3f(0, 0, 0));
  }
  void TearDown() override {
    // A skipped SetUp never filled cwd_ or started the task, so there is nothing to undo.
    if (IsSkipped()) return;
    unbind_cloud_shadow();
    dest_task();
    set_base_speed(Vector3f(0, 0, 0));
    while (is_objset_available(OBJSET_EF)) free_objset(OBJSET_EF);
    init_file_manager();
    dest_objset();
    EXPECT_EQ(chdir(cwd_), 0);
  }
  // Copies the current scene environment and replaces only its cloud part, leaving the other
  // settings as they were.
  static void env(u32 tex, float scale, const Vector3f& dir, const Vector3f& wind) {
    ScnEnv e = *get_scnenv_param();
    e.cloud = ProjShadowData{tex, scale, dir, wind};
    set_scnenv_param(&e);
  }
  // The binding query answers for the active unit, so unit 8 is selected for it. Unit 0 is active
  // afterwards whatever was active before; a test of the active unit has to read it before calling
  // this.
  static GLint unit8_binding() {
    glActiveTexture(GL_TEXTURE8);
    GLint b = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &b);
    glActiveTexture(GL_TEXTURE0);
    return b;
  }
  char cwd_[4096] = {};
};

// GL multiplies each new matrix on the right, so a point is translated first, then turned to the
// light direction, projected and finally halved. The computed matrix must follow the same order.
TEST_F(CloudShadow, TheProjectionEqualsTheOneOfTheGlMatrixStack) {
  const struct {
    float scale;
    Vector3f dir, trans;
  } rows[] = {
      {10000, Vector3f(0, 1, 0), Vector3f(0, 0, 0)},
      {5000, Vector3f(0.3f, 1, 0.2f), Vector3f(120, -4, 3000)},
      {250, Vector3f(-2, 5, 1), Vector3f(-7, 0, -9)},
  };
  for (const auto& r : rows) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glScalef(0.5f, 0.5f, 0.5f);
    glOrtho(-r.scale, r.scale, -r.scale, r.scale, -1, 1);
    // The up vector is -z because the first row looks straight down the y axis, where an up vector
    // along y would be parallel to the view and give no valid basis.
    gluLookAt(r.dir.x, r.dir.y, r.dir.z, 0, 0, 0, 0, 0, -1);
    glTranslatef(r.trans.x, r.trans.y, r.trans.z);
    float gl[16];
    // The transposed query returns the rows in sequence, the order in which the elements from m00
    // on are compared.
    glGetFloatv(GL_TRANSPOSE_MODELVIEW_MATRIX, gl);
    glPopMatrix();
    const Matrix4f m = calc_cloud_shadow_matrix(r.scale, r.dir, r.trans);
    const float* cpu = &m.m00;
    // The tolerance grows with the element: 1e-5 for 0, 2e-5 for 1.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(cpu[i], gl[i], 1e-5f * (1 + std::fabs(gl[i]))) << r.scale << " " << i;
  }
}

TEST_F(CloudShadow, WithoutTheEffectSetNothingIsBound) {
  ctrl_task();
  const tag_CloudShadowWork* w = get_cloud_shadow_work();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->current_texture, 0u);
  bind_cloud_shadow();
  EXPECT_EQ(unit8_binding(), 0);
}

TEST_F(CloudShadow, ABindLeavesTheTextureOnUnitEightAndTheProjectionInMatrixThree) {
  ASSERT_TRUE(load_objset(OBJSET_EF));
  ctrl_task();
  const tag_CloudShadowWork* w = get_cloud_shadow_work();
  ASSERT_NE(w->current_texture, 0u);
  bind_cloud_shadow();
  GLint active = 0;
  // Read before unit8_binding, which would itself set unit 0 and hide a wrong unit left by the
  // bind.
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE0);
  EXPECT_EQ(unit8_binding(), GLint(w->current_texture));
  // The scroll moves the coordinates beyond 0 to 1, so the texture has to repeat in both
  // directions.
  glActiveTexture(GL_TEXTURE8);
  GLint s = 0, t = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
  glActiveTexture(GL_TEXTURE0);
  EXPECT_EQ(s, GL_REPEAT);
  EXPECT_EQ(t, GL_REPEAT);
  glMatrixMode(GL_MATRIX3_ARB);
  float m[16];
  glGetFloatv(GL_TRANSPOSE_CURRENT_MATRIX_ARB, m);
  glMatrixMode(GL_MODELVIEW);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], (&w->texture_mat.m00)[i]) << i;
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  float weight[4] = {};
  // Parameter 12 is the shadow's weight: 1 while bound and 0 after the unbind, so programs that
  // still run do not apply a shadow.
  glGetProgramEnvParameterfvARB(GL_FRAGMENT_PROGRAM_ARB, 12, weight);
  EXPECT_EQ(weight[0], 1.0f);  // the receiving programs apply the shadow
  unbind_cloud_shadow();
  EXPECT_EQ(unit8_binding(), 0);
  glGetProgramEnvParameterfvARB(GL_FRAGMENT_PROGRAM_ARB, 12, weight);
  EXPECT_EQ(weight[0], 0.0f);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// One running pass adds the base speed of 10 to x and the wind of -2 to z. Two paused passes leave
// x at 10 and take z from -2 to -6.
TEST_F(CloudShadow, ThePauseStopsTheFlightScrollButNotTheWind) {
  ASSERT_TRUE(load_objset(OBJSET_EF));
  set_base_speed(Vector3f(10, 0, 0));
  ctrl_task();
  const tag_CloudShadowWork* w = get_cloud_shadow_work();
  EXPECT_EQ(w->texture_trans.x, 10.0f);
  EXPECT_EQ(w->texture_trans.z, -2.0f);
  enable_pause();
  set_pause(0);
  check_pause();
  ASSERT_TRUE(is_pause());
  ctrl_task();
  ctrl_task();
  EXPECT_EQ(w->texture_trans.x, 10.0f);
  EXPECT_EQ(w->texture_trans.z, -6.0f);
  // The matrix must be rebuilt during the pause too, or the wind's scroll would not show.
  EXPECT_EQ(w->texture_mat.m03, calc_cloud_shadow_matrix(4000, Vector3f(0, 1, 0), w->texture_trans).m03);
  set_pause(1);
  check_pause();
}

TEST_F(CloudShadow, AChangedTexSwitchesTheTextureAndOneOutsideTheListBindsNothing) {
  ASSERT_TRUE(load_objset(OBJSET_EF));
  ctrl_task();
  const tag_CloudShadowWork* w = get_cloud_shadow_work();
  const u32 first = w->current_texture;
  ASSERT_NE(first, 0u);
  unsigned lst[1];
  // Builds a one-row list by hand for reference 0 of object 19; it must yield the texture the task
  // chose for tex 0.
  const tag_CloudTexTbl row{make_objid(OBJSET_EF, 19), 0};
  make_shadow_texture_list(&row, lst, 1);
  EXPECT_EQ(lst[0], first);
  env(1, 4000, Vector3f(0, 1, 0), Vector3f(0, 0, 0));
  ctrl_task();
  // An index outside the list clears the texture instead of keeping the previous one, so the bind
  // leaves unit 8 empty.
  EXPECT_EQ(w->current_texture, 0u);
  bind_cloud_shadow();
  EXPECT_EQ(unit8_binding(), 0);
  env(0, 4000, Vector3f(0, 1, 0), Vector3f(0, 0, 0));
  ctrl_task();
  EXPECT_EQ(w->current_texture, first);
  // A row naming a reference the model does not have gives no texture.
  const tag_CloudTexTbl far{make_objid(OBJSET_EF, 19), 5};
  make_shadow_texture_list(&far, lst, 1);
  EXPECT_EQ(lst[0], 0u);
}

TEST_F(CloudShadow, ASecondEntryKeepsTheRunningTask) {
  ctrl_task();
  const int n = get_task_count();
  entry_task_cloud_shadow(0);
  // A pass runs after the second entry so that a duplicate task would be in the count.
  ctrl_task();
  EXPECT_EQ(get_task_count(), n);
}

TEST_F(CloudShadow, OnlyTheValleyAndCanyonSetsReceiveIt) {
  // Goes through the whole range of sets, so a set wrongly added to the receivers fails as well.
  for (int s = 0; s < OBJSET_MAX; ++s) EXPECT_EQ(check_objset_cloud_shadow(s), s == 2 || s == 30) << s;
}

}  // namespace
