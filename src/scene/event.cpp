// The mission event manager: eight slots driven once a frame, each running
// the four functions its kind installed, with the result window, the score
// bonus and the status word the link sends to the partner.
#include "scene/event.h"

#include <cstdlib>
#include <new>

#include "core/debug.h"
#include "core/main.h"
#include "core/task.h"
#include "render/sprite.h"
#include "scene/event_sub.h"

namespace {

constexpr u32 kWindowAet = 0x20006;
constexpr float kWindowPrio = 6.0f;
constexpr int kSndWindow = 0x1007C, kSndExcel = 0x10109, kSndSucc = 0x10110, kSndFail = 0x10111;
constexpr int kAdvertiseMode = 4;

// Kept outside EventCtrl, so set_evt can note a request even when no manager is running.
int last_id = -1, nb_requests = 0;
EventCtrl* override_work = nullptr;
float last_count = -1;

// The address of this function also serves get_event_ctrl as the mark of a task that belongs to
// this manager.
void task_init(void* w) { init_event(new (w) EventCtrl{}); }
void task_ctrl(void* w) { ctrl_event(static_cast<EventCtrl*>(w)); }
void task_disp(void* w) { disp_event(static_cast<EventCtrl*>(w)); }
void task_dest(void* w) {
  auto* ec = static_cast<EventCtrl*>(w);
  dest_event(ec);
  ec->~EventCtrl();
}

// Gives the manager only between init_event and dest_event; outside that span the functions that
// use it do nothing or return their empty answer.
EventCtrl* ctrl_work() {
  EventCtrl* w = get_event_ctrl();
  return w && w->open ? w : nullptr;
}

// The open slot of handle h, or null.
Evt* open_slot(int h) {
  // A handle is just the slot's index, so it is good only while its event is open; later the same
  // number can mean the next event placed there.
  EventCtrl* w = ctrl_work();
  if (!w || h < 0 || h >= EVT_SLOT_MAX) return nullptr;
  Evt* e = &w->evt[h];
  return e->flags.open ? e : nullptr;
}

// Puts every field back except hindex, which init_event sets once. work is dropped without a free,
// so the slot must have gone through dest_evt_internal before it is used again.
void reset_slot(Evt* e, EventCtrl* parent) {
  e->win_aetblk.aeth.dest();
  e->win_aetblk.step = 0;
  e->flags = EvtFlags{};
  e->parent = parent;
  e->result = EVT_RESULT_SUSPEND;
  e->gun_available = false;
  e->id = -1;
  e->idx = e->type = 0;
  e->init = e->ctrl = e->dest = e->disp = nullptr;
  e->stat = EVT_STAT_READY;
  e->start_count = -1;
  e->time = e->time_passage = 0;
  e->frame = e->frame_past = 0;
  e->achive = e->runtime = e->skip_wait = e->step = 0;
  e->result_flag = false;
  e->result_estim = EVT_RESULT_ESTIMATE_NONE;
  e->timer = e->timer_last = e->timer_stat = 0;
  e->msg = EvtMsgPut{-1, nullptr};
  e->work = nullptr;
}

// Steps through a message list, one voice at a time. While active_msg is set it waits for that
// voice to end, then moves on; a set msg with active_msg at -1 means the entry is still to be
// accepted. An entry with attr -1 ends the list.
void ctrl_msgput(Evt* e) {
  EvtMsgPut& m = e->msg;
  if (!m.msg) return;
  if (m.active_msg != -1) {
    if (evt_env().is_caption_active(m.active_msg)) return;
    m.active_msg = -1;
    ++m.msg;
  }
  if (m.msg->attr == -1) {
    m.msg = nullptr;
    return;
  }
  // A refused entry is asked for again next pass.
  if (evt_env().set_voice_caption(m.msg->msg)) m.active_msg = m.msg->msg;
}

// icon_last remembers the layer in use, so the layer is changed only when the icon flag changes.
void select_icon_layer(Evt* e) {
  e->win_aetblk.aeth.layer(e->flags.icon ? "icon_only" : "icon");
  e->flags.icon_last = e->flags.icon;
}

// Window steps: 0 create, 1 loop until there is a result, 2 choose the result animation, 3 let it
// play out, 4 remove. Nothing happens before EVT_STEP_START or when nwin is set.
void ctrl_win_aet(Evt* e) {
  if (e->flags.nwin || e->step < EVT_STEP_START) return;
  AetBlock& b = e->win_aetblk;
  if (b.step == 0) {
    b.aeth.init();
    b.aeth.set(int(kWindowAet), e->flags.icon ? "icon_only" : "icon", "sta_s", "sta_e", "neu_s", "neu_e",
               kWindowPrio);
    b.aeth.set_loop(true);
    e->flags.icon_last = e->flags.icon;
    evt_env().play_sound(kSndWindow);
    b.step = 1;
  }
  if (b.step == 1) {
    if (e->flags.icon != e->flags.icon_last) select_icon_layer(e);
    // The estimate is tested before the exit step, so an event that has both still shows its
    // result.
    if (e->result_estim != EVT_RESULT_ESTIMATE_NONE)
      b.step = 2;
    else if (e->step == EVT_STEP_EXIT)
      b.step = 4;
  } else if (b.step == 2) {
    // Looping has to stop here, so that the result animation can reach its end and step 3 can see
    // it finished.
    b.aeth.set_loop(false);
    int snd = kSndFail;
    if (e->result_estim == EVT_RESULT_ESTIMATE_EXCELENT) {
      b.aeth.marker("excel_s", "excel_e");
      snd = kSndExcel;
    } else if (e->result_estim == EVT_RESULT_ESTIMATE_OK) {
      b.aeth.marker("succ_s", "succ_e");
      snd = kSndSucc;
    } else {
      b.aeth.marker("fail_s", "fail_e");
    }
    // Continue and game over silence the result sound only; the animation still runs.
    if (!evt_env().is_game_disable_mask(GAME_DISABLE_CONTINUE | GAME_DISABLE_GAMEOVER)) evt_env().play_sound(snd);
    b.step = 3;
  }
  if (b.step == 3) {
    if (b.aeth.is_finished()) b.step = 4;
  } else if (b.step == 4) {
    b.aeth.dest();
  }
  b.aeth.ctrl();
}

void ctrl_evt_internal(Evt* e) {
  // Both flags last one pass at most: whoever raises them must be read before this slot's next
  // pass.
  e->flags.skip = e->flags.quit = 0;
  bool run = true;
  if (e->stat == EVT_STAT_READY || e->stat == EVT_STAT_INIT) {
    if (!e->flags.initialized) {
      if (e->init) e->init(e);
      e->flags.initialized = 1;
    }
    // init may already have asked for the exit; ctrl is then skipped and ctrl_event closes the
    // slot in this same pass. Any other stat set by init is overwritten with EVT_STAT_CTRL.
    if (e->stat == EVT_STAT_EXIT)
      run = false;
    else
      e->stat = EVT_STAT_CTRL;
  } else if (e->stat != EVT_STAT_CTRL) {
    run = false;
  }
  if (run) {
    e->time_passage = evt_env().global_passage();
    e->frame_past = int(e->time_passage);
    ctrl_msgput(e);
    if (e->ctrl) e->ctrl(e);
    // Copied after ctrl has run, so inside ctrl timer_last still holds the value from the end of
    // the previous pass.
    e->timer_last = e->timer;
    ctrl_win_aet(e);
    // Time counts from the first pass after START and stops at EXIT (-1).
    if (e->step > EVT_STEP_START) {
      e->time += e->time_passage;
      // Cut from the running sum rather than added up from frame_past, so fractions are kept:
      // three passes of 0.5 give time 1.5 and frame 1, though frame_past was 0 each time.
      e->frame = int(e->time);
    }
  }
  if (e->flags.open) ++e->runtime;
}

void dest_evt_internal(Evt* e) {
  // Lets dest_event call this for every slot, open or not.
  if (!e->flags.open) return;
  log_tracef(1, "event: %#x ends result %d estimate %d frame %u\n", unsigned(e->id), e->result,
             e->result_estim, get_main_timer());
  e->win_aetblk.aeth.dest();
  e->win_aetblk.step = 0;
  e->msg = EvtMsgPut{-1, nullptr};
  // Runs while the slot is still open and work still allocated, so it can use both. It must not
  // free work itself unless it also clears the pointer, as the free follows at once.
  if (e->dest) e->dest(e);
  std::free(e->work);
  e->work = nullptr;
  e->timer = 0;
  e->flags.open = e->flags.initialized = 0;
  e->init = e->ctrl = e->dest = e->disp = nullptr;
  e->stat = 0;
}

// Packs the event's state into the one status word of the manager. With several events open, each
// overwrites the last, so the highest open slot stands at the end of the pass.
void set_evt_param_for_comm(EventCtrl* w, const Evt* e) {
  i32 st = EVT_MS_OPEN;
  if (e->result_estim == EVT_RESULT_ESTIMATE_FAILED) st = EVT_MS_OPEN | EVT_MS_FAILED;
  if (e->result_estim == EVT_RESULT_ESTIMATE_OK) st = EVT_MS_OPEN | EVT_MS_OK;
  if (e->result_estim == EVT_RESULT_ESTIMATE_EXCELENT) st = EVT_MS_OPEN | EVT_MS_EXCELENT;
  if (e->step >= EVT_STEP_START) st |= EVT_MS_STARTED;
  // The achievement value takes the top eight bits: 3 becomes 0x03000000. Shifting as unsigned
  // keeps values of 128 and more from overflowing a signed integer.
  st |= i32(u32(e->achive) << 24);
  st |= get_event_comm_status(e);
  // Only an event with index 0 and an id inside this range adds the bit of its kind.
  if ((e->id & 0xFFFF) == 0 && e->id >= EVT_ID_PURSUIT_AND_KILL && e->id <= EVT_ID_COVERING)
    st |= evt_kind_bit(e->type);
  w->mission_info.status = st;
  w->mission_info.elapsed = e->frame;
}

}  // namespace

// ---- The task.

void entry_task_event(u32 attr) {
  THD t = open_task(TID_EVENT, int(sizeof(EventCtrl)), TASK_PRIO_10);
  if (!t) return;
  set_task_func(t, task_init, task_ctrl, task_dest, task_disp);
  set_task_attribute(t, attr);
  exec_task_initialize(t);
}

// The given record takes the place of the task's until null is passed; it is not copied, so it
// must stay alive that long.
void set_event_ctrl_override(EventCtrl* w) { override_work = w; }

EventCtrl* get_event_ctrl() {
  if (override_work) return override_work;
  const task_t* t = get_task_entry(find_task_tid(TID_EVENT));
  // Until initialisation has run, work is not yet a constructed EventCtrl, and a closing task is
  // refused too. Comparing init rejects a task that is not this manager.
  if (!t || (t->flag & (TASK_FLAG_INIT_PENDING | TASK_FLAG_CLOSE)) || t->init != task_init) return nullptr;
  return static_cast<EventCtrl*>(t->work);
}

void init_event(EventCtrl* w) {
  w->necess = w->event_clear = false;
  w->evt_num = w->skip_wait = 0;
  w->mission_info = w->comm_mission_info = EvtMissionInfo{};
  for (int i = 0; i < EVT_SLOT_MAX; ++i) {
    reset_slot(&w->evt[i], w);
    w->evt[i].hindex = i;
    w->evt[i].start_count = 0;
  }
  // Until this is set, ctrl_work hides the manager from the event functions.
  w->open = true;
}

void ctrl_event(EventCtrl* w) {
  // Slots run in index order, so an event opened by another event's function runs in this same
  // pass if it lands in a higher slot, otherwise in the next.
  for (Evt& e : w->evt) {
    if (!e.flags.open) continue;
    e.parent = w;
    ctrl_evt_internal(&e);
    // Taken before the slot is closed, so the final result stays in mission_info after the event
    // has gone, until set_evt clears it.
    set_evt_param_for_comm(w, &e);
    // open is tested again because the event's own functions may have closed the slot, and evt_num
    // must not be lowered twice.
    if (e.stat == EVT_STAT_EXIT && e.flags.open) {
      dest_evt_internal(&e);
      --w->evt_num;
    }
  }
  if (w->skip_wait > 0) --w->skip_wait;
}

void dest_event(EventCtrl* w) {
  for (Evt& e : w->evt) dest_evt_internal(&e);
  w->evt_num = 0;
  w->open = false;
}

void disp_event(EventCtrl* w) {
  if (evt_env().is_game_disable_mask(GAME_DISABLE_CONTINUE | GAME_DISABLE_GAMEOVER)) return;
  for (Evt& e : w->evt) {
    if (!e.flags.open) continue;
    if (e.disp) e.disp(&e);
    AetHandle& a = e.win_aetblk.aeth;
    // In this mode the window is still drawn, but fully transparent.
    if (evt_env().main_mode() == kAdvertiseMode) a.set_opacity(0);
    a.disp();
    // Set after drawing, so the common alpha takes effect at the next display pass.
    a.set_opacity(get_common_alpha());
  }
}

// ---- Events.

EvtHd set_evt(int id, float start_count) {
  // Noted before any test, so get_evt_last_request also reports requests that were refused.
  last_id = id;
  last_count = start_count;
  ++nb_requests;
  EventCtrl* w = ctrl_work();
  if (!w) return -1;
  // An id that is already open gives back its existing handle, and the new start_count is not
  // applied.
  if (EvtHd h = find_EvtHd_from_id(EVT_ID(id)); h >= 0) return h;
  // Kinds past the table are refused before a slot is taken.
  const u32 type = u32(id) >> 16;
  if (type >= u32(EVT_TYPE_NUM)) return -1;
  int h = 0;
  while (h < EVT_SLOT_MAX && w->evt[h].flags.open) ++h;
  if (h == EVT_SLOT_MAX) return -1;
  Evt* e = &w->evt[h];
  reset_slot(e, w);
  // Must be set before the kind's entry function is called, because entry_evt_func ignores a slot
  // that is not open.
  e->flags.open = 1;
  ++w->evt_num;
  // Clears this cabinet's and the partner's status, so that the previous event's result is not
  // read as this one's.
  w->mission_info = w->comm_mission_info = EvtMissionInfo{};
  e->id = id;
  e->idx = id & 0xFFFF;
  e->type = i32(type);
  e->start_count = start_count;
  log_tracef(1, "event: %#x opens frame %u\n", unsigned(id), get_main_timer());
  // Kind 0 has no entry: the slot stays open with no functions until the task ends.
  if (EvtEntryFunc entry = get_evt_entry(e->type)) entry(h);
  return h;
}

EvtHd set_evt(int id) { return set_evt(id, -1.0f); }

EvtHd find_EvtHd(int type) {
  EventCtrl* w = ctrl_work();
  if (!w) return -1;
  for (const Evt& e : w->evt)
    if (e.flags.open && e.type == type) return e.hindex;
  return -1;
}

EvtHd find_EvtHd_from_id(EVT_ID id) {
  EventCtrl* w = ctrl_work();
  if (!w) return -1;
  for (const Evt& e : w->evt)
    if (e.flags.open && e.id == id) return e.hindex;
  return -1;
}

Evt* get_evt(int h) { return open_slot(h); }

// Replaces all four functions at once. Any of them may be null, as each is tested before its call.
void entry_evt_func(int h, EvtFunc init, EvtFunc ctrl, EvtFunc dest, EvtFunc disp) {
  if (Evt* e = open_slot(h)) {
    e->init = init;
    e->ctrl = ctrl;
    e->dest = dest;
    e->disp = disp;
  }
}

// EVT_STAT_EXIT set from the event's own ctrl closes the slot in that pass. Set before the first
// pass, it closes the slot without init having run, yet dest is still called and must cope with
// that.
void set_evt_stat(int h, int stat) {
  if (Evt* e = open_slot(h)) e->stat = stat;
}

void set_evt_result(int h, EVT_RESULT result, EVT_RESULT_ESTIMATE estim) {
  Evt* e = open_slot(h);
  if (!e) return;
  e->result = result;
  // A suspended event has no estimate, whatever the caller passed.
  e->result_estim = result == EVT_RESULT_SUSPEND ? EVT_RESULT_ESTIMATE_NONE : estim;
  if (result != EVT_RESULT_SUCCESS) return;
  const bool excel = estim == EVT_RESULT_ESTIMATE_EXCELENT;
  // Each call with success adds the score again, so it should be made once per event: 50000 for
  // excellent, 30000 for any other estimate.
  evt_env().add_score(excel ? 50000 : 30000);
  evt_env().mission_success(excel ? 1 : 0);
}

void start_evt_result_message(int h) {
  Evt* e = open_slot(h);
  if (e && (e->result == EVT_RESULT_SUCCESS || e->result == EVT_RESULT_FAILED)) e->result_flag = true;
}

bool is_evt_result_message_finished(int) { return true; }
bool is_evt_skip_progress(int h) {
  const Evt* e = open_slot(h);
  return e && e->flags.skip;
}
bool is_evt_quit(int h) {
  const Evt* e = open_slot(h);
  return e && e->flags.quit;
}
void set_evt_timer(int h, int time) {
  if (Evt* e = open_slot(h)) e->timer = time;
}
void close_evt_timer(int h) { set_evt_timer(h, 0); }

void start_evt(int h) {
  // Takes the player's present progress as the start point, replacing the count given to set_evt.
  if (Evt* e = open_slot(h)) e->start_count = evt_env().player_proceed();
}

void endup_evt(int h) {
  if (Evt* e = open_slot(h)) e->flags.endup = 1;
}

bool is_evt_finished(int h) {
  const Evt* e = open_slot(h);
  // A closed slot or an invalid handle counts as finished, so a caller waiting on an event does
  // not wait forever once it is gone.
  return !e || e->flags.finished;
}

bool is_evt_start() {
  EventCtrl* w = ctrl_work();
  if (!w) return false;
  for (const Evt& e : w->evt)
    if (e.flags.open && e.step >= EVT_STEP_START) return true;
  return false;
}

EVT_RESULT get_evt_result(int h) {
  const Evt* e = open_slot(h);
  // The result has to be read while the event is open; a closed slot gives 0.
  return e ? e->result : EVT_RESULT(0);
}

EVT_RESULT_ESTIMATE get_evt_estimate(int h) {
  const Evt* e = open_slot(h);
  return e ? e->result_estim : EVT_RESULT_ESTIMATE_NONE;
}

bool is_evt_gun_available() {
  EventCtrl* w = ctrl_work();
  if (!w) return false;
  for (const Evt& e : w->evt)
    if (e.flags.open && e.gun_available) return true;
  return false;
}

bool evt_necess_param(bool* p) {
  EventCtrl* w = ctrl_work();
  if (!w) return false;
  if (p) w->necess = true;
  return w->necess;
}

bool is_evt_necess() {
  EventCtrl* w = ctrl_work();
  return w && w->necess;
}

// ---- Voice-message lists.

bool set_msgput(Evt* e, const EvtMsgList* list) {
  if (!e || !list || list->attr == -1) return false;
  // The first entry is requested at once. If it is refused, nothing is stored and a list already
  // running goes on. Only the pointer is kept, so the list must stay valid until ctrl_msgput
  // reaches its end.
  if (!evt_env().set_voice_caption(list->msg)) return false;
  e->msg.msg = list;
  e->msg.active_msg = list->msg;
  return true;
}

// Also false between two entries while the next one waits to be accepted, so it does not prove
// that the list is over.
bool is_msg_active(const Evt* e) { return e && e->msg.active_msg != -1; }

bool is_evt_window_finished(const Evt* e) { return !e || e->win_aetblk.aeth.is_finished(); }

// ---- Mission status.

bool get_evt_mission_info(EvtMissionInfo* out) {
  // Uses get_event_ctrl rather than ctrl_work, so the status can be read whether or not the
  // manager is open.
  EventCtrl* w = get_event_ctrl();
  if (!w || !out) return false;
  *out = w->mission_info;
  return true;
}

bool get_evt_comm_mission_info(EvtMissionInfo* out) {
  EventCtrl* w = get_event_ctrl();
  if (!w || !out) return false;
  *out = w->comm_mission_info;
  return true;
}

bool set_evt_comm_mission_info(const EvtMissionInfo* in) {
  EventCtrl* w = get_event_ctrl();
  if (!w || !in) return false;
  w->comm_mission_info = *in;
  return true;
}

int get_evt_last_request(float* start_count, int* requests) {
  // Either pointer may be null. The returned id is -1 until the first request.
  if (start_count) *start_count = last_count;
  if (requests) *requests = nb_requests;
  return last_id;
}
