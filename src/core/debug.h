// Debug flags, debug text, the debug directory and the log file.
#pragma once
#include <cstdarg>
#include <cstdio>

#include "core/types.h"

// Bits of the debug flag word.
enum tag_DebugFlagBit : u32 {
  DBGF_ENABLE = 1u << 0,
  DBGF_DISPLAY = 1u << 1,
  DBGF_MEMINFO = 1u << 2,
  DBGF_DISPTASK = 1u << 3,
  DBGF_NODEATH = 1u << 4,
  DBGF_MUTEKI = 1u << 5,
  DBGF_SCREENSAVER = 1u << 6,
  DBGF_INHIBITPAUSE = 1u << 7,
  DBGF_POWERBAR = 1u << 8,
  DBGF_DISABLE_SPRITE = 1u << 9,
  DBGF_SCREENCORRECTION = 1u << 10,
  DBGF_SYSPAUSE = 1u << 11,
  DBGF_NOENEMY = 1u << 12,
  DBGF_FRMSPD = 1u << 13,
  DBGF_TASKFAULT = 1u << 14,
  DBGF_LOWSPEC = 1u << 15,
  DBGF_PTCLREDUCE = 1u << 16,
  DBGF_NETINFO = 1u << 17,
  DBGF_USBCHECK = 1u << 18,
  DBGF_PLYINFO = 1u << 19,
  DBGF_FREEPLAY = 1u << 20,
  DBGF_MILESTONE = 1u << 21,
  DBGF_SAMPLING = 1u << 22,
  DBGF_BASE_RELMOVE = 1u << 23,
  DBGF_BGMOFF = 1u << 24,
  DBGF_CABINET = 1u << 25,
  DBGF_KSWAPINFO = 1u << 26,
  DBGF_RECORDMODE = 1u << 27,
  DBGF_SHOWILLUMI = 1u << 28,
  DBGF_AUTOVULCAN = 1u << 29,
};

typedef union tag_DebugFlag {
  u32 w;
  struct {
    u32 enable : 1;
    u32 display : 1;
    u32 meminfo : 1;
    u32 disptask : 1;
    u32 nodeath : 1;
    u32 muteki : 1;
    u32 screensaver : 1;
    u32 inhibitpause : 1;
    u32 powerbar : 1;
    u32 disable_sprite : 1;
    u32 screencorrection : 1;
    u32 syspause : 1;
    u32 noenemy : 1;
    u32 frmspd : 1;
    u32 taskfault : 1;
    u32 lowspec : 1;
    u32 ptclreduce : 1;
    u32 netinfo : 1;
    u32 usbcheck : 1;
    u32 plyinfo : 1;
    u32 freeplay : 1;
    u32 milestone : 1;
    u32 sampling : 1;
    u32 base_relmove : 1;
    u32 bgmoff : 1;
    u32 cabinet : 1;
    u32 kswapinfo : 1;
    u32 recordmode : 1;
    u32 showillumi : 1;
    u32 autovulcan : 1;
    u32 : 2;
  } b;
} DebugFlag;
static_assert(sizeof(DebugFlag) == 4, "the flag word is 32 bits");

constexpr u32 DEBUG_FLAG_START = DBGF_TASKFAULT;
constexpr int DBPRINT_BUFF_SIZE = 12288;
constexpr int DBPRINT_TEXT_MAX = 255;

// One debug text record; the text and its zero follow it in the buffer, the
// whole rounded up to 4 bytes. `next` is the byte offset of the following
// record in the buffer (records lie in order, so it is only informative).
struct DBPRINT_BUFF {
  u32 next;
  float locate[2];
  u32 color;
  float scale[2];
  u32 background;
  i32 level;
  u32 attr;
};
static_assert(sizeof(DBPRINT_BUFF) == 36, "record headers are 36 bytes");

// Drawing of the debug text belongs to the text printer. It installs these:
// `begin` starts immediate drawing in the debug context and returns the
// horizontal scale of the screen (1.0 without screen-mode correction);
// `draw` draws one record at pixel x (already scaled) and the record's y,
// with its box when the record has a background; `end` finishes drawing;
// `put_box` queues a filled box of w x h cells at pixel (x, y).
struct DbPrintHooks {
  float (*begin)();
  void (*draw)(const DBPRINT_BUFF& rec, float x, const char* text);
  void (*end)();
  void (*put_box)(float x, float y, int w, int h, int margin, u32 color);
};
void set_dbprint_hooks(const DbPrintHooks* hooks);

// Life cycle.
void init_debug();
void ctrl_debug();
void dest_debug();

// The flag word.
DebugFlag* get_debug_flag();
u32 get_debug_flag(u32 mask);
void set_debug_flag(u32 mask);
void clr_debug_flag(u32 mask);
bool is_debug_syspause();

// Trace and assertions print nothing.
int db_assert(int cond);
int db_trace(const char* text);
int db_vtracef(const char* fmt, va_list args);
int db_tracef(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The log file "kzr.log" in the debug directory.
int log_tracef(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void set_log_level(int level);
int get_log_level();
char* get_asctime(char* buf);

// Debug text.
void db_print(const char* text);
void db_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void db_vprintf(const char* fmt, va_list args);
void db_lprintf(float x, float y, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Four lines, one per row, of a matrix stored row by row (m00..m33).
void db_print_mat(const float* m16);
void db_locate_p(float x, float y);
void db_locate_c(float x, float y);
void db_locate(float x, float y);
void db_locate_offset(float x, float y);
void db_get_locate(float* x, float* y);
u32 db_print_color(u32 color);
u32 db_get_print_color();
void db_push_print_color(u32 color);
void db_pop_print_color();
void db_get_font_size(float* w, float* h);
void db_set_font_scale(float x, float y);
void db_get_font_scale(float* x, float* y);
void db_set_print_attr(u32 attr);
void db_set_font_background(u32 color);
void db_put_font_box(float x, float y, int w, int h, int margin, u32 color);
void db_put_font_box(int w, int h, int margin, u32 color);
void db_push_level(int level);
void db_pop_level();
int db_get_level();
void db_print_with_trace(bool on);
void flush_dbprint_buffer();

// The debug directory of the working directory. Pushes nest; only the
// outermost push and pop change directory.
bool push_debug_dir(const char* dir);
bool push_debug_dir();
void pop_debug_dir();
// Opens a file in the current directory for a development write or read
// without following a symbolic link ("r", "w" or "a", optionally with "b"/"+").
FILE* open_debug_file(const char* name, const char* mode);
