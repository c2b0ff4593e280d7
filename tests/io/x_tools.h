// X programs that the io tests run: found on PATH, run to their end on a
// display.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/process.h"

namespace input_test {

// A program on PATH, "" when there is none.
inline std::string program(const std::string& name) {
  std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "");
  for (std::string dir; std::getline(path, dir, ':');)
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
  return "";
}

// An X tool run on `display` (":n"; "" the test's own DISPLAY); true when it
// succeeded.
inline bool run_x_tool(const std::string& display, const std::string& name,
                       const std::vector<std::string>& args) {
  std::vector<std::string> argv = {program(name)};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env;
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  fixtures::ChildProcess p = fixtures::start_process(argv, "", env);
  return fixtures::wait_process(p, 20000) == 0;
}

}  // namespace input_test
