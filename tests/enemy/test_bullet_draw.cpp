// What the bullet kinds queue for drawing, under Xvfb with the placeholder
// bullet models: tracers at priority 22, staggered along their flight.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "bullet_env.h"
#include "core/file.h"
#include "core/matrix.h"
#include "core/memheap.h"
#include "fixtures/aircraft_models.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/view_setup.h"
#include "mode/game.h"
#include "player/player.h"
#include "render/object.h"
#include "render/objset.h"

namespace {

// Needs a real graphics context and loaded models, and works in its own temporary directory, which
// TearDown leaves and deletes.
class BulletDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    // TearDown still runs after a skip; root_ is empty then, which tells it that there is nothing
    // to undo.
    if (!fixtures::ensure_graphics()) GTEST_SKIP() << "no display";
    root_ = fixtures::make_temp_dir("bullet_draw");
    ASSERT_FALSE(root_.empty());
    ASSERT_EQ(std::system(("mkdir -p '" + root_ + "/rom'").c_str()), 0);
    ASSERT_TRUE(fixtures::write_aircraft_objsets(root_));
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(root_.c_str()), 0);
    if (!mh_is_active()) init_heap_manager();
    init_file_manager();
    init_objset();
    // Both sets that the bullet table draws its models from are loaded before the bullet world is
    // opened.
    ASSERT_TRUE(load_objset(OBJSET_EF));
    ASSERT_TRUE(load_objset(OBJSET_WP));
    init_game_mode_work();
    init_player(0);
    init_task(nullptr, nullptr);
    open_bullet_world();
    fixtures::setup_camera_at_origin(0.5f, 5000.0f);
    ASSERT_NE(get_bullet_work(), nullptr);
  }
  void TearDown() override {
    if (root_.empty()) return;
    dest_task();
    // One free may not be enough for a set loaded more than once, so each is freed until it is no
    // longer available.
    for (int i = 0; i < OBJSET_MAX; ++i)
      while (is_objset_available(OBJSET_INDEX(i))) free_objset(OBJSET_INDEX(i));
    refresh_object();
    dest_objset();
    if (chdir(cwd_) != 0) std::perror("chdir");
    (void)std::system(("rm -rf '" + root_ + "'").c_str());
  }
  // The display pass with the view at the origin.
  static void draw() {
    // The queues are emptied first so that the sizes checked afterwards count a single display
    // pass.
    refresh_object();
    prj_push_matrix();
    // With the identity on the stack the queued matrices are plain world matrices, and m23 can be
    // compared with the bullet's world z. The push and pop leave the stack as it was.
    prj_unit_matrix();
    disp_bullet_task(get_bullet_work());
    prj_pop_matrix();
  }
  std::string root_;
  char cwd_[4096] = {0};
};

TEST_F(BulletDraw, TwoShellsOfOneFrameAreQueuedStaggeredAtPriority22) {
  // Both shells come from the same arguments, so any distance between them in the queue comes from
  // disp_ofs.
  const BltArgs a = bullet_args(BLT_KIND_VULCAN_UMI, kPlyGun, Vector3f(0, 0, -100));
  Bullet* s[2] = {get_bullet_record(shot_bullet(&a)), get_bullet_record(shot_bullet(&a))};
  ASSERT_TRUE(s[0] && s[1]);
  update_bullets();
  draw();
  const ObjectList& l = object.obj_list[OBJPUT_NORMAL][22];
  ASSERT_EQ(l.size(), 2u);
  // The tracers must not appear in the default list as well.
  EXPECT_TRUE(object.obj_list[OBJPUT_NORMAL][OBJ_PRIO_DEFAULT].empty());
  EXPECT_EQ(object.priority, OBJ_PRIO_DEFAULT);  // set back after the tracers
  // The display walks the slots, the newest shot sits in slot 1.
  for (int i = 0; i < 2; ++i)
    EXPECT_NEAR(l[size_t(i)]->disp_matrix[0].m23, s[i]->gpos.z + s[i]->disp_ofs, 1e-3f) << i;
  EXPECT_GT(std::fabs(l[0]->disp_matrix[0].m23 - l[1]->disp_matrix[0].m23), 0.0f);
}

TEST_F(BulletDraw, MissilesAreQueuedScaledAndBurstsAreNot) {
  const BltArgs m = bullet_args(BLT_KIND_MISSILE, kPlyMsl, Vector3f(0, 0, -100));
  BltArgs b = bullet_args(BLT_KIND_BURST_MISSILE_EMY, kEneMsl, Vector3f(0, 0, -120));
  b.burst_size = 25;
  ASSERT_NE(shot_bullet(&m), 0u);
  ASSERT_NE(shot_bullet(&b), 0u);  // bursts in its first update (distance 0)
  update_bullets();
  draw();
  const ObjectList& l = object.obj_list[OBJPUT_NORMAL][OBJ_PRIO_DEFAULT];
  // The single entry is the missile; the burst adds nothing to this list.
  ASSERT_EQ(l.size(), 1u);
  const Matrix4f& d = l[0]->disp_matrix[0];
  // The length of the first matrix column is the x scale however the missile is turned, so 5 is
  // its drawing scale.
  EXPECT_NEAR(std::sqrt(d.m00 * d.m00 + d.m10 * d.m10 + d.m20 * d.m20), 5.0f, 1e-3f);
}

}  // namespace
