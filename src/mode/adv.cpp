/*
 * Runs the attract sequence as a task that plays one step, either movie, ranking, how-to-play or
 * demo flight, and then closes itself. start_advertise opens the task and stores a counter, from
 * which init_advertise derives the step and the demo row. ctrl_advertise advances the shared
 * AdvWork timer, lets the step function move process from start through run to fade, and closes
 * the task when the step or the fade countdown ends. The two flight steps drive the real game
 * tasks with recorded switch input. dest_advertise undoes the set-up of the step that ran.
 */
#include "mode/adv.h"

#include <new>

#include "player/camera_chase.h"
#include "core/config.h"
#include "core/debug.h"
#include "core/namedb.h"
#include "core/pause.h"
#include "core/task.h"
#include "effect/effect.h"
#include "effect/particle.h"
#include "enemy/bullet.h"
#include "enemy/enemy.h"
#include "io/switch.h"
#include "mode/game.h"
#include "mode/information.h"
#include "mode/mode.h"
#include "mode/observer.h"
#include "mode/ranking.h"
#include "mode/startup.h"
#include "player/arms.h"
#include "player/kalder.h"
#include "player/player.h"
#include "player/player_query.h"
#include "player/relmove.h"
#include "player/score.h"
#include "player/sight.h"
#include "render/aetctrl.h"
#include "render/filter.h"
#include "render/graphics.h"
#include "render/objset.h"
#include "render/sprite.h"
#include "scene/autoscene.h"
#include "scene/event.h"
#include "sound/movie.h"
#include "sound/sound.h"
#include "stage/oso.h"
#include "stage/scene.h"
#include "stage/scnenv_data.h"

namespace {

constexpr int kFps = 60;
// Layout sets with their paired sprite sets.
constexpr int kAetSet = 7, kSprSet = SPR_ADVERTISE;
constexpr int kRankingAetSet = 6, kRankingSprSet = SPR_RANKING;
constexpr u32 kHowtoScene = 0x70000;
constexpr u32 kPlayDemoScene = 0x70001;
constexpr u32 kCommInfoScene = 0x70002;
// Raised while this machine waits at the start of the ranking, so that both linked machines can
// begin it together.
constexpr u32 kSyncRanking = 0x2;
// Partner status bits: a game runs; it waits for entries; it reached the game start.
constexpr u32 kStatGame = 0x1, kStatEntry = 0x2, kStatGameStart = 0x1000;
constexpr Color kBackground = 0xF1F1F1;
constexpr Color kWhiteClear = 0x00FFFFFF, kWhite = 0xFFFFFFFF;
constexpr int kFadePrio = 10;
// One frame more than the 15 in fade_at_limit, which makes the fade end exactly at the limit.
constexpr int kLimitFade = 16;
constexpr int kDemoLimit = 30 * kFps;
constexpr int kHowtoLimit = 55 * kFps;
constexpr int kHowtoStage = 26;
// Frames until the kalder power is full, ten after the "kldr_on" cue at 2550.
constexpr int kKalderRamp = 2560;
constexpr int kDemoEnvMode = 7;  // the scene environment table of the demo flights

const i32 adv_mode_order_list[4] = {ADV_MODE_MOVIE, ADV_MODE_RANKING, ADV_MODE_HOWTO, ADV_MODE_DEMO};
// In each row the last number is 100 plus the first, as in 15 and 115.
const AdvDemoData adv_demo_data[ADV_DEMO_ROWS] = {
    {0, 0, 0, 100}, {7, 2, 1, 107}, {3, 1, 3, 103}, {15, 0, 1, 115}, {1, 2, 3, 101}, {9, 1, 0, 109},
};

// ---- the how-to-play timeline
enum CueOp { IN, OUT, CHANGE, SET, SET_LOOP, LAYER, LOOP, ONCE, STOP, PLAY, MOVE };
// Indexed by CueOp, so both lists must keep the same order.
const char* const kOpName[] = {"in", "out", "change", "set", "set_loop", "layer", "loop", "once", "stop", "play", "move"};
// Index into the array in explain_player; the orders must match.
enum { P_TITLE, P_WIN_A, P_WIN_B, P_WIN_C };
// layer is null for operations that act on what the player already shows; sound 0 means silent.
struct Cue {
  i32 frame, player;
  CueOp op;
  const char* layer;
  i32 sound;
};
constexpr int kSndTitleIn = 0x10118, kSndTitleOut = 0x10119, kSndWinIn = 0x10092, kSndWinOut = 0x1009F,
              kSndMini = 0x10023;
// In frame order; cues of one frame keep the order of the players.
const Cue kTimeline[] = {
    {30, P_TITLE, IN, "title", kSndTitleIn},
    {120, P_WIN_A, IN, "setu_02to06", kSndWinIn},
    {165, P_WIN_B, SET, "stick_in", 0},
    {180, P_WIN_B, LAYER, "stick_up", 0},
    {239, P_WIN_B, LOOP, "stick_loop", 0},
    {280, P_WIN_B, ONCE, "stick_down", 0},
    {339, P_WIN_B, LOOP, "stick_loop", 0},
    {400, P_WIN_B, ONCE, "stick_r", 0},
    {459, P_WIN_B, LOOP, "stick_loop", 0},
    {520, P_WIN_B, ONCE, "stick_l", 0},
    {564, P_WIN_B, STOP, nullptr, 0},
    {574, P_WIN_B, PLAY, nullptr, 0},
    {589, P_WIN_B, LOOP, "stick_loop", 0},
    {620, P_WIN_A, OUT, nullptr, kSndWinOut},
    {620, P_WIN_B, ONCE, "stick_out", 0},
    {650, P_WIN_A, IN, "setu_07to08", kSndWinIn},
    {705, P_WIN_B, SET, "stick_in", 0},
    {720, P_WIN_B, LAYER, "stick_r", 0},
    {775, P_WIN_B, LAYER, "stick_l", 0},
    {834, P_WIN_B, LOOP, "stick_loop", 0},
    {900, P_WIN_A, OUT, nullptr, kSndWinOut},
    {900, P_WIN_B, ONCE, "stick_out", 0},
    {930, P_WIN_A, IN, "setu_09to13", kSndWinIn},
    {930, P_WIN_C, IN, "mini_window_01", kSndMini},
    {930, P_WIN_C, MOVE, nullptr, 0},
    {1150, P_WIN_C, OUT, nullptr, 0},
    {1160, P_WIN_B, IN, "btn_on", 0},
    {1220, P_WIN_A, CHANGE, nullptr, 0},
    {1400, P_WIN_A, OUT, nullptr, kSndWinOut},
    {1400, P_WIN_B, OUT, nullptr, 0},
    {1430, P_WIN_A, IN, "setu_14to16", kSndWinIn},
    {1440, P_WIN_B, IN, "trg_on", 0},
    {1560, P_WIN_A, CHANGE, nullptr, 0},
    {1680, P_WIN_A, OUT, nullptr, kSndWinOut},
    {1680, P_WIN_B, OUT, nullptr, 0},
    {1710, P_WIN_A, IN, "setu_17to19", kSndWinIn},
    {1710, P_WIN_C, IN, "mini_window_02", kSndMini},
    {1800, P_WIN_B, SET, "slot_in", 0},
    {1815, P_WIN_B, IN, "slot_down", 0},
    {1930, P_WIN_A, CHANGE, nullptr, 0},
    {1950, P_WIN_B, OUT, nullptr, 0},
    {1964, P_WIN_B, SET_LOOP, "slot_loop", 0},
    {2040, P_WIN_B, IN, "slot_up", 0},
    {2220, P_WIN_B, OUT, nullptr, 0},
    {2234, P_WIN_B, SET_LOOP, "slot_loop", 0},
    {2300, P_WIN_A, OUT, nullptr, kSndWinOut},
    {2300, P_WIN_B, ONCE, "slot_out", 0},
    {2300, P_WIN_C, OUT, nullptr, 0},
    {2330, P_WIN_A, IN, "setu_20to24", kSndWinIn},
    {2330, P_WIN_C, IN, "mini_window_03", kSndMini},
    {2550, P_WIN_B, IN, "kldr_on", 0},
    {2660, P_WIN_A, CHANGE, nullptr, 0},
    {3030, P_WIN_A, OUT, nullptr, kSndWinOut},
    {3030, P_WIN_B, OUT, nullptr, 0},
    {3030, P_WIN_C, OUT, nullptr, 0},
    {3250, P_TITLE, OUT, nullptr, kSndTitleOut},
};

void (*cue_hook)(const AdvCue&) = nullptr;

// Looks the task up on each call; start_advertise and finish_advertise check the result for null
// before writing to it.
AdvWork* work() { return static_cast<AdvWork*>(get_task_work(find_task_tid(TID_ADVERTISE))); }
const ScreenEnv* link() { return screen_env(); }

// p is not checked and must be below ADV_EXPLAIN_PLAYERS.
AetHandle* explain_player(AdvWork* w, int p) {
  AetHandle* players[ADV_EXPLAIN_PLAYERS] = {&w->title_aeth, &w->win_a_aeth, &w->win_b_aeth, &w->win_c_aeth};
  return players[p];
}

void sound(AdvWork* w, int code) {
  // Prohibition refuses the request anyway; asking nothing keeps the trace honest.
  if (code && !w->sound_disable) request_sound(code);
}

void run_cue(AdvWork* w, const Cue& c) {
  AetHandle* a = explain_player(w, c.player);
  const int scene = eval_lang_aetname(int(kHowtoScene));
  switch (c.op) {
    case IN:
      // In, then its loop until the timeline takes it out.
      a->set(scene, c.layer, "sta_s", "sta_e", "neu_s", "neu_e", 7.0f);
      a->set_loop(true);
      break;
    case OUT:
      // Looping goes off before the end section is selected, so the player can finish and
      // ctrl_howto_players can destroy it.
      a->set_loop(false);
      a->marker("end_s", "end_e");
      break;
    case CHANGE: a->marker("change_s", "change_e", "neu2_s", "neu2_e"); break;
    // Unlike IN, sets no markers and no loop; a later LOOP or ONCE cue decides how the player goes
    // on.
    case SET: a->set(scene, c.layer, 7.0f); break;
    case SET_LOOP:
      a->set(scene, c.layer, 7.0f);
      a->set_loop(true);
      break;
    case LAYER: a->layer(c.layer); break;
    case LOOP:
      a->layer(c.layer);
      a->set_loop(true);
      break;
    case ONCE:
      a->layer(c.layer);
      a->set_loop(false);
      break;
    case STOP: a->stop(); break;
    case PLAY: a->play(); break;
    case MOVE: {
      // The table uses this for the first mini window, right after its IN cue on the same frame.
      Vector3f t{-28.0f, -27.0f, 1.0f};
      a->set_trans(t);
      break;
    }
  }
  sound(w, c.sound);
  // The hook gets the cue's sound code even when sound is disabled and nothing was requested.
  if (cue_hook) cue_hook(AdvCue{c.frame, c.player, kOpName[c.op], c.layer, c.sound});
}

void ctrl_howto_players(AdvWork* w) {
  // Cues match on an exact frame, which works because the timer grows by one per control pass.
  // Frame 930 fires three cues, and the IN of the mini window must come before its MOVE.
  for (const Cue& c : kTimeline)
    if (c.frame == w->timer) run_cue(w, c);
  for (int p = 0; p < ADV_EXPLAIN_PLAYERS; ++p) {
    AetHandle* a = explain_player(w, p);
    if (!a->is_active()) continue;
    // Runs after the cues, so a player set on this frame is also advanced on it.
    a->ctrl();
    if (a->is_finished()) a->dest();
  }
}

// ---- fades
void start_fade(AdvWork* w, int frames) {
  // Picture and music fade over the same number of frames. Setting duration arms the countdown in
  // ctrl_advertise that closes the task.
  set_filter_simple_fade(kWhiteClear, kWhite, frames, kFadePrio);
  stop_music_stream(frames);
  w->process = ADV_PROC_FADE;
  w->frame = 0;
  w->duration = frames;
}
// A request during a running fade does not restart the filter, but finish_advertise has already
// reset frame and duration, so the task closes after the new count.
void fade_on_request(AdvWork* w) {
  if (w->finish_req && w->process != ADV_PROC_FADE) start_fade(w, w->duration);
}
// Fades out so that the step ends on its limit. With the demo's limit of 1800 the fade starts at
// timer 1785, where frame becomes 1, and frame reaches 16 at timer 1800.
void fade_at_limit(AdvWork* w) {
  if (w->process == ADV_PROC_RUN && w->timer >= w->limit - 15) start_fade(w, kLimitFade);
}

bool partner_game_runs() { return link()->is_comm_stat_others(kStatGame); }

// ---- set-up of the in-game tasks
void open_flight_tasks() {
  // None of these tasks is closed by name; dest_flight ends them through close_task_child.
  entry_task_oso(0);
  entry_task_particle(0);
  entry_task_effect(0);
  entry_task_observer(0);
  entry_task_score(0);
  entry_task_game_player(0);
  entry_task_game_camera(0);
  entry_task_autoscene(0);
  entry_task_scene(0);
  entry_task_enemy(0);
  entry_task_event(0);
  entry_task_sight(0);
  entry_task_arms(0);
  entry_task_bullet(0);
  entry_task_base_relmove(0);
}

const OBJSET_INDEX kRankingSets[] = {OBJSET_AC, OBJSET_WP, OBJSET_SKY01, OBJSET_OSO, OBJSET_EF, OBJSET_OBJ};
const OBJSET_INDEX kRankingWarmSets[] = {OBJSET_AC, OBJSET_ACF14, OBJSET_ACF15, OBJSET_ACF18};

// Shared set-up of the demo and how-to flights: stage, environment and, for the demo, the machine
// are chosen before the game tasks open, and the replay is attached last.
void init_flight(AdvWork* w) {
  init_observer_for_game();
  init_player_for_advertise();
  set_stage(0);
  int stage_id, replay;
  if (w->mode == ADV_MODE_DEMO) {
    const AdvDemoData& d = adv_demo_data[w->demo_index];
    stage_id = d.stage_id;
    set_stage_id(stage_id);
    ScnEnvID env = 0;
    get_scnenv_data(kDemoEnvMode, stage_id, &env);
    set_scnenv_data(env);
    set_player_machine(-1, d.machine);
    set_player_machine_color(-1, d.color);
    set_player_information_disable(1);  // a flight to watch: no cockpit over it
    w->playdemo_aeth.set(int(kPlayDemoScene), 3.0f);
    w->playdemo_aeth.set_loop(true);
    w->limit = kDemoLimit;
    replay = d.replay;
  } else {
    stage_id = kHowtoStage;
    set_stage_id(stage_id);
    set_scnenv_data(SCNENV_ID_SEA01);
    for (int p = 0; p < ADV_EXPLAIN_PLAYERS; ++p) explain_player(w, p)->init();
    // Second load of the set that init_advertise has loaded; dest_flight frees this one and
    // dest_advertise the other.
    load_aetset(kAetSet);
    w->limit = kHowtoLimit;
    // The how-to flight has a fixed stage and recording, so the demo row plays no part in it.
    replay = 1;
  }
  set_stage_id_next(stage_id);
  load_scene_starting_data(true);
  open_flight_tasks();
  set_player_advertise_playable(true);
  // A missing recording is logged and the flight goes on; replay_switch has then left port 0 on
  // live input. Row 1 of the demo table asks for rom/smpdat107.bin first.
  if (replay_switch(replay) <= 0) log_tracef(1, "adv: replay %d missing\n", replay);
  enable_pause();
}

void init_ranking(AdvWork* w) {
  set_stage_id(0);
  set_scnenv_data(SCNENV_ID_ADV_RANKING);
  // Undone by ctrl_ranking_step once the ranking starts, or by dest_advertise if the step ends
  // while still waiting.
  wait_task(true);
  entry_task_oso(2);
  entry_task_particle(2);
  entry_task_effect(2);
  entry_task_autoscene(2);
  entry_task_scene(2);
  for (OBJSET_INDEX s : kRankingSets) load_objset(s);
  load_sprset(kRankingSprSet);
  load_aetset(kRankingAetSet);
  w->obj_disp_first = 1;
}

// ---- the steps
bool ctrl_movie_step(AdvWork* w) {
  if (w->process == ADV_PROC_START) {
    // With a synchronized partner that is not in a game, the movie waits for the common countdown.
    // If the link drops or the partner starts a game meanwhile, the other branch releases the
    // movie at once.
    const bool linked = is_mode_synchronized() && link()->is_link_available() && !partner_game_runs();
    if (linked) {
      // This branch runs on each waiting pass, and setting the timing again would restart the
      // countdown.
      if (!w->timing_set) link()->set_comm_timing2(45);
      w->timing_set = true;
      if (link()->get_comm_timing2() < 1) {
        pause_movie(0);
        w->process = ADV_PROC_RUN;
      }
    } else {
      pause_movie(0);
      w->process = ADV_PROC_RUN;
    }
  }
  fade_on_request(w);
  // Volume falls in step with the fade: frame 8 of 16 gives 0.5. With sound disabled it stays at
  // the 0 set by init_advertise.
  if (w->process == ADV_PROC_FADE && !w->sound_disable && w->duration > 0)
    set_movie_volume(1.0f - float(w->frame) / float(w->duration));
  // In the start state the movie is still paused, so its end is not tested yet.
  return w->process != ADV_PROC_START && !is_movie_playing();
}

bool ctrl_demo_step(AdvWork* w) {
  w->process = w->process == ADV_PROC_START ? ADV_PROC_RUN : w->process;
  w->playdemo_aeth.ctrl();
  fade_on_request(w);
  fade_at_limit(w);
  // A backstop: the fade begun by fade_at_limit normally closes the task at the limit itself.
  return w->timer > w->limit;
}

bool ctrl_howto_step(AdvWork* w) {
  w->process = w->process == ADV_PROC_START ? ADV_PROC_RUN : w->process;
  set_credit_position_offset(0.0f, -51.0f);
  fade_on_request(w);
  // The limit is 3300, so the fade starts at 3285, after the title's exit cue at 3250.
  fade_at_limit(w);
  ctrl_howto_players(w);
  // Rises evenly, 0.25 at frame 640 and exactly 1.0 at frame 2560, and is then left alone.
  if (w->timer < kKalderRamp + 1) set_player_kalder_power(float(w->timer) / float(kKalderRamp));
  return w->timer >= w->limit;
}

// A partner in one of these modes is not waited for.
bool partner_blocks_ranking() {
  const int partner = link()->get_comm_main_mode();
  return partner == MM_STARTUP || partner == MM_CONNECTION || partner == MM_ERROR;
}

// Meets the partner before starting: raise the sync bit, wait for the partner's, count down
// together, then run. The cases fall through, so an unlinked machine goes straight to the
// countdown.
bool ctrl_ranking_step(AdvWork* w) {
  const ScreenEnv* e = link();
  fade_on_request(w);
  switch (w->process) {
    case ADV_PROC_START:
      e->set_comm_sync_stat(kSyncRanking);
      // Longest wait for the partner, 120 passes; ctrl_advertise counts it down.
      w->timeout = 2 * kFps;
      w->process = 1;
      [[fallthrough]];
    case 1:
      if (e->is_link_available() && !partner_game_runs() && !partner_blocks_ranking() &&
          !e->is_comm_sync_stat_others(kSyncRanking) && w->timeout > 0)
        return false;
      e->set_comm_timing2(15);
      w->process = 2;
      [[fallthrough]];
    case 2: {
      if (e->get_comm_timing2() > 0) return false;
      // Lowered again so that the next ranking step waits for a fresh signal.
      e->clr_comm_sync_stat(kSyncRanking);
      wait_task(false);
      const bool linked = e->is_link_available();
      start_ranking(linked ? 3 : 2);
      w->limit = linked ? 5600 : 2800;
      // The timer also ran while waiting; restarting it measures the limit from the real start of
      // the ranking. Alone, the fade then begins at 2785.
      w->timer = 1;
      play_music_stream(12);
      w->process = ADV_PROC_RUN;
      return false;
    }
    case ADV_PROC_RUN: fade_at_limit(w); return !is_ranking_active();
    // limit is set when the ranking starts. Testing it keeps a fade requested during the wait from
    // ending at once just because no ranking is active; the countdown in ctrl_advertise ends it
    // instead.
    default: return w->process == ADV_PROC_FADE && w->limit > 0 && !is_ranking_active();
  }
}

// ---- the join banner
void ctrl_adv_comm_information(AdvWork* w) {
  const ScreenEnv* e = link();
  // Later tests override earlier ones: 3 for a linked partner outside a game, 2 when a game can be
  // joined, 1 when the partner is also still waiting for entries. 0 shows nothing.
  int mode = 0;
  if (e->is_link_available() && !partner_game_runs()) mode = 3;
  const bool acceptable = e->is_comm_game_acceptable();
  if (acceptable) mode = 2;
  if (acceptable && !e->is_comm_stat_others(kStatGameStart) && e->is_comm_stat_others(kStatEntry)) mode = 1;
  // Rebuilt on a change alone, otherwise the looping banner would restart on each pass.
  if (mode != w->comm_info_mode) {
    static const char* const kLayer[4] = {nullptr, "sanka", "tochu", "douji"};
    w->comm_info_aeth.dest();
    if (mode) {
      w->comm_info_aeth.set(eval_lang_aetname(int(kCommInfoScene)), kLayer[mode], 8.0f);
      w->comm_info_aeth.set_loop(true);
    }
    w->comm_info_mode = mode;
  }
  w->comm_info_aeth.ctrl();
}

// ---- the task
void init_advertise(void* p) {
  auto* w = static_cast<AdvWork*>(p);
  const int counter = w->mode_req;
  // The counter walks the four steps, and the demo row moves on once per full round: counter 7
  // gives 7 % 4 = 3, the demo, with row 7 / 4 = 1.
  w->mode = adv_mode_order_list[counter % 4];
  w->demo_index = (counter / 4) % ADV_DEMO_ROWS;
  if (!is_config_advertise_sound_on()) {
    // Remembered in the work as well, so cues skip their requests and the movie is muted
    // separately.
    w->sound_disable = true;
    set_sound_prohibit(true);
  }
  log_tracef(1, "adv: step %d row %d\n", w->mode, w->demo_index);
  load_sprset(kSprSet);
  load_aetset(kAetSet);
  switch (w->mode) {
    case ADV_MODE_MOVIE:
      entry_task_movie();
      start_movie(1);
      // Started paused, so that ctrl_movie_step can choose the moment it begins.
      pause_movie(1);
      if (w->sound_disable) set_movie_volume(0.0f);
      set_background_color(kBackground);
      break;
    case ADV_MODE_DEMO:
    case ADV_MODE_HOWTO: init_flight(w); break;
    default: init_ranking(w); break;
  }
}

void ctrl_advertise(void* p) {
  auto* w = static_cast<AdvWork*>(p);
  ++w->timer;
  bool over = false;
  switch (w->mode) {
    case ADV_MODE_MOVIE: over = ctrl_movie_step(w); break;
    case ADV_MODE_DEMO: over = ctrl_demo_step(w); break;
    case ADV_MODE_HOWTO: over = ctrl_howto_step(w); break;
    default: over = ctrl_ranking_step(w); break;
  }
  ctrl_adv_comm_information(w);
  // Independent of process: once a fade or finish request has set duration, this count closes the
  // task even if the step itself is not over.
  if (w->duration > 0 && ++w->frame >= w->duration) over = true;
  if (over) close_task_myself();
  // Cleared after the step has seen it, so one request is handled in one pass.
  w->finish_req = false;
  if (w->timeout > 0) --w->timeout;
}

void disp_advertise(void* p) {
  auto* w = static_cast<AdvWork*>(p);
  // The demo shows any banner, how-to and ranking leave out mode 3, and the movie shows none.
  bool banner = false;
  switch (w->mode) {
    case ADV_MODE_DEMO:
      w->playdemo_aeth.disp();
      banner = w->comm_info_mode != 0;
      break;
    case ADV_MODE_HOWTO:
      for (int i = 0; i < ADV_EXPLAIN_PLAYERS; ++i) explain_player(w, i)->disp();
      banner = w->comm_info_mode == 1 || w->comm_info_mode == 2;
      break;
    case ADV_MODE_RANKING:
      // init_ranking sets the counter to 1, so these sets are drawn on the first display pass and
      // not again.
      if (w->obj_disp_first >= 1) {
        for (OBJSET_INDEX s : kRankingWarmSets) draw_objset_ineffectual(s);
        --w->obj_disp_first;
      }
      banner = w->comm_info_mode == 1 || w->comm_info_mode == 2;
      break;
    default: break;
  }
  if (banner) w->comm_info_aeth.disp();
}

void dest_flight(AdvWork* w) {
  unset_scnenv_data();
  disable_pause();
  // Frees the recording and gives port 0 back to live input.
  finish_switch_override();
  w->playdemo_aeth.dest();
  for (int i = 0; i < ADV_EXPLAIN_PLAYERS; ++i) explain_player(w, i)->dest();
  if (w->mode == ADV_MODE_HOWTO) free_aetset(kAetSet);
  close_task_child(get_task_current());
}

void dest_advertise(void* p) {
  auto* w = static_cast<AdvWork*>(p);
  switch (w->mode) {
    case ADV_MODE_MOVIE:
      quit_movie();
      close_task(find_task_tid(TID_MOVIE));
      stop_music_stream(0);
      break;
    case ADV_MODE_RANKING:
      // Repeated here because the step can be closed before ctrl_ranking_step gets to lower the
      // bit and release the wait.
      link()->clr_comm_sync_stat(kSyncRanking);
      wait_task(false);
      endup_ranking();
      stop_music_stream(0);
      unset_scnenv_data();
      // The child tasks close before the object, layout and sprite sets are freed.
      close_task_child(get_task_current());
      for (OBJSET_INDEX s : kRankingSets) free_objset(s);
      free_aetset(kRankingAetSet);
      free_sprset(kRankingSprSet);
      break;
    default: dest_flight(w); break;
  }
  exit_player_for_advertise();
  w->comm_info_aeth.dest();
  free_aetset(kAetSet);
  free_sprset(kSprSet);
  // Same colour at both ends, so the screen is left fully white however far the fade had come.
  set_filter_simple_fade(kWhite, kWhite, 1, kFadePrio);
  // Lifts the prohibition whether or not init_advertise set it.
  set_sound_prohibit(false);
  clear_all_sound(0);
  // The object was built by placement new in task memory, so its destructor has to be called by
  // hand.
  w->~AdvWork();
}

}  // namespace

void entry_task_advertise(u32 attr) {
  THD t = open_task(TID_ADVERTISE, int(sizeof(AdvWork)), TASK_PRIO_01);
  if (!t) return;
  // Constructed before the callbacks are attached, since they use the work as a finished AdvWork.
  new (get_task_work(t)) AdvWork{};
  set_task_func(t, init_advertise, ctrl_advertise, dest_advertise, disp_advertise);
  set_task_attribute(t, attr);
  // Flights enable pause, but this task's own timer and fade keep running through it.
  ignore_task_pause(t, true);
}

// The counter is written after the task is opened and read by init_advertise. If a step is already
// running, the new value does not change it. Negative counts become 0, and null is returned when
// there is no task.
AdvWork* start_advertise(int count) {
  if (!is_advertise_active()) entry_task_advertise(0);
  AdvWork* w = work();
  if (w) w->mode_req = count < 0 ? 0 : count;
  return w;
}

// Asks the running step to fade out; without a task it does nothing. Pass a positive frame count,
// because the countdown in ctrl_advertise runs only while duration is above 0.
void finish_advertise(int frames) {
  AdvWork* w = work();
  if (!w) return;
  w->frame = 0;
  w->finish_req = true;
  w->duration = frames;
}

bool is_advertise_active() { return is_task_active_tid(TID_ADVERTISE); }
// Must equal the length of adv_mode_order_list and the 4 used in init_advertise.
int get_advertise_loop_count() { return 4; }
const AdvWork* get_advertise_work() { return work(); }
// Negative rows give row 0, and rows past the end wrap around.
const AdvDemoData& get_adv_demo_data(int row) { return adv_demo_data[row < 0 ? 0 : row % ADV_DEMO_ROWS]; }
// Holds one hook; a new one replaces the old, and null turns it off.
void set_advertise_cue_hook(void (*fn)(const AdvCue&)) { cue_hook = fn; }
