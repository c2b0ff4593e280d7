// Radio voices with subtitles. The caption task is not built yet: every
// request is refused.
#pragma once

bool set_voice_caption_rand2(int c0, int c1);
bool set_voice_caption_rand3(int c0, int c1, int c2);
bool set_voice_caption_rand4(int c0, int c1, int c2, int c3);
void clear_caption();
