#include "render/graphics.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "camera/camera.h"
#include "core/angle.h"
#include "core/main.h"
#include "core/system.h"
#include "core/task.h"
#include "platform/glx_env.h"
#include "render/render_env.h"
#include "render/light.h"
#include "render/object.h"
#include "render/ogl_buffer_object.h"
#include "render/ogl_util.h"
#include "render/pass_stats.h"
#include "render/rndpass.h"
#include "core/screen.h"
#include "render/shader.h"
#include "render/texture.h"

namespace {
// The window's life. Lost: another client destroyed it; nothing more is drawn
// or swapped, and the GL errors that the calls still under way give are not
// reported. Done: the driver's work is finished and its context let go, so
// that the GL calls after it (the frames up to the shut-down, the shut-down's
// own) do nothing.
enum class WindowState { kNone, kOpen, kLost, kDone };
WindowState window_state = WindowState::kNone;
bool game_mode = false;
// The application's ends (set_window_end_functions).
void (*closed_end)() = nullptr;
void (*display_end)() = nullptr;
// A redisplay asked for by the idle callback that no display callback has
// answered yet.
bool redisplay_posted = false;

Matrix4f disp_camera_matrix = Matrix4f().setIdentity();
Matrix4f disp_camera_inverse_matrix = Matrix4f().setIdentity();
Vector3f disp_camera_position(0, 0, 0);

ColorV make_colorv(Color c) {
  ColorV v;
  color2colorv(c, &v);
  return v;
}
ColorV st_background_color = make_colorv(0x007F7F7F);
ColorV genaral_color_operation = {1, 1, 1, 1};
float st_vistaframe_ratio = 0.0f;

// Rows 1..6 of the five fresnel datasets; row 0 is zero and rows 7..15 are (1, 1, 0, 0).
const float kFresnelRows[5][6][3] = {
    {{2.25f, 1.5f, 0.25f},
     {1, 3, 0.25f},
     {0, 0, 0.15f},
     {1.47f, 1.38f, -0.1f},
     {1.4f, 0.6f, 0.2f},
     {1.29f, 2.81f, 2.46f}},
    {{3, 0.6f, 0},
     {1, 3, 0.25f},
     {0, 0, 0.15f},
     {1.47f, 1.38f, -0.1f},
     {1.4f, 0.6f, 0.2f},
     {1.29f, 2.81f, 2.46f}},
    {{3, 0.6f, 0.25f},
     {1, 3, 0.25f},
     {0, 0, 0.15f},
     {1.47f, 1.38f, -0.1f},
     {1.4f, 0.6f, 0.2f},
     {1.29f, 2.81f, 2.46f}},
    {{1.7f, 0.6f, 0.4f},
     {3, 1, 0.2f},
     {2, 10, 0.2f},
     {1.47f, 1.38f, -0.1f},
     {2, 1, 4},
     {1.29f, 2.81f, 2.46f}},
    {{2, 0.6f, 0.1f},
     {1, 3, 0.25f},
     {0, 0, 0.15f},
     {1.47f, 1.38f, -0.1f},
     {1.4f, 0.6f, 0.2f},
     {1.29f, 2.81f, 2.46f}},
};

struct FresnelTable {
  Vector4f v[5][16];
  FresnelTable() {
    for (int d = 0; d < 5; ++d) {
      v[d][0] = Vector4f(0, 0, 0, 0);
      for (int r = 1; r <= 6; ++r)
        v[d][r] =
            Vector4f(kFresnelRows[d][r - 1][0], kFresnelRows[d][r - 1][1], kFresnelRows[d][r - 1][2], 0);
      for (int r = 7; r < 16; ++r) v[d][r] = Vector4f(1, 1, 0, 0);
    }
  }
};
const FresnelTable fresnel_factor_tbl;
Vector4f fresnel_factor[16][16];

const float bdm = 20.0f;
const float ext = 1.0f;

void fill_fresnel() {
  for (auto& ds : fresnel_factor)
    for (int r = 0; r < 16; ++r) ds[r] = fresnel_factor_tbl.v[0][r];
  for (int d = 0; d < 5; ++d)
    for (int r = 0; r < 16; ++r) fresnel_factor[d][r] = fresnel_factor_tbl.v[d][r];
}

void upload_color_operation() {
  const ColorV& c = genaral_color_operation;
  glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, 0, c.r, c.g, c.b, c.a);
}

void frag_env(int i, float x, float y, float z, float w) {
  glProgramEnvParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, GLuint(i), x, y, z, w);
}
void vert_env(int i, float x, float y, float z, float w) {
  glProgramEnvParameter4fARB(GL_VERTEX_PROGRAM_ARB, GLuint(i), x, y, z, w);
}

// Direction of the default light, the sun.
Vector3f sun_direction() {
  LightParam p;
  get_light_param(LIGHT_ID_DEFAULT, &p);
  return Vector3f(p.direction.x, p.direction.y, p.direction.z);
}

void set_scattering(const ScatData& s, const Vector3f& sun) {
  const float R = s.ray_scat, M = s.mie_scat, g = s.mie_dir;
  const float I = float(s.enable) * s.inscat;
  const float k[3] = {1538461.5f, 1754386.0f, 2105263.25f};
  const float K[3] = {0.685f, 0.679f, 0.670f};
  float S[3], d1[3], d2[3], inv[3];
  for (int c = 0; c < 3; ++c) {
    float k2 = k[c] * k[c];
    float k4 = k2 * k2;
    float br = 1.2444366e-28f * k4;
    float bdr = (1.4854368e-29f * 0.5f) * k4;
    float bm = 3.5407333e-15f * K[c] * k2;
    float bdmie = 5.635252e-16f * k2;
    S[c] = R * br + M * bm;
    d1[c] = R * bdr * bdm;
    d2[c] = M * bdmie * bdm;
    inv[c] = std::fabs(S[c]) < 0.00001f ? 0.0f : 1.0f / S[c];
  }
  vert_env(14, 1 - g * g, 1 + g, 2 * g, 0);
  vert_env(15, 0.0138f, 0.0113f, 0.008f, 0);
  vert_env(16, ext, I, 0, 0);
  vert_env(18, 1, float(1.0 / std::log(2.0)), 0.5f, 0);
  vert_env(19, S[0], S[1], S[2], 0);
  vert_env(20, d1[0], d1[1], d1[2], 0);
  vert_env(21, d2[0], d2[1], d2[2], 0);
  vert_env(22, inv[0], inv[1], inv[2], 0);
  // Without a usable direction the sun stands on the horizon.
  float theta = float(M_PI / 2);
  float ang[2];
  if (prj_calc_vector_angle(sun, ang)) theta = float(M_PI / 2) - ang[0];
  Vector4f col = sun_calc_attenuation(theta);
  vert_env(17, col.x, col.y, col.z, col.w);
  frag_env(17, col.x, col.y, col.z, col.w);
}

const char* kFile = "src/graphics";

// Called by the window's X error handler, at most once, inside whatever X
// call met the error (the driver's too): it only takes note. The frame loop
// then runs the shut-down order, as after an interrupt.
void lose_window() {
  if (window_state == WindowState::kOpen) window_state = WindowState::kLost;
  set_exit_flag();
}

// Called where no GL call is under way, once the window is lost.
void finish_lost_window() {
  if (window_state != WindowState::kLost) return;
  glFinish();
  platform::release_gl_context();
  window_state = WindowState::kDone;
}

// The software GL driver asks the server for the window's size at the first
// use of the window's buffers after each swap, and when the window is gone by
// then the ask fails and the driver takes what the failed ask leaves (stack
// garbage) for the size of the buffers it makes anew, which the frame then
// draws past. That first use is made here, at once after the swap, when
// nothing is being drawn, by a clear that clears nothing: a window destroyed
// before it is known now (its X error comes back with the ask), and one
// destroyed after it leaves this frame's buffers as they are until the next
// swap finds it gone.
void use_window_buffers() {
  GLint draw = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING_EXT, &draw);
  if (draw != 0) glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, 0);
  glClear(0);
  if (draw != 0) glBindFramebufferEXT(GL_DRAW_FRAMEBUFFER_EXT, GLuint(draw));
}

// The window manager's close (WM_DELETE_WINDOW): once this returns, freeglut
// destroys the window and its context, whatever the driver still draws, and
// its main loop would return into its own teardown of the display. With the
// application's end set this does not return: the driver's work is finished
// and the application ends while its window and GL are still there.
void close_callback() {
  // The shut-down's own close of a game-mode window comes here again.
  glutCloseFunc(nullptr);
  glFinish();
  if (closed_end) closed_end();
}
}  // namespace

void ogl_error_trace(const char* file, int line) {
  GLenum e = glGetError();
  if (e != GL_NO_ERROR && window_state != WindowState::kLost)
    prj_tracef("** OpenGL ERROR:%s:%d: %s\n", file, line, reinterpret_cast<const char*>(gluErrorString(e)));
}

bool ogl_has_extension(const char* name) {
  return window_state == WindowState::kOpen && glutExtensionSupported(name) != 0;
}

bool is_window_open() { return window_state == WindowState::kOpen; }

void set_window_end_functions(void (*closed)(), void (*display_lost)()) {
  closed_end = closed;
  display_end = display_lost;
}

void init_glut(int argc, char** argv) {
  set_swap_function(swap_frame_buffers);
  int w = int(get_screen_width());
  int h = int(get_screen_height());
  // DISPLAY only when unset, so a desktop or Xvfb display serves as well.
  platform::prepare_display_env();
  Vector2f off;
  get_window_offset(&off);
  // GLUT is set up once per process: freeglut ends the process on a second
  // glutInit, and a window opened before (a tool's, a test's) has set it up.
  if (!glutGet(GLUT_INIT_STATE)) glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH | GLUT_STENCIL);
  // Another client may destroy the window as soon as it exists.
  platform::end_on_lost_display(display_end);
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
    glutCreateWindow("kzr");
    if (is_full_screen()) {
      glutFullScreen();
      glutSetCursor(GLUT_CURSOR_NONE);
    }
  }
  window_state = WindowState::kOpen;
  // Without the application's end, a closed window makes freeglut's main
  // loop return rather than exit.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
  glutCloseFunc(close_callback);
  platform::end_on_lost_window(lose_window);
  use_window_buffers();
  finish_lost_window();
  // Optional GLX calls are used only when the server lists them.
  platform::glx_probe_extensions();
  glutDisplayFunc(display_callback);
  glutReshapeFunc(reshape_callback);
  // The frame loop runs whether the window is seen or not, as a cabinet's
  // does: the idle function stays whatever the window's visibility.
  glutIdleFunc(idle_callback);
}

void dest_glut() {
  if (game_mode) {
    glutSetCursor(GLUT_CURSOR_INHERIT);
    glutLeaveGameMode();
    game_mode = false;
  }
}

void init_graphics() {
  rndpass_init();
  ogl_init_static_render_texture();
  ogl_push_render_target(ogl_get_static_render_texture(STREND_TEXTURE_SCREEN));
  init_shader();
  load_all_shaders();
  disp_camera_matrix.setIdentity();
  disp_camera_inverse_matrix.setIdentity();
  disp_camera_position = Vector3f(0, 0, 0);
  glClearColor(1, 1, 1, 0);
  glClearDepth(1.0);
  glClearStencil(0);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_DITHER);
  glShadeModel(GL_SMOOTH);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  glDisable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  glDisable(GL_FOG);
  for (int i = 10; i <= 13; ++i) vert_env(i, 0, 0, 0, 0);
  render_env().init_scene_env();
  set_scene_env();
  ogl_pop_render_target();
  init_texture_manager();
  init_buffer_object_manager();
  genaral_color_operation = ColorV{1, 1, 1, 1};
  set_color_operation(nullptr);
  set_background_color(Color(0x007F7F7F));
  set_vistaframe(0.0f);
  fill_fresnel();
  ogl_error_trace(kFile, 160);
}

void dest_graphics() { rndpass_finish(); }

void swap_frame_buffers() {
  pass_stats_before_swap();
  if (window_state == WindowState::kOpen) {
    glutSwapBuffers();
    if (window_state == WindowState::kOpen) use_window_buffers();
  }
  finish_lost_window();
  pass_stats_swap();
}

void finish_drawing() {
  if (window_state == WindowState::kOpen) glFinish();
  finish_lost_window();
}

void set_idle_function(void (*fn)()) {
  if (window_state != WindowState::kNone) glutIdleFunc(fn);
}

void gl_set_color(Color c) { glColor4ub(GLubyte(c >> 16), GLubyte(c >> 8), GLubyte(c), GLubyte(c >> 24)); }

void set_background_color(Color c) { color2colorv(c, &st_background_color); }
Color get_background_color() { return colorv2color(&st_background_color, nullptr); }
void set_background_color(const ColorV* c) {
  if (c) st_background_color = *c;
}
ColorV* get_background_color(ColorV* c) {
  if (c) *c = st_background_color;
  return &st_background_color;
}

void set_color_operation(const ColorV* scale) {
  if (scale) genaral_color_operation = *scale;
  upload_color_operation();
}

ColorV* get_color_operation(ColorV* scale) {
  if (scale) *scale = genaral_color_operation;
  return &genaral_color_operation;
}

void mul_color_operation(const ColorV* s) {
  if (!s) return;
  ColorV c = genaral_color_operation;
  c.r *= s->r;
  c.g *= s->g;
  c.b *= s->b;
  c.a *= s->a;
  set_color_operation(&c);
}

void store_alpha_operation(u32 trnsl) {
  const ColorV& c = genaral_color_operation;
  float a;
  static_assert(sizeof a == sizeof trnsl, "UD32 carries a float");
  std::memcpy(&a, &trnsl, sizeof a);
  frag_env(0, c.r, c.g, c.b, a);
}

void restore_alpha_operation(u32) { upload_color_operation(); }

void set_vistaframe(float ratio) { st_vistaframe_ratio = ratio; }
float get_vistaframe() { return st_vistaframe_ratio; }

void get_vistaframe_window(float* w, float* h) {
  float W = get_screen_width(), H = get_screen_height();
  if (w) *w = W;
  if (h) *h = 2.0f * ((H - W / 1.85f) * 0.5f * st_vistaframe_ratio);
}

const Vector4f* get_fresnel_factor(int dataset) {
  return (dataset >= 0 && dataset < 16) ? fresnel_factor[dataset] : nullptr;
}

Vector4f sun_calc_attenuation(float theta) {
  // The air-mass fit holds down to the horizon; past it the power of a
  // negative base is NaN. A sun below the horizon gets the horizon's light.
  theta = std::clamp(theta, 0.0f, float(M_PI / 2));
  const float lambda[3] = {0.65f, 0.57f, 0.475f};
  float m = 1.0f / (std::cos(theta) + 0.15f * std::pow(93.885f - theta * 180.0f / float(M_PI), -1.253f));
  float tau[3];
  for (int i = 0; i < 3; ++i) {
    float tau_r = std::exp(-m * 0.008735f * std::pow(lambda[i], -4.08f));
    float tau_a = std::exp(-m * 0.046307057f * std::pow(lambda[i], -1.3f));
    tau[i] = tau_r * tau_a;
  }
  return Vector4f(tau[0], tau[1], tau[2], 1.0f);
}

void set_scene_env() {
  const ScnEnv* E = render_env().scene_env();
  if (!E) return;
  upload_color_operation();
  GLfloat op[4] = {1, 1, 1, 1};
  glGetProgramEnvParameterfvARB(GL_FRAGMENT_PROGRAM_ARB, 0, op);
  double l = double(E->gain.i_base) * (0.299 * op[0] + 0.587 * op[1] + 0.114 * op[2]);
  float L = l <= 0.0 ? 0.0f : (l > 1.0 ? 1.0f : float(l));
  const GainCtrlData& g = E->gain;
  frag_env(4, g.i_lambert - L, g.i_scattering - L, g.i_specular - L, L);
  frag_env(5, g.i_sky - L, g.i_scattering - L, 0, L);
  frag_env(6, g.i_sea - L, g.i_scattering - L, g.i_specular - L, L);
  if (E->fog.enable) {
    frag_env(11, E->fog.color[0], E->fog.color[1], E->fog.color[2], E->fog.color[3]);
    glFogf(GL_FOG_START, E->fog.start);
    glFogf(GL_FOG_END, E->fog.end);
    glFogf(GL_FOG_DENSITY, E->fog.density);
    glFogi(GL_FOG_MODE, E->fog.mode);
    glEnable(GL_FOG);
  } else {
    frag_env(11, 1, 1, 1, 0);
    glDisable(GL_FOG);
  }
  set_scattering(E->scat, sun_direction());
  frag_env(9, E->shadow.darkness, 1 - E->shadow.limit, E->shadow.darkness2, 1);
  // Datasets outside the table use dataset 0.
  u32 ds = E->etc.fresnel_dataset < 16 ? E->etc.fresnel_dataset : 0;
  for (int i = 1; i < 16; ++i) {
    const Vector4f& r = fresnel_factor[ds][i];
    vert_env(37 + i, r.x, r.y, r.z, r.w);
  }
}

Matrix4f* get_disp_camera_matrix(Matrix4f* mat) {
  if (mat) *mat = disp_camera_matrix;
  return &disp_camera_matrix;
}
Matrix4f* get_disp_camera_inverse_matrix(Matrix4f* mat) {
  if (mat) *mat = disp_camera_inverse_matrix;
  return &disp_camera_inverse_matrix;
}
Vector3f* get_disp_camera_position(Vector3f* pos) {
  if (pos) *pos = disp_camera_position;
  return &disp_camera_position;
}

void draw_frame() {
  start_disp_process();
  refresh_object();
  set_light(LIGHT_ID_DEFAULT);
  push_camera(8);
  get_camera_matrix(&disp_camera_matrix);
  get_camera_inverse_matrix(&disp_camera_inverse_matrix);
  get_camera_position(&disp_camera_position);
  pop_camera();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  push_camera(8);
  begin_instance_object();
  disp_task();
  end_instance_object();
  pop_camera();
  finish_disp_process();
  start_render_process();
  rndpass_render_all_pass();
  glFlush();
  finish_render_process();
  reset_free_light();
  debug_object();
}

void display_callback() {
  redisplay_posted = false;
  render_env().display_begin();
  main_loop_process();
  finish_lost_window();
  // The swap may be what learns that the window is gone.
  if (!is_task_executed() || window_state != WindowState::kOpen) return;
  ogl_error_trace(kFile, 218);
  draw_frame();
}

void reshape_callback(int w, int h) {
  // A minimised window reports 0: keep size, scale and viewport.
  if (w <= 0 || h <= 0) return;
  set_screen_size(float(w), float(h));
  glViewport(0, 0, w, h);
}

// GLUT skips the display callback of a window it takes for unseen (covered,
// unmapped, on another workspace): a redisplay still unanswered at the next
// idle call was skipped, and the frame runs here instead, at the same pace.
void idle_callback() {
  finish_lost_window();
  if (redisplay_posted) {
    display_callback();
    // The frame that raised the exit flag made the shut-down the idle function.
    if (get_exit_flag()) return;
  }
  redisplay_posted = true;
  glutPostRedisplay();
  render_env().idle();
}
