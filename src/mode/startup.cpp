/*
 * Loads the resident object sets and path motion, then brings up the moving seat if the cabinet
 * has one, printing progress on the screen. ctrl_startup_work is a state machine on proc: 0 and 1
 * load, 6 shows completion, 2 waits for the seat's sensor to be quiet, 3 waits for initialization,
 * 4 confirms it, and 5 and 8 raise an error and stay there. Hardware and loading calls go through
 * the replaceable table senv.
 */
#include "mode/startup.h"

#include "cabinet/cabinet.h"
#include "cabinet/network.h"
#include "camera/motion.h"
#include "camera/pathmot.h"
#include "core/config.h"
#include "core/main.h"
#include "render/print.h"
#include "core/task.h"
#include "render/objset.h"

namespace {

constexpr int kFps = 60;

// The sets load in this order and are freed in reverse.
const OBJSET_INDEX kResidentSets[] = {
    OBJSET_OBJ, OBJSET_CMN, OBJSET_SKY01, OBJSET_EF,  OBJSET_OSO,   OBJSET_WP,
    OBJSET_ENM, OBJSET_ACENM, OBJSET_AC, OBJSET_ACF14, OBJSET_ACF15, OBJSET_ACF18,
};
// Drawn once off screen so their first real frame does not stall.
const OBJSET_INDEX kWarmupSets[] = {OBJSET_AC, OBJSET_ACENM, OBJSET_ACF14, OBJSET_ACF15, OBJSET_ACF18};
bool resident_loaded = false;

bool load_set(int set) { return load_objset(OBJSET_INDEX(set)); }

// Filled by position, so the entries must keep the order of the ScreenEnv members.
const ScreenEnv kDefaultScreenEnv = {
    load_set, is_config_cabinet_moving, is_cabinet_sensor_respond, start_cabinet, abort_cabinet,
    is_cabinet_error, is_cabinet_initialized, connect_network, enable_network_communication,
    disable_network, get_network_error, is_link_available, get_comm_main_mode, set_comm_sync_stat,
    clr_comm_sync_stat, is_comm_sync_stat_others, set_comm_timing2, get_comm_timing2,
    is_comm_stat_others, is_comm_game_acceptable,
};

const ScreenEnv* senv = &kDefaultScreenEnv;

// Leaves wait untouched; a state that needs a delay has to set it after this call.
void go(Startup* w, int proc) {
  w->proc = proc;
  w->step = 0;
}

void load_resident() {
  // Display lists are held back during loading and then made in one go for everything loaded.
  enable_make_display_list(false);
  for (int set : kResidentSets) senv->load_objset(set);
  enable_make_display_list(true);
  remake_all_display_list();
  load_path_motion();
  resident_loaded = true;
}

void raise_once(Startup* w, int code) {
  if (w->error_set) return;
  w->error_set = true;
  set_error(code);
}

void init_startup(void* p) { init_startup_work(static_cast<Startup*>(p)); }
void ctrl_startup(void* p) {
  ctrl_startup_work(static_cast<Startup*>(p));
  if (static_cast<Startup*>(p)->proc == STARTUP_DONE) close_task_myself();
}
void dest_startup(void*) {}

void print_at_cell(const char* text) {
  prj_set_font(2);
  prj_locate(2, 3);
  prj_print(text);
}

void disp_startup(void* p) {
  Startup* w = static_cast<Startup*>(p);
  switch (w->proc) {
    case 0:
    case 1: print_at_cell("SYSTEM STARTUP ...\n"); break;
    case 2:
    case 3:
      // Blinks: the text shows for 46 of every 60 frames.
      if (w->counter % 60 <= 45) print_at_cell("INITIALIZING CABINET ...\n");
      break;
    case 4: print_at_cell("INITIALIZING CABINET ...\n\nCOMPLETE.\n"); break;
    case 6: print_at_cell("SYSTEM STARTUP ...\n\nCOMPLETE.\n"); break;
    default: break;
  }
  if (w->obj_disp) {
    for (OBJSET_INDEX set : kWarmupSets) draw_objset_ineffectual(set);
    // Cleared here as well as in ctrl, so a second draw before the next ctrl call does not repeat
    // the warm-up.
    w->obj_disp = false;
  }
}

}  // namespace

const ScreenEnv* screen_env() { return senv; }
void set_screen_env(const ScreenEnv* env) { senv = env ? env : &kDefaultScreenEnv; }
const ScreenEnv& screen_default_env() { return kDefaultScreenEnv; }

void init_startup_work(Startup* w) {
  *w = Startup{};
  w->wait = 5;
}

void ctrl_startup_work(Startup* w) {
  w->obj_disp = false;
  switch (w->proc) {
    case 0:
      // wait starts at 5, so the load runs on the sixth call, after the start-up text has had
      // frames to appear.
      if (w->wait > 0) break;
      go(w, 1);
      [[fallthrough]];
    case 1:
      load_resident();
      w->obj_disp = true;
      go(w, 6);
      w->wait = 2 * kFps;
      break;
    case 6:
      if (w->wait > 0) break;
      go(w, senv->is_config_cabinet_moving() ? 2 : STARTUP_DONE);
      if (w->proc == 2) w->wait = 10 * kFps;
      else break;
      // The sensor is checked in this same call, and a quiet one starts the seat at once.
      [[fallthrough]];
    case 2:
      if (senv->is_cabinet_sensor_respond(true)) {
        // Each response restarts a 60-frame quiet period that must run out before the seat starts.
        // A response once the ten seconds are over leads to the error state instead.
        w->sensor_timer = kFps;
        if (w->wait <= 0) go(w, 8);
      } else if (w->sensor_timer <= 0) {
        senv->start_cabinet();
        go(w, 3);
      }
      break;
    case 3:
      // A sensor response comes before the error and completion checks, so the seat is aborted
      // even if it has just finished initializing.
      if (senv->is_cabinet_sensor_respond(false)) {
        senv->abort_cabinet();
        go(w, 8);
      } else if (senv->is_cabinet_error()) {
        go(w, 5);
      } else if (senv->is_cabinet_initialized()) {
        go(w, 4);
        w->wait = 2 * kFps;
      }
      break;
    case 4:
      if (w->wait <= 0) go(w, STARTUP_DONE);
      break;
    case 5: raise_once(w, 5); break;
    // The error code is not the state number: state 8 raises code 6.
    case 8: raise_once(w, 6); break;
    default: break;
  }
  if (w->wait > 0) --w->wait;
  if (w->sensor_timer > 0) --w->sensor_timer;
  ++w->counter;
}

void entry_task_startup() {
  THD t = open_task(TID_STARTUP, int(sizeof(Startup)), TASK_PRIO_06);
  set_task_func(t, init_startup, ctrl_startup, dest_startup, disp_startup);
}

void free_startup_data() {
  // Makes a repeated call, or one before loading, do nothing.
  if (!resident_loaded) return;
  resident_loaded = false;
  free_path_motion();
  for (int i = int(sizeof kResidentSets / sizeof kResidentSets[0]) - 1; i >= 0; --i) free_objset(kResidentSets[i]);
}

int get_startup_objset_count() { return int(sizeof kResidentSets / sizeof kResidentSets[0]); }
int get_startup_objset(int i) {
  return (i >= 0 && i < get_startup_objset_count()) ? int(kResidentSets[i]) : -1;
}
