// The GPU program variants under shader/asm.
#include "fixtures/shader_builder.h"
#include "mkrom.h"

namespace {
bool make_shaders(const std::string& root) { return fixtures::write_shader_files(root + "/shader/asm"); }
}  // namespace

MKROM_STEP(20, shader, make_shaders);
