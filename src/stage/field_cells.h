// Candidate cell walkers of the field queries (field space). Each writes cell
// numbers into buf (FLD_AREA_BUF entries) closed by -1 and returns their
// count; a field without a grid always yields cell 0.
#pragma once
#include "stage/field_data.h"

// The point's own cell (none when outside).
int fld_area(const FieldData& fd, const Vec3& p, i32* buf);
// Axis bits for fld_area_box: the point's own cell on that axis only.
enum : int { FLD_OWN_X = 1, FLD_OWN_Y = 2, FLD_OWN_Z = 4 };
// The cells of the box p +- r, y outermost, then z, then x, ascending.
int fld_area_box(const FieldData& fd, const Vec3& p, float r, int own, i32* buf);
// The point's column from its layer down to layer 0, or up to the top.
int fld_area_column(const FieldData& fd, const Vec3& p, bool down, i32* buf);
// The cells a segment passes through, in order.
int fld_area_walk(const FieldData& fd, const Vec3& p0, const Vec3& p1, i32* buf);
