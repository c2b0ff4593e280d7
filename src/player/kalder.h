// The KALDER mode of the player's aircraft. Not built yet: never on.
#pragma once

bool is_player_kalder_mode();
