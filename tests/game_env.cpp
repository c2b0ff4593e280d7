// Every game test binary runs the engine with the game installed under it,
// as the application's start-up does.
#include <unistd.h>

#include <cstdio>

#include "app/engine_env.h"

namespace {
const bool installed = (install_engine_env(), true);
#ifdef KZR_BUILD_DIR
// Tests that write files by relative path (data sets, pictures, the game's
// debug folder) write them in the build tree, as under ctest, wherever the
// binary is started from: a run by hand from the checkout leaves it clean.
const bool in_build_tree = (chdir(KZR_BUILD_DIR) == 0 || (std::perror(KZR_BUILD_DIR), false));
#endif
}  // namespace
