// The motor driver link: frames, the answer parser, the one-outstanding
// handshake, and the driver sequences of initialisation, limit check,
// restart, test mode and the error shutdown.
#include <cstdlib>

#include "cabinet/seat.h"
#include "core/debug.h"
#include "core/system.h"
#include "core/task.h"
#include "mode/mode.h"

namespace {

constexpr int kAnswerWindow = 5;  // frames an answer may take
constexpr int kResendFrames = 6;  // frames from one send of a command to its resend
constexpr int kResends = 10;
// The frame loop's polling jitter: a frame's first pass, and the write in
// it, may start this much off its blank.
constexpr i32 kPollJitterUs = 1000;

// The driver counts its frames on the line in its own time, and the line's
// frames fall on the frame loop's grid of vertical blanks: so the seat counts
// both, in whole grid frames and in microseconds, from when the port took
// the frame, never from the queueing. The window runs from the frame's last
// byte (the driver has it only then; a port with a small FIFO spreads a frame
// over passes), and no frame may follow before it has closed. A resend keeps
// its command's pace from the first byte of the send before, so a frame
// spread over two passes does not put each resend a pass later.
//
// Both are due by the earliest a frame queued now can reach the line: the
// port writes at the start of each control pass, so at once while the
// scheduler catches up after a slow frame, else in the next grid frame, not
// before its blank (the next frame's pass waits for it). On time the grid
// counts decide and the microseconds agree with them within the jitter; a
// write late in its grid frame (a busy core, a catch-up pass) holds the next
// frame until the driver's own time is up too. Lateness only adds.
SerialStamp next_write() {
  u32 now;
  const u32 frame = get_video_sync_count_at(&now);
  if (get_task_passes_left() > 0) return {frame, now};
  const u32 blank = get_vblank_floor(frame + 1);
  return {frame + 1, i32(blank - now) > 0 ? blank : now};
}
bool line_due(const SerialStamp& since, int frames) {
  const SerialStamp at = next_write();
  return at.frame - since.frame >= u32(frames) &&
         i32(at.us - since.us) >= frames * i32(get_vblank_intvl()) - kPollJitterUs;
}

// The outstanding frame's window opens once the port has taken all of it;
// until then it stays at its first frame.
void age_outstanding_frame(CabinetWork* w) {
  if (w->send_timer <= 0) return;
  if (w->send_queued) {
    SerialStamp first, last;
    if (!cabinet_env().serial_sent(&first, &last)) return;
    w->send_queued = false;
    w->send_end = last;
    // While the command waits for its answer, the frame on the line is its own.
    if (w->cmd_stat == 1) w->cmd_start = first;
  }
  if (line_due(w->send_end, kAnswerWindow)) {
    w->send_timer = 0;
  } else {
    const int frames = 1 + int(get_video_sync_count() - w->send_end.frame);
    w->send_timer = frames < kAnswerWindow ? frames : kAnswerWindow;
  }
}

u8 clamp8(int v) { return u8(v < 0 ? 0 : v > 255 ? 255 : v); }

// Runs a list of commands one after the other from step `first`; true when
// the last is acknowledged. On a failure the error is set and the step stays.
struct Cmd {
  u8 code, d0, d1;
};
bool command_list(CabinetWork* w, int first, const Cmd* list, int n) {
  int i = w->step - first;
  if (i < 0 || i >= n) return true;
  if (run_motor_command(w, list[i].code, list[i].d0, list[i].d1) > 0) {
    if (list[i].code == 0x70 || list[i].code == 0x03) w->center_first = u8(w->volume);
    ++w->step;
  }
  return w->step - first >= n;
}

// A paced move: once the pace has run out and the line is free, move and send.
void paced_move(CabinetWork* w, int delta, int pace) {
  if (w->move_intvl > 0 || w->send_timer > 0) return;
  w->position = clamp8(w->position + delta);
  send_motor_position(w);
  w->move_intvl = pace;
}

bool near_center(const CabinetWork* w, int counts) { return std::abs(int(w->volume) - int(w->center)) < counts; }

}  // namespace

void make_motor_frame(u8 code, u8 dat0, u8 dat1, u8 out[4]) {
  out[0] = u8(code | 0x80);
  out[1] = u8(dat0 & 0x7F);
  out[2] = u8(dat1 & 0x7F);
  out[3] = u8((out[0] ^ out[1] ^ out[2]) & 0x7F);
}

bool send_motor_frame(CabinetWork* w, u8 code, u8 dat0, u8 dat1) {
  if (w->send_timer > 0) return false;
  u8 f[4];
  make_motor_frame(code, dat0, dat1, f);
  cabinet_env().send_serial(f, 4);
  w->send_timer = 1;
  w->send_queued = true;
  w->flag |= CF_SENT;
  ++w->send_count;
  return true;
}

void send_motor_position(CabinetWork* w) { send_motor_frame(w, 0x07, u8(w->position >> 7), u8(w->position & 0x7F)); }
void send_motor_status_poll(CabinetWork* w) { send_motor_frame(w, 0x7D, 0, 0); }

void reset_motor_position(CabinetWork* w) {
  if (send_motor_frame(w, 0x70, 0, 0)) w->position = 128;
}

void set_motor_command(CabinetWork* w, u8 code, u8 dat0, u8 dat1) {
  w->code = code;
  w->dat0 = dat0;
  w->dat1 = dat1;
  w->cmd_stat = 0;
  w->cmd_wait = 0;
  w->cmd_retry = kResends;
}

int run_motor_command(CabinetWork* w, u8 code, u8 d0, u8 d1) {
  if (w->cmd_wait == 0) {
    set_motor_command(w, code, d0, d1);
    w->cmd_wait = 1;
  }
  int r = check_motor_command(w);
  if (r != 0) w->cmd_wait = 0;
  if (r < 0) w->error = CAB_ERROR_COMM;
  return r;
}

int check_motor_command(CabinetWork* w) {
  if (w->cmd_stat == 1) {
    if (w->flag & CF_RESPONSE) return 1;
    if (w->send_timer != 0) return 0;
    if (--w->cmd_retry < 0) return -1;
    // A malformed answer is resent in the next frame; an unanswered send once
    // the command's pace allows, which may be in this same pass.
    if (w->flag & CF_RESPONSE_ERROR) {
      w->cmd_stat = 0;
      return 0;
    }
    w->cmd_stat = 2;
  }
  if (w->cmd_stat == 2 && line_due(w->cmd_start, kResendFrames)) w->cmd_stat = 0;
  if (w->cmd_stat == 0 && send_motor_frame(w, w->code, w->dat0, w->dat1)) w->cmd_stat = 1;
  return 0;
}

void recv_motor_response(CabinetWork* w) {
  age_outstanding_frame(w);
  if (w->flag & (CF_RESPONSE | CF_RESPONSE_ERROR)) {
    w->flag &= ~(CF_RESPONSE | CF_RESPONSE_ERROR);
    w->response_count = 0;
  }
  const CabinetEnv& env = cabinet_env();
  int alarm = -1;
  while (env.recv_serial_size() > 0) {
    u8 b;
    if (env.recv_serial(&b, 1) != 1) break;
    bool done = false, bad = false;
    if (w->response_count == 0) {
      w->response[0] = b;
      w->response_count = 1;
      const bool copies = (b & 7) == ((b >> 4) & 7);
      if (!(b & 0x80)) {
        if (copies) alarm = b & 7;
        done = true;
        bad = !copies;
      } else if (copies || (b & 0x40)) {
        done = bad = true;
      } else {
        w->response_timer = 0;
        alarm = b & 0x20;
      }
    } else {
      w->response[w->response_count++] = b;
      if (b & 0x80 && w->response_count < 4) {
        done = bad = true;
      } else if (w->response_count == 4) {
        done = true;
        bad = b != u8((w->response[0] ^ w->response[1] ^ w->response[2]) & 0x7F);
      }
    }
    if (!done) continue;
    w->send_timer = 0;
    w->flag |= bad ? CF_RESPONSE_ERROR : CF_RESPONSE;
    if (!bad) {
      if (w->response_count == 4) {
        w->response_data = w->response[1] * 128 + w->response[2];
        w->response_id = w->response[0] & 0x1F;
        // Only a header seen in this same poll decides the stored value.
        if (w->response_id == 16 && alarm < 0) alarm = w->response[2] & 7;
      }
      ++w->recv_count;
      w->notresponse_timer = 0;
    }
    break;
  }
  if (alarm >= 0) w->alarm = alarm;
}

bool ctrl_cabinet_initialize(CabinetWork* w) {
  if (w->flag & CF_MODE_CHANGED) w->step = 0;
  switch (w->step) {
    case 0:
      w->torque_search = 32;
      w->alarm_mask = 12;
      w->cmd_wait = 0;
      w->step = 1;
      [[fallthrough]];
    case 1:
      if (cabinet_env().power_on_timer() >= u32(sec2frm(1.5f))) w->step = 2;
      break;
    case 2:
      if (run_motor_command(w, 0x7F, 0, 0) > 0) w->step = 3;
      break;
    case 3:
      if (!(w->flag & CF_STOP)) {
        w->flag |= CF_RELEASE;
        w->step = 4;
      }
      break;
    case 4:
    case 5:
    case 6: {
      static const Cmd list[] = {{0x7D, 0, 0}, {0x01, 0x7F, 0x40}, {0x02, 0x00, 0x54}};
      command_list(w, 4, list, 3);
      break;
    }
    case 7:
      if (w->cmd_wait == 0) w->timeout = sec2frm(30);
      if (run_motor_command(w, 0x7C, 0, w->torque_search) > 0) w->step = 8;
      break;
    case 8:
      if (w->alarm == 0) {
        w->alarm_mask |= 1 << 1;
        w->step = 9;
      } else if (w->timeout <= 0) {
        if (w->torque_search > 126) {
          w->error = CAB_ERROR_COMM;
        } else {
          w->torque_search = u8(w->torque_search + 16 > 127 ? 127 : w->torque_search + 16);
          w->step = 2;
        }
      } else if (w->send_timer == 0) {
        send_motor_status_poll(w);
      }
      break;
    default: {
      static const Cmd list[] = {{0x01, 0x40, 0x40}, {0x71, 0x20, 0x7F}, {0x70, 0, 0},
                                 {0x03, 0x7F, 0x04}, {0x08, 0x00, 0x20}, {0x00, 0, 0}};
      if (command_list(w, 9, list, 6)) {
        w->flag |= CF_INITIALIZE0;
        return true;
      }
      break;
    }
  }
  return false;
}

namespace {

// A sweep toward one end: every `pace` frames move 2 steps; once the limit
// shows, slow down and wait for the seat to stop. True when it stopped.
bool sweep(CabinetWork* w, int first, int dir, u32 limit_flag, u8* lmt, u8* max) {
  if (w->step == first && (w->flag & limit_flag)) {
    *lmt = u8(w->volume);
    w->step = first + 1;
    w->intvl = 0;
  }
  const bool slow = w->step != first;
  // Two speed windows after the limit, so the speed seen is the seat's own.
  if (slow && ++w->intvl > 2 * sec2frm(0.25f) && std::abs(w->volume_intvl_speed) <= 1) {
    *max = u8(w->volume);
    return true;
  }
  paced_move(w, 2 * dir, slow ? sec2frm(0.25f) : sec2frm(0.2f));
  return false;
}

bool timed_out(CabinetWork* w) {
  if (w->timeout > 0) return false;
  w->error = CAB_ERROR_LIMIT;
  return true;
}

}  // namespace

bool ctrl_cabinet_limit_check(CabinetWork* w) {
  if (w->flag & CF_MODE_CHANGED) {
    w->step = 0;
    w->cmd_wait = 0;
  }
  switch (w->step) {
    case 0:
      if (run_motor_command(w, 0x00, 0, 1) > 0) {
        w->position = 128;
        w->timeout = sec2frm(15);
        w->move_intvl = 0;
        w->center_timer = 0;
        w->step = 10;
      }
      break;
    case 10:
      if (timed_out(w)) break;
      if (!near_center(w, 4)) paced_move(w, w->volume < w->center ? 2 : -2, 15);
      if (near_center(w, 4)) {
        ++w->center_timer;
        w->step = 20;
      }
      break;
    case 20: {
      int r = run_motor_command(w, 0x70, 0, 0);
      if (r != 0) {
        // The centre reset goes on even when the driver did not take it.
        w->error = 0;
        w->position = 128;
        w->timeout = sec2frm(15);
        w->move_intvl = 0;
        w->intvl = 0;
        w->step = 30;
      }
      break;
    }
    case 30:
    case 31:
      if (timed_out(w)) break;
      if (sweep(w, 30, -1, CF_LIMIT_R, &w->volume_rlmt, &w->volume_rmax)) {
        w->timeout = sec2frm(15);
        w->move_intvl = 0;
        w->intvl = 0;
        w->step = 40;
      }
      break;
    case 40:
    case 41:
      if (timed_out(w)) break;
      if (sweep(w, 40, 1, CF_LIMIT_L, &w->volume_llmt, &w->volume_lmax)) {
        w->timeout = sec2frm(45);
        w->move_intvl = 0;
        w->gradient = 0.0f;
        w->step = 50;
      }
      break;
    case 50:
      if (timed_out(w)) break;
      if (!near_center(w, 4)) {
        paced_move(w, -2, sec2frm(0.2f));
        break;
      }
      reset_motor_adjust(w);
      w->step = 51;
      [[fallthrough]];
    case 51:
      if (timed_out(w)) break;
      if (adjust_motor_position(w, 4, 0.2f)) {
        w->flag &= ~CF_RELEASE;
        w->step = 60;
      } else {
        send_motor_position(w);
      }
      break;
    case 60:
    case 61: {
      static const Cmd list[] = {{0x70, 0, 0}, {0x00, 0, 0}};
      if (command_list(w, 60, list, 2)) {
        w->flag &= ~CF_RELEASE;
        w->flag |= CF_INITIALIZE1;
        return true;
      }
      break;
    }
    default: break;
  }
  return false;
}

bool ctrl_cabinet_restart(CabinetWork* w) {
  if (w->flag & CF_MODE_CHANGED) {
    w->step = 0;
    w->cmd_wait = 0;
  }
  switch (w->step) {
    case 0:
      w->flag |= CF_RELEASE;
      w->alarm_mask &= ~(1 << 1);
      w->step = 1;
      [[fallthrough]];
    case 1:
    case 2:
    case 3: {
      static const Cmd list[] = {{0x7F, 0, 0}, {0x01, 0x40, 0x40}, {0x02, 0x7F, 0x54}};
      command_list(w, 1, list, 3);
      break;
    }
    case 4:
      if (run_motor_command(w, 0x7C, 0x00, 0x20) > 0) {
        w->timeout = sec2frm(30);
        w->step = 5;
      }
      break;
    case 5:
      if (w->alarm == 0) {
        w->alarm_mask |= 1 << 1;
        w->step = 6;
      } else if (w->timeout <= 0) {
        w->error = CAB_ERROR_COMM;
      } else if (w->send_timer == 0) {
        send_motor_status_poll(w);
      }
      break;
    default: {
      static const Cmd list[] = {{0x70, 0, 0}, {0x71, 0x20, 0x7F}, {0x03, 0x7F, 0x04}, {0x08, 0x00, 0x20}};
      if (command_list(w, 6, list, 4)) return true;
      break;
    }
  }
  return false;
}

bool ctrl_cabinet_testmode(CabinetWork* w) {
  if (w->flag & CF_MODE_CHANGED) {
    w->step = 0;
    w->cmd_wait = 0;
    if (w->flag & CF_INITIALIZED) w->position = seat_motor_position(w);
  }
  if (!(w->flag & CF_TESTMODE) && w->step < 100) w->step = 100;
  switch (w->step) {
    case 0:
      w->step = w->test_action_req == 5 ? 10 : 1;
      break;
    case 1:
      if (run_motor_command(w, 0x07, u8(w->position >> 7), u8(w->position & 0x7F)) > 0) w->step = 2;
      break;
    case 2:
      if (run_motor_command(w, 0x00, 0, 1) > 0) {
        w->wait = sec2frm(0.5f);
        w->step = 3;
      }
      break;
    case 3:
      if (w->wait <= 0) {
        w->flag |= CF_RELEASE;
        w->step = 10;
      }
      break;
    case 10: {
      if (w->test_action_req != 0 && w->test_action == 0) {
        w->test_action = w->test_action_req;
        w->test_action_req = 0;
        w->test_action_running = true;
        w->test_action_step = 0;
        w->cmd_wait = 0;
      }
      switch (w->test_action) {
        case 1:
        case 2:
          paced_move(w, w->test_action == 1 ? 2 : -2, sec2frm(0.2f));
          break;
        case 3:
          if (w->test_action_last != 3) {
            reset_motor_adjust(w);
            w->timeout = sec2frm(20);
          }
          w->gradient = 0.0f;
          if (w->timeout > 0) adjust_motor_position(w, 1, 0.2f);
          send_motor_position(w);
          break;
        case 4:
          calc_motor_position(w);
          send_motor_position(w);
          break;
        case 5:
          w->flag |= CF_RELEASE;
          if (run_motor_command(w, 0x00, 0, 0) == 0) return false;
          break;
        default: w->test_action_running = false; break;
      }
      w->test_action_last = w->test_action;
      w->test_action = 0;
      break;
    }
    case 100:
      w->flag &= ~CF_RELEASE;
      w->cmd_wait = 0;
      w->step = 101;
      [[fallthrough]];
    case 101:
      if (run_motor_command(w, 0x00, 0, 0) != 0) {
        w->test_action_running = false;
        return true;
      }
      break;
    default: break;
  }
  return false;
}

bool ctrl_cabinet_error(CabinetWork* w) {
  if (w->flag & CF_MODE_CHANGED) {
    w->step = 0;
    w->cmd_wait = 0;
  }
  w->flag &= ~CF_RELEASE;
  switch (w->step) {
    case 0:
      if (run_motor_command(w, 0x00, 0, 0) != 0) w->step = 1;
      break;
    case 1:
      if (run_motor_command(w, 0x7F, 0, 0) != 0) w->step = 2;
      break;
    case 2:
      if (cabinet_env().main_mode() != MAIN_MODE_GAME) {
        set_cabinet_message(w, 16);
        w->step = 3;
      }
      break;
    default: break;
  }
  w->error = 0;
  return false;
}
