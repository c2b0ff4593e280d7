// The development table of the placeholder characters ("rob_data.bin").
#include "fixtures/bytes.h"
#include "fixtures/rob_models.h"
#include "mkrom.h"

namespace {

bool write_rob_data(const std::string& root) {
  return fixtures::write_file(root + "/rom/rob_data.bin", fixtures::placeholder_rob_data_bin());
}

}  // namespace

MKROM_STEP(41, rob_data, write_rob_data);
