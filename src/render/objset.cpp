#include "render/objset.h"

void init_objset() {}
void dest_objset() {}
