/*
 * Drives the cabinet's top-level flow as a state machine, one mode at a time, from a single static
 * record that the accessors at the end also read. A mode's init opens its screen and installs its
 * ctrl and dest; ctrl runs each frame and asks for the next mode with request, or with reserve
 * when the attract must fade first. The old mode's dest runs at the end of the frame in which the
 * change is due, and the new init at the start of the next. Screens and other subsystems are
 * mostly reached through the env table, so that table must be complete before the task runs.
 */
#include "mode/mode.h"

#include <cstdlib>
#include <cstring>

#include "cabinet/network.h"
#include "cabinet/test.h"
#include "core/config.h"
#include "core/debug.h"
#include "core/main.h"
#include "core/system.h"
#include "core/task.h"
#include "debug/debug_mode.h"
#include "io/bookkeep.h"
#include "io/credit.h"
#include "io/io.h"
#include "io/switch.h"
#include "mode/adv.h"
#include "mode/demo.h"
#include "mode/game.h"
#include "mode/information.h"
#include "mode/mode_env.h"
#include "mode/startup.h"
#include "mode/title.h"
#include "platform/marker.h"
#include "player/player.h"
#include "sound/sound.h"

namespace {

constexpr int kFps = 60;
constexpr int kReserveWait = 15;  // frames of the attract fade-out before a reserved mode
constexpr u32 kSyncLogo = 0x8;    // the partner plays its maker logo in step
constexpr const char* kWarningMarker = "/var/tmp/warning";

MODE_W mode_work;

bool gun_pressed() { return (get_switch_org(0)->trg & SW_GUN) != 0; }
bool comm_sync_others(u32 bits) { return is_comm_sync_stat_others(bits); }
bool warning_marker() { return platform::create_marker(kWarningMarker); }
void start_title(int mode, int arg) { start_title_task(mode, arg); }
void start_adv(int count) { start_advertise(count); }
void finish_adv(int frames) { finish_advertise(frames); }
void start_test(int mode) { start_test_mode(mode); }

// Entries are matched to the fields of MainModeEnv by position alone. Many share a signature, so
// swapping two of them would still compile; keep both lists in the same order.
const MainModeEnv kDefaultEnv = {
    entry_task_startup, entry_task_show_warning, entry_task_show_rating, entry_task_connection,
    entry_task_show_error, start_title, is_title_finished, start_adv, finish_adv,
    is_advertise_active, get_advertise_loop_count, entry_task_game_mode, is_game_mode_active,
    abort_game_mode, start_test, is_test_mode_active, entry_task_debug_mode, is_debug_mode_active,
    entry_task_demo, is_player_entering_gamemode, is_credit_deposit, gun_pressed, is_network_enable,
    is_link_available, get_comm_main_mode, get_comm_adv_count, comm_sync_others,
    is_config_comm_enable, warning_marker,
};
const MainModeEnv* env = &kDefaultEnv;

THD self() { return get_task_tid(TID_MAINMODE); }
bool child_active() { return is_child_task_active(self()); }
void close_children() { close_task_child(self()); }

// Every transition clears startable again.
void request(MODE_W* w, int mode) {
  w->mode_req = mode;
  w->startable = false;
}
// Counting starts in the frame of the call: the wait drops to 14 at once and reaches 0 fourteen
// frames later, so the new mode's init runs 15 frames after the reservation. The attract is given
// the same 15 frames to finish.
void reserve(MODE_W* w, int mode) {
  w->mode_req_rsv = mode;
  w->mode_req_wait = kReserveWait;
  w->startable = false;
  env->finish_advertise(kReserveWait);
}

// A pending reservation blocks this check, so a lost link cannot override a fade in progress. A
// partner in start-up does not count as lost, since its link is not expected yet.
bool check_goto_connection(MODE_W* w) {
  return w->mode_req_rsv == -1 && is_network_check_enable() && env->is_network_enable() &&
         !env->is_link_available() && env->get_comm_main_mode() != MM_STARTUP;
}

// Follows the partner into its logo, except from title to title or while it checks the connection.
// A true result also has a side effect: it takes over the partner's attract count, so both
// cabinets choose the same next steps from there.
bool check_goto_orvalogo(MODE_W* w) {
  if (w->mode_req_rsv != -1 || !env->is_link_available() || !env->is_comm_sync_others(kSyncLogo)) return false;
  int partner = env->get_comm_main_mode();
  if (partner == MM_CONNECTION || (w->mode == MM_TITLE && partner == MM_TITLE)) return false;
  w->adv_count = u8(env->get_comm_adv_count() & 0xff);
  return true;
}

// After the start-up or the connection check: the warning is shown once per
// process, only in Japan.
int after_startup(MODE_W* w) { return (get_country() != 0 || w->warning_showed) ? MM_ORVALOGO : MM_WARNING; }
int after_game() { return get_country() == 1 ? MM_RATING : MM_ORVALOGO; }

// One frame at a time, renewed by each mode that wants it, so the pattern ends by itself when a
// mode stops calling.
void illumi() { set_illumi_action(10, 1); }

// The start of the rating, logo and title steps: a lost link or a START
// leaves at once (true); otherwise a game may start this frame.
bool attract_step(MODE_W* w) {
  illumi();
  if (check_goto_connection(w)) {
    request(w, MM_CONNECTION);
    return true;
  }
  // Raised before the entry query, so that anything reading is_game_startable during it sees this
  // frame's permission. If a game is entered, request lowers it again.
  w->startable = true;
  if (!env->is_player_entering_gamemode()) return false;
  request(w, MM_GAME);
  return true;
}

// ---- 0 start-up
void mm_ctrl_startup(MODE_W* w) {
  disable_startlamp(1);
  if (child_active()) return;
  // KZR_DEBUG_MENU=1 is the development way into the debug menu. The menu
  // and its tests are debug text, drawn only with the display flag.
  const char* dbg = std::getenv("KZR_DEBUG_MENU");
  if (dbg && std::strcmp(dbg, "1") == 0) {
    set_debug_flag(DBGF_DISPLAY);
    request(w, MM_DEBUG);
    return;
  }
  // With communication configured, the connection check comes first and makes the after_startup
  // choice itself when it ends.
  request(w, env->is_config_comm_enable() ? MM_CONNECTION : after_startup(w));
}
void mm_dest_startup(MODE_W*) {
  close_children();
  sys_kswap_collect(100);
}
void mm_init_startup(MODE_W* w) {
  w->timer = 1;
  env->entry_task_startup();
  w->ctrl = mm_ctrl_startup;
  w->dest = mm_dest_startup;
}

// ---- 1 warning
void mm_ctrl_warning(MODE_W* w) {
  disable_startlamp(1);
  if (check_goto_connection(w)) request(w, MM_CONNECTION);
  else if (w->timer == 0) request(w, MM_ORVALOGO);
}
void mm_dest_warning(MODE_W* w) {
  // Only a warning that ran its full time counts as shown. If a lost link cuts it short,
  // warning_showed stays as it was and after_startup can choose the warning again after the
  // connection check.
  if (w->timer <= 0) {
    // The marker tells the boot system the warning was seen; a failure only costs a repeat.
    if (!env->create_warning_marker()) log_tracef(1, "main mode: warning marker not written\n");
    w->warning_showed = true;
  }
  close_children();
}
void mm_init_warning(MODE_W* w) {
  // The timer is lowered before ctrl in the init frame too, so ctrl sees 599 first and 0 on its
  // 600th call, ten seconds in.
  w->timer = 10 * kFps;
  env->entry_task_show_warning();
  w->ctrl = mm_ctrl_warning;
  w->dest = mm_dest_warning;
}

void mm_dest_close(MODE_W*) { close_children(); }
void mm_dest_none(MODE_W*) {}

// ---- 2 rating
void mm_ctrl_rating(MODE_W* w) {
  if (attract_step(w)) return;
  // The rating ends when its screen has closed itself, or early when a credit goes in.
  if (env->is_credit_deposit(-1) || !child_active()) request(w, MM_ADVERTISE);
}
void mm_init_rating(MODE_W* w) {
  env->entry_task_show_rating();
  w->ctrl = mm_ctrl_rating;
  w->dest = mm_dest_close;
}

// ---- 3 maker logo
void mm_ctrl_orvalogo(MODE_W* w) {
  if (attract_step(w)) return;
  if (env->is_title_finished()) request(w, MM_TITLE);
}
void mm_init_orvalogo(MODE_W* w) {
  env->start_title_task(MM_ORVALOGO, 0);
  w->ctrl = mm_ctrl_orvalogo;
  w->dest = mm_dest_close;
}

// ---- 4 attract
void mm_ctrl_advertise(MODE_W* w) {
  illumi();
  // startable was cleared at the top of ctrl_mode and stays false here, so no second entry can
  // start during the fade.
  if (w->mode_req_rsv != -1) return;  // fading out to a reserved mode
  if (check_goto_connection(w)) return request(w, MM_CONNECTION);
  w->startable = true;
  // The start of a game is tested before the partner's logo and before a skip, so a player's entry
  // wins when they fall in the same frame.
  if (env->is_player_entering_gamemode()) return reserve(w, MM_GAME);
  if (check_goto_orvalogo(w)) return reserve(w, MM_ORVALOGO);
  bool skip = env->is_gun_pressed();
  if (skip) w->skipping = true;
  if (skip || !env->is_advertise_active()) {
    int loop = env->get_advertise_loop_count();
    // init has already counted the current cycle: with a loop of 3, counts 1 and 2 go to the title
    // and 3 goes to the logo. Testing loop > 0 first avoids a division by zero and sends a loop of
    // 0 to the title.
    request(w, (loop > 0 && w->adv_count % loop == 0) ? MM_ORVALOGO : MM_TITLE);
  }
}
void mm_init_advertise(MODE_W* w) {
  w->timer = 1000;
  env->start_advertise(w->adv_count);
  ++w->adv_count;
  w->ctrl = mm_ctrl_advertise;
  w->dest = mm_dest_close;
}

// ---- 5 title
void mm_ctrl_title(MODE_W* w) {
  if (attract_step(w)) return;
  // A plain request is enough here, as there is no attract to fade out.
  if (check_goto_orvalogo(w)) return request(w, MM_ORVALOGO);
  bool skip = env->is_gun_pressed();
  if (skip) w->skipping = true;
  if (skip || env->is_title_finished()) {
    request(w, get_country() == 1 ? MM_RATING : MM_ADVERTISE);
    sys_kswap_collect(1);
  }
}
void mm_dest_title(MODE_W*) {
  close_children();
  update_backup_power_on_timer();
}
void mm_init_title(MODE_W* w) {
  env->start_title_task(MM_TITLE, 0);
  w->ctrl = mm_ctrl_title;
  w->dest = mm_dest_title;
}

// ---- 6 entry wait
void mm_ctrl_entry(MODE_W* w) {
  illumi();
  w->startable = true;
  // A start in the very frame the timer runs out still gets the game.
  if (env->is_player_entering_gamemode()) request(w, MM_GAME);
  else if (w->timer == 0) request(w, MM_ORVALOGO);
}
void mm_init_entry(MODE_W* w) {
  w->timer = 1000;
  w->ctrl = mm_ctrl_entry;
  w->dest = mm_dest_close;
}

// ---- 7 game
void mm_ctrl_game(MODE_W* w) {
  if (env->is_game_mode_active()) return;
  // The link is looked at only once the game is over; losing it does not end the game from here.
  request(w, check_goto_connection(w) ? MM_CONNECTION : after_game());
}
void mm_init_game(MODE_W* w) {
  close_children();
  env->entry_task_game_mode();
  w->synchronized = false;
  w->ctrl = mm_ctrl_game;
  w->dest = mm_dest_none;
}

// ---- 8 connection check
void mm_ctrl_connection(MODE_W* w) {
  disable_startlamp(1);
  // The check closes its own task on success. On failure the task stays open and raises an error,
  // which check_error_mode picks up to leave this mode.
  if (child_active()) return;
  request(w, after_startup(w));
}
void mm_init_connection(MODE_W* w) {
  w->timer = 1;
  env->entry_task_connection();
  w->ctrl = mm_ctrl_connection;
  w->dest = mm_dest_close;
}

// ---- 9 test menu
void mm_ctrl_testmode(MODE_W* w) {
  if (!env->is_test_mode_active()) request(w, MM_WARNING);
}
void mm_init_testmode(MODE_W* w) {
  env->start_test_mode(0);
  w->synchronized = false;
  w->ctrl = mm_ctrl_testmode;
  w->dest = mm_dest_none;
}

// ---- 10 error
void mm_ctrl_error(MODE_W* w) {
  if (!child_active()) request(w, MM_WARNING);
}
void mm_dest_error(MODE_W*) {
  // Both latches must be cleared on the way out. check_error_mode ignores them only in the test
  // and error modes, so a code left standing would send the next mode straight back here.
  set_error(0);
  set_io_error(0);
  close_children();
}
void mm_init_error(MODE_W* w) {
  env->entry_task_show_error();
  w->synchronized = false;
  w->ctrl = mm_ctrl_error;
  w->dest = mm_dest_error;
}

// ---- 11 debug menu
void mm_ctrl_debug(MODE_W* w) {
  if (!env->is_debug_mode_active()) request(w, MM_ORVALOGO);
}
void mm_init_debug(MODE_W* w) {
  env->entry_task_debug_mode();
  w->synchronized = false;
  w->ctrl = mm_ctrl_debug;
  w->dest = mm_dest_none;
}

// ---- 12 demo
void mm_ctrl_demo(MODE_W* w) {
  illumi();
  if (!child_active() || w->timer == 0) request(w, MM_ORVALOGO);
}
void mm_init_demo(MODE_W* w) {
  // An upper limit of 3600 frames, one minute, in case the demo's task does not end sooner.
  w->timer = 60 * kFps;
  env->entry_task_demo();
  w->ctrl = mm_ctrl_demo;
  w->dest = mm_dest_close;
}

struct ModeFuncs {
  MDFUNC init, ctrl, dest, disp;
};
// Indexed by the MM_ number, so rows follow the enum's order. ctrl_mode uses only the init column;
// each init installs the other callbacks in the record.
const ModeFuncs mode_func_tbl[MM_MAX] = {
    {mm_init_startup, nullptr, nullptr, nullptr},   {mm_init_warning, nullptr, nullptr, nullptr},
    {mm_init_rating, nullptr, nullptr, nullptr},    {mm_init_orvalogo, nullptr, nullptr, nullptr},
    {mm_init_advertise, nullptr, nullptr, nullptr}, {mm_init_title, nullptr, nullptr, nullptr},
    {mm_init_entry, nullptr, nullptr, nullptr},     {mm_init_game, nullptr, nullptr, nullptr},
    {mm_init_connection, nullptr, nullptr, nullptr}, {mm_init_testmode, nullptr, nullptr, nullptr},
    {mm_init_error, nullptr, nullptr, nullptr},     {mm_init_debug, nullptr, nullptr, nullptr},
    {mm_init_demo, nullptr, nullptr, nullptr},
};

// Returns the error code to show, 0 for none.
int check_error_mode(MODE_W* w) {
  if (w->mode == MM_TESTMODE || w->mode == MM_ERROR) return 0;
  // An error already set wins over I/O faults and is returned even in the middle of a game.
  if (int e = get_error()) return e;
  int io = get_io_error();
  if (io == 0) return 0;
  int code;
  // For example, -106 gives code 4 and -101 gives code 1. The raw fault stays latched, and the
  // error screen reads it for the exact text.
  if (io == -104) code = 3;
  else if (io <= -105 && io >= -108) code = 4;
  else if (w->mode == MM_GAME) {
    // A general I/O fault ends the game; the latch stays and the check fires after it.
    env->abort_game_mode();
    return 0;
  } else code = 1;
  if (w->mode == MM_GAME) return 0;  // a seat fault lets the game run on
  set_error(code);
  return code;
}

void init_mode(void*) {
  std::memset(&mode_work, 0, sizeof mode_work);
  mode_work.mode_req_wait = 0;
  // The zero left by memset would mean MM_STARTUP, so "none" has to be written as -1.
  mode_work.mode_req_rsv = -1;
  int start = is_test_mode() ? MM_TESTMODE : MM_STARTUP;
  mode_work.mode = start;
  // Requesting the starting mode makes the first ctrl_mode run its init like that of any other
  // mode.
  mode_work.mode_req = start;
}

void ctrl_mode(void*) {
  MODE_W* w = &mode_work;
  // Both flags hold for one frame; a mode has to raise them again each time its ctrl runs.
  w->skipping = false;
  w->startable = false;
  if (w->mode_req != -1) {
    int next = w->mode_req;
    if (next < 0 || next >= MM_MAX) next = MM_ERROR;
    log_tracef(1, "main mode %d frame %u\n", next, get_main_timer());
    w->mode = next;
    w->mode_req = -1;
    // The old callbacks go before init installs its own, so a mode that sets no disp draws nothing
    // here. The timer is not reset, so a mode that reads it must set it in init.
    w->ctrl = w->dest = w->disp = nullptr;
    w->init = mode_func_tbl[next].init;
    w->init(w);
  }
  if (w->timer > 0) --w->timer;
  if (w->ctrl) w->ctrl(w);
  if (w->mode_req_wait > 0) --w->mode_req_wait;
  if (w->mode_req_rsv != -1 && w->mode_req_wait <= 0) {
    w->mode_req = w->mode_req_rsv;
    w->mode_req_rsv = -1;
  }
  // Checked after ctrl and the reservation, so an error replaces whatever mode they asked for in
  // this frame.
  if (int e = check_error_mode(w)) {
    log_tracef(1, "main mode error %d frame %u\n", e, get_main_timer());
    w->mode_req = MM_ERROR;
    w->startable = false;
  }
  if (w->mode_req != -1) {
    if (w->dest) w->dest(w);
    // Sounds are cleared after dest, once the old mode has closed its screens.
    if (w->mode_req == MM_GAME) clear_all_sound(0);
  }
  w->testmode = false;
}

void dest_mode(void*) {
  free_startup_data();
  // A closed machine takes no start.
  mode_work.startable = false;
}

void disp_mode(void*) {
  if (mode_work.disp) mode_work.disp(&mode_work);
}

}  // namespace

const MainModeEnv& main_mode_default_env() { return kDefaultEnv; }
// Only the pointer is kept, so the caller's table must outlive its use.
void set_main_mode_env(const MainModeEnv* e) { env = e ? e : &kDefaultEnv; }

void entry_task_main_mode() {
  // From the opening on the machine reports its own start, not the mode a
  // machine before it ended in.
  init_mode(nullptr);
  // The task has no work memory of its own, as the state is in mode_work. That is why the
  // accessors still answer when the task is gone.
  THD t = open_task(TID_MAINMODE, 0, TASK_PRIO_01);
  set_task_func(t, init_mode, ctrl_mode, dest_mode, disp_mode);
  ignore_task_pause(t, true);
}

int get_main_mode() { return mode_work.mode; }
int get_adv_count() { return mode_work.adv_count; }
bool is_game_startable() { return mode_work.startable; }
bool is_main_mode_skipping() { return mode_work.skipping; }
void set_mode_synchronized(bool on) { mode_work.synchronized = on; }
bool is_mode_synchronized() { return mode_work.synchronized; }
// In test mode the flag is not raised, and the result is true only if an earlier call raised it
// and the machine has not yet cleared it at the end of its frame.
bool set_goto_testmode() {
  if (!is_test_mode()) mode_work.testmode = true;
  return mode_work.testmode;
}
MODE_W* get_main_mode_work() { return &mode_work; }

// Nothing opens the screensaver task; the query answers for one that would.
void entry_task_screensaver() {}
bool is_screensaver_active() {
  const auto* w = static_cast<const ScreenSaver*>(get_task_work(find_task_tid(TID_SCREENSAVER)));
  return w && w->stat != 0;
}
