/*
 * Directs a game from take-off through its stages to the ending. The controller runs the handler
 * of the current stat each frame, then music, the stage banner, the result window and the radio
 * lines, and last publishes the answers for the rest of the program. A stage clear picks the next
 * row of the stage table, and stg_stat then leads through the connecting scene, route choice,
 * loading and events to the next stage. Linked cabinets keep in step through status bits and a
 * shared timing count. All of it works on one static record.
 */
#include "mode/observer.h"

#include <algorithm>
#include <cstring>

#include "core/config.h"
#include "core/debug.h"
#include "core/main.h"
#include "core/namedb.h"
#include "core/random.h"
#include "core/system.h"
#include "core/task.h"
#include "enemy/enemy_query.h"
#include "io/bookkeep.h"
#include "io/switch.h"
#include "mode/game_env.h"
#include "mode/mode.h"
#include "mode/obs_script.h"
#include "mode/result.h"
#include "player/arms.h"
#include "player/kalder.h"
#include "player/player.h"
#include "player/player_query.h"
#include "player/score.h"
#include "render/object.h"
#include "render/objset.h"
#include "sound/sound.h"
#include "stage/scene.h"

namespace {

constexpr int kFps = 60;
constexpr u32 kLayoutGameStart = 0x20004, kLayoutLanding = 0x20017, kLayoutEnding = 0x2001B;
constexpr u32 kLayoutRoute = 0x20000, kLayoutStageName = 0x20013;
constexpr int kMachines = 3;

// Link status bits the director sets in its own word.
enum : u32 {
  // CST_CLEARING goes off as soon as the clear has been judged, while CST_CLEARED stays up until
  // this cabinet begins the next stage.
  CST_START = 0x4, CST_EVENT = 0x40, CST_IN_STAGE = 0x10000, CST_CLEARING = 0x20000,
  CST_ROUTE = 0x40000, CST_CLEARED = 0x80000, CST_TAKEN_OFF = 0x1000000, CST_READY = 0x8000000,
};

const i32 asid_take_off[kMachines] = {ASID_H010A010, ASID_H010A020, ASID_H010A030};
// Row 1 is for seat 1 of a linked game, row 0 for everyone else.
const i32 asid_launch[2][kMachines] = {{ASID_S010A010, ASID_S010A020, ASID_S010A030},
                                       {ASID_S020A010, ASID_S020A020, ASID_S020A030}};
const i32 asid_fuel[kMachines] = {ASID_A010A010, ASID_A010A020, ASID_A010A030};
const i32 asid_scene[kMachines] = {ASID_M010A010, ASID_M010A020, ASID_M010A030};
// [ending][clear level][machine]
const i32 asid_ending[2][3][kMachines] = {
    {{ASID_Z010A010, ASID_Z010A020, ASID_Z010A030},
     {ASID_Z020A010, ASID_Z020A020, ASID_Z020A030},
     {ASID_Z030A010, ASID_Z030A020, ASID_Z030A030}},
    {{ASID_Z010A040, ASID_Z010A050, ASID_Z010A060},
     {ASID_Z020A040, ASID_Z020A050, ASID_Z020A060},
     {ASID_Z030A040, ASID_Z030A050, ASID_Z030A060}},
};

// One row per stage of a game: attributes, then the stage id for route 0 and for route 1. Row 3
// leads to id 3 or id 4. A second id of -1 means the row has one stage, and next-stage selection
// then falls back to the first. The last row lies beyond what row_of hands out.
const StageInfo stage_order_table[STAGE_ORDER_ROWS + 1] = {
    {0, {0, -1, -1}},       {0, {1, -1, -1}},       {0, {2, -1, -1}},     {0x1, {3, 4, -1}},
    {0, {5, -1, -1}},       {0x42, {7, 6, -1}},     {0, {8, -1, -1}},     {0x1, {10, 12, -1}},
    {0x20, {9, 11, -1}},    {0x4, {13, 14, -1}},    {0x40, {17, -1, -1}}, {0, {15, -1, -1}},
    {0x1, {19, 16, -1}},    {0x1400, {21, -1, -1}}, {0, {22, -1, -1}},    {-1, {-1, -1, -1}},
};

// Indexed by stage id; -1 means the stage names no music of its own, so a stage change leaves the
// current music playing.
constexpr i32 bgm_table[STAGE_ID_MAX] = {1,  1,  2,  7,  5,  -1, 6,  6,  8,  4,  8,  4,  8,
                                         4,  3,  2,  1,  2,  -1, 1,  -1, 12, 12, -1, -1, -1,
                                         0,  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
constexpr i32 bgm_table_vqe[STAGE_ID_MAX] = {15, 15, 15, 16, 16, 16, 16, 16, 18, 19, 18, 19, 18,
                                             19, 19, 16, 15, 16, -1, 15, -1, 16, 15, -1, -1, -1,
                                             -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// Banner layer of each stage id; none for ids 18, 20 and 23 on.
const char* const layer_name[STAGE_ID_MAX] = {
    "st_01",  "st_02",  "st_03",  "st_04a", "st_04b", "st_05",  "st_06s", "st_06",
    "st_07",  "st_09a", "st_08a", "st_09b", "st_08b", "st_10",  "st_10s", "st_12",
    "st_13b", "st_11",  nullptr,  "st_13a", nullptr,  "st_14",  "st_15",
};

// The task uses this record as its work, so the getters below can be called whether or not the
// task is open.
Observer st_observer;

const GameSeqEnv& env() { return game_seq_env(); }
Obs* obs() { return &st_observer; }
bool on(const Obs* w, u32 bit) { return (w->flag & bit) != 0; }
void set(Obs* w, u32 bit, bool v) {
  if (v) w->flag |= bit;
  else w->flag &= ~bit;
}
// Clamped because the result indexes tables of kMachines entries.
int machine() { return std::clamp(get_player_machine(-1), 0, kMachines - 1); }
bool disabled() { return is_game_disable_mask(3); }
void sound(int code) {
  if (!disabled()) request_sound(code);
}
bool linked() { return is_game_link_ingame(); }
// Null past the last row is how stage_cleared learns that the table has ended.
const StageInfo* row_of(int stage) {
  return stage >= 0 && stage < STAGE_ORDER_ROWS ? &stage_order_table[stage] : nullptr;
}

// load_starting is left alone here, as it tells which object set is still to be freed;
// init_observer_for_game clears it separately.
void reset_record(Obs* w) {
  w->aeth.dest();
  for (AetBlock& b : w->rs_aetblk) {
    b.aeth.dest();
    b.step = 0;
  }
  w->stgname_aetblk.aeth.dest();
  w->stgname_aetblk.step = 0;
  w->flag = 0;
  w->stat = w->step = 0;
  w->stage_id = 0;
  w->stage_id_next = -1;
  w->stage_next = 0;
  w->route = w->route_sel_cur = w->route_sel_cur_last = 0;
  w->playtime = w->playtime_total = 0;
  w->stg_clr_stat = w->clear_level = w->timer = 0;
  w->si_curr = w->si_next = nullptr;
  w->si_curr_attr = w->si_next_attr = 0;
  w->stg_stat = 0;
  w->stg_result = false;
  w->stg_chg_ratio = 0.0f;
  w->result_stat = 0;
  w->rs_step = w->rs_timer = 0;
  w->rs_decided = false;
  w->wait_timer = 0;
  w->bgm_table = bgm_table;
  w->trail = TrailInfo{};
  w->trail_mission_stage = -1;
  w->caption_step = w->caption_step_start = 0;
  w->caption_code = -1;
}

// The answers the rest of the program reads.
void publish(const Obs* w) {
  ObsState& o = get_game_mode_work()->obs;
  o.game_stop = w->stat == OBS_TAKE_OFF;
  // The flag already goes up during the game start banner, so the stat is tested too. During
  // refuelling and cut-scenes the answer is therefore false although the flag stays set.
  o.playable = w->stat == OBS_PLAYING && on(w, OBSF_PLAYABLE);
  o.all_clear = on(w, OBSF_ALL_CLEAR);
  o.dogfight = on(w, OBSF_DOGFIGHT);
  // True from the clear of one stage to the beginning of the next.
  o.stage_connect = w->stg_stat != 0;
  o.fuel_supply = on(w, OBSF_FUEL_SUPPLY);
  o.stage_changed = on(w, OBSF_STAGE_CHANGED);
  o.stage_changing = on(w, OBSF_STAGE_CHANGING);
  o.change_ratio = w->stg_chg_ratio;
  o.trail = w->trail;
}

// An inactive layout counts as done, so one that never started cannot hold up the game.
bool layout_done(const AetHandle& h) { return !h.is_active() || h.is_finished(); }

// Only a request: ctrl_stage_information runs later in the same frame and starts the banner.
void start_stage_name(Obs* w) { w->stgname_aetblk.step = 1; }

// ---- stage name banner
void ctrl_stage_information(Obs* w) {
  AetBlock& b = w->stgname_aetblk;
  if (b.step == 1) {
    b.aeth.set(int(kLayoutStageName), 7.0f);
    const int id = w->stage_id;
    const char* layer = id >= 0 && id < STAGE_ID_MAX ? layer_name[id] : nullptr;
    log_tracef(1, "obs: stage name %d %s frame %u\n", id, layer ? layer : "-", get_main_timer());
    // One banner layout holds every stage's name: only the bases and this
    // stage's name show.
    b.aeth.hide(nullptr, true);
    for (const char* name : {"base_01", "base_02", layer}) {
      // A stage without a banner layer still shows the two bases.
      if (!name) continue;
      if (const AET_Layer* l = b.aeth.find_layer(name)) {
        b.aeth.hide_child(l, false);
        b.aeth.display(l, true);
      }
    }
    sound(65544);
    b.step = 2;
  } else if (b.step == 2 && layout_done(b.aeth)) {
    b.aeth.dest();
    b.step = 0;
  }
  b.aeth.ctrl();
}

// ---- route choice

enum { RS_ARROW_L, RS_ARROW_R, RS_NAME_L, RS_NAME_R, RS_COUNT, RS_BASE, RS_BLOCKS };

// With ns given, the block plays s to e first and has ns to ne as its second range; without it
// there is one range only.
void set_route_block(AetBlock* b, int index, const char* layer, const char* s, const char* e, const char* ns,
                     const char* ne, bool loop) {
  AetArgs a;
  a.index = u32(index);
  a.fprio = 7.0f;
  a.attr = loop ? u32(AETW_FLAG_LOOP) : 0u;
  b->aeth.set(&a);
  b->aeth.layer(layer);
  if (ns) b->aeth.marker(s, e, ns, ne);
  else b->aeth.marker(s, e);
  b->step = 0;
}

// The six blocks: arrows, route names, countdown (owner only) and base.
void init_route_select_info(Obs* w) {
  const bool owner = on(w, OBSF_ROUTE_OWNER);
  const int index = eval_lang_aetname(int(kLayoutRoute));
  const int id = w->stage_id;
  // The stage being left tells which fork this is. Ids 2, 8 and 15 stand just before the table's
  // three rows with attribute 0x1.
  const char* name_l = id == 8 ? "bunki_02_l" : id == 15 ? "bunki_03_l" : "bunki_01_l";
  const char* name_r = id == 8 ? "bunki_02_r" : id == 15 ? "bunki_03_r" : "bunki_01_r";
  const char* arrows[2] = {"yaji_l", "yaji_r"};
  for (int a = 0; a < 2; ++a) {
    if (owner) set_route_block(&w->rs_aetblk[a], index, arrows[a], "sta_s", "sta_e", "neu_s", "neu_e", true);
    else
      set_route_block(&w->rs_aetblk[a], index, arrows[a], "lose_sta_s", "lose_sta_e", "lose_neu_s", "lose_neu_e",
                      true);
  }
  set_route_block(&w->rs_aetblk[RS_NAME_L], index, name_l, "sta_s", "sta_e", "neu_s", "neu_e", true);
  set_route_block(&w->rs_aetblk[RS_NAME_R], index, name_r, "sta_s", "sta_e", "neu_s", "neu_e", true);
  // Other cabinets leave this slot unset, and the display loop copes with an inactive block.
  if (owner) set_route_block(&w->rs_aetblk[RS_COUNT], index, "count", "5", nullptr, nullptr, nullptr, false);
  set_route_block(&w->rs_aetblk[RS_BASE], index, owner ? "bunki_base" : "bunki_base_lose", "sta_s", "sta_e", "neu_s",
                  "neu_e", true);
}

// Block `kind` 0 or 1: the owner's cursor lights its arrow; the decision
// plays the chosen arrow out and the other away.
void ctrl_route_select_arrow(Obs* w, int kind) {
  // Step 0 follows the cursor, step 1 starts the closing animation and step 2 lets it play. A
  // decision passes through 0 and 1 in one call.
  AetBlock& b = w->rs_aetblk[kind];
  const bool owner = on(w, OBSF_ROUTE_OWNER);
  const bool chosen = kind == (w->route_sel_cur == 0 ? RS_ARROW_L : RS_ARROW_R);
  if (b.step == 0) {
    // The last cursor starts at -1, so the left arrow lights on the first frame without any input.
    if (owner && w->route_sel_cur != w->route_sel_cur_last) {
      if (kind == w->route_sel_cur) b.aeth.marker("act_sta_s", "act_sta_e", "act_s", "act_e");
      else b.aeth.marker("neu_s", "neu_e");
    }
    if (w->rs_decided) b.step = 1;
  }
  if (b.step == 1) {
    b.aeth.set_loop(false);
    if (chosen) b.aeth.marker("cho_s", "cho_e");
    else if (owner) b.aeth.marker("end_s", "end_e");
    else b.aeth.marker("lose_end_s", "lose_end_e");
    b.step = 2;
  }
}

// Blocks 2 and 3: the chosen route's name is played out, the other away.
void ctrl_route_select_name(Obs* w, int kind) {
  AetBlock& b = w->rs_aetblk[kind];
  // rs_decided stays true after the decision, so setting step back to 0 is enough to play this
  // again.
  if (b.step != 0 || !w->rs_decided) return;
  b.aeth.set_loop(false);
  if (kind == (w->route_sel_cur == 0 ? RS_NAME_L : RS_NAME_R)) b.aeth.marker("cho_s", "cho_e");
  else b.aeth.marker("end_s", "end_e");
  b.step = 1;
}

// One frame of the display; true once the chosen arrow (a non-owner's left
// arrow) has played out.
bool ctrl_route_select_info(Obs* w) {
  for (int k = 0; k < RS_BLOCKS; ++k) {
    AetBlock& b = w->rs_aetblk[k];
    if (k == RS_ARROW_L || k == RS_ARROW_R) ctrl_route_select_arrow(w, k);
    else if (k == RS_NAME_L || k == RS_NAME_R) ctrl_route_select_name(w, k);
    else if (k == RS_COUNT && w->rs_decided) b.aeth.dest();
    else if (k == RS_BASE && w->rs_decided && b.step == 0) {
      b.aeth.set_loop(false);
      b.aeth.marker("end_s", "end_e");
      b.step = 1;
    }
    // Finished arrows are spared, since their step and layout are still read below to tell when
    // the display is over.
    if (k >= RS_NAME_L && b.aeth.is_active() && b.aeth.is_finished()) b.aeth.dest();
    b.aeth.ctrl();
  }
  const int last = on(w, OBSF_ROUTE_OWNER) && w->route_sel_cur != 0 ? RS_ARROW_R : RS_ARROW_L;
  const AetBlock& b = w->rs_aetblk[last];
  return b.step == 2 && layout_done(b.aeth);
}

void route_decided(Obs* w) {
  w->rs_step = 2;
  w->route = std::clamp(w->route_sel_cur, 0, 1);
  // The partner waits for this bit and reads the route along with it, so the route is stored
  // first.
  env().set_comm_stat(CST_ROUTE);
  log_tracef(1, "obs: route %d frame %u\n", w->route, get_main_timer());
}

// The master's route overrides this cabinet's own decision: the display
// plays the decision again for the route taken.
void follow_partner_route(Obs* w, int route) {
  // The cursor is changed too because the chosen arrow and name are worked out from it.
  w->route = w->route_sel_cur = route;
  w->rs_aetblk[RS_ARROW_L].step = w->rs_aetblk[RS_ARROW_R].step = 1;
  w->rs_aetblk[RS_NAME_L].step = w->rs_aetblk[RS_NAME_R].step = 0;
}

void ctrl_route_select(Obs* w) {
  if (!on(w, OBSF_ROUTE_SELECT)) return;
  if (w->rs_step == 0) {
    w->rs_step = 1;
    w->rs_timer = 6 * kFps;
    w->rs_decided = false;
    w->route_sel_cur = 0;
    // Differs from any real cursor, so the first frame counts as a change: the arrow lights and
    // the owner hears the cursor sound.
    w->route_sel_cur_last = -1;
    init_route_select_info(w);
    sound(65668);
  }
  if (w->rs_step == 1) {
    if (w->rs_timer > 0) --w->rs_timer;
    bool trigger = false;
    const bool owner = on(w, OBSF_ROUTE_OWNER);
    if (owner && !disabled()) {
      const u32 trg = get_switch(0) ? get_switch(0)->trg : 0;
      if (trg & SW_LEFT) w->route_sel_cur = 0;
      if (trg & SW_RIGHT) w->route_sel_cur = 1;
      trigger = (trg & SW_GUN) != 0;
      if (w->route_sel_cur != w->route_sel_cur_last) request_sound(65559);
      // The timer starts at 360 and is lowered before this test, so the sound comes five times, at
      // 300, 240, 180, 120 and 60.
      if (w->rs_timer >= kFps && w->rs_timer % kFps == 0) request_sound(65707);
    }
    if (env().is_comm_game() && env().is_comm_stat_others(CST_ROUTE)) {
      // A partner's decision ends the choice here at once, whoever owns it, and its route replaces
      // the cursor.
      w->rs_decided = true;
      w->route_sel_cur = std::clamp(env().get_comm_route(), 0, 1);
      sound(65693);
    } else if (trigger && w->rs_timer < 5 * kFps) {
      // Reached only with the timer below 300, so the gun is ignored for roughly the first second
      // and a shot left over from the fight does not choose a route.
      w->rs_decided = true;
      sound(65693);
    } else if (w->rs_timer <= 0 && (!env().is_comm_game() || owner)) {
      // A linked cabinet that does not own the choice never times out by itself; it goes on
      // waiting for the partner's bit.
      w->rs_decided = true;
      sound(65692);
    }
    if (w->rs_decided) route_decided(w);
  }
  // The display runs on while the partner's decision is awaited.
  if (w->rs_step == 2 && (!linked() || env().is_comm_stat_others(CST_ROUTE))) {
    if (linked()) {
      const int partner = std::clamp(env().get_comm_route(), 0, 1);
      // Both may decide before hearing from each other. The master's route then stands, and the
      // other cabinet replays its display to match.
      if (partner != w->route && !env().is_comm_master()) follow_partner_route(w, partner);
    }
    w->rs_step = 3;
  }
  // The blocks stay until the chosen arrow has played out; the route counts
  // as selected only once the cabinets agree.
  if (ctrl_route_select_info(w) && w->rs_step == 3) {
    for (AetBlock& b : w->rs_aetblk) {
      b.aeth.dest();
      b.step = 0;
    }
    set(w, OBSF_ROUTE_SELECT, false);
    set(w, OBSF_ROUTE_SELECTED, true);
  }
  // Saved after the display has run; any earlier and the arrows would miss a cursor move.
  w->route_sel_cur_last = w->route_sel_cur;
}

// Places the playing cut-scene at the player's aircraft, turned to its heading.
void place_autoscene_at_player() {
  Vector3f pos, rot;
  get_player_position(&pos);
  get_player_rotation(&rot);
  Matrix4f m;
  m.setIdentity();
  m.mul_translate(pos.x, pos.y, pos.z);
  // Only the heading is applied, so the scene stays level when the aircraft is banked or pitched.
  m.mul_rotate_y(rot.y);
  env().set_autoscene_base_matrix(&m);
}

// ---- take-off
bool ctrl_obs_stat_take_off(Obs* w) {
  switch (w->step) {
    case 0:
      // A cabinet joining a running game starts no scene. Step 1 then ends the take-off as soon as
      // no scene is playing, without the launch and its radio lines.
      if (!is_game_link_join()) env().start_autoscene(asid_take_off[machine()]);
      w->step = 1;
      [[fallthrough]];
    case 1:
      if (env().check_autoscene() != 0) return false;
      // Done once the first scene is over. The call does nothing when no set is held, so the later
      // one in dest_observer does no harm.
      free_obs_starting_data();
      start_stage_name(w);
      if (is_game_link_join()) return true;
      env().start_autoscene(asid_launch[is_game_link_mode() && get_current_player() == 1 ? 1 : 0][machine()]);
      // Hands the take-off script its first step; ctrl_obs_caption moves it on from here.
      w->caption_step_start = 1;
      w->step = 2;
      return false;
    default:
      if (env().check_autoscene() == 0) return true;
      // The launch scene is placed again each frame because the aircraft keeps moving under it.
      place_autoscene_at_player();
      return false;
  }
}

bool ctrl_obs_stat_game_start(Obs* w) {
  if (w->step == 0) {
    request_sound(0x100CD);
    w->aeth.set(int(kLayoutGameStart), 7.0f);
    w->timer = 0;
    w->step = 1;
  }
  w->aeth.ctrl();
  // Control is given after 120 frames even if the banner is still playing; the stat itself ends
  // only when both are done.
  if (++w->timer > 2 * kFps) set(w, OBSF_PLAYABLE, true);
  // Without its layout the banner lasts its two seconds.
  if (!layout_done(w->aeth) || !on(w, OBSF_PLAYABLE)) return false;
  w->aeth.dest();
  return true;
}

// ---- stage clear judgement
// The clear level of a game that ran to the table's end: 2 with row 13's
// mission won.
int table_end_clear_level(const Obs* w) { return (w->trail.stage[13].stat & 0x20) ? 2 : 1; }

void stage_cleared(Obs* w) {
  GameModeWork* g = get_game_mode_work();
  set(w, OBSF_DOGFIGHT, false);
  // Back to 0 so that the next stage's clear is judged from the start.
  w->stg_clr_stat = 0;
  const int stage = g->stage;
  if (stage >= 0 && stage < TRAIL_STAGE_MAX) {
    // In a trail entry 0x01 means begun, 0x02 cleared, 0x10 mission opened, 0x20 won, 0x40 won at
    // a higher level and 0x80 finished.
    w->trail.stage[stage].stat |= 0x02;
    ++w->trail.past;
  }
  // Must come before next_stage_current, which resets the split these figures are read from.
  countup_bookkeep_stage_score(u32(get_score_split_points(-1)), u32(get_score_hits(-1)), g->stage_index,
                               get_game_level(), machine());
  const StageInfo* next = row_of(stage + 1);
  const bool mission12 = (w->trail.stage[12].stat & 0x20) != 0;
  log_tracef(1, "obs: stage %d id %d clear frame %u\n", stage, g->stage_id, get_main_timer());
  // A row marked SOA_MISSION12 is flown only if row 12's mission was won. Otherwise the game lands
  // there.
  if (next && (!(next->attr & SOA_MISSION12) || mission12)) {
    w->si_next = next;
    w->stg_stat = 1;
  } else {
    w->stat = OBS_LANDING;
    countup_bookkeep_clear();
    w->si_next = nullptr;
    // Level 0 means the table had a further row that was not earned. At the table's end it is 1,
    // or 2 with row 13's mission won.
    w->clear_level = next ? 0 : table_end_clear_level(w);
    set_game_clear_all(w->clear_level);
  }
  // Linked, the stage's better split chooses the route and the master's
  // judgement of the winner holds on both; alone, this cabinet is both.
  const int me = get_current_player();
  if (linked()) {
    set(w, OBSF_ROUTE_OWNER, judge_score_split_winner() == me);
    // The master keeps its own judgement, and the other cabinet replaces the one made in
    // check_stage_clear.
    if (!env().is_comm_master()) set(w, OBSF_STAGE_WINNER, env().get_comm_stage_winner() == me);
  } else {
    set(w, OBSF_ROUTE_OWNER, true);
    set(w, OBSF_STAGE_WINNER, true);
  }
  if (on(w, OBSF_STAGE_WINNER)) add_score_stgclear_win(-1);
  log_tracef(1, "obs: stage %d winner seat %d route owner seat %d frame %u\n", stage, get_obs_stage_winner(),
             get_obs_route_owner(), get_main_timer());
  env().clr_comm_stat(CST_CLEARING);
}

// The partner's clear bit speaks of its stage: a partner that begins this
// stage a frame after this cabinet still shows its clear of the one before,
// and this stage's split is closed only once the partner has cleared it.
bool partner_cleared(int stage) {
  return env().is_comm_stat_others(CST_CLEARED) && env().get_comm_stage() >= stage;
}

// stg_clr_stat runs from 0, nobody has cleared, through 1, waiting for the partner, to 2, waiting
// for the shared timing. Alone, the first part sets the clear flag and stage_cleared follows in
// the same call.
void check_stage_clear(Obs* w) {
  if (on(w, OBSF_STAGE_CLEAR)) return;
  const GameModeWork* g = get_game_mode_work();
  if (w->stg_clr_stat == 0) {
    // A partner that is just starting counts as a link even before the game is linked.
    const bool link = linked() || (env().is_link_available() && env().is_comm_stat_others(CST_START));
    if (link) {
      // The clear is held back while the partner is still starting, so the stage does not change
      // under it.
      if (env().is_comm_stat_others(CST_START)) return;
      const bool own = env().is_enemy_scn_clear();
      // The partner's clear counts if it is clearing this very stage or is already flying a later
      // one. The second case covers a clearing bit that was missed.
      const bool partner = (env().is_comm_stat_others(CST_CLEARING) && env().get_comm_stage() == g->stage) ||
                           (env().is_comm_stat_others(CST_IN_STAGE) && env().get_comm_stage() > g->stage);
      if (!own && !partner) return;
      env().set_comm_stat(CST_CLEARING | CST_CLEARED);
      env().clr_comm_stat(CST_IN_STAGE);
      w->stg_clr_stat = 1;
      // The partner cleared the stage first, so the enemies remaining here are ended by hand.
      if (!own) endup_enemy_scene();
      // An own clear makes this cabinet the winner even if the partner's bit is up as well; a tie
      // is settled later by the master's judgement.
      if (env().is_comm_stat_others(CST_CLEARING | CST_CLEARED)) set(w, OBSF_STAGE_WINNER, false);
      if (own) set(w, OBSF_STAGE_WINNER, true);
    } else if (env().is_enemy_scn_clear()) {
      env().set_comm_stat(CST_CLEARING | CST_CLEARED);
      env().clr_comm_stat(CST_IN_STAGE);
      set(w, OBSF_STAGE_WINNER, true);
      set(w, OBSF_STAGE_CLEAR, true);
    }
  }
  if (w->stg_clr_stat == 1) {
    if (linked() && !partner_cleared(g->stage)) return;
    // Closed only after both have cleared, as the two splits are then compared for the route
    // owner.
    split_score(-1);
    w->stg_clr_stat = 2;
    env().set_comm_timing(3);
    return;
  }
  if (w->stg_clr_stat == 2 && env().get_comm_timing() <= 0) set(w, OBSF_STAGE_CLEAR, true);
  if (on(w, OBSF_STAGE_CLEAR)) stage_cleared(w);
}

// ---- stage connection
int route_rule(const Obs* w, i32 attr) {
  // The first matching attribute decides. With SOA_LEVEL4, level 4 or above takes route 1 and a
  // lower level route 0; without a rule the route stays as it was.
  if (attr & SOA_LEVEL4) return get_game_level() >= 4 ? 1 : 0;
  if (attr & SOA_LEVEL5) return get_game_level() >= 5 ? 1 : 0;
  if (attr & (SOA_RANDOM0 | SOA_RANDOM1)) return prj_calib_rand(0, 1);
  return w->route;
}

void next_stage_current(Obs* w) {
  GameModeWork* g = get_game_mode_work();
  w->stage_id = w->stage_id_next;
  w->si_curr = w->si_next;
  w->si_next = nullptr;
  w->si_next_attr = 0;
  // The stage number moves up first, since the trail entry below is looked up by it.
  set_stage(g->stage + 1);
  set_stage_id(w->stage_id);
  set_stage_index(get_stage_order_index(w->stage_id));
  set(w, OBSF_STAGE_CHANGING, false);
  set(w, OBSF_FUEL_SUPPLY, false);
  set(w, OBSF_DOGFIGHT, true);
  set(w, OBSF_STAGE_CHANGED, true);
  if (g->stage >= 0 && g->stage < TRAIL_STAGE_MAX) {
    w->trail.stage[g->stage].id = i8(w->stage_id);
    w->trail.stage[g->stage].stat = 0x01;
  }
  start_stage_name(w);
  // Starts the new stage's radio script from its first step. The script itself is skipped on this
  // frame.
  w->caption_step = 0;
  reset_score_split(-1);
  set(w, OBSF_STAGE_CLEAR, false);
  w->stg_stat = 0;
  // From here the partner sees this cabinet in the new stage, and the marks of the last one go
  // down so they cannot be taken for this stage's clear.
  env().set_comm_stat(CST_IN_STAGE);
  env().clr_comm_stat(CST_READY | CST_CLEARED | CST_CLEARING);
  log_tracef(1, "obs: stage %d id %d begins frame %u\n", g->stage, w->stage_id, get_main_timer());
}

// Walks from a clear to the next stage by stg_stat: 1 to 3 bring in the connecting scene, 4 and 11
// settle the route, 5 and 6 load, 7 runs events, 8 to 10 meet the partner. Cases that need no wait
// fall through, so several can pass in one frame.
void ctrl_stage(Obs* w) {
  w->stage_id = get_stage_id();
  if (!w->si_next) return;
  // This stays the table's value, whereas si_next_attr is a working copy that loses bits as they
  // are dealt with. Case 10 needs the original to know that an event took place.
  const i32 next_attr = w->si_next->attr;
  switch (w->stg_stat) {
    case 1:
      w->si_curr_attr = w->si_curr ? w->si_curr->attr : 0;
      w->si_next_attr = next_attr;
      w->stg_result = false;
      set(w, OBSF_ROUTE_SELECT, false);
      set(w, OBSF_ROUTE_SELECTED, false);
      set(w, OBSF_FUEL_SUPPLY, (next_attr & SOA_FUEL) != 0);
      env().clr_comm_stat(CST_ROUTE);
      [[fallthrough]];
    case 2:
      request_scene_connect(true, false);
      w->result_stat = 1;
      w->stg_chg_ratio = 0.0f;
      w->stg_stat = 3;
      return;
    case 3:
      // Another part can hold the change here, but its request lasts one frame and has to be
      // repeated.
      if (env().is_scene_connect_stable() && !on(w, OBSF_REQ_WAIT_CHANGE)) w->stg_stat = 4;
      return;
    case 4:
      if (w->si_next_attr & SOA_CHOICE) {
        // The route choice waits until the stage result window has closed.
        if (w->result_stat != 3) return;
        w->rs_step = 0;
        log_tracef(1, "obs: route choice owner seat %d frame %u\n", get_obs_route_owner(), get_main_timer());
        set(w, OBSF_ROUTE_SELECT, true);
        set(w, OBSF_ROUTE_SELECTED, false);
        w->stg_stat = 11;
        return;
      }
      if (w->si_next_attr & (SOA_LEVEL4 | SOA_LEVEL5 | SOA_RANDOM0 | SOA_RANDOM1)) {
        w->route = route_rule(w, w->si_next_attr);
        log_tracef(1, "obs: row %d route %d by level %d frame %u\n", get_game_mode_work()->stage + 1,
                   w->route, get_game_level(), get_main_timer());
        set(w, OBSF_ROUTE_SELECTED, true);
        w->stg_stat = 11;
        return;
      }
      // Without a selection or SOA_KEEP the route returns to 0, so an earlier fork does not carry
      // over by accident.
      if (!(w->si_next_attr & SOA_KEEP) && !on(w, OBSF_ROUTE_SELECTED)) w->route = 0;
      w->stg_stat = 5;
      return;
    case 11:
      if (on(w, OBSF_ROUTE_SELECTED)) {
        // Dropping the rule bits lets case 4 go on to loading instead of asking again: row 3's 0x1
        // becomes 0. OBSF_ROUTE_SELECTED is still set, so the route survives.
        w->si_next_attr &= ~0x3F;
        w->stg_stat = 4;
      }
      return;
    case 5: {
      const int route = std::clamp(w->route, 0, 1);
      // Route 1 can meet a row with a single stage, such as row 4 with 5 and -1, and then takes
      // the first.
      w->stage_id_next = w->si_next->stage[route] >= 0 ? w->si_next->stage[route] : w->si_next->stage[0];
      set_stage_id_next(w->stage_id_next);
      request_scene(w->stage_id_next, 0);
      w->stg_stat = 6;
    }
      [[fallthrough]];
    case 6:
      set(w, OBSF_STAGE_CHANGING, true);
      // Grows by 1/60 a frame, so the change lasts about a second at least, and longer if the
      // scene is not ready.
      w->stg_chg_ratio = std::clamp(w->stg_chg_ratio + 1.0f / kFps, 0.0f, 1.0f);
      if (w->stg_chg_ratio < 1.0f || !env().is_scene_prepared()) return;
      w->stg_stat = 7;
      [[fallthrough]];
    case 7:
      // Goes on when no result was asked for or when it has finished.
      if (w->result_stat != 3 && w->result_stat != 0) return;
      if (w->si_next_attr & SOA_FUEL) {
        // Removed before leaving, because stg_stat stays at 7 and this case runs again after the
        // event. A row with both attributes would refuel first and play the scene second.
        w->si_next_attr &= ~SOA_FUEL;
        w->stat = OBS_FUEL_SUPPLY;
        return;
      }
      if (w->si_next_attr & SOA_SCENE) {
        w->si_next_attr &= ~SOA_SCENE;
        w->stat = OBS_AUTOSCENE;
        return;
      }
      w->stg_stat = 8;
      [[fallthrough]];
    case 8:
      env().set_comm_stat(CST_READY);
      w->stg_stat = 9;
      [[fallthrough]];
    case 9:
      // Set anew on every frame of the wait, so the count starts from the frame in which both
      // cabinets are ready.
      env().set_comm_timing(-1);
      if (env().is_comm_game()) {
        // Only a partner that cleared this stage is waited for: one that
        // got a stage ahead while the link was down waits at its own route
        // choice for this cabinet, which must fly on to meet it.
        const bool cleared =
            env().is_comm_stat_others(CST_CLEARED) && env().get_comm_stage() == get_game_mode_work()->stage;
        // Rows with an event skip the shared count.
        if (!(next_attr & (SOA_FUEL | SOA_SCENE))) env().set_comm_timing(5);
        if (cleared && !env().is_comm_stat_others(CST_READY)) return;
        if (!cleared) env().set_comm_timing(-1);
      }
      w->stg_stat = 10;
      [[fallthrough]];
    case 10:
      if (env().get_comm_timing() > 0) return;
      request_scene_connect(false, (next_attr & (SOA_FUEL | SOA_SCENE)) != 0);
      next_stage_current(w);
      return;
    default:
      return;
  }
}

bool ctrl_obs_stat_fuel_supply(Obs* w) {
  if (w->step == 0) {
    env().start_autoscene(asid_fuel[machine()]);
    // The ids of row 9, 13 and 14, show result kind 2, other stages kind 1.
    start_result(w->stage_id == 13 || w->stage_id == 14 ? 2 : 1);
    begin_remake_display_list();
    w->step = 1;
  }
  place_autoscene_at_player();
  // The display list is rebuilt in portions while the scene plays. Collecting is called only on
  // frames where the rebuild reports nothing left, and neither runs once the loop count reaches 2.
  if (get_task_loop_count() < 2 && !remake_display_list_split(3000)) sys_kswap_collect_fixed_time(1000);
  if (env().check_autoscene() != 0) return false;
  // Closes the rebuild opened in step 0, so it must not be skipped on the way out.
  end_remake_display_list();
  set_arms_reload(get_current_player(), -1);
  return true;
}

bool ctrl_obs_stat_autoscene(Obs* w) {
  if (w->step == 0) {
    env().start_autoscene(asid_scene[machine()]);
    w->step = 1;
  }
  return env().check_autoscene() == 0;
}

void ctrl_obs_stat_landing(Obs* w) {
  // Read again from the record each frame; step 2 stores a revised level there so that the later
  // steps pick the matching ending.
  int cl = std::clamp(w->clear_level, 0, 2);
  switch (w->step) {
    case 0:
      if (++w->wait_timer < 3 * kFps) return;
      request_sound(0x100D3);
      w->aeth.set(int(kLayoutLanding), 7.0f);
      w->step = 1;
      return;
    case 1:
      w->aeth.ctrl();
      if (!layout_done(w->aeth)) return;
      w->aeth.dest();
      if (cl == 0 && !is_bgm_mode_classic()) change_music_stream(-1, 420, 120, 0, 0);
      // Restarts the result window, whose value may still be 3 from an earlier stage. Step 2 waits
      // for it to return to 3.
      w->result_stat = 1;
      w->step = 2;
      return;
    case 2:
      if (w->result_stat != 3) return;
      // Row 13's mission may go on into row 14 and be won by the kill that
      // clears it, after the clear judged the level: the ending reads the
      // trail again.
      if (cl != 0) {
        cl = w->clear_level = table_end_clear_level(w);
        set_game_clear_all(cl);
      }
      set(w, OBSF_ALL_CLEAR, true);
      progress_game_sequence(GAME_MODE_CLEAR);
      dest_scene_current();
      if (cl != 0) {
        // The carrier of the endings is lit by the scene's point lights.
        set_object_pointlight_force_enable(true);
        // Loaded only for levels 1 and 2, and step 4 frees it under the same condition.
        env().load_objset(OBJSET_KUB01);
        set_object_pointlight_force_enable(false);
      }
      env().start_autoscene(asid_ending[0][cl][machine()]);
      if (cl == 0 && !is_bgm_mode_classic()) change_music_stream(9, 15, 0, 0, 0);
      log_tracef(1, "obs: landing clear level %d ending %#x frame %u\n", cl, asid_ending[0][cl][machine()],
                 get_main_timer());
      start_result(5);
      w->step = 3;
      return;
    case 3:
      if (env().check_autoscene() != 0) return;
      endup_result(5);
      env().start_autoscene(asid_ending[1][cl][machine()]);
      progress_game_sequence(GAME_MODE_ENDING);
      w->aeth.set(int(kLayoutEnding), 6.0f);
      w->step = 4;
      return;
    case 4: {
      w->aeth.ctrl();
      const float last = env().get_autoscene_max_frame();
      // Starts the fade 90 frames before the end: a scene of 600 frames fades from frame 510. A
      // length of 0 is ignored.
      if (last > 0.0f && env().get_autoscene_frame() >= last - 1.5f * kFps) stop_music_stream(int(1.5f * kFps));
      if (env().check_autoscene() != 0) return;
      if (cl != 0) free_objset(OBJSET_KUB01);
      w->aeth.dest();
      w->step = 5;
      return;
    }
    default:
      return;
  }
}

// The stage result window: the stage clear result, polled until it ends.
void ctrl_result_window(Obs* w) {
  // Others ask for the window by setting 1. Here it becomes 2 while open and 3 once finished, the
  // value that ctrl_stage and the landing wait for.
  if (w->result_stat == 1) {
    start_result(0);
    w->result_stat = 2;
  } else if (w->result_stat == 2 && is_result_finished(0)) {
    w->result_stat = 3;
  }
}

void ctrl_obs_background_music(Obs* w) {
  if (on(w, OBSF_FIRST)) {
    int entry = w->stage_id >= 0 && w->stage_id < STAGE_ID_MAX ? w->bgm_table[w->stage_id] : -1;
    if (get_main_mode() == MAIN_MODE_ADVERTISE) {
      // The attract flight is silent unless the operator wants attract sound.
      if (is_config_advertise_sound_on()) play_music_stream(entry);
    } else {
      // A joining cabinet may already hold the partner's trail on this first frame, so a stage
      // without music can take over that of the last one cleared.
      if (entry == -1 && w->trail.past > 0) {
        const int id = w->trail.stage[std::clamp(w->trail.past - 1, 0, TRAIL_STAGE_MAX - 1)].id;
        if (id >= 0 && id < STAGE_ID_MAX) entry = w->bgm_table[id];
      }
      play_music_stream(entry);
    }
  }
  if (on(w, OBSF_STAGE_CHANGED) && w->stage_id >= 0 && w->stage_id < STAGE_ID_MAX) {
    const int entry = w->bgm_table[w->stage_id];
    // Music shared by two stages in a row plays on without a restart.
    if (entry != -1 && entry != get_music_stream_id()) change_music_stream(entry, 60, 0, 30, 0);
  }
  set_music_stream_volume(get_game_mode() == GAME_MODE_OVER ? 0.0f : is_player_kalder_mode() ? 0.75f : 1.0f);
}

void init_observer(void*) {
  Obs* w = obs();
  const GameModeWork* g = get_game_mode_work();
  // The attract flight skips the take-off and starts in play.
  w->stat = get_main_mode() == MAIN_MODE_ADVERTISE ? OBS_PLAYING : OBS_TAKE_OFF;
  w->step = 0;
  w->flag = OBSF_FIRST;
  w->stage_id = g->stage_id;
  w->stage_id_next = -1;
  // A joining cabinet takes over the route already chosen by the partner.
  w->route = is_game_link_join() ? std::clamp(env().get_comm_route(), 0, 1) : 0;
  w->si_next = nullptr;
  w->si_curr = row_of(g->stage);
  w->trail = TrailInfo{};
  w->trail.start = i8(g->stage);
  w->trail.past = 0;
  if (g->stage >= 0 && g->stage < TRAIL_STAGE_MAX) {
    w->trail.stage[g->stage].id = i8(g->stage_id);
    w->trail.stage[g->stage].stat = 0x01;
  }
  // Chosen once per game, so a later change of the music mode does not affect the running one.
  w->bgm_table = is_bgm_mode_classic() ? bgm_table_vqe : bgm_table;
  w->trail_mission_stage = -1;
  w->caption_code = -1;
  publish(w);
}

void ctrl_observer(void*) {
  Obs* w = obs();
  // Kept to notice a change of stat: step then returns to 0 below, which each handler relies on
  // for its first frame.
  const int stat = w->stat;
  set(w, OBSF_STAGE_CHANGED, false);
  // Taken down every frame and raised again by the event stats, so it ends by itself with the
  // event.
  env().clr_comm_stat(CST_EVENT);
  switch (w->stat) {
    case OBS_TAKE_OFF:
      env().set_comm_stat(CST_IN_STAGE);
      if (ctrl_obs_stat_take_off(w)) {
        w->stat = OBS_GAME_START;
        env().set_comm_stat(CST_TAKEN_OFF);
        TrailInfo t;
        // The partner's record replaces the one made at the start, so stages flown before the join
        // count here too.
        if (is_game_link_join() && env().get_comm_trail_info(&t)) w->trail = t;
      }
      break;
    case OBS_GAME_START:
      if (ctrl_obs_stat_game_start(w)) w->stat = OBS_PLAYING;
      if (on(w, OBSF_PLAYABLE)) set(w, OBSF_DOGFIGHT, true);
      break;
    case OBS_PLAYING:
      set(w, OBSF_PLAYABLE, true);
      // The order lets a clear start the stage change, and a route question open its display,
      // within one frame.
      check_stage_clear(w);
      ctrl_stage(w);
      ctrl_route_select(w);
      break;
    case OBS_FUEL_SUPPLY:
    case OBS_AUTOSCENE:
      env().set_comm_stat(CST_EVENT);
      if (w->stat == OBS_FUEL_SUPPLY ? ctrl_obs_stat_fuel_supply(w) : ctrl_obs_stat_autoscene(w))
        w->stat = OBS_PLAYING;
      break;
    case OBS_LANDING:
      ctrl_obs_stat_landing(w);
      break;
    default:
      break;
  }
  ctrl_obs_background_music(w);
  if (on(w, OBSF_DOGFIGHT)) {
    // Time runs only in the dogfight: stage_cleared stops it and next_stage_current starts it
    // again, so results and changes are not counted.
    countup_score_playtime(-1);
    ++w->playtime;
    ++w->playtime_total;
    // Linked, the game's play time is the longer of the two.
    if (env().is_comm_game()) w->playtime_total = std::max(w->playtime_total, env().get_comm_playtime_total());
  }
  ctrl_stage_information(w);
  ctrl_result_window(w);
  if (!on(w, OBSF_STAGE_CHANGED)) ctrl_obs_caption(w);
  if (w->stat != stat) w->step = 0;
  // Both flags live for one frame. This comes after everything in this function that reads them.
  w->flag &= ~(OBSF_REQ_WAIT_CHANGE | OBSF_FIRST);
  publish(w);
}

void disp_observer(void*) {
  Obs* w = obs();
  if (is_game_disable_mask(3)) return;
  if (w->stat == OBS_GAME_START || w->stat == OBS_LANDING) w->aeth.disp();
  // The route blocks are drawn only in play, matching the stat in which they are advanced.
  if (w->stat == OBS_PLAYING && on(w, OBSF_ROUTE_SELECT))
    for (AetBlock& b : w->rs_aetblk) b.aeth.disp();
  w->stgname_aetblk.aeth.disp();
}

void dest_observer(void*) {
  for (int kind : {0, 1, 2, 5}) endup_result(kind);
  free_obs_starting_data();
  stop_music_stream(0);
  set_music_stream_volume(1.0f);
  // The game's trail stays readable after the in-game tasks close: the
  // ranking step judges a team's honours from it. The next game starts
  // from a fresh record.
  const TrailInfo trail = obs()->trail;
  // The reset and publish would wipe the published trail, so it is copied first and put back last.
  reset_record(obs());
  publish(obs());
  get_game_mode_work()->obs.trail = trail;
}

}  // namespace

void entry_task_observer(u32 attr) {
  // No work memory is asked for, since the static record is attached instead.
  THD t = open_task(TID_OBSERVER, 0, TASK_PRIO_05);
  if (!t) return;
  set_task_work(t, &st_observer);
  set_task_func(t, init_observer, ctrl_observer, dest_observer, disp_observer);
  set_task_attribute(t, attr);
}

void init_observer_for_game() {
  reset_record(obs());
  st_observer.load_starting = 0;
}
void exit_observer_for_game() {}

OBJSET_INDEX starting_set() { return machine() == 2 ? OBJSET_BSE01 : OBJSET_KUB01; }
void load_obs_starting_data() {
  load_objset_request(starting_set());
  // Stored as index plus 1 so that 0 can mean that nothing is held, even for a set with index 0.
  st_observer.load_starting = 1 + int(starting_set());
}
bool wait_obs_starting_data() {
  // False while nothing has been requested, so the request must come before the polling.
  return st_observer.load_starting && wait_objset(OBJSET_INDEX(st_observer.load_starting - 1));
}
void free_obs_starting_data() {
  if (!st_observer.load_starting) return;
  free_objset(OBJSET_INDEX(st_observer.load_starting - 1));
  st_observer.load_starting = 0;
}

// Route -1 reads as route 0. The answer is -1 for a bad row or route, and also where a row has no
// second stage: row 3 route 1 gives 4, row 4 route 1 gives -1.
int get_stage_order(int stage, int route) {
  if (route == -1) route = 0;
  const StageInfo* si = row_of(stage);
  if (!si || route < 0 || route > 1) return -1;
  return si->stage[route];
}

int get_obs_route() { return st_observer.route; }
int get_obs_route_owner() {
  // Without the flag the owner is the other of the two seats, numbered 0 and 1.
  return on(&st_observer, OBSF_ROUTE_OWNER) ? get_current_player() : 1 - get_current_player();
}
int get_obs_stage_winner() {
  return on(&st_observer, OBSF_STAGE_WINNER) ? get_current_player() : 1 - get_current_player();
}
int get_obs_clear_level() { return st_observer.clear_level; }
u32 get_obs_playtime_total() { return st_observer.playtime_total; }

bool get_next_stage_id_xxx(int* ids) {
  const StageInfo* si = st_observer.si_next;
  if (!si) {
    ids[0] = ids[1] = -1;
    return false;
  }
  ids[0] = si->stage[0];
  // The second id is offered only if one of the low five attribute bits is set. Row 5 (0x42) gives
  // 7 and 6, while row 8 (0x20) gives 9 and -1 although it lists 11.
  ids[1] = (si->attr & 0x1F) ? si->stage[1] : -1;
  return (si->attr & SOA_CHOICE) != 0;
}

void wait_obs_stage_changing() { st_observer.flag |= OBSF_REQ_WAIT_CHANGE; }

void set_obs_mission_opened() {
  int entry = get_stage();
  // A joining cabinet may begin one row after the mission was opened. If the row before is open
  // and not finished, the mark goes there. The upper bound is inclusive because entry - 1 is the
  // index used.
  if (is_game_link_join() && entry > 0 && entry <= TRAIL_STAGE_MAX) {
    const u8 prev = st_observer.trail.stage[entry - 1].stat;
    if ((prev & 0x10) && !(prev & 0x80)) --entry;
  }
  if (entry < 0 || entry >= TRAIL_STAGE_MAX) return;
  TrailStage& t = st_observer.trail.stage[entry];
  // Some kinds mark it every frame: the trace tells the first.
  if (!(t.stat & 0x10))
    log_tracef(1, "obs: mission stage %d id %d opened frame %u\n", entry, t.id, get_main_timer());
  t.stat |= 0x10;
  // Remembered so that finishing or winning marks the row where the mission opened, even after the
  // stage has moved on.
  st_observer.trail_mission_stage = entry;
}
namespace {
int mission_entry() {
  // Falls back to the current stage when no mission has been opened; a row outside the trail gives
  // -1 and the callers then do nothing.
  const int e = st_observer.trail_mission_stage >= 0 ? st_observer.trail_mission_stage : get_stage();
  return e >= 0 && e < TRAIL_STAGE_MAX ? e : -1;
}
}  // namespace
void set_obs_mission_finished() {
  const int e = mission_entry();
  if (e < 0) return;
  TrailStage& t = st_observer.trail.stage[e];
  if (!(t.stat & 0x80))
    log_tracef(1, "obs: mission stage %d id %d finished trail %#x frame %u\n", e, t.id, t.stat | 0x80,
               get_main_timer());
  t.stat |= 0x80;
}
void set_obs_mission_success(int level) {
  const int e = mission_entry();
  if (e < 0) return;
  TrailStage& t = st_observer.trail.stage[e];
  // A level above 0 adds 0x40 to the plain win. Both carry 0x20, the bit that the clear judgement
  // tests.
  const u8 bits = level > 0 ? 0x60 : 0x20;
  // Logs only when a bit is new, as the call may be repeated.
  if ((t.stat & bits) != bits)
    log_tracef(1, "obs: mission stage %d id %d won trail %#x frame %u\n", e, t.id, t.stat | bits,
               get_main_timer());
  t.stat |= bits;
}

const Observer* get_observer() { return &st_observer; }
int get_obs_stage_bgm(int stage_id, bool classic) {
  if (stage_id < 0 || stage_id >= STAGE_ID_MAX) return -1;
  return (classic ? bgm_table_vqe : bgm_table)[stage_id];
}
