// Radio voices with subtitles: task TID_CAPTION plays one voice at a time,
// by priority, and shows its subtitle in a small window (or, for cut-scenes,
// a bare subtitle at a given offset) in Japanese or English.
#pragma once
#include "core/types.h"
#include "core/vecmath.h"
#include "render/aet.h"

// The code of a seven-character voice name (letter, two digits, character,
// three digits): it names both the voice and its subtitle.
constexpr i32 caption_code(const char* n) {
  return i32((u32(u8(n[0])) << 24) | (u32((n[1] - '0') * 10 + (n[2] - '0')) << 16) | (u32(u8(n[3])) << 8) |
             u32(((n[4] - '0') * 100 + (n[5] - '0') * 10 + (n[6] - '0')) % 256));
}
int get_caption_code(const char* name);  // -1 for null
// 0 for 'C', 1 for '2', 2 for '3', 3 for any other fourth character.
int get_caption_character(int code);

enum : int { CAPTION_ROWS = 943, CAPTION_LANGUAGES = 2 };
enum : int {
  CAPTION_WINDOW_LAYOUT = 0x20016,
  CAPTION_SE_OPEN = 0x1007F,
  CAPTION_SE_CLOSE = 0x10080,
  CAPTION_SE_NOISE = 0x10081,
};

// The caption tables, one row per voice in the same order; the code table
// ends with -1.
extern const i32 caption_code_table[CAPTION_ROWS + 1];
extern const u8 voice_caption_information_table[CAPTION_ROWS];
extern const u8 caption_priority_table[CAPTION_ROWS];
// Index 0 Japanese (EUC-JP), 1 English.
extern const char* const* const str_caption_table[CAPTION_LANGUAGES];

enum CaptionStat : i32 {
  CAPTION_STAT_IDLE = 0,
  CAPTION_STAT_OPEN = 10,
  CAPTION_STAT_OPENING = 11,
  CAPTION_STAT_SHOW = 20,
  CAPTION_STAT_CLOSE = 30,
  CAPTION_STAT_CLOSING = 31,
  CAPTION_STAT_VOICE = 40,
};

struct CaptionFlag {
  u32 enable : 1;
  u32 request : 1;
  u32 voice : 1;
  u32 nocaption : 1;
  u32 offset : 1;
  u32 background : 1;
  u32 noise : 1;
};

struct CaptionWork {
  CaptionFlag flag;
  i32 mode;
  i32 stat;
  i32 duration;  // -1 for voice captions
  i32 frame;
  i32 language;  // 0 Japanese, 1 English
  i32 voice_frame;
  i32 priority;
  prj::vecmath::Vector2f offset, offset_default;
  float disp_fprio;
  i32 index;  // -1 when the code is not in the table
  i32 code;
  i32 line;
  AetHandle aeth;
};

// What the task asks of the game, the cabinet and the sound; tests put fakes in.
struct CaptionEnv {
  bool (*is_game_disable_mask)(int mask);
  int (*get_language)();
  int (*request_voice)(int code);
  int (*voice_length)(int code);
  int (*stop_voice)();
  void (*play_sound)(int code);
  int (*rand)(int min, int max);
};
const CaptionEnv& caption_default_env();
void set_caption_env(const CaptionEnv* env);  // null: the real services

// Task.
void entry_task_caption(u32 attr);
void init_caption(void* work);
void ctrl_caption(void* work);
void dest_caption(void* work);
void disp_caption(void* work);
// The task's work, or null without the task.
CaptionWork* get_caption_work();

bool set_voice_caption(int code);
bool set_voice_caption_random(const int* codes, int n);
bool set_voice_caption_rand2(int c0, int c1);
bool set_voice_caption_rand3(int c0, int c1, int c2);
bool set_voice_caption_rand4(int c0, int c1, int c2, int c3);
bool set_caption(int code, int frames);
bool set_caption_index(int index, int frames);
void clear_caption();
void set_caption_duration(int frames);
void set_caption_delay(int frames);
void set_caption_offset(float x, float y);
void set_caption_background(bool on);
void set_caption_noise(bool on);
bool is_caption_active(int code);
int get_active_caption();
int find_caption_index(int code);
bool is_voice_with_caption(int code);
int get_caption_priority(int code);
// The text of a row in a language, or null for a row outside the table.
const char* get_caption_text(int index, int language);
