// Shared set-up of the object set, queue and drawing tests: the renderer, a
// working directory of its own with rom/ (and shader/asm/), the fixture set,
// a camera at the origin looking along -z, and frame stepping of file jobs.
#pragma once
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "core/file.h"
#include "core/matrix.h"
#include "core/memheap.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/objset_builder.h"
#include "fixtures/shader_builder.h"
#include "render/graphics.h"
#include "render/object.h"
#include "render/objset.h"
#include "render/ogl_util.h"
#include "stage/scnenv.h"

namespace objtest {

// Colours of the fixture set's textures (r in bits 0..7).
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000, kGrey = 0xFF333333,
                   kWhite = 0xFFFFFFFF;

// Objects of the fixture set, by index.
enum : int {
  kQuad = 0,    // red quad, 16-bit indices
  kBox32 = 1,   // green box, 32-bit indices
  kTrnsl = 2,   // blue quad with a translucent material
  kHidden = 3,  // loaded but not in the object database
  kMixed = 4,   // one mesh: a 16-bit and a 32-bit submesh, two materials
  kAdd = 5,     // grey quad added onto what is behind it
  kAbsent = 6,  // zero header offset
  kNoIdx = 7,   // a submesh without indices: nothing to draw
  kFixtureObjects = 8,
};

// Materials drawn by the fixed pipeline so that a pixel shows the texture's
// colour: full emission, no diffuse (its alpha is the material alpha).
inline fixtures::MaterialSpec flat_material(int tex, uint32_t attrib = 0, float alpha = 1.0f) {
  fixtures::MaterialSpec m = fixtures::material_textured(tex, attrib, "FFP");
  for (int k = 0; k < 3; ++k) m.diffuse[k] = 0, m.ambient[k] = 0, m.emission[k] = 1;
  m.diffuse[3] = alpha;
  return m;
}

inline fixtures::ObjsetSpec fixture_set(const std::string& prefix) {
  using namespace fixtures;
  ObjsetSpec s;
  s.last_cnvidx = 77;
  s.objects.push_back(object_of(prefix + "_quad", {mesh_quad(1, 1)}, {flat_material(0)}));
  s.objects.push_back(object_of(prefix + "_box32", {mesh_box(2, 2, 2, 2)}, {flat_material(1)}));
  s.objects.push_back(object_of(prefix + "_trnsl", {mesh_quad(1, 1)},
                                {flat_material(2, MAT_ALPHA_MAT | mat_blend(4, 5, 0), 0.5f)}));
  s.objects.push_back(object_of(prefix + "_hidden", {mesh_quad(1, 1)}, {flat_material(0)}));
  s.objects.back().in_database = false;
  MeshSpec mixed = mesh_quad(1, 1);
  SubMeshSpec second = mixed.submeshes[0];
  second.index_format = 2;
  second.material = 1;
  second.indices = {0, 2, 1, 0, 3, 2};
  mixed.submeshes.push_back(second);
  s.objects.push_back(object_of(prefix + "_mixed", {mixed}, {flat_material(0), flat_material(1)}));
  s.objects.push_back(
      object_of(prefix + "_add", {mesh_quad(1, 1)}, {flat_material(3, MAT_ALPHA_MAT | mat_blend(1, 1, 0))}));
  s.objects.push_back(object_of(prefix + "_absent", {mesh_quad(1, 1)}, {flat_material(0)}));
  s.objects.back().absent = true;
  MeshSpec noidx = mesh_quad(1, 1);
  noidx.submeshes[0].index_format = 0;
  noidx.submeshes[0].indices.clear();
  s.objects.push_back(object_of(prefix + "_noidx", {noidx}, {flat_material(0)}));
  return s;
}

inline std::vector<uint8_t> fixture_textures() {
  return fixtures::build_objset_textures({kRed, kGreen, kBlue, kGrey, kWhite, kRed});
}

// Frames of the file manager: the queued work, then the task's clean-up.
// Reads run on the file kit's own thread, so a frame also lets real time pass.
inline void run_file_frames(int n) {
  for (int i = 0; i < n; ++i) {
    usleep(200);
    execute_file_process();
    ctrl_file_manager(nullptr);
  }
}

// Camera 0 at the origin looking along -z, the switching camera and the
// display camera of the frame.
inline void setup_camera() {
  init_camera();
  open_camera(0);
  set_camera(0);
  Vector3f eye(0, 0, 0), rot(0, 0, 0);
  set_camera_normal(&eye, &rot);
  set_camera_clip_plane(0.5f, 1000.0f);
  enable_switching_camera(0);
  ctrl_camera();
  set_camera(0);
  get_camera_matrix(get_disp_camera_matrix(nullptr));
  get_camera_inverse_matrix(get_disp_camera_inverse_matrix(nullptr));
}

// Loads a placement into the GL model-view matrix, as display functions do.
inline void place(float x, float y, float z) {
  Matrix4f m;
  m.setIdentity();
  m.mul_translate(x, y, z);
  prj_apply_matrix_to_gl(m);
}

class ObjsetEnv : public ::testing::Test {
 protected:
  static constexpr OBJSET_INDEX kSet = OBJSET_ENM;         // instance maximum 4
  static constexpr OBJSET_INDEX kSingleSet = OBJSET_TEST;  // instance maximum 1

  void SetUp() override {
    if (!fixtures::ensure_graphics()) GTEST_SKIP() << "no display";
    if (!getcwd(cwd_, sizeof cwd_)) cwd_[0] = 0;
    root_ = fixtures::make_temp_dir("objset");
    ASSERT_FALSE(root_.empty());
    ASSERT_EQ(std::system(("mkdir -p " + root_ + "/rom " + root_ + "/shader/asm").c_str()), 0);
    ASSERT_TRUE(fixtures::write_objset(root_, "enm", kSet, fixture_set("enm"), fixture_textures()));
    ASSERT_TRUE(fixtures::write_objset(root_, "test", kSingleSet, fixture_set("test"), fixture_textures()));
    ASSERT_EQ(chdir(root_.c_str()), 0);
    entered_ = true;
    // Sets and file jobs take heap blocks; an earlier fixture may have closed the heap.
    if (!mh_is_active()) init_heap_manager();
    init_file_manager();
    init_objset();
    setup_camera();
    refresh_object();
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override {
    if (!entered_) return;
    for (int i = 0; i < OBJSET_MAX; ++i)
      while (is_objset_available(OBJSET_INDEX(i))) free_objset(OBJSET_INDEX(i));
    refresh_object();
    init_file_manager();
    dest_objset();
    restore_gl_state();
    if (cwd_[0] && chdir(cwd_) != 0) std::perror("chdir");
    std::system(("rm -rf " + root_).c_str());
  }

  static OBJID id(int index, OBJSET_INDEX set = kSet) { return make_objid(set, index); }
  // The object passes end in the frame's 3D state (no alpha writes, blending
  // off); a frame's later passes give the rest back. A test drawing passes on
  // their own leaves the context as the window's start-up had it.
  static void restore_gl_state() {
    ogl_set_render_target(nullptr);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glFrontFace(GL_CCW);
    glMatrixMode(GL_MODELVIEW);
    while (glGetError() != GL_NO_ERROR) {
    }
  }

  std::string root_;
  char cwd_[4096] = {};
  bool entered_ = false;
};

}  // namespace objtest
