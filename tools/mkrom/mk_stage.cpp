// The path-motion file "pmd.bin": the stages' base lines, every other id a
// free one-key path (the player and enemy data lay theirs in). The terrain and
// sky sets are written with the other object sets (placeholder_objsets).
#include "fixtures/bytes.h"
#include "fixtures/pmd_builder.h"
#include "mkrom.h"

namespace {

bool write_pmd(const std::string& root) {
  return fixtures::write_file(root + "/rom/pmd.bin", fixtures::build_pmd(fixtures::placeholder_paths()));
}

}  // namespace

MKROM_STEP(40, pmd, write_pmd);
