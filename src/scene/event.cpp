#include "scene/event.h"

bool is_evt_start() { return false; }
int set_evt(int, float) { return -1; }
