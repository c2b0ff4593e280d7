#include "platform/glx_env.h"

#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
int lost_display(Display* dpy) {
  std::fprintf(stderr, "X connection to %s broken: the game ends\n", dpy ? DisplayString(dpy) : "");
  std::fflush(nullptr);
  _exit(1);
}
XErrorHandler g_before_window = nullptr;
GLXDrawable g_window = 0;
void (*g_window_ended)() = nullptr;
bool g_window_gone = false;
int window_error(Display* dpy, XErrorEvent* e) {
  if (g_window == 0 || e->resourceid != g_window) return g_before_window ? g_before_window(dpy, e) : 0;
  if (!g_window_gone) {
    g_window_gone = true;
    std::fprintf(stderr, "The game's window was destroyed: the game ends\n");
    if (g_window_ended) g_window_ended();
  }
  return 0;
}
int pin_library(dl_phdr_info* info, size_t, void*) {
  const char* name = info->dlpi_name;
  if (name && (std::strstr(name, "_dri.so") || std::strstr(name, "libgallium")))
    dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  return 0;
}
}  // namespace

void pin_gl_driver() { dl_iterate_phdr(pin_library, nullptr); }

void end_on_lost_display() { XSetIOErrorHandler(lost_display); }

void end_on_lost_window(void (*ended)()) {
  g_window = glXGetCurrentDrawable();
  g_window_ended = ended;
  g_window_gone = false;
  XErrorHandler before = XSetErrorHandler(window_error);
  if (before != window_error) g_before_window = before;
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

bool x_keyboard_lookup(Display* dpy, unsigned char code, int modifiers, uint32_t giving[8],
                       uint32_t down[8]) {
  std::memset(giving, 0, 8 * sizeof *giving);
  std::memset(down, 0, 8 * sizeof *down);
  if (!dpy) dpy = glXGetCurrentDisplay();
  if (!dpy) return false;
  unsigned int state = 0;
  XkbStateRec st;
  if (XkbGetState(dpy, XkbUseCoreKbd, &st) == Success)
    state = XkbBuildCoreState(st.mods & ~(ShiftMask | ControlMask | Mod1Mask), st.group);
  if (modifiers & 1) state |= ShiftMask;
  if (modifiers & 2) state |= ControlMask;
  if (modifiers & 4) state |= Mod1Mask;
  int first = 0, last = 0;
  XDisplayKeycodes(dpy, &first, &last);
  XKeyEvent ev{};
  ev.type = KeyPress;
  ev.display = dpy;
  ev.state = state;
  for (int kc = first < 0 ? 0 : first; kc <= last && kc < 256; ++kc) {
    ev.keycode = unsigned(kc);
    char text[8];
    KeySym sym;
    if (XLookupString(&ev, text, sizeof text, &sym, nullptr) > 0 &&
        static_cast<unsigned char>(text[0]) == code)
      giving[kc / 32] |= 1u << (kc % 32);
  }
  char keys[32];
  XQueryKeymap(dpy, keys);
  for (int kc = 0; kc < 256; ++kc)
    if (keys[kc / 8] & (1 << (kc % 8))) down[kc / 32] |= 1u << (kc % 32);
  return true;
}

}  // namespace platform
