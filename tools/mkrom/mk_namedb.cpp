// The name databases, empty; later steps add their names with
// fixtures::add_namedb_names().
#include "fixtures/namedb_builder.h"
#include "mkrom.h"

namespace {

bool write_databases(const std::string& root) {
  for (const char* name : {"objdb.bin", "sprdb.bin", "snddb.bin", "motdb.bin"})
    if (!fixtures::write_namedb(root + "/rom/" + name, {}, fixtures::DbForm::kDictionary)) return false;
  return true;
}

}  // namespace

MKROM_STEP(10, namedb, write_databases);
