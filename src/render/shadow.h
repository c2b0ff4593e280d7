// Shadow maps: the casters of up to three slots drawn into depth maps in the
// first render pass and bound for the 3D pass. Not built yet: the passes call
// these at their places and no map is made.
#pragma once
#include "core/types.h"

void init_shadow();
void finish_shadow();
void assign_shadowmap();
// True when map id is to be drawn this frame (its pixel buffer is then current).
bool bgn_make_shadowmap(int id);
void end_make_shadowmap(int id);
void bind_shadow();
void unbind_shadow();
// The light that casts the shadow of slot 0 (the lights set it every frame).
void set_shadow_light(int lid);
int get_shadow_light();
