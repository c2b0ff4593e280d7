// The placeholder character motion: the jointed figure's skeleton, its idle,
// walk and wave motions, and their names in the motion database.
#include "fixtures/bytes.h"
#include "fixtures/motion_builder.h"
#include "fixtures/namedb_builder.h"
#include "mkrom.h"

namespace {

bool write_motions(const std::string& root) {
  const std::string rom = root + "/rom/";
  const std::vector<fixtures::MotMotionDesc> motions = fixtures::mot_man_motions();
  std::vector<fixtures::DbEntry> names;
  for (size_t i = 0; i < motions.size(); ++i) names.push_back({motions[i].name, int32_t(i)});
  return fixtures::write_file(rom + "mot_bone.bin",
                              fixtures::build_bone_file({fixtures::mot_man_skeleton()})) &&
         fixtures::write_file(rom + "mot_man.bin", fixtures::build_motion_set(motions)) &&
         fixtures::add_namedb_names(rom + "motdb.bin", names);
}

}  // namespace

MKROM_STEP(40, motions, write_motions);
