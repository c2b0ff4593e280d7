/*
 * Runs the cut-scene viewer as a debug-test task whose state is one AsvTest. Starting it opens the
 * tasks the scenes need, loads a fixed list of object sets and leaves the scene and sky tasks
 * asleep. Each control pass either moves the scene cursor or, once a scene has been started,
 * steers its speed, pause and debug camera until it is stopped or ends. Leaving takes two passes,
 * and the destroy step frees the sets and puts back the debug flags and background colour saved at
 * the start.
 */
#include "debug/dbg_asvtest.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "core/debug.h"
#include "core/pause.h"
#include "debug/dbg_camera.h"
#include "debug/dbg_test.h"
#include "effect/effect.h"
#include "effect/particle.h"
#include "enemy/bullet.h"
#include "io/switch.h"
#include "player/relmove.h"
#include "render/graphics.h"
#include "render/object.h"
#include "render/objset.h"
#include "scene/as_data.h"
#include "scene/autoscene.h"
#include "scene/caption.h"
#include "stage/oso.h"
#include "stage/scene.h"

static_assert(int(ASVTEST_SCENES) == int(ASID_MAX), "the viewer lists every scene");

// A scene's name is its file's, in capitals: "as_p010p010.bin" is P010P010.
const char* asvtest_scene_name(int asid) {
  // Built once, on the first call. Three leading characters are skipped and the copy stops at the
  // dot or after 15 characters, so the zeroed last byte ends the string; in the example f[3] to
  // f[10] are copied. An index outside 0..59 yields an empty string.
  static const auto names = [] {
    std::array<std::array<char, 16>, ASVTEST_SCENES> n{};
    std::snprintf(n[0].data(), n[0].size(), "NULL");
    for (int i = 1; i < ASVTEST_SCENES; ++i) {
      const char* f = get_autoscene_file_name(i);
      for (size_t k = 0; f && f[3 + k] && f[3 + k] != '.' && k + 1 < n[size_t(i)].size(); ++k)
        n[size_t(i)][k] = char(std::toupper(static_cast<unsigned char>(f[3 + k])));
    }
    return n;
  }();
  return asid >= 0 && asid < ASVTEST_SCENES ? names[size_t(asid)].data() : "";
}

// Loaded by init_asvtest and freed by dest_asvtest from this one list, so both stay in step.
// Change ASVTEST_OBJSETS with it: missing entries would be filled with zeros.
const int asv_objset[ASVTEST_OBJSETS] = {
    OBJSET_AC,      OBJSET_ACENM,   OBJSET_ACF14, OBJSET_ACF14P1, OBJSET_ACF14P2, OBJSET_ACF15,
    OBJSET_ACF15P1, OBJSET_ACF15P2, OBJSET_ACF18, OBJSET_ACF18P1, OBJSET_ACF18P2, OBJSET_KUB01,
    OBJSET_WP,      OBJSET_OSO,     OBJSET_EF,    OBJSET_OBJ,     OBJSET_BSE01,   OBJSET_SKY01,
};

namespace {

constexpr u32 kDebugBits = DBGF_DISPLAY | DBGF_POWERBAR;

void restore_debug_bits(const AsvTest* w) {
  // Cleared first, because setting the saved bits alone could not switch off a flag that was off
  // at the start.
  clr_debug_flag(kDebugBits);
  set_debug_flag(w->debug_display | w->debug_powerbar);
}

// The force switch is up only while the lists are rebuilt; the destroy step passes false to
// rebuild them without it.
void rebuild_display_lists(bool pointlight) {
  if (pointlight) set_object_pointlight_force_enable(true);
  remake_all_display_list();
  if (pointlight) set_object_pointlight_force_enable(false);
}

void start_scene(AsvTest* w) {
  change_autoscene(w->asid);
  // Without looping, the end stop is what lets ctrl_asvtest notice the last frame and return to
  // choosing.
  if (w->loop_flag)
    set_autoscene_repeat(-1);
  else
    set_autoscene_endstop(1);
  awake_task(w->scene_thd);
  awake_task(w->sky_thd);
  w->mode = 1;
  w->speed = 1;
}

void back_to_choosing(AsvTest* w) {
  cancel_autoscene();
  sleep_task(w->scene_thd, 0);
  sleep_task(w->sky_thd, 0);
  set_background_color(&w->background_color);
  close_debug_camera();
  // The same value START passes while paused; asvtest_playable refuses a start as long as a pause
  // holds.
  set_pause(1);
  w->mode = 0;
}

void ctrl_playing(AsvTest* w) {
  if (dbg_trg(SW_START)) set_pause(is_pause() ? 1 : 0);
  if (is_pause() && dbg_rep(SW_DEV_F2)) set_pause(2);
  if (dbg_rep(SW_LEFT)) w->speed = asvtest_step_speed(w->speed, -0.01f);
  if (dbg_rep(SW_RIGHT)) w->speed = asvtest_step_speed(w->speed, 0.01f);
  // Passed on in each playing pass, since start_scene only resets the stored speed.
  set_autoscene_play_speed(w->speed);
  check_debug_camera(true);
}

void init_asvtest(void* p) {
  AsvTest* w = static_cast<AsvTest*>(p);
  *w = AsvTest{};
  w->show_info = w->show_debug = true;
  w->mode = 0;
  w->asid = 1;
  w->stage_id = 23;
  // Saved before the tasks below are opened, so that dest_asvtest can put back what the viewer
  // found.
  w->debug_display = get_debug_flag(DBGF_DISPLAY);
  w->debug_powerbar = get_debug_flag(DBGF_POWERBAR);
  get_background_color(&w->background_color);
  entry_task_oso(0);
  entry_task_particle(0);
  entry_task_effect(0);
  entry_task_autoscene(0);
  entry_task_scene(0);
  entry_task_caption(0);
  entry_task_bullet(0);
  entry_task_base_relmove(0);
  w->scene_thd = get_task_tid(TID_SCENE);
  w->sky_thd = get_task_tid(TID_SKY);
  sleep_task(w->scene_thd, 0);
  sleep_task(w->sky_thd, 0);
  for (int s : asv_objset) load_objset(OBJSET_INDEX(s));
  rebuild_display_lists(true);
  enable_pause();
}

void ctrl_asvtest(void* p) {
  AsvTest* w = static_cast<AsvTest*>(p);
  // Closed tasks go in the order of the list, so the children (the stage
  // scene sets its own background colour on leaving) go a pass before the
  // test, whose destroy then restores the colour.
  if (w->leaving) {
    close_task_myself();
    return;
  }
  if (check_input_debug_mode()) {
    sleep_task(w->scene_thd, 0);
    sleep_task(w->sky_thd, 0);
    close_task_child(get_task_current());
    w->leaving = true;
    return;
  }
  set_autoscene_skip_disable();
  if (w->mode == 0) {
    if (dbg_rep(SW_UP)) w->asid = asvtest_step_asid(w->asid, 1);
    if (dbg_rep(SW_DOWN)) w->asid = asvtest_step_asid(w->asid, -1);
    if (dbg_trg(SW_KALDER)) w->loop_flag = !w->loop_flag;
  }
  if (dbg_trg(SW_GUN) && asvtest_playable(w->asid, is_pause())) start_scene(w);
  // A non-looping scene holds its last frame (end stop); that ends the play.
  const bool running = is_autoscene_active() && (w->loop_flag || !is_autoscene_endframe());
  // While choosing with no scene active, running is false and this branch is taken with nothing to
  // do; the inner test keeps back_to_choosing from running on those passes.
  if (dbg_trg(SW_MISSILE) || !running) {
    if (w->mode == 1 || is_autoscene_active()) back_to_choosing(w);
  } else {
    ctrl_playing(w);
  }
  if (!is_debug_camera_active()) {
    if (dbg_trg(DBGSW_THUMB_L)) {
      w->show_debug = !w->show_debug;
      if (w->show_debug)
        restore_debug_bits(w);
      else
        clr_debug_flag(kDebugBits);
    }
    if (dbg_trg(DBGSW_THUMB_R)) w->show_usage = !w->show_usage;
  }
}

void dest_asvtest(void* p) {
  AsvTest* w = static_cast<AsvTest*>(p);
  restore_debug_bits(w);
  for (int s : asv_objset) free_objset(OBJSET_INDEX(s));
  rebuild_display_lists(false);
  close_task_child(get_task_current());
  end_dbg_test();
  set_background_color(&w->background_color);
  disable_pause();
}

void disp_asvtest(void* p) {
  const AsvTest* w = static_cast<const AsvTest*>(p);
  if (w->show_info) {
    db_locate(3, 4);
    db_printf("[ AUTOSCENE TEST ]\n");
    db_printf("\n");
    db_printf("INDEX: %d/%d\n", w->asid, ASVTEST_SCENES - 1);
    db_printf(" NAME: %s\n", asvtest_scene_name(w->asid));
    db_printf("\n");
    db_printf("SPEED: %0.2f\n", double(w->speed));
    db_printf(" LOOP: %s\n", w->loop_flag ? "ON" : "OFF");
    db_printf("\n");
    db_printf("STAGE: %d\n", w->stage_id);
  }
  if (is_pause()) {
    db_locate(3, 37);
    db_printf("[PAUSE]");
  }
  if (!w->show_usage) return;
  static const char* const usage[] = {
      "          [USAGE]\n",           "\n",
      "      SELECT : UP / DOWN\n",    "    (RE)PLAY : SHOT0\n",
      "        STOP : SHOT1\n",        "        LOOP : SHOT2\n",
      "  PLAY SPEED : LEFT / RIGHT\n", "       PAUSE : START\n",
      "        STEP : SELECT\n",       "\n",
      "TOGGLE DEBUG : THUMB_L\n",      "  SHOW USAGE : THUMB_R\n",
  };
  db_locate(25, 20);
  for (const char* l : usage) db_printf("%s", l);
}

}  // namespace

void start_asvtest() {
  THD t = start_dbg_test<AsvTest>(fourcc("ASVT"), TASK_PRIO_06, DBGTEST_SINGLE | DBGTEST_SLEEP_FIRST,
                                  init_asvtest, ctrl_asvtest, dest_asvtest, disp_asvtest);
  // Without this the control function would stop with the game's pause and START could not end it.
  if (t) ignore_task_pause(t, true);
}

int asvtest_step_asid(int asid, int d) { return dbg_step_clamp(asid, d, 0, ASVTEST_SCENES - 1); }

float asvtest_step_speed(float speed, float d) { return dbg_step_clamp(speed, d, 0.0f, 10.0f); }

bool asvtest_playable(int asid, bool paused) { return asid != 0 && !paused; }
