/*
 * Runs the game pause, a separate system pause and the global clock. Requests for the game pause,
 * from set_pause, the controller or the keyboard, gather as bits in pw.pause_flag; check_pause
 * turns them into state and clears them. The system pause has its own flag word and reads the
 * buttons directly. The clock adds time_ratio on each tick, and a newly requested ratio waits for
 * the next tick.
 */
#include "core/pause.h"

#include <cstring>

#include "core/debug.h"
#include "core/task.h"
#include "core/coresw.h"

namespace {
PauseWork pw;
TimeCtrl tc;

constexpr u32 kRequests = PAUSE_REQ_STEP | PAUSE_REQ_PAUSE | PAUSE_REQ_RELEASE;

void controller_defaults() {
  pw.ctrl.sw_pause = 1;
  pw.ctrl.sw_coma = 8;
  pw.ctrl.player_mask = 3;
}

void ctrl_pause_controller() {
  PauseController& c = pw.ctrl;
  if (!c.flag && !c.pause_flag) return;
  const CoreSwitch sw = get_core_switch();
  u32 before = c.pause_flag;
  bool step = false;
  if (!c.pause_flag) {
    if (sw.trg & c.sw_pause) c.pause_flag = 1;
  } else if (sw.trg & c.sw_pause) {
    c.pause_flag = 0;
  } else if (sw.repeat & c.sw_coma) {
    step = true;
  }
  // A request goes out when the toggle changes, so holding the button does not repeat it.
  if (c.pause_flag != before) set_pause(c.pause_flag ? 0 : 1);
  if (c.pause_flag && step) set_pause(2);
}

void ctrl_pause_task(void*) {
  // The controller goes first, so check_pause consumes its request in the same tick.
  ctrl_pause_controller();
  check_pause();
}
void nop_task(void*) {}
}  // namespace

const PauseWork* get_pause_work() { return &pw; }

void init_pause() {
  std::memset(&pw, 0, sizeof pw);
  controller_defaults();
}

void enable_pause() { pw.pause_flag |= PAUSE_ENABLED; }
void disable_pause() { pw.pause_flag = 0; }

int set_pause(int mode) {
  if (!(pw.pause_flag & PAUSE_ENABLED)) return 0;
  // Mode 3 toggles on PAUSE_HELD because PAUSE_NOW is down while a stepped frame runs.
  if (mode == 3) mode = (pw.pause_flag & PAUSE_HELD) ? 1 : 0;
  switch (mode) {
    case 0: pw.pause_flag |= PAUSE_REQ_PAUSE; break;
    case 1: pw.pause_flag |= PAUSE_REQ_RELEASE; break;
    case 2: pw.pause_flag |= PAUSE_REQ_STEP; break;
    default: break;
  }
  return 1;
}

bool is_pause() { return pw.pause_flag & PAUSE_NOW; }
bool is_pause_coma() { return pw.pause_flag & PAUSE_STEP; }

// Held pause: a release ends it; a finished step frame pauses again; a step
// request lets one frame run.
static void step_held(u32& f, bool release, bool step) {
  if (release) {
    f &= ~(PAUSE_NOW | PAUSE_HELD | PAUSE_STEP);
  } else {
    // The old step is closed before a new one is opened, so step requests on successive calls let
    // successive frames run. The state goes from 0x3 (stopped) to 0x6 (stepping) and back to 0x3.
    if (f & PAUSE_STEP) {
      f &= ~PAUSE_STEP;
      f |= PAUSE_NOW;
    }
    if (step) {
      f |= PAUSE_STEP;
      f &= ~PAUSE_NOW;
    }
  }
}

void check_pause() {
  u32& f = pw.pause_flag;
  if (f & PAUSE_HELD) {
    if (is_core_key_clicked('p')) f |= PAUSE_REQ_RELEASE;
    else if (is_core_key_clicked('[')) f |= PAUSE_REQ_STEP;
  } else if (is_core_key_clicked('p')) {
    f |= PAUSE_REQ_PAUSE;
  }
  if (f & PAUSE_HELD) step_held(f, f & PAUSE_REQ_RELEASE, f & PAUSE_REQ_STEP);
  else if (f & PAUSE_REQ_PAUSE) f |= PAUSE_NOW | PAUSE_HELD;
  // Requests last for one call: a step or release that arrives while nothing is held is dropped
  // here.
  f &= ~kRequests;
}

void entry_task_pause(u32) {
  THD t = open_task(TID_PAUSE, 0, TASK_PRIO_15);
  set_task_func(t, nop_task, ctrl_pause_task, nop_task, nop_task);
  ignore_task_pause(t, true);
}

void enable_pause_controller() {
  pw.pause_flag |= PAUSE_ENABLED;
  pw.ctrl.flag = 1;
  // This overwrites the buttons, so set_pause_ctrl_button has to be called after enabling.
  controller_defaults();
  pw.ctrl.pause_flag = 0;
}

void disable_pause_controller() {
  pw.pause_flag = 0;
  std::memset(&pw.ctrl, 0, sizeof pw.ctrl);
}

void set_pause_ctrl_player(u32 mask) { pw.ctrl.player_mask |= mask; }
void set_pause_ctrl_button(u32 pause, u32 coma) {
  pw.ctrl.sw_pause = pause;
  pw.ctrl.sw_coma = coma;
}

bool is_sys_pause() { return pw.sys_pause_flag & PAUSE_NOW; }

void check_sys_pause() {
  u32& f = pw.sys_pause_flag;
  if (!is_debug_syspause()) {
    f = 0;
    return;
  }
  const CoreSwitch sw = get_core_switch();
  if (f & PAUSE_HELD) {
    if (sw.trg & 0x1) {
      f &= ~(PAUSE_NOW | PAUSE_HELD | PAUSE_STEP);
    } else if (f & PAUSE_STEP) {
      // Unlike step_held, this call only ends the step, so the earliest next step comes one call
      // later.
      f &= ~PAUSE_STEP;
      f |= PAUSE_NOW;
    } else if (sw.repeat & 0x8) {
      f |= PAUSE_STEP;
      f &= ~PAUSE_NOW;
    }
  } else if ((sw.trg & 0x1) && (sw.now & 0xF000) == 0xF000) {
    // Entering needs all four 0xF000 buttons down together with the trigger; leaving needs the
    // trigger alone.
    f |= PAUSE_NOW | PAUSE_HELD;
  }
}

void init_global_time(void*) {
  std::memset(&tc, 0, sizeof tc);
  tc.time_ratio = tc.time_ratio_req = 1.0f;
}

void ctrl_global_time(void*) {
  if (tc.time_ratio_req != tc.time_ratio) tc.time_ratio = tc.time_ratio_req;
  float old = tc.time;
  tc.time += tc.time_ratio;
  // Counts the whole units crossed in this tick: at a ratio of 0.5 the increments run 0, 1, 0, 1.
  tc.time_inc = int(tc.time) - int(old);
}

void entry_task_global_time(u32) {
  THD t = open_task(TID_TIMECTRL, 0, TASK_PRIO_01);
  set_task_func(t, init_global_time, ctrl_global_time, nop_task, nop_task);
  ignore_task_pause(t, true);
}

void set_global_time_ratio(float r) { tc.time_ratio_req = r; }
float get_global_time_ratio() { return tc.time_ratio; }
float get_global_time_passage() { return tc.time_ratio; }
float gtrdf() { return tc.time_ratio; }
float gtrdf(float x) { return tc.time_ratio * x; }
int get_global_time_inc() { return tc.time_inc; }
int gtidf() { return tc.time_inc; }
float get_global_time() { return tc.time; }
