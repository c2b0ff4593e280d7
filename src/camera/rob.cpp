/*
 * Defines the character task entry as a call without effect.
 */
#include "camera/rob.h"

void entry_task_rob() {}
