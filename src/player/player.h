// The two seats' player records.
#pragma once
#include "core/types.h"

int init_player(int id);
void entry_task_player();
void entry_task_sync_ranking();
void update_base_information();
