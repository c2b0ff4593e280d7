// The letters of the placeholder font, drawn from a CJK font of the system's
// font packages with FreeType.
#pragma once
#include <memory>

#include "fixtures/sprite_builder.h"

namespace mkrom {

// A glyph source over the first font found of the Debian CJK font packages
// (the set-up installs one), or null with a message when none is there.
std::shared_ptr<fixtures::GlyphSource> open_cjk_glyphs();

}  // namespace mkrom
