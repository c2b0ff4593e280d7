// The collision field sets that need no terrain: the test scenes, the sea
// plane and the resident aircraft hulls (set 7). The six stage sets come from
// the terrain tile generator of the same units.
#include "fixtures/bytes.h"
#include "fixtures/field_builder.h"
#include "mkrom.h"

namespace {

bool write_field_sets(const std::string& root) {
  const std::string rom = root + "/rom/";
  return fixtures::write_file(rom + "fld_test.bin", fixtures::build_field_set(fixtures::fld_test_scenes())) &&
         fixtures::write_file(rom + "fld_sea.bin", fixtures::build_field_set(fixtures::fld_sea_plane())) &&
         fixtures::write_file(rom + "fld_pln.bin", fixtures::build_field_set(fixtures::fld_plane_hulls()));
}

}  // namespace

MKROM_STEP(30, field_sets, write_field_sets);
