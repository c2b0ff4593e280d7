// The seat following the aircraft: action states, the position law with the
// learnt travel per side, closed-loop correction, trim, overshoot brake, the
// idle detector and the centering mode.
#include <cmath>
#include <cstdlib>

#include "cabinet/seat.h"
#include "core/debug.h"
#include "core/system.h"
#include "io/switch.h"
#include "mode/mode.h"

namespace {

constexpr int kOfsTbl[10] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8};

u8 clamp8(int v) { return u8(v < 0 ? 0 : v > 255 ? 255 : v); }
int dist(const CabinetWork* w) { return std::abs(int(w->volume) - int(w->center)); }
bool released(const CabinetWork* w) { return (w->flag & CF_RELEASE) != 0; }

void log_center(const CabinetWork* w, const char* what) {
  log_tracef(1, "%s %02x V=%02x\n", what, w->position, w->volume);
}

// The step restarts only on a real change of state; setting the present state again leaves its
// sequence where it is.
void set_stat(CabinetWork* w, int stat) {
  if (w->stat != stat) w->step = 0;
  w->stat = stat;
}

}  // namespace

// With limit, max and min equal, the first sensor hit widens the range downwards: from 24, both
// min and limit go to 20. The average starts with a count of 1, so the start value weighs as one
// sample.
void clear_motor_offset(MotorOffset* o, int value) {
  *o = MotorOffset{};
  o->limit = o->max = o->min = i16(value);
  o->limit_ave = float(value);
  o->limit_check_count = 1;
}

// The same law as in calc_motor_position, fed with where the seat is instead of where it should
// be, so a correction can start without a jump.
u8 seat_motor_position(const CabinetWork* w) {
  const int l = w->volume_gradient < 0 ? w->lofs_limit : w->rofs_limit;
  return u8(128 + int(w->volume_gradient * float(l) * float(-w->direction)));
}

// Learns how far the motor may go on one side. A limit sensor hit shrinks the travel, and two
// seconds of full demand without one let it grow, so limit closes in on the largest travel that
// stays off the sensor. The caller passes the demand with its sign turned so that positive means
// towards this side.
void ctrl_motor_offset(const CabinetWork* w, MotorOffset* o, float demand, bool sensor, u8 end) {
  const int vol = w->volume, ctr = w->center;
  // Full demand counts up, a demand from 0.9 to just under 1.0 holds the count, and anything lower
  // clears it.
  if (demand >= 1.0f) ++o->max_timer;
  else if (o->max_timer > 0 && demand < 0.9f) o->max_timer = 0;
  if (o->limit_max_sensor) ++o->limit_max_timer;
  else o->limit_max_timer = 0;
  if (o->lmt_timer > 0) --o->lmt_timer;
  // The seat crossed the centre: the side may gain again on its next swing.
  if ((int(w->volume_last) - ctr) * (vol - ctr) <= 0 && vol != w->volume_last) o->lmt_over_vol = u8(ctr);
  // A shrink needs lmt_down_vol to equal the centre, which this restores once the seat is more
  // than 10 away. After a shrink, a sensor still on at an off-centre place within 10 does not
  // shrink the side again.
  if (std::abs(vol - ctr) > 10) o->lmt_down_vol = u8(ctr);
  (void)end;
  if (sensor && o->lmt_down_vol == ctr) {
    o->max_timer = 0;
    o->lmt_down_vol = u8(vol);
    // The travel that reached the sensor becomes the ceiling for later growth.
    o->max = o->limit;
    o->lmt_timer = 60;
    if (o->min < o->limit) {
      // Back off by 8, or by half the way to min when 8 would reach it: with min 20, a limit of 40
      // goes to 32 and one of 26 goes to 23.
      int d = o->limit - 8 <= o->min ? (o->limit - o->min + 1) / 2 : 8;
      o->limit = i16(o->limit - d < o->min ? o->min : o->limit - d);
    } else {
      // The limit was already at the floor, so the floor itself moves down by 4.
      o->min = i16(o->min - 4 < 0 ? 0 : o->min - 4);
      o->limit = o->min;
    }
  } else if (o->max_timer >= sec2frm(2) && o->lmt_over_vol == ctr) {
    // Recording the present place blocks further growth until the seat crosses the centre again,
    // so one long hold gains a single step.
    o->lmt_over_vol = u8(vol);
    if (o->limit < o->max) {
      // Growth is slower than shrinking: with max 40, a limit of 32 goes 34, 36, 38, 39, 40, and
      // only then is max raised by 1 at a time.
      int d = o->max <= o->limit + 2 ? (o->max - o->limit + 1) / 2 : 2;
      o->limit = i16(o->limit + d > o->max ? o->max : o->limit + d);
    } else {
      o->max = i16(o->max + 1 > 127 ? 127 : o->max + 1);
      o->limit = o->max;
    }
  }
  // Only limit is held to 16..48; min and max may lie outside that range.
  if (o->limit < 16) o->limit = 16;
  if (o->limit > 48) o->limit = 48;
  if (++o->limit_check_intvl >= 60) {
    o->limit_check_intvl = 0;
    // A running mean taken every 60 calls. The count stops at 99, so from then on each new sample
    // weighs one hundredth and the mean keeps following changes.
    o->limit_ave = (o->limit_ave * float(o->limit_check_count) + float(o->limit)) / float(o->limit_check_count + 1);
    if (o->limit_check_count < 99) ++o->limit_check_count;
  }
}

// The sensor flags come first, then the learning on both sides, then the position, so that a
// sensor hit already shortens the travel used in the same frame.
void calc_motor_position(CabinetWork* w) {
  w->motor_offset_r.limit_sensor = (w->flag & CF_LIMIT_R) ? 1 : 0;
  w->motor_offset_l.limit_sensor = (w->flag & CF_LIMIT_L) ? 1 : 0;
  const int d = dist(w);
  // Volume below the centre is the right side; the flag means the seat is within one count of that
  // side's end.
  if (w->volume < w->center) w->motor_offset_r.limit_max_sensor = d >= int(w->center) - int(w->volume_rmax) - 1;
  else w->motor_offset_l.limit_max_sensor = d >= int(w->volume_lmax) - int(w->center) - 1;
  ctrl_motor_offset(w, &w->motor_offset_r, w->gradient, w->motor_offset_r.limit_sensor, w->volume_rmax);
  ctrl_motor_offset(w, &w->motor_offset_l, -w->gradient, w->motor_offset_l.limit_sensor, w->volume_lmax);
  w->rofs_limit = u8(w->motor_offset_r.limit);
  w->lofs_limit = u8(w->motor_offset_l.limit);
  const int l = w->gradient >= 0 ? w->rofs_limit : w->lofs_limit;
  // 128 is the middle. A gradient of 0.5 with a travel of 24 moves 12 from it: to 116 with
  // direction 1, to 140 with direction -1.
  int p = 128 + int(w->gradient * float(l) * float(-w->direction));
  w->position = u8(p < 1 ? 1 : p > 255 ? 255 : p);
}

void reset_motor_adjust(CabinetWork* w) {
  w->adjust_intvl = w->adjust_timer = 0;
  w->adjust_volume_diff = 0;
  w->adjust_dir_change = 0;
  // Without this flag the next correction starts afresh from the seat's present place.
  w->flag &= ~CF_ADJUST;
}

// Closes the loop on the measured volume: nudges position until the seat is within 3 of the
// target. Call it once a frame, since its interval and settling count run per call. True means
// settled: at once if no correction was under way, otherwise after 11 calls in a row within
// tolerance. While a suspension is locking it answers false and leaves position alone.
bool adjust_motor_position(CabinetWork* w, int steps, float seconds) {
  if (w->suspend_locking) return false;
  if (w->adjust_intvl > 0) --w->adjust_intvl;
  const int lmt = w->gradient >= 0 ? w->volume_rlmt : w->volume_llmt;
  // The travel to the demanded side's limit, a distance on either side.
  const int target = int(w->center) - int(w->gradient * float(std::abs(int(w->center) - lmt)));
  // With centre 128, limit 88 and gradient 0.5 the target is 128 - 20 = 108; a volume of 120 then
  // gives an error of -12.
  const int err = target - int(w->volume);
  w->adjust_volume_diff = i8(err < -128 ? -128 : err > 127 ? 127 : err);
  if (std::abs(err) <= 3) {
    if (!(w->flag & CF_ADJUST)) return true;
    w->position = w->position_adjust;
    w->adjust_exec = true;
    return ++w->adjust_timer > 10;
  }
  if (!(w->flag & CF_ADJUST)) w->position_adjust = seat_motor_position(w);
  if (w->adjust_intvl > 0) {
    w->position = w->position_adjust;
  } else {
    const int s = (steps < 1 ? 1 : steps) * w->direction;
    // The direction sign turns a volume error into a motor step the right way round for this seat.
    w->position_adjust = clamp8(w->position_adjust + (err > 0 ? s : -s));
    w->position = w->position_adjust;
    // Time for the seat to answer before the next step; an error of exactly 4, just outside the
    // tolerance, waits twice as long.
    w->adjust_intvl = sec2frm(std::abs(err) == 4 ? seconds * 2 : seconds);
  }
  // Leaving the tolerance starts the settling count again.
  w->adjust_timer = 0;
  w->adjust_exec = true;
  w->flag |= CF_ADJUST;
  return false;
}

// Collects points for the side on which the seat comes to rest and turns them into a small centre
// offset. Points weigh more when the present offset leans the other way, so a wrong trim is undone
// faster.
void update_motor_center_offset(CabinetWork* w) {
  const float x = w->volume_gradient;
  int d = 0;
  if (x < -0.5f) d = w->center_offset >= 2 ? -5 : -3;
  else if (x < -0.35f) d = w->center_offset >= 2 ? -3 : -2;
  else if (x < -0.15f) d = -1;
  else if (x > 0.5f) d = w->center_offset < -1 ? 5 : 3;
  else if (x > 0.35f) d = w->center_offset < -1 ? 3 : 2;
  else if (x > 0.15f) d = 1;
  // A seat still moving says nothing about where it rests, so no points are added.
  if (w->volume_speed != 0) return;
  w->center_offset_point += d;
  const int a = std::abs(w->center_offset_point);
  // Five points make one table index, and the first two entries are 0, so fewer than 10 points
  // have no effect: 12 points give 1, and -23 give -3.
  const int v = kOfsTbl[(a / 5) % 10];
  w->center_offset = i8(w->center_offset_point < 0 ? -v : v);
}

// The trim is a signed number of steps; the sum stays a motor position the
// law could have sent (1..255), so a large trim never wraps around.
u8 add_motor_trim(u8 position, i32 trim) {
  // Only the low byte counts, read as signed: 0xFE is -2, which takes position 100 to 98 and
  // leaves position 1 at 1.
  const int t = i8(u8(trim & 0xFF));
  const int p = int(position) + t;
  return u8(p < 1 ? 1 : p > 255 ? 255 : p);
}

// overshoot_gradient works as a latch, 0 or 1. Moving outward with an overshoot sets it and brakes
// for that frame and three more; further outward speed above 1 restarts the count. The latch opens
// only when the count has run out and the seat is back under 0.9 of its travel, so it can't
// trigger again at the end stop.
void check_cabinet_overshoot(CabinetWork* w) {
  w->overshoot_brake = false;
  const bool outward = (w->volume < w->center && w->volume_speed < 0) || (w->volume > w->center && w->volume_speed > 0);
  if (w->overshoot_gradient < 1.0f) {
    if (w->volume_overshoot != 0.0f && outward) {
      w->overshoot_gradient = 1.0f;
      w->overshoot_brake = true;
      w->overshoot_brake_timer = 3;
    }
  } else {
    if (outward && std::abs(w->volume_speed) > 1) {
      w->overshoot_gradient = 1.0f;
      w->overshoot_brake_timer = 3;
    }
    if (w->overshoot_brake_timer > 0) {
      w->overshoot_brake = true;
      --w->overshoot_brake_timer;
    } else if (std::fabs(w->volume_gradient) < 0.9f) {
      w->overshoot_gradient = 0.0f;
    }
  }
  // An inactive seat does not brake, but the latch and its count have still been updated above.
  if (!(w->flag & CF_ACTIVE)) w->overshoot_brake = false;
}

// True when nobody is using the cabinet. With initialize set, the present volumes become the
// reference for later calls, so a sequence must make that call first.
bool check_cabinet_auto_centering(CabinetWork* w, bool initialize) {
  const CabinetEnv& env = cabinet_env();
  const tag_SwData* sw = env.switch_jvs(0);
  bool act = false;
  static const int kCh[3] = {0, 1, 3};
  if (sw) {
    for (int c : kCh)
      if (std::fabs(sw->analog[c]) >= 0.3f) act = true;
    // Bit 11 is missing from the held mask: a change of it counts as use, but its staying on does
    // not.
    const u32 edge = 0x1FF7u, held = 0x17F7u;  // bits 0..2, 4..12 / 0..2, 4..10, 12
    if ((sw->trg | sw->off) & edge) act = true;
    if (sw->now & held) act = true;
  }
  if (env.credit_deposit()) act = true;
  const int mm = env.main_mode();
  if (mm == MAIN_MODE_GAME || mm == MM_CONNECTION || mm == MM_ERROR || mm == MM_DEBUG) act = true;
  if (w->flag & CF_TESTMODE) act = true;
  for (int i = 0; i < 3 && sw; ++i) {
    const u16 v = u16(sw->volume[kCh[i]] & 0xFF);
    if (initialize) w->swd_vol[i] = v;
    else if (std::abs(int(v) - int(w->swd_vol[i])) > 10) {
      act = true;
      // The reference moves only on a hit, so slow turning adds up: from 100, a reading of 106 is
      // ignored and 111 counts.
      w->swd_vol[i] = v;
    }
  }
  if (initialize || act) w->auto_centering_timer = 0;
  return !act;
}

namespace {

void action_activate(CabinetWork* w) {
  // A seat that is already released needs no start sequence and goes straight to following.
  if (released(w) && w->step == 0) {
    set_stat(w, 3);
    return;
  }
  switch (w->step) {
    case 0:
      // Command 0x70 goes with position 128, so it is sent only when the seat is near its middle;
      // further out it is skipped.
      w->step = std::fabs(w->volume_gradient) < 0.3f ? 1 : 2;
      break;
    case 1:
      if (run_motor_command(w, 0x70, 0, 0) > 0) {
        w->position = 128;
        w->step = 2;
      }
      break;
    case 2:
    case 3:
    case 4:
    case 5: {
      static const u8 kList[4][3] = {{0x71, 0x20, 0x7F}, {0x03, 0x7F, 0x04}, {0x08, 0x00, 0x20}, {0x00, 0, 1}};
      const u8* c = kList[w->step - 2];
      // Each row advances only when acknowledged; a pending or failed command leaves the step as
      // it is and is run again next frame. After the fourth row the message stays up for 180
      // frames before the seat is released.
      if (run_motor_command(w, c[0], c[1], c[2]) > 0 && ++w->step == 6) {
        set_cabinet_message(w, 11);
        w->wait = 180;
      }
      break;
    }
    default:
      if (w->wait <= 0) {
        set_cabinet_message(w, 16);
        w->flag |= CF_RELEASE;
        set_stat(w, 3);
      }
      break;
  }
}

void action_follow(CabinetWork* w) {
  if (!(w->flag & CF_ACTIVE) || (w->flag & CF_PAUSE)) {
    if (w->suspend_recovered) set_cabinet_message(w, 14);
    set_stat(w, 8);
    return;
  }
  // The order matters: the law sets position, the trim shifts it, and in a long neutral spell the
  // correction may replace it before it is sent.
  calc_motor_position(w);
  w->position = add_motor_trim(w->position, w->center_offset_point);
  if (w->neutral_timer < 60) {
    // After a second or more of neutral the seat has been at rest, so if it is within 3 of the
    // centre this is a good moment to reset the motor position.
    if (w->neutral_ended && dist(w) <= 3) {
      reset_motor_position(w);
      reset_motor_adjust(w);
      log_center(w, "MTR_CODE_CENTER1");
    }
    // Passing exactly through the centre at low speed also allows a reset, but not within 30
    // seconds of the last one here.
    if (w->volume == w->center && std::abs(w->volume_speed) <= 1 && w->set_center_timer > sec2frm(30)) {
      reset_motor_position(w);
      w->timer = w->set_center_timer = 0;
      log_center(w, "MTR_CODE_CENTER3");
    }
  } else {
    if (w->neutral_timer == 60) {
      reset_motor_adjust(w);
      // Set after the reset, which clears it. With the flag on, adjust_motor_position continues
      // from position_last instead of working out a new start. This block runs once per neutral
      // spell, so the spell adds trim points at most once.
      w->flag |= CF_ADJUST;
      w->position_adjust = w->position_last;
      update_motor_center_offset(w);
    }
    adjust_motor_position(w, 1, 0.2f);
  }
  send_motor_position(w);
}

void reset_travel(CabinetWork* w) {
  clear_motor_offset(&w->motor_offset_r, 24);
  clear_motor_offset(&w->motor_offset_l, 24);
  w->center_offset_point = 0;
  w->center_offset = 0;
}

void action_return(CabinetWork* w) {
  if (w->suspend_recovered && cabinet_env().main_mode() != MAIN_MODE_GAME) {
    set_cabinet_mode(w, CAB_MODE_CENTERING);
    return;
  }
  // Before the return has begun, the game simply takes the seat back. Once the seat is locked it
  // needs the whole start sequence again. In between, the return runs on, and go_on shortens its
  // waits.
  if (w->flag & CF_ACTIVE) {
    if (w->step == 0) {
      set_cabinet_message(w, 16);
      set_stat(w, 3);
      return;
    }
    if (!released(w)) {
      set_cabinet_message(w, 16);
      set_stat(w, 2);
      return;
    }
  }
  bool centred = false;
  if (released(w) && w->step > 0) {
    // A demand of 0 makes the centre the target while the seat is still released.
    w->gradient = 0.0f;
    calc_motor_position(w);
    centred = adjust_motor_position(w, 1, 0.2f);
    if (!centred) send_motor_position(w);
  }
  const bool go_on = centred || w->timeout <= 0 || (w->flag & CF_ACTIVE);
  switch (w->step) {
    case 0:
      if (released(w)) {
        reset_motor_adjust(w);
        adjust_motor_position(w, 1, 0.2f);
        w->timeout = sec2frm(30);
        w->step = 1;
      } else {
        w->step = 10;
      }
      break;
    case 1:
      if (w->suspend_recovered) set_cabinet_message(w, 14);
      if (go_on) w->step = 2;
      break;
    case 2:
      if (w->locking_wait > 0) break;
      set_cabinet_message(w, 12);
      w->timer = 0;
      w->timeout = sec2frm(30);
      w->step = 3;
      break;
    case 3:
      // Message 12 is shown for at least 120 frames before the release ends, even when the seat is
      // already centred.
      if (w->timer >= 120 && go_on) {
        set_cabinet_message(w, 16);
        w->flag &= ~CF_RELEASE;
        w->step = 4;
      }
      break;
    case 4:
      if (w->timer >= 240) w->step = 10;
      break;
    case 10:
    case 11:
      if (run_motor_command(w, 0x00, 0, 0) > 0) w->step = 12;
      break;
    case 12:
    case 13:
      // A seat more than 3 off is not declared centred; the command is skipped and position stays
      // as it was.
      if (dist(w) > 3) {
        w->step = 14;
      } else if (run_motor_command(w, 0x70, 0, 0) > 0) {
        log_center(w, "MTR_CODE_CENTER5");
        w->position = 128;
        w->step = 14;
      }
      break;
    default:
      set_stat(w, 1);
      // The next start learns the travel and the trim from the beginning.
      reset_travel(w);
      break;
  }
}

void action_shake(CabinetWork* w) {
  if (w->vib_duration <= 0) {
    set_stat(w, 3);
    return;
  }
  --w->vib_duration;
  if (w->step == 0) {
    w->gradient = 1.0f;
    w->step = 1;
  }
  // The demand is full either way but turns round at an eighth of the travel, which makes a short,
  // strong swing about the centre.
  if (w->gradient > 0 && w->volume_gradient >= 0.125f) w->gradient = -1.0f;
  else if (w->gradient < 0 && w->volume_gradient <= -0.125f) w->gradient = 1.0f;
  // Reset only on reaching the centre during the negative half of the swing, and not more often
  // than the timer allows.
  if (w->gradient < 0 && w->volume == w->center && w->volume_last != w->center && w->timer > 60) {
    reset_motor_position(w);
    log_center(w, "MTR_CODE_CENTER4");
    w->timer = 0;
  }
  calc_motor_position(w);
  send_motor_position(w);
}

void action_stop(CabinetWork* w) {
  if ((w->flag & CF_ACTIVE) && !(w->flag & CF_PAUSE)) {
    set_cabinet_message(w, 16);
    set_stat(w, 3);
    return;
  }
  if (w->step == 0) {
    reset_motor_adjust(w);
    w->timeout = sec2frm(5);
    w->step = 1;
  }
  // The seat first settles at the present demand; state 4 takes over once it is there or five
  // seconds have passed.
  const bool there = adjust_motor_position(w, 1, 0.2f);
  send_motor_position(w);
  if (there || w->timeout <= 0) set_stat(w, 4);
}

}  // namespace

void ctrl_cabinet_action(CabinetWork* w) {
  // A suspension freezes the state machine and the neutral count alike.
  if (w->suspend_stat != 0) return;
  w->neutral_ended = false;
  if (w->stat == 3 && std::fabs(w->gradient) < 0.01f) {
    ++w->neutral_timer;
  } else {
    // True for a single frame, the one in which a spell of at least 60 frames ends; it must be
    // worked out before action_follow reads it below.
    w->neutral_ended = w->neutral_timer >= 60;
    w->neutral_timer = 0;
  }
  if (w->flag & CF_MODE_CHANGED) {
    w->stat = 1;
    w->step = 0;
    w->cmd_wait = 0;
  }
  switch (w->stat) {
    case 1:
      check_cabinet_auto_centering(w, true);
      w->attrition = 64;
      w->attr_time = 32;
      set_stat(w, 0);
      break;
    case 0: {
      const bool idle = check_cabinet_auto_centering(w, false);
      if (idle && !(w->flag & CF_SENSORS) && w->auto_centering_timer >= sec2frm(120)) {
        const float off = std::fabs(w->volume_ave - float(w->center));
        // After a completed centring the allowance is wider, so a seat that came to rest slightly
        // off is not centred over and over: an average 1.5 away starts the first centring but not
        // a second. The next activation restores the narrow limit.
        if (off > (w->centering_completed ? 1.9f : 0.9f)) {
          set_cabinet_mode(w, CAB_MODE_CENTERING);
          return;
        }
      }
      if (w->flag & CF_ACTIVE) {
        char t[64];
        log_tracef(1, "--- active  --- (%s)\n", get_asctime(t));
        w->centering_completed = false;
        set_stat(w, 2);
      }
      break;
    }
    case 2: action_activate(w); break;
    case 3: action_follow(w); break;
    case 4: action_return(w); break;
    case 6:
      if (run_motor_command(w, 0x7B, 0x00, 0x0A) > 0) {
        w->vib_duration = 0;
        set_stat(w, 3);
      }
      break;
    case 7: action_shake(w); break;
    case 8: action_stop(w); break;
    default: set_stat(w, 1); break;
  }
}

// Returns true when the sequence is over. Steps 10 and 11 prepare, 20 and 21 release the seat and
// drive it home, 30 and 31 announce the end, and 40 locks it. Any use of the controls on the way
// cuts this short.
bool ctrl_cabinet_centering(CabinetWork* w) {
  if (w->flag & CF_MODE_CHANGED) {
    w->step = 0;
    w->cmd_wait = 0;
  }
  if (released(w) && w->step > 20) {
    w->gradient = 0.0f;
    if (!adjust_motor_position(w, 1, 0.2f)) send_motor_position(w);
  }
  // Someone at the controls: lock at once.
  if ((w->step <= 21 || w->suspend_stat != 0) && w->step != 0 && !check_cabinet_auto_centering(w, false)) {
    // Step 0 is left out of the test because it takes the reference volumes. The sensor check bit
    // is dropped here too, since this path skips the step that normally clears it when a
    // suspension was already locking.
    w->flag &= ~CF_RELEASE;
    w->check_mode &= ~CABINET_CHECK_SENSOR_SUSPEND;
    if (w->suspend_stat != 0) {
      const bool locking = w->suspend_locking;
      w->suspend_stat = w->suspend_factor = 0;
      w->suspend_locking = false;
      w->step = locking ? 40 : 30;
    } else {
      w->step = 30;
    }
  }
  const bool centred = dist(w) <= 3;
  switch (w->step) {
    case 0:
      // Four ways on: somebody is there, so just lock; already released, so drive at once; already
      // centred, so lock and note it; otherwise prepare the driver first.
      if (!check_cabinet_auto_centering(w, true)) {
        w->step = 40;
      } else if (released(w)) {
        w->step = 20;
      } else if (centred) {
        w->centering_completed = true;
        w->step = 40;
      } else {
        w->step = 10;
      }
      break;
    case 10:
      if (run_motor_command(w, 0x00, 0, 1) > 0) {
        set_cabinet_message(w, 11);
        w->wait = 180;
        w->step = 11;
      }
      break;
    case 11:
      if (w->wait <= 0) w->step = 20;
      break;
    case 20:
      reset_motor_adjust(w);
      w->flag |= CF_RELEASE;
      w->gradient = 0.0f;
      adjust_motor_position(w, 1, 0.2f);
      w->timeout = sec2frm(30);
      w->step = 21;
      break;
    case 21:
      // The bit is on only while the seat moves by itself, so each way out of this step has to
      // clear it.
      w->check_mode |= CABINET_CHECK_SENSOR_SUSPEND;
      set_cabinet_message(w, 14);
      if (centred || w->timeout <= 0) w->step = 30;
      break;
    case 30:
      w->check_mode &= ~CABINET_CHECK_SENSOR_SUSPEND;
      w->timeout = sec2frm(30);
      w->timer = 0;
      w->step = 31;
      break;
    case 31:
      set_cabinet_message(w, 12);
      // The message gets at least 120 frames. After an interruption the release flag is already
      // off, so nothing more is waited for.
      if (w->timer >= 120 && (!released(w) || centred || w->timeout <= 0)) {
        w->centering_completed = true;
        w->step = 40;
      }
      break;
    case 40:
      w->flag &= ~CF_RELEASE;
      // A failed command ends the mode as well as an acknowledged one, so a silent driver can't
      // hold the seat in centring.
      if (run_motor_command(w, 0x00, 0, 0) != 0) {
        set_cabinet_message(w, 16);
        return true;
      }
      break;
    default: break;
  }
  return false;
}
