// The window, its callbacks and the frame's drawing.
#pragma once
#include "core/types.h"

void init_glut(int argc, char** argv);
void dest_glut();
void init_graphics();
void dest_graphics();
// Swaps the frame buffers; nothing before the window exists.
void swap_frame_buffers();
// Replaces the GLUT idle function; nothing before the window exists.
void set_idle_function(void (*fn)());
bool is_window_open();
void set_background_color(u32 argb);
u32 get_background_color();

void display_callback();
void reshape_callback(int w, int h);
void visibility_callback(int state);
void idle_callback();
