// Enemy cut queries used by the player's progress counter.
// Stand-in until the enemy scene lands: no enemies, so every cut is clear
// and the stage's scene never is; the setter lets tests hold a cut.
#pragma once

bool is_enemy_cut_clear();
bool is_enemy_scn_clear();
void set_enemy_cut_standin(bool cut_clear, bool scn_clear);
