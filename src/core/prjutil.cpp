#include "core/prjutil.h"

void init_prjutil() {}
