// The scene task: builds and runs the requested stage.
#pragma once

// The stage id of the scene being shown, -1 while no stage scene exists.
int get_scene_stage_id();
