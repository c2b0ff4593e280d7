// The test screens' text: item lists with hidden entries, the cursor, value
// positions, the title and the footers, all in font 1 on the game text.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cabinet/test.h"
#include "cabinet/test_int.h"
#include "render/print.h"

namespace {

constexpr u32 kTestColor = 0xFFE0E0E0;
// The print service's anchors in cells: horizontal centre, bottom.
constexpr float kCentreX = float(0x18000);
constexpr float kFooterY = float(0x47FFB);  // five rows above the bottom

TestPrintHook print_hook = nullptr;
float cell_x = 0, cell_y = 0;

// The walk every list function shares: visible entries in order, each with
// its index and position; stops when fn returns true.
template <class Fn>
void walk(const TMParam* p, Fn fn) {
  if (!p || !p->menu) return;
  int x = p->base.x, y = p->base.y;
  for (int i = 0; p->menu[i].str; ++i) {
    if (p->info && p->info[i].off) continue;
    if (fn(i, x, y)) return;
    x += p->menu[i].x;
    y += p->menu[i].y;
  }
}

}  // namespace

void set_test_print_hook(TestPrintHook hook) { print_hook = hook; }

void test_locate(float x, float y) {
  cell_x = x;
  cell_y = y;
  prj_locate_c(x, y);
}

void test_print(const char* text) {
  if (print_hook) print_hook(cell_x, cell_y, text);
  prj_print(text);
}

void test_printf(const char* fmt, ...) {
  char buf[PRJ_PRINT_TEXT_MAX + 1];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  test_print(buf);
}

void init_test_menu_param(TMParam* p) {
  if (p) std::memset(p, 0, sizeof *p);
}

void disp_test_menu_param(const TMParam* p) {
  if (!p || !p->menu) return;
  set_test_mode_font();
  walk(p, [&](int i, int x, int y) {
    test_locate(float(x), float(y));
    test_printf("%s", p->menu[i].str);
    return false;
  });
}

void disp_test_menu_cursor(const TMParam* p, i32 id) {
  walk(p, [&](int i, int x, int y) {
    if (i != id) return false;
    test_locate(float(x - 3), float(y));
    test_print("->");
    return true;
  });
}

void calc_test_menu_locate(TMParam* p, i32 id) {
  walk(p, [&](int i, int x, int y) {
    if (i != id) return false;
    p->locate = {i16(x), i16(y)};
    return true;
  });
}

void set_test_mode_font() {
  prj_set_font(1);
  prj_set_print_color(kTestColor);
}

float test_font_height() {
  set_test_mode_font();
  return prj_get_font_height();
}

namespace {

// A text that starts with 0x02 is centred on the text position's column.
void print_centred(float y, const char* text) {
  set_test_mode_font();
  test_locate(kCentreX, y);
  test_printf("\x02%s", text);
}

}  // namespace

void disp_test_mode_title(const char* str) { print_centred(4, str); }

void disp_select_button_message() {
  set_test_mode_font();
  test_locate(kCentreX, kFooterY);
  test_print("\x02SELECT WITH SERVICE BUTTON\n\x02  AND PRESS TEST BUTTON   \n");
}

void disp_press_test_exit_message() { print_centred(kFooterY, "PRESS TEST BUTTON TO EXIT\n"); }
void disp_press_test_continue_message() { print_centred(kFooterY, "PRESS TEST BUTTON TO CONTINUE\n"); }

const char* test_str_onoff(int value) { return value ? "ON" : "OFF"; }

TMParam disp_test_list(const char* title, const TMMenu* menu, TMBase base, const TMInfo* info, int cursor) {
  TMParam prm;
  init_test_menu_param(&prm);
  prm.menu = menu;
  prm.base = base;
  prm.info = info;
  disp_test_mode_title(title);
  disp_test_menu_param(&prm);
  if (cursor >= 0) disp_test_menu_cursor(&prm, cursor);
  return prm;
}

void disp_test_value(TMParam* prm, int id, int column, const char* text) {
  if (!prm || (prm->info && prm->info[id].off)) return;
  calc_test_menu_locate(prm, id);
  set_test_mode_font();
  test_locate(float(prm->locate.x + column), float(prm->locate.y));
  test_printf("%s", text);
}
