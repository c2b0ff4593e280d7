/*
 * Runs the moving seat as a task, deciding in each frame whether the seat may move, what the motor
 * does and which message the player sees. ctrl_cabinet takes in the motor's reply, refreshes
 * position and switch flags, picks a stop if one is due, advances the current mode, then handles
 * suspension, messages and alarms and finally sets or clears the release output. The state lives
 * in the task's CabinetWork; most public controls just change its flags or requests, which the
 * next pass acts on. Hardware and game calls go through a replaceable CabinetEnv table. When a
 * simulator client exists, it takes the place of this whole sequence.
 */
#include "cabinet/cabinet.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "cabinet/seat.h"
#include "cabinet/smcp.h"
#include "core/config.h"
#include "core/debug.h"
#include "core/main.h"
#include "core/printer.h"
#include "core/system.h"
#include "core/task.h"
#include "io/bookkeep.h"
#include "io/credit.h"
#include "io/io.h"
#include "io/io_serial.h"
#include "io/switch.h"
#include "mode/mode.h"
#include "render/aetctrl.h"
#include "render/print.h"
#include "core/screen.h"
#include "render/sprite.h"
#include "sound/sound.h"

namespace {

bool running() { return is_task_active_tid(TID_CABINET); }

const tag_SwData* jvs_view(int port) { return get_switch_jvs(port); }
u32 power_on() { return get_power_on_timer(); }
bool deposit() { return is_credit_deposit(0); }
void sound(int code) { request_sound(code); }
constexpr int kMessageLayout = 0x20019;
void layouts(bool load) {
  // The upper half of the layout id is its set number: 0x20019 >> 16 is 2. Loading or freeing that
  // set yields the sprite set that goes with it, and a negative result means there is none to
  // handle.
  const int set = kMessageLayout >> 16;
  const int spr = load ? load_aetset(set) : free_aetset(set);
  if (spr < 0) return;
  if (load) load_sprset(spr);
  else free_sprset(spr);
}

// The initialiser is positional, so its order has to follow the members of CabinetEnv.
const CabinetEnv kDefaultEnv = {
    jvs_view, io_set_output, io_clr_output, send_serial, recv_serial, get_recv_serial_size,
    get_serial_sent, power_on, get_main_mode, deposit, is_config_cabinet_moving, is_config_superdeluxe,
    set_io_error, countup_bookkeep_emergency, countup_bookkeep_sensor_stop, countup_bookkeep_sensor_respond,
    sound, layouts, smcp_sequence_client,
};
// Not null at any time, as set_cabinet_env turns null into the default table; cabinet_env relies
// on this.
const CabinetEnv* env_ptr = &kDefaultEnv;

constexpr u32 kReleaseOutput = 0x20;

// The index is the message number used throughout this code, 0 to 15; a request for 16 means no
// message. The frame and the text position are chosen from the line count of these English texts,
// so a translation needs the same number of lines.
const char* const kMesE[kSeatMessages] = {
    "Sensor is reacting.\nThe seat will not move\nuntil the obstacle are removed.",
    "The Sensor reacted.\nLocking seat.",
    "Sensor is reacting. The seat is locked.",
    "Please fasten your seat belt.\nThe seat will not move\nuntil the seat belt is fastened.",
    "Please fasten your seat belt.\nMoving seat to mid-position.",
    "Please fasten your seat belt.\nLocking seat.",
    "Please fasten your seat belt.\nThe seat is locked.",
    "The seat belt is unfastened.\nLocking seat.",
    "MOTION-STOP button was pressed.\nMoving seat to mid-position.",
    "MOTION-STOP button was pressed.\nLocking seat.",
    "MOTION-STOP button was pressed.\nThe seat will not move.",
    "Unlocking seat.",
    "Locking seat.",
    "The seat is locking.",
    "Moving seat to mid-position.",
    "Please unfasten your seat belt.",
};
// Placeholder: the Japanese texts not known yet are the English ones. The
// printer reads EUC-JP: 11 "Unlocking seat.", 15 "Please unfasten your seat belt.".
const char* const kMesJ[kSeatMessages] = {
    kMesE[0], kMesE[1], kMesE[2], kMesE[3], kMesE[4], kMesE[5], kMesE[6], kMesE[7], kMesE[8], kMesE[9], kMesE[10],
    "\245\267\241\274\245\310\244\316\245\355\245\303\245\257\244\362\262\362\275\374\244\267\244\336\244\271\241\243",
    kMesE[12], kMesE[13], kMesE[14],
    "\245\267\241\274\245\310\245\331\245\353\245\310\244\362\244\317\244\272\244\267\244\306\244\257\244\300\244\265\244\244\241\243",
};

CabinetWork* work() { return static_cast<CabinetWork*>(get_task_work(TID_CABINET)); }

// A port without data reads as a switch that is off.
bool sw_now(const tag_SwData* s, u32 bit) { return s && (s->now & bit); }

// The seat's status goes to the log when it changes: a line every frame
// would bury the game's own traces.
void log_status_line(CabinetWork* w) {
  const u32 l = w->flag;
  // Same size as the stored line, so a long text is cut at the same place in both and the
  // comparison holds.
  char line[sizeof w->status_line];
  std::snprintf(line, sizeof line,
                "[%02x,%02x-%02x,%02x] V:%02x P:%02x G:%5.2f [%02x-%02x] S:%2d B:%d,%d,%d A:%d(%02x)%s M:%04x "
                "(%s,%s,%s,%s)\n",
                w->volume_lmax, w->volume_llmt, w->volume_rlmt, w->volume_rmax, w->volume, w->position,
                double(w->gradient), w->lofs_limit, w->rofs_limit, w->volume_speed, (l & CF_RELEASE) ? 0 : 1,
                w->suspend_locking, w->overshoot_brake, (l & CF_ADJUST) ? 1 : 0, w->position_adjust,
                w->adjust_exec ? "o" : "x", u16(w->mon_pos), (l & CF_LIMIT_L) ? "llmt" : "",
                (l & CF_LIMIT_R) ? "rlmt" : "", w->volume >= w->volume_lmax ? "LMAX" : "",
                w->volume <= w->volume_rmax ? "RMAX" : "");
  if (std::strcmp(line, w->status_line) == 0) return;
  std::memcpy(w->status_line, line, sizeof line);
  log_tracef(1, "%s", line);
}

// Must run once per frame before any mode: it counts timers down, derives speed and gradient from
// the volume reading, and rebuilds the switch flags that the later steps test.
void check_cabinet_condition(CabinetWork* w) {
  const CabinetEnv& env = cabinet_env();
  if (w->servo_switch_intvl > 0) --w->servo_switch_intvl;
  if (w->locking_wait > 0) --w->locking_wait;
  w->position_last = w->position;
  const tag_SwData* p0 = env.switch_jvs(0);
  const tag_SwData* p1 = env.switch_jvs(1);
  w->volume_last = w->volume;
  // The reading is one byte, 0 to 255. Without port data the old value stays, which makes the
  // speed 0.
  w->volume = p0 ? u16(p0->volume[2] & 0xFF) : w->volume;
  w->volume_speed = i16(int(w->volume) - int(w->volume_last));
  if (++w->volume_intvl >= sec2frm(0.25f)) {
    w->volume_intvl = 0;
    w->volume_intvl_speed = i16(int(w->volume) - int(w->volume_intvl_last));
    w->volume_intvl_last = w->volume;
  }
  // Holds the fastest recent speed, with its sign, for five seconds. An equal or faster one
  // restarts the hold: after -6, a speed of 4 lets the timer run on while 6 replaces the value.
  if (std::abs(w->volume_speed) >= std::abs(w->volume_speed_max)) {
    w->volume_speed_max = w->volume_speed;
    w->volume_speed_max_timer = i16(sec2frm(5));
  } else if (w->volume_speed_max_timer > 0 && --w->volume_speed_max_timer == 0) {
    w->volume_speed_max = 0;
  }
  const float v = w->volume, c = w->center;
  // The gradient is the share of the way from the centre to the limit, the overshoot the share
  // from the limit to the outer end. With centre 128, volume_rlmt 28 and volume_rmax 8, a volume
  // of 78 gives gradient -50 / -100 = 0.5, and 18 gives overshoot -10 / -20 = 0.5. The comparisons
  // below also keep the divisors from being 0.
  float g = 0, o = 0;
  if (w->volume < w->center) {
    if (w->volume_rlmt < w->center) g = (v - c) / (float(w->volume_rlmt) - c);
    if (w->volume_rmax < w->volume_rlmt && w->volume < w->volume_rlmt)
      o = (v - w->volume_rlmt) / (float(w->volume_rmax) - w->volume_rlmt);
  } else {
    // The left side counts negative: the motor law turns a positive demand
    // to the right.
    if (w->center < w->volume_llmt) g = -(v - c) / (float(w->volume_llmt) - c);
    if (w->volume_llmt < w->volume_lmax && w->volume > w->volume_llmt)
      o = -(v - w->volume_llmt) / (float(w->volume_lmax) - w->volume_llmt);
  }
  // Past a limit the gradient stays at 1 or -1, and the overshoot tells how far the seat has gone.
  w->volume_gradient = g < -1 ? -1 : g > 1 ? 1 : g;
  w->volume_overshoot = o < -1 ? -1 : o > 1 ? 1 : o;
  w->volume_ave_hist[w->volume_ave_index] = i16(w->volume);
  w->volume_ave_index = (w->volume_ave_index + 1) % 64;
  // Until 64 samples exist the average covers just those taken, so empty slots do not pull it
  // towards 0.
  if (w->volume_ave_count < 64) ++w->volume_ave_count;
  float sum = 0;
  for (int i = 0; i < w->volume_ave_count; ++i) sum += w->volume_ave_hist[i];
  w->volume_ave = sum / float(w->volume_ave_count);

  // These bits mirror the present inputs and are rebuilt from nothing; the other flags carry over
  // from the last frame.
  u32 f = w->flag & ~(CF_LIMIT_L | CF_LIMIT_R | CF_SEATBELT | CF_SENSORS | CF_CENTER);
  if (sw_now(p0, 1u << 13)) f |= CF_LIMIT_R;
  if (sw_now(p0, 1u << 14)) f |= CF_LIMIT_L;
  // Before the limit check has finished the stored limits are not final, so until then only the
  // limit switches count.
  if (w->flag & CF_INITIALIZED) {
    if (w->volume <= w->volume_rlmt) f |= CF_LIMIT_R;
    if (w->volume >= w->volume_llmt) f |= CF_LIMIT_L;
  }
  if (sw_now(p0, 1u << 11)) f |= CF_SEATBELT;
  if (sw_now(p1, 1u << 15)) f |= CF_CENTER;
  // Same order as kBits and sensor_timer, which the loop below indexes together.
  const bool s[4] = {sw_now(p1, 1u << 12), sw_now(p1, 1u << 11), sw_now(p1, 1u << 13), sw_now(p1, 1u << 14)};
  static const u32 kBits[4] = {CF_SENSOR_L, CF_SENSOR_R, CF_SENSOR_F, CF_SENSOR_B};
  bool any_long = false, any = false;
  for (int i = 0; i < 4; ++i) {
    if (s[i]) {
      f |= kBits[i];
      any = true;
      if (w->sensor_timer[i] < 255) ++w->sensor_timer[i];
      // A sensor has to stay on for more than an eighth of a second before it counts as a
      // response, though its own bit is set at once. The timer stops at 255 so that it cannot
      // wrap.
      if (w->sensor_timer[i] > sec2frm(0.125f)) any_long = true;
    } else {
      w->sensor_timer[i] = 0;
    }
  }
  // Counted when the flag goes up, so one long obstruction is one response. The flag then stays
  // until all four sensors are off, even if a different sensor takes over.
  if (any_long && !(f & CF_SENSOR_LRFB)) {
    f |= CF_SENSOR_LRFB;
    if (w->check_mode & CABINET_CHECK_BOOKKEEP) env.countup_sensor_respond();
  }
  if (!any) f &= ~CF_SENSOR_LRFB;
  // A button press latches the emergency until the emergency mode's last step clears it. With the
  // check off the flag is dropped in each frame, including one raised by set_cabinet_emergency.
  if (w->check_mode & CABINET_CHECK_MOTION_STOP) {
    if (p0 && (p0->trg & (1u << 12))) f |= CF_EMERGENCY;
  } else {
    f &= ~CF_EMERGENCY;
  }
  w->flag = f;
  // More than ten seconds counted while send_timer is not 0 means the motor does not answer;
  // ctrl_cabinet turns the flag into an error.
  if (w->send_timer != 0 && ++w->notresponse_timer > sec2frm(10)) w->flag |= CF_COMM_ERROR;
  if (w->flag & CF_ACTIVE) log_status_line(w);
  // Cleared after the log line, which still shows the adjustment of the previous pass.
  w->adjust_exec = false;
}

// Loading in init_cabinet and freeing in dest_cabinet both depend on this answer, so CF_ENABLE and
// smcp must not change in between, or the layouts are loaded and freed unevenly.
bool shows_messages(const CabinetWork* w) { return (w->flag & CF_ENABLE) || w->smcp; }

bool released(const CabinetWork* w) { return (w->flag & CF_RELEASE) != 0; }
bool belt(const CabinetWork* w) { return (w->flag & CF_SEATBELT) != 0; }

// Locks a released seat for a while because of a sensor (factor 1) or an open belt (factor 2).
// States: 0 idle, 1 announce, 2 wait for the sensor, 3 wait on the belt check, 4 and 5 show the
// unlocking message, 6 finish. suspend_locking is true from state 1 until state 6, so the seat
// stays locked while the unlocking message is shown.
void ctrl_cabinet_suspend(CabinetWork* w) {
  int cause = 0;
  if ((w->check_mode & CABINET_CHECK_SENSOR_SUSPEND) && released(w) && (w->flag & CF_SENSOR_LRFB)) cause = 1;
  // Tested second so that an open belt wins over a sensor.
  if ((w->check_mode & CABINET_CHECK_BELT_SUSPEND) && released(w) && !belt(w)) cause = 2;
  // True for one pass, the one that runs state 6. The emergency mode runs earlier in the frame and
  // so sees it in the next.
  w->suspend_recovered = false;
  // A belt opened during a sensor suspension starts over: state 0 takes the new factor in this
  // same call and falls through to the announcement.
  if (cause == 2 && w->suspend_stat != 0 && w->suspend_factor == 1) w->suspend_stat = 0;
  // While recovering, a new cause starts the suspension again.
  if ((w->suspend_stat == 4 || w->suspend_stat == 5) && cause) {
    w->suspend_factor = cause;
    w->suspend_stat = 1;
    return;
  }
  switch (w->suspend_stat) {
    case 0:
      if (!cause) break;
      w->suspend_factor = cause;
      w->suspend_stat = 1;
      [[fallthrough]];
    case 1:
      if (w->suspend_factor == 1) {
        // The stop is counted and message 1 shown only if the seat was free until now. When a
        // recovery is broken off it is still locked, so message 2 comes at once.
        if (released(w) && !w->suspend_locking) {
          set_cabinet_message(w, 1, 180);
          cabinet_env().countup_sensor_stop();
        } else {
          set_cabinet_message(w, 2);
        }
        w->suspend_timer = 180;
        w->suspend_stat = 2;
      } else {
        set_cabinet_message(w, 7);
        w->suspend_stat = 3;
      }
      w->suspend_locking = true;
      break;
    case 2:
      w->suspend_locking = true;
      if (w->suspend_timer > 0) --w->suspend_timer;
      // The lock lasts at least 180 frames and then for as long as the sensor is the cause.
      if (w->suspend_timer <= 0 && cause != 1) w->suspend_stat = 4;
      break;
    case 3:
      w->suspend_locking = true;
      // Fastening the belt does not end this state; taking away the belt check does. An active
      // seat then recovers with the unlocking message, an inactive one finishes without it.
      if (w->check_mode & CABINET_CHECK_BELT_SUSPEND) break;
      if (w->flag & CF_ACTIVE) {
        w->stat = 1;
        w->suspend_stat = 4;
      } else {
        w->suspend_stat = 6;
      }
      break;
    case 4:
      w->suspend_stat = 5;
      w->suspend_timer = 0;
      if (released(w)) {
        set_cabinet_message(w, 11);
        w->suspend_timer = 180;
      }
      break;
    case 5:
      if (w->suspend_timer > 0) --w->suspend_timer;
      else w->suspend_stat = 6;
      break;
    case 6:
      w->suspend_recovered = true;
      w->suspend_locking = false;
      set_cabinet_message(w, 16);
      w->suspend_stat = 0;
      break;
    default: w->suspend_stat = 0; break;
  }
}

// Brings the seat to mid-position and locks it, for the motion-stop button (stop_mode 1) or an
// open belt (stop_mode 3). Step 0 counts, 10 branches, 11 moves, 20 waits, 30 handles a seat that
// is already locked, 40 waits for the belt, 50 waits for the clear request, and 100 leaves.
void ctrl_cabinet_emergency(CabinetWork* w) {
  if ((w->flag & CF_MODE_CHANGED)) w->step = 0;
  // The button outranks the belt: pressed during a belt stop, it starts the sequence again, is
  // counted, and then needs an explicit clear.
  if (w->stop_mode == 3 && (w->check_mode & CABINET_CHECK_MOTION_STOP) && (w->flag & CF_EMERGENCY)) {
    w->stop_mode = 1;
    w->step = 0;
  }
  // The steps and the motor pause during a suspension, but ctrl_cabinet keeps counting wait and
  // timeout down.
  if (w->suspend_stat != 0) return;
  const bool mstop = w->stop_mode == 1;
  bool centred = false;
  if (w->step >= 1 && released(w)) {
    w->gradient = 0.0f;
    centred = adjust_motor_position(w, 2, 0.2f);
    send_motor_position(w);
    // A belt stop ends early, without locking, when the belt is fastened and a suspension has just
    // recovered.
    if (!mstop && belt(w) && w->suspend_recovered) w->step = 100;
  }
  switch (w->step) {
    case 0:
      if (mstop) cabinet_env().countup_emergency();
      // A clear request left over from earlier would otherwise end step 50 at once.
      w->flag &= ~CF_CLEAR_EMERGENCY;
      w->step = 10;
      break;
    case 10:
      if (!released(w)) {
        set_cabinet_message(w, 16);
        w->step = 30;
        break;
      }
      reset_motor_adjust(w);
      w->timeout = sec2frm(30);
      w->step = 11;
      break;
    case 11:
      set_cabinet_message(w, mstop ? 8 : belt(w) ? 14 : 4);
      // After 30 seconds the sequence goes on even if the centre was not reached, so a stuck seat
      // still gets locked.
      if (centred || w->timeout <= 0) {
        w->wait = 120;
        w->timeout = sec2frm(30);
        w->step = 20;
      }
      break;
    case 20:
    case 21:
      set_cabinet_message(w, mstop ? 9 : belt(w) ? 12 : 5);
      // Waits at least 120 frames. Clearing CF_RELEASE then makes ctrl_cabinet drop the release
      // output later in this frame.
      if (w->wait <= 0 && (centred || w->timeout <= 0)) {
        w->flag &= ~CF_RELEASE;
        w->step = mstop ? 50 : 40;
      }
      break;
    case 30:
      w->flag &= ~CF_RELEASE;
      w->step = mstop ? 50 : 40;
      break;
    case 40:
      set_cabinet_message(w, 6);
      if (belt(w)) w->step = 100;
      break;
    case 50:
      set_cabinet_message(w, 10);
      if (w->flag & CF_CLEAR_EMERGENCY) w->step = 100;
      break;
    default:
      set_cabinet_message(w, 16);
      w->stop_mode = 0;
      w->flag &= ~(CF_EMERGENCY | CF_CLEAR_EMERGENCY);
      // Step 100 arrives here. A seat stopped before its limits were measured has to start again
      // from initialisation.
      set_cabinet_mode(w, (w->flag & CF_INITIALIZED) ? CAB_MODE_ACTION : CAB_MODE_INITIALIZE);
      break;
  }
}

// Follows a sequence of the button on bit 12 and the seat sensors: button held outside the game
// mode, still held with the sensors free in the game, released, a sensor on, then both for 300
// frames. Success plays a sound and stops disp_cabinet from drawing messages until the main mode
// is something other than the game.
void check_cabinet_message(CabinetWork* w) {
  const tag_SwData* p0 = cabinet_env().switch_jvs(0);
  const bool held = sw_now(p0, 1u << 12);
  const bool sensor = (w->flag & CF_SENSORS) != 0;
  if (cabinet_env().main_mode() != MAIN_MODE_GAME) {
    w->chk_msg_success = false;
    w->chk_msg_step = held ? 1 : 0;
    return;
  }
  if (w->flag & CF_ACTIVE) {
    w->chk_msg_step = 0;
    return;
  }
  int& s = w->chk_msg_step;
  switch (s) {
    // In each of these steps the present state stays, the next one advances, and other input falls
    // back to 0. Step 0 has no case, so the sequence can begin again only outside the game mode.
    case 1: s = (held && !sensor) ? 2 : (held ? 1 : 0); break;
    case 2: s = (!held && !sensor) ? 3 : (held && !sensor ? 2 : 0); break;
    case 3: s = (!held && sensor) ? 4 : (!held && !sensor ? 3 : 0); break;
    case 4:
      if (held && sensor) {
        s = 5;
        w->chk_msg_btn_timer = 0;
      } else if (!sensor || held) {
        s = 0;
      }
      break;
    case 5:
      if (!(held && sensor)) s = 0;
      else if (++w->chk_msg_btn_timer >= 300) s = 6;
      break;
    case 6:
      cabinet_env().request_sound(0x10112);
      w->chk_msg_success = true;
      s = 7;
      break;
    default: break;
  }
}

void ctrl_cabinet_message(CabinetWork* w) {
  const bool locked = !released(w);
  if (w->mode == CAB_MODE_ACTION) {
    // These conditions write the request directly and the last one wins, so the sensor message
    // beats both belt messages and replaces a request made earlier in the frame.
    if ((w->check_mode & CABINET_CHECK_BELT_MSG) && locked && !belt(w)) w->message_req = 3;
    if ((w->check_mode & CABINET_CHECK_UNFASTEN_MSG) && w->suspend_stat == 0 && locked && belt(w))
      w->message_req = 15;
    if ((w->check_mode & CABINET_CHECK_SENSOR_MSG) && (w->flag & CF_SENSOR_LRFB) && locked && w->suspend_stat == 0 &&
        w->suspend_factor != 2)
      w->message_req = 0;
  }
  check_cabinet_message(w);
  take_cabinet_message_request(w);
  // Messages 0, 3 and 15 ask for their own removal once their cause has gone, and 1 turns into 2
  // when its time is up. The request was already taken above, so the change shows in the next
  // frame.
  switch (w->message) {
    case 0:
      if (!(w->check_mode & CABINET_CHECK_SENSOR_MSG) || !(w->flag & CF_SENSOR_LRFB)) set_cabinet_message(w, 16);
      break;
    case 1:
      if (w->message_timer >= w->message_duration) set_cabinet_message(w, 2);
      break;
    case 3:
      if (!(w->check_mode & CABINET_CHECK_BELT_MSG) || belt(w)) set_cabinet_message(w, 16);
      break;
    case 15:
      if (!(w->check_mode & CABINET_CHECK_UNFASTEN_MSG) || !belt(w)) set_cabinet_message(w, 16);
      break;
    default: break;
  }
  tick_cabinet_message(w);
}

// A mode change made in here is noticed by ctrl_cabinet in the next frame. The normal path is
// initialise, limit check, action; the other modes handled here return to action when they finish,
// apart from the error and retry branches.
void run_mode(CabinetWork* w) {
  switch (w->mode) {
    case CAB_MODE_INITIALIZE:
      if (ctrl_cabinet_initialize(w)) set_cabinet_mode(w, CAB_MODE_LIMIT_CHECK);
      break;
    case CAB_MODE_LIMIT_CHECK:
      if (ctrl_cabinet_limit_check(w)) {
        w->flag |= CF_INITIALIZED;
        log_tracef(1, "cabinet: initialized [%02x,%02x-%02x,%02x]\n", w->volume_lmax, w->volume_llmt,
                   w->volume_rlmt, w->volume_rmax);
        set_cabinet_mode(w, CAB_MODE_ACTION);
      }
      break;
    case CAB_MODE_ACTION:
      if (w->flag & CF_TESTMODE) {
        set_cabinet_mode(w, CAB_MODE_TEST);
        break;
      }
      ctrl_cabinet_action(w);
      break;
    case CAB_MODE_EMERGENCY: ctrl_cabinet_emergency(w); break;
    case CAB_MODE_CENTERING:
      if (ctrl_cabinet_centering(w)) set_cabinet_mode(w, CAB_MODE_ACTION);
      break;
    case CAB_MODE_RESTART:
      if (ctrl_cabinet_restart(w)) set_cabinet_mode(w, CAB_MODE_ACTION);
      break;
    case CAB_MODE_TEST:
      if (ctrl_cabinet_testmode(w)) set_cabinet_mode(w, CAB_MODE_ACTION);
      break;
    case CAB_MODE_RETRY:
      // With the 3 retries from init_cabinet, three errors restart the initialisation and a fourth
      // ends in the error mode.
      if (w->retry > 0) {
        --w->retry;
        w->error = 0;
        set_cabinet_mode(w, CAB_MODE_INITIALIZE);
      } else {
        if (w->error == CAB_ERROR_COMM) cabinet_env().set_io_error(CAB_ERROR_COMM);
        // A limit-check time-out ends here without an I/O error: play goes
        // on without the seat. Said once in the log.
        if (w->error == CAB_ERROR_LIMIT && !w->limit_timeout_logged) {
          log_tracef(1, "cabinet: limit check timed out, seat off\n");
          w->limit_timeout_logged = true;
        }
        w->error = 0;
        set_cabinet_mode(w, CAB_MODE_ERROR);
      }
      break;
    case CAB_MODE_ERROR: ctrl_cabinet_error(w); break;
    default: break;
  }
}

// For alarms and a silent motor: goes to the error mode at once, without using a retry, and
// reports the code as an I/O error.
void drive_error(CabinetWork* w, int code) {
  set_cabinet_mode(w, CAB_MODE_ERROR);
  cabinet_env().set_io_error(code);
}

}  // namespace

const CabinetEnv& cabinet_default_env() { return kDefaultEnv; }
// The pointer is kept, not the table's contents, so the table has to live until another is set.
void set_cabinet_env(const CabinetEnv* e) { env_ptr = e ? e : &kDefaultEnv; }
const CabinetEnv& cabinet_env() { return *env_ptr; }

const char* cabinet_message_text(int index, bool japanese) {
  // Out-of-range numbers are pulled to the nearest message, so -1 gives message 0. disp_cabinet
  // returns before asking when no message is up.
  index = index < 0 ? 0 : index >= kSeatMessages ? kSeatMessages - 1 : index;
  return japanese ? kMesJ[index] : kMesE[index];
}

CabinetWork* get_cabinet_work() { return running() ? work() : nullptr; }

// The step is reset for the idle mode alone. Other modes have to reset it themselves, as the
// emergency mode does when it sees CF_MODE_CHANGED.
void set_cabinet_mode(CabinetWork* w, int mode) {
  w->mode = mode;
  if (mode == CAB_MODE_IDLE) w->step = 0;
}

// Just notes the request, and the last one before it is taken wins. A duration of 0 or less keeps
// the earlier duration.
void set_cabinet_message(CabinetWork* w, int index, int duration) {
  w->message_req = index;
  if (duration > 0) w->message_duration = duration;
}

void take_cabinet_message_request(CabinetWork* w) {
  if (w->message_req < 0) return;
  const int want = w->message_req >= kSeatMessages ? -1 : w->message_req;
  w->message_req = -1;
  // Asking again for the message already shown leaves its timer and frame alone and plays no
  // sound, so callers may repeat a request in every frame.
  if (want == w->message) return;
  w->message = want;
  w->message_timer = 0;
  w->aeth.dest();
  if (want < 0) return;
  int lines = 1;
  // The comparison adds 1 for each newline, so two newlines make three lines.
  for (const char* c = kMesE[want]; *c; ++c) lines += *c == '\n';
  w->message_lines = lines;
  w->aeth.set(kMessageLayout, lines == 1 ? "waku_1gyou" : "waku", 11.0f);
  w->aeth.set_loop(true);
  cabinet_env().request_sound(0x1000C);
}

void tick_cabinet_message(CabinetWork* w) {
  if (w->message < 0) return;
  w->aeth.ctrl();
  ++w->message_timer;
}

void init_cabinet(void* p) {
  // Constructing in place gives the task's memory its initial values. It releases nothing held by
  // an earlier work, so a restart has to do that beforehand.
  CabinetWork* w = new (p) CabinetWork();
  const CabinetEnv& env = cabinet_env();
  // A superdeluxe cabinet does not get the flag, and ctrl_cabinet then stops before the motor
  // sequence.
  if (env.cabinet_moving() && !env.superdeluxe()) w->flag |= CF_ENABLE;
  w->flag |= CF_MODE_CHANGED | CF_STOP;
  w->direction = 1;
  w->mode = CAB_MODE_INITIALIZE;
  // Equals no mode, so the first pass sees a mode change.
  w->mode_last = -1;
  w->retry = 3;
  // 12 is binary 1100, so alarms 2 and 3 are acted on while alarm 1 is ignored.
  w->alarm_mask = 12;
  w->position = 128;
  const tag_SwData* p0 = env.switch_jvs(0);
  w->volume = w->volume_last = p0 ? u16(p0->volume[2] & 0xFF) : 128;
  CalibrateConfig c;
  get_calibrate_config(&c);
  // Stored offsets are held between 4 and 48: 0 becomes 4 and 60 becomes 48.
  auto clamp_ofs = [](int v) { return u8(v < 4 ? 4 : v > 48 ? 48 : v); };
  w->lofs_limit = w->lofs_limit_calib = clamp_ofs(c.motor_ofs_lmt_l);
  w->rofs_limit = w->rofs_limit_calib = clamp_ofs(c.motor_ofs_lmt_r);
  clear_motor_offset(&w->motor_offset_l, w->lofs_limit);
  clear_motor_offset(&w->motor_offset_r, w->rofs_limit);
  w->center = c.moving_center;
  // The widest possible range stands in until the limit check has measured the real one.
  w->volume_llmt = w->volume_lmax = 255;
  w->volume_rlmt = w->volume_rmax = 0;
  w->message = w->message_req = -1;
  w->aeth.init();
  // The table entry may be null as well as the client it returns.
  w->smcp = env.smcp_client && env.smcp_client() != nullptr;
  if (shows_messages(w)) env.message_layouts(true);
}

void ctrl_cabinet(void* p) {
  CabinetWork* w = static_cast<CabinetWork*>(p);
  if (Smcp* c = cabinet_smcp(w)) {
    ctrl_cabinet_smcp(w, c);
    return;
  }
  if (!(w->flag & CF_ENABLE)) return;
  recv_motor_response(w);
  // Both flags describe a single frame, so they are dropped before anything can raise them again.
  w->flag &= ~(CF_SENT | CF_MODE_CHANGED);
  check_cabinet_condition(w);
  // A running emergency or suspension deals with its own cause, so no new stop is started then.
  // The button is tested after the belt and therefore wins.
  if (w->mode != CAB_MODE_EMERGENCY && w->suspend_stat == 0) {
    int stop = 0;
    if ((w->check_mode & CABINET_CHECK_BELT_STOP) && !belt(w)) stop = 3;
    if ((w->check_mode & CABINET_CHECK_MOTION_STOP) && (w->flag & CF_EMERGENCY)) stop = 1;
    if (stop) {
      w->stop_mode = stop;
      set_cabinet_mode(w, CAB_MODE_EMERGENCY);
    }
  }
  if ((w->flag & CF_ABORT) && w->mode != CAB_MODE_ERROR) set_cabinet_mode(w, CAB_MODE_ERROR);
  // Compared before run_mode, so a mode finds CF_MODE_CHANGED raised on its first pass and clear
  // afterwards.
  if (w->mode != w->mode_last) w->flag |= CF_MODE_CHANGED;
  w->mode_last = w->mode;
  run_mode(w);
  check_cabinet_overshoot(w);
  // Indexed by mode number, so a new or renumbered mode needs its entry here. The range test below
  // guards the access.
  static const bool kPolled[10] = {false, true, true, true, true, false, true, false, false, true};
  if (!(w->flag & CF_MODE_CHANGED) && w->mode >= 0 && w->mode < 10 && kPolled[w->mode] && w->send_timer == 0)
    send_motor_status_poll(w);
  // Runs after the mode and before the release output is decided, so a new suspension locks the
  // seat in the same frame.
  ctrl_cabinet_suspend(w);
  ctrl_cabinet_message(w);
  if (w->mode != CAB_MODE_ERROR) {
    // Bits of alarms 32 and up do not exist: the reply header's 0x20 is no
    // alarm of the mask.
    if (w->alarm > 0 && w->alarm < 32 && (w->alarm_mask & (1 << w->alarm))) {
      drive_error(w, w->alarm == 1 ? CAB_ERROR_ALARM1 : w->alarm == 2 ? CAB_ERROR_ALARM2
                                     : w->alarm == 3 ? CAB_ERROR_ALARM3 : CAB_ERROR_LIMIT);
    } else if (w->alarm == 0 && (w->flag & CF_COMM_ERROR)) {
      drive_error(w, CAB_ERROR_COMM);
    }
    // An error noted by a mode leads to a retry, unless an alarm above has already put the seat in
    // the error mode.
    if (w->mode != CAB_MODE_ERROR && w->error != 0) set_cabinet_mode(w, CAB_MODE_RETRY);
  }
  // Worked out afresh in each frame: a single reason to lock is enough to clear the output.
  if (released(w) && !w->suspend_locking && !w->overshoot_brake)
    cabinet_env().set_output(kReleaseOutput);
  else
    cabinet_env().clr_output(kReleaseOutput);
  // Counted at the end of the frame, so a wait of 120 set by a mode reads 119 on the next pass.
  if (w->move_intvl > 0) --w->move_intvl;
  if (w->wait > 0) --w->wait;
  if (w->timeout > 0) --w->timeout;
  ++w->auto_centering_timer;
  ++w->timer;
  ++w->set_center_timer;
  ++w->counter;
}

void dest_cabinet(void* p) {
  CabinetWork* w = static_cast<CabinetWork*>(p);
  w->aeth.dest();
  // The seat must not stay released once no task is watching it.
  cabinet_env().clr_output(kReleaseOutput);
  if (shows_messages(w)) cabinet_env().message_layouts(false);
  w->smcp = false;
}

void disp_cabinet(void* p) {
  CabinetWork* w = static_cast<CabinetWork*>(p);
  if (!shows_messages(w) || w->message < 0 || w->chk_msg_success) return;
  w->aeth.disp();
  const char* text = cabinet_message_text(w->message, is_language_japanese());
  prj_set_font(2);
  prj_set_print_alignment(1);
  prj_set_font_priority(11.0f);
  // Every line centred on the position (the printer's centre mark).
  char buf[256];
  size_t n = 0;
  buf[n++] = 2;
  // Leaves room for the centre mark after a newline and for the terminator: with n at 253 they
  // land on 254 and 255. A longer text is cut.
  for (const char* c = text; *c && n + 2 < sizeof buf; ++c) {
    buf[n++] = *c;
    if (*c == '\n') buf[n++] = 2;
  }
  buf[n] = 0;
  text = buf;
  Rect r;
  prj_calc_box_str(&r, text);
  // (340, 36 or 53) of the 640 x 480 raster, at the raster's share of the frame.
  const Vector3f at = calc_raster_frame_point(Vector3f(340.0f, w->message_lines == 1 ? 36.0f : 53.0f, 0.0f));
  // Moving up by half the text's height centres the block on the point.
  prj_locate_p(at.x, at.y - float(r.bottom - r.top) * 0.5f);
  prj_print(text);
}

void entry_task_cabinet() {
  THD t = open_task(TID_CABINET, int(sizeof(CabinetWork)), TASK_PRIO_07);
  set_task_func(t, init_cabinet, ctrl_cabinet, dest_cabinet, disp_cabinet);
}

// Public controls: without the task they do nothing.
#define WITH_WORK(body)              \
  do {                               \
    CabinetWork* w = work();         \
    if (running() && w) { body; }    \
  } while (0)

void start_cabinet() { WITH_WORK(w->flag &= ~CF_STOP); }
void stop_cabinet() { WITH_WORK(w->flag |= CF_STOP); }
void abort_cabinet() { WITH_WORK(w->flag |= CF_ABORT); }
void set_cabinet_active(bool on) { WITH_WORK(if (on) w->flag |= CF_ACTIVE; else w->flag &= ~CF_ACTIVE); }
void set_cabinet_pause(bool on) { WITH_WORK(if (on) w->flag |= CF_PAUSE; else w->flag &= ~CF_PAUSE); }
void set_cabinet_check_mode(u32 bits) { WITH_WORK(w->check_mode |= bits); }
// Zero is a special case that clears all the check bits, where the mask alone would change
// nothing.
void clr_cabinet_check_mode(u32 bits) { WITH_WORK(w->check_mode = bits == 0 ? 0 : (w->check_mode & ~bits)); }
void set_cabinet_emergency() { WITH_WORK(w->flag |= CF_EMERGENCY); }
// Acted on in step 50 of the emergency mode, so it counts once the seat has been locked after a
// motion stop.
void clear_cabinet_emergency() { WITH_WORK(w->flag |= CF_CLEAR_EMERGENCY); }
void set_cabinet_testmode(bool on) { WITH_WORK(if (on) w->flag |= CF_TESTMODE; else w->flag &= ~CF_TESTMODE); }
void set_cabinet_release(bool on) { WITH_WORK(if (on) w->flag |= CF_RELEASE; else w->flag &= ~CF_RELEASE); }
void set_cabinet_test_action(int n) { WITH_WORK(w->test_action_req = n); }
void set_cabinet_debug(bool on) { WITH_WORK(if (on) w->flag |= CF_DEBUG; else w->flag &= ~CF_DEBUG); }
// One frame is added because check_cabinet_condition counts down before the modes run: 5 is stored
// as 6 and first read as 5.
void wait_cabinet_locking(int frames) { WITH_WORK(w->locking_wait = frames <= 0 ? 0 : frames + 1); }

void set_cabinet_cancel() {
  // The return inside the body leaves the whole function, so a seat that was never initialised is
  // not touched.
  WITH_WORK({
    if (!(w->flag & CF_INITIALIZED)) return;
    w->flag &= ~(CF_ACTIVE | CF_RELEASE);
    set_cabinet_mode(w, CAB_MODE_ACTION);
    w->step = 0;
    w->stat = w->stat != 0 ? 4 : 1;
    if (w->suspend_stat != 0 && w->suspend_factor == 1 && (w->flag & CF_SENSOR_LRFB)) {
      // With the obstacle still there the suspension goes on. ctrl_cabinet_suspend sees a cause
      // only on a released seat with this check on, so both are restored, while suspend_locking
      // keeps the seat locked.
      w->check_mode |= CABINET_CHECK_SENSOR_SUSPEND;
      w->flag |= CF_RELEASE;
    } else {
      // Otherwise the suspension is forgotten and its message removed.
      w->suspend_stat = w->suspend_factor = 0;
      w->suspend_locking = false;
      set_cabinet_message(w, 16);
    }
  });
}

void restart_cabinet_for_debug(bool go) {
  WITH_WORK(if (go) {
    // init_cabinet overwrites the work and loads the layouts again, so the frame and layouts are
    // given back first, as dest_cabinet does.
    w->aeth.dest();
    if (shows_messages(w)) cabinet_env().message_layouts(false);
    init_cabinet(w);
  });
}

void set_cabinet_gradient(float grad, float) {
  // The sign is turned round for the motor side. Outside stat 3 or during a suspension the value
  // is dropped, not kept for later.
  WITH_WORK(if (w->stat == 3 && w->suspend_stat == 0) w->gradient = -grad);
}

void set_cabinet_vibration(i32 level, i32 duration) {
  WITH_WORK(if (w->mode == CAB_MODE_ACTION && (w->flag & CF_ACTIVE) && w->stat == 3 && w->suspend_stat == 0) {
    // Only the sign of the level matters: above 0 selects stat 7, 0 or less stat 6.
    w->stat = level > 0 ? 7 : 6;
    w->step = 0;
    w->vib_duration = duration;
  });
}

bool chk_cabinet_test_action(int n) {
  CabinetWork* w = get_cabinet_work();
  // 0 asks whether any test action is running; another number has to match the current or the last
  // action.
  return w && w->test_action_running && (n == 0 || w->test_action_last == n || w->test_action == n);
}

bool is_cabinet_sensor_respond(bool now) {
  CabinetWork* w = get_cabinet_work();
  if (!w) return false;
  if (const Smcp* c = cabinet_smcp(w)) return c->is_sensor_detection();
  // With now set the answer is the momentary sensor bits, otherwise the flag that needs a longer
  // response.
  return now ? (w->flag & CF_SENSORS) != 0 : (w->flag & CF_SENSOR_LRFB) != 0;
}

bool is_cabinet_seatbelt_fastened() {
  CabinetWork* w = get_cabinet_work();
  if (!w) return false;
  // The client's value has the opposite sense, so it is inverted.
  if (const Smcp* c = cabinet_smcp(w)) return !c->is_seatbelt();
  return belt(w);
}

bool is_cabinet_initialized() {
  CabinetWork* w = get_cabinet_work();
  // With the simulator's sequencing the seat never runs: nothing to wait for.
  return !w || !(w->flag & CF_ENABLE) || (w->flag & CF_INITIALIZED) || cabinet_smcp(w);
}

bool is_cabinet_available() {
  CabinetWork* w = get_cabinet_work();
  // A superdeluxe cabinet depends on its simulator client alone and is unavailable without one.
  // Other seats count as available even while they are still initialising.
  if (cabinet_env().superdeluxe()) {
    const Smcp* c = w ? cabinet_smcp(w) : nullptr;
    return c && c->is_normal();
  }
  return w && (w->flag & CF_ENABLE) && w->mode != CAB_MODE_ERROR;
}

bool is_cabinet_error() {
  CabinetWork* w = get_cabinet_work();
  return w && w->mode == CAB_MODE_ERROR;
}

int get_cabinet_status() { return 0; }
