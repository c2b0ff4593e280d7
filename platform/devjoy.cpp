#include "platform/devjoy.h"

#include <fcntl.h>
#include <linux/joystick.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace platform {

namespace {

int g_pipe[2] = {-1, -1};
bool g_held[6] = {};         // the keys of kKeys, down
bool g_pressed_unread[6] = {};  // pressed since the reader's last read
bool g_release_due[6] = {};     // let go before the reader saw the press

constexpr int kButtons = 12, kAxes = 6;
constexpr int16_t kFull = 32767;

struct Key {
  unsigned char code;
  uint8_t type;  // JS_EVENT_BUTTON or JS_EVENT_AXIS
  uint8_t number;
  int16_t value;  // while held
};
constexpr Key kKeys[] = {
    {kDevJoyThumbL, JS_EVENT_BUTTON, 10, 1},      {kDevJoyThumbR, JS_EVENT_BUTTON, 11, 1},
    {kDevJoyRightUp, JS_EVENT_AXIS, 3, -kFull},   {kDevJoyRightDown, JS_EVENT_AXIS, 3, kFull},
    {kDevJoyRightLeft, JS_EVENT_AXIS, 2, -kFull}, {kDevJoyRightRight, JS_EVENT_AXIS, 2, kFull},
};
constexpr int kKeyCount = int(sizeof kKeys / sizeof kKeys[0]);

void send(uint8_t type, uint8_t number, int16_t value) {
  if (g_pipe[1] < 0) return;
  js_event ev{};
  ev.value = value;
  ev.type = type;
  ev.number = number;
  // A pad nobody reads fills the pipe; what does not fit is lost, as a
  // device drops the events of a reader that falls behind.
  ssize_t n = ::write(g_pipe[1], &ev, sizeof ev);
  (void)n;
}

// The event of key i's present state.
void send_key(int i) {
  const Key& k = kKeys[i];
  int16_t value = g_held[i] ? k.value : 0;
  // Let go, an axis rests unless its other key is still held.
  if (!g_held[i] && k.type == JS_EVENT_AXIS)
    for (int j = 0; j < kKeyCount; ++j)
      if (j != i && g_held[j] && kKeys[j].type == JS_EVENT_AXIS && kKeys[j].number == k.number)
        value = kKeys[j].value;
  send(k.type, k.number, value);
}

}  // namespace

std::string devjoy_start() {
  if (g_pipe[0] < 0) {
    if (::pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
      g_pipe[0] = g_pipe[1] = -1;
      return std::string();
    }
    std::memset(g_held, 0, sizeof g_held);
    std::memset(g_release_due, 0, sizeof g_release_due);
    std::memset(g_pressed_unread, 0, sizeof g_pressed_unread);
    for (int b = 0; b < kButtons; ++b) send(JS_EVENT_BUTTON | JS_EVENT_INIT, uint8_t(b), 0);
    for (int a = 0; a < kAxes; ++a) send(JS_EVENT_AXIS | JS_EVENT_INIT, uint8_t(a), 0);
  }
  return "/proc/self/fd/" + std::to_string(g_pipe[0]);
}

void devjoy_stop() {
  for (int& fd : g_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  std::memset(g_held, 0, sizeof g_held);
  std::memset(g_release_due, 0, sizeof g_release_due);
  std::memset(g_pressed_unread, 0, sizeof g_pressed_unread);
}

bool devjoy_running() { return g_pipe[0] >= 0; }

bool devjoy_key(unsigned char key, bool down) {
  int i = 0;
  while (i < kKeyCount && kKeys[i].code != key) ++i;
  if (i == kKeyCount) return false;
  // A held key repeats its press: only changes are sent.
  if (g_held[i] == down) return true;
  g_held[i] = down;
  if (down && g_release_due[i]) {
    g_release_due[i] = false;  // pressed again before its release went out
    return true;
  }
  // A key tapped between two reads of the reader would be pressed and let
  // go within one read: its release waits for the next read.
  if (!down && g_pressed_unread[i]) {
    g_release_due[i] = true;
    return true;
  }
  g_pressed_unread[i] = down;
  send_key(i);
  return true;
}

void devjoy_tick() {
  for (int i = 0; i < kKeyCount; ++i) {
    g_pressed_unread[i] = false;
    if (g_release_due[i]) {
      g_release_due[i] = false;
      send_key(i);
    }
  }
}

}  // namespace platform
