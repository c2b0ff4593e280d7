// The application: command line, start-up, the root task and shut-down.
// It sits above every subsystem; nothing below includes it.
#pragma once
#include "core/main.h"

// Reads the command line; "-help" prints the usage and exits with status 1.
void check_option(int argc, char** argv);
void print_usage(const char* argv0);
// The development setting KZR_DEBUG_FLAGS: a hexadecimal word whose bits are
// set in the debug flag word after the command line. A value that is no such
// word is refused with a message (false); none or empty changes nothing.
bool apply_debug_flag_setting(const char* value);
// The development setting KZR_ENESET: "1" opens the enemy placement editor's
// task while a stage runs and enables it (pausing then opens the editor);
// anything else leaves it off. On, it sets the debug display flag (the
// editor is debug text). True when the setting is on.
bool apply_eneset_setting(const char* value);
// The whole start-up, up to the frame loop (the play harness of the tests
// starts the application through it too).
int kzr_startup(int argc, char** argv);
// kzr_startup, then the GLUT main loop; never returns.
int kzr_main(int argc, char** argv);
void entry_system_task();
void ctrl_root_task(void* work);
void disp_root_task(void* work);
void vblank_callback();
void dest_application();
// The shut-down of dest_application without the process exit.
void shutdown_application();
// Installs dest_application as the idle function (the exit flag was seen).
void install_shutdown();
