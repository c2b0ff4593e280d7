// The global matrix stack.
#pragma once
#include "core/types.h"

void prj_init_matrix();
void prj_dest_matrix();
