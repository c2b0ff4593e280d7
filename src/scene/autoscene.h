// Cut-scene services the renderer and the stage world ask. The cut-scene
// player is not built yet: no cut-scene is ever playing.
#pragma once
#include "core/types.h"

bool is_autoscene_active();
int check_autoscene();
int get_autoscene_camera();
bool get_autoscene_filter_dof_sw();
