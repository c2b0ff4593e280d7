// Every game test binary runs the engine with the game installed under it,
// as the application's start-up does.
#include "app/engine_env.h"

namespace {
const bool installed = (install_engine_env(), true);
}  // namespace
