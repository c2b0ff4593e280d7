// The enemy placement editor's services to the enemy task. The editor is
// not built yet: it is never enabled; its pack (debug/enepack) is what a
// conversion built, and no stage takes it until one did.
#pragma once
#include "debug/enepack.h"
#include "enemy/enemy_data.h"

bool eneset_get_enable();
