// The math library against the well-kept libraries it competes with, in one
// process: the CRC-32s (the utility library's and the arcade library's, which
// checks every backup record) against zlib, and Matrix4 multiply and inverse
// against glm. Target: each at most 1.2 times the other library's time.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "bench_target.h"
#include "core/prjutil.h"
#include "core/vecmath.h"
#include "kxlib/kx_util.h"

namespace {

// Gives the same bytes for a given n on every call, so the CRCs compared at one size all read
// identical input. The unsigned multiply and add wrap modulo 2^32.
std::vector<unsigned char> data_of(size_t n) {
  std::vector<unsigned char> d(n);
  unsigned x = 1;
  // Takes the top byte because the low bits of such a generator repeat after short cycles. The
  // first x is 1664525 + 1013904223 = 1015568748, which gives the byte 60.
  for (auto& b : d) b = (unsigned char)((x = x * 1664525u + 1013904223u) >> 24);
  return d;
}

void BM_calc_crc32(benchmark::State& st) {
  auto d = data_of(size_t(st.range(0)));
  for (auto _ : st) {
    // Forces the compiler to assume the buffer is seen and may change, so the CRC is worked out
    // anew in each pass instead of once before the loop.
    benchmark::DoNotOptimize(d.data());
    u32 c = calc_crc32(d.data(), int(d.size()));
    benchmark::DoNotOptimize(c);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

void BM_kxCrc32RGet(benchmark::State& st) {
  auto d = data_of(size_t(st.range(0)));
  u32 table[256];
  // Built before the timed loop, so the measured time covers the table's use and not its making.
  kxCrc32RCreateTable(table);
  for (auto _ : st) {
    benchmark::DoNotOptimize(d.data());
    u32 c = kxCrc32RGet(table, u32(d.size()), d.data(), 0xFFFFFFFFu);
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
  // Puts a non-zero value in the bottom row, so the matrix is not affine and the inverse has to be
  // a full 4x4 one.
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
  // Converted outside the loop, so glm's time holds no conversion cost.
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
BENCHMARK(BM_kxCrc32RGet)->Arg(512)->Arg(65536);
// Runs at all three sizes because each of the other CRCs needs a zlib time at its own size.
BENCHMARK(BM_zlib_crc32)->Arg(512)->Arg(16384)->Arg(65536);
BENCHMARK(BM_Matrix4_mul);
BENCHMARK(BM_glm_mul);
BENCHMARK(BM_Matrix4_invert);
BENCHMARK(BM_glm_inverse);

}  // namespace

int main(int argc, char** argv) {
  // Ours comes first, its reference second. The strings must match the registered names, with the
  // Arg after the slash, so a changed size or function name must be changed here too.
  const char* pairs[][2] = {{"BM_calc_crc32/512", "BM_zlib_crc32/512"},
                            {"BM_calc_crc32/16384", "BM_zlib_crc32/16384"},
                            {"BM_kxCrc32RGet/512", "BM_zlib_crc32/512"},
                            {"BM_kxCrc32RGet/65536", "BM_zlib_crc32/65536"},
                            {"BM_Matrix4_mul", "BM_glm_mul"},
                            {"BM_Matrix4_invert", "BM_glm_inverse"}};
  std::vector<bench::Target> targets;
  // With a ratio of 1.2, a reference time of 100 ns allows ours 120 ns.
  for (auto& p : pairs) targets.push_back({p[0], 1.2, "ratio", "", p[1]});
  return bench::run_with_targets(argc, argv, targets);
}
