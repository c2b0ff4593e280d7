/*
 * Runs two timed selection screens, one for single or team play and one for the aircraft and its
 * colour, and reports to the game sequence. A ctrl call reads the switches, counts down, steps the
 * layout blocks and only then decides, so the blocks first see SEL_STATE_DECIDED a frame later.
 * The background block leads: it moves INTRO to CHOOSE, opens and shuts input, and raises
 * SEL_FLAG_CLOSED once its closing animation ends, which lets ctrl report. On the aircraft screen
 * the background and the aircraft's flight share one frame counter, so a reset by either moves the
 * other.
 */
#include "mode/select.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/debug.h"
#include "core/matrix.h"
#include "core/namedb.h"
#include "core/system.h"
#include "core/task.h"
#include "effect/effect.h"
#include "effect/particle.h"
#include "mode/game.h"
#include "mode/game_screen.h"
#include "render/aetctrl.h"
#include "camera/camera.h"
#include "render/objset.h"
#include "render/rndpass.h"
#include "render/shadow.h"
#include "render/sprite.h"
#include "sound/sound.h"
#include "sound/stream.h"
#include "stage/oso.h"
#include "stage/scnenv_data.h"

// Rows are in selection order, not id order: index 0 gives id 1, index 1 gives id 0 and index 2
// gives id 2. The rows of ms_marker and ms_type_marker must keep the same order.
const MachineData machine_table[3] = {
    {1, ACID_FA18E, {69.5f, 20.2f, -347.5f}, {3.3f, -0.6f, -61.0f}, {3.9f, -17.6f, -61.0f},
     {-9.8f, -8.0f, -25.7f}, {13.5f, -207.5f, 10.0f}, LIGHT_ID_PL_F18},
    {0, ACID_F14D, {-72.0f, 26.7f, -350.9f}, {-2.1f, -1.0f, -73.0f}, {-2.1f, -22.0f, -73.3f},
     {12.7f, -13.1f, -38.0f}, {22.5f, -146.0f, 1.5f}, LIGHT_ID_PL_F14},
    {2, ACID_F15E, {70.0f, 4.0f, -350.0f}, {3.6f, -1.0f, -61.0f}, {3.4f, -18.5f, -60.9f},
     {-15.8f, -3.7f, -38.6f}, {2.0f, 149.0f, 37.5f}, LIGHT_ID_PL_F15},
};
// Maps the screen's colour index to the aircraft's colour number: index 2 becomes 3 and index 3
// becomes 2.
const i32 machine_color_tbl[4] = {0, 1, 3, 2};
// Indexed by the screen's own colour index, not by the number taken from machine_color_tbl.
const char* const color_layer_name[4] = {"color_stand", "color_camo", "color_spe", "color_low"};
// Rows 0 and 1 shift the model along x and y; rows 2 and 3 are added to its x and z rotation, so
// their amplitudes are in radians.
const float amp_cycle_tbl[4][2] = {{-0.227f, 140}, {0.462f, 150}, {0.021293f, 160}, {0.0690627f, 120}};

namespace {

constexpr float kPi = 3.14159265358979f;
const GameScreenEnv& env() { return game_screen_env(); }

// ---- Play-mode select.

enum { kBack, kMenu, kChoice, kCount, kJoin, kMsg0 };
const char* const kMsgLayer[4] = {"info00", "info01", "info02", "info03"};
// The marker tables are indexed by the index now chosen, also for a change: going from 0 to 1
// plays "st" and then loops "team_neu".
const char* const mp_loop[2] = {"single_neu", "team_neu"};
const char* const mp_change[2] = {"ts", "st"};
const char* const mp_close[2] = {"single_end", "team_end"};
const char* const mp_mode_loop[2] = {"neu_single", "neu_team"};
const char* const mp_mode_change[2] = {"ttos", "stot"};
const char* const mp_mode_close[2] = {"neu_single", "end_team"};

int scene_mode() { return eval_lang_aetname(0x40007); }
int scene_menu() { return eval_lang_aetname(0x40005); }

// Plays only the entry; the caller has to wait for gs_block_finished and start the loop itself.
void play_appear(AetBlock& b, int scene, const char* layer, float prio) {
  gs_block_set(b, scene, layer, prio);
  gs_block_play(b, "sta_s", "sta_e", false);
}
// Hands over the entry and idle markers together, so the caller need not watch for the end of the
// entry.
void play_shown(AetBlock& b, int scene, const char* layer, float prio) {
  gs_block_set(b, scene, layer, prio);
  b.aeth.marker("sta_s", "sta_e", "neu_s", "neu_e");
  b.aeth.set_loop(true);
}
// Called on every frame after the decision; step 90 marks a block already leaving, so that its end
// animation is not restarted.
void leave(AetBlock& b) {
  if (!b.flag || b.step >= 90) return;
  gs_block_play(b, "end_s", "end_e", false);
  b.step = 90;
}

// Steps: 0 enter, 1 wait for the entry or a change to end, 2 loop and accept input, 3 close. The
// countdown runs only in CHOOSE, so the timer stands still until the entry has ended here.
void ps_background(PlayModeSelectWork* w) {
  AetBlock& b = w->aetblk[kBack];
  switch (b.step) {
    case 0:
      play_appear(b, scene_mode(), "select_mode", 3);
      b.step = 1;
      break;
    case 1:
      // A decision made during a change also waits here: the change plays out, the loop starts,
      // and step 2 closes on the next frame.
      if (!gs_block_finished(b)) break;
      if (w->state == SEL_STATE_INTRO) {
        w->state = SEL_STATE_CHOOSE;
        gs_block_play_pair(b, "first_neu", true);
      } else {
        gs_block_play_pair(b, mp_loop[w->index], true);
      }
      w->counter = 0;
      b.step = 2;
      break;
    case 2:
      if (w->state == SEL_STATE_DECIDED) {
        env().request_sound(0x10003);
        gs_block_play_pair(b, mp_close[w->index], false);
        b.step = 3;
        break;
      }
      // The counter was zeroed when the loop began and ctrl raises it after the blocks, so input
      // opens one frame into the loop.
      if (w->counter > 0) w->flag |= SEL_FLAG_INPUT;
      // The two indices differ for a single frame, since ctrl copies one to the other after the
      // blocks. Input stays shut until the change has ended, so no second change can come while
      // step 1 would miss it.
      if (w->index != w->index_last) {
        gs_block_play_pair(b, mp_change[w->index], false);
        w->flag &= ~SEL_FLAG_INPUT;
        b.step = 1;
      }
      break;
    case 3:
      if (gs_block_finished(b)) w->flag |= SEL_FLAG_CLOSED;
      break;
    default:
      break;
  }
}

// A plate that comes in, loops, plays a change once and loops again, and
// closes when decided (the play-mode choice and the aircraft type plate).
struct PlateMarkers {
  const char* loop;
  const char* change;
  const char* close;
};
// The caller builds the markers anew each frame from the current index, so the loop started after
// a change is already the new choice's.
void ctrl_plate(AetBlock& b, int scene, const char* layer, const PlateMarkers& m, bool decided, bool changed) {
  switch (b.step) {
    case 0:
      play_appear(b, scene, layer, 3);
      b.step = 1;
      break;
    case 1:
      if (!gs_block_finished(b)) break;
      gs_block_play_pair(b, m.loop, true);
      b.step = 2;
      // Falling through matters because changed lasts one frame: a change arriving just as the
      // animation ends would otherwise be lost.
      [[fallthrough]];
    case 2:
      if (decided) {
        gs_block_play_pair(b, m.close, false);
        b.step = 3;
      } else if (changed && m.change) {
        gs_block_play_pair(b, m.change, false);
        b.step = 1;
      }
      break;
    default:
      break;
  }
}

void ps_choice(PlayModeSelectWork* w) {
  const PlateMarkers m{mp_mode_loop[w->index], mp_mode_change[w->index], mp_mode_close[w->index]};
  ctrl_plate(w->aetblk[kChoice], scene_menu(), "choice", m, w->state == SEL_STATE_DECIDED,
             w->index != w->index_last);
}

// The join banner: shown only while the partner's game in play takes a
// joining cabinet; its opacity rises and never falls.
void ps_join(PlayModeSelectWork* w) {
  AetBlock& b = w->aetblk[kJoin];
  if (b.step >= 2 && b.step <= 4 && b.flag) b.aeth.set_opacity(w->aet_alpha);
  switch (b.step) {
    case 0:
      play_appear(b, scene_mode(), "totyu", 3);
      b.aeth.set_opacity(w->possible_join ? w->aet_alpha : 0.0f);
      b.step = 1;
      break;
    case 1:
      if (!gs_block_finished(b)) break;
      gs_block_play_pair(b, "first_neu", true);
      b.step = 2;
      break;
    case 2:
    case 3:
    case 4: {
      // A banner that never became visible has nothing to close and stays idle in step 2, still
      // able to appear later.
      const bool shown = w->aet_alpha != 0.0f;
      if (shown && (!w->possible_join || w->state == SEL_STATE_DECIDED)) {
        gs_block_play_pair(b, mp_close[w->index], false);
        b.step = 5;
        break;
      }
      if (!w->possible_join) break;
      if (b.step == 2 || (b.step == 4 && gs_block_finished(b))) {
        gs_block_play_pair(b, mp_loop[w->index], true);
        b.step = 3;
      }
      // Tested after the loop may have just started, so an index change in that same frame is
      // still caught.
      if (b.step == 3 && w->index != w->index_last) {
        gs_block_play_pair(b, mp_change[w->index], false);
        b.step = 4;
      }
      break;
    }
    case 5:
      if (gs_block_finished(b)) {
        gs_block_dest(b);
        b.step = 6;
      }
      break;
    default:
      break;
  }
}

// Each message block runs by itself, so the old message can play its end while the new one enters.
// One that becomes current again while leaving first finishes its end and is destroyed, and can be
// set again once its flag is clear.
void ps_messages(PlayModeSelectWork* w) {
  for (int m = 0; m < 4; ++m) {
    AetBlock& b = w->aetblk[kMsg0 + m];
    const bool current = w->msg_idx == 5 + m && w->state == SEL_STATE_CHOOSE;
    if (!b.flag && current) {
      play_shown(b, scene_menu(), kMsgLayer[m], 3);
      b.step = 1;
    } else if (b.flag && b.step == 1 && !current) {
      gs_block_play(b, "end_s", "end_e", false);
      b.step = 2;
    } else if (b.flag && b.step == 2 && gs_block_finished(b)) {
      gs_block_dest(b);
    }
  }
}

// The menu plate and the count: set once, leaving when decided.
void menu_and_count(AetBlock& menu, AetBlock& count, int scene, const char* layer, int state) {
  if (!menu.flag) {
    play_shown(menu, scene, layer, 3);
    play_shown(count, scene, "count", 3);
  }
  if (state == SEL_STATE_DECIDED) {
    leave(menu);
    leave(count);
  }
}

// The tick, and the decision once the countdown has run out.
void end_of_frame(u32* flag, i32* state, int timer, int before) {
  if (*state != SEL_STATE_CHOOSE) return;
  if (gs_countdown_tick(before, timer)) game_screen_env().request_sound(0x1000F);
  if (timer == 0) {
    *flag &= ~SEL_FLAG_INPUT;
    *state = SEL_STATE_DECIDED;
  }
}

// The select screens' sprite set 5 and layout set 4.
void load_select_sets(bool load) {
  constexpr int kSprsetSelect = 5, kAetsetSelect = 4;
  // Loading and freeing both depend on this setting, so it must keep its value from init to dest
  // or the two calls do not pair up.
  if (!game_screen_env().with_resources) return;
  if (load) {
    load_sprset(kSprsetSelect);
    load_aetset(kAetsetSelect);
  } else {
    free_sprset(kSprsetSelect);
    free_aetset(kAetsetSelect);
  }
}

void ps_blocks(PlayModeSelectWork* w) {
  AetBlock* b = w->aetblk;
  // The background goes first because it may switch the state to CHOOSE, which ps_messages tests
  // in the same frame.
  ps_background(w);
  menu_and_count(b[kMenu], b[kCount], scene_menu(), "menu_mode", w->state);
  ps_choice(w);
  ps_join(w);
  ps_messages(w);
  for (AetBlock& k : w->aetblk)
    if (k.flag) k.aeth.ctrl();
}

// Returns the timer's value before this frame for the tick test. A press sets the timer to 1 and
// the decrement takes it to 0 at once, so 500 becomes 0 and end_of_frame decides in the same
// frame.
int countdown(i32* state, i32* timer) {
  const int before = *timer;
  if (*state == SEL_STATE_CHOOSE) {
    if (env().switch_trg() & 0x301) *timer = 1;
    *timer = std::max(0, *timer - 1);
  }
  return before;
}

// ---- Aircraft select.

enum { kMsBack, kMsMenu, kMsType, kMsCount };
struct MarkerRow {
  const char* change[2];  // arriving from the higher, from the lower index
  const char* loop[2];
  const char* close;
};
// A null marks a direction from which an end row cannot be reached: index 0 is only entered from
// above and index 2 only from below.
const MarkerRow ms_marker[3] = {
    {{"14to18", nullptr}, {"18neu", nullptr}, "18end"},
    {{"15to14", "18to14"}, {"15to14neu", "18to14neu"}, "14end"},
    {{nullptr, "14to15"}, {nullptr, "15neu"}, "15end"},
};
const MarkerRow ms_type_marker[3] = {
    {{"14to18", nullptr}, {"18neu", "18neu"}, "18end"},
    {{"15to14", "18to14"}, {"14neu", "14neu"}, "14end"},
    {{nullptr, "14to15"}, {"15neu", "15neu"}, "15end"},
};
// Takes the name for the direction of arrival, or the other one if that is null; a row therefore
// needs at least one name in each pair.
const char* pick(const char* const* two, int from) { return two[from] ? two[from] : two[1 - from]; }

int scene_ms() { return 0x40000; }
int scene_ms_menu() { return eval_lang_aetname(0x40003); }

// Steps as in ps_background, but it also directs the aircraft by setting aw.state and the shared
// counter: 3 sends the shown machine out, 4 starts the flight after the decision.
void ms_background(MachineSelectWork* w) {
  AetBlock& b = w->aetblk[kMsBack];
  const MarkerRow& row = ms_marker[w->index];
  switch (b.step) {
    case 0:
      play_appear(b, scene_ms(), "select", 0);
      b.step = 1;
      break;
    case 1:
      if (!gs_block_finished(b)) break;
      if (w->state == SEL_STATE_INTRO) w->state = SEL_STATE_CHOOSE;
      gs_block_play_pair(b, pick(row.loop, w->from), true);
      w->counter = 0;
      b.step = 2;
      break;
    case 2:
      if (w->state == SEL_STATE_DECIDED) {
        w->aw.state = 4;
        w->counter = 1;
        env().request_sound(0x10003);
        gs_block_play_pair(b, row.close, false);
        b.step = 3;
        break;
      }
      if (w->counter > 0) w->flag |= SEL_FLAG_INPUT;
      // Only a change from ms_input is seen here. make_model clears the flag at the end of each
      // frame's ms_aircraft, including the one ms_aircraft raises itself to build the new machine.
      if (w->flag & SEL_FLAG_MACHINE) {
        w->aw.state = 3;
        w->flag &= ~SEL_FLAG_INPUT;
        // Starting at 1 makes ms_aircraft, which runs later in this frame, take the first eighth
        // of the way out at once.
        w->counter = 1;
        gs_block_play_pair(b, pick(row.change, w->from), false);
        b.step = 1;
      }
      break;
    case 3:
      if (gs_block_finished(b)) w->flag |= SEL_FLAG_CLOSED;
      break;
    default:
      break;
  }
  // Applied every frame, so a new colour shows at once without restarting the background
  // animation.
  if (b.flag)
    for (int c = 0; c < 4; ++c) b.aeth.hide(b.aeth.find_layer(color_layer_name[c]), c != w->color_idx);
}

void ms_type(MachineSelectWork* w) {
  const MarkerRow& row = ms_type_marker[w->index];
  const PlateMarkers m{pick(row.loop, w->from), pick(row.change, w->from), row.close};
  ctrl_plate(w->aetblk[kMsType], scene_ms_menu(), "select_kataban", m, w->state == SEL_STATE_DECIDED,
             (w->flag & SEL_FLAG_MACHINE) != 0);
}

// t is not clamped: above 1 the result runs on beyond b, so a caller that wants to stop there must
// limit t.
Vector3f lerp(const Vector3f& a, const Vector3f& b, float t) {
  Vector3f d;
  d.sub(b, a);
  d.scaleAdd(t, d, a);
  return d;
}
Vector3f to_rad(const Vector3f& deg) {
  Vector3f r = deg;
  r.scale(kPi / 180.0f);
  return r;
}

// Rebuilds the model when the machine or the colour changed, then clears both flags. Position and
// sway phases are left alone, so a colour change happens on the spot.
void make_model(MachineSelectWork* w) {
  if (!(w->flag & (SEL_FLAG_MACHINE | SEL_FLAG_COLOR))) return;
  const MachineData& m = machine_table[w->index_disp];
  destroy_aircraft(w->aw.achd);
  w->aw.achd = create_aircraft(m.ac_id, machine_color_tbl[w->color_idx], ACPTN_FLIGHT, ACATTR_PLAYER, -1);
  clr_aircraft_attr(w->aw.achd, ACATTR_EFCT_VP);
  w->aw.rot = to_rad(m.rot);
  w->flag &= ~(SEL_FLAG_MACHINE | SEL_FLAG_COLOR);
}

// A move takes eight frames. From index 1 to 2, the counter runs 1 to 8 in state 3 while
// index_disp stays 1; state 1 then starts with the counter at 1, sets index_disp to 2, has
// make_model build that machine and flies it in.
void ms_aircraft(MachineSelectWork* w) {
  SelAcWork& a = w->aw;
  const MachineData& m = machine_table[w->index_disp];
  const float t = float(w->counter) / 8.0f;
  switch (a.state) {
    case 0:
      if (w->counter >= 68) {
        a.state = 1;
        w->counter = 0;
      }
      a.pos = m.start;
      break;
    case 1:
      if (w->counter == 1) {
        w->flag |= SEL_FLAG_MACHINE;
        w->index_disp = w->index;
      }
      // Looks the row up again because index_disp may have changed just above, while m still
      // refers to the former machine.
      a.pos = lerp(machine_table[w->index_disp].start, machine_table[w->index_disp].wait, std::min(t, 1.0f));
      if (w->counter >= 8) {
        a.state = 2;
        // Zero phases give zero offsets, so the sway starts from the resting position.
        for (float& c : a.counter) c = 0;
      }
      break;
    case 2:
      a.pos = m.wait;
      for (int k = 0; k < 4; ++k) a.counter[k] = advance_sway_phase(a.counter[k], amp_cycle_tbl[k][1]);
      break;
    case 3:
      a.pos = lerp(m.wait, m.end, std::min(t, 1.0f));
      if (w->counter >= 8) {
        a.state = 1;
        w->counter = 0;
      }
      break;
    case 4:
      // Left unclamped on purpose of the flight: at counter 8 the aircraft is at decided, at 16 it
      // is as far again beyond it, and it keeps going until the screen closes.
      a.pos = lerp(m.wait, m.decided, t);
      break;
    default:
      break;
  }
  make_model(w);
  a.mat = sway_matrix(a.pos, a.rot, a.counter);
  AcState st;
  // The matrix includes the sway, while pos and rot below carry the path position and base
  // rotation without it.
  st.mat = a.mat;
  st.pos = a.pos;
  st.rot = a.rot;
  ctrl_aircraft(a.achd, &st);
}

// The machine follows held switches and the colour fresh presses. A change shuts input until its
// animation ends, so holding a switch moves one machine per animation.
void ms_input(MachineSelectWork* w) {
  if (!(w->flag & SEL_FLAG_INPUT)) return;
  const u32 now = env().switch_now(), trg = env().switch_trg();
  int index = w->index;
  if (now & 0x80) --index;
  if (now & 0x40) ++index;
  // The machine choice stops at both ends, whereas the colour below wraps around.
  index = std::clamp(index, 0, 2);
  if (index != w->index) {
    w->from = index > w->index ? 1 : 0;
    w->index = index;
    w->flag |= SEL_FLAG_MACHINE;
    env().request_sound(0x10016);
  }
  int color = w->color_idx;
  if (trg & 0x100000) ++color;
  if (trg & 0x80000) --color;
  // Adding 4 keeps the remainder from going negative: 0 - 1 becomes 3, and 3 + 1 becomes 0.
  color = (color + 4) % 4;
  if (color != w->color_idx) {
    w->color_idx = color;
    w->flag |= SEL_FLAG_COLOR;
    env().request_sound(0x10019);
  }
}

// ---- Tasks.

THD psel_task, msel_task;

void psel_init(void* p) {
  // Constructs the work in the task's memory with cleared fields, which init_playmode_select_work
  // relies on; psel_dest runs the matching destructor.
  auto* w = new (p) PlayModeSelectWork{};
  init_playmode_select_work(w);
}
void psel_ctrl(void* p) {
  auto* w = static_cast<PlayModeSelectWork*>(p);
  ctrl_playmode_select_work(w);
  if (is_playmode_select_reported(w)) close_task_myself();
}
void psel_disp(void* p) { disp_playmode_select_work(static_cast<PlayModeSelectWork*>(p)); }
void psel_dest(void* p) {
  auto* w = static_cast<PlayModeSelectWork*>(p);
  dest_playmode_select_work(w);
  w->~PlayModeSelectWork();
}

void msel_init(void* p) {
  auto* w = new (p) MachineSelectWork{};
  if (env().with_resources) {
    for (OBJSET_INDEX s : {OBJSET_AC, OBJSET_WP, OBJSET_OSO, OBJSET_EF}) load_objset(s);
    entry_task_oso(0);
    // These tasks are closed again in msel_dest through close_task_child.
    entry_task_particle(0);
    entry_task_effect(0);
    set_camera_fovy(0.27045098f);
    set_shadow_map_size(1024);
    rndpass_set_fsaa(true);
    set_scnenv_data(SCNENV_ID_SELECTOR);
  }
  init_machine_select_work(w);
}
void msel_ctrl(void* p) {
  auto* w = static_cast<MachineSelectWork*>(p);
  if (env().with_resources) place_selector_camera();
  ctrl_machine_select_work(w);
  if (is_machine_select_reported(w)) close_task_myself();
}
void msel_disp(void* p) { disp_machine_select_work(static_cast<MachineSelectWork*>(p)); }
void msel_dest(void* p) {
  auto* w = static_cast<MachineSelectWork*>(p);
  dest_machine_select_work(w);
  if (env().with_resources) {
    for (OBJSET_INDEX s : {OBJSET_AC, OBJSET_WP, OBJSET_OSO, OBJSET_EF}) free_objset(s);
    close_task_child(get_task_current());
    set_shadow_map_size(512);
    rndpass_set_fsaa(false);
    unset_scnenv_data();
  }
  w->~MachineSelectWork();
}

// Returns null until the task's init has run, because the work object is constructed only there,
// and again once the task is marked for closing.
template <class W>
W* live_work(THD t) {
  const task_t* e = get_task_entry(t);
  if (!e || (e->flag & (TASK_FLAG_INIT_PENDING | TASK_FLAG_CLOSE))) return nullptr;
  return static_cast<W*>(e->work);
}

}  // namespace

// Model positions of the selector scenes are in the camera's space: the camera
// stands at the origin and looks down -z.
void place_selector_camera() {
  const Vector3f eye(0, 0, 0), intr(0, 0, -1);
  set_camera_lookat(&eye, &intr, 0.0f);
}

// True on the frame the whole seconds drop to 2, 1 or 0: 180 to 179, 120 to 119 and 60 to 59.
// Reaching 0 gives no tick, so an early decision by switch is silent here.
bool gs_countdown_tick(int before, int after) {
  return after > 0 && before / 60 != after / 60 && after / 60 <= 2;
}

// The slow half of the swing takes twice as long as the fast half. With period 140 the halves last
// about 280 and 140 frames, some 420 for a full cycle.
float advance_sway_phase(float phase, float period) {
  float step = 2.0f * kPi / (4.0f * period);
  if (std::cos(phase) <= 0.0f) step *= 2.0f;
  phase += step;
  // Subtracting instead of zeroing keeps the overshoot, so the cycle length does not drift.
  if (phase > 2.0f * kPi) phase -= 2.0f * kPi;
  return phase;
}

Matrix4f sway_matrix(const Vector3f& pos, const Vector3f& rot, const float* phase) {
  float s[4];
  for (int k = 0; k < 4; ++k) s[k] = std::sin(phase[k]) * amp_cycle_tbl[k][0];
  Matrix4f m;
  m.setIdentity();
  m.mul_translate(pos);
  m.mul_rotate_x(rot.x + s[2]);
  m.mul_rotate_y(rot.y);
  m.mul_rotate_z(rot.z + s[3]);
  m.mul_translate(s[0], s[1], 0.0f);
  return m;
}

// Sets only the fields that do not start at zero, so the work must arrive cleared, with state
// INTRO and index 0.
void init_playmode_select_work(PlayModeSelectWork* w) {
  w->timer = sec2frm(15.0f);
  w->msg_idx = w->msg_idx_last = 5;
  continue_music_stream(ADX_KZR_SELECTOR);
  load_select_sets(true);
  env().request_sound_voice(0x5501434F);
}

void ctrl_playmode_select_work(PlayModeSelectWork* w) {
  if (w->flag & SEL_FLAG_INPUT) {
    const u32 trg = env().switch_trg();
    int index = w->index;
    if (trg & 0x80) --index;
    if (trg & 0x40) ++index;
    index = std::clamp(index, 0, 1);
    if (index != w->index) {
      w->index = index;
      env().request_sound(0x10016);
    }
  }
  const int before = countdown(&w->state, &w->timer);
  w->msg_idx_last = w->msg_idx;
  // Single play gives message 5. For team play the partner needs both 0x10 and 0x8 to give 6, or 7
  // if 0x20 is set as well; otherwise it is 8.
  if (w->index == 0) w->msg_idx = 5;
  else if (env().is_comm_stat_others(0x10) && env().is_comm_stat_others(0x8))
    w->msg_idx = env().is_comm_stat_others(0x20) ? 7 : 6;
  else w->msg_idx = 8;
  w->possible_join = env().is_comm_game_acceptable() && env().is_comm_stat_others(0x20);
  // Reaches full opacity after about ten frames in which joining was possible; frames without it
  // leave the value as it is.
  if (w->possible_join) w->aet_alpha = std::clamp(w->aet_alpha + 0.1f, 0.0f, 1.0f);
  ps_blocks(w);
  // Must follow ps_blocks, which finds a change by comparing the two indices.
  w->index_last = w->index;
  ++w->counter;
  end_of_frame(&w->flag, &w->state, w->timer, before);
  if (w->state == SEL_STATE_DECIDED && (w->flag & SEL_FLAG_CLOSED) && w->msg_idx_last != -1) {
    env().progress_game_sequence(GAME_MODE_PLAYMODE_SELECT);
    env().set_game_link_enable(w->index != 0);
    w->msg_idx_last = -1;  // reported
  }
}

// Test this straight after the ctrl call: msg_idx_last serves as the mark, and the next ctrl call
// would overwrite it and report again.
bool is_playmode_select_reported(const PlayModeSelectWork* w) {
  return w->state == SEL_STATE_DECIDED && (w->flag & SEL_FLAG_CLOSED) && w->msg_idx_last == -1;
}

void disp_playmode_select_work(PlayModeSelectWork* w) {
  for (AetBlock& b : w->aetblk)
    if (b.flag) b.aeth.disp();
}

void dest_playmode_select_work(PlayModeSelectWork* w) {
  // The blocks go before the layout and sprite sets they were played from.
  for (AetBlock& b : w->aetblk) gs_block_dest(b);
  load_select_sets(false);
}

void init_machine_select_work(MachineSelectWork* w) {
  w->timer = sec2frm(20.0f);
  // The screen opens on the middle row, so both directions are available from the start.
  w->index = w->index_last = w->index_disp = 1;
  w->aw.pos = machine_table[1].start;
  w->aw.rot = to_rad(machine_table[1].rot);
  continue_music_stream(ADX_KZR_SELECTOR);
  load_select_sets(true);
  env().request_sound_voice(0x55014350);
}

void ctrl_machine_select_work(MachineSelectWork* w) {
  w->index_last = w->index;
  // The order matters: ms_input raises SEL_FLAG_MACHINE, ms_background and ms_type read it, and
  // ms_aircraft clears it through make_model.
  ms_input(w);
  const int before = countdown(&w->state, &w->timer);
  ms_background(w);
  menu_and_count(w->aetblk[kMsMenu], w->aetblk[kMsCount], scene_ms_menu(), "menu_base", w->state);
  ms_type(w);
  ms_aircraft(w);
  for (AetBlock& k : w->aetblk)
    if (k.flag) k.aeth.ctrl();
  ++w->counter;
  end_of_frame(&w->flag, &w->state, w->timer, before);
  if (w->state == SEL_STATE_DECIDED && (w->flag & SEL_FLAG_CLOSED) && w->sw_timer == 0) {
    env().progress_game_sequence(GAME_MODE_SELECT);
    w->sw_timer = 1;  // reported
  }
}

bool is_machine_select_reported(const MachineSelectWork* w) { return w->sw_timer != 0; }

void disp_machine_select_work(MachineSelectWork* w) {
  for (AetBlock& b : w->aetblk)
    if (b.flag) b.aeth.disp();
  // No model is built until the first flight in begins, so early frames may draw the layout alone.
  if (!w->aw.achd) return;
  Point3f at(w->aw.pos.x, w->aw.pos.y, w->aw.pos.z);
  push_set_shadow(1, &at);
  push_light();
  // Uses the machine on show, which lags behind the chosen index while the old one flies out.
  set_light(machine_table[w->index_disp].light);
  prj_push_multi_matrix(w->aw.mat);
  disp_aircraft(w->aw.achd, ACLOD_L);
  prj_pop_matrix();
  pop_light();
  pop_shadow();
}

void dest_machine_select_work(MachineSelectWork* w) {
  // The choice is stored on closing and taken from index, not index_disp, so it counts even if the
  // chosen aircraft had not yet flown in.
  env().set_player_machine(-1, machine_table[w->index].id);
  env().set_player_machine_color(-1, machine_color_tbl[w->color_idx]);
  log_tracef(1, "select: machine %d colour %d\n", machine_table[w->index].id, machine_color_tbl[w->color_idx]);
  for (AetBlock& b : w->aetblk) gs_block_dest(b);
  destroy_aircraft(w->aw.achd);
  w->aw.achd = ACHD_NULL;
  load_select_sets(false);
}

void entry_task_playmode_select() {
  psel_task = open_user_task(fourcc("PSEL"), int(sizeof(PlayModeSelectWork)), TASK_PRIO_06);
  set_task_func(psel_task, psel_init, psel_ctrl, psel_dest, psel_disp);
}

void entry_task_machine_select() {
  msel_task = open_user_task(fourcc("MSEL"), int(sizeof(MachineSelectWork)), TASK_PRIO_06);
  set_task_func(msel_task, msel_init, msel_ctrl, msel_dest, msel_disp);
}

PlayModeSelectWork* get_playmode_select_work() { return live_work<PlayModeSelectWork>(psel_task); }
MachineSelectWork* get_machine_select_work() { return live_work<MachineSelectWork>(msel_task); }
