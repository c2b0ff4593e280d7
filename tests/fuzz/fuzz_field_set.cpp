// Collision field set files from fuzzed bytes: the loader must refuse a bad
// file, and every query over the fields of an accepted one must stay inside
// it. Input: the file image, loaded as set 1 from rom/ of the working
// directory.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "core/file.h"
#include "fixtures/bytes.h"
#include "stage/field.h"

namespace {

void query_all() {
  const Pos3 a(0, 100, 0), b(0, -100, 0), c(0, 0, 0), d(37, 3, -41);
  Pos3 out, vtx[4];
  Vec3 vec[4];
  float len[4];
  fldGetBelowYpos(&a);
  fldGetBottomYpos(&a);
  fldGetBottomYposXZ(&c);
  fldFieldDriveXYZ(&out, &c, 5);
  fldFieldDriveXZ(&out, &d, 5);
  fldFieldDriveY(&out, &d, 5);
  fldFieldHitCheck(&out, &b, &a);
  fldFieldHitCheckNew(&out, &b, &a);
  fldFieldCylinderHitCheck(&a, &b, 2);
  fldFieldOvalHitCheck(&d, &b, 2);
  fldGetHitVertexInfo(vtx);
  fldGetHitEdgeInfo(vtx, vec, len);
  FLDHB* buf = nullptr;
  const int n = fldFieldBallInnerCheck(&c, 50, &buf);
  for (int k = 0; k < n; ++k) {
    fldGetFaceVertexInfo(buf[k].id, vtx);
    fldGetFaceEdgeInfo(buf[k].id, &c, vtx, vec, len);
    fldGetFaceParam(buf[k].id, 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = false;
  if (!once) {
    ::mkdir("rom", 0755);
    init_file_manager();
    fldInit();
    once = true;
  }
  if (!fixtures::write_file("rom/fld_test.bin", data, size)) return 0;
  if (fldLoadSet(1)) {
    const int n = fldGetNbDataInSet(1);
    for (int i = 0; i < n; ++i) fldEntry(64 + i, 1, 1);
    query_all();
    fld_stage_delete_all();
  }
  fldFreeSet(1);
  return 0;
}
