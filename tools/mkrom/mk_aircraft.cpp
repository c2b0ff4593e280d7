// The aircraft models: one generated model per name of the aircraft tables,
// in the object sets the names belong to (after the object set step).
#include "fixtures/aircraft_models.h"
#include "mkrom.h"

MKROM_STEP(31, aircraft, fixtures::write_aircraft_objsets);
