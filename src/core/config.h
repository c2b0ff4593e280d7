// The operator configuration record.
#pragma once
#include "core/types.h"

void init_config();
int get_config_comm_id();
