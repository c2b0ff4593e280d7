#include "core/matrix.h"

void prj_init_matrix() {}
void prj_dest_matrix() {}
