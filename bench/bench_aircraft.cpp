// The aircraft model per frame: ctrl_aircraft and disp_aircraft of 40
// aircraft of mixed types (the effects at their neutral form), queued into
// the object queue of a real window (run under Xvfb). Prints the median
// frame's CPU microseconds.
// Target: under 250 us of CPU per frame for the 40 aircraft.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "core/file.h"
#include "core/matrix.h"
#include "core/memheap.h"
#include "fixtures/aircraft_models.h"
#include "fixtures/bytes.h"
#include "fixtures/game_window.h"
#include "fixtures/view_setup.h"
#include "player/aircraft.h"
#include "render/graphics.h"
#include "render/object.h"
#include "render/objset.h"

namespace {

constexpr double kTargetUs = 250;
constexpr int kAircraft = 40, kFrames = 600;

// CPU time of this thread alone, so sleeping and the work of other threads or processes do not
// count.
double thread_us() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) * 1e-3;
}

// The steps depend on each other: the set files are written and the working directory is changed
// to their root before the file manager starts and the sets are loaded. Any failing step ends the
// run with exit code 1.
bool set_up() {
  if (!fixtures::ensure_game_window(12)) return false;
  if (!mh_is_active()) init_heap_manager();
  const std::string root = fixtures::make_temp_dir("bench_aircraft");
  if (std::system(("mkdir -p " + root + "/rom " + root + "/shader/asm").c_str()) != 0) return false;
  if (!fixtures::write_aircraft_objsets(root)) return false;
  if (chdir(root.c_str()) != 0) return false;
  fixtures::ensure_graphics();
  init_file_manager();
  init_objset();
  for (const fixtures::PlaceholderObjset& s : fixtures::aircraft_objsets())
    if (!load_objset(OBJSET_INDEX(s.set))) return false;
  fixtures::setup_camera_at_origin(1.0f, 5000.0f);
  return true;
}

}  // namespace

int main() {
  if (!set_up()) {
    std::printf("bench_aircraft: no display or no placeholder sets\n");
    return 1;
  }
  // Player fighters, enemy aircraft, helicopters, ground units and missiles.
  const ACID kinds[] = {ACID_F14D, ACID_F15E,  ACID_FA18E, ACID_F14D_E, ACID_A10A,
                        ACID_B52G, ACID_AH64D, ACID_XB70,  ACID_AAA,    ACID_AIM9};
  std::vector<AcHd> ac;
  for (int i = 0; i < kAircraft; ++i)
    ac.push_back(
        create_aircraft(kinds[i % 10], i % 4, ACPTN_FLIGHT, i < 3 ? ACATTR_PLAYER : ACATTR_ENEMY, i));
  std::vector<double> cpu;
  for (int f = 0; f < kFrames; ++f) {
    // Runs before the clock is read, so its cost stays out of the figure.
    refresh_object();
    const double t0 = thread_us();
    for (int i = 0; i < kAircraft; ++i) {
      // A fresh state is built inside the timed span, so filling it is part of the measured cost.
      AcState st;
      st.flag = ACST_DISPLAY;
      st.axis_x = std::sin(float(f + i) * 0.05f);
      st.axis_y = std::cos(float(f + i) * 0.03f);
      st.speed_ratio = std::sin(float(f) * 0.01f);
      st.rot.z = st.axis_x;
      // Spreads the aircraft over eight columns and five rows, each deeper than the last: number
      // 10 stands at x -80, y -30, z -250.
      st.pos.set(float(i % 8 - 4) * 40, float(i / 8 - 2) * 30, -150 - float(i) * 10);
      st.mat.setIdentity();
      st.mat.mul_translate(st.pos);
      ctrl_aircraft(ac[size_t(i)], &st);
      prj_push_matrix();
      // Drawing starts from the same matrix that ctrl_aircraft received; the push and pop keep it
      // from leaking into the next aircraft.
      prj_load_matrix(st.mat);
      disp_aircraft(ac[size_t(i)], ACLOD_AUTO);
      prj_pop_matrix();
    }
    cpu.push_back(thread_us() - t0);
  }
  for (AcHd h : ac) destroy_aircraft(h);
  std::sort(cpu.begin(), cpu.end());
  // With 600 sorted samples this is the one at index 300, so a few slow frames, such as the first
  // ones, hardly move it.
  const double med = cpu[cpu.size() / 2];
  const bool ok = med < kTargetUs;
  std::printf("aircraft %d: ctrl+disp %.1f us CPU per frame (median of %d), target < %.0f us: %s\n",
              kAircraft, med, kFrames, kTargetUs, ok ? "met" : "missed");
  // The exit code carries the verdict, so a script can use it; exactly 250 us counts as missed.
  return ok ? 0 : 1;
}
