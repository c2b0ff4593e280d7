/*
 * Classifies stages against a fixed list of ids, with -1 first replaced by get_stage_id()'s
 * answer; unlisted ids give false.
 */
#include "mode/obsstage.h"

#include "mode/game.h"

bool is_stage_absolute(int stage) {
  if (stage == -1) stage = get_stage_id();
  switch (stage) {
    case 2: case 6: case 7: case 9: case 12: case 16: case 17: case 18: case 19: return true;
    default: return false;
  }
}
bool is_obs_stage_connect_with_fuel_supply() { return false; }
float get_obs_stage_change_ratio() { return 0.0f; }
