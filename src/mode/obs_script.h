// The stage director's radio script: voice lines with subtitles at fixed
// points of the take-off and of each stage.
#pragma once
#include "mode/observer.h"

// Once a frame, except on the frame of a stage change.
void ctrl_obs_caption(Observer* w);
// Number of steps of a stage's script (0 for a stage without lines).
int get_obs_script_steps(int stage_id);
