// Object set files and loading.
#pragma once
#include "core/types.h"

void init_objset();
void dest_objset();
