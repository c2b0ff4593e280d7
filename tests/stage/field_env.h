// A data root with the placeholder field sets under rom/, the working
// directory for one test, and the field module started on it.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/file.h"
#include "fixtures/bytes.h"
#include "fixtures/field_builder.h"
#include "stage/field.h"

class FieldEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fixtures::make_temp_dir("field");
    ASSERT_FALSE(dir_.empty());
    ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/rom'").c_str()), 0);
    write("fld_test.bin", test_set());
    write("fld_pln.bin", fixtures::build_field_set(fixtures::fld_plane_hulls()));
    write("fld_sea.bin", fixtures::build_field_set(fixtures::fld_sea_plane()));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    init_file_manager();
    ASSERT_EQ(fldInit(), 1);
  }
  void TearDown() override {
    for (int s = 1; s <= 9; ++s)
      while (fldGetNbDataInSet(s) >= 0) fldFreeSet(s);
    if (!old_cwd_.empty()) (void)chdir(old_cwd_.c_str());
    (void)std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // The test scenes, built once for the whole binary.
  static const std::vector<fixtures::FldFieldDesc>& scenes() {
    static const std::vector<fixtures::FldFieldDesc> s = fixtures::fld_test_scenes();
    return s;
  }
  static const std::vector<uint8_t>& test_set() {
    static const std::vector<uint8_t> b = fixtures::build_field_set(scenes());
    return b;
  }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(fixtures::write_file(dir_ + "/rom/" + name, bytes));
  }
  void remove_file(const std::string& name) { (void)std::remove((dir_ + "/rom/" + name).c_str()); }
  // Loads the test set and enters one of its scenes.
  int enter_scene(int scene, int stage = 0, int attr = 1) {
    if (fldGetNbDataInSet(1) < 0) {
      EXPECT_EQ(fldLoadSet(1), 1);
    }
    return fldEntry(64 + scene, stage, attr);
  }

  std::string dir_, old_cwd_;
};
