// The explosion cases of bench_effects: a wave of 100 explosions started over
// 10 frames, and a busy stage (aircraft explosions, impacts and trails).
// Included once by bench_effects.cpp after its helpers.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "effect/efc_expref.h"
#include "effect/exp_int.h"
#include "effect/explosion.h"
#include "fixtures/oso_builder.h"
#include "stage/oso.h"

namespace expbench {

// Raised by the create hook in counting_calls and set back to zero by run before each wave, so it
// holds the refusals of one wave. It is a global because the hook is a plain function pointer and
// cannot capture a counter.
int g_refused = 0;

// The real smoke calls, counting the emitters the full pool refused.
const ExpSmokeCalls* counting_calls() {
  // Static, so the pointer handed out stays valid after the return. Only creation is wrapped,
  // where a zero handle counts as refused; the other entries pass straight on.
  static const ExpSmokeCalls t = {
      [](EfcSmokeType type, EfcRelMatIndex rel, const EfcSmokeParam* p, int n) {
        const EfHd h = efc_smoke_create(type, rel, p, n);
        if (!h) ++g_refused;
        return h;
      },
      [](EfHd h, const EfcSmokeParam* p, int n) { return efc_smoke_update(h, p, n); },
      efc_smoke_delete,
      efc_smoke_set_inertia,
      efc_smoke_set_alpha,
      efc_smoke_base_speed_enable,
  };
  return &t;
}

// A 10 by 10 grid that repeats after 100 indices: i = 37 gives x = 7 * 20 - 90 = 50 and y = 3 * 15
// - 60 = -15.
Vector3f spot(int i, float z) { return Vector3f(float(i % 10) * 20 - 90, float(i / 10 % 10) * 15 - 60, z); }

// Starts at zero because frame only ever raises the values; run starts its own copy at 1e9 because
// it takes minima.
struct Peak {
  double ctrl_ms = 0, disp_ms = 0;
};

// One frame: control and display fill, CPU milliseconds.
template <class F>
void frame(F&& callers, Peak* peak, double (*clock_ns)()) {
  // Kept ahead of the first clock reading, so the refresh is not part of the control time.
  refresh_object();
  const double t0 = clock_ns();
  callers();
  ctrl_task();
  const double t1 = clock_ns();
  disp_task();
  const double t2 = clock_ns();
  peak->ctrl_ms = std::max(peak->ctrl_ms, (t1 - t0) * 1e-6);
  peak->disp_ms = std::max(peak->disp_ms, (t2 - t1) * 1e-6);
}

void settle() {
  delete_all_effect(0);
  efc_expref_delete_all();
  for (int i = 0; i < 400; ++i) ctrl_task();  // every record plays out
}

// 40 model, 40 aircraft and 20 ground explosions, ten a frame.
Peak wave(double (*clock_ns)()) {
  settle();
  Peak peak;
  for (int f = 0; f < 90; ++f)
    frame(
        [f] {
          // Starts end after frame 9; the other 80 frames keep timing the explosions as they play
          // on, since the peak may come later.
          if (f >= 10) return;
          for (int k = 0; k < 10; ++k) {
            const int i = f * 10 + k;
            // Remainders 0 and 1 are model, 2 and 3 aircraft, 4 ground, so each frame's ten starts
            // split 4, 4 and 2.
            const EfcExplosionType t = i % 5 < 2   ? EFC_EXPLOSION_TYPE_EXP
                                       : i % 5 < 4 ? EFC_EXPLOSION_TYPE_EXP_AC
                                                   : EFC_EXPLOSION_TYPE_EXP_GRD;
            efc_set_explosion(t, spot(i, -400), Vector3f(0, 0, 0));
          }
        },
        &peak, clock_ns);
  return peak;
}

// 8 aircraft explosions and 30 impacts alive, 40 trails flying: the steady
// cost after the starts.
Peak busy(double (*clock_ns)()) {
  settle();
  std::vector<EfHd> trails;
  for (int i = 0; i < 40; ++i) {
    const Vector3f p = spot(i, -300);
    const EfcSmokeParam sp{&p, nullptr, nullptr, nullptr, nullptr, {0}};
    trails.push_back(efc_smoke_create(EFC_SMOKE_TYPE_MSL, EFC_RELMAT_NONE, &sp));
  }
  // Runs on through warm-up and measurement, so the start pattern does not begin again when timing
  // does.
  int step = 0;
  const auto callers = [&] {
    ++step;
    if (step % 8 == 0) efc_set_explosion(EFC_EXPLOSION_TYPE_EXP_AC, spot(step, -350), Vector3f(0, 0, 0));
    if (step % 2 == 0) {
      Vector3f pos = spot(step, -250), dir(0, 1, 0);
      // Step is even here, so halving it first lets all four types come round: steps 2, 4, 6, 8
      // give 1, 2, 3, 0.
      efc_set_impact(EfcImpactType(step / 2 % 4), EfcImpactParam{&pos, &dir, nullptr, 0});
    }
    for (size_t i = 0; i < trails.size(); ++i) {
      const Vector3f p = spot(int(i) + step, -300);
      const EfcSmokeParam sp{&p, nullptr, nullptr, nullptr, nullptr, {0}};
      efc_smoke_update(trails[i], &sp);
    }
  };
  Peak warm;
  for (int f = 0; f < 120; ++f) frame(callers, &warm, clock_ns);
  std::vector<double> ctrl;
  for (int f = 0; f < 60; ++f) {
    // A fresh Peak each frame, so the maximum is just that frame's own time.
    Peak p;
    frame(callers, &p, clock_ns);
    ctrl.push_back(p.ctrl_ms);
  }
  // Only index 30 has to be in sorted place: the upper median of the 60 samples. The display time
  // of the result stays zero.
  std::nth_element(ctrl.begin(), ctrl.begin() + 30, ctrl.end());
  Peak out;
  out.ctrl_ms = ctrl[30];
  for (EfHd& t : trails) efc_close(t);
  return out;
}

bool run(double (*clock_ns)()) {
  ::mkdir("rom", 0755);
  if (!fixtures::write_oso_sets(".")) {
    std::printf("explosions: the stage object sets could not be written MISSED\n");
    return false;
  }
  entry_task_oso(0);
  efc_explosion_set_smoke_calls(counting_calls());
  // The best of three waves: the machine is shared.
  Peak w{1e9, 1e9};
  int refused = 0;
  for (int r = 0; r < 3; ++r) {
    // Counts are per wave; the lowest times and the highest refusal count are then kept separately
    // and may come from different waves.
    g_refused = 0;
    const Peak p = wave(clock_ns);
    w.ctrl_ms = std::min(w.ctrl_ms, p.ctrl_ms);
    w.disp_ms = std::min(w.disp_ms, p.disp_ms);
    refused = std::max(refused, g_refused);
  }
  // Refused emitters are printed but do not affect the verdict.
  const bool wave_ok = w.ctrl_ms <= 1.5 && w.disp_ms <= 3.0;
  std::printf(
      "explosions, 100 over 10 frames (40 model, 40 aircraft, 20 ground): peak control %.3f ms (target <= 1.50), "
      "peak display fill %.3f ms (target <= 3.00); %d emitters refused %s\n",
      w.ctrl_ms, w.disp_ms, refused, wave_ok ? "ok" : "MISSED");
  const Peak b = busy(clock_ns);
  const bool busy_ok = b.ctrl_ms <= 0.5;
  std::printf("explosions, busy stage (8 aircraft explosions, 30 impacts, 40 trails): control %.3f ms "
              "(target <= 0.50) %s\n",
              b.ctrl_ms, busy_ok ? "ok" : "MISSED");
  // The early return above comes before the counting table is installed, so only this path has to
  // withdraw it.
  efc_explosion_set_smoke_calls(nullptr);
  return wave_ok && busy_ok;
}

}  // namespace expbench
