// The current seat's control pass over a valley window: condition, stage
// parameters, input, the machine state frame with the flying step and its
// field drive against eleven trough units, and progress. Prints the median
// frame's CPU microseconds.
// Target: under 0.1 ms of CPU per frame.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "core/file.h"
#include "core/system.h"
#include "fixtures/bytes.h"
#include "fixtures/field_builder.h"
#include "mode/game.h"
#include "player/player.h"
#include "player/player_state.h"
#include "stage/field.h"

namespace {

constexpr double kTargetUs = 100;
constexpr int kUnits = 11;
constexpr float kUnitLen = 1000;

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
  const std::string root = fixtures::make_temp_dir("bench_flight");
  if (root.empty() || std::system(("mkdir -p " + root + "/rom").c_str()) != 0) return 2;
  std::vector<fixtures::FldFieldDesc> units;
  for (int u = 0; u < kUnits; ++u) units.push_back(fixtures::fld_trough(kUnitLen, 30, 300, 50, 50, 1 | 0x8));
  if (!fixtures::write_file(root + "/rom/fld_vly.bin", fixtures::build_field_set(units))) return 2;
  if (!fixtures::write_file(root + "/rom/fld_pln.bin",
                            fixtures::build_field_set(fixtures::fld_plane_hulls())))
    return 2;
  if (chdir(root.c_str()) != 0) return 2;
  init_file_manager();
  fldInit();
  if (!fldLoadData(6)) return 2;
  for (int u = 0; u < kUnits; ++u) {
    const int id = fldEntry(192 + u, 1, 1);
    Matrix4f m;
    m.setIdentity();
    m.m23 = -kUnitLen * float(u + 1);
    fldSetMatrix(id, &m);
  }
  init_system_work();
  init_game_mode_work();
  get_game_mode_work()->stage_id = 6;
  init_player(0);
  Player* p = get_player(-1);
  p->game = PLY_GAME_IN;
  init_player_param(p);
  p->stat = p->stat_last = PLY_STAT_INPUT;
  p->pos = Vector3f(20.0f, p->prm.alt_nrm, -500.0f);

  std::vector<double> cpu;
  int contacts = 0;
  for (int f = 0; f < frames; ++f) {
    // Steer into the right wall and back so the drive meets terrain.
    p->axisx = (f / 60) % 2 ? -1.0f : 1.0f;
    const double t0 = thread_us();
    ctrl_game_player(p);
    cpu.push_back(thread_us() - t0);
    contacts += p->flag.hit_field;
    p->pos.z = -500.0f - float(f % 200) * 40.0f;
  }
  fld_stage_delete_all();
  fldFreeData(6);
  (void)std::system(("rm -rf " + root).c_str());

  const double med = median(cpu);
  std::printf(
      "bench_flight: %d frames, median %.1f us CPU per frame (target under %.0f us), %d contact frames\n",
      frames, med, kTargetUs, contacts);
  return med < kTargetUs ? 0 : 1;
}
