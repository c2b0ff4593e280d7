// Stand-in for the cabinet's fixed display environment.
//
// The cabinet always draws on its local display with the NVIDIA driver's
// vertical-blank sync. Here DISPLAY is only set when it is unset, so the game
// runs on a desktop and under Xvfb alike, and optional GLX entry points are
// used only when the server lists them (under Xvfb they appear in the client
// string only, and calling them ends the process).
#pragma once
#include <cstdint>

struct _XDisplay;

namespace platform {

// Environment for the GL driver; call before glutInit.
void prepare_display_env();

// Probes the optional GLX extensions of the current context (inside an X
// error handler). Call once after the window exists.
void glx_probe_extensions();
// True when the server and client both offer the extension (after the probe).
bool glx_has_extension(const char* name);
// The GL driver is unloaded at exit before the leak check runs, and what it
// keeps for the life of the process would then show up as leaks of an
// unknown module: keeps the loaded driver mapped so that the check can name
// (and ignore) it. Call once a context exists.
void pin_gl_driver();
// Call before the game's window is made, with the end of the process that
// calls neither GL nor X (null: the process ends with status 1; else 0 should
// it return). From then on a display that goes away under the game (its X
// server ended, the link to it broken, its client killed) can take no
// further call, nor can the GL driver that drew on it: a message, then that
// end; Xlib's call that met the loss is never returned to, and no exit
// handler runs (they would call the display). A window destroyed by another
// client while it is being made (GLUT would wait for it to show for good)
// ends the same way.
void end_on_lost_display(void (*ended)());
// Once the window is made (the current GL drawable): its destruction by
// another client leaves the display working, and from this call on an X
// error about that window calls `ended` once and is otherwise ignored, as
// are the errors about it (and about the windows lost before it) that the
// calls still under way then bring. Other X errors go to the handler
// installed before. `ended` runs inside the X call
// that met the error (inside the GL driver's, too): it may only take note.
void end_on_lost_window(void (*ended)());
// Makes no GL context current (the drawing is done with): GL calls after it
// do nothing. Needs a working display.
void release_gl_context();
// The driver's video-sync counter, when GLX_SGI_video_sync is usable.
bool glx_get_video_sync(unsigned int* count);

// The display's keyboard (null: the current GL context's display), each
// false without a display. A key event's `code` is what the key callbacks
// get: the first byte of its text (XLookupString's), or for a key with no
// text kXKeySpecialCode + the GLUT special key it gives (the arrows, Page Up
// and Down, Home, End, Insert, F1 to F12, their keypad twins among them).
// Keys are X key codes, one bit a key (word code / 32).
constexpr int kXKeySpecialCode = 0x100;
// The keys that give `code` under Shift, Ctrl and Alt as `modifiers` has
// them (bits 0, 1, 2: the event's, as GLUT reports them, Lock as Shift) and
// the other modifiers and the layout's group as the server has them now.
bool x_keyboard_lookup(_XDisplay* dpy, int code, int modifiers, uint32_t keys[8]);
// Keeps of `keys` those that give `code` at some level of some group, in
// either case, with Ctrl or without: whatever state the event was made in.
bool x_keyboard_able(_XDisplay* dpy, int code, uint32_t keys[8]);
// The keys down now, as the server's key map has them (one round trip).
bool x_keyboard_down(_XDisplay* dpy, uint32_t keys[8]);
// Caps Lock (the Lock modifier) on in the keyboard's state of now.
bool x_keyboard_caps_lock(_XDisplay* dpy);

}  // namespace platform
