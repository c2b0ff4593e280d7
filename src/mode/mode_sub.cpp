// The warning, rating, connection-check, error and entry-wait screens.
#include <cstdio>
#include <new>

#include "core/debug.h"
#include "core/main.h"
#include "core/namedb.h"
#include "render/print.h"
#include "core/task.h"
#include "io/io.h"
#include "mode/startup.h"
#include "render/aetctrl.h"
#include "render/graphics.h"
#include "render/sprite.h"
#include "sound/sound.h"

namespace {

constexpr int kFps = 60;
constexpr u32 kSyncStart = 0x1;  // both cabinets are starting together
constexpr u32 kGrey = 0x007F7F7F;
constexpr u32 kYellow = 0xFFFFFF00;

void print_at_cell(const char* text) {
  prj_set_font(2);
  prj_locate(2, 3);
  prj_print(text);
}

// ---- MMSW: the warning picture, until the mode's timer ends it.
constexpr int kWarningSprset = 4;
constexpr u32 kWarningSprite = 0x40043;
// Loaded here and freed in dest_show_warning, so the set is held just as long as the task.
void init_show_warning(void*) { load_sprset(kWarningSprset); }
void ctrl_show_warning(void*) {}
void dest_show_warning(void*) { free_sprset(kWarningSprset); }
// The picture is drawn for the layout base: it covers the screen at every mode.
void disp_show_warning(void*) {
  SprArgs args;
  args.id = kWarningSprite;
  set_sprargs_full_screen(&args);
  put_sprite(&args);
}

// A layout screen: one player over a sprite set and a layout set.
struct LayoutScreen {
  AetHandle aeth;
  i32 sprset, aetset;
};
typedef LayoutScreen MMSB_Rating;
typedef LayoutScreen MMSB_Entry;
// The task's memory is raw, so the object is built in place; dest_layout has to destroy it by
// hand. Both sets are loaded before the caller picks a layout from them.
LayoutScreen* open_layout(void* p, int sprset, int aetset) {
  auto* w = new (p) LayoutScreen;
  w->sprset = sprset;
  w->aetset = aetset;
  load_sprset(sprset);
  load_aetset(aetset);
  return w;
}
void dest_layout(void* p) {
  auto* w = static_cast<LayoutScreen*>(p);
  // The set numbers are copied out first because the object is gone by the time the sets are
  // freed. The player is ended before the layouts and sprites it draws from, in the reverse of the
  // loading order.
  int sprset = w->sprset, aetset = w->aetset;
  w->aeth.dest();
  w->~LayoutScreen();
  free_aetset(aetset);
  free_sprset(sprset);
}
void ctrl_layout(void* p) { static_cast<LayoutScreen*>(p)->aeth.ctrl(); }
void disp_layout(void* p) { static_cast<LayoutScreen*>(p)->aeth.disp(); }

// ---- MMRT: the rating layout, closing when it has played.
constexpr u32 kRatingLayout = 0x30002;
void init_show_rating(void* p) { open_layout(p, 4, 3)->aeth.set(int(kRatingLayout), 3.0f); }
void ctrl_show_rating(void* p) {
  auto* w = static_cast<LayoutScreen*>(p);
  w->aeth.ctrl();
  // Closing itself is the signal that lets mm_ctrl_rating move on. The first test also covers a
  // layout that is not playing at all, which would otherwise hold the mode open.
  if (!w->aeth.is_active() || w->aeth.is_finished()) close_task_myself();
}

// ---- MMCN: the link connection check.
bool linked() {
  // In mode.h's numbering 0 is start-up and 8 the connection check: the partner is still on its
  // way in and can start in step with this cabinet.
  int partner = screen_env()->get_comm_main_mode();
  return (partner == 0 || partner == 8) && screen_env()->is_link_available();
}
void init_connection(void* p) {
  init_connection_work(static_cast<MMSB_Connecting*>(p));
  set_background_color(Color(kGrey));
}
void ctrl_connection(void* p) {
  auto* w = static_cast<MMSB_Connecting*>(p);
  ctrl_connection_work(w);
  if (w->mode == MMCN_DONE) close_task_myself();
}
void dest_connection(void*) {}
void disp_connection(void* p) {
  auto* w = static_cast<MMSB_Connecting*>(p);
  if (w->mode == 0) {
    // Blinks once a second, shown for frames 0 to 45 of each 60.
    if (w->timer % 60 <= 45) print_at_cell("NETWORK CHECKING ...\n");
  } else if (w->mode != 2) {
    print_at_cell("NETWORK CHECKING ...\n\nCONNECTION WAS ESTABLISHED\n");
  }
}

// ---- MMIE: the error screen; it never closes itself.
void init_show_error(void* p) {
  auto* w = static_cast<MMSB_Error*>(p);
  w->error = get_error();
  w->factor = 0;
  // The factor is taken once at opening, so the text stays the same even if the I/O state changes
  // later. Errors without a factor keep 0.
  if (w->error == 1 || w->error == 3 || w->error == 4) w->factor = get_io_error();
  else if (w->error == 7) w->factor = get_error_factor();
  clear_all_sound(0);
  set_background_color(Color(kGrey));
  ErrorText text = get_error_text(w->error, w->factor);
  log_tracef(1, "error screen \"%s\" \"%s\"\n", text.title, text.message);
}
void ctrl_show_error(void* p) { ++static_cast<MMSB_Error*>(p)->counter; }
void dest_show_error(void*) {}
void disp_show_error(void* p) {
  auto* w = static_cast<MMSB_Error*>(p);
  ErrorText text = get_error_text(w->error, w->factor);
  char title[40];
  // The title is padded to 16 columns. With the two line breaks and the terminator that takes 19
  // bytes of the 40, as no title in get_error_text is longer than 16.
  std::snprintf(title, sizeof title, "%-16s\n\n", text.title);
  prj_set_font(2);
  // The printer's anchored position: the screen centre, 48 pixels up.
  prj_locate_p(float(0x18000), float(0x28000 - 48));
  prj_push_print_color(kYellow);
  prj_print(title);
  prj_pop_print_color();
  prj_print(text.message);
}

// ---- MMWE: the entry-wait layout (opened by no mode).
constexpr u32 kEntryWait = fourcc('M', 'M', 'W', 'E');
void init_show_entry(void* p) { open_layout(p, 5, 4)->aeth.set(eval_lang_aetname(0x40001), "wait_mode", 3.0f); }

void open_screen(u32 tag, int size, TaskFunc init, TaskFunc ctrl, TaskFunc dest, TaskFunc disp) {
  THD t = open_user_task(tag, size, TASK_PRIO_06);
  set_task_func(t, init, ctrl, dest, disp);
}

}  // namespace

void init_connection_work(MMSB_Connecting* w) {
  *w = MMSB_Connecting{};
  // Three seconds at least before any outcome is accepted, and three minutes to get a link.
  w->wait = 3 * kFps;
  w->timeout = 180 * kFps;
  screen_env()->connect_network();
  screen_env()->enable_network_communication(true);
}

// One step a frame. Mode 0 waits for the link, 1 shows that it is established, 3 and 4 raise the
// start signal and wait for the partner's, 5 runs a common countdown and MMCN_DONE ends it. Mode 2
// is failure, which raises an error and never reaches MMCN_DONE.
void ctrl_connection_work(MMSB_Connecting* w) {
  const ScreenEnv* e = screen_env();
  bool link = linked();
  switch (w->mode) {
    case 0: {
      int err = e->get_network_error();
      // The first error is kept and later ones are ignored; 0 and 5 are never latched.
      if (w->error == 0 && err != 0 && err != 5) w->error = err;
      if (w->wait > 0) break;
      bool up = e->is_link_available();
      // A link that is up while the partner is still in mode 0 matches neither branch, so the wait
      // goes on even past the timeout.
      if (up && e->get_comm_main_mode() != 0) {
        w->mode = 1;
        w->wait = 3 * kFps;
      } else if (!up && (w->timeout <= 0 || (w->error != 0 && w->error != 3))) {
        w->mode = 2;
        w->wait = 3 * kFps;
      }
      break;
    }
    case 1:
      if (w->wait > 0) break;
      // A partner that is already past its own check has nothing to start in step with, so the
      // screen just ends.
      if (link) w->mode = 3;
      else {
        w->mode = MMCN_DONE;
        break;
      }
      [[fallthrough]];
    case 3:
      // The timeout is used again, now as a limit of 5 seconds on waiting for the partner's
      // signal.
      w->timeout = 5 * kFps;
      e->set_comm_sync_stat(kSyncStart);
      w->mode = 4;
      [[fallthrough]];
    case 4:
      // Waits while the link holds, the partner has not signalled and time is left. Running out of
      // any of these moves on to the countdown instead of failing.
      if (link && !e->is_comm_sync_stat_others(kSyncStart) && w->timeout > 0) break;
      e->set_comm_timing2(kFps / 2);
      w->mode = 5;
      [[fallthrough]];
    case 5:
      // The signal stays up through the 30-frame countdown, leaving the partner time to see it,
      // and is lowered when the countdown ends or the link drops.
      if (!link || e->get_comm_timing2() <= 0) {
        e->clr_comm_sync_stat(kSyncStart);
        w->mode = MMCN_DONE;
      }
      break;
    case 2:
      // An error that is already set is left alone. It also means this block runs once, since
      // error 7 then stands.
      if (get_error() == 0) {
        set_error(7);
        set_error_factor(w->error);
        e->disable_network(true);
      }
      break;
    default: break;
  }
  // Counted after the switch: a wait of 180 set in one call reads 0 exactly 180 calls later. wait
  // goes on below zero, while timeout stops at 0.
  ++w->timer;
  --w->wait;
  if (w->timeout > 0) --w->timeout;
}

ErrorText get_error_text(int error, int factor) {
  // For these three codes the text depends on the I/O fault alone. A fault that is not listed,
  // such as -103, gets the general I/O text.
  if (error == 1 || error == 3 || error == 4) {
    switch (factor) {
      case -101: return {"Error 11", "JVS I/O board is not connected to main board."};
      case -102: return {"Error 12", "JVS I/O board does not fulfill the game spec."};
      case -104: return {"Error KZV01", "MOTOR DRIVE COMMUNICATION ERROR"};
      case -105: return {"Error KZV03", "MOTOR DRIVE ENCODER ERROR"};
      case -106: return {"Error KZV04", "MOTOR DRIVE OVERCURRENT ERROR"};
      case -107: return {"Error KZV02", "MOTOR DRIVE OVERHEATING/OVERLOAD ERROR"};
      case -108: return {"Error KZV90", "MOTOR DRIVE TROUBLE"};
      default: return {"Error KZV91", "I/O ERROR OCCURRED"};
    }
  }
  if (error == 5) return {"Error KZV06", "INITIALIZING ERROR"};
  if (error == 6) return {"Error KZV05", "THE SENSOR REACTED.\nPLEASE REMOVE THE OBSTACLES, AND RESTART."};
  if (error == 7) {
    // Here the factor is the network error latched during the connection check, not an I/O fault.
    switch (factor) {
      case 2: return {"Error KZV08", "LINK ID ERROR"};
      case 3: return {"Error KZV07", "CONNECTION TIMEOUT"};
      case 4: return {"Error KZV92", "VERSION IS NOT COHERENT"};
      default: return {"Error KZV93", "NETWORK ERROR"};
    }
  }
  return {"Error KZV94", "APPLICATION ERROR"};
}

void entry_task_show_warning() {
  open_screen(fourcc("MMSW"), 0, init_show_warning, ctrl_show_warning, dest_show_warning, disp_show_warning);
}
void entry_task_show_rating() {
  open_screen(fourcc("MMRT"), int(sizeof(MMSB_Rating)), init_show_rating, ctrl_show_rating, dest_layout,
              disp_layout);
}
void entry_task_connection() {
  open_screen(fourcc("MMCN"), int(sizeof(MMSB_Connecting)), init_connection, ctrl_connection, dest_connection,
              disp_connection);
}
void entry_task_show_error() {
  open_screen(fourcc("MMIE"), int(sizeof(MMSB_Error)), init_show_error, ctrl_show_error, dest_show_error,
              disp_show_error);
}
void entry_task_show_entry() {
  // Uses ctrl_layout, which does not close the task when the layout has played, so whoever opens
  // this screen has to close it.
  open_screen(fourcc("MMWE"), int(sizeof(MMSB_Entry)), init_show_entry, ctrl_layout, dest_layout, disp_layout);
}
bool is_show_entry_active() { return is_task_active_uid(kEntryWait); }
