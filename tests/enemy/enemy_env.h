// A working directory with rom/enedat.bin built from a description, the
// scheduler with the enemy task on a chosen stage and level, and one frame's
// control pass at a chosen progress value.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/file.h"
#include "core/memheap.h"
#include "core/system.h"
#include "core/task.h"
#include "enemy/enemy.h"
#include "fixtures/bytes.h"
#include "fixtures/enedat_builder.h"
#include "fixtures/relmove_reset.h"
#include "fixtures/view_setup.h"
#include "mode/game.h"
#include "player/player.h"
#include "core/screen.h"
#include "player/score.h"

class EnemyEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixtures::make_temp_dir("enemy");
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/rom'").c_str()), 0);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    init_system_work();
    init_game_mode_work();
    init_player(0);
    if (!mh_is_active()) init_heap_manager();
    init_file_manager();
    init_task(nullptr, nullptr);
    fixtures::clear_base_relmove();
    entry_task_score(0);  // the kills are counted while the score task runs
  }
  void TearDown() override {
    dest_task();
    free_enedat();
    if (!old_cwd_.empty()) (void)chdir(old_cwd_.c_str());
    (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  void write(const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(fixtures::write_file(dir_ + "/rom/enedat.bin", bytes));
  }
  void write(const fixtures::EneFileDesc& d) { write(fixtures::build_enedat(d)); }

 public:
  static void set_progress(float v) { get_player(-1)->proceed = v; }
  // Opens the enemy task on the stage at the level and runs its start and first frame.
  static EnemyCtrl* start(int stage, int level, float progress) {
    get_game_mode_work()->stage_id = stage;
    set_game_level(level);
    set_progress(progress);
    entry_task_enemy(0);
    ctrl_task();
    return get_enemy_ctrl();
  }
  static void frame(float progress) {
    set_progress(progress);
    ctrl_task();
  }

 protected:
  std::string dir_, old_cwd_;
};

// One record of a kind with flag bits and an activation delay.
inline fixtures::EneDatDesc rec(int kind, int32_t flag = 0, int16_t intvl = 0) {
  fixtures::EneDatDesc r;
  r.ene_id = uint8_t(kind);
  r.flag = flag;
  r.intvl = intvl;
  return r;
}
// A file whose scene 0 (and every other stage's) has the given cuts.
inline fixtures::EneFileDesc one_scene(
    std::vector<std::pair<fixtures::EneCutDesc, std::vector<fixtures::EneDatDesc>>> cuts) {
  fixtures::EneFileDesc f;
  f.cuts.emplace_back();
  for (auto& c : cuts) {
    f.dats.push_back(c.second);
    c.first.dats = int(f.dats.size() - 1);
    f.cuts[0].push_back(c.first);
  }
  f.scenes.assign(38, 0);
  return f;
}

// A 640 x 480 screen and the camera at the origin looking along -z.
inline void camera_at_origin() {
  set_screen_size(640, 480);
  fixtures::setup_camera_at_origin(0.5f, 5000.0f);
}
// An activated enemy of a kind on a record, outside the task.
inline Enemy active_enemy(int kind, const EneDat* dat) {
  Enemy e;
  e.data = dat;
  e.ene_id = kind;
  e.info = get_ene_info(kind);
  e.vital = e.info->vital;
  e.flag.open = e.flag.action = e.flag.disp = 1;
  e.mat.setIdentity();
  return e;
}
