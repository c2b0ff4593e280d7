// Text printer output: text is queued as glyph sprites or, inside a render
// pass, drawn at once, in the selected print context (core/printer.h).
#pragma once
#include <cstdarg>

#include "core/printer.h"

// Queued printing.
void prj_print(const char* text);
void prj_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void prj_vprintf(const char* fmt, va_list args);
void prj_put_char(u32 code);
// Text as prj_print queues it, backed by a ring of dark a screen pixel wide
// round its glyphs, as the debug text is (five glyph sprites a character).
void prj_print_ringed(const char* text);

// Immediate drawing, between start and end, inside a render pass.
void prj_start_draw_print(int kind);
void prj_end_draw_print(int kind);
void prj_draw_char(u32 code);
void prj_draw_print(const char* text);
void prj_draw_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void prj_draw_vprintf(const char* fmt, va_list args);

// Boxes of text cells.
void prj_put_font_box(Rect& rect, int margin, u32 color);
void prj_put_font_box_p(float x, float y, int w, int h, int margin, u32 color);
void prj_put_font_box_c(float cx, float cy, int w, int h, int margin, u32 color);

// Installs the debug text's drawing into the debug module.
void init_print_output();
