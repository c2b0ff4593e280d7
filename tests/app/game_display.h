// The display of a game process started by the tests (its own X server):
// opened from the test, its window found and asked to close as a window
// manager does.
#pragma once
#include <X11/Xlib.h>  // last: its macros would reach the headers above
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>

#include "fixtures/process.h"

namespace app_test {

// The child's display (its DISPLAY), opened here; null when there is none.
inline Display* open_child_display(const fixtures::ChildProcess& p) {
  const std::string env = fixtures::read_text("/proc/" + std::to_string(p.pid) + "/environ");
  std::string display;
  std::istringstream vars(env);
  for (std::string v; std::getline(vars, v, '\0');)
    if (v.rfind("DISPLAY=", 0) == 0) display = v.substr(8);
  return display.empty() ? nullptr : XOpenDisplay(display.c_str());
}

// The top-level window that the game has named "kzr" (GLUT makes the window
// first and names it after), once there is one; 0 when none came within the
// time or another window bears the name too.
inline Window game_window(Display* d, int timeout_ms) {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    Window root = 0, parent = 0, *kids = nullptr, found = 0;
    unsigned n = 0, named = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) {
      for (unsigned i = 0; i < n; ++i) {
        char* name = nullptr;
        if (XFetchName(d, kids[i], &name) && name && std::strcmp(name, "kzr") == 0) {
          found = kids[i];
          ++named;
        }
        if (name) XFree(name);
      }
    }
    if (kids) XFree(kids);
    if (named == 1) return found;
    if (named > 1) return 0;
    usleep(20000);
  }
  return 0;
}

// Asks the window to close, as a window manager's close button does
// (WM_DELETE_WINDOW).
inline void close_window(Display* d, Window w) {
  XEvent ev = {};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &ev);
  XFlush(d);
}

}  // namespace app_test
