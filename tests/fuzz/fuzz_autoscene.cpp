// The cut-scene file check from fuzzed images; every accepted scene is then
// walked the way the player reads it (tracks, cameras, command lists, points),
// so an offset that escaped the check reads outside the buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scene/as_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> buf(data, data + size);  // aligned copy
  if (!check_autoscene_image(buf.data(), buf.size())) return 0;
  AsFile f(buf.data(), buf.size());
  volatile float sum = 0;
  for (int i = 0; i < f.num_tracks(); ++i) {
    const ASD_TRACK_DAT* t = f.track(i);
    if (const char* n = f.cstr(t->name)) sum = sum + float(n[0]);
    for (u32 off = t->seqdat; const SEQHEAD* s = f.seq(off); off = f.next_seq(off)) sum = sum + float(s->command);
    if (t->kind == ASD_TRK_CAMERA) {
      if (const ASD_CAM_DAT* c = f.at<ASD_CAM_DAT>(t->data)) {
        for (int k = 0; k < c->type; ++k) {
          const FCDATA d = f.curve(c->fcdata, k);
          sum = sum + calc_fc_spline(&d, 0.5f);
        }
      }
    }
  }
  const ASD_COMMON_DAT* c = f.common();
  for (int i = 0; c && i < c->num_of_points; ++i) sum = sum + float(f.point(i)->kind);
  return 0;
}
