// The effect manager running in an empty working directory of its own (no
// sprite set, so no GL is needed), with a fresh scheduler and clock.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/pause.h"
#include "core/task.h"
#include "effect/effect.h"
#include "fixtures/bytes.h"

namespace efctest {

class EffectEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(fixtures::make_temp_dir("effect").c_str()), 0);
    init_pause();
    init_global_time();
    init_task(nullptr, nullptr);
    ASSERT_NE(entry_task_effect(0), nullptr);
  }
  void TearDown() override {
    dest_task();
    EXPECT_EQ(chdir(cwd_), 0);
  }
  // Control passes only.
  static void passes(int n) {
    for (int i = 0; i < n; ++i) ctrl_task();
  }
  char cwd_[4096] = {};
};

}  // namespace efctest
