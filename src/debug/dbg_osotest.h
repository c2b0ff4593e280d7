// The stage object test ("OSO TEST"): creates one stage object of set 1 or 2
// at the origin, plays its dynamics at a chosen speed with pause and frame
// stepping, breaks it, and flies the debug camera around it.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"
#include "stage/oso.h"

struct OsoTest {
  i32 set;  // 0 none, 1 or 2
  i32 idx;  // the definition within the set
  i32 max_idx;
  OSOID id;
  float spd;
  float sec, end;
  const char* name;
  bool pause;
  bool camera_flag;
  bool help_disp;
  bool marker_disp;
  bool sys_flag;  // the grid
  Vector3f cam_pos, cam_ang;
};

void start_osotest();

// The set keys: 1 or 2; from set 0 either key gives 1.
int osotest_step_set(int set, int d);
// The object set of a stage object set (OBJSET_MAX for none).
int osotest_objset(int set);
