#include "render/graphics.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>

#include "core/main.h"
#include "core/system.h"
#include "core/task.h"
#include "io/arcade.h"
#include "platform/glx_env.h"
#include "render/screen.h"

namespace {
bool window_open = false;
bool game_mode = false;
u32 background_color = 0x007F7F7F;
}  // namespace

bool is_window_open() { return window_open; }
void set_background_color(u32 argb) { background_color = argb; }
u32 get_background_color() { return background_color; }

void init_glut(int argc, char** argv) {
  int w = get_screen_width();
  int h = get_screen_height();
  platform::prepare_display_env();
  Vector2f off;
  get_window_offset(&off);
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH | GLUT_STENCIL);
  bool made = false;
  if (is_full_screen()) {
    char mode[256];
    std::snprintf(mode, sizeof mode, "%dx%d:32@60", w, h);
    glutInitWindowPosition(0, 0);
    glutGameModeString(mode);
    // Without a usable game mode (Xvfb offers none) a full-screen window serves.
    if (glutGameModeGet(GLUT_GAME_MODE_POSSIBLE) && glutEnterGameMode() > 0) {
      made = game_mode = true;
    }
    glutSetCursor(GLUT_CURSOR_NONE);
  }
  if (!made) {
    glutInitWindowSize(w, h);
    glutInitWindowPosition(int(off.x), int(off.y));
    glutCreateWindow(argc > 0 && argv ? argv[0] : "kzr");
    if (is_full_screen()) {
      glutFullScreen();
      glutSetCursor(GLUT_CURSOR_NONE);
    }
  }
  window_open = true;
  platform::glx_probe_extensions();
  glutDisplayFunc(display_callback);
  glutReshapeFunc(reshape_callback);
  glutVisibilityFunc(visibility_callback);
}

void dest_glut() {
  if (game_mode) {
    glutSetCursor(GLUT_CURSOR_INHERIT);
    glutLeaveGameMode();
  }
}

void init_graphics() { glClearColor(1, 1, 1, 0); }
void dest_graphics() {}

void swap_frame_buffers() {
  if (window_open) glutSwapBuffers();
}

void set_idle_function(void (*fn)()) {
  if (window_open) glutIdleFunc(fn);
}

static void gl_error_trace(const char* file, int line) {
  GLenum e = glGetError();
  if (e != GL_NO_ERROR)
    std::fprintf(stderr, "** OpenGL ERROR:%s:%d: %sd\n", file, line,
                 reinterpret_cast<const char*>(gluErrorString(e)));
}

void display_callback() {
  ctrl_arcade();
  main_loop_process();
  if (!is_task_executed()) return;
  gl_error_trace("src/graphics", 218);
  start_disp_process();
  disp_task();
  finish_disp_process();
  start_render_process();
  float r = ((background_color >> 16) & 0xFF) / 255.0f;
  float g = ((background_color >> 8) & 0xFF) / 255.0f;
  float b = (background_color & 0xFF) / 255.0f;
  glClearColor(r, g, b, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glFlush();
  finish_render_process();
}

void reshape_callback(int w, int h) {
  if (w <= 0 || h <= 0) return;
  glViewport(0, 0, w, h);
}

void idle_callback() {
  glutPostRedisplay();
  idle_arcade();
}

void visibility_callback(int state) { glutIdleFunc(state == GLUT_VISIBLE ? idle_callback : nullptr); }
