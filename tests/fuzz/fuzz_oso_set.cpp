// The stage object set check from fuzzed images; every accepted record's
// trees, curves, names and collision list are then walked through the
// accessors, so an offset that escaped the check reads outside the buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "stage/oso_data.h"

namespace {

volatile float sink;

void walk(const OsoSet& s, u32 off, int depth) {
  for (u32 at = off; at && depth < OSO_TREE_DEPTH_MAX;) {
    const OsoMdl* m = oso_mdl(s, at);
    if (!m) return;
    if (const char* n = oso_str(s, m->str)) sink = sink + float(n[0]);
    for (u32 d = m->dyn; d; d += sizeof(OsoDyn)) {
      const OsoDyn* c = oso_dyn(s, d);
      if (!c || c->type == OSO_FC_END) break;
      const FCDATA fd = oso_curve(s, *c);
      sink = sink + calc_fc_spline(&fd, 0.5f);
    }
    walk(s, m->child, depth + 1);
    at = m->sibling;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> buf(data, data + size);  // aligned copy
  u8 usable[OSO_RECORD_MAX];
  const int n = oso_check_image(buf.data(), buf.size(), usable);
  if (n < 0) return 0;
  OsoSet s{};
  s.data = buf.data();
  s.size = buf.size();
  s.nb_data = n;
  for (int i = 0; i < n; ++i) {
    const OsoData* d = oso_record(s, i);
    if (!d) __builtin_trap();
    for (const OsoSrc& src : d->src) walk(s, src.mdl, 0);
    if (const char* name = oso_str(s, d->name)) sink = sink + float(name[0]);
    for (const OsoColi* c = oso_coli(s, d->coli); c && c->type != OSO_COLI_NONE; ++c) sink = sink + float(c->mdl);
  }
  return 0;
}
