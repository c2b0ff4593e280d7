// A working directory with its own rom/ for the sprite, printer and layout
// tests, and helpers to read the sprite queue.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/memheap.h"
#include "fixtures/bytes.h"
#include "fixtures/namedb_builder.h"
#include "render/sprite.h"

namespace sprtest {

class RomDir : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    dir_ = fixtures::make_temp_dir("sprite");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    ::mkdir("rom", 0755);
    if (!mh_is_active()) init_heap_manager();
  }
  void TearDown() override { EXPECT_EQ(chdir(cwd_), 0); }
  void write_rom(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(fixtures::write_file("rom/" + name, bytes));
  }
  void write_sprdb(const std::vector<fixtures::DbEntry>& names) {
    ASSERT_TRUE(fixtures::write_namedb("rom/sprdb.bin", names, fixtures::DbForm::kDictionary));
  }
  std::string dir_;
  char cwd_[4096] = {};
};

// Every queued entry of every list, in flush order.
inline std::vector<SpriteBuffer> queued() {
  std::vector<SpriteBuffer> out;
  for (int p = 0; p < SPR_PRIO_MAX; ++p)
    for (int i = 0; i < get_sprite_queue_size(p); ++i) out.push_back(*get_sprite_queue_entry(p, i));
  return out;
}

inline int list_of(const SpriteBuffer* e) {
  for (int p = 0; p < SPR_PRIO_MAX; ++p)
    for (int i = 0; i < get_sprite_queue_size(p); ++i)
      if (get_sprite_queue_entry(p, i) == e) return p;
  return -1;
}

}  // namespace sprtest
