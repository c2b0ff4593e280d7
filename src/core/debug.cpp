/*
 * Keeps the debug flag word, a buffer of debug text, a log file and the nesting of the debug
 * directory. db_print copies text into the buffer with the position and style of printer context
 * 1, then moves that cursor; flush_dbprint_buffer later passes the records in order to the
 * installed hooks and empties the buffer. The log is opened by the first log_tracef that passes
 * the level test, between a push and a pop of the directory. init_debug must run before text is
 * printed, since it allocates the buffer.
 */
#include "core/debug.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/namedb.h"
#include "core/printer.h"
#include "core/coresw.h"

namespace {

DebugFlag debug_flag = {DEBUG_FLAG_START};

struct DebugWork {
  int dir_flag;      // nesting count of push_debug_dir
  int dir_depth;     // component levels entered below "debug"
  bool dir_entered;  // the outermost push really entered "debug"
  int log_level;
  // Set once opening the log has been tried, whether or not it worked.
  bool log_init;
  FILE* log_fp;
};
DebugWork debug_work = {0, 0, false, -1, false, nullptr};

struct DbPrintWork {
  u8* buff_root;
  u32 buff_head;  // offset of the next free byte
  u32 buff_size;
  DBPRINT_BUFF current;
  bool level_saved;
  // The level to go back to; level_saved, not this value, tells whether one is held.
  i32 level_stack;
  i32 print_level;
  u32 background;
  bool with_trace;
};

DbPrintWork dbprint = {};
DbPrintHooks hooks = {};

// The debug text's cursor and style are the printer's context 1; every call
// selects it and returns to context 0 afterwards, so there is one cursor.
struct DebugContext {
  DebugContext() { prj_change_print_param(1); }
  ~DebugContext() { prj_change_print_param(0); }
  DebugContext(const DebugContext&) = delete;
  DebugContext& operator=(const DebugContext&) = delete;
};

// off must be 0 or a record's next: those are multiples of 4, which keeps the header's words
// aligned.
DBPRINT_BUFF* record_at(u32 off) { return reinterpret_cast<DBPRINT_BUFF*>(dbprint.buff_root + off); }

void close_log() {
  if (debug_work.log_fp) std::fclose(debug_work.log_fp);
  debug_work.log_fp = nullptr;
}

// Makes a directory (0755) when missing and enters it.
bool enter_dir(const char* name) {
  // EEXIST is also reported for a plain file of that name; the chdir then fails and the caller
  // gets false.
  if (::mkdir(name, 0755) != 0 && errno != EEXIST) return false;
  return ::chdir(name) == 0;
}

}  // namespace

void set_dbprint_hooks(const DbPrintHooks* h) {
  if (h)
    hooks = *h;
  else
    hooks = DbPrintHooks{};
}

// May be called again: the log is closed and the buffer freed before the memsets wipe the only
// pointers to them. The hooks stay installed.
void init_debug() {
  close_log();
  std::memset(&debug_work, 0, sizeof debug_work);
  // The memset left 0, which would let level 0 messages through; -1 turns the log off.
  debug_work.log_level = -1;
  debug_flag.w = DEBUG_FLAG_START;
  std::free(dbprint.buff_root);
  std::memset(&dbprint, 0, sizeof dbprint);
  dbprint.buff_root = static_cast<u8*>(std::malloc(DBPRINT_BUFF_SIZE));
  // If the allocation fails, the null root makes db_print and the flush return at once.
  dbprint.buff_size = dbprint.buff_root ? DBPRINT_BUFF_SIZE : 0;
  dbprint.current.color = 0xFFFFFFFFu;
  dbprint.current.scale[0] = dbprint.current.scale[1] = 1.0f;
  dbprint.level_stack = -1;
  prj_init_print();
}

void ctrl_debug() {
  if (debug_work.log_level < 0) return;
  const CoreSwitch sw = get_core_switch();
  if ((sw.dclick & (1u << 12)) && (sw.now & 0x1u) && (sw.now & (1u << 8))) {
    // With log_init cleared, the next accepted log_tracef opens the file again with "w" and so
    // empties it.
    close_log();
    debug_work.log_init = false;
  }
}

// Later db_print calls find no buffer and do nothing. log_init is kept, so a log that was already
// opened is not opened again by a later message.
void dest_debug() {
  std::free(dbprint.buff_root);
  dbprint.buff_root = nullptr;
  dbprint.buff_size = 0;
  dbprint.buff_head = 0;
  close_log();
}

DebugFlag* get_debug_flag() { return &debug_flag; }
u32 get_debug_flag(u32 mask) { return debug_flag.w & mask; }
void set_debug_flag(u32 mask) { debug_flag.w |= mask; }
void clr_debug_flag(u32 mask) { debug_flag.w &= ~mask; }
bool is_debug_syspause() { return debug_flag.b.syspause; }

int db_assert(int) { return 0; }
int db_trace(const char*) { return 0; }
int db_vtracef(const char*, va_list) { return 0; }
int db_tracef(const char*, ...) { return 0; }

void set_log_level(int level) { debug_work.log_level = level; }
int get_log_level() { return debug_work.log_level; }

char* get_asctime(char* buf) {
  static char empty[1] = {0};
  if (!buf) return empty;
  buf[0] = 0;
  return buf;
}

// Returns the character count from vfprintf, or 1 when nothing is written. With log level 2,
// messages of level 0 to 2 are written and one of level 3 is dropped.
int log_tracef(int level, const char* fmt, ...) {
  if (debug_work.log_level < 0 || level > debug_work.log_level) return 1;
  if (!debug_work.log_init) {
    // Set before the attempt, so a failed open is not repeated by every later message.
    debug_work.log_init = true;
    if (push_debug_dir()) {
      debug_work.log_fp = open_debug_file("kzr.log", "w");
      if (debug_work.log_fp) {
        char stamp[64];
        std::fprintf(debug_work.log_fp, "%s\n", get_asctime(stamp));
      }
    }
    // Runs even when the push failed, because a failed push is counted too. The open stream does
    // not depend on the working directory.
    pop_debug_dir();
  }
  if (!debug_work.log_fp || !fmt) return 1;
  va_list args;
  va_start(args, fmt);
  int n = std::vfprintf(debug_work.log_fp, fmt, args);
  va_end(args);
  // Flushing each message hands it to the system at once, so it survives a crash of the program.
  std::fflush(debug_work.log_fp);
  return n;
}

// Text that does not fit in the rest of the buffer is dropped whole, and the cursor then stays
// where it was.
void db_print(const char* text) {
  if (!debug_flag.b.display || !text || !dbprint.buff_root) return;
  size_t len = std::strlen(text);
  // Header, text and its zero, rounded up to 4 bytes: "abc" needs 36 + 3 + 1 = 40 and "abcd" needs
  // 41, which becomes 44.
  size_t need = (sizeof(DBPRINT_BUFF) + len + 1 + 3) & ~size_t(3);
  if (need > dbprint.buff_size - dbprint.buff_head) return;
  const PrintWork* w = prj_get_print_work(1);
  DBPRINT_BUFF* rec = record_at(dbprint.buff_head);
  rec->next = u32(dbprint.buff_head + need);
  rec->locate[0] = w->locate[0];
  rec->locate[1] = w->locate[1];
  rec->color = w->color;
  rec->scale[0] = w->scale[0];
  rec->scale[1] = w->scale[1];
  rec->background = dbprint.background;
  rec->level = dbprint.current.level;
  rec->attr = w->attr;
  std::memcpy(reinterpret_cast<char*>(rec + 1), text, len + 1);
  dbprint.buff_head = rec->next;
  DebugContext c;
  // Comes after the record is filled, so the record holds the position where the text starts and
  // the next print goes on from its end.
  prj_move_cursor_str(text);
}

void db_vprintf(const char* fmt, va_list args) {
  if (!fmt) return;
  char buf[DBPRINT_TEXT_MAX + 1];
  // Longer output is cut to DBPRINT_TEXT_MAX characters and still ends in a zero.
  std::vsnprintf(buf, sizeof buf, fmt, args);
  db_print(buf);
}

void db_printf(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  db_vprintf(fmt, args);
  va_end(args);
}

void db_lprintf(float x, float y, const char* fmt, ...) {
  db_locate(x, y);
  va_list args;
  va_start(args, fmt);
  db_vprintf(fmt, args);
  va_end(args);
}

void db_print_mat(const float* m) {
  if (!m) return;
  for (int r = 0; r < 4; ++r)
    db_printf("%6.2f %6.2f %6.2f %6.2f\n", m[r * 4], m[r * 4 + 1], m[r * 4 + 2], m[r * 4 + 3]);
}

void db_locate_p(float x, float y) {
  DebugContext c;
  prj_locate_p(x, y);
}

void db_locate_c(float x, float y) {
  DebugContext c;
  prj_locate_c(x, y);
}

void db_locate(float x, float y) { db_locate_c(x, y); }

void db_locate_offset(float x, float y) {
  DebugContext c;
  prj_locate_offset_c(x, y);
}

void db_get_locate(float* x, float* y) {
  DebugContext c;
  prj_get_locate(x, y);
}

u32 db_print_color(u32 color) {
  DebugContext c;
  return prj_set_print_color(color);
}

u32 db_get_print_color() { return prj_get_print_work(1)->color; }

void db_push_print_color(u32 color) {
  DebugContext c;
  prj_push_print_color(color);
}

void db_pop_print_color() {
  DebugContext c;
  prj_pop_print_color();
}

void db_get_font_size(float* w, float* h) {
  DebugContext c;
  prj_get_font_size(w, h);
}

void db_set_font_scale(float x, float y) {
  DebugContext c;
  prj_set_font_scale(x, y);
}

void db_get_font_scale(float* x, float* y) {
  DebugContext c;
  prj_get_font_scale(x, y);
}

void db_set_print_attr(u32 attr) {
  DebugContext c;
  prj_set_print_attr(attr);
}

void db_set_font_background(u32 color) { dbprint.background = color; }

void db_put_font_box(float x, float y, int w, int h, int margin, u32 color) {
  if (!debug_flag.b.display || !hooks.put_box) return;
  const PrintWork* p = prj_get_print_work(1);
  // Turns a cell position into pixels with the current font: for cells 8 wide at scale 2, x = 3
  // gives 3 * 8 * 2 = 48. The box goes straight to the hook and takes no room in the text buffer.
  hooks.put_box(x * p->width * p->scale[0], y * p->height * p->scale[1], w, h, margin, color);
}

void db_put_font_box(int w, int h, int margin, u32 color) {
  if (!debug_flag.b.display || !hooks.put_box) return;
  const PrintWork* p = prj_get_print_work(1);
  hooks.put_box(p->locate[0], p->locate[1], w, h, margin, color);
}

// Holds one saved level only: a second push before the pop is ignored, along with its level, and
// the first pop restores the original.
void db_push_level(int level) {
  if (dbprint.level_saved) return;
  dbprint.level_saved = true;
  dbprint.level_stack = dbprint.current.level;
  dbprint.current.level = level;
}

void db_pop_level() {
  if (!dbprint.level_saved) return;
  dbprint.current.level = dbprint.level_stack;
  dbprint.level_stack = -1;
  dbprint.level_saved = false;
}

int db_get_level() { return dbprint.current.level; }

void db_print_with_trace(bool on) { dbprint.with_trace = on; }

void flush_dbprint_buffer() {
  if (!dbprint.buff_root || dbprint.buff_head == 0) return;
  float xs = hooks.begin ? hooks.begin() : 1.0f;
  for (u32 off = 0; off < dbprint.buff_head;) {
    const DBPRINT_BUFF* rec = record_at(off);
    // print_level is 0 after init_debug, so text printed under a negative level is skipped here.
    if (rec->level >= dbprint.print_level && hooks.draw)
      hooks.draw(*rec, xs * rec->locate[0], reinterpret_cast<const char*>(rec + 1));
    off = rec->next;
  }
  if (hooks.end) hooks.end();
  // Done even without hooks, so the buffer does not stay full when nothing draws it.
  dbprint.buff_head = 0;
}

// Only the outermost push uses dir; a nested one just counts. A push that returns false is counted
// as well, so each push needs its own pop.
bool push_debug_dir(const char* dir) {
  bool ok = true;
  if (debug_work.dir_flag == 0) {
    debug_work.dir_depth = 0;
    debug_work.dir_entered = enter_dir("./debug");
    ok = debug_work.dir_entered;
    if (ok && dir) {
      char part[256];
      const char* p = dir;
      while (*p) {
        while (*p == '/') ++p;
        // Takes one component at a time, so "a//b/" enters "a" and then "b"; the empty rest after
        // the last slash ends the loop.
        size_t n = std::strcspn(p, "/");
        if (n == 0) break;
        // A "." or ".." level cannot be undone by the pop's "..".
        if (n >= sizeof part || (n == 1 && p[0] == '.') || (n == 2 && p[0] == '.' && p[1] == '.')) {
          ok = false;
          break;
        }
        std::memcpy(part, p, n);
        part[n] = 0;
        if (!enter_dir(part)) {
          ok = false;
          break;
        }
        // Counts only levels really entered, so after a failure halfway the pop climbs no further
        // than the push went down.
        ++debug_work.dir_depth;
        p += n;
      }
    }
  }
  ++debug_work.dir_flag;
  return ok;
}

bool push_debug_dir() { return push_debug_dir(nullptr); }

void pop_debug_dir() {
  if (debug_work.dir_flag <= 0) return;
  if (--debug_work.dir_flag > 0) return;
  // For a push of "a/b" this is 2 + 1 = 3 steps up.
  int levels = debug_work.dir_depth + (debug_work.dir_entered ? 1 : 0);
  for (int i = 0; i < levels; ++i)
    if (::chdir("..") != 0) break;
  debug_work.dir_depth = 0;
  debug_work.dir_entered = false;
}

FILE* open_debug_file(const char* name, const char* mode) {
  if (!name || !mode) return nullptr;
  bool plus = std::strchr(mode, '+') != nullptr;
  int flags;
  switch (mode[0]) {
    case 'r':
      flags = plus ? O_RDWR : O_RDONLY;
      break;
    case 'w':
      flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
      break;
    case 'a':
      flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      break;
    default:
      return nullptr;
  }
  // O_NOFOLLOW refuses a link only as the last part of the path; directories before it may still
  // be links.
  int fd = ::open(name, flags | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  FILE* f = ::fdopen(fd, mode);
  // On success the stream owns the descriptor and fclose closes both; only a failed fdopen leaves
  // it to be closed here.
  if (!f) ::close(fd);
  return f;
}
