/*
 * Takes the program from its command line to the GLUT frame loop and back down again. kzr_startup
 * applies options and environment settings, brings the subsystems up in a fixed order and opens
 * the system tasks; kzr_main then enters the loop. In the loop the root task polls input and turns
 * a test flag of -1 into the exit flag. The end comes through dest_application, which tears
 * everything down, or through shut_down_without_display, which leaves out the graphics steps. Both
 * create the test marker when the test flag is not 0.
 */
#include "app/main.h"

#include <GL/freeglut.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/engine_env.h"
#include "buildinfo.h"
#include "cabinet/cabinet.h"
#include "cabinet/network.h"
#include "cabinet/test.h"
#include "camera/camera.h"
#include "camera/motion.h"
#include "chara/rob.h"
#include "core/config.h"
#include "core/debug.h"
#include "core/file.h"
#include "core/main.h"
#include "core/matrix.h"
#include "core/memheap.h"
#include "core/prjutil.h"
#include "core/pause.h"
#include "core/system.h"
#include "core/task.h"
#include "debug/debug_task.h"
#include "debug/eneset_editor.h"
#include "io/arcade.h"
#include "io/io.h"
#include "io/switch.h"
#include "mode/game.h"
#include "mode/information.h"
#include "mode/mode.h"
#include "mode/result.h"
#include "platform/marker.h"
#include "player/player.h"
#include "render/aetctrl.h"
#include "render/capture.h"
#include "render/filter.h"
#include "render/gainctrl.h"
#include "render/graphics.h"
#include "render/light.h"
#include "render/objset.h"
#include "core/screen.h"
#include "render/sprite.h"
#include "sound/sound.h"
#include "stage/field.h"
#include "stage/scnenv.h"

namespace {
constexpr const char* kTestMarker = "/tmp/orvaboot/test";
constexpr const char* kWarningMarker = "/var/tmp/warning";
// Written by apply_eneset_setting and read by open_eneset_when_due on each pass of the root task.
bool eneset_setting = false;
// The game's life: the start-up ran to its end; the shut-down is under way.
bool started = false;
// Keeps the tear-down from running twice when the display is lost after dest_application has
// already begun.
bool shutting_down = false;

// The display went away: the shut-down order's steps that need neither GL nor
// X (the GL driver and Xlib were left in the call that met the loss) and the
// marker, then the end, with no exit handler (they would call the display).
void shut_down_without_display() {
  // Before start-up has finished some subsystems do not exist yet, and during a shut-down some are
  // already gone. In both cases only the marker and the exit are left to do.
  if (started && !shutting_down) {
    shutting_down = true;
    dest_motion();
    dest_io();
    dest_arcade();
    dest_sound();
    prj_dest_matrix();
    fldFreeSet(7);
    dest_system_work();
    dest_heap_manager();
  }
  if (app->test_flag != 0) platform::create_marker(kTestMarker);
  // _exit does not flush stdio as exit would, so buffered output has to be written first.
  std::fflush(nullptr);
  _exit(0);
}

// The editor needs the enemy task and the player of a running stage.
void open_eneset_when_due() {
  // Tested again on each pass, so the editor task is opened as soon as the enemy task runs, not a
  // second time while it is alive, and anew if it has ended by a later stage.
  if (!eneset_setting || is_task_active_uid(fourcc("ENST")) || !is_task_active_tid(TID_ENEMY)) return;
  entry_task_eneset();
  eneset_set_enable(true);
}
}  // namespace

void print_usage(const char* argv0) {
  static const char* const lines[] = {
      "  -help --help    show this message.\n",
      "  -full           full screen mode.\n",
      "  -qvga           screen mode QVGA ( 320 x  240).\n",
      "  -vga            screen mode VGA  ( 640 x  480) <default>.\n",
      "  -svga           screen mode SVGA ( 800 x  600).\n",
      "  -xga            screen mode XGA  (1024 x  768).\n",
      "  -sxga           screen mode SXGA (1280 x 1024).\n",
      "  -hd             screen mode HD   (1280 x  720).\n",
      "  -s[n]           screen mode N (N = screen mode index).\n",
      "  -v[n]           vblank wait count (n >= 1) <default n = 1>.\n",
      "  -c[n]           screen capture mode.\n",
      "  -sc             screen correction.\n",
      "  -id=[n]         player id.\n",
      "  -ms             milestone version.\n",
      "  -smp            input sampling enable.\n",
      "  -T              disable timeout.\n",
      "  -t -test        test mode.\n",
      "  -d              debug mode.\n",
      "  -gdb            running on gdb.\n",
      "  -kswap          show kswap information.\n",
      "  -wo             set window offset.\n",
      "  -log[n]         set log-level.\n",
      "  -free|-freeplay set freeplay.\n",
      "  -credit         set coin-operation.\n",
      "  -nc             network-checking enable.\n",
      "  -nnc            network-checking disable.\n",
      "  -smcp           motion-simulator communication enable.\n",
      "  -warning        remove warning file.\n",
  };
  std::fprintf(stderr, "Usage: %s [option...]\n", argv0 ? argv0 : "kzr");
  std::fprintf(stderr, " [option]\n");
  for (const char* l : lines) std::fputs(l, stderr);
  std::fprintf(stderr, "\n");
  std::fprintf(stderr, "BUILD-INFORMATION\n");
  std::fprintf(stderr, "  DATE    : %s\n", KZR_BUILD_DATE);
  std::fprintf(stderr, "  VERSION : %s\n", KZR_BUILD_VERSION);
  std::fprintf(stderr, "  USER    : %s\n", KZR_BUILD_USER);
  std::fprintf(stderr, "  DIR     : %s\n", KZR_BUILD_DIR);
}

void check_option(int argc, char** argv) {
  // Starting from the current mode leaves it unchanged when no mode option is given. With several,
  // the last one wins.
  int mode = app->screen_mode;
  auto prefix = [](const char* a, const char* p) { return std::strncmp(a, p, std::strlen(p)) == 0; };
  // strtol stops at the first character that is no digit and gives 0 when there is none, so a bare
  // "-v" passes 0 to set_vblank_wait.
  auto number = [](const char* s) { return int(std::strtol(s, nullptr, 10)); };
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    if (!a) continue;
    auto is = [a](const char* o) { return std::strcmp(a, o) == 0; };
    // The order of this chain matters: full names come before the prefixes that would swallow
    // them, "-vga" before "-v" and "-credit" before "-c". The digit test keeps "-s[n]" away from
    // "-sc" and "-smp"; "-s12" gives mode 12, the same as "-hd".
    if (is("-vga")) mode = 1;
    else if (is("-qvga")) mode = 0;
    else if (is("-svga")) mode = 2;
    else if (is("-xga")) mode = 3;
    else if (is("-sxga")) mode = 4;
    else if (is("-hd")) mode = 12;
    else if (is("-full")) app->full_screen = true;
    else if (prefix(a, "-s") && a[2] >= '0' && a[2] <= '9') mode = number(a + 2);
    else if (prefix(a, "-v")) set_vblank_wait(number(a + 2));
    else if (is("-free") || is("-freeplay")) set_debug_flag(DBGF_FREEPLAY);
    else if (is("-credit")) clr_debug_flag(DBGF_FREEPLAY);
    else if (prefix(a, "-c")) {
      // Whatever else begins with "-c" ends here: "-c2" captures at scale 2, a bare "-c" at scale
      // 0.
      app->screen_capture = true;
      app->screen_capture_scale = number(a + 2);
    } else if (is("-sc")) set_debug_flag(DBGF_SCREENCORRECTION);
    else if (prefix(a, "-id=")) app->id = number(a + 4);
    else if (is("-ms")) set_debug_flag(DBGF_MILESTONE);
    else if (is("-smp")) set_debug_flag(DBGF_SAMPLING);
    else if (is("-T")) app->timeout_disable = true;
    else if (is("-t") || is("-test")) app->test_flag = 1;
    else if (is("-d")) {
    } else if (is("-gdb")) app->running_on_gdb = true;
    else if (is("-kswap")) set_debug_flag(DBGF_KSWAPINFO);
    else if (prefix(a, "-wo")) app->window_offset = Vector2f(40.0f, 40.0f);
    else if (prefix(a, "-log")) set_log_level(number(a + 4));
    else if (is("-nc")) app->nnc_flag = false;
    else if (is("-nnc")) app->nnc_flag = true;
    else if (is("-rec") || is("-rep")) {
    } else if (is("-smcp")) app->smcp = true;
    else if (is("-warning")) platform::remove_marker(kWarningMarker);
    else if (is("-help") || is("--help")) {
      // In kzr_startup this point comes before GLUT, the heap and the I/O are initialised, so the
      // process exits without the shut-down order.
      print_usage(argv[0]);
      std::exit(1);
    }
  }
  app->screen_mode = mode;
}

bool apply_debug_flag_setting(const char* value) {
  if (!value || !*value) return true;
  char* end = nullptr;
  errno = 0;
  const unsigned long bits = std::strtoul(value, &end, 16);
  // strtoul accepts a minus sign and wraps the value, and unsigned long can be wider than 32 bits,
  // so the sign and the upper bound need their own tests. errno was cleared because strtoul leaves
  // it alone on success. Text with no digits leaves end at its start, where *end is not the
  // terminator.
  if (errno != 0 || *end != '\0' || value[0] == '-' || bits > 0xFFFFFFFFul) {
    std::fprintf(stderr, "KZR_DEBUG_FLAGS: not a hexadecimal flag word: %s\n", value);
    return false;
  }
  set_debug_flag(u32(bits));
  return true;
}

bool apply_eneset_setting(const char* value) {
  eneset_setting = value && std::strcmp(value, "1") == 0;
  // The editor's screens are debug text, drawn only with the display flag.
  if (eneset_setting) set_debug_flag(DBGF_DISPLAY);
  return eneset_setting;
}

void ctrl_root_task(void*) {
  // The flag goes from 0 to 1 here, so a held button enters test mode once. A flag of -1 asks for
  // the exit, and as it is not 0 the shut-down then creates the test marker too.
  if (app->test_flag == 0 && is_test_button_pressed()) {
    app->test_flag = 1;
    enter_test_mode(0);
  }
  if (app->test_flag == -1) app->exit_flag = true;
  ctrl_debug();
  reset_sprite();
  ctrl_io();
  ctrl_switch();
  update_base_information();
  open_eneset_when_due();
}

void disp_root_task(void* work) { disp_io(work); }

void vblank_callback() { ++app->vblank_timer; }

// A signal can interrupt any call, GL and memory allocation included, so the handler just raises
// the flag and leaves the tear-down to the main loop.
static void sigint_callback(int) { app->exit_flag = true; }

void entry_system_task() {
  entry_task_main_mode();
  entry_task_global_time(0);
  entry_task_player();
  entry_task_camera(0);
  entry_task_debug_task(0);
  entry_task_file_manager();
  entry_task_pause(0);
  entry_task_effect_filter(0);
  entry_task_aetctrl();
  entry_task_light();
  entry_task_network();
  entry_task_sound();
  entry_task_screensaver();
  entry_task_rob();
  entry_task_gainctrl();
  entry_task_cabinet();
  entry_task_information();
  entry_task_scnenv();
  entry_task_result(0);
  entry_task_sync_ranking();
  // screen_capture comes from the "-c" option, so check_option has to run before the tasks are
  // opened.
  if (app->screen_capture) entry_task_screen_capture();
}

// Swapping the idle function lets the tear-down start from the main loop, not from inside the call
// that saw the exit flag.
void install_shutdown() { set_idle_function(dest_application); }

void dest_application() {
  shutting_down = true;
  shutdown_application();
  std::exit(0);
}

void shutdown_application() {
  // Nothing is torn down under the GL driver's work.
  finish_drawing();
  // Tasks go before the subsystems they use: dest_cabinet, for one, still clears an I/O output and
  // frees its message layouts.
  dest_task();
  dest_motion();
  dest_io();
  dest_arcade();
  dest_sound();
  dest_sprite();
  dest_graphics();
  dest_objset();
  // GL objects need a living context, so sprites, graphics and object sets are released before
  // GLUT.
  dest_glut();
  prj_dest_matrix();
  fldFreeSet(7);
  dest_system_work();
  // Last of the subsystems, because the steps above may still give memory back.
  dest_heap_manager();
  if (app->test_flag != 0) platform::create_marker(kTestMarker);
}

int kzr_startup(int argc, char** argv) {
  init_application(argc, argv);
  // From the start: a Ctrl+C during a slow start-up still ends through the
  // shut-down order at the first frame.
  std::signal(SIGINT, sigint_callback);
  init_debug();
  init_prjutil();
  // The options must be known before init_screen, which takes the screen mode, and they set debug
  // flags, so init_debug comes first.
  check_option(argc, argv);
  // Runs after the options, so a flag bit given here is set even if an option cleared it. The
  // result is not used: a refused word prints its message and the start-up goes on.
  apply_debug_flag_setting(std::getenv("KZR_DEBUG_FLAGS"));
  apply_eneset_setting(std::getenv("KZR_ENESET"));
  init_screen(app->screen_mode);
  prj_init_matrix();
  init_config();
  init_game_mode_work();
  set_main_mode_source(get_main_mode);
  init_glut(argc, argv);
  init_heap_manager();
  init_file_manager();
  init_system_work();
  init_arcade();
  install_engine_env();
  init_graphics();
  init_sprite();
  init_io();
  init_switch();
  init_sound();
  init_pause();
  init_objset();
  init_motion();
  init_task(ctrl_root_task, disp_root_task);
  // init_player returns the id to use, which replaces the one asked for with "-id=".
  app->id = init_player(app->id);
  entry_system_task();
  set_vblank_callback(vblank_callback);
  set_shutdown_function(install_shutdown);
  fldInit();
  return 0;
}

int kzr_main(int argc, char** argv) {
  // Installed before the start-up because the window can close or the display vanish while
  // subsystems are still coming up; the started flag then tells how far it got.
  set_window_end_functions(dest_application, shut_down_without_display);
  kzr_startup(argc, argv);
  started = true;
  glutMainLoop();
  // Reached if the main loop returns, which freeglut allows. It ends the process, so the return
  // below just satisfies the signature.
  dest_application();
  return 0;
}
