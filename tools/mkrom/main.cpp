// mkrom: writes the placeholder data set that the demo run uses.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/bytes.h"
#include "mkrom.h"

namespace mkrom {
namespace {
struct Step {
  int order;
  const char* name;
  StepFn fn;
};
std::vector<Step>& steps() {
  static std::vector<Step> s;
  return s;
}
}  // namespace

StepRegistrar::StepRegistrar(int order, const char* name, StepFn fn) {
  steps().push_back({order, name, fn});
}

}  // namespace mkrom

int main(int argc, char** argv) {
  std::string root = argc > 1 ? argv[1] : ".";
  ::mkdir(root.c_str(), 0755);
  ::mkdir((root + "/rom").c_str(), 0755);
  ::mkdir((root + "/shader").c_str(), 0755);
  ::mkdir((root + "/shader/asm").c_str(), 0755);
  // Everything is built in memory first, so that a second run rewrites only
  // the files whose contents changed.
  fixtures::begin_staging();
  auto& steps = mkrom::steps();
  std::stable_sort(steps.begin(), steps.end(),
                   [](const auto& a, const auto& b) { return a.order < b.order; });
  for (const auto& s : steps) {
    if (!s.fn(root)) {
      std::fprintf(stderr, "mkrom: step %s failed\n", s.name);
      return 1;
    }
  }
  fixtures::StagingCounts counts;
  if (!fixtures::commit_staging(&counts)) {
    std::fprintf(stderr, "mkrom: writing under %s failed\n", root.c_str());
    return 1;
  }
  std::fprintf(stderr, "mkrom: %zu steps under %s: %zu files written, %zu unchanged\n", steps.size(),
               root.c_str(), counts.written, counts.unchanged);
  return 0;
}
