#include "platform/glx_env.h"

#include <GL/freeglut_std.h>
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace platform {
namespace {
std::string g_extensions;
typedef int (*GetVideoSyncFn)(unsigned int*);
GetVideoSyncFn g_get_video_sync = nullptr;
bool g_x_error = false;

int record_x_error(Display*, XErrorEvent*) {
  g_x_error = true;
  return 0;
}

bool listed(const std::string& list, const char* name) {
  size_t n = std::strlen(name);
  for (size_t pos = list.find(name); pos != std::string::npos; pos = list.find(name, pos + 1)) {
    bool start = pos == 0 || list[pos - 1] == ' ';
    bool end = pos + n == list.size() || list[pos + n] == ' ';
    if (start && end) return true;
  }
  return false;
}
// The game's display (null until its window is made) and the end of the
// process that calls neither GL nor X.
Display* g_display = nullptr;
void (*g_display_ended)() = nullptr;
XIOErrorHandler g_before_display = nullptr;
[[noreturn]] void end_without_display() {
  std::fflush(nullptr);
  if (g_display_ended) g_display_ended();
  std::fflush(nullptr);
  _exit(g_display_ended ? 0 : 1);
}
// It never returns: Xlib would go on with the call that met the loss, and the
// GL driver with what that call left undone.
int lost_display(Display* dpy) {
  if (g_display && dpy != g_display) return g_before_display ? g_before_display(dpy) : 0;
  std::fprintf(stderr, "X connection to %s broken: the game ends\n", dpy ? DisplayString(dpy) : "");
  end_without_display();
}
XErrorHandler g_before_window = nullptr;
GLXDrawable g_window = 0;
void (*g_window_ended)() = nullptr;
bool g_window_gone = false;
// The windows lost before this one (a test process makes several): the
// errors about them that still come are ignored.
std::vector<GLXDrawable> g_lost_windows;
// While the window is made its id is not known yet: an error that a window
// gone gives then is its loss (GLUT would wait for it to show for good), and
// the others are kept and looked at once the id is known.
bool g_making = false;
std::vector<XErrorEvent> g_early;
int window_error(Display* dpy, XErrorEvent* e) {
  const auto& lost = g_lost_windows;
  if (std::find(lost.begin(), lost.end(), e->resourceid) != lost.end()) return 0;
  if (g_making) {
    if (e->error_code != BadWindow && e->error_code != BadDrawable) {
      g_early.push_back(*e);
      return 0;
    }
    std::fprintf(stderr, "The game's window was destroyed: the game ends\n");
    end_without_display();
  }
  if (g_window == 0 || e->resourceid != g_window) return g_before_window ? g_before_window(dpy, e) : 0;
  if (!g_window_gone) {
    g_window_gone = true;
    g_lost_windows.push_back(g_window);
    std::fprintf(stderr, "The game's window was destroyed: the game ends\n");
    if (g_window_ended) g_window_ended();
  }
  return 0;
}
void handle_window_errors() {
  XErrorHandler before = XSetErrorHandler(window_error);
  if (before != window_error) g_before_window = before;
}
int pin_library(dl_phdr_info* info, size_t, void*) {
  const char* name = info->dlpi_name;
  if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium")))
    dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  return 0;
}
}  // namespace

void pin_gl_driver() { dl_iterate_phdr(pin_library, nullptr); }

void end_on_lost_display(void (*ended)()) {
  g_display_ended = ended;
  XIOErrorHandler before = XSetIOErrorHandler(lost_display);
  if (before != lost_display) g_before_display = before;
  g_window = 0;
  g_making = true;
  g_early.clear();
  handle_window_errors();
}

void end_on_lost_window(void (*ended)()) {
  g_display = glXGetCurrentDisplay();
  g_window = glXGetCurrentDrawable();
  g_window_ended = ended;
  g_window_gone = false;
  g_making = false;
  handle_window_errors();
  std::vector<XErrorEvent> early;
  early.swap(g_early);
  for (XErrorEvent& e : early) window_error(e.display, &e);
}

void release_gl_context() {
  Display* dpy = glXGetCurrentDisplay();
  if (dpy) glXMakeCurrent(dpy, None, nullptr);
}

void prepare_display_env() {
  setenv("DISPLAY", ":0.0", 0);
  setenv("__GL_SYNC_TO_VBLANK", "1", 1);
}

void glx_probe_extensions() {
  pin_gl_driver();
  g_extensions.clear();
  g_get_video_sync = nullptr;
  Display* dpy = glXGetCurrentDisplay();
  if (!dpy) return;
  const char* ext = glXQueryExtensionsString(dpy, DefaultScreen(dpy));
  if (ext) g_extensions = ext;
  if (!listed(g_extensions, "GLX_SGI_video_sync")) return;
  auto fn = reinterpret_cast<GetVideoSyncFn>(
      glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXGetVideoSyncSGI")));
  if (!fn) return;
  XSync(dpy, False);
  g_x_error = false;
  auto old = XSetErrorHandler(record_x_error);
  unsigned int count = 0;
  int rc = fn(&count);
  XSync(dpy, False);
  XSetErrorHandler(old);
  if (rc == 0 && !g_x_error) g_get_video_sync = fn;
}

bool glx_has_extension(const char* name) { return listed(g_extensions, name); }

bool glx_get_video_sync(unsigned int* count) {
  return g_get_video_sync && g_get_video_sync(count) == 0;
}

namespace {

// The GLUT special key of a key with no text (those GLUT's X code names),
// -1 none.
int glut_special(KeySym sym) {
  if (sym >= XK_F1 && sym <= XK_F12) return GLUT_KEY_F1 + int(sym - XK_F1);
  switch (sym) {
    case XK_Left:
    case XK_KP_Left:
      return GLUT_KEY_LEFT;
    case XK_Up:
    case XK_KP_Up:
      return GLUT_KEY_UP;
    case XK_Right:
    case XK_KP_Right:
      return GLUT_KEY_RIGHT;
    case XK_Down:
    case XK_KP_Down:
      return GLUT_KEY_DOWN;
    case XK_Prior:
    case XK_KP_Prior:
      return GLUT_KEY_PAGE_UP;
    case XK_Next:
    case XK_KP_Next:
      return GLUT_KEY_PAGE_DOWN;
    case XK_Home:
    case XK_KP_Home:
      return GLUT_KEY_HOME;
    case XK_End:
    case XK_KP_End:
      return GLUT_KEY_END;
    case XK_Insert:
    case XK_KP_Insert:
      return GLUT_KEY_INSERT;
    default:
      return -1;
  }
}

// The code of a key event whose text is `text` (`n` bytes) and symbol `sym`;
// -1 when the callbacks get none.
int event_code(const char* text, int n, KeySym sym) {
  if (n > 0) return static_cast<unsigned char>(text[0]);
  const int special = glut_special(sym);
  return special < 0 ? -1 : kXKeySpecialCode + special;
}

Display* keyboard_display(Display* dpy) { return dpy ? dpy : glXGetCurrentDisplay(); }

void add_key(uint32_t keys[8], int kc) { keys[kc / 32] |= 1u << (kc % 32); }
bool has_key(const uint32_t keys[8], int kc) { return (keys[kc / 32] >> (kc % 32)) & 1; }

// The key codes of the display, within 0..255.
void key_range(Display* dpy, int* first, int* last) {
  XDisplayKeycodes(dpy, first, last);
  if (*first < 0) *first = 0;
  if (*last > 255) *last = 255;
}

bool symbol_gives(Display* dpy, KeySym sym, int code) {
  KeySym lower = NoSymbol, upper = NoSymbol;
  XConvertCase(sym, &lower, &upper);
  for (KeySym s : {sym, lower, upper})
    for (unsigned mods : {0u, unsigned(ControlMask)}) {
      KeySym t = s;
      char text[8];
      int extra = 0;
      if (event_code(text, XkbTranslateKeySym(dpy, &t, mods, text, sizeof text, &extra), t) == code)
        return true;
    }
  return false;
}

// Any group, any level (XKB's key types stop well below eight).
bool key_gives(Display* dpy, int kc, int code) {
  for (int group = 0; group < XkbNumKbdGroups; ++group)
    for (int level = 0; level < 8; ++level) {
      const KeySym sym = XkbKeycodeToKeysym(dpy, KeyCode(kc), group, level);
      if (sym != NoSymbol && symbol_gives(dpy, sym, code)) return true;
    }
  return false;
}

}  // namespace

bool x_keyboard_lookup(Display* dpy, int code, int modifiers, uint32_t keys[8]) {
  std::memset(keys, 0, 8 * sizeof *keys);
  dpy = keyboard_display(dpy);
  if (!dpy) return false;
  unsigned int state = 0;
  XkbStateRec st;
  if (XkbGetState(dpy, XkbUseCoreKbd, &st) == Success)
    state = XkbBuildCoreState(st.mods & ~(ShiftMask | ControlMask | Mod1Mask), st.group);
  if (modifiers & 1) state |= ShiftMask;
  if (modifiers & 2) state |= ControlMask;
  if (modifiers & 4) state |= Mod1Mask;
  int first = 0, last = 0;
  key_range(dpy, &first, &last);
  XKeyEvent ev{};
  ev.type = KeyPress;
  ev.display = dpy;
  ev.state = state;
  for (int kc = first; kc <= last; ++kc) {
    ev.keycode = unsigned(kc);
    char text[8];
    KeySym sym = NoSymbol;
    const int n = XLookupString(&ev, text, sizeof text, &sym, nullptr);
    if (event_code(text, n, sym) == code) add_key(keys, kc);
  }
  return true;
}

bool x_keyboard_able(Display* dpy, int code, uint32_t keys[8]) {
  dpy = keyboard_display(dpy);
  if (!dpy) {
    std::memset(keys, 0, 8 * sizeof *keys);
    return false;
  }
  for (int kc = 0; kc < 256; ++kc)
    if (has_key(keys, kc) && !key_gives(dpy, kc, code)) keys[kc / 32] &= ~(1u << (kc % 32));
  return true;
}

bool x_keyboard_down(Display* dpy, uint32_t keys[8]) {
  std::memset(keys, 0, 8 * sizeof *keys);
  dpy = keyboard_display(dpy);
  if (!dpy) return false;
  char map[32];
  XQueryKeymap(dpy, map);
  for (int kc = 0; kc < 256; ++kc)
    if (map[kc / 8] & (1 << (kc % 8))) add_key(keys, kc);
  return true;
}

bool x_keyboard_caps_lock(Display* dpy) {
  dpy = keyboard_display(dpy);
  XkbStateRec st;
  return dpy && XkbGetState(dpy, XkbUseCoreKbd, &st) == Success && (st.mods & LockMask);
}

}  // namespace platform
