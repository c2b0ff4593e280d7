#include "render/shadow.h"

namespace {
int shadow_light = 255;
}  // namespace

void init_shadow() {}
void finish_shadow() {}
void assign_shadowmap() {}
bool bgn_make_shadowmap(int) { return false; }
void end_make_shadowmap(int) {}
void bind_shadow() {}
void unbind_shadow() {}
void set_shadow_light(int lid) { shadow_light = lid; }
int get_shadow_light() { return shadow_light; }
