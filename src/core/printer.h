// Text printer contexts: two print contexts (0 game text, 1 debug text),
// five fonts, anchored positions, cursor moves and measuring. Drawing the
// glyphs belongs to the renderer (render/print.h).
#pragma once
#include <cstdarg>

#include "core/namedb.h"
#include "core/types.h"

enum LETTER_TYPE {
  LETTER_TYPE_ASCII = 0,
  LETTER_TYPE_HANKAKU_KANA = 1,
  LETTER_TYPE_KANA = 2,
  LETTER_TYPE_KANJI1 = 3,
  LETTER_TYPE_KANJI2A = 4,
  LETTER_TYPE_KANJI2B = 5,
};

struct LetterPos {
  int page, x, y;
};

struct FontMetric {
  i8 lsb, rsb;
};

struct FontDat2 {
  const i32* spr_tbl;
  int font_num_w, font_num_h;
  int page_border[4];
};

struct FontDat {
  u32 texid;
  const FontMetric* metrics;
  float size_x, size_y;
  int offset;
  int bitwidth;
  const FontDat2* dat2;
};

struct PrintWork {
  float locate[2];
  float locate_base[2];
  float gap[2];
  float scale[2];
  float height, width;
  u32 color;
  u32 attr;
  float slant;
  i32 alignment;
  u32 color_stack;
  float fprio_default, fprio;
  i32 font_id;
  const FontMetric* metrics;
  const FontDat* fontdat;
};

constexpr int PRJ_FONT_MAX = 5;
constexpr int PRJ_PRINT_TEXT_MAX = 511;
constexpr int PRJ_FONT16_PAGES = 10;  // sprite pages of the double-byte font

void prj_init_print();
void prj_change_print_param(int kind);
void prj_set_font(int id);
int prj_get_font();
const PrintWork* prj_get_print_work(int kind);

// Positioning.
void prj_locate_p(float x, float y);
void prj_locate(float x, float y);
void prj_locate_c(float cx, float cy);
void prj_locate_offset_p(float dx, float dy);
void prj_locate_offset(float dx, float dy);
void prj_locate_offset_c(float cx, float cy);
void prj_get_locate(float* x, float* y);

// Style.
void prj_set_print_alignment(int alignment);
void prj_set_print_attr(u32 attr);
u32 prj_get_print_attr();
u32 prj_set_print_color(u32 color);
u32 prj_get_print_color();
void prj_push_print_color(u32 color);
void prj_pop_print_color();
void prj_get_font_size(float* w, float* h);
float prj_get_font_width();
float prj_get_font_height();
void prj_set_font_scale(float x, float y);
void prj_get_font_scale(float* x, float* y);
void prj_set_font_gap(float x, float y);
void prj_set_font_priority_default(float p);
float prj_set_font_priority_default();
void prj_set_font_priority(float p);
float prj_get_font_priority();
void prj_set_font_slant(float s);

// Cursor moves without drawing.
void prj_move_cursor(u32 code);
void prj_move_cursor_str(const char* text);

// Measuring.
void prj_calc_box_str(Rect* rect, const char* text);
void prj_calc_box_strf(Rect* rect, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Anchored positions count from the centre and edges of the frame text is
// placed in (the 2D frame, which the sprite queue scales to the screen); the
// renderer installs its size here (none: a 0 x 0 frame).
struct PrintScreen {
  float (*width)();
  float (*height)();
};
void set_print_screen(const PrintScreen* screen);

// For the glyph drawing (render/print): the selected context, a text in
// printer characters (cut at 511) and the alignment of the line it starts.
PrintWork* prj_get_current_print_work();
int prj_to_wide(prj::wchar* buf, const char* text);
void prj_align_locate(const prj::wchar* text, int n);

// The glyph cell of a double-byte font character (EUC-JP packed as the
// printer's character unit); false when the character has no cell.
bool prj_calc_letter_pos(u32 code, LetterPos* pos, int* kind);
