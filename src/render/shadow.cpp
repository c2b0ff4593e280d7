#include "render/shadow.h"

void init_shadow() {}
void finish_shadow() {}
void assign_shadowmap() {}
bool bgn_make_shadowmap(int) { return false; }
void end_make_shadowmap(int) {}
void bind_shadow() {}
void unbind_shadow() {}
