// Streamed music, jingles and voices on four stream channels: starts,
// pauses, fades, ends, speaker placement and the length table of every
// music entry and voice read from the stream headers at start-up.
#pragma once
#include "core/prjutil.h"
#include "core/types.h"
#include "platform/adxt.h"

enum ADX_NAME {
  ADX_NULL = -1,
  ADX_KZR_ADV = 0,
  ADX_KZR_BGM01,
  ADX_KZR_BGM02,
  ADX_KZR_BGM03,
  ADX_KZR_BGM04,
  ADX_KZR_BGM05,
  ADX_KZR_BGM06,
  ADX_KZR_BGM07,
  ADX_KZR_BGM08,
  ADX_KZR_ENDING,
  ADX_KZR_RESULT,
  ADX_KZR_SELECTOR,
  ADX_KZR_LOOP,
  ADX_KZR_GAMEOVER,
  ADX_KZR_THE_END,
  ADX_KZR_CLASSIC01,
  ADX_KZR_CLASSIC02,
  ADX_KZR_CLASSIC03,
  ADX_KZR_CLASSIC04,
  ADX_KZR_CLASSIC05,
  ADX_KZR_CLASSIC06,
  ADX_kzrbgm01D,
  ADX_BGM_KZR2D,
  AIX_Surround,
  ADX_MAX,
};

enum : int { ADX_CHANNEL_MAX = 4 };

// AdxWork::flag bits.
enum : u32 {
  ADX_FLAG_USE = 1u << 0,
  ADX_FLAG_END_REQ = 1u << 1,
  ADX_FLAG_STOP = 1u << 2,
  ADX_FLAG_PAUSE = 1u << 3,
  ADX_FLAG_ONESHOT = 1u << 4,
  ADX_FLAG_LOOP = 1u << 5,
  ADX_FLAG_FADE = 1u << 6,
  ADX_FLAG_FADE_END = 1u << 7,
  ADX_FLAG_AIX = 1u << 8,
  ADX_FLAG_VOICE = 1u << 9,
  ADX_FLAG_MUSIC = 1u << 10,
};

struct AdxWork {
  u32 flag;
  ADXT adxt;
  AIXP aixp;
  alignas(16) u8 work[AIXP_WORK_SIZE];
  i8 ch;
  u32 frame;
  i32 play_cnt, play_freq;
  float volume, fade_volume;
  i32 fade_duration, fade_time, fade_wait;
  i32 id;
  char fname[128];
};

struct AdxInfo {
  i32 nch;
  float time;
};

extern const char* const adx_name_table[ADX_MAX];
// The voices whose headers are read at start-up; returns their number.
int get_voice_code_list(const u32** list);

void init_adx();
void dest_adx();
void ctrl_adx();
void disp_adx();
void make_adx_info();
AdxWork* get_adx_work(int ch);  // tests: the record of channel 0..3

int play_adx(int ch, int index);
int play_adx_bgm(int ch, int index);
int play_adx_oneshot(int ch, int index);
int play_adx_voice(int ch, int code);
int quit_adx(int ch);
int quit_adx_all();
int quit_adx_voice();
int stop_adx(int ch);
int pause_adx(int ch, int pause);
int set_adx_volume(int ch, float volume);
float get_adx_volume(int ch);
int set_adx_fade(int ch, int time, int wait, int mode);
int get_adx_id(int ch);
const char* get_adx_name(int index);
bool get_adx_play_time(int ch, PrjTime* time);
int get_adx_total_frame(int ch);
int get_adx_voice_frame(int code);
int adx_get_stat(int ch);
const char* adx_get_stat_str(int ch);
bool is_adx_use_thread();
bool is_adx_available();
int calc_adx_volume(float volume);
int get_voice_code(const char* text);
int get_voice_code_str(int code, char* text, int size);
