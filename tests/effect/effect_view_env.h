// The particle renderer and the effect manager with camera 0 at the origin
// (the switching and display camera) in a fresh working directory; and a
// data directory with the placeholder effect set for the tests that load it.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/pause.h"
#include "core/task.h"
#include "effect/effect.h"
#include "effect/particle.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/objset_builder.h"
#include "fixtures/shader_builder.h"
#include "fixtures/view_setup.h"
#include "render/object.h"
#include "render/objset.h"

namespace efctest {

class RendererEnv : public ::testing::Test {
 protected:
  explicit RendererEnv(const char* dir) : dir_(dir) {}
  void SetUp() override {
    if (!fixtures::ensure_graphics()) GTEST_SKIP() << "no display";
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(fixtures::make_temp_dir(dir_).c_str()), 0);
    init_pause();
    init_global_time();
    init_task(nullptr, nullptr);
    ASSERT_NE(entry_task_particle(0), nullptr);
    ASSERT_NE(entry_task_effect(0), nullptr);
    ctrl_task();
    init_object();
    fixtures::setup_camera_at_origin(0.1f, 100000.0f);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    dest_task();
    refresh_object();
    EXPECT_EQ(chdir(cwd_), 0);
  }
  const char* dir_;
  char cwd_[4096] = {};
};

// A fresh directory with set 21 under rom/ (and the program files with
// shaders); empty on a write error.
inline std::string effect_set_dir(const char* name, bool shaders) {
  const std::string root = fixtures::make_temp_dir(name);
  if (std::system(("mkdir -p " + root + "/rom " + root + "/shader/asm").c_str()) != 0) return "";
  if (shaders && !fixtures::write_shader_files(root + "/shader/asm")) return "";
  for (const fixtures::PlaceholderObjset& s : fixtures::placeholder_objsets())
    if (s.set == OBJSET_EF && !fixtures::write_objset(root, s.name, s.set, s.model, s.textures)) return "";
  return root;
}

}  // namespace efctest
