// Placeholder texture sets: the screen filters' set, whose texture 13 is the
// mask of the concentration and KALDER filters.
#include "fixtures/bytes.h"
#include "fixtures/txp_builder.h"
#include "mkrom.h"

namespace {

bool write_textures(const std::string& root) {
  return fixtures::write_file(root + "/rom/filter_tex.bin", fixtures::build_placeholder_filter_set());
}

}  // namespace

MKROM_STEP(30, texture, write_textures);
