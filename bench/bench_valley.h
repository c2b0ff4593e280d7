// The valley window of the frame benchmarks: eleven trough units of 1000
// along +z in the valley set (stage 6), with the aircraft hull set beside.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/memheap.h"
#include "fixtures/bytes.h"
#include "fixtures/field_builder.h"
#include "stage/field.h"

namespace bench {

constexpr int kValleyUnits = 11;
constexpr float kValleyUnitLen = 1000;

// Writes the sets under a new temporary root and makes it the working
// directory; the root, or empty on a failure.
inline std::string make_valley_root(const char* name) {
  const std::string root = fixtures::make_temp_dir(name);
  if (root.empty() || std::system(("mkdir -p " + root + "/rom").c_str()) != 0) return "";
  std::vector<fixtures::FldFieldDesc> units;
  for (int u = 0; u < kValleyUnits; ++u)
    units.push_back(fixtures::fld_trough(kValleyUnitLen, 150, 300, 50, 50, 1 | 0x8));
  if (!fixtures::write_file(root + "/rom/fld_vly.bin", fixtures::build_field_set(units))) return "";
  if (!fixtures::write_file(root + "/rom/fld_pln.bin",
                            fixtures::build_field_set(fixtures::fld_plane_hulls())))
    return "";
  if (chdir(root.c_str()) != 0) return "";
  return root;
}

// Enters the units again as stage entries, the first at unit `first`.
inline void enter_valley_window(int first) {
  fld_stage_delete_all();
  for (int u = 0; u < kValleyUnits; ++u) {
    const int id = fldEntry(192 + u, 1, 1);
    Matrix4f m;
    m.setIdentity();
    m.m23 = kValleyUnitLen * float(u + first);
    fldSetMatrix(id, &m);
  }
}

// The valley root, the heaps, the file jobs and the valley set loaded with
// its window entered from unit 0; the root, or empty on a failure.
inline std::string open_valley(const char* name) {
  const std::string root = make_valley_root(name);
  if (root.empty()) return "";
  init_heap_manager();
  init_file_manager();
  fldInit();
  if (!fldLoadData(6)) return "";
  enter_valley_window(0);
  return root;
}

inline void close_valley(const std::string& root) {
  fld_stage_delete_all();
  fldFreeData(6);
  (void)std::system(("rm -rf " + root).c_str());
}

}  // namespace bench
