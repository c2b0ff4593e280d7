// Frame pacing: runs the frame step and drawing for 600 frames in a real
// window and prints frames, seconds, overruns and the median work time.
// Target: 600 frames in 10.0 s within 1 %, no overrun on an idle machine.
#include <GL/freeglut.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/main.h"
#include "core/pause.h"
#include "core/system.h"
#include "core/task.h"
#include "platform/clock.h"
#include "render/graphics.h"
#include "core/screen.h"

int main(int argc, char** argv) {
  int frames = argc > 1 ? std::atoi(argv[1]) : 600;
  init_application(argc, argv);
  init_screen(12);
  init_glut(argc, argv);
  init_system_work();
  init_graphics();
  init_pause();
  init_task(ctrl_root_task, disp_root_task);
  std::vector<uint32_t> work;
  int overruns = 0, faults = 0;
  display_callback();  // first frame aligns with the counter
  uint64_t start = platform::clock_us();
  for (int i = 0; i < frames; ++i) {
    display_callback();
    glutMainLoopEvent();
    work.push_back(get_exec_time());
    overruns += get_over_count();
    faults += get_fault_count() > 0;
  }
  double seconds = double(platform::clock_us() - start) * 1e-6;
  std::sort(work.begin(), work.end());
  std::printf("frames %d seconds %.3f overruns %d late_frames %d median_work_us %u\n", frames, seconds,
              overruns, faults, work.empty() ? 0 : work[work.size() / 2]);
  double expected = frames / 60.0;
  bool ok = seconds > expected * 0.99 && seconds < expected * 1.01 && overruns == 0;
  std::printf("seconds %.3f, target %.3f within 1 %%; overruns %d, target 0: %s\n", seconds, expected, overruns,
              ok ? "met" : "MISSED");
  dest_task();
  return ok ? 0 : 1;
}
