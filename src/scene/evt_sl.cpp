// Search light (kind 7): pass the search lights unseen. Enemies hold their
// fire while the player sneaks through; being found fails the event and
// starts the alarm, which fades out over a second after the stage change.
#include "scene/event_sub.h"

namespace {

constexpr int kSndAlarm = 0x100A7;
constexpr float kExcelTime = 2100;

const EvtMsgList evt_sl_msg_start[] = EVT_MSG2("M06C000", "M06C001");
const EvtMsgList evt_sl_msg_end[3][2] = {EVT_MSG1("M07C007"), EVT_MSG1("M07C007"), EVT_MSG1("M06C005")};

EvtSL* work(Evt* e) { return static_cast<EvtSL*>(e->work); }

void evt_init_search_light(Evt* e) {
  EvtSL* w = static_cast<EvtSL*>(evt_alloc_work(e, sizeof(EvtSL)));
  if (!w) return;
  e->step = 0;
  // The found state lives in the environment, so one left from earlier would fail this event on
  // its first pass.
  evt_env().set_player_find(false);
  w->find = false;
  e->flags.icon = 1;
}

void start_alarm(EvtSL* w) {
  // A playing alarm is left alone, so repeated calls neither restart it nor lose its handle.
  if (!evt_env().sound_playing(w->sehd)) w->sehd = evt_env().sound_handle(kSndAlarm);
}

void found(EvtSL* w) {
  start_alarm(w);
  evt_env().set_player_find(true);
  w->find = true;
}

// Step 1 on a stage whose mission already ended: a success ends the event,
// a failure replays the found state with the alarm.
void replay_finished(Evt* e, EvtSL* w) {
  if (get_trail_stat(-1) & 0x60) {
    e->step = EVT_STEP_EXIT;
    return;
  }
  found(w);
  // Step 51 skips the result step, so the alarm goes straight to waiting for the stage change.
  e->flags.nwin = 1;
  e->step = 51;
}

// Returns whether enemy shots are held this pass.
bool sneak(Evt* e, EvtSL* w) {
  const EvtEnv& v = evt_env();
  const i32 st = evt_partner_status();
  // A partner's discovery is written to the shared state first, and the next line copies it into
  // find. Both sides therefore fail through the same path.
  if (evt_linked() && (st & evt_kind_bit(EVT_TYPE_SEARCH_LIGHT)) && (st & EVT_MS_FIND)) v.set_player_find(true);
  if (v.is_player_find()) w->find = true;
  if (!evt_is_decider()) {
    // While the deciding side has no result the enemies stay held. A failure sets the found state
    // and alarm here too and releases their fire.
    if (!evt_follow_result(e, evt_sl_msg_end)) return true;
    e->step = EVT_STEP_RESULT;
    if (e->result != EVT_RESULT_FAILED) return true;
    found(w);
    return false;
  }
  // Being found is tested before the stage change, so being caught on the last pass is still a
  // failure.
  if (w->find) {
    start_alarm(w);
    e->step = EVT_STEP_RESULT;
    evt_result(e, EVT_RESULT_FAILED, EVT_RESULT_ESTIMATE_FAILED, evt_sl_msg_end[2]);
    return false;
  }
  if (v.stage_changing()) {
    e->step = EVT_STEP_RESULT;
    // The limit itself is excluded: a time of 2099 is excellent, 2100 is only OK.
    if (e->time < kExcelTime)
      evt_result(e, EVT_RESULT_SUCCESS, EVT_RESULT_ESTIMATE_EXCELENT, evt_sl_msg_end[0]);
    else
      evt_result(e, EVT_RESULT_SUCCESS, EVT_RESULT_ESTIMATE_OK, evt_sl_msg_end[1]);
  }
  return true;
}

void evt_ctrl_search_light(Evt* e) {
  EvtSL* w = work(e);
  const EvtEnv& v = evt_env();
  // Only the control step can set this, so entering any other step releases the enemies' fire
  // through disable_shot below.
  bool held = false;
  switch (e->step) {
    case 0:
      e->step = 1;
      break;
    case 1:
      if (check_event_finished(-1)) {
        replay_finished(e, w);
        break;
      }
      if (!evt_common_ready(e, 1)) break;
      v.mission_opened();
      set_msgput(e, evt_sl_msg_start);
      e->step = EVT_STEP_CTRL;
      [[fallthrough]];
    case EVT_STEP_CTRL:
      held = sneak(e, w);
      break;
    case EVT_STEP_RESULT:
      if (!is_evt_window_finished(e)) break;
      // A sounding alarm has to outlive the event's result: the mission is reported finished now,
      // while steps 51 and 52 keep the event alive to fade the sound. Without an alarm the event
      // can leave directly.
      if (v.sound_playing(w->sehd)) {
        v.mission_finished();
        e->step = 51;
      } else {
        e->step = EVT_STEP_EXIT;
      }
      break;
    case 51:
      if (v.stage_changing()) {
        e->step = 52;
        // The fade starts only at the stage change; until then the alarm keeps its full level.
        w->volume = 1.0f;
      }
      break;
    case 52:
      v.sound_volume(w->sehd, w->volume);
      w->volume -= 1.0f / 60.0f;
      if (w->volume <= 1e-4f) e->step = EVT_STEP_EXIT;  // sixty steps, whatever the rounding
      break;
    case EVT_STEP_EXIT:
      v.mission_finished();
      v.set_player_find(false);
      e->flags.finished = 1;
      e->stat = EVT_STAT_EXIT;
      break;
    default:
      break;
  }
  if (e->step != 0) {
    v.disable_shot(held);
    if (w->find) v.alarm_efct(true);
  }
}

void evt_dest_search_light(Evt* e) {
  e->flags.icon = 0;
  EvtSL* w = work(e);
  // Covers an event removed before its fade is over, when the alarm would otherwise play on with
  // nobody holding it. The work may be null here.
  if (w && evt_env().sound_playing(w->sehd)) evt_env().stop_sound(w->sehd);
  if (w) w->sehd = nullptr;
}

void evt_disp_search_light(Evt*) {}

}  // namespace

void entry_evt_search_light(int h) {
  entry_evt_func(h, evt_init_search_light, evt_ctrl_search_light, evt_dest_search_light,
                 evt_disp_search_light);
}

bool evt_search_light_found(const Evt* e) {
  // Can be asked before the work exists; that counts as not found.
  const EvtSL* w = static_cast<const EvtSL*>(e->work);
  return w && w->find;
}
