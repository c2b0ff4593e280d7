// Development joystick: up to two Linux joystick devices decoded into the raw
// bit layout of the input ports.
#pragma once
#include <string>

#include "core/types.h"
#include "io/io.h"

typedef struct tag_JoystickInfo {
  i32 id;
  i32 fd;
  tag_InputSwitch is;
  i32 button, axis;
  bool open;
  i32 wait;
} JoystickInfo;

typedef struct tag_UsbWork {
  tag_JoystickInfo joystick_info[2];
  i32 joystick_count;
} UsbWork;

void init_io_usb();
void dest_io_usb();
void ctrl_io_usb();
void open_js(tag_JoystickInfo* info);
void ctrl_js(tag_JoystickInfo* info);
bool get_io_usb_joystick(int port, tag_InputSwitch* copy);
int get_io_usb_button(int port);
int get_io_usb_axis(int port);
int get_io_usb_count();
const tag_UsbWork* get_usb_work();

// Applies one joystick event (the 8-byte record of the Linux interface).
void apply_js_event(tag_JoystickInfo* info, i16 value, u8 type, u8 number);

// Device path prefix: "/dev/input/jj", or the KZR_JOYSTICK_DEVICE setting;
// the joystick id is appended in decimal.
const char* io_usb_device_prefix();
// Without KZR_JOYSTICK_DEVICE the PC keyboard's pad (platform/devjoy) is
// joystick 0 and there is no joystick 1.
bool io_usb_uses_standin();
// The path opened for joystick id; "" for none.
std::string io_usb_device_path(int id);
