// The field test ("FLD TEST"): enters one collision field of a field set,
// draws the polygons of the entered fields coloured by the attribute shown,
// and probes them with a segment 20 units ahead of the debug camera.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"
#include "stage/field.h"

enum FLDT_MODE : i32 { FLDT_MODE_OPEN = -1, FLDT_MODE_SET = 0 };

enum : int {
  FLDTEST_SET_MIN = 1,
  FLDTEST_SET_MAX = 9,
  FLDTEST_ATTR_ALL = 10,  // every polygon, grey-tinted
  FLDTEST_ATTR_MISC = 9,
  FLDTEST_PROBE = 20,
};

struct tag_FldTest {
  FLDT_MODE mode;
  i32 set;      // 1..9
  i32 idx;      // field within the set
  i32 max_idx;  // fields in the set
  i32 attr;     // 0..10
  i32 data_attr;
  Vector3f cam_pos, cam_rot;
  i32 hit_flag;
  Vector3f hit_pos;
  i32 hit_id;
  i32 hit_param;
  i32 vertex_num;
  Vector3f vertex[4];
  Vector3f edge_pos[4];
  Vector3f edge_vec[4];
  float edge_length[4];
  i32 fldid;  // the entered field
  bool help;
};
typedef tag_FldTest FldTest;

void start_fldtest();

// The set keys: within 1..9, anything at 0 or below becomes 1.
int fldtest_step_set(int set, int d);
// The attribute key: 0..10, after 10 comes 0.
int fldtest_step_attr(int attr);
const char* fldtest_attr_name(int attr);
// A polygon's colour for the attribute shown.
u32 fldtest_face_color(const FldFaceView& f, int attr);
// The probe's sphere: blue on a hit, green otherwise.
u32 fldtest_probe_color(bool hit);
