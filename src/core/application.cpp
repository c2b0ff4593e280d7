/*
 * Keeps the program-wide state in one App record and gives the rest of the program small accessors
 * to it. init_application resets the record and starts the timer, after which app_frame_counters
 * advances the frame count and the elapsed time. The accessors do no locking.
 */
#include "core/main.h"
#include "core/system.h"

namespace {
App application;
int (*main_mode_source)() = nullptr;
}  // namespace

// Refers to a static object that init_application resets in place, so the pointer stays valid
// throughout.
App* app = &application;

// Converts microseconds to sixtieths of a second and drops the fraction: 1,010,000 gives 60.
u32 get_power_on_timer() { return u32(double(app->power_on_us) / 1000000.0 / 0.016666668); }
u64 get_power_on_time_us() { return app->power_on_us; }
u32 get_main_timer() { return app->main_timer; }
void set_exit_flag() { app->exit_flag = true; }
bool get_exit_flag() { return app->exit_flag; }
bool set_test_flag(int v) {
  app->test_flag = v;
  return v != 0;
}
int get_test_flag() { return app->test_flag; }
// The main mode belongs to the mode module, which installs its getter.
void set_main_mode_source(int (*fn)()) { main_mode_source = fn; }
// Either the test flag or main mode 9 is enough. Until a getter is installed only the flag counts.
bool is_test_mode() { return app->test_flag != 0 || (main_mode_source && main_mode_source() == 9); }
bool is_full_screen() { return app->full_screen; }
int get_vblank_wait() { return app->vblank_wait; }
void set_vblank_wait(int n) { app->vblank_wait = n <= 0 ? 1 : n; }
int get_country() { return app->country; }
void set_country(int c) { app->country = c; }
int get_language() { return app->language; }
void set_language(int l) { app->language = l; }
bool is_language_japanese() { return app->language == 0; }
bool is_running_on_gdb() { return false; }
int get_screen_capture_scale() { return app->screen_capture_scale; }
bool is_screen_capture() { return app->screen_capture; }
int get_window_offset(Vector2f* out) {
  if (out) *out = app->window_offset;
  return 1;
}
bool is_network_check_enable() { return true; }
bool is_smcp_enable() { return app->smcp; }
int get_player_id() { return app->id; }
int get_error() { return app->error; }
int get_error_factor() { return app->error_factor; }
void set_error_factor(int f) { app->error_factor = f; }
int set_error(int code) {
  if (code == 0) {
    app->error = 0;
    app->error_factor = 0;
  } else if (app->error == 0) {
    // The first error is held: after 5, setting 7 still returns 5. Only code 0 releases it,
    // clearing the factor too.
    app->error = code;
  }
  return app->error;
}

void app_frame_counters() {
  ++app->main_timer;
  u32 d = split_cpu_elapsed(&app->cpu_timer);
  app->power_on_us += d;
  app->power_on_timer += d;
}

void init_application(int argc, char** argv) {
  // Clears every field, so the non-zero defaults must follow. The installed mode getter lies
  // outside App and survives.
  application = App{};
  app->argc = argc;
  app->argv = argv;
  app->screen_mode = 1;
  app->vblank_wait = 1;
  app->id = -1;
  app->country = 0;
  app->language = 0;
  app->cpu_timer = get_cpu_timer();
  app->error = 0;
}
