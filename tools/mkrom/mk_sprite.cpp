// The placeholder sprite sets (with their names in "sprdb.bin") and the
// placeholder layout sets, whose video sources name those sprites.
#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/aet_builder.h"
#include "fixtures/bytes.h"
#include "fixtures/namedb_builder.h"
#include "fixtures/sprite_builder.h"
#include "font_glyphs.h"
#include "mkrom.h"

namespace {

bool write_sprite_sets(const std::string& root) {
  const auto glyphs = mkrom::open_cjk_glyphs();
  return fixtures::write_placeholder_sprite_sets(root, glyphs.get());
}

bool write_layout_sets(const std::string& root) {
  for (int s = 0; s < 8; ++s) {
    if (!fixtures::write_file(root + "/rom/" + fixtures::kAetSetFiles[s],
                              fixtures::build_aet_set(fixtures::placeholder_aet_set(s))))
      return false;
  }
  return true;
}

}  // namespace

MKROM_STEP(30, sprite_sets, write_sprite_sets);
MKROM_STEP(31, layout_sets, write_layout_sets);
