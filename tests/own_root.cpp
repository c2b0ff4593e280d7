// A test or benchmark binary started without KZR_SYSTEM_ROOT (by hand) makes
// itself a system root: a fresh temporary folder that goes when the process
// ends, which the game processes it starts inherit. So none reaches the
// machine's marker paths or devices (platform/marker). A root the caller
// gives (scripts/test.sh's) is kept, and tests that move it
// (fixtures::TempSystemRoot) give it back.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fixtures/bytes.h"

namespace {

void give_own_root() {
  const char* root = std::getenv("KZR_SYSTEM_ROOT");
  if (root && *root) return;
  const std::string made = fixtures::make_temp_dir("sysroot");
  if (made.empty() || setenv("KZR_SYSTEM_ROOT", made.c_str(), 1) != 0)
    std::perror("no system root of its own");
}

const bool rooted = (give_own_root(), true);

}  // namespace
