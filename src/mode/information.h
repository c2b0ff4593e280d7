// The resident information overlay: the start button lamp, the cabinet
// illumination played from timed requests, and the press-start sign with the
// credit line under it on the attract screens and the continue screen.
// Other components only post requests; the task applies them each frame.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

enum { ILLUMI_SLOTS = 5, ILLUMI_ACTIONS = 11 };

// Output bits of the cabinet.
enum : u32 {
  INFO_OUT_START_LAMP = 0x80,
  INFO_OUT_ILLUMI_MASK = 0x1C,
};

struct IllumiWork {
  i32 color;  // output bits of the requested colour, -1 for none
  i32 duration, counter;
  i32 action;
};

struct InformationWork {
  i32 mode, main_mode;
  i32 disp_timer, lamp_timer;
  bool lamp_disable;
  i32 credit_disable, credit_disable_req;  // 0x1 no credit count, 0x2 no press-start sign
  Vector2f credit_offset, credit_offset_req;
  u32 output, output_req;
  IllumiWork illumination[ILLUMI_SLOTS];
};

void entry_task_information();
const InformationWork* get_information_work();  // null while the task is not running

// Action 0..10 (clamped) in its table slot, no colour, for frames frames.
void set_illumi_action(int action, int frames);
// Action 2 (steady) with colour 0..7 in slot 2.
void set_illumi_color(int color, int frames);
void set_illumi_color(int action, int color, int frames);
// The common request; color < 0 for none. A running slot asked again with
// frames > 0 runs that many more frames without restarting. Returns the
// slot's previous duration.
int set_illumi_internal(int pid, int action, int color, int slot, int frames);
// Keeps the start lamp off in the next control (ask every frame).
void disable_startlamp(int on);
void disable_credit_display(int bits);
void set_credit_position_offset(float x, float y);
