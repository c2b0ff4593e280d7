// Every object set the start-up or a game may load: each one that no other
// step wrote gets a small box model named for its set.
#include <set>
#include <string>

#include "fixtures/bytes.h"
#include "fixtures/objset_builder.h"
#include "mkrom.h"
#include "render/objset.h"

namespace {

bool write_resident_objsets(const std::string& root) {
  std::set<int> made;
  for (const fixtures::PlaceholderObjset& s : fixtures::placeholder_objsets()) made.insert(s.set);
  for (int i = 0, set = 0; set < OBJSET_MAX; ++set) {
    const char* name = get_objset_name(OBJSET_INDEX(set));
    // Sets an earlier step wrote (the aircraft sets) keep their models;
    // what lies on disk from an earlier run does not count, so every run
    // writes the same data.
    if (!name || made.count(set) || fixtures::is_staged(root + "/rom/" + name + "_obj.bin")) continue;
    const int k = i++ % 8;
    fixtures::ObjsetSpec model;
    float size = 4.0f + float(k);
    model.objects.push_back(fixtures::object_of(std::string(name) + "_box", {fixtures::mesh_box(size, size, size)},
                                                {fixtures::material_textured(0)}));
    auto textures = fixtures::build_objset_textures({0xFF606060u + u32(k) * 0x101010u}, 16, 16);
    if (!fixtures::write_objset(root, name, set, model, textures)) return false;
  }
  return true;
}

}  // namespace

MKROM_STEP(32, resident_objsets, write_resident_objsets);
