// Radio voices with subtitles. The caption task is not built yet: every
// request is refused and no voice is ever active.
#pragma once
#include "core/types.h"

// The code of a seven-character voice name (letter, two digits, character,
// three digits): it names both the voice and its subtitle.
constexpr i32 caption_code(const char* n) {
  return i32((u32(u8(n[0])) << 24) | (u32((n[1] - '0') * 10 + (n[2] - '0')) << 16) | (u32(u8(n[3])) << 8) |
             u32(((n[4] - '0') * 100 + (n[5] - '0') * 10 + (n[6] - '0')) % 256));
}
int get_caption_code(const char* name);  // -1 for null

bool set_voice_caption(int code);
bool is_caption_active(int code);

bool set_voice_caption_rand2(int c0, int c1);
bool set_voice_caption_rand3(int c0, int c1, int c2);
bool set_voice_caption_rand4(int c0, int c1, int c2, int c3);
void clear_caption();
