#include <dirent.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// Core is the bottom of the house: its files include only core, the
// platform stand-ins, the build record and system headers, so every
// subsystem can use it and it reaches up only through hooks.
TEST(Layering, CoreIncludesNothingAboveIt) {
  const std::string dir = std::string(KZR_SOURCE_DIR) + "/src/core";
  DIR* d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr);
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
      bool below = line.rfind("#include \"core/", 0) == 0 || line.rfind("#include \"platform/", 0) == 0 ||
                   line.rfind("#include \"buildinfo.h\"", 0) == 0;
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

}  // namespace
