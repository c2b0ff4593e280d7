#include "render/sprite.h"

void init_sprite() {}
void dest_sprite() {}
void reset_sprite() {}
