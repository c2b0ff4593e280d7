#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/pause.h"
#include "core/task.h"
#include "fixtures/bytes.h"
#include "fixtures/oso_builder.h"
#include "fixtures/stage_world.h"
#include "mode/game.h"
#include "render/objset.h"
#include "stage/oso.h"

namespace {

int differing_bytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// A placeholder stage object of the data set in front of the camera over the
// valley: it shows, it breaks, and its parts fly apart; the pictures of each
// step are kept under build/stage_shots.
TEST(OsoScreen, APlaceholderObjectBreaksOnScreen) {
  if (!fixtures::stage_world_ready()) GTEST_SKIP() << "no display";
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_TRUE(fixtures::write_oso_sets(cwd));
  ASSERT_TRUE(load_objset(OBJSET_OSO));
  fixtures::StageFlight f;
  f.speed = 0;
  f.height = 600;
  f.pitch = 0;  // the object stands against the sky
  ASSERT_TRUE(fixtures::stage_world_open(6, f));
  entry_task_global_time(0);  // the flight fixture leaves the clock to its caller
  entry_task_oso(0);
  fixtures::stage_world_control();
  Vector3f b;
  get_base_position(&b);
  const Vector3f at(b.x + 50, b.y + f.height + 30, b.z - 150);  // right of the valley wall ahead
  const std::string shots = std::string(KZR_BUILD_DIR) + "/stage_shots";
  (void)::mkdir(shots.c_str(), 0755);
  const auto shot = [&](const char* name) {
    fixtures::stage_world_control();
    fixtures::stage_world_draw();
    const std::string path = shots + "/" + name;
    EXPECT_TRUE(fixtures::stage_world_capture(path));
    return fixtures::read_file(path);
  };
  const std::vector<uint8_t> empty = shot("oso_none.bmp");
  const OSOID id = osoCreate((2u << 24) | (3u << 16), &at, nullptr);
  ASSERT_NE(id, 0u);
  const Vector3f big(6, 6, 6);
  osoSetTransform(id, 0, nullptr, nullptr, &big);
  const std::vector<uint8_t> whole = shot("oso_before.bmp");
  EXPECT_GT(differing_bytes(empty, whole), 1000) << "the object shows";
  ASSERT_EQ(osoBreak(id), 1);
  for (int i = 0; i < 30; ++i) fixtures::stage_world_control();
  EXPECT_EQ(osoIsBroken(id), 1);
  EXPECT_EQ(osoIsPlayDynamics(id), 1);
  const std::vector<uint8_t> breaking = shot("oso_breaking.bmp");
  EXPECT_GT(differing_bytes(whole, breaking), 1000) << "the parts moved";
  for (int i = 0; i < 60; ++i) fixtures::stage_world_control();
  EXPECT_EQ(osoIsPlayDynamics(id), 0);
  const std::vector<uint8_t> after = shot("oso_after.bmp");
  EXPECT_GT(differing_bytes(whole, after), 1000) << "the slab is left";
  fixtures::stage_world_close();
}

}  // namespace
