// The placeholder stage object sets (their models are in the object set
// step's "oso" set).
#include "fixtures/oso_builder.h"
#include "mkrom.h"

MKROM_STEP(45, oso, fixtures::write_oso_sets);
