// Fly and land XB70 kill (kinds 3 and 5): twins that differ in their
// message tables and excellent threshold. They run only after more than
// three successful missions on the trail.
#include "scene/event_sub.h"

namespace {

// What sets one twin apart from the other. end has one row per outcome: 0 excellent, 1 OK, 2
// failed. excel_time is the last time that still counts as excellent.
struct Xb70Kind {
  const EvtMsgList* start;
  const EvtMsgList* found;
  const EvtMsgList (*end)[2];
  float excel_time;
};

const EvtMsgList evt_fxk_msg_start[] = EVT_MSG1("M07C001");
const EvtMsgList evt_fxk_msg_a[] = EVT_MSG1("M07C003");
const EvtMsgList evt_fxk_msg_end[3][2] = {EVT_MSG1("M07C004"), EVT_MSG1("M07C004"), EVT_MSG1("M07C005")};
const EvtMsgList evt_lxk_msg_start[] = EVT_MSG1("M07C001");
const EvtMsgList evt_lxk_msg_a[] = EVT_MSG1("M07C003");
const EvtMsgList evt_lxk_msg_end[3][2] = {EVT_MSG1("M07C004"), EVT_MSG1("M07C004"), EVT_MSG1("M05C016")};

const Xb70Kind kFly = {evt_fxk_msg_start, evt_fxk_msg_a, evt_fxk_msg_end, 270};
const Xb70Kind kLand = {evt_lxk_msg_start, evt_lxk_msg_a, evt_lxk_msg_end, 120};

// Both work records begin with the same three fields.
static_assert(sizeof(EvtFXK) <= sizeof(EvtLXK), "the land work holds the fly work");
// Also used on the land record, so only fields that both records share at the same place may be
// reached through it; this code uses ene_num, ene_id and nb_tgt_killed.
EvtFXK* work(Evt* e) { return static_cast<EvtFXK*>(e->work); }
const Xb70Kind& kind(const Evt* e) { return e->type == EVT_TYPE_LAND_XB70_KILL ? kLand : kFly; }

void evt_init_xb70_kill(Evt* e) {
  if (!evt_alloc_work(e, e->type == EVT_TYPE_LAND_XB70_KILL ? sizeof(EvtLXK) : sizeof(EvtFXK))) return;
  e->flags.icon = 1;
  // A necessary parent runs the event whatever the trail says.
  if (e->parent && e->parent->necess) {
    e->step = 0;
    return;
  }
  TrailInfo t;
  // Three successes are not enough, the fourth opens the event. A trail that can't be read or has
  // no past missions also sends it straight to the exit step, so the normal clean-up still runs.
  const bool runs = evt_env().trail(&t) >= 0 && t.past > 0 && count_trail_success(t) > 3;
  e->step = runs ? 0 : EVT_STEP_EXIT;
}

void chase(Evt* e, EvtFXK* w, const Xb70Kind& k) {
  w->ene_num = evt_env().maintarget_enemy(1, &w->ene_id);
  if (w->ene_num) evt_env().wait_event_icon(w->ene_id, 1);
  if (!evt_is_decider()) {
    if (evt_follow_result(e, k.end)) e->step = EVT_STEP_RESULT;
    return;
  }
  // The event is decided only when the target has gone. The kill count then tells a target shot
  // down from one that escaped.
  if (w->ene_num != 0) return;
  e->step = EVT_STEP_RESULT;
  if (w->nb_tgt_killed == 0)
    evt_result(e, EVT_RESULT_FAILED, EVT_RESULT_ESTIMATE_FAILED, k.end[2]);
  else if (e->time <= k.excel_time)
    evt_result(e, EVT_RESULT_SUCCESS, EVT_RESULT_ESTIMATE_EXCELENT, k.end[0]);
  else
    evt_result(e, EVT_RESULT_SUCCESS, EVT_RESULT_ESTIMATE_OK, k.end[1]);
}

void evt_ctrl_xb70_kill(Evt* e) {
  EvtFXK* w = work(e);
  const Xb70Kind& k = kind(e);
  const EvtEnv& v = evt_env();
  w->nb_tgt_killed = v.vanished_maintarget();
  switch (e->step) {
    case 0:
      e->step = 1;
      break;
    case 1:
      if (!evt_common_ready(e, 2)) break;
      v.mission_opened();
      set_msgput(e, k.start);
      e->step = EVT_STEP_START;
      [[fallthrough]];
    case EVT_STEP_START:
      // A target never found keeps the event here.
      w->ene_num = v.maintarget_enemy(1, &w->ene_id);
      // Waiting here also delays the found message, so it is sent once, when the target first
      // appears.
      if (w->ene_num == 0) break;
      set_msgput(e, k.found);
      e->step = EVT_STEP_CTRL;
      break;
    case EVT_STEP_CTRL:
      chase(e, w, k);
      break;
    case EVT_STEP_RESULT:
      if (is_evt_window_finished(e)) e->step = EVT_STEP_EXIT;
      break;
    case EVT_STEP_EXIT:
      evt_common_exit(e);
      break;
    default:
      break;
  }
  // Skipped without a target, when ene_id has no current enemy behind it.
  if (w->ene_num != 0) evt_rewind_match(e, w->ene_id);
}


}  // namespace

void entry_evt_fly_xb70_kill(int h) {
  entry_evt_func(h, evt_init_xb70_kill, evt_ctrl_xb70_kill, evt_dest_clear_icon, evt_disp_none);
}
void entry_evt_land_xb70_kill(int h) {
  entry_evt_func(h, evt_init_xb70_kill, evt_ctrl_xb70_kill, evt_dest_clear_icon, evt_disp_none);
}
