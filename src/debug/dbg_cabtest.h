// The cabinet test ("CAB TEST"): shows the cabinet task's debug display
// while it is open.
#pragma once

void start_cabtest();
