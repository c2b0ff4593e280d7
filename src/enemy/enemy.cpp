#include "enemy/enemy.h"

// The enemy task is not built yet: every query answers its default.
float get_enemy_relmove_adjust_x() { return 1.0f; }
bool get_enemy_lockon_position(int, Vector3f*) { return false; }
bool get_enemy_speed(int, Vector3f*) { return false; }
void set_enemy_locked(int, bool) {}
