// Stage kinds and the stage observer's view of a stage change, as the stage
// world asks them. The observer is not built yet: no change has a fuel supply
// and the change ratio is 0.
#pragma once
#include "core/types.h"

// True for the absolute (path) stages; -1 asks about the current stage.
bool is_stage_absolute(int stage);
bool is_obs_stage_connect_with_fuel_supply();
float get_obs_stage_change_ratio();
