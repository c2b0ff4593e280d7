// The path motion test ("PMD TEST"): flies an aircraft model along each
// spline path, repeating, with pause, frame stepping and the path's trail
// sampled at every frame.
#pragma once
#include "camera/pathmot.h"
#include "core/types.h"
#include "core/vecmath.h"

// The model flown: object set 4, model 64.
constexpr u32 PMDTEST_OBJID = 0x40040;

struct PmdTest {
  i32 index;
  PathMotHandle pmh;
  Vector3f pos, rot, vec;
  bool pause;
  bool disp_line;
  float speed;
  float frame;
  i32 pmd_max;
  Vector3f* points;  // the path less its vector at frames 1.., tag "DPMD"
  i32 points_num;
};

void start_pmdtest();

// The points of the trail drawn at a frame (frame f ends at point f - 1):
// never more than were stored.
int pmdtest_trail_points(float frame, int stored);
