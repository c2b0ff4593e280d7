// The placeholder cut-scenes "rom/as/as_*.bin", one per scene table row: a
// camera circling the subject, a TIME track (every third scene with a slow-
// motion dip), a moving origin in the launch and fuel-supply scenes, OBJECT
// tracks at every index the scene hooks name, and a few commands; the launch,
// fuel-supply, ending and ranking scenes add crew, set pieces, a close camera,
// an overlay and the remaining track kinds (fixtures/as_builder.h).
#include <cstdio>

#include <sys/stat.h>

#include "fixtures/as_builder.h"
#include "fixtures/bytes.h"
#include "mkrom.h"
#include "scene/as_data.h"

namespace {

bool write_autoscenes(const std::string& root) {
  const std::string dir = root + "/rom/as";
  ::mkdir(dir.c_str(), 0755);
  for (int id = 1; id < ASID_MAX; ++id) {
    if (!fixtures::write_file(dir + "/" + get_autoscene_file_name(id),
                              fixtures::build_autoscene(fixtures::as_placeholder_scene(id))))
      return false;
  }
  return true;
}

}  // namespace

MKROM_STEP(60, autoscenes, write_autoscenes);
