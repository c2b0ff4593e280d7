// The enemy placement editor's services to the enemy task. The editor is
// not built yet: it is never enabled, its pack holds one scene without cuts
// and no stage takes the pack.
#pragma once
#include "enemy/enemy_data.h"

bool eneset_get_enable();
// The editor's packed scene (an image of the enemy file's own form).
EneScnView enepack_get_scn();
// The packed scene when one was made for stage; invalid otherwise.
EneScnView enepack_get_scn_with_stg(int stage);
