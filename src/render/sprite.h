// Sprites and sprite sets.
#pragma once
#include "core/types.h"

void init_sprite();
void dest_sprite();
void reset_sprite();
