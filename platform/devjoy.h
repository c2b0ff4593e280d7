// Stand-in for the development joystick, the game pad a development PC
// plugs in ("/dev/input/jj0", a Linux joystick device).
//
// The device is a pipe that carries the Linux joystick interface's 8-byte
// events; the joystick part of the input front end opens its read end by a
// path as it would the device, and reads it as it would a pad. The PC's
// keys write the events: Ctrl with a letter gives the pad's parts that have
// no key of the game's key table (the two stick buttons and the second
// stick); the pad's other buttons are keys of the table already.
#pragma once
#include <string>

namespace platform {

// Control codes (Ctrl with the letter) and what each is on the pad.
constexpr unsigned char kDevJoyThumbL = 'U' & 0x1F;      // button 10, the left stick's button
constexpr unsigned char kDevJoyThumbR = 'O' & 0x1F;      // button 11, the right stick's button
constexpr unsigned char kDevJoyRightUp = 'I' & 0x1F;     // axis 3 negative
constexpr unsigned char kDevJoyRightDown = 'K' & 0x1F;   // axis 3 positive
constexpr unsigned char kDevJoyRightLeft = 'J' & 0x1F;   // axis 2 negative
constexpr unsigned char kDevJoyRightRight = 'L' & 0x1F;  // axis 2 positive

// Makes the pipe (once) and writes the pad's initial state (12 buttons and
// 6 axes, all at rest); returns the path that opens its read end, "" when
// no pipe could be made.
std::string devjoy_start();
// Closes the pipe.
void devjoy_stop();
bool devjoy_running();
// A PC key down or up: true for the stand-in's keys, whose events go into
// the pipe.
bool devjoy_key(unsigned char key, bool down);
// After each read of the pipe: the releases of keys tapped before the
// reader saw their press go out, so that every tap lasts one read.
void devjoy_tick();

}  // namespace platform
