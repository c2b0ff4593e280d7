#include "debug/eneset.h"

namespace {
// Header, one scene, the scene terminator, then the scene's empty cut array.
const u32 empty_pack[] = {0, 0, 12, 0, 28, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0, 0};
const prj::DataImage pack_image(empty_pack, sizeof empty_pack);
}  // namespace

bool eneset_get_enable() { return false; }
EneScnView enepack_get_scn() { return get_enedat_scene(pack_image, 0); }
EneScnView enepack_get_scn_with_stg(int) { return EneScnView(); }
