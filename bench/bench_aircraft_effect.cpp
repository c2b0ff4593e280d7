// The aircraft effects' own step: ctrl_effect for 40 enemies of mixed types
// and both seats' fighters, every family switched on (night lights with
// glows, damage at vital 0.4, gun, exhaust fire), against an effect service
// that hands out handles and does nothing else: the emitters' own cost is not
// in the figure. Prints the median frame's CPU microseconds.
// Target: under 300 us of CPU per frame.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench_clock.h"
#include "core/memheap.h"
#include "player/aircraft.h"
#include "player/aircraft_effect.h"

namespace {

constexpr double kTargetUs = 300;
constexpr int kEnemies = 40, kFrames = 600;

// Starts at 1, so the first handles differ from the null handle that the release entry below
// stores.
u32 next_handle = 1;
EfHd give() { return EfHd(next_handle++); }

// The entries are matched to the members of AcEfcEnv by position, so a change in that structure's
// order must be repeated here. Entries that create an effect mostly return a new handle, as if it
// had worked, while the explosion entry returns an empty one. The level-of-detail entry picks by
// depth: z -390 gives ACLOD_L, -410 gives ACLOD_M and -710 gives ACLOD_S.
const AcEfcEnv kQuiet = {
    [](EfcSmokeType, EfcRelMatIndex, const EfcSmokeParam*) { return give(); },
    [](EfHd, const EfcSmokeParam*) { return true; },
    [](EfHd, bool) { return true; },
    [](EfHd, void (*)(void*), void*) {},
    [](EfHd, float) {},
    [](EfHd, const Vector3f*) { return true; },
    [](const Matrix4f&, float, const float*, const float*) { return give(); },
    [](const Matrix4f&, const float*, const float*) { return give(); },
    [](const Matrix4f&, float, bool) { return give(); },
    [](OSONAME, const Matrix4f*, const EfcOsoFlag*, ObjPriority) { return give(); },
    [](OSONAME, OSONAME, const Vector3f&, const Vector3f&, const Vector3f&, float) { return give(); },
    [](const Matrix4f*, const Vector3f*, float) { return give(); },
    [](EfHd, int*, float*, Matrix4f*) {},
    [](EfHd& h) { h = nullptr; },
    [](EfcImpactType, const EfcImpactParam&, EfHd* hd) { *hd = give(); },
    [](EfcExplosionType, Vector3f*, Vector3f*, Matrix4f*, BaseRelmoveStage) { return EfHd(); },
    [](int, const Point3f*) {},
    [](int) { return true; },
    []() { return true; },
    [](Matrix4f* m) { return &m->setIdentity(); },
    [](Vector3f* p) { return p->set(0, 0, 0), p; },
    []() { return false; },
    []() { return ScnEnvTimezone(SCN_ENV_TIMEZONE_NIGHT); },
    []() { return 1.0f; },
    []() { return false; },
    [](ACID, const Vector3f& p) { return p.z > -400   ? ACLOD_L
                                         : p.z > -700 ? ACLOD_M
                                                      : ACLOD_S; },
    [](BaseRelmoveKind, Vector3f* s) { s->set(0, 0, 1); },
    [](int kind) { return kind == BLT_KIND_VULCAN_EMY || kind == BLT_KIND_VULCAN_UMI ? 0x01 : 0x20; },
    []() { return 1.0f; },
};

}  // namespace

int main() {
  if (!mh_is_active()) init_heap_manager();
  set_ac_efc_env(&kQuiet);
  const ACID kinds[] = {ACID_F4E, ACID_F5E, ACID_F15E_E, ACID_FA18E_E, ACID_A10A,
                        ACID_AAA, ACID_SL,  ACID_AIMX,   ACID_ALARM,   ACID_CM_HDGP};
  std::vector<AcHd> ac;
  const u32 all = ACATTR_EFCT_LIGHT_B | ACATTR_EFCT_FIRE | ACATTR_EFCT_SP;
  // The two player fighters are added first; the tests for i below 2 in the frame loop rely on
  // that order.
  for (int seat = 0; seat < 2; ++seat)
    ac.push_back(create_aircraft(ACID_F14D, seat, ACPTN_FLIGHT, ACATTR_PLAYER | all, seat));
  for (int i = 0; i < kEnemies; ++i)
    ac.push_back(create_aircraft(kinds[i % 10], i % 4, ACPTN_FLIGHT, ACATTR_ENEMY | all, i));
  std::vector<double> cpu;
  for (int f = 0; f < kFrames; ++f) {
    // The timed span also covers the handle lookup and the filling of each state, not just
    // ctrl_effect.
    const double t0 = thread_us();
    for (size_t i = 0; i < ac.size(); ++i) {
      AirCraft* a = get_aircraft(ac[i]);
      if (!a) continue;
      AcState st;
      st.flag = ACST_DISPLAY;
      // The events have different periods, so frames carry different mixes: a hit on every 7th
      // frame, a shot on every 3rd, and boost on for 60 frames, then off for 60. Frame 0 has all
      // of them.
      if (f % 7 == 0) st.flag |= ACST_IS_HIT_BULLET | ACST_HITSMK;
      if (f % 3 == 0) st.flag |= ACST_IS_SHOT_BULLET;
      if (f % 120 < 60) st.flag |= ACST_BOOST;
      st.speed_ratio = std::sin(float(f) * 0.01f);
      st.rot.set(0.2f * std::sin(float(f + i) * 0.03f), 0, 0.3f * std::cos(float(f + i) * 0.02f));
      // Depth runs from -150 for the first aircraft to -970 for the 42nd, which spans all three
      // level-of-detail ranges in the table above.
      st.pos.set(float(i % 8) * 40 - 160, float(i / 8) * 30 - 60, -150 - float(i) * 20);
      st.mat.setIdentity();
      st.mat.mul_translate(st.pos);
      st.vel.set(0, 0, -1);
      // Set again for each state, so the damage level stays constant through the whole run.
      st.vital_ratio = 0.4f;
      st.hit_bullet_kind = i < 2 ? BLT_KIND_MISSILE_EMY_UMI : BLT_KIND_VULCAN_UMI;
      st.shot_bullet_kind = i < 2 ? BLT_KIND_VULCAN_UMI : BLT_KIND_VULCAN_EMY;
      ctrl_effect(a, &st);
    }
    cpu.push_back(thread_us() - t0);
  }
  for (AcHd h : ac) destroy_aircraft(h);
  set_ac_efc_env(nullptr);
  const double med = median(cpu);
  const bool ok = med < kTargetUs;
  std::printf(
      "aircraft effects, %d enemies and 2 seats: %.1f us CPU per frame (median of %d), target < %.0f us: "
      "%s\n",
      kEnemies, med, kFrames, kTargetUs, ok ? "met" : "missed");
  // Returns 0 only when the median is strictly below the target, so the result can be checked by a
  // script.
  return ok ? 0 : 1;
}
