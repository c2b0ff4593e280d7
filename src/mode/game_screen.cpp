/*
 * Runs the short screens of the game sequence as tasks: a start function opens one, its ctrl steps
 * the work, and the task closes by its own done test or through an endup function. Outside state
 * that steers the flow, such as the partner's status and the seat sensors, comes through the table
 * behind env(), so init and ctrl can be driven by hand with a substitute table. The warning, entry
 * wait, game over and password screens tell the sequence when they are through; loading, start
 * banner and stage clear just count or draw. The gs_block helpers serve screens built from blocks.
 */
#include "mode/game_screen.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "cabinet/cabinet.h"
#include "cabinet/network.h"
#include "core/config.h"
#include "core/debug.h"
#include "core/namedb.h"
#include "core/system.h"
#include "core/task.h"
#include "io/credit.h"
#include "io/switch.h"
#include "mode/game.h"
#include "player/player.h"
#include "player/player_query.h"
#include "render/aetctrl.h"
#include "render/sprite.h"
#include "sound/sound.h"
#include "sound/stream.h"

namespace {

// Without a switch record for port 0 this reads as nothing pressed, so callers need no null test.
u32 trg_bits() {
  const SwData* s = get_switch(0);
  return s ? s->trg : 0;
}
u32 now_bits() {
  const SwData* s = get_switch(0);
  return s ? s->now : 0;
}
bool switch_action(int action) { return is_switch_action(0, action) != 0; }
bool sound(int code) { return request_sound(code); }
int partner_machine() { return get_comm_machine_id(); }
int partner_color() { return get_comm_machine_color(); }
bool continue_credit() { return is_credit_enough(-1, 1); }

// The entries are positional and must follow the member order of GameScreenEnv. Neighbours such as
// get_player_machine and get_player_machine_color share a type, so swapping them would still
// compile. The closing true is with_resources.
const GameScreenEnv kDefaultEnv = {
    trg_bits, now_bits, switch_action, is_comm_stat_others, is_comm_game_acceptable,
    is_cabinet_sensor_respond, is_cabinet_seatbelt_fastened, is_smcp_cabinet_exit_wait, sound,
    request_sound_voice, get_sound_voice_length, progress_game_sequence, set_game_link_enable,
    set_player_machine, set_player_machine_color, set_bgm_mode_classic, is_game_selected,
    is_game_link_mode, get_current_player, get_player_machine, get_player_machine_color,
    partner_machine, partner_color, get_continue_result, get_continue_select, get_continue_timer,
    suspend_player_continue, continue_credit, is_game_clear_all, true,
};
// Never null, since set_game_screen_env puts the default table in place of a null one; env()
// relies on that.
const GameScreenEnv* env_ = &kDefaultEnv;
const GameScreenEnv& env() { return *env_; }

constexpr int kSprsetSelect = 5, kAetsetSelect = 4;

template <class W>
W* live_work(THD t) {
  const task_t* e = get_task_entry(t);
  if (!e || (e->flag & (TASK_FLAG_INIT_PENDING | TASK_FLAG_CLOSE))) return nullptr;
  return static_cast<W*>(e->work);
}

// A screen task over a work type with its init, ctrl and dest work
// functions; done() tells when it closes itself.
template <class W, void (*Init)(W*), void (*Ctrl)(W*), void (*Dest)(W*), void (*Disp)(W*), bool (*Done)(const W*)>
struct ScreenTask {
  // W{} zeroes the plain fields, so the Init functions leave out steps, counters and flags that
  // start at 0 or false.
  static void init(void* p) { Init(new (p) W{}); }
  static void ctrl(void* p) {
    W* w = static_cast<W*>(p);
    Ctrl(w);
    // Asked after Ctrl in the same run, so a screen requests its close in the frame in which it
    // finishes.
    if (Done(w)) close_task_myself();
  }
  static void disp(void* p) { Disp(static_cast<W*>(p)); }
  static void dest(void* p) {
    W* w = static_cast<W*>(p);
    Dest(w);
    // The work was built with placement new in the task's memory, so the destructor is run by
    // hand, after Dest has released what the work holds.
    w->~W();
  }
  // The array reference accepts exactly four letters plus the terminator; a tag of another length
  // does not compile.
  static THD open(const char (&tag)[5], int prio) {
    THD t = open_user_task(fourcc(tag), int(sizeof(W)), prio);
    set_task_func(t, init, ctrl, dest, disp);
    return t;
  }
};

// The loop choice goes in twice: as an attr bit in the set arguments and again through set_loop
// after the layer is chosen. A null layer skips the layer choice, as the start banner and game
// over do.
void set_handle(AetHandle& h, int scene, const char* layer, float prio, bool loop) {
  AetArgs args;
  args.index = u32(scene);
  args.attr = loop ? 0x10000u : 0u;
  args.fprio = prio;
  h.set(&args);
  if (layer) h.layer(layer);
  h.set_loop(loop);
}

// ---- Seat warning (GSWA).

THD warning_task;

// The two notices are drawn only while their flags are set, although their animations advance in
// every ctrl; that is why ctrl rewinds a notice when it newly appears.
void disp_game_warning_work(GMSB_Warning* w) {
  w->aeth.disp();
  if (w->sensor) w->aeth_sensor.disp();
  if (w->seatbelt) w->aeth_seatbelt.disp();
}
bool game_warning_done(const GMSB_Warning* w) { return w->step == 4; }

// ---- Entry wait (GSEW).

THD entry_wait_task;
// Indexed by GMSB_EntryWait::text, so the order must match the numbers init_entry_wait_work picks.
const char* const kWaitText[4] = {"wait_txt", "wait_txt2", "wait_txt_team", "wait_txt_one"};

void disp_entry_wait_work(GMSB_EntryWait* w) {
  w->aeth.disp();
  w->aeth_cloud.disp();
  w->aeth_text.disp();
  w->aeth_time.disp();
}
bool entry_wait_done(const GMSB_EntryWait* w) { return w->done; }

// The common way out of modes 3 and 4. The text has looped since init and must stop looping here,
// because mode 10 waits for it to finish before telling the sequence. The countdown digits are not
// touched: mode 3 ends them itself, and mode 4 never started them.
void entry_wait_leave(GMSB_EntryWait* w, const char* s, const char* e) {
  env().request_sound(65539);
  w->aeth.marker("end_s", "end_e");
  w->aeth.set_loop(false);
  w->aeth_text.set_loop(false);
  w->aeth_text.marker(s, e);
  w->mode = 10;
}

// ---- Loading (GSLD): counts its frames only.

struct GMSB_GameLoading {
  i32 timer;
};
THD loading_task;
void init_loading(GMSB_GameLoading*) {}
void ctrl_loading(GMSB_GameLoading* w) { ++w->timer; }
void dest_loading(GMSB_GameLoading*) {}
void disp_loading(GMSB_GameLoading*) {}
// Never closes itself; endup_show_game_loading does it from outside.
bool loading_done(const GMSB_GameLoading*) { return false; }

// ---- Start banner (GSGS).

struct GMSB_GameStart {
  AetHandle aeth;
  i32 timer;
};
THD gamestart_task;
void init_gamestart(GMSB_GameStart* w) { set_handle(w->aeth, 0x20004, nullptr, 6, false); }
void ctrl_gamestart(GMSB_GameStart* w) {
  w->aeth.ctrl();
  ++w->timer;
}
void dest_gamestart(GMSB_GameStart* w) { w->aeth.dest(); }
void disp_gamestart(GMSB_GameStart* w) { w->aeth.disp(); }
// Closing the task is also the signal to the outside, as is_show_gamestart_finished just looks
// whether the task is still active.
bool gamestart_done(const GMSB_GameStart* w) { return w->timer > 0 && w->aeth.is_finished(); }

// ---- Game over (GSGO).

THD gameover_task;
void dest_gameover(GMSB_GameOver* w) { w->aeth.dest(); }
void disp_gameover(GMSB_GameOver* w) { w->aeth.disp(); }
bool gameover_done(const GMSB_GameOver*) { return false; }  // the sequence closes it

// ---- Stage clear (GSSC).

struct GMSB_StageClear {
  i32 timer;
};
THD stage_clear_task;
// Counts down, and the task closes in the run that reaches 0: a start value of 60 gives 60 runs of
// ctrl.
void init_stage_clear(GMSB_StageClear* w) { w->timer = sec2frm(1.0f); }
void ctrl_stage_clear(GMSB_StageClear* w) { --w->timer; }
void dest_stage_clear(GMSB_StageClear*) {}
void disp_stage_clear(GMSB_StageClear*) {
  if (get_debug_flag(DBGF_DISPLAY)) db_lprintf(0, 0, "STAGE CLEAR");
}
bool stage_clear_done(const GMSB_StageClear* w) { return w->timer <= 0; }

// ---- Password (SPWD).

THD password_task;
void dest_password(GMSB_ShowPassword*) {}
void disp_password(GMSB_ShowPassword* w) {
  // Whole seconds, rounded down: 300 frames left shows 5, 299 already shows 4.
  if (get_debug_flag(DBGF_DISPLAY)) db_lprintf(0, 0, "PASSWORD (%d)", w->timer / 60);
}
bool password_done(const GMSB_ShowPassword* w) { return w->done; }

// The active test covers screens that have already closed themselves, such as stage clear or
// password. The handle is reset in either case, so no stale one is kept.
void close_if_open(THD& t) {
  if (is_task_active(t)) close_task(t);
  t = THD{};
}

}  // namespace

const GameScreenEnv& game_screen_default_env() { return kDefaultEnv; }
const GameScreenEnv& game_screen_env() { return *env_; }
// Keeps the pointer and not a copy, so the table must outlive its use here.
void set_game_screen_env(const GameScreenEnv* e) { env_ = e ? e : &kDefaultEnv; }

// Flag 1 makes the block count as in use, and step 0 restarts whatever small state machine its
// owner keeps in step. The block does not loop until a play call asks for it.
void gs_block_set(AetBlock& b, int scene, const char* layer, float prio) {
  set_handle(b.aeth, scene, layer, prio, false);
  b.flag = 1;
  b.step = 0;
}

void gs_block_play(AetBlock& b, const char* s, const char* e, bool loop) {
  b.aeth.marker(s, e);
  b.aeth.set_loop(loop);
}

// "c_2" becomes "c_2_s" and "c_2_e". The buffers take names of up to 37 characters; a longer one
// is cut, and the marker would no longer match.
void gs_block_play_pair(AetBlock& b, const char* name, bool loop) {
  char s[40], e[40];
  std::snprintf(s, sizeof s, "%s_s", name);
  std::snprintf(e, sizeof e, "%s_e", name);
  gs_block_play(b, s, e, loop);
}

// Clearing flag takes the block out of its owner's ctrl and disp loops, and clearing step drops a
// pending end state.
void gs_block_dest(AetBlock& b) {
  b.aeth.dest();
  b.flag = 0;
  b.step = 0;
}

bool gs_block_finished(const AetBlock& b) { return b.aeth.is_finished(); }

// ---- Seat warning.

void init_game_warning_work(GMSB_Warning* w) {
  // The upper limit for the whole warning. It counts down while timer counts up, and step 1 looks
  // at both.
  w->timeout = sec2frm(15.0f);
  if (env().with_resources) {
    load_sprset(kSprsetSelect);
    load_aetset(kAetsetSelect);
  }
  const int scene = eval_lang_aetname(is_config_superdeluxe() ? 0x4000C : 0x40009);
  set_handle(w->aeth, scene, "warn", 3, false);
  w->aeth.marker("sta_s", "sta_e");
  set_handle(w->aeth_sensor, scene, "sencer", 3, true);
  set_handle(w->aeth_seatbelt, scene, "seat", 3, true);
}

// Step 0 plays the intro, 1 holds the warning, 2 starts the outro, 3 waits for it and tells the
// sequence, and 4 lets the task close. The sensors are read after the switch, so step 1 judges the
// readings of the previous run.
void ctrl_game_warning_work(GMSB_Warning* w) {
  --w->timeout;
  ++w->timer;
  // Checking starts after one second or when the intro ends, whichever comes first. The step limit
  // keeps this line from turning it back on once step 2 has switched it off.
  if (w->timer > sec2frm(1.0f) && w->step < 2) w->check_flag = true;
  switch (w->step) {
    case 0:
      if (!w->aeth.is_finished()) break;
      w->aeth.marker("neu_s", "neu_e");
      w->aeth.set_loop(true);
      w->check_flag = true;
      w->step = 1;
      break;
    case 1:
      // The three-second minimum lies well past the start of checking, so two false flags here are
      // real readings and not the initial zeros. A seat that stays wrong holds the screen until
      // the timeout ends it anyway.
      if ((w->timer > sec2frm(3.0f) && !w->seatbelt && !w->sensor) || w->timeout <= 0) w->step = 2;
      break;
    case 2:
      w->check_flag = w->seatbelt = w->sensor = false;
      w->aeth.marker("end_s", "end_e");
      w->aeth.set_loop(false);
      w->step = 3;
      break;
    case 3:
      if (!w->aeth.is_finished()) break;
      env().progress_game_sequence(GAME_MODE_WARNING);
      // Leaving step 3 at once makes the sequence call happen a single time.
      w->step = 4;
      break;
    default:
      break;
  }
  if (w->check_flag) {
    const bool sensor = env().is_cabinet_sensor_respond(false);
    // The seatbelt flag has the opposite sense of the call: true means not fastened, so the notice
    // is to be shown.
    const bool open = !env().is_cabinet_seatbelt_fastened();
    // Rewinds on the change from false to true only, so the notice starts at its first frame;
    // rewinding while it stays on would freeze it there.
    if (sensor && !w->sensor_last) w->aeth_sensor.set_frame(0);
    if (open && !w->belt_last) w->aeth_seatbelt.set_frame(0);
    w->sensor = sensor;
    w->seatbelt = open;
    w->sensor_last = sensor;
    w->belt_last = open;
  } else {
    // Forgetting the last readings as well makes a notice count as new when checking starts.
    w->sensor = w->seatbelt = w->sensor_last = w->belt_last = false;
  }
  w->aeth.ctrl();
  w->aeth_sensor.ctrl();
  w->aeth_seatbelt.ctrl();
}

void dest_game_warning_work(GMSB_Warning* w) {
  w->aeth.dest();
  w->aeth_seatbelt.dest();
  w->aeth_sensor.dest();
  if (env().with_resources) {
    free_sprset(kSprsetSelect);
    free_aetset(kAetsetSelect);
  }
}

void start_game_warning() {
  using T = ScreenTask<GMSB_Warning, init_game_warning_work, ctrl_game_warning_work, dest_game_warning_work,
                       disp_game_warning_work, game_warning_done>;
  warning_task = T::open("GSWA", TASK_PRIO_06);
}

// ---- Entry wait.

void init_entry_wait_work(GMSB_EntryWait* w) {
  continue_music_stream(ADX_KZR_SELECTOR);
  w->timer = sec2frm(15.0f);
  if (env().with_resources) {
    load_sprset(kSprsetSelect);
    load_aetset(kAetsetSelect);
  }
  const int scene = eval_lang_aetname(0x40001);
  set_handle(w->aeth, scene, "wait_mode", 3, false);
  // Three ways in. With a game already selected, text 1 is shown over the 15-second countdown. If
  // the partner already reports both bits there is nothing to count down for: text 2 or 3 is
  // picked, and mode 4 holds it for one second. Otherwise text 0 is shown with the countdown.
  if (env().is_game_selected()) {
    w->text = 1;
  } else if (env().is_comm_stat_others(0x10) && env().is_comm_stat_others(0x8000)) {
    w->text = env().is_comm_game_acceptable() ? 2 : 3;
    w->timer = sec2frm(1.0f);
    w->mode = 4;
  }
  set_handle(w->aeth_text, scene, kWaitText[w->text], 3, true);
  w->aeth_text.marker("sta_s", "sta_e", "neu_s", "neu_e");
  set_handle(w->aeth_cloud, scene, "kumo", 3, true);
  env().request_sound_voice(get_voice_code("U01C028"));
}

// Modes 0 to 2 bring in and run the countdown, 3 picks the closing text, 4 is the short hold
// without digits, and 10 waits for the text to end.
void ctrl_entry_wait_work(GMSB_EntryWait* w) {
  ++w->counter;
  const int scene = eval_lang_aetname(0x40001);
  switch (w->mode) {
    case 0:
      set_handle(w->aeth_time, scene, "count", 3, false);
      w->aeth_time.marker("sta_s", "sta_e");
      w->mode = 1;
      break;
    case 1:
    case 2: {
      // When the digits' intro ends, mode 1 runs on into the code of mode 2 in the same frame. The
      // 15 seconds do not run during the intro.
      if (w->mode == 1) {
        if (!w->aeth_time.is_finished()) break;
        w->aeth_time.marker("neu_s", "neu_e");
        w->aeth_time.set_loop(true);
        w->mode = 2;
      }
      // The values before and after the step are both needed, since the tick is found by comparing
      // them.
      const int before = w->timer;
      w->timer = std::max(0, w->timer - 1);
      if (gs_countdown_tick(before, w->timer)) env().request_sound(65551);
      // The partner's bit ends the wait early; the closing animation starts in the next run.
      if (env().is_comm_stat_others(0x10) || w->timer == 0) w->mode = 3;
      break;
    }
    case 3:
      w->aeth_time.marker("end_s", "end_e");
      w->aeth_time.set_loop(false);
      // Text 1 has a single closing pair. Text 0 closes as a team or alone, depending on whether
      // the partner is acceptable now, not when the screen opened.
      entry_wait_leave(w, w->text == 1 ? "end_s" : env().is_comm_game_acceptable() ? "team_end_s" : "one_end_s",
                       w->text == 1 ? "end_e" : env().is_comm_game_acceptable() ? "team_end_e" : "one_end_e");
      break;
    case 4:
      w->timer = std::max(0, w->timer - 1);
      if (w->timer == 0) entry_wait_leave(w, "end_s", "end_e");
      break;
    case 10:
      // The done test keeps a further call from advancing the sequence twice.
      if (w->aeth_text.is_finished() && !w->done) {
        env().progress_game_sequence(GAME_MODE_ENTRY_WAIT);
        w->done = true;
      }
      break;
    default:
      break;
  }
  w->aeth.ctrl();
  w->aeth_cloud.ctrl();
  w->aeth_text.ctrl();
  w->aeth_time.ctrl();
}

void dest_entry_wait_work(GMSB_EntryWait* w) {
  w->aeth.dest();
  w->aeth_cloud.dest();
  w->aeth_text.dest();
  w->aeth_time.dest();
  if (env().with_resources) {
    free_sprset(kSprsetSelect);
    free_aetset(kAetsetSelect);
  }
}

void start_entry_wait() {
  using T = ScreenTask<GMSB_EntryWait, init_entry_wait_work, ctrl_entry_wait_work, dest_entry_wait_work,
                       disp_entry_wait_work, entry_wait_done>;
  entry_wait_task = T::open("GSEW", TASK_PRIO_06);
}

// ---- Loading.

void start_show_game_loading() {
  using T = ScreenTask<GMSB_GameLoading, init_loading, ctrl_loading, dest_loading, disp_loading, loading_done>;
  loading_task = T::open("GSLD", TASK_PRIO_06);
}
void endup_show_game_loading() { close_if_open(loading_task); }

// ---- Start banner.

void start_show_gamestart() {
  using T = ScreenTask<GMSB_GameStart, init_gamestart, ctrl_gamestart, dest_gamestart, disp_gamestart,
                       gamestart_done>;
  gamestart_task = T::open("GSGS", TASK_PRIO_06);
}
// Finished once the banner's task is gone.
bool is_show_gamestart_finished() { return !is_task_active(gamestart_task); }

// ---- Game over.

void init_show_gameover_work(GMSB_GameOver* w) {
  // Read once and kept, so the scene, sounds and later stream request agree even if the answer
  // changes while the screen is up.
  w->clear_all = env().is_game_clear_all();
  if (w->clear_all) {
    request_stream_oneshot(ADX_KZR_THE_END);
    request_sound_force(65807);
  } else {
    request_stream_oneshot(ADX_KZR_GAMEOVER);
    request_sound_force(65718);
  }
  set_handle(w->aeth, w->clear_all ? 0x20018 : 0x20005, nullptr, 10, false);
}

void ctrl_show_gameover_work(GMSB_GameOver* w) {
  ++w->timer;
  w->aeth.ctrl();
  // 5.08 * 60 is 304.8, cut to 304. The timer passes each value once, so the equality test repeats
  // the request a single time, in the 304th run.
  if (w->clear_all && w->timer == int(5.08f * 60.0f)) request_stream_oneshot(ADX_KZR_THE_END);
  set_common_alpha(0);
  // Both the animation and the cabinet's exit wait must be over. The task stays open afterwards
  // until endup_show_gameover closes it.
  if (w->aeth.is_finished() && !env().is_smcp_cabinet_exit_wait()) {
    env().progress_game_sequence(GAME_MODE_OVER);
    w->step = 1;
  }
}

void start_show_gameover() {
  using T = ScreenTask<GMSB_GameOver, init_show_gameover_work, ctrl_show_gameover_work, dest_gameover,
                       disp_gameover, gameover_done>;
  gameover_task = T::open("GSGO", TASK_PRIO_06);
}
void endup_show_gameover() { close_if_open(gameover_task); }

// ---- Stage clear.

void start_show_stage_clear() {
  using T = ScreenTask<GMSB_StageClear, init_stage_clear, ctrl_stage_clear, dest_stage_clear,
                       disp_stage_clear, stage_clear_done>;
  stage_clear_task = T::open("GSSC", TASK_PRIO_06);
}
void endup_show_stage_clear() { close_if_open(stage_clear_task); }

// ---- Password.

void init_show_password_work(GMSB_ShowPassword* w) { w->timer = sec2frm(5.0f); }
void ctrl_show_password_work(GMSB_ShowPassword* w) {
  if (w->done) return;
  // From 300, the 300th call brings the timer to 0 and tells the sequence; done then blocks later
  // calls.
  if (--w->timer > 0) return;
  env().progress_game_sequence(GAME_MODE_PASSWORD);
  w->done = true;
}
void start_show_password() {
  using T = ScreenTask<GMSB_ShowPassword, init_show_password_work, ctrl_show_password_work, dest_password,
                       disp_password, password_done>;
  password_task = T::open("SPWD", TASK_PRIO_06);
}
void endup_show_password() { close_if_open(password_task); }

