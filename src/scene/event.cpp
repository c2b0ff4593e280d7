#include "scene/event.h"

bool is_evt_start() { return false; }
