// Pursuit emy (kind 2): one main target flies its path and must be downed
// before it reaches path frame 800.
#include "scene/event_sub.h"

namespace {

constexpr float kFailFrame = 800, kMsgAFrame = 350, kMsgBFrame = 600;
constexpr float kExcelTime = 300, kMsgBDist = 1600;

const EvtMsgList evt_pe_msg_start[] = EVT_MSG2("M01C028", "M02C023");
// Rows go by outcome: 0 excellent, 1 OK, 2 failed. chase picks a row itself when this side decides
// and hands the whole table to evt_follow_result when it doesn't.
const EvtMsgList evt_pe_msg_end[3][2] = {EVT_MSG1("M02C028"), EVT_MSG1("M02C028"), EVT_MSG1("M01C029")};
const EvtMsgList evt_pe_msg_a[] = EVT_MSG1("M01C004");
const EvtMsgList evt_pe_msg_b[2][2] = {EVT_MSG1("M01C007"), EVT_MSG1("M01C009")};

EvtPE* work(Evt* e) { return static_cast<EvtPE*>(e->work); }

void evt_init_pursuit_emy(Evt* e) {
  if (!evt_alloc_work(e, sizeof(EvtPE))) return;
  e->step = 0;
  e->flags.icon = 1;
}

void progress_messages(Evt* e, EvtPE* w, float pmh_frame) {
  if (pmh_frame >= kMsgAFrame && !w->msg_a) {
    set_msgput(e, evt_pe_msg_a);
    w->msg_a = true;
  }
  if (pmh_frame >= kMsgBFrame && !w->msg_b) {
    // The second message also depends on distance: with the player at z 0 the target must be at z
    // -1600 or lower. msg_b is set either way, so the distance is tested once and a target that
    // pulls ahead later brings no message.
    Vector3f tp, pp;
    evt_env().player_position(&pp);
    if (evt_env().enemy_position(w->ene_id, &tp) && pp.z - tp.z >= kMsgBDist)
      set_msgput(e, evt_pe_msg_b[evt_env().random() & 1]);
    w->msg_b = true;
  }
}

void chase(Evt* e, EvtPE* w) {
  const EvtEnv& v = evt_env();
  w->ene_num = v.maintarget_enemy(1, &w->ene_id);
  // With no target the frame counts as 0, so neither the frame limit nor the progress messages can
  // trigger.
  const float frame = w->ene_num ? v.pmh_frame(w->ene_id) : 0;
  if (evt_is_decider()) {
    // The kill is tested before the frame limit, so a target downed on the pass that reaches frame
    // 800 still gives a success.
    if (w->nb_tgt_killed != 0) {
      e->step = EVT_STEP_RESULT;
      if (e->time <= kExcelTime)
        evt_result(e, EVT_RESULT_SUCCESS, EVT_RESULT_ESTIMATE_EXCELENT, evt_pe_msg_end[0]);
      else
        evt_result(e, EVT_RESULT_SUCCESS, EVT_RESULT_ESTIMATE_OK, evt_pe_msg_end[1]);
    } else if (frame >= kFailFrame) {
      e->step = EVT_STEP_RESULT;
      evt_result(e, EVT_RESULT_FAILED, EVT_RESULT_ESTIMATE_FAILED, evt_pe_msg_end[2]);
    }
  } else if (evt_follow_result(e, evt_pe_msg_end)) {
    e->step = EVT_STEP_RESULT;
    if (e->result == EVT_RESULT_FAILED) v.kill_enemy(w->ene_id);
  }
  // Once an outcome is set, no progress message may follow the end message.
  if (e->result_estim == EVT_RESULT_ESTIMATE_NONE) progress_messages(e, w, frame);
}

void evt_ctrl_pursuit_emy(Evt* e) {
  EvtPE* w = work(e);
  const EvtEnv& v = evt_env();
  // Read before the switch because chase judges success from this count in the same pass.
  w->nb_tgt_killed = v.vanished_maintarget();
  switch (e->step) {
    case 0:
      e->step = 1;
      break;
    case 1:
      if (!evt_common_ready(e, 2)) break;
      v.mission_opened();
      set_msgput(e, evt_pe_msg_start);
      e->step = EVT_STEP_START;
      [[fallthrough]];
    case EVT_STEP_START:
      w->ene_num = v.maintarget_enemy(1, &w->ene_id);
      e->step = EVT_STEP_CTRL;
      break;
    case EVT_STEP_CTRL:
      chase(e, w);
      break;
    case EVT_STEP_RESULT:
      if (e->result_estim == EVT_RESULT_ESTIMATE_FAILED)
        v.wpncoli(w->ene_id, false);
      else
        v.down_enemy(w->ene_id);
      // Leaving waits for both the result window and the end message, so neither is cut short.
      if (is_evt_window_finished(e) && !is_msg_active(e)) e->step = EVT_STEP_EXIT;
      break;
    case EVT_STEP_EXIT:
      v.kill_enemy(w->ene_id);
      evt_common_exit(e);
      break;
    default:
      break;
  }
  // ene_id is used here only while maintarget_enemy reported a target.
  if (w->ene_num != 0) {
    v.wait_event_icon(w->ene_id, e->step < EVT_STEP_RESULT ? 1 : 0);
    evt_rewind_match(e, w->ene_id);
  }
}


}  // namespace

void entry_evt_pursuit_emy(int h) {
  entry_evt_func(h, evt_init_pursuit_emy, evt_ctrl_pursuit_emy, evt_dest_clear_icon, evt_disp_none);
}
