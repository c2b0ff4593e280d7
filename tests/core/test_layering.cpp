#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The engine is built in layers: a folder's files include only their own
// folder, the layers below it, the build record and system headers, and
// reach up only through hooks the layers above install. Core is the bottom
// (with the platform stand-ins under it); the game's folders sit on top.
struct Layer {
  const char* dir;
  std::vector<const char*> may_include;
};
const Layer kLayers[] = {
    {"platform", {"platform"}},
    {"src/core", {"core", "platform"}},
    {"bclib", {"bclib", "core", "platform"}},
    {"kxlib", {"kxlib", "bclib", "core", "platform"}},
    {"src/camera", {"camera", "core", "platform"}},
    {"src/render", {"render", "camera", "core", "platform"}},
    {"src/sound", {"sound", "render", "camera", "core", "platform"}},
    {"src/io", {"io", "sound", "render", "camera", "kxlib", "bclib", "core", "platform"}},
    {"src/chara", {"chara", "render", "camera", "core", "platform"}},
};

class Layering : public ::testing::TestWithParam<Layer> {};

TEST_P(Layering, AFolderIncludesOnlyItsOwnAndTheLayersBelow) {
  const Layer& layer = GetParam();
  const std::string dir = std::string(KZR_SOURCE_DIR) + "/" + layer.dir;
  DIR* d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr) << dir;
  std::vector<std::string> bad;
  int files = 0;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() < 3 || (name.substr(name.size() - 2) != ".h" && name.substr(name.size() - 4) != ".cpp"))
      continue;
    ++files;
    std::ifstream in(dir + "/" + name);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("#include \"", 0) != 0) continue;
      bool below = line.rfind("#include \"buildinfo.h\"", 0) == 0;
      for (const char* ok : layer.may_include)
        below |= line.rfind(std::string("#include \"") + ok + "/", 0) == 0;
      if (!below) bad.push_back(name + ": " + line);
    }
  }
  closedir(d);
  EXPECT_GT(files, 0);
  EXPECT_TRUE(bad.empty()) << [&] {
    std::string s;
    for (auto& b : bad) s += b + "\n";
    return s;
  }();
}

INSTANTIATE_TEST_SUITE_P(Engine, Layering, ::testing::ValuesIn(kLayers), [](const auto& info) {
  std::string n = info.param.dir;
  return n.substr(n.rfind('/') + 1);
});

}  // namespace
