// Mission event services the enemies ask. The event task is not built yet:
// no event ever starts.
#pragma once

bool is_evt_start();
int set_evt(int id, float start_count);
