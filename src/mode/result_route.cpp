// The route map behind the middle, total, continue and waiting results: one
// segment per leg, lit in trail order, and the player's aircraft icon flying
// the newest leg.
#include <algorithm>
#include <cstring>

#include "core/system.h"
#include "mode/result.h"

// Turns a trail of stages into lit map segments and a moving aircraft icon. init_result_route2d
// builds the slot's own trail, and ctrl_result_route2d then walks it each frame, matching the next
// entry against this table and advancing stg_num. Display follows the draw order left by ctrl, and
// dest releases the clips and the flight sound. A row lights when its id is the next entry and its
// last_id is -1 or the id lit before, so stage 5 takes row 5 after stage 3 but row 6 after stage
// 4. Rows stand in travel order, which lets one pass light several legs.
const ResultRtInfo rt_info[RT_INFO_MAX] = {
    {{"00_01", nullptr, nullptr}, 0, -1, 0, 0},
    {{"01_02", nullptr, nullptr}, 1, -1, 0, 0},
    {{"02_03", nullptr, nullptr}, 2, -1, 0, 0},
    {{"03_04a", "03_04ams", "03_04amf"}, 3, 2, 1, 0},
    {{"03_04b", "03_04bms", "03_04bmf"}, 4, 2, 0, 0},
    {{"04a_05", nullptr, nullptr}, 5, 3, 0, 0},
    {{"04b_05", nullptr, nullptr}, 5, 4, 0, 0},
    {{"05_tp1", nullptr, nullptr}, -2, 5, 0, 0},
    {{"tp1_06", nullptr, nullptr}, 7, -1, 1, 0},
    {{"tp1_06s", nullptr, nullptr}, 6, -1, 0, 0},
    {{"06_07", "06_07ms", "06_07mf"}, 8, 7, 0, 0},
    {{"06s_07", "06s_07ms", "06s_07mf"}, 8, 6, 0, 0},
    {{"07_08a", nullptr, nullptr}, 10, -1, 1, 0},
    {{"07_08b", nullptr, nullptr}, 12, -1, 0, 0},
    {{"08a_09a", "08a_09ams", "08a_09amf"}, 9, 10, 0, 0},
    {{"08b_09b", "08b_09bms", "08b_09bmf"}, 11, 12, 0, 0},
    {{"09a_10", nullptr, nullptr}, 13, 9, 1, 0},
    {{"09a_10s", nullptr, nullptr}, 14, 9, 0, 0},
    {{"09b_10", nullptr, nullptr}, 13, 11, 1, 0},
    {{"09b_10s", nullptr, nullptr}, 14, 11, 0, 0},
    {{"10_tp2", nullptr, nullptr}, -3, 13, 0, 0},
    {{"10s_tp2", nullptr, nullptr}, -3, 14, 0, 0},
    {{"tp2_11", nullptr, nullptr}, 17, -1, 0, 0},
    {{"11_12", "11_12ms", "11_12mf"}, 15, 17, 0, 0},
    {{"12_13a", nullptr, nullptr}, 19, -1, 1, 0},
    {{"12_13b", nullptr, nullptr}, 16, -1, 0, 0},
    {{"13a_14", "13a_14ms", "13a_14mf"}, 21, 19, 1, 0},
    {{"13a_end", "13a_endms", "13a_endmf"}, -4, 19, 0, 0},
    {{"13b_14", "13b_14ms", "13b_14mf"}, 21, 16, 1, 0},
    {{"13b_end", "13b_endms", "13b_endmf"}, -5, 16, 0, 0},
    {{"14_15", "14_15ms", "14_15mf"}, 22, 21, 0, 1},
    {{"15_end", nullptr, nullptr}, -6, -1, 0, 1},
};

// Runs parallel to rt_info: the row index of a lit segment picks its flight and idle markers here,
// so a row added or moved in one table must be matched in the other.
const ResultRtMaker rt_air_maker[RT_INFO_MAX] = {
    {{"0_1_s", "0_1_e"}, {"1_ns", "1_ne"}},           {{"1_2_s", "1_2_e"}, {"2_ns", "2_ne"}},
    {{"2_3_s", "2_3_e"}, {"3_ns", "3_ne"}},           {{"3_4a_s", "3_4a_e"}, {"4a_ns", "4a_ne"}},
    {{"3_4b_s", "3_4b_e"}, {"4b_ns", "4b_ne"}},       {{"4a_5_s", "4a_5_e"}, {"5_ns", "5_ne"}},
    {{"4b_5_s", "4b_5_e"}, {"5_ns", "5_ne"}},         {{"5_tp1_s", "5_tp1_e"}, {"tp1_ns", "tp1_ne"}},
    {{"tp1_6_s", "tp1_6_e"}, {"6_ns", "6_ne"}},       {{"tp1_6s_s", "tp1_6s_e"}, {"6s_ns", "6s_ne"}},
    {{"6_7_s", "6_7_e"}, {"7_ns", "7_ne"}},           {{"6s_7_s", "6s_7_e"}, {"7_ns", "7_ne"}},
    {{"7_8a_s", "7_8a_e"}, {"8a_ns", "8a_ne"}},       {{"7_8b_s", "7_8b_e"}, {"8b_ns", "8b_ne"}},
    {{"8a_9a_s", "8a_9a_e"}, {"9a_ns", "9a_ne"}},     {{"8b_9b_s", "8b_9b_e"}, {"9b_ns", "9b_ne"}},
    {{"9a_10_s", "9a_10_e"}, {"10_ns", "10_ne"}},     {{"9a_10s_s", "9a_10s_e"}, {"10s_ns", "10s_ne"}},
    {{"9b_10_s", "9b_10_e"}, {"10_ns", "10_ne"}},     {{"9b_10s_s", "9b_10s_e"}, {"10s_ns", "10s_ne"}},
    {{"10_tp2_s", "10_tp2_e"}, {"tp2_ns", "tp2_ne"}}, {{"10s_tp2_s", "10s_tp2_e"}, {"tp2_ns", "tp2_ne"}},
    {{"tp2_11_s", "tp2_11_e"}, {"11_ns", "11_ne"}},   {{"11_12_s", "11_12_e"}, {"12_ns", "12_ne"}},
    {{"12_13a_s", "12_13a_e"}, {"13a_ns", "13a_ne"}}, {{"12_13b_s", "12_13b_e"}, {"13b_ns", "13b_ne"}},
    {{"13a_14_s", "13a_14_e"}, {"14_ns", "14_ne"}},   {{"13a_fin_s", "13a_fin_e"}, {nullptr, nullptr}},
    {{"13b_14_s", "13b_14_e"}, {"14_ns", "14_ne"}},   {{"13b_fin_s", "13b_fin_e"}, {nullptr, nullptr}},
    {{"14_15_s", "14_15_e"}, {"15_ns", "15_ne"}},     {{"15_fin_s", "15_fin_e"}, {nullptr, nullptr}},
};

// Indexed by machine, then by colour.
const char* const air_layer[3][4] = {
    {"ac_01a", "ac_01c", "ac_01b", "ac_01d"},
    {"ac_03a", "ac_03c", "ac_03b", "ac_03d"},
    {"ac_02a", "ac_02c", "ac_02b", "ac_02d"},
};

namespace {

constexpr u32 kLoop = 0x10000;
constexpr float kPrio = 6.0f;

// Index of the n-th counted trail entry (0..past, non-zero status), -1 none.
int counted_entry(const RtWork& rt, int n) {
  // The bound is inclusive: past is the index of the last entry looked at, not a count.
  const int last = std::min(int(rt.trail.past), RS_TRAIL_MAX - 1);
  for (int k = 0; k <= last; ++k) {
    if (!rt.trail.stage[k].stat) continue;
    if (n-- == 0) return k;
  }
  return -1;
}

template <class F>
void each_counted(const RtWork& rt, F f) {
  const int last = std::min(int(rt.trail.past), RS_TRAIL_MAX - 1);
  for (int k = 0; k <= last; ++k)
    if (rt.trail.stage[k].stat) f(rt.trail.stage[k]);
}

// Mission variant of a row: 1 succeeded, 2 failed, 0 none (the last matching entry decides).
int mission_variant(const RtWork& rt, int row) {
  // The variant comes from the stage the leg leaves, not the one it reaches. For row 3 (last_id
  // 2), an entry of stage 2 with stat 0x30 gives 1 and "03_04ams", while 0x10 without 0x20 gives 2
  // and "03_04amf".
  int m = 0;
  each_counted(rt, [&](const RsTrailStage& e) {
    if (e.id != rt_info[row].last_id) return;
    m = (e.stat & 0x10) ? ((e.stat & 0x20) ? 1 : 2) : 0;
  });
  return m;
}

void set_looping(AetHandle& h, const char* layer, const char* s, const char* e) {
  AetArgs args;
  args.index = u32(kResultAetRoute);
  args.attr = kLoop;
  args.fprio = kPrio;
  h.set(&args);
  h.layer(layer);
  h.marker(s, e);
}

// The icon shows this cabinet's aircraft and the exhaust flames; every other
// layer under "ac_all" is hidden.
void set_aircraft(RtWork& rt) {
  // Reads wait_maker, so the caller must fill in both markers first.
  AetHandle& h = rt.air_aet.aeth;
  set_looping(h, "ac_all", rt.wait_maker[0], rt.wait_maker[1]);
  const int m = result_env().get_player_machine(), c = result_env().get_player_machine_color();
  // A machine or colour out of range leaves own null, which hides every aircraft layer and keeps
  // only the flames.
  const char* own = m >= 0 && m < 3 && c >= 0 && c < 4 ? air_layer[m][c] : nullptr;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j)
      if (const AET_Layer* l = h.find_layer(air_layer[i][j])) h.hide(l, air_layer[i][j] != own);
  const AETW* w = h.get();
  const AetNode* all = nullptr;
  for (int i = 0; w && i < w->num_of_layer && !all; ++i)
    if (w->layer && w->aetnode[i].layer == w->layer) all = &w->aetnode[i];
  for (const AetNode* n = all ? all->child : nullptr; n; n = n->sibling) {
    const char* name = aet_getLayerName(n->layer);
    const bool shown = name && (std::strcmp(name, "ac_fire01") == 0 || std::strcmp(name, "ac_fire02") == 0 ||
                                (own && std::strcmp(name, own) == 0));
    h.hide(n->layer, !shown);
  }
}

void stop_flight(RtWork& rt) {
  // Clearing the handle makes a second call harmless and lets a later leg request the sound again.
  if (rt.sehd_airtr) stop_sound(rt.sehd_airtr);
  rt.sehd_airtr = nullptr;
}

}  // namespace

// Copies the source trail while inserting entries for the supply points and ends, which the source
// does not hold as stages. ins counts the insertions so far and shifts everything after them:
// stage 5 at index 5 puts -2 at 6, and source index 6 then lands at 7. A null source leaves an
// empty trail, so nothing lights.
void result_change_tail(RtWork* rt, const TrailInfo* src, int kind, int clear_level) {
  rt->trail = RsTrailInfo{};
  rt->stg_num = rt->stg_past_num = 0;
  if (!src) return;
  rt->trail.start = src->start;
  // The partner's trail arrives from the link: its past is bounded here.
  const int src_past = std::clamp(int(src->past), 0, int(TRAIL_STAGE_MAX));
  int ins = 0;
  auto put = [&](int at, i8 id, u8 stat) {
    if (at < 0 || at >= RS_TRAIL_MAX) return;
    rt->trail.stage[at].id = id;
    rt->trail.stage[at].stat = stat;
  };
  for (int k = 0; k < TRAIL_STAGE_MAX && k + ins < RS_TRAIL_MAX; ++k) {
    const TrailStage& e = src->stage[k];
    if (e.stat == 0) continue;
    const int at = k + ins;
    if (e.id == 5 && e.stat != 1) {
      put(at, e.id, e.stat);
      put(at + 1, -2, 1);
      ++ins;
    } else if ((e.id == 13 || e.id == 14) && e.stat != 1) {
      put(at, e.id, e.stat);
      put(at + 1, -3, 1);
      ++ins;
    } else if (e.id == 6 || e.id == 7 || e.id == 17) {
      put(at, e.id, e.stat);
      // Only insertions before a stage that follows a supply point are added to past. A supply
      // point just inserted after the last source entry needs no addition, because the inclusive
      // bound already reaches it: with a source past of 6, stage 5 sits at 5 and -2 at 6.
      rt->trail.past = i8(ins);
    } else if (kind == 5 && (((e.id == 16 || e.id == 19) && clear_level == 0) || e.id == 22)) {
      // An end may follow only the last source entry within past; the same stage at any other
      // index is left out of the total result's trail.
      if (k != src_past - 1) continue;
      put(at, e.id, e.stat);
      // The end takes over the stage's status, which is non-zero here, so it counts as an entry to
      // light.
      put(at + 1, e.id == 16 ? -5 : e.id == 19 ? -4 : -6, e.stat);
      ++ins;
    } else {
      put(at, e.id, e.stat);
    }
  }
  // At this point past holds just the insertions noted in the loop; adding the source's past turns
  // it into the last index of the longer trail.
  rt->trail.past = i8(std::min(int(rt->trail.past) + src_past, RS_TRAIL_MAX - 1));
  bool after_tp1 = false;
  const int last = rt->trail.past;
  for (int k = 0; k <= last; ++k) {
    RsTrailStage& e = rt->trail.stage[k];
    if (!e.stat) continue;
    ++rt->stg_past_num;
    // The flag is set after this test, so in kind 2 the first supply point itself and everything
    // before it light at once, and only later legs flash. Kinds 3 and 4 never flash.
    e.anime = kind == 1 || kind == 5 || (kind == 2 && after_tp1);
    if (e.id == -2) after_tp1 = true;
  }
}

void init_result_route2d(ResultWork* w) {
  RtWork& rt = w->rt_work;
  const ResultEnv& e = result_env();
  TrailInfo src{};
  bool have = false;
  if (w->type == 4) {
    // The waiting screen shows the partner's trail, and only in a linked team game; otherwise its
    // map stays unlit.
    have = w->nw_stat == 2 && e.get_comm_trail_info(&src);
  } else {
    have = e.get_obs_trail_info(&src) >= 0;
  }
  result_change_tail(&rt, have ? &src : nullptr, w->type, e.get_obs_clear_level());
  const bool map_only = w->type == 3 || w->type == 4;
  // The pause of two seconds holds back flashing legs and the icon; the map-only kinds have no
  // pause.
  rt.wait_timer = map_only ? 0 : sec2frm(2.0f);
  rt.wait_maker[0] = w->type == 2 ? "tp1_ns" : "0_ns";
  rt.wait_maker[1] = w->type == 2 ? "tp1_ne" : "0_ne";
  rt.rt_id = -1;
  rt.last_stg_id = -1;
  rt.air_step = 0;
  rt.sehd_airtr = nullptr;
  // Step 0 makes ctrl_result_route2d set up each segment's clip on its next pass.
  for (RsRtAet& a : rt.rt_aet) a = RsRtAet{};
  set_aircraft(rt);
}

bool is_result_secret_disp(const ResultWork* w) {
  const RtWork& rt = w->rt_work;
  bool finished = false, all_ok = true;
  each_counted(rt, [&](const RsTrailStage& e) {
    if (!(e.stat & 0x80)) return;
    finished = true;
    if (!(e.stat & 0x20)) all_ok = false;
  });
  // finished keeps a trail without any 0x80 entry from passing on all_ok alone. The second way in
  // counts inserted supply points and ends too, so 17 lit entries suffice whatever their status.
  return (finished && all_ok) || rt.stg_past_num > 16;
}

// Each segment goes through step 0 (not set up), 1 (waiting unlit), 2 (flashing) and 3 (lit).
// stg_num stays put during a flash, so legs light one after another.
void ctrl_result_route2d(ResultWork* w) {
  RtWork& rt = w->rt_work;
  const bool secret = is_result_secret_disp(w);
  int lit_row = -1;
  for (int i = 0; i < RT_INFO_MAX; ++i) {
    const ResultRtInfo& info = rt_info[i];
    RsRtAet& a = rt.rt_aet[i];
    const int m = mission_variant(rt, i);
    const char* layer = info.layer[m] ? info.layer[m] : info.layer[0];
    if (a.step == 0) {
      // A secret row stays at step 0 and is tested again on the next frame.
      if (info.secret && !secret) continue;
      set_looping(a.aeth, layer, "neu_s", "neu_e");
      a.step = 1;
    }
    if (a.step == 1) {
      const int k = counted_entry(rt, rt.stg_num);
      if (k < 0) continue;
      const RsTrailStage& e = rt.trail.stage[k];
      if (e.id != info.id || (info.last_id != -1 && info.last_id != rt.last_stg_id)) continue;
      if (e.anime && rt.wait_timer > 0) continue;
      a.past = true;
      // Recorded as soon as the leg lights, not when its flash ends. While stg_num still points at
      // this entry, a sibling row with the same id but another last_id therefore cannot match it.
      rt.last_stg_id = i8(info.id);
      rt.rt_id = i;
      lit_row = i;
      if (e.anime) {
        a.aeth.marker("f_sta_s", "f_sta_e");
        a.aeth.set_loop(false);
        if (m == 1) result_env().request_sound(0x10091);
        if (m == 2) result_env().request_sound(0x1008F);
        a.step = 2;
        continue;
      }
      a.aeth.marker("f_neu_s", "f_neu_e");
      a.aeth.set_loop(true);
      // Advancing inside the loop lets a later row light in the same pass: entries 0, 1 and 2
      // without flash take rows 0 to 2 in one frame.
      if (rt.stg_num < rt.stg_past_num) ++rt.stg_num;
      a.pasted = true;
      a.step = 3;
    } else if (a.step == 2 && a.aeth.is_finished()) {
      a.aeth.marker("f_neu_s", "f_neu_e");
      a.aeth.set_loop(true);
      if (rt.stg_num < rt.stg_past_num) ++rt.stg_num;
      a.pasted = true;
      a.step = 3;
    }
  }
  // The order is rebuilt every frame, since swapping an already swapped order would undo it. With
  // row 3 lit, rows 3 and 4 trade places, so the lit branch is put after its neighbour.
  for (int i = 0; i < RT_INFO_MAX; ++i) rt.disp_turn[i] = i;
  for (int i = 0; i + 1 < RT_INFO_MAX; ++i)
    if (rt_info[i].chprio && rt.rt_aet[i].past) std::swap(rt.disp_turn[i], rt.disp_turn[i + 1]);

  // The aircraft: nothing is lit while rt_id is -1, so the idle step waits for a row.
  if (rt.air_step == 0 && rt.wait_timer == 0 && rt.stg_past_num > 0) {
    // Going idle is tested first, so a trail completed in one pass rests at its last stop without
    // a flight. End rows have no idle markers and never enter this branch.
    if (rt.stg_num == rt.stg_past_num && rt.rt_id >= 0 && rt_air_maker[rt.rt_id].idle[0]) {
      rt.air_step = 1;
    } else if (lit_row >= 0) {
      const ResultRtMaker& mk = rt_air_maker[lit_row];
      rt.air_aet.aeth.marker(mk.move[0], mk.move[1]);
      rt.air_aet.aeth.set_loop(false);
      // One handle serves consecutive legs, so the sound is not requested again at each stop.
      if (!rt.sehd_airtr) rt.sehd_airtr = request_sound_handle(0x100E9);
      // An end row never reaches the idle step that stops the sound, so it is stopped here.
      if (!mk.idle[0]) stop_flight(rt);
    }
  }
  if (rt.air_step == 1) {
    const ResultRtMaker& mk = rt_air_maker[rt.rt_id];
    rt.air_aet.aeth.marker(mk.idle[0], mk.idle[1]);
    rt.air_aet.aeth.set_loop(true);
    stop_flight(rt);
    rt.air_step = 2;
  }
  // The flight sound is muted rather than stopped while the mask is set, so it can be heard again
  // once the mask clears.
  if (rt.sehd_airtr) set_sound_volume(rt.sehd_airtr, result_env().is_game_disable_mask(3) ? 0.0f : 1.0f);
  rt.wait_timer = std::max(0, rt.wait_timer - 1);
  for (RsRtAet& a : rt.rt_aet) a.aeth.ctrl();
  rt.air_aet.aeth.ctrl();
}

void disp_result_route2d(ResultWork* w) {
  RtWork& rt = w->rt_work;
  for (int i = 0; i < RT_INFO_MAX; ++i) {
    // disp_turn is filled by ctrl_result_route2d, not by init; the clamp keeps any value within
    // the segment array.
    const int k = std::clamp(rt.disp_turn[i], 0, RT_INFO_MAX - 1);
    rt.rt_aet[k].aeth.disp();
  }
  rt.air_aet.aeth.disp();
}

void dest_result_route2d(ResultWork* w) {
  RtWork& rt = w->rt_work;
  for (RsRtAet& a : rt.rt_aet) a.aeth.dest();
  rt.air_aet.aeth.dest();
  // The slot may close in mid-flight, with the sound handle still held.
  stop_flight(rt);
}
