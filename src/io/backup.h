// Backup images, records and ranking.
#pragma once
#include "core/types.h"

void init_backup();
void dest_backup();
void ctrl_backup();
