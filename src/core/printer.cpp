/*
 * Keeps two text contexts and does their layout arithmetic without drawing. Most calls work on the
 * context that cur points to, so prj_init_print comes first and prj_change_print_param selects the
 * context before it is used. Text is turned into printer characters and measured by running
 * move_cursor over a copy of the context, so measuring and real cursor moves share the same
 * advance rules. Alignment then shifts the line start by the measured box. prj_calc_letter_pos
 * stands apart: it maps a character code to a font page and cell and uses no context.
 */
#include "core/printer.h"

#include <cstdio>
#include <cstring>

#include "core/namedb.h"

namespace {

const i32 spr_font16_tbl[] = {0x30008, 0x30009, 0x30000, 0x30001, 0x30002, 0x30003,
                              0x30004, 0x30005, 0x30006, 0x30007, -1};
const FontDat2 ex_font16_data = {spr_font16_tbl, 32, 32, {2, 3, 6, 8}};

const FontDat fontdat_table[PRJ_FONT_MAX] = {
    {0x3000A, nullptr, 12, 12, 32, 0, nullptr},  {0x3000B, nullptr, 12, 12, 32, 0, nullptr},
    {0, nullptr, 16, 16, 0, 0, &ex_font16_data}, {0, nullptr, 9, 15, 0, 0, nullptr},
    {0, nullptr, 8, 13, 0, 0, nullptr},
};

PrintWork print_work[2];
PrintWork* cur = &print_work[0];
PrintScreen print_screen = {};

bool is_anchored(float v) { return v > 65536.0f; }

// An anchored value is anchor + 0x8000 + offset; the bias lets the offset be negative without
// disturbing the anchor bits. On a frame 640 wide, 0x10000 + 0x8000 - 20 = 98284 decodes to 640 *
// 0.5 - 20 = 300.
float decode_axis(float v, bool xaxis) {
  // The upper limit keeps infinity and huge values out of the conversion to u32.
  if (!is_anchored(v) || !(v < 2147483647.0f)) return v;
  u32 iv = u32(v);
  u32 anchor = iv & 0xF0000;
  float size = 0.0f;
  if (xaxis && print_screen.width) size = print_screen.width();
  if (!xaxis && print_screen.height) size = print_screen.height();
  const float off = v - float(anchor) - float(0x8000);
  if (xaxis && anchor == 0x10000) return size * 0.5f + off;
  if (xaxis && anchor == 0x80000) return size + off;
  if (!xaxis && anchor == 0x20000) return size * 0.5f + off;
  if (!xaxis && anchor == 0x40000) return size + off;
  // An anchor that belongs to the other axis, or a mix of anchors, leaves the value as it came.
  return v;
}

// A cell count scaled to pixels; an anchored value keeps its anchor.
float cells_to_pixels(float v, float cell) {
  if (is_anchored(v) && v < 2147483647.0f) {
    float anchor = float(u32(v) & 0xF0000);
    // Only the offset is scaled: centre plus 2 cells of 12 pixels becomes centre plus 24.
    return (v - anchor - float(0x8000)) * cell + float(0x8000) + anchor;
  }
  return v * cell;
}

// The buffer needs PRJ_PRINT_TEXT_MAX + 1 entries, since a cut text has its terminator at index
// 511. Null or undecodable text gives 0 without a terminator, so callers must go by the count.
int to_wide(prj::wchar* buf, const char* text) {
  if (!text) return 0;
  // Longer texts are cut at 511 characters.
  size_t n = prj::mbstowcs(buf, text, PRJ_PRINT_TEXT_MAX);
  if (n == size_t(-1)) return 0;
  if (n > size_t(PRJ_PRINT_TEXT_MAX)) n = PRJ_PRINT_TEXT_MAX;
  buf[n] = 0;
  return int(n);
}

void move_cursor(PrintWork* w, u32 code) {
  float d = w->scale[0] * w->width;
  switch (code) {
    case 1:
      w->locate[0] += d * 0.5f + w->gap[0];
      return;
    case 4:
      w->locate[0] += d * 0.25f + w->gap[0];
      return;
    case 9:
      // A tab adds four cells with their gaps from where the cursor is; it does not line up on
      // fixed stops.
      w->locate[0] += (d + w->gap[0]) * 4.0f;
      return;
    case 10:
      w->locate[0] = w->locate_base[0];
      w->locate[1] += w->scale[1] * w->height + w->gap[1];
      return;
    default:
      if (code == ' ' || prj::iswprint(code)) {
        // The low byte holds the first byte of a character, so this finds the single-byte ones,
        // which take half a cell in a font that has dat2: 8 pixels of 16 at scale 1.
        if (w->fontdat && w->fontdat->dat2 && (code & 0xFF) < 0x80)
          w->locate[0] += d * 0.5f + w->gap[0];
        else
          w->locate[0] += d + w->gap[0];
      }
      return;
  }
}

struct Box {
  float w, h, w1, h1;
};

// w and h cover the whole text, w1 and h1 its first line. Later lines start at locate_base, which
// may lie left of the starting cursor; width is counted from the cursor and is never negative.
Box bounding_box(const prj::wchar* text, int n) {
  PrintWork c = *cur;
  float sx = c.locate[0], sy = c.locate[1];
  float maxx = sx, maxx1 = sx, first_h = 0;
  bool first = true;
  for (int i = 0; i < n; ++i) {
    move_cursor(&c, text[i]);
    if (c.locate[0] > maxx) maxx = c.locate[0];
    if (first) {
      if (text[i] == 10) {
        first = false;
        first_h = c.locate[1] - sy;
      } else if (c.locate[0] > maxx1) {
        maxx1 = c.locate[0];
      }
    }
  }
  // The closing line feed adds the height of the last line, so an empty text still measures one
  // line high.
  move_cursor(&c, 10);
  Box b;
  b.w = maxx - sx;
  b.h = c.locate[1] - sy;
  b.w1 = maxx1 - sx;
  b.h1 = first ? b.h : first_h;
  return b;
}

void align_locate(const prj::wchar* text, int n) {
  int al = cur->alignment & 3;
  // A leading code 2 (centre) or 3 (right) overrides the alignment of the context for this text.
  if (n > 0 && text[0] == 2) al = 1;
  if (n > 0 && text[0] == 3) al = 2;
  if (al == 0) return;
  Box b = bounding_box(text, n);
  if (al == 1) {
    cur->locate[0] = cur->locate_base[0] - b.w * 0.5f;
    // Puts back half the excess of the widest line, so the first line is centred by its own width.
    // With base 320, w 100 and w1 60 this is 320 - 50 + 20 = 290, the same as 320 - 30.
    if (b.w > b.w1) cur->locate[0] += (b.w - b.w1) * 0.5f;
  } else if (al == 2) {
    cur->locate[0] = cur->locate_base[0] - b.w;
    if (b.w > b.w1) cur->locate[0] += b.w - b.w1;
  }
}

}  // namespace

// --- contexts -------------------------------------------------------------------

void prj_init_print() {
  for (int k = 1; k >= 0; --k) {
    std::memset(&print_work[k], 0, sizeof print_work[k]);
    // prj_set_font writes through cur, so cur has to point at the context being set up.
    cur = &print_work[k];
    prj_set_font(0);
  }
  cur = &print_work[0];
}

void prj_change_print_param(int kind) { cur = &print_work[kind ? 1 : 0]; }

// Null restores the empty set of functions, which decode_axis treats as a 0 x 0 frame.
void set_print_screen(const PrintScreen* screen) { print_screen = screen ? *screen : PrintScreen{}; }

PrintWork* prj_get_current_print_work() { return cur; }

int prj_to_wide(prj::wchar* buf, const char* text) { return to_wide(buf, text); }

void prj_align_locate(const prj::wchar* text, int n) { align_locate(text, n); }

// Choosing a font also resets alignment, attribute, colour, scale, priority and slant, so style
// calls belong after it. Position and gap are kept. An id out of range selects font 0.
void prj_set_font(int id) {
  if (id < 0 || id >= PRJ_FONT_MAX) id = 0;
  const FontDat& f = fontdat_table[id];
  cur->font_id = id;
  cur->fontdat = &f;
  cur->metrics = f.metrics;
  cur->alignment = 0;
  cur->attr = 0;
  cur->color = 0xFFFFFFFFu;
  cur->scale[0] = cur->scale[1] = 1.0f;
  cur->fprio_default = cur->fprio = 3.0f;
  cur->slant = 0;
  cur->width = f.size_x;
  cur->height = f.size_y;
}

int prj_get_font() { return cur->font_id; }

const PrintWork* prj_get_print_work(int kind) { return &print_work[kind ? 1 : 0]; }

// --- positioning ---------------------------------------------------------------

void prj_locate_p(float x, float y) {
  x = decode_axis(x, true);
  y = decode_axis(y, false);
  cur->locate[0] = cur->locate_base[0] = x;
  cur->locate[1] = cur->locate_base[1] = y;
  // Positioning drops the alignment, so prj_set_print_alignment has to come after it.
  cur->alignment = 0;
}

void prj_locate(float x, float y) { prj_locate_p(x, y); }

void prj_locate_c(float cx, float cy) {
  prj_locate_p(cells_to_pixels(cx, cur->width * cur->scale[0]),
               cells_to_pixels(cy, cur->height * cur->scale[1]));
}

// This passes through prj_locate_p, so it also moves the point that line feeds return to.
void prj_locate_offset_p(float dx, float dy) { prj_locate_p(cur->locate[0] + dx, cur->locate[1] + dy); }
void prj_locate_offset(float dx, float dy) { prj_locate_offset_p(dx, dy); }
void prj_locate_offset_c(float cx, float cy) {
  prj_locate_offset_p(cx * cur->width * cur->scale[0], cy * cur->height * cur->scale[1]);
}

void prj_get_locate(float* x, float* y) {
  if (x) *x = cur->locate[0];
  if (y) *y = cur->locate[1];
}

// --- style ------------------------------------------------------------------------

void prj_set_print_alignment(int alignment) { cur->alignment = alignment; }
void prj_set_print_attr(u32 attr) { cur->attr = attr; }
u32 prj_get_print_attr() { return cur->attr; }
u32 prj_set_print_color(u32 color) {
  u32 old = cur->color;
  cur->color = color;
  return old;
}
u32 prj_get_print_color() { return cur->color; }
void prj_push_print_color(u32 color) {
  // There is room for one saved colour, so pushes do not nest.
  cur->color_stack = cur->color;
  cur->color = color;
}
void prj_pop_print_color() { cur->color = cur->color_stack; }
void prj_get_font_size(float* w, float* h) {
  if (w) *w = cur->width;
  if (h) *h = cur->height;
}
float prj_get_font_width() { return cur->width; }
float prj_get_font_height() { return cur->height; }
void prj_set_font_scale(float x, float y) {
  cur->scale[0] = x;
  cur->scale[1] = y;
}
void prj_get_font_scale(float* x, float* y) {
  if (x) *x = cur->scale[0];
  if (y) *y = cur->scale[1];
}
void prj_set_font_gap(float x, float y) {
  cur->gap[0] = x;
  cur->gap[1] = y;
}
void prj_set_font_priority_default(float p) { cur->fprio_default = cur->fprio = p; }
float prj_set_font_priority_default() { return cur->fprio_default; }
void prj_set_font_priority(float p) { cur->fprio = p; }
float prj_get_font_priority() { return cur->fprio; }
void prj_set_font_slant(float s) { cur->slant = s; }

// --- cursor moves -------------------------------------------------------------

void prj_move_cursor(u32 code) { move_cursor(cur, code); }

void prj_move_cursor_str(const char* text) {
  prj::wchar buf[PRJ_PRINT_TEXT_MAX + 1];
  int n = prj_to_wide(buf, text);
  for (int i = 0; i < n; ++i) move_cursor(cur, buf[i]);
}

// --- measuring and boxes ---------------------------------------------------------

void prj_calc_box_str(Rect* rect, const char* text) {
  if (!rect) return;
  // align_locate moves the current cursor; the saved copy undoes that at the end.
  PrintWork keep = *cur;
  char copy[PRJ_PRINT_TEXT_MAX + 1];
  std::snprintf(copy, sizeof copy, "%s", text ? text : "");
  size_t len = std::strlen(copy);
  // One trailing line feed is dropped, or bounding_box would count an empty line after it.
  if (len > 0 && copy[len - 1] == '\n') copy[len - 1] = 0;
  prj::wchar buf[PRJ_PRINT_TEXT_MAX + 1];
  int n = to_wide(buf, copy);
  align_locate(buf, n);
  Box b = bounding_box(buf, n);
  int x = int(cur->locate[0]), y = int(cur->locate[1]);
  *rect = Rect{x, y, int(float(x) + b.w), int(float(y) + b.h)};
  *cur = keep;
}

void prj_calc_box_strf(Rect* rect, const char* fmt, ...) {
  if (!fmt) return;
  char text[PRJ_PRINT_TEXT_MAX + 1];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  prj_calc_box_str(rect, text);
}

bool prj_calc_letter_pos(u32 code, LetterPos* pos, int* kind) {
  if (!pos) return false;
  u32 e;
  if (code >= 0x10000) {
    e = ' ';
  } else {
    e = code & 0xFF;
    if (e > 0x80) {
      // Converts EUC-JP row and column to Shift_JIS, which packs two rows under one first byte.
      // For code 0xA2A4, j1 is 36 and j2 is 34, which gives high 0x82 and low 0x9F, then 0xA0
      // after the skip below: 0x82A0.
      u32 j1 = e - 0x80, j2 = ((code >> 8) & 0xFF) - 0x80;
      u32 low, high;
      if (j1 & 1) {
        low = j2 + 0x80 - 0x61;
        high = (j1 + 1) / 2 + 0x70;
      } else {
        low = j2 + 0x80 - 3;
        high = j1 / 2 + 0x70;
      }
      // Shift_JIS leaves 0xA0..0xDF out of its first bytes, and the next line skips 0x7F as a
      // second byte.
      if (high >= 0xA0) high += 0x40;
      if (low > 0x7E) low += 1;
      e = ((high & 0xFF) << 8) | (low & 0xFF);
    }
  }
  int k;
  if (e >= 256) {
    if (e >= 0x8140 && e <= 0x84BE)
      k = 2;
    else if (e >= 0x889F && e <= 0x9872)
      k = 3;
    else if (e >= 0x989F && e <= 0x9FFC)
      k = 4;
    else if (e >= 0xE040 && e <= 0xEAA4)
      k = 5;
    else
      return false;
  } else if (e >= 0x20 && e <= 0x7E) {
    k = 0;
  } else if (e >= 0xA0 && e <= 0xDF) {
    k = 1;
  } else {
    k = 0;
    // Codes without a glyph share cell x 0, y 14 of page 0, because (0 - 32) >> 4 is -2 and -2 &
    // 15 is 14.
    e = 0;
  }
  if (k == 0) {
    *pos = LetterPos{0, int(e & 15), int(((int(e) - 32) >> 4) & 15)};
  } else if (k == 1) {
    *pos = LetterPos{1, int(e & 15), int(((e + 96) >> 4) & 15)};
  } else {
    static const int first_high[4] = {0x81, 0x88, 0x98, 0xE0};
    // 95 + 64 is 0x9F, the second byte at which both kanji blocks start, so 0x889F and 0x989F fall
    // on cell 0.
    static const int origin[4] = {0, 95, 95, 0};
    static const int first_page[4] = {2, 3, 6, 8};
    int h = int(e >> 8), l = int(e & 0xFF);
    // A first byte spans 189 second bytes, 0x40..0xFC. For 0x82A0 this is 1 * 189 + 160 - 64 =
    // 285, which lands on page 2, x 29, y 8.
    int n = (h - first_high[k - 2]) * 189 + l - origin[k - 2] - 64;
    if (n < 0) return false;
    const int P = 32 * 32;
    *pos = LetterPos{first_page[k - 2] + n / P, (n % P) % 32, (n % P) / 32};
  }
  if (kind) *kind = k;
  return pos->page >= 0;
}
