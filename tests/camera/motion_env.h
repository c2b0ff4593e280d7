// A data root with motion files under rom/ as the working directory of one
// test; the placeholder figure and motions unless a test writes others.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "camera/motion.h"
#include "core/file.h"
#include "core/matrix.h"
#include "core/memheap.h"
#include "core/pause.h"
#include "fixtures/bytes.h"
#include "fixtures/motion_builder.h"
#include "fixtures/namedb_builder.h"

class MotionEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mh_is_active()) init_heap_manager();
    dir_ = fixtures::make_temp_dir("motion");
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/rom'").c_str()), 0);
    std::vector<fixtures::DbEntry> names;
    const auto motions = fixtures::mot_man_motions();
    for (size_t i = 0; i < motions.size(); ++i) names.push_back({motions[i].name, int32_t(i)});
    write("mot_man.bin", fixtures::build_motion_set(motions));
    write("mot_bone.bin", fixtures::build_bone_file({fixtures::mot_man_skeleton()}));
    ASSERT_TRUE(fixtures::write_namedb(dir_ + "/rom/motdb.bin", names, fixtures::DbForm::kDictionary));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    init_file_manager();
  }
  void TearDown() override {
    dest_motion();
    if (!old_cwd_.empty()) (void)chdir(old_cwd_.c_str());
    (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // Loads the files and readies what playing them needs.
  static void start_playback() {
    init_motion();
    prj_init_matrix();
    init_global_time();
    set_global_time_ratio(1.0f);
  }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(fixtures::write_file(dir_ + "/rom/" + name, bytes));
  }
  std::string dir_, old_cwd_;
};
