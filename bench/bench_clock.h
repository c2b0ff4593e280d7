// Clocks, the median frame and repeatable numbers of the benchmarks.
#pragma once
#include <time.h>

#include <algorithm>
#include <vector>

inline double thread_us() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) * 1e-3;
}
inline double process_us() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) * 1e-3;
}
inline double wall_us() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) * 1e-3;
}
inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// A number in [0, 1) from a counter, the same every run.
inline float hash01(unsigned k) {
  k ^= k >> 16, k *= 0x7feb352dU, k ^= k >> 15, k *= 0x846ca68bU, k ^= k >> 16;
  return float(k & 0xFFFFFF) / float(0x1000000);
}
