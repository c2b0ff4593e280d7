// The seats' weapons. The cannon and missiles are not built yet: a seat's
// weapons open empty and never fire.
#pragma once
#include "core/types.h"

void armsOpen(int pid);
// kind 1 the vulcan, 2 a missile: true while it fires this frame.
bool armsIsFire(int pid, int kind);
// Reloads n rounds (nothing until the weapons are built).
void set_arms_reload(int pid, int n);
