// The enemy placement of all 38 stage ids (generated placeholder).
#include "fixtures/bytes.h"
#include "fixtures/enedat_builder.h"
#include "mkrom.h"

namespace {

bool write_enedat(const std::string& root) {
  return fixtures::write_file(root + "/rom/enedat.bin",
                              fixtures::build_enedat(fixtures::enedat_placeholder()));
}

}  // namespace

MKROM_STEP(40, enedat, write_enedat);
