/*
 * Runs one task that is either the animated title screen or the maker logo's movie with the notice
 * layouts after it. start_title_task opens the task when needed, picks the mode and raises
 * init_flag; the next ctrl_title pass that gets beyond the link wait does that mode's setup and
 * then advances a state machine held in step. Reaching the end clears open_flag, which
 * is_title_finished polls; the task stays open until it is closed from outside. The counters time,
 * timeout and wait move once per control pass, after the mode's own code. With a linked partner,
 * sync bits and the link's own timer hold each side back so both move on together.
 */
#include "mode/title.h"

#include <cmath>
#include <new>

#include "core/config.h"
#include "core/matrix.h"
#include "core/debug.h"
#include "core/printer.h"
#include "core/random.h"
#include "core/task.h"
#include "io/arcade.h"
#include "mode/information.h"
#include "mode/mode.h"
#include "mode/startup.h"
#include "render/aetctrl.h"
#include "render/filter.h"
#include "render/graphics.h"
#include "render/object.h"
#include "render/objset.h"
#include "render/print.h"
#include "render/sprite.h"
#include "sound/movie.h"
#include "sound/sound.h"

namespace {

constexpr int kFps = 60;
constexpr int kAetSet = 3, kSprSet = 4;
constexpr u32 kSyncTitle = 0x4, kSyncLogo = 0x8;
constexpr u32 kStatGame = 0x1;  // the partner plays a game
constexpr Color kBackground = 0xF1F1F1;
constexpr int kTitleSound = 0x100F2;
constexpr u32 kTitleVoice = 0x5501430D;
constexpr int kVoiceFrame = 316;
constexpr u32 kNoticeScene = 0x30000;
constexpr u32 kKalderObj = 0x150014;
constexpr int kLogoMovie = 2;

const u32 title_anime[4] = {0x30003, 0x30004, 0x30005, 0x30006};
// Indexed by submode. The logo's setup starts submode at 2, so the last two names are the ones
// shown.
const char* const adv_lname[4] = {"orva", "kv7", "middlewear", "ricence"};

// The refraction shells, in frames of the title animation.
constexpr float DIST_ST = 140, DIST_P = 199, DIST_E = 200, DIST_ED = 240;
// Start and end frame of each shell's shrink. The windows are 19 frames long and begin 10 apart,
// so neighbours overlap, and the last one ends at DIST_P.
const float kShellWindow[4][2] = {{150, 169}, {160, 179}, {170, 189}, {180, 199}};
constexpr float kalder_efct_scl = 1.3f, sml_scl = 0.5f, kalder_efct_z = -50.0f, kalder_efct_rot_z = 0.05f,
                kalder_efct_dist = 40.0f;

TitleWork* work() { return static_cast<TitleWork*>(get_task_work(find_task_tid(TID_TITLE))); }
const ScreenEnv* link() { return screen_env(); }
bool partner_game_runs() { return link()->is_comm_stat_others(kStatGame); }

// True while the logo waits for its partner.
bool wait_title_sync(TitleWork* w) {
  // Without a link, or with the partner in a game, there is nobody to wait for: the synchronized
  // mark is dropped and the logo may start at once.
  const ScreenEnv* e = link();
  if (!e->is_link_available() || partner_game_runs()) {
    set_mode_synchronized(false);
    return false;
  }
  switch (w->sync_step) {
    case 0:
      e->set_comm_sync_stat(kSyncLogo);
      e->set_comm_timing2(45);
      w->sync_step = 1;
      return true;
    case 1:
      if (!e->is_comm_sync_stat_others(kSyncLogo) && e->get_comm_timing2() > 0) return true;
      // Reached when the partner's bit shows or the count of 45 runs out; the bit's state at this
      // moment decides whether the later steps treat both sides as synchronized.
      set_mode_synchronized(e->is_comm_sync_stat_others(kSyncLogo));
      w->sync_step = 2;
      return true;
    case 2:
      // The rest of the count is still waited out with the own bit raised, which leaves the
      // partner time to see it. If the partner answers with 20 left, those 20 still pass before
      // the logo starts.
      if (e->get_comm_timing2() > 0) return true;
      e->clr_comm_sync_stat(kSyncLogo);
      w->sync_step = 3;
      return false;
    default: return false;
  }
}

// The bounds are tested in rising order, so each branch covers only the frames since the previous
// bound: frame 207 gives colour 6, frame 212 colour 0. From 240 on nothing is sent.
void illuminate(int frame) {
  if (frame < 180) set_illumi_action(4, 1);
  else if (frame < 200) set_illumi_color(6, 1);
  else if (frame < 205) set_illumi_color(0, 1);
  else if (frame < 210) set_illumi_color(6, 1);
  else if (frame < 240) set_illumi_color(0, 1);
}

// Stricter than logo_in_step, as the main mode reported over the link must be the title too. It is
// asked again in each waiting step, so a lost link ends the wait instead of hanging it.
bool title_in_step() {
  const ScreenEnv* e = link();
  return e->is_link_available() && !partner_game_runs() && e->get_comm_main_mode() == MM_TITLE &&
         is_mode_synchronized();
}

void ctrl_mode_title(TitleWork* w) {
  w->aeth.ctrl();
  const int frame = int(w->aeth.get_frame());
  const ScreenEnv* e = link();
  switch (w->step) {
    case 0:
      illuminate(frame);
      // The test is "at or past" rather than "equal" because the animation frame is a float cut to
      // int and may step over 316; voice_said keeps the request to one per run.
      if (!w->voice_said && frame >= kVoiceFrame) {
        request_sound_voice(int(kTitleVoice));
        w->voice_said = true;
      }
      if (!w->aeth.is_finished()) break;
      w->step = 1;
      [[fallthrough]];
    case 1:
      w->aeth.marker("neu_s", "neu_e");
      w->aeth.set_loop(true);
      w->step = title_in_step() ? 10 : 20;
      break;
    case 10:
      // 3600 frames, a minute at 60 per second, counted down in ctrl_title. It is the upper limit
      // on waiting for a partner that never raises its bit.
      w->timeout = 60 * kFps;
      e->set_comm_sync_stat(kSyncTitle);
      w->step = 11;
      [[fallthrough]];
    case 11:
      if (title_in_step() && !e->is_comm_sync_stat_others(kSyncTitle) && w->timeout > 0) break;
      e->set_comm_timing2(30);
      w->step = 12;
      break;
    case 12:
      // The own bit stays up for a further count of 30. Clearing it as soon as the partner's bit
      // appeared could leave the partner in step 11 without ever having seen it.
      if (title_in_step() && e->get_comm_timing2() > 0) break;
      e->clr_comm_sync_stat(kSyncTitle);
      e->set_comm_timing2(30);
      w->step = 13;
      break;
    case 13:
      if (title_in_step() && e->get_comm_timing2() > 0) break;
      w->step = 20;
      [[fallthrough]];
    case 20:
      // ctrl_title already takes one off wait in this same pass, so step 21 finds it at 0 thirty
      // passes later and only then reports the end.
      w->wait = kFps / 2;
      set_filter_simple_fade(0x00FFFFFF, 0xFFFFFFFF, w->wait + 1, 10);
      w->step = 21;
      break;
    case 21:
      if (w->wait < 1) w->open_flag = 0;
      break;
    default: break;
  }
}

bool logo_in_step() { return is_mode_synchronized() && link()->is_link_available() && !partner_game_runs(); }

void ctrl_mode_orvalogo(TitleWork* w) {
  switch (w->step) {
    case 0:
      start_movie(kLogoMovie);
      if (!is_config_advertise_sound_on()) set_movie_volume(0.0f);
      if (logo_in_step()) {
        // The movie is started and paused at once, then released when the count of 45 is over, so
        // linked sides begin playback together. Losing the partner releases it early.
        pause_movie(1);
        link()->set_comm_timing2(45);
        w->step = 1;
      } else {
        w->step = 2;
      }
      break;
    case 1:
      if (!logo_in_step() || link()->get_comm_timing2() < 1) {
        pause_movie(0);
        w->step = 2;
      }
      break;
    case 2: {
      const float t = get_movie_play_time();
      // Play time is in seconds; disp_title prints the board ids only while this flag is set.
      w->serial_flag = is_movie_playing() && t >= 7.75f && t <= 10.75f;
      if (w->time > 0 && !is_movie_playing()) {
        quit_movie();
        w->serial_flag = false;
        w->step = 10;
      }
      break;
    }
    case 10:
      w->aeth.set(int(kNoticeScene), 3.0f);
      w->step = 11;
      [[fallthrough]];
    case 11:
      w->aeth.layer(adv_lname[w->submode]);
      w->step = 12;
      break;
    case 12:
      if (!w->aeth.is_finished()) break;
      // After the last layout, step stays at 12, so adv_lname is not indexed with a submode above
      // 3.
      if (++w->submode > 3) w->open_flag = 0;
      else w->step = 11;
      break;
    default: break;
  }
  w->aeth.ctrl();
  if (!is_movie_playing()) remake_display_list_one(5);
}

void init_title(void* p) {
  // The empty braces clear the plain fields. sync_step relies on this, since no later setup puts
  // it back to 0.
  auto* w = new (p) TitleWork{};
  load_aetset(kAetSet);
  load_sprset(kSprSet);
  load_objset(OBJSET_EF);
  if (!is_config_advertise_sound_on()) set_sound_prohibit(true);
  set_background_color(kBackground);
  w->kalder_efct_dist = kalder_efct_dist;
}

void ctrl_title(void* p) {
  auto* w = static_cast<TitleWork*>(p);
  // Returning here skips the setup and the counters as well, so init_flag stays raised and the
  // movie is not started until the wait is over.
  if (get_main_mode() == MM_ORVALOGO && wait_title_sync(w)) return;
  if (w->mode == 0) {
    if (w->init_flag) {
      w->init_flag = 0;
      w->time = 0;
      w->step = 0;
      w->voice_said = false;
      w->aeth.set(int(title_anime[prj_calib_rand(0, 3)]), "tit_all", "sta_s", "sta_e", 0.0f);
      request_sound(kTitleSound);
    }
    ctrl_mode_title(w);
  } else if (w->mode == 1) {
    if (w->init_flag) {
      w->init_flag = 0;
      w->step = 0;
      w->submode = 2;
      w->serial_flag = false;
      entry_task_movie();
      begin_remake_display_list();
    }
    ctrl_mode_orvalogo(w);
  }
  ++w->time;
  if (w->timeout > 0) --w->timeout;
  if (w->wait > 0) --w->wait;
}

// The scale is applied to the shell first, then the turn, then the shift in depth. A negative sx
// mirrors the shell, which the callers use for the set that turns the other way.
void put_shell(EfcExprefCallbackArgs* args, int prio, float rot, float sx, float s) {
  prj_push_matrix();
  prj_translate(0.0f, 0.0f, kalder_efct_z);
  prj_rotate_z(rot);
  prj_scale(sx, s, s);
  set_obj_priority(u8(prio));
  FuncObjArgs f{efc_expref_draw_callback, args, 1, -40.0f};
  put_obj_func(&f);
  prj_pop_matrix();
}

void disp_kalder_effect(TitleWork* w) {
  const float f = w->aeth.get_frame();
  const float rot = float(w->time) * kalder_efct_rot_z;
  EfcExprefCallbackArgs* a = &w->kalder_efct_args;
  EfcExprefCallbackArgs* l = &w->kalder_efct_args_l;
  *a = EfcExprefCallbackArgs{kKalderObj, 0.0f, w->kalder_efct_dist, 0};
  *l = EfcExprefCallbackArgs{kKalderObj, 0.0f, w->kalder_efct_dist, EFC_EXPREF_FLAG_CW};
  if (f >= DIST_ST && f <= DIST_P) {
    // Blend rises from 0 at frame 140 to 1 at frame 199. Within its window a shell shrinks to
    // nothing: at frame 160 the first has scale 1.3 * (1 - 10/19), about 0.62, while the second is
    // just starting at 1.3.
    a->blend = l->blend = (f - DIST_ST) / (DIST_P - DIST_ST);
    for (const auto& win : kShellWindow) {
      float s = kalder_efct_scl;
      if (f >= win[0] && f <= win[1]) s = kalder_efct_scl * (1.0f - (f - win[0]) / (win[1] - win[0]));
      put_shell(a, 30, -rot, s, s);
      put_shell(l, 31, rot, -s, s);
    }
  } else if (f >= DIST_E && f <= DIST_ED) {
    // The shells now grow while they fade: at frame 220 t is 0.5, so the blend is 0.5, the outer
    // scale 1.25 * 1.3 = 1.625 and the inner one half of that.
    const float t = (f - DIST_E) / (DIST_ED - DIST_E);
    const float s = (1.0f + sml_scl * t) * kalder_efct_scl;
    a->blend = l->blend = 1.0f - t;
    put_shell(a, 28, -rot, s, s);
    put_shell(a, 29, -rot, sml_scl * s, sml_scl * s);
    put_shell(l, 30, rot, -s, s);
    put_shell(l, 31, rot, -sml_scl * s, sml_scl * s);
  }
  // put_shell leaves the last shell's priority in force, so it is set back to 16 for whatever is
  // drawn next.
  set_obj_priority(16);
}

void disp_title(void* p) {
  auto* w = static_cast<TitleWork*>(p);
  w->aeth.disp();
  if (w->mode == 0) {
    disp_kalder_effect(w);
    return;
  }
  if (!w->serial_flag) return;
  prj_set_font(1);
  prj_locate_p(float(0x18000), float(0x28078));
  prj_set_font_gap(0, 4);
  prj_set_print_alignment(1);
  prj_printf("MAIN BD ID %s\n", get_arcade_serial_id());
  prj_printf("BASE BD ID %s\n", get_arcade_baseboard_serial_id());
  prj_set_print_alignment(0);
  prj_set_font_gap(0, 0);
}

void dest_title(void* p) {
  auto* w = static_cast<TitleWork*>(p);
  if (w->mode == 0) {
    stop_sound(kTitleSound);
    disable_credit_display(2);
  } else {
    quit_movie();
    close_task_child(get_task_current());
    close_task(find_task_tid(TID_MOVIE));
  }
  // Both bits are dropped even when the task is closed in the middle of a handshake; a bit left up
  // would look to the partner like an answer.
  link()->clr_comm_sync_stat(kSyncTitle | kSyncLogo);
  w->aeth.dest();
  free_aetset(kAetSet);
  free_sprset(kSprSet);
  free_objset(OBJSET_EF);
  set_sound_prohibit(false);
  // The work was built by placement new in memory the task system owns, so it is destroyed by hand
  // and not freed.
  w->~TitleWork();
}

}  // namespace

void entry_task_title() {
  THD t = open_task(TID_TITLE, int(sizeof(TitleWork)), TASK_PRIO_06);
  if (!t) return;
  set_task_func(t, init_title, ctrl_title, dest_title, disp_title);
  // init_title clears the whole work, so it has to run before start_title_task writes mode and the
  // flags; otherwise those would be lost.
  exec_task_initialize(t);
}

// Also restarts a task that is already open: raising init_flag makes ctrl_title repeat the mode's
// setup. A main mode other than the two tested leaves mode as it was.
void start_title_task(int main_mode, int submode) {
  if (!is_task_active_tid(TID_TITLE)) entry_task_title();
  TitleWork* w = work();
  if (!w) return;
  if (main_mode == MM_ORVALOGO) w->mode = 1;
  else if (main_mode == MM_TITLE) w->mode = 0;
  w->open_flag = 1;
  w->init_flag = 1;
  w->submode = submode;
  set_background_color(kBackground);
}

bool is_title_finished() {
  const TitleWork* w = work();
  // A task that is not open counts as finished, so a caller polling this does not wait forever.
  return !w || w->open_flag == 0;
}

const TitleWork* get_title_work() { return work(); }
