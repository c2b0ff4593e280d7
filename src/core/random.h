// Random numbers from the process-wide standard generator (rand); the runtime
// never seeds it, whoever wants repeatable variation calls srand.
#pragma once
#include "core/types.h"

int prj_rand();
// 0 to 1; the top 64 generator values round to exactly 1.0.
float prj_randf();
// +1 for an odd draw, -1 for an even one.
int prj_rand_sign();
// An integer from min to max inclusive, in either order of the arguments.
int prj_calib_rand(int min, int max);
float prj_calib_randf(float min, float max);
