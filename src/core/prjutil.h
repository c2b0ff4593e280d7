// Conversions, collision balls, colours, time units and CRCs.
#pragma once
#include "core/types.h"

void init_prjutil();
