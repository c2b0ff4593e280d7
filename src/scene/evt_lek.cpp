// Land emy kill (kind 6): down the quota of ground main targets before the
// stage changes; both linked cabinets count together.
#include "scene/event_sub.h"

namespace {

constexpr int kExcelKills = 13, kSndCount = 0x100F3;

const EvtMsgList evt_lek_msg_start[] = EVT_MSG2("M04C000", "M04C001");
const EvtMsgList evt_lek_msg_a[] = EVT_MSG1("M03C007");
const EvtMsgList evt_lek_msg_b[] = EVT_MSG1("M03C003");
// Ordered excellent, OK, failed. count_down picks entries by index and also hands the whole table
// to evt_follow_result, so the order matters in both places.
const EvtMsgList evt_lek_msg_end[3][2] = {EVT_MSG1("M03C011"), EVT_MSG1("M04C003"), EVT_MSG1("M04C004")};

EvtLEK* work(Evt* e) { return static_cast<EvtLEK*>(e->work); }

void evt_init_land_emy_kill(Evt* e) {
  EvtLEK* w = static_cast<EvtLEK*>(evt_alloc_work(e, sizeof(EvtLEK)));
  if (!w) return;
  w->norma = evt_env().link_mode() ? 12 : 10;
  e->step = 0;
}

int countup_land_emy_kill(EvtLEK* w) {
  const i32 st = evt_partner_status();
  // The count in bits 24 to 30 is used only when the partner reports this same kind of event;
  // otherwise the rival adds 0.
  const int rival = (st & evt_kind_bit(EVT_TYPE_LAND_EMY_KILL)) ? (st >> 24) & 0x7F : 0;
  const int r = evt_countup(evt_env().kill_maintarget(), rival, &w->current, &w->rival, &w->total);
  w->kill = w->total;
  return r;
}

void mark_targets(EvtLEK* w) {
  const EvtEnv& v = evt_env();
  w->ene_num = v.maintarget_enemy(13, w->ene_id);
  // Targets of this kind get no icon but remain in ene_num and ene_id.
  for (int i = 0; i < w->ene_num; ++i)
    if (v.enemy_kind(w->ene_id[i]) != ENE_ID_B2A) v.wait_event_icon(w->ene_id[i], 1);
}

void count_down(Evt* e, EvtLEK* w, int last_kill) {
  if (w->kill > last_kill) evt_env().play_sound(kSndCount);
  mark_targets(w);
  // The higher mark is tested first and one line goes out per call. A jump from 2 to 8 kills
  // therefore issues msg_b now and msg_a on the next call.
  if (w->kill >= 8 && !w->msg_b) {
    set_msgput(e, evt_lek_msg_b);
    w->msg_b = true;
  } else if (w->kill >= 3 && !w->msg_a) {
    set_msgput(e, evt_lek_msg_a);
    w->msg_a = true;
  }
  if (!evt_is_decider()) {
    if (evt_follow_result(e, evt_lek_msg_end)) e->step = EVT_STEP_RESULT;
    return;
  }
  if (!evt_env().stage_changing()) return;
  e->step = EVT_STEP_RESULT;
  // The excellent mark is 13 however the quota is set. Alone, 9 kills fail and 10 to 12 are OK;
  // linked, 11 fail and only 12 is OK.
  if (w->kill < w->norma)
    evt_result(e, EVT_RESULT_FAILED, EVT_RESULT_ESTIMATE_FAILED, evt_lek_msg_end[2]);
  else if (w->kill < kExcelKills)
    evt_result(e, EVT_RESULT_SUCCESS, EVT_RESULT_ESTIMATE_OK, evt_lek_msg_end[1]);
  else
    evt_result(e, EVT_RESULT_SUCCESS, EVT_RESULT_ESTIMATE_EXCELENT, evt_lek_msg_end[0]);
}

void evt_ctrl_land_emy_kill(Evt* e) {
  EvtLEK* w = work(e);
  // Taken before the recount, so that count_down can tell a new kill, from either cabinet, by the
  // rise in the total.
  const int last_kill = w->kill;
  e->achive = countup_land_emy_kill(w);
  switch (e->step) {
    case 0:
      e->step = 1;
      break;
    case 1:
      if (!evt_common_ready(e, 0)) break;
      evt_env().mission_opened();
      set_msgput(e, evt_lek_msg_start);
      e->step = EVT_STEP_CTRL;
      [[fallthrough]];
    case EVT_STEP_CTRL:
      count_down(e, w, last_kill);
      break;
    case EVT_STEP_RESULT:
      if (is_evt_window_finished(e) && !is_msg_active(e)) e->step = EVT_STEP_EXIT;
      break;
    case EVT_STEP_EXIT:
      evt_common_exit(e);
      e->flags.nwin = 0;
      break;
    default:
      break;
  }
}

void evt_dest_land_emy_kill(Evt*) {}

void evt_disp_land_emy_kill(Evt* e) {
  EvtLEK* w = work(e);
  if (!w) return;
  // Zeroing alpha outside the counting step makes the counter start from nothing when that step
  // begins.
  if (e->step != EVT_STEP_CTRL) {
    w->alpha = 0;
    return;
  }
  evt_disp_counter(&w->alpha, w->norma, w->kill);
}

}  // namespace

void entry_evt_land_emy_kill(int h) {
  entry_evt_func(h, evt_init_land_emy_kill, evt_ctrl_land_emy_kill, evt_dest_land_emy_kill,
                 evt_disp_land_emy_kill);
}
