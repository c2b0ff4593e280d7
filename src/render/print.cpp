#include "render/print.h"

#include <GL/freeglut.h>
#include <GL/gl.h>

#include <cstdio>

#include "core/debug.h"
#include "core/namedb.h"
#include "core/screen.h"
#include "render/sprite.h"

namespace {

PrintWork* cur() { return prj_get_current_print_work(); }

void* glut_font(int id) { return id == 3 ? GLUT_BITMAP_9_BY_15 : GLUT_BITMAP_8_BY_13; }

const float spr_prio_tbl[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The priority table is indexed by the truncated priority, kept in 0..15.
float prio_of(float fprio) {
  if (!(fprio >= 0.0f)) return spr_prio_tbl[0];
  if (fprio >= 15.0f) return spr_prio_tbl[15];
  return spr_prio_tbl[int(fprio)];
}

bool double_byte() { return cur()->fontdat && cur()->fontdat->dat2; }

float bearing(u32 code) {
  if (!cur()->metrics) return 0.0f;
  return float(cur()->metrics[code & 0xFF].lsb);
}

// Fonts 0 and 1 have their letters in 8 x 8 cells too (the font set's
// entries 22 and 23). Where a cell comes out nearer 8 pixels high than its
// own 12 on the screen, a glyph is drawn from those, scaled to the context's
// cell: minified, the 12-pixel letters blur into each other and into the
// next line.
constexpr float kSmallCell = 8.0f;
const u32 kSmallSheet[2] = {0x30016, 0x30017};

// The sheet a glyph of the context's font is drawn from, its cell and the
// scale that keeps the glyph the size of the context's cell; `screen` takes
// the glyph from the context's units to the screen (the sprite queue's
// correction for a queued glyph, 1 for one drawn at once).
struct Sheet {
  u32 id;
  float cell_w, cell_h, scale_x, scale_y;
};
Sheet sheet_for(const Vector2f& screen) {
  const PrintWork* w = cur();
  Sheet s = {w->fontdat->texid, w->width, w->height, w->scale[0], w->scale[1]};
  const float drawn = w->height * w->scale[1] * screen.y;
  if (w->font_id > 1 || !(drawn * 2.0f < w->height + kSmallCell)) return s;
  const u32 small = kSmallSheet[w->font_id];
  if (!get_sprite_texture(small)) return s;
  return Sheet{small, kSmallCell, kSmallCell, w->scale[0] * w->width / kSmallCell,
               w->scale[1] * w->height / kSmallCell};
}

// Sheet glyph of fonts 0 and 1.
bool make_char(SprArgs* a, u32 code, const Vector2f& screen) {
  if (!cur()->fontdat || !cur()->fontdat->texid) return false;
  const Sheet sh = sheet_for(screen);
  init_sprargs(a);
  a->id = sh.id;
  a->attr = i32(M_SPR_ATTR_CROPPED);
  int c = int(code & 0xFFFF) - 32;
  float col = float(c & 15), row = float((c >> 4) & 15);
  a->rect = Rectf{col * sh.cell_w, row * sh.cell_h, col * sh.cell_w + sh.cell_w, row * sh.cell_h + sh.cell_h};
  a->scale.x = sh.scale_x;
  a->scale.y = sh.scale_y;
  a->color = cur()->color;
  a->trans = Vector3f(cur()->locate[0] - bearing(code) * cur()->scale[0], cur()->locate[1], 0);
  a->slant = cur()->slant;
  return true;
}

// Double-byte glyph of font 2.
bool make_char_gp(SprArgs* a, u32 code) {
  LetterPos pos;
  int kind;
  if (!prj_calc_letter_pos(code, &pos, &kind)) return false;
  const i32* pages = cur()->fontdat->dat2->spr_tbl;
  if (pos.page < 0 || pos.page >= PRJ_FONT16_PAGES || pages[pos.page] < 0) return false;
  init_sprargs(a);
  a->id = u32(pages[pos.page]);
  a->attr = i32(M_SPR_ATTR_CROPPED);
  float cw = pos.page <= 1 ? 16 * 0.5f : 16.0f;
  a->rect = Rectf{pos.x * cw, pos.y * 16.0f, pos.x * cw + cw, pos.y * 16.0f + 16.0f};
  a->scale.x = cur()->scale[0];
  a->scale.y = cur()->scale[1];
  a->color = cur()->color;
  a->trans = Vector3f(cur()->locate[0], cur()->locate[1], 0);
  a->slant = cur()->slant;
  return true;
}

bool make_glyph(SprArgs* a, u32 code, const Vector2f& screen) {
  return double_byte() ? make_char_gp(a, code) : make_char(a, code, screen);
}

void queue_glyph(u32 code) {
  SprArgs a;
  if (!make_glyph(&a, code, get_sprite_correction_scale())) return;
  put_sprite(&a, prio_of(cur()->fprio));
}

void draw_glyph(u32 code) {
  int f = cur()->font_id;
  if (f == 3 || f == 4) {
    if (code >= 128 || !prj::iswprint(code)) return;
    float x = cur()->locate[0], y = cur()->locate[1] + 0.7f * cur()->height;
    Color shadow = cur()->color & 0xC03F3F3Fu;
    glColor4ub(GLubyte(shadow >> 16), GLubyte(shadow >> 8), GLubyte(shadow), GLubyte(shadow >> 24));
    glRasterPos2f(x + 1.01f, y + 1.01f);
    glutBitmapCharacter(glut_font(f), int(code));
    Color c = cur()->color;
    glColor4ub(GLubyte(c >> 16), GLubyte(c >> 8), GLubyte(c), GLubyte(c >> 24));
    glRasterPos2f(x + 0.01f, y + 0.01f);
    glutBitmapCharacter(glut_font(f), int(code));
    return;
  }
  // Font 2 has no sheet: its glyphs come from the double-byte pages.
  SprArgs a;
  if (!make_glyph(&a, code, Vector2f(1, 1))) return;
  a.fprio = prio_of(cur()->fprio);
  draw_sprite(&a);
}

// Text backed by a ring of dark a pixel wide round its glyphs, so that it
// reads over pale screens as over dark ones and leaves what stands behind it
// as bright as it is: `print` four times in near black, moved a pixel (px in
// the context's units) each way, then in the context's colour, each from the
// context as it was (printing moves the cursor and resets its priority).
template <class Print>
void print_ringed(const Vector2f& px, Print print) {
  static const float kRing[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
  const PrintWork keep = *cur();
  for (const auto& d : kRing) {
    *cur() = keep;
    for (int i = 0; i < 2; ++i) {
      const float step = d[i] * (i == 0 ? px.x : px.y);
      cur()->locate[i] += step;
      cur()->locate_base[i] += step;
    }
    cur()->color = (keep.color & 0xFF000000u) | 0x101010u;
    print();
  }
  *cur() = keep;
  print();
}

void print_wide(const prj::wchar* buf, int n, bool immediate) {
  prj_align_locate(buf, n);
  for (int i = 0; i < n; ++i) {
    u32 c = buf[i];
    if (prj::iswprint(c)) {
      if (immediate)
        draw_glyph(c);
      else
        queue_glyph(c);
    }
    prj_move_cursor(c);
    if (c == 10) prj_align_locate(buf + i + 1, n - i - 1);
  }
  cur()->fprio = cur()->fprio_default;
}

// The debug text's drawing, installed into the debug module. It draws at
// once, past the sprite queue, so it takes the screen correction itself: the
// debug module scales x, and y and the glyphs are scaled here, so the text
// stands on the rows of the boxes the tools queue with it. The debug context
// is left as its callers set it (the next records take its cursor and scale,
// which must not carry the drawing's screen units).
Vector2f db_scale(1, 1);
PrintWork db_context;
float db_begin() {
  prj_start_draw_print(1);
  db_context = *cur();
  db_scale = get_sprite_correction_scale();
  return db_scale.x;
}

void db_draw(const DBPRINT_BUFF& rec, float x, const char* text) {
  const float y = rec.locate[1] * db_scale.y;
  prj_locate_p(x, y);
  prj_set_font_scale(rec.scale[0] * db_scale.x, rec.scale[1] * db_scale.y);
  prj_set_print_attr(rec.attr);
  prj_set_print_color(rec.color);
  if (rec.background) {
    Rect r;
    prj_calc_box_str(&r, text);
    SprArgs a;
    a.id = SPRID_FILL;
    a.attr |= i32(M_SPR_ATTR_SCALESIZE);
    a.trans = Vector3f(float(r.left), float(r.top), 0);
    a.scale = Vector3f(float(r.right - r.left), float(r.bottom - r.top), 0);
    a.color = rec.background;
    a.fprio = 3.0f;
    draw_sprite(&a);
  }
  // Ringed, so the boxes and bars the tools put behind it stay as bright.
  print_ringed(Vector2f(1, 1), [text] { prj_draw_printf("%s", text); });
}

void db_end() {
  *cur() = db_context;
  prj_end_draw_print(0);
}

void db_put_box(float x, float y, int w, int h, int margin, u32 color) {
  int keep = cur() == prj_get_print_work(1) ? 1 : 0;
  prj_change_print_param(1);
  prj_put_font_box_p(x, y, w, h, margin, color);
  prj_change_print_param(keep);
}

const DbPrintHooks db_hooks = {db_begin, db_draw, db_end, db_put_box};

const PrintScreen print_screen = {get_2d_frame_width, get_2d_frame_height};

}  // namespace

void init_print_output() {
  set_print_screen(&print_screen);
  set_dbprint_hooks(&db_hooks);
}

// --- printing --------------------------------------------------------------------

void prj_print(const char* text) {
  prj::wchar buf[PRJ_PRINT_TEXT_MAX + 1];
  int n = prj_to_wide(buf, text);
  print_wide(buf, n, false);
}

void prj_vprintf(const char* fmt, va_list args) {
  if (!fmt) return;
  char text[PRJ_PRINT_TEXT_MAX + 1];
  std::vsnprintf(text, sizeof text, fmt, args);
  prj_print(text);
}

void prj_printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  prj_vprintf(fmt, args);
  va_end(args);
}

void prj_print_ringed(const char* text) {
  // A pixel of the screen: the sprite queue scales the 2D frame to it.
  const Vector2f k = get_sprite_correction_scale();
  print_ringed(Vector2f(1 / k.x, 1 / k.y), [text] { prj_print(text); });
}

void prj_put_char(u32 code) {
  if (prj::iswprint(code)) queue_glyph(code);
}

void prj_start_draw_print(int kind) {
  prj_change_print_param(kind);
  if (cur()->font_id <= 2) {
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_TEXTURE_2D);
  }
}

void prj_end_draw_print(int kind) {
  if (cur()->font_id <= 2) {
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_TEXTURE_2D);
  }
  prj_change_print_param(kind);
}

void prj_draw_char(u32 code) { draw_glyph(code); }

void prj_draw_print(const char* text) {
  prj::wchar buf[PRJ_PRINT_TEXT_MAX + 1];
  int n = prj_to_wide(buf, text);
  print_wide(buf, n, true);
}

void prj_draw_vprintf(const char* fmt, va_list args) {
  if (!fmt) return;
  char text[PRJ_PRINT_TEXT_MAX + 1];
  std::vsnprintf(text, sizeof text, fmt, args);
  prj_draw_print(text);
}

void prj_draw_printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  prj_draw_vprintf(fmt, args);
  va_end(args);
}

namespace {
void put_box(float x, float y, float w, float h, int margin, u32 color) {
  SprArgs a;
  a.id = SPRID_FILL;
  a.attr |= i32(M_SPR_ATTR_SCALESIZE);
  a.trans = Vector3f(x - float(margin), y - float(margin), 0);
  a.scale = Vector3f(w + 2.0f * float(margin), h + 2.0f * float(margin), 0);
  a.color = color;
  put_sprite(&a, prio_of(cur()->fprio));
}

float cells(int n, float cell, float gap) { return n == 1 ? cell : (cell + gap) * float(n - 1) + cell; }
}  // namespace

void prj_put_font_box(Rect& r, int margin, u32 color) {
  put_box(float(r.left), float(r.top), float(r.right - r.left), float(r.bottom - r.top), margin, color);
}

void prj_put_font_box_p(float x, float y, int w, int h, int margin, u32 color) {
  float cw = cur()->width * cur()->scale[0], ch = cur()->height * cur()->scale[1];
  put_box(x, y, cells(w, cw, cur()->gap[0]), cells(h, ch, cur()->gap[1]), margin, color);
}

void prj_put_font_box_c(float cx, float cy, int w, int h, int margin, u32 color) {
  prj_put_font_box_p(cx * cur()->width * cur()->scale[0], cy * cur()->height * cur()->scale[1], w, h, margin,
                     color);
}
