// Pursuit and kill (kind 1): one bomber chased over two stages (ids 6 or 7,
// then 8). Between the legs the bomber escapes ahead and fades, the stage
// change is held, and in the next stage it is found again, re-placed and
// given back the damage it took.
#include "scene/event_sub.h"

namespace {

// The escape step is applied once per call, 100 units in 60 calls, and is not scaled by passage.
constexpr float kEscapeStep = 100.0f / 60.0f, kExcelSeconds = 15;

const EvtMsgList evt_a_msg_start[] = EVT_MSG3("M02C000", "M02C033", "M02C001");
const EvtMsgList evt_a_msg_stg6or6s_1200_random[3][2] = {EVT_MSG1("M022000"), EVT_MSG1("M023002"),
                                                         EVT_MSG1("M023004")};
const EvtMsgList evt_a_msg_stg7_50_random[3][2] = {EVT_MSG1("M02C019"), EVT_MSG1("M02C024"), EVT_MSG1("M023001")};
const EvtMsgList evt_a_msg_mission_accomplished[] = EVT_MSG1("M02C028");
const EvtMsgList evt_a_msg_mission_imcomplished[2][2] = {EVT_MSG1("M02C032"), EVT_MSG1("M01C024")};


EvtWk0* work(Evt* e) { return static_cast<EvtWk0*>(e->work); }

void evt_init_pursuit_and_kill(Evt* e) { evt_init_evt_a_work(e, 2, 1); }



// Searches the bomber; true when found.
bool search(Evt* e, EvtWk0* w, const EvtPass& p, bool from_ready) {
  const EvtEnv& v = evt_env();
  int id;
  // A miss leaves the step unchanged, so the search is repeated on the next call until the decider
  // finds the targets used up.
  if (get_maintarget_enemy_pak(1, &id, ENE_ID_B2A) < 1) {
    if (evt_a_out_of_targets(p) && evt_is_decider()) e->step = EVT_STEP_RESULT;
    return false;
  }
  w->nb_tgt_remains = 1;
  w->stage_id = v.stage_id();
  w->flag &= ~(EVT_WK0_LOSE | EVT_WK0_TRNSL | EVT_WK0_CALC_PURSUIT);
  // Pursuit offsets are worked out only in stages that are not absolute; without the flag
  // after_steps writes no offset, and the escape distance has no effect.
  if (!v.stage_absolute(w->stage_id)) w->flag |= EVT_WK0_CALC_PURSUIT;
  w->trnsl = 1.0f;
  EvtTgtInfo& t = w->tgt[0];
  t.id = id;
  t.org_vital = v.kind_vital(ENE_ID_B2A);
  v.wait_event_icon(id, 1);
  if (w->round == 0) {
    set_msgput(e, evt_a_msg_start);
  } else {
    // A direct start in the second leg has no distance from a first one, so a fixed one is set
    // before the bomber is placed. Vital and damage points are restored only after a first leg.
    if (from_ready) t.dist = -1600;
    evt_reset_enemy(w, &evt_a_prm);
    if (!from_ready) w->flag |= EVT_WK0_SET_VITAL | EVT_WK0_SET_DMG_PNT;
  }
  e->step = EVT_STEP_CTRL;
  return true;
}

void ready(Evt* e, EvtWk0* w, EvtPass& p) {
  if (check_event_finished(6) || check_event_finished(7)) {
    e->step = EVT_STEP_EXIT;
    return;
  }
  const EvtEnv& v = evt_env();
  bool started = false;
  // A started partner lets this cabinet skip the start_count wait. If it is also ahead, its
  // elapsed count is adopted; in stage 8, 120 becomes 2 s on the timer.
  if (p.partner && (p.partner->status & EVT_MS_STARTED)) {
    started = true;
    if (p.partner->elapsed > e->frame) {
      e->frame = p.partner->elapsed;
      e->time = float(p.partner->elapsed);
      e->flags.match = 1;
      if (v.stage_id() == 8) w->timer = e->time / 60.0f;
    }
  }
  if (!started && v.player_proceed() < e->start_count) return;
  const int sid = v.stage_id();
  w->stage_id = sid;
  if (sid == 6 || sid == 7) w->round = 0;
  if (sid == 8) w->round = 1;
  w->flag |= EVT_WK0_START;
  v.mission_opened();
  search(e, w, p, true);
}

void evt_event_msg_evt_a(Evt* e, EvtWk0* w) {
  const EvtEnv& v = evt_env();
  // One bit per round: round 0 uses bit 0 and round 1 uses bit 1, so each leg gets a single line.
  const u32 bit = 1u << (w->round & 3);
  if (w->msg_flag & bit) return;
  if (w->round == 0 && v.player_proceed() >= 12000) {
    const bool icon = w->tgt[0].id != -1 && v.info_visible(w->tgt[0].id);
    set_msgput(e, evt_a_msg_stg6or6s_1200_random[icon ? v.random() & 1 : 2]);
    w->msg_flag |= bit;
  } else if (w->round == 1 && v.player_proceed() >= 50) {
    set_msgput(e, evt_a_msg_stg7_50_random[v.random() % 3]);
    w->msg_flag |= bit;
  }
}

void chase(Evt* e, EvtWk0* w, EvtPass& p) {
  const EvtEnv& v = evt_env();
  const AcHd ac = w->tgt[0].id != -1 ? v.enemy_achd(w->tgt[0].id) : ACHD_NULL;
  // The points are written back on the first call of the leg, then the count is worked down by one
  // per call. With 3 points it reaches 0 three calls after the write.
  if (w->flag & EVT_WK0_SET_DMG_PNT) {
    v.set_dmg_pnt(ac, w->dmg_pos, w->nb_dmg_pos);
    w->flag &= ~EVT_WK0_SET_DMG_PNT;
  } else if (w->nb_dmg_pos > 0) {
    --w->nb_dmg_pos;  // damage is carried over only once this is 0
  }
  if (w->round == 1) w->timer += v.global_passage() / 60.0f;
  const bool decider = evt_is_decider();
  // The kill is settled before the stage end is looked at, so a bomber downed in the call where
  // the stage connects still counts as a win.
  if (decider && w->nb_tgt_killed != 0) {
    w->flag |= EVT_WK0_KILLED_ALL;
    e->step = EVT_STEP_RESULT;
  }
  if (e->step == EVT_STEP_CTRL) {
    if (evt_a_out_of_targets(p)) {
      evt_a_targets_off(w);
      w->nb_dmg_pos = ac ? v.get_dmg_pnt(ac, w->dmg_pos, 4) : 0;
    }
    if (v.stage_connect()) {
      p.hold = true;
      // With a total_round of 2, the first leg passes to the escape on both cabinets, while the
      // end of the second is left to the decider, which reaches the result with no kill recorded
      // here.
      if (w->round < w->total_round - 1) {
        w->flag |= EVT_WK0_TRNSL;
        ++w->round;
        e->step = 21;
      } else if (decider) {
        e->step = EVT_STEP_RESULT;
      }
    } else {
      evt_event_msg_evt_a(e, w);
    }
  }
  if (e->step == EVT_STEP_RESULT) evt_a_targets_off(w);
}

void escape(Evt* e, EvtWk0* w, EvtPass& p) {
  p.hold = true;
  // Both conditions must be met: the offset has passed -50, which takes about 30 calls, and the
  // translucency flag has been cleared. Until then the bomber keeps pulling away.
  if (w->esc_offset_z > -50 || (w->flag & EVT_WK0_TRNSL)) {
    w->esc_offset_z -= kEscapeStep;
    return;
  }
  // Asked while the target id is still set, as the next line drops it. The offset returns to 0 so
  // that the second leg does not begin with the escape distance added.
  if (evt_is_enemy_in_sight(w) == 0) w->flag |= EVT_WK0_LOSE;
  w->tgt[0].id = -1;
  w->esc_offset_z = 0;
  e->step = 22;
}

void between(Evt* e, EvtWk0* w, const EvtPass& p) {
  const EvtEnv& v = evt_env();
  if ((w->flag & EVT_WK0_LOSE) && evt_is_decider()) {
    // In linked play one cabinet losing sight is not enough: the chase goes on unless the partner
    // reports a loss as well. Alone, the own loss decides.
    const bool partner_lost = !evt_linked() || (p.partner && (p.partner->status & EVT_MS_LOSE));
    if (partner_lost) {
      e->step = EVT_STEP_RESULT;
      return;
    }
  }
  if (v.stage_id() == w->stage_id) return;
  w->flag &= ~EVT_WK0_CALC_PURSUIT;
  w->stage_id = v.stage_id();
  e->time = 0;
  e->frame = 0;
  w->timer = 0;
  e->step = EVT_STEP_START;
}

void rate(Evt* e, EvtWk0* w) {
  // The clock runs in the second leg only. A kill at 14.9 s there is excellent, one at exactly 15
  // s is OK.
  if (!(w->flag & EVT_WK0_KILLED_ALL))
    e->result_estim = EVT_RESULT_ESTIMATE_FAILED;
  else
    e->result_estim = w->timer < kExcelSeconds ? EVT_RESULT_ESTIMATE_EXCELENT : EVT_RESULT_ESTIMATE_OK;
  e->step = 51;
}

void result(Evt* e, EvtWk0* w, EvtPass& p) {
  p.hold = true;
  w->flag |= EVT_WK0_TRNSL;
  if (e->result_estim == EVT_RESULT_ESTIMATE_FAILED) {
    evt_result(e, EVT_RESULT_FAILED, EVT_RESULT_ESTIMATE_FAILED,
               evt_a_msg_mission_imcomplished[(w->flag & EVT_WK0_LOSE) ? 1 : 0]);
  } else {
    w->flag |= EVT_WK0_KILLED_ALL;
    if (w->tgt[0].id != -1) evt_env().down_enemy(w->tgt[0].id);
    evt_result(e, EVT_RESULT_SUCCESS, e->result_estim, evt_a_msg_mission_accomplished);
  }
  e->step = 52;
  w->esc_offset_z -= kEscapeStep;
}

void finish(Evt* e, EvtWk0* w) {
  if (w->flag & EVT_WK0_START) {
    evt_env().mission_finished();
    w->flag &= ~EVT_WK0_START;
  }
  e->flags.finished = 1;
  e->stat = EVT_STAT_EXIT;
}


void after_steps(Evt* e, EvtWk0* w, const EvtPass& p) {
  const EvtEnv& v = evt_env();
  // This comes after the step so that a hold or an escape move made there applies in the same
  // call. The escape distance is added to z only as the offset is written, leaving t.ofst itself
  // unchanged.
  if (w->flag & EVT_WK0_TRNSL) evt_trnsl_enemy(w);
  if (w->flag & EVT_WK0_CALC_PURSUIT) {
    evt_cal_enemy_pursuit(e, &evt_a_prm);
    const EvtTgtInfo& t = w->tgt[0];
    if (t.id != -1) v.set_pathmotion_offset(t.id, Vector3f(t.ofst.x, t.ofst.y, t.ofst.z + w->esc_offset_z));
  }
  if (p.hold) v.hold_stage_change();
  if (w->tgt[0].id != -1) evt_rewind_match(e, w->tgt[0].id);
}

void evt_ctrl_pursuit_and_kill(Evt* e) {
  EvtWk0* w = work(e);
  EvtPass p{};
  evt_a_read_pass(e, w, &p, ENE_ID_B2A, true);
  bool from52 = false;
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
      chase(e, w, p);
      break;
    case 21:
      escape(e, w, p);
      // The call that ends the escape also makes the first check for a loss or a new stage, rather
      // than leaving it to the next one.
      if (e->step == 22) between(e, w, p);
      break;
    case 22:
      between(e, w, p);
      break;
    case EVT_STEP_TIMEUP:
      e->step = EVT_STEP_RESULT;
      break;
    case EVT_STEP_RESULT:
      rate(e, w);
      break;
    case 51:
      result(e, w, p);
      break;
    case 52:
      p.hold = true;
      if (!is_msg_active(e) && is_evt_window_finished(e)) {
        e->step = EVT_STEP_EXIT;
        from52 = true;
      } else {
        w->esc_offset_z -= kEscapeStep;
      }
      break;
    default:
      break;
  }
  if (e->step == EVT_STEP_EXIT) {
    finish(e, w);
    // The call that leaves step 52 skips the move made there, so it is made here to keep the
    // motion even. An exit from ready has no such motion to continue.
    if (from52) w->esc_offset_z -= kEscapeStep;
  }
  after_steps(e, w, p);
}


}  // namespace

void entry_evt_pursuit_and_kill(int h) {
  entry_evt_func(h, evt_init_pursuit_and_kill, evt_ctrl_pursuit_and_kill, evt_dest_clear_icon, evt_disp_none);
}
