// Covering (kind 8): down the enemies that chase the friendly aircraft;
// a lost friend spoils the excellent rating.
#include "scene/event_sub.h"

namespace {

constexpr int kSndCount = 0x100F3;
constexpr u32 kStart = 0x1;
constexpr u32 kMsgHalf = 0x1, kMsgKia = 0x2;

const EvtMsgList evt_cov_msg_start[] = EVT_MSG3("M03C000", "M03C016", "M03C001");
const EvtMsgList evt_cov_msg_mission_kill_enemy[2][2] = {EVT_MSG1("M03C002"), EVT_MSG1("M03C004")};
const EvtMsgList evt_cov_msg_mission_kia_friends[] = EVT_MSG1("M032001");
// Each list is the voice, the end mark and a zero entry.
const EvtMsgList evt_cov_msg_mission_accomplished[2][3] = {
    {{0, caption_code("M03C014")}, {-1, 0}, {0, 0}},
    {{0, caption_code("M03C013")}, {-1, 0}, {0, 0}},
};
const EvtMsgList evt_cov_msg_mission_imcomplished[] = EVT_MSG1("M03C015");

EvtCov* work(Evt* e) { return static_cast<EvtCov*>(e->work); }

// The quota is 8 kills alone and 10 linked, while the excellent mark stays at 11 in both cases.
void evt_init_covering(Evt* e) {
  EvtCov* w = static_cast<EvtCov*>(evt_alloc_work(e, sizeof(EvtCov)));
  if (!w) return;
  w->flag &= ~kStart;
  w->stage_id = evt_env().stage_id();
  w->kill_num = evt_env().link_mode() ? 10 : 8;
  w->kill_num_excl = 11;
  e->step = 0;
}

const EvtMsgList* result_list(EVT_RESULT_ESTIMATE es) {
  if (es == EVT_RESULT_ESTIMATE_EXCELENT) return evt_cov_msg_mission_accomplished[0];
  if (es == EVT_RESULT_ESTIMATE_OK) return evt_cov_msg_mission_accomplished[1];
  return evt_cov_msg_mission_imcomplished;
}

int countup_cov_targets(EvtCov* w, i32 partner) {
  w->kia_friend = evt_env().friend_downed();
  // The partner's kills sit in bits 24 to 30 of its status: 0x05000000 gives 5. The mask removes
  // the sign bits that the shift can bring down, and a status of 0 adds nothing.
  const int rival = (partner >> 24) & 0x7F;
  const int r = evt_countup(evt_env().stalker_downed(), rival, &w->current, &w->rival, &w->total);
  w->kill = w->total;
  return r;
}

void check_cov_targets() {
  const EvtEnv& v = evt_env();
  int ids[10];
  const int n = v.maintarget_enemy(10, ids);
  for (int i = 0; i < n; ++i) {
    // Enemies of this kind or in condition 2 get no icon, though they still take up places among
    // the ten ids asked for.
    if (v.enemy_kind(ids[i]) == ENE_ID_B2A || v.enemy_cond(ids[i]) == 2) continue;
    v.wait_event_icon(ids[i], 1);
  }
}

void evt_event_msg_cov(Evt* e, EvtCov* w) {
  // Half the quota is 4 kills alone and 5 linked. One line at most goes out per call, and the
  // second needs a third friend lost.
  if (!(w->msg_flag & kMsgHalf) && w->kill >= w->kill_num / 2) {
    set_msgput(e, evt_cov_msg_mission_kill_enemy[evt_env().random() & 1]);
    w->msg_flag |= kMsgHalf;
  } else if (!(w->msg_flag & kMsgKia) && w->kia_friend > 2) {
    set_msgput(e, evt_cov_msg_mission_kia_friends);
    w->msg_flag |= kMsgKia;
  }
}

void cover(Evt* e, EvtCov* w, int last_kill, i32 partner) {
  check_cov_targets();
  if (w->kill > last_kill) evt_env().play_sound(kSndCount);
  if (evt_is_decider()) {
    if (evt_env().stage_connect()) {
      // Take a quota of 8: 7 kills fail, 9 are OK, 11 with no friend lost are excellent, and 11
      // with one lost drop back to OK. The rating waits until the stage connects, so reaching the
      // quota early does not end the event.
      EVT_RESULT_ESTIMATE es = EVT_RESULT_ESTIMATE_EXCELENT;
      if (w->kill < w->kill_num)
        es = EVT_RESULT_ESTIMATE_FAILED;
      else if (w->kill < w->kill_num_excl || w->kia_friend != 0)
        es = EVT_RESULT_ESTIMATE_OK;
      e->step = EVT_STEP_RESULT;
      const EVT_RESULT r = es == EVT_RESULT_ESTIMATE_FAILED ? EVT_RESULT_FAILED : EVT_RESULT_SUCCESS;
      evt_result(e, r, es, result_list(es));
    }
  } else if (partner) {
    // The other cabinet does not rate the event itself. It stays in this step until the partner's
    // result can be fetched, then shows the same result and estimate.
    EVT_RESULT r;
    EVT_RESULT_ESTIMATE es;
    if (evt_partner_result(EVT_TYPE_COVERING, &r, &es)) {
      e->step = EVT_STEP_RESULT;
      evt_result(e, r, es, result_list(es));
    }
  }
  // Tested again because the code above may have moved to the result, whose message must not be
  // followed by a progress line.
  if (e->step == EVT_STEP_CTRL) evt_event_msg_cov(e, w);
}

void evt_ctrl_covering(Evt* e) {
  EvtCov* w = work(e);
  // Read before the recount below, since cover compares the two to sound a new kill.
  const int last_kill = w->kill;
  i32 partner = 0;
  if (evt_linked()) {
    partner = evt_partner_status();
    // A partner busy with another kind of event is treated as absent, which keeps its count out of
    // the shared total and its result out of cover.
    if (!(partner & evt_kind_bit(EVT_TYPE_COVERING))) partner = 0;
  }
  e->achive = countup_cov_targets(w, partner);
  switch (e->step) {
    case 0:
      e->step = 1;
      break;
    case 1:
      if (!evt_common_ready(e, 0)) break;
      evt_env().mission_opened();
      w->flag |= kStart;
      set_msgput(e, evt_cov_msg_start);
      e->step = EVT_STEP_CTRL;
      [[fallthrough]];
    case EVT_STEP_CTRL:
      cover(e, w, last_kill, partner);
      break;
    case EVT_STEP_RESULT:
      if (is_evt_window_finished(e) && !is_msg_active(e)) e->step = EVT_STEP_EXIT;
      break;
    case EVT_STEP_EXIT:
      // mission_finished answers the mission_opened of step 1; clearing the bit keeps it from
      // being called twice.
      if (w->flag & kStart) {
        evt_env().mission_finished();
        w->flag &= ~kStart;
      }
      e->stat = EVT_STAT_EXIT;
      e->flags.finished = 1;
      e->flags.nwin = 0;
      break;
    default:
      break;
  }
}

void evt_dest_covering(Evt*) {}

void evt_disp_covering(Evt* e) {
  EvtCov* w = work(e);
  if (!w || e->win_aetblk.step != 1) return;
  if (e->step != EVT_STEP_CTRL) {
    w->alpha = 0;
    return;
  }
  evt_disp_counter(&w->alpha, w->kill_num, w->kill);
}

}  // namespace

void entry_evt_covering(int h) {
  entry_evt_func(h, evt_init_covering, evt_ctrl_covering, evt_dest_covering, evt_disp_covering);
}
