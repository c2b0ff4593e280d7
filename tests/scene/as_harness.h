// Scene records on fake cabinets: the start switch, the link's skip word and
// common moment are fields here, and scenes are placed in table rows from
// builder images in memory.
#pragma once
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <vector>

#include "enemy/bullet.h"
#include "fixtures/as_builder.h"
#include "scene/as_func.h"
#include "scene/autoscene.h"

namespace astest {

struct FakeCabinet {
  bool start = false;
  u32 skip_word = 0;
  int sounds = 0;
};

struct FakeWorld {
  FakeCabinet cab[2];
  bool linked = false;
  int now = 0;
  int target = INT_MAX;
  std::vector<BltArgs> shots;  // rounds the cannon actions fired
};
extern FakeWorld world;

const AsEnv* cabinet_env(int n);

// Counts of each hook's runs and the command codes the command hook saw.
struct HookLog {
  int init = 0, ctrl = 0, disp = 0, dest = 0;
  std::vector<int> codes;
  ASHD last = 0;
};
extern HookLog hooks;
void install_hooks(int id);

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Puts the scene into row id as an in-memory image.
  void place(int id, const fixtures::AsSceneSpec& s, i16 attr = ASD_ATTR_NORMAL, int next = 0);
  void place_image(int id, std::vector<u8> image, i16 attr = ASD_ATTR_NORMAL, int next = 0);
  void pass(int n = 1) {
    for (int i = 0; i < n; ++i) {
      ctrl_autoscene(&rec);
      ++world.now;
    }
  }
  AUTOSCN rec;

 private:
  ASDTBL saved_[ASID_MAX];
  std::map<int, std::vector<u8>> images_;
  std::map<int, AsdMemImage> mem_;
};

// A scene of end frames with one NULL track carrying cmds.
fixtures::AsSceneSpec plain_scene(int end, std::vector<fixtures::AsCommand> cmds = {}, uint32_t flags = 0x2);

}  // namespace astest
