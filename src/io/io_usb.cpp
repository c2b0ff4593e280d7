/*
 * Turns the event records of up to two joysticks into a held state for each: raw button and
 * direction bits, axis volumes and analog values from -1 to 1. init_io_usb makes the first attempt
 * to open both, ctrl_io_usb drains the waiting events each pass, and get_io_usb_joystick copies
 * the state out. Events report changes only, so the state carries over between passes until an
 * event or a close alters it.
 */
#include "io/io_usb.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/debug.h"
#include "core/system.h"
#include "platform/devjoy.h"

namespace {

UsbWork usb_work;

constexpr u8 kEventButton = 1;
constexpr u8 kEventAxis = 2;
constexpr u8 kEventInit = 0x80;
constexpr int kAxisEdge = 0x4000;

// Indexed by button number: 0 to 7 give IO_RAW_PUSH1 to IO_RAW_PUSH8, 8 gives START and 9 gives
// DEV_F2.
const u32 kButtonBits[12] = {0x200,  0x400,   0x800, 0x1000, 0x2000,  0x4000,
                             0x8000, 0x10000, 0x1,   0x8,    0x20000, 0x40000};

struct AxisBits {
  u32 high, low;
};
// Indexed by axis number. Axes 0 and 4 share the right and left bits, 1 and 5 the down and up
// bits.
const AxisBits kAxisBits[6] = {{0x100, 0x80},          {0x40, 0x20},  {0x10000000, 0x8000000},
                               {0x4000000, 0x2000000}, {0x100, 0x80}, {0x40, 0x20}};

// Clearing the input releases whatever was held when the stick went away. The count drops only for
// a descriptor that was really open, so closing twice does not lower it twice.
void close_js(tag_JoystickInfo* info) {
  if (info->fd >= 0 && ::close(info->fd) == 0 && usb_work.joystick_count > 0) --usb_work.joystick_count;
  info->fd = -1;
  info->open = false;
  info->wait = sec2frm(1);
  std::memset(&info->is, 0, sizeof info->is);
}

}  // namespace

const char* io_usb_device_prefix() {
  const char* s = std::getenv("KZR_JOYSTICK_DEVICE");
  return (s && *s) ? s : "/dev/input/jj";
}

bool io_usb_uses_standin() {
  const char* s = std::getenv("KZR_JOYSTICK_DEVICE");
  return !(s && *s);
}

// An empty path means there is no such joystick; open_js handles it as a failed open.
std::string io_usb_device_path(int id) {
  if (!io_usb_uses_standin()) return io_usb_device_prefix() + std::to_string(id);
  // The keyboard's pad is joystick 0; there is no second one.
  return id == 0 ? platform::devjoy_start() : std::string();
}

void init_io_usb() {
  std::memset(&usb_work, 0, sizeof usb_work);
  for (int i = 0; i < 2; ++i) {
    tag_JoystickInfo* info = &usb_work.joystick_info[i];
    info->id = i;
    // The memset left 0 here, which is a valid descriptor; -1 is what ctrl_js reads as closed.
    info->fd = -1;
    info->open = false;
    open_js(info);
  }
}

// The wait counts calls, not time: each call uses up one step, and an attempt is made only once it
// has reached zero.
void open_js(tag_JoystickInfo* info) {
  if (!info) return;
  if (info->wait > 0) {
    --info->wait;
    return;
  }
  if (info->open) return;
  // Joystick 1 is tried only while another is open. No wait is set, so the next call checks again.
  if (info->id == 1 && usb_work.joystick_count < 1) return;
  const std::string path = io_usb_device_path(info->id);
  // Non-blocking from the start: a device node that has no data never stalls start-up.
  int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    info->wait = sec2frm(5);
    return;
  }
  info->fd = fd;
  info->open = true;
  // The driver announces every button and axis afresh after an open, so the counts restart from
  // zero.
  info->button = 0;
  info->axis = 0;
  ++usb_work.joystick_count;
}

void apply_js_event(tag_JoystickInfo* info, i16 value, u8 type, u8 number) {
  if (!info) return;
  tag_InputSwitch& is = info->is;
  // The start-up flag is combined with the kind: 0x81 is a button's initial state, 0x01 a later
  // change.
  u8 kind = u8(type & ~kEventInit);
  if (kind == kEventButton) {
    // One initial event comes for each button, so this counts them all, even those past 11 that
    // have no bit.
    if (type & kEventInit) ++info->button;
    if (number > 11) return;
    if (value)
      is.stat |= kButtonBits[number];
    else
      is.stat &= ~kButtonBits[number];
  } else if (kind == kEventAxis) {
    if (type & kEventInit) ++info->axis;
    if (number > 6) return;
    // Axis 6 works as a switch, on only at exactly zero. It has to return here because kAxisBits
    // ends at axis 5.
    if (number == 6) {
      if (value == 0)
        is.stat |= 0x80000;
      else
        is.stat &= ~0x80000u;
      return;
    }
    const AxisBits& b = kAxisBits[number];
    // Both bits go first, so a swing from one side to the other never leaves opposite directions
    // set. The edge itself counts as centred: 16384 sets nothing, 16385 sets high.
    is.stat &= ~(b.high | b.low);
    if (value > kAxisEdge)
      is.stat |= b.high;
    else if (value < -kAxisEdge)
      is.stat |= b.low;
    is.volume[number] = value;
    float a = float(value) / 32767.0f;
    // The clamp matters at one value: -32768 / 32767 falls just below -1.
    is.analog[number] = a < -1.0f ? -1.0f : a > 1.0f ? 1.0f : a;
  }
}

// A closed joystick is retried only while the DBGF_USBCHECK flag is set; an open one is read until
// no whole record is left.
void ctrl_js(tag_JoystickInfo* info) {
  if (!info) return;
  if (info->fd < 0) {
    if (get_debug_flag(DBGF_USBCHECK)) open_js(info);
    return;
  }
  if (!info->open) {
    close_js(info);
    return;
  }
  for (;;) {
    u8 ev[8];
    ssize_t n = ::read(info->fd, ev, sizeof ev);
    if (n != ssize_t(sizeof ev)) {
      // An empty queue also ends in a negative read, so only errors that mean the device is gone
      // close it.
      if (n < 0 && (errno == ENODEV || errno == EBADF)) close_js(info);
      return;
    }
    i16 value;
    // The value sits at bytes 4 and 5, after a four-byte time that is not used.
    std::memcpy(&value, ev + 4, 2);
    apply_js_event(info, value, ev[6], ev[7]);
  }
}

void ctrl_io_usb() {
  for (auto& info : usb_work.joystick_info) ctrl_js(&info);
  platform::devjoy_tick();  // the keyboard's pad, when it is the joystick
}

void dest_io_usb() {
  for (auto& info : usb_work.joystick_info) close_js(&info);
  platform::devjoy_stop();
}

// Ports other than 0 and 1 give zeroed input and still return true; false means only a null copy.
bool get_io_usb_joystick(int port, tag_InputSwitch* copy) {
  if (!copy) return false;
  if (port == 0 || port == 1)
    *copy = usb_work.joystick_info[port].is;
  else
    std::memset(copy, 0, sizeof *copy);
  return true;
}

int get_io_usb_button(int port) { return (port == 0 || port == 1) ? usb_work.joystick_info[port].button : 0; }
int get_io_usb_axis(int port) { return (port == 0 || port == 1) ? usb_work.joystick_info[port].axis : 0; }
int get_io_usb_count() { return usb_work.joystick_count; }
const tag_UsbWork* get_usb_work() { return &usb_work; }
