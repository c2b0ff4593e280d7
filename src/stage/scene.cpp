#include "stage/scene.h"

// No stage scene is built yet.
int get_scene_stage_id() { return -1; }
