// The stage object arrangement: which stage objects the stage object task
// creates by itself, area by area, when a stage starts.
#pragma once
#include "camera/camera.h"
#include "core/types.h"

typedef u32 OSONAME;  // bits 24..31 the set, bits 16..23 the index within it
typedef i32 OSOOWN;
typedef Vector3f ROT3;

enum : i32 {
  OSOARNG_PER_AREA = 0,
  OSOARNG_RESIDENT = 1,
  OSOARNG_RESIDENT_HIDDEN = 2,
};

typedef struct tag_OsoArng {
  i32 resident;  // OSOARNG_*
  i32 sort_light;
  OSONAME name;  // 0 ends the list
  OSOOWN own;    // the owner value the object is found again by
  i32 item;
  POS3 pos;
  ROT3 rot;
  i32 area;  // the area whose creation brings the object in
  i32 index;
} OsoArng;
typedef OsoArng OSOARNG;

// The arrangement list of the stage; it ends at the first entry whose name is 0.
const OsoArng* osoaGetArrange();
// The entry that arranges nothing.
const OsoArng* osoaGetNullArrange();
