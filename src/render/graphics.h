// The window, its callbacks and the frame's drawing, and the renderer's small
// global settings that the GPU programs read (colour operation, background,
// letterbox, scene constants).
#pragma once
#include "core/prjutil.h"
#include "core/types.h"
#include "core/vecmath.h"

void init_glut(int argc, char** argv);
// The application's ends when the window goes, set before init_glut: `closed`
// when the window manager closes it (the window and its GL are still there),
// `display_lost` when the display goes (neither GL nor X may be called again:
// platform::end_on_lost_display). Each ends the process. Unset, a closed
// window makes the GLUT main loop return once the driver's work is done, and
// a lost display ends the process with status 1.
void set_window_end_functions(void (*closed)(), void (*display_lost)());
void dest_glut();
void init_graphics();
void dest_graphics();
// Swaps the frame buffers; nothing before the window exists.
void swap_frame_buffers();
// Waits for the GL driver's work under way (before the shut-down tears
// anything down); once the window is lost, also lets its context go.
void finish_drawing();
// Replaces the GLUT idle function; nothing before the window exists.
void set_idle_function(void (*fn)());
bool is_window_open();

// GLUT callbacks.
void display_callback();
void reshape_callback(int w, int h);
void idle_callback();

// The frame's drawing after the frame step (steps from the display timer on);
// display_callback runs it once a control pass has completed.
void draw_frame();

// Colours.
void gl_set_color(Color c);
void set_background_color(Color c);
Color get_background_color();
void set_background_color(const ColorV* c);
ColorV* get_background_color(ColorV* c);
void set_color_operation(const ColorV* scale);
ColorV* get_color_operation(ColorV* scale);
void mul_color_operation(const ColorV* scale);
void store_alpha_operation(u32 trnsl);
void restore_alpha_operation(u32 trnsl);

// Letterbox.
void set_vistaframe(float ratio);
float get_vistaframe();
void get_vistaframe_window(float* w, float* h);

// Scene constants.
void set_scene_env();
Vector4f sun_calc_attenuation(float theta);
// The fresnel rows of a dataset (16 rows; null for a dataset outside 0..15).
const Vector4f* get_fresnel_factor(int dataset);

// The display camera of this frame.
Matrix4f* get_disp_camera_matrix(Matrix4f* mat);
Matrix4f* get_disp_camera_inverse_matrix(Matrix4f* mat);
Vector3f* get_disp_camera_position(Vector3f* pos);

// The GL error trace: prints a pending GL error on standard error with the
// module's file name and a line number; drawing goes on.
void ogl_error_trace(const char* file, int line);
// True when the GL context offers the extension.
bool ogl_has_extension(const char* name);
