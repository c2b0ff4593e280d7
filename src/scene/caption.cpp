#include "scene/caption.h"

bool set_voice_caption_rand2(int, int) { return false; }
bool set_voice_caption_rand3(int, int, int) { return false; }
bool set_voice_caption_rand4(int, int, int, int) { return false; }
void clear_caption() {}
