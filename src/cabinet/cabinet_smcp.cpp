// The cabinet task's sequencing of the large cabinet's motion simulator. It
// runs in place of the seat while the task holds a simulator client: it takes
// the simulator through enter, start and driving around play, stops it on a
// motion-stop report or a suspension, and brings it home at the game's exit.
#include <cstdlib>
#include <cstring>

#include "cabinet/cabinet.h"
#include "cabinet/network.h"
#include "cabinet/seat.h"
#include "cabinet/smcp.h"
#include "core/config.h"
#include "core/main.h"
#include "core/task.h"

namespace {

constexpr int kRepeat = 900;     // frames before a command is asked again
constexpr int kExitWait = 120;   // frames the game over waits after the exit
// Message 11 stays up this many frames in state 3 before enter_game is first asked.
constexpr int kStartMessage = 120;
constexpr int kRecoverMessage = 180;

// is_seatbelt() is true while the belt is open, so the sense is turned round here. The suspension
// test below reads it directly, as a cause to stop.
bool belt_fastened(const Smcp* c) { return !c->is_seatbelt(); }

// Sensor (1) or belt (2) during driving stops the simulator; message 11
// shows for 180 frames once the cause has gone.
void ctrl_cabinet_suspend_smcp(CabinetWork* w, const Smcp* c) {
  // The sensor is tested first, so when both react the cause is 1 and the sensor message and count
  // are used.
  int cause = 0;
  if ((w->check_mode & CABINET_CHECK_SENSOR_SUSPEND) && c->is_sensor_detection()) cause = 1;
  else if ((w->check_mode & CABINET_CHECK_BELT_STOP) && c->is_seatbelt()) cause = 2;
  switch (w->suspend_stat) {
    case 0:
      // A suspension can begin only in state 5. While suspend_stat is not 0, ctrl_cabinet_smcp
      // stops calling enable_driving, and that is how the suspension takes hold.
      if (!cause || w->smcp_stat != 5) break;
      w->suspend_factor = cause;
      w->suspend_stat = 1;
      if (cause == 1) {
        set_cabinet_message(w, 1, 180);
        cabinet_env().countup_sensor_stop();
      } else {
        set_cabinet_message(w, 7);
      }
      break;
    case 1:
      if (cause) break;
      set_cabinet_message(w, 11);
      w->suspend_timer = kRecoverMessage;
      w->suspend_stat = 2;
      break;
    case 2:
      // A cause that returns during the 180 frames sends this back to 0. The next frame then
      // begins a new suspension with its own message, provided the state is still 5.
      if (cause) {
        w->suspend_stat = 0;
        break;
      }
      if (--w->suspend_timer > 0) break;
      set_cabinet_message(w, 16);
      w->suspend_stat = w->suspend_factor = 0;
      break;
    default: w->suspend_stat = 0; break;
  }
}

void ctrl_cabinet_message_smcp(CabinetWork* w, const Smcp* c) {
  // Message 15 is asked for only with the simulator at its initial position. It is ended further
  // down once the belt opens or the check mode bit goes.
  if ((w->check_mode & CABINET_CHECK_UNFASTEN_MSG) && c->is_pos_initial() && belt_fastened(c)) w->message_req = 15;
  take_cabinet_message_request(w);
  switch (w->message) {
    case 1:
      if (w->message_timer >= w->message_duration) set_cabinet_message(w, 2);
      break;
    case 8:
    case 10:
      // Messages 8 and 10 stay up until this flag arrives. The flag is cleared here so that one
      // request ends one message and cannot end a later stop.
      if (w->flag & CF_CLEAR_EMERGENCY) {
        set_cabinet_message(w, 16);
        w->flag &= ~CF_CLEAR_EMERGENCY;
      }
      break;
    case 15:
      if (!(w->check_mode & CABINET_CHECK_UNFASTEN_MSG) || !belt_fastened(c)) set_cabinet_message(w, 16);
      break;
    default: break;
  }
  tick_cabinet_message(w);
}

// Enters a state from its start. The cleared wait matters as much as the step: ask_until sends its
// command at once only when smcp_wait is 0.
void go(CabinetWork* w, int stat) {
  w->smcp_stat = stat;
  w->smcp_step = 0;
  w->smcp_wait = 0;
}

// Asks for a command at once and again every 900 frames until done() holds.
template <typename Done>
bool ask_until(CabinetWork* w, Smcp* c, void (Smcp::*cmd)(), Done done) {
  // Testing done() before sending means no command goes out for a condition that already holds.
  // Clearing the wait lets the next step's command go at once instead of sitting out the rest of
  // this one's 900 frames.
  if (done()) {
    w->smcp_wait = 0;
    return true;
  }
  if (w->smcp_wait <= 0) {
    (c->*cmd)();
    w->smcp_wait = kRepeat;
  } else {
    --w->smcp_wait;
  }
  return false;
}

}  // namespace

// Gives the client only if the variable is exactly "1" and the simulator is enabled or the cabinet
// is a super deluxe; otherwise null.
Smcp* smcp_sequence_client() {
  const char* e = std::getenv("KZR_SMCP_SEQUENCE");
  if (!e || std::strcmp(e, "1") != 0 || !(is_smcp_enable() || is_config_superdeluxe())) return nullptr;
  return get_smcp();
}

// w->smcp only says whether the task drives the simulator. The client itself comes from the
// environment's hook on every call, so callers must handle null.
Smcp* cabinet_smcp(const CabinetWork* w) {
  if (!w->smcp || !cabinet_env().smcp_client) return nullptr;
  return cabinet_env().smcp_client();
}

// Runs one frame of the sequence: 0 waits for the initial position, 1 for an enter request, 2 for
// play to become active, 3 starts up, 5 drives, 6 holds a motion stop, 7 ends play and 8 exits.
void ctrl_cabinet_smcp(CabinetWork* w, Smcp* c) {
  const bool active = (w->flag & CF_ACTIVE) != 0;
  w->smcp_stat_last = w->smcp_stat;
  // This comes before the switch, so state 6 acts in the same frame as the report. State 6 is left
  // out because entering it again every frame would reset its step and repeat message 8; state 8
  // is left out so that an exit is not cut short.
  if (c->is_motion_stop() && w->smcp_stat != 6 && w->smcp_stat != 8 && w->smcp_stat != 0) go(w, 6);
  switch (w->smcp_stat) {
    case 0:
      if (c->is_pos_initial() && c->is_normal()) go(w, 1);
      break;
    case 1:
      // Only state 1 reads the request, so one made earlier, for instance in state 0, waits until
      // the simulator is home.
      if (w->smcp_stat_req == 2) {
        w->smcp_stat_req = 0;
        go(w, 2);
      }
      break;
    case 2:
      if (active) go(w, 3);
      break;
    case 3:
      switch (w->smcp_step) {
        case 0:
          set_cabinet_message(w, 11);
          w->smcp_wait = kStartMessage;
          w->smcp_step = 1;
          break;
        case 1:
          // The wait starts at 120 and is lowered before the test, so the 120th frame in this step
          // moves on.
          if (--w->smcp_wait > 0) break;
          set_cabinet_message(w, 16);
          w->smcp_step = 2;
          break;
        case 2:
          if (ask_until(w, c, &Smcp::enter_game, [c] { return c->is_pos_neutral(); })) w->smcp_step = 3;
          break;
        case 3:
          if (ask_until(w, c, &Smcp::start_game, [c] { return c->is_driving(); })) go(w, 5);
          break;
      }
      break;
    case 5:
      // The end of play passes through 7 back to 2, not to 1, so the next play starts without a
      // new enter request.
      if (!active) {
        go(w, 7);
        break;
      }
      if (w->suspend_stat == 0) c->enable_driving();
      break;
    case 6:
      // Asked once each, so the game's clear_emergency ends them.
      if (w->smcp_step == 0) {
        set_cabinet_message(w, 8);
        w->smcp_step = 1;
      } else if (w->smcp_step == 1 && c->is_pos_initial()) {
        set_cabinet_message(w, 10);
        w->smcp_step = 2;
      }
      break;
    case 7:
      c->stop_game();
      go(w, 2);
      break;
    case 8:
      // Set again on every frame of the exit, so the countdown below begins only once the
      // simulator is home and the state has changed.
      w->smcp_exit_wait = kExitWait;
      if (w->smcp_step == 0) {
        // exit_game must wait until driving has ended, so stop_game is asked on each frame until
        // is_driving() is false.
        if (c->is_driving()) {
          c->stop_game();
          break;
        }
        c->exit_game();
        set_cabinet_message(w, 16);
        w->smcp_step = 1;
      } else if (c->is_pos_initial()) {
        go(w, 1);
      }
      break;
    default: go(w, 0); break;
  }
  if (w->smcp_stat != 8 && w->smcp_exit_wait > 0) --w->smcp_exit_wait;
  // Runs after the switch so that it judges the state this frame ended in.
  ctrl_cabinet_suspend_smcp(w, c);
  ctrl_cabinet_message_smcp(w, c);
}

namespace {

// Null when the task is not running or drives no simulator. A non-null result also proves that
// get_cabinet_work() is not null, which the calls below rely on.
Smcp* held() {
  CabinetWork* w = get_cabinet_work();
  return w ? cabinet_smcp(w) : nullptr;
}

}  // namespace

void smcp_cabinet_enter_game() {
  if (held()) get_cabinet_work()->smcp_stat_req = 2;
}
void smcp_cabinet_start_game() {
  if (held()) get_cabinet_work()->smcp_stat_req = 4;
}
void smcp_cabinet_enable_driving() {
  if (Smcp* c = held()) c->enable_driving();
}
void smcp_cabinet_stop_game() {
  if (Smcp* c = held()) c->stop_game();
}
void smcp_cabinet_exit_game() {
  if (!held()) return;
  CabinetWork* w = get_cabinet_work();
  // An exit already under way is not restarted, and state 1 is already home.
  if (w->smcp_stat != 8 && w->smcp_stat != 1) go(w, 8);
}
bool is_smcp_cabinet_exit_wait() {
  return held() && get_cabinet_work()->smcp_exit_wait > 0;
}
