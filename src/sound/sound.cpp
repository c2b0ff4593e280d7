#include "sound/sound.h"

void init_sound() {}
void dest_sound() {}
void entry_task_sound() {}
