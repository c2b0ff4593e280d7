// The collision field sets: the test scenes, the sea plane, the resident
// aircraft hulls (set 7), and the six stage sets made from the terrain tile
// generator of the same units that are drawn.
#include "fixtures/bytes.h"
#include "fixtures/field_builder.h"
#include "fixtures/terrain_fields.h"
#include "mkrom.h"

namespace {

bool write_field_sets(const std::string& root) {
  const std::string rom = root + "/rom/";
  if (!fixtures::write_file(rom + "fld_test.bin", fixtures::build_field_set(fixtures::fld_test_scenes())) ||
      !fixtures::write_file(rom + "fld_sea.bin", fixtures::build_field_set(fixtures::fld_sea_plane())) ||
      !fixtures::write_file(rom + "fld_pln.bin", fixtures::build_field_set(fixtures::fld_plane_hulls())))
    return false;
  for (const fixtures::TerrainFieldSet& s : fixtures::kTerrainFieldSets)
    if (!fixtures::write_file(rom + s.file, fixtures::build_field_set(fixtures::terrain_field_set(s.set))))
      return false;
  return true;
}

}  // namespace

MKROM_STEP(30, field_sets, write_field_sets);
