// Collision field queries of one busy frame over a valley window: eleven
// trough units entered as stage entries (removed and entered again, as the
// scene does every frame), 512 segment queries of 15-unit steps (bullets),
// 40 ball tests and the player's drive passes (push-out in 3D, then
// vertically, and the height below). Prints the median frame's CPU
// microseconds.
// Target: under 0.6 ms of CPU per frame.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/cpu_time.h"
#include "core/file.h"
#include "fixtures/bytes.h"
#include "fixtures/field_builder.h"
#include "stage/field.h"

namespace {

constexpr double kTargetUs = 600;
constexpr int kUnits = 11;
constexpr float kUnitLen = 1000;

// A number in [0, 1) from a counter, the same every run.
float hash01(unsigned k) {
  k ^= k >> 16, k *= 0x7feb352dU, k ^= k >> 15, k *= 0x846ca68bU, k ^= k >> 16;
  return float(k & 0xFFFFFF) / float(0x1000000);
}

void enter_window(int frame) {
  fld_stage_delete_all();
  const int first = frame % 3;  // the window slides with the player
  for (int u = 0; u < kUnits; ++u) {
    const int id = fldEntry(192 + u, 1, 1);
    Matrix4f m;
    m.setIdentity();
    m.m23 = kUnitLen * float(u + first);
    fldSetMatrix(id, &m);
  }
}

int frame_queries(int frame) {
  int hits = 0;
  const float z0 = kUnitLen * float(frame % 3);
  for (int i = 0; i < 512; ++i) {
    const unsigned k = unsigned(frame) * 1024u + unsigned(i);
    const Pos3 old(-140 + 280 * hash01(k), 1 + 300 * hash01(k + 1), z0 + 10000 * hash01(k + 2));
    Pos3 now(old.x + 15 * (hash01(k + 3) - 0.5f), old.y - 10 * hash01(k + 4), old.z + 10);
    Pos3 dst;
    hits += fldFieldHitCheckNew(&dst, &now, &old);
  }
  for (int i = 0; i < 40; ++i) {
    const unsigned k = unsigned(frame) * 77u + unsigned(i);
    const Pos3 c(-150 + 300 * hash01(k), 40 * hash01(k + 5), z0 + 10000 * hash01(k + 6));
    hits += fldFieldBallHitCheck(&c, 20);
  }
  const Pos3 player(10, 80, z0 + 3000 + float(frame));
  Pos3 p;
  hits += fldFieldDriveXYZ(&p, &player, 30);
  hits += fldFieldDriveY(&p, &p, 30);
  hits += fldGetBelowYpos(&p) > -1e30f;
  return hits;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
  const std::string root = fixtures::make_temp_dir("bench_field");
  if (root.empty() || std::system(("mkdir -p " + root + "/rom").c_str()) != 0) return 2;
  std::vector<fixtures::FldFieldDesc> units;
  for (int u = 0; u < kUnits; ++u) units.push_back(fixtures::fld_trough(kUnitLen, 150, 300, 50, 50, 1 | 0x8));
  if (!fixtures::write_file(root + "/rom/fld_vly.bin", fixtures::build_field_set(units))) return 2;
  if (!fixtures::write_file(root + "/rom/fld_pln.bin",
                            fixtures::build_field_set(fixtures::fld_plane_hulls())))
    return 2;
  if (chdir(root.c_str()) != 0) return 2;
  init_file_manager();
  fldInit();
  if (!fldLoadData(6)) return 2;

  std::vector<double> cpu;
  long hits = 0;
  for (int f = 0; f < frames; ++f) {
    const double t0 = thread_us();
    enter_window(f);
    hits += frame_queries(f);
    cpu.push_back(thread_us() - t0);
  }
  fld_stage_delete_all();
  fldFreeData(6);
  fldFreeSet(7);
  (void)std::system(("rm -rf " + root).c_str());

  const double med = median(cpu);
  std::printf("bench_field: %d frames, median %.1f us CPU per frame (target under %.0f us), %ld hits\n",
              frames, med, kTargetUs, hits);
  return med < kTargetUs ? 0 : 1;
}
