// Missile kill (kind 4): three cruise missiles, damaged to 30 % of their
// vital in stage 21, then boosted away and destroyed against the clock in
// stage 22. A missile downed in the first leg is removed again as soon as it
// reappears in the second.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/print.h"
#include "render/sprite.h"
#include "scene/event_sub.h"

namespace {

constexpr int kSndTimeOver = 0x100E4, kSndTick = 0x100E8;
constexpr int kBoosterPart = 62;
constexpr u32 kAcBoosterFire = 0x800, kAcBoosterPart = 0x2000;
constexpr u32 kMsgHurry = 0x1, kMsgCheckTime = 0x2, kMsgTwoLeft = 0x4, kMsgOneLeft = 0x8, kMsgBooster = 0x10;

const EvtMsgList evt_b_msg_start[] = EVT_MSG2("M10C000", "M10C001");
const EvtMsgList evt_b_msg_hurryup[2][2] = {EVT_MSG1("M102003"), EVT_MSG1("M10C002")};
const EvtMsgList evt_b_msg_check_time[] = EVT_MSG1("M10C005");
const EvtMsgList evt_b_msg_missile_kill[4][2] = {EVT_MSG1("M102000"), EVT_MSG1("M103000"), EVT_MSG1("M102001"),
                                                 EVT_MSG1("M103001")};
const EvtMsgList evt_b_msg_booster[] = EVT_MSG1("M103002");
const EvtMsgList evt_b_msg_mission_accomplished[] = EVT_MSG1("M10C006");
const EvtMsgList evt_b_msg_mission_imcomplished[] = EVT_MSG1("M10C007");


EvtWk0* work(Evt* e) { return static_cast<EvtWk0*>(e->work); }

// Linked play has a 20 s limit with 15 s for the top rating, single play 30 s with 20 s. last_tm
// starts at -1, a value the countdown in attack never reaches, so the first tick is not
// suppressed.
void evt_init_missile_kill(Evt* e) {
  EvtWk0* w = evt_init_evt_a_work(e, 2, 3);
  if (!w) return;
  w->timer = 0;
  w->vital_rt = 1.0f;
  const bool linked = evt_env().link_mode();
  w->lmt_tmr = linked ? 20.0f : 30.0f;
  w->ex_tmr = linked ? 15.0f : 20.0f;
  w->last_tm = -1;
}



// With fewer than three missiles found the step stays as it is and the next call searches again,
// unless the targets have run out and this cabinet is the decider. from_ready marks an event
// entered without a first leg behind it.
void search(Evt* e, EvtWk0* w, const EvtPass& p, bool from_ready) {
  const EvtEnv& v = evt_env();
  int ids[3];
  if (get_maintarget_enemy_pak(3, ids, ENE_ID_CM) < 3) {
    if (evt_a_out_of_targets(p) && evt_is_decider()) e->step = EVT_STEP_RESULT;
    return;
  }
  w->stage_id = v.stage_id();
  w->flag &= ~EVT_WK0_TRNSL;
  w->nb_tgt_remains = 3;
  w->trnsl = 1.0f;
  for (int i = 0; i < 3; ++i) {
    EvtTgtInfo& t = w->tgt[i];
    // Step 22 clears the ids but not this flag, so the loss is still known after the stage change.
    // The slot keeps its id of -1 here, and later loops pass over it.
    if (t.flag & EVT_TGT_KIA) {
      // Downed in the earlier leg: it goes again and counts as downed.
      t.vital = 0;
      v.down_enemy(ids[i]);
      v.kill_enemy(ids[i]);
      continue;
    }
    t.id = ids[i];
    t.org_vital = v.kind_vital(ENE_ID_CM);
    v.wait_event_icon(t.id, 1);
  }
  if (w->round == 0) {
    set_msgput(e, evt_b_msg_start);
    v.wait_scn_clear(false);
  } else {
    e->flags.icon = 0;
    v.wait_scn_clear(true);
    // Only a run that came through the boost has first-leg state to carry over; one entered
    // directly in stage 22 has none.
    if (!from_ready) {
      evt_reset_cm_enemy(w, &evt_cm_prm);
      w->flag |= EVT_WK0_SET_VITAL;
    }
  }
  e->step = EVT_STEP_CTRL;
}

void ready(Evt* e, EvtWk0* w, const EvtPass& p) {
  if (check_event_finished(21)) {
    e->step = EVT_STEP_EXIT;
    return;
  }
  const EvtEnv& v = evt_env();
  // A partner that is ahead lends its clock. In stage 22 an elapsed count of 300 becomes 5 s on
  // the timer, so time already spent there counts against the limit here.
  if (p.partner && (p.partner->status & EVT_MS_STARTED) && p.partner->elapsed > e->frame) {
    e->frame = p.partner->elapsed;
    e->time = float(p.partner->elapsed);
    e->flags.match = 1;
    if (v.stage_id() == 22) w->timer = e->time / 60.0f;
  }
  if (v.player_proceed() < e->start_count) return;
  const int sid = v.stage_id();
  w->stage_id = sid;
  if (sid == 21) w->round = 0;
  if (sid == 22) w->round = 1;
  v.mission_opened();
  w->flag |= EVT_WK0_START;
  search(e, w, p, true);
}

void progress_messages(Evt* e, EvtWk0* w) {
  const EvtEnv& v = evt_env();
  auto once = [&](u32 bit, const EvtMsgList* list) {
    set_msgput(e, list);
    w->msg_flag |= bit;
  };
  // The else-if chain issues at most one line per call, and a second one that is due waits for the
  // next call. The two-left test needs exactly 2, so a drop from 3 to 1 between calls skips that
  // line.
  if (!(w->msg_flag & kMsgHurry) && w->round == 0 && v.player_proceed() >= 1000)
    once(kMsgHurry, evt_b_msg_hurryup[v.player_acid() == ACID_F15E ? 1 : 0]);
  else if (!(w->msg_flag & kMsgCheckTime) && w->round == 1 && w->lmt_tmr - w->timer <= 10)
    once(kMsgCheckTime, evt_b_msg_check_time);
  else if (!(w->msg_flag & kMsgTwoLeft) && w->nb_tgt_remains == 2)
    once(kMsgTwoLeft, evt_b_msg_missile_kill[v.random() & 1]);
  else if (!(w->msg_flag & kMsgOneLeft) && w->nb_tgt_remains == 1)
    once(kMsgOneLeft, evt_b_msg_missile_kill[2 + (v.random() & 1)]);
}

void attack(Evt* e, EvtWk0* w, EvtPass& p) {
  const EvtEnv& v = evt_env();
  bool over = false;
  if (w->round == 0) {
    w->vital_rt = evt_get_total_vital_ratio(w);
    over = w->vital_rt <= 0.3f;
  } else {
    w->timer += v.global_passage() / 60.0f;
    if (w->timer > w->lmt_tmr) {
      v.play_sound(kSndTimeOver);
      over = true;
    } else {
      // The cast cuts off the fraction: with a limit of 20 and the timer at 10.5, left is 9 and a
      // tick plays. last_tm then keeps it silent until left becomes 8.
      const int left = int(w->lmt_tmr - w->timer);
      if (left <= 9 && left != w->last_tm) {
        v.play_sound(kSndTick);
        w->last_tm = left;
      }
    }
  }
  if (!v.stage_connect() && p.mtg > 0 && !over) {
    progress_messages(e, w);
    return;
  }
  p.hold = true;
  v.wait_scn_clear(false);
  v.endup_scene();
  evt_a_targets_off(w);
  const bool decider = evt_is_decider();
  // Missiles remain, so the leg ends without a win being recorded here. With a total_round of 2,
  // the first leg raises round to 1 and goes to the boost on either cabinet; the second raises it
  // to 2, and only the decider moves on.
  if (p.mtg > 0) {
    if (w->round < w->total_round) ++w->round;
    if (w->round < w->total_round)
      e->step = 21;
    else if (decider)
      e->step = EVT_STEP_RESULT;
  } else if (decider) {
    // None left: won only when each of them was downed, not flown off.
    if (evt_all_targets_down(w)) w->flag |= EVT_WK0_KILLED_ALL;
    e->step = EVT_STEP_RESULT;
  }
}

}  // namespace

// ---- The boost sequence: each missile drops its booster and escapes ahead.
bool evt_boost(Evt* e) {
  // Step 21 calls this repeatedly. Each missile runs its own phase counter and changes by at most
  // one phase per call. The result is true once those not skipped are in phase 4, hence also when
  // all are skipped.
  EvtWk0* w = work(e);
  const EvtEnv& v = evt_env();
  bool done = true;
  for (int i = 0; i < 3; ++i) {
    const EvtTgtInfo& t = w->tgt[i];
    if (t.id == -1) continue;
    // A missile that takes no time steps (its scene ended before it was let
    // in) never flies its boost: waiting on it would hold the stage for good.
    const float p = v.enemy_passage(t.id);
    if (p <= 0) continue;
    EvtHintAc& h = w->hint[i];
    const AcHd ac = v.enemy_achd(t.id);
    switch (h.phase) {
      case 0:
        h.pos = h.vel = h.pmh_sta = h.pmh_pos = h.pmh_rot = Vector3f(0, 0, 0);
        // The low 16 bits give a fraction below 1, so the wait lies between 1 s and just under 2
        // s, drawn separately for each missile.
        h.wait = 1.0f + float(v.random() & 0xFFFF) / 65536.0f;
        v.set_ac_attr(ac, kAcBoosterFire, false);
        h.phase = 1;
        break;
      case 1:
        h.wait -= p / 60.0f;
        if (h.wait < 0) {
          v.set_ac_attr(ac, kAcBoosterFire, true);
          v.set_ac_fire(ac, 1);
          h.wait = 1.0f;
          h.phase = 2;
          if (!(w->msg_flag & kMsgBooster)) {
            set_msgput(e, evt_b_msg_booster);
            w->msg_flag |= kMsgBooster;
          }
        }
        break;
      case 2:
        h.wait -= p / 60.0f;
        if (h.wait < 0) {
          v.set_ac_fire(ac, 2);
          h.phase = 3;
        }
        break;
      case 3:
        // Speed builds up toward negative z. At a passage of 1, n calls give a z of -(4/60) *
        // n(n+1)/2, so the -500 mark is passed on call 122, at about -500.2. after_steps adds this
        // position to the path offset.
        h.vel.z -= (4.0f / 60.0f) * p;
        h.pos += h.vel;
        if (h.pos.z < -500) h.phase = 4;
        break;
      default:
        break;
    }
    // The part falls from the call that leaves phase 0 and goes on falling while a finished
    // missile waits for the others. Gravity is scaled to a 1/60 s step, and the part turns 30
    // degrees in 60 such steps.
    if (h.phase >= 1) {
      h.pmh_sta.y -= 9.81f / (60.0f * 60.0f) * p;
      h.pmh_rot.x += float(M_PI / 6.0 / 60.0) * p;
      h.pmh_pos += h.pmh_sta;
      v.set_ac_part(ac, kBoosterPart, 3, h.pmh_pos, h.pmh_rot);
      v.set_ac_attr(ac, kAcBoosterPart, true);
    }
    if (h.phase != 4) done = false;
  }
  return done;
}

namespace {

// The comparison is strict: with an ex_tmr of 15, a win at 14.9 s is excellent and one at 15 s is
// merely OK.
void rate(Evt* e, EvtWk0* w) {
  if (!(w->flag & EVT_WK0_KILLED_ALL))
    e->result_estim = EVT_RESULT_ESTIMATE_FAILED;
  else
    e->result_estim = w->ex_tmr > w->timer ? EVT_RESULT_ESTIMATE_EXCELENT : EVT_RESULT_ESTIMATE_OK;
  e->step = 51;
}

void result(Evt* e, EvtWk0* w) {
  if (e->result_estim == EVT_RESULT_ESTIMATE_FAILED) {
    evt_result(e, EVT_RESULT_FAILED, EVT_RESULT_ESTIMATE_FAILED, evt_b_msg_mission_imcomplished);
  } else {
    w->flag |= EVT_WK0_KILLED_ALL;
    evt_result(e, EVT_RESULT_SUCCESS, e->result_estim, evt_b_msg_mission_accomplished);
  }
  e->step = 52;
}

void finish(Evt* e, EvtWk0* w) {
  for (const EvtTgtInfo& t : w->tgt)
    if (t.id != -1) evt_env().kill_enemy(t.id);
  if (w->flag & EVT_WK0_START) {
    evt_env().mission_finished();
    w->flag &= ~EVT_WK0_START;
  }
  e->flags.finished = 1;
  e->stat = EVT_STAT_EXIT;
}


// Runs after the step on each control call, because the steps decide p.hold and retreat. The
// offset written is the boost position plus the pursuit offset, and a retreat pushes the latter 10
// further ahead per call.
void after_steps(Evt* e, EvtWk0* w, const EvtPass& p, bool retreat) {
  const EvtEnv& v = evt_env();
  if (!p.hold) evt_cal_enemy_pursuit(e, &evt_cm_prm);
  for (int i = 0; i < 3; ++i) {
    EvtTgtInfo& t = w->tgt[i];
    if (t.id == -1) continue;
    if (retreat) t.ofst.z -= 10;
    Vector3f o = w->hint[i].pos;
    o += t.ofst;
    v.set_pathmotion_offset(t.id, o);
    if (!(w->flag & EVT_WK0_BOOSTER)) {
      // The booster is gone.
      const AcHd ac = v.enemy_achd(t.id);
      v.set_ac_part(ac, kBoosterPart, 32, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
      v.set_ac_attr(ac, kAcBoosterPart, true);
      v.set_ac_fire(ac, 2);
    }
  }
  // Step 21 sets this flag and step 22 idles until it is cleared, so the call has to be made
  // during that wait too.
  if (w->flag & EVT_WK0_TRNSL) evt_trnsl_enemy(w);
  if (p.hold) v.hold_stage_change();
}

// The usual path is 0, 1, CTRL, 21, 22, 23, START, CTRL, RESULT, 51, 52, EXIT. A new step normally
// takes effect on the next call; 22 falls into 23, and EXIT is handled after the switch so that it
// finishes in the call that sets it.
void evt_ctrl_missile_kill(Evt* e) {
  EvtWk0* w = work(e);
  const EvtEnv& v = evt_env();
  EvtPass p{};
  evt_a_read_pass(e, w, &p, ENE_ID_CM, e->step <= EVT_STEP_CTRL);
  bool retreat = false;
  switch (e->step) {
    case 0:
      e->step = 1;
      break;
    case 1:
      ready(e, w, p);
      break;
    case EVT_STEP_START:
      search(e, w, p, false);
      break;
    case EVT_STEP_CTRL:
      attack(e, w, p);
      break;
    case 21:
      p.hold = true;
      if (evt_boost(e)) {
        w->flag |= EVT_WK0_TRNSL;
        e->step = 22;
      }
      break;
    case 22:
      p.hold = true;
      if (w->flag & EVT_WK0_TRNSL) break;
      for (int i = 0; i < 3; ++i) {
        // The ids belong to the stage being left. With -1 in place, after_steps writes nothing to
        // them until search has filled in new ones.
        w->tgt[i].id = -1;
        w->hint[i].flag = 0;
      }
      w->flag &= ~EVT_WK0_BOOSTER;
      e->step = 23;
      [[fallthrough]];
    case 23:
      // The timer needs no reset beside time and frame, since attack advances it only after round
      // 0.
      if (v.stage_id() != w->stage_id) {
        w->stage_id = v.stage_id();
        e->time = 0;
        e->frame = 0;
        e->step = EVT_STEP_START;
      }
      break;
    case EVT_STEP_TIMEUP:
      e->step = EVT_STEP_RESULT;
      break;
    case EVT_STEP_RESULT:
      rate(e, w);
      break;
    case 51:
      result(e, w);
      break;
    case 52:
      retreat = true;
      p.hold = true;
      if (is_evt_window_finished(e) && !is_msg_active(e)) e->step = EVT_STEP_EXIT;
      break;
    default:
      break;
  }
  if (e->step == EVT_STEP_EXIT) {
    retreat = true;
    finish(e, w);
  }
  after_steps(e, w, p, retreat);
}

void evt_dest_missile_kill(Evt*) {}

}  // namespace

// The countdown's colour and text at r seconds left.
u32 evt_countdown_color(float r, float opacity) {
  // Clamping comes before the cast so that the alpha fits its 8 bits. From 10 s down green fades
  // out of yellow: 5 s gives a green of 127, an orange, and 0 s gives pure red.
  const u32 a = u32(std::clamp(opacity * 255.0f, 0.0f, 255.0f)) << 24;
  if (r > 10) return a | 0xFFFFFF;
  const u32 g = u32(std::clamp(r / 10.0f * 255.0f, 0.0f, 255.0f));
  return a | 0xFF0000 | (g << 8);
}

void evt_countdown_text(float r, char* buf, int size) {
  // Rounding to whole milliseconds comes before the split, so that 9.9996 s carries over to 10"000
  // and the fraction cannot reach four digits.
  const int ms = int(std::lround(std::max(r, 0.0f) * 1000.0f));
  std::snprintf(buf, size_t(size), "%02d\"%03d\n", ms / 1000, ms % 1000);
}

namespace {
void evt_disp_missile_kill(Evt* e) {
  EvtWk0* w = work(e);
  if (!w || e->win_aetblk.step != 1) return;
  if (e->step != EVT_STEP_CTRL) {
    w->alpha = 0;
    return;
  }
  if (w->round < 1) return;
  const float r = std::max(w->lmt_tmr - w->timer, 0.0f);
  // Each call closes 2 % of the remaining gap, so the countdown is about half visible after 35
  // calls.
  w->alpha += (1.0f - w->alpha) * 0.02f;
  char text[32];
  evt_countdown_text(r, text, int(sizeof text));
  prj_set_font(2);
  prj_set_print_alignment(1);
  prj_locate(378, 446);
  prj_set_font_priority(7);
  prj_set_print_color(evt_countdown_color(r, w->alpha * get_common_alpha()));
  prj_print(text);
}
}  // namespace

void entry_evt_missile_kill(int h) {
  entry_evt_func(h, evt_init_missile_kill, evt_ctrl_missile_kill, evt_dest_missile_kill, evt_disp_missile_kill);
}
