// The enemy query interface (the part the bullet pool reads).
#pragma once
#include "core/types.h"
#include "core/vecmath.h"

// Sideways adjustment of the relative move; 1 without the enemy task.
float get_enemy_relmove_adjust_x();
// Lock-on point of an enemy; false (pos untouched) without the enemy task.
bool get_enemy_lockon_position(int id, Vector3f* pos);
// Speed vector of an enemy; false without the enemy task.
bool get_enemy_speed(int id, Vector3f* vec);
// One more or one fewer missile on an enemy's lock-on slots.
void set_enemy_locked(int id, bool locked);
