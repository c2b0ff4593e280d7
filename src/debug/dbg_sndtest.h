// The sound test ("SND TEST"): plays the music streams on stream player 0
// and the sound effect cues, with volume, interactive control value, 3D
// panning and the cue's speaker balance.
#pragma once
#include "core/types.h"

enum : int { SNDTEST_ADX_NUM = 24, SNDTEST_SE_NUM = 230 };
enum : i32 { SNDTEST_MENU = 0, SNDTEST_ADX = 1, SNDTEST_SE = 2, SNDTEST_QUIT = 3 };

struct SoundTest {
  i32 mode;
  i32 select;
  i32 step;  // 0 entering the mode, 1 running, 2 leaving
  i32 adx_index;
  i32 adx_ch;
  i32 se_index;
  i32 se_code;
  float se_volume;
  i32 se_ics;
  float se_pan_lr, se_pan_fb;
  float se_bl_front, se_bl_rear;
};

extern const i32 select_list[3];
// Cues 300..302 of sheet 0, then the first 227 cues of sheet 1.
extern const i32 (&se_code_list)[SNDTEST_SE_NUM];

void start_sndtest();

// The ranges of the test: stream index, effect index, volume, ICS.
int sndtest_step_adx(int index, int d);
int sndtest_step_se(int index, int d);
float sndtest_step_volume(float volume, float d);
int sndtest_step_ics(int ics, int d);
