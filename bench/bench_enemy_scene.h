// The busy stage of the enemy benchmarks: 40 enemies of six kinds on
// looping paths in the base frame and waves of six more as the last falls, with
// a script that switches guns, fires missiles and drops bombs, written with
// its paths into a new data root.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "enemy/enemy_data.h"
#include "fixtures/bytes.h"
#include "fixtures/enedat_builder.h"
#include "fixtures/pmd_builder.h"

namespace bench {

constexpr int kSceneEnemies = 40;
constexpr int kWaveEnemies = 6, kWaveFrames = 30, kWaves = 100;

inline fixtures::EneFileDesc busy_enemy_scene() {
  fixtures::EneFileDesc f;
  // Gun on and off, a missile every second, bombing on.
  f.acts.push_back({{4, 0, 6}, {0, 60, 3}, {4, 90, 6}, {4, 120, 7}, {0, 120, 3}, {5, 150, 0}, {0, 180, 1}});
  const uint8_t kinds[] = {ENE_ID_F5E, ENE_ID_F15E, ENE_ID_B52G, ENE_ID_AH64D, ENE_ID_XB70, ENE_ID_FA18E};
  std::vector<fixtures::EneDatDesc> recs;
  for (int i = 0; i < kSceneEnemies; ++i) {
    fixtures::EneDatDesc r;
    r.ene_id = kinds[i % 6];
    r.flag = ENE_ATTR_LOC | ENE_ATTR_LOOP | ENE_ATTR_INDEPEND;
    r.x = float((i % 8) - 4) * 25;
    r.y = float(i % 5) * 6;
    r.z = -150.0f - 10.0f * float(i);
    r.pmd_id = i % 3;
    r.acts = 0;
    recs.push_back(r);
  }
  f.dats.push_back(recs);
  // Arrivals: a wave of kWaveEnemies, the next one at most every
  // kWaveFrames and once the last is down, as a stage's cuts follow.
  std::vector<fixtures::EneDatDesc> wave;
  for (int i = 0; i < kWaveEnemies; ++i) {
    fixtures::EneDatDesc r;
    r.ene_id = kinds[(i + 1) % 6];
    r.flag = ENE_ATTR_LOC | ENE_ATTR_LOOP;
    r.x = float((i % 4) - 2) * 40;
    r.y = float(i % 3) * 8;
    r.z = -500.0f - 20.0f * float(i);
    r.pmd_id = i % 3;
    r.acts = 0;
    wave.push_back(r);
  }
  f.dats.push_back(wave);
  std::vector<fixtures::EneCutDesc> cuts = {{ENE_CUT_ABS, 0, 0}};
  for (int k = 1; k <= kWaves; ++k) cuts.push_back({ENE_CUT_ABS, k * kWaveFrames, 1});
  f.cuts.push_back(cuts);
  f.scenes.assign(38, 0);
  return f;
}

// A new data root with the scene and its three paths, made the working
// directory; empty on failure.
inline std::string enter_busy_enemy_root(const char* name,
                                         const fixtures::EneFileDesc& scene = busy_enemy_scene()) {
  const std::string root = fixtures::make_temp_dir(name);
  if (root.empty() || std::system(("mkdir -p '" + root + "/rom'").c_str()) != 0) return "";
  const float a[3] = {0, 0, 0}, b0[3] = {0, 0, 1}, b1[3] = {0.3f, 0.1f, 1}, b2[3] = {-0.3f, 0, 1};
  if (!fixtures::write_file(root + "/rom/enedat.bin", fixtures::build_enedat(scene)) ||
      !fixtures::write_file(
          root + "/rom/pmd.bin",
          fixtures::build_pmd({fixtures::path_line("a", a, b0, 240), fixtures::path_line("b", a, b1, 300),
                               fixtures::path_line("c", a, b2, 360)})) ||
      chdir(root.c_str()) != 0)
    return "";
  return root;
}

}  // namespace bench
