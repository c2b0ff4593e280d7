#include "debug/eneset.h"

bool eneset_get_enable() { return false; }
