// The math library against the well-kept libraries it competes with: CRC-32
// against zlib and Matrix4 multiply and inverse against glm, in one process.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <glm/glm.hpp>
#include <map>
#include <string>
#include <vector>

#include "core/prjutil.h"
#include "core/vecmath.h"

namespace {

std::vector<unsigned char> data_of(size_t n) {
  std::vector<unsigned char> d(n);
  unsigned x = 1;
  for (auto& b : d) b = (unsigned char)((x = x * 1664525u + 1013904223u) >> 24);
  return d;
}

void BM_calc_crc32(benchmark::State& st) {
  auto d = data_of(size_t(st.range(0)));
  for (auto _ : st) {
    benchmark::DoNotOptimize(d.data());
    u32 c = calc_crc32(d.data(), int(d.size()));
    benchmark::DoNotOptimize(c);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

void BM_zlib_crc32(benchmark::State& st) {
  auto d = data_of(size_t(st.range(0)));
  for (auto _ : st) {
    benchmark::DoNotOptimize(d.data());
    uLong c = crc32(0L, d.data(), uInt(d.size()));
    benchmark::DoNotOptimize(c);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

Matrix4f ours_a() {
  Matrix4f m;
  m.setIdentity();
  m.mul_translate(1, -2, 3);
  m.mul_rotate_z(0.4f);
  m.mul_rotate_y(0.5f);
  m.mul_rotate_x(0.6f);
  m.mul_scale(2, 3, 4);
  m.m31 = 0.25f;
  return m;
}

Matrix4f ours_b() {
  Matrix4f m;
  m.setIdentity();
  m.mul_rotate_y(-1.1f);
  m.mul_translate(-5, 6, 0.5f);
  return m;
}

// The same matrices for glm (column-major: glm's m[c][r] is our m(r, c)).
glm::mat4 to_glm(const Matrix4f& m) {
  glm::mat4 g;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) g[c][r] = m.ref()[r * 4 + c];
  return g;
}

void BM_Matrix4_mul(benchmark::State& st) {
  Matrix4f a = ours_a(), b = ours_b(), r;
  for (auto _ : st) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    r.mul(a, b);
    benchmark::DoNotOptimize(r);
  }
}

void BM_glm_mul(benchmark::State& st) {
  glm::mat4 a = to_glm(ours_a()), b = to_glm(ours_b()), r;
  for (auto _ : st) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    r = a * b;
    benchmark::DoNotOptimize(r);
  }
}

void BM_Matrix4_invert(benchmark::State& st) {
  Matrix4f a = ours_a(), r;
  for (auto _ : st) {
    benchmark::DoNotOptimize(a);
    r.invert(a);
    benchmark::DoNotOptimize(r);
  }
}

void BM_glm_inverse(benchmark::State& st) {
  glm::mat4 a = to_glm(ours_a()), r;
  for (auto _ : st) {
    benchmark::DoNotOptimize(a);
    r = glm::inverse(a);
    benchmark::DoNotOptimize(r);
  }
}

BENCHMARK(BM_calc_crc32)->Arg(512)->Arg(16384);
BENCHMARK(BM_zlib_crc32)->Arg(512)->Arg(16384);
BENCHMARK(BM_Matrix4_mul);
BENCHMARK(BM_glm_mul);
BENCHMARK(BM_Matrix4_invert);
BENCHMARK(BM_glm_inverse);

// Keeps each run's time per iteration so the pairs can be compared at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns;
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions the mean stands for the run.
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && r.repetitions <= 1)
        ns[r.run_name.str()] = r.GetAdjustedRealTime();
      else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "mean")
        ns[r.run_name.str()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  benchmark::Shutdown();
  const char* pairs[][2] = {{"BM_calc_crc32/512", "BM_zlib_crc32/512"},
                            {"BM_calc_crc32/16384", "BM_zlib_crc32/16384"},
                            {"BM_Matrix4_mul", "BM_glm_mul"},
                            {"BM_Matrix4_invert", "BM_glm_inverse"}};
  std::printf("\nratio (ours / theirs, time per call; target <= 1.20)\n");
  for (auto& p : pairs) {
    auto a = rep.ns.find(p[0]), b = rep.ns.find(p[1]);
    if (a == rep.ns.end() || b == rep.ns.end() || b->second <= 0) continue;
    double q = a->second / b->second;
    std::printf("  %-22s vs %-22s %6.3f%s\n", p[0], p[1], q, q > 1.2 ? "  (over target)" : "");
  }
  return 0;
}
