// Enemy placement files from fuzzed bytes: the check must refuse a bad
// image, and every scene, cut, record and action of an accepted one must
// read inside it.
#include <cstddef>
#include <cstdint>

#include "enemy/enemy_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const prj::DataImage img(data, size);
  const int n = check_enedat_image(img);
  unsigned sum = 0;
  for (int s = 0; s < n; ++s) {
    const EneScnView scn = get_enedat_scene(img, s);
    const int nc = scn.cut_count();
    for (int k = 0; k < nc; ++k) {
      const EneCut* c = scn.cut(k);
      const int nd = scn.dat_count(c);
      for (int j = 0; j < nd; ++j) {
        const EneDat* d = scn.dat(c, j);
        sum += unsigned(d->ene_id);
        for (const EneAct* a = scn.act(d); a && a->command != -1; ++a) sum += unsigned(a->command);
      }
    }
  }
  return sum == 0x7FFFFFFF ? 1 : 0;
}
