/*
 * Runs one play as a chain of steps, from the cabinet checks through loading and the game loop to
 * the exit. Each frame the task's control applies a pending step request, giving the old step an
 * exit call before the new one is entered, and then runs the current step. A step moves on when
 * outside code reports progress or when its own work is done. The steps, the queries and the base
 * frame functions share one static record, so the queries can be read with no task open. The base
 * matrices are rebuilt only when marked as outdated.
 */
#include "mode/game.h"

#include <algorithm>
#include <cstring>

#include "cabinet/cabinet.h"
#include "cabinet/network.h"
#include "core/debug.h"
#include "core/main.h"
#include "core/pause.h"
#include "render/print.h"
#include "core/system.h"
#include "core/task.h"
#include "player/camera_chase.h"
#include "effect/effect.h"
#include "effect/particle.h"
#include "enemy/bullet.h"
#include "enemy/enemy.h"
#include "io/bookkeep.h"
#include "mode/game_env.h"
#include "mode/game_screen.h"
#include "mode/information.h"
#include "mode/observer.h"
#include "player/arms.h"
#include "player/player.h"
#include "player/player_query.h"
#include "player/relmove.h"
#include "player/score.h"
#include "player/sight.h"
#include "render/aetctrl.h"
#include "render/graphics.h"
#include "render/objset.h"
#include "render/sprite.h"
#include "scene/event.h"
#include "scene/autoscene.h"
#include "scene/caption.h"
#include "scene/event.h"
#include "sound/sound.h"
#include "stage/oso.h"
#include "stage/scene.h"

namespace {
GameModeWork game_mode_work;

// Non-zero for the stages whose course is measured absolutely.
constexpr i8 stage_type_table[STAGE_ID_MAX] = {
    0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1,
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// The stage ids of every row of the stage order, each row's routes in order.
constexpr i8 stage_order_flat[STAGE_ORDER_COUNT] = {0, 1,  2,  3,  4,  5,  7,  6,  8,  10, 12,
                                                    9, 11, 13, 14, 17, 15, 19, 16, 21, 22};

// Does nothing unless update_base_info is up. The position and the y angle alone form the matrix;
// the x and z angles and base_offset are stored but do not enter it. The inverse is taken from the
// finished matrix, so after a rebuild the two belong together.
void rebuild_base_matrices(GameModeWork& w) {
  if (!w.update_base_info) return;
  w.update_base_info = false;
  w.base_matrix.setIdentity();
  w.base_matrix.mul_translate(w.base_position);
  w.base_matrix.mul_rotate_y(w.base_rotation.y);
  w.base_inv_matrix = w.base_matrix;
  w.base_inv_matrix.invert();
}
}  // namespace

namespace {

constexpr int kSeats = 2;
// Each row has its own bit, 1u << row, in common_data_load_flag and common_data_free_flag, so the
// table cannot grow past 32 rows.
constexpr int kObjsetRows = 15;
// 420 frames, seven seconds at 60 frames a second: the loading step stays up this long even when
// the data is ready earlier.
constexpr int kLoadingMinFrames = 7 * 60;
constexpr int kSprsetSelect = 5, kAetsetSelect = 4;
constexpr int kAetsetRanking = 6;

// Link status bits this sequence sets in its own word.
enum : u32 {
  // The partner's word is tested with these same values, so both cabinets must agree on them;
  // renumbering a bit breaks the link with a cabinet that still uses the old value.
  CST_GAME = 0x1, CST_ENTRY_WAIT = 0x2, CST_LOADING = 0x4, CST_LINK = 0x8, CST_PLAYMODE = 0x10,
  CST_LOOP = 0x20, CST_EVENT = 0x40, CST_SELECTED = 0x80, CST_OVER = 0x100, CST_NAME = 0x200,
  CST_JOINED = 0x800, CST_START = 0x1000, CST_START2 = 0x2000, CST_ENTRY = 0x4000,
  CST_SELECT = 0x8000, CST_CHANGING = 0x80000, CST_NAME_DONE = 0x400, CST_ALL_CLEAR = 0x100000,
};

// The machine and colour are compared with the player's choice, and -1 matches whatever was
// chosen.
struct GameObjsetTbl {
  OBJSET_INDEX objset;
  bool flag;  // loaded for the game; false: a resident set the game may release
  i32 machine, color;
};
// With machine 0 and colour 0, row 0 matches and stays resident, rows 1 and 2 are marked for
// release (free mask 0x6), and rows 3 and 4 are loaded (load mask 0x18), row 4 because its colour
// is -1.
const GameObjsetTbl game_common_objset[kObjsetRows] = {
    {OBJSET_ACF14, false, 0, -1},  {OBJSET_ACF15, false, 2, -1},  {OBJSET_ACF18, false, 1, -1},
    {OBJSET_ACF14P1, true, 0, 0},  {OBJSET_ACF14P2, true, 0, -1}, {OBJSET_ACF14P3, true, 0, 1},
    {OBJSET_ACF14P4, true, 0, 3},  {OBJSET_ACF15P1, true, 2, 0},  {OBJSET_ACF15P2, true, 2, -1},
    {OBJSET_ACF15P3, true, 2, 1},  {OBJSET_ACF15P4, true, 2, 3},  {OBJSET_ACF18P1, true, 1, 0},
    {OBJSET_ACF18P2, true, 1, -1}, {OBJSET_ACF18P3, true, 1, 1},  {OBJSET_ACF18P4, true, 1, 3},
};

// Indexed by the step number, so the order must follow the GAME_MODE values, as in
// game_mode_table.
const char* const game_mode_str[GAME_MODE_MAX] = {
    "GAME_INIT", "WARNING",  "ENTRY",  "ENTRY_WAIT", "PLAYMODE_SELECT", "SELECT",
    "LOADING",   "GAME_START", "GAME_LOOP", "GAME_CLEAR", "CONTINUE",   "GAMEOVER",
    "RESULT",    "ENDING",   "NAME_ENTRY", "RANKING", "PASSWORD",       "GAME_EXIT",
};

const GameSeqEnv& env() { return game_seq_env(); }
bool has(u32 bit) { return (game_mode_work.flag & bit) != 0; }
void set_flag(u32 bit, bool on) {
  if (on) game_mode_work.flag |= bit;
  else game_mode_work.flag &= ~bit;
}
// A request is written only for another step than the current one.
void go(GameModeWork* w, int step) {
  // The request is acted on at the next control of the task. Until then a later call replaces it,
  // while asking for the current step leaves a pending request as it is.
  if (w->mode != step) w->mode_req = step;
}
// Needs both this cabinet's choice of linked play and a link that accepts a game right now, so the
// answer can change from frame to frame.
bool link_play() { return has(GMF_LINK_ENABLE) && env().is_comm_game_acceptable(); }

void first_stage_of_order(GameModeWork* w) {
  w->stage = 0;
  w->stage_id = w->stage_id_next = get_stage_order(0, -1);
  w->stage_index = get_stage_order_index(w->stage_id);
}

// Closes what was opened under the sequence task; the sequence task itself stays open and keeps
// running its steps.
void close_sequence_children() {
  if (THD t = find_task_tid(TID_GAME_MODE)) close_task_child(t);
}

// Called by the loading step and again by the exit. The flag makes the second call do nothing, and
// it lets an abort before loading still free the sets.
void free_select_sets(GameModeWork* w) {
  if (!(w->flag & GMF_LOAD_SELECT)) return;
  free_sprset(kSprsetSelect);
  free_aetset(kAetsetSelect);
  w->flag &= ~GMF_LOAD_SELECT;
}

// One row of the common sets for this seat's machine and colour; true when a load started.
bool load_game_common_objset_opening(GameModeWork* w, int row) {
  const GameObjsetTbl& r = game_common_objset[row];
  const int machine = get_player_machine(-1), color = get_player_machine_color(-1);
  const bool match = (r.machine == -1 || r.machine == machine) && (r.color == -1 || r.color == color);
  if (r.flag && match) {
    load_objset_request(r.objset);
    w->common_data_load_flag |= 1u << row;
    return true;
  }
  // A resident set of another machine is only taken out of display list building here. game_start
  // frees it later, once the waiting screen is gone, and then turns the building on again.
  if (!r.flag && !match) {
    enable_make_display_list(r.objset, false);
    w->common_data_free_flag |= 1u << row;
  }
  return false;
}

// GMF_PAUSE_ENABLE mirrors the pause state set here, and GMF_PAUSE_ENABLE_JVS is dropped whichever
// way the switch goes.
void set_pause_enable(GameModeWork* w, bool on) {
  if (on) enable_pause();
  else disable_pause();
  set_flag(GMF_PAUSE_ENABLE, on);
  w->flag &= ~GMF_PAUSE_ENABLE_JVS;
}

// ---- steps

int game_init(GameModeWork* w) {
  // The select sets are loaded one frame after this setup, because submode 1 is first seen on the
  // next call.
  if (w->submode == GMS_ENTRY) {
    init_observer_for_game();
    init_player_for_game();
    env().clr_cabinet_check_mode(0);
    env().set_cabinet_check_mode(CABINET_CHECK_BOOKKEEP);
    smcp_cabinet_enter_game();
    env().set_comm_stat(0);
    env().set_comm_stat(CST_GAME);
    w->submode = 1;
  } else if (w->submode == 1) {
    load_sprset(kSprsetSelect);
    load_aetset(kAetsetSelect);
    w->flag |= GMF_LOAD_SELECT;
    if (env().is_cabinet_available()) go(w, GAME_MODE_WARNING);
    else go(w, env().is_link_available() ? GAME_MODE_PLAYMODE_SELECT : GAME_MODE_SELECT);
  }
  return 0;
}

// Most waiting steps share this pattern: the entry part starts a screen, the run part watches
// progress, which progress_game_sequence raises, and the exit part runs once when the sequence
// leaves the step.
int game_warning(GameModeWork* w) {
  if (w->submode == GMS_ENTRY) {
    w->submode = GMS_RUN;
    env().start_game_warning();
  } else if (w->submode == GMS_RUN && w->progress) {
    go(w, env().is_link_available() ? GAME_MODE_PLAYMODE_SELECT : GAME_MODE_SELECT);
  } else if (w->submode == GMS_EXIT) {
    env().set_cabinet_check_mode(CABINET_CHECK_SENSOR_MSG | CABINET_CHECK_BELT_MSG);
  }
  return 0;
}

// An empty step that asks for no other, so it is left only by change_game_mode or an abort.
int game_entry(GameModeWork*) { return 0; }

int game_entry_wait(GameModeWork* w) {
  if (w->submode == GMS_ENTRY) {
    w->submode = GMS_RUN;
    env().set_comm_stat(CST_ENTRY_WAIT);
    env().start_entry_wait();
  } else if (w->submode == GMS_RUN && w->progress) {
    // The wait is reached from two places. Coming from the play mode choice nothing is selected
    // yet and the machine selection follows; coming from game_select the flag is up and loading
    // follows.
    go(w, has(GMF_SELECTED) ? GAME_MODE_LOADING : GAME_MODE_SELECT);
  }
  return 0;
}

int game_playmode_select(GameModeWork* w) {
  if (w->submode == GMS_ENTRY) {
    w->submode = GMS_RUN;
    env().entry_task_playmode_select();
  } else if (w->submode == GMS_RUN && w->progress) {
    env().set_comm_stat(CST_PLAYMODE);
    // The flag must be set through set_game_link_enable before progress is reported, since it is
    // read here once to choose the way on.
    if (has(GMF_LINK_ENABLE)) {
      go(w, GAME_MODE_ENTRY_WAIT);
      env().set_comm_stat(CST_LINK);
    } else {
      go(w, GAME_MODE_SELECT);
    }
  }
  return 0;
}

int game_select(GameModeWork* w) {
  if (w->submode == GMS_ENTRY) {
    env().set_comm_stat(CST_PLAYMODE | CST_SELECT);
    w->submode = GMS_RUN;
    set_pause_enable(w, true);
    env().entry_task_machine_select();
  } else if (w->submode == GMS_RUN && w->progress) {
    w->flag |= GMF_SELECTED;
    go(w, GAME_MODE_LOADING);
    env().set_comm_stat(CST_SELECTED);
    // The partner is in a game but has not yet passed its play mode choice, so wait for it. This
    // request replaces the one for loading made just above; GMF_SELECTED then sends the entry wait
    // straight on to loading.
    if (has(GMF_LINK_ENABLE) && env().is_comm_stat_others(CST_GAME) && !env().is_comm_stat_others(CST_PLAYMODE))
      go(w, GAME_MODE_ENTRY_WAIT);
  } else if (w->submode == GMS_EXIT) {
    set_pause_enable(w, false);
  }
  return 0;
}

// The partner's stage is taken over only when its numbers index our tables;
// anything else counts as a game this cabinet cannot join.
bool take_partner_stage(GameModeWork* w) {
  const int stage = env().get_comm_stage();
  const int id = env().get_comm_stage_id(), next = env().get_comm_stage_id_next();
  const bool ok = stage >= 0 && stage < STAGE_ORDER_ROWS && id >= 0 && id < STAGE_ID_MAX &&
                  next >= -1 && next < STAGE_ID_MAX;
  if (!ok) {
    log_tracef(1, "game: partner stage %d id %d next %d refused\n", stage, id, next);
    return false;
  }
  w->flag |= GMF_LINK_JOIN;
  w->stage_id_next = next;
  // A partner already heading for another stage is followed there: id 4 with next 5 gives stage 5,
  // while next -1 keeps id 4.
  w->stage_id = next != -1 ? next : id;
  w->stage = stage;
  w->stage_index = get_stage_order_index(w->stage_id);
  // While the partner is changing stage the loading is held before its scene data is requested and
  // again before the step may end.
  w->load_hold = env().is_comm_stat_others(CST_CHANGING) && next != -1;
  return true;
}

// Decided anew on every frame of loading. If the partner leaves its loop or its numbers are
// refused, the join is withdrawn and the first stage of the order comes back; the last decision is
// the one game_start acts on.
void loading_stage_take_over(GameModeWork* w) {
  if (link_play() && env().is_comm_stat_others(CST_LOOP) && take_partner_stage(w)) return;
  w->flag &= ~GMF_LINK_JOIN;
  first_stage_of_order(w);
  w->load_hold = false;
}

// Here progress is the step's own state, 0 to 8, and not a count of outside reports, so reporting
// progress for this step would skip a state. The order is: object sets row by row, observer data,
// scene data, a short settling time, then the minimum display time.
int game_loading(GameModeWork* w) {
  if (w->submode == GMS_ENTRY) {
    w->submode = GMS_RUN;
    env().clr_comm_stat(CST_ENTRY_WAIT);
    free_select_sets(w);
    begin_remake_display_list();
    env().start_show_game_loading();
    env().start_show_game_waiting();
  }
  if (w->submode == GMS_EXIT) {
    env().endup_show_game_loading();
    end_remake_display_list();
    sys_kswap_collect(20);
    return 0;
  }
  if (w->timer > 0) --w->timer;
  ++w->waiting_timer;
  // Display lists are remade only at loop count 0. At another count the answer is taken as "some
  // remain", so the step cannot finish on such a pass.
  const bool sets_remain = get_task_loop_count() == 0 ? remake_display_list_one(4) : true;
  loading_stage_take_over(w);
  switch (w->progress) {
    case 0:
      w->load_index = 0;
      w->progress = 1;
      [[fallthrough]];
    case 1:  // one row a frame
      // A row that starts a load moves to state 2, which waits for that set and then advances the
      // index. A row without a load advances at once but still uses up its frame.
      if (w->load_index >= kObjsetRows) w->progress = 3;
      else if (load_game_common_objset_opening(w, w->load_index)) w->progress = 2;
      else ++w->load_index;
      return 0;
    case 2:
      if (!wait_objset(game_common_objset[w->load_index].objset)) {
        ++w->load_index;
        w->progress = 1;
      }
      return 0;
    case 3:
      load_obs_starting_data();
      w->progress = 4;
      [[fallthrough]];
    case 4:
      if (!wait_obs_starting_data()) w->progress = 5;
      return 0;
    case 5:
      if (w->load_hold) return 0;
      // Remembers which stage the request was made for, because loading_stage_take_over may change
      // stage_id while the data is coming in.
      w->stage_id_load = w->stage_id;
      load_scene_starting_data(false);
      w->progress = 6;
      [[fallthrough]];
    case 6:
      if (wait_scene_starting_data()) return 0;
      env().set_comm_stat(CST_LOADING);
      // The timer is counted down at the top of the function, so state 7 first gets past it ten
      // frames later. A partner's stage change that shows up in that time is still caught below.
      w->timer = 10;
      w->progress = 7;
      [[fallthrough]];
    case 7:
      if (w->timer > 0 || w->load_hold) return 0;
      // If stage 3 was loaded and the partner has moved on to 4 meanwhile, the data of 3 is freed
      // and state 5 loads 4. CST_LOADING goes down first, as the data is no longer ready.
      if (w->stage_id_load != w->stage_id) {
        env().clr_comm_stat(CST_LOADING);
        free_scene_starting_data();
        w->progress = 5;
        return 0;
      }
      // Both conditions are needed: the minimum of 420 frames has passed and no display list
      // remains to be remade.
      if (w->waiting_timer >= kLoadingMinFrames && !sets_remain) w->progress = 8;
      return 0;
    case 8:
      go(w, GAME_MODE_START);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

// The attribute is passed on unchanged to every task. The demo opens a smaller list of its own,
// without the observer, score, autoscene, event, caption and base movement tasks, so a new task
// the demo also needs must be added in both places.
void open_game_tasks(u32 attr) {
  const u32 kWaitable = attr;
  entry_task_oso(kWaitable);
  entry_task_particle(kWaitable);
  entry_task_effect(kWaitable);
  entry_task_observer(kWaitable);
  entry_task_game_player(kWaitable);
  entry_task_game_camera(kWaitable);
  entry_task_score(kWaitable);
  entry_task_autoscene(kWaitable);
  entry_task_scene(kWaitable);
  entry_task_enemy(kWaitable);
  entry_task_event(kWaitable);
  entry_task_caption(kWaitable);
  entry_task_sight(kWaitable);
  entry_task_arms(kWaitable);
  entry_task_bullet(kWaitable);
  entry_task_base_relmove(kWaitable);
}

namespace {

// Submodes 1, 2 and 3 are tested by separate ifs after the switch, so they can all pass in one
// frame when the waiting screen is already gone. Submode 10 is the linked wait and comes before
// them.
int game_start(GameModeWork* w) {
  switch (w->submode) {
    case 0:
      env().set_comm_stat(CST_START | CST_LOADING);
      w->submode = 1;
      if (link_play()) {
        w->submode = 10;
        return 0;
      }
      break;
    case 10:
      // The wait ends once the partner shows CST_START and its event and changing bits no longer
      // hold it up. If linked play stops being possible meanwhile, the start goes on alone and
      // makes no entry request.
      if (link_play()) {
        if (!env().is_comm_stat_others(CST_START) || env().is_comm_stat_others(CST_EVENT | CST_CHANGING))
          return 0;
        w->flag |= GMF_REQ_ENTRY;
      }
      w->submode = 1;
      return 0;
    case GMS_EXIT:
      set_cabinet_active(true);
      env().clr_cabinet_check_mode(CABINET_CHECK_BOOKKEEP);
      smcp_cabinet_start_game();
      // A cabinet that took over the partner's stage did not have to meet it at a common start, so
      // the entry request is made here as well. CST_JOINED tells the partner that this one came in
      // during its game.
      if (has(GMF_LINK_JOIN)) {
        w->flag |= GMF_REQ_ENTRY;
        env().set_comm_stat(CST_JOINED);
        set_bookkeep_join_play();
      }
      // CST_START is not cleared here, so a partner that reaches its own linked wait later still
      // finds it.
      env().clr_comm_stat(CST_START2 | CST_LOADING);
      return 0;
    default:
      break;
  }
  if (w->submode == 1) {
    env().endup_show_game_waiting();
    stop_music_stream(0);
    w->submode = 2;
  }
  if (w->submode == 2) {
    // The resident sets are not freed before the waiting screen has ended.
    if (env().is_show_game_waiting()) return 0;
    stop_music_stream(0);
    w->submode = 3;
    // Frees the resident sets that were marked while loading. Their bits stay set, because they
    // also record which sets must be loaded back, by the game over step or else by the exit.
    for (int row = 0; row < kObjsetRows; ++row) {
      if (!(w->common_data_free_flag & (1u << row))) continue;
      free_objset(game_common_objset[row].objset);
      enable_make_display_list(game_common_objset[row].objset, true);
    }
  }
  if (w->submode == 3) {
    // Opened while the wait flag is up, the tasks begin with the next frame.
    wait_task(true);
    env().open_game_tasks(2);
    w->submode = GMS_RUN;
    return 0;
  }
  if (w->submode == GMS_RUN) {
    // Releases the tasks opened on the previous frame. The loop is requested only now, so it is
    // entered one frame after they may run.
    wait_task(false);
    go(w, GAME_MODE_LOOP);
  }
  return 0;
}

int game_loop(GameModeWork* w) {
  if (w->submode == GMS_ENTRY) {
    set_pause_enable(w, true);
    env().set_comm_stat(CST_LOOP);
    set_cabinet_active(true);
    env().clr_cabinet_check_mode(CABINET_CHECK_SENSOR_MSG | CABINET_CHECK_BELT_MSG |
                                 CABINET_CHECK_BELT_SUSPEND);
    env().set_cabinet_check_mode(CABINET_CHECK_BELT_STOP | CABINET_CHECK_MOTION_STOP |
                                 CABINET_CHECK_SENSOR_SUSPEND);
    w->submode = GMS_RUN;
  } else if (w->submode == GMS_RUN) {
    // The flag comes from set_game_clear_all. The loop asks for no other step itself, so a game
    // over or a continue has to be requested with change_game_mode.
    if (has(GMW_FLAG_CLEAR_ALL)) {
      go(w, GAME_MODE_CLEAR);
      set_cabinet_active(false);
    }
    set_illumi_action(8, 1);
  } else if (w->submode == GMS_EXIT) {
    set_cabinet_active(false);
    env().clr_cabinet_check_mode(CABINET_CHECK_BELT_STOP | CABINET_CHECK_MOTION_STOP);
    env().set_cabinet_check_mode(CABINET_CHECK_BELT_SUSPEND);
    set_pause_enable(w, false);
  }
  return 0;
}

int game_clear(GameModeWork* w) {
  if (w->submode == GMS_ENTRY) w->submode = GMS_RUN;
  else if (w->submode == GMS_RUN && is_evt_start()) wait_cabinet_locking(1);
  if (w->submode == GMS_RUN && w->progress) go(w, GAME_MODE_ENDING);
  return 0;
}

// Has no run part and asks for no other step: outside code must choose between going on and ending
// with change_game_mode. The exit part undoes the disable mask and the check bits set on entry.
int game_continue(GameModeWork* w) {
  if (w->submode == GMS_ENTRY) {
    w->submode = GMS_RUN;
    env().set_cabinet_check_mode(CABINET_CHECK_SENSOR_MSG | CABINET_CHECK_BELT_MSG);
    set_game_disable_mask(GAME_DISABLE_CONTINUE);
    env().start_show_continue();
  } else if (w->submode == GMS_EXIT) {
    env().endup_show_continue();
    env().clr_cabinet_check_mode(CABINET_CHECK_SENSOR_MSG | CABINET_CHECK_BELT_MSG);
    clr_game_disable_mask(GAME_DISABLE_CONTINUE);
  }
  return 0;
}

// After the entry, submode 65 looks at one row a frame, 66 waits for the set just requested, and
// 67 waits for the report. An early report is not lost, because progress is reset only when the
// step changes.
int game_gameover(GameModeWork* w) {
  switch (w->submode) {
    case GMS_ENTRY:
      set_game_disable_mask(GAME_DISABLE_GAMEOVER);
      env().set_cabinet_check_mode(CABINET_CHECK_UNFASTEN_MSG);
      env().smcp_cabinet_exit_game();
      env().clr_comm_stat(CST_LOOP);
      env().set_comm_stat(CST_OVER);
      stop_music_stream(sec2frm(0.5f));
      stop_se_sound(0);
      set_sound_quiet(true);
      w->submode = 65;
      env().start_show_gameover();
      w->load_index = 0;
      [[fallthrough]];
    case 65: {  // one row a frame
      if (w->load_index >= kObjsetRows) {
        w->submode = 67;
        return 0;
      }
      const u32 bit = 1u << w->load_index;
      if (w->common_data_free_flag & bit) {
        load_objset_request(game_common_objset[w->load_index].objset);
        // The bit is dropped as soon as the load is requested, so that game_exit does not load the
        // same set a second time.
        w->common_data_free_flag &= ~bit;
        w->submode = 66;
      } else {
        ++w->load_index;
      }
      return 0;
    }
    case 66:
      if (!wait_objset(game_common_objset[w->load_index].objset)) {
        ++w->load_index;
        w->submode = 65;
      }
      return 0;
    case 67:
      // A stage change still under way must have its scene prepared first, since the exit frees
      // the scene data.
      if (is_obs_stage_changing() && !is_scene_prepared()) return 0;
      if (w->progress) go(w, GAME_MODE_EXIT);
      return 0;
    case GMS_EXIT:
      env().clr_cabinet_check_mode(CABINET_CHECK_UNFASTEN_MSG);
      env().endup_show_gameover();
      set_background_color(Color(0xFBFBFB));
      return 0;
    default:
      return 0;
  }
}

// The game tasks are closed on entry, so the result is shown without them; the sequence goes on
// once progress is reported.
int game_result(GameModeWork* w) {
  if (w->submode == GMS_ENTRY) {
    w->submode = GMS_RUN;
    close_sequence_children();
  } else if (w->submode == GMS_RUN && w->progress) {
    go(w, GAME_MODE_OVER);
  }
  return 0;
}

// Leaving takes two conditions in turn: progress must be reported, and after that, in submode 65,
// no autoscene may be playing. The child tasks stay open until then, and the score decides between
// name entry and game over.
int game_ending(GameModeWork* w) {
  if (w->submode == GMS_ENTRY) {
    w->submode = GMS_RUN;
    env().start_ending();
  } else if (w->submode == GMS_RUN) {
    if (w->progress) w->submode = 65;
  } else if (w->submode == 65) {
    if (env().check_autoscene() != 0) return 0;
    go(w, env().check_score_ranking() ? GAME_MODE_NAME_ENTRY : GAME_MODE_OVER);
    close_sequence_children();
  }
  return 0;
}

int game_name_entry(GameModeWork* w) {
  if (w->submode == GMS_ENTRY) {
    w->submode = GMS_RUN;
    play_music_stream(w->is_bgm_classic ? 17 : 10);
    env().set_comm_stat(CST_NAME);
    set_background_color(Color(0xFBFBFB));
    env().entry_task_name_entry();
  } else if (w->submode == GMS_RUN && w->progress) {
    go(w, GAME_MODE_RANKING);
  }
  return 0;
}

// The new score is put into the ranking before the board starts, so the board can show it. The
// exit part frees what the entry loaded, using the set returned by free_aetset to free the paired
// sprites.
int game_ranking(GameModeWork* w) {
  if (w->submode == GMS_ENTRY) {
    w->submode = GMS_RUN;
    env().update_score_ranking();
    load_sprset(load_aetset(kAetsetRanking));  // the layouts with their paired sprites
    env().start_ranking(has(GMF_LINK_ENABLE) ? 1 : 0);
  } else if (w->submode == GMS_RUN && w->progress) {
    go(w, GAME_MODE_OVER);
  } else if (w->submode == GMS_EXIT) {
    stop_music_stream(0);
    free_sprset(free_aetset(kAetsetRanking));
  }
  return 0;
}

int game_password(GameModeWork* w) {
  if (w->submode == GMS_ENTRY) {
    w->submode = GMS_RUN;
    env().start_show_password();
  } else if (w->submode == GMS_RUN && w->progress) {
    go(w, GAME_MODE_OVER);
  }
  return 0;
}

// Undoes the whole game in a single call: child tasks, loaded sets, sounds, cabinet modes and link
// status, and finally the resident sets that were released.
int game_exit(GameModeWork* w) {
  if (w->submode != GMS_ENTRY) return 0;
  // The submode stays GMS_ENTRY, so this is tried again on each frame until no object set is
  // loading; freeing a set in the middle of its load is avoided that way.
  if (is_objset_loading(OBJSET_INDEX(-1))) return 0;
  disable_pause();
  exit_player_for_game();
  exit_observer_for_game();
  free_scene_starting_data();
  close_sequence_children();
  // The code below still reads the load and free masks, so dest_game_mode, which resets the
  // record, must not run before this function has returned.
  if (THD t = find_task_tid(TID_GAME_MODE)) close_task(t);
  // Frees in the reverse of the loading order, and only the rows whose load was requested.
  for (int row = kObjsetRows - 1; row >= 0; --row)
    if (w->common_data_load_flag & (1u << row)) free_objset(game_common_objset[row].objset);
  w->common_data_load_flag = 0;
  free_select_sets(w);
  clear_all_sound(0);
  set_sound_quiet(false);
  env().clr_cabinet_check_mode(0);
  clear_cabinet_emergency();
  set_cabinet_cancel();
  env().smcp_cabinet_exit_game();
  record_bookkeep();
  set_comm_request_busy(false);
  env().set_comm_stat(0);
  remake_all_display_list();
  // Rows the game over step has already brought back have their bit cleared. After an abort the
  // bits are still set, and the sets are loaded here.
  for (int row = 0; row < kObjsetRows; ++row)
    if (w->common_data_free_flag & (1u << row)) load_objset(game_common_objset[row].objset);
  w->common_data_free_flag = 0;
  sys_kswap_collect(100);
  w->submode = 1;  // done
  return 0;
}

// Indexed by the step number like game_mode_str. A row left out at the end would be a null
// pointer, which ctrl_game_mode would call.
const GMFUNC game_mode_table[GAME_MODE_MAX] = {
    game_init,    game_warning,   game_entry,   game_entry_wait, game_playmode_select, game_select,
    game_loading, game_start,     game_loop,    game_clear,      game_continue,        game_gameover,
    game_result,  game_ending,    game_name_entry, game_ranking, game_password,        game_exit,
};

// Linked play: who takes part, read from both status words every frame.
void check_game_entry_count(GameModeWork* w) {
  if (!has(GMF_LINK_ENABLE)) return;
  // Counted afresh every frame from the entry flags. The own seat's flag was set in
  // init_game_mode_work, so a game without a partner counts 1.
  w->entry_count = 0;
  const int own = get_current_player();
  for (int seat = 0; seat < kSeats; ++seat) {
    if (seat == own) {
      // The bit goes up on this cabinet's request or in answer to the partner's. One cabinet
      // asking is therefore enough: its bit makes the other raise its own, and then both count 2.
      if (!env().is_comm_stat(CST_ENTRY) && (has(GMF_REQ_ENTRY) || env().is_comm_stat_others(CST_ENTRY)))
        env().set_comm_stat(CST_ENTRY);
    } else if (w->entry[seat]) {
      const bool up = env().is_link_available();
      if (!up || !env().is_comm_stat_others(CST_ENTRY)) {
        w->entry[seat] = false;
        // A link that went down keeps the request, so both count each other
        // again once it is back; a partner that left ends it.
        if (up) w->flag &= ~GMF_REQ_ENTRY;
        env().clr_comm_stat(CST_ENTRY);
      }
    } else if (env().is_comm_stat_others(CST_ENTRY)) {
      w->entry[seat] = true;
    }
    if (w->entry[seat]) ++w->entry_count;
  }
  if (w->entry_count > 1) set_bookkeep_team_play();
  if (env().is_comm_stat_others(CST_JOINED)) w->flag |= GMF_LINK_JOINED;
}

// The partner's part in the team's result, from this cabinet's clear of the
// last stage on: in while it plays (0x8 with 0x20), for good once it has
// cleared all too (0x8 with 0x100000, also at its game over), out when it
// shows neither. What was known holds while the link is down.
void check_game_team(GameModeWork* w) {
  // Without this cabinet's own clear, or with the link down, the last known state is kept.
  if (!has(GMF_LINK_ENABLE) || !has(GMW_FLAG_CLEAR_ALL) || !env().is_link_available()) return;
  const bool linked = env().is_comm_stat_others(CST_LINK);
  const int before = w->team;
  // GAME_TEAM_CLEARED is tested first and is never taken back by the second branch, so a partner
  // that leaves its loop after clearing still belongs to the team.
  if (linked && env().is_comm_stat_others(CST_ALL_CLEAR))
    w->team = GAME_TEAM_CLEARED;
  else if (w->team != GAME_TEAM_CLEARED)
    w->team = linked && env().is_comm_stat_others(CST_LOOP) ? GAME_TEAM_IN : GAME_TEAM_OUT;
  if (w->team != before) log_tracef(1, "game: team partner %d frame %u\n", w->team, get_main_timer());
}

void init_game_mode(void*) {
  init_game_mode_work();
  init_bookkeep_work();
  env().set_comm_stat(0);
  // A partner silent during a game also ends the game data, not only the link.
  env().set_network_auto_connect(false);
}

// A change of step takes place within one frame: the old step gets its exit call, the new one is
// entered, and its entry part runs right after. A request made by the step itself waits for the
// next frame.
void ctrl_game_mode(void*) {
  GameModeWork* w = &game_mode_work;
  set_illumi_action(9, 1);
  if (w->mode_req != w->mode && (w->mode_req < 0 || w->mode_req >= GAME_MODE_MAX)) {
    // A step outside the table is refused; the current step runs on.
    log_tracef(1, "game: step %d refused\n", w->mode_req);
    // With no step running yet there is nothing to stay in, so a refused request then leads to the
    // exit.
    w->mode_req = w->mode >= 0 ? w->mode : GAME_MODE_EXIT;
  }
  if (w->mode_req != w->mode) {
    // There is no function before the first step, so GAME_MODE_INIT is entered without an exit
    // call.
    if (w->modefunc) {
      w->submode = GMS_EXIT;
      w->modefunc(w);
    }
    const int next = w->mode_req;
    log_tracef(1, "game step %s stage %d id %d frame %u\n", game_mode_str[next], w->stage, w->stage_id,
               get_main_timer());
    w->mode = next;
    w->submode = GMS_ENTRY;
    // Reports made for the old step must not count for the new one, which would otherwise leave
    // its wait at once.
    w->progress = 0;
    w->modefunc = game_mode_table[next];
  }
  w->modefunc(w);
  if (!is_task_active_tid(TID_GAME_MODE)) return;  // GAME_EXIT closed the sequence
  // Tested after the step has run, so an abort replaces whatever the step has just requested. The
  // exit is entered on the next frame, and the step being left still gets its exit call.
  if (w->flag & GMF_ABORT) {
    go(w, GAME_MODE_EXIT);
    w->flag |= GMW_FLAG_ABORTED;
  }
  // Stays up for the rest of the game even when the link returns.
  if (env().is_network_enable() && !env().is_link_available()) w->flag |= GMF_DISCONNECTED;
  check_game_entry_count(w);
  check_game_team(w);
}

void dest_game_mode(void*) {
  game_seq_env().set_comm_stat(0);
  game_seq_env().set_network_auto_connect(true);
  // Keep the base frame and the observer's answers for whoever reads them after the game.
  const ObsState obs = game_mode_work.obs;
  // Only obs is carried over. Both matrices go back to identity, and -1 in mode and mode_req shows
  // that no step is current or requested.
  game_mode_work = GameModeWork{};
  game_mode_work.obs = obs;
  game_mode_work.mode = -1;
  game_mode_work.mode_req = -1;
  game_mode_work.stage_id_next = -1;
  game_mode_work.base_matrix.setIdentity();
  game_mode_work.base_inv_matrix.setIdentity();
}

void disp_game_mode(void*) {
  if (!get_debug_flag(DBGF_DISPLAY)) return;
  const GameModeWork& w = game_mode_work;
  if (w.mode < 0 || w.mode >= GAME_MODE_MAX) return;
  prj_printf("(%s)\nSTG:(%d/%d)\n%d\n", game_mode_str[w.mode], w.stage_id, w.stage, w.entry_count);
}

}  // namespace

void init_game_mode_work() {
  GameModeWork& w = game_mode_work;
  w = GameModeWork{};
  w.flag = GMF_OPEN;
  w.mode = -1;
  // Differs from mode, which is -1, so the first control enters GAME_MODE_INIT like any other
  // requested step.
  w.mode_req = GAME_MODE_INIT;
  const int own = get_current_player();
  // A seat number outside 0 and 1 marks no entry, while the count still starts at 1.
  if (own >= 0 && own < kSeats) w.entry[own] = true;
  w.entry_count = 1;
  first_stage_of_order(&w);
  w.base_matrix.setIdentity();
  w.base_inv_matrix.setIdentity();
}

GameModeWork* get_game_mode_work() { return &game_mode_work; }
const char* get_game_mode_name(int step) {
  return step >= 0 && step < GAME_MODE_MAX ? game_mode_str[step] : "?";
}

void change_game_mode(int step) {
  // Asking for the current step changes nothing and does not withdraw a pending request. The
  // number is not checked here; ctrl_game_mode refuses one outside the table.
  if (step == game_mode_work.mode) return;
  game_mode_work.mode_req = step;
}
bool progress_game_sequence(int step) {
  // The comparison is with the requested step, which equals the current one while nothing is
  // pending. Once the loop has asked for GAME_MODE_CLEAR, a late report for the loop is turned
  // away with false.
  if (step != game_mode_work.mode_req) return false;
  ++game_mode_work.progress;
  return true;
}
int get_game_mode() { return game_mode_work.mode; }
int get_stage() { return game_mode_work.stage; }
void set_stage(int stage) { game_mode_work.stage = stage; }
int get_stage_id() { return game_mode_work.stage_id; }
// Sets the next stage as well, so no older next id is left behind. set_stage_id_next changes that
// one alone, and neither touches stage or stage_index.
void set_stage_id(int id) { game_mode_work.stage_id = game_mode_work.stage_id_next = id; }
int get_stage_id_next() { return game_mode_work.stage_id_next; }
void set_stage_id_next(int id) { game_mode_work.stage_id_next = id; }
int get_stage_index() { return game_mode_work.stage_index; }
void set_stage_index(int index) { game_mode_work.stage_index = index; }

bool is_stage_absolute(int stage_id) {
  // -1 stands for the current stage. Ids outside the table answer false; id 2 is absolute and id 3
  // is not.
  if (stage_id == -1) stage_id = game_mode_work.stage_id;
  if (stage_id < 0 || stage_id >= STAGE_ID_MAX) return false;
  return stage_type_table[stage_id] != 0;
}

int get_game_level() { return game_mode_work.level; }
int set_game_level(int level) {
  const int before = game_mode_work.level;
  // The level is kept within 0 to 6, so asking for 9 stores and returns 6. Callers should use the
  // returned value.
  game_mode_work.level = std::clamp(level, 0, 6);
  if (game_mode_work.level != before)
    log_tracef(1, "game: level %d frame %u\n", game_mode_work.level, get_main_timer());
  return game_mode_work.level;
}
void set_bgm_mode_classic() { game_mode_work.is_bgm_classic = true; }
bool is_bgm_mode_classic() { return game_mode_work.is_bgm_classic; }
void set_game_link_enable(bool enable) {
  // Choosing single play is a decision too, so this flag goes up for false as well.
  game_mode_work.flag |= GMF_PLAYMODE_DECIDED;
  set_flag(GMF_LINK_ENABLE, enable);
}
bool is_game_link_mode() { return has(GMF_LINK_ENABLE); }
bool is_game_link_join() { return has(GMF_LINK_JOIN); }
bool is_game_link_joined() { return has(GMF_LINK_JOINED); }
// A partner that has cleared all stages has left the game loop, unless this
// cabinet has cleared them too: the landing's clear is judged as one linked
// game's on both cabinets, whichever judges second.
bool is_game_link_ingame() {
  const bool partner_done = env().is_comm_stat_others(CST_ALL_CLEAR) && !env().is_comm_stat(CST_ALL_CLEAR);
  return env().is_comm_game() && env().is_comm_stat(CST_LOOP) && !partner_done &&
         env().is_comm_stat_others(CST_LOOP);
}
bool is_game_single() {
  // Every one of these must hold for a linked game; a partner that is linked but not yet counted
  // as an entry still leaves the game single.
  return !(has(GMF_OPEN) && has(GMF_LINK_ENABLE) && env().is_comm_stat_others(CST_GAME) &&
           env().is_comm_stat_others(CST_LINK) && game_mode_work.entry_count >= 2);
}
bool is_game_team_partner() { return has(GMF_LINK_ENABLE) && game_mode_work.team != GAME_TEAM_OUT; }
bool is_game_team_waiting() {
  if (!is_game_team_partner()) return false;
  // With the link down the partner's state cannot be read, so the waiting goes on until the link
  // is back or the team state changes.
  if (!env().is_link_available()) return true;
  if (!env().is_comm_stat_others(CST_LINK) || env().is_comm_stat_others(CST_NAME_DONE)) return false;
  // A partner at its game over that never began name entry has no name to deliver, so it is not
  // waited for.
  return !(env().is_comm_stat_others(CST_OVER) && !env().is_comm_stat_others(CST_NAME));
}
bool is_game_selected() { return has(GMF_SELECTED); }
bool is_game_over() { return false; }  // no step sets it
bool is_game_aborted() { return has(GMW_FLAG_ABORTED); }
bool is_game_clear_all() { return has(GMW_FLAG_CLEAR_ALL); }
// Starts the end of the game in two places: game_loop sees the flag and asks for the clear step,
// and the partner sees the status bit, which is CST_ALL_CLEAR, and counts this cabinet as cleared
// for the team.
void set_game_clear_all(int level) {
  game_mode_work.flag |= GMW_FLAG_CLEAR_ALL;
  game_mode_work.clear_level = level;
  env().set_comm_stat(0x100000);
}

// The task is opened with a work size of 0 and given the static record instead, which is why the
// queries work before and after a game. It ignores the pause, so step requests and the link are
// still handled while the game is paused.
void entry_task_game_mode() {
  THD t = open_task(TID_GAME_MODE, 0, TASK_PRIO_01);
  if (!t) return;
  set_task_work(t, &game_mode_work);
  set_task_func(t, init_game_mode, ctrl_game_mode, dest_game_mode, disp_game_mode);
  ignore_task_pause(t, true);
}
bool is_game_mode_active() { return is_task_active_tid(TID_GAME_MODE); }
// Only leaves a mark; ctrl_game_mode turns it into a request for the exit after the current step
// has run.
void abort_game_mode() { game_mode_work.flag |= GMF_ABORT; }
void set_game_disable_mask(int bits) { game_mode_work.disable_mask |= bits; }
void clr_game_disable_mask(int bits) {
  // 0 clears the whole mask instead of nothing, so a computed argument must not become 0 by
  // accident.
  if (bits == 0) game_mode_work.disable_mask = 0;
  else game_mode_work.disable_mask &= ~bits;
}
bool is_game_disable_mask(int mask) { return (game_mode_work.disable_mask & mask) != 0; }

bool is_obs_game_stop() { return game_mode_work.obs.game_stop; }
bool is_obs_game_playable() { return game_mode_work.obs.playable; }
bool is_obs_all_clear() { return game_mode_work.obs.all_clear; }
bool is_obs_dogfight() { return game_mode_work.obs.dogfight; }
bool is_obs_stage_connect() { return game_mode_work.obs.stage_connect; }
bool is_obs_stage_connect_with_fuel_supply() {
  return game_mode_work.obs.stage_connect && game_mode_work.obs.fuel_supply;
}
bool is_obs_stage_changed() { return game_mode_work.obs.stage_changed; }
bool is_obs_stage_changing() { return game_mode_work.obs.stage_changing; }
float get_obs_stage_change_ratio() { return game_mode_work.obs.change_ratio; }

// An id missing from the order answers one past the last position.
int get_stage_order_index(int stage_id) {
  // Position and id differ where routes branch: id 7 is at position 6 and id 6 at position 7. Id
  // 18 is not in the order and gives STAGE_ORDER_COUNT, so check the result before using it as an
  // index.
  const i8* end = stage_order_flat + STAGE_ORDER_COUNT;
  return int(std::find(stage_order_flat, end, stage_id) - stage_order_flat);
}

int get_obs_trail_info(TrailInfo* out) {
  if (out) *out = game_mode_work.obs.trail;
  return game_mode_work.obs.trail.past;
}

// Moving base frame.

void set_base_speed(const Vector3f& spd) { game_mode_work.base_speed = spd; }
void get_base_speed(Vector3f* spd) {
  if (spd) *spd = game_mode_work.base_speed;
}
// Writes the current and the requested position together, so it takes effect at once, unlike a
// rotation.
void set_base_position(const Vector3f& pos) {
  game_mode_work.base_position = game_mode_work.base_position_req = pos;
  game_mode_work.update_base_info = true;
}
void set_base_position(const Point3f& pos) { set_base_position(Vector3f(pos.x, pos.y, pos.z)); }
void get_base_position(Vector3f* pos) {
  if (pos) *pos = game_mode_work.base_position;
}
void get_base_position(Point3f* pos) {
  if (pos)
    pos->set(game_mode_work.base_position.x, game_mode_work.base_position.y, game_mode_work.base_position.z);
}
// Only the request is written. get_base_rotation and the matrices keep the old angle until
// update_base_information runs.
void set_base_rotation(const Vector3f& rot) {
  game_mode_work.base_rotation_req = rot;
  game_mode_work.update_base_info = true;
}
void get_base_rotation(Vector3f* rot) {
  if (rot) *rot = game_mode_work.base_rotation;
}
void set_base_offset(const Vector3f& ofs) {
  game_mode_work.base_offset = game_mode_work.base_offset_req = ofs;
  game_mode_work.update_base_info = true;
}
void get_base_offset(Vector3f* ofs) {
  if (ofs) *ofs = game_mode_work.base_offset;
}
// Replaces both matrices without touching the stored position and rotation, so the next rebuild
// overwrites them from those values.
void set_base_matrix(const Matrix4f& mat) {
  game_mode_work.base_matrix = mat;
  game_mode_work.base_inv_matrix = mat;
  game_mode_work.base_inv_matrix.invert();
}
// Rebuilds first if something is marked as changed. The returned pointer leads to the shared
// record, so its contents change with later updates; pass mat to keep a copy.
Matrix4f* get_base_matrix(Matrix4f* mat) {
  rebuild_base_matrices(game_mode_work);
  if (mat) *mat = game_mode_work.base_matrix;
  return &game_mode_work.base_matrix;
}
Matrix4f* get_base_inv_matrix(Matrix4f* mat) {
  rebuild_base_matrices(game_mode_work);
  if (mat) *mat = game_mode_work.base_inv_matrix;
  return &game_mode_work.base_inv_matrix;
}
void set_default_speed(float spd) { game_mode_work.default_speed = spd; }
float get_default_speed() { return game_mode_work.default_speed; }
void set_speed_ratio(float ratio) { game_mode_work.speed_ratio = ratio; }
float get_speed_ratio() { return game_mode_work.speed_ratio; }

void calc_base_relative_speed(const Vector3f& rpos, Vector3f* spd) { compute_base_relative_speed(rpos, spd); }

// Full base speed near the frame, fading to a tenth at 140 ahead, then none:
// an explosion close to the aircraft stays, one far ahead travels on.
void compute_base_relative_speed(const Vector3f& rpos, Vector3f* spd) {
  if (!spd) return;
  // Ahead is towards negative z, so d is the distance in front of the frame and is negative behind
  // it, where the full speed applies.
  const float d = -rpos.z;
  float f = 0.0f;
  if (d < 50.0f)
    f = 1.0f;
  else if (d < 140.0f)
    f = 1.0f - (d - 50.0f) / 100.0f;
  const Vector3f& b = game_mode_work.base_speed;
  // The result runs against the base motion, with the vertical part halved. At 100 ahead f is 1 -
  // 50 / 100 = 0.5, so a base speed of z -8 gives z +4.
  Vector3f v(-b.x * f, -0.5f * b.y * f, -b.z * f);
  const float len = v.length();
  // Longer results are cut to length 10 with their direction kept: (0, 0, 20) becomes (0, 0, 10).
  // Zero length never reaches the division.
  if (len > 10.0f) {
    v.x *= 10.0f / len, v.y *= 10.0f / len, v.z *= 10.0f / len;
  }
  *spd = v;
}

// A rotation requested during a frame becomes current here, at the start of
// the next; the matrices are rebuilt only when something changed. A matrix
// read between the request and this update already cleared the dirty flag,
// so a changed rotation marks it again (else the matrix would keep the old one).
void update_base_information() {
  GameModeWork& w = game_mode_work;
  const Vector3f& r = w.base_rotation_req;
  const Vector3f& p = w.base_position_req;
  if (r.x != w.base_rotation.x || r.y != w.base_rotation.y || r.z != w.base_rotation.z ||
      p.x != w.base_position.x || p.y != w.base_position.y || p.z != w.base_position.z)
    w.update_base_info = true;
  w.base_position = p;
  w.base_rotation = r;
  rebuild_base_matrices(w);
}
