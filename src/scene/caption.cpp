#include "scene/caption.h"

bool set_voice_caption_rand2(int, int) { return false; }
bool set_voice_caption_rand3(int, int, int) { return false; }
bool set_voice_caption_rand4(int, int, int, int) { return false; }
void clear_caption() {}

int get_caption_code(const char* name) { return name ? caption_code(name) : -1; }
bool set_voice_caption(int) { return false; }
bool is_caption_active(int) { return false; }
