// The placeholder object sets and their object names in "objdb.bin" (after
// the empty databases of the name-database step).
#include "fixtures/objset_builder.h"
#include "mkrom.h"

namespace {

bool write_objsets(const std::string& root) {
  for (const fixtures::PlaceholderObjset& s : fixtures::placeholder_objsets())
    if (!fixtures::write_objset(root, s.name, s.set, s.model, s.textures)) return false;
  return true;
}

}  // namespace

MKROM_STEP(30, objset, write_objsets);
