// Function curves: keyed cubic Hermite curves from the animation tools, which
// drive cut-scene tracks, stage object animation and path motion.
#pragma once
#include "core/dataimage.h"
#include "core/types.h"

// One key; slopes are value units per frame (per second in the SI form).
struct FCKEY {
  float time;  // frames
  float value;
  float l_slope;
  float r_slope;
};

// A curve: keynum keys in ascending time. The keys live inside a loaded data
// file; fcdata_from_image makes the view from the file's record.
struct FCDATA {
  i32 keynum;
  const FCKEY* fckey;
};

// The record of a curve inside a data file: the keys at a 32-bit offset from
// the file start.
struct FCDATA_FILE {
  i32 keynum;
  u32 fckey;
};

// Evaluation cursor on one curve.
struct SPLINE {
  u8 flag;
  u8 frate;
  u16 keynum;
  i32 kcnt;
  const FCKEY* fckey;
  const FCKEY* lkey;
  const FCKEY* rkey;
};

// Fills out from the curve record at off; false (out left keyless) when the
// record or its keys do not lie inside the image. A count of 0 or less, or a
// key offset of 0, is a curve without keys.
bool fcdata_from_image(const prj::DataImage& img, u64 off, FCDATA* out);

// The curve's value at time; 0 for a null curve or one without keys.
float calc_fc_spline(const FCDATA* data, float time);
float calc_fc_spline_si(const FCDATA* data, float time);
void set_spline(SPLINE* spl, const FCDATA* data);
void init_spline(SPLINE* spl, const FCDATA* data);
void search_spline_key(SPLINE* spl, float time);
// Incremental evaluation: growing times walk forward from the cursor.
float calc_spline(SPLINE* spl, float time);
float calc_hermite_spline_maya(const FCKEY* l, const FCKEY* r, float time);
float calc_hermite_spline_si(const FCKEY* l, const FCKEY* r, float time);
