/*
 * Maps draws of the shared rand generator to signs, floats and ranges, scaling by about 2^-31.
 */
#include "core/random.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr float kInv2_31 = 4.656613e-10f;

}  // namespace

int prj_rand() { return std::rand(); }

float prj_randf() { return float(std::rand()) * kInv2_31; }

int prj_rand_sign() { return (std::rand() & 1) ? 1 : -1; }

int prj_calib_rand(int min, int max) {
  i64 d = i64(max) - min;
  i64 n = d < 0 ? -d : d;
  if (n == 0) return min;
  // The modulo folds the rare rounding up to n + 1 back to 0.
  i64 r = i64(float(n + 1) * float(std::rand()) * kInv2_31) % (n + 1);
  // d / n is +1 or -1, so reversed bounds count downward: min 5 and max 2 give 5 minus 0 to 3.
  return int(min + r * (d / n));
}

float prj_calib_randf(float min, float max) {
  if (std::fabs(max - min) < 0.00001f) return min;
  return min + float(std::rand()) * (max - min) * kInv2_31;
}
